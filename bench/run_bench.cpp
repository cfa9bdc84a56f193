// One tick of a run with the hero and N monsters awake, each handed a hero
// as its target and chasing it over the navigation graph, swings in flight
// and a steady stock of the hero's bolts: the cost of a whole tick as a run
// grows, in two layouts.
//
//   crowded  every monster on the demo crypt's first floor chasing the one
//            hero: the crowd closes in on it and stays packed round it.
//   spread   groups of ten monsters, each round a hero of its own, on a
//            generated floor that grows with the count: the same crowd per
//            hero at every count.
//
// Counts of 10, 100, 300, 1000 and 3000. Each repetition is the same ticks
// from the same start; what is printed per monster is the median over the
// repetitions with their least and most, and beside it what grows with a
// crowd when a broad phase fails: the capsule pairs the narrow phase tests
// and the bodies the capsule queries look at, the rays cast and the bodies
// they are cast against, per monster and tick. The targets: per-monster
// cost at 1000 within 1.5x of that at 10 spread, and within 2x crowded
// (printed last). "state" folds where every living monster ends, so two
// builds that print the same fold simulated alike. GS_RUN_BENCH_TICKS sets
// the timed ticks of a repetition (300), GS_RUN_BENCH_REPS the repetitions (3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "data_root/data_root.hpp"
#include "whorl/physics/physics.hpp"
#include "../tests/support/scenario_monster.hpp"

namespace {

using namespace gs_sim;
namespace phys = whorl::physics;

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

std::uint64_t env_count(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    const long long n = std::atoll(v);
    return n > 0 ? static_cast<std::uint64_t>(n) : fallback;
}

enum class Layout { Crowded, Spread };
const char* name_of(Layout l) { return l == Layout::Crowded ? "crowded" : "spread"; }

// One repetition's figures, per monster and tick where it says so.
struct Rep {
    double tick_ms = 0, us_per_monster = 0;
    double pairs = 0, bodies = 0, queries = 0, rays = 0, ray_bodies = 0, sight_rays = 0;
};
std::map<std::pair<int, std::size_t>, std::vector<Rep>> g_reps;

// The generated floor of the spread layout, away from the crypt's floors:
// a slab with its top at z = 0 and a lattice of nodes 200 cm apart over it.
constexpr float kFieldY = 150000.0f;  // the field's low corner is (0, kFieldY)
constexpr float kGroupSpacing = 2500.0f;
constexpr float kNavCell = 200.0f;
constexpr std::size_t kGroup = 10;

std::shared_ptr<const NavGraph> field_graph(int nx, int ny) {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) nodes.push_back({kNavCell * static_cast<float>(x), kNavCell * static_cast<float>(y), 0.0f});
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const auto i = static_cast<std::uint32_t>(y * nx + x);
            if (x + 1 < nx) {
                edges[i].push_back(i + 1);
                edges[i + 1].push_back(i);
            }
            if (y + 1 < ny) {
                edges[i].push_back(i + static_cast<std::uint32_t>(nx));
                edges[i + static_cast<std::uint32_t>(nx)].push_back(i);
            }
        }
    }
    return std::make_shared<const NavGraph>(nav_graph_from_edges(std::move(nodes), edges, kNavCell));
}

// Spawns the monsters and hands each its target: the hero on the crypt's
// first floor, or a hero of its own group on the generated floor.
void populate(Scenario& s, const Demo& demo, Layout layout, std::size_t n) {
    whorl::World& w = s.world();
    const char* kinds[] = {"GoblinAxe", "Rat", "Zombie"};
    std::vector<SimId> target_of;
    if (layout == Layout::Crowded) {
        const NavGraph& nav = *demo.map->nav[0];
        const glm::vec3 off = crypt_map_floor_offset(*demo.map, 0);
        for (std::size_t k = 0; k < n; ++k) {
            const glm::vec3 at = off + nav.nodes[(k * 7919) % nav.size()] + glm::vec3(0, 0, 90);
            MonsterSpawn spawn;
            spawn.options.dormant = 0;
            spawn.options.sight_range = 1e5f;
            support::scenario_spawn_monster(s, *demo.data, kinds[k % 3], at, spawn);
            target_of.push_back(s.hero);
        }
    } else {
        const std::size_t groups = (n + kGroup - 1) / kGroup;
        const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
        const float size = kGroupSpacing * static_cast<float>(side);
        const glm::vec3 origin(0.0f, kFieldY, 0.0f);
        s.push(cmd::SpawnLevelBox{origin + glm::vec3(size / 2, size / 2, -50), {size / 2 + 500, size / 2 + 500, 50}});
        const int cells = static_cast<int>(size / kNavCell) + 1;
        s.push(cmd::AddNavMap{field_graph(cells, cells), origin});
        std::vector<SimId> heroes;
        for (std::size_t g = 0; g < groups; ++g) {
            const glm::vec3 centre = origin + glm::vec3(kGroupSpacing * (static_cast<float>(g % side) + 0.5f),
                                                        kGroupSpacing * (static_cast<float>(g / side) + 0.5f), 90.0f);
            const SimId h = spawn_actor(w, Kind::Player, centre, 300.0f);
            w.insert(*w.resource<SimIndex>().get(h), Health{1e12, 1e12});
            heroes.push_back(h);
        }
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t g = k / kGroup;
            const float a = 0.628f * static_cast<float>(k % kGroup) + 0.3f * static_cast<float>(g);
            const float r = 700.0f + 40.0f * static_cast<float>(k % 7);
            const glm::vec3 centre = origin + glm::vec3(kGroupSpacing * (static_cast<float>(g % side) + 0.5f),
                                                        kGroupSpacing * (static_cast<float>(g / side) + 0.5f), 90.0f);
            MonsterSpawn spawn;
            spawn.options.dormant = 0;
            support::scenario_spawn_monster(s, *demo.data, kinds[k % 3],
                                            centre + glm::vec3(r * std::cos(a), r * std::sin(a), 0.0f), spawn);
            target_of.push_back(heroes[g]);
        }
    }
    // Every monster is handed its target, as a provocation hands it over:
    // the crypt's walls hide the hero from most spawn points, and a monster
    // that never sees it stands idle, so without this the small runs would
    // time idle monsters against a large run's chasing crowd.
    s.tick();
    const SimIndex& index = w.resource<SimIndex>();
    for (std::size_t k = 0; k < s.monsters.size(); ++k) {
        if (const auto e = index.get(s.monsters[k])) {
            if (MonsterAi* ai = w.get_mut<MonsterAi>(*e)) ai->hit_by = target_of[k];
        }
    }
}

void BM_RunTick(benchmark::State& state, Layout layout) {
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
    const auto n = static_cast<std::size_t>(state.range(0));
    populate(s, demo, layout, n);
    for (int t = 1; t < 30; ++t) s.tick();
    std::uint64_t t = 0;
    double tick_s = 0.0, sight_rays = 0.0;
    const phys::QueryCounts before = phys::query_counts();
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
        if (const auto* ai = w.get_resource<AiTickStats>()) sight_rays += ai->rays;
        ++t;
        if (s.log.size() > 100000) s.log.clear();
    }
    const phys::QueryCounts& after = phys::query_counts();
    const auto living = s.living_monsters();
    state.counters["monsters_alive"] = static_cast<double>(living.size());
    std::uint64_t fold = 1469598103934665603ull;
    for (SimId id : living) {
        if (const auto p = s.position(id)) {
            for (float c : {p->x, p->y, p->z}) fold = (fold ^ std::bit_cast<std::uint32_t>(c)) * 1099511628211ull;
        }
    }
    state.counters["state"] = static_cast<double>(fold >> 12);
    if (t == 0) return;
    const double per = 1.0 / (static_cast<double>(t) * static_cast<double>(n));
    const auto diff = [&](std::uint64_t a, std::uint64_t b) { return static_cast<double>(a - b) * per; };
    Rep r;
    r.tick_ms = tick_s * 1000.0 / static_cast<double>(t);
    r.us_per_monster = r.tick_ms * 1000.0 / static_cast<double>(n);
    r.pairs = diff(after.capsule_pairs, before.capsule_pairs);
    r.bodies = diff(after.bodies_seen, before.bodies_seen);
    r.queries = diff(after.capsule_queries, before.capsule_queries);
    r.rays = diff(after.rays, before.rays);
    r.ray_bodies = diff(after.ray_bodies, before.ray_bodies);
    r.sight_rays = sight_rays * per;
    state.counters["us_per_monster"] = r.us_per_monster;
    state.counters["pairs_per_monster"] = r.pairs;
    state.counters["rays_per_monster"] = r.rays;
    g_reps[{static_cast<int>(layout), n}].push_back(r);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

int main(int argc, char** argv) {
    const auto ticks = static_cast<benchmark::IterationCount>(env_count("GS_RUN_BENCH_TICKS", 300));
    const auto reps = static_cast<int>(env_count("GS_RUN_BENCH_REPS", 3));
    for (Layout layout : {Layout::Crowded, Layout::Spread}) {
        for (int n : {10, 100, 300, 1000, 3000}) {
            benchmark::RegisterBenchmark((std::string("BM_RunTick/") + name_of(layout)).c_str(), BM_RunTick, layout)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(ticks)
                ->Repetitions(reps);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nper monster and tick: processor time median [min-max] over repetitions; capsule pairs tested,\n"
                "bodies the capsule queries looked at, capsule queries, rays, bodies rays were cast against, sight rays\n");
    std::map<int, std::map<std::size_t, double>> per_monster;
    for (const auto& [key, reps_of] : g_reps) {
        std::vector<double> us, ms;
        for (const Rep& r : reps_of) {
            us.push_back(r.us_per_monster);
            ms.push_back(r.tick_ms);
        }
        const Rep& c = reps_of.front();  // the counts are the same in every repetition
        const auto [lo, hi] = std::minmax_element(us.begin(), us.end());
        per_monster[key.first][key.second] = median(us);
        std::printf("%-7s %5zu monsters: %8.3f ms a tick, %6.2f us a monster [%6.2f-%6.2f]; pairs %6.2f, bodies %6.2f, "
                    "queries %5.2f, rays %5.2f, ray bodies %6.2f, sight rays %5.2f\n",
                    name_of(static_cast<Layout>(key.first)), key.second, median(ms), median(us), *lo, *hi, c.pairs,
                    c.bodies, c.queries, c.rays, c.ray_bodies, c.sight_rays);
    }
    for (const auto& [layout, by_n] : per_monster) {
        if (!by_n.contains(10)) continue;
        const double target = static_cast<Layout>(layout) == Layout::Crowded ? 2.0 : 1.5;
        for (std::size_t n : {std::size_t{1000}, std::size_t{3000}}) {
            if (!by_n.contains(n)) continue;
            std::printf("%s: per-monster tick at %zu over at 10: %.2f (target at 1000: within %.1f)\n",
                        name_of(static_cast<Layout>(layout)), n, by_n.at(n) / by_n.at(10), target);
        }
    }
    return 0;
}
