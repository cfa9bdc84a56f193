// The effect library and the per-frame effect systems, on one core: loading
// 5,000 effects of 20,000 emitters; a frame of 4,000 sprites in 200 batches
// with 50 ribbons; 200 mesh particles of 500 vertices; 4,000 particles
// feeding a death-event spawner at 20 fps; the map effects with 5,000
// placed; the material overrides on 5,000 new meshes of 100 materials.
#include <benchmark/benchmark.h>

#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/materials.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/json_document.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;

// Builds entries "fx_0" to "fx_4999", each with the emitters e0 to e3, so 20,000 in all. Just k ==
// 3 asks for a ribbon, which gives 15,000 sprite emitters and 5,000 ribbon ones.
EffectJson library_doc() {
    EffectJson doc = EffectJson::object();
    for (int i = 0; i < 5000; ++i) {
        EffectJson list = EffectJson::array();
        for (int k = 0; k < 4; ++k)
            list.push_back({{"name", "e" + std::to_string(k)}, {"lifetime", {0.3, 0.6}},
                            {"spawn", {{"rate", 10}, {"bursts", {{{"count", 5}, {"time", 0}}}}}},
                            {"velocity", {{"speed", {100, 200}}, {"cone", {{"axis", {0, 0, 1}}, {"max_angle_deg", 40}}}}},
                            {"size", {{"initial", {4, 8}}, {"over_life", {{0, 1}, {1, 0}}}}},
                            {"renderer", {{"type", k == 3 ? "Ribbon" : "Sprite"}, {"texture", "/Game/T.png"}, {"subuv", {4, 4}}}},
                            {"color", {{"over_life", {{0, 1, 0.5, 0.2, 1}, {1, 1, 0, 0, 0}}}}}});
        doc["fx_" + std::to_string(i)] = {{"emitters", std::move(list)}};
    }
    return doc;
}

void BM_LoadLibrary(benchmark::State& state) {
    // The document and the root are made once, before the loop, so building the JSON stays out of
    // the time. The steps object is made again on each pass and is part of it.
    const EffectJson doc = library_doc();
    const auto root = gs_sim::process_asset_root();
    for (auto _ : state) {
        auto lib = effects_library_from(doc, nullptr, effects_library_steps(root, {}), root);
        benchmark::DoNotOptimize(lib.effects.size());
    }
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The base emitter the cases below adapt. It sets neither a rate nor a burst, so a caller has to
// add one of them, and both lifetime values are the same number.
EmitterDef sprite(float life) {
    EmitterDef e;
    e.name = "s";
    e.renderer = emitter_renderer::Sprite{};
    e.lifetime = {life, life};
    e.loops = false;
    e.loop_duration = 0.5f;
    e.speed = {10, 20};
    e.subuv_cols = e.subuv_rows = 4;
    e.color_keys = {{0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}};
    return e;
}

struct Frame {
    whorl::World w;
    // The effects are moved into the world's library. A later change to that library has to go
    // through the world, as the mesh case does for its vertex cache.
    explicit Frame(std::map<std::string, std::vector<EmitterDef>, std::less<>> effects) {
        EffectLibrary lib;
        lib.effects = std::move(effects);
        w.insert_resource(std::move(lib));
        w.init_resource<whorl::Time>();
        w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
    }
    // Places n copies along x, dx apart: 200 copies at 0.1 run from 0 to 19.9. The spawns are
    // queued while the library is read from the world, then applied together at the end.
    void spawn(std::string_view name, int n, float dx) {
        whorl::CommandBuffer cmd(w);
        for (int i = 0; i < n; ++i)
            effects_spawn_named(cmd, w.resource<EffectLibrary>(), name, glm::vec3(i * dx, 0, 0), glm::quat(1, 0, 0, 0), {}, 1.0f);
        cmd.apply(w);
    }
    // The clock moves first so that the systems see this frame's dt. Particles are updated before
    // batches and ribbons, so the drawing data follows the current state and not that of the frame
    // before.
    void step(float dt) {
        w.resource_mut<whorl::Time>().advance_by(whorl::Duration::from_secs_f64(dt));
        whorl::propagate_transforms(w);
        effects_update_particles(w);
        effects_update_batches(w);
        effects_update_ribbons(w);
    }
};

// 200 effects with one burst of 20 make the 4,000 sprites. A life of 1,000 seconds is 60,000 steps
// of 1/60 s, so the sprites long outlast the warm-up.
void BM_SpritesBatchesRibbons(benchmark::State& state) {
    auto e = sprite(1000.0f);
    e.bursts = {{20, 0.0f}};
    auto r = sprite(1000.0f);
    r.renderer = emitter_renderer::Ribbon{{{0, 10}}};
    r.loops = true;
    // At 1/60 s a step this rate adds about one point to each trail per step, so the 120 warm-up
    // steps are enough to reach the length noted there.
    r.rate = 60.0f;
    Frame f({{"burst", {e}}, {"trail", {r}}});
    f.spawn("burst", 200, 0.1f);
    f.spawn("trail", 50, 0.3f);
    for (int i = 0; i < 120; ++i) f.step(1.0f / 60.0f);  // 96 points a ribbon
    for (auto _ : state) f.step(1.0f / 60.0f);
}
BENCHMARK(BM_SpritesBatchesRibbons)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MeshParticles(benchmark::State& state) {
    auto e = sprite(1000.0f);
    e.bursts = {{200, 0.0f}};
    e.renderer = emitter_renderer::Mesh{"m.glb", {{0, 1, 1, 1}}, false};
    Frame f({{"rocks", {e}}});
    auto shape = std::make_shared<ParticleShape>();
    const auto sphere = whorl::gfx::uv_sphere(0.1f, 24, 20);  // about 500 vertices
    shape->positions = sphere.positions;
    shape->normals = sphere.normals;
    shape->uvs = sphere.uvs;
    shape->indices = sphere.indices;
    shape->half_extents = glm::vec3(0.1f);
    // The key must equal the file name given to the mesh renderer above. The shape is put in the
    // cache by hand so that the particles have vertices without a model file.
    f.w.resource_mut<EffectLibrary>().mesh_vertex_cache["m.glb"] = shape;
    f.spawn("rocks", 1, 0.0f);
    // The burst goes off in these untimed steps, so the loop measures particles that already
    // exist.
    f.step(0.016f);
    f.step(0.016f);
    for (auto _ : state) f.step(1.0f / 60.0f);
    state.counters["vertices"] = static_cast<double>(shape->positions.size());
}
BENCHMARK(BM_MeshParticles)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The source emits 8,000 a second with a life of 0.5 s, which holds 4,000 alive. At 0.05 s a step
// about 400 are born and 400 die each time, and those deaths drive the second emitter.
void BM_EventSpawner(benchmark::State& state) {
    auto src = sprite(0.5f);
    src.name = "src";
    src.loops = true;
    src.rate = 8000.0f;  // about 4,000 alive
    src.event_source_roles = 1;
    auto user = sprite(0.05f);
    user.name = "user";
    // The name here has to match the source emitter's own name, since that is what links the two.
    user.event_spawns = {EventSpawn{"src", 0, 0, 1, 64, false}};
    Frame f({{"fx", {src, user}}});
    f.spawn("fx", 1, 0.0f);
    // Twenty steps make one second, twice the source's life, so births and deaths are in balance
    // before timing starts.
    for (int i = 0; i < 20; ++i) f.step(0.05f);
    for (auto _ : state) f.step(0.05f);
}
BENCHMARK(BM_EventSpawner)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The 5,000 effects form a grid, 100 along x and 50 along z: index 4999 lands at (99, 0, 49). The
// viewpoint (50, 0, 25) is near its middle.
void BM_MapVfxWanted(benchmark::State& state) {
    MapVfx m;
    for (int i = 0; i < 5000; ++i)
        m.placed.push_back({glm::quat(1, 0, 0, 0), "t", glm::vec3(static_cast<float>(i % 100), 0, static_cast<float>(i / 100)), 1});
    for (auto _ : state) benchmark::DoNotOptimize(map_vfx_wanted(m, glm::vec3(50, 0, 25)));
}
BENCHMARK(BM_MapVfxWanted)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Each pass gets a new world, so the override step meets meshes it has not handled before. Filling
// that world is done with the clock paused.
void BM_MaterialOverrides(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        whorl::World w;
        auto& mats = w.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        auto& meshes = w.insert_resource(whorl::Assets<whorl::gfx::Mesh>{});
        MaterialOverrides mo;
        std::vector<whorl::Handle<whorl::gfx::StandardMaterial>> handles;
        for (int i = 0; i < 100; ++i) {
            MaterialOverride o;
            o.alpha = whorl::gfx::AlphaMode::Mask;
            mo.overrides["/M" + std::to_string(i)] = o;
            handles.push_back(mats.add({}));
        }
        w.insert_resource(std::move(mo));
        // Mesh i takes path and material i % 100, so mesh 205 names "/M5" and holds handle 5. The
        // modulus has to equal the count of overrides above. Each material is shared by 50 meshes.
        for (int i = 0; i < 5000; ++i)
            w.spawn(whorl::gfx::GltfMaterialExtras{"{\"unrealMaterial\": \"/M" + std::to_string(i % 100) + "\"}"},
                    whorl::gfx::MeshMaterial3d{handles[static_cast<std::size_t>(i % 100)]},
                    whorl::gfx::Mesh3d{meshes.add(whorl::gfx::cuboid(glm::vec3(1)))});
        state.ResumeTiming();
        materials_apply_overrides(w);
    }
}
BENCHMARK(BM_MaterialOverrides)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
