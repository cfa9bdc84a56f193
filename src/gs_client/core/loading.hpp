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
//
// The road of one run's data, in detail (the headless run of `tick/scenario` and `replay_hash
// --run` take the same loads, without the views):
//
// 1. The data root. `data_root` finds the folder (`GLOOMSPINDLE_DATA`, else `_data` beside the
// program or in the working directory) and reads every file under it through `data_file`;
// `gs_sim::process_asset_root()` is the root the loaders share, with one folder index. On the demo
// root, `make_demo_data` wrote every file.
//
// 2. The game data, once. At start-up `start_game_data_load` (this header) runs
// `client_game_data_build` on the "game data" thread. Its core is `gs_sim::sim_data_load`
// (`tick/game_load`): the configuration cache (`cache/config/tables.json`, `config_load`) into the
// item tables (`GameData`), and from the exports under `json/` and the prepared files under
// `recovered/` the weapons (`WeaponTable`, `WeaponItems`), staffs, relics, battle values
// (`GearTuning`), throwables, legendary passives, behaviour trees (`BtTreeSet`), swing doors and
// props (`FeatureDefs`), every monster kind's kit with its attribute-curve numbers
// (`MonsterEntries`) and the class skills. The client adds its own records on top
// (`ClientCombatData`: class sheets and speeds, the monster entries). The thread touches no world:
// it returns a command queue that `join_game_data_load` applies on the main thread, where
// `sim_data_insert` makes each piece the resource its system reads.
//
// 3. The map. While a map is chosen, `start_map_loader` (`screens/flow`) loads it on a thread of
// its own (`CryptLoader`): `gs_sim::load_crypt_map_complete` (`maps/crypt`) reads the run layout
// (`recovered/maps/`) and per floor the collision cache and navigation graph
// (`collision/<level>.bin`, `collision/<level>-nav.bin`) into a `CryptMap`.
//
// 4. The run. On entering `Screen::Run`, `dungeon_view_build_crypt` (`world/dungeon_view`) takes
// the map into `CurrentCrypt` (joining the thread, or loading it then), rolls the floors from the
// run's seed (`crypt_roll_floors`), builds each floor's picture (`map_view_build_level`: the
// level's scene or its streamed cells from `assets/maps/`), and pushes the plan's commands onto
// `CommandQueue` (`crypt_plan_commands`: per floor its map pieces and navigation graph, then
// monsters, chests, doors, mechanisms, traps, altars, the death zone, the collapse, props and
// portals), then the player and the run clock. Each planned monster's spawn record waits in
// `MonsterSpawns`. What the first frames of the run show is asked for here too, through the paths
// that show it, so it loads with the level: the level's monster models and effect materials, the
// hero's item and skill icons (`item_icons_preload`, `hud_skill_icons_preload`) and the monsters'
// body loops and the portals' sounds (`audio_events_preload`), and the models of the features and
// props the floor plans place (each view's own `*_preload`, through the lookup its spawn uses;
// `PropPreloads`), held until `clear_level`.
//
// 5. The tick. The next `SimTick`'s executor carries the commands out: map pieces become static
// colliders, the graphs go into `NavMaps`, every actor gets its `SimId` and a spawned event. From
// then on the systems read the resources of step 2 (the AI its trees and kits, the weapons their
// table, the items their tables).
//
// 6. The frame. `frame_events_transfer` hands the tick's events to the frame;
// `combat_view_spawn_actor_views` gives each spawned actor its view: a monster takes its spawn
// record, pushes its set-up (`monster_setup_commands`: combat sheet, facing, kit, senses, loot
// source) and gets its model (`monster_model_load`: skeleton and clips under `assets/`, else a
// placeholder figure). The followers place every view at its actor each frame, and the renderer
// draws the frame (`render_frame`).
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
