#pragma once
// Entities: an index into the world's tables and a generation that tells a
// live entity from an earlier one that had the same index.
#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

namespace whorl {

struct Entity {
    std::uint32_t index = UINT32_MAX;
    std::uint32_t generation = 0;

    static constexpr Entity null() { return Entity{}; }
    constexpr bool is_null() const { return index == UINT32_MAX; }
    constexpr std::uint64_t to_bits() const { return (std::uint64_t{generation} << 32) | index; }
    static constexpr Entity from_bits(std::uint64_t bits) {
        return Entity{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }
    constexpr auto operator<=>(const Entity&) const = default;
};

// Hands out entity indices, reusing freed ones with a higher generation.
//
// Each index has one record: its generation and a word. While the index is
// live the word is the owner's (the world keeps the entity's component set
// there), so that a liveness check and the lookup that usually follows it
// read one line. A freed index keeps its last word, marked free, until it is
// reused: the freed indices, in the order they were freed, with the
// generation each had, are a log of what was freed (see freed_at).
class EntityAllocator {
public:
    // Set in the word of a freed index; a live index's word is below it.
    static constexpr std::uint32_t kFreeBit = 1u << 31;
    struct Record {
        std::uint32_t generation = 0;
        std::uint32_t word = kFreeBit;
    };

    EntityAllocator() = default;
    EntityAllocator(const EntityAllocator&) = delete;
    EntityAllocator& operator=(const EntityAllocator&) = delete;
    ~EntityAllocator() { delete[] free_; }

    // A new live entity whose word is `word` (below kFreeBit).
    Entity allocate(std::uint32_t word = 0) {
        if (free_size_ != 0) {
            // The most recently freed index first: reuse follows a fixed rule.
            const std::uint32_t index = free_[--free_size_];
            Record& r = records_[index];
            r.word = word;
            return Entity{index, r.generation};
        }
        return allocate_new(word);
    }
    // Frees a live entity; returns false when it was not live.
    bool free(Entity e) {
        Record* r = live_record(e);
        if (r == nullptr) return false;
        release(e.index, *r);
        return true;
    }
    // Frees an entity known to be live.
    void release(Entity e) { release(e.index, records_[e.index]); }
    // Frees the live entity with this index and record (see live_record).
    void release(std::uint32_t index, Record& r) {
        r = Record{r.generation + 1, r.word | kFreeBit};
        if (free_size_ == free_capacity_) [[unlikely]] grow_free();
        free_[free_size_++] = index;
    }
    bool is_alive(Entity e) const {
        return e.index < records_.size() && records_[e.index].generation == e.generation &&
               (records_[e.index].word & kFreeBit) == 0;
    }
    // The record of a live entity, or null.
    Record* live_record(Entity e) {
        if (e.index >= records_.size()) return nullptr;
        Record& r = records_[e.index];
        return r.generation == e.generation && (r.word & kFreeBit) == 0 ? &r : nullptr;
    }
    // The word of a live index.
    std::uint32_t word(std::uint32_t index) const { return records_[index].word; }
    void set_word(std::uint32_t index, std::uint32_t word) { records_[index].word = word; }
    // The live entity at an index, if any.
    Entity at(std::uint32_t index) const {
        if (index < records_.size() && (records_[index].word & kFreeBit) == 0) {
            return Entity{index, records_[index].generation};
        }
        return Entity::null();
    }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(records_.size()); }
    std::uint32_t live_count() const { return capacity() - free_size_; }

    // How many freed indices wait for reuse. The k-th of them (0 the first
    // freed of those still waiting) is the entity that was freed, with the
    // word it had.
    std::uint32_t free_count() const { return free_size_; }
    Entity freed_at(std::uint32_t k) const {
        const std::uint32_t index = free_[k];
        return Entity{index, records_[index].generation - 1};
    }
    std::uint32_t freed_word(std::uint32_t k) const {
        return records_[free_[k]].word & ~kFreeBit;
    }

private:
    Entity allocate_new(std::uint32_t word);
    [[gnu::noinline]] void grow_free();

    std::vector<Record> records_;
    // Freed indices, a stack; its growth is out of line, so that a release
    // inlined into a loop stays small.
    std::uint32_t* free_ = nullptr;
    std::uint32_t free_size_ = 0;
    std::uint32_t free_capacity_ = 0;
};

}  // namespace whorl

template <>
struct std::hash<whorl::Entity> {
    std::size_t operator()(const whorl::Entity& e) const noexcept {
        return std::hash<std::uint64_t>{}(e.to_bits());
    }
};

template <>
struct fmt::formatter<whorl::Entity> : fmt::formatter<std::string_view> {
    auto format(const whorl::Entity& e, fmt::format_context& ctx) const {
        if (e.is_null()) return fmt::format_to(ctx.out(), "Entity(null)");
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};
