/*
 * Turns a planned floor's monsters into actors in the world. A monster whose name has no template
 * is skipped; the others are spawned at their place and then given combat numbers, aim, kit and
 * plan settings by commands, so the returned ids can be fewer than the planned monsters.
 */
#include "gs_sim/monsters/monster_spawns.hpp"

#include <memory>

#include "gs_sim/core/command.hpp"

namespace gs_sim {

MonsterSpawnOptions monster_plan_options(const PlannedMonster& planned) {
    MonsterSpawnOptions o;
    o.radius = planned.dormant_sight;
    o.second_radius = planned.wander_radius;
    // Written only when the plan decides it, so an undecided monster keeps the option's own
    // default, not 0.
    if (planned.dormant) o.dormant = *planned.dormant ? 1 : 0;
    if (planned.patrol && !planned.patrol->points.empty()) {
        auto route = std::make_shared<PatrolRoute>();
        route->enabled = true;
        for (const Float4& p : planned.patrol->points) route->points.emplace_back(p[0], p[1], p[2]);
        o.patrol_route = std::move(route);
        // Mode 3 gives flag 1 and mode 2 gives 0; without a route the flags stay untouched.
        o.flags = planned.patrol->mode & 1u;  // bit 0: walk the route backwards
    }
    o.death_trigger = planned.mechanism;
    if (planned.mechanism) o.trigger_mode = planned.trigger;
    o.wander = planned.wander;
    return o;
}

std::vector<SimId> monsters_spawn_planned(whorl::World& world, const FloorPlan& floor,
                                          const MonsterKinds& kinds) {
    std::vector<SimId> out;
    for (const PlannedMonster& m : floor.monsters) {
        const auto kind = kinds.find(m.name);
        if (kind == kinds.end()) continue;
        const MonsterTemplate& t = kind->second;
        const SimId id = spawn_actor(world, Kind::Monster, m.pos, t.move_speed);
        execute_command(world, cmd::MakeCombatant{t.combatant, id, t.health});
        execute_command(world, cmd::SetAim{id, m.yaw, 0.0f});
        // The command takes ownership of a kit, so the template's is copied and stays usable for
        // the next monster of the kind.
        execute_command(world, cmd::SetMonsterKit{std::make_unique<MonsterKit>(t.kit), id, t.ai_value, t.ai_u32});
        execute_command(world, cmd::MonsterSpawnOptionsCmd{monster_plan_options(m), 0, id});
        out.push_back(id);
    }
    return out;
}

}  // namespace gs_sim
