#pragma once
// The landscape material: terrain meshes painted from up to four layers of
// three texture stacks (base colour, normal, roughness-occlusion-height) by a
// per-component weightmap, with a height blend that lets the highest layer
// win. A map's "recovered/maps/<level>-landscape.json" describes the stacks,
// the layers and the components; the material of a component replaces the
// standard material of every scene mesh named like the component.
//
//   app.add_plugins(&landscape_plugin);   // the three per-frame systems
//   // a level root with LandscapeLevel{"L_Dungeon_Official_01"} starts it
//
// Stacks arrive without mips: once loaded each gets a box-filtered chain on
// the processor. A stack or weightmap that is missing or failed binds the
// renderer's white image, so the ground still shows.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>
#include <nlohmann/json_fwd.hpp>

#include "whorl/assets.hpp"
#include "whorl/world.hpp"

namespace whorl {
class App;
}
namespace whorl::gfx {
struct ExtendedMaterial;
}

namespace gs_client {

// The material's uniform block: five 16-byte vectors.
struct LandscapeParams {
    glm::ivec4 channels{-1};      // weightmap channel painting slot i, outside 0..3: never
    glm::ivec4 stack{-1};         // array layer of slot i, -1: a colour-only layer
    glm::vec4 scale_bias{0.0f};   // weightmap uv = mesh uv * (x, y) + (z, w)
    glm::vec4 color{0.1f, 0.1f, 0.1f, 1.0f / 8.0f};  // rgb: colour-only layers; w: 1 / repeat metres
    glm::vec4 tiling{1.0f};       // per slot repeat factor
};
static_assert(sizeof(LandscapeParams) == 80);

struct Landscapes {
    std::vector<whorl::Handle<whorl::Texture>> pending;  // stacks still without their mip chain
    std::map<std::string, whorl::Handle<whorl::gfx::ExtendedMaterial>, std::less<>> materials;
};

// One component of a landscape file.
struct LandscapeComponent {
    std::string name;
    std::string weightmap;
    LandscapeParams params;
};

// What a landscape file says, read without touching assets.
struct LandscapeFile {
    std::array<std::string, 3> stacks;  // "base", "normal", "rough"; empty when missing
    std::uint32_t rows = 1;             // textured layers over the whole list, at least 1
    LandscapeParams slots;              // stack, tiling and colour of the four slots
    std::vector<LandscapeComponent> components;  // usable ones, by name
    std::size_t component_entries = 0;
    std::size_t layer_entries = 0;
};
LandscapeFile landscape_read(const nlohmann::json& file);

// A relative asset path without "..", a root, a drive or backslashes.
bool landscape_safe_path(std::string_view path);

// The stack image under `key` of the file's "stacks", cut into `layers` rows;
// an empty handle when the path is missing or unsafe.
whorl::Handle<whorl::Texture> landscape_load_stack(whorl::AssetServer& server, std::string_view key,
                                                   const nlohmann::json& file, std::uint32_t layers, bool srgb);

// Per-fragment weights of the four slots, as the shader computes them: the
// weightmap's channels normalised, then the height blend over the slots'
// texture heights.
std::array<float, 4> landscape_blend_weights(const LandscapeParams& p, glm::vec4 weightmap,
                                             const std::array<float, 4>& heights);

// The material of a component: the surface function over the three stacks
// (base, normal, rough) and the component's weightmap, with its parameters.
whorl::gfx::ExtendedMaterial landscape_material(const LandscapeParams& p,
                                                const std::array<whorl::Handle<whorl::Texture>, 3>& stacks,
                                                whorl::Handle<whorl::Texture> weightmap);
// What the renderer binds for a component: the channel and stack indexes in
// `u_ext_iparams[0..1]`, scale and bias, colour and tiling in
// `u_ext_params[0..2]`, and the three stacks and the weightmap by name.
void landscape_bind_group(const LandscapeParams& p, const std::array<whorl::Handle<whorl::Texture>, 3>& stacks,
                          whorl::Handle<whorl::Texture> weightmap, whorl::gfx::ExtendedMaterial& m);

void landscape_build_materials(whorl::World& world);
void landscape_assign_materials(whorl::World& world);
void landscape_finish_stacks(whorl::World& world);
void landscape_plugin(whorl::App& app);

}  // namespace gs_client
