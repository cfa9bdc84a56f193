/*
 * Spawns breakable props, breaks them when health or time runs out, and reports the tall ones as
 * obstacles. Spawning stores the placement and the body's handle in Destroyable, and the per-tick
 * system later uses that handle to take the body away. Setting broken_at is the turning point:
 * from then on the prop stops blocking and its removal countdown runs. Spawning and the obstacle
 * queries share the same box helpers, so both agree on where a prop stands.
 */
#include "gs_sim/features/destroyables.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/features/features.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

// A mirrored prop has a negative scale, yet its box needs positive extents: scale -2 on a half
// size of 10 gives 20.
glm::vec3 half_of(const DestroyableDef& def, glm::vec3 scale) { return glm::abs(scale) * def.half; }

glm::vec3 centre_of(const DestroyableDef& def, glm::vec3 position, float yaw, glm::vec3 scale) {
    // The offset is scaled along the prop's own axes before it is turned. With centre (10, 0, 0),
    // scale 2 and a yaw of 90 degrees, the box centre lies at position + (0, 20, 0).
    return position + feature_rot_z(yaw, def.center * scale);
}

// Every unbroken tall prop as (id, box), in query order.
template <class F>
void each_blocker(World& world, F&& f) {
    whorl::query<const SimId&, const Destroyable&>(world).for_each(
        [&](const SimId& id, const Destroyable& d) {
            if (d.broken_at || !d.def) return;
            const glm::vec3 h = half_of(*d.def, d.scale);
            // Written as a negated comparison so that a NaN height is skipped too. A half height
            // of 22.5 makes exactly 45 and does not block.
            if (!(2.0f * h.z > kPropBlockHeight)) return;
            f(id, d, h);
        });
}

}  // namespace

Entity destroyable_spawn(World& world, std::shared_ptr<const DestroyableDef> def,
                         glm::vec3 position, float yaw_degrees, glm::vec3 scale) {
    // Leaves before an id is taken, so a null class uses up none.
    if (!def) return Entity::null();
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const float yaw = yaw_degrees * kFeatureDegToRad;
    const glm::vec3 h = half_of(*def, scale);
    const glm::vec3 q = centre_of(*def, position, yaw, scale);
    const Entity body = world.spawn(
        phys::RigidBody::Static, phys::Collider::box(h), phys::Position{q},
        phys::Rotation{feature_yaw_rotation(yaw)}, LevelBox{h},
        phys::CollisionLayers{2, UINT32_MAX});
    // Read out before def is moved into the component below, since the pointer is empty after
    // that.
    const std::uint32_t source = def->source;
    const double hp = def->hp;
    const Entity e = world.spawn(id, Kind::Destroyable, phys::Position{q}, Combatant{},
                                 Health{hp, hp},
                                 Destroyable{std::nullopt, std::move(def), body, position, yaw, scale});
    // A source of 0 means the prop carries no loot.
    if (source != 0) world.insert(e, LootSource{source, 0});
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Destroyable), id));
    return e;
}

void destroyable_spawn_by_name(World& world, std::string_view name, glm::vec3 position,
                               float yaw_degrees, glm::vec3 scale) {
    const DestroyableTable& table = feature_prop_table(world);
    auto it = table.find(name);
    if (it == table.end()) {
        push_notice(world, kNotABreakableProp);
        return;
    }
    destroyable_spawn(world, it->second, position, yaw_degrees, scale);
}

void destroyables_system(World& world) {
    if (!any_holds<Destroyable>(world)) return;
    const std::uint64_t now = world.resource<TickCount>().value;
    struct Gone {
        SimId id;
        Entity entity;
    };
    // The loop only collects removals; despawning waits until it ends, so no entity goes while its
    // components are being read.
    std::vector<Gone> removed;
    std::vector<Entity> bodies;
    for (const auto& [e, id] : destroyable_ids(world)) {
        Health* health = world.get_mut<Health>(e);
        // Running out of time sets health to zero, so an expired prop breaks in this same tick by
        // the ordinary path.
        if (const Expires* x = world.get<Expires>(e); x && health && now >= x->at)
            health->current = 0.0;
        const bool dead = health && !(health->current > 0.0);
        const Destroyable& seen = *world.get<Destroyable>(e);
        if (const auto broke = seen.broken_at) {
            // A prop broken at tick 1000 is removed at tick 1135.
            if (now >= *broke + kBrokenPropTicks) removed.push_back({id, e});
            continue;
        }
        if (!dead) continue;
        Destroyable* d = world.get_mut<Destroyable>(e);
        d->broken_at = now;
        if (d->body) bodies.push_back(*d->body);
        d->body.reset();
    }
    for (Entity b : bodies) {
        if (world.is_alive(b)) world.despawn(b);
    }
    // Despawned in id order, so the events come in a stable order.
    std::sort(removed.begin(), removed.end(), [](const Gone& a, const Gone& b) { return a.id < b.id; });
    for (const Gone& g : removed) {
        sim_index_mut(world).remove(g.id);
        if (world.is_alive(g.entity)) world.despawn(g.entity);
        sim_events_mut(world).push(SimEvent::despawned(g.id));
    }
}

PropBlockers destroyable_blockers(World& world) {
    std::vector<std::pair<SimId, MechBox>> entries;
    each_blocker(world, [&](const SimId& id, const Destroyable& d, glm::vec3 h) {
        entries.emplace_back(id, MechBox{centre_of(*d.def, d.position, d.yaw, d.scale), d.yaw, h});
    });
    // Sorted before the split, so ids[i] always names boxes[i].
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    PropBlockers out;
    for (auto& [id, box] : entries) {
        out.ids.push_back(id);
        out.boxes.push_back(box);
    }
    return out;
}

std::vector<SimId> destroyable_blocker_ids(World& world) {
    std::vector<SimId> ids;
    each_blocker(world, [&](const SimId& id, const Destroyable&, glm::vec3) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
}

double expires_remaining_secs(const Expires& expires, std::uint64_t now) {
    // Converted before subtracting, because unsigned values would wrap once the time has passed:
    // at 300 and now 330 give -1.0 second.
    const double ticks = static_cast<double>(expires.at) - static_cast<double>(now);
    return ticks / 30.0;
}

}  // namespace gs_sim
