/*
 * Checks the rules behind the inventory window: which slot an item goes to, what the item panel
 * and belt say, which command a key gives, and how refusals and chest events are read from a
 * frame. The helpers are called directly on hand-built inventories, items and events, with no
 * client running. Item lines are drawn from a context that points at the item's information and
 * staff data, so a test can change those between calls. Refusals and chest lists carry state from
 * call to call, in the tooltip and in a cursor, and their steps depend on the order.
 */
#include "gs_client/screens/inventory_ui.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/weapons/staffs.hpp"

namespace {

using gs_sim::EnItemWearingPart;

// Makes item information that has only its wearing parts set, in the order given. The numbers may
// also be ones that name no part, which some cases need.
gs_sim::ItemInfo info_with(std::vector<std::int32_t> parts) {
    gs_sim::ItemInfo info;
    for (auto p : parts) info.wear_parts.push_back(EnItemWearingPart::from_number(p));
    return info;
}

TEST(EquipSlotForItem, PrefersTheFirstFreeSlotInWindowOrderElseTheFirstAllowed) {
    struct Case {
        std::vector<std::int32_t> allowed;
        std::vector<std::int32_t> worn;
        std::optional<std::int32_t> want;
    };
    // The order in the item's own list does not count: {3, 1} gives 1 when nothing is worn, and 3
    // once 1 is taken. When all allowed slots are taken the answer is still a slot, the first in
    // window order, so a result does not mean that the slot is free.
    const Case cases[] = {
        {{3, 1}, {}, 1},              // main hand before the second set
        {{3, 1}, {1}, 3},             // the first free one
        {{4, 2, 3, 1}, {1, 2, 3, 4}, 1},  // all taken: the first in order
        {{13}, {11}, 13},
        // The data's chest armour goes on the chest.
        {{11}, {}, 11},
        {{5, 9}, {}, std::nullopt},   // numbers of no named part
        {{}, {}, std::nullopt},
        {{10, 0}, {}, std::nullopt},  // no slot of the nine
    };
    for (const auto& c : cases) {
        gs_sim::Inventory inv;
        // Empty items are enough here, because a slot counts as taken as soon as the map has an
        // entry for it.
        for (auto w : c.worn) inv.worn.emplace(EnItemWearingPart::from_number(w), gs_sim::ItemInstance{});
        const auto got = gs_client::equip_slot_for_item(info_with(c.allowed), inv);
        // This has to stop the test on a mismatch, since the wanted number is read below whenever
        // a slot was found.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->number(), *c.want);
        }
    }
}

TEST(WornSlots, LabelsAndRarityColours) {
    EXPECT_EQ(gs_client::worn_slot_label(3), "Set 2 main hand");
    EXPECT_EQ(gs_client::worn_slot_label(15), "Hands");
    EXPECT_EQ(gs_client::worn_slot_label(11), "Chest");
    // Numbers without a slot in the window give an empty label, and rarities outside the coloured
    // ones give white, so neither call needs a check of its argument first.
    EXPECT_EQ(gs_client::worn_slot_label(5), "");
    EXPECT_EQ(gs_client::worn_slot_label(0), "");
    EXPECT_EQ(gs_client::rarity_color(6), glm::vec3(1.0f, 0.6f, 0.15f));
    EXPECT_EQ(gs_client::rarity_color(4), glm::vec3(0.3f, 0.55f, 1.0f));
    EXPECT_EQ(gs_client::rarity_color(9), glm::vec3(1.0f));
    EXPECT_EQ(gs_client::rarity_color(0), glm::vec3(1.0f));
}

}  // namespace

// ---- the item panel, the belt text, clicks, keys and refusals
namespace {

using gs_client::FoundItem;
using gs_client::ItemInfoContext;

TEST(ItemPanel, AffixValuesAndNames) {
    struct Case {
        double value;
        const char* text;
    };
    // Values are rounded to three decimals, and zeros at the end are dropped. The sign is chosen
    // after rounding: -0.0004 becomes 0 and reads "+0", while -0.0006 becomes -0.001 and keeps its
    // minus.
    const Case cases[] = {{-2.5, "-2.5"}, {0.0, "+0"}, {12.3456, "+12.346"}, {0.15, "+0.15"},
                          {3.0, "+3"},    {-0.0004, "+0"}, {-0.0, "+0"}, {-0.0006, "-0.001"}, {100.0, "+100"}};
    for (const auto& c : cases) EXPECT_EQ(gs_client::affix_value_text(c.value), c.text) << c.value;
    EXPECT_EQ(gs_client::affix_name("attack_power_base"), "Attack power base");
    EXPECT_EQ(gs_client::affix_name(""), "");
    // Only letter keys lose their prefix; the digit keys keep their full name.
    EXPECT_EQ(gs_client::key_label(whorl::gfx::KeyCode::KeyQ), "Q");
    EXPECT_EQ(gs_client::key_label(whorl::gfx::KeyCode::Digit1), "Digit1");
    EXPECT_EQ(gs_client::key_label(whorl::gfx::KeyCode::Tab), "Tab");
    EXPECT_EQ(gs_client::rarity_name(gs_sim::EnItemRarity::from_number(2)), "Normal");
    // A number the schema does not know still gives a text with the number in it, so the panel's
    // first line is not left blank.
    EXPECT_EQ(gs_client::rarity_name(gs_sim::EnItemRarity::from_number(42)), "NotInSchema(42)");
}

// Every item from here has uid 7, so a test that must tell two of them apart sets the uid itself.
gs_sim::ItemInstance instance(std::int32_t id, std::int32_t rarity, std::uint16_t count = 1) {
    gs_sim::ItemInstance i;
    i.uid = 7;
    i.item.item_id = id;
    i.item.rarity = gs_sim::EnItemRarity::from_number(rarity);
    i.count = count;
    return i;
}

TEST(ItemPanel, LinesInTheirOrder) {
    gs_sim::ItemInfo info = info_with({1, 2});
    info.columns = 2;
    info.rows = 3;
    // The F number in the text is not the career number: career 2 reads as F1, while 5 happens to
    // read as F5. The player's class 4 is in neither, which brings the "(not yours)" suffix.
    info.careers = {gs_sim::EnRoleCareerType::from_number(2), gs_sim::EnRoleCareerType::from_number(5)};
    info.two_handed = true;
    auto item = instance(500, 2);
    item.item.affixes.push_back({"attack_power", {}, -2.5, {}});
    item.item.affixes.push_back({"crit_rate", {}, 0.0, {}});
    ItemInfoContext ctx;
    ctx.info = &info;
    ctx.player_class = 4;
    auto lines = gs_client::item_info_lines(FoundItem{&item, std::nullopt}, ctx);
    const std::vector<std::string> want{"Normal  |  2 x 3 cells", "Two-handed",
                                        "Classes: Fighter (F1), Wizard (F5)  (not yours)",
                                        "Attack power  -2.5",     "Crit rate  +0",
                                        "Click to wear.",         "[G] drop  [Delete] destroy"};
    EXPECT_EQ(lines, want);
    // Unknown class: no suffix; worn: the take-off hint with the slot's name.
    ctx.player_class.reset();
    // Wearing the item changes the usage line but not the number of lines before it, so the class
    // line is still at 2 and the usage line at 5.
    auto worn = gs_client::item_info_lines(FoundItem{&item, gs_sim::EnItemWearingPart::from_number(1)}, ctx);
    EXPECT_EQ(worn[2], "Classes: Fighter (F1), Wizard (F5)");
    EXPECT_EQ(worn[5], "Worn (Main hand). Click to take off.");
}

TEST(ItemPanel, StacksPotionsHeirloomsAndPlainItems) {
    gs_sim::ItemInfo potion_info;
    potion_info.max_stack = 5;
    auto one = instance(100013, 2, 1);
    auto many = instance(100013, 2, 3);
    ItemInfoContext ctx;
    // The context keeps a pointer, so the changes made to max_stack further down are seen by the
    // later calls without setting it again. The information must outlive the context's use.
    ctx.info = &potion_info;
    auto a = gs_client::item_info_lines(FoundItem{&one, std::nullopt}, ctx);
    EXPECT_EQ(a.front(), "Normal  |  1 x 1 cells  |  stacks to 5");
    // The usage line is always next to last in these panels, with the key line after it, so
    // counting from the end works however many lines stand above.
    EXPECT_EQ(a[a.size() - 2], "Click (or 1 / 2) to drink.");
    EXPECT_EQ(a.back(), "[G] drop  [Delete] destroy");
    // The smallest stack limit that stacks is 2; a limit of 1 says nothing.
    potion_info.max_stack = 2;
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&one, std::nullopt}, ctx).front(),
              "Normal  |  1 x 1 cells  |  stacks to 2");
    potion_info.max_stack = 1;
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&one, std::nullopt}, ctx).front(), "Normal  |  1 x 1 cells");
    auto b = gs_client::item_info_lines(FoundItem{&many, std::nullopt}, ctx);
    // Three in the stack bring the separate keys for one and for all; the single potion above has
    // just the one drop key. An heirloom's notice replaces the whole key line, whatever the count.
    EXPECT_EQ(b.back(), "[G] drop one  [H] drop all  [Delete] destroy");
    ctx.heirloom = true;
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&many, std::nullopt}, ctx).back(), "Heirloom: can't be dropped.");
    // Classes without slots: no class line; neither wearable nor a potion:
    // an empty usage line before the key line.
    gs_sim::ItemInfo plain;
    plain.careers = {gs_sim::EnRoleCareerType::from_number(2)};
    ItemInfoContext pc;
    pc.info = &plain;
    auto rock = instance(900, 1);
    auto c = gs_client::item_info_lines(FoundItem{&rock, std::nullopt}, pc);
    // The three lines are the heading, the empty usage line and the key line. The career set above
    // adds nothing, as the item has no wearing part.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], "Rotted  |  1 x 1 cells");
    EXPECT_EQ(c[1], "");
    // A missing information entry reads as 1 x 1, no slots.
    ItemInfoContext none;
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&rock, std::nullopt}, none)[0], "Rotted  |  1 x 1 cells");
}

TEST(ItemPanel, StaffLine) {
    gs_sim::StaffSpec staff;
    staff.element = gs_sim::StaffElement::Ice;
    staff.max_ammo = 100;
    staff.ammo_cost = 5;
    auto item = instance(600, 3);
    ItemInfoContext ctx;
    ctx.staff = &staff;
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&item, std::nullopt}, ctx)[1],
              "Ice staff, 100 energy: no hold spell (melee only)");
    // The hold spell's cost comes from ammo_cost, 5, and the 100 from max_ammo. The thunder strike
    // stays set when the laser is added below, and the beam is then the one named, so the laser
    // takes precedence.
    staff.thunder = gs_sim::StaffThunder{};
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&item, std::nullopt}, ctx)[1],
              "Ice staff, 100 energy: hold left click: thunder strike (5 energy)");
    staff.laser = gs_sim::StaffLaser{};
    EXPECT_EQ(gs_client::item_info_lines(FoundItem{&item, std::nullopt}, ctx)[1],
              "Ice staff, 100 energy: hold left click: fire beam (5 energy)");
}

TEST(BeltText, EffectsThenTheFixedKeyHint) {
    EXPECT_EQ(gs_client::belt_text(nullptr, whorl::gfx::KeyCode::Tab), "[Tab] Inventory");
    gs_sim::Effects fx;
    EXPECT_EQ(gs_client::belt_text(&fx, whorl::gfx::KeyCode::Tab), "[Tab] Inventory");
    // Three pulses left read as 3 s, with the strength 12.4 shown as 12. The shield's 31 ticks
    // round up to 2 s and the cooldown's 90 are exactly 3 s.
    fx.heal = gs_sim::Pulses{12.4, 3, 10};
    fx.shield = gs_sim::Shield{40.0, 31};
    fx.potion_cooldown = 90;
    EXPECT_EQ(gs_client::belt_text(&fx, whorl::gfx::KeyCode::Tab),
              "Healing +12/s  3 s\nShield 40  2 s\nProtection cooldown 3 s\n[Tab] Inventory");
    // The last pulse and tick still show; spent ones do not.
    fx.heal = gs_sim::Pulses{12.4, 1, 10};
    fx.shield = gs_sim::Shield{40.0, 1};
    fx.potion_cooldown = 1;
    EXPECT_EQ(gs_client::belt_text(&fx, whorl::gfx::KeyCode::Tab),
              "Healing +12/s  1 s\nShield 40  1 s\nProtection cooldown 1 s\n[Tab] Inventory");
    fx.heal = gs_sim::Pulses{12.4, 0, 10};
    fx.shield = gs_sim::Shield{40.0, 0};
    fx.potion_cooldown = 0;
    EXPECT_EQ(gs_client::belt_text(&fx, whorl::gfx::KeyCode::Tab), "[Tab] Inventory");
}

TEST(InventoryFinding, BagFirstThenWorn) {
    gs_sim::Inventory inv;
    auto bagged = instance(1, 2);
    bagged.uid = 3;
    inv.bag.push_back({bagged, 0, 0});
    auto worn = instance(2, 2);
    worn.uid = 4;
    inv.worn.emplace(EnItemWearingPart::from_number(11), worn);
    auto a = gs_client::find_inventory_item(inv, 3);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->worn);
    auto b = gs_client::find_inventory_item(inv, 4);
    // The worn part in the result is what tells the two places apart: it is empty for an item in
    // the bag and holds the slot for a worn one.
    ASSERT_TRUE(b && b->worn);
    EXPECT_EQ(b->worn->number(), 11);
    EXPECT_FALSE(gs_client::find_inventory_item(inv, 9));
}

TEST(InventoryRefusal, OnlyTheLocalPlayersAndNobodysWhileOpen) {
    using gs_sim::SimEvent;
    using gs_sim::SimId;
    gs_client::Tooltip t;
    const SimId me{5}, monster{9};
    // A monster's refusal does not read as the player's.
    gs_client::refusal_step(t, true, 0.016f, {SimEvent::notice("busy", monster)}, me);
    EXPECT_FALSE(t.refused);
    gs_client::refusal_step(t, true, 0.016f, {SimEvent::notice("no room in the backpack", me)}, me);
    ASSERT_TRUE(t.refused);
    EXPECT_EQ(*t.refused, "no room in the backpack");
    EXPECT_EQ(gs_client::refusal_prefix(t), "Refused: no room in the backpack\n");
    // The last of a frame wins; a notice of nobody counts.
    gs_client::refusal_step(t, true, 0.016f, {SimEvent::notice("a", me), SimEvent::notice("b")}, me);
    EXPECT_EQ(*t.refused, "b");
    // It stays 4 seconds.
    for (int i = 0; i < 3; ++i) gs_client::refusal_step(t, true, 1.0f, {}, me);
    // The three steps of one second leave the refusal standing with part of its 4 seconds to go,
    // and the fourth step ends it.
    EXPECT_TRUE(t.refused);
    gs_client::refusal_step(t, true, 1.0f, {}, me);
    EXPECT_FALSE(t.refused);
    // Closed: not taken, and cleared on closing.
    gs_client::refusal_step(t, false, 0.016f, {SimEvent::notice("x", me)}, me);
    EXPECT_FALSE(t.refused);
    gs_client::refusal_step(t, true, 0.016f, {SimEvent::notice("x", me)}, me);
    // This step brings no notice at all: closing the window is enough to clear what the step
    // before had taken.
    gs_client::refusal_step(t, false, 0.016f, {}, me);
    EXPECT_FALSE(t.refused);
}

TEST(InventoryCommands, DropKeysInOrder) {
    using gs_sim::cmd::InventoryEdit;
    const gs_sim::SimId me{5};
    EXPECT_FALSE(gs_client::inventory_drop_command(me, 7, false, false, false));
    // All three keys are down, and the narrowest effect wins: drop one, then drop all, then
    // destroy. A count of 1 means one item, and a drop without a count means the whole stack.
    auto one = gs_client::inventory_drop_command(me, 7, true, true, true);
    ASSERT_TRUE(one);
    const auto& d1 = std::get<gs_sim::edit::Drop>(std::get<InventoryEdit>(*one).edit);
    EXPECT_EQ(d1.count, std::optional<std::uint16_t>(1));
    EXPECT_EQ(d1.uid, 7u);
    auto all = gs_client::inventory_drop_command(me, 7, false, true, true);
    EXPECT_FALSE(std::get<gs_sim::edit::Drop>(std::get<InventoryEdit>(*all).edit).count);
    auto gone = gs_client::inventory_drop_command(me, 7, false, false, true);
    EXPECT_EQ(std::get<gs_sim::edit::Destroy>(std::get<InventoryEdit>(*gone).edit).uid, 7u);
}

TEST(InventoryEvents, NextChestListStepsThroughTheFrame) {
    using gs_sim::SimEvent;
    std::vector<SimEvent> events(4);
    events[0] = SimEvent::notice("x");
    events[1].kind = gs_sim::SimEventKind::ChestOpened;
    events[1].id_list = {gs_sim::SimId{3}, gs_sim::SimId{4}};
    events[2] = SimEvent::notice("y");
    events[3].kind = gs_sim::SimEventKind::ChestOpened;
    std::size_t cursor = 0;
    // The cursor remembers where the last search stopped, so the first call passes the notice and
    // takes the event at 1, and the second takes the one at 3. That chest is empty, which is a
    // list with no entries and not the same as no list, the answer when the frame has no more.
    auto a = gs_client::frame_events_next_list(events, cursor);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 2u);
    auto b = gs_client::frame_events_next_list(events, cursor);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->empty());
    EXPECT_FALSE(gs_client::frame_events_next_list(events, cursor));
}

TEST(AutoLootAim, YawWrapsAndPitchAimsLowAndClamps) {
    // The plain angle to -Y is -pi / 2, which wraps to 1.5 pi. A target 40 higher gives a level
    // pitch, so the aim goes 40 below the point passed in. Pitch is held between -0.9 and 0.2
    // radians, however steep the target.
    auto [yaw, pitch] = gs_client::aim_angles_towards({0, 0, 0}, {0, -100, 40});
    EXPECT_NEAR(yaw, 1.5f * std::numbers::pi_v<float>, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(gs_client::aim_angles_towards({0, 0, 0}, {10, 0, 1000}).second, 0.2f);
    EXPECT_FLOAT_EQ(gs_client::aim_angles_towards({0, 0, 0}, {10, 0, -1000}).second, -0.9f);
}

}  // namespace
