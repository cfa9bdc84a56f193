// One simulation tick with 200, 500, 1000 and 2000 walking actors on a
// 20,000-triangle floor, over the same 300 ticks from the same start; ms_per_tick is the tick alone (targets on one core:
// 200 under 0.7 ms, 1000 under 3 ms). There is no anchor: the curve is the
// figure. Then the cost of a tick per actor with 4000 actors over that with
// 200, on the same work per actor (see BM_SimTickPerActor), printed last.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace {

namespace phys = whorl::physics;
using namespace gs_sim;

// A floor of nx by ny squares of `cell` (two triangles each), centred on the
// origin.
std::shared_ptr<const phys::TriMesh> grid_floor(float cell, int nx, int ny) {
    const float size_x = cell * static_cast<float>(nx), size_y = cell * static_cast<float>(ny);
    std::vector<glm::vec3> v;
    std::vector<std::array<std::uint32_t, 3>> t;
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            // A gentle swell so the actors keep probing slopes, not a plane.
            float x = -size_x / 2 + size_x * static_cast<float>(i) / static_cast<float>(nx);
            float y = -size_y / 2 + size_y * static_cast<float>(j) / static_cast<float>(ny);
            v.push_back({x, y, 20.0f * std::sin(x * 0.002f) * std::cos(y * 0.002f)});
        }
    }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return phys::TriMesh::build(v, t);
}

double thread_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Walking actors on a floor of 100 cm squares, in groups: each group stands
// in rows around its own centre and walks around it, steered to a ring of
// 1500 cm, so all of them move every tick.
struct Crowd {
    whorl::App app;
    std::vector<SimId> ids;
    std::vector<glm::vec2> centres;  // each actor's group centre

    // `actors` in one group at the origin on a floor 10,000 cm across: 200
    // stand 20 to a row, 200 apart; larger crowds 40 to a row, 180 apart,
    // centred, so that all of them stay on the floor.
    static std::unique_ptr<Crowd> one_group(int actors) {
        std::unique_ptr<Crowd> made(new Crowd);
        Crowd& c = *made;
        c.floor(100, 100);
        const int per_row = actors <= 200 ? 20 : 40;
        const float spacing = actors <= 200 ? 200.0f : 180.0f;
        c.group(actors, per_row, spacing, glm::vec2(0.0f));
        c.settle();
        return made;
    }

    // `groups` groups of the 200 above, 5 to a row, 5000 cm apart (a group
    // walks within about 2300 cm of its centre, so groups never meet), on a
    // floor that holds them: every actor has the same neighbours and the
    // same floor under it as in one group, and only the size of the world
    // grows.
    static std::unique_ptr<Crowd> groups_of_200(int groups) {
        std::unique_ptr<Crowd> made(new Crowd);
        Crowd& c = *made;
        const int across = std::min(groups, 5), down = (groups + 4) / 5;
        constexpr float pitch = 5000.0f;
        c.floor(50 * across, 50 * down);
        for (int g = 0; g < groups; ++g) {
            const glm::vec2 centre(pitch * (static_cast<float>(g % 5) - 0.5f * static_cast<float>(across - 1)),
                                   pitch * (static_cast<float>(g / 5) - 0.5f * static_cast<float>(down - 1)));
            c.group(200, 20, 200.0f, centre);
        }
        c.settle();
        return made;
    }

    whorl::World& world() { return app.world(); }

    // Queues every actor's walk and runs one tick; returns the ticking
    // thread's processor time of the tick alone, in seconds.
    double tick(double* wall = nullptr) {
        whorl::World& w = world();
        auto& queue = w.resource_mut<CommandQueue>();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            glm::vec3 p = w.get<phys::Position>(*w.resource<SimIndex>().get(ids[k]))->value;
            glm::vec2 r = glm::vec2(p.x, p.y) - centres[k];
            float len = std::max(1.0f, std::sqrt(r.x * r.x + r.y * r.y));
            glm::vec2 dir = glm::vec2(-r.y, r.x) / len - 0.2f * (len - 1500.0f) / 1500.0f * r / len;
            queue.push(cmd::Move{ids[k], dir.x, dir.y});
        }
        const auto w0 = std::chrono::steady_clock::now();
        const double t0 = thread_seconds();
        whorl::run_schedule(w, SimTick);
        const double cpu = thread_seconds() - t0;
        if (wall != nullptr)
            *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        return cpu;
    }

    // Actors that fell through the floor or stopped standing on it would make
    // the figure meaningless; they are counted so a run shows it.
    int off_floor() {
        whorl::World& w = world();
        int n = 0;
        for (SimId id : ids) {
            whorl::Entity e = *w.resource<SimIndex>().get(id);
            if (w.get<phys::Position>(e)->value.z < 0.0f || !w.get<CharacterState>(e)->grounded) ++n;
        }
        return n;
    }

    // A fold of every actor's final position bits: two builds that walk the
    // same fixed number of ticks must print the same figure, which shows a
    // speed-up left the simulation's results alone.
    double positions() {
        whorl::World& w = world();
        std::uint64_t fold = 1469598103934665603ull;
        for (SimId id : ids) {
            const glm::vec3 p = w.get<phys::Position>(*w.resource<SimIndex>().get(id))->value;
            for (float c : {p.x, p.y, p.z}) fold = (fold ^ std::bit_cast<std::uint32_t>(c)) * 1099511628211ull;
        }
        return static_cast<double>(fold >> 12);
    }

private:
    Crowd() { app.add_plugins(SimPlugin(0)); }

    void floor(int nx, int ny) {
        world().spawn(phys::Position{}, phys::Collider::trimesh(grid_floor(100.0f, nx, ny)),
                      phys::RigidBody::Static);
    }

    void group(int actors, int per_row, float spacing, glm::vec2 centre) {
        const int rows = (actors + per_row - 1) / per_row;
        for (int k = 0; k < actors; ++k) {
            float x = -spacing * static_cast<float>(per_row / 2) + spacing * static_cast<float>(k % per_row);
            float y = -spacing * static_cast<float>(rows / 2) + spacing * static_cast<float>(k / per_row);
            ids.push_back(spawn_actor(world(), Kind::Monster, {centre.x + x, centre.y + y, 150.0f}, 300.0f));
            centres.push_back(centre);
        }
    }

    void settle() {
        for (int i = 0; i < 30; ++i) whorl::run_schedule(world(), SimTick);  // settle on the floor
    }
};

void BM_SimTick(benchmark::State& state) {
    const auto crowd_made = Crowd::one_group(static_cast<int>(state.range(0)));
    Crowd& crowd = *crowd_made;
    std::uint64_t ticks = 0;
    double tick_s = 0.0;
    for (auto _ : state) {
        double wall = 0.0;
        crowd.tick(&wall);
        tick_s += wall;
        ++ticks;
    }
    state.counters["off_floor"] = crowd.off_floor();
    state.counters["positions"] = crowd.positions();
    // The tick alone, without queueing the walk commands, in milliseconds
    // (the counter printer would turn microseconds into "k").
    state.counters["ms_per_tick"] = ticks ? tick_s / static_cast<double>(ticks) * 1000.0 : 0.0;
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

// The tick's cost per actor as the world grows, with the work per actor
// held: one group of 200 walkers, and 20 such groups (4000 actors) side by
// side. One crowd around one centre would crowd harder as it grows and so
// measure more work, not a bigger world; here what grows is only how much
// the tick reaches through memory. Each round makes both worlds anew and
// walks each the same 300 ticks, the small first, so that a round's two
// figures see the same load on the machine; the ratio is of the medians
// over the rounds, in the ticking thread's processor time.
constexpr int kPerActorRounds = 5;
constexpr int kPerActorTicks = 300;
std::map<int, std::vector<double>> g_us_per_actor;  // by actor count, one figure a round

void BM_SimTickPerActor(benchmark::State& state) {
    std::map<int, double> positions, off_floor;
    for (auto _ : state) {
        for (int groups : {1, 20}) {
            const auto made = Crowd::groups_of_200(groups);
            Crowd& crowd = *made;
            const int actors = static_cast<int>(crowd.ids.size());
            double cpu = 0.0;
            for (int t = 0; t < kPerActorTicks; ++t) cpu += crowd.tick();
            g_us_per_actor[actors].push_back(cpu * 1e6 / kPerActorTicks / actors);
            positions[actors] = crowd.positions();
            off_floor[actors] += crowd.off_floor();
        }
    }
    for (const auto& [n, fold] : positions) {
        state.counters["positions_" + std::to_string(n)] = fold;
        state.counters["off_floor_" + std::to_string(n)] = off_floor[n];
    }
}
BENCHMARK(BM_SimTickPerActor)->Iterations(kPerActorRounds)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [n, us] : g_us_per_actor) {
        std::printf("%d actors: %.3f us a tick per actor (median of %zu rounds of %d ticks:", n,
                    median(us), us.size(), kPerActorTicks);
        for (double x : us) std::printf(" %.3f", x);
        std::printf(")\n");
    }
    if (g_us_per_actor.contains(200) && g_us_per_actor.contains(4000)) {
        std::printf("per-actor tick at 4000 over at 200: %.2f\n",
                    median(g_us_per_actor[4000]) / median(g_us_per_actor[200]));
    }
    return 0;
}
