/*
 * Checks the lookups that turn asset paths, table rows and worn items into weapon facts: ability
 * sets, kind names, granted tags, staff ammo and the experience bonus. The inputs are small
 * literals built inside the tests, so no state passes from one to the next. Only the affix tag
 * test touches the disk, through a scratch directory that must be written before the lookup reads
 * it. Near misses placed beside the right answer show how strict a match is.
 */
#include "gs_sim/weapon_data.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

TEST(WeaponImports, FileNamePrefixes) {
    // The order matters: AbilitySetX lacks the underscore and the second path has an empty file
    // name, so both are passed over. AbilitySet_ and AbilitySet_B both qualify, and the earlier
    // one wins.
    const ImportMap imports{
        {"/Game/W/Axe",
         {"/Game/A/AbilitySetX", "/Game/A/", "/Game/A/AbilitySet_", "AbilitySet_B"}}};
    EXPECT_EQ(weapons_table_get(imports, "/Game/W/Axe"), "/Game/A/AbilitySet_");
    EXPECT_FALSE(weapons_table_get(imports, "/Game/W/Sword"));
    EXPECT_TRUE(weapon_imports_of(imports, "/Game/W/Sword").empty());
    EXPECT_EQ(asset_file_name("AbilitySet_B"), "AbilitySet_B");
    EXPECT_EQ(asset_file_name("/Game/A/"), "");
    const std::vector<std::string> montages{"/Game/AM_Sword_Shield_CastShield_1s",
                                            "/X/AM_Sword_Shield_CastShield_1st_B"};
    // The first path ends in 1s, not 1st, and must not match although the rest of its name is the
    // same.
    EXPECT_EQ(affixes_find_cast_shield_montage(montages), "/X/AM_Sword_Shield_CastShield_1st_B");
}

TEST(WeaponImports, NewAbilityNames) {
    const std::vector<std::string> known{"Slash"};
    const std::vector<std::string> paths{"/G/WAID_Slash_Base", "/G/WAID_Thrust_Base_2", "/G/WAID",
                                         "/G/Other", "/G/WAID_Spin"};
    // Slash is already known, and WAID alone carries no ability name. The others come back as file
    // names without their directory, in input order, whether or not they have a Base part.
    EXPECT_EQ(weapons_next_ability_asset_path(paths, known),
              (std::vector<std::string>{"WAID_Thrust_Base_2", "WAID_Spin"}));
}

TEST(WeaponKinds, NamesFromSubtypeConstants) {
    // Underscores only separate words, so a doubled or trailing one adds nothing. A word starting
    // with a digit stays as it is after lowering: 2H becomes 2h.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD", "LongSword"},
        {"EN_GEAR_EQUIP_SUBTYPE_LONG__SWORD_", "LongSword"},
        {"EN_GEAR_EQUIP_SUBTYPE_2H_AXE", "2hAxe"},
        {"EN_GEAR_EQUIP_SUBTYPE_", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(weapon_kind_name(in), out) << in;
    EXPECT_FALSE(weapons_capitalize_first(""));
    EXPECT_EQ(weapons_capitalize_first("9lives"), "9lives");
    std::map<std::string, int> a{{"b", 1}, {"a", 1}}, c{{"z", 1}};
    std::map<std::string, int> b;
    EXPECT_EQ(weapons_collect_table_entries(a, b, c), (std::vector<std::string>{"a", "b", "z"}));
}

TEST(AffixTags, AbilitySetGrantsTheTag) {
    testing::ScratchRoot scratch("affix_tags");
    scratch.write(
        "json/assets/Gloomspindle/Content/Sets/AbilitySet_Fire.json",
        R"([{"Properties": {"GrantedGameTags": [{"GamePlayTags": ["ZHQ.Ability.StaffFireExtraExplode"]}]}}])");
    // Row 100 leads through source 10 to the file written above, /Game/ standing for the Content
    // directory. The other two rows each break one link of that chain.
    const interim::AffixAbilitySetRow affixes[] = {{1, 10, 100}, {0, 10, 101}, {1, 99, 102}};
    const interim::AssetSourceRow sources[] = {
        {10, "AbilitySet'/Game/Sets/AbilitySet_Fire.AbilitySet_Fire'"}};
    const auto tag = "ZHQ.Ability.StaffFireExtraExplode";
    EXPECT_TRUE(asset_table_lookup_ability_set(scratch.root(), affixes, sources, tag, 100));
    EXPECT_FALSE(
        asset_table_lookup_ability_set(scratch.root(), affixes, sources, tag, 101));  // kind 0
    EXPECT_FALSE(asset_table_lookup_ability_set(scratch.root(), affixes, sources, tag,
                                                102));  // no source row
    EXPECT_FALSE(
        asset_table_lookup_ability_set(scratch.root(), affixes, sources, "ZHQ.Other", 100));

    const interim::StaffAffixRow rows[] = {
        {std::nullopt, {{0, 0, 100}}}, {7, {{0, 0, 5}}}, {8, {{0, 0, 100}}}};
    auto grants = [](std::int32_t affix) { return affix == 100; };
    EXPECT_FALSE(staffs_first_point_matching(rows, 7, nullptr, grants));
    EXPECT_TRUE(staffs_first_point_matching(rows, 8, nullptr, grants));
    // Row 7 holds only affix 5, which grants nothing; the match comes from the extra row passed
    // in, whose point has affix 100.
    EXPECT_TRUE(staffs_first_point_matching(rows, 7, &rows[0], grants));
}

TEST(StaffAmmo, HeldStaffPair) {
    StaffState s;
    EXPECT_FALSE(staff_current_entry_lookup(s));
    auto spec = std::make_shared<StaffSpec>();
    spec->max_ammo = 6;
    s.spec = spec;
    s.held_uid = 4;
    // Ammo is kept by the held item's uid. With no entry for uid 4 the count reads 0, not the
    // maximum.
    EXPECT_EQ(staff_current_entry_lookup(s), (std::pair<std::uint32_t, std::uint32_t>{0, 6}));
    s.ammo[4] = 2;
    EXPECT_EQ(staff_current_entry_lookup(s), (std::pair<std::uint32_t, std::uint32_t>{2, 6}));
}

TEST(ExpBoost, SecondWeaponPairDoesNotCount) {
    auto with_boost = [](double v) {
        ItemInstance i;
        i.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portal", {}, v, {}});
        i.item.affixes.push_back(Affix{"recover_exp_boost_rate_out_of_portalX", {}, 100, {}});
        return i;
    };
    using P = EnItemWearingPart;
    const WornItems worn{{P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, with_boost(0.25)},
                         {P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON, with_boost(5)},
                         {P::EN_ITEM_WEARING_PART_TYPE_HELMET, with_boost(0.5)}};
    // 0.25 + 0.5: the second pair's 5 is left out, and so is the 100 on each item, because the
    // affix name must match whole.
    EXPECT_DOUBLE_EQ(affix_sum_exp_boost_out_of_portal(worn), 0.75);
    // With nothing worn the sum is negative zero, which an ordinary comparison with 0.0 could not
    // tell from positive zero.
    EXPECT_TRUE(std::signbit(affix_sum_exp_boost_out_of_portal({})));
}

}  // namespace
}  // namespace gs_sim
