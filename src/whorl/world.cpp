#include "whorl/world.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "whorl/log.hpp"

namespace whorl {

namespace {
constexpr Logger log{"whorl::world"};
// How many slots ahead a despawn fetches the line of a hole mark.
constexpr std::uint32_t kHoleAhead = 16;

// Out of line, and given a copy: the entity of a despawn stays in a register.
[[gnu::noinline, gnu::cold]] void warn_missing_despawn(Entity e) {
    log.warn("despawn of entity {} which does not exist", e);
}
}

namespace detail {

StoreAlignment::Chunk StoreBase::verify_chunk(const StoreBase& other, std::uint32_t chunk) const {
    const std::uint32_t begin = chunk * kAlignChunk;
    const std::uint32_t end = std::min(size_, begin + kAlignChunk);
    std::uint32_t first = begin;
    while (first < end && entities_[first].is_null()) ++first;
    // A chunk of holes yields nothing, whatever the shift.
    if (first == end) return {0, true};
    const Entity e = entities_[first];
    const std::uint32_t there = other.slot(e.index);
    if (there == kNoSlot || other.entities_[there] != e) return {};
    if (there < first - begin) return {};
    const std::uint32_t other_begin = there - (first - begin);
    if (std::size_t{other_begin} + (end - begin) > other.size_) return {};
    // Holes match holes; every live entity then sits at the same shift.
    if (std::memcmp(entities_.data() + begin, other.entities_.data() + other_begin,
                    std::size_t{end - begin} * sizeof(Entity)) != 0) {
        return {};
    }
    return {other_begin - begin, true};
}

std::shared_ptr<const StoreAlignment> StoreBase::alignment_with(const StoreBase& other) const {
    std::lock_guard lock(alignment_mutex_);
    auto it = std::find_if(alignments_.begin(), alignments_.end(),
                           [&](const auto& a) { return a.first == &other; });
    if (it == alignments_.end()) {
        alignments_.emplace_back(&other, nullptr);
        it = alignments_.end() - 1;
    }
    const StoreAlignment* old = it->second.get();
    const std::uint32_t slots = size_;
    const std::uint32_t other_slots = other.size_;
    const bool same_layout =
        old != nullptr && old->layout == layout() && old->other_layout == other.layout();
    if (same_layout && old->slots == slots && old->other_slots == other_slots) return it->second;
    auto fresh = std::make_shared<StoreAlignment>();
    fresh->layout = layout();
    fresh->other_layout = other.layout();
    fresh->slots = slots;
    fresh->other_slots = other_slots;
    const std::uint32_t chunks = (slots + kAlignChunk - 1) / kAlignChunk;
    fresh->chunks.reserve(chunks);
    // Without a hole or compaction since, full chunks verified before still
    // hold: appends never move an entity.
    const std::uint32_t kept = same_layout ? std::min(old->slots / kAlignChunk, chunks) : 0;
    if (kept > 0) fresh->chunks.assign(old->chunks.begin(), old->chunks.begin() + kept);
    for (std::uint32_t c = kept; c < chunks; ++c) fresh->chunks.push_back(verify_chunk(other, c));
    it->second = fresh;
    return it->second;
}

void StoreBase::make_room(std::uint32_t entity_index, std::uint32_t slots) {
    if (capacity_ - size_ < slots) {
        // Doubles the capacity of every column, the payload's too, as often
        // as it takes.
        std::uint32_t cap = capacity_ == 0 ? 16 : capacity_ * 2;
        while (cap - size_ < slots) cap *= 2;
        grow_payload(cap);
        entities_.regrow(size_, cap);
        added_.regrow(size_, cap);
        changed_.regrow(size_, cap);
        capacity_ = cap;
    }
    if (entity_index >= sparse_size_) {
        const std::uint32_t size = std::max(entity_index + 1, sparse_size_ * 2);
        sparse_.regrow(sparse_size_, size);
        std::fill(sparse_.data() + sparse_size_, sparse_.data() + size, 0u);
        sparse_size_ = size;
    }
}

void RemovalList::reserve(std::size_t size) {
    if (size <= capacity_) return;
    const std::size_t capacity = std::max<std::size_t>({size, capacity_ * 2, 16});
    RemovedEntry* fresh = std::allocator<RemovedEntry>().allocate(capacity);
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(RemovedEntry));
    std::allocator<RemovedEntry>().deallocate(data_, capacity_);
    data_ = fresh;
    capacity_ = capacity;
}

void StoreBase::forget_removals(Tick tick) {
    const auto list = removed_.entries();
    const auto old_end = std::partition_point(
        list.begin(), list.end(), [tick](const RemovedEntry& r) { return r.tick <= tick; });
    const auto n = static_cast<std::size_t>(old_end - list.begin());
    forgotten_ += n;
    removed_.drop_front(n);
}

std::uint32_t next_bundle_id() {
    static std::atomic<std::uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

World::World() {
    sets_.emplace_back();
    set_ids_.emplace(std::vector<std::uint32_t>{}, 0);
}

World::~World() {
    // Observers and components may own anything; drop observers first so that
    // none runs against a half-destroyed world.
    observers_.clear();
}

void World::missing_resource(const std::string& name) {
    panic(fmt::format("Resource does not exist: {}", name));
}

void World::warn_dead_entity(const char* what, Entity e, const std::string& component) {
    log.warn("{} of {} on entity {} which does not exist", what, component, e);
}

std::uint32_t World::add_set_edge(std::uint32_t set, std::uint32_t type, bool adding) {
    std::vector<std::uint32_t> types = sets_[set].types;
    auto at = std::lower_bound(types.begin(), types.end(), type);
    if (adding) {
        if (at != types.end() && *at == type) return set;
        types.insert(at, type);
    } else {
        if (at == types.end() || *at != type) return set;
        types.erase(at);
    }
    auto [it, fresh] = set_ids_.emplace(types, static_cast<std::uint32_t>(sets_.size()));
    const std::uint32_t next = it->second;
    if (fresh) {
        ComponentSet made;
        made.hierarchy = std::binary_search(types.begin(), types.end(), type_id<Parent>()) ||
                         std::binary_search(types.begin(), types.end(), type_id<Children>());
        made.plain = !made.hierarchy;
        // Every type of a set has its store by now: an insert makes the
        // store before it moves the entity to the set with the type.
        for (std::uint32_t t : types) {
            made.stores.push_back(stores_[t].get());
            if (!stores_[t]->trivial()) made.plain = false;
        }
        // A live entity's word holds its set; the free word is no set.
        if (sets_.size() >= EntityAllocator::kFreeBit) panic("too many component sets");
        made.types = std::move(types);
        sets_.push_back(std::move(made));
    }
    (adding ? sets_[set].with : sets_[set].without).emplace_back(type, next);
    return next;
}

const World::Bundle& World::make_bundle(std::uint32_t id, std::vector<detail::StoreBase*> stores,
                                        const std::vector<std::uint32_t>& types) {
    std::uint32_t set = 0;
    for (std::uint32_t type : types) set = set_with(set, type);
    if (bundles_.size() <= id) bundles_.resize(id + 1);
    bundles_[id] = Bundle{true, set, std::move(stores)};
    return bundles_[id];
}

void World::flush_removals() const {
    std::lock_guard lock(flush_mutex_);
    const std::uint32_t from = pending_from_.load(std::memory_order_relaxed);
    if (from == kNothingPending) return;
    // Each store gets its entries in the order of the despawns. A run of
    // despawns of one set is written to its first store, and copied from
    // there to the others.
    const std::uint32_t to = entities_.free_count();
    const Tick tick = change_tick_;
    for (std::uint32_t k = from; k < to;) {
        const std::uint32_t set = entities_.freed_word(k);
        const std::vector<detail::StoreBase*>& stores = sets_[set].stores;
        std::uint32_t end = k + 1;
        if (stores.empty()) {
            while (end < to && entities_.freed_word(end) == set) ++end;
            k = end;
            continue;
        }
        detail::RemovedEntry* first = stores[0]->removal_room(to - k);
        first[0] = detail::RemovedEntry{entities_.freed_at(k), tick};
        for (; end < to && entities_.freed_word(end) == set; ++end) {
            first[end - k] = detail::RemovedEntry{entities_.freed_at(end), tick};
        }
        const std::size_t n = end - k;
        stores[0]->removals_appended(n);
        for (std::size_t j = 1; j < stores.size(); ++j) {
            std::memcpy(static_cast<void*>(stores[j]->removal_room(n)), first,
                        n * sizeof(detail::RemovedEntry));
            stores[j]->removals_appended(n);
        }
        k = end;
    }
    pending_from_.store(kNothingPending, std::memory_order_release);
}

void World::after_remove(Entity e, std::uint32_t type) {
    sync_removals();
    entities_.set_word(e.index, set_without(entities_.word(e.index), type));
    stores_[type]->record_removal(e, change_tick_);
}

[[gnu::always_inline]] inline bool World::despawn_one(Entity e) {
    EntityAllocator::Record* record = entities_.live_record(e);
    if (record == nullptr) [[unlikely]] {
        warn_missing_despawn(e);
        return false;
    }
    const ComponentSet& held = sets_[record->word];
    // The common case: no hierarchy to mend, no destructor or observer to
    // run, so nothing can call back into the world half way. Its removals
    // are written to the stores' lists later, in one go, from the
    // allocator's list of freed entities and the sets their records keep
    // (see flush_removals).
    if (!held.plain || !observers_.empty()) [[unlikely]] return despawn_with_upkeep(e);
    if (pending_from_.load(std::memory_order_relaxed) == kNothingPending) [[unlikely]] {
        pending_from_.store(entities_.free_count(), std::memory_order_relaxed);
    }
    const std::uint32_t index = e.index;
    for (detail::StoreBase* s : held.stores) {
        // As StoreBase::erase_held of a component with no destructor, its
        // removal recorded later.
        // Every value is read before anything is written: a read placed
        // after a write whose address comes late waits for it.
        std::uint32_t* sparse = s->sparse_.data() + index;
        const std::uint32_t slot = *sparse - 1;
        const std::size_t holes = s->holes_;
        Entity* entities = s->entities_.data();
        if (slot == detail::kNoSlot) continue;
        s->holes_ = holes + 1;
        *sparse = 0;
        // Despawns often come in the order of the spawns: the hole marks of
        // the next ones go to lines not touched since, which a hint fetches
        // ahead.
        if (slot + kHoleAhead < s->capacity_) __builtin_prefetch(entities + slot + kHoleAhead, 1);
        entities[slot] = Entity::null();
    }
    ++shape_;
    entities_.release(index, *record);
    return true;
}

bool World::despawn(Entity e) { return despawn_one(e); }

void World::despawn_all(std::span<const Entity> es) {
    for (Entity e : es) despawn_one(e);
}

bool World::despawn_with_upkeep(Entity e) {
    // Its removals follow those of the despawns before it.
    sync_removals();
    if (sets_[entities_.word(e.index)].hierarchy) {
        if (const Parent* p = get<Parent>(e)) unlink_from_parent(e, p->entity);
        if (const Children* c = get<Children>(e)) {
            auto kids = c->entities;
            for (Entity kid : kids) {
                if (auto* s = find_store<Parent>(); s && s->contains(kid)) {
                    s->erase(kid);
                    after_remove(kid, type_id<Parent>());
                }
            }
        }
    }
    // Looked up after the hierarchy's changes, which may add sets.
    const std::uint32_t set = entities_.word(e.index);
    entities_.set_word(e.index, 0);
    const Tick tick = change_tick_;
    const ComponentSet& held = sets_[set];
    for (detail::StoreBase* s : held.stores) {
        if (s->erase_held(e.index)) s->record_removal(e, tick);
    }
    ++shape_;
    if (!observers_.empty()) {
        observers_.erase(observers_.lower_bound({e, 0}), observers_.upper_bound({e, UINT32_MAX}));
    }
    entities_.release(e);
    return true;
}

bool World::despawn_recursive(Entity e) {
    if (!is_alive(e)) {
        log.warn("despawn of entity {} which does not exist", e);
        return false;
    }
    // Children first, deepest first, so each despawn sees a consistent tree.
    if (const Children* c = get<Children>(e)) {
        auto kids = c->entities;
        for (Entity kid : kids) {
            if (is_alive(kid)) despawn_recursive(kid);
        }
    }
    return despawn(e);
}

void World::unlink_from_parent(Entity child, Entity parent) {
    Children* c = get_mut<Children>(parent);
    if (c == nullptr) return;
    auto& v = c->entities;
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
    if (v.empty()) remove<Children>(parent);
}

void World::set_parent(Entity child, Entity parent) {
    if (!is_alive(child) || !is_alive(parent)) {
        log.warn("set_parent of {} to {}: entity does not exist", child, parent);
        return;
    }
    if (child == parent) panic(fmt::format("entity {} cannot be its own parent", child));
    if (const Parent* old = get<Parent>(child)) {
        if (old->entity == parent) return;
        unlink_from_parent(child, old->entity);
    }
    insert_raw(child, Parent{parent});
    if (Children* c = get_mut<Children>(parent)) {
        c->entities.push_back(child);
    } else {
        insert_raw(parent, Children{{child}});
    }
}

void World::maintain() {
    for (auto& s : stores_) {
        if (s && s->wants_compaction()) s->compact();
    }
}

void World::clear_trackers() {
    sync_removals();
    // Entries are appended in tick order, so the old ones are a prefix.
    for (auto& s : stores_) {
        if (s) s->forget_removals(last_clear_tick_);
    }
    last_clear_tick_ = change_tick_;
}

}  // namespace whorl
