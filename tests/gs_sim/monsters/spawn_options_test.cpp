// A planned monster's spawn options, and what the options command makes of them.
#include <gtest/gtest.h>

#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

TEST(MonsterSpawns, PlanOptions) {
    PlannedMonster m;
    EXPECT_EQ(monster_plan_options(m).dormant, 2);  // the kind's own default
    EXPECT_FALSE(monster_plan_options(m).trigger_mode);  // no mechanism: no mode
    EXPECT_FALSE(monster_plan_options(m).wander);
    m.dormant = false;
    m.dormant_sight = 700.0f;
    m.wander_radius = 250.0f;
    m.mechanism = 1003;
    auto patrol = std::make_shared<Patrol>();
    patrol->points = {Float4{1, 2, 3, 0}, Float4{4, 5, 6, 2.5f}};
    patrol->mode = 1;
    m.patrol = patrol;
    const MonsterSpawnOptions o = monster_plan_options(m);
    EXPECT_EQ(o.dormant, 0);
    EXPECT_EQ(o.radius, 700.0f);
    EXPECT_EQ(o.second_radius, 250.0f);
    EXPECT_EQ(o.death_trigger, 1003u);
    ASSERT_TRUE(o.patrol_route);
    EXPECT_EQ(o.patrol_route->points, (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(o.patrol_route->waits, (std::vector<float>{0.0f, 2.5f}));
    EXPECT_EQ(o.patrol_route->mode, 1);
    EXPECT_EQ(o.flags, 0);  // a loop walks forward from its start
    EXPECT_EQ(o.trigger_mode, 1);  // the entry's default mode
    m.trigger = 3;
    m.wander = false;
    EXPECT_EQ(monster_plan_options(m).trigger_mode, 3);
    EXPECT_EQ(monster_plan_options(m).wander, false);
}

// A route is taken up when its mode is not 0 and it has points; it keeps
// its mode as it stands.
TEST(MonsterSpawns, PlanRoutesOfMode0OrNoPointsAreNotWalked) {
    for (std::uint8_t mode : {0, 1, 2, 3, 200}) {
        for (bool points : {false, true}) {
            auto patrol = std::make_shared<Patrol>();
            patrol->mode = mode;
            if (points) patrol->points = {Float4{1, 2, 3, 4}};
            PlannedMonster m;
            m.patrol = patrol;
            const MonsterSpawnOptions o = monster_plan_options(m);
            const bool walked = mode != 0 && points;
            ASSERT_EQ(o.patrol_route != nullptr, walked) << int(mode) << " " << points;
            if (walked) {
                EXPECT_EQ(o.patrol_route->mode, mode);
            }
            EXPECT_EQ(o.flags, 0) << int(mode);
        }
    }
}

// The trigger mode and the wander flag reach the spawned monster: its death
// trigger takes the entry's mode over the command's, and a wander flag
// overrides its kind's (a kind without a record may wander).
TEST(MonsterSpawns, TriggerModeAndWanderReachTheMonster) {
    struct Case {
        std::optional<std::uint8_t> mode;
        std::optional<bool> wander;
        std::uint8_t want_mode;
        bool want_wander;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt, 2, true}, Case{4, false, 4, false},
                          Case{0, true, 0, true}}) {
        testing::Sim sim;
        const SimId id = sim.spawn(Kind::Monster, {0, 0, 90});
        sim.push(cmd::MakeCombatant{Combatant{}, id, 10.0});
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(), id});
        MonsterSpawnOptions o;
        o.death_trigger = 7;
        o.trigger_mode = c.mode;
        o.wander = c.wander;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 2, id});
        sim.tick();
        const whorl::Entity e = sim.entity(id);
        ASSERT_NE(sim.world().get<DeathTrigger>(e), nullptr);
        EXPECT_EQ(sim.world().get<DeathTrigger>(e)->mode, c.want_mode);
        ASSERT_NE(sim.world().get<MonsterAi>(e), nullptr);
        EXPECT_EQ(sim.world().get<MonsterAi>(e)->wanderable, c.want_wander);
    }
}

}  // namespace
}  // namespace gs_sim
