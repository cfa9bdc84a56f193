#pragma once
// The staff view: what the local player's staff or relic shows on screen and
// what every staff does in the world.
//
//   staff_view_relic_energy        the segmented energy bar (staff or relic)
//   staff_view_energy_warning      "Not enough staff energy" for 1.5 s
//   staff_view_cast_effects        thunder aim, release, clouds and strikes
//   staff_view_beam                the fire and ice beam, or its column
//   staff_view_recharge_effects    the recharge beam into the left hand
//   staff_view_hit_effects         staff hits and explosions on anyone
//   staff_view_burn_effects        flames on burning actors
//
// Effects come from the effect library by the names the skill effect table
// lists per staff kind; when the library lacks them the systems fall back on
// shapes made of one shared cylinder and four materials (`StaffAssets`).
// Every list of spawned effects lives in `StaffFx`, so each system can drop
// what it showed the frame its cause ends.
//
//   app.add_plugins(&staff_view::plugin);
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/entity.hpp"
#include "whorl/transform.hpp"

namespace whorl {
class CommandBuffer;
class World;
namespace gfx {
struct Mesh;
struct StandardMaterial;
}  // namespace gfx
}  // namespace whorl

namespace gs_client {

struct AutoCast {
    std::uint32_t start_frame = 0;
    bool casting = false;
    bool recharging = false;
};

namespace staff_view {

// ---- resources

struct CloudRecord {
    gs_sim::SimId caster;
    glm::vec3 position{0.0f};  // cm, simulation axes
    std::vector<whorl::Entity> effects;
};

struct StaffFx {
    std::vector<whorl::Entity> beam_effects;
    std::vector<whorl::Entity> end_effects;
    std::vector<whorl::Entity> tip_effects;
    std::vector<whorl::Entity> recharge_effects;
    std::vector<whorl::Entity> aim_effects;
    std::vector<CloudRecord> clouds;
    bool release_shown = false;
    bool beam_on_camera = false;
    bool recharge_on_camera = false;
};

struct StaffAssets {
    whorl::Handle<whorl::gfx::Mesh> mesh;
    whorl::Handle<whorl::gfx::StandardMaterial> beam_material;
    whorl::Handle<whorl::gfx::StandardMaterial> ring_material;
    whorl::Handle<whorl::gfx::StandardMaterial> cloud_material;
    whorl::Handle<whorl::gfx::StandardMaterial> bolt_material;
};

// ---- components

struct EnergyBar {};
struct Segment {
    std::uint8_t index = 0;
};
struct SegmentFull {
    std::uint8_t index = 0;
};
struct SegmentGrey {
    std::uint8_t index = 0;
};
// The warning text; seconds since the last refusal.
struct StaffTip {
    float timer = 1.5f;
};
// The fallback shapes.
struct AimRing {};
struct Cloud {
    gs_sim::SimId caster;
    glm::vec3 position{0.0f};  // cm, simulation axes
};
struct Bolt {
    float age = 0.0f;
};
// The fallback beam column (not the effects' beam).
struct Beam {};

// ---- pure parts

inline constexpr char kEnergyTextureFolder[] = "textures_256/Gloomspindle/Content/ZHQ/UI/Game/HUD/Dashboard/Texture/";
inline constexpr char kEnergyWarning[] = "Not enough staff energy";

// The bar's segments for energy `e` of `max` in `count` segments (at least
// one): the width of one segment and, for the five drawn ones, the fill
// fraction and whether it counts as full. A maximum of 0 (or less) leaves
// every segment empty.
struct EnergyLayout {
    float width = 0.0f;
    std::uint32_t count = 1;
    std::array<double, 5> fill{};
    std::array<bool, 5> full{};
};
EnergyLayout staff_energy_layout(double e, double max, std::uint32_t count);
// The full and grey texture paths of an element code (0 fire, 1 ice, 2 thunder).
std::optional<std::array<std::string, 2>> staff_energy_textures(std::uint8_t element);

// The rotation that turns +Y onto the unit vector `dir`.
glm::quat staff_turn_y_onto(glm::vec3 dir);
// A column of radius `radius` from `from` to `to` (view metres) on the unit cylinder.
whorl::Transform staff_column(glm::vec3 from, glm::vec3 to, float radius);
// Seen through a parent of world matrix `m`: its scale, the X length negated
// when the basis flips, each component at least 0.0001.
glm::vec3 staff_parent_scale(const glm::mat4& m);

// Spawns the named effect on the first-person staff tip (the weapon point),
// else in front of the camera; none with neither or without the effect.
std::optional<whorl::Entity> staff_fx_spawn_at_tip(whorl::World& world, whorl::CommandBuffer& commands,
                                                   std::optional<whorl::Entity> camera, std::string_view effect);
// The point the recharge beam runs to: the left hand, else near the camera.
std::optional<glm::vec3> staff_fx_recharge_anchor(const whorl::World& world, std::optional<whorl::Entity> camera);

// ---- systems

void staff_view_spawn_energy_bar(whorl::World& world);
void staff_view_relic_energy(whorl::World& world);
void staff_view_energy_warning(whorl::World& world);
void staff_view_cast_effects(whorl::World& world);
void staff_view_beam(whorl::World& world);
void staff_view_recharge_effects(whorl::World& world);
void staff_view_hit_effects(whorl::World& world);
void staff_view_burn_effects(whorl::World& world);

void plugin(whorl::App& app);

}  // namespace staff_view

// The client core's name for the plugin.
void staff_view_plugin(whorl::App& app);

}  // namespace gs_client
