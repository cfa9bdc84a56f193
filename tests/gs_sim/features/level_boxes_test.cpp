/*
 * Pins the two fixed box lists by their sizes, by sample entries and by how walls and floor
 * relate, and checks that each call builds its own list.
 */
#include "gs_sim/features/level_boxes.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

TEST(LevelBoxes, FreshCopiesOfFixedLists) {
    EXPECT_EQ(level_boxes_test_arena().size(), 8u);
    EXPECT_EQ(level_boxes_test_room().size(), 13u);
    auto room = level_boxes_test_room();
    // Changing this copy must leave the next call's result at 800.
    room[0].half.x = 1;
    EXPECT_EQ(level_boxes_test_room()[0].half.x, 800.0f);
    EXPECT_EQ(level_boxes_test_room()[12], (TestBox{{798, 0, 120}, {4, 70, 120}, 6}));
    EXPECT_EQ(level_boxes_test_arena()[4], (TestBox{{0, 9425, 500}, {3200, 25, 500}, 2}));
    for (const auto& list : {level_boxes_test_arena(), level_boxes_test_room()}) {
        for (const TestBox& b : list) EXPECT_TRUE(b.half.x > 0 && b.half.y > 0 && b.half.z > 0);
        // The side walls reach 50 cm past the floor at each end.
        EXPECT_EQ(list[2].half.y, list[0].half.y + 50);
    }
}

}  // namespace
}  // namespace gs_sim
