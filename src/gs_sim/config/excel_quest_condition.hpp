#pragma once
// The condition record of the quest progress conditions: criteria on the
// battle, the player's battle figures, the role, an item and running totals.
// Most keys end in the comparison the stored figure stands for (lt, not_lt,
// less, greater_than, not_gt); nothing here compares anything.
#include <cstdint>
#include <optional>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_market_cost.hpp"

namespace gs_sim {

#define GS_QUEST_PROGRESS_CONDITION_LEVEL_IDS_FIELDS(F) F(std::vector<config::I64OrText>, values)
GS_CONFIG_RECORD(QuestProgressConditionLevelIds, quest_progress_condition_level_ids,
                 GS_QUEST_PROGRESS_CONDITION_LEVEL_IDS_FIELDS)

#define GS_QUEST_PROGRESS_CONDITION_ITEM_CHG_SUB_TYPE_FIELDS(F) \
    F(std::vector<EnItemChgSubType>, values)
GS_CONFIG_RECORD(QuestProgressConditionItemChgSubType, quest_progress_condition_item_chg_sub_type,
                 GS_QUEST_PROGRESS_CONDITION_ITEM_CHG_SUB_TYPE_FIELDS)

#define GS_QUEST_PROGRESS_CONDITION_ITEM_RARITY_FIELDS(F) F(std::vector<EnItemRarity>, values)
GS_CONFIG_RECORD(QuestProgressConditionItemRarity, quest_progress_condition_item_rarity,
                 GS_QUEST_PROGRESS_CONDITION_ITEM_RARITY_FIELDS)

// `battle_which_scense_type` and `item_raity` are the data's spellings.
#define GS_QUEST_PROGRESS_CONDITION_DATA_FIELDS(F)                              \
    F(std::int32_t, battle_which_role_type)                                     \
    F(config::I64OrText, battle_which_level_type)                               \
    F(config::I64OrText, battle_which_level_id)                                 \
    F(EnDsBattleScenesType, battle_which_scense_type)                           \
    F(bool, battle_is_in_team)                                                  \
    F(EnDSPlayerActorStatusType, battle_game_over_type)                         \
    F(EnBattleGameplayPlayerSceneTag, battle_scene_tag)                         \
    F(EnActivityType, battle_for_ac_type)                                       \
    F(std::optional<QuestProgressConditionLevelIds>, battle_which_one_level_id) \
    F(std::int32_t, player_kill_actor_lt)                                       \
    F(std::int32_t, player_kill_actor_not_lt)                                   \
    F(std::int32_t, player_kill_lt)                                             \
    F(std::int32_t, player_kill_not_lt)                                         \
    F(std::int32_t, player_got_damage_lt)                                       \
    F(std::int32_t, player_got_damage_not_lt)                                   \
    F(std::int32_t, player_caused_damage_lt)                                    \
    F(std::int32_t, player_caused_damage_not_lt)                                \
    F(std::int32_t, player_caused_heal_lt)                                      \
    F(std::int32_t, player_caused_heal_not_lt)                                  \
    F(std::int32_t, player_caused_damage_for_actor_lt)                          \
    F(std::int32_t, player_caused_damage_for_actor_not_lt)                      \
    F(std::int32_t, player_caused_damage_percent_not_lt)                        \
    F(std::int32_t, player_caused_heal_percent_not_lt)                          \
    F(std::int32_t, player_kill_actor_each_not_lt)                              \
    F(std::int32_t, player_death_each_lt)                                       \
    F(bool, player_match_point)                                                 \
    F(std::int32_t, player_rival_win_qty_lt)                                    \
    F(EnRoleCareerType, role_which_career)                                      \
    F(EnRoleGenderType, role_which_gender)                                      \
    F(EnRoleRaceType, role_which_race)                                          \
    F(config::I64OrText, role_history_max_level_less)                           \
    F(config::I64OrText, role_level)                                            \
    F(config::I64OrText, role_created_time_gt_quest)                            \
    F(EnForceType, role_which_force)                                            \
    F(EnItemChgMainType, item_chg_main_type)                                    \
    F(std::optional<QuestProgressConditionItemChgSubType>, item_chg_sub_type)   \
    F(std::optional<QuestProgressConditionItemRarity>, item_raity)              \
    F(EnItemMajorType, item_major_type)                                         \
    F(std::int32_t, item_chg_channel)                                           \
    F(EnGearInlaidShapeType, item_gem_shape_type)                               \
    F(config::I64OrText, total_quest_worth_less_than)                           \
    F(std::optional<DCoin>, total_coin_less_than)                               \
    F(std::optional<DCoin>, total_coin_not_lt)                                  \
    F(std::optional<DCoin>, total_coin_greater_than)                            \
    F(std::optional<DCoin>, total_coin_not_gt)
GS_CONFIG_RECORD(QuestProgressConditionData, quest_progress_condition_data,
                 GS_QUEST_PROGRESS_CONDITION_DATA_FIELDS)

}  // namespace gs_sim
