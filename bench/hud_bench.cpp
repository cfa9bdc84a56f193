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
//   out;
// - of that frame, the share of the client core's, the screens' and the HUD's
//   and window's systems with the UI layout and interaction they drive (each
//   system timed by its schedule), the layout's share, and the other systems
//   that cost most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/dev_switches.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/test_room.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/loading_screen.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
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
#include "whorl/system_timing.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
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

// False, with the benchmark skipped, when the room has no player.
bool room_ready(benchmark::State& state, const Room& r) {
    if (!r.ok) state.SkipWithError("no test room player on the demo data root");
    return r.ok;
}

void hud_and_window(whorl::World& w) {
    hud_updates(w);
    inventory_window_update(w);
}

void BM_HudAndWindowUnchanged(benchmark::State& state) {
    Room r;
    if (!room_ready(state, r)) return;
    auto& w = r.app.world();
    hud_and_window(w);
    for (auto _ : state) hud_and_window(w);
}
BENCHMARK(BM_HudAndWindowUnchanged)->Unit(benchmark::kMicrosecond);

double g_changed_s = 0, g_changed_layout_s = 0;
std::int64_t g_changed_n = 0;

void BM_HudAndWindowInventoryChanged(benchmark::State& state) {
    Room r;
    if (!room_ready(state, r)) return;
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
    if (!room_ready(state, r)) return;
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

// The client frame's scene: 1,000 more bodies beside the room, 2,000 map
// lights, all applied by one frame.
void spawn_the_crowd(Room& r) {
    auto& w = r.app.world();
    for (int i = 0; i < 1000; ++i)
        w.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::SpawnActor{
            {static_cast<float>(i % 40) * 150.0f + 3000.0f, static_cast<float>(i / 40) * 150.0f, 90.0f}, 300.0f,
            gs_sim::Kind::Dummy});
    for (int i = 0; i < 2000; ++i)
        w.spawn(MapLight{}, at_point({static_cast<float>(i % 50) * 8.0f, static_cast<float>(i / 50) * 8.0f, 3.0f}),
                whorl::Visibility::Inherited);
    r.app.update();
}

// What a frame brings: 200 events, and the player (the camera with it) 1 m on.
// The events are spawns of dummies of ids not seen before (each a new view,
// so the world grows by 200 views a frame; their labels, following no
// object, go again) or, `steady`, ones that leave nothing behind (departures
// of objects that have no view), so that every frame costs the same.
void next_frame_input(Room& r, float& x, bool steady = false) {
    auto& w = r.app.world();
    auto& events = w.resource_mut<gs_sim::SimEvents>();
    static std::uint64_t next_view = 2'000'000;
    for (int i = 0; i < 200; ++i)
        events.push(steady ? gs_sim::SimEvent::despawned(gs_sim::SimId{900000u + static_cast<std::uint32_t>(i)})
                           : gs_sim::SimEvent::spawned(2, gs_sim::SimId{next_view++}));
    x += 100.0f;
    if (auto* p = w.get_mut<whorl::physics::Position>(r.player)) p->value.x = x;
}

// Whole frames, each after its input (not timed).
void timed_frames(benchmark::State& state, Room& r) {
    float x = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        next_frame_input(r, x);
        state.ResumeTiming();
        r.app.update();
    }
}

// An empty schedule in the simulation's place: the fixed step still runs the
// client's half (input to commands, previous positions), the tick does nothing.
std::unique_ptr<whorl::Schedule> take_out_the_sim(whorl::World& w) {
    auto sim = w.resource_mut<whorl::Schedules>().take(gs_sim::SimTick);
    w.resource_mut<whorl::Schedules>().put_back(std::make_unique<whorl::Schedule>(gs_sim::SimTick));
    return sim;
}

void BM_ClientFrameWithoutDrawing(benchmark::State& state) {
    Room r;
    if (!room_ready(state, r)) return;
    spawn_the_crowd(r);
    timed_frames(state, r);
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
    if (!room_ready(state, r)) return;
    auto& w = r.app.world();
    spawn_the_crowd(r);
    auto sim = take_out_the_sim(w);
    std::size_t bodies = 0;
    whorl::query<whorl::With<gs_sim::SimId>>(w).for_each([&](auto&&...) { ++bodies; });
    state.counters["sim_objects"] = static_cast<double>(bodies);
    timed_frames(state, r);
    if (sim) w.resource_mut<whorl::Schedules>().put_back(std::move(sim));
}
BENCHMARK(BM_ClientSystemsWithoutTheSim)->Unit(benchmark::kMicrosecond);

// The systems of the client core, the screens, and the HUD and inventory
// window: every one the client wires from `core/` and `screens/`.
template <auto... F>
std::set<std::string> names_of() {
    return {whorl::detail::function_name<F>()...};
}
const std::set<std::string>& core_and_screens_systems() {
    static const std::set<std::string> names = names_of<
        // core
        &camera_follow, &camera_setup, &camera_trace_write, &cursor_grab, &cursor_release, &mouse_look,
        &ui_scale_update, &frame_events_transfer, &tick_driver, &dev_interact_at_push, &dev_switch_at_push,
        &map_walk, &pause_at_count, &class_kit_on_spawn, &hide_camera_children_when_observing, &setup_test_room,
        &auto_shoot_fire, &input_latch, &input_to_commands, &join_game_data_load, &start_game_data_load,
        // screens, HUD and window
        &auto_loot_check, &inventory_keys, &inventory_window_spawn, &inventory_window_update, &refresh_stash_screen,
        &dispatch_menu_action, &press_menu_button, &tint_menu_buttons, &despawn_menu_scoped, &build_result_screen,
        &stash_interaction, &spawn_stash_screen, &spawn_title_screen, &hud_dashboard_spawn, &hud_updates,
        &spawn_loading_screen, &update_loading_texts, &press_arena_after_delay, &camera_apply_fov, &light_quality_apply,
        &pause_toggle_on_escape, &settings_apply_and_save, &settings_startup_load, &settings_spawn_overlay, &settings_screen_update,
        &update_entry_cover, &show_game_hud, &clear_level, &start_map_loader, &load_profile_at_boot,
        &run_end, &spawn_run_hud, &update_run_hud, &spawn_pause_overlay, &update_pause_overlay>();
    return names;
}
// The UI the screens drive: its layout, and its pointer interaction.
bool is_layout(const std::string& name) { return name.ends_with("layout_system"); }
bool is_ui_interaction(const std::string& name) { return name.ends_with("update_ui_interaction"); }

struct Totals {
    std::map<std::string, std::int64_t> nanos;  // by system name
    std::int64_t frames = 0;
};
Totals g_totals[2];  // by the benchmark's argument

std::map<std::string, std::int64_t> system_nanos() {
    std::map<std::string, std::int64_t> out;
    for (const auto& t : whorl::system_times()) out[t.name] += t.nanos;
    return out;
}

// The frame of BM_ClientSystemsWithoutTheSim with every system timed; the
// figure is the time of the core's and the screens' systems with the UI
// layout and interaction, the rest of the frame left out. Argument 0: its
// events (200 new views a frame); 1: steady events.
void BM_CoreAndScreensShareOfTheClientFrame(benchmark::State& state) {
    Room r;
    if (!room_ready(state, r)) return;
    auto& w = r.app.world();
    spawn_the_crowd(r);
    auto sim = take_out_the_sim(w);
    const bool steady = state.range(0) == 1;
    float x = 0.0f;
    next_frame_input(r, x, steady);
    r.app.update();
    whorl::clear_system_times();
    whorl::set_system_timing(true);
    auto before = system_nanos();
    std::int64_t ours = 0, layout = 0, interaction = 0, all = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        next_frame_input(r, x, steady);
        r.app.update();
        auto now = system_nanos();
        std::int64_t frame_ours = 0;
        for (const auto& [name, ns] : now) {
            const std::int64_t d = ns - before[name];
            all += d;
            if (core_and_screens_systems().contains(name)) frame_ours += d;
            if (is_layout(name)) layout += d, frame_ours += d;
            if (is_ui_interaction(name)) interaction += d, frame_ours += d;
            g_totals[steady].nanos[name] += d;
        }
        ours += frame_ours;
        ++frames;
        state.SetIterationTime(static_cast<double>(frame_ours) * 1e-9);
        before = std::move(now);
    }
    g_totals[steady].frames += frames;
    std::size_t nodes = 0;
    whorl::query<whorl::With<whorl::ui::Node>>(w).for_each([&](auto&&...) { ++nodes; });
    state.counters["ui_nodes"] = static_cast<double>(nodes);
    whorl::set_system_timing(false);
    if (frames > 0) {
        const double f = static_cast<double>(frames) * 1e3;
        state.counters["layout_us"] = static_cast<double>(layout) / f;
        state.counters["ui_interaction_us"] = static_cast<double>(interaction) / f;
        state.counters["layout_pct"] = ours > 0 ? 100.0 * static_cast<double>(layout) / static_cast<double>(ours) : 0;
        state.counters["all_systems_us"] = static_cast<double>(all) / f;
    }
    if (sim) w.resource_mut<whorl::Schedules>().put_back(std::move(sim));
}
BENCHMARK(BM_CoreAndScreensShareOfTheClientFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseManualTime();

void print_costliest_systems() {
    for (int steady = 0; steady < 2; ++steady) {
        const Totals& t = g_totals[steady];
        if (t.frames == 0) continue;
        std::vector<std::pair<std::int64_t, std::string>> by_cost;
        for (const auto& [name, ns] : t.nanos) by_cost.emplace_back(ns, name);
        std::sort(by_cost.rbegin(), by_cost.rend());
        std::printf("costliest systems of the client frame, %s (us a frame, * = core, screens or their UI):\n",
                    steady ? "steady events" : "200 new views a frame");
        for (std::size_t i = 0; i < by_cost.size() && i < 20; ++i) {
            const auto& name = by_cost[i].second;
            const bool ours = core_and_screens_systems().contains(name) || is_layout(name) || is_ui_interaction(name);
            std::printf("  %9.1f %s %s\n", static_cast<double>(by_cost[i].first) / static_cast<double>(t.frames) / 1e3,
                        ours ? "*" : " ", name.c_str());
        }
    }
}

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
    print_costliest_systems();
    return 0;
}
