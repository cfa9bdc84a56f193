/*
 * Exercises glTF loading from end to end: a test writes or copies files into its own scratch
 * folder, loads them through an asset server rooted there, lets the app settle, then checks load
 * states, the assets made and, in some tests, the logged warnings. Files come from a writer, from
 * the fuzz corpus, or from the writer's JSON edited by hand before it is saved. The last two tests
 * go on to spawn scenes and check entities, skins and clip bindings. Loading is asynchronous, so
 * results may be read after settling and not before.
 */
#include "whorl/gfx/gltf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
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

// Empties the folder first, so files left by an earlier run cannot satisfy a load. Two tests given
// the same name would delete each other's files, so names must differ between tests.
fs::path scratch(const char* name) {
    fs::path d = fs::temp_directory_path() / "gs_gltf_tests" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The warnings logged while it lives: a failed load's reason is logged.
class Warnings {
public:
    // The sink holds a bare pointer to this object, so the destructor has to take it off again.
    // Tests declare this after their Fixture, so it is destroyed first and nothing the app logs
    // while shutting down reaches a dead object.
    Warnings() {
        set_log_sink([this](LogLevel level, std::string_view, std::string_view message) {
            // Keeps Warn and the levels numbered below it, and drops those above.
            if (level > LogLevel::Warn) return;
            // The sink may run on a loading thread while the test thread counts, so both take the
            // lock around the list.
            std::lock_guard lock(mutex_);
            lines_.emplace_back(message);
        });
    }
    ~Warnings() { set_log_sink({}); }
    // The lines that hold both parts.
    std::size_t count(std::string_view a, std::string_view b) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        // Adds 1 for a line that contains both texts, however often they occur in it. Passing the
        // file's name as one of them keeps the messages of other files in the same test out of the
        // count.
        for (const auto& l : lines_) n += l.find(a) != std::string::npos && l.find(b) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An app with just enough in it to load glTF files and spawn their scenes without a window. The
// scratch folder is made in the initialiser list, so it exists before the asset server is pointed
// at it.
struct Fixture {
    App app;
    fs::path root;
    explicit Fixture(const char* name) : root(scratch(name)) {
        // Gives the app a fixed step of 250 ms, so results do not depend on how fast the test
        // machine runs.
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
        // Null until the asset has loaded, and still null if it failed, so tests check the pointer
        // before reading through it.
        return app.world().resource<Assets<T>>().get(h);
    }
    // Runs four rounds of waiting for the loader and then updating the app. One round is not
    // enough, as an update can act on what has just arrived and ask for more, such as a scene
    // spawned once its file is in. The count is fixed, so a longer chain of dependent steps would
    // still be unfinished on return.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            server().wait_idle();
            app.update();
        }
    }
};

// A file as other tools write it: the writer's JSON text and buffer, then
// edited where the file needs what our writer never writes (other primitive
// modes, morph targets, other channels, other required extensions).
struct Edited {
    nlohmann::json doc;
    std::vector<std::uint8_t> bin;
    // The buffer name passed here is a placeholder that write() replaces. The buffer is this
    // object's own, so appending to it leaves the writer unchanged.
    explicit Edited(const GltfWriter& w) : doc(nlohmann::json::parse(w.gltf("unused.bin"))), bin(w.buffer()) {}
    // Appends an accessor of `values` (float or std::uint32_t) as `type`;
    // `target` is its buffer view's (0: none).
    template <class T>
    int accessor(const std::vector<T>& values, const char* type, int components, int target = 0) {
        while (bin.size() % 4 != 0) bin.push_back(0);
        // The offset has to be read before the bytes are appended, as it is where they will start.
        // A buffer of 10 bytes is first padded to 12, since glTF wants 4-byte components on 4-byte
        // offsets, and 12 floats then give offset 12 and length 48.
        nlohmann::json view{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", values.size() * sizeof(T)}};
        if (target != 0) view["target"] = target;
        const auto* b = reinterpret_cast<const std::uint8_t*>(values.data());
        bin.insert(bin.end(), b, b + values.size() * sizeof(T));
        doc["bufferViews"].push_back(view);
        // Points at the view just pushed, hence the size less one. The count is in elements, not
        // numbers: 12 floats as VEC3 with 3 components make 4.
        nlohmann::json a{{"bufferView", doc["bufferViews"].size() - 1},
                         {"componentType", std::is_same_v<T, float> ? 5126 : 5125},
                         {"count", values.size() / static_cast<std::size_t>(components)},
                         {"type", type}};
        // glTF demands bounds on an animation's key times, which are float scalars. The values
        // must not be empty here, as the smallest and largest are dereferenced.
        if (std::is_same_v<T, float> && std::string_view(type) == "SCALAR") {
            a["min"] = {*std::min_element(values.begin(), values.end())};
            a["max"] = {*std::max_element(values.begin(), values.end())};
        }
        doc["accessors"].push_back(a);
        // The new accessor's index, ready to be put into a primitive or an animation sampler.
        return static_cast<int>(doc["accessors"].size() - 1);
    }
    // Writes `name`.gltf with its buffer `name`.bin beside it.
    void write(const fs::path& folder, const std::string& name) {
        // Name and length are set last because accessor() may have grown the buffer since the
        // writer made the text. The name goes into the URI as it stands, so it must need no
        // percent-encoding.
        doc["buffers"][0]["uri"] = name + ".bin";
        doc["buffers"][0]["byteLength"] = bin.size();
        test_models::write_text(folder / (name + ".gltf"), doc.dump());
        test_models::write_file(folder / (name + ".bin"), bin);
    }
};

// Four points of a line drawing, one mesh of one primitive (a line list).
GltfWriter four_points() {
    // Its one mesh and one node both have index 0, and its four points are what the strip, loop
    // and morph tests below count on.
    GltfWriter w;
    Mesh m;
    m.topology = Topology::Lines;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.indices = {0, 1, 2, 3};
    w.add_scene({w.add_node({.name = "Lines", .mesh = w.add_mesh("Lines", {{m, -1}})})});
    return w;
}

TEST(Gltf, WholeFileHasItsPartsNamesExtrasAndCpuMeshes) {
    Fixture f("whole");
    test_models::write_file(f.root / "props" / "crate.glb", test_models::textured_cube().glb());
    auto h = f.server().load<Gltf>("props/crate.glb");
    f.settle();
    // Checks the dependencies too, not just the file, because the lines below follow handles into
    // its materials, textures and meshes.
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
    // Six faces of four corners: corners are not shared between faces, as each face needs its own
    // normals.
    EXPECT_EQ(mesh->positions.size(), 24u);
    EXPECT_EQ(mesh->topology, Topology::Triangles);
    EXPECT_EQ(mesh->indices.size(), 36u) << "twelve triangles";

    // Loading a part by its label has to give the same handle that the whole file holds, not a
    // second copy. A label that names no part, here a sixth scene in a file with one, fails by
    // itself although the file is good.
    auto prim = f.server().load<Mesh>("props/crate.glb#Mesh0/Primitive0");
    auto missing = f.server().load<Scene>("props/crate.glb#Scene5");
    f.settle();
    EXPECT_EQ(prim, gm->primitives[0].mesh);
    EXPECT_EQ(f.server().load_state(missing), LoadState::Failed);
}

TEST(Gltf, BadFilesFailAndCountAsFinished) {
    Fixture f("bad");
    auto good = test_models::textured_cube().glb();
    // Forty bytes keep the 12-byte header, the 8-byte header of the first chunk and 20 bytes of
    // its JSON, so the declared lengths run past the end of the file.
    test_models::write_file(f.root / "cut.glb", std::vector<std::uint8_t>(good.begin(), good.begin() + 40));
    auto w = test_models::textured_cube();
    w.require_extension("EXT_meshopt_compression");
    test_models::write_file(f.root / "ext.glb", w.glb());
    test_models::write_text(f.root / "junk.gltf", "{ not json");
    // A buffer that holds fewer bytes than the file says.
    auto gw = test_models::textured_cube();
    // The JSON is whole and names cube.bin, which is written below with half its bytes.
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
    // Starting the scene at A puts the cycle on the path a walk of the tree takes: A, B, A and so
    // on.
    loop.add_scene({a});
    test_models::write_file(f.root / "loop.glb", loop.glb());
    GltfWriter far;
    Mesh tri = plane(glm::vec2(1.0f));
    tri.indices = {0, 1, 99};
    far.add_scene({far.add_node({.name = "T", .mesh = far.add_mesh("T", {{tri, -1}})})});
    test_models::write_file(f.root / "far.glb", far.glb());
    // No file called none.glb is written, so it stands for the missing file.
    for (const char* p : {"cut.glb", "ext.glb", "junk.gltf", "short.gltf", "none.glb", "loop.glb", "far.glb"}) {
        auto h = f.server().load<Gltf>(p);
        f.settle();
        EXPECT_EQ(f.server().load_state(h), LoadState::Failed) << p;
        // A failed load must count as finished, or code that waits for loads to finish would wait
        // forever.
        EXPECT_TRUE(f.server().is_finished(h)) << p;
    }
}

// The extensions the loader reads may be required; any other fails the file
// with its name.
TEST(Gltf, ARequiredExtensionLoadsWhenReadAndFailsTheFileNamingItWhenNot) {
    Fixture f("required");
    Warnings warnings;
    const struct {
        const char* extension;
        bool loads;
    } cases[] = {
        {"KHR_materials_unlit", true},
        {"KHR_texture_transform", true},
        {"KHR_materials_emissive_strength", true},
        {"EXT_meshopt_compression", false},
        {"KHR_draco_mesh_compression", false},
    };
    for (const auto& c : cases) {
        // The cube's material drawn unlit, as a tool that writes unlit
        // materials marks them (and requires the extension when it must be).
        Edited e(test_models::textured_cube());
        // Set in each case, whichever extension is required, so the cases that load can all check
        // the same unlit flag.
        e.doc["materials"][0]["extensions"]["KHR_materials_unlit"] = nlohmann::json::object();
        e.doc["extensionsUsed"].push_back("KHR_materials_unlit");
        // glTF wants a required extension to be listed among the used ones as well.
        e.doc["extensionsUsed"].push_back(c.extension);
        e.doc["extensionsRequired"] = {c.extension};
        e.write(f.root, c.extension);
        const std::string file = std::string(c.extension) + ".gltf";
        auto h = f.server().load<Gltf>(file);
        f.settle();
        if (!c.loads) {
            EXPECT_EQ(f.server().load_state(h), LoadState::Failed) << c.extension;
            // The file is named after the extension, so finding the bare name would prove nothing.
            // The words before it tie the match to the message itself.
            EXPECT_EQ(warnings.count(file, fmt::format("requires the extension {}", c.extension)), 1u) << c.extension;
            continue;
        }
        ASSERT_EQ(f.server().recursive_dependency_load_state(h.id().untyped()), LoadState::Loaded) << c.extension;
        const StandardMaterial* m = f.get(f.get(h)->named_materials.at("Crate"));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->unlit) << c.extension;
    }
}

// Strips and loops, with and without indices, become line lists; one with
// too few points for a line is left out and the rest of the mesh kept.
TEST(Gltf, LineStripsAndLoopsBecomeLineListsAndOneTooShortIsLeftOut) {
    Fixture f("strips");
    Warnings warnings;
    Edited e(four_points());
    // A copy, not a reference, because the array it comes from is replaced below and then filled
    // with variants of it.
    const nlohmann::json base = e.doc["meshes"][0]["primitives"][0];
    const struct {
        // glTF's numbers: 1 is a line list, 2 a loop, 3 a strip. A strip of n points gives n - 1
        // lines, so 2, 0, 1, 3 becomes 2-0, 0-1, 1-3. A loop of three or more points adds the line
        // from the last back to the first.
        int mode;
        std::vector<std::uint32_t> indices;  // empty: none
        std::vector<std::uint32_t> lines;    // empty: left out
    } cases[] = {
        {3, {2, 0, 1, 3}, {2, 0, 0, 1, 1, 3}},
        {3, {}, {0, 1, 1, 2, 2, 3}},
        {2, {3, 1, 2}, {3, 1, 1, 2, 2, 3}},
        {2, {}, {0, 1, 1, 2, 2, 3, 3, 0}},
        {2, {1, 2}, {1, 2}},  // two points: their one line
        {3, {2}, {}},
        {2, {3}, {}},
        {1, {0, 3}, {0, 3}},  // a list stays as it is
    };
    // This reference stays good while accessor() adds to other arrays of the document, since the
    // JSON object's members do not move when a sibling grows.
    auto& prims = e.doc["meshes"][0]["primitives"];
    prims = nlohmann::json::array();
    for (const auto& c : cases) {
        nlohmann::json p = base;
        p["mode"] = c.mode;
        // The copied primitive has indices of its own. Without them the four vertices are taken in
        // order, 0 to 3.
        p.erase("indices");
        if (!c.indices.empty()) p["indices"] = e.accessor(c.indices, "SCALAR", 1, 34963);
        prims.push_back(p);
    }
    e.write(f.root, "strips");
    auto h = f.server().load<Gltf>("strips.gltf");
    f.settle();
    ASSERT_EQ(f.server().load_state(h), LoadState::Loaded);
    const GltfMesh* gm = f.get(f.get(h)->meshes.at(0));
    ASSERT_NE(gm, nullptr);
    std::size_t kept = 0;
    for (const auto& c : cases) {
        // A case that is left out has no primitive in the result, so it must not advance the
        // index, or the later cases would be compared with the wrong meshes.
        if (c.lines.empty()) continue;
        ASSERT_LT(kept, gm->primitives.size());
        const Mesh* m = f.get(gm->primitives[kept++].mesh);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->topology, Topology::Lines) << "mode " << c.mode;
        EXPECT_EQ(m->indices, c.lines) << "mode " << c.mode << ", " << c.indices.size() << " indices";
        // The vertices stay as they were even where the indices use fewer of them; the conversion
        // changes the index list alone.
        EXPECT_EQ(m->positions.size(), 4u);
    }
    EXPECT_EQ(gm->primitives.size(), kept);
    // One line for the whole file, counting the one-point strip and the one-point loop together.
    EXPECT_EQ(warnings.count("strips.gltf", "2 strips, loops and fans too short to draw anything"), 1u);
}

// A triangle strip or fan of fewer than three points draws nothing: it is
// left out, not drawn as a list of all its vertices.
TEST(Gltf, ATriangleStripOrFanTooShortForATriangleIsLeftOut) {
    Fixture f("short_strip");
    Edited e(test_models::textured_cube());
    auto& prims = e.doc["meshes"][0]["primitives"];
    // Copies the cube's primitive, so the strip and the fan keep its full vertex data and differ
    // in mode and indices. Drawing all those vertices instead of the two indexed ones would show
    // up as an extra primitive.
    nlohmann::json strip = prims[0];
    strip["mode"] = 5;
    strip["indices"] = e.accessor(std::vector<std::uint32_t>{0, 1}, "SCALAR", 1, 34963);
    // Shares the strip's accessor of two indices; mode 5 is glTF's triangle strip and 6 its fan.
    nlohmann::json fan = strip;
    fan["mode"] = 6;
    prims.push_back(strip);
    prims.push_back(fan);
    e.write(f.root, "short");
    auto h = f.server().load<Gltf>("short.gltf");
    f.settle();
    ASSERT_EQ(f.server().load_state(h), LoadState::Loaded);
    const GltfMesh* gm = f.get(f.get(h)->meshes.at(0));
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->primitives.size(), 1u) << "the cube alone";
}

// Morph targets, their weight channels and channels of other properties are
// left out with one warning that counts them; the rest plays and draws.
TEST(Gltf, MorphTargetsAndOtherChannelsAreLeftOutWithOneWarningForTheFile) {
    Fixture f("morph");
    Warnings warnings;
    GltfWriter w = four_points();
    // Two keys of three numbers each, moving node 0 over one second. This is the channel that must
    // survive.
    w.add_animation("Move", {{.node = 0, .path = "translation", .times = {0, 1}, .values = {0, 0, 0, 0, 2, 0}}});
    Edited e(w);
    // Two primitives with a target each that moves every point up, and
    // the mesh's default weights.
    auto& prims = e.doc["meshes"][0]["primitives"];
    prims.push_back(prims[0]);
    for (auto& p : prims) {
        // Four points of three numbers, each moved by 1 on every axis. At the default weight of
        // 0.5 set below, the point (1, 1, 0) would become (1.5, 1.5, 0.5), so the position check
        // further down shows whether the target was applied.
        const std::vector<float> up(12, 1.0f);
        p["targets"] = {{{"POSITION", e.accessor(up, "VEC3", 3, 34962)}}};
    }
    e.doc["meshes"][0]["weights"] = {0.5};
    e.doc["meshes"][0]["extras"]["targetNames"] = {"Up"};
    // Two weight curves and one of a material's colour (an animation
    // pointer), all longer than the translation's one second.
    auto& anim = e.doc["animations"][0];
    // The last key is at 3 seconds, so a clip length that took in the left-out channels would be 3
    // and not 1.
    const int times = e.accessor(std::vector<float>{0, 3}, "SCALAR", 1);
    const int weights = e.accessor(std::vector<float>{0, 1}, "SCALAR", 1);
    const int colours = e.accessor(std::vector<float>{1, 0, 0, 1, 0, 0, 1, 1}, "VEC4", 4);
    // The writer's translation already uses sampler 0, so these become 1, 2 and 3, the numbers the
    // channels below refer to. Both weight curves share one output accessor.
    for (int out : {weights, weights, colours}) {
        anim["samplers"].push_back({{"input", times}, {"output", out}, {"interpolation", "LINEAR"}});
    }
    anim["channels"].push_back({{"sampler", 1}, {"target", {{"node", 0}, {"path", "weights"}}}});
    anim["channels"].push_back({{"sampler", 2}, {"target", {{"node", 0}, {"path", "weights"}}}});
    anim["channels"].push_back(
        {{"sampler", 3},
         {"target",
          {{"path", "pointer"},
           {"extensions", {{"KHR_animation_pointer", {{"pointer", "/materials/0/pbrMetallicRoughness/baseColorFactor"}}}}}}}});
    e.doc["extensionsUsed"] = {"KHR_animation_pointer"};
    e.write(f.root, "morph");
    auto h = f.server().load<Gltf>("morph.gltf");
    f.settle();
    ASSERT_EQ(f.server().load_state(h), LoadState::Loaded);
    const GltfMesh* gm = f.get(f.get(h)->meshes.at(0));
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->primitives.size(), 2u);
    const Mesh* m = f.get(gm->primitives[0].mesh);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->positions[2], glm::vec3(1, 1, 0)) << "the base positions";
    const AnimationClip* clip = f.get(f.get(h)->named_animations.at("Move"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->curves.size(), 1u);
    EXPECT_FLOAT_EQ(clip->duration, 1.0f) << "the left-out channels' keys do not lengthen the clip";
    // The first count shows that a single line tells of things left out, the second that this line
    // has the right totals: two primitives, two weight channels and one of another property.
    EXPECT_EQ(warnings.count("morph.gltf", "left out"), 1u);
    EXPECT_EQ(warnings.count("morph.gltf",
                             "2 primitives drawn without their morph targets, 2 animation channels of morph "
                             "weights and 1 animation channel of other properties than node translation, "
                             "rotation and scale"),
              1u);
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
        // The asset server reads from the scratch folder, so the corpus file is copied there. A
        // missing corpus file throws here and does not pass as a failed load.
        fs::copy_file(corpus / file, f.root / file);
        auto h = f.server().load<Gltf>(file);
        // Asks for the file's scene beside the whole file, as a game would, so the test also shows
        // that a failed file spawns nothing.
        Entity e = f.app.world().spawn(Transform{}, SceneInstance{f.server().load<Scene>(std::string(file) + "#Scene0")});
        f.settle();
        EXPECT_EQ(f.server().load_state(h), LoadState::Failed) << file;
        // At least one, not exactly one, because the file is asked for twice, whole and by its
        // scene label.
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
        // Even vertices use joint 0, which exists, and odd ones joint 1, which does not. The first
        // bad one is vertex 1, with its full weight on that joint.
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
    // The meshes are asked for by label, so a file that fails to load shows as a null pointer
    // below and stops the test before its positions are read.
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
    // The path is relative to the glTF file's folder: from levels it goes up one and down into
    // textures, which is still inside the root.
    int tex = w.add_image(test_models::checker_png(2, {255, 0, 0, 255}, {0, 0, 255, 255}),
                          "../textures/Wall.png");
    GltfWriter::MaterialDesc md;
    md.name = "Wall";
    md.base_color_texture = tex;
    int mat = w.add_material(md);
    int mesh = w.add_mesh("Floor", {{plane(glm::vec2(2.0f)), mat}});
    w.add_scene({w.add_node({.name = "Floor", .mesh = mesh})});
    // The URI is percent-encoded while the file on disk has a real space in its name, so the load
    // works if the loader decodes the URI before opening it.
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
    // From levels the first step up reaches the root and the second leaves it. Such a path has to
    // fail the whole file, not just its texture.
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
    // Put on after the entity is spawned but before the first update, so it is in place when the
    // scene arrives. The updates in settle() go on after that, which is how a repeated signal
    // would be caught.
    f.app.world().observe<SceneReady>(root, [&](World&, const Trigger<SceneReady>&) { ++ready; });
    f.settle();
    EXPECT_EQ(ready, 1);
    std::map<std::string, Entity> by_name;
    for (Entity e : query<Entity>(f.app.world()).entities()) {
        // A later entity of the same name replaces an earlier one, so the lookups below rely on
        // the scene's names being unique.
        if (const auto* n = f.app.world().get<EntityName>(e)) by_name[n->value] = e;
    }
    ASSERT_TRUE(by_name.contains("Arm"));
    Entity arm = by_name["Arm"];
    EXPECT_EQ(f.app.world().get<Parent>(arm)->entity, root);
    EXPECT_TRUE(f.app.world().has<AnimationPlayer>(arm));
    // The names from the entity with the player down to the joint. The binding's id is made from
    // this path, so a renamed or moved node gets a different id.
    std::vector<std::string> path{"Arm", "Upper", "Lower"};
    const auto* b = f.app.world().get<ClipBinding>(by_name["Lower"]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, clip_binding_id(path));
    EXPECT_EQ(b->player, arm);
    // A node with a mesh gets a child entity for each primitive; the mesh, material name and skin
    // sit on that child, not on the node.
    const auto& kids = f.app.world().get<Children>(by_name["ArmMesh"])->entities;
    ASSERT_EQ(kids.size(), 1u);
    Entity prim = kids[0];
    EXPECT_TRUE(f.app.world().has<Mesh3d>(prim));
    EXPECT_EQ(f.app.world().get<GltfMaterialName>(prim)->value, "Skin");
    EXPECT_EQ(f.app.world().get<GltfMeshName>(prim)->value, "ArmMesh");
    ASSERT_NE(f.app.world().get<SkinnedMesh>(prim), nullptr);
    // The order matters as well as the members, since a vertex's joint numbers are indices into
    // this list.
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
    // The graph has the one clip under its root at full weight, so the pose is the clip's own,
    // with nothing blended in.
    AnimationGraph g;
    auto node = g.add_clip(clip, 1.0f, g.root());
    auto gh = f.app.world().resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    f.app.world().insert(arm, AnimationPlayer{});
    f.app.world().insert(arm, AnimationGraphHandle{gh});
    Entity upper = f.app.world().get<Children>(arm)->entities[0];
    Entity lower = f.app.world().get<Children>(upper)->entities[0];
    std::vector<std::string> path{"Arm", "Upper", "Lower"};
    // The id depends on names alone, so a clip from one file finds the joint of another as long as
    // their paths match. The arm is named as the player that drives it.
    f.app.world().insert(lower, ClipBinding{clip_binding_id(path), arm});
    // Speed 0 holds the clip at half a second, so the update below samples exactly that time
    // whatever step the app takes.
    f.app.world().get_mut<AnimationPlayer>(arm)->play(node).seek_to(0.5f).set_speed(0.0f);
    f.app.update();
    // The quaternion's angle is in radians and is turned into degrees. A joint the clip did not
    // reach would keep the rotation its own file gave it.
    float deg = glm::degrees(glm::angle(f.app.world().get<Transform>(lower)->rotation));
    EXPECT_NEAR(deg, 45.0f, 1e-2f);
}

}  // namespace
