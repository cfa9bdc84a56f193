#include "gs_client/world/armory.hpp"

#include <gtest/gtest.h>

using namespace gs_client;

namespace {

TEST(Armory, NineTablesStandFiveOnPlusXAndFourOnMinusX) {
    const float ys[] = {-2250, -2030, -1810, -1590, -1370, -2250, -2030, -1810, -1590};
    for (std::size_t i = 0; i < 9; ++i) {
        const auto [side, y] = armory_table_place(i, 9);
        EXPECT_EQ(side, i < 5 ? 1.0f : -1.0f) << i;
        EXPECT_EQ(y, ys[i]) << i;
    }
    EXPECT_EQ(armory_table_place(0, 1).first, 1.0f);
}

TEST(Armory, LeavingTheRoomForgetsTheSlots) {
    whorl::World world;
    world.insert_resource(Armory{{{{600, -2250, 75}, 181015000}}, 1.0f});
    armory_clear(world);
    EXPECT_TRUE(world.resource<Armory>().slots.empty());
}

}  // namespace
