#pragma once
// Swapping a hero's two weapon sets. The swap is refused while the hero is
// busy with a weapon action or cooling down; while it runs, attack presses
// are dropped. The weapons in the hands are the worn places of pair 1, the
// stored set those of pair 2. The module also gives the area buffs of a kit
// attack to those around its actor, nearest first (ties in `SimId` order).
//
//   switch_weapon_set(world, hero, entity);   // command 14
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

void switch_weapon_set(whorl::World& world, SimId actor, whorl::Entity entity);
void weapon_slots_system(whorl::World& world);
void weapon_slots_apply_area_buffs(whorl::World& world, whorl::Entity entity,
                                   std::uint8_t kit_attack);

}  // namespace gs_sim
