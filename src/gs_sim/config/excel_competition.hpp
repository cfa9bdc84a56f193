/*
 * Declares the record types that together form one competition level row. Each is written as a
 * field-list macro, which is then handed to `GS_CONFIG_RECORD` with the type's name and its
 * lower-case form. The level record holds the season window, the detail and the gear rarity
 * requirement as optionals, and the detail holds a list of costs. Types used as fields are
 * therefore declared before the records that contain them, and that order has to be kept.
 */
#pragma once
// Competition level rows with their season window, detail, costs and the gear
// rarity a battle requires.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// The window's show, begin and end are texts while the two freeze bounds are integers, so they
// can't be compared directly. Every line of a field list but the last must end in a backslash, and
// a `//` comment inside it would swallow the fields after it, because lines are joined before
// comments are removed.
#define GS_D_COMPETITION_SEASON_TIME_FIELDS(F) \
    F(std::string, show_time)                  \
    F(std::string, begin_time)                 \
    F(std::string, end_time)                   \
    F(std::int32_t, freeze_begin_time)         \
    F(std::int32_t, freeze_end_time)
// A record declared here also needs its `GS_CONFIG_RECORD_CODE` line in excel_competition.cpp,
// where the code for it is compiled.
GS_CONFIG_RECORD(DCompetitionSeasonTime, d_competition_season_time,
                 GS_D_COMPETITION_SEASON_TIME_FIELDS)

#define GS_D_COMPETITION_COST_FIELDS(F) \
    F(std::int32_t, item_id)            \
    F(std::int32_t, count)
GS_CONFIG_RECORD(DCompetitionCost, d_competition_cost, GS_D_COMPETITION_COST_FIELDS)

#define GS_D_COMPETITION_SEASON_DETAIL_FIELDS(F) \
    F(std::int32_t, match_making_pool_id)        \
    F(std::int32_t, condition_id)                \
    F(std::int32_t, competition_rule_id)         \
    F(std::int32_t, competition_ranking_id)      \
    F(std::int32_t, judge_rule_id)               \
    F(std::int32_t, competition_reward_id)       \
    F(std::vector<DCompetitionCost>, competition_costs)
GS_CONFIG_RECORD(DCompetitionSeasonDetail, d_competition_season_detail,
                 GS_D_COMPETITION_SEASON_DETAIL_FIELDS)

#define GS_D_EXCEL_COMPETITION_LEVEL_GEAR_RARITY_REQUIRE_FIELDS(F) \
    F(std::vector<EnItemRarity>, rarity)
GS_CONFIG_RECORD(DExcelCompetitionLevelGearRarityRequire,
                 d_excel_competition_level_gear_rarity_require,
                 GS_D_EXCEL_COMPETITION_LEVEL_GEAR_RARITY_REQUIRE_FIELDS)

#define GS_EXCEL_COMPETITION_LEVEL_FIELDS(F)                                              \
    F(std::int32_t, competition_level_id)                                                 \
    F(std::int32_t, season_id)                                                            \
    F(std::optional<DCompetitionSeasonTime>, time_limit)                                  \
    F(std::optional<DCompetitionSeasonDetail>, detail)                                    \
    F(std::int32_t, level_type)                                                           \
    F(std::int32_t, module_id)                                                            \
    F(bool, is_only_active_open)                                                          \
    F(DSettleInterFaceType, settle_interface_type)                                        \
    F(std::int32_t, battle_affix_score_require)                                           \
    F(bool, on_product_env)                                                               \
    F(bool, is_allow_starsilver_force)                                                    \
    F(DStatisticsPVPMode, pvp_mode)                                                       \
    F(std::vector<std::int32_t>, matching_statistics_ids)                                 \
    F(std::optional<DExcelCompetitionLevelGearRarityRequire>, battle_gear_rarity_require) \
    F(bool, is_allow_challenge_model)
GS_CONFIG_RECORD(ExcelCompetitionLevel, excel_competition_level, GS_EXCEL_COMPETITION_LEVEL_FIELDS)

}  // namespace gs_sim
