/*
 * Checks the lookups that views make into the simulation world: the first and the nearest living
 * monster, the entity behind a simulation id, the index from simulation id to view entity, and the
 * bare name of an animation clip. The Monsters fixture holds its own SimIndex and hands it to the
 * functions under test. The id test puts its index into the world as a resource instead, because
 * sim_entity is given only the world and an id.
 */
#include "gs_client/world/view_queries.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"

#include <cmath>
#include <limits>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/physics/physics.hpp"

#include <gtest/gtest.h>

using namespace gs_client;

namespace {

class Monsters : public ::testing::Test {
protected:
    // A nullopt hp leaves the Health component off altogether, which is a different case from a
    // monster whose health is 0.
    void add(std::uint64_t id, gs_sim::Kind kind, glm::vec3 at, std::optional<double> hp) {
        auto e = world.spawn(kind, whorl::physics::Position{at});
        if (hp) world.insert(e, gs_sim::Health{*hp, 100.0});
        index.insert(gs_sim::SimId{id}, e);
    }
    std::optional<std::uint64_t> nearest(glm::vec3 p) {
        auto m = nearest_living_monster(world, index, p);
        return m ? std::optional(m->id.value) : std::nullopt;
    }
    whorl::World world;
    gs_sim::SimIndex index;
};

TEST_F(Monsters, OnlyLivingMonstersCountAndTiesKeepTheSmallerId) {
    add(1, gs_sim::Kind::Player, {0, 0, 0}, 100.0);
    add(2, gs_sim::Kind::Monster, {10, 0, 0}, 0.0);
    add(3, gs_sim::Kind::Monster, {10, 0, 0}, std::nullopt);
    EXPECT_EQ(first_living_monster(world, index), std::nullopt);
    EXPECT_EQ(nearest({0, 0, 0}), std::nullopt);
    add(5, gs_sim::Kind::Monster, {0, 300, 0}, 5.0);
    // Id 4 goes in after id 5, so neither spawn order nor index order yields the expected 4; the
    // ids themselves have to be compared.
    add(4, gs_sim::Kind::Monster, {300, 0, 0}, 5.0);
    add(6, gs_sim::Kind::Monster, {500, 0, 0}, 5.0);
    EXPECT_EQ(first_living_monster(world, index)->id.value, 4u);
    EXPECT_EQ(nearest({0, 0, 0}), 4u);  // 4 and 5 tie
    // From here monster 5 is 10 away and monster 4 about 417, so the tie is broken by distance.
    EXPECT_EQ(nearest({0, 290, 0}), 5u);
    EXPECT_EQ(nearest({600, 0, 0}), 6u);
}

TEST_F(Monsters, ANanDistanceNeverWins) {
    // Under an ordering that heeds the sign bit, a negative NaN sorts below the numbers and could
    // pass for the smallest distance. The NaN monsters have ids on both sides of 3, so one is met
    // before it and one after it if ids are walked in order.
    const float nan = -std::numeric_limits<float>::quiet_NaN();
    add(2, gs_sim::Kind::Monster, {nan, 0, 0}, 5.0);
    add(3, gs_sim::Kind::Monster, {400, 0, 0}, 5.0);
    add(4, gs_sim::Kind::Monster, {nan, nan, 0}, 5.0);
    EXPECT_EQ(nearest({0, 0, 0}), 3u);
}

// An id the index still holds for an entity already gone names nothing, as
// does a world without a local player.
TEST(ViewQueries, AnIdOfAGoneEntityNamesNoEntity) {
    whorl::World world;
    // The world holds no resources yet, so the query has to answer without a LocalPlayer to read.
    EXPECT_EQ(local_player_id(world), std::nullopt);
    world.init_resource<gs_sim::SimIndex>();
    const auto alive = world.spawn(gs_sim::Kind::Monster);
    const auto gone = world.spawn(gs_sim::Kind::Monster);
    world.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{1}, alive);
    world.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{2}, gone);
    ASSERT_TRUE(world.despawn(gone));
    EXPECT_EQ(sim_entity(world, gs_sim::SimId{1}), alive);
    EXPECT_EQ(sim_entity(world, gs_sim::SimId{2}), std::nullopt);
    EXPECT_EQ(sim_entity(world, gs_sim::SimId{3}), std::nullopt);
}

TEST(ViewQueries, TheViewIndexKeepsTheLaterViewAndClipsLoseTheirPrefix) {
    whorl::World world;
    auto a = world.spawn(ActorView{gs_sim::SimId{4}});
    auto b = world.spawn(ActorView{gs_sim::SimId{4}});
    auto c = world.spawn(ActorView{gs_sim::SimId{5}});
    ActorViewIndex index;
    actor_view_index_fill(world, index);
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index[4], b);
    EXPECT_EQ(index[5], c);
    (void)a;
    // The prefix matches whatever its case, the underscores after it go too, and the rest comes
    // back in lower case. A name without the prefix is only lowercased.
    EXPECT_EQ(clip_name_strip_prefix("M_Goblin_Axe_Attack1", "M_Goblin_Axe"), "attack1");
    EXPECT_EQ(clip_name_strip_prefix("m_goblin_axe__Idle", "M_Goblin_Axe"), "idle");
    EXPECT_EQ(clip_name_strip_prefix("Run", "M_Goblin_Axe"), "run");
}

}  // namespace
