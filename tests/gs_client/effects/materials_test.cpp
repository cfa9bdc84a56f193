#include <gtest/gtest.h>

#include "gs_client/effects/materials.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/json_document.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

using whorl::gfx::AlphaMode;
nlohmann::json J(std::string_view t) { return *whorl::json::parse_document(t); }

TEST(Materials, OverrideTable) {
    std::vector<whorl::Handle<whorl::Texture>> tex;
    whorl::gfx::StandardMaterial base;
    base.base_color = {0.2f, 0.3f, 0.4f, 0.6f};
    base.emissive_texture = whorl::Handle<whorl::Texture>::weak({7});
    auto build = [&](std::string_view o) { return materials_build_override(base, materials_read_override(J(o)), nullptr, tex); };
    auto mask = build(R"({"alpha": "mask"})");
    EXPECT_EQ(mask.alpha_mode, AlphaMode::Mask);
    EXPECT_FLOAT_EQ(mask.alpha_cutoff, 0.3333f);
    EXPECT_EQ(mask.base_color.a, 1.0f);
    EXPECT_FLOAT_EQ(build(R"({"alpha": "mask", "clip": 0.5})").alpha_cutoff, 0.5f);
    EXPECT_EQ(build(R"({"alpha": "Blend"})").alpha_mode, AlphaMode::Opaque);
    auto tinted = build(R"({"tint": [0.5, 0.5, 0.5], "opacity": 0.25, "alpha": "blend"})");
    EXPECT_EQ(tinted.base_color, glm::vec4(0.5f, 0.5f, 0.5f, 0.25f));
    EXPECT_EQ(tinted.alpha_mode, AlphaMode::Blend);
    EXPECT_EQ(build(R"({"tint": [0.5, 0.5]})").base_color, base.base_color);
    auto glow = build(R"({"emissive": [4, 2, 0]})");
    EXPECT_EQ(glow.emissive, glm::vec3(4, 2, 0));
    EXPECT_TRUE(glow.emissive_texture.is_null());
    EXPECT_FALSE(build(R"({"emissive_texture": "t.png"})").emissive_texture.is_null());
    EXPECT_TRUE(build(R"({"double_sided": true})").double_sided);
    EXPECT_EQ(materials_read_unresolved_mesh(J(R"({"look": "water", "color": [0.1, 0.2, "x"]})")), glm::vec3(0.1f, 0.2f, 0.1f));
    EXPECT_FALSE(materials_read_unresolved_mesh(J(R"({"look": "water"})")));
    EXPECT_FALSE(materials_read_unresolved_mesh(J(R"({"look": "hide", "color": [1, 1, 1]})")));
    EXPECT_EQ(materials_build_override_map(J("[1]")).size(), 0u);
    for (const char* bad : {"../x.png", "a/../../x.png", "/etc/x.png", "a\\b.png", "C:x.png", "", "a/.."})
        EXPECT_FALSE(materials_safe_asset_path(bad)) << bad;
    for (const char* good : {"t/x.png", "a..b/c.png", "x.png"}) EXPECT_TRUE(materials_safe_asset_path(good)) << good;
}

TEST(Materials, ApplyOncePerMaterialAndMesh) {
    whorl::World w;
    auto& mats = w.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    auto& meshes = w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    auto shared = mats.add({});
    whorl::gfx::Mesh coloured = whorl::gfx::cuboid(glm::vec3(1));
    coloured.colors.assign(coloured.positions.size(), glm::vec4(1));
    auto mesh = meshes.add(coloured);
    MaterialOverrides mo;
    mo.overrides = materials_build_override_map(J(R"({"/Game/M_Grate": {"alpha": "mask"}})"));
    mo.unresolved = materials_build_unresolved_map(J(R"({"Pool": {"look": "water", "color": [0, 0, 1]}, "Proxy": {}})"));
    w.insert_resource(std::move(mo));
    auto spawn = [&](std::string extras, std::string name) {
        return w.spawn(whorl::gfx::GltfMaterialExtras{std::move(extras)}, whorl::gfx::MeshMaterial3d{shared},
                       whorl::gfx::Mesh3d{mesh}, whorl::gfx::GltfMeshName{std::move(name)}, whorl::Visibility::Inherited);
    };
    auto a = spawn(R"({"unrealMaterial": "/Game/M_Grate"})", "A");
    auto b = spawn(R"({"unrealMaterial": "/Game/M_Grate"})", "B");
    auto plain = spawn(R"({"unrealMaterial": "/Game/M_Other"})", "Pool");
    auto pool = spawn("not json", "Pool");
    auto proxy = spawn("{}", "Proxy");
    materials_apply_overrides(w);
    const auto ha = w.get<whorl::gfx::MeshMaterial3d>(a)->handle;
    EXPECT_NE(ha, shared);
    EXPECT_EQ(w.get<whorl::gfx::MeshMaterial3d>(b)->handle, ha);
    EXPECT_EQ(w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(ha.id())->alpha_mode, AlphaMode::Mask);
    EXPECT_EQ(w.get<whorl::gfx::MeshMaterial3d>(plain)->handle, shared);
    EXPECT_TRUE(w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(mesh.id())->colors.empty());
    const auto hp = w.get<whorl::gfx::MeshMaterial3d>(pool)->handle;
    EXPECT_EQ(w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(hp.id())->base_color, glm::vec4(0, 0, 1, 0.75f));
    EXPECT_EQ(*w.get<whorl::Visibility>(proxy), whorl::Visibility::Hidden);
    EXPECT_EQ(w.resource<MaterialOverrides>().changed, 4u);
    // Seen once: a second run changes nothing more.
    materials_apply_overrides(w);
    EXPECT_EQ(w.resource<MaterialOverrides>().changed, 4u);
}

}  // namespace
}  // namespace gs_client
