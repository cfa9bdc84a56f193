#pragma once
// Simple level geometry made visible: the tiled material of a surface theme
// and the cuboid of one level box.
//
//   auto e = level_box_visual(cmd, meshes, materials, server, box);
//
// A box is placed by the axis rule (cm, Z up, to metres, Y up); its theme
// repeats once per two metres along its two longest sides, a door slab once.
#include <array>
#include <cstdint>
#include <string_view>

#include "gs_sim/features/level_boxes.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/system.hpp"

namespace gs_client {

using gs_sim::LevelBoxSpec;
using gs_sim::level_boxes_test_arena;
using gs_sim::level_boxes_test_room;

// Marks client entities removed when the run screen is left.
struct LevelScoped {};

// The three texture paths of a theme under the asset root.
struct ThemeTextures {
    std::string_view colour, normal, packed;
};
inline constexpr std::size_t kThemeCount = 7;

// The sampler of the theme textures: repeating on u and v, trilinear.
whorl::ImageSampler theme_sampler();

whorl::gfx::StandardMaterial dungeon_theme_material(std::uint8_t theme, float repeat_u,
                                                    float repeat_v, whorl::AssetServer& server);

// The texture repeats of a box: (largest side, second largest) * 0.5 in
// metres; a door slab 1 x 1.
std::array<float, 2> level_box_repeats(const LevelBoxSpec& box);

whorl::Entity level_box_visual(whorl::Commands& cmd, whorl::Assets<whorl::gfx::Mesh>& meshes,
                               whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                               whorl::AssetServer& server, const LevelBoxSpec& box);

}  // namespace gs_client
