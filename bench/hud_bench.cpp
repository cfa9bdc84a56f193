// Costs of the HUD and the inventory window, in the test room on the demo
// data root ("demo_data" beside this program, as the build writes it), with
// the window open, 50 items in the backpack and 8 buffs on the player:
//
// - a frame of the HUD's and the window's systems when nothing changed;
// - a frame after one stack's count changed (the number rewritten in its
//   node), with the UI layout that follows, and the layout's share of it;
// - a frame after every item changed (all 50 item nodes built again), with
//   the layout;
// - a client frame without drawing: the whole frame of the application with
//   1,000 more bodies, 2,000 map lights and the camera moving 1 m a frame,
//   200 events a frame, with the layout's share;
// - the same frame of the client's systems alone, the simulation's tick left
//   out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <variant>

#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/anim.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/plugin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace gs_client;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <std::size_t K>
gs_sim::BuffEntry buff() {
    gs_sim::BuffEntry b{gs_sim::BuffPayload{std::in_place_index<K>}};
    b.remaining = 3000;
    return b;
}

struct Room {
    whorl::App app;
    whorl::Entity player;
    bool ok = false;
    Room() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        // The stores the test room's level goes into; no renderer draws them.
        if (!app.world().has_resource<whorl::AssetServer>()) {
            whorl::AssetServerPlugin assets;
            assets.root = fs::path(std::getenv(data_root::kDataEnvVar)) / "assets";
            app.add_plugins(assets);
        }
        if (!app.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(app);
        if (!app.world().has_resource<whorl::Assets<whorl::Texture>>()) whorl::init_images(app);
        if (!app.is_plugin_added<whorl::AnimationPlugin>()) app.add_plugins(whorl::AnimationPlugin{});
        if (!app.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
            app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        app.insert_resource(BlockingDataLoad{true});
        // Frames of a fixed length, so that the simulation steps every frame.
        app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
        app.insert_resource(SavePath{});
        app.update();
        app.update();
        auto& w = app.world();
        w.resource_mut<whorl::NextState<Screen>>().set(Screen::TestRoom);
        for (int i = 0; i < 120 && !w.resource<LocalPlayer>().id; ++i) app.update();
        const auto id = w.resource<LocalPlayer>().id;
        if (!id) return;
        auto e = gs_sim::sim_index_get(w.resource<gs_sim::SimIndex>(), *id);
        if (!e) return;
        player = *e;
        gs_sim::Inventory inv;
        inv.cols = 10;
        inv.rows = 5;
        std::uint32_t uid = 1000;
        for (std::uint8_t y = 0; y < 5; ++y)
            for (std::uint8_t x = 0; x < 10; ++x) {
                gs_sim::ItemInstance item;
                item.uid = uid++;
                item.item.item_id = 100013;
                item.count = 2;
                inv.bag.push_back({item, x, y});
            }
        w.insert(player, inv);
        gs_sim::Buffs buffs;
        buffs.list = {buff<1>(), buff<2>(), buff<3>(), buff<6>(), buff<8>(), buff<9>(), buff<10>(), buff<13>()};
        w.insert(player, buffs);
        w.resource_mut<InventoryOpen>().on = true;
        for (int i = 0; i < 3; ++i) app.update();
        ok = true;
    }
};

void hud_and_window(whorl::World& w) {
    hud_updates(w);
    inventory_window_update(w);
}

void BM_HudAndWindowUnchanged(benchmark::State& state) {
    Room r;
    if (!r.ok) {
        state.SkipWithError("no test room player on the demo data root");
        return;
    }
    auto& w = r.app.world();
    hud_and_window(w);
    for (auto _ : state) hud_and_window(w);
}
BENCHMARK(BM_HudAndWindowUnchanged)->Unit(benchmark::kMicrosecond);

double g_changed_s = 0, g_changed_layout_s = 0;
std::int64_t g_changed_n = 0;

void BM_HudAndWindowInventoryChanged(benchmark::State& state) {
    Room r;
    if (!r.ok) {
        state.SkipWithError("no test room player on the demo data root");
        return;
    }
    auto& w = r.app.world();
    for (auto _ : state) {
        auto* inv = w.get_mut<gs_sim::Inventory>(r.player);
        inv->bag.front().item.count = inv->bag.front().item.count == 2 ? 3 : 2;
        const auto t0 = std::chrono::steady_clock::now();
        hud_and_window(w);
        const auto t1 = std::chrono::steady_clock::now();
        whorl::ui::update_ui_layout(w);
        g_changed_layout_s += seconds_since(t1);
        g_changed_s += seconds_since(t0);
        ++g_changed_n;
    }
}
BENCHMARK(BM_HudAndWindowInventoryChanged)->Unit(benchmark::kMicrosecond);

// Every item new (their ids change each iteration): all 50 item nodes are
// built again, with the layout.
void BM_HudAndWindowAllItemsRebuilt(benchmark::State& state) {
    Room r;
    if (!r.ok) {
        state.SkipWithError("no test room player on the demo data root");
        return;
    }
    auto& w = r.app.world();
    for (auto _ : state) {
        auto* inv = w.get_mut<gs_sim::Inventory>(r.player);
        for (auto& e : inv->bag) e.item.uid ^= 0x10000;
        hud_and_window(w);
        whorl::ui::update_ui_layout(w);
    }
}
BENCHMARK(BM_HudAndWindowAllItemsRebuilt)->Unit(benchmark::kMicrosecond);

whorl::GlobalTransform at_point(glm::vec3 p) {
    whorl::GlobalTransform t;
    t.matrix[3] = glm::vec4(p, 1.0f);
    return t;
}

void BM_ClientFrameWithoutDrawing(benchmark::State& state) {
    Room r;
    if (!r.ok) {
        state.SkipWithError("no test room player on the demo data root");
        return;
    }
    auto& w = r.app.world();
    for (int i = 0; i < 1000; ++i)
        w.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::SpawnActor{
            {static_cast<float>(i % 40) * 150.0f + 3000.0f, static_cast<float>(i / 40) * 150.0f, 90.0f}, 300.0f,
            gs_sim::Kind::Dummy});
    for (int i = 0; i < 2000; ++i)
        w.spawn(MapLight{}, at_point({static_cast<float>(i % 50) * 8.0f, static_cast<float>(i / 50) * 8.0f, 3.0f}),
                whorl::Visibility::Inherited);
    r.app.update();
    float x = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        auto& events = w.resource_mut<gs_sim::SimEvents>();
        for (int i = 0; i < 200; ++i) events.push(gs_sim::SimEvent::spawned(2, gs_sim::SimId{1}));
        x += 100.0f;  // the player, and the camera with it, 1 m a frame
        if (auto* p = w.get_mut<whorl::physics::Position>(r.player)) p->value.x = x;
        state.ResumeTiming();
        r.app.update();
    }
}
BENCHMARK(BM_ClientFrameWithoutDrawing)->Unit(benchmark::kMicrosecond);

// The client's own systems alone: the same scene and frame as above, but the
// simulation's schedule is taken out after the bodies are spawned, so a frame
// runs every client schedule (input, the fixed step's client half, the
// per-frame views, HUD, window, audio, transforms and UI layout) and no
// simulation tick (an empty one). The 200 events still reach the client's
// event list.
void BM_ClientSystemsWithoutTheSim(benchmark::State& state) {
    Room r;
    if (!r.ok) {
        state.SkipWithError("no test room player on the demo data root");
        return;
    }
    auto& w = r.app.world();
    for (int i = 0; i < 1000; ++i)
        w.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::SpawnActor{
            {static_cast<float>(i % 40) * 150.0f + 3000.0f, static_cast<float>(i / 40) * 150.0f, 90.0f}, 300.0f,
            gs_sim::Kind::Dummy});
    for (int i = 0; i < 2000; ++i)
        w.spawn(MapLight{}, at_point({static_cast<float>(i % 50) * 8.0f, static_cast<float>(i / 50) * 8.0f, 3.0f}),
                whorl::Visibility::Inherited);
    r.app.update();
    // An empty schedule in its place: the fixed step still runs the client's
    // half (input to commands, previous positions), the tick does nothing.
    auto sim = w.resource_mut<whorl::Schedules>().take(gs_sim::SimTick);
    w.resource_mut<whorl::Schedules>().put_back(std::make_unique<whorl::Schedule>(gs_sim::SimTick));
    std::size_t bodies = 0;
    whorl::query<whorl::With<gs_sim::SimId>>(w).for_each([&](auto&&...) { ++bodies; });
    state.counters["sim_objects"] = static_cast<double>(bodies);
    float x = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        auto& events = w.resource_mut<gs_sim::SimEvents>();
        for (int i = 0; i < 200; ++i) events.push(gs_sim::SimEvent::spawned(2, gs_sim::SimId{1}));
        x += 100.0f;  // the player, and the camera with it, 1 m a frame
        if (auto* p = w.get_mut<whorl::physics::Position>(r.player)) p->value.x = x;
        state.ResumeTiming();
        r.app.update();
    }
    if (sim) w.resource_mut<whorl::Schedules>().put_back(std::move(sim));
}
BENCHMARK(BM_ClientSystemsWithoutTheSim)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(data_root::kDataEnvVar) == nullptr) {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        ::setenv(data_root::kDataEnvVar, (exe.parent_path() / "demo_data").c_str(), 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_changed_n > 0)
        std::printf("inventory changed: %.1f us a frame, of which the layout %.1f us (%.0f %%)\n",
                    g_changed_s / static_cast<double>(g_changed_n) * 1e6,
                    g_changed_layout_s / static_cast<double>(g_changed_n) * 1e6,
                    100.0 * g_changed_layout_s / g_changed_s);
    return 0;
}
