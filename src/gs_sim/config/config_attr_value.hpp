#pragma once
// Attribute-offset records as JSON values: the tree through which the item
// roll tables and the class sheets reach every attribute by its key
// (items.hpp: attribute_offset_to_json, attribute_offset_entries).
//
// Each field writer inserts one member, `key` with the field's value, into
// the object being built; the object keeps its members in the byte order of
// their keys. Values:
// - a weight: its decimal digits as a JSON string ("-7", "0"), as
//   config_write_i64_as_string writes it;
// - a 32-bit float: the float widened exactly to a double (0.1f becomes
//   0.10000000149011612); NaN and both infinities become null;
// - a signed 32-bit integer: an integer;
// - an optional record: null when absent, else its object by these rules;
// - the ability-set list: an array of {"weight"} objects, in list order.
// None of them fails: every key is text and every value has a JSON form.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_attr.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {

void attr_to_value_field_weight(whorl::json::Document& object, std::string_view key,
                                std::int64_t weight);
void attr_to_value_field_f32(whorl::json::Document& object, std::string_view key, float value);
void attr_to_value_field_i32(whorl::json::Document& object, std::string_view key,
                             std::int32_t value);
void attr_to_value_field_ability_index(whorl::json::Document& object, std::string_view key,
                                       const std::optional<DBattleAbillitySetOffset>& value);
void attr_to_value_field_attribute(whorl::json::Document& object, std::string_view key,
                                   const std::optional<DBattleAttributeValueOffset>& value);
void attr_to_value_field_offset(whorl::json::Document& object, std::string_view key,
                                const std::optional<DBattleAffixAttributeOffsetValue>& value);
void attr_to_value_field_gear_set(whorl::json::Document& object, std::string_view key,
                                  const std::optional<DBattleGearSetOffset>& value);
void attr_to_value_field_gem_slot(whorl::json::Document& object, std::string_view key,
                                  const std::optional<DBattleGemSlotOffset>& value);
void attr_to_value_field_ability_set(whorl::json::Document& object, std::string_view key,
                                     const std::vector<DBattleAbillitySetOffset>& value);

// The nested records' objects: {"weight", "offset", "fixed_value"} of an
// attribute value, {"min_value", "max_value", "unit"} of its range.
whorl::json::Document d_battle_attribute_value_offset_to_json(
    const DBattleAttributeValueOffset& value);
whorl::json::Document d_battle_affix_attribute_offset_value_to_json(
    const DBattleAffixAttributeOffsetValue& value);
// A gear set's or a gem slot's entry: null when absent, else {"weight",
// "fixed_value"} or {"weight", "fixed_count"}.
whorl::json::Document serialize_weight_fixed_value(
    const std::optional<DBattleGearSetOffset>& value);
whorl::json::Document serialize_weight_fixed_count(
    const std::optional<DBattleGemSlotOffset>& value);

}  // namespace gs_sim
