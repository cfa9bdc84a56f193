/*
 * Checks the reading of competition level rows and of the starsilver force tables. Levels combine
 * optional records, lists and enums, so their tests separate absent, null and empty values. The
 * starsilver tests concentrate on 64-bit amounts, which may be written as numbers or as text,
 * unlike the ordinary 32-bit fields beside them. Complete rows go through expect_both_forms, and
 * single rules are checked with read_ok or read_error.
 */
#include "gs_sim/config/excel_competition.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/config/excel_starsilver.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelCompetition, LevelWithEveryFieldReadsInBothForms) {
    ExcelCompetitionLevel row;
    row.competition_level_id = 3;
    row.season_id = 7;
    row.time_limit = DCompetitionSeasonTime{"s", "b", "e", 10, 20};
    // The members are set by name here but written as the array [1, 2, 3, 4, 5, 6, [[5, 2]]] in
    // the text. Each number differs from its neighbours, so a changed field order would be
    // noticed.
    DCompetitionSeasonDetail detail;
    detail.match_making_pool_id = 1;
    detail.condition_id = 2;
    detail.competition_rule_id = 3;
    detail.competition_ranking_id = 4;
    detail.judge_rule_id = 5;
    detail.competition_reward_id = 6;
    detail.competition_costs = {DCompetitionCost{5, 2}};
    row.detail = detail;
    row.level_type = 2;
    row.module_id = 9;
    row.is_only_active_open = true;
    // The text gives this enum as the number 2, while pvp_mode is given by name.
    row.settle_interface_type = DSettleInterFaceType::EN_SETTLE_INTERFACE_TYPE_PVP;
    row.battle_affix_score_require = 300;
    row.on_product_env = true;
    row.is_allow_starsilver_force = true;
    row.pvp_mode = DStatisticsPVPMode::EN_STATISTICS_PVP_MODE_BO7;
    row.matching_statistics_ids = {1, 2};
    // The rarity list mixes a name and the number 12 in the text, so every element is read by the
    // enum rule on its own.
    row.battle_gear_rarity_require = DExcelCompetitionLevelGearRarityRequire{
        {EnItemRarity::EN_ITEM_RARITY_EPIC, EnItemRarity::from_number(12)}};
    row.is_allow_challenge_model = true;
    expect_both_forms<ExcelCompetitionLevel>(
        R"({"competition_level_id": 3, "season_id": 7,
          "time_limit": {"show_time": "s", "begin_time": "b", "end_time": "e", "freeze_begin_time": 10,
                         "freeze_end_time": 20},
          "detail": [1, 2, 3, 4, 5, 6, [[5, 2]]], "level_type": 2, "module_id": 9, "is_only_active_open": true,
          "settle_interface_type": 2, "battle_affix_score_require": 300, "on_product_env": true,
          "is_allow_starsilver_force": true, "pvp_mode": "EN_STATISTICS_PVP_MODE_BO7",
          "matching_statistics_ids": [1, 2], "battle_gear_rarity_require": {"rarity": ["EN_ITEM_RARITY_EPIC", 12]},
          "is_allow_challenge_model": true})",
        row);
}

TEST(ExcelCompetition, OptionalPartsAndListsAreDistinct) {
    const auto only = read_ok<ExcelCompetitionLevel>(R"({"competition_level_id": 3})");
    EXPECT_FALSE(only.time_limit);
    EXPECT_FALSE(only.detail);
    EXPECT_FALSE(only.battle_gear_rarity_require);
    EXPECT_EQ(only.pvp_mode, DStatisticsPVPMode::EN_STATISTICS_PVP_MODE_NONE);
    // An empty object still makes time_limit present, with default members. Code that tests for
    // presence therefore sees a limit here but not in the row above, where the key is left out.
    EXPECT_TRUE(read_ok<ExcelCompetitionLevel>(R"({"time_limit": {}})").time_limit.has_value());
    EXPECT_EQ(read_ok<ExcelCompetitionLevel>("[3, 7]").season_id, 7);
    EXPECT_EQ(read_error<DCompetitionCost>("[5, 2, 1]"), "trailing characters");
    // The list inside the record refuses null, whereas null for the whole record reads as no
    // requirement.
    EXPECT_EQ(read_error<DExcelCompetitionLevelGearRarityRequire>(R"({"rarity": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_FALSE(read_ok<ExcelCompetitionLevel>(R"({"battle_gear_rarity_require": null})")
                     .battle_gear_rarity_require);
    // Plain 32-bit fields do not accept digits as text, and a number with a decimal point is
    // refused even when it is whole, as 7.0 is.
    EXPECT_EQ(read_error<ExcelCompetitionLevel>(R"({"season_id": "7"})"),
              R"(invalid type: string "7", expected i32)");
    EXPECT_EQ(read_error<ExcelCompetitionLevel>(R"({"season_id": 7.0})"),
              "invalid type: floating point `7.0`, expected i32");
    EXPECT_EQ(read_error<DCompetitionCost>(R"({"item": 1})"),
              "unknown field `item`, expected `item_id` or `count`");
}

TEST(ExcelStarsilver, ForceRowsReadEveryFieldAndAmountsAcceptText) {
    expect_both_forms<ExcelStarsilverForceItem>(
        R"({"id": 1, "unlock_level": 5, "tab_id": 2, "description": "d", "wearing_count_limit": 3})",
        ExcelStarsilverForceItem{1, 5, 2, "d", 3});
    // exp is one of the amounts that may be text, and a leading plus sign is allowed: "+120" reads
    // as 120.
    expect_both_forms<ExcelStarsilverForcePrestige>(
        R"({"level": 2, "exp": "+120", "name": "n", "description": "d"})",
        ExcelStarsilverForcePrestige{2, 120, "n", "d"});
    // This is the largest signed 64-bit value. It must arrive exactly; passing it through a double
    // would round it to 9223372036854775808, which no longer fits.
    expect_both_forms<ExcelStarsilverForceSettlementFactor>(
        R"({"damage": "9223372036854775807", "currency_active_coefficient": 1, "exp_bottle_active_coefficient": 2,
          "affix_active_coefficient": 3, "potion_active_coefficient": 4, "heirloom_item_coefficient": 5})",
        ExcelStarsilverForceSettlementFactor{9223372036854775807, 1, 2, 3, 4, 5});
    EXPECT_EQ(read_ok<ExcelStarsilverForceSettlement>(R"(["100", "5"])"),
              (ExcelStarsilverForceSettlement{100, 5}));
    EXPECT_EQ(read_ok<ExcelStarsilverForceSettlement>(R"([100])"),
              (ExcelStarsilverForceSettlement{100, 0}));
    EXPECT_EQ(read_ok<ExcelStarsilverForcePrestige>(R"({"exp": "-5"})").exp, -5);
    // Text amounts are not trimmed, so the leading space counts as an invalid digit.
    EXPECT_EQ(read_error<ExcelStarsilverForceSettlement>(R"({"damage": " 12"})"),
              "invalid digit found in string");
    // One above the maximum is reported as too large, in number form and in text form alike,
    // instead of wrapping to a negative amount.
    EXPECT_EQ(read_error<ExcelStarsilverForceSettlement>(R"({"damage": 9223372036854775808})"),
              "number too large to fit in target type");
    EXPECT_EQ(read_error<ExcelStarsilverForceSettlement>(R"({"damage": "9223372036854775808"})"),
              "number too large to fit in target type");
    // A decimal point rules out an amount as well, and the message names both accepted forms.
    EXPECT_EQ(read_error<ExcelStarsilverForceSettlement>(R"({"damage": 3.0})"),
              "invalid type: floating point `3.0`, expected a int64 as string or number");
    // Taking text is a property of the amount fields, not of the table: unlock_level is an
    // ordinary integer and refuses "3".
    EXPECT_EQ(read_error<ExcelStarsilverForceItem>(R"({"unlock_level": "3"})"),
              R"(invalid type: string "3", expected i32)");
    EXPECT_TRUE(read_error<ExcelStarsilverForceItem>(R"({"count": 1})")
                    .starts_with("unknown field `count`, expected one"));
    EXPECT_EQ(read_error<ExcelStarsilverForceSettlement>(R"({"dmg": 1})"),
              "unknown field `dmg`, expected `damage` or `exp`");
}

}  // namespace
}  // namespace gs_sim
