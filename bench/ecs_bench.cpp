// Costs of the engine's hot paths: walking a two-component query, and
// spawning and despawning through deferred commands.
#include <benchmark/benchmark.h>

#include <vector>

#include "whorl/commands.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"

namespace {

struct Position {
    float x = 0, y = 0, z = 0;
};
struct Velocity {
    float x = 1, y = 0, z = 0;
};

constexpr int kEntities = 100'000;

void BM_QueryTwoComponents(benchmark::State& state) {
    whorl::World world;
    for (int i = 0; i < kEntities; ++i) world.spawn(Position{}, Velocity{float(i % 7), 0, 0});
    for (auto _ : state) {
        for (auto [p, v] : whorl::query<whorl::Mut<Position>, const Velocity&>(world)) {
            p->x += v.x;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    state.counters["ns_per_entity"] =
        benchmark::Counter(double(state.iterations()) * kEntities,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryTwoComponents)->Unit(benchmark::kMicrosecond);

void BM_QueryTwoComponentsReadOnly(benchmark::State& state) {
    whorl::World world;
    for (int i = 0; i < kEntities; ++i) world.spawn(Position{float(i)}, Velocity{});
    for (auto _ : state) {
        float sum = 0;
        for (auto [p, v] : whorl::query<const Position&, const Velocity&>(world)) sum += p.x * v.x;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_entity"] =
        benchmark::Counter(double(state.iterations()) * kEntities,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_QueryTwoComponentsReadOnly)->Unit(benchmark::kMicrosecond);

void BM_SpawnDespawnThroughCommands(benchmark::State& state) {
    whorl::World world;
    std::vector<whorl::Entity> spawned;
    spawned.reserve(kEntities);
    for (auto _ : state) {
        whorl::CommandBuffer spawn(world);
        spawned.clear();
        for (int i = 0; i < kEntities; ++i) {
            spawned.push_back(spawn.spawn(Position{}, Velocity{}).id());
        }
        spawn.apply(world);
        whorl::CommandBuffer despawn(world);
        for (whorl::Entity e : spawned) despawn.despawn(e);
        despawn.apply(world);
        world.maintain();
    }
}
BENCHMARK(BM_SpawnDespawnThroughCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
