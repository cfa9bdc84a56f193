#pragma once
// Swapping a hero's two weapon sets. The swap is refused while the hero is
// busy with a weapon action or cooling down; while it runs, attack presses
// are dropped. The weapons in the hands are the worn places of pair 1, the
// stored set those of pair 2.
//
//   switch_weapon_set(world, hero, entity);   // command 14
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

void switch_weapon_set(whorl::World& world, SimId actor, whorl::Entity entity);
void weapon_slots_system(whorl::World& world);

}  // namespace gs_sim
