/*
 * Checks how activity rows, and the small shared records nested in them, are read from JSON text.
 * The full-row tests build a value in memory and hand it to expect_both_forms with matching text;
 * the others feed short texts to read_ok for the value or to read_error for the message. Together
 * they pin down the reading rules: absent fields take defaults, arrays fill fields by position and
 * may stop early, and unknown or repeated keys are errors. The tests share no state, so they can
 * run in any order.
 */
#include "gs_sim/config/excel_activity.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelActivity, ActivityCenterWithEveryFieldReadsInBothForms) {
    ExcelActivityCenter row;
    row.id = 30;
    row.on = true;
    row.priority = 2;
    row.start_time = "2024-01-01";
    row.end_time = "2024-02-01";
    row.expired_time = "2024-02-08";
    row.daily_limit = 3;
    row.entitys = {DIntKV{1, 2}, DIntKV{3, 4}};
    row.name = "Winter";
    row.red_dot_refresh = 1;
    DConditionBasicLimit limit;
    limit.show_time = "s";
    limit.valid_time = {DConditionRuleRangeDatetime{"b", "e"}};
    row.common_condition = limit;
    row.expired_type = 2;
    row.type = EnActivityType::EN_ACTIVITY_CENTER_PASSPORT;
    row.manual_refresh_costs = {DIntKV{1001, 5}};
    row.rule_desc = "rules";
    row.main_pic = "main";
    row.minor_pics = {"a", "b"};
    row.description = "desc";
    row.popup_level = 4;
    row.reward_mail_template_id = 8;
    row.max_progress_quest_id = 9;
    row.client_custom_text = "custom";
    row.duration_days = 14;
    row.client_hidden = true;
    row.exp_item_type = 100300;
    row.exp_cost = DIntKV{1, 100};
    // Filled by position as pool_id 5, init_cnt 3, add_cnt 1, max_cnt 6. The four values differ,
    // so two members swapped in the struct would fail the comparison with the keyed text below.
    row.daily_quest_cfg = DActivityDailyQuestRefreshCfg{5, 3, 1, 6};
    row.activity_rule = 2;
    row.bind_levels = {10201};
    row.grade_max_exp = DActivityMaxExp{3, 500, 50};
    row.custom_period_days = 7;
    row.period = 1;
    row.seaon_id = 4;
    // The text mixes shapes on purpose of coverage: entitys holds one pair as an array and one as
    // an object with k and v, and both must give the same kind of DIntKV. The keys entitys and
    // seaon_id are the spellings the reader accepts, so correcting them here would make the read
    // fail.
    expect_both_forms<ExcelActivityCenter>(
        R"({"id": 30, "on": true, "priority": 2, "start_time": "2024-01-01", "end_time": "2024-02-01",
          "expired_time": "2024-02-08", "daily_limit": 3, "entitys": [[1, 2], {"k": 3, "v": 4}], "name": "Winter",
          "red_dot_refresh": 1, "common_condition": {"show_time": "s", "valid_time": [["b", "e"]]},
          "expired_type": 2, "type": "EN_ACTIVITY_CENTER_PASSPORT", "manual_refresh_costs": [[1001, 5]],
          "rule_desc": "rules", "main_pic": "main", "minor_pics": ["a", "b"], "description": "desc",
          "popup_level": 4, "reward_mail_template_id": 8, "max_progress_quest_id": 9,
          "client_custom_text": "custom", "duration_days": 14, "client_hidden": true, "exp_item_type": 100300,
          "exp_cost": [1, 100], "daily_quest_cfg": {"pool_id": 5, "init_cnt": 3, "add_cnt": 1, "max_cnt": 6},
          "activity_rule": 2, "bind_levels": [10201], "grade_max_exp": [3, 500, 50], "custom_period_days": 7,
          "period": 1, "seaon_id": 4})",
        row);
}

TEST(ExcelActivity, ActivityCenterDefaultsAndDataSpellings) {
    const auto empty = read_ok<ExcelActivityCenter>("{}");
    EXPECT_EQ(empty.type, EnActivityType::EN_ACTIVITY_CENTER_DEFAULT);
    EXPECT_FALSE(empty.common_condition);
    EXPECT_FALSE(empty.exp_cost);
    EXPECT_FALSE(empty.daily_quest_cfg);
    EXPECT_FALSE(empty.grade_max_exp);
    // Only the start of the message is compared, because the rest lists the accepted keys and
    // would change whenever a field is added.
    EXPECT_TRUE(read_error<ExcelActivityCenter>(R"({"season_id": 1})")
                    .starts_with("unknown field `season_id`"));
    // An enum given as a number is kept as that number, while an enum given as text must match a
    // known name.
    EXPECT_EQ(read_ok<ExcelActivityCenter>(R"({"type": 77})").type.number(), 77);
    EXPECT_EQ(read_error<ExcelActivityCenter>(R"({"type": "EN_ACTIVITY_CENTER_NONE"})"),
              "unknown EnActivityType `EN_ACTIVITY_CENTER_NONE`");
    // A list may be left out but may not be null. An optional record differs: null reads as
    // absent, and an empty object reads as present with default members.
    EXPECT_EQ(read_error<ExcelActivityCenter>(R"({"entitys": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_FALSE(read_ok<ExcelActivityCenter>(R"({"grade_max_exp": null})").grade_max_exp);
    EXPECT_EQ(read_ok<ExcelActivityCenter>(R"({"grade_max_exp": {}})").grade_max_exp,
              DActivityMaxExp{});
    // Since short arrays are accepted, an extra element shows only once every field has a value.
    // The default row in array form supplies that full length; its closing bracket is cut off and
    // ",0]" is appended, which relies on the bracket being the last character.
    const std::string long_array = excel_test::array_form<ExcelActivityCenter>("{}");
    EXPECT_EQ(read_error<ExcelActivityCenter>(long_array.substr(0, long_array.size() - 1) + ",0]"),
              "trailing characters");
}

TEST(ExcelActivity, ExperienceCapRecord) {
    EXPECT_EQ(read_ok<DActivityMaxExp>(R"({"level_id": 3, "max_exp": 500, "cycle_exp": 50})"),
              read_ok<DActivityMaxExp>("[3, 500, 50]"));
    // Members past the end of a short array stay at zero, so [7] sets level_id alone.
    EXPECT_EQ(read_ok<DActivityMaxExp>("[7]"), (DActivityMaxExp{7, 0, 0}));
    EXPECT_EQ(read_error<DActivityMaxExp>("[1, 2, 3, 4]"), "trailing characters");
    EXPECT_EQ(read_error<DActivityMaxExp>("[1, 2,]"), "trailing comma");
    // A repeated key is refused even when both values agree.
    EXPECT_EQ(read_error<DActivityMaxExp>(R"({"max_exp": 1, "max_exp": 1})"),
              "duplicate field `max_exp`");
    EXPECT_EQ(read_error<DActivityMaxExp>(R"({"maxExp": 1})"),
              "unknown field `maxExp`, expected one of `level_id`, `max_exp`, `cycle_exp`");
    EXPECT_EQ(read_error<DActivityMaxExp>(R"({"cycle_exp": null})"),
              "invalid type: null, expected i32");
    EXPECT_EQ(read_error<DActivityMaxExp>(R"({"cycle_exp": 1.5})"),
              "invalid type: floating point `1.5`, expected i32");
}

TEST(ExcelActivity, PassRewardsRandomRewardsAndPools) {
    ExcelActivityCenterPassprotsReards pass;
    pass.id = 1;
    pass.activity_id = 30;
    pass.level = 2;
    pass.exp_begin = 100;
    pass.exp_end = 200;
    pass.basic_rewards_id = 3;
    // The text gives this item as [1, 1], so the third member comes from the default 0; the high
    // reward spells out all three.
    pass.basic_rewards = {DItemOffset{1, 1, 0}};
    pass.high_rewards_id = 4;
    pass.high_rewards = {DItemOffset{2, 5, 3600}};
    expect_both_forms<ExcelActivityCenterPassprotsReards>(
        R"({"id": 1, "activity_id": 30, "level": 2, "exp_begin": 100, "exp_end": 200, "basic_rewards_id": 3,
          "basic_rewards": [[1, 1]], "high_rewards_id": 4, "high_rewards": [[2, 5, 3600]]})",
        pass);

    ExcelActivityCenterRandomRewards random;
    random.id = 1;
    random.activity_id = 30;
    random.career_type_id = 2;
    random.selected_max = 3;
    random.item_cnt_pool = {DIntKV{1, 2}};
    random.item_randoom_pool_id = 7;
    expect_both_forms<ExcelActivityCenterRandomRewards>(
        R"({"id": 1, "activity_id": 30, "career_type_id": 2, "selected_max": 3, "item_cnt_pool": [[1, 2]],
          "item_randoom_pool_id": 7})",
        random);
    // career_type_id is a plain integer rather than an enum field, so a name in text form is
    // refused.
    EXPECT_EQ(read_error<ExcelActivityCenterRandomRewards>(
                  R"({"career_type_id": "EN_ROLE_CAREER_FIGHTER"})"),
              R"(invalid type: string "EN_ROLE_CAREER_FIGHTER", expected i32)");

    // The second triple is written as {"c": 5}, which leaves the other two members at 0 and gives
    // {0, 0, 5}.
    expect_both_forms<ExcelActivityCenterRandomRewardsPool>(
        R"({"id": 7, "type": 1, "random_item": [[1, 2, 3], {"c": 5}]})",
        ExcelActivityCenterRandomRewardsPool{7, 1, {DIntTriple{1, 2, 3}, DIntTriple{0, 0, 5}}});
    EXPECT_EQ(read_ok<DActivityDailyQuestRefreshCfg>(R"({"max_cnt": 6})"),
              (DActivityDailyQuestRefreshCfg{0, 0, 0, 6}));
}

TEST(ExcelShared, PairTripleAndSeasonLimit) {
    EXPECT_EQ(read_ok<DIntKV>("[1]"), (DIntKV{1, 0}));
    EXPECT_EQ(read_error<DIntKV>("[1, 2, 3]"), "trailing characters");
    EXPECT_EQ(read_error<DIntKV>(R"({"k": 1, "k": 2})"), "duplicate field `k`");
    // The outer array is DLimitOption and its first element is the season, itself an array whose
    // first element is season_id. One bracket pair less would offer the number 12 where a record
    // is expected, the error checked below with 3.
    EXPECT_EQ(read_ok<DLimitOption>("[[12]]").season, DLimitOptionSeason{12});
    EXPECT_FALSE(read_ok<DLimitOption>("[null]").season);
    EXPECT_EQ(read_ok<DLimitOption>(R"({"season": {}})").season, DLimitOptionSeason{});
    EXPECT_EQ(read_error<DLimitOptionSeason>(R"({"season": 1})"),
              "unknown field `season`, expected `season_id`");
    EXPECT_EQ(read_error<DLimitOption>(R"({"season": 3})"),
              "invalid type: integer `3`, expected struct DLimitOptionSeason");
    // List elements are not optional: a null is refused instead of being skipped or turned into a
    // zero triple.
    EXPECT_EQ(read_error<ExcelActivityCenterRandomRewardsPool>(R"({"random_item": [null]})"),
              "invalid type: null, expected struct DIntTriple");
}

}  // namespace
}  // namespace gs_sim
