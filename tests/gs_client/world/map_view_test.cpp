/*
 * Checks how a level's prepared data becomes view entities: light records, data file lookup, the
 * camera's sky, cell streaming and the removal of HLOD proxies. The tests call the map_view
 * functions directly on small hand-made worlds, so the state a running frame would supply, such as
 * the camera's place, is set by hand. Streaming is a state machine held in MapCell: repeated calls
 * of map_view_stream_cells move a cell on from its present state, and StreamBacklog counts the
 * loaded cells left waiting. The last test builds a data root of its own and therefore runs in a
 * child process.
 */
#include "gs_client/world/map_view.hpp"

#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/json_document.hpp"
#include "whorl/app.hpp"
#include "whorl/transform.hpp"
#include "whorl/name.hpp"
#include "gs_client/client_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data_root/data_root.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/dungeon_defs.hpp"
#include "support/child_run.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <cmath>

using namespace gs_client;

namespace {

// The result is dereferenced without a check, so the text passed in must be well-formed JSON.
nlohmann::json parse(std::string_view text) { return *whorl::json::parse_document(text); }

TEST(MapView, UsableLightsAndCellLights) {
    // Three of the five are usable. An intensity of 0 drops a light, a missing intensity does not,
    // and the last record goes because of its HLOD actor: 5 - 1 - 1 = 3.
    const auto lights = parse(R"([{"pos":[0,0,0],"Intensity":3},{"pos":[0,0,0],"Intensity":0},
        {"pos":[0,0,0],"Intensity":5},{"pos":[0,0,0]},{"pos":[1,2,3],"actor":"WorldPartitionHLOD"}])")
                            .get<std::vector<nlohmann::json>>();
    EXPECT_EQ(map_view_usable_lights(lights).size(), 3u);
    // Several bad values sit in one record: each is replaced on its own and the light is still
    // returned. The position comes back unscaled, just as the file gives it; metres appear only
    // when the level is built.
    const auto l = map_view_read_light(parse(R"({"pos":[100,200,300],"color":[255,300,"x"],"AttenuationRadius":-5})"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->position, glm::vec3(100, 200, 300));
    EXPECT_EQ(l->color, glm::vec4(1.0f));  // above 255 clamps, a text counts as 255
    EXPECT_EQ(l->range, 10.0f);            // not above 0: 10 m
    EXPECT_EQ(l->intensity, 1.0f);
    // A position short of a coordinate has no fallback, unlike the color or the radius, so there
    // is no light at all.
    EXPECT_FALSE(map_view_read_light(parse(R"({"pos":[1,2]})")));
}

TEST(MapView, BoxDistanceIsZeroInsideAndPathsOutsideTheRootReadAsMissing) {
    EXPECT_EQ(box_distance({1, 1, 1}, {0, 0, 0}, {2, 2, 2}), 0.0f);
    // Only x lies outside the box, so the distance is 5 - 2 = 3 and the other axes add nothing.
    EXPECT_FLOAT_EQ(box_distance({5, 1, 1}, {0, 0, 0}, {2, 2, 2}), 3.0f);
    EXPECT_TRUE(data_json_values("../etc/passwd").empty());
}

// Every reader of a prepared file asks first: only a regular file counts, so
// a folder in a file's place reads as missing rather than as unreadable.
TEST(MapView, DataFilesAreRegularFilesUnderTheRoot) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::string name = "data_file_if_exists_" + std::to_string(::getpid());
    const fs::path root = fs::path(::testing::TempDir()) / name;
    fs::remove_all(root);
    // Makes a folder whose name ends in .json, and on the way the recovered folder that the next
    // line writes into.
    fs::create_directories(root / "recovered" / "folder.json");
    std::ofstream(root / "recovered" / "file.json") << "[]";
    data_root::FolderIndex index;
    const gs_sim::AssetRoot data{root, &index};
    // This path climbs out of the root and comes back to file.json, which does exist. It must be
    // refused for its form alone; a test for existence would accept it.
    const std::string outside = "../" + name + "/recovered/file.json";
    const std::pair<const char*, bool> cases[] = {{"recovered/file.json", true},
                                                  {"recovered/folder.json", false},
                                                  {"recovered/missing.json", false},
                                                  {outside.c_str(), false}};
    for (auto [path, found] : cases) {
        const auto p = data_file_if_exists(data, path);
        EXPECT_EQ(p.has_value(), found) << path;
        if (p) {
            // Both sides are made canonical because the same file may be spelled differently, for
            // instance when the temporary folder is reached through a symbolic link.
            EXPECT_EQ(fs::canonical(*p), fs::canonical(root / path)) << path;
        }
    }
    fs::remove_all(root);
}

}  // namespace

namespace {

TEST(MapView, TheSkyComesAndGoesWithItsEntity) {
    whorl::World world;
    const auto cam = world.spawn(whorl::gfx::Camera3d{});
    MapSky sky;
    sky.fog = glm::vec4(0.06f, 0.12f, 0.03f, 0.8f);
    sky.fog_start = 30.0f;
    const auto e = world.spawn(sky);
    // Ambient light and fog are put on the camera entity, not on the sky's own, which is why the
    // checks below ask cam.
    map_view_sky(world);
    ASSERT_TRUE(world.has<whorl::gfx::AmbientLight>(cam));
    const auto* fog = world.get<whorl::gfx::DistanceFog>(cam);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->start, 30.0f);
    // No end is set above, so the 210 comes from the sky's defaults or from map_view_sky.
    EXPECT_EQ(fog->end, 210.0f);
    world.despawn(e);
    // With the sky entity gone, the next call has to take back what the earlier one added; nothing
    // is removed at the despawn itself.
    map_view_sky(world);
    EXPECT_FALSE(world.has<whorl::gfx::AmbientLight>(cam));
    EXPECT_FALSE(world.has<whorl::gfx::DistanceFog>(cam));
    MapSky clear;
    world.spawn(clear);
    // The fog was already removed above, so one is put back by hand. Without it the last check
    // would pass even if map_view_sky left an existing fog alone.
    world.insert(cam, whorl::gfx::DistanceFog{});
    map_view_sky(world);
    EXPECT_TRUE(world.has<whorl::gfx::AmbientLight>(cam));
    EXPECT_FALSE(world.has<whorl::gfx::DistanceFog>(cam));  // a sky without fog removes it
}

}  // namespace

namespace {

TEST(MapView, PlacedCellsKeepTheirStateInTheBandAndFailedOnesAreRetriedOnceLeftBehind) {
    whorl::App app;
    app.add_plugins(whorl::AssetServerPlugin{});
    auto& world = app.world();
    world.init_resource<StreamBacklog>();
    const auto cam = world.spawn(whorl::gfx::Camera3d{}, whorl::GlobalTransform{});
    // Writes the translation column of the global matrix directly, because no transform
    // propagation runs in this test. The cells' boxes are single points at the origin, so x is
    // also the distance to them.
    auto at = [&](float x) { world.get_mut<whorl::GlobalTransform>(cam)->matrix[3] = glm::vec4(x, 0, 0, 1); };
    MapCell placed;
    placed.box_min = placed.box_max = glm::vec3(0.0f);
    placed.instance = world.spawn(whorl::Transform{});
    placed.state = CellState::Placed;
    // The entity is copied out now, since the cell is expected to give up its instance when it is
    // unplaced and the test must still be able to ask whether that entity lives.
    const auto instance = *placed.instance;
    const auto a = world.spawn(placed);
    MapCell failed;
    failed.box_min = failed.box_max = glm::vec3(0.0f);
    failed.state = CellState::Failed;
    const auto b = world.spawn(failed);
    MapCell resident = placed;
    // The copy of placed also copied its instance. The resident cell needs one of its own, or
    // releasing the first cell would despawn the body of both.
    resident.instance = world.spawn(whorl::Transform{});
    resident.resident = true;
    const auto r = world.spawn(resident);
    at(100.0f);
    // At 100 nothing changes: a placed cell keeps its body and a failed one is not tried again
    // while the camera is still this near.
    map_view_stream_cells(world);
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Placed);
    EXPECT_EQ(world.get<MapCell>(b)->state, CellState::Failed);
    at(121.0f);
    // At 121 both have been left behind. The placed cell loses its instance, and the failed one
    // returns to Unplaced, from where it can be requested again on the next approach.
    map_view_stream_cells(world);
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Unplaced);
    EXPECT_FALSE(world.is_alive(instance));
    EXPECT_EQ(world.get<MapCell>(b)->state, CellState::Unplaced);
    EXPECT_EQ(world.get<MapCell>(r)->state, CellState::Placed);  // an always-loaded cell stays at any distance
    at(100.0f);
    // The distance is the same as in the first call but the outcome differs, because the state
    // decides: between the loading and the release distance a placed cell stays placed and an
    // unplaced one stays unplaced. The gap stops a camera hovering near one limit from loading and
    // dropping a cell over and over.
    map_view_stream_cells(world);  // back in the band: still unplaced, nothing asked for
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Unplaced);
    EXPECT_EQ(world.resource<StreamBacklog>().cells, 0u);
}

}  // namespace

namespace {

TEST(MapView, ProxyRootsAreDroppedBelowAMapSceneButNotInsideCells) {
    gs_client::testing::LogLines log;
    whorl::World w;
    // Spawns a named entity, below parent if one is given and as a root otherwise.
    auto named = [&](std::string name, std::optional<whorl::Entity> parent) {
        auto e = w.spawn(whorl::EntityName{std::move(name)});
        if (parent) w.set_parent(e, *parent);
        return e;
    };
    // The scene entity's own name is never tested.
    const auto scene = named("InstancedStaticMeshComponent_Scene", std::nullopt);
    const auto proxy = named("InstancedStaticMeshComponent_0", scene);
    const auto under_proxy = named("Mesh", proxy);
    // The first 19 characters give "InstancedStaticMesh", which lacks the rest of the proxy
    // prefix. The entity stays, and the search must go on below it to find deep_proxy.
    const auto short_name = named(std::string("InstancedStaticMeshComponent").substr(0, 19), scene);
    const auto deep_proxy = named("InstancedStaticMeshComponent_12", short_name);
    const auto exact = named("InstancedStaticMeshComponent", scene);  // 28 characters
    const auto cell = named("Cell", scene);
    w.insert(cell, gs_client::MapCell{});
    // The name matches, but the parent carries MapCell, and the search does not go down into
    // cells.
    const auto in_cell = named("InstancedStaticMeshComponent_7", cell);
    // The three are proxy, deep_proxy and exact. The child under_proxy dies with its parent and is
    // not counted, as only the roots of the removed subtrees are.
    EXPECT_EQ(gs_client::map_view_drop_hlod_proxies(w, scene), 3u);
    EXPECT_TRUE(w.is_alive(scene));
    EXPECT_FALSE(w.is_alive(proxy));
    EXPECT_FALSE(w.is_alive(under_proxy));
    EXPECT_TRUE(w.is_alive(short_name));
    EXPECT_FALSE(w.is_alive(deep_proxy));
    EXPECT_FALSE(w.is_alive(exact));
    EXPECT_TRUE(w.is_alive(in_cell));
    EXPECT_EQ(log.matching("map scene: dropped 3 HLOD proxy roots").size(), 1u);
    // A scene without proxies still writes its log line, with a count of 0.
    EXPECT_EQ(gs_client::map_view_drop_hlod_proxies(w, named("Empty", std::nullopt)), 0u);
    EXPECT_EQ(log.matching("map scene: dropped 0 HLOD proxy roots").size(), 1u);
}

}  // namespace

namespace {

// Placement is nearest first within 3000 nodes a frame, the first cell always:
// of three loaded cells of 2500, 400 and 200 nodes the first two are placed
// (2900), the third (3100) a frame later.
TEST(MapView, LoadedCellsArePlacedNearestFirstWithinTheNodeBudget) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    const std::string scene =
        "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/Dungeon/L_Dungeon_Official_01_MaterialShowcase.gltf";
    if (!fs::exists(demo / "assets" / scene)) GTEST_SKIP() << "no demo root built";
    whorl::App app;
    whorl::AssetServerPlugin assets;
    assets.root = demo / "assets";
    app.add_plugins(assets);
    whorl::init_images(app);
    app.add_plugins(whorl::TransformPlugin{});
    app.add_plugins(whorl::gfx::GltfPlugin{});
    auto& world = app.world();
    world.init_resource<StreamBacklog>();
    // The camera stands at the origin, so a cell's x below is its distance.
    world.spawn(whorl::gfx::Camera3d{}, whorl::GlobalTransform{});
    // All the cells name the same scene, so one finished load makes all three ready together. The
    // node count is simply declared here and need not match the scene; it is what the budget adds
    // up.
    auto cell = [&](std::uint64_t nodes, float x) {
        MapCell c;
        c.scene = scene;
        c.nodes = nodes;
        c.box_min = c.box_max = glm::vec3(x, 0.0f, 0.0f);
        return world.spawn(c);
    };
    // Spawned farthest first: the order of placement is the distance's.
    const auto third = cell(200, 30.0f), second = cell(400, 20.0f), first = cell(2500, 10.0f);
    auto state = [&](whorl::Entity e) { return world.get<MapCell>(e)->state; };
    // The first call only requests the scenes. Placing has to wait for a later call, once the load
    // is done.
    map_view_stream_cells(world);
    ASSERT_EQ(state(first), CellState::Requested);
    const auto id = world.get<MapCell>(first)->scene_handle.id().untyped();
    // Each round lets the loader finish its work and then runs a frame, as dependencies may
    // surface only after an update. The limit of 100 rounds turns a load that never ends into a
    // failed assertion below instead of a hang.
    for (int i = 0; i < 100 && world.resource<whorl::AssetServer>().recursive_dependency_load_state(id) ==
                                   whorl::LoadState::Loading;
         ++i) {
        world.resource<whorl::AssetServer>().wait_idle();
        app.update();
    }
    ASSERT_EQ(world.resource<whorl::AssetServer>().recursive_dependency_load_state(id), whorl::LoadState::Loaded);
    map_view_stream_cells(world);
    EXPECT_EQ(state(first), CellState::Placed);
    EXPECT_EQ(state(second), CellState::Placed);
    EXPECT_EQ(state(third), CellState::Requested) << "3100 nodes would pass the budget";
    EXPECT_EQ(world.resource<StreamBacklog>().cells, 1u);
    // The budget starts afresh with each call, so the 200 nodes left over now fit.
    map_view_stream_cells(world);
    EXPECT_EQ(state(third), CellState::Placed);
    EXPECT_EQ(world.resource<StreamBacklog>().cells, 0u);
}

// The settings' light budget keeps the map's first lights when all are as
// far away: brightest first, and among equal intensities the file's order.
TEST(MapView, LightsComeBrightestFirstAndEqualOnesInTheFilesOrder) {
    // The body runs in a child process and returns its complaint as text; an empty string means
    // success.
    child_run::expect_no_failures([] {
        namespace fs = std::filesystem;
        const child_run::Scratch root("map_view_lights");
        const std::string level = gs_sim::level_name_alias("L_LightOrder");
        const fs::path scene = root.path / "assets/maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes" /
                               std::string(gs_sim::level_family_name(level)) / (level + ".gltf");
        fs::create_directories(scene.parent_path());
        std::ofstream(scene) << "{}";
        fs::create_directories(root.path / "recovered/maps");
        // Forty lights at x = 0..39 m, intensities 1, 2, 3 in turn.
        nlohmann::json lights = nlohmann::json::array();
        // Positions are in centimetres, so light i ends up at x = i metres and its x identifies it
        // later. Intensity follows i % 3: light 0 has 1, light 1 has 2, light 2 has 3, light 3 has
        // 1 again.
        for (int i = 0; i < 40; ++i) lights.push_back({{"pos", {i * 100, 0, 0}}, {"Intensity", 1 + i % 3}});
        std::ofstream(root.path / "recovered/maps" / (level + "-lights.json")) << lights.dump();
        child_run::use_data_root(root.path);
        whorl::World world;
        world.insert_resource(whorl::AssetServer{});
        const auto out = map_view_build_level(world, level, glm::vec3(0.0f));
        std::vector<int> order, want;
        // Builds the expected order: 2, 5, ... 38 with intensity 3, then 1, 4, ... 37, then 0, 3,
        // ... 39. Within a group the indices rise, which is the file's order.
        for (int k = 3; k >= 1; --k)
            for (int i = 0; i < 40; ++i)
                if (1 + i % 3 == k) want.push_back(i);
        // Goes through the returned entities in their order, skipping those that are not point
        // lights. Rounding absorbs the error of the scaling to metres, so x gives back the index.
        for (const auto e : out)
            if (world.has<whorl::gfx::PointLight>(e))
                order.push_back(static_cast<int>(std::lround(world.get<whorl::Transform>(e)->translation.x)));
        return order == want ? std::string() : fmt::format("lights in the order {}", fmt::join(order, " "));
    });
}

}  // namespace
