/*
 * Builds the visible boxes of a level: one mesh entity per box, textured by its surface theme. The
 * first box of a given size and theme creates a mesh and a material in the caller's LevelBoxLooks,
 * and later ones reuse those handles. The theme number picks a texture set, and the box's size
 * decides how often the textures repeat. Sizes come in simulation units with z up and are
 * converted here to the view's axes and scale.
 */
#include "gs_client/core/level_boxes.hpp"

#include <algorithm>
#include <atomic>
#include <string>

#include "gs_client/core/camera.hpp"
#include "whorl/log.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::level_boxes"};

constexpr std::string_view kThemePrefix =
    "textures_starter/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/SceneAssets/";

// The position in this table is the theme number, so rows must not be reordered. Each row lists
// colour, normal and packed map, and the packed file's suffix matters: dungeon_theme_material
// tests it.
constexpr std::array<ThemeTextures, kThemeCount> kThemes = {{
    {"FantasyDungeon2/Textures/Floor/T_Floor01_D.png", "FantasyDungeon2/Textures/Floor/T_Floor01_N.png",
     "FantasyDungeon2/Textures/Floor/T_Floor01_SRM.png"},
    {"Ft_Gothic_castle/Textures/InteriorBrickWall/T_InWall_BC.png",
     "Ft_Gothic_castle/Textures/InteriorBrickWall/T_InWall_N.png",
     "Ft_Gothic_castle/Textures/InteriorBrickWall/T_InWall_ORM.png"},
    {"FantasyDungeon/Textures/Wall/brick2moss_D.png", "FantasyDungeon/Textures/Wall/brick2moss_N.png",
     "FantasyDungeon/Textures/Wall/brick2moss_SRM.png"},
    {"Ft_Gothic_castle/Textures/basic_stone/T_BaseStone_BC.png",
     "Ft_Gothic_castle/Textures/basic_stone/T_BaseStone_N.png",
     "Ft_Gothic_castle/Textures/basic_stone/T_BaseStone_ORM.png"},
    {"Ft_Gothic_castle/Textures/Wood/T_Wood_BC.png", "Ft_Gothic_castle/Textures/Wood/T_Wood_N.png",
     "Ft_Gothic_castle/Textures/Wood/T_Wood_ORM.png"},
    {"Ft_Gothic_castle/Textures/Metal/T_Metal_BC.png", "Ft_Gothic_castle/Textures/Metal/T_Metal_N.png",
     "Ft_Gothic_castle/Textures/Metal/T_Metal_ORM.png"},
    {"FantasyDungeon/Textures/Door/Door1_D.png", "FantasyDungeon/Textures/Door/Door1_N.png",
     "FantasyDungeon/Textures/Door/Door1_SRM.png"},
}};

whorl::Handle<whorl::Texture> load_theme_texture(whorl::AssetServer& server, std::string_view file,
                                                 bool srgb) {
    whorl::ImageLoaderSettings settings;
    // Only colour maps ask for sRGB decoding. Normal and packed maps hold plain numbers, which
    // that decoding would distort.
    settings.srgb = srgb;
    settings.sampler = theme_sampler();
    return server.load<whorl::Texture>(std::string(kThemePrefix) + std::string(file), settings);
}

}  // namespace

whorl::ImageSampler theme_sampler() {
    whorl::ImageSampler s;
    // Repeat is needed because the material scales its texture coordinates past 1; clamping would
    // smear the edge pixels over the rest of a large box.
    s.address_u = whorl::ImageAddress::Repeat;
    s.address_v = whorl::ImageAddress::Repeat;
    s.address_w = whorl::ImageAddress::ClampToEdge;
    s.mag = s.min = s.mipmap = whorl::ImageFilter::Linear;
    s.lod_min = 0.0f;
    s.lod_max = 32.0f;
    s.anisotropy = 1;
    return s;
}

whorl::gfx::StandardMaterial dungeon_theme_material(std::uint8_t theme, float repeat_u,
                                                    float repeat_v, whorl::AssetServer& server) {
    whorl::gfx::StandardMaterial m;
    // Must come before the table lookup, since a theme of kThemeCount or more would index past its
    // end.
    if (theme >= kThemeCount) {
        // No texture set exists for it: plain grey says "unknown surface"
        // without looking like a loading failure; one line is enough.
        static std::atomic<bool> warned{false};
        // exchange sets the flag and returns its old value in one atomic step, so one caller logs
        // even if several arrive together.
        if (!warned.exchange(true))
            log.warn("surface theme {} is not one of the {}; drawn plain grey", theme, kThemeCount);
        m.base_color = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
        return m;
    }
    const ThemeTextures& t = kThemes[theme];
    const auto packed = load_theme_texture(server, t.packed, false);
    m.base_color_texture = load_theme_texture(server, t.colour, true);
    m.normal_map_texture = load_theme_texture(server, t.normal, false);
    m.flip_normal_map_y = true;
    m.metallic_roughness_texture = packed;
    // Only the _ORM files carry occlusion in the channel this slot reads, so the _SRM sets go
    // without an occlusion map.
    if (t.packed.ends_with("_ORM.png")) m.occlusion_texture = packed;
    // Roughness and metallic here are factors on the packed map's values; at 1 the map applies
    // unchanged.
    m.perceptual_roughness = 1.0f;
    m.metallic = 1.0f;
    m.uv_transform = whorl::gfx::uv_scale({repeat_u, repeat_v});
    return m;
}

std::array<float, 2> level_box_repeats(const LevelBoxSpec& box) {
    // This theme's row holds the door textures: the picture is shown once across the face,
    // whatever the box's size, instead of being tiled.
    if (box.theme == 6) return {1.0f, 1.0f};
    // Half extents times 0.02 give full sides in view units. The two longest are used at one
    // repeat per two units, so the thin side of a wall or floor does not matter. Half extents of
    // (400, 50, 150) give sides 8, 1 and 3, sorted 8, 3, 1, and repeats of 4 and 1.5.
    std::array<float, 3> sides = {box.half.x * 0.02f, box.half.y * 0.02f,
                                  box.half.z * 0.02f};
    std::sort(sides.begin(), sides.end(), std::greater<>());
    return {sides[0] * 0.5f, sides[1] * 0.5f};
}

whorl::Entity level_box_visual(whorl::Commands& cmd, whorl::Assets<whorl::gfx::Mesh>& meshes,
                               whorl::Assets<whorl::gfx::StandardMaterial>& materials,
                               whorl::AssetServer& server, const LevelBoxSpec& box, LevelBoxLooks& looks) {
    const glm::vec3 h = box.half;
    // The theme alone would not do as a key, because the material's repeats depend on the size.
    // Sizes must be exactly equal to share a look. A new key inserts an empty entry, which is
    // filled just below before its handles are used.
    auto [at, added] = looks.by_size.try_emplace(LevelBoxLooks::Key{h.x, h.y, h.z, box.theme});
    if (added) {
        // Swaps y and z, as the view has y up, and scales by 0.01: (400, 50, 150) becomes (4, 1.5,
        // 0.5).
        at->second.mesh = meshes.add(whorl::gfx::cuboid(glm::vec3(h.x, h.z, h.y) * 0.01f));
        const auto [u, v] = level_box_repeats(box);
        at->second.material = materials.add(dungeon_theme_material(box.theme, u, v, server));
    }
    // Only a translation is set, so boxes stay aligned with the axes. The mesh already has its
    // final size and needs no scale.
    return cmd.spawn(whorl::Transform::from_translation(sim_to_view(box.centre)),
                     whorl::gfx::Mesh3d{at->second.mesh},
                     whorl::gfx::MeshMaterial3d{at->second.material}, LevelScoped{})
        .id();
}

}  // namespace gs_client
