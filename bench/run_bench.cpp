// One tick of the demo crypt's first floor with the hero and N monsters awake,
// each handed the hero as its target and chasing it over the navigation
// graph, swings in flight and a steady stock of the hero's bolts: the cost of
// a whole tick as a run grows. The target is under 3 ms per tick on one core
// at 100 monsters, and a cost per monster at 300 within 1.5x of that at 10
// (printed after the runs). Each run is the same 600 ticks from the same
// start; "state" folds where every living monster ends, so two builds that
// print the same fold simulated alike.
#include <benchmark/benchmark.h>

#include <bit>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "data_root/data_root.hpp"
#include "../tests/support/scenario_monster.hpp"

namespace {

using namespace gs_sim;

struct Demo {
    std::unique_ptr<data_root::FolderIndex> index = std::make_unique<data_root::FolderIndex>();
    // The benchmark sits in the build folder, beside the demo data root.
    AssetRoot root{std::filesystem::read_symlink("/proc/self/exe").parent_path() / "demo_data",
                   index.get()};
    std::shared_ptr<const SimData> data = std::make_shared<const SimData>(sim_data_load(root));
    std::shared_ptr<const CryptMap> map;
    Demo() {
        if (auto m = load_crypt_map_complete(root, *dungeon_def_lookup("crypt")))
            map = std::make_shared<const CryptMap>(std::move(*m));
    }
};

// This thread's processor time: on a machine shared with other work the
// wall clock counts the waits for a core as well.
double thread_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The mean tick (processor time of the ticking thread) by the number of
// monsters spawned.
std::map<std::size_t, double> g_tick_ms;

void BM_RunTick(benchmark::State& state) {
    static const Demo demo;
    if (!demo.map) {
        state.SkipWithError("the demo crypt did not load (build the demo_data target)");
        return;
    }
    Scenario s(demo.data, demo.map, 42);
    Profile profile = profile_new();
    profile.career = EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    if (!s.start_run(profile, 3600)) {
        state.SkipWithError("the run did not start");
        return;
    }
    whorl::World& w = s.world();
    // The hero outlives the bench.
    w.insert(*w.resource<SimIndex>().get(s.hero), Health{1e12, 1e12});
    const NavGraph& nav = *demo.map->nav[0];
    const glm::vec3 off = crypt_map_floor_offset(*demo.map, 0);
    const char* kinds[] = {"GoblinAxe", "Rat", "Zombie"};
    const auto n = static_cast<std::size_t>(state.range(0));
    for (std::size_t k = 0; k < n; ++k) {
        const glm::vec3 at = off + nav.nodes[(k * 7919) % nav.size()] + glm::vec3(0, 0, 90);
        MonsterSpawn spawn;
        spawn.options.dormant = 0;
        spawn.options.sight_range = 1e5f;
        support::scenario_spawn_monster(s, *demo.data, kinds[k % 3], at, spawn);
    }
    // Every monster is handed the hero as its target, as a provocation hands
    // it over: the crypt's walls hide the hero from most spawn points, and a
    // monster that never sees it stands idle, so without this the small runs
    // would time idle monsters against a large run's chasing crowd.
    s.tick();
    const SimIndex& index = w.resource<SimIndex>();
    for (SimId id : s.monsters) {
        if (const auto e = index.get(id)) {
            if (MonsterAi* ai = w.get_mut<MonsterAi>(*e)) ai->hit_by = s.hero;
        }
    }
    for (int t = 1; t < 30; ++t) s.tick();
    std::uint64_t t = 0;
    double tick_s = 0.0;
    for (auto _ : state) {
        // A bolt every third tick, fanning round the hero.
        if (t % 3 == 0) {
            if (auto from = s.position(s.hero)) {
                ProjectileSpec spec;
                spec.speed_keys = {{0.0f, 900.0f}};
                spec.lifetime_secs = 1.5f;
                spec.radius = 8.0f;
                spec.attacker_stats[12] = 1.0;
                const float yaw = static_cast<float>(t) * 0.37f;
                projectile_spawn(w, s.hero, std::move(spec), *from + glm::vec3(0, 0, 40),
                                 {std::cos(yaw), std::sin(yaw), 0.0f}, std::nullopt, {}, std::nullopt);
            }
        }
        s.steer(Goal::Fight);
        const double t0 = thread_seconds();
        s.tick();
        tick_s += thread_seconds() - t0;
        ++t;
        if (s.log.size() > 100000) s.log.clear();
    }
    const auto living = s.living_monsters();
    state.counters["monsters_alive"] = static_cast<double>(living.size());
    std::uint64_t fold = 1469598103934665603ull;
    for (SimId id : living) {
        if (const auto p = s.position(id)) {
            for (float c : {p->x, p->y, p->z}) fold = (fold ^ std::bit_cast<std::uint32_t>(c)) * 1099511628211ull;
        }
    }
    state.counters["state"] = static_cast<double>(fold >> 12);
    if (t > 0) g_tick_ms[n] = tick_s * 1000.0 / static_cast<double>(t);
}
BENCHMARK(BM_RunTick)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [n, ms] : g_tick_ms) {
        std::printf("%zu monsters: %.3f ms a tick, %.2f us a monster\n", n, ms, ms * 1000.0 / static_cast<double>(n));
    }
    if (g_tick_ms.contains(10) && g_tick_ms.contains(300)) {
        const double per10 = g_tick_ms[10] / 10.0, per300 = g_tick_ms[300] / 300.0;
        std::printf("per-monster tick at 300 over at 10: %.2f\n", per300 / per10);
    }
    return 0;
}
