/*
 * Checks the HUD's helper functions by handing them hand-built simulation values and comparing the
 * text, state or number that comes back. Nothing here starts a client: the small builders make
 * items and buffs, and each test calls the helpers directly. Durations go in as ticks, 30 to the
 * second, and come out as whole seconds rounded up. State is carried between calls only for the
 * cooldown disc, whose caller keeps the longest cooldown seen so far.
 */
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"

namespace {

using gs_client::SlotState;

// Builds an item with just the three values the flask count needs; the rest keeps its defaults.
// Callers give each item its own uid.
gs_sim::ItemInstance inst(std::uint32_t uid, std::int32_t id, std::uint16_t count) {
    gs_sim::ItemInstance i;
    i.uid = uid;
    i.item.item_id = id;
    i.count = count;
    return i;
}

TEST(HudSeconds, WholeSecondsRoundUpInIntegers) {
    struct Case {
        std::uint64_t ticks, seconds;
    };
    // The pairs sit on both sides of a full second: 30 ticks are exactly 1, while 31 already read
    // as 2, and 90 give 3 where 91 give 4.
    const Case cases[] = {{0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {90, 3}, {91, 4}, {3600 * 30, 3600}};
    for (const auto& c : cases) EXPECT_EQ(gs_client::whole_seconds(c.ticks), c.seconds) << c.ticks;
    // Every whole second of the first hour reads as itself, which a float
    // product with the float nearest 1/30 does not.
    int wrong = 0;
    for (std::uint64_t s = 1; s <= 3600; ++s) wrong += gs_client::whole_seconds(s * 30) != s;
    EXPECT_EQ(wrong, 0);
    // The largest value leaves a remainder of 15 when divided by 30, hence the + 1. Rounding up by
    // adding 29 before the division would wrap round here and give 0.
    EXPECT_EQ(gs_client::whole_seconds(UINT64_MAX), UINT64_MAX / 30 + 1);
}

// The two orbs round in opposite directions: 99.2 health reads as 100, while 12.9 power reads as
// 12, so power that falls short of 13 is not shown as 13. Below zero both read 0.
TEST(HudOrb, HealthRoundsUpPowerDown) {
    EXPECT_EQ(gs_client::health_text(99.2), "100");
    EXPECT_EQ(gs_client::health_text(-5.0), "0");
    EXPECT_EQ(gs_client::power_text(12.9), "12");
    EXPECT_EQ(gs_client::power_text(-1.0), "0");
}

TEST(HudSlots, TextsOfCooldownsAndCharges) {
    struct Case {
        SlotState s;
        const char* text;
    };
    // The values are, in order: whether there is a skill, its id, the ticks to wait, whether it
    // has charges, the charges left and the most it holds. A charge count takes the place of the
    // seconds, so 40 ticks with no charge left read "0/2" and not "2", and a full stock shows
    // nothing.
    const Case cases[] = {
        {{true, 0, 31}, "2"},
        {{true, 0, 30}, "1"},
        {{true, 0, 90}, "3"},
        {{true, 0, 0}, ""},
        {{false, 255, 90}, ""},
        {{true, 1, 0, true, 1, 2}, "1/2"},
        {{true, 1, 40, true, 0, 2}, "0/2"},
        {{true, 1, 0, true, 2, 2}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gs_client::slot_text(c.s), c.text);
}

TEST(HudSlots, TheDiscStartsFullAndResetsWhenTheCooldownEnds) {
    std::uint32_t longest = 0;
    // Every step shares one longest value, which is the disc's whole memory. 300 ticks set it, so
    // 150 leave half a disc. The step at 0 clears it; without that, the later 90 would start at 90
    // / 300 = 0.3 instead of full.
    auto step = [&](SlotState s) { return gs_client::slot_shade_step(s, longest); };
    auto a = step({true, 0, 300});
    EXPECT_TRUE(a.visible);
    EXPECT_FLOAT_EQ(a.left, 1.0f);
    EXPECT_FLOAT_EQ(step({true, 0, 150}).left, 0.5f);
    auto ready = step({true, 0, 0});
    EXPECT_FALSE(ready.visible);
    EXPECT_EQ(longest, 0u);
    EXPECT_FLOAT_EQ(step({true, 0, 90}).left, 1.0f);
    // Charges left: no disc; none left: the next charge's disc.
    EXPECT_FALSE(step({true, 1, 40, true, 1, 2}).visible);
    EXPECT_TRUE(step({true, 1, 40, true, 0, 2}).visible);
}

TEST(HudSlots, StateFromTheFighterKitAndTheClassKit) {
    gs_sim::SkillKit kit;
    kit.whirl_cooldown = 45;
    kit.charge_charges = 0;
    kit.charge_recharge = 20;
    kit.params.charge_max = 2;
    EXPECT_EQ(gs_client::slot_state(nullptr, &kit, 0), (SlotState{true, 0, 45}));
    EXPECT_EQ(gs_client::slot_state(nullptr, &kit, 1), (SlotState{true, 1, 20, true, 0, 2}));
    // One charge in hand means the slot can be used, so its ticks read 0 although the recharge of
    // 20 is still set in the kit.
    kit.charge_charges = 1;
    EXPECT_EQ(gs_client::slot_state(nullptr, &kit, 1).ticks, 0u);
    EXPECT_FALSE(gs_client::slot_state(nullptr, nullptr, 0).skill);

    gs_sim::ClassKit ck;
    ck.params = gs_sim::class_params::Priest{.invincible_charges = 3};
    // Slots hold skill ids, and charges and cooldowns are looked up by that id, not by the slot's
    // index: slot 0 leads to skill 19 and its entry at 19. The limit of 3 comes from the class
    // parameters.
    ck.slots = {19, 15};
    ck.charges[19] = gs_sim::SkillCharges{1, 50};
    ck.cooldowns[15] = 60;
    EXPECT_EQ(gs_client::slot_state(&ck, nullptr, 0), (SlotState{true, 19, 0, true, 1, 3}));
    EXPECT_EQ(gs_client::slot_state(&ck, nullptr, 1), (SlotState{true, 15, 60}));
}

TEST(HudSlots, PowerCostsAndNames) {
    gs_sim::ClassKit lich;
    lich.params = gs_sim::class_params::Lich{};
    EXPECT_EQ(gs_client::class_skill_power_cost(lich, 15), 25.0);  // Ice Barrier: 24 shows the mask
    EXPECT_EQ(gs_client::class_skill_power_cost(lich, 12), 0.0);   // Pyroblast outside the wizard kit
    gs_sim::ClassKit wizard;
    wizard.params = gs_sim::class_params::Wizard{.q_magic_cost = 17.5};
    EXPECT_EQ(gs_client::class_skill_power_cost(wizard, 12), 17.5);
    EXPECT_EQ(gs_client::class_skill_power_cost(wizard, 23), 0.0);
    EXPECT_EQ(gs_client::skill_display_name(24), "Soul Storm");
    EXPECT_EQ(gs_client::skill_display_name(8), "Fade into the Void");
    // A skill can have a name and still no icon, as 24 does, so callers must handle the empty
    // result.
    EXPECT_FALSE(gs_client::skill_icon_id(24).has_value());
    EXPECT_EQ(gs_client::skill_icon_id(22), "108001_1");
    EXPECT_FALSE(gs_client::skill_icon_path(nullptr, 0).has_value());
}

gs_sim::BuffEntry buff(gs_sim::BuffPayload p, std::uint32_t remaining) {
    gs_sim::BuffEntry b{std::move(p)};
    b.remaining = remaining;
    return b;
}

TEST(HudBuffs, MergedByIconUpToTheLongestAndUntimedWhenEither) {
    gs_sim::Buffs buffs;
    buffs.list.push_back(buff(gs_sim::buff::Bleed{}, 45));
    buffs.list.push_back(buff(gs_sim::buff::Bleed{}, 60));
    buffs.list.push_back(buff(gs_sim::buff::SpeedChange{-20.0f}, 30));
    buffs.list.push_back(buff(gs_sim::buff::Slow{}, 90));
    buffs.list.push_back(buff(gs_sim::buff::SpeedChange{20.0f}, 2'000'000));
    buffs.list.push_back(buff(gs_sim::buff::Knockback{}, 10));  // no icon
    // Six buffs and the floating flag make four icons. The two bleeds keep the longer 60 ticks,
    // and the slowing speed change (30) joins Slow (90) under one icon with 90. Two million ticks
    // count as untimed, yet the tick value is still passed on.
    auto list = gs_client::buff_list(&buffs, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (gs_client::BuffShown{"Floating", false, 0}));
    EXPECT_EQ(list[1], (gs_client::BuffShown{"Bleed", true, 60}));
    EXPECT_EQ(gs_client::whole_seconds(list[1].ticks), 2u);
    EXPECT_EQ(list[2], (gs_client::BuffShown{"SpdDown", true, 90}));
    EXPECT_EQ(list[3], (gs_client::BuffShown{"SpdUp", false, 2'000'000}));
    // Without the floating flag Bleed moves from index 1 to index 0. The 45-tick bleed beside it
    // changes nothing, since the longest time decides: 999,999 is timed and 1,000,000 is the first
    // that is not.
    buffs.list[1].remaining = 999'999;
    EXPECT_TRUE(gs_client::buff_list(&buffs, false)[0].timed) << "timed up to a million ticks";
    buffs.list[1].remaining = 1'000'000;
    EXPECT_FALSE(gs_client::buff_list(&buffs, false)[0].timed);
    // No change of speed is no speed-up.
    gs_sim::Buffs still;
    still.list.push_back(buff(gs_sim::buff::SpeedChange{0.0f}, 30));
    EXPECT_EQ(gs_client::buff_list(&still, false).at(0).icon, "SpdDown");
    EXPECT_EQ(gs_client::buff_icon_path("Bleed"),
              "textures/Gloomspindle/Content/ZHQ/UI/Textures/Icon/BuffIcon/D_Icon_Buff_Bleed.png");
}

TEST(HudFlasks, CountsTheFamilyByNameStem) {
    std::vector<gs_client::HudItemRow> items{{10, "BurningPotion_Small", "X_0101"}, {11, "BurningPotion", ""},
                                             {12, "SmokePotion_A", ""}};
    gs_sim::Inventory inv;
    inv.bag.push_back({inst(1, 10, 2), 0, 0});
    inv.bag.push_back({inst(2, 11, 3), 1, 0});
    inv.bag.push_back({inst(3, 12, 1), 2, 0});
    inv.bag.push_back({inst(4, 99, 5), 3, 0});  // not in the table
    inv.bag.push_back({inst(5, 9, 7), 4, 0});   // nor this, below its first id
    // Family 0 adds the stack counts of both burning potions, 2 + 3 = 5, not the number of stacks.
    // Ids 99 and 9 lie above and below the table's range, so the lookup has to miss cleanly at
    // both ends.
    EXPECT_EQ(gs_client::flask_count(&inv, items, 0), 5u);
    EXPECT_EQ(gs_client::flask_count(&inv, items, 2), 1u);
    EXPECT_EQ(gs_client::flask_count(&inv, items, 1), 0u);
    EXPECT_EQ(gs_client::flask_count(nullptr, items, 0), 0u);
}

// Each item's asset key comes from the source row it names, or from its own
// id's row when it names none; rows go by id.
TEST(HudFlasks, TheItemTableTakesEachKeyFromTheNamedSourceRow) {
    auto config = std::make_shared<gs_sim::ConfigTables>();
    gs_sim::ExcelItemType named, own, none;
    named.type_id = 21;
    named.name = "BurningPotion_B";
    named.ue_source_type_id = 30;
    own.type_id = 20;
    own.name = "BurningPotion_A";
    none.type_id = 22;
    none.name = "SmokePotion_A";
    // The rows go in out of order, 21 before 20, so the order by id must come from the table's own
    // sorting. Row 21 names source 30 although a source 21 exists, which shows that the named row
    // wins.
    config->excel_item_type = {named, own, none};
    gs_sim::UESourceItemType source_20, source_21, source_30;
    source_20.type_id = 20;
    source_20.ue_path = "Own_0101";
    source_21.type_id = 21;
    source_21.ue_path = "NotNamed_0101";
    source_30.type_id = 30;
    source_30.ue_path = "Named_0101";
    config->uesource_item_type = {source_20, source_21, source_30};
    auto tables = std::make_shared<gs_sim::GameTables>();
    tables->config = config;
    const gs_sim::GameData data{tables};
    const auto& rows = gs_client::hud_item_table(data);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 20);
    EXPECT_EQ(rows[0].key, "Own_0101");
    EXPECT_EQ(rows[1].key, "Named_0101");
    EXPECT_EQ(rows[2].name, "SmokePotion_A");
    EXPECT_EQ(rows[2].key, "");
}

TEST(HudHitMark, AttackerOnTheRightGivesThreeOClock) {
    const float pi = std::numbers::pi_v<float>;
    // Yaw grows towards +Y, shown to the right of +X; positive rotation is
    // clockwise on screen, and the mark points up at rotation 0.
    EXPECT_NEAR(gs_client::hit_mark_rotation({0, 0}, {100, 0}, 0.0f), 0.0f, 1e-6f);
    // The angle to the attacker less the viewer's own yaw gives the rotation: pi / 2 - 0 here, and
    // 0 - pi / 2 in the last case, where the viewer has turned.
    EXPECT_NEAR(gs_client::hit_mark_rotation({0, 0}, {0, 100}, 0.0f), pi / 2, 1e-6f);
    EXPECT_NEAR(gs_client::hit_mark_rotation({0, 0}, {0, -100}, 0.0f), -pi / 2, 1e-6f);
    // Looking along +Y, an attacker at +X is on the left.
    EXPECT_NEAR(gs_client::hit_mark_rotation({0, 0}, {100, 0}, pi / 2), -pi / 2, 1e-6f);
}

}  // namespace
