// One behaviour-tree tick on an 8-deep path with 4 services and 6 observing
// decorators, while a game task runs (the target is under 1 us); the monster
// AI tick with 100 monsters chasing two players over a 20,000-node nav graph
// with walls (under 2.5 ms), the same with no living player, and 500
// monsters far from every player (under 100 us). The AI cases time one pass
// of the AI system on the world a full tick left, and count its rays and
// path plans.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/monsters/bt_runner.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "demo_data/monsters.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/app.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"

namespace {

using namespace gs_sim;

// Answers the tree runner with constants: the task never finishes and the decorators always pass,
// so ticks keep working on the same running path instead of picking a new one.
struct Hooks : BtHooks {
    std::uint32_t word = 0x9E3779B9u;
    BtResult task_start(const BtNode&, std::uint32_t, Blackboard&, BtTaskMemory&,
                        std::uint32_t) override {
        return BtResult::InProgress;
    }
    BtResult task_tick(const BtNode&, std::uint32_t, Blackboard&, BtTaskMemory&,
                       std::uint32_t) override {
        return BtResult::InProgress;
    }
    void task_abort(const BtNode&, std::uint32_t) override {}
    void service_call(const BtNode&, std::uint32_t, Blackboard& bb, std::uint8_t,
                      std::uint32_t now) override {
        // The tick number is stored, so calls on different ticks write different values to the
        // blackboard.
        blackboard_set(bb, "Seen", static_cast<std::int64_t>(now));
    }
    bool decorator_check(const BtNode&, std::uint32_t, const Blackboard&) override { return true; }
    std::uint32_t next_u32() override {
        // A fixed start word gives the same sequence in every run. The unsigned arithmetic wraps
        // around by definition.
        word = word * 1664525u + 1013904223u;
        return word;
    }
};

// Nodes 0..7 nest composites (alternating selector and sequence); 8 is the
// running task; 10..15 observe, 20..23 are services with short intervals.
BtLibrary deep_tree() {
    // The tree is put together as JSON text. Composite i has the single child i + 1, and the
    // decorators and services hang on that link: node 0 carries 10 and 20, node 5 only decorator
    // 15, and nodes 6 and 7 neither. Each composite entry ends with a comma because node 8
    // follows; the entries after node 8 therefore bring their own leading comma.
    std::string nodes;
    for (int i = 0; i < 8; ++i) {
        std::string decorators = i < 6 ? fmt::format(R"(, "decorators": [{}])", 10 + i) : "";
        std::string services = i < 4 ? fmt::format(R"(, "services": [{}])", 20 + i) : "";
        nodes += fmt::format(R"("{}": {{"class": "{}", "children": [{{"node": {}{}}}]{}}},)", i,
                             i % 2 ? "BTComposite_Sequence" : "BTComposite_Selector", i + 1,
                             decorators, services);
    }
    nodes += R"("8": {"class": "BTT_Chase_C"})";
    for (int i = 0; i < 6; ++i)
        nodes += fmt::format(R"(, "{}": {{"class": "BTD_Near_C", "props": {{"FlowAbortMode": {}}}}})",
                             10 + i, i % 2 ? 2 : 3);
    for (int i = 0; i < 4; ++i)
        nodes += fmt::format(
            R"(, "{}": {{"class": "BTS_Look_C", "props": {{"Interval": 0.1, "RandomDeviation": 0.05}}}})",
            20 + i);
    // Doubled braces are literal braces in fmt, so the innermost group is one literal pair around
    // the node list. The tree's name, T, is the key the benchmark looks its root up by.
    auto doc = whorl::json::parse_document(fmt::format(R"({{"T": {{"nodes": {{{}}}}}}})", nodes));
    return std::move(*bt_build_library(*doc));
}

void BM_BtTickDeep(benchmark::State& state) {
    const BtLibrary lib = deep_tree();
    const std::uint32_t root = lib.roots.at("T");
    BtRunner runner;
    Hooks hooks;
    std::uint32_t now = 0;
    // The first tick enters the composites and starts the task. It stays outside the loop, so the
    // loop measures ticks on a tree that is already running. The tick number goes on rising
    // afterwards, which lets the service intervals run out.
    bt_tick(runner, lib, root, hooks, now++);
    for (auto _ : state) {
        bt_tick(runner, lib, root, hooks, now++);
        benchmark::DoNotOptimize(runner.now);
    }
    state.counters["frames"] = static_cast<double>(runner.frames.size());
}
BENCHMARK(BM_BtTickDeep)->Repetitions(5)->ReportAggregatesOnly(true);

// A 200 x 100 lattice of 100 cm (20,000 nodes), 4-connected, with wall
// segments cut out of it every 20 m.
std::shared_ptr<const NavGraph> walled_grid() {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges(200 * 100);
    // Columns 10, 30, up to 190 are blocked in rows 6 to 24 of every 25, which leaves a gap of six
    // rows to pass through. Node (10, 5) is open and node (10, 6) is wall.
    const auto wall = [](int x, int y) { return x % 20 == 10 && y % 25 > 5; };
    // Wall nodes are kept in the list and merely get no edges, so the index of a node stays y *
    // 200 + x: (10, 6) is 1210.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) nodes.push_back({100.0f * x, 100.0f * y, 0.0f});
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (wall(x, y)) continue;
            const auto i = static_cast<std::uint32_t>(y * 200 + x);
            // Each pair of neighbours is visited once, from its lower index, and linked in both
            // directions, so there are no duplicate edges. The bound on x keeps the end of a row
            // from being linked to the start of the next.
            if (x < 199 && !wall(x + 1, y)) { edges[i].push_back(i + 1); edges[i + 1].push_back(i); }
            if (y < 99 && !wall(x, y + 1)) { edges[i].push_back(i + 200); edges[i + 200].push_back(i); }
        }
    }
    return std::make_shared<const NavGraph>(nav_graph_from_edges(std::move(nodes), edges, 100.0f));
}

// The demo root's trees, written into a folder of their own and loaded as
// the program loads them.
BtLibrary demo_trees() {
    // The process id keeps benchmarks running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("gs_ai_bench_{}", ::getpid());
    std::filesystem::remove_all(dir);
    if (!gs_demo::write_demo_monsters(dir)) std::abort();
    data_root::FolderIndex index;
    auto lib = bt_load_trees(AssetRoot{dir, &index});
    std::error_code ec;
    // The trees are loaded by now, so the files can go. With the error code a failed removal does
    // not throw and the benchmark carries on.
    std::filesystem::remove_all(dir, ec);
    if (!lib) std::abort();
    return std::move(*lib);
}

// A simulation brought to a running fight by its constructor. The level and the nav map go in
// first and are ticked once, so they are there before actors are spawned; the monsters' set-up is
// queued as commands that later ticks take in.
struct AiWorld {
    whorl::App app;
    std::vector<SimId> players;

    whorl::World& world() { return app.world(); }
    void push(SimCommand c) { world().resource_mut<CommandQueue>().push(std::move(c)); }
    // Runs the simulation schedule directly, so one call is one step, whatever the wall clock
    // says.
    void tick() { whorl::run_schedule(world(), SimTick); }

    AiWorld(int monsters, bool far, bool living_players) {
        app.add_plugins(SimPlugin(3));
        world().insert_resource(BtTreeSet{std::make_shared<const BtLibrary>(demo_trees())});
        push(cmd::SpawnLevelBox{{10000, 5000, -50}, {10500, 5500, 50}});
        // Walls along the nav graph's cuts: with the monsters and players
        // about 120 bodies for the rays.
        for (int x = 10; x < 200; x += 20)
            for (int y = 0; y < 4; ++y)
                push(cmd::SpawnLevelBox{{100.0f * x, 2500.0f * y + 1500.0f, 150}, {50, 950, 150}});
        push(cmd::AddNavMap{walled_grid(), glm::vec3(0)});
        tick();
        for (glm::vec3 at : {glm::vec3(5500, 4000, 90), glm::vec3(6500, 6000, 90)}) {
            const SimId p = spawn_actor(world(), Kind::Player, at, 300.0f);
            // Health this high keeps the players alive through the bites of a whole run, so the
            // load does not change halfway.
            world().insert(*world().resource<SimIndex>().get(p), Health{1e9, 1e9});
            // Dead players stay in the world as actors, so this case differs from the chase only
            // in their health.
            if (!living_players) world().get_mut<Health>(*world().resource<SimIndex>().get(p))->current = 0.0;
            players.push_back(p);
        }
        KitAbility bite;
        bite.ability = "GA_Bite_C";
        bite.windows = {{0.3f, 0.45f}};
        bite.duration = 1.0f;
        bite.weight = 1.0;
        bite.cooldown = 1.5f;
        for (int i = 0; i < monsters; ++i) {
            // Within sight of a player, or far beyond every player's reach.
            const float x = far ? 15000.0f + 40.0f * static_cast<float>(i % 100) : 5100.0f + 50.0f * static_cast<float>(i % 20);
            // The near layout is 20 monsters a row: 100 of them fill x 5100 to 6050 and y 3000 to
            // 3320, close to the players. The far layout has 100 a row starting at x 15000, which
            // is 8500 cm beyond the nearer player.
            const float y = far ? 500.0f + 90.0f * static_cast<float>(i / 100) : 3000.0f + 80.0f * static_cast<float>(i / 20);
            const SimId m = spawn_actor(world(), Kind::Monster, {x, y, 90}, 250.0f);
            push(cmd::MakeCombatant{Combatant{}, m, 100.0});
            MonsterKit kit;
            kit.name = "GoblinAxe";
            kit.abilities = {bite};
            // The command owns its kit, so each monster gets one of its own, built anew in every
            // turn of the loop.
            push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(std::move(kit)), m});
            MonsterSpawnOptions o;
            o.dormant = 0;
            o.turn_rate = 540.0f;
            push(cmd::MonsterSpawnOptionsCmd{o, 0, m});
            push(cmd::SetAim{m, 0.3f, 0.0f});
        }
        // These ticks take in the commands queued above and let the fight get under way before
        // anything is timed.
        for (int i = 0; i < 60; ++i) tick();
    }
};

// The full tick moves the world on with the clock stopped; then the AI system alone runs once more
// with the clock going. The stats are read right after that pass and summed, and the counters
// report the mean per pass.
void run_ai(benchmark::State& state, AiWorld& w) {
    double rays = 0, plans = 0, stepped = 0, passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.tick();
        state.ResumeTiming();
        monster_ai_system(w.world());
        const AiTickStats& s = w.world().resource<AiTickStats>();
        rays += s.rays;
        plans += s.plans;
        stepped += s.stepped;
        passes += 1;
    }
    state.counters["rays/tick"] = rays / passes;
    state.counters["plans/tick"] = plans / passes;
    state.counters["stepped"] = stepped / passes;
}

void BM_AiTickChase(benchmark::State& state) {
    AiWorld w(100, false, true);
    run_ai(state, w);
}
// The fixed iteration count makes every repetition cover the same 300 ticks after set-up. A count
// chosen by the library would vary with the machine's speed, and with it the stretch of the fight
// that is measured.
BENCHMARK(BM_AiTickChase)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_AiTickNoLivingPlayer(benchmark::State& state) {
    AiWorld w(100, false, false);
    run_ai(state, w);
}
BENCHMARK(BM_AiTickNoLivingPlayer)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_AiTickFarMonsters(benchmark::State& state) {
    AiWorld w(500, true, true);
    run_ai(state, w);
}
BENCHMARK(BM_AiTickFarMonsters)->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
