// One simulation tick with 200, 500, 1000 and 2000 walking actors on a
// 20,000-triangle floor, over the same 300 ticks from the same start; ms_per_tick is the tick alone (targets on one core:
// 200 under 0.7 ms, 1000 under 3 ms). There is no anchor: the curve is the
// figure.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/core/movement.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace {

namespace phys = whorl::physics;
using namespace gs_sim;

std::shared_ptr<const phys::TriMesh> grid_floor(float size, int n) {
    std::vector<glm::vec3> v;
    std::vector<std::array<std::uint32_t, 3>> t;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // A gentle swell so the actors keep probing slopes, not a plane.
            float x = -size / 2 + size * static_cast<float>(i) / static_cast<float>(n);
            float y = -size / 2 + size * static_cast<float>(j) / static_cast<float>(n);
            v.push_back({x, y, 20.0f * std::sin(x * 0.002f) * std::cos(y * 0.002f)});
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return phys::TriMesh::build(v, t);
}

void BM_SimTick(benchmark::State& state) {
    const int actors = static_cast<int>(state.range(0));
    whorl::App app;
    app.add_plugins(SimPlugin(0));
    whorl::World& world = app.world();
    auto mesh = grid_floor(10'000.0f, 100);  // 2 * 100 * 100 triangles
    world.spawn(phys::Position{}, phys::Collider::trimesh(mesh), phys::RigidBody::Static);
    std::vector<SimId> ids;
    // 200 actors stand 20 to a row, 200 apart; larger crowds 40 to a row,
    // 180 apart, centred, so that all of them stay on the floor.
    const int per_row = actors <= 200 ? 20 : 40;
    const float spacing = actors <= 200 ? 200.0f : 180.0f;
    const int rows = (actors + per_row - 1) / per_row;
    for (int k = 0; k < actors; ++k) {
        float x =
            -spacing * static_cast<float>(per_row / 2) + spacing * static_cast<float>(k % per_row);
        float y =
            -spacing * static_cast<float>(rows / 2) + spacing * static_cast<float>(k / per_row);
        ids.push_back(spawn_actor(world, Kind::Monster, {x, y, 150.0f}, 300.0f));
    }
    for (int i = 0; i < 30; ++i) whorl::run_schedule(world, SimTick);  // settle on the floor
    std::uint64_t ticks = 0;
    double tick_us = 0.0;
    for (auto _ : state) {
        // Every actor walks around the centre, so all of them move every tick.
        auto& queue = world.resource_mut<CommandQueue>();
        for (SimId id : ids) {
            glm::vec3 p = world.get<phys::Position>(*world.resource<SimIndex>().get(id))->value;
            glm::vec2 r(p.x, p.y);
            float len = std::max(1.0f, std::sqrt(r.x * r.x + r.y * r.y));
            glm::vec2 dir = glm::vec2(-r.y, r.x) / len - 0.2f * (len - 1500.0f) / 1500.0f * r / len;
            queue.push(cmd::Move{id, dir.x, dir.y});
        }
        auto t0 = std::chrono::steady_clock::now();
        whorl::run_schedule(world, SimTick);
        tick_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                       .count();
        ++ticks;
    }
    // Actors that fell through the floor or stopped standing on it would make
    // the figure meaningless; they are counted so a run shows it.
    double off_floor = 0;
    for (SimId id : ids) {
        whorl::Entity e = *world.resource<SimIndex>().get(id);
        if (world.get<phys::Position>(e)->value.z < 0.0f || !world.get<CharacterState>(e)->grounded)
            off_floor += 1;
    }
    state.counters["off_floor"] = off_floor;
    // A fold of every actor's final position bits: two builds that walk the
    // same fixed number of ticks must print the same figure, which shows a
    // speed-up left the simulation's results alone.
    std::uint64_t fold = 1469598103934665603ull;
    for (SimId id : ids) {
        const glm::vec3 p = world.get<phys::Position>(*world.resource<SimIndex>().get(id))->value;
        for (float c : {p.x, p.y, p.z}) {
            fold = (fold ^ std::bit_cast<std::uint32_t>(c)) * 1099511628211ull;
        }
    }
    state.counters["positions"] = static_cast<double>(fold >> 12);
    // The tick alone, without queueing the walk commands, in milliseconds
    // (the counter printer would turn microseconds into "k").
    state.counters["ms_per_tick"] = ticks ? tick_us / static_cast<double>(ticks) / 1000.0 : 0.0;
}
// A fixed workload: the walkers crowd as the ticks go on, so a run that
// lasted as long as the timer liked would report a figure of its length.
BENCHMARK(BM_SimTick)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
// The same work for a fixed number of ticks, so that an instruction count
// (under callgrind, say) compares two builds on exactly the same walk.
BENCHMARK(BM_SimTick)
    ->Name("BM_SimTickFixed")
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
// Long enough for the walkers to crowd onto the ring they are steered to,
// pressing on their neighbours, as a long run's later ticks do:
// the same check of results and count of instructions for that state.
BENCHMARK(BM_SimTick)
    ->Name("BM_SimTickCrowd")
    ->Arg(200)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
