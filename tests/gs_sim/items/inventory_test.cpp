/*
 * Checks the item tables and the inventory rules with GoogleTest, from single table rows up to
 * commands run against a simulated world. Tests build a GameTables value from config rows and pass
 * it to free functions. The grid and edit tests work on a plain Inventory value, in which each bag
 * entry records its top left cell and worn items are keyed by body part. The Carrier tests instead
 * load the tables into a world as a resource, set the inventory by command, and read the outcome
 * from components, notices and ground items. GoogleTest constructs a new fixture for every TEST_F,
 * so changes made to a fixture's members in one test do not reach the next.
 */
#include "gs_sim/items/inventory.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "item_fixture.hpp"

namespace gs_sim {
namespace {

using namespace item_test;
using W = EnWeaponEquipType;
using C = EnRoleCareerType;

// ---------------------------------------------------------------- game data

TEST(GameData, ItemInfo) {
    // The numbers after the id are columns, rows and stack limit, chosen out of range in rows 1
    // and 2 to show the clamping. The last argument, where given, is the id of the equipment row
    // that supplies the wear parts and classes. Item ids and equipment ids are separate: item 9
    // points at equipment 14.
    ConfigTables c;
    c.uesource_item_type = {item_row(1, 0, -3, 20000), item_row(2, 300, 2, 0), item_row(3),
                            item_row(4, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 10),
                            item_row(5, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 11),
                            item_row(6, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 12),
                            item_row(7, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 13),
                            item_row(3, 4, 4, 4),
                            item_row(9, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 14),
                            item_row(15, 1, 1, 1, R::EN_ITEM_RARITY_NORMAL, 15)};
    // A row with nothing but its id set must still load, with a stack limit of 1.
    UESourceItemType bare;
    bare.type_id = 8;
    c.uesource_item_type.push_back(bare);
    c.ue_source_equipment = {
        weapon_row(10, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, true),
        weapon_row(11, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND),
        gear_row(12, {P::EN_ITEM_WEARING_PART_TYPE_LEFTRING, P::EN_ITEM_WEARING_PART_TYPE_LEFTRING,
                      P::EN_ITEM_WEARING_PART_TYPE_RIGHTRING, P::EN_ITEM_WEARING_PART_TYPE_LEFTRING},
                 {C::EN_ROLE_CAREER_INVALID}),
        gear_row(13, {P::EN_ITEM_WEARING_PART_TYPE_HELMET}, {C::EN_ROLE_CAREER_INVALID, C::EN_ROLE_CAREER_ROGUE}),
        // Only entries flagged as weapons or gear count, and a throwable is
        // held in no hand (its classes still count).
        // Only a right-hand weapon may be doubled into the left hand.
        weapon_row(15, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND, true),
        weapon_row(14, W::EN_WEAPON_EQUIP_TYPE_THROWABLE, false, {C::EN_ROLE_CAREER_ROGUE}),
    };
    // back() is equipment row 14, the throwable, so that row has to stay last in the list above.
    // Both entries added here carry a leading false flag, so neither their hands and helmet part
    // nor their Lich and Wizard classes may show up on item 9.
    c.ue_source_equipment.back().weapon_configs.push_back(
        {false, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND, false, {C::EN_ROLE_CAREER_LICH}, {}});
    c.ue_source_equipment.back().gear_configs.push_back(
        {false, {P::EN_ITEM_WEARING_PART_TYPE_HELMET}, {C::EN_ROLE_CAREER_WIZARD}});
    auto g = build(std::move(c));
    const ItemInfo* a = game_data_item_info(*g, 1);
    // Sizes are held between 1 and 255 and stack limits between 1 and 9999. Item 1 asks for 0 by
    // -3 with a stack of 20000 and gets 1 by 1 with 9999; item 2 asks for 300 columns and a stack
    // of 0 and gets 255 and 1.
    EXPECT_EQ(a->columns, 1);
    EXPECT_EQ(a->rows, 1);
    EXPECT_EQ(a->max_stack, 9999);
    EXPECT_EQ(game_data_item_info(*g, 2)->columns, 255);
    EXPECT_EQ(game_data_item_info(*g, 2)->max_stack, 1);
    EXPECT_EQ(game_data_item_info(*g, 3)->columns, 4);  // the later row wins
    EXPECT_EQ(game_data_item_info(*g, 8)->max_stack, 1);
    // A right-hand weapon with the doubling flag fits either hand of both weapon sets. The order
    // matters, since the vectors are compared element by element.
    EXPECT_EQ(game_data_item_info(*g, 4)->wear_parts,
              (std::vector<EnItemWearingPart>{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON,
                                              P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON,
                                              P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON,
                                              P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON}));
    EXPECT_EQ(game_data_item_info(*g, 5)->wear_parts,
              (std::vector<EnItemWearingPart>{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON,
                                              P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON}));
    EXPECT_TRUE(game_data_item_info(*g, 5)->two_handed);
    // Row 15 is two-handed and has the doubling flag set as well; the flag adds no left-hand
    // parts, so the result equals that of the unflagged item 5.
    EXPECT_EQ(game_data_item_info(*g, 15)->wear_parts, game_data_item_info(*g, 5)->wear_parts);
    // Only neighbouring repeats collapse. Left, left, right, left becomes left, right, left, so a
    // part can still be listed twice and the configured order is kept.
    EXPECT_EQ(game_data_item_info(*g, 6)->wear_parts,
              (std::vector<EnItemWearingPart>{P::EN_ITEM_WEARING_PART_TYPE_LEFTRING,
                                              P::EN_ITEM_WEARING_PART_TYPE_RIGHTRING,
                                              P::EN_ITEM_WEARING_PART_TYPE_LEFTRING}));
    // The INVALID class is filtered out of the list. Item 6 names nothing else and ends up empty,
    // which means no restriction; item 7 keeps just the rogue.
    EXPECT_TRUE(game_data_item_info(*g, 6)->careers.empty());
    EXPECT_EQ(game_data_item_info(*g, 7)->careers, (std::vector<EnRoleCareerType>{C::EN_ROLE_CAREER_ROGUE}));
    EXPECT_TRUE(game_data_item_info(*g, 9)->wear_parts.empty());
    EXPECT_FALSE(game_data_item_info(*g, 9)->two_handed);
    EXPECT_EQ(game_data_item_info(*g, 9)->careers, (std::vector<EnRoleCareerType>{C::EN_ROLE_CAREER_ROGUE}));
    EXPECT_EQ(game_data_item_info(*g, 99), nullptr);
}

TEST(GameData, LookupsAndPlainItems) {
    auto g = build(standard_tables());
    // An item without a price and an id missing from the tables both give 0, so a price of 0 does
    // not prove that the item exists.
    EXPECT_EQ(game_data_item_price(*g, kSword), 40);
    EXPECT_EQ(game_data_item_price(*g, kBox), 0);
    EXPECT_EQ(game_data_item_price(*g, 4242), 0);
    EXPECT_TRUE(game_data_is_heirloom(*g, kHeirloom));
    EXPECT_FALSE(game_data_is_heirloom(*g, kSword));
    EXPECT_EQ(game_data_item_rarity(*g, kSword), EnItemRarity(R::EN_ITEM_RARITY_EPIC));
    SimRng rng(5);
    // Rolling a known item gives it the rarity from its table row, and here no affixes. An unknown
    // id comes back as an error that names the id.
    EXPECT_EQ(*game_data_roll_item(*g, kSword, rng), (Item{kSword, R::EN_ITEM_RARITY_EPIC, {}}));
    EXPECT_EQ(game_data_roll_item(*g, 4242, rng).error().message(),
              "item 4242 is not in UESourceItemType");
    auto plain = game_data_make_plain_item(*g, kSword);
    // No random generator is passed in, so two calls for the same id must give equal items. That
    // is what lets an item be compared with its plain form later.
    EXPECT_EQ(*plain, *game_data_make_plain_item(*g, kSword));
    EXPECT_FALSE(item_differs_from_roll(*g, *plain));
    Item changed = *plain;
    changed.affixes.push_back({"attack_attack_bonus", EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC,
                               1.0, AffixSource::fixed()});
    EXPECT_TRUE(item_differs_from_roll(*g, changed));
    // An id that is not in the tables has no plain form to compare with, and counts as differing.
    EXPECT_TRUE(item_differs_from_roll(*g, Item{4242, R::EN_ITEM_RARITY_NORMAL, {}}));
}

// ---------------------------------------------------------------- grid

class Grid : public ::testing::Test {
protected:
    std::shared_ptr<const GameTables> g = build(standard_tables());
    // Ten columns by five rows, with an empty bag and nothing worn.
    Inventory inv{10, 5, {}, {}};
};

// Placement scans a row from left to right before going down to the next. The box is two columns
// wide, so the second one lands at x = 2 beside the first.
TEST_F(Grid, FitAndFirstPlace) {
    EXPECT_EQ(inventory_add_item(inv, inst(1, kBox), *g), std::nullopt);
    EXPECT_EQ(inventory_add_item(inv, inst(2, kBox), *g), std::nullopt);
    EXPECT_EQ(inv.bag[0].x, 0);
    EXPECT_EQ(inv.bag[1].x, 2);
    EXPECT_EQ(inv.bag[1].y, 0);

    Inventory row{10, 5, {}, {}};
    // Nine one-cell heirlooms leave only column 9 free in the top row. An item two columns wide
    // cannot use that single cell, so the first slot found is (0, 1).
    for (std::uint8_t x = 0; x < 9; ++x) row.bag.push_back({inst(x + 1, kHeirloom), x, 0});
    EXPECT_EQ(inventory_first_fitting_slot(row, 2, 1, *g), (std::pair<std::uint8_t, std::uint8_t>{0, 1}));
    EXPECT_TRUE(inventory_fits_at(row, 1, 1, 9, 4, *g));
    EXPECT_FALSE(inventory_fits_at(row, 1, 1, 10, 4, *g));
    // In eight bits 255 + 1 wraps to 0 and would look as if it were inside the grid. The bounds
    // check has to add position and size in a wider type.
    EXPECT_FALSE(inventory_fits_at(row, 1, 1, 255, 255, *g));

    Inventory sizes{10, 5, {{inst(1, kShield), 0, 0}, {inst(2, 4242), 5, 0}}, {}};
    // The shield covers 2 x 2 cells from (0, 0), so (1, 1) is taken although no entry starts
    // there. The id 4242 has no table row and is treated as one cell wide: (5, 0) is taken and (6,
    // 0) is free.
    EXPECT_FALSE(inventory_fits_at(sizes, 1, 1, 1, 1, *g));
    EXPECT_TRUE(inventory_fits_at(sizes, 1, 1, 6, 0, *g));
    EXPECT_FALSE(inventory_fits_at(sizes, 1, 1, 5, 0, *g));
    Inventory none{0, 5, {}, {}};
    // A grid with no columns has no slot to offer, and the search must end with an empty result.
    EXPECT_FALSE(inventory_first_fitting_slot(none, 1, 1, *g));
}

TEST_F(Grid, Stacking) {
    inv.bag = {{inst(1, kPotion, 8), 0, 0}, {inst(2, kPotion, 9), 1, 0}};
    // Potions stack to 10. Of the 7 added, 2 fill the first stack (8 to 10) and 1 the second (9 to
    // 10), in bag order. The last 4 become a new entry in the next free cell, under the uid of the
    // added instance.
    EXPECT_EQ(inventory_add_item(inv, inst(3, kPotion, 7), *g), std::nullopt);
    ASSERT_EQ(inv.bag.size(), 3u);
    EXPECT_EQ(inv.bag[0].item.count, 10);
    EXPECT_EQ(inv.bag[1].item.count, 10);
    EXPECT_EQ(inv.bag[2], (BagEntry{inst(3, kPotion, 4), 2, 0}));

    Inventory one{10, 5, {{inst(1, kPotion, 7), 0, 0}}, {}};
    // 7 + 3 is exactly the limit, so everything merges and no empty entry may be left behind for
    // uid 9.
    EXPECT_EQ(inventory_add_item(one, inst(9, kPotion, 3), *g), std::nullopt);
    EXPECT_EQ(one.bag.size(), 1u);

    Inventory big{10, 5, {}, {}};
    EXPECT_EQ(inventory_add_item(big, inst(1, kPotion, 25), *g), std::nullopt);
    EXPECT_EQ(big.bag[0].item.count, 25);  // a placed entry keeps its count

    Inventory full{1, 1, {{inst(1, kPotion, 8), 0, 0}}, {}};
    // The return value is the part that found no place: 8 + 5 fills the stack to 10 and leaves 3.
    // The call is not all or nothing, so the bag has changed even though something is returned,
    // and the caller has to deal with the rest.
    auto rest = inventory_add_item(full, inst(2, kPotion, 5), *g);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->count, 3);
    EXPECT_EQ(full.bag[0].item.count, 10);

    Inventory singles{10, 5, {{inst(1, kSword), 0, 0}}, {}};
    // Swords do not stack, so a second one takes its own cells instead of raising a count.
    inventory_add_item(singles, inst(2, kSword), *g);
    EXPECT_EQ(singles.bag.size(), 2u);
    // Same id, other rarity: still one stack.
    Inventory mixed{10, 5, {{inst(1, kPotion, 1, R::EN_ITEM_RARITY_EPIC), 0, 0}}, {}};
    inventory_add_item(mixed, inst(2, kPotion, 1), *g);
    EXPECT_EQ(mixed.bag.size(), 1u);
    // The smallest limit that stacks: 2.
    auto pairs = standard_tables();
    pairs.uesource_item_type.push_back(item_row(1099, 1, 1, 2));
    auto gp = build(std::move(pairs));
    Inventory two{10, 5, {{inst(1, 1099, 1), 0, 0}}, {}};
    EXPECT_EQ(inventory_add_item(two, inst(2, 1099, 1), *gp), std::nullopt);
    ASSERT_EQ(two.bag.size(), 1u);
    EXPECT_EQ(two.bag[0].item.count, 2);
}

TEST_F(Grid, RemoveAndRenumber) {
    inv.bag = {{inst(1, kPotion), 0, 0}, {inst(2, kPotion), 1, 0}, {inst(3, kPotion), 2, 0}};
    // The removed entry is returned, and the ones behind it move up without changing order. Asking
    // for the same uid again gives an empty result.
    EXPECT_EQ(inventory_remove_by_uid(inv.bag, 2)->item.uid, 2u);
    EXPECT_EQ(inv.bag[0].item.uid, 1u);
    EXPECT_EQ(inv.bag[1].item.uid, 3u);
    EXPECT_FALSE(inventory_remove_by_uid(inv.bag, 2));

    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_LEFTRING, inst(50, kHeirloom));
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(60, kHelmet));
    std::uint32_t counter = 0;
    // Worn items are numbered before the bag, and in the order of their keys rather than of
    // insertion: the ring was put on first, yet the helmet gets 1 and the ring 2. The two bag
    // entries follow with 3 and 4.
    EXPECT_EQ(inventory_renumber_uids(inv, counter), 4u);
    EXPECT_EQ(inv.worn.at(P::EN_ITEM_WEARING_PART_TYPE_HELMET).uid, 1u);
    EXPECT_EQ(inv.worn.at(P::EN_ITEM_WEARING_PART_TYPE_LEFTRING).uid, 2u);
    EXPECT_EQ(inv.bag[1].item.uid, 4u);
    counter = 10;
    // The counter holds the last uid handed out and is raised before each use. Starting from 10,
    // the four items get 11 to 14 and the counter stops at 14. The item iterator starts with the
    // same item that is numbered first.
    inventory_renumber_uids(inv, counter);
    EXPECT_EQ(inventory_items_iter(inv).front().uid, 11u);
    EXPECT_EQ(counter, 14u);
}

// ---------------------------------------------------------------- edits

class Edits : public Grid {
protected:
    const EnRoleCareerType fighter{C::EN_ROLE_CAREER_FIGHTER};
    whorl::Result<void> apply(const InventoryEdit& e, EnRoleCareerType career = C::EN_ROLE_CAREER_FIGHTER) {
        return inventory_profile_edit(inv, *g, career, e);
    }
    // For edits that must fail: besides giving the message, it checks that the refused edit left
    // the inventory exactly as it was. An edit that succeeds and changes something would trip that
    // comparison, so use refusal_or_ok where either outcome is possible.
    std::string refusal(const InventoryEdit& e, EnRoleCareerType career = C::EN_ROLE_CAREER_FIGHTER) {
        const Inventory before = inv;
        auto r = apply(e, career);
        EXPECT_EQ(inv, before);
        return r ? "(ok)" : r.error().message();
    }
    // The refusal's message, or "(ok)" when the edit was applied.
    std::string refusal_or_ok(const InventoryEdit& e) {
        auto r = apply(e);
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(Edits, TwoHandedWear) {
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, inst(1, kSword));
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, inst(2, kShield));
    inv.bag.push_back({inst(3, kGreatsword), 4, 1});
    // A two-handed weapon needs both hands of its set, so the sword and the shield both come off.
    // The item from the target slot goes to the cell the greatsword has just left, and the other
    // one to the first free place.
    ASSERT_TRUE(apply(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, {}, 3}));
    EXPECT_EQ(inv.worn.size(), 1u);
    ASSERT_EQ(inv.bag.size(), 2u);
    EXPECT_EQ(inv.bag[0], (BagEntry{inst(1, kSword), 4, 1}));  // where the greatsword lay
    EXPECT_EQ(inv.bag[1], (BagEntry{inst(2, kShield), 0, 0}));

    // A shield in the second set's left hand takes off the two-handed weapon
    // there, and leaves the first set alone.
    Inventory second{10, 5, {{inst(5, kShield), 0, 0}}, {}};
    second.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, inst(4, kGreatsword));
    second.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, inst(6, kGreatsword));
    inv = second;
    ASSERT_TRUE(apply(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON, {}, 5}));
    EXPECT_TRUE(inv.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON));
    EXPECT_FALSE(inv.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON));
    EXPECT_EQ(inv.bag[0].item.uid, 4u);
}

TEST_F(Edits, Refusals) {
    // Putting on the sword frees cells in column 0 only, since heirlooms fill all of column 1. The
    // box that would come off is two columns wide and fits nowhere, so the whole swap has to be
    // undone.
    inv = Inventory{2, 3,
                    {{inst(1, kSword), 0, 0}, {inst(3, kHeirloom), 1, 0}, {inst(4, kHeirloom), 1, 1},
                     {inst(5, kHeirloom), 1, 2}},
                    {}};
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, inst(2, kBox));
    EXPECT_EQ(refusal(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, {}, 1}),
              "no room for the item taken off");
    inv = Inventory{10, 5, {{inst(1, kBox), 0, 0}, {inst(2, 4242), 3, 0}, {inst(3, kHelmet), 5, 0}}, {}};
    EXPECT_EQ(refusal(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_HELMET, {}, 1}),
              "item can't be worn in that slot");
    EXPECT_EQ(refusal(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_HELMET, {}, 2}), "unknown item");
    EXPECT_EQ(refusal(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_HELMET, {}, 9}),
              "no such item in the backpack");
    // The slot is right for the helmet, but its class list does not contain the INVALID class. An
    // item with an empty class list would pass here.
    EXPECT_EQ(refusal(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_HELMET, {}, 3}, C::EN_ROLE_CAREER_INVALID),
              "class can't wear this item");
    EXPECT_EQ(refusal(edit::TakeOff{P::EN_ITEM_WEARING_PART_TYPE_SHOE, {}}), "nothing worn there");
    // The box is two columns wide: 9 + 2 = 11 goes past the 10 columns.
    EXPECT_EQ(refusal(edit::Move{{}, 1, 9, 0}), "doesn't fit there");
    EXPECT_EQ(refusal(edit::Move{{}, 7, 0, 0}), "no such item in the backpack");
    EXPECT_EQ(refusal(edit::Destroy{{}, 7}), "no such item");
    // Drop and GiveItem belong to the same variant, but they reach beyond a single inventory, so
    // the profile edit turns them down. The Carrier tests below send GiveItem through
    // inventory_command instead.
    EXPECT_EQ(refusal(edit::Drop{{}, 1, std::nullopt}), "not an edit");
    EXPECT_EQ(refusal(edit::GiveItem{{}, kPotion, 1}), "not an edit");
    inv.bag.push_back({inst(8, kHeirloom), 9, 4});
    EXPECT_EQ(refusal(edit::Destroy{{}, 8}), "heirlooms can't be dropped");
}

TEST_F(Edits, MoveTakeOffDestroy) {
    inv.bag = {{inst(1, kShield), 0, 0}, {inst(2, kPotion, 4), 5, 0}};
    // The item's own cells must not count as taken, or a shift by one column would collide with
    // itself. The moved entry goes to the end of the bag, so bag indexes do not survive a move.
    ASSERT_TRUE(apply(edit::Move{{}, 1, 1, 0}));  // onto half of its own old cells
    EXPECT_EQ(inv.bag.back(), (BagEntry{inst(1, kShield), 1, 0}));
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_CONSUMABLE1, inst(3, kPotion, 2));
    // Taking an item off follows the stacking rules: the 2 potions join the 4 in the bag, making
    // 6, and uid 3 gets no entry of its own.
    ASSERT_TRUE(apply(edit::TakeOff{P::EN_ITEM_WEARING_PART_TYPE_CONSUMABLE1, {}}));
    EXPECT_EQ(inv.bag[0].item.count, 6);
    EXPECT_EQ(inv.bag.size(), 2u);
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(4, kHelmet));
    // Destroy looks a uid up among worn items as well as in the bag; uid 4 is worn and uid 2 lies
    // in the bag.
    ASSERT_TRUE(apply(edit::Destroy{{}, 4}));
    ASSERT_TRUE(apply(edit::Destroy{{}, 2}));
    EXPECT_TRUE(inv.worn.empty());
    EXPECT_EQ(inv.bag.size(), 1u);
    // An item with no class restriction is worn by anyone.
    inv.bag.push_back({inst(5, kSword), 8, 0});
    EXPECT_TRUE(apply(edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON, {}, 5}, C::EN_ROLE_CAREER_INVALID));
}

// A move may put an item flush against another on every side: cells that
// touch are not cells that overlap. One cell further in is refused.
TEST_F(Edits, MovesFlushAgainstAnotherItemOnEverySide) {
    struct Case {
        const char* what;
        std::uint8_t x, y;
        bool fits;
    };
    // The shield (2 x 2) covers columns 4-5 of rows 2-3; the helmet (2 x 2)
    // moves, its top left cell to (x, y).
    const Case cases[] = {
        {"flush against its left edge", 2, 2, true},    {"one column into its left edge", 3, 2, false},
        {"flush against its right edge", 6, 2, true},   {"one column into its right edge", 5, 2, false},
        {"flush against its top edge", 4, 0, true},     {"one row into its top edge", 4, 1, false},
        {"flush against its bottom edge", 4, 4, true},  {"one row into its bottom edge", 4, 3, false},
        {"corner to corner", 2, 0, true},
    };
    for (const Case& c : cases) {
        // Six rows rather than the usual five, because the flush case below the shield puts the
        // helmet on rows 4 and 5. The inventory is rebuilt for each case so that a successful move
        // does not affect the next one.
        inv = Inventory{10, 6, {{inst(1, kShield), 4, 2}, {inst(2, kHelmet), 0, 0}}, {}};
        EXPECT_EQ(refusal_or_ok(edit::Move{{}, 2, c.x, c.y}), c.fits ? "(ok)" : "doesn't fit there") << c.what;
    }
}

TEST_F(Edits, StartingItems) {
    std::uint32_t uids = 40;
    // When two entries name the same part, the later one wins. The part is not checked against the
    // item either: the sword ends up in the helmet slot.
    auto built = inventory_from_starting_items(
        *g, {{P::EN_ITEM_WEARING_PART_TYPE_HELMET, kHelmet}, {P::EN_ITEM_WEARING_PART_TYPE_HELMET, kSword}},
        uids);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->cols, 10);
    EXPECT_EQ(built->worn.size(), 1u);
    EXPECT_EQ(built->worn.at(P::EN_ITEM_WEARING_PART_TYPE_HELMET).item.item_id, kSword);
    // Each entry draws a uid, even the one that is replaced, so two entries move the counter from
    // 40 to 42 while one item remains.
    EXPECT_EQ(uids, 42u);
    // One unknown item id makes the whole build fail instead of being skipped.
    EXPECT_FALSE(inventory_from_starting_items(*g, {{P::EN_ITEM_WEARING_PART_TYPE_HELMET, 4242}}, uids));
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

using namespace item_test;

// A class's bag entry of count 0 still gives one of the item.
TEST(ClassSwitch, ABagEntryOfNoCountGivesOne) {
    auto g = build(standard_tables());
    const ClassSwitch out =
        inventory_class_switch(Inventory{10, 5, {}, {}}, *g, C::EN_ROLE_CAREER_FIGHTER, {}, {{kPotion, 0}});
    ASSERT_EQ(out.inventory.bag.size(), 1u);
    EXPECT_EQ(out.inventory.bag[0].item.count, 1);
}

TEST(ClassSwitch, GearFollowsTheClass) {
    auto g = build(standard_tables());
    Inventory inv{10, 5, {}, {}};
    ItemInstance sword = inst(1, kSword, 1, R::EN_ITEM_RARITY_EPIC);
    sword.item.affixes.push_back({"attack_attack_bonus", EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR, 2.0,
                                  AffixSource::from_pool(3)});
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, sword);
    inv.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(2, kHelmet));  // fighters only, plain
    inv.bag.push_back({inst(3, kPotion, 2), 0, 0});
    // Defaults only fill gaps. The potions already carried stay at 2 rather than growing by the
    // default 5, while the box, which is not carried, is added.
    auto r = inventory_class_switch(inv, *g, EnRoleCareerType::EN_ROLE_CAREER_WIZARD,
                                    {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, kSword},
                                     {P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, kShield}},
                                    {{kPotion, 5}, {kBox, 0}});
    // The sword goes straight back on with its affixes; the plain helmet the
    // class cannot wear is dropped; the shield is new; potions are carried.
    EXPECT_EQ(r.inventory.worn.at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON), sword);
    // The switch receives no uid counter, so an item it creates carries uid 0 until it is numbered
    // elsewhere.
    EXPECT_EQ(r.inventory.worn.at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON).uid, 0u);
    EXPECT_FALSE(r.inventory.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_HELMET));
    ASSERT_EQ(r.inventory.bag.size(), 2u);
    EXPECT_EQ(r.inventory.bag[0].item.count, 2);
    EXPECT_EQ(r.inventory.bag[1].item.item.item_id, kBox);
    EXPECT_TRUE(r.leftovers.empty());

    // A two-handed default weapon drops the default shield again; a full
    // backpack sends default bag items back as leftovers.
    Inventory full{1, 1, {{inst(4, kHeirloom), 0, 0}}, {}};
    auto two = inventory_class_switch(full, *g, EnRoleCareerType::EN_ROLE_CAREER_FIGHTER,
                                      {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, kGreatsword},
                                       {P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, kShield}},
                                      {{kPotion, 3}});
    EXPECT_FALSE(two.inventory.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON));
    // The only leftover is the potion stack with its full count of 3. The default shield that gave
    // way to the greatsword is not reported as one.
    ASSERT_EQ(two.leftovers.size(), 1u);
    EXPECT_EQ(two.leftovers[0].count, 3);
}

// ---------------------------------------------------------------- sheet and adds by id

struct Carrier : ::testing::Test {
    testing::Sim sim;
    SimId actor;
    Carrier() {
        // The tables have to be in the world before the SetInventory command below, because an
        // edit is refused while no game data is loaded.
        sim.world().insert_resource(GameData{build(standard_tables())});
        actor = sim.spawn(Kind::Player, {10, 20, 30});
        const CharacterSheet sheet{C::EN_ROLE_CAREER_FIGHTER,
                                   {{"affix_defend_max_health_base", 100.0},
                                    {"affix_attack_attack_boost_rate", 0.5}}};
        // The backpack has just two cells, so two potion stacks fill it and the adding tests soon
        // run out of room.
        inventory_command(sim.world(),
                          InventoryEdit{edit::SetInventory{sheet, Inventory{2, 1, {}, {}}, actor}});
        // Discards the events from the setup, so that a test sees only the notices it causes
        // itself.
        sim.world().resource_mut<SimEvents>().take_events();
    }
    whorl::Entity e() { return sim.entity(actor); }
    std::vector<std::string_view> notices() {
        std::vector<std::string_view> out;
        for (const auto& n : sim.notices()) out.push_back(n.text);
        return out;
    }
};

// The executor refuses an edit while no game data is loaded; the edit itself
// refuses too when called without it, and changes nothing.
TEST_F(Carrier, AnEditWithoutGameDataIsRefused) {
    sim.world().remove_resource<GameData>();
    inventory_command(sim.world(), InventoryEdit{edit::GiveItem{actor, kPotion, 1}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no game data loaded"});
    EXPECT_TRUE(sim.world().get<Inventory>(e())->bag.empty());
    for (const SimEvent& ev : sim.world().resource<SimEvents>().events())
        EXPECT_NE(ev.kind, SimEventKind::InventoryChanged);
}

TEST_F(Carrier, KillGrowthRaisesHealthAttackAndCritical) {
    // Kill counts only take effect through a rebuild of the sheet, which is why each change in
    // this test is followed by an explicit call. Without a GearTuning resource the counts are
    // worth nothing and the maximum stays at 100.
    sim.world().insert(e(), KillGrowth{{2, 2, 3}});
    inventory_rebuild_sheet(sim.world(), e());  // no tuning: nothing added
    EXPECT_EQ(sim.world().get<Health>(e())->max, 100.0);
    sim.world().insert_resource(GearTuning{0.1, 0.05, 0.01, 0.4});
    inventory_rebuild_sheet(sim.world(), e());
    // Two kills at 0.1 each give a share of 0.2, which scales the base maximum: 100 x 1.2 = 120.
    EXPECT_DOUBLE_EQ(sim.world().get<Health>(e())->max, 120.0);
    EXPECT_EQ(sim.world().get<Health>(e())->current, 100.0);  // a raised maximum heals nothing
    const Combatant& c = *sim.world().get<Combatant>(e());
    const AttackStats plain = attr_map_read_affix_attack(sim.world().get<WornAttributes>(e())->values);
    EXPECT_EQ(plain.attack_boost_rate, 0.5);  // the totals are unchanged
    // Here the share is added instead of multiplied: 0.5 from the sheet plus 2 x 0.05 gives 0.6.
    // The critical rate starts from nothing and gets 3 x 0.01 = 0.03. Both go into the Combatant
    // only, so repeated rebuilds do not pile up in the worn totals.
    EXPECT_DOUBLE_EQ(c.attack[14], 0.6);   // attack boost rate
    EXPECT_DOUBLE_EQ(c.attack[18], 0.03);  // critical rate
    EXPECT_EQ(gear_kill_growth_shares(sim.world(), e()), (std::array<double, 3>{0.2, 0.1, 0.03}));
}

TEST_F(Carrier, SheetAttributesByKey) {
    EXPECT_EQ(character_sheet_attribute(sim.world(), e(), "affix_defend_max_health_base"), 100.0);
    // A sheet that lacks the key answers 0.0, while an entity without a sheet gives an empty
    // result. Callers can tell the two apart.
    EXPECT_EQ(character_sheet_attribute(sim.world(), e(), "affix_unknown"), 0.0);
    EXPECT_FALSE(character_sheet_attribute(sim.world(), sim.world().spawn(), "affix_unknown"));
}

TEST_F(Carrier, AddsByIdInStacksAndDropsWhatFindsNoRoom) {
    // Adding by id splits the amount at the stack limit, so 14 potions become 10 and 4. This
    // differs from adding an instance, where 25 potions stay together in one entry.
    inventory_add_item(sim.world(), actor, kPotion, 14);
    const Inventory& inv = *sim.world().get<Inventory>(e());
    ASSERT_EQ(inv.bag.size(), 2u);
    EXPECT_EQ(inv.bag[0].item.count, 10);
    EXPECT_EQ(inv.bag[1].item.count, 4);
    EXPECT_TRUE(notices().empty());

    sim.world().resource_mut<SimEvents>().take_events();
    inventory_add_item(sim.world(), actor, kPotion, 7);  // 6 top up the stack, 1 has no room
    EXPECT_EQ(sim.world().get<Inventory>(e())->bag[1].item.count, 10);
    EXPECT_EQ(notices(), (std::vector<std::string_view>{"no room in the backpack"}));
    std::size_t ground = 0;
    // What finds no room is not lost: exactly one ground item must appear, holding the single
    // potion left after 4 + 6 = 10.
    whorl::query<const GroundItem&>(sim.world()).for_each([&](const GroundItem& g) {
        EXPECT_EQ(g.item.count, 1);
        ++ground;
    });
    EXPECT_EQ(ground, 1u);

    sim.world().resource_mut<SimEvents>().take_events();
    // An unknown item and missing game data each produce a notice, but an actor id that matches
    // nobody is passed over silently. The final comparison therefore expects two notices from
    // three calls, in this order.
    inventory_add_item(sim.world(), actor, 424242, 1);
    inventory_add_item(sim.world(), SimId{999}, kPotion, 1);  // nobody: nothing
    sim.world().remove_resource<GameData>();
    inventory_add_item(sim.world(), actor, kPotion, 1);
    EXPECT_EQ(notices(), (std::vector<std::string_view>{"unknown item", "no game data loaded"}));
}

}  // namespace
}  // namespace gs_sim
