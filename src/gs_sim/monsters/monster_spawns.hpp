#pragma once
// The monsters of a rolled run plan, spawned from the kinds the game data
// built: each planned monster whose kind has a built kit becomes a monster
// with that kit, its curve row's combat numbers and health, its facing and
// the plan's spawn settings. Kinds without a built kit are left out.
//
//     MonsterKinds kinds;                       // name -> template
//     kinds["GoblinAxe"] = MonsterTemplate{...};
//     std::vector<SimId> ids = monsters_spawn_planned(world, plan.floors[0], kinds);
#include <map>
#include <string>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

using MonsterKinds = std::map<std::string, MonsterTemplate, std::less<>>;

// The spawn settings a planned monster carries.
MonsterSpawnOptions monster_plan_options(const PlannedMonster& planned);

// Spawns the floor's monsters in plan order; their ids.
std::vector<SimId> monsters_spawn_planned(whorl::World& world, const FloorPlan& floor,
                                          const MonsterKinds& kinds);

}  // namespace gs_sim
