#include "whorl/gfx/gltf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "test_models.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace {

fs::path scratch(const char* name) {
    fs::path d = fs::temp_directory_path() / "gs_gltf_tests" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The warnings logged while it lives: a failed load's reason is logged.
class Warnings {
public:
    Warnings() {
        set_log_sink([this](LogLevel level, std::string_view, std::string_view message) {
            if (level > LogLevel::Warn) return;
            std::lock_guard lock(mutex_);
            lines_.emplace_back(message);
        });
    }
    ~Warnings() { set_log_sink({}); }
    // The lines that hold both parts.
    std::size_t count(std::string_view a, std::string_view b) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& l : lines_) n += l.find(a) != std::string::npos && l.find(b) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Fixture {
    App app;
    fs::path root;
    explicit Fixture(const char* name) : root(scratch(name)) {
        app.insert_resource(TimeUpdateStrategy{Duration::from_millis(250)});
        AssetServerPlugin p;
        p.root = root;
        app.add_plugins(p);
        init_images(app);
        app.add_plugins(TransformPlugin{});
        app.add_plugins(GltfPlugin{});
    }
    AssetServer& server() { return app.world().resource_mut<AssetServer>(); }
    template <class T>
    const T* get(const Handle<T>& h) {
        return app.world().resource<Assets<T>>().get(h);
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            server().wait_idle();
            app.update();
        }
    }
};

TEST(Gltf, WholeFileHasItsPartsNamesExtrasAndCpuMeshes) {
    Fixture f("whole");
    test_models::write_file(f.root / "props" / "crate.glb", test_models::textured_cube().glb());
    auto h = f.server().load<Gltf>("props/crate.glb");
    f.settle();
    ASSERT_EQ(f.server().recursive_dependency_load_state(h.id().untyped()), LoadState::Loaded);
    const Gltf* g = f.get(h);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->scenes.size(), 1u);
    EXPECT_TRUE(g->named_scenes.contains("Main"));
    ASSERT_TRUE(g->named_materials.contains("Crate"));
    const StandardMaterial* m = f.get(g->named_materials.at("Crate"));
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->emissive.x, 2.0f, 1e-5f);  // 0.5 x strength 4
    EXPECT_FLOAT_EQ(m->uv_transform[0][0], 2.0f);
    const Texture* t = f.get(m->base_color_texture);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->srgb);
    EXPECT_EQ(t->width, 4u);
    const GltfMesh* gm = f.get(g->named_meshes.at("BoxMesh"));
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->primitives.size(), 1u);
    EXPECT_EQ(gm->primitives[0].material_name, "Crate");
    EXPECT_EQ(gm->primitives[0].material_extras, R"({"kind":"wood"})");
    EXPECT_EQ(gm->primitives[0].aabb.max, glm::vec3(0.5f));
    const Mesh* mesh = f.get(gm->primitives[0].mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->positions.size(), 24u);
    EXPECT_EQ(mesh->topology, Topology::Triangles);
    EXPECT_EQ(mesh->indices.size(), 36u) << "twelve triangles";

    auto prim = f.server().load<Mesh>("props/crate.glb#Mesh0/Primitive0");
    auto missing = f.server().load<Scene>("props/crate.glb#Scene5");
    f.settle();
    EXPECT_EQ(prim, gm->primitives[0].mesh);
    EXPECT_EQ(f.server().load_state(missing), LoadState::Failed);
}

TEST(Gltf, BadFilesFailAndCountAsFinished) {
    Fixture f("bad");
    auto good = test_models::textured_cube().glb();
    test_models::write_file(f.root / "cut.glb", std::vector<std::uint8_t>(good.begin(), good.begin() + 40));
    auto w = test_models::textured_cube();
    w.require_extension("EXT_meshopt_compression");
    test_models::write_file(f.root / "ext.glb", w.glb());
    test_models::write_text(f.root / "junk.gltf", "{ not json");
    // A buffer that holds fewer bytes than the file says.
    auto gw = test_models::textured_cube();
    test_models::write_text(f.root / "short.gltf", gw.gltf("cube.bin"));
    auto bin = gw.buffer();
    bin.resize(bin.size() / 2);
    test_models::write_file(f.root / "cube.bin", bin);
    // Nodes that are each other's child, and an index past the vertices.
    GltfWriter loop;
    int a = loop.add_node({.name = "A"});
    int b = loop.add_node({.name = "B"});
    loop.add_child(a, b);
    loop.add_child(b, a);
    loop.add_scene({a});
    test_models::write_file(f.root / "loop.glb", loop.glb());
    GltfWriter far;
    Mesh tri = plane(glm::vec2(1.0f));
    tri.indices = {0, 1, 99};
    far.add_scene({far.add_node({.name = "T", .mesh = far.add_mesh("T", {{tri, -1}})})});
    test_models::write_file(f.root / "far.glb", far.glb());
    for (const char* p : {"cut.glb", "ext.glb", "junk.gltf", "short.gltf", "none.glb", "loop.glb", "far.glb"}) {
        auto h = f.server().load<Gltf>(p);
        f.settle();
        EXPECT_EQ(f.server().load_state(h), LoadState::Failed) << p;
        EXPECT_TRUE(f.server().is_finished(h)) << p;
    }
}

// The bad files of the glTF reader's fuzz corpus: each fails to load with
// its reason (and a scene that did load spawns without overflowing).
TEST(Gltf, CorpusFilesThatBrokeTheReaderFailWithTheirReason) {
    Fixture f("corpus");
    Warnings warnings;
    const fs::path corpus = fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus/gltf";
    const std::pair<const char*, const char*> cases[] = {
        {"chain_20k.gltf", "levels deep, more than the 512 allowed"},
        {"zeros_1G.gltf", "declares 1000000000 elements without a buffer view"},
        {"anim_times_nan.gltf", "key times that are not finite and increasing (key 1)"},
        {"fuzz-gltf-anim-find_span-overflow.gltf", "key times that are not finite and increasing"},
        // One accessor of 4 Mi zeros that eight primitives share: each use
        // is written out again, and together they pass what 497 bytes may make.
        {"viewless_accessor_x8_prims.gltf", "the file would make more than the 64 MiB a file of its size may"},
    };
    for (const auto& [file, reason] : cases) {
        fs::copy_file(corpus / file, f.root / file);
        auto h = f.server().load<Gltf>(file);
        Entity e = f.app.world().spawn(Transform{}, SceneInstance{f.server().load<Scene>(std::string(file) + "#Scene0")});
        f.settle();
        EXPECT_EQ(f.server().load_state(h), LoadState::Failed) << file;
        EXPECT_GE(warnings.count(file, reason), 1u) << file;
        EXPECT_FALSE(f.app.world().has<SceneSpawned>(e)) << file;
    }
}

TEST(Gltf, AJointPastTheSkinsJointsFailsTheFile) {
    Fixture f("joints");
    Warnings warnings;
    GltfWriter w;
    Mesh m = cuboid(glm::vec3(0.5f));
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        m.joints.emplace_back(i % 2, 0, 0, 0);  // joint 1 of a skin with one joint
        m.weights.emplace_back(1, 0, 0, 0);
    }
    int bone = w.add_node({.name = "Bone"});
    int skin = w.add_skin({bone}, {glm::mat4(1.0f)});
    int body = w.add_node({.name = "Body", .mesh = w.add_mesh("Body", {{m, -1}}), .skin = skin});
    w.add_child(bone, body);
    w.add_scene({bone});
    test_models::write_file(f.root / "skin.glb", w.glb());
    auto h = f.server().load<Gltf>("skin.glb");
    f.settle();
    ASSERT_EQ(f.server().load_state(h), LoadState::Failed);
    EXPECT_GE(warnings.count("skin.glb", "joint 1 past the 1 joints"), 1u);
}

// Valid files whose content was dropped: sparse accessors are read, on a base
// view and on zeros; a texture on the second UV set loads (with a warning).
TEST(Gltf, SparseAccessorsAreReadOnTheirBaseOrOnZeros) {
    Fixture f("sparse");
    const fs::path corpus = fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus/gltf";
    for (const char* file : {"sparse_on_view.gltf", "sparse_no_view.gltf", "two_uv_sets.gltf"}) {
        fs::copy_file(corpus / file, f.root / file);
    }
    auto on_view = f.server().load<Mesh>("sparse_on_view.gltf#Mesh0/Primitive0");
    auto no_view = f.server().load<Mesh>("sparse_no_view.gltf#Mesh0/Primitive0");
    auto two_uv = f.server().load<Gltf>("two_uv_sets.gltf");
    f.settle();
    const Mesh* a = f.get(on_view);
    const Mesh* b = f.get(no_view);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->positions.size(), 3u);
    ASSERT_EQ(b->positions.size(), 3u);
    EXPECT_EQ(f.server().load_state(two_uv), LoadState::Loaded);
    // Vertex 1 substituted on the base view; all three on zeros.
    EXPECT_EQ(a->positions, (std::vector<glm::vec3>{{0, 0, 0}, {5, 5, 5}, {0, 1, 0}}));
    EXPECT_EQ(b->positions, (std::vector<glm::vec3>{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
}

TEST(Gltf, MultiFileUrisResolveInTheFilesFolderAndStayInTheSource) {
    Fixture f("multi");
    GltfWriter w;
    int tex = w.add_image(test_models::checker_png(2, {255, 0, 0, 255}, {0, 0, 255, 255}),
                          "../textures/Wall.png");
    GltfWriter::MaterialDesc md;
    md.name = "Wall";
    md.base_color_texture = tex;
    int mat = w.add_material(md);
    int mesh = w.add_mesh("Floor", {{plane(glm::vec2(2.0f)), mat}});
    w.add_scene({w.add_node({.name = "Floor", .mesh = mesh})});
    test_models::write_text(f.root / "levels" / "room.gltf", w.gltf("room%20data.bin"));
    test_models::write_file(f.root / "levels" / "room data.bin", w.buffer());
    for (const auto& [uri, bytes] : w.external_files()) {
        test_models::write_file(f.root / "levels" / uri, bytes);
    }
    auto h = f.server().load<Gltf>("levels/room.gltf");
    f.settle();
    ASSERT_EQ(f.server().recursive_dependency_load_state(h.id().untyped()), LoadState::Loaded);
    const auto* mat_asset = f.get(f.get(h)->materials[0]);
    ASSERT_NE(f.get(mat_asset->base_color_texture), nullptr);

    GltfWriter escape;
    int t2 = escape.add_image(test_models::checker_png(2, {1, 1, 1, 255}, {2, 2, 2, 255}),
                              "../../x.png");
    GltfWriter::MaterialDesc md2;
    md2.base_color_texture = t2;
    escape.add_material(md2);
    test_models::write_text(f.root / "levels" / "escape.gltf", escape.gltf("room%20data.bin"));
    auto bad = f.server().load<Gltf>("levels/escape.gltf");
    f.settle();
    EXPECT_EQ(f.server().load_state(bad), LoadState::Failed);
}

TEST(SceneInstance, SpawnsTheTreeBindsClipsAndSignalsReadyOnce) {
    Fixture f("spawn");
    test_models::write_file(f.root / "arm.glb", test_models::arm(true).glb());
    auto scene = f.server().load<Scene>("arm.glb#Scene0");
    int ready = 0;
    Entity root = f.app.world().spawn(Transform{}, SceneInstance{scene});
    f.app.world().observe<SceneReady>(root, [&](World&, const Trigger<SceneReady>&) { ++ready; });
    f.settle();
    EXPECT_EQ(ready, 1);
    std::map<std::string, Entity> by_name;
    for (Entity e : query<Entity>(f.app.world()).entities()) {
        if (const auto* n = f.app.world().get<EntityName>(e)) by_name[n->value] = e;
    }
    ASSERT_TRUE(by_name.contains("Arm"));
    Entity arm = by_name["Arm"];
    EXPECT_EQ(f.app.world().get<Parent>(arm)->entity, root);
    EXPECT_TRUE(f.app.world().has<AnimationPlayer>(arm));
    std::vector<std::string> path{"Arm", "Upper", "Lower"};
    const auto* b = f.app.world().get<ClipBinding>(by_name["Lower"]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, clip_binding_id(path));
    EXPECT_EQ(b->player, arm);
    const auto& kids = f.app.world().get<Children>(by_name["ArmMesh"])->entities;
    ASSERT_EQ(kids.size(), 1u);
    Entity prim = kids[0];
    EXPECT_TRUE(f.app.world().has<Mesh3d>(prim));
    EXPECT_EQ(f.app.world().get<GltfMaterialName>(prim)->value, "Skin");
    EXPECT_EQ(f.app.world().get<GltfMeshName>(prim)->value, "ArmMesh");
    ASSERT_NE(f.app.world().get<SkinnedMesh>(prim), nullptr);
    EXPECT_EQ(f.app.world().get<SkinnedMesh>(prim)->joints,
              (std::vector<Entity>{by_name["Upper"], by_name["Lower"]}));
    EXPECT_EQ(f.app.world().get<Aabb>(prim)->max.y, 2.0f);
}

TEST(SceneInstance, AClipFileDrivesAnotherFilesSkeleton) {
    Fixture f("drive");
    test_models::write_file(f.root / "arm.glb", test_models::arm(false).glb());
    test_models::write_file(f.root / "anims" / "bend.glb", test_models::arm_clip_only().glb());
    auto clip = f.server().load<AnimationClip>("anims/bend.glb#Animation0");
    Entity root = f.app.world().spawn(Transform{}, SceneInstance{f.server().load<Scene>("arm.glb#Scene0")});
    f.settle();
    // The file has no clip, so no player was made; bind by names as a view does.
    Entity arm = f.app.world().get<Children>(root)->entities[0];
    EXPECT_FALSE(f.app.world().has<AnimationPlayer>(arm));
    AnimationGraph g;
    auto node = g.add_clip(clip, 1.0f, g.root());
    auto gh = f.app.world().resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    f.app.world().insert(arm, AnimationPlayer{});
    f.app.world().insert(arm, AnimationGraphHandle{gh});
    Entity upper = f.app.world().get<Children>(arm)->entities[0];
    Entity lower = f.app.world().get<Children>(upper)->entities[0];
    std::vector<std::string> path{"Arm", "Upper", "Lower"};
    f.app.world().insert(lower, ClipBinding{clip_binding_id(path), arm});
    f.app.world().get_mut<AnimationPlayer>(arm)->play(node).seek_to(0.5f).set_speed(0.0f);
    f.app.update();
    float deg = glm::degrees(glm::angle(f.app.world().get<Transform>(lower)->rotation));
    EXPECT_NEAR(deg, 45.0f, 1e-2f);
}

}  // namespace
