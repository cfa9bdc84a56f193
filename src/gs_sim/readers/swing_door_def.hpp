#pragma once
// Swing doors: the merge of a door class's properties with its parents' (the
// most derived value of every key wins, collision responses merge by
// channel), the leaf records built from the merged hinge and box components,
// the reader that builds a door's definition from its blueprint class chain
// with the table that keeps one per reference, and the eased leaf pose shared
// by the colliders and the views.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct LeafDef {
    glm::vec3 hinge{0.0f};
    glm::vec3 box{0.0f};  // leaf centre relative to its hinge
    glm::vec3 half{32.0f};
    float side = 1;  // -1 or +1
    // `kLeafSolid`, or `kLeafHollow`: a leaf that stops neither sight nor
    // projectiles and gets a collision role of its own.
    std::uint32_t profile = 0;
    bool operator==(const LeafDef&) const = default;
};

inline constexpr std::uint32_t kLeafSolid = 0;
inline constexpr std::uint32_t kLeafHollow = 1;

struct SwingDoorDef {
    std::string name;                   // the blueprint's own asset name
    float swing_angle = 0;              // degrees
    float move_duration = 0;            // seconds of a full swing
    float open_base_interact_time = 0;  // seconds of holding to open
    float close_base_interact_time = 0;
    float base_interact_distance = 0;  // a player's reach, cm
    float interaction_interval = 0;    // seconds
    std::vector<LeafDef> leaves;
    bool operator==(const SwingDoorDef&) const = default;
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

// Whether a trace box makes a leaf, and of which kind, from its merged
// "BodyInstance": the door profiles always do ("ZhqInteractableHollowDoor" a
// hollow one); "Custom" does when its "Pawn" response blocks, hollow when it
// blocks neither "Projectile" nor "Zhq_TraceChannel_Sight". Nothing for any
// other profile, and for a box without a "BodyInstance".
std::optional<std::uint32_t> swing_door_leaf_profile(const Json& box_props);

// The leaves of the hinge table ("Hinge" with "TraceBox_Door", then "Hinge1"
// with "TraceBox_Door1") whose two component templates exist in `components`
// (name -> merged properties) and whose box makes a leaf.
std::vector<LeafDef> swing_door_leaves(const Json& components);

// At most this many classes of a door's chain are read, so a chain that loops
// back on itself ends.
inline constexpr std::size_t kMaxSwingDoorClasses = 13;

// The definition of the door class named by a reference text: the class and
// its parents (loose copy first, then the extracted one) merged most derived
// first. Fails with "<path> not decoded" (a class file missing or not JSON),
// "not an export list", "<reference> is not a swing door (["A", "B"])" (no
// class named "BP_SwingDoor"), "<reference>: no blocking leaf", and
// "<key> not decoded" for a required class default that is not a number.
whorl::Result<SwingDoorDef> swing_door_read_blueprint(const AssetRoot& root,
                                                      std::string_view reference);

// One definition per reference text, exactly as given, read on first use and
// kept, failures included, for the table's life. Safe to share between
// threads; a reference is read at most once.
class SwingDoorDefs {
public:
    std::shared_ptr<const SwingDoorDef> get(const AssetRoot& root, std::string_view reference);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const SwingDoorDef>, std::less<>> defs_;
};

// The process's table over the process's data root.
std::shared_ptr<const SwingDoorDef> swing_door_defs(std::string_view reference);

LeafPose swing_door_leaf_pose(const SwingDoorState& door, glm::vec3 position, const LeafDef& leaf);
void swing_door_leaf_transforms(const SwingDoorState& door, glm::vec3 position,
                                std::vector<LeafPose>& out);

}  // namespace gs_sim
