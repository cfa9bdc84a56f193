/*
 * Checks how JSON override tables turn into materials, and how those materials reach the entities
 * of a converted scene. The first test builds single materials from a base and an override text,
 * and checks the parsing and path rules on their own. The second puts the built maps in a world as
 * MaterialOverrides, runs materials_apply_overrides and looks at the handles, the shared mesh and
 * the changed count. The last does the same with a scene loaded from disk, so the asset server and
 * the app's updates have to finish spawning before the overrides are applied.
 */
#include <gtest/gtest.h>

#include "gs_client/effects/materials.hpp"

#include <filesystem>
#include <fstream>
#include <map>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "gs_client/screens/flow.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/json_document.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

using whorl::gfx::AlphaMode;
// The parse result is dereferenced unchecked, so every literal passed here has to be valid JSON.
nlohmann::json J(std::string_view t) { return *whorl::json::parse_document(t); }

TEST(Materials, OverrideTable) {
    std::vector<whorl::Handle<whorl::Texture>> tex;
    whorl::gfx::StandardMaterial base;
    // The opacity 0.6 shows where a result's alpha came from: mask gives 1, an explicit opacity
    // gives 0.25, and a tint alone leaves 0.6.
    base.base_color = {0.2f, 0.3f, 0.4f, 0.6f};
    base.emissive_texture = whorl::Handle<whorl::Texture>::weak({7});
    // Every build starts from the same base, so a field the override leaves out can be compared
    // with the base's. The null server means that no texture is loaded.
    auto build = [&](std::string_view o) { return materials_build_override(base, materials_read_override(J(o)), nullptr, tex); };
    auto mask = build(R"({"alpha": "mask"})");
    EXPECT_EQ(mask.alpha_mode, AlphaMode::Mask);
    EXPECT_FLOAT_EQ(mask.alpha_cutoff, 0.3333f);
    EXPECT_EQ(mask.base_color.a, 1.0f);
    EXPECT_FLOAT_EQ(build(R"({"alpha": "mask", "clip": 0.5})").alpha_cutoff, 0.5f);
    // Mode names are matched by case: "Blend" ends up Opaque, while "blend" below gives Blend.
    EXPECT_EQ(build(R"({"alpha": "Blend"})").alpha_mode, AlphaMode::Opaque);
    EXPECT_EQ(build(R"({"alpha": "add"})").alpha_mode, AlphaMode::Add);
    EXPECT_EQ(build(R"({"alpha": "multiply"})").alpha_mode, AlphaMode::Multiply);
    EXPECT_EQ(build(R"({"alpha": "blend", "clip": 0.9})").alpha_cutoff, base.alpha_cutoff);  // a cut-off is the mask's only
    auto tinted = build(R"({"tint": [0.5, 0.5, 0.5], "opacity": 0.25, "alpha": "blend"})");
    EXPECT_EQ(tinted.base_color, glm::vec4(0.5f, 0.5f, 0.5f, 0.25f));
    EXPECT_EQ(tinted.alpha_mode, AlphaMode::Blend);
    // A tint with two components is dropped whole rather than filled up, so the base colour stays.
    EXPECT_EQ(build(R"({"tint": [0.5, 0.5]})").base_color, base.base_color);
    EXPECT_EQ(build(R"({"tint": [0.5, 0.5, 0.5]})").base_color, glm::vec4(0.5f, 0.5f, 0.5f, 0.6f));  // its own opacity stays
    // An emissive colour also clears the texture that the base brought; otherwise the old texture
    // would still shape the new glow.
    auto glow = build(R"({"emissive": [4, 2, 0]})");
    EXPECT_EQ(glow.emissive, glm::vec3(4, 2, 0));
    EXPECT_TRUE(glow.emissive_texture.is_null());
    EXPECT_FALSE(build(R"({"emissive_texture": "t.png"})").emissive_texture.is_null());
    EXPECT_TRUE(build(R"({"double_sided": true})").double_sided);
    EXPECT_FALSE(build(R"({"double_sided": false})").double_sided);
    // A component that is not a number reads as 1, and its neighbours keep their values.
    EXPECT_EQ(build(R"({"emissive": [4, "x", 0]})").emissive, glm::vec3(4, 1, 0));
    // Textures load through the server only from inside the asset root, and
    // each one loaded is kept for the loading note.
    whorl::AssetServer server;
    auto with_server = [&](std::string_view o) { return materials_build_override(base, materials_read_override(J(o)), &server, tex); };
    // The builds share one list, so the checks count from its present size: one more after the
    // base texture, none for the refused path, two after the glow.
    const std::size_t kept = tex.size();
    EXPECT_FALSE(with_server(R"({"base_texture": "t/x.png"})").base_color_texture.is_null());
    EXPECT_EQ(tex.size(), kept + 1);
    EXPECT_TRUE(with_server(R"({"base_texture": "../x.png"})").base_color_texture.is_null());
    EXPECT_EQ(tex.size(), kept + 1);
    EXPECT_FALSE(with_server(R"({"emissive": [1, 1, 1], "emissive_texture": "t/glow.png"})").emissive_texture.is_null());
    EXPECT_EQ(tex.size(), kept + 2);
    const auto water = materials_water({0, 0.5f, 1});
    EXPECT_EQ(water.base_color, glm::vec4(0, 0.5f, 1, 0.75f));
    EXPECT_EQ(water.alpha_mode, AlphaMode::Blend);
    EXPECT_FLOAT_EQ(water.perceptual_roughness, 0.08f);
    EXPECT_EQ(water.metallic, 0.0f);
    EXPECT_FLOAT_EQ(water.reflectance, 0.6f);
    EXPECT_TRUE(water.double_sided);
    // Here the unreadable component comes out as 0.1, not as the 1 of an emissive colour.
    EXPECT_EQ(materials_read_unresolved_mesh(J(R"({"look": "water", "color": [0.1, 0.2, "x"]})")), glm::vec3(0.1f, 0.2f, 0.1f));
    // Water without a colour and any look of "hide" both give an empty result; in the next test an
    // entry without a colour hides its mesh.
    EXPECT_FALSE(materials_read_unresolved_mesh(J(R"({"look": "water"})")));
    EXPECT_FALSE(materials_read_unresolved_mesh(J(R"({"look": "hide", "color": [1, 1, 1]})")));
    EXPECT_EQ(materials_build_override_map(J("[1]")).size(), 0u);
    // A path that climbs is refused even where it would end at the root, as "a/.." does; so are
    // absolute paths, backslashes, drive letters and the empty path.
    for (const char* bad : {"../x.png", "a/../../x.png", "/etc/x.png", "a\\b.png", "C:x.png", "", "a/.."})
        EXPECT_FALSE(materials_safe_asset_path(bad)) << bad;
    // Two dots count only as a whole path component, so the folder "a..b" passes.
    for (const char* good : {"t/x.png", "a..b/c.png", "x.png", "t/./x.png", "t/x.png/"}) EXPECT_TRUE(materials_safe_asset_path(good)) << good;
}

TEST(Materials, ApplyOncePerMaterialAndMesh) {
    whorl::World w;
    auto& mats = w.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    auto& meshes = w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    w.insert_resource(whorl::AssetServer{});
    w.insert_resource(OverrideTexturesLoading{});
    auto shared = mats.add({});
    whorl::gfx::Mesh coloured = whorl::gfx::cuboid(glm::vec3(1));
    // One colour per vertex, so that the clearing of the colours can be seen afterwards.
    coloured.colors.assign(coloured.positions.size(), glm::vec4(1));
    auto mesh = meshes.add(coloured);
    MaterialOverrides mo;
    mo.overrides = materials_build_override_map(J(R"({"/Game/M_Grate": {"alpha": "mask", "base_texture": "t/grate.png"}})"));
    mo.unresolved = materials_build_unresolved_map(J(R"({"Pool": {"look": "water", "color": [0, 0, 1]}, "Proxy": {}})"));
    w.insert_resource(std::move(mo));
    auto spawn = [&](std::string extras, std::string name) {
        return w.spawn(whorl::gfx::GltfMaterialExtras{std::move(extras)}, whorl::gfx::MeshMaterial3d{shared},
                       whorl::gfx::Mesh3d{mesh}, whorl::gfx::GltfMeshName{std::move(name)}, whorl::Visibility::Inherited);
    };
    auto a = spawn(R"({"unrealMaterial": "/Game/M_Grate"})", "A");
    auto b = spawn(R"({"unrealMaterial": "/Game/M_Grate"})", "B");
    // This entity names a material without an override, and its mesh name "Pool" does not turn it
    // into water: the name counts only when the extras give no material.
    auto plain = spawn(R"({"unrealMaterial": "/Game/M_Other"})", "Pool");
    // Extras that do not parse are treated like the empty object below, so the mesh name decides.
    auto pool = spawn("not json", "Pool");
    auto pool2 = spawn("{}", "Pool");
    auto proxy = spawn("{}", "Proxy");
    materials_apply_overrides(w);
    const auto ha = w.get<whorl::gfx::MeshMaterial3d>(a)->handle;
    EXPECT_NE(ha, shared);
    // Both entities had the same source material and the same override, so they share one built
    // material instead of a copy each.
    EXPECT_EQ(w.get<whorl::gfx::MeshMaterial3d>(b)->handle, ha);
    EXPECT_EQ(w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(ha.id())->alpha_mode, AlphaMode::Mask);
    EXPECT_EQ(w.get<whorl::gfx::MeshMaterial3d>(plain)->handle, shared);
    // All six entities share this mesh, so its colours are gone for the one whose material stayed
    // as well.
    EXPECT_TRUE(w.resource<whorl::Assets<whorl::gfx::Mesh>>().get(mesh.id())->colors.empty());
    const auto hp = w.get<whorl::gfx::MeshMaterial3d>(pool)->handle;
    EXPECT_EQ(w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(hp.id())->base_color, glm::vec4(0, 0, 1, 0.75f));
    EXPECT_EQ(w.get<whorl::gfx::MeshMaterial3d>(pool2)->handle, hp);  // one water material a mesh name
    EXPECT_EQ(w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>().size(), 3u);  // converted, grate, water
    // The grate's texture, loaded once, is what the map entry waits for.
    ASSERT_EQ(w.resource<MaterialOverrides>().textures.size(), 1u);
    EXPECT_EQ(w.resource<OverrideTexturesLoading>().ids,
              (std::vector<whorl::UntypedAssetId>{w.resource<MaterialOverrides>().textures[0].id().untyped()}));
    EXPECT_EQ(*w.get<whorl::Visibility>(proxy), whorl::Visibility::Hidden);
    // Two grates, two pools and the proxy make five; the entity with the unlisted material is not
    // counted.
    EXPECT_EQ(w.resource<MaterialOverrides>().changed, 5u);
    // Seen once: a second run changes nothing more.
    materials_apply_overrides(w);
    EXPECT_EQ(w.resource<MaterialOverrides>().changed, 5u);
}

// The demo root's showcase cell of crypt floor 1, loaded as the map streams
// it: every override and both unresolved meshes find their mesh.
TEST(MaterialsDemoRoot, TheShowcaseCellTakesEveryOverride) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    const std::string scene =
        "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/Dungeon/L_Dungeon_Official_01_MaterialShowcase.gltf";
    if (!fs::exists(demo / "assets" / scene)) GTEST_SKIP() << "no demo root built";
    // Exceptions are off, so a missing or broken file gives a discarded value that is no array,
    // and the assertion below stops the test instead of a throw.
    auto read = [&](const char* rel) {
        std::ifstream in(demo / rel, std::ios::binary);
        return nlohmann::json::parse(in, nullptr, false);
    };
    const auto cells = read("recovered/maps/L_Dungeon_Official_01-cells.json");
    ASSERT_TRUE(cells.is_array() && !cells.empty());
    EXPECT_EQ(cells[0]["scene"], scene);

    whorl::App app;
    // A fixed step of 16 ms keeps the updates independent of the real clock.
    app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_millis(16)});
    whorl::AssetServerPlugin assets;
    assets.root = demo / "assets";
    app.add_plugins(assets);
    whorl::init_images(app);
    app.add_plugins(whorl::TransformPlugin{});
    app.add_plugins(whorl::gfx::GltfPlugin{});
    auto& w = app.world();
    w.spawn(whorl::Transform{}, whorl::gfx::SceneInstance{w.resource_mut<whorl::AssetServer>().load<whorl::gfx::Scene>(scene + "#Scene0")});
    // Each round lets pending loads finish and then gives the app a frame to act on them. The
    // overrides come only after the loop, since they need the mesh entities to exist.
    for (int i = 0; i < 6; ++i) {
        w.resource_mut<whorl::AssetServer>().wait_idle();
        app.update();
    }
    MaterialOverrides mo;
    mo.overrides = materials_build_override_map(read("recovered/materials/overrides.json"));
    mo.unresolved = materials_build_unresolved_map(read("recovered/materials/unresolved_meshes.json"));
    w.insert_resource(std::move(mo));
    materials_apply_overrides(w);

    // Entities with the same mesh name would overwrite each other here, so the size checked below
    // counts distinct names.
    std::map<std::string, whorl::Entity> by_mesh;
    whorl::query<whorl::Entity, const whorl::gfx::GltfMeshName&>(w).for_each(
        [&](whorl::Entity e, const whorl::gfx::GltfMeshName& n) { by_mesh[n.value] = e; });
    ASSERT_EQ(by_mesh.size(), 5u);
    const auto& mats = w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>();
    auto material_of = [&](const char* mesh) { return mats.get(w.get<whorl::gfx::MeshMaterial3d>(by_mesh.at(mesh))->handle.id()); };
    EXPECT_EQ(material_of("SM_Demo_Grate")->alpha_mode, AlphaMode::Mask);
    EXPECT_TRUE(material_of("SM_Demo_Grate")->double_sided);
    EXPECT_GT(material_of("SM_Demo_Lamp")->emissive.r, 1.0f);
    EXPECT_NEAR(material_of("SM_Demo_Block")->base_color.g, 0.75f, 1e-6f);  // the tint, not its grey
    EXPECT_EQ(material_of("SM_Demo_Pool")->alpha_mode, AlphaMode::Blend);
    EXPECT_GT(material_of("SM_Demo_Pool")->base_color.b, material_of("SM_Demo_Pool")->base_color.r);
    EXPECT_EQ(*w.get<whorl::Visibility>(by_mesh.at("SM_Demo_Proxy")), whorl::Visibility::Hidden);
    // Grate, lamp and block through their materials, pool and proxy through their mesh names: each
    // is counted once.
    EXPECT_EQ(w.resource<MaterialOverrides>().changed, 5u);
}

}  // namespace
}  // namespace gs_client
