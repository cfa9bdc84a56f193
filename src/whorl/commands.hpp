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
#include <functional>
#include <tuple>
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
    using Op = std::move_only_function<void(World&, CommandResolver&)>;

    CommandBuffer() = default;
    // A buffer whose spawns reserve real entities in `world` at once.
    explicit CommandBuffer(World& world) : world_(&world) {}
    CommandBuffer(CommandBuffer&&) = default;
    CommandBuffer& operator=(CommandBuffer&&) = default;

    EntityCommands spawn();
    template <class... C>
    EntityCommands spawn(C&&... components);
    EntityCommands entity(Entity e);

    template <class... C>
    void insert(Entity target, C&&... components) {
        push([target, values = std::make_tuple(std::forward<C>(components)...)](
                 World& w, CommandResolver& r) mutable {
            Entity e = r.resolve(target);
            std::apply([&](auto&... v) { (w.insert(e, std::move(v)), ...); }, values);
        });
    }
    template <class C>
    void remove(Entity target) {
        push([target](World& w, CommandResolver& r) { w.remove<C>(r.resolve(target)); });
    }
    void despawn(Entity target) {
        push([target](World& w, CommandResolver& r) { w.despawn(r.resolve(target)); });
    }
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
    bool empty() const { return ops_.empty(); }
    std::size_t size() const { return ops_.size(); }

private:
    struct Entry {
        std::uint32_t base;
        Op op;
    };
    void push(Op op) { ops_.push_back(Entry{0, std::move(op)}); }
    Entity new_entity();

    World* world_ = nullptr;
    std::vector<Entry> ops_;
    std::uint32_t placeholders_ = 0;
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

inline EntityCommands CommandBuffer::spawn() { return EntityCommands(*this, new_entity()); }

template <class... C>
EntityCommands CommandBuffer::spawn(C&&... components) {
    EntityCommands e = spawn();
    if constexpr (sizeof...(C) > 0) insert(e.id(), std::forward<C>(components)...);
    return e;
}

inline EntityCommands CommandBuffer::entity(Entity e) { return EntityCommands(*this, e); }

}  // namespace whorl
