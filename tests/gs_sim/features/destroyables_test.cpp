/*
 * Follows breakable props through their life: spawning with a separate body entity for the box,
 * breaking by lost health or by expiry, and losing their id later. The tests call the spawn
 * functions directly on the fixture's world and run ticks only where breaking or removal is under
 * test. Blocking is checked without a tick, straight from the props' state.
 */
#include "gs_sim/features/destroyables.hpp"

#include <gtest/gtest.h>

#include "feature_fixture.hpp"
#include "gs_sim/features/features.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

std::shared_ptr<const DestroyableDef> prop_def(glm::vec3 center, glm::vec3 half,
                                               std::uint32_t source = 0) {
    DestroyableDef d;
    d.name = "crate";
    d.center = center;
    d.half = half;
    // With the default 0 the spawned prop gets no LootSource; a nonzero value is carried into one.
    d.source = source;
    return std::make_shared<const DestroyableDef>(d);
}

void expect_near(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Destroyables, SpawnPlacesTheBoxByYawAndScale) {
    Sim sim;
    const Entity e = destroyable_spawn(sim.world(), prop_def({10, 0, 0}, {5, 6, 7}), {100, 0, 0},
                                       90.0f, {1, 1, 1});
    const Destroyable& d = *sim.world().get<Destroyable>(e);
    // The centre offset (10, 0, 0) turned by 90 degrees becomes (0, 10, 0), added to the spawn
    // point (100, 0, 0).
    expect_near(sim.world().get<phys::Position>(e)->value, {100, 10, 0});
    ASSERT_TRUE(d.body);
    EXPECT_EQ(sim.world().get<LevelBox>(*d.body)->half_extents, glm::vec3(5, 6, 7));
    EXPECT_EQ(sim.world().get<phys::CollisionLayers>(*d.body)->memberships, 2u);
    EXPECT_EQ(d.position, glm::vec3(100, 0, 0));  // the loot point
    EXPECT_EQ(sim.world().get<Health>(e)->max, 50.0);
    EXPECT_FALSE(sim.world().has<LootSource>(e));

    // Mirrored in x, the offset becomes (-10, 0, 0) and then turns to (0, -10, 0). The half
    // extents must stay positive in spite of the negative scale.
    const Entity m = destroyable_spawn(sim.world(), prop_def({10, 0, 0}, {5, 6, 7}, 9), {0, 0, 0},
                                       90.0f, {-1, 1, 1});
    expect_near(sim.world().get<phys::Position>(m)->value, {0, -10, 0});
    EXPECT_EQ(sim.world().get<LevelBox>(*sim.world().get<Destroyable>(m)->body)->half_extents,
              glm::vec3(5, 6, 7));
    EXPECT_EQ(sim.world().get<LootSource>(m)->source, 9u);
    // Two props give two events; their body entities add none.
    EXPECT_EQ(events_of(sim, SimEventKind::Spawned).size(), 2u);
}

TEST(Destroyables, UnknownNamesAreRefusedWithoutUsingAnId) {
    Sim sim;
    auto table = std::make_shared<DestroyableTable>();
    (*table)["crate"] = prop_def({}, {10, 10, 10});
    sim.world().insert_resource(FeatureDefs{nullptr, table});
    destroyable_spawn_by_name(sim.world(), "barrel", {}, 0, glm::vec3(1));
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"not a breakable prop"}));
    EXPECT_EQ(last_id(sim), SimId{0});
    destroyable_spawn_by_name(sim.world(), "crate", {}, 0, glm::vec3(1));
    // The refused name used up no id, so the first prop that does spawn gets 1.
    EXPECT_EQ(last_id(sim), SimId{1});
}

TEST(Destroyables, BreakLosesTheBodyAtOnceAndTheIdAfter135Ticks) {
    Sim sim;
    const Entity e = destroyable_spawn(sim.world(), prop_def({}, {10, 10, 10}), {}, 0, glm::vec3(1));
    const SimId id = last_id(sim);
    // Copied before the break, so the handle can still be tested once the body is gone.
    const Entity body = *sim.world().get<Destroyable>(e)->body;
    sim.world().get_mut<Health>(e)->current = 0.0;
    sim.tick();
    const std::uint64_t broke = *sim.world().get<Destroyable>(e)->broken_at;
    EXPECT_FALSE(sim.world().is_alive(body));
    // Run the ticks whose count is up to broke + 134: still known.
    while (sim.world().resource<TickCount>().value < broke + 135) sim.tick();
    EXPECT_TRUE(sim.world().resource<SimIndex>().contains(id));
    sim.tick();  // the tick of broke + 135
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(id));
    EXPECT_EQ(events_of(sim, SimEventKind::Despawned).size(), 1u);
}

TEST(Destroyables, ExpiresBreaksAtFullHealth) {
    Sim sim;
    const Entity e = destroyable_spawn(sim.world(), prop_def({}, {10, 10, 10}), {}, 0, glm::vec3(1));
    // Health is left untouched. Ticks 0 to 2 pass and the tick with count 3 breaks the prop, so
    // the limit itself is included.
    sim.world().insert(e, Expires{3});
    sim.tick(3);  // ticks 0, 1, 2
    EXPECT_FALSE(sim.world().get<Destroyable>(e)->broken_at);
    sim.tick();
    EXPECT_EQ(sim.world().get<Destroyable>(e)->broken_at, 3u);
    // 60 ticks are left, and at 30 ticks a second that is 2 seconds.
    EXPECT_EQ(expires_remaining_secs(Expires{90}, 30), 2.0);
    EXPECT_LE(expires_remaining_secs(Expires{3}, 4), 0.0);
}

TEST(Destroyables, OnlyWholePropsTallerThan45cmBlock) {
    Sim sim;
    // Height is twice the half extent: 22.5 gives exactly 45, which does not block, while 22.6
    // gives 45.2, which does.
    destroyable_spawn(sim.world(), prop_def({}, {10, 10, 22.5f}), {}, 0, glm::vec3(1));  // 45: no
    destroyable_spawn(sim.world(), prop_def({}, {10, 10, 22.6f}), {}, 0, glm::vec3(1));
    const SimId tall = last_id(sim);
    const Entity broken =
        destroyable_spawn(sim.world(), prop_def({}, {10, 10, 50}), {}, 0, glm::vec3(1));
    // Scale applies before the turn: (5, 0, 0) doubles to (10, 0, 0), and 90 degrees of yaw moves
    // it to (0, 10, 0). The half extents double as well.
    destroyable_spawn(sim.world(), prop_def({5, 0, 0}, {10, 10, 50}), {0, 0, 0}, 90, glm::vec3(2));
    const SimId turned = last_id(sim);
    // Having a value at all marks the prop as broken, even when that value is tick 0.
    sim.world().get_mut<Destroyable>(broken)->broken_at = 0;
    const PropBlockers b = destroyable_blockers(sim.world());
    EXPECT_EQ(b.ids, (std::vector<SimId>{tall, turned}));
    EXPECT_EQ(destroyable_blocker_ids(sim.world()), b.ids);
    ASSERT_EQ(b.boxes.size(), 2u);
    expect_near(b.boxes[1].centre, {0, 10, 0});
    EXPECT_EQ(b.boxes[1].half, glm::vec3(20, 20, 100));
}

}  // namespace
}  // namespace gs_sim
