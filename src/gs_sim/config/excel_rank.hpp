#pragma once
// Rank board and season rows: the rank rules with their settlement and lock
// schedules, the period reward pools, the report settings and the seasons.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_condition.hpp"
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

#define GS_D_RANK_RULE_BIND_LEVEL_FIELDS(F) \
    F(std::int32_t, level_type)             \
    F(std::int32_t, level_id)
GS_CONFIG_RECORD(DRankRuleBindLevel, d_rank_rule_bind_level, GS_D_RANK_RULE_BIND_LEVEL_FIELDS)

#define GS_D_RANK_PERIOD_REWARD_POOL_INDEX_FIELDS(F) \
    F(std::int32_t, rank_reward_pool_id)             \
    F(EnRankPeriodRewardType, reward_type)           \
    F(std::int32_t, interval_days)                   \
    F(std::int32_t, lock_first_days)                 \
    F(std::int32_t, lock_last_days)                  \
    F(bool, save_history)                            \
    F(std::int32_t, local_mode_season_settlement_set_score)
GS_CONFIG_RECORD(DRankPeriodRewardPoolIndex, d_rank_period_reward_pool_index,
                 GS_D_RANK_PERIOD_REWARD_POOL_INDEX_FIELDS)

// `settlement_time_offset` is a text, not a number.
#define GS_D_RANK_RULE_CONTENT_FIELDS(F)                           \
    F(std::uint32_t, sub_rank_type)                                \
    F(std::uint32_t, sub_rank_instance_id)                         \
    F(std::uint32_t, shared_zone_id)                               \
    F(std::string, name)                                           \
    F(std::string, description)                                    \
    F(std::optional<DConditionRuleRangeDatetime>, valid_time)      \
    F(std::optional<DRankRuleBindLevel>, bind_level)               \
    F(EnRankSettlementType, settlement_type)                       \
    F(std::string, settlement_time_offset)                         \
    F(EnRankLockType, lock_type)                                   \
    F(std::optional<DConditionRuleRangeTime>, lock_time)           \
    F(std::int32_t, activity_id)                                   \
    F(EnRankSortType, sort_type)                                   \
    F(std::optional<DRankPeriodRewardPoolIndex>, daily_settlement) \
    F(std::optional<DRankPeriodRewardPoolIndex>, custom_settlement)
GS_CONFIG_RECORD(DRankRuleContent, d_rank_rule_content, GS_D_RANK_RULE_CONTENT_FIELDS)

#define GS_EXCEL_RANK_RULE_FIELDS(F)            \
    F(std::uint32_t, rank_type)                 \
    F(std::uint32_t, rank_instance_id)          \
    F(std::optional<DRankRuleContent>, content) \
    F(std::int32_t, ban_id)                     \
    F(bool, is_role_rank)                       \
    F(std::int32_t, rank_show_type)
GS_CONFIG_RECORD(ExcelRankRule, excel_rank_rule, GS_EXCEL_RANK_RULE_FIELDS)

#define GS_D_RANK_PERIOD_REWARD_POOL_CONTENT_FIELDS(F) \
    F(std::vector<DItemOffset>, reward)                \
    F(std::int32_t, mail_template_id)                  \
    F(std::string, rank_name)                          \
    F(std::string, rank_description)                   \
    F(std::int32_t, elo_k)                             \
    F(std::int32_t, elo_rating_point)                  \
    F(ENRankScoreSettleType, score_change_type)        \
    F(std::int32_t, score_change_param)
GS_CONFIG_RECORD(DRankPeriodRewardPoolContent, d_rank_period_reward_pool_content,
                 GS_D_RANK_PERIOD_REWARD_POOL_CONTENT_FIELDS)

#define GS_EXCEL_RANK_PERIOD_REWARD_POOL_FIELDS(F)          \
    F(std::int32_t, rank_reward_pool_id)                    \
    F(std::uint32_t, rank_or_score)                         \
    F(std::optional<DRankPeriodRewardPoolContent>, content) \
    F(std::vector<DItemOffset>, show_items)
GS_CONFIG_RECORD(ExcelRankPeriodRewardPool, excel_rank_period_reward_pool,
                 GS_EXCEL_RANK_PERIOD_REWARD_POOL_FIELDS)

#define GS_EXCEL_RANK_REPORT_SETTING_FIELDS(F) \
    F(std::uint32_t, rank_type)                \
    F(std::uint32_t, rank_instance_id)         \
    F(std::int32_t, type_id)                   \
    F(std::vector<std::int32_t>, level_ids)    \
    F(std::int32_t, data_type)                 \
    F(std::int32_t, sort)
GS_CONFIG_RECORD(ExcelRankReportSetting, excel_rank_report_setting,
                 GS_EXCEL_RANK_REPORT_SETTING_FIELDS)

// `trade_market_id` is a list, unlike the four market ids before it.
#define GS_EXCEL_SEASON_RULE_FIELDS(F)            \
    F(std::int32_t, season_id)                    \
    F(std::string, season_begin_time)             \
    F(std::string, preseason_begin_time)          \
    F(std::string, season_end_time)               \
    F(std::int32_t, craft_group_id)               \
    F(std::int32_t, merchant_market_id)           \
    F(std::int32_t, mall_market_id)               \
    F(std::int32_t, special_market_id)            \
    F(std::vector<std::int32_t>, trade_market_id) \
    F(std::int32_t, logic_mail_major_type)
GS_CONFIG_RECORD(ExcelSeasonRule, excel_season_rule, GS_EXCEL_SEASON_RULE_FIELDS)

}  // namespace gs_sim
