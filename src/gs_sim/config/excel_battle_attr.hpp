#pragma once
// What the affix rolls and the class level rows take from an attribute-offset
// record (declared with the configuration layer in config_attr.hpp): its
// entries in the byte order of their keys, the values they fix or the ranges
// they roll in, and the weights of pool candidates.
//
// The data's single-precision numbers enter 64-bit arithmetic through their
// shortest decimal text, so that a stored 0.1 counts as the double nearest to
// 0.1 rather than as 0.100000001490116... (the float widened).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_attr.hpp"

namespace gs_sim {

// The double whose shortest decimal text is the float's shortest decimal
// text; non-finite values pass through unchanged.
double f32_through_shortest_text(float v) noexcept;

// A present entry that fixes a value: one of the 95 attribute values or one
// of the nine gear sets. Ability indexes, gem slots and the ability-set list
// carry none and are never listed.
struct BattleAttributeFixedEntry {
    std::string_view key;  // the field's key, e.g. "attack_critical_rate"
    std::int64_t weight = 0;
    double fixed_value = 0.0;  // through its shortest text; a gear set's integer as is
    // The range of an attribute value that has one; none for gear sets.
    const DBattleAffixAttributeOffsetValue* offset = nullptr;
};
// Every such entry, in the byte order of the keys.
std::vector<BattleAttributeFixedEntry> battle_attribute_fixed_entries(
    const DBattleAttributeOffset& v);

// A class's attributes at one level: "affix_" + key with the fixed value, in
// the byte order of the keys.
struct NamedAttributeValue {
    std::string name;
    double value = 0.0;
    friend bool operator==(const NamedAttributeValue&, const NamedAttributeValue&) = default;
};
std::vector<NamedAttributeValue> battle_attribute_level_values(const DBattleAttributeOffset& v);

// The candidates of an affix pool: the entries whose weight is above zero,
// with that weight, in the byte order of the keys.
struct WeightedAttribute {
    std::string_view key;
    std::int64_t weight = 0;
    friend bool operator==(const WeightedAttribute&, const WeightedAttribute&) = default;
};
std::vector<WeightedAttribute> battle_attribute_pool_candidates(const DBattleAttributeOffset& v);

}  // namespace gs_sim
