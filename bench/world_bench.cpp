// Costs of the world views' steady frame (processor time): the map's cell
// streaming over 2,000 cells that are all settled (placed near the camera or
// left far away), the interaction prompt's search over 500 objects, and the
// floor visibility of 5,000 entities on two floors.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/landscape.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "data_root/data_root.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/gltf_write.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;

// A data root of its own, set before anything resolves one: a level whose
// cells file lists 400 cells and whose lights file holds 2,000 lights.
struct BenchRoot {
    std::filesystem::path root;
    // Writes all files the benchmarks read and then points the data variable at them. The streams
    // for cells and lights stay open until the constructor ends, so the files are complete only
    // once it has returned.
    BenchRoot() {
        root = std::filesystem::temp_directory_path() / fmt::format("gs_world_bench_{}", ::getpid());
        // The same string names the folder and begins each cell's scene path, so the two cannot
        // drift apart.
        const std::string scenes = "maps/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/Scenes/Dungeon/";
        std::filesystem::create_directories(root / "assets" / scenes);
        std::filesystem::create_directories(root / "recovered/maps");
        // Stubs with an empty JSON object; all 400 cells name the one cell.gltf.
        std::ofstream(root / "assets" / scenes / "L_Dungeon_Official_01.gltf") << "{}";
        std::ofstream(root / "assets" / scenes / "cell.gltf") << "{}";
        std::ofstream cells(root / "recovered/maps/L_Dungeon_Official_01-cells.json");
        cells << "[";
        // Lays the cells on a 20 x 20 grid. The boxes are in metres with y up, the lights in
        // hundredths with z up. Cell 21 spans 20 to 40 on both ground axes and its light is at
        // 3000, 3000, the middle of the box.
        for (int i = 0; i < 400; ++i)
            cells << (i ? "," : "")
                  << fmt::format(R"({{"scene":"{}cell.gltf","min":[{},0,{}],"max":[{},5,{}],"nodes":500,)"
                                 R"("lights":[{{"pos":[{},{},250],"Intensity":2,"AttenuationRadius":800}}]}})",
                                 scenes, (i % 20) * 20, (i / 20) * 20, (i % 20) * 20 + 20, (i / 20) * 20 + 20,
                                 (i % 20) * 2000 + 1000, (i / 20) * 2000 + 1000);
        cells << "]";
        std::ofstream lights(root / "recovered/maps/L_Dungeon_Official_01-lights.json");
        lights << "[";
        // A grid of 50 x 40 lights, 300 apart, with intensities running from 1 to 7 and round
        // again.
        for (int i = 0; i < 2000; ++i)
            lights << (i ? "," : "")
                   << fmt::format(R"({{"pos":[{},{},300],"color":[255,200,150],"Intensity":{},"AttenuationRadius":1200}})",
                                  (i % 50) * 300, (i / 50) * 300, 1 + i % 7);
        lights << "]";
        // A cell scene of 500 nodes, one small box each.
        whorl::gfx::GltfWriter gw;
        whorl::gfx::GltfWriter::MaterialDesc md;
        const int mat = gw.add_material(md);
        // One mesh is shared by all 500 nodes, so the scene is heavy in nodes and light in
        // geometry.
        const int mesh = gw.add_mesh("Box", {{whorl::gfx::cuboid(glm::vec3(0.1f)), mat}});
        std::vector<int> nodes;
        // Nodes stand on a 25 x 20 grid one unit apart; node 27 is at x = 2, z = 1.
        for (int i = 0; i < 500; ++i)
            nodes.push_back(gw.add_node({.name = fmt::format("N{}", i),
                                         .translation = {static_cast<float>(i % 25), 0.0f, static_cast<float>(i / 25)},
                                         .mesh = mesh}));
        gw.add_scene(nodes, "Cell");
        const auto glb = gw.glb();
        std::filesystem::create_directories(root / "assets/bench");
        // The temporary stream closes at the end of the statement, so the file is fully written
        // before the variable is set.
        std::ofstream(root / "assets/bench/cell500.glb", std::ios::binary)
            .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
        ::setenv(data_root::kDataEnvVar, root.c_str(), 1);
    }
    ~BenchRoot() {
        std::error_code ec;
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the program.
        std::filesystem::remove_all(root, ec);
    }
};
// A global, so it is built before main and the variable is set before any benchmark body runs. Its
// destructor removes the folder at normal exit.
const BenchRoot kBenchRoot;

// The fourth column of a glm matrix holds the translation; the rest stays as GlobalTransform sets
// it by default.
whorl::GlobalTransform at_point(glm::vec3 p) {
    whorl::GlobalTransform t;
    t.matrix[3] = glm::vec4(p, 1.0f);
    return t;
}

// A client world in its settled state. The constructor fills it and runs one frame, and later
// calls of frame repeat the same three view functions on it.
struct Scene {
    whorl::App app;
    Scene() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        GameDataLoaders l = GameDataLoaders::real();
        l.client_build = [] { return ClientBuild{}; };
        // The loaders and the blocking flag go in after the plugins and before the first update,
        // so that this update already sees them.
        app.insert_resource(l);
        app.insert_resource(BlockingDataLoad{true});
        app.update();
        auto& w = app.world();
        w.spawn(whorl::gfx::Camera3d{}, at_point({0.0f, 1.7f, 0.0f}));
        // Cells of 20 m on a 50 x 40 grid: those within the band placed, the rest far and unplaced.
        for (int i = 0; i < 2000; ++i) {
            MapCell cell;
            cell.scene = "cells/bench_" + std::to_string(i) + ".gltf";
            const glm::vec3 lo{static_cast<float>(i % 50) * 2000.0f, static_cast<float>(i / 50) * 2000.0f, 0.0f};
            cell.box_min = lo;
            cell.box_max = lo + glm::vec3(2000.0f, 2000.0f, 500.0f);
            // The test is strict. Along the x axis cell 3 begins at 6000 and counts as placed,
            // while cell 4 begins at 8000 and does not. Cells given the wrong state here would
            // make the frames stream instead of rest.
            cell.state = box_distance(glm::vec3(0.0f), cell.box_min, cell.box_max) < 8000.0f ? CellState::Placed
                                                                                            : CellState::Unplaced;
            w.spawn(cell);
        }
        // The player and 500 chests around it, none faced within reach.
        auto& index = w.resource_mut<gs_sim::SimIndex>();
        auto player = w.spawn(gs_sim::SimId{1}, gs_sim::Kind::Player, whorl::physics::Position{{0.0f, 0.0f, 90.0f}});
        index.insert(gs_sim::SimId{1}, player);
        // The player must be both in the index and named as the local player, or the prompt's
        // search has nobody to search around.
        w.resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
        for (std::uint64_t i = 0; i < 500; ++i) {
            // Ids 100 to 599 stay clear of the player's id 1.
            const gs_sim::SimId id{100 + i};
            // Chests fill a grid of 25 x 20 with a spacing of 300, from x = -500 down to -7700.
            // The nearest is 500 away from the player.
            auto e = w.spawn(id, gs_sim::Kind::Chest,
                             whorl::physics::Position{{-500.0f - static_cast<float>(i % 25) * 300.0f,
                                                       static_cast<float>(i / 25) * 300.0f, 0.0f}});
            w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        }
        // Floors alternate, which gives 2,500 entities on each.
        for (int i = 0; i < 5000; ++i)
            w.spawn(OnFloor{static_cast<std::uint32_t>(i % 2)}, whorl::Transform{}, whorl::Visibility::Inherited);
        // The first frame may do work that happens only once; doing it here keeps it out of the
        // timing.
        frame();
    }
    // Calls the view functions directly, so the cost of the app's schedule and of its other
    // systems is not part of the figure.
    void frame() {
        auto& w = app.world();
        map_view_stream_cells(w);
        items_view_interact_prompt(w);
        dungeon_view_floor_visibility(w);
    }
};

void BM_WorldViewsSteadyFrame(benchmark::State& state) {
    Scene s;
    for (auto _ : state) s.frame();
}
// Process time counts the work of all threads, not just the one that runs the loop.
BENCHMARK(BM_WorldViewsSteadyFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A level build of 400 cells and 2,000 lights (the spawned entities are
// despawned outside the timing).
void BM_MapBuildLevel400Cells2000Lights(benchmark::State& state) {
    whorl::App app;
    whorl::AssetServerPlugin ap;
    ap.root = kBenchRoot.root / "assets";
    app.add_plugins(ap);
    auto& w = app.world();
    for (auto _ : state) {
        const auto built = map_view_build_level(w, "L_Dungeon_Official_01", glm::vec3(0.0f));
        state.PauseTiming();
        // The lights file alone accounts for 2,000 entities, so a smaller result than 2,001 means
        // that the level, or a large part of it, is missing.
        if (built.size() < 2001) state.SkipWithError("the level was not built");
        for (whorl::Entity e : built) w.despawn_recursive(e);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapBuildLevel400Cells2000Lights)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A frame that places six loaded cells of 500 nodes each (3,000 nodes, the
// streaming budget) and instantiates their scenes.
void BM_MapStreamPlace3000Nodes(benchmark::State& state) {
    whorl::App app;
    whorl::AssetServerPlugin ap;
    ap.root = kBenchRoot.root / "assets";
    app.add_plugins(ap);
    app.add_plugins(whorl::TransformPlugin{});
    app.add_plugins(whorl::gfx::GltfPlugin{});
    auto& w = app.world();
    // The client plugin is not added in this app, so the resource is created by hand.
    w.init_resource<StreamBacklog>();
    const auto scene = w.resource_mut<whorl::AssetServer>().load<whorl::gfx::Scene>("bench/cell500.glb#Scene0");
    // Loading advances with app.update, so the wait has to call it. After 2,000 rounds with a
    // pause of 1 ms each, at least two seconds, it gives up; a failed load also ends it, and the
    // check on placed cells then reports the problem.
    for (int i = 0; i < 2000; ++i) {
        app.update();
        const auto st = w.resource<whorl::AssetServer>().recursive_dependency_load_state(scene.id().untyped());
        if (st == whorl::LoadState::Loaded || st == whorl::LoadState::Failed) break;
        ::usleep(1000);
    }
    w.spawn(whorl::gfx::Camera3d{}, at_point({0.0f, 1.7f, 0.0f}));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<whorl::Entity> cells;
        // Fresh cells are needed on each pass, since a placed cell has no placing left to measure.
        // Six cells of 500 nodes make the 3,000 of the budget, and their boxes stand side by side
        // from x = 0 to 30.
        for (int i = 0; i < 6; ++i) {
            MapCell c;
            c.scene = "bench/cell500.glb";
            c.nodes = 500;
            c.box_min = glm::vec3(static_cast<float>(i) * 5.0f, 0.0f, 0.0f);
            c.box_max = c.box_min + glm::vec3(5.0f);
            cells.push_back(w.spawn(std::move(c), whorl::Transform{}, whorl::Visibility::Inherited));
        }
        state.ResumeTiming();
        map_view_stream_cells(w);
        // Runs in the same timed span as the streaming, so the figure holds both the choice of
        // cells and the creation of their nodes.
        whorl::gfx::spawn_scene_instances(w);
        state.PauseTiming();
        std::size_t placed = 0;
        for (whorl::Entity e : cells) {
            // The state must be read before the entity is despawned.
            if (w.get<MapCell>(e)->state == CellState::Placed) ++placed;
            w.despawn_recursive(e);
        }
        if (placed != 6) state.SkipWithError("the cells were not placed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MapStreamPlace3000Nodes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The landscape stacks' mip chains: four layers of 2048 x 2048 (a copy of the
// level-0 bytes per run is outside the timing), as a linear (normal or
// roughness) stack and as an sRGB (colour) one.
void BM_LandscapeMips2048x4(benchmark::State& state) {
    whorl::Texture src;
    src.width = src.height = 2048;
    src.layers = 4;
    // The benchmark's argument picks the kind: 0 is the linear stack, 1 the sRGB one.
    src.srgb = state.range(0) != 0;
    // 2048 * 2048 pixels, 4 bytes each, in 4 layers: 67,108,864 bytes.
    src.rgba.resize(std::size_t{2048} * 2048 * 4 * 4);
    // Fills the texture with bytes that vary but are the same in every run. The cast keeps bits 24
    // to 31 of the product: index 0 gives 0, index 1 gives 158 and index 2 gives 60.
    for (std::size_t i = 0; i < src.rgba.size(); ++i) src.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass starts from the untouched level 0, because generate_mips works on the texture
        // it is given.
        whorl::Texture t = src;
        state.ResumeTiming();
        whorl::generate_mips(t);
        benchmark::DoNotOptimize(t.rgba.data());
    }
}
BENCHMARK(BM_LandscapeMips2048x4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

// Supplies main, which runs the benchmarks registered above; kBenchRoot already exists by then.
BENCHMARK_MAIN();
