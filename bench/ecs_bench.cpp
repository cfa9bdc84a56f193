// Costs of the engine's hot paths, each beside the plainest code that does
// the same work in the same binary:
// - a two-component query, reading and writing, against a loop over two
//   plain arrays of the same components;
// - spawning and despawning 100k entities with two components, through
//   deferred commands and directly, against a minimal sparse-set registry
//   (the storage of the common C++ ECS libraries: per component a dense
//   array with swap-and-pop removal and a sparse index; no change ticks, no
//   stable order, no removal tracking).
// Each spawn/despawn round clears the removal trackers as a frame does.
// The write queries have two anchors more: the plain loop as the compiler
// makes it of two arrays it knows apart (vectorised across entities), and
// the same loop storing an 8-byte change tick per entity, as a `Mut` write
// does. After the runs the ratios of the medians are printed.
//
// Why neither write query is vectorised as the plain loop is (g++ 12, this
// build's -O2; `-fopt-info-vec-missed` on this unit shows it):
// - The range-for is one loop with one latch: every step ends at the same
//   `it != end` test, so the step from one run to the next (the out-of-line
//   `settled`, a call) sits inside the loop that holds the body, and the
//   vectoriser refuses it ("control flow in loop"), at -O3 as well. No change
//   of the iterator's shape helps while the body is the caller's: a loop of
//   the run alone would need the body inside the iterator. The per-entity
//   note store is no hindrance (a bool, which aliases no float), nor the
//   shape test, which the compiler drops as the iterator tells it.
// - for_each has a loop of its own per run, and is held back by -O2's
//   cost model ("very cheap"): it vectorises only a loop whose trip count is
//   known to be a multiple of the vector width and that needs no runtime
//   alias check; a run's length is known only when it runs, and the two
//   columns are float arrays on the heap the compiler cannot tell apart. Its
//   shape test also stays in the loop (read again after the note run opens,
//   a call), which -O3's unswitching takes out. The same unit built with
//   -O3 vectorises for_each (about 1.13 of the vectorised plain loop) and
//   the plain vector loop (the alias check made at run time); the range-for
//   stays where it is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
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

// Each bench's iteration times, in seconds.
std::map<std::string, std::vector<double>>& timings() {
    static std::map<std::string, std::vector<double>> t;
    return t;
}

// Times each iteration's `run()` alone (setup per iteration stays outside).
template <class Setup, class Run>
void timed(benchmark::State& state, const char* name, Setup&& setup, Run&& run) {
    auto& samples = timings()[name];
    for (auto _ : state) {
        setup();
        const auto start = std::chrono::steady_clock::now();
        run();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        samples.push_back(s);
    }
}

void per_entity(benchmark::State& state) {
    state.counters["ns_per_entity"] =
        benchmark::Counter(double(state.iterations()) * kEntities,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------
// Queries: the same entities in a world and in two plain arrays.

struct Mover {
    Position p;
    Velocity v;
};
// Entity i of the write benches, and of the read benches.
Mover write_mover(int i) { return {Position{}, Velocity{float(i % 7), 1, 2}}; }
Mover read_mover(int i) { return {Position{float(i)}, Velocity{}}; }

void spawn_movers(whorl::World& world, Mover (*make)(int)) {
    for (int i = 0; i < kEntities; ++i) {
        const Mover m = make(i);
        world.spawn(m.p, m.v);
    }
}

struct PlainMovers {
    std::vector<Position> ps;
    std::vector<Velocity> vs;
    explicit PlainMovers(Mover (*make)(int)) {
        for (int i = 0; i < kEntities; ++i) {
            const Mover m = make(i);
            ps.push_back(m.p);
            vs.push_back(m.v);
        }
    }
};

// The work of the write benches, on one entity.
void move(Position& p, const Velocity& v) {
    p.x += v.x;
    p.y += v.y;
    p.z += v.z;
}

using WriteQuery = whorl::Query<whorl::Mut<Position>, const Velocity&>;
using ReadQuery = whorl::Query<const Position&, const Velocity&>;

void BM_QueryWrite(benchmark::State& state) {
    whorl::World world;
    spawn_movers(world, write_mover);
    timed(
        state, "query_write", [] {},
        [&] {
            for (auto [p, v] : WriteQuery(world)) move(*p, v);
            benchmark::ClobberMemory();
        });
    per_entity(state);
}
BENCHMARK(BM_QueryWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QueryForEachWrite(benchmark::State& state) {
    whorl::World world;
    spawn_movers(world, write_mover);
    timed(
        state, "for_each_write", [] {},
        [&] {
            WriteQuery(world).for_each([](whorl::Mut<Position> p, const Velocity& v) { move(*p, v); });
            benchmark::ClobberMemory();
        });
    per_entity(state);
}
BENCHMARK(BM_QueryForEachWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainArraysWrite(benchmark::State& state) {
    PlainMovers m(write_mover);
    timed(
        state, "plain_write", [] {},
        [&] {
            for (std::size_t i = 0; i < m.ps.size(); ++i) move(m.ps[i], m.vs[i]);
            benchmark::ClobberMemory();
        });
    per_entity(state);
}
BENCHMARK(BM_PlainArraysWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The write loop as plain code has it: two arrays of their own, which the
// compiler knows apart, and a bound it knows. With this build's options it
// is vectorised across entities (four floats of several entities in each
// add); that is the anchor of the write queries.
Position g_positions[kEntities];
Velocity g_velocities[kEntities];
// A `Mut` write also stores the tick of the change, 8 bytes an entity.
std::uint64_t g_change_ticks[kEntities];

[[gnu::noinline]] void plain_move_all() {
    for (int i = 0; i < kEntities; ++i) move(g_positions[i], g_velocities[i]);
}
[[gnu::noinline]] void plain_move_all_ticked(std::uint64_t tick) {
    for (int i = 0; i < kEntities; ++i) {
        move(g_positions[i], g_velocities[i]);
        g_change_ticks[i] = tick;
    }
}

void fill_plain_arrays() {
    for (int i = 0; i < kEntities; ++i) {
        const Mover m = write_mover(i);
        g_positions[i] = m.p;
        g_velocities[i] = m.v;
    }
}

void BM_PlainArraysWriteVectorised(benchmark::State& state) {
    fill_plain_arrays();
    timed(
        state, "plain_write_vectorised", [] {},
        [] {
            plain_move_all();
            benchmark::ClobberMemory();
        });
    per_entity(state);
}
BENCHMARK(BM_PlainArraysWriteVectorised)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainArraysWriteTicked(benchmark::State& state) {
    fill_plain_arrays();
    std::uint64_t tick = 0;
    timed(
        state, "plain_write_ticked", [] {},
        [&] {
            plain_move_all_ticked(++tick);
            benchmark::ClobberMemory();
        });
    per_entity(state);
}
BENCHMARK(BM_PlainArraysWriteTicked)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QueryRead(benchmark::State& state) {
    whorl::World world;
    spawn_movers(world, read_mover);
    timed(
        state, "query_read", [] {},
        [&] {
            float sum = 0;
            for (auto [p, v] : ReadQuery(world)) sum += p.x * v.x;
            benchmark::DoNotOptimize(sum);
        });
    per_entity(state);
}
BENCHMARK(BM_QueryRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QueryForEachRead(benchmark::State& state) {
    whorl::World world;
    spawn_movers(world, read_mover);
    timed(
        state, "for_each_read", [] {},
        [&] {
            float sum = 0;
            ReadQuery(world).for_each([&](const Position& p, const Velocity& v) { sum += p.x * v.x; });
            benchmark::DoNotOptimize(sum);
        });
    per_entity(state);
}
BENCHMARK(BM_QueryForEachRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainArraysRead(benchmark::State& state) {
    PlainMovers m(read_mover);
    timed(
        state, "plain_read", [] {},
        [&] {
            float sum = 0;
            for (std::size_t i = 0; i < m.ps.size(); ++i) sum += m.ps[i].x * m.vs[i].x;
            benchmark::DoNotOptimize(sum);
        });
    per_entity(state);
}
BENCHMARK(BM_PlainArraysRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

// An integer sum: unlike the float sum, whose chain of dependent adds sets the
// pace, its adds are cheap and reorderable, so the walk's own cost shows.
struct Level {
    std::int32_t v = 0;
};
struct Weight {
    std::int32_t v = 0;
};
using CountQuery = whorl::Query<const Level&, const Weight&>;

void BM_QueryReadCount(benchmark::State& state) {
    whorl::World world;
    for (int i = 0; i < kEntities; ++i) world.spawn(Level{i % 13}, Weight{i % 5});
    timed(
        state, "query_count", [] {},
        [&] {
            std::int32_t sum = 0;
            for (auto [l, w] : CountQuery(world)) sum += l.v * w.v;
            benchmark::DoNotOptimize(sum);
        });
    per_entity(state);
}
BENCHMARK(BM_QueryReadCount)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainArraysReadCount(benchmark::State& state) {
    std::vector<Level> ls;
    std::vector<Weight> ws;
    for (int i = 0; i < kEntities; ++i) {
        ls.push_back(Level{i % 13});
        ws.push_back(Weight{i % 5});
    }
    timed(
        state, "plain_count", [] {},
        [&] {
            std::int32_t sum = 0;
            for (std::size_t i = 0; i < ls.size(); ++i) sum += ls[i].v * ws[i].v;
            benchmark::DoNotOptimize(sum);
        });
    per_entity(state);
}
BENCHMARK(BM_PlainArraysReadCount)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Spawn and despawn

// Ends a spawn/despawn round as a frame ends.
void end_frame(whorl::World& world) {
    world.maintain();
    world.clear_trackers();
}

void BM_SpawnDespawnThroughCommands(benchmark::State& state) {
    whorl::World world;
    std::vector<whorl::Entity> spawned;
    spawned.reserve(kEntities);
    timed(
        state, "spawn_commands", [] {},
        [&] {
            whorl::CommandBuffer spawn(world);
            spawned.clear();
            for (int i = 0; i < kEntities; ++i) {
                spawned.push_back(spawn.spawn(Position{}, Velocity{}).id());
            }
            spawn.apply(world);
            whorl::CommandBuffer despawn(world);
            for (whorl::Entity e : spawned) despawn.despawn(e);
            despawn.apply(world);
            end_frame(world);
        });
}
BENCHMARK(BM_SpawnDespawnThroughCommands)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SpawnDespawnDirect(benchmark::State& state) {
    whorl::World world;
    std::vector<whorl::Entity> spawned;
    spawned.reserve(kEntities);
    timed(
        state, "spawn_direct", [] {},
        [&] {
            spawned.clear();
            for (int i = 0; i < kEntities; ++i)
                spawned.push_back(world.spawn(Position{}, Velocity{}));
            for (whorl::Entity e : spawned) world.despawn(e);
            end_frame(world);
        });
}
BENCHMARK(BM_SpawnDespawnDirect)->UseManualTime()->Unit(benchmark::kMillisecond);

// The anchor: entity ids with generations and a free list, and one sparse
// set per component type.
class SparseRegistry {
public:
    struct Id {
        std::uint32_t index, generation;
    };
    template <class C>
    class Pool {
    public:
        void emplace(std::uint32_t index, C value) {
            if (sparse_.size() <= index) sparse_.resize(index + 1, kNone);
            sparse_[index] = static_cast<std::uint32_t>(dense_.size());
            dense_.push_back(index);
            values_.push_back(value);
        }
        void erase(std::uint32_t index) {
            if (index >= sparse_.size() || sparse_[index] == kNone) return;
            const std::uint32_t at = sparse_[index];
            const std::uint32_t last = dense_.back();
            dense_[at] = last;
            values_[at] = values_.back();
            sparse_[last] = at;
            dense_.pop_back();
            values_.pop_back();
            sparse_[index] = kNone;
        }

    private:
        static constexpr std::uint32_t kNone = UINT32_MAX;
        std::vector<std::uint32_t> sparse_;
        std::vector<std::uint32_t> dense_;
        std::vector<C> values_;
    };

    Id create() {
        if (!free_.empty()) {
            const std::uint32_t i = free_.back();
            free_.pop_back();
            return {i, generations_[i]};
        }
        generations_.push_back(0);
        return {static_cast<std::uint32_t>(generations_.size() - 1), 0};
    }
    void destroy(Id id) {
        positions.erase(id.index);
        velocities.erase(id.index);
        ++generations_[id.index];
        free_.push_back(id.index);
    }
    Pool<Position> positions;
    Pool<Velocity> velocities;

private:
    std::vector<std::uint32_t> generations_;
    std::vector<std::uint32_t> free_;
};

void BM_SpawnDespawnSparseSet(benchmark::State& state) {
    SparseRegistry registry;
    std::vector<SparseRegistry::Id> spawned;
    spawned.reserve(kEntities);
    timed(
        state, "spawn_sparse_set", [] {},
        [&] {
            spawned.clear();
            for (int i = 0; i < kEntities; ++i) {
                SparseRegistry::Id id = registry.create();
                registry.positions.emplace(id.index, Position{});
                registry.velocities.emplace(id.index, Velocity{});
                spawned.push_back(id);
            }
            for (SparseRegistry::Id id : spawned) registry.destroy(id);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_SpawnDespawnSparseSet)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(const char* name) {
    auto it = timings().find(name);
    if (it == timings().end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void print_ratio(const char* what, const char* ours, const char* anchor, double scale,
                 const char* unit) {
    const double a = median(ours);
    const double b = median(anchor);
    if (a <= 0 || b <= 0) return;
    std::printf("%-34s ours %8.3f %s, %-22s %8.3f %s: ratio %.2f\n", what, a * scale, unit, anchor,
                b * scale, unit, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double per_ns = 1e9 / kEntities;
    print_ratio("query read, 2 components", "query_read", "plain_read", per_ns, "ns/entity");
    print_ratio("query write 3 fields", "query_write", "plain_write", per_ns, "ns/entity");
    print_ratio("for_each read, 2 components", "for_each_read", "plain_read", per_ns, "ns/entity");
    print_ratio("for_each write 3 fields", "for_each_write", "plain_write", per_ns, "ns/entity");
    print_ratio("query write 3 fields", "query_write", "plain_write_vectorised", per_ns,
                "ns/entity");
    print_ratio("for_each write 3 fields", "for_each_write", "plain_write_vectorised", per_ns,
                "ns/entity");
    print_ratio("query write 3 fields", "query_write", "plain_write_ticked", per_ns, "ns/entity");
    print_ratio("for_each write 3 fields", "for_each_write", "plain_write_ticked", per_ns, "ns/entity");
    print_ratio("range-for integer sum", "query_count", "plain_count", per_ns, "ns/entity");
    print_ratio("spawn+despawn 100k, commands", "spawn_commands", "spawn_direct", 1e3, "ms");
    print_ratio("spawn+despawn 100k, commands", "spawn_commands", "spawn_sparse_set", 1e3, "ms");
    print_ratio("spawn+despawn 100k, direct", "spawn_direct", "spawn_sparse_set", 1e3, "ms");
    return 0;
}
