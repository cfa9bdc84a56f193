/*
 * Watches for dead monsters that carry boss phases and switches off the colliders of the throne
 * pieces nearest to each. Dead bosses are first collected by a query and only then handled, so
 * components are not inserted while the query is still running.
 */
#include "gs_sim/features/throne.hpp"

#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/features/floor_collapse.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

void throne_system(World& world) {
    if (!any_holds<MonsterKit>(world)) return;
    struct Boss {
        Entity entity;
        SimId id;
        glm::vec3 position;
    };
    std::vector<Boss> dead;
    whorl::query<Entity, const SimId&, const MonsterKit&, const Health&, const phys::Position&,
                 whorl::Without<ThroneDown>>(world)
        .for_each([&](Entity e, const SimId& id, const MonsterKit& kit, const Health& h,
                      const phys::Position& p) {
            if (kit.boss_phases && h.current <= 0.0) dead.push_back({e, id, p.value});
        });
    for (const Boss& boss : dead) {
        // Marked before the pieces are looked up, so a boss on a map without throne pieces is not
        // taken up again on the next run.
        world.insert(boss.entity, ThroneDown{});
        const auto pieces = throne_pieces(world);
        if (pieces.empty()) continue;
        glm::vec3 nearest = pieces.front().second;
        auto dist2 = [&](glm::vec3 o) {
            const glm::vec3 d = boss.position - o;
            return d.x * d.x + d.y * d.y + d.z * d.z;
        };
        float best = dist2(nearest);
        for (const auto& [e, offset] : pieces) {
            // In the float total order a distance that is not a number has a
            // place like any other.
            if (const float d = dist2(offset); total_less(d, best)) {
                best = d;
                nearest = offset;
            }
        }
        for (const auto& [e, offset] : pieces) {
            // Exact equality is enough because nearest was copied from this same list; every piece
            // sharing that floor offset is disabled, not just one.
            if (offset == nearest) world.insert(e, phys::ColliderDisabled{});
        }
        wake_all_characters(world);
        sim_events_mut(world).push(SimEvent::throne_down(boss.id));
    }
}

}  // namespace gs_sim
