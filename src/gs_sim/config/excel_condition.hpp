#pragma once
// Condition records: when something a configuration row offers is shown,
// valid or allowed. They are data only; nothing evaluates them. Dates, times
// and versions stay the texts the data gives: no bound is parsed or ordered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

#define GS_D_CONDITION_RULE_RANGE_VERSION_FIELDS(F) \
    F(std::string, begin)                           \
    F(std::string, end)
GS_CONFIG_RECORD(DConditionRuleRangeVersion, d_condition_rule_range_version,
                 GS_D_CONDITION_RULE_RANGE_VERSION_FIELDS)

// One number, although the data's key is plural.
#define GS_D_CONDITION_RUL_INT_FIELDS(F) F(std::int32_t, values)
GS_CONFIG_RECORD(DConditionRulInt, d_condition_rul_int, GS_D_CONDITION_RUL_INT_FIELDS)

#define GS_D_CONDITION_RULE_MULTIPLE_UINT_FIELDS(F) F(std::vector<std::uint32_t>, values)
GS_CONFIG_RECORD(DConditionRuleMultipleUInt, d_condition_rule_multiple_uint,
                 GS_D_CONDITION_RULE_MULTIPLE_UINT_FIELDS)

#define GS_D_CONDITION_RULE_RANGE_INT_FIELDS(F) \
    F(std::int32_t, left)                       \
    F(std::int32_t, right)
GS_CONFIG_RECORD(DConditionRuleRangeInt, d_condition_rule_range_int,
                 GS_D_CONDITION_RULE_RANGE_INT_FIELDS)

#define GS_D_CONDITION_RULE_RANGE_DATETIME_FIELDS(F) \
    F(std::string, begin_time)                       \
    F(std::string, end_time)
GS_CONFIG_RECORD(DConditionRuleRangeDatetime, d_condition_rule_range_datetime,
                 GS_D_CONDITION_RULE_RANGE_DATETIME_FIELDS)

// A daily window; the same layout as the date-time window.
#define GS_D_CONDITION_RULE_RANGE_TIME_FIELDS(F) \
    F(std::string, begin_time)                   \
    F(std::string, end_time)
GS_CONFIG_RECORD(DConditionRuleRangeTime, d_condition_rule_range_time,
                 GS_D_CONDITION_RULE_RANGE_TIME_FIELDS)

#define GS_D_CONDITION_RULE_FIELDS(F)                                \
    F(std::optional<DConditionRuleMultipleUInt>, login_channel)      \
    F(std::optional<DConditionRuleMultipleUInt>, system_platform)    \
    F(std::optional<DConditionRuleRangeInt>, player_level)           \
    F(std::optional<DConditionRuleRangeInt>, team_member_count)      \
    F(std::optional<DConditionRuleRangeDatetime>, register_time)     \
    F(std::optional<DConditionRuleRangeVersion>, client_version)     \
    F(std::optional<DConditionRuleRangeInt>, role_current_max_level) \
    F(std::optional<DConditionRuleRangeInt>, role_history_max_level) \
    F(std::optional<DConditionRulInt>, aduit_limit)
GS_CONFIG_RECORD(DConditionRule, d_condition_rule, GS_D_CONDITION_RULE_FIELDS)

#define GS_D_CONDITION_BASIC_LIMIT_FIELDS(F)                \
    F(std::string, show_time)                               \
    F(std::vector<DConditionRuleRangeDatetime>, valid_time) \
    F(std::vector<DConditionRule>, rule)
GS_CONFIG_RECORD(DConditionBasicLimit, d_condition_basic_limit, GS_D_CONDITION_BASIC_LIMIT_FIELDS)

}  // namespace gs_sim
