#pragma once
// The throne: map pieces marked as throne pieces block until the floor's boss
// is dead. When a monster with boss-phase data dies, the throne pieces of the
// floor nearest to it (by floor offset) stop colliding, every character
// re-checks its footing, and a `ThroneEvent` names the boss. `ThroneDown` on the boss
// keeps its death from being handled twice; nothing raises the throne again.
#include "whorl/world.hpp"

namespace gs_sim {

// A boss whose death the throne has handled.
struct ThroneDown {};

void throne_system(whorl::World& world);

}  // namespace gs_sim
