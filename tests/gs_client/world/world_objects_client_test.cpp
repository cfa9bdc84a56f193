// The world object views through the client's own wiring.
#include <cmath>
#include <map>

#include "gs_client/world/features_view.hpp"
#include "gs_client/world/ground_aim.hpp"
#include "gs_client/world/swing_door_view.hpp"
#include "gs_sim/features/features.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"
#include "../client_fixture.hpp"

using namespace gs_client;

// No view function is called here: the client's own frames have to notice the spawned features and
// make their parts.
TEST(WorldObjectsClient, FeaturePartsFollowTheSimulation) {
    gs_client::testing::Client c;
    c.frames(2);
    auto& w = c.world();
    gs_sim::features_spawn_trap(w, {0, 0, 0}, 0.0f, 0.0f, 0);    // floor spikes
    gs_sim::features_spawn_trap(w, {500, 0, 0}, 0.0f, 0.0f, 2);  // a fire statue
    gs_sim::features_spawn_door(w, {0, 500, 0}, 0);
    gs_sim::features_spawn_altar(w, {500, 500, 0}, 1);
    c.frames(3);
    std::map<Part::Kind, int> kinds;
    whorl::query<const Part&>(w).for_each([&](const Part& p) { ++kinds[p.kind]; });
    // A kind that was never counted reads as 0 from the map, so a missing part fails its own line
    // and the rest are still checked.
    EXPECT_EQ(kinds[Part::Kind::Spikes], 1);
    EXPECT_EQ(kinds[Part::Kind::Fire], 1);
    EXPECT_EQ(kinds[Part::Kind::DoorHinge], 1);
    EXPECT_EQ(kinds[Part::Kind::AltarOrb], 1);
    EXPECT_EQ(whorl::query<whorl::With<AimRing>>(w).count(), 3u);
    // The fire shows while its trap's cycle is active.
    std::optional<whorl::Entity> fire;
    whorl::query<whorl::Entity, const Part&>(w).for_each([&](whorl::Entity e, const Part& p) {
        if (p.kind == Part::Kind::Fire) fire = e;
    });
    ASSERT_TRUE(fire);
    const auto& index = w.resource<gs_sim::SimIndex>();
    // The part keeps only the simulation id of its feature, so the trap itself is reached through
    // the index.
    const auto sim = index.get(w.get<Part>(*fire)->feature);
    ASSERT_TRUE(sim);
    for (int i = 0; i < 40; ++i) {
        c.frames(1);
        const auto* t = w.get<gs_sim::Trap>(*sim);
        ASSERT_NE(t, nullptr);
        // The counter is read after the frame, so the view must follow the simulation within that
        // same frame. A view one tick behind would fail wherever the counter crosses up_ticks
        // during these frames.
        EXPECT_EQ(*w.get<whorl::Visibility>(*fire) != whorl::Visibility::Hidden, t->counter < t->up_ticks) << i;
    }
}
