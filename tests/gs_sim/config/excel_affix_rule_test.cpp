/*
 * Checks the key order, reading and field rules of the affix and ability set rule rows. The first
 * test fixes the key names and their order, which the array form depends on; the second reads
 * complete rows, and the third goes through edge cases one field at a time. Where the exact
 * wording of an error does not matter, a test just checks that read_error returned something other
 * than "(read)", the text it gives when reading succeeds.
 */
#include "gs_sim/config/excel_affix_rule.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

// Array rows carry no names, so this order is part of the data format. In [3, 1001, 2, [11, 12]]
// the value 1001 lands in monster_id because that is the second key; moving a key would put
// numbers in the wrong fields without any error.
TEST(ExcelAffixRule, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelAffixAbilitySetId>(), "affix_index_id,ability_set_id");
    EXPECT_EQ(keys_of<ExcelAffixGearSetMapRule>(), "gear_set_type,equip_id");
    EXPECT_EQ(keys_of<ExcelAffixGearSetRule>(), "gear_set_type,level,text,unlock_level");
    EXPECT_EQ(keys_of<ExcelAffixLevelPoolRule>(), "rule_id,level_id,affix_pool_ids");
    EXPECT_EQ(keys_of<ExcelAffixMonsterPoolRule>(), "rule_id,monster_id,level_id,affix_pool_ids");
    EXPECT_EQ(keys_of<ExcelBattleAbilitySetDescription>(),
              "ability_set_id,level,description,attribute");
    EXPECT_EQ(keys_of<ExcelBattleAffixEffectRule>(),
              "group_id,random_condition_id,id,attribute_type,effect");
    EXPECT_EQ(keys_of<BattleAffixEffectRuleEffect>(), "percentage,offset");
}

TEST(ExcelAffixRule, RowsWithEveryFieldReadInEveryForm) {
    expect_both_forms<ExcelAffixAbilitySetId>(R"({"affix_index_id": 1, "ability_set_id": 9001})",
                                              ExcelAffixAbilitySetId{1, 9001});
    expect_both_forms<ExcelAffixGearSetMapRule>(R"({"gear_set_type": 2, "equip_id": 7001})",
                                                ExcelAffixGearSetMapRule{2, 7001});
    expect_both_forms<ExcelAffixGearSetRule>(
        R"({"gear_set_type": 2, "level": 3, "text": "Set: +5", "unlock_level": 4})",
        ExcelAffixGearSetRule{2, 3, "Set: +5", 4});
    // Pool ids are signed, and -12 comes through unchanged.
    expect_both_forms<ExcelAffixLevelPoolRule>(
        R"({"rule_id": 1, "level_id": 2, "affix_pool_ids": [11, -12]})",
        ExcelAffixLevelPoolRule{1, 2, {11, -12}});
    expect_both_forms<ExcelAffixMonsterPoolRule>(
        R"({"rule_id": 3, "monster_id": 1001, "level_id": 2, "affix_pool_ids": [11, 12]})",
        ExcelAffixMonsterPoolRule{3, 1001, 2, {11, 12}});
    // Just one attribute is set, so the comparison also proves that the attributes left out of the
    // text stay unset.
    DBattleAttributeOffset attrs;
    attrs.gear_set_avoid_death = DBattleGearSetOffset{1, 2};
    expect_both_forms<ExcelBattleAbilitySetDescription>(
        R"({"ability_set_id": 9001, "level": 2, "description": "Cheats death once",
          "attribute": {"gear_set_avoid_death": [1, 2]}})",
        ExcelBattleAbilitySetDescription{9001, 2, "Cheats death once", attrs});
    // The group is given by name and the condition by number, where 3 must equal the named
    // constant. The offset 0.5 has an exact float value, so comparing rows for equality is
    // reliable.
    expect_both_forms<ExcelBattleAffixEffectRule>(
        R"({"group_id": "EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH", "random_condition_id": 3, "id": 5,
          "attribute_type": 1016, "effect": {"percentage": 25, "offset": 0.5}})",
        ExcelBattleAffixEffectRule{EnAffixCorruptionGroup::EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH,
                                   EnAffixCorruptionType::EN_AFFIX_CORRUPTION_TYPE_3, 5, 1016,
                                   BattleAffixEffectRuleEffect{25, 0.5f}});
}

TEST(ExcelAffixRule, FieldRules) {
    EXPECT_EQ(read_ok<ExcelAffixMonsterPoolRule>("[3, 1001, 2, [11, 12]]"),
              (ExcelAffixMonsterPoolRule{3, 1001, 2, {11, 12}}));
    EXPECT_EQ(read_error<ExcelAffixMonsterPoolRule>("[3, 1001, 2, [11, 12], 0]"),
              "trailing characters");
    // A list field takes neither a bare number nor null, and its elements are not converted from
    // text. Streaming the input tells which of the three failed.
    for (const char* bad : {R"({"affix_pool_ids": 11})", R"({"affix_pool_ids": null})",
                            R"({"affix_pool_ids": ["11"]})"}) {
        EXPECT_NE(read_error<ExcelAffixLevelPoolRule>(bad), "(read)") << bad;
    }
    EXPECT_TRUE(read_ok<ExcelAffixLevelPoolRule>("{}").affix_pool_ids.empty());

    EXPECT_EQ(read_ok<ExcelBattleAffixEffectRule>(R"({"group_id": 4})").group_id,
              EnAffixCorruptionGroup::EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH);
    // The same number means different things to the two enums: 4 is a named group above, but has
    // no name as a corruption type. It is still read and kept, so code that uses this field must
    // cope with unnamed values.
    const auto four =
        read_ok<ExcelBattleAffixEffectRule>(R"({"random_condition_id": 4})").random_condition_id;
    EXPECT_FALSE(four.is_named());
    EXPECT_EQ(four.number(), 4);
    // Names are looked up in the field's own enum, so a valid group name is an error here.
    EXPECT_EQ(read_error<ExcelBattleAffixEffectRule>(
                  R"({"random_condition_id": "EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH"})"),
              "unknown EnAffixCorruptionType `EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH`");
    EXPECT_FALSE(read_ok<ExcelBattleAffixEffectRule>(R"({"effect": null})").effect);
    // percentage is an integer and refuses 2.5, whereas offset is a float and accepts the whole
    // number 2.
    EXPECT_NE(read_error<ExcelBattleAffixEffectRule>(R"({"effect": {"percentage": 2.5}})"),
              "(read)");
    EXPECT_EQ(read_ok<BattleAffixEffectRuleEffect>(R"({"offset": 2})").offset, 2.0f);
    EXPECT_FALSE(read_ok<ExcelBattleAbilitySetDescription>(R"({"attribute": null})").attribute);
    EXPECT_FALSE(read_ok<ExcelBattleAbilitySetDescription>("{}").attribute);
    // Text fields do not convert numbers: 5 is refused rather than read as "5".
    EXPECT_NE(read_error<ExcelAffixGearSetRule>(R"({"text": 5})"), "(read)");
    EXPECT_NE(read_error<ExcelBattleAbilitySetDescription>(R"({"description": 5})"), "(read)");
}

}  // namespace
}  // namespace gs_sim
