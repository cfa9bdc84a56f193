/*
 * Checks how the armory lays out its stock: where the tables stand, how item ids are grouped into
 * tables, and when a slot is restocked. The cases with a hand-made world call armory_tables,
 * armory_layout or armory_clear directly and read back the tables, the Armory slots or the
 * commands left in the CommandQueue; no simulation runs there to carry those commands out. The
 * last case instead loads the demo data through a whole client in a child process, which hands its
 * failures back as text, where an empty string means a pass.
 */
#include "gs_client/world/armory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>

#include "gs_client/core/lib.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/time.hpp"

using namespace gs_client;

namespace {

TEST(Armory, NineTablesStandFiveOnPlusXAndFourOnMinusX) {
    // The rows step by 220 from -2250, and the count starts again at index 5 on the other side:
    // index 6 is the second table on minus X, so it stands at -2030.
    const float ys[] = {-2250, -2030, -1810, -1590, -1370, -2250, -2030, -1810, -1590};
    for (std::size_t i = 0; i < 9; ++i) {
        const auto [side, y] = armory_table_place(i, 9);
        EXPECT_EQ(side, i < 5 ? 1.0f : -1.0f) << i;
        EXPECT_EQ(y, ys[i]) << i;
    }
    // With a single table the plus side is filled first, just as it takes the odd one of nine.
    EXPECT_EQ(armory_table_place(0, 1).first, 1.0f);
}

// Twelve swords, an item no part wears, an ice staff and a fire staff.
void stock(whorl::World& world) {
    gs_sim::ConfigTables config;
    auto tables = std::make_shared<gs_sim::GameTables>();
    auto add = [&](std::int32_t id, bool worn) {
        gs_sim::ExcelItemType row;
        row.type_id = id;
        config.excel_item_type.push_back(row);
        // The entry is created for the unworn item too, so the tables know that item and it
        // differs by its empty wear_parts.
        auto& info = tables->item_info[id];
        if (worn) info.wear_parts.push_back(gs_sim::EnItemWearingPart::from_number(1));
    };
    for (std::int32_t k = 0; k < 12; ++k) add(181010000 + k, true);
    add(181010099, false);
    add(181050001, true);  // ice staff
    add(181050002, true);  // fire staff
    // The rows are moved into shared const tables here, so each add call has to come before this
    // line.
    tables->config = std::make_shared<const gs_sim::ConfigTables>(std::move(config));
    world.insert_resource(gs_sim::GameData{tables});
    gs_sim::WeaponItems weapons;
    // The 7 and 8 are keys into the specs below: item 181050001 leads to 7, and 7 to the ice spec.
    weapons.by_item[181050001] = {"staff", "", 7};
    weapons.by_item[181050002] = {"staff", "", 8};
    world.insert_resource(std::move(weapons));
    gs_sim::StaffSpecs specs;
    gs_sim::StaffSpec ice, fire;
    ice.element = gs_sim::StaffElement::Ice;
    fire.element = gs_sim::StaffElement::Fire;
    specs.by_equip_id[7] = std::make_shared<const gs_sim::StaffSpec>(ice);
    specs.by_equip_id[8] = std::make_shared<const gs_sim::StaffSpec>(fire);
    world.insert_resource(std::move(specs));
}

// The swords fill a table of ten and one of two; the unworn item is left out,
// and of the staffs only the fire staff is laid out (the ice staff stays off
// the tables), its family's table first.
TEST(Armory, AFamilyFillsTablesOfTenAndTheIceStaffStaysOff) {
    whorl::World world;
    stock(world);
    const auto laid = armory_tables(world);
    ASSERT_EQ(laid.size(), 3u);
    EXPECT_EQ(laid[0], std::vector<std::int32_t>{181050002});
    EXPECT_EQ(laid[1].size(), 10u);
    // Ids stay in ascending order across the split: this table starts at 181010000 and the next
    // goes on with 181010010.
    EXPECT_EQ(laid[1].front(), 181010000);
    EXPECT_EQ(laid[2], (std::vector<std::int32_t>{181010010, 181010011}));
}

// Entering the arena stocks every slot at once, not a restock period later.
TEST(Armory, TheFirstLayoutStocksEverySlotAtOnce) {
    whorl::App app;
    whorl::AssetServerPlugin assets;
    assets.root = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "assets";
    app.add_plugins(assets);
    // The first layout runs with meshes, images and materials set up; the restock test below
    // starts from filled slots and does without them.
    whorl::gfx::init_meshes(app);
    whorl::init_images(app);
    app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    auto& world = app.world();
    stock(world);
    world.insert_resource(Arena{true});
    world.insert_resource(gs_sim::CommandQueue{});
    world.insert_resource(whorl::Time{});
    world.init_resource<Armory>();
    armory_layout(world);
    // The 13 slots are the 1 + 10 + 2 items of the three tables, with one SpawnItem for each slot
    // and one SpawnLevelBox for each table.
    EXPECT_EQ(world.resource<Armory>().slots.size(), 13u);
    std::size_t items = 0, boxes = 0;
    for (const auto& c : world.resource<gs_sim::CommandQueue>().commands) {
        items += std::holds_alternative<gs_sim::cmd::SpawnItem>(c);
        boxes += std::holds_alternative<gs_sim::cmd::SpawnLevelBox>(c);
    }
    EXPECT_EQ(items, 13u);
    EXPECT_EQ(boxes, 3u);
    EXPECT_EQ(world.resource<Armory>().restock, 3.0f);
}

TEST(Armory, ASlotIsRestockedWhenNothingOfItsItemLiesWithin40Cm) {
    for (const float off : {30.0f, 50.0f}) {
        whorl::World world;
        world.insert_resource(gs_sim::GameData{});
        world.insert_resource(Arena{true});
        world.insert_resource(gs_sim::CommandQueue{});
        world.insert_resource(whorl::Time{});
        // One filled slot with its countdown at zero makes the check due on the first call, though
        // no time has passed.
        world.insert_resource(Armory{{{{600, -2250, 75}, 181015000}}, 0.0f});
        gs_sim::GroundItem g;
        g.item.item.item_id = 181015000;
        // The offset is along X alone, so the item lies exactly 30 or 50 cm from its slot, one
        // distance on each side of the limit.
        world.spawn(g, whorl::physics::Position{{600.0f + off, -2250.0f, 75.0f}});
        armory_layout(world);
        EXPECT_EQ(world.resource<gs_sim::CommandQueue>().commands.size(), off < 40.0f ? 0u : 1u) << off;
        // The countdown starts over whether or not the slot needed a new item.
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
    // Loading goes on over several frames, so the client is stepped until both resources exist,
    // for 600 frames at most.
    for (int i = 0; i < 600 && !(c.world().has_resource<gs_sim::GameData>() &&
                                 c.world().has_resource<gs_sim::ThrowableSpecs>());
         ++i)
        c.frames(1);
    if (!c.world().has_resource<gs_sim::GameData>()) return "the game data loads\n";
    const auto tables = armory_tables(c.world());
    std::vector<std::int32_t> families;
    std::size_t flasks = 0;
    for (const auto& t : tables) {
        // front() below needs a table that holds something.
        if (t.empty()) continue;
        if (t.front() >= 181000000) {
            // The family is read from the middle of the id: 181030000 / 10000 = 18103, and 18103 %
            // 100 = 3.
            families.push_back((t.front() / 10000) % 100);
        } else {
            flasks = t.size();
        }
    }
    // The comparison covers order and repeats, so a family spread over two tables would appear
    // twice and fail.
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
