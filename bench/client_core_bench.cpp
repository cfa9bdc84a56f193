// The client core's per-step and per-frame costs, and the game-data load.
//
// - tick_driver without the tick (an empty SimTick) over 10,000 bodies that
//   already have their previous position, against a plain copy loop of the
//   same positions as the anchor (ratio printed at the end);
// - the first step's insert of 10,000 previous positions;
// - the per-frame core systems (500 events moved, the latch and the camera)
//   with 1,000 bodies, plus one input_to_commands;
// - load_game_data on the full generated configuration cache beside the demo
//   assets, with the peak memory, and the first frame while its thread runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/app.hpp"
#include "whorl/files.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_client;

constexpr int kBodies = 10'000;

double g_driver_s = 0, g_anchor_s = 0;
std::int64_t g_driver_runs = 0, g_anchor_runs = 0;

// A world with an empty tick and `n` bodies, each with a previous position.
void bodies_world(whorl::World& w, int n, bool with_prev) {
    w.resource_mut<whorl::Schedules>().entry(gs_sim::SimTick);
    w.insert_resource(SimTickTime{});
    for (int i = 0; i < n; ++i) {
        auto e = w.spawn(whorl::physics::Position{{static_cast<float>(i), 0.0f, 90.0f}});
        if (with_prev) w.insert(e, PrevPosition{});
    }
}

void BM_TickDriverWithoutTheTick(benchmark::State& state) {
    whorl::World w;
    w.insert_resource(whorl::Schedules{});
    bodies_world(w, kBodies, true);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        tick_driver(w);
        g_driver_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++g_driver_runs;
    }
}
BENCHMARK(BM_TickDriverWithoutTheTick)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyAnchor(benchmark::State& state) {
    std::vector<glm::vec3> from(kBodies, glm::vec3(1.0f)), to(kBodies);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBodies; ++i) to[i] = from[i];
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        g_anchor_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++g_anchor_runs;
    }
}
BENCHMARK(BM_PlainCopyAnchor)->Unit(benchmark::kMicrosecond);

void BM_FirstStepInsertsPreviousPositions(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        whorl::World w;
        w.insert_resource(whorl::Schedules{});
        bodies_world(w, kBodies, false);
        state.ResumeTiming();
        tick_driver(w);
    }
}
BENCHMARK(BM_FirstStepInsertsPreviousPositions)->Unit(benchmark::kMillisecond);

void BM_PerFrameCoreSystems(benchmark::State& state) {
    whorl::App app;
    app.add_plugins(whorl::gfx::InputPlugin{});
    app.add_plugins(ClientPlugin{});
    auto& w = app.world();
    camera_setup(w);
    for (int i = 0; i < 1000; ++i)
        w.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::SpawnActor{
            {static_cast<float>(i) * 100.0f, 0.0f, 90.0f}, 300.0f,
            i == 0 ? gs_sim::Kind::Player : gs_sim::Kind::Dummy});
    gs_sim::command_queue_system(w);
    w.resource_mut<LocalPlayer>().id = gs_sim::SimId{w.resource<gs_sim::SimIndex>().begin()->first};
    tick_driver(w);
    w.resource_mut<gs_sim::SimEvents>().take_events();
    for (auto _ : state) {
        state.PauseTiming();
        auto& events = w.resource_mut<gs_sim::SimEvents>();
        for (int i = 0; i < 500; ++i) events.push(gs_sim::SimEvent::spawned(2, gs_sim::SimId{1}));
        w.resource_mut<gs_sim::CommandQueue>().commands.clear();
        state.ResumeTiming();
        frame_events_transfer(whorl::ResMut<gs_sim::SimEvents>(w, 0), whorl::ResMut<FrameEvents>(w, 0));
        mouse_look(w);
        input_latch(w);
        camera_follow(w);
        input_to_commands(w);
    }
}
BENCHMARK(BM_PerFrameCoreSystems)->Unit(benchmark::kMicrosecond);

double g_load_s = 0;
long g_peak_kb = 0;
double g_first_frame_ms = 0;
bool g_load_ran = false, g_first_frame_ran = false;

// The demo data root with the full generated cache in place of its small one.
fs::path full_cache_root() {
    const fs::path root = fs::temp_directory_path() / ("gs_client_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The benchmark sits in the build folder, beside the demo data root.
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path();
    fs::copy(build / "demo_data", root, fs::copy_options::recursive);
    const std::string cache = gs_sim::generate_config_cache(gs_sim::ConfigCacheShape{});
    (void)whorl::write_file_atomic(root / gs_sim::kConfigCacheFile, cache);
    return root;
}

void BM_LoadGameData(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        whorl::CommandBuffer queue = load_game_data(GameDataLoaders::real());
        g_load_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(queue.size());
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    g_peak_kb = usage.ru_maxrss;
    g_load_ran = true;
}
BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirstFrameWhileLoading(benchmark::State& state) {
    for (auto _ : state) {
        whorl::App app;
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        const auto t0 = std::chrono::steady_clock::now();
        app.update();
        g_first_frame_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        while (!app.world().resource<GameDataLoad>().done) app.update();
        g_first_frame_ran = true;
    }
}
BENCHMARK(BM_FirstFrameWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Every loader reads the process's data root: point it at the full cache.
    const fs::path root = full_cache_root();
    ::setenv("GLOOMSPINDLE_DATA", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(root);
    if (g_driver_runs > 0 && g_anchor_runs > 0) {
        const double ours = g_driver_s / static_cast<double>(g_driver_runs) * 1e6;
        const double anchor = g_anchor_s / static_cast<double>(g_anchor_runs) * 1e6;
        std::printf("tick_driver without the tick %.1f us, plain copy %.1f us, ratio %.1f\n", ours,
                    anchor, ours / anchor);
    }
    // A figure is printed only when its benchmark ran (a filter may leave it out).
    if (g_load_ran) {
        std::printf("load_game_data %.3f s, peak memory %.1f MB\n", g_load_s,
                    static_cast<double>(g_peak_kb) / 1024.0);
    }
    if (g_first_frame_ran) std::printf("first frame while loading %.1f ms\n", g_first_frame_ms);
    return 0;
}
