/*
 * Declares the trial tables bottom up: the small condition records come first, then the grade that
 * nests them, then the reward and rule rows. A grade carries an activity_rule_id and a
 * random_reward_id, and the rule and random reward rows carry fields of the same names; these are
 * plain integers, so a join is a search that may find nothing. Item lists are vectors of
 * DItemOffset, which arrives through the includes and must be complete before the grade is
 * declared.
 */
#pragma once
// Trial rows: the grades with the win and failure counts that reach and show
// them, the random reward pools by class, and the trial rules. `cost_itmes`
// is the data's spelling.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

// Both counts are plain signed integers, and the list states no order between them, so code that
// uses a range has to allow for min_count above max_count.
#define GS_D_TRIAL_LEVEL_RANGE_FIELDS(F) \
    F(std::int32_t, min_count)           \
    F(std::int32_t, max_count)
// This record has to stay above DTrialLevelCond, because std::optional needs a complete type. The
// optional also keeps two cases apart: a win_range that is absent, and one that is present with 0
// and 0. A reader must test reached_cond first, then the range inside it, before touching the
// counts.
GS_CONFIG_RECORD(DTrialLevelRange, d_trial_level_range, GS_D_TRIAL_LEVEL_RANGE_FIELDS)

#define GS_D_TRIAL_LEVEL_COND_FIELDS(F)           \
    F(std::optional<DTrialLevelRange>, win_range) \
    F(std::optional<DTrialLevelRange>, failed_range)
GS_CONFIG_RECORD(DTrialLevelCond, d_trial_level_cond, GS_D_TRIAL_LEVEL_COND_FIELDS)

#define GS_D_TRIAL_DISPLAYER_COND_FIELDS(F) \
    F(std::int32_t, win_count)              \
    F(std::int32_t, failed_count)
GS_CONFIG_RECORD(DTrialDisplayerCond, d_trial_displayer_cond, GS_D_TRIAL_DISPLAYER_COND_FIELDS)

#define GS_EXCEL_IMMACULATE_TRIAL_GRADE_FIELDS(F)       \
    F(std::int32_t, grade_id)                           \
    F(std::int32_t, activity_rule_id)                   \
    F(std::optional<DTrialLevelCond>, reached_cond)     \
    F(std::vector<DItemOffset>, first_rewards)          \
    F(std::int32_t, random_reward_id)                   \
    F(std::string, icon)                                \
    F(std::string, str_desc)                            \
    F(std::optional<DTrialDisplayerCond>, display_cond) \
    F(std::int32_t, display_quantity)                   \
    F(std::vector<DItemOffset>, show_items)             \
    F(std::vector<DItemOffset>, first_show_rewards)
GS_CONFIG_RECORD(ExcelImmaculateTrialGrade, excel_immaculate_trial_grade,
                 GS_EXCEL_IMMACULATE_TRIAL_GRADE_FIELDS)

// `career_type_id` is a plain number, not a class name.
#define GS_EXCEL_IMMACULATE_TRIAL_RANDOM_REWARDS_FIELDS(F) \
    F(std::int32_t, random_reward_id)                      \
    F(std::int32_t, career_type_id)                        \
    F(std::int32_t, random_pool_id)
GS_CONFIG_RECORD(ExcelImmaculateTrialRandomRewards, excel_immaculate_trial_random_rewards,
                 GS_EXCEL_IMMACULATE_TRIAL_RANDOM_REWARDS_FIELDS)

// The three end times are stored as read, with no unit conversion.
#define GS_EXCEL_IMMACULATE_TRIAL_RULE_FIELDS(F)  \
    F(std::int32_t, activity_rule_id)             \
    F(config::I64OrText, activity_end_tips_time)  \
    F(config::I64OrText, activity_end_match_time) \
    F(config::I64OrText, activity_end_lock_time)  \
    F(std::vector<std::int32_t>, open_time)       \
    F(std::int32_t, win_count)                    \
    F(std::int32_t, failed_count)                 \
    F(std::vector<DItemOffset>, cost_itmes)       \
    F(std::int32_t, first_reward_mail_id)         \
    F(std::int32_t, random_reward_mail_id)        \
    F(std::int32_t, rank_id)
GS_CONFIG_RECORD(ExcelImmaculateTrialRule, excel_immaculate_trial_rule,
                 GS_EXCEL_IMMACULATE_TRIAL_RULE_FIELDS)

}  // namespace gs_sim
