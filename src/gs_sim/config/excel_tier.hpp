#pragma once
// Tier rows: the tiers, the kill-player score rule, the tier display groups.
#include <cstdint>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// `tiers_rarity` is a number, not a rarity name.
#define GS_EXCEL_TIERS_FIELDS(F)                      \
    F(std::int32_t, tiers_id)                         \
    F(std::int32_t, major_tiers_id)                   \
    F(std::int32_t, next_tiers_score)                 \
    F(std::int32_t, demotion_protection)              \
    F(std::int32_t, score_id)                         \
    F(std::int32_t, season_id)                        \
    F(std::int32_t, next_tiers_id)                    \
    F(std::vector<std::int32_t>, need_require_levels) \
    F(std::string, tiers_name)                        \
    F(std::string, tiers_icon)                        \
    F(std::string, tiers_bp)                          \
    F(std::string, tiers_color)                       \
    F(std::int32_t, tiers_rarity)
GS_CONFIG_RECORD(ExcelTiers, excel_tiers, GS_EXCEL_TIERS_FIELDS)

// The record's name follows the table's key, misspelling included.
#define GS_EXCEL_TIERS_KILL_PLYAER_RULE_FIELDS(F) \
    F(std::int32_t, tiers_diff)                   \
    F(std::int32_t, score)
GS_CONFIG_RECORD(ExcelTiersKillPlyaerRule, excel_tiers_kill_plyaer_rule,
                 GS_EXCEL_TIERS_KILL_PLYAER_RULE_FIELDS)

#define GS_EXCEL_TIERS_SHOW_GROUP_FIELDS(F) \
    F(std::int32_t, type_id)                \
    F(std::string, name)                    \
    F(std::int32_t, group_id)
GS_CONFIG_RECORD(ExcelTiersShowGroup, excel_tiers_show_group, GS_EXCEL_TIERS_SHOW_GROUP_FIELDS)

}  // namespace gs_sim
