#pragma once
// Swing doors: the merge of a door class's properties with its parents' (the
// most derived value of every key wins, collision responses merge by
// channel), the leaf records built from the merged hinge and box components,
// and the eased leaf pose shared by the colliders and the views.
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/blueprint.hpp"

namespace gs_sim {

struct LeafDef {
    glm::vec3 hinge{0.0f};
    glm::vec3 box{0.0f};  // leaf centre relative to its hinge
    glm::vec3 half{32.0f};
    float side = 1;  // -1 or +1
    std::uint32_t profile = 0;
    bool operator==(const LeafDef&) const = default;
};

struct SwingDoorDef {
    float swing_angle = 0;  // degrees
    float move_duration = 0;
    float open_interact_time = 0;
    float close_interact_time = 0;
    float interact_distance = 0;
    float interaction_interval = 0;
    std::vector<LeafDef> leaves;
};

// The door's state as the pose reads it.
struct SwingDoorState {
    std::shared_ptr<const SwingDoorDef> def;
    float yaw = 0;  // radians
    glm::vec3 scale{1.0f};
    float direction = 1;
    float open = 0;  // 0 closed, 1 open
};

struct LeafPose {
    glm::vec3 centre{0.0f};
    float angle = 0;  // radians about Z
    glm::vec3 half{0.0f};
};

// Merges `parent`'s members into `derived` (an object) in place; a parent that
// is not an object changes nothing.
void swing_door_merge_inherited_props(Json& derived, const Json& parent);

// The leaves of the hinge table whose two component templates exist in
// `components` (name -> merged properties) and whose box component passes
// `accept_box`. Unaccepted or missing pairs give no leaf.
std::vector<LeafDef> swing_door_leaves(const Json& components,
                                       bool (*accept_box)(const Json& box_props),
                                       std::uint32_t (*profile_of)(const Json& box_props));

LeafPose swing_door_leaf_pose(const SwingDoorState& door, glm::vec3 position, const LeafDef& leaf);
void swing_door_leaf_transforms(const SwingDoorState& door, glm::vec3 position,
                                std::vector<LeafPose>& out);

}  // namespace gs_sim
