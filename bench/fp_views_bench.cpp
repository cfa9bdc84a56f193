// The per-frame cost of the staff and throwables views on a busy screen: ten
// thunder areas with their clouds and strikes, thirty burning actors, ten
// flask areas under their fading decals and twenty lit torches, each system
// in the steady state after its effects are on screen; and, on the demo data
// root (run from the build folder, or name the root in GS_DEMO_DATA), the
// first-person body animating and a weapon switch: the frame that rebuilds
// the body and the frames until the new body is ready. There is no outside
// library doing the same work, so no anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../tests/gs_client/demo_app.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/throwables.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"
#include "whorl/world.hpp"

namespace {

using namespace gs_client;

struct Screen {
    whorl::World world;
    Screen() {
        world.insert_resource(gs_sim::SimIndex{});
        world.insert_resource(LocalPlayer{gs_sim::SimId{1}});
        world.insert_resource(FrameEvents{});
        world.insert_resource(gs_sim::TickCount{100});
        whorl::Time t;
        t.advance_by(whorl::Duration::from_millis(16));
        world.insert_resource(t);
        world.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
        world.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        EffectLibrary lib;
        for (const char* n : {"cloud", "strike", "flame", "sys:PS_Torch_Fire_FX_01"}) lib.effects[n] = {};
        world.insert_resource(std::move(lib));
        SkillVfx table;
        table.staffs[2] = {{"cloud", "cloud", SkillVfxView::Both}, {"strike", "strike", SkillVfxView::Both}};
        table.staffs[0] = {{"burn", "flame", SkillVfxView::Both}};
        world.insert_resource(std::move(table));
        staff_view::staff_view_spawn_energy_bar(world);
    }
    void actor(std::uint64_t id, glm::vec3 at) {
        auto e = world.spawn(gs_sim::SimId{id}, whorl::physics::Position{at});
        world.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
    }
};

void BM_StaffCastTenThunderAreas(benchmark::State& state) {
    Screen s;
    gs_sim::ThunderAreas areas;
    for (int i = 0; i < 10; ++i) {
        gs_sim::ThunderArea a;
        a.caster = gs_sim::SimId{static_cast<std::uint64_t>(100 + i)};
        a.point = {static_cast<float>(i) * 300.0f, 0, 0};
        areas.list.push_back(a);
        gs_sim::SimEvent strike = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffAreaStrike, a.caster);
        strike.vectors[0] = a.point;
        s.world.resource_mut<FrameEvents>().events.push_back(strike);
    }
    s.world.insert_resource(std::move(areas));
    staff_view::staff_view_cast_effects(s.world);
    for (auto _ : state) staff_view::staff_view_cast_effects(s.world);
}
BENCHMARK(BM_StaffCastTenThunderAreas);

void BM_StaffBurnThirtyActors(benchmark::State& state) {
    Screen s;
    gs_sim::BuffEntry burn;
    burn.payload.emplace<15>();
    for (std::uint64_t i = 0; i < 30; ++i) {
        s.actor(10 + i, {static_cast<float>(i) * 100.0f, 0, 0});
        auto e = *s.world.resource<gs_sim::SimIndex>().get(gs_sim::SimId{10 + i});
        s.world.insert(e, gs_sim::Buffs{{burn}});
    }
    staff_view::staff_view_burn_effects(s.world);
    for (auto _ : state) staff_view::staff_view_burn_effects(s.world);
}
BENCHMARK(BM_StaffBurnThirtyActors);

void BM_FireGroundTenAreas(benchmark::State& state) {
    Screen s;
    gs_sim::FlaskAreas areas;
    for (int i = 0; i < 10; ++i) {
        gs_sim::FlaskArea a;
        a.effect = gs_sim::AreaEffect{};
        a.thrower = gs_sim::SimId{1};
        a.start_tick = static_cast<std::uint64_t>(i);
        a.end_tick = 130;  // inside the last two seconds: every decal fades
        areas.list.push_back(a);
    }
    s.world.insert_resource(std::move(areas));
    throwables_view_fire_ground(s.world);
    for (auto _ : state) throwables_view_fire_ground(s.world);
}
BENCHMARK(BM_FireGroundTenAreas);

void BM_TorchGlowTwentyTorches(benchmark::State& state) {
    Screen s;
    for (std::uint64_t i = 0; i < 20; ++i) {
        s.actor(200 + i, {static_cast<float>(i) * 50.0f, 0, 0});
        s.world.insert(*s.world.resource<gs_sim::SimIndex>().get(gs_sim::SimId{200 + i}), gs_sim::Lit{});
    }
    throwables_view_torch_glow(s.world);
    for (auto _ : state) throwables_view_torch_glow(s.world);
}
BENCHMARK(BM_TorchGlowTwentyTorches);

// The real client on the demo root's assets with the local player wearing a
// weapon and the view sword under the camera, as the camera rig hangs it.
struct DemoBody {
    whorl::App app;
    testing::DemoHero hero;
    explicit DemoBody(const std::filesystem::path& assets) {
        testing::add_demo_client(app, assets, testing::quiet_loaders());
        hero = testing::add_demo_hero(app);
    }
    void wear(std::int32_t item) { testing::wear_right_weapon(app.world(), hero, item); }
    void switched() { testing::push_weapon_switched(app.world(), hero); }
    bool ready() {
        bool r = false;
        whorl::query<whorl::Entity, whorl::With<FpReady>>(app.world()).for_each([&](whorl::Entity) { r = true; });
        return r;
    }
    // Frames until ready, at most `cap`; each frame's time in milliseconds.
    std::vector<double> until_ready(int cap) {
        std::vector<double> ms;
        do {
            const auto t0 = std::chrono::steady_clock::now();
            app.update();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        } while (!ready() && static_cast<int>(ms.size()) < cap);
        return ms;
    }
};

// The demo root's assets, with the process's data root set to the root
// before anything resolves it; none when the root is not there.
std::optional<std::filesystem::path> demo_assets(benchmark::State& state) {
    const char* named = std::getenv("GS_DEMO_DATA");
    const std::filesystem::path demo = std::filesystem::absolute(named != nullptr ? named : "demo_data");
    if (!std::filesystem::is_directory(demo / "assets" / "models")) {
        state.SkipWithError("no demo data root here (build the demo_data target, run from the build folder)");
        return std::nullopt;
    }
    ::setenv(data_root::kDataEnvVar, demo.c_str(), 0);
    std::error_code ec;
    if (!std::filesystem::equivalent(data_root::data_root(), demo, ec)) {
        state.SkipWithError("the data root was resolved elsewhere before this benchmark");
        return std::nullopt;
    }
    return demo / "assets";
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Switching between the sword and the thunder staff, both loaded once before
// (a warm cache): the time of the frame that rebuilds the body and the
// frames until the new body is ready, as medians over the iterations; the
// very first build of each (the cold cache) as counters of their own.
void BM_WeaponSwitchRebuild(benchmark::State& state) {
    auto assets = demo_assets(state);
    if (!assets) return;
    DemoBody b(*assets);
    b.wear(181010000);
    const auto cold_sword = b.until_ready(600);
    b.wear(181052001);
    b.switched();
    const auto cold_staff = b.until_ready(600);
    std::vector<double> rebuild, frames, total, idle, held;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        b.app.update();
        idle.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    bool staff = true;
    for (auto _ : state) {
        staff = !staff;
        b.wear(staff ? 181052001 : 181010000);
        b.switched();
        // The rebuild itself, timed on its own, then the rest of its frame
        // (where the body's system finds its key unchanged).
        const auto h0 = std::chrono::steady_clock::now();
        fp_body_held_items(b.app.world());
        held.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - h0).count());
        const auto ms = b.until_ready(600);
        state.SetIterationTime((held.back() + ms.front()) / 1000.0);
        rebuild.push_back(held.back() + ms.front());
        frames.push_back(static_cast<double>(ms.size()));
        double sum = 0;
        for (double m : ms) sum += m;
        total.push_back(sum);
    }
    state.counters["rebuild_ms_median"] = median(rebuild);
    state.counters["idle_frame_ms_median"] = median(idle);
    state.counters["held_items_ms_median"] = median(held);
    state.counters["rebuild_ms_max"] = rebuild.empty() ? 0.0 : *std::max_element(rebuild.begin(), rebuild.end());
    state.counters["frames_to_ready_median"] = median(frames);
    state.counters["frames_to_ready_max"] = frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end());
    state.counters["switch_total_ms_median"] = median(total);
    state.counters["cold_first_frame_ms"] = cold_sword.empty() ? 0.0 : cold_sword.front();
    state.counters["cold_frames_to_ready"] = static_cast<double>(cold_sword.size());
    state.counters["cold_switch_frame_ms"] = cold_staff.empty() ? 0.0 : cold_staff.front();
    state.counters["cold_switch_frames"] = static_cast<double>(cold_staff.size());
}
BENCHMARK(BM_WeaponSwitchRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The ready body of the sword, animated frame after frame.
void BM_BodyAnimating(benchmark::State& state) {
    auto assets = demo_assets(state);
    if (!assets) return;
    DemoBody b(*assets);
    b.wear(181010000);
    b.until_ready(600);
    auto& w = b.app.world();
    for (auto _ : state) {
        w.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_nanos(16'666'667));
        fp_body_animate(w);
    }
}
BENCHMARK(BM_BodyAnimating)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
