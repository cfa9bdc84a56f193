#pragma once
// Throwables: the flasks and the torch that characters throw from the
// backpack, what they do where they land, and the torch held in the hand.
//
// A throwable's behaviour is its `ThrowableSpec` (throwable_specs.hpp),
// shared read-only through `ThrowableSpecs`. A throw is a
// fixed timeline: `throwables_throw` puts `Throwing` on the actor, the item
// leaves the bag on the exact release tick as a projectile carrying its item
// id, and the throw ends at its end tick. The projectile's flight end calls
// `throwables_land_projectile`, which bursts, leaves a flask area, raises a
// wall of breakable pieces or drops the lit torch.
//
//   sim.push(cmd::ThrowItem{player, flask_uid});   // ThrowStarted, then the release
//   throwables_system(world);                      // torches, throws, flask areas
//
// Two rules hold: every pass walks in ascending `SimId` order (flask areas in
// creation order), and a refusal is a notice with a fixed text that leaves
// the world as it was.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/id.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// ---------------------------------------------------------------- throws

// On the thrower while a throw runs.
struct Throwing {
    std::uint64_t release_tick = 0;
    std::uint64_t end_tick = 0;
    std::uint32_t uid = 0;
    std::int32_t item_id = 0;
};
// No throw with a cooldown starts before `until`.
struct FlaskCooldown {
    std::uint64_t until = 0;
};
// A lingering flask area; it fires on its first tick and every
// `period_ticks` after, until `end_tick`.
struct FlaskArea {
    std::optional<AreaEffect> effect;
    SimId thrower;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;
    std::int32_t item_id = 0;
    glm::vec3 center{0.0f};
    float radius = 0.0f;
    std::uint32_t period_ticks = 1;
};
// The live flask areas in creation order.
struct FlaskAreas {
    std::vector<FlaskArea> list;
};
// A thrown torch lying lit on the floor (for the views).
struct Lit {};
// The torch in a character's hand; the item stays in the bag.
struct HeldTorch {
    std::optional<std::uint64_t> raise_start;
    std::uint64_t drawn_tick = 0;
    std::uint32_t uid = 0;
    std::int32_t item_id = 0;
    bool raised = false;
};

inline constexpr std::string_view kNoBagItem = "no such item in the backpack";
inline constexpr std::string_view kCantThrow = "can't be thrown";
inline constexpr std::string_view kDead = "dead";
inline constexpr std::string_view kAlreadyThrowing = "already throwing";
inline constexpr std::string_view kFlaskCooldown = "flask on cooldown";
inline constexpr std::string_view kNoTorch = "no torch";

void throwables_throw(whorl::World& world, SimId actor, std::uint32_t uid);
bool throwables_is_throwing(whorl::World& world, whorl::Entity actor);
// Held torches, then throws in `SimId` order, then flask areas.
void throwables_system(whorl::World& world);
void throwables_land_projectile(whorl::World& world, SimId thrower, std::uint32_t item,
                                glm::vec3 point, std::uint32_t ticks_flown);
// The floor below the point (layers 1 and 2, up to 499 cm down), else the point.
glm::vec3 throwables_snap_to_ground(whorl::World& world, glm::vec3 point);
// The pieces of a wall of `count` (at most 64) pieces `spacing` apart,
// centred on `center` across the horizontal unit direction `dir`.
std::vector<glm::vec3> throwables_wall_layout(glm::vec3 center, glm::vec2 dir, std::uint32_t count,
                                              float spacing);
// The live combatants among `candidates` within radius + 35 cm, in order.
std::vector<std::pair<SimId, whorl::Entity>> throwables_area_targets(
    const whorl::World& world, const std::vector<std::pair<SimId, whorl::Entity>>& candidates,
    glm::vec3 center, float radius);

// ---------------------------------------------------------------- torch

void throwables_draw_torch(whorl::World& world, SimId actor);
bool throwables_set_torch_raised(whorl::World& world, SimId actor, std::uint8_t pressed);
bool throwables_throw_torch(whorl::World& world, SimId actor);

}  // namespace gs_sim
