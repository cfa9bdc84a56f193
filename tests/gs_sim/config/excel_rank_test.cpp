#include "gs_sim/config/excel_rank.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/config/excel_tier.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelRank, RuleWithFullContentReadsInBothForms) {
    DRankPeriodRewardPoolIndex daily;
    daily.rank_reward_pool_id = 30;
    daily.reward_type = EnRankPeriodRewardType::EN_RANK_PREWARD_TYPE_BY_SCORE;
    daily.interval_days = 1;
    daily.lock_first_days = 2;
    daily.lock_last_days = 3;
    daily.save_history = true;
    daily.local_mode_season_settlement_set_score = 1200;
    DRankRuleContent content;
    content.sub_rank_type = 4294967295u;
    content.sub_rank_instance_id = 2;
    content.shared_zone_id = 3;
    content.name = "Arena";
    content.description = "Weekly board";
    content.valid_time = DConditionRuleRangeDatetime{"2024-01-01 00:00:00", "2024-03-01 00:00:00"};
    content.bind_level = DRankRuleBindLevel{2, 10201};
    content.settlement_type = EnRankSettlementType::EN_RANK_SETTLEMENT_TYPE_ABC_BOARD_CLEAR;
    content.settlement_time_offset = "+8h";
    content.lock_type = EnRankLockType::EN_RANK_LOCK_TYPE_CUSTOM;
    content.lock_time = DConditionRuleRangeTime{"23:00", "23:59"};
    content.activity_id = 17;
    content.sort_type = EnRankSortType::EN_RANK_SORT_TYPE_EQUAL_SCORE;
    content.daily_settlement = daily;
    ExcelRankRule row;
    row.rank_type = 2;
    row.rank_instance_id = 5;
    row.content = content;
    row.ban_id = -1;
    row.is_role_rank = true;
    row.rank_show_type = 3;
    expect_both_forms<ExcelRankRule>(
        R"({"rank_type": 2, "rank_instance_id": 5, "ban_id": -1, "is_role_rank": true, "rank_show_type": 3,
          "content": {"sub_rank_type": 4294967295, "sub_rank_instance_id": 2, "shared_zone_id": 3,
            "name": "Arena", "description": "Weekly board",
            "valid_time": {"begin_time": "2024-01-01 00:00:00", "end_time": "2024-03-01 00:00:00"},
            "bind_level": [2, 10201], "settlement_type": "EN_RANK_SETTLEMENT_TYPE_ABC_BOARD_CLEAR",
            "settlement_time_offset": "+8h", "lock_type": 2, "lock_time": ["23:00", "23:59"],
            "activity_id": 17, "sort_type": "EN_RANK_SORT_TYPE_EQUAL_SCORE",
            "daily_settlement": [30, "EN_RANK_PREWARD_TYPE_BY_SCORE", 1, 2, 3, true, 1200],
            "custom_settlement": null}})",
        row);
}

TEST(ExcelRank, EmptyContentIsPresentAndUnsignedFieldsRefuseNegatives) {
    const auto only = read_ok<ExcelRankRule>(R"({"rank_type": 2})");
    EXPECT_EQ(only.rank_type, 2u);
    EXPECT_FALSE(only.content);
    const auto empty = read_ok<ExcelRankRule>(R"({"content": {}})");
    ASSERT_TRUE(empty.content);
    EXPECT_EQ(empty.content->sort_type, EnRankSortType::EN_RANK_SORT_TYPE_DEFULT);
    EXPECT_FALSE(empty.content->valid_time);
    EXPECT_EQ(read_error<ExcelRankRule>(R"({"rank_type": 4294967296})"),
              "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(read_error<ExcelRankRule>(R"({"rank_type": -1})"),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_ok<DRankRuleContent>(R"({"sort_type": -3})").sort_type.number(), -3);
    EXPECT_EQ(read_error<DRankRuleContent>(R"({"sort_type": "EN_RANK_SORT_TYPE_DEFAULT"})"),
              "unknown EnRankSortType `EN_RANK_SORT_TYPE_DEFAULT`");
    EXPECT_EQ(read_error<DRankRuleContent>(R"({"lock_time": 3})"),
              "invalid type: integer `3`, expected struct DConditionRuleRangeTime");
    EXPECT_EQ(read_error<DRankRuleContent>(R"({"bind_level": {"level": 1}})"),
              "unknown field `level`, expected `level_type` or `level_id`");
}

TEST(ExcelRank, RewardPoolReportSettingAndSeasonRows) {
    DRankPeriodRewardPoolContent content;
    content.reward = {DItemOffset{100069, 500, 0}};
    content.mail_template_id = 8;
    content.rank_name = "Gold";
    content.rank_description = "Top ten";
    content.elo_k = 32;
    content.elo_rating_point = 1500;
    content.score_change_type = ENRankScoreSettleType::EN_RANK_SCORE_SETTLE_RECENT_BATTLE_COUNT;
    content.score_change_param = 5;
    ExcelRankPeriodRewardPool pool;
    pool.rank_reward_pool_id = 7;
    pool.rank_or_score = 30;
    pool.content = content;
    pool.show_items = {DItemOffset{1, 1, 0}, DItemOffset{2, 2, 0}};
    expect_both_forms<ExcelRankPeriodRewardPool>(
        R"({"rank_reward_pool_id": 7, "rank_or_score": 30,
          "content": {"reward": [[100069, 500]], "mail_template_id": 8, "rank_name": "Gold",
                      "rank_description": "Top ten", "elo_k": 32, "elo_rating_point": 1500,
                      "score_change_type": 3, "score_change_param": 5},
          "show_items": [[1, 1], [2, 2]]})",
        pool);
    const auto short_pool = read_ok<ExcelRankPeriodRewardPool>("[7, 30, null, []]");
    EXPECT_EQ(short_pool.rank_or_score, 30u);
    EXPECT_FALSE(short_pool.content);
    EXPECT_EQ(read_error<ExcelRankPeriodRewardPool>("[7, 30, null, [], 1]"), "trailing characters");
    EXPECT_EQ(read_error<DRankPeriodRewardPoolContent>(R"({"elo_k": 1.5})"),
              "invalid type: floating point `1.5`, expected i32");
    EXPECT_EQ(read_error<DRankPeriodRewardPoolContent>(R"({"score_change_type": "NONE"})"),
              "unknown ENRankScoreSettleType `NONE`");

    ExcelRankReportSetting report;
    report.rank_type = 1;
    report.rank_instance_id = 2;
    report.type_id = 3;
    report.level_ids = {4, 5};
    expect_both_forms<ExcelRankReportSetting>(
        R"({"rank_type": 1, "rank_instance_id": 2, "type_id": 3,
                                                "level_ids": [4, 5]})",
        report);
    EXPECT_EQ(read_ok<ExcelRankReportSetting>("[1, 2, 3, [4, 5]]"), report);

    ExcelSeasonRule season;
    season.season_id = 3;
    season.season_begin_time = "b";
    season.preseason_begin_time = "p";
    season.season_end_time = "e";
    season.craft_group_id = 4;
    season.merchant_market_id = 101;
    season.mall_market_id = 102;
    season.special_market_id = 103;
    season.trade_market_id = {5};
    season.logic_mail_major_type = 6;
    expect_both_forms<ExcelSeasonRule>(
        R"({"season_id": 3, "season_begin_time": "b", "preseason_begin_time": "p", "season_end_time": "e",
          "craft_group_id": 4, "merchant_market_id": 101, "mall_market_id": 102, "special_market_id": 103,
          "trade_market_id": [5], "logic_mail_major_type": 6})",
        season);
    EXPECT_EQ(read_error<ExcelSeasonRule>(R"({"trade_market_id": 5})"),
              "invalid type: integer `5`, expected a sequence");
    EXPECT_EQ(read_error<ExcelSeasonRule>(R"({"merchant_market_id": [5]})"),
              "invalid type: sequence, expected i32");
}

TEST(ExcelTiers, TierRowsReadEveryField) {
    ExcelTiers tier;
    tier.tiers_id = 5;
    tier.major_tiers_id = 1;
    tier.next_tiers_score = 100;
    tier.demotion_protection = 3;
    tier.score_id = 9;
    tier.season_id = 2;
    tier.next_tiers_id = 6;
    tier.need_require_levels = {10, 20};
    tier.tiers_name = "Bronze";
    tier.tiers_icon = "icon";
    tier.tiers_bp = "bp";
    tier.tiers_color = "#aa7744";
    tier.tiers_rarity = 3;
    expect_both_forms<ExcelTiers>(
        R"({"tiers_id": 5, "major_tiers_id": 1, "next_tiers_score": 100, "demotion_protection": 3, "score_id": 9,
          "season_id": 2, "next_tiers_id": 6, "need_require_levels": [10, 20], "tiers_name": "Bronze",
          "tiers_icon": "icon", "tiers_bp": "bp", "tiers_color": "#aa7744", "tiers_rarity": 3})",
        tier);
    EXPECT_EQ(read_error<ExcelTiers>(R"({"need_require_levels": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<ExcelTiers>(R"({"tiers_rarity": "EN_ITEM_RARITY_EPIC"})"),
              R"(invalid type: string "EN_ITEM_RARITY_EPIC", expected i32)");

    EXPECT_EQ(read_ok<ExcelTiersKillPlyaerRule>("[2, 15]"), (ExcelTiersKillPlyaerRule{2, 15}));
    EXPECT_EQ(read_ok<ExcelTiersKillPlyaerRule>("[2]"), (ExcelTiersKillPlyaerRule{2, 0}));
    EXPECT_EQ(read_error<ExcelTiersKillPlyaerRule>("[2, 15, 3]"), "trailing characters");
    EXPECT_EQ(read_ok<ExcelTiersKillPlyaerRule>(R"({"score": -20})").score, -20);
    EXPECT_EQ(read_error<ExcelTiersKillPlyaerRule>(R"({"score": 2147483648})"),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(read_error<ExcelTiersKillPlyaerRule>(R"({"Score": 1})"),
              "unknown field `Score`, expected `tiers_diff` or `score`");
    EXPECT_EQ(read_ok<ExcelTiersShowGroup>(R"({"name": "A", "group_id": 2, "type_id": 1})"),
              (ExcelTiersShowGroup{1, "A", 2}));
}

}  // namespace
}  // namespace gs_sim
