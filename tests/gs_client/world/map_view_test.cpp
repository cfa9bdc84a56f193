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

using namespace gs_client;

namespace {

nlohmann::json parse(std::string_view text) { return *whorl::json::parse_document(text); }

TEST(MapView, UsableLightsAndCellLights) {
    const auto lights = parse(R"([{"pos":[0,0,0],"Intensity":3},{"pos":[0,0,0],"Intensity":0},
        {"pos":[0,0,0],"Intensity":5},{"pos":[0,0,0]},{"pos":[1,2,3],"actor":"WorldPartitionHLOD"}])")
                            .get<std::vector<nlohmann::json>>();
    EXPECT_EQ(map_view_usable_lights(lights).size(), 3u);
    const auto l = map_view_read_light(parse(R"({"pos":[100,200,300],"color":[255,300,"x"],"AttenuationRadius":-5})"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->position, glm::vec3(100, 200, 300));
    EXPECT_EQ(l->color, glm::vec4(1.0f));  // above 255 clamps, a text counts as 255
    EXPECT_EQ(l->range, 10.0f);            // not above 0: 10 m
    EXPECT_EQ(l->intensity, 1.0f);
    EXPECT_FALSE(map_view_read_light(parse(R"({"pos":[1,2]})")));
}

TEST(MapView, BoxDistanceIsZeroInsideAndPathsOutsideTheRootReadAsMissing) {
    EXPECT_EQ(box_distance({1, 1, 1}, {0, 0, 0}, {2, 2, 2}), 0.0f);
    EXPECT_FLOAT_EQ(box_distance({5, 1, 1}, {0, 0, 0}, {2, 2, 2}), 3.0f);
    EXPECT_TRUE(data_json_values("../etc/passwd").empty());
}

// Every reader of a prepared file asks first: only a regular file counts, so
// a folder in a file's place reads as missing rather than as unreadable.
TEST(MapView, DataFilesAreRegularFilesUnderTheRoot) {
    namespace fs = std::filesystem;
    const std::string name = "data_file_if_exists_" + std::to_string(::getpid());
    const fs::path root = fs::path(::testing::TempDir()) / name;
    fs::remove_all(root);
    fs::create_directories(root / "recovered" / "folder.json");
    std::ofstream(root / "recovered" / "file.json") << "[]";
    data_root::FolderIndex index;
    const gs_sim::AssetRoot data{root, &index};
    const std::string outside = "../" + name + "/recovered/file.json";
    const std::pair<const char*, bool> cases[] = {{"recovered/file.json", true},
                                                  {"recovered/folder.json", false},
                                                  {"recovered/missing.json", false},
                                                  {outside.c_str(), false}};
    for (auto [path, found] : cases) {
        const auto p = data_file_if_exists(data, path);
        EXPECT_EQ(p.has_value(), found) << path;
        if (p) {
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
    map_view_sky(world);
    ASSERT_TRUE(world.has<whorl::gfx::AmbientLight>(cam));
    const auto* fog = world.get<whorl::gfx::DistanceFog>(cam);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->start, 30.0f);
    EXPECT_EQ(fog->end, 210.0f);
    world.despawn(e);
    map_view_sky(world);
    EXPECT_FALSE(world.has<whorl::gfx::AmbientLight>(cam));
    EXPECT_FALSE(world.has<whorl::gfx::DistanceFog>(cam));
    MapSky clear;
    world.spawn(clear);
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
    auto at = [&](float x) { world.get_mut<whorl::GlobalTransform>(cam)->matrix[3] = glm::vec4(x, 0, 0, 1); };
    MapCell placed;
    placed.box_min = placed.box_max = glm::vec3(0.0f);
    placed.instance = world.spawn(whorl::Transform{});
    placed.state = CellState::Placed;
    const auto instance = *placed.instance;
    const auto a = world.spawn(placed);
    MapCell failed;
    failed.box_min = failed.box_max = glm::vec3(0.0f);
    failed.state = CellState::Failed;
    const auto b = world.spawn(failed);
    MapCell resident = placed;
    resident.instance = world.spawn(whorl::Transform{});
    resident.resident = true;
    const auto r = world.spawn(resident);
    at(100.0f);
    map_view_stream_cells(world);
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Placed);
    EXPECT_EQ(world.get<MapCell>(b)->state, CellState::Failed);
    at(121.0f);
    map_view_stream_cells(world);
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Unplaced);
    EXPECT_FALSE(world.is_alive(instance));
    EXPECT_EQ(world.get<MapCell>(b)->state, CellState::Unplaced);
    EXPECT_EQ(world.get<MapCell>(r)->state, CellState::Placed);  // an always-loaded cell stays at any distance
    at(100.0f);
    map_view_stream_cells(world);  // back in the band: still unplaced, nothing asked for
    EXPECT_EQ(world.get<MapCell>(a)->state, CellState::Unplaced);
    EXPECT_EQ(world.resource<StreamBacklog>().cells, 0u);
}

}  // namespace

namespace {

TEST(MapView, ProxyRootsAreDroppedBelowAMapSceneButNotInsideCells) {
    gs_client::testing::LogLines log;
    whorl::World w;
    auto named = [&](std::string name, std::optional<whorl::Entity> parent) {
        auto e = w.spawn(whorl::EntityName{std::move(name)});
        if (parent) w.set_parent(e, *parent);
        return e;
    };
    // The scene entity's own name is never tested.
    const auto scene = named("InstancedStaticMeshComponent_Scene", std::nullopt);
    const auto proxy = named("InstancedStaticMeshComponent_0", scene);
    const auto under_proxy = named("Mesh", proxy);
    const auto short_name = named(std::string("InstancedStaticMeshComponent").substr(0, 19), scene);
    const auto deep_proxy = named("InstancedStaticMeshComponent_12", short_name);
    const auto exact = named("InstancedStaticMeshComponent", scene);  // 28 characters
    const auto cell = named("Cell", scene);
    w.insert(cell, gs_client::MapCell{});
    const auto in_cell = named("InstancedStaticMeshComponent_7", cell);
    EXPECT_EQ(gs_client::map_view_drop_hlod_proxies(w, scene), 3u);
    EXPECT_TRUE(w.is_alive(scene));
    EXPECT_FALSE(w.is_alive(proxy));
    EXPECT_FALSE(w.is_alive(under_proxy));
    EXPECT_TRUE(w.is_alive(short_name));
    EXPECT_FALSE(w.is_alive(deep_proxy));
    EXPECT_FALSE(w.is_alive(exact));
    EXPECT_TRUE(w.is_alive(in_cell));
    EXPECT_EQ(log.matching("map scene: dropped 3 HLOD proxy roots").size(), 1u);
    EXPECT_EQ(gs_client::map_view_drop_hlod_proxies(w, named("Empty", std::nullopt)), 0u);
    EXPECT_EQ(log.matching("map scene: dropped 0 HLOD proxy roots").size(), 1u);
}

}  // namespace
