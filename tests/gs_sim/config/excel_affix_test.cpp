/*
 * Checks the affix rows, from nested templates and value ranges to the weights used when rolling,
 * and then three helper functions that work on rows already read. Key order comes first, since
 * nested records may also be written as arrays. The larger tests mix objects, arrays, enum names
 * and enum numbers in one text to show that the shapes can be combined at any depth used here. The
 * last test needs no JSON: it builds rows directly and checks which entry each helper picks or
 * what weight it reports.
 */
#include "gs_sim/config/excel_affix.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

using AffixType = EnBattleAffixType;
using Location = EnBattleAffixEffectiveLocation;

TEST(ExcelAffix, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelAffixCountRandomPool>(), "affix_count_pool_id,count,random_weight");
    EXPECT_EQ(keys_of<ExcelAffixLegendaryRule>(), "affix_alias_id,offset");
    EXPECT_EQ(keys_of<ExcelAffixPool>(), "affix_pool_id,attribute_weight");
    EXPECT_EQ(keys_of<ExcelAffixTemplate>(), "item_id,data,server_affix_score,affix_display");
    EXPECT_EQ(keys_of<ExcelAffixValueTemplate>(), "affix_value_id,attribute_type,data");
    // Adjacent string literals are joined without a gap, so "attribute_" followed by "classify,"
    // forms the single key attribute_classify.
    EXPECT_EQ(keys_of<ExcelBattleAttributeDescription>(),
              "attribute_type,name,display_order,display_percentage,role_display_order,attribute_"
              "classify,"
              "attribute_icon,major_attribute_rating,minor_attribute_rating");
    EXPECT_EQ(keys_of<DBattleAffixOffset>(),
              "affix_value_id,fixed_rule,random_rule,legendary_rule");
    EXPECT_EQ(keys_of<DBattleAffixFixedRule>(), "affix_type,location,attribute");
    EXPECT_EQ(keys_of<DBattleAffixRandomRule>(),
              "affix_type,affix_count_pool_id,location,pool_random,minor_affix_default_rule_text");
    EXPECT_EQ(keys_of<DBattleAffixRandomRulePool>(), "affix_pool_id,condition");
    EXPECT_EQ(keys_of<DBattleAffixRandomRulePoolCondition>(),
              "corruption_type,level_rule_id,monster_rule_id");
    EXPECT_EQ(keys_of<DBattleAffixLegendaryRule>(), "affix_alias_id,location");
    EXPECT_EQ(keys_of<DBattleAffixLegendaryOffset>(),
              "ability_set_id,min_value,max_value,display_order,role_display_order");
    EXPECT_EQ(keys_of<DBattleAffixAttributeValueOffset>(), "attribute_type,unit,affix_data");
    EXPECT_EQ(keys_of<DBattleAffixAttributeValue>(), "affix_type,rarity_range");
    EXPECT_EQ(keys_of<DBattleAffixAttributeOffset>(), "min_value,max_value");
    EXPECT_EQ(keys_of<DBattleAffixDisplayConfig>(),
              "display_attack_right_att_gear_level,display_defend_def_gear_level");
    EXPECT_EQ(keys_of<DBattleGearServerAffixScore>(), "attack_score,defend_score");
}

TEST(ExcelAffix, TemplateWithEveryFieldReadsInEveryForm) {
    DBattleAttributeOffset fixed_attrs;
    // The third member is fixed_value, set to 12.5 by key in the text below. The middle one is
    // optional and stays absent.
    fixed_attrs.attack_attack_bonus = DBattleAttributeValueOffset{0, std::nullopt, 12.5f};
    ExcelAffixTemplate row;
    row.item_id = 181050001;
    // Two pools are listed: the first has a condition, the second has none. That difference
    // decides which pool affix_random_rule_pool_ids picks, so the reader has to preserve it.
    row.data = DBattleAffixOffset{
        3,
        {DBattleAffixFixedRule{AffixType::EN_BATTLE_AFFIX_TYPE_BASIC,
                               Location::EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_HOLD,
                               fixed_attrs}},
        {DBattleAffixRandomRule{
            AffixType::EN_BATTLE_AFFIX_TYPE_MAJOR,
            7,
            Location::EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_EQUIP,
            {DBattleAffixRandomRulePool{
                 {11, 12},
                 DBattleAffixRandomRulePoolCondition{
                     EnAffixCorruptionGroup::EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH, 2, 3}},
             DBattleAffixRandomRulePool{{13}, std::nullopt}},
            "minor text"}},
        {DBattleAffixLegendaryRule{44, Location::from_number(9)}}};
    row.server_affix_score = DBattleGearServerAffixScore{10, -20};
    row.affix_display = DBattleAffixDisplayConfig{true, false};
    // In the random rule array, 7 is affix_count_pool_id and the 1 after it is location, which
    // must equal ROLE_EQUIP. The second pool, [[13], null], gives the ids {13} and no condition.
    // The legendary rule [44, 9] keeps location 9 as a number. The affix_display object names one
    // flag, so the other one stays false.
    expect_both_forms<ExcelAffixTemplate>(
        R"({"item_id": 181050001,
          "data": {"affix_value_id": 3,
                   "fixed_rule": [{"affix_type": 5, "location": "EN_BATTLE_AFFIX_EFFECTIVE_LOCATION_ROLE_HOLD",
                                   "attribute": {"attack_attack_bonus": {"fixed_value": 12.5}}}],
                   "random_rule": [["EN_BATTLE_AFFIX_TYPE_MAJOR", 7, 1,
                                    [{"affix_pool_id": [11, 12],
                                      "condition": ["EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH", 2, 3]},
                                     [[13], null]],
                                    "minor text"]],
                   "legendary_rule": [[44, 9]]},
          "server_affix_score": [10, -20], "affix_display": {"display_attack_right_att_gear_level": true}})",
        row);
    // Null is fine for the whole optional data record, but not for a list inside it. An empty
    // object makes data present with empty lists, which the arrow on the last check depends on,
    // since it must not be applied to an absent optional.
    EXPECT_FALSE(read_ok<ExcelAffixTemplate>(R"({"data": null})").data);
    EXPECT_NE(read_error<ExcelAffixTemplate>(R"({"data": {"fixed_rule": null}})"), "(read)");
    EXPECT_TRUE(read_ok<ExcelAffixTemplate>(R"({"data": {}})").data->fixed_rule.empty());
}

// The rarity keys are plain text: "x" is accepted just like "3" and "5". The JSON lists "5" before
// "3" and still equals the expected value, so the order in the data carries no meaning. An empty
// object for "x" gives the range 0 to 0.
TEST(ExcelAffix, ValueTemplateRarityRangesAreAMapByText) {
    ExcelAffixValueTemplate row;
    row.affix_value_id = 3;
    row.attribute_type = 1016;
    row.data = DBattleAffixAttributeValueOffset{
        1016,
        0.5f,
        {DBattleAffixAttributeValue{
            AffixType::EN_BATTLE_AFFIX_TYPE_MAJOR,
            {{"3", {1.5f, 4.0f}}, {"5", {2.0f, 8.0f}}, {"x", {0.0f, 0.0f}}}}}};
    expect_both_forms<ExcelAffixValueTemplate>(
        R"({"affix_value_id": 3, "attribute_type": 1016,
          "data": [1016, 0.5, [[10, {"5": [2, 8], "3": {"min_value": 1.5, "max_value": 4}, "x": {}}]]]})",
        row);
    // Map keys follow a different rule from record fields: a repeated key is not an error and the
    // later value wins, so "3" ends up as 5 to 6.
    const auto twice =
        read_ok<DBattleAffixAttributeValue>(R"({"rarity_range": {"3": [1, 2], "3": [5, 6]}})");
    EXPECT_EQ(twice.rarity_range, (DBattleAffixRarityRanges{{"3", {5.0f, 6.0f}}}));
    // Records can be written as arrays, but a map cannot.
    EXPECT_EQ(read_error<DBattleAffixAttributeValue>(R"({"rarity_range": [[1, 2]]})"),
              "invalid type: sequence, expected a map");
    EXPECT_NE(read_error<DBattleAffixAttributeValue>(R"({"rarity_range": null})"), "(read)");
    EXPECT_NE(read_error<DBattleAffixAttributeValue>(R"({"rarity_range": {"3": [1, 2, 3]}})"),
              "(read)");
}

TEST(ExcelAffix, RowsAndFieldRules) {
    expect_both_forms<ExcelAffixCountRandomPool>(
        R"({"affix_count_pool_id": 7, "count": 2, "random_weight": "25"})",
        ExcelAffixCountRandomPool{7, 2, 25});
    EXPECT_EQ(read_ok<ExcelAffixCountRandomPool>("[7, 2]"), (ExcelAffixCountRandomPool{7, 2, 0}));
    struct Case {
        const char* text;
        bool reads;
    };
    // The weight is accepted as an integer or as integer text with an optional plus sign. Spaces
    // are not trimmed, empty text is not taken as 0, and 25.0 is refused although its value is
    // whole.
    const Case weights[] = {{"[0, 0, 25]", true},       {R"([0, 0, "25"])", true},
                            {R"([0, 0, "+25"])", true}, {R"([0, 0, " 25"])", false},
                            {R"([0, 0, ""])", false},   {R"([0, 0, "2.5"])", false},
                            {"[0, 0, 25.0]", false}};
    for (const Case& c : weights) {
        // read_error gives "(read)" on success, so comparing with it turns each result into a flag
        // that can be matched against the table.
        EXPECT_EQ(read_error<ExcelAffixCountRandomPool>(c.text) == "(read)", c.reads) << c.text;
    }

    EXPECT_EQ(read_ok<DBattleAffixFixedRule>(R"({"affix_type": 10})").affix_type,
              read_ok<DBattleAffixFixedRule>(R"({"affix_type": "EN_BATTLE_AFFIX_TYPE_MAJOR"})")
                  .affix_type);
    // Affix type 7 is kept as given, with no need for a matching name.
    EXPECT_EQ(read_ok<DBattleAffixFixedRule>(R"({"affix_type": 7})").affix_type,
              AffixType::from_number(7));
    EXPECT_EQ(read_error<DBattleAffixFixedRule>(R"({"affix_type": "MAJOR"})"),
              "unknown EnBattleAffixType `MAJOR`");
    // corruption_type takes names from the group enum, not the corruption type enum, and this one
    // has the number 4.
    EXPECT_EQ(read_ok<DBattleAffixRandomRulePoolCondition>(
                  R"({"corruption_type": "EN_AFFIX_CORRUPTION_GROUP_EPIC_BOTH"})")
                  .corruption_type.number(),
              4);
    // min_value exists in two records with different types: attribute ranges hold floats, while
    // legendary offsets hold integers and refuse 1.5.
    EXPECT_EQ(read_ok<DBattleAffixAttributeOffset>(R"({"min_value": 1.5})").min_value, 1.5f);
    EXPECT_NE(read_error<DBattleAffixLegendaryOffset>(R"({"min_value": 1.5})"), "(read)");
    EXPECT_NE(read_error<DBattleAffixRandomRulePool>(R"({"affix_pool_id": 11})"), "(read)");

    // The offset array follows its key order: ability set 9001, minimum 1, maximum 3, display
    // order 2 and role display order 1.
    expect_both_forms<ExcelAffixLegendaryRule>(
        R"({"affix_alias_id": 44, "offset": [9001, 1, 3, 2, 1]})",
        ExcelAffixLegendaryRule{44, DBattleAffixLegendaryOffset{9001, 1, 3, 2, 1}});
    // A pool reuses the attribute record to hold weights, in its first member. The text gives it
    // as ["30"], so this member also accepts digits as text.
    DBattleAttributeOffset pool_attrs;
    pool_attrs.attack_critical_rate = DBattleAttributeValueOffset{30, std::nullopt, 0.0f};
    expect_both_forms<ExcelAffixPool>(
        R"({"affix_pool_id": 11, "attribute_weight": {"attack_critical_rate": ["30"]}})",
        ExcelAffixPool{11, pool_attrs});
    expect_both_forms<ExcelBattleAttributeDescription>(
        R"({"attribute_type": 1016, "name": "affix_attack_critical_rate", "display_order": 3,
          "display_percentage": true, "role_display_order": 4, "attribute_classify": 2,
          "attribute_icon": "/Game/UI/Crit", "major_attribute_rating": 5, "minor_attribute_rating": 6})",
        ExcelBattleAttributeDescription{1016, "affix_attack_critical_rate", 3, true, 4, 2,
                                        "/Game/UI/Crit", 5, 6});
    // The row has nine keys and the array ten values, so the last 0 is one too many.
    EXPECT_EQ(
        read_error<ExcelBattleAttributeDescription>(R"([1, "", 0, false, 0, 0, "", 0, 0, 0])"),
        "trailing characters");
}

// A weight of zero or below counts as 0, so -5 cannot lower a total when weights are summed.
// Positive weights pass through unchanged.
TEST(ExcelAffix, RollHelpers) {
    EXPECT_EQ(affix_count_weight({1, 2, 0}), 0);
    EXPECT_EQ(affix_count_weight({1, 2, -5}), 0);
    EXPECT_EQ(affix_count_weight({1, 2, 25}), 25);

    DBattleAffixRandomRule rule;
    EXPECT_EQ(affix_random_rule_pool_ids(rule), nullptr);
    // The first entry has a condition, and even a default one is enough for it to be passed over.
    // The next entry has none and supplies {2, 3}; {4} also has none but comes later. With no
    // entries the helper returns null, which is why the pointer is asserted before it is
    // dereferenced.
    rule.pool_random = {
        {{1}, DBattleAffixRandomRulePoolCondition{}}, {{2, 3}, std::nullopt}, {{4}, std::nullopt}};
    ASSERT_NE(affix_random_rule_pool_ids(rule), nullptr);
    EXPECT_EQ(*affix_random_rule_pool_ids(rule), (std::vector<std::int32_t>{2, 3}));

    // Both rows share alias 44, and the first is returned even though it has no offset, so callers
    // must be ready for an absent one. The check compares addresses: the result points into the
    // vector passed in and is valid only as long as that vector's elements stay in place.
    const std::vector<ExcelAffixLegendaryRule> legendary = {{44, std::nullopt},
                                                            {44, DBattleAffixLegendaryOffset{}}};
    EXPECT_EQ(excel_affix_legendary_rule_find(legendary, 44), &legendary[0]);
}

}  // namespace
}  // namespace gs_sim
