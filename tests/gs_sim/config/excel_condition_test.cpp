/*
 * Checks the reading of condition rules, such as channel, platform, level, time and version
 * limits, and of the module unlock rows that reuse the time ranges. Reading stores what the data
 * says and does not judge it: reversed ranges and text that is no date are accepted, while wrong
 * types, unknown keys and integers out of range are errors. No condition is evaluated here; code
 * that applies one has to handle odd values itself.
 */
#include "gs_sim/config/excel_condition.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/config/excel_unlock.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelCondition, BasicLimitWithEveryRuleFieldReadsInBothForms) {
    DConditionRule rule;
    // The repeated 2 has to survive, because the values form a list and not a set.
    rule.login_channel = DConditionRuleMultipleUInt{{1, 2, 2}};
    // This is the largest unsigned 32-bit value, which a signed field could not hold.
    rule.system_platform = DConditionRuleMultipleUInt{{4294967295u}};
    // The left bound is above the right one and is kept that way: reading neither swaps the bounds
    // nor reports an error.
    rule.player_level = DConditionRuleRangeInt{5, 1};
    rule.team_member_count = DConditionRuleRangeInt{1, 3};
    // Date bounds are stored as text without being parsed, so a malformed date is not noticed at
    // this stage.
    rule.register_time = DConditionRuleRangeDatetime{"not a date", ""};
    rule.client_version = DConditionRuleRangeVersion{"1.0.0", "2.0.0"};
    rule.role_current_max_level = DConditionRuleRangeInt{10, 20};
    rule.role_history_max_level = DConditionRuleRangeInt{-1, 0};
    rule.aduit_limit = DConditionRulInt{3};
    DConditionBasicLimit limit;
    limit.show_time = "2024-01-01 00:00:00";
    limit.valid_time = {DConditionRuleRangeDatetime{"b", "e"}};
    // The second rule comes from an array of nine nulls, one for each field of the rule. It must
    // equal a default rule, so null and absent mean the same for these optional parts.
    limit.rule = {rule, DConditionRule{}};
    expect_both_forms<DConditionBasicLimit>(
        R"({"show_time": "2024-01-01 00:00:00", "valid_time": [{"begin_time": "b", "end_time": "e"}],
          "rule": [{"login_channel": {"values": [1, 2, 2]}, "system_platform": [[4294967295]],
                    "player_level": {"left": 5, "right": 1}, "team_member_count": [1, 3],
                    "register_time": ["not a date", ""], "client_version": ["1.0.0", "2.0.0"],
                    "role_current_max_level": [10, 20], "role_history_max_level": [-1, 0],
                    "aduit_limit": {"values": 3}},
                   [null, null, null, null, null, null, null, null, null]]})",
        limit);
}

TEST(ExcelCondition, RuleValueShapes) {
    EXPECT_EQ(read_ok<DConditionRule>(R"({"player_level": null, "aduit_limit": {"values": 3}})")
                  .aduit_limit,
              DConditionRulInt{3});
    // The accepted key is aduit_limit. The usual spelling is treated as an unknown field and is
    // not quietly ignored.
    EXPECT_TRUE(read_error<DConditionRule>(R"({"audit_limit": {}})")
                    .starts_with("unknown field `audit_limit`"));
    // The key values means a single integer in this record but a list in
    // DConditionRuleMultipleUInt, so [7] is refused here.
    EXPECT_EQ(read_error<DConditionRulInt>(R"({"values": [7]})"),
              "invalid type: sequence, expected i32");
    // 2147483648 is one above the signed 32-bit maximum. Like -1 for an unsigned field, it is
    // reported as an invalid value rather than an invalid type, since it is an integer outside the
    // range.
    EXPECT_EQ(read_error<DConditionRulInt>(R"({"values": 2147483648})"),
              "invalid value: integer `2147483648`, expected i32");
    EXPECT_EQ(read_error<DConditionRuleMultipleUInt>(R"({"values": [-1]})"),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_error<DConditionRuleRangeInt>(R"({"min": 1})"),
              "unknown field `min`, expected `left` or `right`");
    EXPECT_EQ(read_ok<DConditionRuleRangeTime>(R"(["05:00"])"),
              (DConditionRuleRangeTime{"05:00", ""}));
    EXPECT_EQ(read_error<DConditionRuleRangeTime>(R"(["a", "b", "c"])"), "trailing characters");
    EXPECT_EQ(read_error<DConditionBasicLimit>(R"({"show_time": "a", "show_time": "b"})"),
              "duplicate field `show_time`");
    EXPECT_EQ(read_error<DConditionBasicLimit>(R"({"rule": null})"),
              "invalid type: null, expected a sequence");
    // An element that is itself a record must be an object or an array; a lone date text is not
    // taken as its begin_time.
    EXPECT_EQ(read_error<DConditionBasicLimit>(R"({"valid_time": ["x"]})"),
              R"(invalid type: string "x", expected struct DConditionRuleRangeDatetime)");
}

TEST(ExcelCondition, VersionRange) {
    EXPECT_EQ(read_ok<DConditionRuleRangeVersion>(R"(["1.0", "1.9"])"),
              (DConditionRuleRangeVersion{"1.0", "1.9"}));
    // An empty array is valid and leaves both bounds at their defaults.
    EXPECT_EQ(read_ok<DConditionRuleRangeVersion>("[]"), DConditionRuleRangeVersion{});
    EXPECT_EQ(read_error<DConditionRuleRangeVersion>(R"({"start": ""})"),
              "unknown field `start`, expected `begin` or `end`");
    // Versions are text, so a bare number is refused, not converted.
    EXPECT_EQ(read_error<DConditionRuleRangeVersion>(R"({"begin": 1})"),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(read_error<DConditionRuleRangeVersion>(R"(["a", "b", "c"])"), "trailing characters");
}

TEST(ExcelUnlock, ModuleUnlockRowsReadEveryField) {
    ExcelModuleUnlockType row;
    row.module_id = 5;
    // module_name is an enum despite its name, and the text gives it as the number 3.
    row.module_name = EnUnlockModuleID::from_number(3);
    row.global_forbid = true;
    row.unlock_date = "2024-01-01";
    // A row can hold several daily windows. The first is written as an object and the second as an
    // array, in the same list.
    row.daily_range_times = {DConditionRuleRangeTime{"08:00", "12:00"},
                             DConditionRuleRangeTime{"18:00", "23:00"}};
    row.date_range_times = {DConditionRuleRangeDatetime{"b", "e"}};
    row.unlock_condition = {DFunctionUnlockCondition{10, 1, DFunctionUnlockConditionPairInt{3, 7}}};
    row.ban_tip = "banned";
    row.forbid_tip = "forbidden";
    row.lock_tip = "locked";
    row.ban_mail = 1;
    row.permanently_ban_mail = 2;
    row.custom_ban_mail = 3;
    row.permanently_custom_ban_mail = 4;
    expect_both_forms<ExcelModuleUnlockType>(
        R"({"module_id": 5, "module_name": 3, "global_forbid": true, "unlock_date": "2024-01-01",
          "daily_range_times": [{"begin_time": "08:00", "end_time": "12:00"}, ["18:00", "23:00"]],
          "date_range_times": [["b", "e"]], "unlock_condition": [[10, 1, [3, 7]]], "ban_tip": "banned",
          "forbid_tip": "forbidden", "lock_tip": "locked", "ban_mail": 1, "permanently_ban_mail": 2,
          "custom_ban_mail": 3, "permanently_custom_ban_mail": 4})",
        row);
    // Zero equals the default module_name, so a row that states it cannot be told apart from one
    // that leaves the key out.
    EXPECT_EQ(read_ok<ExcelModuleUnlockType>(R"({"module_name": 0})"), ExcelModuleUnlockType{});
    EXPECT_EQ(read_ok<ExcelModuleUnlockType>(R"({"module_name": 4000})").module_name.number(),
              4000);
    // A single window still has to be wrapped in a list; the reader does not do that for a bare
    // object.
    EXPECT_EQ(read_error<ExcelModuleUnlockType>(R"({"daily_range_times": {"begin_time": "a"}})"),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(read_error<ExcelModuleUnlockType>(R"({"ban_tip": "a", "ban_tip": "a"})"),
              "duplicate field `ban_tip`");
    EXPECT_TRUE(
        read_error<ExcelModuleUnlockType>(R"({"name": 1})").starts_with("unknown field `name`"));
    // Starting from the default row keeps this check in step with the struct: when a field is
    // added, the array grows with it and the appended 0 is still the one value too many.
    const std::string long_array = excel_test::array_form<ExcelModuleUnlockType>("{}");
    EXPECT_EQ(
        read_error<ExcelModuleUnlockType>(long_array.substr(0, long_array.size() - 1) + ",0]"),
        "trailing characters");

    ExcelModuleUnlockCircular circular;
    circular.id = 1;
    circular.start_time = "s";
    circular.end_time = "e";
    // The text gives the first duration as "600" and the second as the number 1200, since this
    // field accepts both. module_id in the same record does not, as the check with "3" shows.
    circular.circular_queue = {DModuleCircularData{3, 600}, DModuleCircularData{4, 1200}};
    expect_both_forms<ExcelModuleUnlockCircular>(
        R"({"id": 1, "start_time": "s", "end_time": "e", "circular_queue": [[3, "600"], {"module_id": 4, "duration": 1200}]})",
        circular);
    EXPECT_EQ(read_error<ExcelModuleUnlockCircular>(R"({"circular_queue": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<ExcelModuleUnlockCircular>(R"({"id": "1"})"),
              R"(invalid type: string "1", expected i32)");
    EXPECT_EQ(
        read_error<ExcelModuleUnlockCircular>(R"({"queue": []})"),
        "unknown field `queue`, expected one of `id`, `start_time`, `end_time`, `circular_queue`");
    EXPECT_EQ(read_error<DModuleCircularData>(R"(["3", 600])"),
              R"(invalid type: string "3", expected i32)");
    // The optional level pair stays absent when the array ends before it.
    EXPECT_FALSE(read_ok<DFunctionUnlockCondition>("[10, 1]").season_role_level);
    // Repeats are detected by key and not by value: the first null leaves the field absent, yet
    // the second use is still an error.
    EXPECT_EQ(read_error<DFunctionUnlockCondition>(
                  R"({"season_role_level": null, "season_role_level": [1, 2]})"),
              "duplicate field `season_role_level`");
}

}  // namespace
}  // namespace gs_sim
