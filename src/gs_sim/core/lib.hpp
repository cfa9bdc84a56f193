#pragma once
// The simulation's tick schedule, its counter and clock, and the small
// systems that every tick runs.
//
// The simulation runs only when `SimTick` is run: one run is one tick of
// 1/30 s. Nothing in it reads wall time. Inside a tick the systems run one at
// a time in one fixed order (the chain in `SimPlugin::build`, tick/plugin),
// the component changes that a system queues are applied before the next one
// runs, and the physics step comes after all of them, so the systems see the
// positions that the previous tick's step left.
//
// The folder core/ (may include `config/`): the simulation core: the tick schedule, its counter and
// clock and the small systems every tick runs (`lib`), commands with their queue and walk
// (`command`; the payloads reach their handlers through `CommandExecutor`, which the tick's wiring
// fills), ids and the index, events, components, movement (the staff's movement factor through
// `MovementHooks`), damage helpers, search helpers, the random stream, the item records the
// commands carry (`inventory`), the class-kit records the entity-setup command carries
// (`class_kit`, with `curve_key`).
//
// The item records (`core/inventory.hpp`) sit in `core/`: the command queue carries them (ground
// items to spawn), so they must be below everything that pushes or executes commands. The item
// operations go in `items/`.
#include <cstdint>
#include <string>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/schedule.hpp"
#include "whorl/system.hpp"
#include "whorl/time.hpp"

namespace gs_sim {

inline const whorl::ScheduleLabel SimTick{"SimTick"};

// Completed ticks; systems of tick k (from 0) read k.
struct TickCount {
    std::uint64_t value = 0;
};

// Marks an actor that walks in random headings without a behaviour tree: it
// draws a new heading every `interval` ticks (0 counts as 1).
struct Wander {
    std::uint32_t interval = 45;
};

// The simulation clock's step: 33,333,333 ns, so thirty ticks are 999,999,990 ns.
inline constexpr std::uint64_t kTickNanos = 33'333'333;

// Advances the simulation's own clock by one step and publishes it as `Time`.
void sim_clock_system(whorl::Local<whorl::Time> clock, whorl::ResMut<whorl::Time> time);
// Kinematic bodies with health belong to layer 0 while alive and to none once dead.
void alive_layers_system(whorl::World& world);
void tick_count_system(whorl::ResMut<TickCount> ticks);

}  // namespace gs_sim
