// The skill effect systems and the emitter admission, on one core: a frame
// of socket finding, event and phase playback and following with 100 actors
// (20 of them charging a skill through its levels and releasing it), 50 flying
// projectiles and 300 following effects; the admission of 5,000 generated
// emitter records with the library's decoder stubbed; the first use of an
// effect material permutation on the GL driver (a hidden window: run under a
// display, e.g. `xvfb-run -a`), against a second material of the same key
// and a plain frame.
#include <benchmark/benchmark.h>

#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_client/effects/skill_vfx.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include <chrono>
#include <filesystem>

#include "whorl/commands.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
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

// The effect table, the level events and the projectile spec all use this one value. They have to
// agree, or the lookups would find no effects to play.
constexpr std::uint8_t kPyro = 12;

// Lays out a class skill event: the level in byte 0, the skill in byte 1 and the caster in id 0.
// The casters' level changes and releases are both built here.
SimEvent level_event(SimEventKind k, std::uint8_t level, SimId c) {
    SimEvent e;
    e.kind = k;
    e.bytes[0] = level;
    e.bytes[1] = kPyro;
    e.ids[0] = c;
    return e;
}

// A world with just the resources the four skill effect systems are given here, plus a script of
// events that step() plays. The systems are called directly, without a schedule.
struct SkillScene {
    whorl::World w;
    // Maps a projectile's id value to its view entity. The 100 characters have no entry.
    std::unordered_map<std::uint64_t, whorl::Entity> views;
    // The projectile entities, kept so that step() can move them without a query.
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
        // Registers an effect twice: in the library with an empty emitter list, so that its name
        // is known, and in the table under the skill. With no emitters the frame measures the
        // skill systems and not particle work.
        auto add = [&](const char* effect, SkillVfxPhase phase) {
            lib.effects[effect] = {};
            table.skills[kPyro].push_back({effect, 0.0f, SkillVfxView::Both, SkillVfxSocket::Other, phase});
        };
        // Charge has levels 0 to 2 and hold has 1 and 2, covering the levels that the events in
        // step() carry. Projectile and impact entries have no level.
        add("charge0", {T::Charge, 0});
        add("charge1", {T::Charge, 1});
        add("hold1", {T::Hold, 1});
        add("charge2", {T::Charge, 2});
        add("hold2", {T::Hold, 2});
        add("proj", {T::Projectile, {}});
        add("impact", {T::Impact, {}});
        // Characters take ids 1 to 100 and projectiles 1000 to 1049. The ranges must stay apart
        // because both go into the same index.
        for (std::uint32_t i = 1; i <= 100; ++i) actor(SimId{i}, {float(i) * 100.0f, 0, 100}, gs_sim::Kind::Player);
        // All 50 projectiles share this one spec. Its source and variant tie them to the skill in
        // the table.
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
            views.emplace(id.value, w.spawn(whorl::Transform{}));
        }
        // The callback holds this scene's address, so a scene must not be moved or copied once
        // built. It returns the map by value, so each call copies the 50 entries and that cost is
        // part of the frame.
        w.init_resource<SkillVfxViews>().actor_views = [this](whorl::World&) { return views; };
        // 300 followers over 100 targets gives three for each character: followers 0, 100 and 200
        // all target id 1.
        for (std::uint32_t i = 0; i < 300; ++i)
            w.spawn(whorl::Transform{}, Follow{SimId{1 + i % 100}, 50.0f, false});
    }
    // Spawns the entity and enters it in the index in one go. An entity missing from the index
    // could not be found by its id, so the index resource has to exist before the first call.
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
        // The counter is raised first, so a new scene starts at phase 1 and the first skill use
        // comes at frame 60. The level events at 15 and 30 come before it.
        const int phase = frame % 60;
        for (std::uint32_t i = 1; i <= 20; ++i) {
            if (phase == 0) ev.push_back(SimEvent::skill(SimEventKind::SkillUsed, kPyro, SimId{i}));
            if (phase == 15 || phase == 30)
                ev.push_back(level_event(SimEventKind::ClassSkillState, phase == 15 ? 1 : 2, SimId{i}));
            if (phase == 45) ev.push_back(level_event(SimEventKind::ClassSkillCast, 2, SimId{i}));
        }
        // The list is replaced, not extended, so an event is offered to the systems for one frame.
        // Most frames carry an empty list.
        w.resource_mut<FrameEvents>().events = std::move(ev);
        for (auto e : shots) w.get_mut<whorl::physics::Position>(e)->value.x += 10.0f;
        // The order matters: sockets are looked up before the playback that places effects, and
        // following comes last so that it also covers effects started in this frame.
        skill_vfx_find_sockets(w);
        skill_vfx_play_events(w);
        skill_vfx_play_phases(w);
        skill_vfx_follow(w);
    }
};

void BM_SkillVfxFrame(benchmark::State& state) {
    SkillScene s;
    // Thirty steps stop right after the level 2 event, so the timed part begins with charged
    // casters. The release follows at frame 45 and the next use at frame 60.
    for (int i = 0; i < 30; ++i) s.step();
    for (auto _ : state) s.step();
    state.counters["held"] = static_cast<double>(s.w.resource<SkillVfxState>().held.size());
    state.counters["tracked"] = static_cast<double>(s.w.resource<SkillVfxState>().projectiles.size());
    // Counts the 300 fixed followers plus whatever the playback has left following. Like the other
    // counters it is taken after the last frame, so it depends on where in the cycle the run
    // stopped.
    std::size_t following = 0;
    whorl::query<const Follow&>(s.w).for_each([&](const Follow&) { ++following; });
    state.counters["following"] = static_cast<double>(following);
}
BENCHMARK(BM_SkillVfxFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The records vary to reach different branches: every third is marked GPU, every fiftieth is
// disabled (100 of them), and the names repeat e0 to e3.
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
    // One name in four is in this set, so 1,250 of the 5,000 records match it.
    const std::set<std::string, std::less<>> sources{"e1"};
    // The repairs do nothing and the decoder copies just the name, which leaves the admission's
    // own checks as the main cost.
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
            // Four records in a row share an effect name: records 4 to 7 belong to "fx_1". Making
            // the string is inside the timed loop.
            const std::string effect = "fx_" + std::to_string(i / 4);
            // The context holds pointers to the sources and the emitter list, so both have to
            // outlive the call.
            const EmitterAdmitContext cx{&sources, effect, &emitters, nullptr};
            admitted += effects_admit_emitter(cx, records[i], steps, root).has_value();
        }
        benchmark::DoNotOptimize(admitted);
    }
}
BENCHMARK(BM_Admit5000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- the first use of a permutation

struct PermRun {
    FxShaders shaders;
    std::vector<double> starts;  // seconds at each frame's start
    bool drawn_a = false;
};

whorl::gfx::Mesh fx_quad(float x) {
    // The plane turned up to face +Z, towards the camera.
    whorl::gfx::Mesh q = whorl::gfx::plane(glm::vec2(0.5f));
    // A quarter turn about x: (x, y, z) becomes (x, -z, y), then the shift is added. With a shift
    // of -1 the point (0.25, 0, 0.25) goes to (-0.75, -0.25, 0). It is a rotation, not a mirror,
    // so the winding is kept.
    for (auto& p : q.positions) p = glm::vec3(p.x + x, -p.z, p.y);
    // Normals turn the same way but take no shift, as they are directions: (0, 1, 0) becomes (0,
    // 0, 1).
    for (auto& n : q.normals) n = glm::vec3(n.x, -n.z, n.y);
    const std::size_t n = q.positions.size();
    q.colors.assign(n, glm::vec4(1.0f));
    // Adds one zero-filled vertex attribute. The data holds comps floats per vertex, so its length
    // must follow the vertex count n.
    auto add = [&](const char* name, std::uint32_t id, std::uint32_t loc, std::uint8_t comps) {
        q.custom.push_back({name, id, loc, comps, std::vector<float>(n * comps, 0.0f)});
    };
    add("Vertex_Uv_1", 3, 2, 2);
    add("FxDyn", kFxDynId, 4, 4);
    add("FxMisc", kFxMiscId, 5, 4);
    add("FxDyn1", kFxDyn1Id, 7, 4);
    add("FxDyn2", kFxDyn2Id, 8, 4);
    add("FxDyn3", kFxDyn3Id, 9, 4);
    return q;
}

// Runs once a frame. The time is stored before any other work, so the gap between two entries is
// one whole frame, including what is spawned in it.
void perm_frame(whorl::World& w) {
    auto& run = w.resource_mut<PermRun>();
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    run.starts.push_back(now);
    const auto frame = run.starts.size();
    // Both calls build the material with the same arguments and change just the tint, which is how
    // the second quad comes to share the first one's key.
    auto spawn = [&](float x, glm::vec4 tint) {
        FxMaterial m = fx_material_new_with_debug(1, 1, 0, {}, 0);
        m.params.tint = tint;
        auto h = w.resource_mut<whorl::Assets<whorl::gfx::CustomMaterial>>().add(fx_material_custom(run.shaders, m));
        auto mesh = w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>().add(fx_quad(x));
        w.spawn(whorl::Transform{}, whorl::GlobalTransform{}, whorl::Visibility::Inherited, whorl::InheritedVisibility{},
                whorl::gfx::Mesh3d{mesh}, whorl::gfx::MeshCustomMaterial{h});
    };
    // The two spawns are 20 frames apart, which leaves undisturbed frames between them for the
    // plain average.
    if (frame == 20) spawn(-1.0f, glm::vec4(1.0f));
    if (frame == 40) spawn(1.0f, glm::vec4(0.5f));
    if (frame >= 60) w.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
}

// The results are the three counters. The benchmark's own time covers the whole app run, startup
// included, so it is not the cost of a permutation.
void BM_PermutationFirstUse(benchmark::State& state) {
    double first = 0.0, second = 0.0, plain = 0.0;
    for (auto _ : state) {
        whorl::App app;
        whorl::gfx::WindowPlugin wp;
        whorl::gfx::WindowSettings ws;
        ws.title = "fx permutation bench";
        ws.resolution.width = ws.resolution.height = 64;
        ws.visible = false;
        // With vsync on, frames would wait for the display and the waiting would hide the
        // differences measured here.
        ws.vsync = false;
        wp.primary_window = ws;
        app.add_plugins(wp);
        whorl::AssetServerPlugin ap;
        ap.root = std::filesystem::temp_directory_path();
        app.add_plugins(ap);
        app.add_plugins(whorl::TransformPlugin{});
        app.add_plugins(whorl::gfx::RenderPlugin{});
        PermRun run;
        // The function is defined just for permutation 1, so a material with another permutation
        // would need its own branch in this text.
        run.shaders.module = "#if FX_PERM == 1\n"
                             "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                             "    return vec4<f32>(i.color.r, i.color.g * 0.5, 0.0, 1.0);\n"
                             "}\n"
                             "#endif\n";
        // The run data has to be in the world before the app starts, because the system reads it
        // from the first frame on.
        app.insert_resource(std::move(run));
        app.add_systems(whorl::Frame, whorl::SystemConfigs("perm_frame", &perm_frame));
        // The view is at least 4 units wide, so it reaches from -2 to 2 and shows both quads,
        // centred at x = -1 and x = 1.
        app.world().spawn(whorl::Transform::from_translation({0, 0, 5}), whorl::GlobalTransform{}, whorl::gfx::Camera3d{},
                          whorl::gfx::Projection{whorl::gfx::Orthographic{.min_width = 4.0f, .min_height = 4.0f}});
        if (app.run() != 0) {
            state.SkipWithError("no window (run under a display)");
            return;
        }
        const auto& t = app.world().resource<PermRun>().starts;
        // The highest index read below is 40, so this check keeps the lookups inside the list when
        // the app stops early.
        if (t.size() < 42) {
            state.SkipWithError("too few frames");
            return;
        }
        // Frame k (1-based) runs from t[k-1] to t[k]: the spawn at frame 20
        // is drawn in that frame's render.
        first = (t[20] - t[19]) * 1e3;
        second = (t[40] - t[39]) * 1e3;
        double sum = 0.0;
        // Adds nine gaps, for frames 30 to 38, which lie between the two spawns. The divisor 9 has
        // to change with these bounds.
        for (int k = 30; k < 39; ++k) sum += t[static_cast<std::size_t>(k)] - t[static_cast<std::size_t>(k - 1)];
        plain = sum / 9.0 * 1e3;
    }
    state.counters["first_use_ms"] = first;
    state.counters["same_key_ms"] = second;
    state.counters["plain_frame_ms"] = plain;
}
BENCHMARK(BM_PermutationFirstUse)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
