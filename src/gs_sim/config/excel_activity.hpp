/*
 * Declares the activity records through field-list macros: each list names a type and a key per
 * field, and GS_CONFIG_RECORD turns a list into a record under a C++ type name and a snake case
 * name. The code behind each declaration is compiled once in excel_activity.cpp, which needs a
 * GS_CONFIG_RECORD_CODE line for every record here. The two small D records come first because the
 * activity row holds them inside std::optional, which needs complete types. List-like fields are
 * vectors, and nested records that may be absent are optionals, so code using them must test for a
 * value first.
 */
#pragma once
// Activity center rows: the activities, the pass reward levels by experience
// range, the random rewards and their item pools. Keys follow the data's
// spellings (`entitys`, `seaon_id`, `item_randoom_pool_id`, and the table
// name `excel_activity_center_passprots_reards`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_condition.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_shared.hpp"

namespace gs_sim {

// The experience cap of an activity grade.
#define GS_D_ACTIVITY_MAX_EXP_FIELDS(F) \
    F(std::int32_t, level_id)           \
    F(std::int32_t, max_exp)            \
    F(std::int32_t, cycle_exp)
// The list macro is passed by name, without arguments, so that the record macro can apply its own
// F to each pair, here level_id, max_exp and cycle_exp in that order. To change a record, edit its
// list and keep a backslash at the end of every line except the last. A type with a comma at its
// top level, such as a std::map written with angle brackets, would be split into extra macro
// arguments, so give it an alias first.
GS_CONFIG_RECORD(DActivityMaxExp, d_activity_max_exp, GS_D_ACTIVITY_MAX_EXP_FIELDS)

#define GS_D_ACTIVITY_DAILY_QUEST_REFRESH_CFG_FIELDS(F) \
    F(std::int32_t, pool_id)                            \
    F(std::int32_t, init_cnt)                           \
    F(std::int32_t, add_cnt)                            \
    F(std::int32_t, max_cnt)
GS_CONFIG_RECORD(DActivityDailyQuestRefreshCfg, d_activity_daily_quest_refresh_cfg,
                 GS_D_ACTIVITY_DAILY_QUEST_REFRESH_CFG_FIELDS)

#define GS_EXCEL_ACTIVITY_CENTER_FIELDS(F)                           \
    F(std::int32_t, id)                                              \
    F(bool, on)                                                      \
    F(std::int32_t, priority)                                        \
    F(std::string, start_time)                                       \
    F(std::string, end_time)                                         \
    F(std::string, expired_time)                                     \
    F(std::int32_t, daily_limit)                                     \
    F(std::vector<DIntKV>, entitys)                                  \
    F(std::string, name)                                             \
    F(std::int32_t, red_dot_refresh)                                 \
    F(std::optional<DConditionBasicLimit>, common_condition)         \
    F(std::int32_t, expired_type)                                    \
    F(EnActivityType, type)                                          \
    F(std::vector<DIntKV>, manual_refresh_costs)                     \
    F(std::string, rule_desc)                                        \
    F(std::string, main_pic)                                         \
    F(std::vector<std::string>, minor_pics)                          \
    F(std::string, description)                                      \
    F(std::int32_t, popup_level)                                     \
    F(std::int32_t, reward_mail_template_id)                         \
    F(std::int32_t, max_progress_quest_id)                           \
    F(std::string, client_custom_text)                               \
    F(std::int32_t, duration_days)                                   \
    F(bool, client_hidden)                                           \
    F(std::int32_t, exp_item_type)                                   \
    F(std::optional<DIntKV>, exp_cost)                               \
    F(std::optional<DActivityDailyQuestRefreshCfg>, daily_quest_cfg) \
    F(std::int32_t, activity_rule)                                   \
    F(std::vector<std::int32_t>, bind_levels)                        \
    F(std::optional<DActivityMaxExp>, grade_max_exp)                 \
    F(std::int32_t, custom_period_days)                              \
    F(std::int32_t, period)                                          \
    F(std::int32_t, seaon_id)
GS_CONFIG_RECORD(ExcelActivityCenter, excel_activity_center, GS_EXCEL_ACTIVITY_CENTER_FIELDS)

#define GS_EXCEL_ACTIVITY_CENTER_PASSPROTS_REARDS_FIELDS(F) \
    F(std::int32_t, id)                                     \
    F(std::int32_t, activity_id)                            \
    F(std::int32_t, level)                                  \
    F(std::int32_t, exp_begin)                              \
    F(std::int32_t, exp_end)                                \
    F(std::int32_t, basic_rewards_id)                       \
    F(std::vector<DItemOffset>, basic_rewards)              \
    F(std::int32_t, high_rewards_id)                        \
    F(std::vector<DItemOffset>, high_rewards)
GS_CONFIG_RECORD(ExcelActivityCenterPassprotsReards, excel_activity_center_passprots_reards,
                 GS_EXCEL_ACTIVITY_CENTER_PASSPROTS_REARDS_FIELDS)

// `career_type_id` is a plain number, not a class name.
#define GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_FIELDS(F) \
    F(std::int32_t, id)                                   \
    F(std::int32_t, activity_id)                          \
    F(std::int32_t, career_type_id)                       \
    F(std::int32_t, selected_max)                         \
    F(std::vector<DIntKV>, item_cnt_pool)                 \
    F(std::int32_t, item_randoom_pool_id)
GS_CONFIG_RECORD(ExcelActivityCenterRandomRewards, excel_activity_center_random_rewards,
                 GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_FIELDS)

#define GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_POOL_FIELDS(F) \
    F(std::int32_t, id)                                        \
    F(std::int32_t, type)                                      \
    F(std::vector<DIntTriple>, random_item)
GS_CONFIG_RECORD(ExcelActivityCenterRandomRewardsPool, excel_activity_center_random_rewards_pool,
                 GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_POOL_FIELDS)

}  // namespace gs_sim
