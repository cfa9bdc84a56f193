// Costs of the world views' steady frame (processor time): the map's cell
// streaming over 2,000 cells that are all settled (placed near the camera or
// left far away), the interaction prompt's search over 500 objects, and the
// floor visibility of 5,000 entities on two floors.
#include <benchmark/benchmark.h>

#include <string>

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
#include "whorl/app.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;

whorl::GlobalTransform at_point(glm::vec3 p) {
    whorl::GlobalTransform t;
    t.matrix[3] = glm::vec4(p, 1.0f);
    return t;
}

struct Scene {
    whorl::App app;
    Scene() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        GameDataLoaders l = GameDataLoaders::real();
        l.client_build = [] { return ClientBuild{}; };
        l.steps.clear();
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
            cell.state = box_distance(glm::vec3(0.0f), cell.box_min, cell.box_max) < 8000.0f ? CellState::Placed
                                                                                            : CellState::Unplaced;
            w.spawn(cell);
        }
        // The player and 500 chests around it, none faced within reach.
        auto& index = w.resource_mut<gs_sim::SimIndex>();
        auto player = w.spawn(gs_sim::SimId{1}, gs_sim::Kind::Player, whorl::physics::Position{{0.0f, 0.0f, 90.0f}});
        index.insert(gs_sim::SimId{1}, player);
        w.resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
        for (std::uint64_t i = 0; i < 500; ++i) {
            const gs_sim::SimId id{100 + i};
            auto e = w.spawn(id, gs_sim::Kind::Chest,
                             whorl::physics::Position{{-500.0f - static_cast<float>(i % 25) * 300.0f,
                                                       static_cast<float>(i / 25) * 300.0f, 0.0f}});
            w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        }
        for (int i = 0; i < 5000; ++i)
            w.spawn(OnFloor{static_cast<std::uint32_t>(i % 2)}, whorl::Transform{}, whorl::Visibility::Inherited);
        frame();
    }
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
BENCHMARK(BM_WorldViewsSteadyFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The landscape stacks' mip chains: four layers of 2048 x 2048 (a copy of the
// level-0 bytes per run is outside the timing).
void BM_LandscapeMips2048x4(benchmark::State& state) {
    whorl::Texture src;
    src.width = src.height = 2048;
    src.layers = 4;
    src.rgba.resize(std::size_t{2048} * 2048 * 4 * 4);
    for (std::size_t i = 0; i < src.rgba.size(); ++i) src.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    for (auto _ : state) {
        state.PauseTiming();
        whorl::Texture t = src;
        state.ResumeTiming();
        gs_client::landscape_generate_mips(t);
        benchmark::DoNotOptimize(t.rgba.data());
    }
}
BENCHMARK(BM_LandscapeMips2048x4)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
