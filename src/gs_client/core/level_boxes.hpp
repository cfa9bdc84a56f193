#pragma once
// Simple level geometry made visible: the tiled material of a surface theme
// and the cuboid of one level box.
//
//   LevelBoxLooks looks;
//   auto e = level_box_visual(cmd, meshes, materials, server, box, looks);
//
// A box is placed by the axis rule (cm, Z up, to metres, Y up); its theme
// repeats once per two metres along its two longest sides, a door slab once.
// Boxes of one size and theme look the same, so the boxes built together
// share one mesh and one material: the renderer draws such a group as one
// instanced batch (the pillars of a dungeon floor are all one size, and
// walls of equal rooms match) instead of a draw per box.
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>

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

// The meshes and materials of the boxes built so far, by size and theme.
struct LevelBoxLooks {
    using Key = std::tuple<float, float, float, std::uint8_t>;
    struct Look {
        whorl::Handle<whorl::gfx::Mesh> mesh;
        whorl::Handle<whorl::gfx::StandardMaterial> material;
    };
    std::map<Key, Look> by_size;
};

// Adds a mesh and a material the first time `looks` sees the box's size and
// theme, and uses those again after.
whorl::Entity level_box_visual(whorl::Commands& cmd, whorl::Assets<whorl::gfx::Mesh>& meshes,
                               whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                               whorl::AssetServer& server, const LevelBoxSpec& box, LevelBoxLooks& looks);

}  // namespace gs_client
