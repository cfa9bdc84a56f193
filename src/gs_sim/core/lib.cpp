#include "gs_sim/core/lib.hpp"

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/pending.hpp"
#include "gs_sim/core/rng.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::sys;

void sim_clock_system(whorl::Local<whorl::Time> clock, whorl::ResMut<whorl::Time> time) {
    clock->advance_by(whorl::Duration::from_nanos(kTickNanos));
    *time = *clock;
}

void alive_layers_system(whorl::World& world) {
    // Gather first, then change: the layer inserts must not disturb the walk.
    std::vector<std::pair<whorl::Entity, phys::CollisionLayers>> changes;
    whorl::query<whorl::Entity, const Health&, const phys::CollisionLayers&,
                 const phys::RigidBody&>(world)
        .for_each([&](whorl::Entity e, const Health& h, const phys::CollisionLayers& layers,
                      const phys::RigidBody& kind) {
            if (kind != phys::RigidBody::Kinematic) return;
            std::uint32_t wanted = h.current > 0.0 ? 1u : 0u;  // NaN health is not alive
            if (layers.memberships != wanted)
                changes.emplace_back(e, phys::CollisionLayers{wanted, layers.filters});
        });
    for (auto& [e, layers] : changes) world.insert(e, layers);
}

void tick_count_system(whorl::ResMut<TickCount> ticks) { ticks->value += 1; }

void SimPlugin::build(whorl::App& app) {
    app.schedule(SimTick);
    app.init_resource<whorl::Time>();
    if (!app.is_plugin_added<whorl::TransformPlugin>()) app.add_plugins(whorl::TransformPlugin{});
    app.add_plugins(phys::PhysicsPlugin(SimTick, 100.0f));

    app.insert_resource(phys::Gravity{glm::vec3(0.0f, 0.0f, -980.0f)});
    app.insert_resource(phys::BroadPhaseSettings{true, 0.15f, 0.45f, false, false});
    app.insert_resource(phys::SyncSettings{false, false, true, false});

    app.init_resource<TickCount>();
    app.init_resource<CommandQueue>();
    app.init_resource<SimEvents>();
    app.init_resource<SimIdAllocator>();
    app.init_resource<SimIndex>();
    app.init_resource<ItemUids>();
    app.init_resource<RunClock>();
    app.init_resource<ThunderAreas>();
    app.init_resource<AoeRuns>();
    app.init_resource<DragonFires>();
    app.insert_resource(sim_rng_new(seed));

    app.add_systems(
        SimTick,
        whorl::chain(
            sys<&sim_clock_system>(), sys<&command_queue_system>(), sys<&wander_system>(),
            sys<&monster_ai_system>(), sys<&thief_system>(), sys<&staffs_system>(),
            sys<&weapon_slots_system>(), sys<&weapons_system>(), sys<&crossbow_system>(),
            sys<&melee_system>(), sys<&alive_layers_system>(), sys<&movement_system>(),
            sys<&skills_system>(), sys<&class_skills_system>(), sys<&projectiles_system>(),
            sys<&buffs_system>(), sys<&summon_upkeep_system>(),
            whorl::chain(sys<&features_system>(), sys<&swing_doors_system>(),
                         sys<&mechanisms_system>()),
            whorl::chain(sys<&world_items_system>(), sys<&destroyables_system>()),
            whorl::chain(sys<&death_zone_system>(), sys<&floor_collapse_system>(),
                         sys<&shadow_dragon_system>(), sys<&throne_system>(), sys<&run_system>(),
                         sys<&respawn_system>(), sys<&gear_triggers_system>(),
                         sys<&affixes_system>(), sys<&throwables_system>()))
            .before(phys::PhysicsFirst));
    app.add_systems(SimTick, sys<&tick_count_system>().after(phys::PhysicsLast));
}

}  // namespace gs_sim
