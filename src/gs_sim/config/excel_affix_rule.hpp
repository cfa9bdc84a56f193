#pragma once
// Further affix rules beside the templates and pools: gear-set rules and the
// gear ids of each gear set, affix pool ids by rule, level and monster,
// ability-set ids and descriptions, and effect rules by corruption group and
// corruption type. Kept as read; nothing rolls from them yet.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// `percentage` is whole, `offset` any number.
#define GS_BATTLE_AFFIX_EFFECT_RULE_EFFECT_FIELDS(F) \
    F(std::int32_t, percentage)                      \
    F(float, offset)
GS_CONFIG_RECORD(BattleAffixEffectRuleEffect, battle_affix_effect_rule_effect,
                 GS_BATTLE_AFFIX_EFFECT_RULE_EFFECT_FIELDS)

#define GS_EXCEL_AFFIX_ABILITY_SET_ID_FIELDS(F) \
    F(std::int32_t, affix_index_id)             \
    F(std::int32_t, ability_set_id)
GS_CONFIG_RECORD(ExcelAffixAbilitySetId, excel_affix_ability_set_id,
                 GS_EXCEL_AFFIX_ABILITY_SET_ID_FIELDS)

#define GS_EXCEL_AFFIX_GEAR_SET_MAP_RULE_FIELDS(F) \
    F(std::int32_t, gear_set_type)                 \
    F(std::int32_t, equip_id)
GS_CONFIG_RECORD(ExcelAffixGearSetMapRule, excel_affix_gear_set_map_rule,
                 GS_EXCEL_AFFIX_GEAR_SET_MAP_RULE_FIELDS)

#define GS_EXCEL_AFFIX_GEAR_SET_RULE_FIELDS(F) \
    F(std::int32_t, gear_set_type)             \
    F(std::int32_t, level)                     \
    F(std::string, text)                       \
    F(std::int32_t, unlock_level)
GS_CONFIG_RECORD(ExcelAffixGearSetRule, excel_affix_gear_set_rule,
                 GS_EXCEL_AFFIX_GEAR_SET_RULE_FIELDS)

#define GS_EXCEL_AFFIX_LEVEL_POOL_RULE_FIELDS(F) \
    F(std::int32_t, rule_id)                     \
    F(std::int32_t, level_id)                    \
    F(std::vector<std::int32_t>, affix_pool_ids)
GS_CONFIG_RECORD(ExcelAffixLevelPoolRule, excel_affix_level_pool_rule,
                 GS_EXCEL_AFFIX_LEVEL_POOL_RULE_FIELDS)

#define GS_EXCEL_AFFIX_MONSTER_POOL_RULE_FIELDS(F) \
    F(std::int32_t, rule_id)                       \
    F(std::int32_t, monster_id)                    \
    F(std::int32_t, level_id)                      \
    F(std::vector<std::int32_t>, affix_pool_ids)
GS_CONFIG_RECORD(ExcelAffixMonsterPoolRule, excel_affix_monster_pool_rule,
                 GS_EXCEL_AFFIX_MONSTER_POOL_RULE_FIELDS)

#define GS_EXCEL_BATTLE_ABILITY_SET_DESCRIPTION_FIELDS(F) \
    F(std::int32_t, ability_set_id)                       \
    F(std::int32_t, level)                                \
    F(std::string, description)                           \
    F(std::optional<DBattleAttributeOffset>, attribute)
GS_CONFIG_RECORD(ExcelBattleAbilitySetDescription, excel_battle_ability_set_description,
                 GS_EXCEL_BATTLE_ABILITY_SET_DESCRIPTION_FIELDS)

// Both ids are enums, of two different types.
#define GS_EXCEL_BATTLE_AFFIX_EFFECT_RULE_FIELDS(F) \
    F(EnAffixCorruptionGroup, group_id)             \
    F(EnAffixCorruptionType, random_condition_id)   \
    F(std::int32_t, id)                             \
    F(std::int32_t, attribute_type)                 \
    F(std::optional<BattleAffixEffectRuleEffect>, effect)
GS_CONFIG_RECORD(ExcelBattleAffixEffectRule, excel_battle_affix_effect_rule,
                 GS_EXCEL_BATTLE_AFFIX_EFFECT_RULE_FIELDS)

}  // namespace gs_sim
