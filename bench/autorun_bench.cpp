// One step of the test bot on the demo crypt's first floor: the chest choice
// (a path query per chest on the floor's navigation graph) and a walking
// step with its gate check over the path ahead. Target: under 1 ms a step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <glm/geometric.hpp>

#include "../tests/gs_client/bot/bot_rig.hpp"
#include "../tests/support/demo_crypt_nav.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/world.hpp"

namespace {

using namespace gs_client;
using gs_sim::Kind;
using gs_sim::SimId;

struct Rig : gs_client::testing::BotRig {
    Rig() {
        map = std::make_shared<gs_sim::CryptMap>();
        map->floors.resize(1);
        map->nav.push_back(std::make_shared<const gs_sim::NavGraph>(support::demo_crypt_first_nav()));
        dungeon.floors.resize(1);
        dungeon.floors[0].chests = {{{2000, 200, 0}, 155}, {{2000, 800, 0}, 173}, {{3100, 150, 40}, 155}};
        dungeon.floors[0].portals = {{{}, {2500, 200, 0}, 0, 0}, {{}, {100, 900, 0}, 0, 1}};
        world.insert_resource(gs_sim::SimIndex{});
        auto& index = world.resource_mut<gs_sim::SimIndex>();
        player = world.spawn(Kind::Player, whorl::physics::Position{{300, 500, 92}});
        index.insert(SimId{1}, player);
        // A few monsters and a gate so the walks over the objects have work.
        for (std::uint64_t i = 0; i < 8; ++i) {
            gs_sim::MonsterAi ai;
            auto e = world.spawn(Kind::Monster, whorl::physics::Position{{800.0f + 100.0f * i, 300, 92}},
                                 std::move(ai), gs_sim::Health{10, 10});
            index.insert(SimId{2 + i}, e);
        }
        auto def = std::make_shared<gs_sim::MechanismDef>();
        def->parts.push_back({{0, 0, 100}, {10, 160, 100}, 0, std::nullopt});
        auto gate = world.spawn(Kind::Mechanism, whorl::physics::Position{{2300, 300, 0}},
                                gs_sim::Mechanism{std::nullopt, {}, def, 0.0f, false});
        index.insert(SimId{20}, gate);
        autorun_obstacles(world, danger, traps);
    }
    void step() {
        bot_step(world, 3.0f, 1.0f / 60.0f);
        shots.queue.clear();
        commands.commands.clear();
    }
    whorl::World world;
    whorl::Entity player;
};

// The chest choice of a fresh floor: a path to each chest.
void BM_BotStepChooseChest(benchmark::State& st) {
    Rig rig;
    for (auto _ : st) {
        rig.st.goal = BotGoal{};
        rig.step();
        benchmark::DoNotOptimize(rig.st.goal.index());
    }
}
BENCHMARK(BM_BotStepChooseChest)->Unit(benchmark::kMicrosecond);

// A walking step in room B that finds the shut gate ahead and plans to its
// lever (the gate check runs every 0.5 s in the game).
void BM_BotStepWalkWithGateCheck(benchmark::State& st) {
    Rig rig;
    rig.world.get_mut<whorl::physics::Position>(rig.player)->value = {2000, 550, 92};
    gs_sim::Lever lever;
    lever.pos = {2050, 450, 0};
    lever.mechanism = SimId{20};
    rig.world.resource_mut<gs_sim::SimIndex>().insert(
        SimId{21}, rig.world.spawn(Kind::Lever, whorl::physics::Position{lever.pos}, lever));
    const BotGoal walk{goal::Walk{BotPath{{{2100, 500}, {2300, 300}, {2500, 200}}, BotGoal{goal::UseDownPortal{}}}}};
    for (auto _ : st) {
        rig.st.goal = walk;
        rig.st.replan_time = 1.0f;
        rig.st.tried_gates.clear();
        rig.step();
        benchmark::DoNotOptimize(rig.st.goal.index());
    }
    st.counters["to_lever"] = rig.st.goal.index() == 1 && std::get<goal::Walk>(rig.st.goal.v).path.then->index() == 5 ? 1 : 0;
}
BENCHMARK(BM_BotStepWalkWithGateCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
