/*
 * Three small per-tick systems that step the simulation clock, match kinematic bodies' collision
 * memberships to their health, and count ticks.
 */
#include "gs_sim/core/lib.hpp"

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

void sim_clock_system(whorl::Local<whorl::Time> clock, whorl::ResMut<whorl::Time> time) {
    // The running total lives in the local clock, so a value others write to `Time` is overwritten
    // and never feeds the next step.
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
            // Other body kinds keep their layers even at zero health.
            if (kind != phys::RigidBody::Kinematic) return;
            std::uint32_t wanted = h.current > 0.0 ? 1u : 0u;  // NaN health is not alive
            if (layers.memberships != wanted)
                changes.emplace_back(e, phys::CollisionLayers{wanted, layers.filters});
        });
    // Only bodies whose membership differs are listed, and each keeps its old filters.
    for (auto& [e, layers] : changes) world.insert(e, layers);
}

// Belongs after the tick's readers of the count: the first tick reads 0 and leaves 1.
void tick_count_system(whorl::ResMut<TickCount> ticks) { ticks->value += 1; }

}  // namespace gs_sim
