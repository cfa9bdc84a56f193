#include "whorl/world.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "whorl/log.hpp"

namespace whorl {

namespace {
constexpr Logger log{"whorl::world"};
// How many removal records ahead despawn fetches the lines of a removal list.
constexpr std::size_t kRecordAhead = 8;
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
        old != nullptr && old->layout == layout_ && old->other_layout == other.layout_;
    if (same_layout && old->slots == slots && old->other_slots == other_slots) return it->second;
    auto fresh = std::make_shared<StoreAlignment>();
    fresh->layout = layout_;
    fresh->other_layout = other.layout_;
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

void World::grow_set_index(std::uint32_t index) {
    set_of_.resize(std::max<std::size_t>(index + 1, set_of_.size() * 2), 0);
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
        // Every type of a set has its store by now: an insert makes the
        // store before it moves the entity to the set with the type.
        for (std::uint32_t t : types) made.stores.push_back(stores_[t].get());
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

std::vector<Entity> World::entities() const {
    std::vector<Entity> out;
    out.reserve(entities_.live_count());
    for (std::uint32_t i = 0; i < entities_.capacity(); ++i) {
        Entity e = entities_.at(i);
        if (!e.is_null()) out.push_back(e);
    }
    return out;
}

void World::after_remove(Entity e, std::uint32_t type) {
    set_of_[e.index] = set_without(set_of_[e.index], type);
    if (removed_.size() <= type) removed_.resize(type + 1);
    if (removal_counts_.size() <= type) removal_counts_.resize(type + 1);
    removed_[type].push_back({e, change_tick_});
    ++removal_counts_[type];
}

bool World::despawn(Entity e) {
    if (!is_alive(e)) {
        log.warn("despawn of entity {} which does not exist", e);
        return false;
    }
    if (sets_[set_of_[e.index]].hierarchy) {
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
    const std::uint32_t set = set_of_[e.index];
    set_of_[e.index] = 0;
    const Tick tick = change_tick_;
    const ComponentSet& held = sets_[set];
    for (std::size_t k = 0; k < held.types.size(); ++k) {
        if (held.stores[k]->erase_held(e.index)) {
            const std::uint32_t type = held.types[k];
            auto& list = removed_[type];
            // Removal lists are reused frame after frame: like the hole
            // marks, their next entries go to lines not touched since.
            if (list.size() + kRecordAhead < list.capacity()) {
                __builtin_prefetch(list.data() + list.size() + kRecordAhead, 1);
            }
            list.push_back({e, tick});
            ++removal_counts_[type];
        }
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

void World::remove_parent(Entity child) { remove<Parent>(child); }

void World::maintain() {
    for (auto& s : stores_) {
        if (s && s->wants_compaction()) s->compact();
    }
}

void World::clear_trackers() {
    // Entries are appended in tick order, so the old ones are a prefix.
    for (auto& list : removed_) {
        auto old_end = std::partition_point(
            list.begin(), list.end(),
            [this](const detail::RemovedEntry& r) { return r.tick <= last_clear_tick_; });
        list.erase(list.begin(), old_end);
    }
    last_clear_tick_ = change_tick_;
}

}  // namespace whorl
