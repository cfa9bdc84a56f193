// The skill effect systems and the emitter admission, on one core: a frame
// of socket finding, event and phase playback and following with 100 actors
// (20 of them charging a skill through its levels and releasing it), 50 flying
// projectiles and 300 following effects; the admission of 5,000 generated
// emitter records with the library's decoder stubbed.
#include <benchmark/benchmark.h>

#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;
using gs_sim::SimEvent;
using gs_sim::SimEventKind;
using gs_sim::SimId;
using T = SkillVfxPhaseTag;

constexpr std::uint8_t kPyro = 12;

SimEvent level_event(SimEventKind k, std::uint8_t level, SimId c) {
    SimEvent e;
    e.kind = k;
    e.bytes[0] = level;
    e.bytes[1] = kPyro;
    e.ids[0] = c;
    return e;
}

struct SkillScene {
    whorl::World w;
    std::vector<std::pair<SimId, whorl::Entity>> views;
    std::vector<whorl::Entity> shots;
    int frame = 0;

    SkillScene() {
        w.init_resource<gs_sim::SimIndex>();
        w.init_resource<LocalPlayer>();
        w.init_resource<FpSockets>();
        w.init_resource<SkillVfxState>();
        w.init_resource<FrameEvents>();
        auto& lib = w.init_resource<EffectLibrary>();
        auto& table = w.init_resource<SkillVfx>();
        auto add = [&](const char* effect, SkillVfxPhase phase) {
            lib.effects[effect] = {};
            table.skills[kPyro].push_back({effect, 0.0f, SkillVfxView::Both, SkillVfxSocket::Other, phase});
        };
        add("charge0", {T::Charge, 0});
        add("charge1", {T::Charge, 1});
        add("hold1", {T::Hold, 1});
        add("charge2", {T::Charge, 2});
        add("hold2", {T::Hold, 2});
        add("proj", {T::Projectile, {}});
        add("impact", {T::Impact, {}});
        for (std::uint32_t i = 1; i <= 100; ++i) actor(SimId{i}, {float(i) * 100.0f, 0, 100}, gs_sim::Kind::Player);
        auto spec = std::make_shared<gs_sim::ProjectileSpec>();
        spec->source = gs_sim::kHitSourceSkill;
        spec->variant = kPyro;
        for (std::uint32_t i = 0; i < 50; ++i) {
            const SimId id{1000 + i};
            auto e = actor(id, {float(i) * 50.0f, 500, 100}, gs_sim::Kind::Projectile);
            gs_sim::Projectile p;
            p.spec = spec;
            p.owner = SimId{1 + i % 100};
            p.direction = {1, 0, 0};
            w.insert(e, p);
            shots.push_back(e);
            views.emplace_back(id, w.spawn(whorl::Transform{}));
        }
        w.init_resource<SkillVfxViews>().actor_views = [this](whorl::World&) { return views; };
        for (std::uint32_t i = 0; i < 300; ++i)
            w.spawn(whorl::Transform{}, Follow{SimId{1 + i % 100}, 50.0f, false});
    }
    whorl::Entity actor(SimId id, glm::vec3 pos, gs_sim::Kind kind) {
        auto e = w.spawn(id, whorl::physics::Position{pos}, kind);
        w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    // One frame: the casters go through a 60-frame cycle of use, charge
    // levels 1 and 2 and release (the held effects end, new ones start);
    // everything else flies on.
    void step() {
        ++frame;
        std::vector<SimEvent> ev;
        const int phase = frame % 60;
        for (std::uint32_t i = 1; i <= 20; ++i) {
            if (phase == 0) ev.push_back(SimEvent::skill(SimEventKind::SkillUsed, kPyro, SimId{i}));
            if (phase == 15 || phase == 30)
                ev.push_back(level_event(SimEventKind::ClassSkillState, phase == 15 ? 1 : 2, SimId{i}));
            if (phase == 45) ev.push_back(level_event(SimEventKind::ClassSkillCast, 2, SimId{i}));
        }
        w.resource_mut<FrameEvents>().events = std::move(ev);
        for (auto e : shots) w.get_mut<whorl::physics::Position>(e)->value.x += 10.0f;
        skill_vfx_find_sockets(w);
        skill_vfx_play_events(w);
        skill_vfx_play_phases(w);
        skill_vfx_follow(w);
    }
};

void BM_SkillVfxFrame(benchmark::State& state) {
    SkillScene s;
    for (int i = 0; i < 30; ++i) s.step();
    for (auto _ : state) s.step();
    state.counters["held"] = static_cast<double>(s.w.resource<SkillVfxState>().held.size());
    state.counters["tracked"] = static_cast<double>(s.w.resource<SkillVfxState>().projectiles.size());
    std::size_t following = 0;
    whorl::query<const Follow&>(s.w).for_each([&](const Follow&) { ++following; });
    state.counters["following"] = static_cast<double>(following);
}
BENCHMARK(BM_SkillVfxFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Admit5000(benchmark::State& state) {
    const auto root = gs_sim::process_asset_root();
    std::vector<EffectJson> records;
    for (int i = 0; i < 5000; ++i)
        records.push_back({{"name", "e" + std::to_string(i % 4)},
                           {"sim", i % 3 == 0 ? "GPU" : "CPU"},
                           {"lifetime", {0.3, 0.6}},
                           {"enabled", i % 50 != 0},
                           {"spawn", {{"rate", 10}}},
                           {"renderer", {{"type", "Sprite"}, {"material", "/Game/FX/M_Spark"}}}});
    const EffectJson emitters = EffectJson::array({EffectJson::object(), EffectJson::object()});
    const std::set<std::string, std::less<>> sources{"e1"};
    EmitterSteps steps;
    steps.repair_by_name = [](EffectJson&, std::string_view) {};
    steps.repair_mesh = [](EffectJson&, const EffectJson&) {};
    steps.decode = [](const EffectJson& r, const FxMaterialDefs*) -> std::optional<EmitterDef> {
        EmitterDef d;
        d.name = r.value("name", "");
        return d;
    };
    for (auto _ : state) {
        std::size_t admitted = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string effect = "fx_" + std::to_string(i / 4);
            const EmitterAdmitContext cx{&sources, effect, &emitters, nullptr};
            admitted += effects_admit_emitter(cx, records[i], steps, root).has_value();
        }
        benchmark::DoNotOptimize(admitted);
    }
}
BENCHMARK(BM_Admit5000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
