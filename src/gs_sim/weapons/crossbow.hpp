#pragma once
// The heavy crossbow's cycle for every actor that wears one: idle (aim and
// shoot), a shot animation, and a reload that takes bolts from the bag at a
// fixed moment. Each crossbow item keeps its own loaded count, so a weapon
// switch keeps the bolts. Runs after the weapons system, before melee.
//
// Events: 55 shot (byte 1 when aimed), 56 reload started, 57 bolts loaded
// (the new count), 58 empty (too few bolts and nothing to reload from).
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The crossbow command: a reload request for the next tick.
void crossbow_get_state(whorl::World& world, whorl::Entity entity);
void crossbow_system(whorl::World& world);

}  // namespace gs_sim
