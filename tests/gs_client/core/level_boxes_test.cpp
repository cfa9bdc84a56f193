/*
 * Tests how level boxes, given as a centre, half sizes and a theme, become things to draw. The
 * repeat count sets the texture tiling, the theme picks the maps, and the box builder joins both
 * with a cuboid mesh on a new entity. A looks object passed from call to call lets equal boxes of
 * one build share a mesh and a material. The fixture sets up asset storage with no window.
 */
#include "gs_client/core/level_boxes.hpp"

#include <filesystem>

#include "gs_client/core/camera.hpp"
#include "whorl/app.hpp"
#include "whorl/transform.hpp"

#include <gtest/gtest.h>

using namespace gs_client;
namespace fs = std::filesystem;

namespace {

TEST(LevelBoxes, RepeatsFollowTheTwoLongestSides) {
    struct Case {
        LevelBoxSpec box;
        float u, v;
    };
    // Half sizes are in centimetres, and one repeat covers 2 m of the full side, longest side
    // first. The floor is 64 by 124 m, giving 62 and 32; the wall is 13 by 4 m, giving 6.5 and 2,
    // its thickness left out. The small third box gets 1 and 1, where the same sum would give 1.2
    // and 0.7.
    const Case cases[] = {
        {{{0, 3200, -25}, {3200, 6200, 25}, 0}, 62.0f, 32.0f},
        {{{825, 0, 200}, {25, 650, 200}, 1}, 6.5f, 2.0f},
        {{{798, 0, 120}, {4, 70, 120}, 6}, 1.0f, 1.0f},
    };
    for (const auto& k : cases) {
        const auto [u, v] = level_box_repeats(k.box);
        EXPECT_FLOAT_EQ(u, k.u);
        EXPECT_FLOAT_EQ(v, k.v);
    }
}

class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        whorl::AssetServerPlugin assets;
        assets.root = fs::path(GS_BINARY_DIR) / "demo_data" / "assets";
        app.add_plugins(assets);
        whorl::gfx::init_meshes(app);
        whorl::init_images(app);
        // The material store is added by hand; the box tests fetch it from the world as a resource
        // and need it to exist.
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    }
    whorl::AssetServer& server() { return app.world().resource_mut<whorl::AssetServer>(); }
    whorl::App app;
};

TEST_F(Boxes, ThemeMaterialsTileTheirMapsAndUseThePackedMapForOcclusionOnlyWhenItIsOrm) {
    for (std::uint8_t theme = 0; theme < kThemeCount; ++theme) {
        const auto m = dungeon_theme_material(theme, 2.0f, 3.0f, server());
        // These are the themes whose packed map carries occlusion. For the others the occlusion
        // slot must stay empty, or another channel would darken the surface. Changing a theme's
        // packed map means changing this list too.
        const bool orm = theme == 1 || theme == 3 || theme == 4 || theme == 5;
        EXPECT_EQ(m.occlusion_texture.is_strong(), orm) << int(theme);
        EXPECT_TRUE(m.flip_normal_map_y);
        EXPECT_FALSE(m.double_sided);
        EXPECT_EQ(m.perceptual_roughness, 1.0f);
        EXPECT_EQ(m.metallic, 1.0f);
        EXPECT_EQ(m.uv_transform[0][0], 2.0f);
        EXPECT_EQ(m.uv_transform[1][1], 3.0f);
    }
    // Theme 9 has no maps and falls back to plain grey instead of failing.
    const auto grey = dungeon_theme_material(9, 1.0f, 1.0f, server());
    EXPECT_FALSE(grey.base_color_texture.is_strong());
    EXPECT_EQ(grey.base_color, glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST_F(Boxes, ABoxIsACuboidInMetresAtItsCentre) {
    auto& world = app.world();
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    const LevelBoxSpec floor{{0, 3200, -25}, {3200, 6200, 25}, 0};
    auto& meshes = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    LevelBoxLooks looks;
    const auto a = level_box_visual(cmd, meshes, materials, server(), floor, looks);
    // The builder only queues the entity's components. Until the buffer is applied, the lookups
    // below would find nothing on the returned entity.
    buffer.apply(world);
    const auto* t = world.get<whorl::Transform>(a);
    ASSERT_NE(t, nullptr);
    // Centimetres become metres and the axes change places: the box's z of -25 becomes a height of
    // -0.25, and its y of 3200 becomes 32 along z. The mesh follows the same swap, with 124 m
    // along z.
    EXPECT_NEAR(t->translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t->translation.y, -0.25f, 1e-6f);
    EXPECT_NEAR(t->translation.z, 32.0f, 1e-5f);
    const auto box = meshes.get(world.get<whorl::gfx::Mesh3d>(a)->handle)->compute_aabb();
    EXPECT_NEAR(box.max.x - box.min.x, 64.0f, 1e-4f);
    EXPECT_NEAR(box.max.y - box.min.y, 0.5f, 1e-5f);
    EXPECT_NEAR(box.max.z - box.min.z, 124.0f, 1e-4f);
    EXPECT_NE(world.get<LevelScoped>(a), nullptr);
}

// Boxes built together share a mesh and a material exactly when their size
// and theme match (so they draw as one batch); anything else gets its own,
// tiled to its own size.
TEST_F(Boxes, BoxesOfOneSizeAndThemeShareTheirLooks) {
    auto& world = app.world();
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    auto& meshes = world.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto& materials = world.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    const LevelBoxSpec wall{{825, 0, 200}, {25, 650, 200}, 1};
    struct Case {
        const char* what;
        LevelBoxSpec box;
        bool shared;
    };
    // The swapped box has the same two longest sides, hence the same 6.5 by 2 repeats, and still
    // must not share: the match is on the sides in order, not on the tiling. Another theme gets
    // its own mesh as well as its own material, though the size is equal.
    const Case cases[] = {
        {"the same box elsewhere", {{-825, 0, 200}, {25, 650, 200}, 1}, true},
        {"a longer wall", {{-825, 0, 200}, {25, 700, 200}, 1}, false},
        {"the sides swapped", {{-825, 0, 200}, {650, 25, 200}, 1}, false},
        {"another theme", {{-825, 0, 200}, {25, 650, 200}, 2}, false},
    };
    LevelBoxLooks looks;
    const auto first = level_box_visual(cmd, meshes, materials, server(), wall, looks);
    std::vector<whorl::Entity> built;
    for (const Case& c : cases) built.push_back(level_box_visual(cmd, meshes, materials, server(), c.box, looks));
    // Another build (another floor, the test room again) starts its own looks.
    LevelBoxLooks other;
    const auto apart = level_box_visual(cmd, meshes, materials, server(), wall, other);
    buffer.apply(world);
    const auto mesh_of = [&](whorl::Entity e) { return world.get<whorl::gfx::Mesh3d>(e)->handle.id(); };
    const auto material_of = [&](whorl::Entity e) { return world.get<whorl::gfx::MeshMaterial3d>(e)->handle.id(); };
    for (std::size_t i = 0; i < built.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(mesh_of(built[i]) == mesh_of(first), c.shared) << c.what;
        EXPECT_EQ(material_of(built[i]) == material_of(first), c.shared) << c.what;
        const auto [u, v] = level_box_repeats(c.box);
        const auto& m = *materials.get(material_of(built[i]));
        EXPECT_EQ(m.uv_transform[0][0], u) << c.what;
        EXPECT_EQ(m.uv_transform[1][1], v) << c.what;
        const auto box = meshes.get(mesh_of(built[i]))->compute_aabb();
        // The factor 0.02 doubles the half size and turns centimetres into metres: 650 becomes 13
        // m.
        EXPECT_NEAR(box.max.x - box.min.x, c.box.half.x * 0.02f, 1e-4f) << c.what;
        EXPECT_NEAR(box.max.z - box.min.z, c.box.half.y * 0.02f, 1e-4f) << c.what;
        EXPECT_NE(world.get<whorl::Transform>(built[i]), nullptr) << c.what;
    }
    EXPECT_NE(mesh_of(apart), mesh_of(first));
    EXPECT_NE(material_of(apart), material_of(first));
    const auto& ma = *materials.get(material_of(first));
    // Index 3 is the row with another theme, so this lookup depends on the order of the cases
    // above.
    const auto& mb = *materials.get(material_of(built[3]));
    EXPECT_NE(ma.base_color_texture.id(), mb.base_color_texture.id());
    // Separate builds have separate materials, but both point at one loaded image, so a rebuild
    // does not bring in the texture again.
    EXPECT_EQ(ma.base_color_texture.id(), materials.get(material_of(apart))->base_color_texture.id())
        << "images are shared";
}

}  // namespace
