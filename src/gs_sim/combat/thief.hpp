#pragma once
// The goblin thief: its behaviour tree queues actions (open the escape portal,
// close it, escape) that the thief system carries out early in the tick;
// while it flees the system gives it a burst of speed, then tiredness, and
// drops loot from its source at intervals.
#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// Takes the thief's portal down, when it has one.
void thief_close_portal(whorl::World& world, whorl::Entity thief);

void thief_system(whorl::World& world);

}  // namespace gs_sim
