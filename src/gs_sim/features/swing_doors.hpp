#pragma once
// Swing doors: hinged doors of one or two leaves that a player opens or shuts
// by holding the interact key. A use checks reach (to the nearest leaf
// centre) and that the door is at rest, then records the hold as the actor's
// `Interacting`; the swing-door system completes holds (toggling the door,
// its opening side chosen by the actor's facing), cancels them when the
// holder dies or walks off, and swings moving leaves one step a tick,
// pushing characters out of their way.
//
//   swing_door_spawn(world, "/Game/Doors/BP_Door.BP_Door_C", at, 90.0f, glm::vec3(1.0f));
//   swing_door_use(world, player, door);   // a hold; the system completes it
//
// The leaf bodies are static: moving one means writing its position and
// rotation, which the physics step and the next tick's queries see.
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// A hinged door: its leaf bodies in the definition's order, the shared
// definition, the first tick it may be used again, its placement (yaw in
// radians), the sense its leaves open in (+1 or -1), how far they have turned
// (0 shut, 1 open) and the state it is in or moving to.
struct SwingDoor {
    std::vector<whorl::Entity> leaves{};
    std::shared_ptr<const SwingDoorDef> def{};
    std::uint64_t ready_at = 0;
    float yaw = 0.0f;
    glm::vec3 scale{1.0f};
    float direction = 1.0f;
    float opening = 0.0f;
    bool open = false;
};

namespace notice {
inline constexpr std::string_view kNotASwingDoor = "not a swing door";
inline constexpr std::string_view kOnlyPlayersUseDoors = "only players use doors";
inline constexpr std::string_view kDoorBusy = "the door is busy";
}  // namespace notice

void swing_door_spawn(whorl::World& world, std::string_view package, glm::vec3 position,
                      float yaw_degrees, glm::vec3 scale);
bool swing_door_is_door(whorl::World& world, SimId target);
void swing_door_use(whorl::World& world, SimId actor, SimId door);
void swing_doors_cancel_interaction(whorl::World& world, SimId actor);
void swing_doors_system(whorl::World& world);

// The sense a shut door opens in for a holder whose facing gives `facing`
// (the cosine between its yaw and the door's): +1 or -1, none when exactly 0.
std::optional<float> swing_door_open_direction(float facing);

// The pose state the leaf poses read from a door record.
SwingDoorState swing_door_state(const SwingDoor& door);
LeafPose swing_door_leaf_pose(const SwingDoor& door, glm::vec3 position, const LeafDef& leaf);
// One pose per leaf of the definition, at the record's current opening.
std::vector<LeafPose> swing_door_leaf_transforms(const SwingDoor& door, glm::vec3 position);
// The straight distance to the nearest leaf centre; the largest float for an
// entity without a door, a position or leaves.
float swing_door_distance(const whorl::World& world, whorl::Entity door, glm::vec3 point);

// Characters that moving leaves and parts push aside: kinds below 4 and
// summons, in `SimId` order. Gathered once per system run; whether each is
// alive and where it stands is read at the push.
std::vector<std::pair<SimId, whorl::Entity>> swing_door_push_candidates(whorl::World& world);
// Moves every candidate in the way of the box (widened by the capsule) along
// the box's own X axis to 36 cm beyond the face on its side; one standing on
// the middle plane goes to `default_side`.
void swing_door_push_out(whorl::World& world,
                         std::span<const std::pair<SimId, whorl::Entity>> candidates,
                         glm::vec3 centre, float yaw, glm::vec3 half, float default_side);

}  // namespace gs_sim
