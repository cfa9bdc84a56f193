/*
 * Declares the config records that hold attribute offsets, each from a field list macro passed to
 * `GS_CONFIG_RECORD`. The small records come first: a bare weight, a value range, and a weight
 * with a range or fixed amount. The large last record gathers them, one optional entry per ability
 * index, attribute, gem slot or gear set, plus a list of ability sets. Order matters, because a
 * record must be complete before another holds it in a `std::optional`. Each record also has its
 * `GS_CONFIG_RECORD_CODE` line in config_attr.cpp, and a new one needs both.
 */
#pragma once
// Attribute offsets: the per-attribute weights, value ranges and fixed values
// that affix pools, fixed affix rules, ability-set descriptions and the class
// level rows hold. The affix rolls and the class sheets reach their entries by
// key through the records' JSON form (config_attr_value.hpp).
#include <cstdint>
#include <optional>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// A field list takes a macro `F` and applies it to each type and name pair, so one list can serve
// several expansions and a field is added in one place. A type must not contain a bare comma:
// something like `std::map<A, B>` would reach `F` as an extra argument and needs an alias first.
// In the lists that span lines, every line but the last ends in a backslash, and a // comment
// inside would swallow the fields after it. These macros ignore the namespace and stay defined for
// whoever includes this header.
#define GS_D_BATTLE_ABILLITY_SET_OFFSET_FIELDS(F) F(config::I64OrText, weight)
// The same pattern repeats below: type name, lower case name, field list. The records are not
// interchangeable, although most carry a weight. The value range has a minimum, maximum and unit
// but no weight of its own; an attribute entry wraps it as an optional next to a float fixed
// value, so an entry can exist without a range. Gear sets and gem slots use whole numbers instead,
// under the different names `fixed_value` and `fixed_count`. Since entries are reached by key
// through the JSON form, renaming a field affects more than the C++ code that names it.
GS_CONFIG_RECORD(DBattleAbillitySetOffset, d_battle_abillity_set_offset,
                 GS_D_BATTLE_ABILLITY_SET_OFFSET_FIELDS)

#define GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_VALUE_FIELDS(F) \
    F(float, min_value)                                    \
    F(float, max_value)                                    \
    F(float, unit)
GS_CONFIG_RECORD(DBattleAffixAttributeOffsetValue, d_battle_affix_attribute_offset_value,
                 GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_VALUE_FIELDS)

#define GS_D_BATTLE_ATTRIBUTE_VALUE_OFFSET_FIELDS(F)           \
    F(config::I64OrText, weight)                               \
    F(std::optional<DBattleAffixAttributeOffsetValue>, offset) \
    F(float, fixed_value)
GS_CONFIG_RECORD(DBattleAttributeValueOffset, d_battle_attribute_value_offset,
                 GS_D_BATTLE_ATTRIBUTE_VALUE_OFFSET_FIELDS)

#define GS_D_BATTLE_GEAR_SET_OFFSET_FIELDS(F) \
    F(config::I64OrText, weight)              \
    F(std::int32_t, fixed_value)
GS_CONFIG_RECORD(DBattleGearSetOffset, d_battle_gear_set_offset, GS_D_BATTLE_GEAR_SET_OFFSET_FIELDS)

#define GS_D_BATTLE_GEM_SLOT_OFFSET_FIELDS(F) \
    F(config::I64OrText, weight)              \
    F(std::int32_t, fixed_count)
GS_CONFIG_RECORD(DBattleGemSlotOffset, d_battle_gem_slot_offset, GS_D_BATTLE_GEM_SLOT_OFFSET_FIELDS)

// 6 ability indices, 95 attributes, 11 gem slots, 9 gear sets, the ability set.
#define GS_D_BATTLE_ATTRIBUTE_OFFSET_FIELDS(F)                                                    \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_1)                                   \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_2)                                   \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_3)                                   \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_4)                                   \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_5)                                   \
    F(std::optional<DBattleAbillitySetOffset>, ability_index_6)                                   \
    F(std::optional<DBattleAttributeValueOffset>, first_level_strength)                           \
    F(std::optional<DBattleAttributeValueOffset>, first_level_dexterity)                          \
    F(std::optional<DBattleAttributeValueOffset>, first_level_stamina)                            \
    F(std::optional<DBattleAttributeValueOffset>, first_level_intelligence)                       \
    F(std::optional<DBattleAttributeValueOffset>, first_level_will)                               \
    F(std::optional<DBattleAttributeValueOffset>, first_level_faith)                              \
    F(std::optional<DBattleAttributeValueOffset>, all_first_level)                                \
    F(std::optional<DBattleAttributeValueOffset>, attack_right_weapon_attack)                     \
    F(std::optional<DBattleAttributeValueOffset>, attack_attack_bonus)                            \
    F(std::optional<DBattleAttributeValueOffset>, attack_attack_boost_rate)                       \
    F(std::optional<DBattleAttributeValueOffset>, attack_critical_rate)                           \
    F(std::optional<DBattleAttributeValueOffset>, attack_crit_damage_rate)                        \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_none)                 \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_all)                  \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_fire)                 \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_ice)                  \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_thunder)              \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_light)                \
    F(std::optional<DBattleAttributeValueOffset>, attack_element_boost_rate_dark)                 \
    F(std::optional<DBattleAttributeValueOffset>, attack_def_ignore_base)                         \
    F(std::optional<DBattleAttributeValueOffset>, attack_physical_penetration)                    \
    F(std::optional<DBattleAttributeValueOffset>, attack_fire_penetration)                        \
    F(std::optional<DBattleAttributeValueOffset>, attack_cold_penetration)                        \
    F(std::optional<DBattleAttributeValueOffset>, attack_lightning_penetration)                   \
    F(std::optional<DBattleAttributeValueOffset>, attack_divine_penetration)                      \
    F(std::optional<DBattleAttributeValueOffset>, attack_shadow_penetration)                      \
    F(std::optional<DBattleAttributeValueOffset>, attack_right_att_gear_level)                    \
    F(std::optional<DBattleAttributeValueOffset>, attack_extra_att_gear_level)                    \
    F(std::optional<DBattleAttributeValueOffset>, attack_skill_boost_rate)                        \
    F(std::optional<DBattleAttributeValueOffset>, defend_max_health_base)                         \
    F(std::optional<DBattleAttributeValueOffset>, defend_max_health_percent)                      \
    F(std::optional<DBattleAttributeValueOffset>, defend_max_health_extra)                        \
    F(std::optional<DBattleAttributeValueOffset>, defend_def_gear_level)                          \
    F(std::optional<DBattleAttributeValueOffset>, defend_extra_def_gear_level)                    \
    F(std::optional<DBattleAttributeValueOffset>, defend_guarded_damage_reduce_rate)              \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_none)            \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_all)             \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_fire)            \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_ice)             \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_thunder)         \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_light)           \
    F(std::optional<DBattleAttributeValueOffset>, defend_element_resistance_rate_dark)            \
    F(std::optional<DBattleAttributeValueOffset>, defend_extra_guarded_damage_reduce_rate)        \
    F(std::optional<DBattleAttributeValueOffset>, speed_move_speed_base)                          \
    F(std::optional<DBattleAttributeValueOffset>, speed_level_interact_speed_rate)                \
    F(std::optional<DBattleAttributeValueOffset>, recover_life_leach_rate)                        \
    F(std::optional<DBattleAttributeValueOffset>, recover_heal_boost_rate)                        \
    F(std::optional<DBattleAttributeValueOffset>, recover_heal_on_hit_base)                       \
    F(std::optional<DBattleAttributeValueOffset>, recover_heal_on_kill_base)                      \
    F(std::optional<DBattleAttributeValueOffset>, recover_heal_over_time_base)                    \
    F(std::optional<DBattleAttributeValueOffset>, recover_shield_boost_rate)                      \
    F(std::optional<DBattleAttributeValueOffset>, recover_heal_wound_rate)                        \
    F(std::optional<DBattleAttributeValueOffset>, recover_skill_cooldown_scale_rate)              \
    F(std::optional<DBattleAttributeValueOffset>, recover_gain_gold_out_of_portal)                \
    F(std::optional<DBattleAttributeValueOffset>, recover_exp_boost_rate_out_of_portal)           \
    F(std::optional<DBattleAttributeValueOffset>, magic_max_magic_base)                           \
    F(std::optional<DBattleAttributeValueOffset>, magic_magic_over_time)                          \
    F(std::optional<DBattleAttributeValueOffset>, magic_magic_on_hit)                             \
    F(std::optional<DBattleAttributeValueOffset>, magic_magic_on_kill)                            \
    F(std::optional<DBattleAttributeValueOffset>, magic_magic_on_hurt)                            \
    F(std::optional<DBattleAttributeValueOffset>, magic_magic_generate_rate)                      \
    F(std::optional<DBattleAttributeValueOffset>, soul_energy_max_soul_energy_base)               \
    F(std::optional<DBattleAttributeValueOffset>, soul_energy_soul_energy_on_hit)                 \
    F(std::optional<DBattleAttributeValueOffset>, soul_energy_soul_energy_on_kill)                \
    F(std::optional<DBattleAttributeValueOffset>, soul_energy_soul_energy_on_hurt)                \
    F(std::optional<DBattleAttributeValueOffset>, soul_energy_soul_energy_generate_rate)          \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_max_natural_energy_base)         \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_natural_energy_over_time)        \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_natural_energy_on_hit)           \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_natural_energy_on_kill)          \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_natural_energy_on_hurt)          \
    F(std::optional<DBattleAttributeValueOffset>, natural_energy_natural_energy_generate_rate)    \
    F(std::optional<DBattleAttributeValueOffset>, buff_arg_killing_max_layer_max_health_percent)  \
    F(std::optional<DBattleAttributeValueOffset>, buff_arg_killing_max_layer_attack_boost_rate)   \
    F(std::optional<DBattleAttributeValueOffset>, buff_arg_killing_max_layer_critical_rate)       \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_move_speed_with_hit_running)        \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_heal_over_time_with_hit_running)    \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_critical_rate_with_hit_running)     \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_life_leach_rate_with_hit_running)   \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_attack_boost_rate_with_full_health) \
    F(std::optional<DBattleAttributeValueOffset>, stat_effect_critical_rate_with_full_health)     \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_heal_on_open_chest)              \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_magic_on_open_chest)             \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_gain_gold_on_open_chest)         \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_gain_gold_on_kill)               \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_heal_on_defend_success)          \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_damage_on_defend_success)        \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_fixed_damage_on_causing_hit)                                      \
    F(std::optional<DBattleAttributeValueOffset>, trigger_effect_add_shield_on_cast_skill)        \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_none_damage_on_causing_hit)                               \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_fire_damage_on_causing_hit)                               \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_ice_damage_on_causing_hit)                                \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_thunder_damage_on_causing_hit)                            \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_light_damage_on_causing_hit)                              \
    F(std::optional<DBattleAttributeValueOffset>,                                                 \
      trigger_effect_additional_element_dark_damage_on_causing_hit)                               \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_begin)                                        \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_attack)                                       \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_defend)                                       \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_function)                                     \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_first_level)                                  \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_gear_set)                                     \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_2_attack)                                     \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_2_defend)                                     \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_2_function)                                   \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_2_first_level)                                \
    F(std::optional<DBattleGemSlotOffset>, gem_slot_2_gear_set)                                   \
    F(std::optional<DBattleGearSetOffset>, gear_set_fleet_foot_work)                              \
    F(std::optional<DBattleGearSetOffset>, gear_set_kleptomancy)                                  \
    F(std::optional<DBattleGearSetOffset>, gear_set_undying_grasp)                                \
    F(std::optional<DBattleGearSetOffset>, gear_set_thunder_law)                                  \
    F(std::optional<DBattleGearSetOffset>, gear_set_bone_plating)                                 \
    F(std::optional<DBattleGearSetOffset>, gear_set_avoid_death)                                  \
    F(std::optional<DBattleGearSetOffset>, gear_set_scorching_touch)                              \
    F(std::optional<DBattleGearSetOffset>, gear_set_summoning_aery)                               \
    F(std::optional<DBattleGearSetOffset>, gear_set_coin_master)                                  \
    F(std::vector<DBattleAbillitySetOffset>, ability_set)
GS_CONFIG_RECORD(DBattleAttributeOffset, d_battle_attribute_offset,
                 GS_D_BATTLE_ATTRIBUTE_OFFSET_FIELDS)

}  // namespace gs_sim
