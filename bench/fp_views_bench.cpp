// The per-frame cost of the staff and throwables views on a busy screen: ten
// thunder areas with their clouds and strikes, thirty burning actors, ten
// flask areas under their fading decals and twenty lit torches, each system
// in the steady state after its effects are on screen. There is no outside
// library doing the same work, so no anchor.
#include <benchmark/benchmark.h>

#include <memory>

#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/staff_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/throwables.hpp"
#include "whorl/assets.hpp"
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
        gs_sim::SimEvent strike = gs_sim::SimEvent::of(gs_sim::SimEventKind::StaffShot, a.caster);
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

}  // namespace

BENCHMARK_MAIN();
