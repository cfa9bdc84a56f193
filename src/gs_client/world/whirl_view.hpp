#pragma once
// The third-person moments of the local player: the fighter's whirlwind, the
// first 1.5 s of the blade waltz and the damage-cancelling buff pull the
// camera back behind the player, hide the first-person body and show a full
// body at the player's feet playing the state's clip, seeked from the
// whirl's own clock. The panther form moves the camera back, right and down.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "whorl/anim.hpp"
#include "whorl/transform.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct WhirlView {
    std::vector<std::pair<whorl::Entity, whorl::Visibility>> hidden;
    float blend = 0.0f;
    float time = 0.0f;
    std::uint8_t state = 255;  // 0 whirlwind, 1 blade waltz start, 2 damage-cancelling buff
};

// The panther form's blend in [0, 1] and the first-person view's offset
// from the camera to the panther's head.
struct PantherView {
    float blend = 0.0f;
    glm::vec3 offset{0.0f};
};

struct WhirlBody {
    std::vector<whorl::Entity> players;
    whorl::Handle<whorl::AnimationGraph> graph;
    std::array<whorl::AnimationNodeIndex, 4> nodes{};
    std::size_t expected_players = 1;
};

inline constexpr std::string_view kWhirlBodyModel =
    "models/Gloomspindle/Content/ZHQ/Character/Shared/Animation/Skeleton/SKM_Man_0001.glb";

// The whirl body's bounds in its root's own space, its weapon left out: the
// boxes of its meshes as last placed. None before any mesh is there.
struct WhirlBodyBounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};
std::optional<WhirlBodyBounds> whirl_body_bounds(const whorl::World& world, whorl::Entity root);
// Whether `p` (the root's space) lies within the bounds grown by `margin`.
bool whirl_body_holds(const WhirlBodyBounds& b, glm::vec3 p, float margin);
// How far outside the body's bounds the camera still hides it (m): the
// camera's near plane with room to spare.
inline constexpr float kWhirlBodyCameraMargin = 0.1f;

// The local player's whirl state, or none.
std::optional<std::uint8_t> whirl_local_state(const whorl::World& world);
// (clip, clip time) of the whirlwind `x` seconds in.
std::pair<std::uint8_t, float> whirl_clip_schedule(float x);
// Where a camera moved from `from` toward `to` (view metres) stops: 20 cm
// before the first level body in the way.
glm::vec3 camera_pull_in(whorl::World& world, glm::vec3 from, glm::vec3 to);

void whirl_view_update(whorl::World& world);
void whirl_view_spawn_body(whorl::World& world);
void whirl_view_hide_first_person(whorl::World& world);
// A wall close behind the player stops the pulled-back camera within the
// whirl body: the body is hidden for that frame, so the view never looks out
// through its own inside. Runs once this frame's transforms are worked out,
// on the body as it is drawn.
void whirl_view_hide_body_at_camera(whorl::World& world);
void panther_view_update(whorl::World& world);

}  // namespace gs_client
