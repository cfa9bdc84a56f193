/*
 * Builds a sorted table of the record fields that can fix a value, then walks it for a given
 * record to list the entries present. The level values and the pool candidates are both derived
 * from that list, so they share its key order and its skipping of absent fields.
 */
#include "gs_sim/config/excel_battle_attr.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace gs_sim {
namespace {

using ValueGetter = const DBattleAttributeValueOffset* (*)(const DBattleAttributeOffset&);
using GearGetter = const DBattleGearSetOffset* (*)(const DBattleAttributeOffset&);

// One field of the record that may fix a value, with how to reach it.
struct Slot {
    std::string_view key;
    // Exactly one of the two getters is set in each slot; the walk below tests only this one and
    // calls the other unchecked.
    ValueGetter value = nullptr;
    GearGetter gear = nullptr;
};

template <class T>
const T* present(const std::optional<T>& entry) noexcept {
    return entry ? &*entry : nullptr;
}

// Adds the field `Member` when it is an attribute value or a gear set.
template <auto Member>
void add_slot(std::vector<Slot>& slots, std::string_view key) {
    using Field =
        std::remove_cvref_t<decltype(std::declval<const DBattleAttributeOffset&>().*Member)>;
    // The choice is made at compile time from the field's type; a field of any other type adds no
    // slot.
    if constexpr (std::is_same_v<Field, std::optional<DBattleAttributeValueOffset>>) {
        slots.push_back(
            {key, +[](const DBattleAttributeOffset& v) { return present(v.*Member); }, nullptr});
    } else if constexpr (std::is_same_v<Field, std::optional<DBattleGearSetOffset>>) {
        slots.push_back(
            {key, nullptr, +[](const DBattleAttributeOffset& v) { return present(v.*Member); }});
    }
}

#define GS_ATTR_SLOT_(Type, member, ...) add_slot<&DBattleAttributeOffset::member>(slots, #member);

// The value-fixing fields in the byte order of their keys, built once.
const std::vector<Slot>& sorted_slots() {
    // Sorted on the first call and shared afterwards. The keys view string literals made by
    // `#member`, so they stay valid for the whole run.
    static const std::vector<Slot> table = [] {
        std::vector<Slot> slots;
        GS_D_BATTLE_ATTRIBUTE_OFFSET_FIELDS(GS_ATTR_SLOT_)
        std::sort(slots.begin(), slots.end(),
                  [](const Slot& a, const Slot& b) { return a.key < b.key; });
        return slots;
    }();
    return table;
}

#undef GS_ATTR_SLOT_

}  // namespace

double f32_through_shortest_text(float v) noexcept {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v);
    // The widened float is the fallback, since `from_chars` leaves `out` untouched on failure.
    // Normally 0.1f is written as "0.1" and read back as the double 0.1.
    double out = static_cast<double>(v);
    if (written.ec == std::errc{}) std::from_chars(text, written.ptr, out);
    return out;
}

// Each `offset` points into `v`, so the record must outlive the returned entries and stay
// unchanged while they are used.
std::vector<BattleAttributeFixedEntry> battle_attribute_fixed_entries(
    const DBattleAttributeOffset& v) {
    std::vector<BattleAttributeFixedEntry> out;
    for (const Slot& slot : sorted_slots()) {
        if (slot.value != nullptr) {
            if (const DBattleAttributeValueOffset* e = slot.value(v)) {
                out.push_back({slot.key, e->weight, f32_through_shortest_text(e->fixed_value),
                               present(e->offset)});
            }
        } else if (const DBattleGearSetOffset* e = slot.gear(v)) {
            out.push_back({slot.key, e->weight, static_cast<double>(e->fixed_value), nullptr});
        }
    }
    return out;
}

std::vector<NamedAttributeValue> battle_attribute_level_values(const DBattleAttributeOffset& v) {
    std::vector<NamedAttributeValue> out;
    for (const BattleAttributeFixedEntry& e : battle_attribute_fixed_entries(v)) {
        // Weight plays no part here: an entry with weight 0 still gives its value.
        out.push_back({"affix_" + std::string(e.key), e.fixed_value});
    }
    return out;
}

std::vector<WeightedAttribute> battle_attribute_pool_candidates(const DBattleAttributeOffset& v) {
    std::vector<WeightedAttribute> out;
    for (const BattleAttributeFixedEntry& e : battle_attribute_fixed_entries(v)) {
        // Weights 5, 0 and -1 leave only the first entry.
        if (e.weight > 0) out.push_back({e.key, e.weight});
    }
    return out;
}

}  // namespace gs_sim
