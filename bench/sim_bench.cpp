// One simulation tick with 200 walking actors on a 20,000-triangle floor;
// ms_per_tick is the tick alone (the target is under 2 ms on one core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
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

void BM_SimTick200Actors(benchmark::State& state) {
    whorl::App app;
    app.add_plugins(SimPlugin(0));
    whorl::World& world = app.world();
    auto mesh = grid_floor(10'000.0f, 100);  // 2 * 100 * 100 triangles
    world.spawn(phys::Position{}, phys::Collider::trimesh(mesh), phys::RigidBody::Static);
    std::vector<SimId> ids;
    for (int k = 0; k < 200; ++k) {
        float x = -2000.0f + 200.0f * static_cast<float>(k % 20);
        float y = -1000.0f + 200.0f * static_cast<float>(k / 20);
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
    // The tick alone, without queueing the walk commands, in milliseconds
    // (the counter printer would turn microseconds into "k").
    state.counters["ms_per_tick"] = ticks ? tick_us / static_cast<double>(ticks) / 1000.0 : 0.0;
}
BENCHMARK(BM_SimTick200Actors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
