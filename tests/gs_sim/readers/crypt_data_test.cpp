/*
 * Feeds small hand-built inputs to the crypt data helpers and checks the exact results: which
 * entries survive a group roll, how indices sort, which collapse zone is picked, how shots spread
 * and where the ground lies. Most cases are plain calls on local arrays. The shot test also
 * compares two random generators to count draws, and the ground test builds a world with static
 * boxes before casting into it.
 */
#include "gs_sim/readers/crypt_data.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs_sim/readers/shot_helpers.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"

namespace gs_sim {
namespace {

// An entry is kept when its own flag is set and no group on its parent chain is unset. A missing
// group or parent ends the walk without refusing the entry.
TEST(ChosenEntries, GroupChainsAndTheirCap) {
    // Groups 0 <- 1 <- 2 (2's parent is 1, 1's parent is 0); group 3 loops on itself; group 4 is
    // unset.
    const GroupRoll groups[] = {{true, std::nullopt},  {true, 0}, {true, 1}, {true, 3},
                                  {false, std::nullopt}, {true, 4}, {true, 99}};
    const EntryRoll entries[] = {
        {true, 2}, {false, 2}, {true, 3}, {true, 5}, {true, 99}, {true, std::nullopt}, {true, 6},
        {true, 7},  // one past the last group: no group, as 99 is
    };
    // Entry 0 passes through groups 2, 1 and 0, all set. Entry 2 sits in the self-looping group 3,
    // so the walk has to be capped to end at all. Entry 3 fails because group 5 has the unset
    // group 4 as parent, while entry 6 passes because parent 99 does not exist.
    EXPECT_EQ(crypt_collect_chosen_entries(entries, groups),
              (std::vector<bool>{true, false, true, false, true, true, true, true}));
}

TEST(IndexSort, StableByKey) {
    // The list holds indices into these keys. Indices 0 and 2 share key 5 and keep their input
    // order, and the repeated 2 is kept twice.
    const std::uint32_t keys[] = {5, 1, 5, 0};
    EXPECT_EQ(dungeon_index_sort({0, 1, 2, 3, 2}, keys),
              (std::vector<std::uint32_t>{3, 1, 0, 2, 2}));
    // Index 9 has no key and is dropped.
    EXPECT_EQ(dungeon_index_sort({9, 1}, keys), (std::vector<std::uint32_t>{1}));
}

TEST(CollapsePick, InsideBeatsOutsideThenNearest) {
    CollapseDef with_fall;
    with_fall.fall = CollapseFall{{}, CollapseBox{{0, 0, 0}, {100, 100, 50}}};
    CollapseDef no_fall;
    const glm::vec3 p(1000, 0, 0);
    const CollapseZone zones[] = {
        {false, glm::vec3(1100, 0, 0), &no_fall},      // nearest, but no fall: outside
        {true, glm::vec3(1000, 0, 0), &with_fall},     // started: never chosen
        {false, glm::vec3(1050, 0, 500), &with_fall},  // inside, farther
        {false, glm::vec3(1060, 0, 0), &with_fall},    // inside, nearer
        {false, glm::vec3(940, 0, 0),
         &with_fall},  // inside, equally near: the current choice stays
    };
    // Zone 1 lies exactly on p but has started. Zones 3 and 4 are both 60 away, so the earlier
    // index wins.
    EXPECT_EQ(floor_collapse_pick_nearest(zones, p), 3u);
    const CollapseZone started[] = {{true, glm::vec3(0), &with_fall}};
    EXPECT_FALSE(floor_collapse_pick_nearest(started, p));
}

TEST(ShotDirections, ThreeDrawsPerShot) {
    SimRng rng(3);
    // This copy marks the state before any draw; equality later shows how many numbers were
    // consumed.
    SimRng copy = rng;
    auto none = melee_random_points(0, {0, 90}, {0, 0}, {1, 2}, {1, 0}, rng);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(rng, copy);

    auto up = melee_random_points(4, {0, 0}, {-30, 30}, {5, 5}, {1, 0}, rng);
    for (const auto& s : up) {
        EXPECT_NEAR(s.z, 1.0f, 1e-6f);
        EXPECT_NEAR(s.x, 0.0f, 1e-6f);
        EXPECT_EQ(s.w, 5.0f);
    }
    // Four shots at three draws each make 12, though two of the ranges have no width: a fixed
    // range still uses its draw.
    for (int i = 0; i < 12; ++i) copy.next_u32();
    EXPECT_EQ(rng, copy);

    // The first range is an angle from straight up, so 90 lies flat along the heading, here +Y.
    auto flat = melee_random_points(1, {90, 90}, {0, 0}, {1, 1}, {0, 1}, rng);
    EXPECT_NEAR(flat[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(flat[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(flat[0].z, 0.0f, 1e-6f);

    // The turn rotates the heading counter-clockwise: a quarter turn takes +Y to -X.
    auto turned = melee_random_points(1, {90, 90}, {90, 90}, {1, 1}, {0, 1}, rng);
    EXPECT_NEAR(turned[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(turned[0].y, 0.0f, 1e-6f);
}

TEST(GroundHeights, RaysAgainstTheFirstTwoLayers) {
    using namespace whorl::physics;
    whorl::World world;
    world.insert_resource(PhysicsWorld{});
    world.insert_resource(LengthUnit{100.0f});
    world.insert_resource(Gravity{glm::vec3(0, 0, -980)});
    world.insert_resource(whorl::Time{});
    world.spawn(Position{{0, 0, 0}}, Collider::box({100, 100, 10}), RigidBody::Static,
                CollisionLayers{1, UINT32_MAX});
    world.spawn(Position{{500, 0, 0}}, Collider::box({100, 100, 10}), RigidBody::Static,
                CollisionLayers{4, UINT32_MAX});
    struct Skipped {};
    world.spawn(Position{{1000, 0, 0}}, Collider::box({100, 100, 10}), RigidBody::Static,
                CollisionLayers{2, UINT32_MAX}, Skipped{});
    // Must follow the spawns and precede the rays, so that the casts see the boxes.
    sync_bodies(world);
    const glm::vec3 points[] = {{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}, {3000, 0, 0}};
    auto bodies =
        whorl::query<whorl::Entity, whorl::With<Collider>, whorl::Without<Skipped>>(world);
    auto h = melee_ground_heights(world, points, 200.0f, 1000.0f, -77.0f, [&](whorl::Entity e) {
        return query_contains_entity(bodies, e);
    });
    ASSERT_EQ(h.size(), 4u);
    // The box is centred at z 0 with half height 10, so its top is at 10. A point without an
    // accepted hit gets the fallback of -77.
    EXPECT_NEAR(h[0], 10.0f, 0.1f);
    EXPECT_EQ(h[1], -77.0f);  // layer 2 is not looked at
    EXPECT_EQ(h[2], -77.0f);  // refused by the filter
    EXPECT_EQ(h[3], -77.0f);  // over a hole
}

}  // namespace
}  // namespace gs_sim
