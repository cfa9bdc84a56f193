#pragma once
// What the run code asks of the folders above the maps.
//
// The level features and the worn gear include the maps (for navigation and
// the demo maps), so the run cannot include them; a portal's use time and
// the mechanisms a floor's arrival switches on go through this record. The
// tick's wiring (`tick/plugin.cpp`) inserts it as a resource with both
// entries filled, each pointing at the function of the same name:
//
//     const float secs = map_hooks(world).gear_interact_time(world, user, record.use_secs);
//
// The folder maps/ (may include the three base folders and `items/`, for inventory and item steps):
// dungeon layout, maps and runs: the collision caches of the maps' floors with their colliders and
// map pieces (`map`; the map definitions are `readers/dungeon_defs`), navigation graphs and path
// search (`nav`), run layouts, map loading, the crypt generator and paths (`crypt`), the random
// dungeon and its routes (`dungeon`), the plan's commands with each planned monster's spawn record
// (`crypt_plan_commands`, which the program and the headless run both use), the run commands,
// portals and run system (`run`), the death zone (`death_zone`); a portal's use time and the
// mechanisms an arrival switches go through `MapHooks` (`hooks`).
#include <cstdint>

#include "whorl/world.hpp"

namespace gs_sim {

struct MapHooks {
    // A timed use's seconds after the actor's interact-speed affix (skills/gear_triggers).
    float (*gear_interact_time)(const whorl::World&, whorl::Entity actor,
                                float base_secs) = nullptr;
    // Switches a mechanism: mode 0 off, 1 on, anything else toggles (features/mechanisms).
    void (*mechanism_trigger)(whorl::World&, std::uint32_t mechanism, std::uint8_t mode,
                              std::uint32_t depth) = nullptr;
};

inline const MapHooks& map_hooks(const whorl::World& world) { return world.resource<MapHooks>(); }

}  // namespace gs_sim
