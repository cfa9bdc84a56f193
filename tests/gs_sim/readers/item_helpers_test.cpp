/*
 * Checks the inventory helpers: finding room in the bag grid, choosing a fresh uid, finding a
 * throwable, listing items and building the loot id table. Placement asks the size callback for
 * the footprint of items already in the bag, so the grid tests depend on the item ids set through
 * the item helper.
 */
#include "gs_sim/readers/item_helpers.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

using P = EnItemWearingPart;

// The default id 1 is a 1 x 1 item; tests that only care about identity leave it out.
ItemInstance item(std::uint32_t uid, std::int32_t id = 1) {
    ItemInstance i;
    i.uid = uid;
    i.item.item_id = id;
    return i;
}

// Item 21 is 2 x 1, item 22 is 2 x 2; everything else 1 x 1.
const ItemSize kSizes = [](std::int32_t id) -> std::pair<std::uint8_t, std::uint8_t> {
    if (id == 21) return {2, 1};
    if (id == 22) return {2, 2};
    return {1, 1};
};

TEST(BagPlacement, RowMajorFirstFit) {
    Inventory inv{10, 5, {}, {}};
    using Cell = std::optional<std::pair<std::uint8_t, std::uint8_t>>;
    EXPECT_EQ(inventory_first_fitting_slot(inv, kSizes, 2, 2, 0, inv.rows), (Cell{{0, 0}}));
    inv.bag.push_back({item(1, 21), 0, 0});
    // Cells are column then row: the 2 x 1 item covers columns 0 and 1, so the next free spot in
    // row 0 starts at column 2.
    EXPECT_EQ(inventory_first_fitting_slot(inv, kSizes, 2, 2, 0, inv.rows), (Cell{{2, 0}}));
    EXPECT_EQ(inventory_first_fitting_cell(inv, kSizes, 1, 1, 0, 1), (Cell{{2, 0}}));
    // Eleven columns cannot fit in a grid of ten, however empty.
    EXPECT_FALSE(inventory_first_fitting_slot(inv, kSizes, 11, 1, 0, inv.rows));
    Inventory full{2, 1, {{item(1, 21), 0, 0}}, {}};
    EXPECT_FALSE(inventory_first_fitting_slot(full, kSizes, 1, 1, 0, full.rows));
    EXPECT_TRUE(
        inventory_fits_at(full, kSizes, 2, 1, 0, 0, 1u));  // the moved item itself is ignored
    // Edge to edge is apart: a 2 x 2 item just left of another fits.
    Inventory beside{10, 5, {{item(1, 21), 2, 0}}, {}};
    EXPECT_TRUE(inventory_fits_at(beside, kSizes, 2, 2, 0, 0, std::nullopt));
}

TEST(MerchantUids, LargestPlusOne) {
    Inventory stash{10, 5, {{item(3), 0, 0}}, {}};
    Inventory carried{
        10, 5, {{item(7), 0, 0}}, {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, item(41)}}};
    // The maximum runs over both inventories and includes worn items: 3, 7 and 41 give 42. With no
    // items it starts at 1.
    EXPECT_EQ(merchant_bought_item_uid(stash, carried), 42u);
    EXPECT_EQ(merchant_bought_item_uid(Inventory{}, Inventory{}), 1u);
}

TEST(TorchItem, FirstKindSixInTheBag) {
    whorl::World world;
    const std::map<std::int32_t, std::uint8_t> kinds{{500, 6}, {501, 6}, {600, 2}};
    Inventory inv{
        10,
        5,
        {{item(1, 600), 0, 0}, {item(2, 999), 1, 0}, {item(3, 501), 2, 0}, {item(4, 500), 3, 0}},
        {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, item(9, 500)}}};
    const whorl::Entity e = world.spawn(inv);
    // Bag order decides, not item id: 600 is of kind 2, 999 has no kind, so uid 3 with item 501
    // comes before uid 4 with item 500.
    EXPECT_EQ(throwables_find_bag_item(world, e, kinds),
              (std::pair<std::uint32_t, std::int32_t>{3, 501}));
    const whorl::Entity worn_only = world.spawn(
        Inventory{10, 5, {}, {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, item(9, 500)}}});
    EXPECT_FALSE(throwables_find_bag_item(world, worn_only, kinds));
    // An entity without an inventory, like a despawned one below, gives no result instead of
    // failing.
    EXPECT_FALSE(throwables_find_bag_item(world, world.spawn(), kinds));
    world.despawn(e);
    EXPECT_FALSE(throwables_find_bag_item(world, e, kinds));
}

TEST(AllItems, WornThenBag) {
    Inventory inv{10,
                  5,
                  {{item(5), 0, 0}, {item(6), 1, 0}},
                  {{P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, item(2)},
                   {P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, item(1)}}};
    std::vector<std::uint32_t> uids;
    for (const auto& i : inventory_all_items(inv)) uids.push_back(i.uid);
    // Worn items follow the order of their parts, so uid 1 comes first although it was listed
    // second.
    EXPECT_EQ(uids, (std::vector<std::uint32_t>{1, 2, 5, 6}));
}

TEST(LootSources, LaterRowWins) {
    auto row = [](std::int32_t source, std::vector<std::int64_t> ids) {
        ExcelLootUeSourceChooseGroup r;
        r.ue_loot_source_id = source;
        r.loot_ids = std::move(ids);
        return r;
    };
    const ExcelLootUeSourceChooseGroup rows[] = {row(7, {1, 2}), row(8, {3}), row(7, {9})};
    auto map = game_data_copy_row_id_lists(rows);
    // The second row for source 7 replaces the list {1, 2}; it is not appended to it.
    EXPECT_EQ(map.at(7), (std::vector<std::int64_t>{9}));
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
}  // namespace gs_sim
