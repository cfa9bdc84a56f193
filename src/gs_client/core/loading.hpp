#pragma once
// Loading the game data: the simulation's one load of the data root
// (`gs_sim::sim_data_load`, the same the headless run makes) and the client's
// own combat records built from it.
//
// The work runs on one thread named "game data" (or inline when
// `BlockingDataLoad` is set). It touches no world: it returns one command
// queue of resource inserts, which the main thread appends to its deferred
// commands when `join_game_data_load` sees the thread finished. Each piece
// that fails becomes one report line and the program carries on without
// it; the lines together say which extracted files are missing. Without the
// item tables none of the simulation's data is inserted.
//
//   app.add_systems(Startup, sys<&start_game_data_load>());
//   app.add_systems(Frame, sys<&join_game_data_load>());
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "whorl/commands.hpp"
#include "whorl/system.hpp"
#include "whorl/thread.hpp"

namespace gs_client {

// Load the game data inline during start-up rather than on its own thread.
struct BlockingDataLoad {
    bool value = false;
};

// The game-data thread's handle, and whether its work is in (or dropped).
struct GameDataLoad {
    std::optional<whorl::JoinHandle<whorl::CommandBuffer>> handle;
    bool done = false;
};

// Combat numbers of a character or the dummy.
struct CombatSheet {
    gs_sim::AttackStats attack{};
    gs_sim::DefendStats defend{};
    double max_health = 0.0;
    double guard_reduce_rate = 0.0;
};

struct ClassEntry {
    gs_sim::EnRoleCareerType career;
    gs_sim::AttributeMap attributes;
    std::vector<gs_sim::DefaultEquipmentEntry> equipment;
};
struct ClassSpeed {
    gs_sim::EnRoleCareerType career;
    float speed = 0.0f;
};
struct FighterSheet {
    gs_sim::AttributeMap attributes;
    std::vector<gs_sim::DefaultEquipmentEntry> equipment;
};
// The numbers of a monster attribute curve row the client reads.
struct MonsterCurveRow {
    gs_sim::AttackBlock attack{};
    gs_sim::DefenceBlock defence{};
    double max_health = 0.0;
    double guard_reduce_rate = 0.0;
    float sight = 0.0f, hearing = 0.0f, turn_speed = 0.0f, move_speed = 0.0f;
};

// The move speed a character has when its data gives none, in cm/s.
inline constexpr float kDefaultMoveSpeed = 330.0f;

// The client's class and monster statistics; always inserted, also when
// every input is missing.
struct ClientCombatData {
    std::optional<CombatSheet> fighter;
    std::optional<MonsterCurveRow> dummy;
    // The class-skill parameters a hero's kit gets, one per class that loaded.
    std::vector<gs_sim::ClassParams> class_skills;
    std::vector<ClassEntry> classes;
    std::vector<ClassSpeed> class_speeds;
    std::optional<gs_sim::FighterSkillData> fighter_skills;
    std::optional<FighterSheet> fighter_sheet;
    gs_sim::MonsterEntries monsters;
    float fighter_speed = kDefaultMoveSpeed;
    // The run's time limit when none is asked for, in seconds.
    std::uint32_t default_run_seconds = 1;
};

struct ClientBuild {
    ClientCombatData combat;
    gs_sim::SimData sim;
};

// What `load_game_data` calls; the defaults are the real loaders, tests
// replace them. `spawn` starts the thread and may throw std::system_error.
struct GameDataLoaders {
    std::function<ClientBuild()> client_build;
    std::function<whorl::JoinHandle<whorl::CommandBuffer>(std::function<whorl::CommandBuffer()>)>
        spawn;
    static GameDataLoaders real();
};

// A class's move speed from its level-1 attributes. A class whose data lacks
// it would stand still; it moves at the default speed instead, with a warn
// line naming the class.
float class_move_speed(const gs_sim::AttributeMap& attributes, const gs_sim::EnRoleCareerType& career);

// The simulation's data of `root` and the client's records on top; logs
// what is missing of the Fighter, the classes and the monsters.
ClientBuild client_game_data_build(const gs_sim::AssetRoot& root);
// The whole load, with the simulation's report lines (staffs, relics, battle
// values, throwables, affixes, weapons); touches no world state.
whorl::CommandBuffer load_game_data(const GameDataLoaders& loaders);

void start_game_data_load(whorl::Commands cmd, whorl::Res<BlockingDataLoad> blocking,
                          whorl::OptRes<GameDataLoaders> loaders);
void join_game_data_load(whorl::Commands cmd, whorl::ResMut<GameDataLoad> load);

// The run condition "game data ready".
bool game_data_ready(whorl::OptRes<GameDataLoad> load);

}  // namespace gs_client
