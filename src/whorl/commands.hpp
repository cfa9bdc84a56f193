#pragma once
// Deferred world changes.
//
// A `CommandBuffer` records changes and applies them later, in the order they
// were recorded. A buffer made without a world (for instance on a loader
// thread) hands out placeholder ids for the entities it spawns; they become
// real entities when the buffer is applied, and later commands in the same
// buffer that name a placeholder act on the real entity. A buffer bound to a
// world (the `Commands` a system receives) spawns real, empty entities at once,
// so the id can be stored right away; their components arrive when the buffer
// is applied. The scheduler applies a system's commands as soon as the system
// returns, so the next system of its chain sees them.
//
// Storage: commands are typed records placed one after another in a byte
// arena (chunks that never move, so a record is constructed once, in place,
// and never relocated). Each record starts with a header naming the one
// function that applies and destroys it; commands of one type recorded one
// after another share a record. Recording a command allocates only when a
// chunk fills up; applying a run of them is one indirect call. Full-size chunks of
// applied or dropped buffers are kept for the next buffers, so that a frame's
// commands reuse the memory of the previous frame's.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "whorl/world.hpp"

namespace whorl {

class CommandBuffer;

// Resolves placeholder ids of a buffer being applied.
class CommandResolver {
public:
    static constexpr std::uint32_t kPlaceholder = UINT32_MAX;
    Entity resolve(Entity e) const {
        if (e.generation != kPlaceholder) return e;
        return real_[base_ + e.index];
    }

private:
    friend class CommandBuffer;
    std::vector<Entity> real_;
    std::uint32_t base_ = 0;
};

class EntityCommands;

class CommandBuffer {
public:
    CommandBuffer() = default;
    // A buffer whose spawns reserve real entities in `world` at once.
    explicit CommandBuffer(World& world) : world_(&world) {}
    CommandBuffer(CommandBuffer&& other) noexcept { take(other); }
    CommandBuffer& operator=(CommandBuffer&& other) noexcept {
        if (this != &other) {
            destroy_all();
            take(other);
        }
        return *this;
    }
    // Commands never applied are destroyed unrun.
    ~CommandBuffer() { destroy_all(); }

    EntityCommands spawn();
    template <class... C>
    EntityCommands spawn(C&&... components);
    EntityCommands entity(Entity e);

    template <class... C>
    void insert(Entity target, C&&... components) {
        push(InsertCommand<std::decay_t<C>...>{target, {std::forward<C>(components)...}});
    }
    template <class C>
    void remove(Entity target) {
        push([target](World& w, CommandResolver& r) { w.remove<C>(r.resolve(target)); });
    }
    void despawn(Entity target) { push(DespawnCommand{target}); }
    void despawn_recursive(Entity target) {
        push([target](World& w, CommandResolver& r) { w.despawn_recursive(r.resolve(target)); });
    }
    void set_parent(Entity child, Entity parent) {
        push([child, parent](World& w, CommandResolver& r) {
            w.set_parent(r.resolve(child), r.resolve(parent));
        });
    }
    template <class R>
    void insert_resource(R value) {
        push([v = std::move(value)](World& w, CommandResolver&) mutable {
            w.insert_resource<R>(std::move(v));
        });
    }
    template <class R>
    void init_resource() {
        push([](World& w, CommandResolver&) { w.init_resource<R>(); });
    }
    template <class R>
    void remove_resource() {
        push([](World& w, CommandResolver&) { w.remove_resource<R>(); });
    }
    // Runs the observers of `target` for the event when the buffer is applied.
    template <class E>
    void trigger(E event, Entity target) {
        push([ev = std::move(event), target](World& w, CommandResolver& r) {
            w.trigger<E>(ev, r.resolve(target));
        });
    }
    template <class E, class F>
    void observe(Entity target, F&& fn) {
        push([target, f = std::forward<F>(fn)](World& w, CommandResolver& r) mutable {
            w.observe<E>(r.resolve(target), std::move(f));
        });
    }
    // Any other change, run with the whole world.
    template <class F>
    void add(F&& fn) {
        push([f = std::forward<F>(fn)](World& w, CommandResolver&) mutable { f(w); });
    }

    // Moves another buffer's commands to the end of this one.
    void append(CommandBuffer&& other);
    // Applies every command in order and empties the buffer.
    void apply(World& world);
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    // Records are aligned to this; a command needing more is kept on the heap.
    static constexpr std::size_t kAlign = 16;
    static constexpr std::size_t kFirstChunk = 1024;
    static constexpr std::size_t kLargestChunk = 64 * 1024;

    struct Header {
        // Applies the command and destroys it; with a null world, only
        // destroys it.
        void (*run)(void* payload, World* world, CommandResolver* resolver);
        // Header and payload (one command or a run of them); the next record
        // starts at the next multiple of kAlign.
        std::uint32_t size;
        std::uint32_t base;  // the first placeholder of the buffer it was recorded in
    };
    static constexpr std::size_t aligned(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
    static_assert(sizeof(Header) <= kAlign);

    // Chunks of the largest size go to a spare list on release (see
    // commands.cpp).
    struct ChunkFree {
        std::size_t capacity;  // set whenever it owns a chunk
        void operator()(std::byte* p) const noexcept;
    };
    struct Chunk {
        std::unique_ptr<std::byte, ChunkFree> data;
        std::size_t used = 0;
        std::size_t capacity = 0;
    };

    template <class... C>
    struct InsertCommand {
        Entity target;
        std::tuple<C...> values;
        void operator()(World& w, CommandResolver& r) {
            Entity e = r.resolve(target);
            std::apply([&](auto&... v) { w.insert_bundle(e, std::move(v)...); }, values);
        }
        // Applies the commands leading a run whose entities are fresh (the
        // spawns of a buffer bound to a world) in one go; returns how many.
        static std::size_t apply_fresh(InsertCommand* run, std::size_t n, World& w,
                                       const CommandResolver& r) {
            if constexpr (sizeof...(C) > 0 && detail::kOneStep<C...>) {
                return w.fill_fresh_run<C...>(
                    n, [&](std::size_t k) { return r.resolve(run[k].target); },
                    [&](std::size_t k) -> std::tuple<C...>& { return run[k].values; });
            } else {
                return 0;
            }
        }
    };
    struct DespawnCommand {
        Entity target;
        void operator()(World& w, CommandResolver& r) { w.despawn(r.resolve(target)); }
    };
    // A command whose alignment the arena does not give.
    template <class F>
    struct Boxed {
        std::unique_ptr<F> f;
        void operator()(World& w, CommandResolver& r) { (*f)(w, r); }
    };

    // Applies and destroys the commands of a record, a run of commands of
    // type T placed one after another; with a null world, only destroys them.
    template <class T>
    static void run_record(void* payload, World* world, CommandResolver* resolver) {
        const auto* header =
            std::launder(reinterpret_cast<const Header*>(static_cast<std::byte*>(payload) - kAlign));
        const std::size_t n = (header->size - kAlign) / sizeof(T);
        T* commands = std::launder(static_cast<T*>(payload));
        std::size_t i = 0;
        // Commands not reached (one threw, or there is no world) are
        // destroyed unrun.
        struct Rest {
            T* commands;
            std::size_t& i;
            std::size_t n;
            ~Rest() {
                for (; i < n; ++i) std::destroy_at(commands + i);
            }
        } rest{commands, i, n};
        if (world == nullptr) return;
        if constexpr (std::is_same_v<T, DespawnCommand>) {
            // A run of despawns goes to the world in batches, resolved first.
            static_assert(std::is_trivially_destructible_v<DespawnCommand>);
            constexpr std::size_t kBatch = 256;
            Entity batch[kBatch];
            while (i < n) {
                const std::size_t count = std::min(kBatch, n - i);
                for (std::size_t k = 0; k < count; ++k) {
                    batch[k] = resolver->resolve(commands[i + k].target);
                }
                i += count;
                world->despawn_all(std::span<const Entity>(batch, count));
            }
            return;
        }
        while (i < n) {
            if constexpr (requires { T::apply_fresh(commands, n, *world, *resolver); }) {
                const std::size_t filled = T::apply_fresh(commands + i, n - i, *world, *resolver);
                for (const std::size_t end = i + filled; i < end; ++i) std::destroy_at(commands + i);
                if (i == n) break;
            }
            T& command = commands[i++];
            // Destroyed even when applying it throws.
            struct Destroy {
                T& command;
                ~Destroy() { std::destroy_at(&command); }
            } destroy{command};
            command(*world, *resolver);
        }
    }

    // Records a command. One of the same type as the last record joins that
    // record's run while its chunk has room, without a header of its own.
    template <class F>
    void push(F&& f) {
        using T = std::decay_t<F>;
        if constexpr (alignof(T) > kAlign) {
            push(Boxed<T>{std::make_unique<T>(std::forward<F>(f))});
        } else {
            if (last_ != nullptr && last_->run == &run_record<T>) {
                Chunk& chunk = chunks_.back();
                if (chunk.capacity - chunk.used >= sizeof(T)) {
                    ::new (static_cast<void*>(chunk.data.get() + chunk.used)) T(std::forward<F>(f));
                    chunk.used += sizeof(T);
                    last_->size += static_cast<std::uint32_t>(sizeof(T));
                    ++count_;
                    return;
                }
            }
            constexpr std::size_t size = kAlign + sizeof(T);
            std::byte* at = allocate(size);
            ::new (static_cast<void*>(at + kAlign)) T(std::forward<F>(f));
            last_ = ::new (static_cast<void*>(at))
                Header{&run_record<T>, static_cast<std::uint32_t>(size), 0};
            ++count_;
        }
    }
    std::byte* allocate(std::size_t size) {
        if (!chunks_.empty()) {
            Chunk& last = chunks_.back();
            const std::size_t at = aligned(last.used);
            if (last.capacity >= at + size) {
                last.used = at + size;
                return last.data.get() + at;
            }
        }
        return allocate_in_new_chunk(size);
    }
    std::byte* allocate_in_new_chunk(std::size_t size);
    // Calls `f(Header&)` on every record in order.
    template <class F>
    static void each_record(std::vector<Chunk>& chunks, F&& f) {
        for (Chunk& chunk : chunks) {
            for (std::size_t at = 0; at < chunk.used;) {
                auto* header = std::launder(reinterpret_cast<Header*>(chunk.data.get() + at));
                at += aligned(header->size);
                f(*header);
            }
        }
    }
    void destroy_all() noexcept;
    void take(CommandBuffer& other) noexcept;
    Entity new_placeholder();

    World* world_ = nullptr;
    std::vector<Chunk> chunks_;
    std::size_t count_ = 0;
    std::uint32_t placeholders_ = 0;
    Header* last_ = nullptr;  // the last record, in the last chunk; null when none is open
};

class EntityCommands {
public:
    EntityCommands(CommandBuffer& buffer, Entity id) : buffer_(&buffer), id_(id) {}
    Entity id() const { return id_; }
    template <class... C>
    EntityCommands& insert(C&&... components) {
        buffer_->insert(id_, std::forward<C>(components)...);
        return *this;
    }
    template <class C>
    EntityCommands& remove() {
        buffer_->remove<C>(id_);
        return *this;
    }
    EntityCommands& set_parent(Entity parent) {
        buffer_->set_parent(id_, parent);
        return *this;
    }
    EntityCommands& add_child(Entity child) {
        buffer_->set_parent(child, id_);
        return *this;
    }
    // Spawns children: `f` receives a spawner whose spawns get this parent.
    template <class F>
    EntityCommands& with_children(F&& f);
    template <class E, class F>
    EntityCommands& observe(F&& fn) {
        buffer_->observe<E>(id_, std::forward<F>(fn));
        return *this;
    }
    void despawn() { buffer_->despawn(id_); }
    void despawn_recursive() { buffer_->despawn_recursive(id_); }

private:
    CommandBuffer* buffer_;
    Entity id_;
};

class ChildSpawner {
public:
    ChildSpawner(CommandBuffer& buffer, Entity parent) : buffer_(&buffer), parent_(parent) {}
    template <class... C>
    EntityCommands spawn(C&&... components) {
        EntityCommands child = buffer_->spawn(std::forward<C>(components)...);
        child.set_parent(parent_);
        return child;
    }
    Entity parent() const { return parent_; }

private:
    CommandBuffer* buffer_;
    Entity parent_;
};

template <class F>
EntityCommands& EntityCommands::with_children(F&& f) {
    ChildSpawner spawner(*buffer_, id_);
    std::forward<F>(f)(spawner);
    return *this;
}

inline EntityCommands CommandBuffer::spawn() {
    return EntityCommands(*this, world_ != nullptr ? world_->spawn() : new_placeholder());
}

template <class... C>
EntityCommands CommandBuffer::spawn(C&&... components) {
    EntityCommands e = spawn();
    if constexpr (sizeof...(C) > 0) insert(e.id(), std::forward<C>(components)...);
    return e;
}

inline EntityCommands CommandBuffer::entity(Entity e) { return EntityCommands(*this, e); }

}  // namespace whorl
