#pragma once
// Mechanisms: box-shaped parts that move together between a rest pose and a
// full pose, set going by levers, links, portals and death triggers; and the
// navigation blockers of doors, mechanisms and breakable props.
//
// A mechanism is named by its id (floor x 1000 + its place in the floor's
// list), never by `SimId`, so links in the level data name it directly;
// `MechanismIds` finds its entity. A looping mechanism reverses by itself
// and follows no links; any other passes its trigger along its links, to a
// depth of 4.
//
// When changing it: the blockers are rebuilt only when the key folded from
// the blocking ids changes, and at fixed poses (doors shut, mechanisms at
// their blocking pose), so motion alone never rebuilds the navigation graphs;
// keep anything new that blocks inside that key.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

namespace notice {
inline constexpr std::string_view kOnlyPlayersPullLevers = "only players pull levers";
inline constexpr std::string_view kLeverBusy = "the lever is busy";
}  // namespace notice

// The body of one mechanism part.
struct MechPartOf {
    whorl::Entity mechanism{};
};

// Mechanism id -> its entity, filled by the spawns; a later spawn of the same
// id (the next run) replaces the entry.
struct MechanismIds {
    std::map<std::uint32_t, whorl::Entity> entities;
};

// Links are followed while the depth is below this.
inline constexpr std::uint32_t kMaxLinkDepth = 4;

void mechanism_spawn(whorl::World& world, std::shared_ptr<const MechanismDef> def);
void mechanism_trigger(whorl::World& world, std::uint32_t id, std::uint8_t mode, std::uint32_t depth);
bool mechanisms_is_lever(whorl::World& world, SimId target);
void lever_pull(whorl::World& world, SimId actor, SimId lever);
void mechanisms_system(whorl::World& world);

// The navigation blockers as the system hands them on.
struct NavBlockers {
    std::vector<SimId> doors, mechanisms, props;
    std::uint64_t key = 0;
};
// The blocking ids, each list ascending, and the key folded over them.
NavBlockers mechanisms_nav_blockers(whorl::World& world);
// The obstacle boxes of those blockers: door leaves shut, mechanism parts at
// their blocking pose, then the props' boxes.
std::vector<MechBox> mechanisms_nav_boxes(whorl::World& world, const NavBlockers& blockers);
// Folds the key, and rebuilds the blocked nodes with fresh boxes when it
// changed. Nothing without `NavMaps`.
void mechanisms_nav_step(whorl::World& world);

}  // namespace gs_sim
