#include "whorl/world.hpp"

#include <algorithm>

#include "whorl/log.hpp"

namespace whorl {

namespace {
constexpr Logger log{"whorl::world"};
}

World::World() = default;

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

Entity World::spawn() {
    Entity e = entities_.allocate();
    if (components_of_.size() <= e.index) components_of_.resize(e.index + 1);
    components_of_[e.index].clear();
    return e;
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
    auto& list = components_of_[e.index];
    auto it = std::find(list.begin(), list.end(), type);
    if (it != list.end()) list.erase(it);
    if (removed_.size() <= type) removed_.resize(type + 1);
    removed_[type].push_back({e, change_tick_});
}

bool World::despawn(Entity e) {
    if (!is_alive(e)) {
        log.warn("despawn of entity {} which does not exist", e);
        return false;
    }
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
    auto types = std::move(components_of_[e.index]);
    components_of_[e.index].clear();
    if (removed_.size() < stores_.size()) removed_.resize(stores_.size());
    for (std::uint32_t type : types) {
        if (stores_[type]->erase(e)) removed_[type].push_back({e, change_tick_});
    }
    // Keep the vector's capacity for the next entity with this index.
    components_of_[e.index] = std::move(types);
    components_of_[e.index].clear();
    observers_.erase(observers_.lower_bound({e, 0}), observers_.upper_bound({e, UINT32_MAX}));
    entities_.free(e);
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
    for (auto& list : removed_) {
        std::erase_if(list,
                      [this](const detail::RemovedEntry& r) { return r.tick <= last_clear_tick_; });
    }
    last_clear_tick_ = change_tick_;
}

}  // namespace whorl
