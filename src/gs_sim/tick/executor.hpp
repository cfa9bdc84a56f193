#pragma once
// The command executor: the visitor that hands each command's payload to the
// handler of the module that owns it.
//
// The core queues and walks the commands (`core/command`); which function a
// payload goes to is a question about every gameplay folder at once, so the
// answer lives here with the rest of the tick's wiring. `SimPlugin` puts it in
// the world as the core's `CommandExecutor`:
//
//     world.insert_resource(CommandExecutor{&sim_command_run});
//     execute_command(world, cmd::SpawnDoor{...});   // goes to features_spawn_door
#include "gs_sim/core/command.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// Runs one command's payload through its handler (the notices it gives are
// stamped with the command's actor by the caller, `execute_command`).
void sim_command_run(whorl::World& world, SimCommand& command);

}  // namespace gs_sim
