#include "gs_sim/monsters/ai_tasks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ai_rig.hpp"
#include "gs_sim/monsters/ai_places.hpp"

namespace gs_sim {
namespace {

using testing::AiRig;
using testing::node;
using R = BtResult;

TEST(AiDispatcher, ClassTableEdgeCases) {
    struct Case {
        const char* what;
        const char* cls;
        const char* props;
        std::function<void(AiRig&)> setup;
        R want;
        std::function<void(AiRig&)> check;
    };
    const auto boss = [](AiRig& r) {
        r.kit.boss_phases = BossPhaseTimings{{1, 1, 1, 1, 1, 1, 1, 1, 2, 3}, {0.9f, 0.3f}};
    };
    const Case cases[] = {
        {"a class no table names succeeds", "BTT_SomethingElse_C", "{}", {}, R::Succeeded, {}},
        {"a boss task without the boss record fails", "BTT_Shadow_King_WakeUp_C", "{}", {}, R::Failed, {}},
        {"an unnamed boss class fails", "BTT_Shadow_King_Dance_C", "{}", boss, R::Failed, {}},
        {"phase state 1 never changes the phase", "BTT_Shadow_King_PhaseCheck_C", "{}",
         [&](AiRig& r) {
             boss(r);
             r.health_fraction = 0.01;
             blackboard_set(r.bb, "Phase", std::int64_t{1});
             blackboard_set(r.bb, "PhaseState", std::int64_t{1});
         },
         R::Succeeded, [](AiRig& r) { EXPECT_EQ(blackboard_int(r.bb, "Phase"), 1); }},
        {"phase state 2 moves on below the threshold", "BTT_Shadow_King_PhaseCheck_C", "{}",
         [&](AiRig& r) {
             boss(r);
             r.health_fraction = 0.5;
             blackboard_set(r.bb, "Phase", std::int64_t{1});
             blackboard_set(r.bb, "PhaseState", std::int64_t{2});
         },
         R::Succeeded,
         [](AiRig& r) {
             EXPECT_EQ(blackboard_int(r.bb, "Phase"), 2);
             EXPECT_EQ(blackboard_int(r.bb, "PhaseState"), 1);
         }},
        {"a key renamed to SelfActor is not written", "BTT_Shadow_King_WakeUp_C", R"({"Phase": "SelfActor"})", boss,
         R::Succeeded,
         [](AiRig& r) {
             EXPECT_FALSE(blackboard_get(r.bb, "SelfActor"));
             EXPECT_FALSE(blackboard_get(r.bb, "Phase"));
             EXPECT_EQ(blackboard_int(r.bb, "PhaseState"), 1);
         }},
        {"the move cooldown", "BTT_Shadow_King_CanNotMoveToCentre_C", "{}", boss, R::Succeeded,
         [](AiRig& r) {
             EXPECT_EQ(r.ai.move_ready_at, 100u + 90u);
             EXPECT_EQ(blackboard_int(r.bb, "MoveTimes"), 1);
         }},
        {"wander idle without kit values succeeds at once", "BTT_WanderIdle_C", "{}", {}, R::Succeeded, {}},
        {"clear interrupts", "BTT_ClearInterrupts_C", "{}",
         [](AiRig& r) {
             blackboard_set(r.bb, "InterruptAction", true);
             blackboard_set(r.bb, "InterruptAbility", true);
         },
         R::Succeeded, [](AiRig& r) { EXPECT_TRUE(r.bb.empty()); }},
        {"no target: action target fails and clears flank and retreat", "BTT_PickActionTarget_C", "{}",
         [](AiRig& r) { blackboard_set(r.bb, "Flank", true); }, R::Failed,
         [](AiRig& r) { EXPECT_FALSE(blackboard_get(r.bb, "Flank")); }},
        {"summon names go to the text keys", "BTT_PickSummon_C", R"({"Abilities": ["GA_A", "GA_B"], "Summon": "S"})",
         [](AiRig& r) { r.ai.text_keys = {{"S", "old"}, {"T", "keep"}}; }, R::Succeeded,
         [](AiRig& r) {
             ASSERT_EQ(r.ai.text_keys.size(), 2u);
             EXPECT_EQ(r.ai.text_keys[0].first, "T");
             EXPECT_EQ(r.ai.text_keys[1].first, "S");
         }},
        {"summon list with a non-text fails", "BTT_PickSummon_C", R"({"Abilities": ["GA_A", 3]})", {}, R::Failed, {}},
        {"begin dormant without an entry montage ends at once", "BTT_BeginDormant_C", "{}", {}, R::Succeeded,
         [](AiRig& r) {
             EXPECT_TRUE(r.ai.dormant);
             EXPECT_EQ(r.ai.dormant_transition, 2);
         }},
        {"waking with a wake montage", "BTT_BeginDormant_C", R"({"Dormant": false})",
         [](AiRig& r) { r.kit.wake_montage = MontageRef{"Wake", 1.0f}; }, R::Succeeded,
         [](AiRig& r) {
             EXPECT_EQ(r.ai.dormant_transition, 0);
             EXPECT_EQ(r.ai.dormant_transition_until, 130u);
         }},
    };
    for (const Case& c : cases) {
        AiRig r;
        if (c.setup) c.setup(r);
        EXPECT_EQ(r.start(node(c.cls, c.props)), c.want) << c.what;
        if (c.check) c.check(r);
        EXPECT_EQ(r.ai.task_now, 100u) << c.what;
    }
}

// Each of the boss's timer tasks starts its own timer from its own cooldown:
// the record's cooldowns are Attack5 in phases 1-4, Attack7 in 2 and 4,
// Attack9 in 3 and 4, the phase-2 time and the move cooldown.
TEST(AiDispatcher, ShadowKingTimerTasksStartTheirTimers) {
    struct Case {
        const char* cls;
        std::uint32_t MonsterAi::*timer;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"BTT_Shadow_King_Attack5TimeInP1_C", &MonsterAi::attack5_ready_at, 100 + 30},
        {"BTT_Shadow_King_Attack5TimeInP2_C", &MonsterAi::attack5_ready_at, 100 + 60},
        {"BTT_Shadow_King_Attack5TimeInP3_C", &MonsterAi::attack5_ready_at, 100 + 90},
        {"BTT_Shadow_King_Attack5TimeInP4_C", &MonsterAi::attack5_ready_at, 100 + 120},
        {"BTT_Shadow_King_Attack7TimeInP2_C", &MonsterAi::attack7_ready_at, 100 + 150},
        {"BTT_Shadow_King_Attack7TimeInP4_C", &MonsterAi::attack7_ready_at, 100 + 180},
        {"BTT_Shadow_King_Attack9TimeInP3_C", &MonsterAi::attack9_ready_at, 100 + 210},
        {"BTT_Shadow_King_Attack9TimeInP4_C", &MonsterAi::attack9_ready_at, 100 + 240},
        {"BTT_Shadow_King_Phase2TimeIn_C", &MonsterAi::phase2_until, 100 + 270},
    };
    for (const Case& c : cases) {
        AiRig r;
        r.kit.boss_phases = BossPhaseTimings{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0.9, 0.3}};
        EXPECT_EQ(r.start(node(c.cls)), R::Succeeded) << c.cls;
        EXPECT_EQ(r.ai.*c.timer, c.want) << c.cls;
    }
    for (const char* bad : {"BTT_Shadow_King_Attack5TimeInP0_C", "BTT_Shadow_King_Attack5TimeInP5_C",
                            "BTT_Shadow_King_Attack5TimeInP12_C", "BTT_Shadow_King_Attack5TimeInP1"}) {
        AiRig r;
        r.kit.boss_phases = BossPhaseTimings{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0.9, 0.3}};
        EXPECT_EQ(r.start(node(bad)), R::Failed) << bad;
    }
}

// The phase thresholds are 64-bit fractions: a boss at 0.30000001 of its
// health is not below a threshold of 0.3 (as a 32-bit float, 0.3 would be
// 0.300000012 and let it pass). A boss exactly at a threshold is not below
// it: phase 1 and phase 3 move on only once the health falls under.
TEST(AiDispatcher, ShadowKingThresholdIsCompared64Bit) {
    struct Case {
        std::int64_t phase;
        double health;
        std::int64_t want;
    };
    const Case cases[] = {
        {3, 0.30000001, 3}, {3, 0.29999999, 4}, {3, 0.3, 3},
        {1, 0.9, 1},        {1, 0.89999999, 2}, {1, 0.90000001, 1},
    };
    for (const Case& c : cases) {
        AiRig r;
        r.kit.boss_phases = BossPhaseTimings{{1, 1, 1, 1, 1, 1, 1, 1, 2, 3}, {0.9, 0.3}};
        r.health_fraction = c.health;
        blackboard_set(r.bb, "Phase", c.phase);
        blackboard_set(r.bb, "PhaseState", std::int64_t{2});
        EXPECT_EQ(r.start(node("BTT_Shadow_King_PhaseCheck_C")), R::Succeeded);
        EXPECT_EQ(blackboard_int(r.bb, "Phase"), c.want) << c.phase << " at " << c.health;
    }
}

TEST(AiDispatcher, AKitsOwnMontageTaskPlaysItForItsLength) {
    AiRig r;
    r.kit.task_montages = {{"BTT_Rat_Howl_C", "AM_Rat_Howl", 0.5f}, {"BTT_Rat_Sniff_C", "AM_Rat_Sniff", 1.0f}};
    const BtNode sniff = node("BTT_Rat_Sniff_C");
    r.move.dir = glm::vec2(1.0f, 0.0f);
    EXPECT_EQ(r.start(sniff, 100), R::InProgress);
    EXPECT_EQ(r.ai.task_montage, (std::pair<std::uint8_t, std::uint32_t>{1, 100}));
    EXPECT_EQ(r.move.dir, glm::vec2(0.0f));
    EXPECT_EQ(r.tick(sniff, 129), R::InProgress);
    EXPECT_EQ(r.tick(sniff, 130), R::Succeeded);
    EXPECT_FALSE(r.ai.task_montage);
    // An abort ends it at once; a class the tables name keeps its own meaning.
    EXPECT_EQ(r.start(node("BTT_Rat_Howl_C"), 200), R::InProgress);
    ASSERT_TRUE(r.ai.task_montage);
    auto c = r.ctx();
    bt_game_task_abort(c, node("BTT_Rat_Howl_C"));
    EXPECT_FALSE(r.ai.task_montage);
    r.kit.task_montages.push_back({"BTT_Hold_C", "AM_Rat_Hold", 1.0f});
    EXPECT_FALSE(ai_task_montage_index(r.kit, "BTT_Hold_C"));
    EXPECT_FALSE(ai_task_montage_index(r.kit, "BTT_Rat_Other_C"));
    // A montage of no length ends in the tick it starts.
    r.kit.task_montages[0].duration = 0.0f;
    EXPECT_EQ(r.start(node("BTT_Rat_Howl_C"), 300), R::Succeeded);
    EXPECT_FALSE(r.ai.task_montage);
}

TEST(AiDispatcher, DecoratorsReadOnlyIntegerAlertStates) {
    AiRig r;
    const BtNode alert = node("BTD_IsAlert_C");
    blackboard_set(r.bb, "AlertState", 1.0f);
    EXPECT_FALSE(r.check(alert));
    blackboard_set(r.bb, "AlertState", std::int64_t{1});
    EXPECT_TRUE(r.check(alert));
    EXPECT_TRUE(r.check(node("BTD_IsAlertSuspicious_C")));
    EXPECT_FALSE(r.check(node("BTD_Unknown_Class_C")));
    EXPECT_FALSE(r.check(node("BTD_A_C")));  // too short to be matched
}

TEST(AiDispatcher, FlyerStyleNeverRepeatsTheCurrentOne) {
    // A seed whose first word gives the draw 1 (word & 3 == 0).
    std::uint64_t seed = 0;
    while ((SimRng(seed).next_u32() & 3) != 0) ++seed;
    AiRig r;
    r.rng = SimRng(seed);
    r.aim_at({300, 0, 90});
    blackboard_set(r.bb, "MoveActionStyle", std::int64_t{1});
    EXPECT_EQ(r.start(node("BTT_PickActionTarget_Inscet_Fly_C")), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "MoveActionStyle"), 4);
    EXPECT_EQ(blackboard_object(r.bb, "ActionTarget"), SimId{2000});
}

TEST(AiMoves, ArrivalRadiiAndFailures) {
    struct Case {
        const char* what;
        glm::vec3 dest;
        bool actor;  // the destination is the target itself
        R want;
    };
    const Case cases[] = {
        {"an actor within 75 cm", {74, 0, 90}, true, R::Succeeded},
        {"an actor beyond 75 cm", {76, 0, 90}, true, R::InProgress},
        {"a point within 5 cm", {4, 0, 90}, false, R::Succeeded},
        {"a point beyond 5 cm", {6, 0, 90}, false, R::InProgress},
    };
    for (const Case& c : cases) {
        AiRig r;
        r.aim_at(c.dest);
        if (c.actor) {
            blackboard_set(r.bb, "Goal", SimId{2000});
        } else {
            blackboard_set(r.bb, "Goal", c.dest);
        }
        EXPECT_EQ(r.start(node("BTT_MoveTo_C", R"({"Target": "Goal"})")), c.want) << c.what;
    }
    AiRig r;
    r.aim_at({500, 0, 90});
    blackboard_set(r.bb, "Goal", SimId{3000});  // some other actor
    EXPECT_EQ(r.start(node("BTT_MoveTo_C", R"({"Target": "Goal"})")), R::Failed);
    EXPECT_EQ(r.start(node("BTT_MoveTo_C", R"({"Target": "Missing"})")), R::Failed);
}

TEST(AiMoves, OvershootCountsAsArrival) {
    AiRig r;
    blackboard_set(r.bb, "Goal", glm::vec3(150, 0, 90));
    const BtNode move = node("BTT_MoveTo_C", R"({"Target": "Goal"})");
    EXPECT_EQ(r.start(move, 100), R::InProgress);
    EXPECT_EQ(r.move.dir, glm::vec2(1, 0));
    r.position = {160, 0, 90};  // one long step past it
    EXPECT_EQ(r.tick(move, 101), R::Succeeded);
    EXPECT_EQ(r.move.dir, glm::vec2(0, 0));
}

// Along a flank path a point counts as reached within 50 cm (5 x 10). The
// tick that reaches one only moves on to the next point: it neither steers
// nor counts its step, so the tick after it measures its step from the place
// of the last counted one, and a monster that passes the next point within
// those two steps has arrived.
TEST(AiMoves, AFlankPathIsWalkedPointByPoint) {
    AiRig r;
    r.ai.flank_points = {{200, 0, 90}, {160, 90, 90}};
    const BtNode move = node("BTT_MoveTo_C", R"({"Target": "FlankPath"})");
    EXPECT_EQ(r.start(move, 100), R::InProgress);
    EXPECT_EQ(r.move.dir, glm::vec2(1, 0));
    EXPECT_EQ(r.memory.flank_index, 0u);
    r.position = {160, 0, 90};  // 40 cm short of the first point
    EXPECT_EQ(r.tick(move, 101), R::InProgress);
    EXPECT_EQ(r.memory.flank_index, 1u);
    EXPECT_EQ(r.move.dir, glm::vec2(1, 0));  // not steered this tick
    EXPECT_EQ(r.memory.last_position, glm::vec3(0, 0, 90));
    // 70 cm from the second point, 161 cm from the last counted place.
    r.position = {160, 20, 90};
    EXPECT_EQ(r.tick(move, 102), R::Succeeded);
    EXPECT_EQ(r.move.dir, glm::vec2(0, 0));
    // A path walked to its end succeeds at once.
    r.memory.flank_index = 2;
    EXPECT_EQ(r.tick(move, 103), R::Succeeded);
    r.ai.flank_points.clear();
    EXPECT_EQ(r.start(move, 104), R::Succeeded);
    // 45 cm off a flank point counts as there on the first tick, with no
    // step taken; 55 cm does not.
    for (auto [off, want] : {std::pair{45.0f, 1u}, std::pair{55.0f, 0u}}) {
        AiRig f;
        f.ai.flank_points = {{off, 0, 90}, {off, 300, 90}};
        EXPECT_EQ(f.start(move, 100), R::InProgress) << off;
        EXPECT_EQ(f.memory.flank_index, want) << off;
    }
}

// A walker plans its way again when its goal moves more than 150 cm from
// where it planned for, or a second after the last plan.
TEST(AiMoves, AGoalThatMovesFarIsPlannedForAgain) {
    AiRig r;
    r.use_grid({0, 0, 0});
    r.position = {0, 0, 90};
    const BtNode move = node("BTT_MoveTo_C", R"({"Target": "Goal"})");
    blackboard_set(r.bb, "Goal", glm::vec3(400, 0, 90));
    EXPECT_EQ(r.start(move, 100), R::InProgress);
    EXPECT_EQ(r.memory.planned_at, 100u);
    blackboard_set(r.bb, "Goal", glm::vec3(400, 140, 90));  // 140 cm off
    r.position = {5, 0, 90};
    EXPECT_EQ(r.tick(move, 101), R::InProgress);
    EXPECT_EQ(r.memory.planned_at, 100u);
    EXPECT_EQ(r.memory.planned_destination, glm::vec3(400, 0, 90));
    blackboard_set(r.bb, "Goal", glm::vec3(400, 160, 90));  // 160 cm off
    r.position = {10, 0, 90};
    EXPECT_EQ(r.tick(move, 102), R::InProgress);
    EXPECT_EQ(r.memory.planned_at, 102u);
    EXPECT_EQ(r.memory.planned_destination, glm::vec3(400, 160, 90));
    r.position = {15, 0, 90};
    EXPECT_EQ(r.tick(move, 131), R::InProgress);
    EXPECT_EQ(r.memory.planned_at, 102u);
    r.position = {20, 0, 90};
    EXPECT_EQ(r.tick(move, 132), R::InProgress);
    EXPECT_EQ(r.memory.planned_at, 132u);
}

TEST(AiMoves, StuckFifteenTicksFails) {
    AiRig r;
    blackboard_set(r.bb, "Goal", glm::vec3(1000, 0, 90));
    const BtNode move = node("BTT_MoveTo_C", R"({"Target": "Goal"})");
    EXPECT_EQ(r.start(move, 100), R::InProgress);
    for (std::uint32_t t = 101; t < 115; ++t) EXPECT_EQ(r.tick(move, t), R::InProgress) << t;
    EXPECT_EQ(r.tick(move, 115), R::Failed);
}

TEST(AiMoves, FlierBelowItsPointHovers) {
    AiRig r;
    r.kit.flyable = true;
    blackboard_set(r.bb, "Goal", glm::vec3(3, 0, 150));
    EXPECT_EQ(r.start(node("BTT_FlyTo_C", R"({"Target": "Goal"})")), R::InProgress);
    EXPECT_EQ(r.move.dir, glm::vec2(0, 0));
    EXPECT_EQ(r.move.fly_height, 150.0f);
}

TEST(AiMoves, FacingPrecisionAndTurnFactor) {
    AiRig r;
    blackboard_set(r.bb, "Spot", glm::vec3(0, 500, 90));
    EXPECT_EQ(r.start(node("BTT_FaceTo_C", R"({"TargetKey": "Spot", "Precision": 180})")), R::Succeeded);
    EXPECT_EQ(r.yaw, 0.0f);
    r.ai.turn_rate = 180.0f;
    r.ai.turn_factor = 0.5f;
    EXPECT_EQ(r.start(node("BTT_FaceTo_C", R"({"TargetKey": "Spot"})")), R::InProgress);
    EXPECT_NEAR(r.yaw, 3.0f * 0.017453292f, 1e-6f);
}

TEST(AiNav, TwoRegionsWithAnOffset) {
    AiRig r;
    const glm::vec3 off(5000, 0, 0);
    r.use_grid(off);
    auto path = ai_nav_path(r.nav, off + glm::vec3(0, 0, 0), off + glm::vec3(400, 400, 0));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->front(), off);
    EXPECT_EQ(path->back(), off + glm::vec3(400, 400, 0));
    EXPECT_FALSE(ai_nav_path(r.nav, off, off + glm::vec3(1000, 0, 0)));  // the other region
    EXPECT_FALSE(ai_nav_path(r.nav, glm::vec3(0), glm::vec3(400, 400, 0)));  // without the offset
    // A random point stays in the base's region and is one of its nodes.
    for (int i = 0; i < 10; ++i) {
        auto p = ai_nav_random_point(r.nav, off + glm::vec3(400, 200, 0), 2000.0f, r.rng);
        ASSERT_TRUE(p);
        EXPECT_LE(p->x, off.x + 400.0f);
    }
    r.position = off + glm::vec3(0, 0, 90);
    auto c = r.ctx();
    EXPECT_TRUE(ai_reachable(c, off + glm::vec3(300, 300, 90)));
    EXPECT_FALSE(ai_reachable(c, off + glm::vec3(1200, 0, 90)));
}

TEST(AiNav, NearestNodeScoresAndRefusesNonFinitePoints) {
    const NavGraph g = testing::two_region_grid();
    EXPECT_EQ(ai_nav_nearest_node(g, {110, 0, 0}, 150, 150, nullptr), 1u);
    // Height counts twice: a node 30 cm off but 40 cm up loses to one 60 cm off and level.
    NavGraph hill = nav_graph_from_edges({{0, 0, 40}, {90, 0, 0}}, {{}, {}}, 100.0f);
    EXPECT_EQ(ai_nav_nearest_node(hill, {30, 0, 0}, 150, 150, nullptr), 1u);
    NavBlock block;
    block.mask.assign(g.size(), 0);
    block.mask[1] = 1;
    EXPECT_EQ(ai_nav_nearest_node(g, {110, 0, 0}, 150, 150, &block), 2u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (glm::vec3 p : {glm::vec3(nan, 0, 0), glm::vec3(0, inf, 0), glm::vec3(0, 0, nan), glm::vec3(-inf, 0, 0)})
        EXPECT_FALSE(ai_nav_nearest_node(g, p, 150, 150, nullptr));
    EXPECT_FALSE(ai_nav_nearest_node(g, {0, 0, 0}, inf, 150, nullptr));
    EXPECT_FALSE(ai_nav_nearest_node(g, {5000, 5000, 0}, 150, 150, nullptr));
}

TEST(AiNav, WalkerFollowsThePathAroundAGap) {
    AiRig r;
    r.use_grid(glm::vec3(0, 0, 0));
    // From the left region's corner toward its far corner, straight is fine.
    r.position = {0, 0, 90};
    blackboard_set(r.bb, "Goal", glm::vec3(400, 400, 90));
    EXPECT_EQ(r.start(node("BTT_MoveTo_C", R"({"Target": "Goal"})")), R::InProgress);
    EXPECT_TRUE(r.memory.path_planned);
    EXPECT_FALSE(r.memory.path.empty());
}

}  // namespace
}  // namespace gs_sim
