#pragma once
// The world: entities, their components stored per type, and resources.
//
// Storage and iteration order. Each component type has one store, a dense
// list of slots in the order in which entities received the component. A
// removal leaves a hole rather than moving the last slot into its place, so
// the order of the others never changes; holes are squeezed out (in order)
// between systems. A query walks the store of its first required component,
// so its order is the order in which entities received that component. For
// the common case of components given together at spawn this is the order in
// which the entities received the whole set.
//
// Change detection. The world keeps a change tick that each system run
// advances. Every mutable access stamps the component's or resource's
// "changed" tick with the current tick; inserting a new component also stamps
// its "added" tick. A system sees as changed what was stamped after its own
// previous run.
//
// Aligned walks. Stores filled together (the components of a spawn) hold the
// same entities in the same order, shifted at most by a constant. A store
// caches, per chunk of its slots, whether another store holds the same
// entities at a fixed shift; a query walking it then finds the other
// components by adding the shift instead of looking each entity up. Appends
// keep what was verified; a hole or a compaction makes the cache verify again.
//
// Component sets. Each entity records which components it has as the id of
// its component set: a sorted list of component types, interned once, with
// the sets one insert or removal away cached on it. Adding or removing a
// component moves the entity to a neighbouring set; despawning walks the
// entity's set and erases each component from its store.
//
// The folder src/whorl/ (the library `whorl`, the engine's base): entities and components, queries,
// deferred commands, systems and schedules (with per-system timing for profiling, `system_timing`),
// states, clocks, events and observers, hierarchy and transforms, JSON (strict pull reader, writer,
// document type), atomic file writes, folder locks and the one safe whole-file read under every
// reader of outside files (`files`: regular files only, a size limit, missing told from unusable),
// logging, threads and task pools, assets (handles, collections, the asset server on the io pool,
// PNG/JPEG images and their mip chains made on the loading thread; `assets`, decoded by libpng and
// libjpeg-turbo with bounded dimensions in `image_codec`), skeletal animation (clips, graphs,
// players, fades; `anim`), the sRGB transfer curve for authored colours (`color`).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "whorl/entity.hpp"
#include "whorl/panic.hpp"
#include "whorl/type_id.hpp"

namespace whorl {

using Tick = std::uint64_t;

class World;

// The parent of an entity in the hierarchy; kept in step with `Children`.
struct Parent {
    Entity entity;
};
// The children of an entity, in the order they were added.
struct Children {
    std::vector<Entity> entities;
};

// An observer's view of a triggered event: the event and the entity it targets.
template <class E>
struct Trigger {
    const E& event;
    Entity target;
};

namespace detail {

inline constexpr std::uint32_t kNoSlot = UINT32_MAX;
// Slots per chunk of an aligned walk, and the fewest slots worth caching for.
inline constexpr std::uint32_t kAlignChunk = 1024;
inline constexpr std::uint32_t kAlignMinSlots = 2 * kAlignChunk;
// The type of shape counters (see StoreBase::shape_counter): a type no
// component tick shares, so that a walk's check of the counter is not
// reloaded after every tick it stamps.
using ShapeCount = unsigned long long;
static_assert(!std::is_same_v<ShapeCount, Tick>);

class StoreBase;

// A column of trivially copyable values whose size and capacity its store
// keeps, so that an append is one store per column.
template <class T>
class Column {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    // Moves the first `size` values to a new buffer of `capacity` values.
    void regrow(std::size_t size, std::size_t capacity) {
        auto fresh = std::make_unique_for_overwrite<T[]>(capacity);
        if (size != 0) std::memcpy(fresh.get(), data_.get(), size * sizeof(T));
        data_ = std::move(fresh);
    }

private:
    std::unique_ptr<T[]> data_;
};

// Which chunks of a walked store line up with another store, and the shift:
// the entity at walked slot i sits at slot i + shift of the other store
// (unsigned arithmetic). A snapshot: never changed once made.
struct StoreAlignment {
    struct Chunk {
        std::uint32_t shift = 0;
        bool aligned = false;
    };
    std::uint64_t layout = 0;
    std::uint64_t other_layout = 0;
    std::uint32_t slots = 0;
    std::uint32_t other_slots = 0;
    std::vector<Chunk> chunks;
};

// A removal of a component: the entity that lost it, and the change tick.
struct RemovedEntry {
    Entity entity;
    Tick tick;
};

// The removals of one component, oldest first.
class RemovalList {
public:
    RemovalList() = default;
    RemovalList(const RemovalList&) = delete;
    RemovalList& operator=(const RemovalList&) = delete;
    ~RemovalList() { std::allocator<RemovedEntry>().deallocate(data_, capacity_); }

    void push(Entity e, Tick t) {
        if (size_ == capacity_) reserve(size_ + 1);
        data_[size_++] = RemovedEntry{e, t};
    }
    // Room for `n` more entries, to be written and then taken in with
    // `appended`: a batch is written in one loop.
    RemovedEntry* room(std::size_t n) {
        reserve(size_ + n);
        return data_ + size_;
    }
    void appended(std::size_t n) { size_ += n; }
    std::span<const RemovedEntry> entries() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    // Forgets the first `n` entries.
    void drop_front(std::size_t n) {
        if (n != size_) std::memmove(data_, data_ + n, (size_ - n) * sizeof(RemovedEntry));
        size_ -= n;
    }

private:
    // Makes room for `size` entries, at least doubling.
    void reserve(std::size_t size);

    RemovedEntry* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class StoreBase {
public:
    // `trivial`: the component needs no destructor, so erasing it is
    // bookkeeping alone (see erase_slot).
    StoreBase(const std::string& name, bool trivial) : name_(name), trivial_(trivial) {}
    StoreBase(const StoreBase&) = delete;
    StoreBase& operator=(const StoreBase&) = delete;
    virtual ~StoreBase() = default;

    // Slot of the entity with this index, or kNoSlot.
    std::uint32_t slot(std::uint32_t entity_index) const {
        return entity_index < sparse_size_ ? sparse_[entity_index] - 1 : kNoSlot;
    }
    bool contains(Entity e) const {
        auto s = slot(e.index);
        return s != kNoSlot && entities_[s] == e;
    }
    // Destroys the component of an entity; false when it had none.
    bool erase(Entity e) {
        auto s = slot(e.index);
        if (s == kNoSlot || entities_[s] != e) return false;
        erase_slot(s);
        return true;
    }
    // Squeezes holes out, keeping the order of the remaining slots.
    virtual void compact() = 0;
    bool wants_compaction() const {
        return stamping_walks_ == 0 && holes_ > 32 && holes_ * 2 > size_;
    }

    const std::string& name() const { return name_; }
    bool trivial() const { return trivial_; }
    std::size_t slot_count() const { return size_; }
    std::size_t live_count() const { return size_ - holes_; }
    Entity entity_at(std::uint32_t s) const { return entities_[s]; }
    const Entity* entity_data() const { return entities_.data(); }
    Tick added_at(std::uint32_t s) const { return added_[s]; }
    Tick changed_at(std::uint32_t s) const { return std::max(changed_[s], floor_of(s)); }
    void mark_changed(std::uint32_t s, Tick t) { changed_[s] = t; }
    // Change floors. A walk that writes every slot of a chunk (kAlignChunk
    // slots from a multiple of it, or up to the last slot) stamps the chunk
    // once instead of each slot: a slot's change tick is the later of its
    // own and its chunk's floor. Ticks only grow, so a slot written or
    // appended after the floor was set carries a later tick of its own.
    Tick floor_of(std::uint32_t s) const {
        const std::size_t c = s / kAlignChunk;
        return c < floors_.size() ? floors_[c] : 0;
    }
    // The floor of the chunk of slots [at, at + n) when that range lies in
    // one chunk, or none (0) when nothing there has a floor; false when the
    // range spans two chunks and some has a floor.
    bool one_floor(std::uint32_t at, std::uint32_t n, Tick& floor) const {
        if (floors_.empty() || n == 0) {
            floor = 0;
            return true;
        }
        const Tick first = floor_of(at);
        if (at / kAlignChunk == (at + n - 1) / kAlignChunk) {
            floor = first;
            return true;
        }
        floor = 0;
        return first == 0 && floor_of(at + n - 1) == 0;
    }
    // Whether slots [at, at + n) are all the slots of one chunk.
    bool whole_chunk(std::uint32_t at, std::uint32_t n) const {
        return n != 0 && at % kAlignChunk == 0 && (n == kAlignChunk || at + n == size_);
    }
    // Stamps every slot of the chunk starting at `at` (see whole_chunk).
    void set_floor(std::uint32_t at, Tick t) {
        const std::size_t c = at / kAlignChunk;
        if (floors_.size() <= c) floors_.resize(c + 1, 0);
        floors_[c] = std::max(floors_[c], t);
    }
    // A walk that stamps its writes when it ends holds slot positions: the
    // store is not compacted under it.
    void begin_stamping_walk() { ++stamping_walks_; }
    void end_stamping_walk() { --stamping_walks_; }
    std::size_t hole_count() const { return holes_; }
    // Bumped whenever a slot loses its entity (a hole, a compaction); appends
    // leave it alone. Holes only grow between compactions, and a compaction
    // moves the base past every count they reached, so the sum never repeats.
    std::uint64_t layout() const { return layout_ + holes_; }
    // A counter bumped at every append, hole or compaction of this store; the
    // world points all its stores at one, so a walk can tell cheaply whether
    // any store changed shape under it.
    const ShapeCount* shape_counter() const { return shape_; }
    void share_shape_counter(ShapeCount* counter) { shape_ = counter; }
    Tick* changed_data() { return changed_.data(); }
    Tick* added_data() { return added_.data(); }
    // How this store's chunks line up with `other` now (see StoreAlignment).
    std::shared_ptr<const StoreAlignment> alignment_with(const StoreBase& other) const;

    // Removals of this component (taken off or despawned) not yet forgotten,
    // in the order they happened, and how many there have been in all.
    std::span<const RemovedEntry> removed() const { return removed_.entries(); }
    std::uint64_t removal_count() const { return forgotten_ + removed_.size(); }
    void record_removal(Entity e, Tick t) { removed_.push(e, t); }
    // A batch of removals (see RemovalList::room).
    RemovedEntry* removal_room(std::size_t n) { return removed_.room(n); }
    void removals_appended(std::size_t n) { removed_.appended(n); }
    // Forgets the removals at or before `tick` (they are in tick order).
    void forget_removals(Tick tick);

protected:
    // Makes room for one more slot and for the entity's index, so that the
    // push that follows cannot fail half way.
    void reserve_bookkeeping(std::uint32_t entity_index) {
        if (size_ == capacity_ || entity_index >= sparse_size_) [[unlikely]] {
            make_room(entity_index);
        }
    }
    // After reserve_bookkeeping: appends the slot of an entity.
    std::uint32_t push_slot(Entity e, Tick t) {
        const std::uint32_t s = push_fresh_slot(e, t);
        ++*shape_;
        return s;
    }
    // push_slot, leaving the shape counter to the caller (once for all the
    // stores of a spawn). Every column is read before any is written, so
    // that no write makes the next column's address be read again.
    std::uint32_t push_fresh_slot(Entity e, Tick t) {
        const std::uint32_t s = size_;
        const SlotColumns columns = slot_columns();
        size_ = s + 1;
        columns.write(s, e, t);
        return s;
    }
    // The bookkeeping columns' addresses, read together: a slot's writes
    // through them cannot make the compiler read them again.
    struct SlotColumns {
        Entity* entities;
        Tick* added;
        Tick* changed;
        std::uint32_t* sparse;
        // Fills slot `s` for a fresh `e`.
        [[gnu::always_inline]] void write(std::uint32_t s, Entity e, Tick t) const noexcept {
            // As one word: the halves of an entity in two registers are
            // otherwise written one by one.
            const std::uint64_t bits = e.to_bits();
            std::memcpy(static_cast<void*>(entities + s), &bits, sizeof(bits));
            added[s] = t;
            changed[s] = t;
            sparse[e.index] = s + 1;
        }
    };
    SlotColumns slot_columns() noexcept {
        return {entities_.data(), added_.data(), changed_.data(), sparse_.data()};
    }
    void erase_slot(std::uint32_t s) {
        if (!trivial_) destroy_slot(s);
        hole_at(s);
    }
    // Erases the component of an entity its component set says it has,
    // touching the slot only to write it. The caller bumps the shape counter
    // (once for all the stores it erases from) and records the removal.
    bool erase_held(std::uint32_t entity_index) {
        const std::uint32_t s = sparse_[entity_index] - 1;
        if (s == kNoSlot) return false;
        if (!trivial_) destroy_slot(s);
        sparse_[entity_index] = 0;
        entities_[s] = Entity::null();
        ++holes_;
        return true;
    }
    virtual void destroy_slot(std::uint32_t s) = 0;
    // Grows the columns (the payload's too) or the index so that `slots`
    // more slots, and the entity's index, fit.
    [[gnu::noinline]] void make_room(std::uint32_t entity_index, std::uint32_t slots = 1);
    virtual void grow_payload(std::uint32_t capacity) = 0;
    void hole_at(std::uint32_t s) {
        sparse_[entities_[s].index] = 0;
        entities_[s] = Entity::null();
        ++holes_;
        ++*shape_;
    }
    // The new layout base of a compaction: past every count the holes reached.
    void compacted() {
        layout_ += holes_ + 1;
        holes_ = 0;
        ++*shape_;
    }
    // Compacts the bookkeeping; `move(from, to)` moves the payload.
    template <class Move>
    void compact_with(Move&& move) {
        // Slots change chunks: the floors go into the slots' own ticks.
        if (!floors_.empty()) {
            for (std::uint32_t s = 0; s < size_; ++s) changed_[s] = changed_at(s);
            floors_.clear();
        }
        if (holes_ == size_) {
            // All holes (a despawned batch): nothing to move, and the
            // entities' index entries are cleared already.
            size_ = 0;
            compacted();
            return;
        }
        std::uint32_t out = 0;
        for (std::uint32_t in = 0; in < size_; ++in) {
            if (entities_[in].is_null()) continue;
            if (in != out) {
                entities_[out] = entities_[in];
                added_[out] = added_[in];
                changed_[out] = changed_[in];
                move(in, out);
            }
            sparse_[entities_[out].index] = out + 1;
            ++out;
        }
        size_ = out;
        compacted();
    }

    std::string name_;
    // Slot columns, `size_` used of `capacity_`.
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    Column<Entity> entities_;  // null for holes
    Column<Tick> added_;
    Column<Tick> changed_;
    // Entity index -> slot + 1, 0 when absent; `sparse_size_` indices long.
    Column<std::uint32_t> sparse_;
    std::uint32_t sparse_size_ = 0;
    std::size_t holes_ = 0;
    std::uint64_t layout_ = 0;  // see layout()
    ShapeCount own_shape_ = 0;
    ShapeCount* shape_ = &own_shape_;
    bool trivial_;
    RemovalList removed_;
    std::uint64_t forgotten_ = 0;  // removals dropped from removed_
    std::vector<Tick> floors_;     // by chunk, 0 for none (see floor_of)
    std::uint32_t stamping_walks_ = 0;

private:
    friend class whorl::World;
    StoreAlignment::Chunk verify_chunk(const StoreBase& other, std::uint32_t chunk) const;
    mutable std::mutex alignment_mutex_;
    mutable std::vector<std::pair<const StoreBase*, std::shared_ptr<const StoreAlignment>>>
        alignments_;
};

// Slots of components, constructed and destroyed one by one so that a hole
// costs no object. Growth moves the live slots; `live` says which are.
template <class C>
class SlotBuffer {
public:
    SlotBuffer() = default;
    SlotBuffer(const SlotBuffer&) = delete;
    SlotBuffer& operator=(const SlotBuffer&) = delete;
    ~SlotBuffer() { std::allocator<C>().deallocate(data_, capacity_); }

    C* data() { return data_; }
    const C* data() const { return data_; }
    // Moves the live ones among the first `size` slots to a buffer of `capacity`.
    template <class Live>
    void regrow(std::size_t size, std::size_t capacity, Live&& live) {
        C* fresh = std::allocator<C>().allocate(capacity);
        for (std::size_t i = 0; i < size; ++i) {
            if (!live(i)) continue;
            std::construct_at(fresh + i, std::move(data_[i]));
            std::destroy_at(data_ + i);
        }
        std::allocator<C>().deallocate(data_, capacity_);
        data_ = fresh;
        capacity_ = capacity;
    }

private:
    C* data_ = nullptr;
    std::size_t capacity_ = 0;
};

template <class C>
class Store final : public StoreBase {
public:
    Store() : StoreBase(type_name<C>(), std::is_trivially_destructible_v<C>) {}
    ~Store() override {
        for (std::uint32_t s = 0; s < size_; ++s) {
            if (!entities_[s].is_null()) std::destroy_at(data_.data() + s);
        }
    }

    // Inserts or replaces; returns the slot.
    std::uint32_t put(Entity e, C&& value, Tick t, bool& was_new) {
        auto s = slot(e.index);
        if (s != kNoSlot) {
            data_.data()[s] = std::move(value);
            changed_[s] = t;
            was_new = false;
            return s;
        }
        reserve_one(e.index);
        was_new = true;
        return push_new(e, std::move(value), t);
    }
    // Makes room for one more slot (see push_new).
    void reserve_one(std::uint32_t entity_index) { reserve_bookkeeping(entity_index); }
    // After reserve_one: appends the component of an entity that has none.
    template <class V>
    std::uint32_t push_new(Entity e, V&& value, Tick t) noexcept(
        std::is_nothrow_constructible_v<C, V&&>) {
        std::construct_at(data_.data() + size_, std::forward<V>(value));
        return push_slot(e, t);
    }
    // push_new for a spawn, which bumps the shape counter once for all its
    // stores. The payload's address is read before the bookkeeping writes.
    template <class V>
    void push_spawned(Entity e, V&& value, Tick t) noexcept(
        std::is_nothrow_constructible_v<C, V&&>) {
        C* at = data_.data() + size_;
        push_fresh_slot(e, t);
        std::construct_at(at, std::forward<V>(value));
    }
    // Makes room for `slots` more slots of entities whose indices are at
    // most `top_index` (see push_spawned_run).
    void reserve_run(std::uint32_t slots, std::uint32_t top_index) {
        if (capacity_ - size_ < slots || top_index >= sparse_size_) make_room(top_index, slots);
    }
    // After reserve_run: push_spawned for `n` entities in turn, the i-th
    // being `target(i)` with the value `value(i)` (moved from). The columns'
    // addresses are read once for the whole run, not again after every
    // write as a call per entity must.
    template <class Target, class Value>
    void push_spawned_run(std::size_t n, Target& target, Value& value, Tick t) noexcept(
        std::is_nothrow_move_constructible_v<C>) {
        const std::uint32_t first = size_;
        const SlotColumns columns = slot_columns();
        C* data = data_.data();
        for (std::size_t i = 0; i < n; ++i) {
            const Entity e = target(i);
            const std::uint32_t s = first + static_cast<std::uint32_t>(i);
            columns.write(s, e, t);
            std::construct_at(data + s, std::move(value(i)));
        }
        size_ = first + static_cast<std::uint32_t>(n);
    }
    std::optional<C> take(Entity e) {
        auto s = slot(e.index);
        if (s == kNoSlot || entities_[s] != e) return std::nullopt;
        std::optional<C> out(std::move(data_.data()[s]));
        std::destroy_at(data_.data() + s);
        hole_at(s);
        return out;
    }
    void destroy_slot(std::uint32_t s) override { std::destroy_at(data_.data() + s); }
    void grow_payload(std::uint32_t capacity) override {
        data_.regrow(size_, capacity, [this](std::size_t i) { return !entities_[i].is_null(); });
    }
    void compact() override {
        C* d = data_.data();
        compact_with([d](std::uint32_t from, std::uint32_t to) {
            std::construct_at(d + to, std::move(d[from]));
            std::destroy_at(d + from);
        });
    }
    C* slot_data() { return data_.data(); }
    C& at(std::uint32_t s) { return data_.data()[s]; }
    const C& at(std::uint32_t s) const { return data_.data()[s]; }

private:
    SlotBuffer<C> data_;
};

class ResourceSlot {
public:
    virtual ~ResourceSlot() = default;
    Tick added = 0;
    Tick changed = 0;
};

template <class R>
class ResourceBox final : public ResourceSlot {
public:
    explicit ResourceBox(R&& v) : value(std::move(v)) {}
    R value;
};

class ObserverBase {
public:
    virtual ~ObserverBase() = default;
};

template <class E>
class Observer final : public ObserverBase {
public:
    template <class F>
    explicit Observer(F&& f) : fn(std::forward<F>(f)) {}
    std::function<void(World&, const Trigger<E>&)> fn;
};

// Dense ids of component bundles (the component types of one spawn).
std::uint32_t next_bundle_id();
template <class... T>
[[gnu::always_inline]] inline std::uint32_t bundle_id() {
    static const std::uint32_t id = next_bundle_id();
    return id;
}
template <class T, class... Rest>
inline constexpr bool kDistinctFrom = (!std::is_same_v<T, Rest> && ...);
template <class... T>
inline constexpr bool kDistinct = true;
template <class T, class... Rest>
inline constexpr bool kDistinct<T, Rest...> = kDistinctFrom<T, Rest...> && kDistinct<Rest...>;
// Components that can fill an entity in one step: distinct types whose
// construction from the given values cannot throw, none of them the Parent
// link (which also changes the parent).
template <class... C>
inline constexpr bool kOneStep =
    kDistinct<std::remove_cvref_t<C>...> &&
    (!std::is_same_v<std::remove_cvref_t<C>, Parent> && ...) &&
    (std::is_nothrow_constructible_v<std::remove_cvref_t<C>, C&&> && ...);

}  // namespace detail

class World {
public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // ---- entities ----
    Entity spawn() {
        // Reuse would overwrite the records of despawns not written yet.
        if (pending_from_.load(std::memory_order_relaxed) != kNothingPending) [[unlikely]] {
            flush_removals();
        }
        return entities_.allocate(0);
    }
    template <class... C>
    Entity spawn(C&&... components) {
        if constexpr (detail::kOneStep<C...>) {
            Entity e = spawn();
            fill_fresh<std::remove_cvref_t<C>...>(e, std::forward<C>(components)...);
            return e;
        } else {
            Entity e = spawn();
            (insert(e, std::forward<C>(components)), ...);
            return e;
        }
    }
    // Despawns one entity: removes it from its parent's children and detaches
    // its own children. A missing entity is a warning, not a failure.
    bool despawn(Entity e);
    // Despawns each entity in turn, as despawn does.
    void despawn_all(std::span<const Entity> es);
    // Despawns the entity and all its descendants.
    bool despawn_recursive(Entity e);
    bool is_alive(Entity e) const { return entities_.is_alive(e); }
    std::uint32_t entity_count() const { return entities_.live_count(); }
    std::uint32_t entity_capacity() const { return entities_.capacity(); }
    // The live entity at an index, or null.
    Entity entity_at_index(std::uint32_t index) const { return entities_.at(index); }

    // ---- components ----
    // Inserts or replaces a component. Inserting on a dead entity is a warning.
    template <class C>
    void insert(Entity e, C&& component) {
        using T = std::remove_cvref_t<C>;
        if (!is_alive(e)) {
            warn_dead_entity("insert", e, type_name<T>());
            return;
        }
        if constexpr (std::is_same_v<T, Parent>) {
            set_parent(e, Parent(std::forward<C>(component)).entity);
        } else {
            insert_raw(e, T(std::forward<C>(component)));
        }
    }
    // Inserts several components, as inserting each in turn does. An entity
    // with no components yet (a spawn) receives components of distinct types
    // that move (or copy) without throwing in one step: the component set
    // and the stores of the bundle are looked up once per world.
    template <class... C>
    [[gnu::always_inline]] void insert_bundle(Entity e, C&&... components) {
        if constexpr (detail::kOneStep<C...>) {
            if (is_alive(e) && entities_.word(e.index) == 0) {
                fill_fresh<std::remove_cvref_t<C>...>(e, std::forward<C>(components)...);
                return;
            }
        }
        (insert(e, std::forward<C>(components)), ...);
    }
    // Gives a run of entities one bundle each, as insert_bundle on each in
    // turn would, while they are fresh (live, with no component yet): the
    // i-th is `target(i)`, its components the tuple `values(i)`, moved from.
    // Stops before the first that is not fresh, or that came earlier in the
    // run, and returns how many it filled.
    template <class... T, class Target, class Values>
    std::size_t fill_fresh_run(std::size_t n, Target&& target, Values&& values) {
        static_assert(sizeof...(T) > 0 && detail::kOneStep<T...>);
        // A run led by an entity that is not fresh is the usual answer for
        // inserts on existing entities, asked once per insert: it costs a
        // liveness check and nothing more.
        if (n == 0) return 0;
        if (const Entity e = target(0); !is_alive(e) || entities_.word(e.index) != 0) return 0;
        const Bundle& b = bundle<T...>();
        const std::uint32_t set = b.set;
        // Each one counted is given its set at once, so that a repeat of it
        // later in the run is no longer fresh.
        std::size_t count = 0;
        std::uint32_t top = 0;
        for (; count < n; ++count) {
            const Entity e = target(count);
            if (!is_alive(e) || entities_.word(e.index) != 0) break;
            entities_.set_word(e.index, set);
            top = std::max(top, e.index);
        }
        if (count == 0) return 0;
        const Tick tick = change_tick_;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::tuple<detail::Store<T>*...> stores{
                static_cast<detail::Store<T>*>(b.stores[I])...};
            // Every store makes room first, so that the run gets all of its
            // components or, when making room fails, none of them.
            try {
                (std::get<I>(stores)->reserve_run(static_cast<std::uint32_t>(count), top), ...);
            } catch (...) {
                for (std::size_t k = 0; k < count; ++k) entities_.set_word(target(k).index, 0);
                throw;
            }
            (
                [&] {
                    auto value = [&](std::size_t k) -> T& { return std::get<I>(values(k)); };
                    std::get<I>(stores)->push_spawned_run(count, target, value, tick);
                }(),
                ...);
        }(std::index_sequence_for<T...>{});
        shape_ += count;
        return count;
    }
    // Removing from a dead entity is a warning, as inserting is.
    template <class C>
    std::optional<C> remove(Entity e) {
        if (!is_alive(e)) {
            warn_dead_entity("remove", e, type_name<C>());
            return std::nullopt;
        }
        auto* s = find_store<C>();
        if (s == nullptr) return std::nullopt;
        auto out = s->take(e);
        if (out) {
            after_remove(e, type_id<C>());
            if constexpr (std::is_same_v<C, Parent>) unlink_from_parent(e, out->entity);
        }
        return out;
    }
    template <class C>
    bool has(Entity e) const {
        auto* s = find_store<C>();
        return s != nullptr && s->contains(e);
    }
    template <class C>
    const C* get(Entity e) const {
        auto* s = find_store<C>();
        if (s == nullptr || !s->contains(e)) return nullptr;
        return &s->at(s->slot(e.index));
    }
    // Mutable access marks the component changed.
    template <class C>
    C* get_mut(Entity e) {
        auto* s = find_store<C>();
        if (s == nullptr || !s->contains(e)) return nullptr;
        auto slot = s->slot(e.index);
        s->mark_changed(slot, change_tick_);
        return &s->at(slot);
    }

    // ---- hierarchy ----
    // Makes `child` a child of `parent`, leaving its former parent.
    void set_parent(Entity child, Entity parent);

    // ---- resources ----
    template <class R>
    R& insert_resource(R value) {
        auto id = type_id<R>();
        if (resources_.size() <= id) resources_.resize(id + 1);
        auto& slot = resources_[id];
        if (slot) {
            auto& box = static_cast<detail::ResourceBox<R>&>(*slot);
            box.value = std::move(value);
            box.changed = change_tick_;
            return box.value;
        }
        auto box = std::make_unique<detail::ResourceBox<R>>(std::move(value));
        box->added = box->changed = change_tick_;
        auto& ref = box->value;
        slot = std::move(box);
        return ref;
    }
    // Default-constructs the resource unless it is already there.
    template <class R>
    R& init_resource() {
        if (auto* r = find_resource<R>()) return r->value;
        return insert_resource<R>(R{});
    }
    template <class R>
    bool has_resource() const {
        return find_resource<R>() != nullptr;
    }
    // Required access: a missing resource stops the program with its name.
    template <class R>
    const R& resource() const {
        auto* r = find_resource<R>();
        if (r == nullptr) missing_resource(type_name<R>());
        return r->value;
    }
    template <class R>
    R& resource_mut() {
        auto* r = find_resource<R>();
        if (r == nullptr) missing_resource(type_name<R>());
        r->changed = change_tick_;
        return r->value;
    }
    template <class R>
    const R* get_resource() const {
        auto* r = find_resource<R>();
        return r ? &r->value : nullptr;
    }
    template <class R>
    R* get_resource_mut() {
        auto* r = find_resource<R>();
        if (r == nullptr) return nullptr;
        r->changed = change_tick_;
        return &r->value;
    }
    // Writable access that leaves the change tick alone; the caller marks the
    // resource changed when it really writes (see ResMut).
    template <class R>
    R* get_resource_untracked() {
        auto* r = find_resource<R>();
        return r ? &r->value : nullptr;
    }
    template <class R>
    void mark_resource_changed() {
        if (auto* r = find_resource<R>()) r->changed = change_tick_;
    }
    // Takes the resource out of the world.
    template <class R>
    std::optional<R> remove_resource() {
        auto id = type_id<R>();
        if (id >= resources_.size() || !resources_[id]) return std::nullopt;
        auto out = std::optional<R>(
            std::move(static_cast<detail::ResourceBox<R>&>(*resources_[id]).value));
        resources_[id].reset();
        return out;
    }
    // Takes a resource out, hands it with the world to `f`, and puts it back,
    // so that `f` can use both at once.
    template <class R, class F>
    decltype(auto) resource_scope(F&& f) {
        auto taken = remove_resource<R>();
        if (!taken) missing_resource(type_name<R>());
        struct PutBack {
            World& w;
            std::optional<R>& v;
            ~PutBack() { w.insert_resource<R>(std::move(*v)); }
        } put_back{*this, taken};
        return std::forward<F>(f)(*this, *taken);
    }
    // Change ticks of a resource, for change detection of resource params.
    template <class R>
    std::pair<Tick, Tick> resource_ticks() const {
        auto* r = find_resource<R>();
        return r ? std::pair{r->added, r->changed} : std::pair<Tick, Tick>{0, 0};
    }

    // ---- observers ----
    // Registers an observer of events of type E triggered on `target`.
    template <class E, class F>
    void observe(Entity target, F&& fn) {
        observers_[{target, type_id<E>()}].push_back(
            std::make_shared<detail::Observer<E>>(std::forward<F>(fn)));
    }
    // Runs the observers of `target` for E, in the order they were added.
    template <class E>
    void trigger(const E& event, Entity target) {
        auto it = observers_.find({target, type_id<E>()});
        if (it == observers_.end()) return;
        auto list = it->second;  // observers may add or remove observers
        Trigger<E> t{event, target};
        for (auto& o : list) static_cast<detail::Observer<E>&>(*o).fn(*this, t);
    }

    // ---- ticks and upkeep ----
    Tick change_tick() const { return change_tick_; }
    Tick increment_change_tick() {
        // Despawns not written yet are stamped with the tick they happened in.
        sync_removals();
        return ++change_tick_;
    }
    // Squeezes holes out of stores that have many. Runs between systems.
    void maintain();
    // Forgets removals older than the previous call. Runs once per frame.
    void clear_trackers();
    template <class C>
    std::span<const detail::RemovedEntry> removed() const {
        sync_removals();
        auto* s = find_store<C>();
        return s != nullptr ? s->removed() : std::span<const detail::RemovedEntry>{};
    }
    // How many removals of C (taken off or despawned) there have been, never
    // reset: a caller that remembers the count knows how many entries of
    // `removed<C>()` are new since, and whether any was forgotten already.
    template <class C>
    std::uint64_t removal_count() const {
        sync_removals();
        auto* s = find_store<C>();
        return s != nullptr ? s->removal_count() : 0;
    }

    // ---- stores ----
    template <class C>
    detail::Store<C>& store() {
        auto id = type_id<C>();
        if (stores_.size() <= id) stores_.resize(id + 1);
        auto& s = stores_[id];
        if (!s) {
            s = std::make_unique<detail::Store<C>>();
            s->share_shape_counter(&shape_);
        }
        return static_cast<detail::Store<C>&>(*s);
    }
    template <class C>
    const detail::Store<C>* find_store() const {
        auto id = type_id<C>();
        if (id >= stores_.size()) return nullptr;
        return static_cast<const detail::Store<C>*>(stores_[id].get());
    }
    template <class C>
    detail::Store<C>* find_store() {
        auto id = type_id<C>();
        if (id >= stores_.size()) return nullptr;
        return static_cast<detail::Store<C>*>(stores_[id].get());
    }

    // The type names of the component stores holding at least one entity,
    // for tools that must cover every kind of state (in store order).
    std::vector<std::string> store_names_in_use() const {
        std::vector<std::string> out;
        for (const auto& s : stores_) {
            if (s && s->live_count() > 0) out.push_back(s->name());
        }
        return out;
    }

    [[noreturn]] static void missing_resource(const std::string& name);

private:
    template <class R>
    detail::ResourceBox<R>* find_resource() const {
        auto id = type_id<R>();
        if (id >= resources_.size() || !resources_[id]) return nullptr;
        return static_cast<detail::ResourceBox<R>*>(resources_[id].get());
    }
    // A component set reached from the empty set by one bundle, and its stores.
    struct Bundle {
        bool ready = false;
        std::uint32_t set = 0;
        std::vector<detail::StoreBase*> stores;  // in the bundle's order
    };
    template <class... T>
    [[gnu::always_inline]] const Bundle& bundle() {
        const std::uint32_t id = detail::bundle_id<T...>();
        if (id < bundles_.size() && bundles_[id].ready) return bundles_[id];
        return first_bundle<T...>(id);
    }
    template <class... T>
    [[gnu::noinline]] const Bundle& first_bundle(std::uint32_t id) {
        return make_bundle(id, {&store<T>()...}, {type_id<T>()...});
    }
    const Bundle& make_bundle(std::uint32_t id, std::vector<detail::StoreBase*> stores,
                              const std::vector<std::uint32_t>& types);
    template <class... T, class... C>
    [[gnu::always_inline]] void fill_fresh(Entity e, C&&... components) {
        // Every store makes room first: what follows cannot throw
        // (kOneStep), so the entity gets all of the bundle or, when making
        // room fails, none of it. The bundle's stores and set are read once,
        // before any write.
        const Bundle& b = bundle<T...>();
        const std::uint32_t set = b.set;
        const Tick tick = change_tick_;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            const std::tuple<detail::Store<T>*...> stores{
                static_cast<detail::Store<T>*>(b.stores[I])...};
            (std::get<I>(stores)->reserve_one(e.index), ...);
            (std::get<I>(stores)->push_spawned(e, std::forward<C>(components), tick), ...);
        }(std::index_sequence_for<T...>{});
        ++shape_;
        entities_.set_word(e.index, set);
    }
    template <class T>
    void insert_raw(Entity e, T&& value) {
        bool was_new = false;
        store<T>().put(e, std::move(value), change_tick_, was_new);
        if (was_new) entities_.set_word(e.index, set_with(entities_.word(e.index), type_id<T>()));
    }

    struct ComponentSet {
        std::vector<std::uint32_t> types;  // sorted
        // Neighbours: the set with one more type, and with one type fewer.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> with;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> without;
        bool hierarchy = false;  // holds Parent or Children
        // Neither hierarchy nor a component with a destructor: a despawn is
        // bookkeeping alone (see despawn).
        bool plain = true;
        std::vector<detail::StoreBase*> stores;  // the stores of `types`
    };
    std::uint32_t set_with(std::uint32_t set, std::uint32_t type) {
        for (const auto& [t, next] : sets_[set].with) {
            if (t == type) return next;
        }
        return add_set_edge(set, type, true);
    }
    std::uint32_t set_without(std::uint32_t set, std::uint32_t type) {
        for (const auto& [t, next] : sets_[set].without) {
            if (t == type) return next;
        }
        return add_set_edge(set, type, false);
    }
    std::uint32_t add_set_edge(std::uint32_t set, std::uint32_t type, bool adding);
    static void warn_dead_entity(const char* what, Entity e, const std::string& component);
    void after_remove(Entity e, std::uint32_t type);
    // Writes the removals of despawns recorded later (see despawn) to the
    // stores' lists; readers may call it from several threads at once.
    void sync_removals() const {
        if (pending_from_.load(std::memory_order_acquire) != kNothingPending) [[unlikely]] {
            flush_removals();
        }
    }
    [[gnu::noinline]] void flush_removals() const;
    bool despawn_with_upkeep(Entity e);
    bool despawn_one(Entity e);
    void unlink_from_parent(Entity child, Entity parent);

    EntityAllocator entities_;  // an entity's word is its component set
    std::vector<ComponentSet> sets_;     // [0] is the empty set
    std::map<std::vector<std::uint32_t>, std::uint32_t> set_ids_;
    std::vector<Bundle> bundles_;  // by detail::bundle_id
    std::vector<std::unique_ptr<detail::StoreBase>> stores_;
    std::vector<std::unique_ptr<detail::ResourceSlot>> resources_;
    std::map<std::pair<Entity, std::uint32_t>, std::vector<std::shared_ptr<detail::ObserverBase>>>
        observers_;
    // The despawns whose removals are not written yet: the entities freed
    // from this position of the allocator's free list on, all in the current
    // tick; kNothingPending when there are none.
    static constexpr std::uint32_t kNothingPending = UINT32_MAX;
    mutable std::atomic<std::uint32_t> pending_from_{kNothingPending};
    mutable std::mutex flush_mutex_;
    Tick change_tick_ = 1;
    Tick last_clear_tick_ = 0;
    detail::ShapeCount shape_ = 0;  // shared by every store (see StoreBase::shape_counter)
};

}  // namespace whorl
