/*
 * Compiles the code of the affix records and provides two lookups over rows already loaded. Both
 * scan in stored order, stop at the first match and return a pointer into the caller's data, or
 * null when nothing matches, so the rows must outlive the result.
 */
#include "gs_sim/config/excel_affix.hpp"

#include <fmt/core.h>

#include "gs_sim/config/config_attr.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeValue)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeValueOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRulePoolCondition)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRulePool)
GS_CONFIG_RECORD_CODE(DBattleAffixFixedRule)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRule)
GS_CONFIG_RECORD_CODE(DBattleAffixLegendaryRule)
GS_CONFIG_RECORD_CODE(DBattleAffixOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixLegendaryOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixDisplayConfig)
GS_CONFIG_RECORD_CODE(DBattleGearServerAffixScore)
GS_CONFIG_RECORD_CODE(ExcelAffixCountRandomPool)
GS_CONFIG_RECORD_CODE(ExcelAffixLegendaryRule)
GS_CONFIG_RECORD_CODE(ExcelAffixPool)
GS_CONFIG_RECORD_CODE(ExcelAffixTemplate)
GS_CONFIG_RECORD_CODE(ExcelAffixValueTemplate)
GS_CONFIG_RECORD_CODE(ExcelBattleAttributeDescription)

const std::vector<std::int32_t>* affix_random_rule_pool_ids(
    const DBattleAffixRandomRule& rule) noexcept {
    for (const DBattleAffixRandomRulePool& pool : rule.pool_random) {
        // An entry without a condition ends the search even if its id list is empty, so a non-null
        // result can still hold no ids.
        if (!pool.condition) return &pool.affix_pool_id;
    }
    return nullptr;
}

const ExcelAffixLegendaryRule* excel_affix_legendary_rule_find(
    std::span<const ExcelAffixLegendaryRule> rows, std::int32_t affix_alias_id) noexcept {
    // Linear scan: with duplicate alias ids the earlier row wins, and an empty span gives null.
    for (const ExcelAffixLegendaryRule& row : rows) {
        if (row.affix_alias_id == affix_alias_id) return &row;
    }
    return nullptr;
}

}  // namespace gs_sim
