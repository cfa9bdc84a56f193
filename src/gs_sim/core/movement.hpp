#pragma once
// Character movement: what an actor wants this tick, its base speed, the
// outcome of its last tick, and the step that turns the one into the other.
//
// The step is a kinematic character controller. It walks the actors in id
// order, works out an effective speed from the base speed and everything that
// changes it, decides the horizontal velocity (walking from the wish, or a
// forced motion: a pushing buff, a dash, an attack's root motion), runs sprint
// and stamina, jumps and gravity, slides the actor's capsule through the level,
// steps up ledges of up to 45 cm, snaps it onto the ground and decides whether
// it stands. Actors that wish a flying height fly instead. An actor resting on
// the ground costs no physics query. Lengths are cm, Z up, a tick 1/30 s.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "whorl/physics/physics.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct StaffState;

struct MoveInput {
    std::optional<float> fly_height;  // world height to fly toward
    std::optional<float> speed;       // replaces MoveSpeed while present
    glm::vec2 dir{0.0f};              // wished direction; length is the analogue amount
    bool sprint = false;
    bool crouch = false;
    bool jump = false;  // one tick: cleared by every movement step
    bool other_flag = false;
};

struct MoveSpeed {
    float speed = 0.0f;  // cm/s
};

struct CharacterState {
    glm::vec3 velocity{0.0f};
    float stamina = 100.0f;
    std::uint8_t air_jumps = 0;
    bool grounded = false;
    bool crouching = false;
    bool sprinting = false;
    bool exhausted = false;
    bool resting = false;
    std::uint16_t other_bits = 0;
    std::uint8_t floating = 0;  // 1 while an overcharged cast holds the hero up
};

namespace movement {
inline constexpr float kTick = 1.0f / 30.0f;
inline constexpr float kGuardFactor = 0.5f;
inline constexpr float kAttackFactor = 0.6f;
inline constexpr float kSprintFactor = 1.5f;
inline constexpr float kCrouchFactor = 0.5f;
inline constexpr float kStaminaToRecover = 25.0f;
inline constexpr float kSprintCost = 0.6666667f;
inline constexpr float kStaminaRegen = 0.5f;
inline constexpr float kStaminaMax = 100.0f;
inline constexpr float kJumpCost = 10.0f;
inline constexpr float kJumpSpeed = 420.0f;
inline constexpr float kGravityPerTick = 32.666668f;
inline constexpr float kMinFlyLimit = 150.0f;
inline constexpr float kWalkableNormalZ = 0.7f;
inline constexpr float kStepHeight = 45.0f;
inline constexpr float kAirProbe = 3.0f;
inline constexpr float kStepExtraDrop = 5.0f;
inline constexpr float kStepClearance = 0.5f;
inline constexpr float kStepTopNormalZ = 0.1f;
inline constexpr float kStepMinGain = 1.0f;
inline constexpr float kRayExtra = 91.0f;
inline constexpr float kSnapClearance = 1.0f;
inline constexpr float kMinWish2 = 1e-6f;
inline constexpr float kRestMove2 = 0.0025f;
inline constexpr float kRestSpeed2 = 1.0f;
// Level geometry and characters: layers 0 and 1.
inline constexpr std::uint32_t kMoveMask = 0b11;
}  // namespace movement

// The slide for a displacement over one tick, without a callback; with a
// memo, a push-out from the same start another slide made is taken again,
// and one from where another settled ends there at once.
glm::vec3 movement_move_and_slide(whorl::World& world, const whorl::physics::Collider& shape,
                                  glm::vec3 from, glm::vec3 displacement,
                                  const whorl::physics::QueryFilter& filter,
                                  whorl::physics::PushOutMemo* memo = nullptr);

// The value of a (seconds, value) curve at t: the first key before it, the
// last after it, linear between; 0 without keys.
float speed_curve_at(const std::vector<std::pair<float, float>>& keys, float t);

// What the step asks of the weapons: the movement factor of the staff action
// running now (weapons/staffs decides it from the staff's spec, which the core
// does not see). The tick's wiring inserts the record with its entry filled.
struct MovementHooks {
    float (*staffs_move_scale)(const StaffState& state) = nullptr;
};

// Moves every actor one tick.
void movement_system(whorl::World& world);

}  // namespace gs_sim
