/*
 * Runs the tasks that choose where a monster goes: flee and flank points, flyer patterns, a
 * thief's run, wander points and patrol routes. A test fills a rig, calls a task through a context
 * made from it, and reads the outcome from the rig's `ai` or its blackboard. The context shares
 * the rig's `ai` but takes copies of position and target, so those two must be set before `ctx()`.
 * Where the rng decides, tests repeat over seeds or draws and check ranges instead of exact
 * points.
 */
#include "gs_sim/monsters/ai_places.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ai_rig.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::AiRig;
using testing::node;
using R = BtResult;

// Which side of the line from the target through the monster a point lies.
float side_of(glm::vec3 monster, glm::vec3 target, glm::vec3 p) {
    // The sign of this 2D cross product names the side, and a point on the line gives 0. With the
    // monster at (0, 0) and the target at (500, 0), d is (-500, 0): a point at (0, 100) gives
    // -50000 and one at (0, -100) gives 50000. Height plays no part.
    const glm::vec2 d(monster.x - target.x, monster.y - target.y), q(p.x - monster.x, p.y - monster.y);
    return d.x * q.y - d.y * q.x;
}

TEST(AiPlaces, CountsFromDataAreCapped) {
    // Enormous counts from data would hold the tick in their loops.
    AiRig r;
    r.kit.bp = testing::bp_record(
        R"({"folder": "M", "flee": [null, null, null, null, null, null, 1e9], "flank_point_count": 1000000})");
    // `aim_at` gives its candidate id 2000 by default, the same id that goes under ActionTarget,
    // so both name one target.
    r.aim_at({-300, 0, 90});
    blackboard_set(r.bb, "ActionTarget", SimId{2000});
    auto c = r.ctx();
    EXPECT_EQ(find_flee_path(c, node("BTT_FindFleePath_C"), r.bb), R::Succeeded);
    EXPECT_EQ(r.ai.flee_points.size(), kAiMaxPatternPoints);
    EXPECT_EQ(flank_begin(c, r.bb), R::Succeeded);
    EXPECT_EQ(r.ai.flank_points.size(), kAiMaxPatternPoints);
    // A negative or missing count lays out nothing.
    r.kit.bp = testing::bp_record(R"({"folder": "M", "flee": [null, null, null, null, null, null, -4]})");
    auto c2 = r.ctx();
    EXPECT_EQ(find_flee_path(c2, node("BTT_FindFleePath_C"), r.bb), R::Failed);
    // The list was full from the earlier call on this rig, so finding it empty shows that a
    // failing search also drops the old points.
    EXPECT_TRUE(r.ai.flee_points.empty());
}

TEST(AiPlaces, FleeChainWhoseSnapsAllFailIsEmpty) {
    AiRig r;
    // `use_grid` has to come before `ctx()`, which passes the nav maps on only once `with_nav` is
    // set. The grid's two blocks end at x 1400 and y 400, far inside the 5000s in the flee numbers
    // below.
    r.use_grid(glm::vec3(0));
    r.position = {200, 200, 90};
    r.kit.bp = testing::bp_record(R"({"folder": "M", "flee": [null, null, 10, 5000, 5000, 10, 3]})");
    r.aim_at({100, 200, 90});
    blackboard_set(r.bb, "ActionTarget", SimId{2000});
    auto c = r.ctx();
    EXPECT_EQ(find_flee_path(c, node("BTT_FindFleePath_C"), r.bb), R::Failed);
    EXPECT_TRUE(r.ai.flee_points.empty());
    // Beginning to flee depends on the points the search left behind, so with an empty list it
    // fails too.
    EXPECT_EQ(flee_begin(c, node("BTT_FleeBegin_C"), r.bb), R::Failed);
}

TEST(AiPlaces, WalkerFlankAroundItsTarget) {
    for (bool consistent : {false, true}) {
        // Counts the seeds whose flank turns both ways around the target. A single seed may turn
        // one way by chance, so the free case asks only for one mixed seed in 20, while the
        // consistent case allows none.
        int mixed = 0;
        for (std::uint64_t seed = 0; seed < 20; ++seed) {
            AiRig r;
            r.rng = SimRng(seed);
            if (consistent) r.kit.bp = testing::bp_record(R"({"folder": "M", "flank_direction_consistent": true})");
            r.aim_at({300, 0, 90});
            auto c = r.ctx();
            ASSERT_EQ(flank_begin(c, r.bb), R::Succeeded);
            const auto& pts = r.ai.flank_points;
            ASSERT_TRUE(pts.size() == 2 || pts.size() == 3);
            glm::vec3 prev = r.position;
            bool left = false, right = false;
            for (const glm::vec3& p : pts) {
                // Each step turns 30 to 60 degrees around the target, at the same distance.
                const glm::vec2 a(prev.x - 300, prev.y), b(p.x - 300, p.y);
                // Both vectors start at the target, so this is the angle the step spans there.
                // Rounding can push the cosine slightly past 1, where acos gives NaN, hence the
                // clamp; the bounds below leave 0.01 degrees for the same rounding.
                const float cosine = (a.x * b.x + a.y * b.y) / (std::sqrt(a.x * a.x + a.y * a.y) * std::sqrt(b.x * b.x + b.y * b.y));
                const float deg = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
                EXPECT_GE(deg, 29.99f);
                EXPECT_LE(deg, 60.01f);
                // The sign gives the turning direction: from a = (-300, 0) to b = (-212, 212) the
                // product is -63600, which sets `right`.
                const float cross = a.x * b.y - a.y * b.x;
                (cross > 0 ? left : right) = true;
                prev = p;
            }
            if (left && right) ++mixed;
            // `flank_begin` also leaves a duration on the blackboard, drawn anew for each seed, so
            // only its range is fixed.
            const auto t = blackboard_number(r.bb, "FlankTime");
            ASSERT_TRUE(t);
            EXPECT_GE(*t, 2.0f);
            EXPECT_LE(*t, 4.0f);
        }
        if (consistent) {
            EXPECT_EQ(mixed, 0);
        } else {
            EXPECT_GT(mixed, 0);
        }
    }
}

TEST(AiPlaces, FlyerPatterns) {
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
        for (FlyerStyle style : {FlyerStyle::Hover, FlyerStyle::Rise, FlyerStyle::Feint, FlyerStyle::Flank}) {
            AiRig r;
            r.rng = SimRng(seed);
            const glm::vec3 target(500, 0, 90);
            r.aim_at(target);
            auto c = r.ctx();
            ASSERT_EQ(flyer_pattern_begin(c, style, r.bb), R::Succeeded);
            const auto& pts = r.ai.flank_points;
            // A feint starts and ends at the same spot 60 cm above the target, here (500, 0, 150),
            // with an odd number of points. That spot lies on the line through the monster, where
            // `side_of` is 0, so the alternation check below cannot apply to it.
            if (style == FlyerStyle::Feint) {
                EXPECT_EQ(pts.size() % 2, 1u);
                EXPECT_EQ(pts.front(), target + glm::vec3(0, 0, 60));
                EXPECT_EQ(pts.back(), target + glm::vec3(0, 0, 60));
                continue;
            }
            // Consecutive points lie on alternating sides.
            for (std::size_t i = 1; i < pts.size(); ++i)
                EXPECT_LT(side_of(r.position, target, pts[i - 1]) * side_of(r.position, target, pts[i]), 0.0f);
        }
    }
    // A fresh rig has no target until `aim_at` is called.
    AiRig r;
    auto c = r.ctx();
    EXPECT_EQ(flyer_pattern_begin(c, FlyerStyle::Hover, r.bb), R::Failed);  // no target
}

TEST(AiPlaces, ThiefRunsTheFirstDirectionHalfOpen) {
    AiRig r;
    r.sim.box({300, -200, 0}, {400, 200, 400});  // a wall 300 cm ahead
    r.sim.tick();
    auto thief = std::make_shared<ThiefData>();
    thief->run_distance = 500.0f;
    r.kit.thief = thief;
    // The target stands behind the thief, so straight away from it is +x, towards the wall.
    r.aim_at({-100, 0, 90});
    auto c = r.ctx();
    ASSERT_EQ(thief_find_run_away_location(c, r.bb), R::Succeeded);
    const auto p = blackboard_get(r.bb, "RunAwayLocation");
    ASSERT_TRUE(p);
    // The full 500 cm run would pass the wall. The place found lies 70 cm short of the wall's face
    // at x = 300, and y near 0 shows that the straight direction was kept.
    EXPECT_NEAR(std::get<glm::vec3>(*p).x, 230.0f, 0.5f);
    EXPECT_NEAR(std::get<glm::vec3>(*p).y, 0.0f, 0.01f);
}

TEST(AiPlaces, WanderAndPatrol) {
    AiRig r;
    r.aim_at({300, 0, 90});
    // An id is accepted as a base only if it can be resolved to a place; the rig's target has id
    // 2000, so 3000 leads nowhere and the task fails.
    blackboard_set(r.bb, "WanderBaseLocation", SimId{3000});  // not the target
    auto c = r.ctx();
    EXPECT_EQ(find_wander_location(c, node("BTT_FindWanderLocation_C"), r.bb), R::Failed);
    blackboard_set(r.bb, "WanderBaseLocation", glm::vec3(0, 0, 90));
    // This reaches the context made above because it shares the rig's `ai`. The base is at the
    // origin in x and y, so the length of `w` is its distance from the base.
    r.ai.wander_radius = 200.0f;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(find_wander_location(c, node("BTT_FindWanderLocation_C"), r.bb), R::Succeeded);
        const glm::vec3 w = std::get<glm::vec3>(*blackboard_get(r.bb, "WanderLocation"));
        EXPECT_LE(std::sqrt(w.x * w.x + w.y * w.y), 200.0f);
    }
}

// Past a route's end, its mode decides: a loop starts over, a ping-pong
// route turns round, any other mode stops for good at the last point.
TEST(AiPlaces, PatrolRouteModesDecideWhatComesPastAnEnd) {
    // One row: the state before a single advance and the state wanted after it. `from` also
    // indexes the four points, so it must stay within 0 to 3.
    struct Case {
        std::uint8_t mode;
        std::int64_t from, direction;
        std::int64_t want_index, want_direction;
        bool want_completed;
    };
    // Mode 1 loops, so 3 leads to 0. Mode 2 turns, so 3 leads to 2 with direction -1, and 0 leads
    // back to 1. The last row arrives at point 3 without completing: the flag is set only by an
    // advance made from the end.
    for (const Case& c : {Case{1, 3, 1, 0, 1, false}, Case{1, 1, 1, 2, 1, false}, Case{2, 3, 1, 2, -1, false},
                          Case{2, 0, -1, 1, 1, false}, Case{2, 1, -1, 0, -1, false}, Case{3, 3, 1, 3, 1, true},
                          Case{0, 3, 1, 3, 1, true}, Case{255, 3, 1, 3, 1, true}, Case{3, 2, 1, 3, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " from " << c.from << " dir " << c.direction);
        AiRig r;
        PatrolRoute route{true, {{0, 0, 90}, {100, 0, 90}, {200, 0, 90}, {300, 0, 90}}, {}, 1};
        // The shared route below is a copy, so the row's mode has to be in place before it is
        // made.
        route.mode = c.mode;
        r.ai.patrol_route = std::make_shared<const PatrolRoute>(route);
        blackboard_set(r.bb, "PatrolPointIndex", c.from);
        blackboard_set(r.bb, "PatrolDirection", c.direction);
        blackboard_set(r.bb, "PatrolCompleted", false);
        blackboard_set(r.bb, "PatrolPoint", route.points[static_cast<std::size_t>(c.from)]);
        auto ctx = r.ctx();
        ASSERT_EQ(patrol_advance(ctx, node("BTT_PatrolReachPoint_C"), r.bb), R::Succeeded);
        EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), c.want_index);
        EXPECT_EQ(blackboard_int(r.bb, "PatrolDirection"), c.want_direction);
        EXPECT_EQ(blackboard_bool(r.bb, "PatrolCompleted"), c.want_completed);
        EXPECT_EQ(std::get<glm::vec3>(*blackboard_get(r.bb, "PatrolPoint")),
                  route.points[static_cast<std::size_t>(c.want_index)]);
    }
}

// A ping-pong route of one point turns round onto that point itself.
TEST(AiPlaces, APingPongRouteOfOnePointStaysOnIt) {
    AiRig r;
    PatrolRoute route{true, {{50, 0, 90}}, {}, 2};
    r.ai.patrol_route = std::make_shared<const PatrolRoute>(route);
    blackboard_set(r.bb, "PatrolPointIndex", std::int64_t{0});
    blackboard_set(r.bb, "PatrolDirection", std::int64_t{1});
    auto ctx = r.ctx();
    // Each call continues from the direction the one before wrote. A plain step from index 0 would
    // land on -1 or 1, both outside a route of one point.
    for (std::int64_t want_direction : {-1, 1, -1}) {
        ASSERT_EQ(patrol_advance(ctx, node("BTT_PatrolReachPoint_C"), r.bb), R::Succeeded);
        EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 0);
        EXPECT_EQ(blackboard_int(r.bb, "PatrolDirection"), want_direction);
        EXPECT_EQ(std::get<glm::vec3>(*blackboard_get(r.bb, "PatrolPoint")), glm::vec3(50, 0, 90));
    }
}

// A patrol begins at its nearest point (the later one on a tie) going
// forward, whatever the spawn's direction flag says.
TEST(AiPlaces, PatrolBeginsForwardAtTheNearestPoint) {
    AiRig r;
    r.ai.patrol_reversed = true;
    r.ai.patrol_route = std::make_shared<const PatrolRoute>(
        PatrolRoute{true, {{0, 0, 90}, {100, 0, 90}, {200, 0, 90}, {300, 0, 90}}, {}, 1});
    // Set before `ctx()`, which copies it. Points 1 and 2 are both 50 cm away, so the tie must
    // give 2.
    r.position = {150, 0, 90};  // as near to 1 as to 2
    auto ctx = r.ctx();
    ASSERT_EQ(patrol_begin(ctx, node("BTT_PatrolBegin_C"), r.bb), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 2);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolDirection"), 1);
    EXPECT_FALSE(blackboard_bool(r.bb, "PatrolCompleted"));
    ASSERT_EQ(patrol_advance(ctx, node("BTT_PatrolReachPoint_C"), r.bb), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 3);
    // Without a route there is nothing to begin, and the same context sees the change.
    r.ai.patrol_route.reset();
    EXPECT_EQ(patrol_begin(ctx, node("BTT_PatrolBegin_C"), r.bb), R::Failed);
}

// A patroller stands at a point with a wait for its ticks, then goes on; a
// point without one sends it on in the same tick.
TEST(AiPlaces, APatrolPointsWaitHoldsThePatrollerThere) {
    AiRig r;
    PatrolRoute route{true, {{0, 0, 90}, {100, 0, 90}, {200, 0, 90}}, {}, 1};
    // Waits are in seconds, matched to the points by index; at 30 ticks a second 0.5 becomes 15
    // ticks.
    route.waits = {0.0f, 2.0f, 0.5f};
    r.ai.patrol_route = std::make_shared<const PatrolRoute>(route);
    const BtNode reach = node("BTT_PatrolReachPoint_C");
    blackboard_set(r.bb, "PatrolPointIndex", std::int64_t{0});
    blackboard_set(r.bb, "PatrolDirection", std::int64_t{1});
    EXPECT_EQ(r.start(reach, 100), R::Succeeded);  // wait 0: on at once
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 1);
    // A walking input left over from the way here, which the wait must clear or the patroller
    // would drift off its point.
    r.move.dir = {1.0f, 0.0f};
    EXPECT_EQ(r.start(reach, 200), R::InProgress);  // 2 s: 60 ticks
    EXPECT_EQ(r.move.dir, glm::vec2(0.0f));
    EXPECT_EQ(r.memory.wait_until, 260u);
    EXPECT_EQ(r.tick(reach, 259), R::InProgress);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 1);
    // The wait ends on the tick equal to `wait_until`, and only then does the index move on.
    EXPECT_EQ(r.tick(reach, 260), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 2);
    EXPECT_EQ(r.start(reach, 300), R::InProgress);
    EXPECT_EQ(r.memory.wait_until, 315u);
    // A negative index reads as point 0, whose wait is 0.
    blackboard_set(r.bb, "PatrolPointIndex", std::int64_t{-1});
    // Only the wait lookup treats -1 as point 0. The step itself starts from -1, so the index ends
    // at 0 and not at 1.
    EXPECT_EQ(r.start(reach, 400), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "PatrolPointIndex"), 0);
}

}  // namespace
}  // namespace gs_sim
