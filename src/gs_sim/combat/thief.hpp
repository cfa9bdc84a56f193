#pragma once
// The goblin thief's actions on the world. Its behaviour tree only queues
// them (open the escape portal, close it, escape); the thief system carries
// them out early in the tick, so the tree never edits the world itself.
// While it flees the system also gives it a burst of speed, then tiredness,
// and drops loot from its source at intervals.
//
// When changing it: a queued action is carried out by the system, not by
// the tree task that queued it, so a new action needs both a queue entry and
// its handling here.
#include <span>
#include <utility>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// Takes the thief's portal down, when it has one.
void thief_close_portal(whorl::World& world, whorl::Entity thief);

// The first of the hit entities, in their order, that carries a `MonsterKit`
// (a despawned one carries nothing); nullptr when none does. The thief system
// walks the monsters with it.
const std::pair<SimId, whorl::Entity>* thief_query_monsters(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> hits);

void thief_system(whorl::World& world);

}  // namespace gs_sim
