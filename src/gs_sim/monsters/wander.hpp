#pragma once
// Wanderers: actors marked `Wander` walk in random headings without a
// behaviour tree. The system only rewrites the horizontal direction of their
// `MoveInput`; the movement step moves them.
//
// Walks in `SimId` order through `SimIndex`, so the same seed draws the same
// headings run after run; an actor outside the index is left alone.
#include "gs_sim/core/lib.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The third system of the tick, after the clock and the command queue.
void wander_system(whorl::World& world);

}  // namespace gs_sim
