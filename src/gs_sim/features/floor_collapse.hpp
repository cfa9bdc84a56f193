#pragma once
// The boss floor collapse: a floor's collapse entity, started once by the
// boss's gameplay event or by id, then run on its timeline: the end of the
// warning, each stage's announcement, and after the stage's move time the
// colliders of that stage's map pieces switched off (falling pieces) or on
// (pieces that become solid). Apart from any start, a fall trap kills every
// living character except the big monsters whose body reaches into it.
//
//   floor_collapse_spawn(world, config, 1, floor_offset);
//   floor_collapse_start_by_id(world, 1);   // from the next tick on it runs
//
// Times become ticks by round(s / (1/30)) in 32-bit floats, saturated to u64;
// every step of the timeline is an equality of tick counts, so each happens
// in exactly one tick.
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string_view>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/readers/map_data.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

inline constexpr std::string_view kFloorCollapseEvent = "ZHQ.GameplayEvent.ShadowKing.FloorCollapse";

void floor_collapse_spawn(whorl::World& world, std::shared_ptr<const CollapseDef> config,
                          std::uint32_t id, glm::vec3 offset);
void floor_collapse_start_by_id(whorl::World& world, std::uint32_t id);
// Starts a collapse at tick `now` unless it has started already.
void floor_collapse_start(whorl::World& world, whorl::Entity collapse, std::uint64_t now);
// The melee code's hook for every gameplay event an ability raises.
void floor_collapse_on_gameplay_event(whorl::World& world, SimId actor, whorl::Entity entity,
                                      std::string_view event_name);
void floor_collapse_system(whorl::World& world);

// Clears every character's at-rest flag, so the next movement step moves each
// fully and those whose footing lost its collider fall.
void wake_all_characters(whorl::World& world);

}  // namespace gs_sim
