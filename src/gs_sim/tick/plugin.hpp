#pragma once
// The simulation's plugin: the tick's wiring.
//
// Building it creates `SimTick` with the physics step and every simulation
// system in its one fixed order, the simulation's resources and the random
// stream made from `seed`. It is also where the folders that cannot include
// each other meet: it fills the records through which a lower folder calls a
// higher one (`CombatHooks`, `ItemHooks`, `MapHooks`, `MovementHooks`) and
// the core's `CommandExecutor`, so every world built with it runs the whole
// game.
//
//     whorl::App app;
//     app.add_plugins(gs_sim::SimPlugin(seed));
//     whorl::run_schedule(app.world(), gs_sim::SimTick);   // one tick
//
// The folder tick/ (may include everything in `src/gs_sim/`): what must see the whole simulation at
// once: the plugin with the tick's order and the filling of every hook record (`plugin`,
// `SimPlugin`), the command executor that hands each payload to its module (`executor`), the world
// hash for replay checks (`world_hash`, over every component and resource the tick changes; the
// field-by-field hasher it uses is `core/state_hash.hpp`), the one load of a data root's simulation
// data, which the game and the headless run share, with the set-up commands of a spawned monster
// (`game_load`), and the headless whole run that tests and tools play: a class's hero from a
// profile, a rolled dungeon with its monsters, steering by goals (`scenario`).
//
// The tick's wiring, `SimPlugin` (`tick/plugin`) and the command executor (`tick/executor`), is the
// one place that must see every gameplay system, so it lives in `src/gs_sim/tick/`, the only folder
// allowed to include every gameplay folder. Each system, handler and service is declared in the
// header of the module that owns it; `core/` includes no gameplay header and keeps only the queue,
// its walk and the notices' actor (`core/command`).
//
// Where a lower folder needs a higher one (a blow asks the weapon whether the guard was perfect and
// the gear for its leech, the sheet rebuild asks the gear for the worn attributes, a thrown flask
// deals its damage through the affixes, a portal's use time comes from the gear), it does not
// include the higher folder. It owns a small hook record of function pointers, named for the
// functions they stand for, and calls through it; this plugin inserts each record as a resource
// with every entry pointing at the real function. `CommandExecutor` (`core/command.hpp`): every
// command payload, to `tick/executor`. `MovementHooks` (`core/movement.hpp`): the staff action's
// movement factor (`weapons/staffs`). `CombatHooks` (`combat/hooks.hpp`): the weapon, staff and
// slot hooks of a blow; the affix, class-skill and gear hooks of hits, skills and damage rolls; the
// monsters' sight ray and spawn settings; the boss's floor-collapse event; the thief's escape
// portal. `ItemHooks` (`items/hooks.hpp`): the worn attributes and kill growth, the container gear
// hook, affix damage, buffs and thrown projectiles, the monsters' invulnerable phase and mimics,
// portals and breakable walls. `MapHooks` (`maps/hooks.hpp`): a portal's interact time, the
// mechanisms a floor's arrival switches.
//
// A pure function with no world to reach a record through moves instead to the folder below its
// callers where it belongs: the monster table and the dungeon definitions to `readers/`, the
// ballistic aim to `combat/projectiles`, the portal experience to `items/profile_store`. A world
// built without `SimPlugin` has no records; a step that needs one stops with the record's name
// rather than running half a game.
#include <cstdint>

#include "whorl/app.hpp"

namespace gs_sim {

struct SimPlugin : whorl::Plugin {
    std::uint64_t seed = 0;
    explicit SimPlugin(std::uint64_t s = 0) : seed(s) {}
    void build(whorl::App& app) override;
};

}  // namespace gs_sim
