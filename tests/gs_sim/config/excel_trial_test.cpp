#include "gs_sim/config/excel_trial.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelTrial, GradeWithEveryFieldReadsInBothForms) {
    ExcelImmaculateTrialGrade row;
    row.grade_id = 4;
    row.activity_rule_id = 1;
    row.reached_cond = DTrialLevelCond{DTrialLevelRange{1, 3}, std::nullopt};
    row.first_rewards = {DItemOffset{1, 1, 0}};
    row.random_reward_id = 9;
    row.icon = "grade4";
    row.str_desc = "Fourth grade";
    row.display_cond = DTrialDisplayerCond{2, 1};
    row.display_quantity = 3;
    row.show_items = {DItemOffset{2, 2, 0}};
    row.first_show_rewards = {DItemOffset{3, 3, 0}};
    expect_both_forms<ExcelImmaculateTrialGrade>(
        R"({"grade_id": 4, "activity_rule_id": 1, "reached_cond": {"win_range": [1, 3], "failed_range": null},
          "first_rewards": [[1, 1]], "random_reward_id": 9, "icon": "grade4", "str_desc": "Fourth grade",
          "display_cond": [2, 1], "display_quantity": 3, "show_items": [[2, 2]], "first_show_rewards": [[3, 3]]})",
        row);
    const auto only = read_ok<ExcelImmaculateTrialGrade>(R"({"grade_id": 4})");
    EXPECT_FALSE(only.reached_cond);
    EXPECT_FALSE(only.display_cond);
    const auto empty_cond =
        read_ok<ExcelImmaculateTrialGrade>(R"({"reached_cond": {}})").reached_cond;
    ASSERT_TRUE(empty_cond);
    EXPECT_FALSE(empty_cond->win_range);
    EXPECT_EQ(read_error<DTrialLevelRange>(R"({"min": 1})"),
              "unknown field `min`, expected `min_count` or `max_count`");
}

TEST(ExcelTrial, RuleAndRandomRewardRows) {
    ExcelImmaculateTrialRule rule;
    rule.activity_rule_id = 1;
    rule.activity_end_tips_time = 3600;
    rule.activity_end_match_time = 1800;
    rule.activity_end_lock_time = 600;
    rule.open_time = {10, 22};
    rule.win_count = 7;
    rule.failed_count = 3;
    rule.cost_itmes = {DItemOffset{100069, 100, 0}};
    rule.first_reward_mail_id = 11;
    rule.random_reward_mail_id = 12;
    rule.rank_id = 13;
    expect_both_forms<ExcelImmaculateTrialRule>(
        R"({"activity_rule_id": 1, "activity_end_tips_time": "3600", "activity_end_match_time": 1800,
          "activity_end_lock_time": "600", "open_time": [10, 22], "win_count": 7, "failed_count": 3,
          "cost_itmes": [[100069, 100]], "first_reward_mail_id": 11, "random_reward_mail_id": 12, "rank_id": 13})",
        rule);
    EXPECT_EQ(read_error<ExcelImmaculateTrialRule>(R"({"win_count": "7"})"),
              R"(invalid type: string "7", expected i32)");
    EXPECT_EQ(read_error<ExcelImmaculateTrialRule>(R"({"open_time": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_TRUE(read_error<ExcelImmaculateTrialRule>(R"({"cost_items": []})")
                    .starts_with("unknown field `cost_items`"));
    EXPECT_EQ(read_error<ExcelImmaculateTrialRule>(R"({"activity_end_lock_time": null})"),
              "invalid type: null, expected a int64 as string or number");

    expect_both_forms<ExcelImmaculateTrialRandomRewards>(
        R"({"random_reward_id": 9, "career_type_id": 3, "random_pool_id": 40})",
        ExcelImmaculateTrialRandomRewards{9, 3, 40});
}

}  // namespace
}  // namespace gs_sim
