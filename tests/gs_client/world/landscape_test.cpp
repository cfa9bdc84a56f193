/*
 * Tests the way from a map's landscape JSON to materials on its meshes. The reader, the height
 * blend and the path check are called directly with small inputs; the plugin as a whole then runs
 * in an app on a directory written for the purpose. There make_root writes the files, run_build
 * drives the frames and collects what went wrong as text, and the last test removes the directory
 * again. That run, like the one on short lists, happens in a child process which hands its
 * failures back as a string.
 */
#include "gs_client/world/landscape.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../demo_app.hpp"
#include "support/child_run.hpp"
#include "gs_client/world/map_view.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One JSON text and what the reader has to make of it. rows counts the textured layers but is at
// least 1; stack gives each of the four slots its row, with -1 for a slot that has only a colour.
struct ReadCase {
    const char* name;
    const char* file;
    std::uint32_t rows;
    glm::ivec4 stack;
    glm::vec4 color;  // rgb, 1 / repeat
    glm::vec4 tiling;
};

// Component lists that are empty or shorter than four slots read without a
// read past their end; in a process of its own, so that such a read fails
// this test rather than bringing the suite down.
TEST(Landscape, EmptyOrShortComponentListsReadSafely) {
    child_run::expect_no_failures([] {
        const auto f = landscape_read(Json::parse(R"({"components":{
            "Empty":{"weightmaps":[]},
            "Short":{"weightmaps":["w.png"],"channels":[[0,1]],"scale_bias":[2]}}})"));
        // "Empty" has no weightmap and is dropped, which leaves "Short" alone. Returning here
        // keeps the lines below from indexing an empty list.
        if (f.components.size() != 1) return fmt::format("{} components, not 1", f.components.size());
        const LandscapeParams& p = f.components[0].params;
        std::string failures;
        // A pair is a weightmap index and a channel, so [0,1] gives slot 0 channel 1, and the
        // three slots without a pair read -1.
        if (p.channels != glm::ivec4(1, -1, -1, -1)) failures += "the slots past the pairs are never painted\n";
        if (p.scale_bias != glm::vec4(2, 0, 0, 0)) failures += "the missing scale_bias entries read 0\n";
        return failures;
    });
}

TEST(Landscape, LayersMakeSlotsRowsAndOneSharedColour) {
    // Only layers with a base texture take a row, in file order, and only the first four layers
    // get a slot. With six layers a, b, colour, c, d, e the rows are 0 to 4, but d and e have rows
    // and no slot, so the stack reads 0, 1, -1, 2. The colour's fourth value is 1 / repeat_quads:
    // 1 / 8 = 0.125 by default, 1 / 4 = 0.25 when 4 is given. 1e39 has to be caught because it
    // does not fit a float.
    const ReadCase cases[] = {
        {"no layers: one row, all colour-only", R"({})", 1, glm::ivec4(-1), {0.1f, 0.1f, 0.1f, 0.125f}, glm::vec4(1)},
        {"no textured layer still one row", R"({"layers":[{"color":[0.2,0.4,0.6]}]})", 1, glm::ivec4(-1),
         {0.2f, 0.4f, 0.6f, 0.125f}, glm::vec4(1)},
        {"textured, colour, textured", R"({"layers":[{"base":"a"},{"color":[0.5,0.6,0.7],"tiling":3},{"base":"b"}]})",
         2, {0, -1, 1, -1}, {0.5f, 0.6f, 0.7f, 0.125f}, {1, 3, 1, 1}},
        {"six layers, five textured: five rows, four slots",
         R"({"layers":[{"base":"a"},{"base":"b"},{"color":[1,1,1]},{"base":"c"},{"base":"d"},{"base":"e"}]})", 5,
         {0, 1, -1, 2}, {1, 1, 1, 0.125f}, glm::vec4(1)},
        {"the last colour array wins; short or non-numeric entries read 0.1",
         R"({"layers":[{"color":[0.9,0.9,0.9]},{"color":[0.5]},{"color":[0.3,"x",0.4]}]})", 1, glm::ivec4(-1),
         {0.3f, 0.1f, 0.4f, 0.125f}, glm::vec4(1)},
        {"repeat_quads 4 with tiling 2: every 2 m", R"({"repeat_quads":4,"layers":[{"base":"a","tiling":2}]})", 1,
         {0, -1, -1, -1}, {0.1f, 0.1f, 0.1f, 0.25f}, {2, 1, 1, 1}},
        {"repeat_quads 0 reads 8", R"({"repeat_quads":0})", 1, glm::ivec4(-1), {0.1f, 0.1f, 0.1f, 0.125f}, glm::vec4(1)},
        {"negative repeat_quads reads 8", R"({"repeat_quads":-2})", 1, glm::ivec4(-1), {0.1f, 0.1f, 0.1f, 0.125f},
         glm::vec4(1)},
        {"a repeat_quads past the float range reads 8", R"({"repeat_quads":1e39})", 1, glm::ivec4(-1),
         {0.1f, 0.1f, 0.1f, 0.125f}, glm::vec4(1)},
        {"a wrong type counts as missing", R"({"layers":{"base":"a"},"repeat_quads":"4"})", 1, glm::ivec4(-1),
         {0.1f, 0.1f, 0.1f, 0.125f}, glm::vec4(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LandscapeFile f = landscape_read(Json::parse(c.file));
        EXPECT_EQ(f.rows, c.rows);
        EXPECT_EQ(f.slots.stack, c.stack);
        // The colour passes through decimal parsing and a division, so it is compared with a float
        // tolerance; the other values have to match exactly.
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.slots.color[i], c.color[i]) << i;
        EXPECT_EQ(f.slots.tiling, c.tiling);
    }
}

TEST(Landscape, ComponentsInNameOrderWithChannelsAndScaleBias) {
    // nlohmann::json keeps object keys sorted, so Alpha comes before Zeta although Zeta is written
    // first. NoMap and Empty have no usable weightmap name.
    const auto f = landscape_read(Json::parse(R"({
        "stacks":{"base":"t/base.png","rough":7},
        "layers":[{"base":"a"},{"color":[0.2,0.3,0.4]}],
        "components":{
            "Zeta":{"weightmaps":["w/z.png","w/other.png"],"channels":[[0,2],[1,0],[0,-3],"x",[0,1]],"scale_bias":[1,2]},
            "Alpha":{"weightmaps":["w/a.png"]},
            "NoMap":{"weightmaps":[5]},
            "Empty":{"weightmaps":[]}}})"));
    EXPECT_EQ(f.stacks[0], "t/base.png");
    EXPECT_EQ(f.stacks[1], "");
    EXPECT_EQ(f.stacks[2], "") << "not text: missing";
    // The entry counts include what was skipped: four components are listed while two are usable.
    EXPECT_EQ(f.component_entries, 4u);
    EXPECT_EQ(f.layer_entries, 2u);
    ASSERT_EQ(f.components.size(), 2u);
    EXPECT_EQ(f.components[0].name, "Alpha");
    EXPECT_EQ(f.components[0].params.channels, glm::ivec4(-1));
    EXPECT_EQ(f.components[0].params.scale_bias, glm::vec4(0.0f));
    // Zeta's five entries are read slot by slot: [0,2] gives 2, [1,0] names the second weightmap
    // and gives -1, [0,-3] stays -3, "x" is no pair and gives -1. The fifth finds no slot left.
    EXPECT_EQ(f.components[1].name, "Zeta");
    EXPECT_EQ(f.components[1].weightmap, "w/z.png");
    // Another weightmap than the first, or no pair: never painted; a negative channel stays.
    EXPECT_EQ(f.components[1].params.channels, glm::ivec4(2, -1, -3, -1));
    EXPECT_EQ(f.components[1].params.scale_bias, glm::vec4(1, 2, 0, 0));
    // Stack and colour come from the file's layers, not from the component's own entry.
    EXPECT_EQ(f.components[1].params.stack, glm::ivec4(0, -1, -1, -1));
    EXPECT_FLOAT_EQ(f.components[1].params.color.g, 0.3f);
}

TEST(Landscape, TheHeightBlendLetsTheHighestLayerWin) {
    LandscapeParams p;
    // Slot 3 points at channel 5, which a four-channel weightmap does not have, and slot 2 has a
    // paint channel but no texture row, so it is the colour-only slot in the cases below.
    p.channels = {0, 1, 2, 5};
    p.stack = {0, 1, -1, 2};
    struct Case {
        const char* name;
        glm::vec4 weightmap;
        std::array<float, 4> heights;
        std::array<float, 4> want;
    };
    // A layer counts by how far it rises above the highest one minus the band of 0.2. For equally
    // painted heights 0.6 and 0.5 the floor is 0.4, leaving 0.2 and 0.1, hence 2/3 and 1/3. The
    // height passed for a colour-only slot is not used: given 0, it still mixes evenly with a
    // texture at 0.5. When nothing is painted slot 0 takes the full weight, so the weights still
    // add up to 1.
    const Case cases[] = {
        {"no paint: slot 0 alone", {0, 0, 0, 0}, {0.1f, 0.9f, 0, 0}, {1, 0, 0, 0}},
        {"heights apart by more than 0.2: the higher alone", {0.5f, 0.5f, 0, 0}, {0.2f, 0.9f, 0, 0}, {0, 1, 0, 0}},
        {"equal heights mix evenly", {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {"within the band they mix by the height over the band", {0.5f, 0.5f, 0, 0}, {0.6f, 0.5f, 0, 0},
         {2.0f / 3.0f, 1.0f / 3.0f, 0, 0}},
        {"a colour-only slot has height 0.5", {0, 0.5f, 0.5f, 0}, {0, 0.2f, 0.99f, 0}, {0, 0, 1, 0}},
        {"a colour-only slot stands level with a texture of height 0.5", {0.5f, 0, 0.5f, 0}, {0.5f, 0, 0, 0},
         {0.5f, 0, 0.5f, 0}},
        {"a channel outside 0..3 never paints", {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = landscape_blend_weights(p, c.weightmap, c.heights);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.want[i], 1e-5f) << i;
    }
    // Channel 3, the last of the weightmap, paints like the others.
    p.channels = {0, 3, 2, 5};
    // Slot 1 now reads the fourth weightmap value, the only one that is painted.
    const auto last = landscape_blend_weights(p, {0, 0, 0, 1}, {0, 0.5f, 0, 0});
    EXPECT_NEAR(last[1], 1.0f, 1e-5f);
}

TEST(Landscape, PathsThatLeaveTheAssetsReadAsMissing) {
    // Two dots are refused only as a whole path part, so a..b/c.png passes while a/.. does not,
    // even though it would not climb above the root. Empty paths, absolute paths, drive letters
    // and backslashes are refused too.
    const std::pair<const char*, bool> cases[] = {
        {"textures/ground/base.png", true}, {"a..b/c.png", true},   {"", false},
        {"../secret.png", false},           {"a/../../b.png", false}, {"/etc/passwd", false},
        {"C:/x.png", false},                {"a\\b.png", false},      {"a/..", false},
    };
    for (const auto& [path, ok] : cases) EXPECT_EQ(landscape_safe_path(path), ok) << path;
}

// ---- the build, the assignment and the stacks' completion on a small root

void write_png(const fs::path& file, std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    // An ofstream does not create folders, so without this the write would fail silently.
    fs::create_directories(file.parent_path());
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), px.begin(), px.end());
    const auto bytes = whorl::gfx::encode_png(w, h, rgba);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the app loads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

fs::path make_root() {
    // The process id keeps runs at the same time apart; a directory left behind under the same id
    // is cleared first.
    const fs::path root = fs::temp_directory_path() / fmt::format("gs_landscape_{}", ::getpid());
    fs::remove_all(root);
    fs::create_directories(root / "recovered/maps");
    // A stack image holds its layers one above the other: 8 x 16 is two squares of 8 x 8, one for
    // each of the two textured layers below.
    write_png(root / "assets/land/base.png", 8, 16, {200, 100, 50, 255});
    write_png(root / "assets/land/normal.png", 8, 16, {128, 128, 255, 255});
    write_png(root / "assets/land/weights.png", 4, 4, {255, 0, 0, 0});
    // The rough stack names an image that is not written, so its load has to fail. Ground_B points
    // outside the assets, and Skipped has no weightmap.
    std::ofstream(root / "recovered/maps/L_Test-landscape.json") << R"({
        "stacks":{"base":"land/base.png","normal":"land/normal.png","rough":"land/missing.png"},
        "layers":[{"base":"grass"},{"color":[0.2,0.3,0.9]},{"base":"rock"}],
        "repeat_quads":4,
        "components":{"Ground_A":{"weightmaps":["land/weights.png"],"channels":[[0,0],[0,1],[0,2]],"scale_bias":[1,1,0,0]},
                      "Ground_B":{"weightmaps":["../outside.png"]},
                      "Skipped":{"weightmaps":[]}}})";
    std::ofstream(root / "recovered/maps/L_Broken-landscape.json") << "{ not json";
    return root;
}

// Notes each failed check and goes on, so one run reports them together. The caller has to set the
// data root first: only the assets folder is given to the app here, while the maps' JSON files lie
// beside it under recovered/maps.
std::string run_build(const fs::path& root) {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    whorl::App app;
    whorl::AssetServerPlugin ap;
    ap.root = root / "assets";
    app.add_plugins(ap);
    whorl::init_images(app);
    app.add_plugins(&landscape_plugin);
    auto& w = app.world();
    w.spawn(LandscapeLevel{"L_Broken"});
    w.spawn(LandscapeLevel{"L_Missing"});
    // Spawned one update before the L_Test level, so its name is seen while no material exists for
    // it yet.
    const auto early = w.spawn(whorl::gfx::GltfMeshName{"Ground_A"});
    app.update();
    expect(w.resource<Landscapes>().materials.empty(), "a broken or missing file builds nothing");
    w.spawn(LandscapeLevel{"L_Test"});
    app.update();
    const auto& land = w.resource<Landscapes>();
    expect(land.materials.size() == 2, fmt::format("two usable components ({})", land.materials.size()));
    expect(!w.has<whorl::gfx::MeshExtendedMaterial>(early), "a mesh named before its map's materials is not revisited");
    const auto* mats = w.get_resource<whorl::Assets<whorl::gfx::ExtendedMaterial>>();
    const auto it = land.materials.find("Ground_A");
    // Stays null when the build produced nothing; the later blocks test it, so such a failure is
    // reported and not dereferenced.
    const whorl::gfx::ExtendedMaterial* m = mats && it != land.materials.end() ? mats->get(it->second) : nullptr;
    expect(m != nullptr, "Ground_A has a material");
    if (m) {
        // Both vectors follow the slots. The channels come from the component's three pairs, the
        // fourth slot having none; the stack rows come from grass as row 0, the colour as -1 and
        // rock as row 1.
        expect(m->iparams[0] == glm::ivec4(0, 1, 2, -1), "channels");
        expect(m->iparams[1] == glm::ivec4(0, -1, 1, -1), "stack layers");
        expect(m->params[1] == glm::vec4(0.2f, 0.3f, 0.9f, 0.25f), "colour and 1 / repeat");
        expect(m->base.perceptual_roughness == 0.9f && m->base.reflectance == 0.3f, "the base material");
        expect(m->textures.size() == 4 && m->textures[0].first == "base_tex" && m->textures[3].first == "weight_tex",
               "four bindings");
    }
    // The mesh swap, and a name that is no component keeping its material.
    auto& smats = whorl::detail::assets_in<whorl::gfx::StandardMaterial>(w);
    const auto standard = smats.add(whorl::gfx::StandardMaterial{});
    // Same name as the early mesh, but spawned once the materials exist, so this one is swapped.
    const auto ground = w.spawn(whorl::gfx::GltfMeshName{"Ground_A"}, whorl::gfx::MeshMaterial3d{standard});
    const auto wall = w.spawn(whorl::gfx::GltfMeshName{"Wall"}, whorl::gfx::MeshMaterial3d{standard});
    // Each frame waits for the image loads it started: a frame count bound by
    // the wall clock would fail on a loaded machine.
    for (int i = 0; i < 200 && !w.resource<Landscapes>().pending.empty(); ++i) testing::update_after_loads(app);
    // The weightmap is a plain image load beside the stacks: it may finish
    // during the last wait and be taken in by the frame after.
    const auto weightmap = [&]() -> const whorl::Texture* {
        // The collection is asked anew on each call, as the image appears only once its load has
        // been taken in.
        const auto* images = w.get_resource<whorl::Assets<whorl::Texture>>();
        return m && images ? images->get(m->textures[3].second) : nullptr;
    };
    // The count is only an upper bound: if the image never arrives the loop ends and the check on
    // it further down reports that.
    for (int i = 0; i < 200 && m && weightmap() == nullptr; ++i) testing::update_after_loads(app);
    expect(!w.has<whorl::gfx::MeshMaterial3d>(ground) && w.has<whorl::gfx::MeshExtendedMaterial>(ground),
           "a component mesh gets the landscape material");
    expect(w.has<whorl::gfx::MeshMaterial3d>(wall) && !w.has<whorl::gfx::MeshExtendedMaterial>(wall),
           "another name keeps its standard material");
    // A failed stack has to leave the pending list as well, or the list would never empty and the
    // wait above would run to its bound.
    expect(w.resource<Landscapes>().pending.empty(), "stacks finish, the missing one is dropped");
    if (m) {
        const auto* images = w.get_resource<whorl::Assets<whorl::Texture>>();
        const whorl::Texture* base = images ? images->get(m->textures[0].second) : nullptr;
        expect(base != nullptr, "the base stack loaded");
        if (base) {
            // The 8 x 16 image is cut into two layers, and the levels are counted from one layer's
            // size: 8, 4, 2, 1 makes four.
            expect(base->layers == 2 && base->height == 8 && base->array, "two rows of 8 x 8");
            expect(base->mip_levels == 4, fmt::format("8 x 8 has 4 levels ({})", base->mip_levels));
            expect(base->srgb, "the base stack is sRGB");
            whorl::ImageSampler stack;  // trilinear and repeating over every level, anisotropy up to 8
            stack.anisotropy = 8;
            expect(base->sampler == stack, "the stacks' sampler");
        }
        const whorl::Texture* weights = weightmap();
        expect(weights != nullptr, "the weightmap loaded");
        if (weights) {
            whorl::ImageSampler clamped;  // trilinear, clamped at the edges, no anisotropy
            clamped.address_u = clamped.address_v = clamped.address_w = whorl::ImageAddress::ClampToEdge;
            expect(weights->sampler == clamped, "the weightmap's sampler");
            // Weights are amounts of paint, not colours, so an sRGB decode would shift the blend.
            expect(!weights->srgb, "the weightmap is linear");
            expect(weights->mip_levels == 3, fmt::format("the 4 x 4 weightmap has 3 levels ({})", weights->mip_levels));
        }
        const whorl::Texture* normal = images ? images->get(m->textures[1].second) : nullptr;
        expect(normal != nullptr && !normal->srgb, "the normal stack is linear");
        // A load that was started and failed still leaves a handle in the material, unlike the
        // refused path of Ground_B below, whose handle is null.
        expect(m->textures[2].second.is_null() == false, "the missing rough stack has a handle (it fails)");
    }
    const auto itb = land.materials.find("Ground_B");
    const auto* mb = mats && itb != land.materials.end() ? mats->get(itb->second) : nullptr;
    expect(mb != nullptr && mb->textures[3].second.is_null(), "a weightmap outside the assets is not loaded");
    // The same map built again: its components' materials are replaced.
    if (it != land.materials.end()) {
        // Copied before the rebuild, because the map entry the iterator points to is about to be
        // replaced.
        const auto before = it->second;
        w.spawn(LandscapeLevel{"L_Test"});
        app.update();
        const auto& again = w.resource<Landscapes>().materials;
        // The size staying at 2 shows that the entries are replaced under their names and not
        // added beside the old ones.
        expect(again.size() == 2 && again.at("Ground_A") != before, "a rebuilt map replaces its materials");
    }
    return failures;
}

TEST(Landscape, BuildAssignAndFinishOnASmallRoot) {
    child_run::expect_no_failures([] {
        // The order matters: the files have to exist and the data root has to point at them before
        // the app starts, and the directory is removed only after run_build has returned and its
        // app is gone.
        const fs::path root = make_root();
        child_run::use_data_root(root);
        const std::string failures = run_build(root);
        fs::remove_all(root);
        return failures;
    });
}

}  // namespace
}  // namespace gs_client
