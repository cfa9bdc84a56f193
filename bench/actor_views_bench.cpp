// The actor views' per-frame systems, without sampling or drawing:
//
// - 100 monsters (60 with a model body whose graph is built, 40 placeholder
//   figures), 300 health labels of which 100 hang within their distance of
//   the camera (their sight rays cast against the collision world), and 20
//   projectile views, all moved by the simulated positions;
// - the labels system alone over the same 300 labels;
// - 100 placeholder figures spawned, each with assets of its own or from
//   the shared placeholder assets;
// - the first swing's montage read from the demo data root (the file read
//   and decoded once; the model keeps its segments per attack index).
//
// Each run prints the mean and the median of five repetitions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "data_root/data_root.hpp"
#include "whorl/anim.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;

GameDataLoaders quiet_loaders() {
    GameDataLoaders l = GameDataLoaders::real();
    l.client_build = [] { return ClientBuild{}; };
    return l;
}

// A client after its first frame with the fight of the header's comment laid out.
struct Scene {
    whorl::App app;
    Scene() {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        app.insert_resource(quiet_loaders());
        app.insert_resource(BlockingDataLoad{true});
        app.insert_resource(whorl::TimeUpdateStrategy{whorl::Duration::from_nanos(16'666'667)});
        whorl::gfx::init_meshes(app);
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        app.update();
        auto& w = app.world();
        whorl::gfx::PrimaryWindow window;
        window.settings.resolution.width = 1920;
        window.settings.resolution.height = 1080;
        w.insert_resource(window);
        whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(w).for_each([&](whorl::Entity e) {
            w.insert(e, whorl::GlobalTransform{});
            w.insert(e, whorl::gfx::Projection{whorl::gfx::Perspective{1.0f, 0.05f, 1000.0f}});
        });
        std::map<std::string, ModelBody::Clip, std::less<>> clips;
        const char* names[] = {"idle1", "walkfront", "movefront", "hitreact_front", "death", "attack1"};
        for (std::uint32_t i = 0; i < 6; ++i) clips[names[i]] = ModelBody::Clip{i + 1, 1.0f};
        whorl::CommandBuffer buffer(w);
        whorl::Commands cmd(buffer);
        auto& meshes = w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
        auto& materials = w.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
        auto& server = w.resource_mut<whorl::AssetServer>();
        for (std::uint64_t i = 0; i < 100; ++i) {
            const gs_sim::SimId id{100 + i};
            // Rows of ten, 3 m apart, in front of the camera (which looks down -Z: simulation -Y).
            const glm::vec3 at{static_cast<float>(i % 10) * 300.0f - 1350.0f, -300.0f - static_cast<float>(i / 10) * 300.0f,
                               90.0f};
            gs_sim::Melee melee;
            if (i % 3 == 0) {
                gs_sim::MeleeAttack a;
                a.windows = {{10, 14}};
                a.total_ticks = 30;
                a.tick = static_cast<std::uint32_t>(i % 30);
                a.source = 2;
                melee.attack = a;
            }
            const auto e = w.spawn(id, gs_sim::Kind::Monster, whorl::physics::Position{at}, PrevPosition{at},
                                   gs_sim::Aim{0.5f, 0.0f}, std::move(melee), gs_sim::Health{40.0, 40.0},
                                   gs_sim::CharacterState{});
            w.resource_mut<gs_sim::SimIndex>().insert(id, e);
            if (i < 60) {
                ModelBody body;
                body.sim_id = id;
                body.row = monster_model_row("GoblinAxe");
                body.player = w.spawn(whorl::AnimationPlayer{});
                body.clip_map = clips;
                body.graph = whorl::Handle<whorl::AnimationGraph>{};
                w.spawn(std::move(body), whorl::Transform{}, whorl::Visibility::Inherited);
            } else {
                PlaceholderAssets own;
                monster_placeholder_spawn(cmd, id, "GoblinAxe", meshes, materials, server, own);
            }
            // Three labels per monster: the first within reach, two beyond it.
            for (int k = 0; k < 3; ++k) {
                WorldLabel label;
                label.follow = id;
                label.offset = {0.0f, 0.0f, 115.0f};
                label.max_distance = k == 0 ? 100000.0f : 10.0f;
                const auto l = combat_view_spawn_world_label(cmd, "", whorl::ui::Color{}, label);
                cmd.entity(l).insert(HealthLabel{"Goblin", id});
            }
        }
        for (std::uint64_t i = 0; i < 20; ++i) {
            const gs_sim::SimId id{500 + i};
            const glm::vec3 at{static_cast<float>(i) * 50.0f, -500.0f, 120.0f};
            const auto e = w.spawn(id, gs_sim::Kind::Projectile, whorl::physics::Position{at});
            w.resource_mut<gs_sim::SimIndex>().insert(id, e);
            cmd.spawn(ActorView{id}, whorl::Transform{}, whorl::Visibility::Inherited);
        }
        buffer.apply(w);
        frame();
    }
    void frame() {
        auto& w = app.world();
        model_view_update(w);
        monster_view_animate(w);
        combat_view_actor_follow(w);
        combat_view_first_person_camera(w);
        combat_view_health_labels(w);
        combat_view_skill_hud(w);
        combat_view_projectile_views(w);
        combat_view_storm_discs(w);
        w.increment_change_tick();
    }
    // The simulation's next step: every monster moves a little.
    void step(int n) {
        auto& w = app.world();
        whorl::query<whorl::physics::Position&, PrevPosition&, whorl::With<gs_sim::Health>>(w).for_each(
            [&](whorl::physics::Position& p, PrevPosition& prev) {
                prev.value = p.value;
                p.value.x += std::sin(static_cast<float>(n) * 0.1f) * 5.0f;
            });
    }
};

void BM_ActorViewsFrame(benchmark::State& state) {
    Scene scene;
    int n = 0;
    for (auto _ : state) {
        scene.step(++n);
        scene.frame();
    }
}
BENCHMARK(BM_ActorViewsFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HealthLabels(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) combat_view_health_labels(scene.app.world());
}
BENCHMARK(BM_HealthLabels)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 100 placeholder figures of four looks spawned and applied: with assets of
// their own for every figure (0, how the views were built before they shared
// them) or from the world's shared placeholder assets (1). The figures are
// despawned outside the timing.
void BM_PlaceholderFigureSpawn(benchmark::State& state) {
    Scene scene;
    auto& w = scene.app.world();
    const bool shared = state.range(0) == 1;
    const char* looks[] = {"GoblinAxe", "Rat", "SkeletonBow", "Boar"};
    std::vector<whorl::Entity> roots;
    for (auto _ : state) {
        whorl::CommandBuffer buffer(w);
        whorl::Commands cmd(buffer);
        auto& meshes = w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
        auto& materials = w.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
        auto& server = w.resource_mut<whorl::AssetServer>();
        auto& cache = placeholder_assets(w);
        for (std::uint64_t i = 0; i < 100; ++i) {
            const gs_sim::SimId id{1000 + i};
            PlaceholderAssets own;
            roots.push_back(monster_placeholder_spawn(cmd, id, looks[i % 4], meshes, materials, server,
                                                      shared ? cache : own));
        }
        buffer.apply(w);
        state.PauseTiming();
        for (whorl::Entity e : roots) w.despawn_recursive(e);
        roots.clear();
        state.ResumeTiming();
    }
    state.counters["meshes"] = static_cast<double>(w.resource<whorl::Assets<whorl::gfx::Mesh>>().size());
}
BENCHMARK(BM_PlaceholderFigureSpawn)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FirstSwingSegmentsRead(benchmark::State& state) {
    // Run from the build folder, or name the root in GS_DEMO_DATA.
    const char* named = std::getenv("GS_DEMO_DATA");
    const std::filesystem::path demo = named != nullptr ? named : "demo_data";
    if (!std::filesystem::is_directory(demo / "json")) {
        state.SkipWithError("no demo data root here (build the demo_data target, run from the build folder)");
        return;
    }
    data_root::FolderIndex index;
    const gs_sim::AssetRoot root{demo, &index};
    std::size_t segments = 0;
    for (auto _ : state) {
        auto list = gs_sim::monster_anim_read_segments(root, "M_Goblin_Axe", "AM_Goblin_Axe_Attack1");
        segments = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_FirstSwingSegmentsRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
