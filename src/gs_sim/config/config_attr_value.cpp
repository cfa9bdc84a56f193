/*
 * Turns attribute-offset records into JSON trees. The record functions start from an empty object
 * and add members through the field writers, which end in one insertion helper. Field writers for
 * nested records call back into the record functions, so an attribute value's tree grows by
 * recursion: the record, then its range, then the range's floats. No state is kept between calls,
 * and the caller owns the object being filled.
 */
#include "gs_sim/config/config_attr_value.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace gs_sim {

using whorl::json::Document;
namespace {

// An object with no member yet (a default Document is null).
Document empty_object() { return Document::object(); }

// The key is copied into a string of its own, so the caller's text need not outlive the call.
void insert(Document& object, std::string_view key, Document value) {
    object[std::string(key)] = std::move(value);
}

// Shared by the optional ability index and the ability-set list, so an entry has the same form in
// both: a weight of 250 gives {"weight": "250"}.
Document ability_offset_to_json(const DBattleAbillitySetOffset& value) {
    Document object = empty_object();
    attr_to_value_field_weight(object, "weight", value.weight);
    return object;
}

}  // namespace

// As text the weight stays exact even for readers that hold numbers as doubles, where
// 9007199254740993 would turn into 9007199254740992.
void attr_to_value_field_weight(Document& object, std::string_view key, std::int64_t weight) {
    insert(object, key, config_write_i64_as_string(weight));
}

void attr_to_value_field_f32(Document& object, std::string_view key, float value) {
    // JSON has no NaN nor infinity.
    insert(object, key, std::isfinite(value) ? Document(static_cast<double>(value)) : Document());
}

void attr_to_value_field_i32(Document& object, std::string_view key, std::int32_t value) {
    insert(object, key, Document(static_cast<std::int64_t>(value)));
}

void attr_to_value_field_ability_index(Document& object, std::string_view key,
                                       const std::optional<DBattleAbillitySetOffset>& value) {
    // An absent record still writes its key, with null, so the object has the same members either
    // way.
    insert(object, key, value ? ability_offset_to_json(*value) : Document());
}

void attr_to_value_field_attribute(Document& object, std::string_view key,
                                   const std::optional<DBattleAttributeValueOffset>& value) {
    insert(object, key, value ? d_battle_attribute_value_offset_to_json(*value) : Document());
}

void attr_to_value_field_offset(Document& object, std::string_view key,
                                const std::optional<DBattleAffixAttributeOffsetValue>& value) {
    insert(object, key, value ? d_battle_affix_attribute_offset_value_to_json(*value) : Document());
}

void attr_to_value_field_gear_set(Document& object, std::string_view key,
                                  const std::optional<DBattleGearSetOffset>& value) {
    // Absence is handled inside the called function here, not by a test at this point as for the
    // records above.
    insert(object, key, serialize_weight_fixed_value(value));
}

void attr_to_value_field_gem_slot(Document& object, std::string_view key,
                                  const std::optional<DBattleGemSlotOffset>& value) {
    insert(object, key, serialize_weight_fixed_count(value));
}

void attr_to_value_field_ability_set(Document& object, std::string_view key,
                                     const std::vector<DBattleAbillitySetOffset>& value) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Document array = Document::array();
    for (const DBattleAbillitySetOffset& e : value) array.push_back(ability_offset_to_json(e));
    insert(object, key, std::move(array));
}

Document d_battle_attribute_value_offset_to_json(const DBattleAttributeValueOffset& value) {
    Document object = empty_object();
    attr_to_value_field_weight(object, "weight", value.weight);
    // The range may be null while the weight and the fixed value beside it are still written.
    attr_to_value_field_offset(object, "offset", value.offset);
    attr_to_value_field_f32(object, "fixed_value", value.fixed_value);
    return object;
}

Document d_battle_affix_attribute_offset_value_to_json(
    const DBattleAffixAttributeOffsetValue& value) {
    Document object = empty_object();
    // The three floats are converted independently, so one can be null while the others hold
    // numbers.
    attr_to_value_field_f32(object, "min_value", value.min_value);
    attr_to_value_field_f32(object, "max_value", value.max_value);
    attr_to_value_field_f32(object, "unit", value.unit);
    return object;
}

Document serialize_weight_fixed_value(const std::optional<DBattleGearSetOffset>& value) {
    if (!value) return Document();
    Document object = empty_object();
    attr_to_value_field_weight(object, "weight", value->weight);
    attr_to_value_field_i32(object, "fixed_value", value->fixed_value);
    return object;
}

Document serialize_weight_fixed_count(const std::optional<DBattleGemSlotOffset>& value) {
    if (!value) return Document();
    Document object = empty_object();
    attr_to_value_field_weight(object, "weight", value->weight);
    // The count is a JSON number but the weight a string: weight 100 and count 2 give
    // {"fixed_count": 2, "weight": "100"}.
    attr_to_value_field_i32(object, "fixed_count", value->fixed_count);
    return object;
}

}  // namespace gs_sim
