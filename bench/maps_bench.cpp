// The maps' heavy paths: building a big map's colliders on 1, 4 and all
// threads, spawning 10,000 map pieces with their physics step, the resting
// tick of 20,000 pieces, A* on a 100,000-node walled lattice, the blocked-node
// refresh and the crypt generator. Targets: load under 0.8 s on one worker;
// spawn under 50 ms; resting sync and step under 0.5 ms; A* within 30 m p50
// <= 100 us, p99 <= 500 us, any goal p99 <= 20 ms; refresh under 5 ms; roll
// under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace {

using namespace gs_sim;
namespace phys = whorl::physics;

// 400 meshes of 500 triangles, 10,000 instances over 500 distinct shapes.
CollisionCache big_cache() {
    // The cache is built the same way on each call, with no random input, so timings from separate
    // runs compare like with like.
    CollisionCache c;
    for (int m = 0; m < 400; ++m) {
        CollisionMesh mesh;
        // A mesh is a grid of 11 rows by 26 columns, 286 vertices covering 500 by 200 units. The
        // height term runs from 0 to 6 and shifts with m, so meshes whose indices differ by 7 have
        // identical vertices and are told apart by index alone.
        for (int j = 0; j <= 10; ++j) {
            for (int i = 0; i <= 25; ++i)
                mesh.vertices.push_back({i * 20.0f, j * 20.0f, static_cast<float>((i * j + m) % 7)});
        }
        for (std::uint32_t j = 0; j < 10; ++j) {
            for (std::uint32_t i = 0; i < 25; ++i) {
                // The 26 is the vertex count of a row, so it has to follow the column loop above.
                // Quad (i=2, j=1) starts at a = 28 and splits into (28, 29, 55) and (28, 55, 54),
                // which share the diagonal 28-55.
                const std::uint32_t a = j * 26 + i;
                mesh.triangles.push_back({a, a + 1, a + 27});
                mesh.triangles.push_back({a, a + 27, a + 26});
            }
        }
        c.meshes.push_back(std::move(mesh));
    }
    for (int i = 0; i < 10000; ++i) {
        CollisionInstance inst;
        inst.mesh = static_cast<std::uint32_t>(i % 400);
        // The scale follows i % 500 while the mesh follows i % 400, so one mesh turns up at both
        // sizes: instance 0 has mesh 0 at scale 1, instance 400 has mesh 0 at scale 2.
        inst.scale = glm::vec3(i % 500 < 400 ? 1.0f : 2.0f);
        // Pieces stand 100 to a row, 600 apart in x and 300 in y. A doubled piece spans 1000 by
        // 400 and so reaches into its neighbours' cells.
        inst.position = {static_cast<float>(i % 100) * 600.0f, static_cast<float>(i / 100) * 300.0f, 0};
        c.instances.push_back(inst);
    }
    return c;
}

// A w × h lattice 100 cm apart with 8-neighbour edges and a wall every 20
// columns that leaves a gap of 5 nodes.
NavGraph walled_lattice(int w, int h) {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges;
    // With hh = 250 the gap is y 123 to 127, in columns 10, 30, 50 and so on. A path between two
    // sections has to funnel through those rows, which makes the search detour.
    auto wall = [](int x, int y, int hh) { return x % 20 == 10 && (y < hh / 2 - 2 || y > hh / 2 + 2); };
    for (int y = 0; y < h; ++y) {
        // Nodes are stored row by row, so node (x, y) has index y * w + x; the edge loop below
        // relies on that order. Wall nodes stay in the list, raised to 300, so the indices have no
        // holes.
        for (int x = 0; x < w; ++x) nodes.push_back({x * 100.0f, y * 100.0f, wall(x, y, h) ? 300.0f : 0.0f});
    }
    edges.resize(nodes.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A wall node gets no edges out, and the neighbour test below refuses edges into it,
            // so it is isolated. Open neighbours are visited from both ends, which makes the edges
            // two-way.
            if (wall(x, y, h)) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h && !wall(nx, ny, h))
                        edges[static_cast<std::size_t>(y * w + x)].push_back(static_cast<std::uint32_t>(ny * w + nx));
                }
            }
        }
    }
    return nav_graph_from_edges(std::move(nodes), edges, 100);
}

void BM_BuildColliders(benchmark::State& state) {
    // Argument 0 stands for all hardware threads. The standard lets hardware_concurrency return 0
    // when the count is unknown, hence the floor of 1.
    const std::size_t threads =
        state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<std::size_t>(state.range(0));
    const CollisionCache c = big_cache();
    for (auto _ : state) {
        // Two floors, as a map load forces them.
        auto a = map_build_colliders(c, threads);
        // The reported time is for both builds together, and it includes freeing a and b, which go
        // out of scope inside the timed loop.
        auto b = map_build_colliders(c, threads);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.counters["threads"] = static_cast<double>(threads);
}
// The library's CPU column counts the main thread alone by default, so compare the thread counts
// by the wall-clock column.
BENCHMARK(BM_BuildColliders)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ParseCacheAndNav(benchmark::State& state) {
    // Both inputs are turned to bytes before the loop, so the timing holds parsing and the release
    // of the parsed values, not the building or writing of the data.
    const std::string cache = collision_cache_bytes(big_cache());
    const NavGraph g = walled_lattice(250, 200);
    const std::string nav = nav_graph_bytes(g.nodes, g.offsets, g.targets, g.cell);
    for (auto _ : state) {
        for (int floor = 0; floor < 2; ++floor) {
            auto c = parse_collision_cache(cache);
            auto n = parse_nav_graph(nav);
            benchmark::DoNotOptimize(c);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(BM_ParseCacheAndNav)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fresh app with the simulation plugin. Benchmarks make their own, so pieces spawned by one are
// not in the world of another.
struct World {
    whorl::App app;
    World() { app.add_plugins(SimPlugin(0)); }
    whorl::World& w() { return app.world(); }
};

void BM_SpawnPiecesAndStep(benchmark::State& state) {
    // The colliders are forced ahead of the loop so that their cost, measured by
    // BM_BuildColliders, does not land on the first spawn.
    auto cache = std::make_shared<CollisionCache>(big_cache());
    (void)cache->force_colliders();
    for (auto _ : state) {
        state.PauseTiming();
        // The optional lets the world be built and destroyed at chosen points, both while the
        // timer is paused. A plain local would be destroyed at the end of the loop body, after the
        // timer has resumed.
        std::optional<World> holder;
        holder.emplace();
        World& sim = *holder;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        map_spawn_pieces(sim.w(), cache);
        const auto t1 = std::chrono::steady_clock::now();
        // The sync comes between spawn and step so that the step works on the new pieces; here it
        // meets all 10,000 for the first time, unlike the resting benchmarks.
        phys::sync_bodies(sim.w());
        const auto t2 = std::chrono::steady_clock::now();
        phys::step_simulation(sim.w());
        const auto t3 = std::chrono::steady_clock::now();
        // These counters are overwritten on each pass, so the report shows the split of the last
        // iteration, not a mean.
        state.counters["spawn_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.counters["sync_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.counters["step_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
        state.PauseTiming();
        holder.reset();  // the world's teardown is not part of the spawn
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpawnPiecesAndStep)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestingPiecesTick(benchmark::State& state) {
    auto cache = std::make_shared<CollisionCache>(big_cache());
    CollisionCache twice;
    twice.meshes = cache->meshes;
    twice.instances = cache->instances;
    // The copies are taken by value and shifted by 40,000 in y. The original rows end at 29,700,
    // so the second set lies clear of the first and adds no contacts between the two.
    for (auto inst : cache->instances) {
        inst.position.y += 40000;
        twice.instances.push_back(inst);
    }
    auto shared = std::make_shared<const CollisionCache>(std::move(twice));
    World sim;
    map_spawn_pieces(sim.w(), shared);
    // This first sync takes in the new pieces outside the timed loop, leaving the loop with a
    // world where nothing was added or moved by hand.
    phys::sync_bodies(sim.w());
    for (auto _ : state) {
        phys::sync_bodies(sim.w());
        phys::step_simulation(sim.w());
    }
}
BENCHMARK(BM_RestingPiecesTick)->Unit(benchmark::kMicrosecond);

// This runs on 10,000 pieces, half of what BM_RestingPiecesTick has, so the two results can't be
// subtracted to get the step's cost.
void BM_RestingPiecesSyncOnly(benchmark::State& state) {
    auto cache = std::make_shared<const CollisionCache>(big_cache());
    World sim;
    map_spawn_pieces(sim.w(), cache);
    phys::sync_bodies(sim.w());
    for (auto _ : state) phys::sync_bodies(sim.w());
}
BENCHMARK(BM_RestingPiecesSyncOnly)->Unit(benchmark::kMicrosecond);

void BM_PathSearch(benchmark::State& state) {
    // Static, so the near and the far run share one graph and its building is paid once, before
    // the first loop.
    static const NavGraph g = walled_lattice(400, 250);  // 100,000 nodes
    const bool near = state.range(0) == 1;
    SimRng rng(9);
    std::vector<double> us;
    for (auto _ : state) {
        std::uint32_t a = 0, b = 0;
        // Pairs in different components are redrawn, since no path joins them. The drawing falls
        // inside the library's own timing, which is why the search has a separate clock and the
        // percentiles are the figures to read.
        do {
            a = *sim_rng_range_u32(rng, 0, static_cast<std::uint32_t>(g.size()));
            if (near) {
                const glm::vec3 p = g.nodes[a];
                // Offsets reach 2100 cm on each axis, so the farthest corner is about 2970 cm
                // away, just within the 30 m of the target.
                const float dx = (sim_rng_f32(rng) * 2 - 1) * 2100, dy = (sim_rng_f32(rng) * 2 - 1) * 2100;
                // If no node is found near the offset point, the goal falls back to the start,
                // which passes the component test and gives a trivial search.
                b = nav_nearest_node(g, p + glm::vec3(dx, dy, 0), 150, 150).value_or(a);
            } else {
                b = *sim_rng_range_u32(rng, 0, static_cast<std::uint32_t>(g.size()));
            }
        } while (g.component[a] != g.component[b]);
        const auto t0 = std::chrono::steady_clock::now();
        auto path = nav_find_path(g, a, b, 40.0f, nullptr, nullptr);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(path);
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    // With 300 samples this reads index 297 of the sorted times, and the median index 150. The
    // division rounds down, so the index stays in range for any non-empty run.
    state.counters["p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(BM_PathSearch)->Arg(1)->Arg(0)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_BlockerRefresh(benchmark::State& state) {
    auto g = std::make_shared<const NavGraph>(walled_lattice(250, 200));
    std::vector<MechBox> boxes;
    // The boxes run along a diagonal from the origin to (23200, 17400), inside the lattice's 24900
    // by 19900.
    for (int i = 0; i < 30; ++i) boxes.push_back({{i * 800.0f, i * 600.0f, 0}, 0.3f, {150, 50, 100}});
    NavMaps maps;
    maps.maps.emplace_back(g, glm::vec3(0));
    maps.maps.emplace_back(g, glm::vec3(0));
    std::uint64_t key = 1;
    // The key changes on every call, so no refresh is given the same key as the one before it.
    for (auto _ : state) nav_blockers_refresh(maps, boxes, ++key);
}
BENCHMARK(BM_BlockerRefresh)->Unit(benchmark::kMillisecond);

void BM_RollFloors(benchmark::State& state) {
    CryptMap map;
    map.def = *dungeon_def_lookup("crypt");
    const NavGraph g = walled_lattice(200, 100);
    FloorLayout layout;
    for (int i = 0; i < 50; ++i) layout.groups.push_back({std::nullopt, std::nullopt, 1, true});
    // Groups 0 to 49 have no parent; these 100 follow at indices 50 to 149, and each parent gets
    // two of them (i = 3 and i = 53 both name group 3).
    for (int i = 0; i < 100; ++i) layout.groups.push_back({static_cast<std::uint64_t>(i % 50), std::nullopt, 1.0 + i % 3, false});
    for (int i = 0; i < 500; ++i) {
        LayoutEntry e;
        e.cat = static_cast<EntryCategory>(i % 6);
        // Entries sit exactly on lattice points, some of them in walls: entry 10 is at (1000,
        // 200), column 10 and row 2, below the gap.
        e.pos = {static_cast<float>(i % 200) * 100.0f, static_cast<float>(i / 5) * 100.0f, 0};
        // Entries go to the child groups alone, five to each.
        e.group = static_cast<std::uint64_t>(50 + i % 100);
        e.chance = 0.7;
        e.choices = {{1, MonsterPick{"Rat"}}, {1, ChestPick{155}}, {1, ExitPick{i % 2 == 0}}};
        layout.entries.push_back(e);
    }
    map.floors = {layout, layout};
    auto shared = std::make_shared<const NavGraph>(g);
    map.nav = {shared, shared};
    const MonsterFlies flies = [](std::string_view) { return false; };
    std::uint64_t seed = 0;
    // A new seed each time spreads the timing over many different rolls, while the sequence 1, 2,
    // 3 and so on repeats from run to run.
    for (auto _ : state) benchmark::DoNotOptimize(crypt_roll_floors(map, ++seed, flies));
}
BENCHMARK(BM_RollFloors)->Unit(benchmark::kMillisecond);

void BM_DungeonGenerate(benchmark::State& state) {
    std::uint64_t seed = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dungeon_generate(++seed));
}
BENCHMARK(BM_DungeonGenerate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
