#pragma once
// A monster added to a headless run beside the planned ones, for tests and
// benchmarks that want more of them than the plan rolls: a kind the data has
// is set up as the plan's monsters are (without the kind's data it stands as
// a bare actor), and it counts among the run's `monsters`. Free of the test
// framework.
#include <string_view>

#include <glm/vec3.hpp>

#include "gs_sim/core/command.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/tick/scenario.hpp"

namespace support {

inline gs_sim::SimId scenario_spawn_monster(gs_sim::Scenario& s, const gs_sim::SimData& data,
                                            std::string_view name, glm::vec3 at,
                                            const gs_sim::MonsterSpawn& spawn) {
    const gs_sim::MonsterEntry* entry = data.monster(name);
    const gs_sim::SimId id =
        gs_sim::spawn_actor(s.world(), gs_sim::Kind::Monster, at, entry ? entry->move_speed : 0.0f);
    for (gs_sim::SimCommand& c : gs_sim::monster_setup_commands(id, entry, spawn)) s.push(std::move(c));
    s.monsters.push_back(id);
    s.monster_names.emplace_back(name);
    return id;
}

}  // namespace support
