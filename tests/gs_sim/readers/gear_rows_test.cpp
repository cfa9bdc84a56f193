/*
 * Checks that queries over worn attributes turn into plain rows for movement speed and health
 * regeneration.
 */
#include "gs_sim/readers/gear_rows.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

TEST(GearRows, SpeedAndRegenRows) {
    whorl::World world;
    WornAttributes fast;
    fast.values["affix_speed_move_speed_base"] = 12;
    fast.values["affix_recover_heal_over_time_base"] = 3;
    const whorl::Entity a = world.spawn(fast, Health{50, 100}, SimId{7});
    const whorl::Entity b = world.spawn(WornAttributes{}, Health{0, 100}, SimId{8});
    // Has no WornAttributes, so neither query matches it.
    world.spawn(Health{10, 10}, SimId{9});

    const auto speed =
        gear_speed_attribute_rows(whorl::Query<whorl::Entity, const WornAttributes&>(world));
    ASSERT_EQ(speed.size(), 2u);
    EXPECT_EQ(speed[0].entity, a);
    EXPECT_EQ(speed[0].move_speed_base, 12.0);
    EXPECT_EQ(speed[1].entity, b);
    // An attribute absent from the map reads as 0; the entity still gets its row.
    EXPECT_EQ(speed[1].move_speed_with_hit_running, 0.0);

    const auto regen = gear_regen_attribute_rows(
        whorl::Query<whorl::Entity, const WornAttributes&, const Health&, const SimId&>(world));
    // Of the two entities with attributes, only the one with 50 health remains.
    ASSERT_EQ(regen.size(), 1u);  // the entity at 0 health gets no row
    EXPECT_EQ(regen[0].id, SimId{7});
    EXPECT_EQ(regen[0].heal_over_time, 3.0);
}

}  // namespace
}  // namespace gs_sim
