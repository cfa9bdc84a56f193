#include "whorl/commands.hpp"

#include <algorithm>
#include <mutex>

namespace whorl {

namespace {

// Released full-size chunks, for the next buffers, and how many are kept at
// most (the memory of a burst of commands is given back beyond that). Made
// once and never destroyed, so that buffers released while the program
// exits still find it.
constexpr std::size_t kMaxSpareChunks = 256;
struct SpareChunks {
    std::mutex mutex;
    std::vector<std::byte*> chunks;
};
SpareChunks& spare_chunks() {
    static SpareChunks* const spare = [] {
        auto* made = new SpareChunks;
        made->chunks.reserve(kMaxSpareChunks);  // so that keeping one never allocates
        return made;
    }();
    return *spare;
}

}  // namespace

void CommandBuffer::ChunkFree::operator()(std::byte* p) const noexcept {
    if (capacity == kLargestChunk) {
        SpareChunks& spare = spare_chunks();
        std::lock_guard lock(spare.mutex);
        if (spare.chunks.size() < kMaxSpareChunks) {
            spare.chunks.push_back(p);
            return;
        }
    }
    ::operator delete (p, std::align_val_t{kAlign});
}

Entity CommandBuffer::new_placeholder() {
    std::uint32_t local = placeholders_++;
    push([local](World& w, CommandResolver& r) { r.real_[r.base_ + local] = w.spawn(); });
    return Entity{local, CommandResolver::kPlaceholder};
}

std::byte* CommandBuffer::allocate_in_new_chunk(std::size_t size) {
    // Chunks double up to a ceiling, so a buffer with few commands stays
    // small and a large one needs few chunks; a record larger than the
    // ceiling gets a chunk of its own.
    const std::size_t grown =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kLargestChunk);
    const std::size_t capacity = std::max(grown, size);
    Chunk chunk;
    std::byte* memory = nullptr;
    if (capacity == kLargestChunk) {
        SpareChunks& spare = spare_chunks();
        std::lock_guard lock(spare.mutex);
        if (!spare.chunks.empty()) {
            memory = spare.chunks.back();
            spare.chunks.pop_back();
        }
    }
    if (memory == nullptr) {
        memory = static_cast<std::byte*>(::operator new (capacity, std::align_val_t{kAlign}));
    }
    chunk.data = std::unique_ptr<std::byte, ChunkFree>(memory, ChunkFree{capacity});
    chunk.capacity = capacity;
    chunk.used = size;
    std::byte* at = chunk.data.get();
    chunks_.push_back(std::move(chunk));
    return at;
}

void CommandBuffer::destroy_all() noexcept {
    each_record(chunks_, [](Header& h) {
        h.run(reinterpret_cast<std::byte*>(&h) + kAlign, nullptr, nullptr);
    });
    chunks_.clear();
    count_ = 0;
    placeholders_ = 0;
    last_ = nullptr;
}

void CommandBuffer::take(CommandBuffer& other) noexcept {
    world_ = other.world_;
    chunks_ = std::move(other.chunks_);
    count_ = other.count_;
    placeholders_ = other.placeholders_;
    last_ = other.last_;
    other.chunks_.clear();
    other.count_ = 0;
    other.placeholders_ = 0;
    other.last_ = nullptr;
}

void CommandBuffer::append(CommandBuffer&& other) {
    // The other buffer's placeholders follow this one's.
    each_record(other.chunks_, [&](Header& h) { h.base += placeholders_; });
    chunks_.reserve(chunks_.size() + other.chunks_.size());
    for (Chunk& chunk : other.chunks_) chunks_.push_back(std::move(chunk));
    count_ += other.count_;
    placeholders_ += other.placeholders_;
    // The last chunk, if the other buffer had any, is now the other's.
    if (!other.chunks_.empty()) last_ = other.last_;
    other.chunks_.clear();
    other.count_ = 0;
    other.placeholders_ = 0;
    other.last_ = nullptr;
}

void CommandBuffer::apply(World& world) {
    if (count_ == 0) return;
    // Commands may queue more commands into this buffer only through the
    // world, never into the list being walked: take the list first.
    std::vector<Chunk> chunks = std::move(chunks_);
    chunks_.clear();
    count_ = 0;
    last_ = nullptr;
    CommandResolver resolver;
    resolver.real_.assign(placeholders_, Entity::null());
    placeholders_ = 0;
    // Records not reached because one threw are destroyed unrun.
    std::size_t chunk_at = 0;
    std::size_t record_at = 0;
    struct Rest {
        std::vector<Chunk>& chunks;
        std::size_t& chunk_at;
        std::size_t& record_at;
        ~Rest() {
            for (; chunk_at < chunks.size(); ++chunk_at, record_at = 0) {
                Chunk& chunk = chunks[chunk_at];
                while (record_at < chunk.used) {
                    auto* h = std::launder(reinterpret_cast<Header*>(chunk.data.get() + record_at));
                    record_at += aligned(h->size);
                    h->run(reinterpret_cast<std::byte*>(h) + kAlign, nullptr, nullptr);
                }
            }
        }
    } rest{chunks, chunk_at, record_at};
    for (; chunk_at < chunks.size(); ++chunk_at, record_at = 0) {
        Chunk& chunk = chunks[chunk_at];
        while (record_at < chunk.used) {
            auto* h = std::launder(reinterpret_cast<Header*>(chunk.data.get() + record_at));
            record_at += aligned(h->size);
            resolver.base_ = h->base;
            h->run(reinterpret_cast<std::byte*>(h) + kAlign, &world, &resolver);
        }
    }
    // Keep the largest chunk for the next commands, unless new ones came.
    if (chunks_.empty() && !chunks.empty()) {
        auto largest = std::max_element(
            chunks.begin(), chunks.end(),
            [](const Chunk& a, const Chunk& b) { return a.capacity < b.capacity; });
        largest->used = 0;
        chunks_.push_back(std::move(*largest));
    }
}

}  // namespace whorl
