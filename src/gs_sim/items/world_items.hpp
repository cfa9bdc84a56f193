#pragma once
// Objects of the world that are items or act on items, and the one door
// through which damage reaches health.
//
// `world_items_apply_damage` is called by every damage path after the roll,
// the path's own factors and the buff rules: it refuses protected targets,
// lets an item shield absorb first, lowers `Health` (never below 0) and
// returns what is left. The callers push the hit and death events; only the
// shield reports itself.
#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The tag hash of a monster attack's protected moments.
inline constexpr std::uint32_t kProtectedTagHash = 1666972522u;

// The target's health after the damage: its current health unchanged when it
// is protected, 0 when it has no `Health`.
double world_items_apply_damage(whorl::World& world, SimId target, whorl::Entity entity,
                                double damage);

}  // namespace gs_sim
