/*
 * Declares four flat record types, each from a list macro that writes its fields once as type and
 * name pairs. GS_CONFIG_RECORD takes the list here, and GS_CONFIG_RECORD_CODE in the matching
 * source file needs one line for the same record, so a new record is added in both places.
 */
#pragma once
// Starsilver force rows: force items, prestige levels, and the settlement of
// damage into experience with its activity coefficients. Damage and experience
// amounts are 64-bit and may be given as decimal text.
#include <cstdint>
#include <string>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// F is a parameter, so the code that expands the list decides what each pair becomes. Each line
// but the last must end in a backslash, or the list stops there.
#define GS_EXCEL_STARSILVER_FORCE_ITEM_FIELDS(F) \
    F(std::int32_t, id)                          \
    F(std::int32_t, unlock_level)                \
    F(std::int32_t, tab_id)                      \
    F(std::string, description)                  \
    F(std::int32_t, wearing_count_limit)
// The list is passed by its bare name and expands only once it is given an F. Macros ignore
// namespaces, so list names must stay unique across headers.
GS_CONFIG_RECORD(ExcelStarsilverForceItem, excel_starsilver_force_item,
                 GS_EXCEL_STARSILVER_FORCE_ITEM_FIELDS)

#define GS_EXCEL_STARSILVER_FORCE_PRESTIGE_FIELDS(F) \
    F(std::int32_t, level)                           \
    F(config::I64OrText, exp)                        \
    F(std::string, name)                             \
    F(std::string, description)
GS_CONFIG_RECORD(ExcelStarsilverForcePrestige, excel_starsilver_force_prestige,
                 GS_EXCEL_STARSILVER_FORCE_PRESTIGE_FIELDS)

#define GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FIELDS(F) \
    F(config::I64OrText, damage)                       \
    F(config::I64OrText, exp)
GS_CONFIG_RECORD(ExcelStarsilverForceSettlement, excel_starsilver_force_settlement,
                 GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FIELDS)

#define GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FACTOR_FIELDS(F) \
    F(config::I64OrText, damage)                              \
    F(std::int32_t, currency_active_coefficient)              \
    F(std::int32_t, exp_bottle_active_coefficient)            \
    F(std::int32_t, affix_active_coefficient)                 \
    F(std::int32_t, potion_active_coefficient)                \
    F(std::int32_t, heirloom_item_coefficient)
GS_CONFIG_RECORD(ExcelStarsilverForceSettlementFactor, excel_starsilver_force_settlement_factor,
                 GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FACTOR_FIELDS)

}  // namespace gs_sim
