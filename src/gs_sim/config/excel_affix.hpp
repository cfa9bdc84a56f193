#pragma once
// Affix templates, pools and values: which rules an item's affixes follow,
// how many random affixes it rolls, the attribute pools they come from, the
// value ranges by affix kind and rarity, the legendary abilities behind affix
// aliases, and the names and numbers of the attributes.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/config_containers.hpp"
#include "gs_sim/config/config_record.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

// ---------------------------------------------------------------------------
// Nested records

// A value range of one rarity. Not the same record as the attribute range
// DBattleAffixAttributeOffsetValue, which has a step.
#define GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_FIELDS(F) \
    F(float, min_value)                              \
    F(float, max_value)
GS_CONFIG_RECORD(DBattleAffixAttributeOffset, d_battle_affix_attribute_offset,
                 GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_FIELDS)

// Ranges by rarity: each key is an item rarity number in decimal (a map
// keyed by text, config_containers.hpp).
using DBattleAffixRarityRanges = std::map<std::string, DBattleAffixAttributeOffset>;

#define GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_FIELDS(F) \
    F(EnBattleAffixType, affix_type)                \
    F(DBattleAffixRarityRanges, rarity_range)
GS_CONFIG_RECORD(DBattleAffixAttributeValue, d_battle_affix_attribute_value,
                 GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_FIELDS)

#define GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_OFFSET_FIELDS(F) \
    F(std::int32_t, attribute_type)                        \
    F(float, unit)                                         \
    F(std::vector<DBattleAffixAttributeValue>, affix_data)
GS_CONFIG_RECORD(DBattleAffixAttributeValueOffset, d_battle_affix_attribute_value_offset,
                 GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_OFFSET_FIELDS)

// The key says type; the value is a corruption group.
#define GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_CONDITION_FIELDS(F) \
    F(EnAffixCorruptionGroup, corruption_type)                 \
    F(std::int32_t, level_rule_id)                             \
    F(std::int32_t, monster_rule_id)
GS_CONFIG_RECORD(DBattleAffixRandomRulePoolCondition, d_battle_affix_random_rule_pool_condition,
                 GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_CONDITION_FIELDS)

// `affix_pool_id` is a list although the key is singular.
#define GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_FIELDS(F) \
    F(std::vector<std::int32_t>, affix_pool_id)      \
    F(std::optional<DBattleAffixRandomRulePoolCondition>, condition)
GS_CONFIG_RECORD(DBattleAffixRandomRulePool, d_battle_affix_random_rule_pool,
                 GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_FIELDS)

#define GS_D_BATTLE_AFFIX_FIXED_RULE_FIELDS(F)  \
    F(EnBattleAffixType, affix_type)            \
    F(EnBattleAffixEffectiveLocation, location) \
    F(std::optional<DBattleAttributeOffset>, attribute)
GS_CONFIG_RECORD(DBattleAffixFixedRule, d_battle_affix_fixed_rule,
                 GS_D_BATTLE_AFFIX_FIXED_RULE_FIELDS)

#define GS_D_BATTLE_AFFIX_RANDOM_RULE_FIELDS(F)             \
    F(EnBattleAffixType, affix_type)                        \
    F(std::int32_t, affix_count_pool_id)                    \
    F(EnBattleAffixEffectiveLocation, location)             \
    F(std::vector<DBattleAffixRandomRulePool>, pool_random) \
    F(std::string, minor_affix_default_rule_text)
GS_CONFIG_RECORD(DBattleAffixRandomRule, d_battle_affix_random_rule,
                 GS_D_BATTLE_AFFIX_RANDOM_RULE_FIELDS)

#define GS_D_BATTLE_AFFIX_LEGENDARY_RULE_FIELDS(F) \
    F(std::int32_t, affix_alias_id)                \
    F(EnBattleAffixEffectiveLocation, location)
GS_CONFIG_RECORD(DBattleAffixLegendaryRule, d_battle_affix_legendary_rule,
                 GS_D_BATTLE_AFFIX_LEGENDARY_RULE_FIELDS)

// An item's affix rules.
#define GS_D_BATTLE_AFFIX_OFFSET_FIELDS(F)              \
    F(std::int32_t, affix_value_id)                     \
    F(std::vector<DBattleAffixFixedRule>, fixed_rule)   \
    F(std::vector<DBattleAffixRandomRule>, random_rule) \
    F(std::vector<DBattleAffixLegendaryRule>, legendary_rule)
GS_CONFIG_RECORD(DBattleAffixOffset, d_battle_affix_offset, GS_D_BATTLE_AFFIX_OFFSET_FIELDS)

// Whole numbers here, unlike the value ranges.
#define GS_D_BATTLE_AFFIX_LEGENDARY_OFFSET_FIELDS(F) \
    F(std::int32_t, ability_set_id)                  \
    F(std::int32_t, min_value)                       \
    F(std::int32_t, max_value)                       \
    F(std::int32_t, display_order)                   \
    F(std::int32_t, role_display_order)
GS_CONFIG_RECORD(DBattleAffixLegendaryOffset, d_battle_affix_legendary_offset,
                 GS_D_BATTLE_AFFIX_LEGENDARY_OFFSET_FIELDS)

#define GS_D_BATTLE_AFFIX_DISPLAY_CONFIG_FIELDS(F) \
    F(bool, display_attack_right_att_gear_level)   \
    F(bool, display_defend_def_gear_level)
GS_CONFIG_RECORD(DBattleAffixDisplayConfig, d_battle_affix_display_config,
                 GS_D_BATTLE_AFFIX_DISPLAY_CONFIG_FIELDS)

#define GS_D_BATTLE_GEAR_SERVER_AFFIX_SCORE_FIELDS(F) \
    F(std::int32_t, attack_score)                     \
    F(std::int32_t, defend_score)
GS_CONFIG_RECORD(DBattleGearServerAffixScore, d_battle_gear_server_affix_score,
                 GS_D_BATTLE_GEAR_SERVER_AFFIX_SCORE_FIELDS)

// ---------------------------------------------------------------------------
// Rows

#define GS_EXCEL_AFFIX_COUNT_RANDOM_POOL_FIELDS(F) \
    F(std::int32_t, affix_count_pool_id)           \
    F(std::int32_t, count)                         \
    F(config::I64OrText, random_weight)
GS_CONFIG_RECORD(ExcelAffixCountRandomPool, excel_affix_count_random_pool,
                 GS_EXCEL_AFFIX_COUNT_RANDOM_POOL_FIELDS)

#define GS_EXCEL_AFFIX_LEGENDARY_RULE_FIELDS(F) \
    F(std::int32_t, affix_alias_id)             \
    F(std::optional<DBattleAffixLegendaryOffset>, offset)
GS_CONFIG_RECORD(ExcelAffixLegendaryRule, excel_affix_legendary_rule,
                 GS_EXCEL_AFFIX_LEGENDARY_RULE_FIELDS)

#define GS_EXCEL_AFFIX_POOL_FIELDS(F) \
    F(std::int32_t, affix_pool_id)    \
    F(std::optional<DBattleAttributeOffset>, attribute_weight)
GS_CONFIG_RECORD(ExcelAffixPool, excel_affix_pool, GS_EXCEL_AFFIX_POOL_FIELDS)

#define GS_EXCEL_AFFIX_TEMPLATE_FIELDS(F)                             \
    F(std::int32_t, item_id)                                          \
    F(std::optional<DBattleAffixOffset>, data)                        \
    F(std::optional<DBattleGearServerAffixScore>, server_affix_score) \
    F(std::optional<DBattleAffixDisplayConfig>, affix_display)
GS_CONFIG_RECORD(ExcelAffixTemplate, excel_affix_template, GS_EXCEL_AFFIX_TEMPLATE_FIELDS)

#define GS_EXCEL_AFFIX_VALUE_TEMPLATE_FIELDS(F) \
    F(std::int32_t, affix_value_id)             \
    F(std::int32_t, attribute_type)             \
    F(std::optional<DBattleAffixAttributeValueOffset>, data)
GS_CONFIG_RECORD(ExcelAffixValueTemplate, excel_affix_value_template,
                 GS_EXCEL_AFFIX_VALUE_TEMPLATE_FIELDS)

#define GS_EXCEL_BATTLE_ATTRIBUTE_DESCRIPTION_FIELDS(F) \
    F(std::int32_t, attribute_type)                     \
    F(std::string, name)                                \
    F(std::int32_t, display_order)                      \
    F(bool, display_percentage)                         \
    F(std::int32_t, role_display_order)                 \
    F(std::int32_t, attribute_classify)                 \
    F(std::string, attribute_icon)                      \
    F(std::int32_t, major_attribute_rating)             \
    F(std::int32_t, minor_attribute_rating)
GS_CONFIG_RECORD(ExcelBattleAttributeDescription, excel_battle_attribute_description,
                 GS_EXCEL_BATTLE_ATTRIBUTE_DESCRIPTION_FIELDS)

// ---------------------------------------------------------------------------
// What the affix rolls take from these rows.

// The count weight of a count-pool row: its `random_weight`, or 0 below 1.
constexpr std::int64_t affix_count_weight(const ExcelAffixCountRandomPool& row) noexcept {
    return row.random_weight < 1 ? 0 : row.random_weight;
}

// The pool ids a random rule draws from: those of its first `pool_random`
// entry without a condition (entries with one are passed over); none when
// every entry has a condition.
const std::vector<std::int32_t>* affix_random_rule_pool_ids(
    const DBattleAffixRandomRule& rule) noexcept;

// The first row, in file order, with the given key.
const ExcelAffixLegendaryRule* excel_affix_legendary_rule_find(
    std::span<const ExcelAffixLegendaryRule> rows, std::int32_t affix_alias_id) noexcept;


}  // namespace gs_sim
