#pragma once
// Quest rows: the quest list with its availability, unlock conditions,
// progress entries and rewards; the quest groups, the progress conditions and
// types, and the trigger event types. Data only: no quest logic reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_condition.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_quest_condition.hpp"

namespace gs_sim {

// --- rewards ---------------------------------------------------------------

#define GS_D_QUEST_DYNAMIC_REWARD_ITEM_FIELDS(F) \
    F(std::int32_t, key)                         \
    F(std::vector<DItemOffset>, items)
GS_CONFIG_RECORD(DQuestDynamicRewardItem, d_quest_dynamic_reward_item,
                 GS_D_QUEST_DYNAMIC_REWARD_ITEM_FIELDS)

#define GS_D_QUEST_DYNAMIC_REWARD_FIELDS(F) \
    F(EnItemDynamicType, type)              \
    F(std::vector<DQuestDynamicRewardItem>, details)
GS_CONFIG_RECORD(DQuestDynamicReward, d_quest_dynamic_reward, GS_D_QUEST_DYNAMIC_REWARD_FIELDS)

#define GS_D_QUEST_REWARD_FIELDS(F)            \
    F(std::vector<DItemOffset>, items)         \
    F(EnQuestRewardGiveOutType, give_out_type) \
    F(std::int32_t, mail_template_id)          \
    F(std::optional<DQuestDynamicReward>, dynamic)
GS_CONFIG_RECORD(DQuestReward, d_quest_reward, GS_D_QUEST_REWARD_FIELDS)

// --- availability and reset --------------------------------------------------

#define GS_D_QUEST_SPECIFIC_AVAILABLE_TIME_PERIOD_FIELDS(F) \
    F(std::string, start)                                   \
    F(std::string, end)
GS_CONFIG_RECORD(DQuestSpecificAvailableTimePeriod, d_quest_specific_available_time_period,
                 GS_D_QUEST_SPECIFIC_AVAILABLE_TIME_PERIOD_FIELDS)

#define GS_D_QUEST_SPECIFIC_AVAILABLE_SEASON_PERIOD_FIELDS(F) \
    F(std::int32_t, competition_level_id)                     \
    F(std::int32_t, season_id)
GS_CONFIG_RECORD(DQuestSpecificAvailableSeasonPeriod, d_quest_specific_available_season_period,
                 GS_D_QUEST_SPECIFIC_AVAILABLE_SEASON_PERIOD_FIELDS)

// `type` is a plain number; the versions stay texts.
#define GS_D_QUEST_AVAILABLE_PERIOD_TYPE_FIELDS(F)                                \
    F(std::int32_t, type)                                                         \
    F(std::optional<DQuestSpecificAvailableTimePeriod>, specific_period)          \
    F(config::I64OrText, timedesc)                                                \
    F(std::optional<DQuestSpecificAvailableSeasonPeriod>, specific_season_before) \
    F(std::string, package_version)                                               \
    F(std::string, resource_version)
GS_CONFIG_RECORD(DQuestAvailablePeriodType, d_quest_available_period_type,
                 GS_D_QUEST_AVAILABLE_PERIOD_TYPE_FIELDS)

#define GS_D_QUEST_PROGRESS_RESET_INFO_FIELDS(F) \
    F(std::int32_t, period_days)                 \
    F(std::string, start_day_reset_timepoint)
GS_CONFIG_RECORD(DQuestProgressResetInfo, d_quest_progress_reset_info,
                 GS_D_QUEST_PROGRESS_RESET_INFO_FIELDS)

// --- unlock conditions and progress -----------------------------------------

#define GS_D_QUEST_CONDITION_PROGRESS_FIELDS(F)      \
    F(EnQuestProgressType, type_id)                  \
    F(std::vector<config::I64OrText>, condition_ids) \
    F(config::I64OrText, value)                      \
    F(EnQuestProgressCountType, count_type)          \
    F(std::vector<std::int32_t>, entity_args)        \
    F(std::vector<std::int32_t>, ignore_entity_args) \
    F(std::int32_t, season_id)
GS_CONFIG_RECORD(DQuestConditionProgress, d_quest_condition_progress,
                 GS_D_QUEST_CONDITION_PROGRESS_FIELDS)

// `has_specify_role` and `add_by_out_business_system` are numbers, not flags.
#define GS_D_QUEST_UNLOCK_CONDITION_ITEM_FIELDS(F)   \
    F(config::I64OrText, player_level)               \
    F(config::I64OrText, role_total)                 \
    F(config::I64OrText, rank_arrive)                \
    F(config::I64OrText, vip_level)                  \
    F(config::I64OrText, previous_quest)             \
    F(config::I64OrText, start_timepoint)            \
    F(config::I64OrText, has_specify_role)           \
    F(config::I64OrText, add_by_out_business_system) \
    F(std::int32_t, season_id)
GS_CONFIG_RECORD(DQuestUnlockConditionItem, d_quest_unlock_condition_item,
                 GS_D_QUEST_UNLOCK_CONDITION_ITEM_FIELDS)

// --- rows --------------------------------------------------------------------

// `rewards` is one optional record despite its plural name.
#define GS_EXCEL_QUEST_LIST_FIELDS(F)                                \
    F(std::int32_t, id)                                              \
    F(std::int32_t, activity_id)                                     \
    F(bool, on)                                                      \
    F(std::int32_t, random_pool_id)                                  \
    F(std::int32_t, random_pool_weight)                              \
    F(EnQuestType, type)                                             \
    F(EnQuestDisplayType, display_type)                              \
    F(bool, received_reset)                                          \
    F(std::int32_t, adventure_id)                                    \
    F(std::vector<std::int32_t>, delete_after_unlock)                \
    F(std::string, name)                                             \
    F(std::int32_t, display_position)                                \
    F(std::string, base_pic)                                         \
    F(std::int32_t, display_order)                                   \
    F(std::int32_t, display_group)                                   \
    F(std::optional<DQuestAvailablePeriodType>, available_period)    \
    F(std::vector<DQuestUnlockConditionItem>, unlock_conditions)     \
    F(std::optional<DConditionBasicLimit>, common_condition)         \
    F(std::optional<DQuestProgressResetInfo>, progress_reset_period) \
    F(std::vector<DQuestConditionProgress>, progress)                \
    F(std::optional<DQuestReward>, rewards)                          \
    F(std::int32_t, add_progress)                                    \
    F(std::int32_t, client_submit_type)                              \
    F(std::string, redirect_addr)                                    \
    F(std::string, steam_achievement_api)                            \
    F(std::string, steam_statistic_api)
GS_CONFIG_RECORD(ExcelQuestList, excel_quest_list, GS_EXCEL_QUEST_LIST_FIELDS)

#define GS_EXCEL_QUEST_GROUP_LIST_FIELDS(F) \
    F(std::int32_t, id)                     \
    F(std::string, name)                    \
    F(std::string, description)             \
    F(std::string, base_pic)
GS_CONFIG_RECORD(ExcelQuestGroupList, excel_quest_group_list, GS_EXCEL_QUEST_GROUP_LIST_FIELDS)

#define GS_EXCEL_QUEST_PROGRESS_CONDITION_FIELDS(F) \
    F(std::int32_t, id)                             \
    F(std::optional<QuestProgressConditionData>, value)
GS_CONFIG_RECORD(ExcelQuestProgressCondition, excel_quest_progress_condition,
                 GS_EXCEL_QUEST_PROGRESS_CONDITION_FIELDS)

// The condition types are plain numbers, not enum values.
#define GS_EXCEL_QUEST_PROGRESS_TYPE_FIELDS(F)          \
    F(std::int32_t, id)                                 \
    F(std::vector<std::int32_t>, quest_condition_types) \
    F(EnQuestProgressValueCompareType, value_compare_type)
GS_CONFIG_RECORD(ExcelQuestProgressType, excel_quest_progress_type,
                 GS_EXCEL_QUEST_PROGRESS_TYPE_FIELDS)

// Its `id` is an enum value (name or number), not a plain integer.
#define GS_EXCEL_QUEST_TRIGGER_EVENT_TYPE_FIELDS(F)      \
    F(EnQuestTirggerType, id)                            \
    F(std::vector<std::int32_t>, unlock_condition_types) \
    F(std::vector<EnQuestProgressType>, progress_types)
GS_CONFIG_RECORD(ExcelQuestTriggerEventType, excel_quest_trigger_event_type,
                 GS_EXCEL_QUEST_TRIGGER_EVENT_TYPE_FIELDS)

}  // namespace gs_sim
