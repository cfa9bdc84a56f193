#include "gs_client/world/armory.hpp"

#include <gtest/gtest.h>

#include "gs_client/core/lib.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"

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

TEST(Armory, ASlotIsRestockedWhenNothingOfItsItemLiesWithin40Cm) {
    for (const float off : {30.0f, 50.0f}) {
        whorl::World world;
        world.insert_resource(gs_sim::GameData{});
        world.insert_resource(Arena{true});
        world.insert_resource(gs_sim::CommandQueue{});
        world.insert_resource(whorl::Time{});
        world.insert_resource(Armory{{{{600, -2250, 75}, 181015000}}, 0.0f});
        gs_sim::GroundItem g;
        g.item.item.item_id = 181015000;
        world.spawn(g, whorl::physics::Position{{600.0f + off, -2250.0f, 75.0f}});
        armory_layout(world);
        EXPECT_EQ(world.resource<gs_sim::CommandQueue>().commands.size(), off < 40.0f ? 0u : 1u) << off;
        EXPECT_EQ(world.resource<Armory>().restock, 3.0f);
    }
}

TEST(Armory, LeavingTheRoomForgetsTheSlots) {
    whorl::World world;
    world.insert_resource(Armory{{{{600, -2250, 75}, 181015000}}, 1.0f});
    armory_clear(world);
    EXPECT_TRUE(world.resource<Armory>().slots.empty());
}

}  // namespace

// ---- the armory's stock on the demo data root (a process of its own: the
// data root is resolved once per process)

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "../client_fixture.hpp"
#include "support/child_run.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwable_specs.hpp"

namespace gs_client {
namespace {

std::string demo_armory() {
    std::string failures;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    };
    testing::Client c;
    c.app.insert_resource(GameDataLoaders::real());
    for (int i = 0; i < 600 && !(c.world().has_resource<gs_sim::GameData>() &&
                                 c.world().has_resource<gs_sim::ThrowableSpecs>());
         ++i)
        c.frames(1);
    if (!c.world().has_resource<gs_sim::GameData>()) return "the game data loads\n";
    const auto tables = armory_tables(c.world());
    std::vector<std::int32_t> families;
    std::size_t flasks = 0;
    for (const auto& t : tables) {
        if (t.empty()) continue;
        if (t.front() >= 181000000) {
            families.push_back((t.front() / 10000) % 100);
        } else {
            flasks = t.size();
        }
    }
    expect(families == std::vector<std::int32_t>({1, 3, 11, 12}),
           fmt::format("swords, shields, daggers and maces in table order ({})", fmt::join(families, ",")));
    expect(flasks == 6, fmt::format("two flasks three times over ({})", flasks));
    return failures;
}

TEST(Armory, TheDemoRootStocksFourWeaponFamiliesAndAFlaskTable) {
    child_run::expect_no_failures_on_demo(&demo_armory);
}

}  // namespace
}  // namespace gs_client
