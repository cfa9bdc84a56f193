#pragma once
// The throwables view: its developer switches (automatic flask, torch and
// drink) and the glass and blood materials that replace those of the glTF
// files on every model as it is spawned, whichever view spawned it: all glass
// shares one clear blended material, each blood variant one opaque colour.
//
//   app.add_systems(Frame, sys<&view_glass_material>());
#include <array>
#include <cstdint>
#include <string_view>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "whorl/entity.hpp"

namespace gs_client {

struct AutoFlask {
    std::optional<std::uint64_t> slot;
};

struct AutoTorch {
    std::optional<std::uint32_t> value;
};

struct AutoDrink {
    std::optional<std::uint32_t> value;
};

// The blood variant's linear colour by its three-character id; none for an
// id outside the table.
std::optional<std::array<float, 3>> view_blood_color(std::string_view id);

}  // namespace gs_client

namespace whorl {
class World;
}

namespace gs_client {

void view_glass_material(whorl::World& world);

// ---- flasks and torches
//
// The four flask keys and the torch key become simulation commands; a
// landing flask plays its effect; every flask area gets a glowing decal that
// fades over its last two seconds; a lit torch on the floor gets its flame and
// light; an earth wall grows into place and plays an effect when it runs out.
// Three developer switches drive the throwables without a player.

// On the decal of one flask area: the area's thrower id and start tick.
struct FireGround {
    std::uint64_t source = 0;
    std::uint64_t start = 0;
};
// On the light of one lit torch lying in the world.
struct TorchGlow {
    std::uint64_t sim_id = 0;
    std::optional<whorl::Entity> effect;
};
// On a flask wall's view while it grows to `scale`.
struct WallRise {
    float t = 0.0f;
    float scale = 0.8f;
};

// The model file of a thrown item by its kind name ("Torch", "SmokePotion").
std::string throwable_model_path(std::string_view kind);
// The landing effect of a flask kind; none for the torch and unknown kinds.
std::optional<std::string_view> throwable_landing_effect(std::string_view kind);
// The decal's alpha with `remaining` ticks of its area left; none while the
// decal keeps its strength (two seconds or more left).
std::optional<float> throwable_decal_alpha(std::uint64_t remaining);
// The wall's uniform scale `t` seconds into its rise towards `scale`.
float throwable_wall_scale(float t, float scale);

void throwables_view_keys(whorl::World& world);
void throwables_view_flask_effects(whorl::World& world);
void throwables_view_fire_ground(whorl::World& world);
void throwables_view_torch_glow(whorl::World& world);
void throwables_view_expiring(whorl::World& world);
void throwables_view_auto_drink(whorl::World& world);
void throwables_view_auto_torch(whorl::World& world);
void throwables_view_arena_kit(whorl::World& world);
// The eight above, in this order (they only push commands or keep their own
// entities, so one pass serves the client's wiring).
void throwables_view(whorl::World& world);

}  // namespace gs_client
