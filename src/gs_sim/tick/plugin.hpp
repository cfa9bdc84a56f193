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
#include <cstdint>

#include "whorl/app.hpp"

namespace gs_sim {

struct SimPlugin : whorl::Plugin {
    std::uint64_t seed = 0;
    explicit SimPlugin(std::uint64_t s = 0) : seed(s) {}
    void build(whorl::App& app) override;
};

}  // namespace gs_sim
