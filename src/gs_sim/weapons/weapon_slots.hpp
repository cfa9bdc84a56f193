#pragma once
// A hero's two weapon sets and the swap between them; also the area buffs a
// kit attack hands to those around its actor.
//
// The weapons in the hands are simply the worn places of pair 1 and the
// stored set those of pair 2, so a swap moves items between places and no
// other state says which set is out.
//
// When changing it: the swap is refused while the hero is busy with a weapon
// action or cooling down, and attack presses are dropped while it runs; area
// buffs go out nearest first, ties in `SimId` order, which the replays rely on.
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

void switch_weapon_set(whorl::World& world, SimId actor, whorl::Entity entity);
void weapon_slots_system(whorl::World& world);
void weapon_slots_apply_area_buffs(whorl::World& world, whorl::Entity entity,
                                   std::uint8_t kit_attack);

}  // namespace gs_sim
