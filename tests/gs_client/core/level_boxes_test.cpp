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
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    }
    whorl::AssetServer& server() { return app.world().resource_mut<whorl::AssetServer>(); }
    whorl::App app;
};

TEST_F(Boxes, ThemeMaterialsTileTheirMapsAndUseThePackedMapForOcclusionOnlyWhenItIsOrm) {
    for (std::uint8_t theme = 0; theme < kThemeCount; ++theme) {
        const auto m = dungeon_theme_material(theme, 2.0f, 3.0f, server());
        const bool orm = theme == 1 || theme == 3 || theme == 4 || theme == 5;
        EXPECT_EQ(m.occlusion_texture.is_strong(), orm) << int(theme);
        EXPECT_TRUE(m.flip_normal_map_y);
        EXPECT_FALSE(m.double_sided);
        EXPECT_EQ(m.perceptual_roughness, 1.0f);
        EXPECT_EQ(m.metallic, 1.0f);
        EXPECT_EQ(m.uv_transform[0][0], 2.0f);
        EXPECT_EQ(m.uv_transform[1][1], 3.0f);
    }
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
    const auto a = level_box_visual(cmd, meshes, materials, server(), floor);
    const auto b = level_box_visual(cmd, meshes, materials, server(), floor);
    buffer.apply(world);
    const auto* t = world.get<whorl::Transform>(a);
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t->translation.y, -0.25f, 1e-6f);
    EXPECT_NEAR(t->translation.z, 32.0f, 1e-5f);
    const auto& mesh_a = world.get<whorl::gfx::Mesh3d>(a)->handle;
    const auto box = meshes.get(mesh_a)->compute_aabb();
    EXPECT_NEAR(box.max.x - box.min.x, 64.0f, 1e-4f);
    EXPECT_NEAR(box.max.y - box.min.y, 0.5f, 1e-5f);
    EXPECT_NEAR(box.max.z - box.min.z, 124.0f, 1e-4f);
    EXPECT_NE(mesh_a.id(), world.get<whorl::gfx::Mesh3d>(b)->handle.id());
    const auto& ma = *materials.get(world.get<whorl::gfx::MeshMaterial3d>(a)->handle);
    const auto& mb = *materials.get(world.get<whorl::gfx::MeshMaterial3d>(b)->handle);
    EXPECT_NE(world.get<whorl::gfx::MeshMaterial3d>(a)->handle.id(),
              world.get<whorl::gfx::MeshMaterial3d>(b)->handle.id());
    EXPECT_EQ(ma.base_color_texture.id(), mb.base_color_texture.id()) << "images are shared";
    EXPECT_NE(world.get<LevelScoped>(a), nullptr);
}

}  // namespace
