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

const Slot* slot_of(std::string_view key) noexcept {
    const auto& slots = sorted_slots();
    const auto it = std::lower_bound(slots.begin(), slots.end(), key,
                                     [](const Slot& s, std::string_view k) { return s.key < k; });
    return it != slots.end() && it->key == key ? &*it : nullptr;
}

}  // namespace

double f32_through_shortest_text(float v) noexcept {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v);
    double out = static_cast<double>(v);
    if (written.ec == std::errc{}) std::from_chars(text, written.ptr, out);
    return out;
}

const DBattleAttributeValueOffset* battle_attribute_value_entry(const DBattleAttributeOffset& v,
                                                                std::string_view key) noexcept {
    const Slot* slot = slot_of(key);
    return slot != nullptr && slot->value != nullptr ? slot->value(v) : nullptr;
}

const DBattleGearSetOffset* battle_gear_set_entry(const DBattleAttributeOffset& v,
                                                  std::string_view key) noexcept {
    const Slot* slot = slot_of(key);
    return slot != nullptr && slot->gear != nullptr ? slot->gear(v) : nullptr;
}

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
        out.push_back({"affix_" + std::string(e.key), e.fixed_value});
    }
    return out;
}

std::vector<WeightedAttribute> battle_attribute_pool_candidates(const DBattleAttributeOffset& v) {
    std::vector<WeightedAttribute> out;
    for (const BattleAttributeFixedEntry& e : battle_attribute_fixed_entries(v)) {
        if (e.weight > 0) out.push_back({e.key, e.weight});
    }
    return out;
}

std::int64_t affix_offset_step_count(const DBattleAffixAttributeOffsetValue& range) noexcept {
    const double min = f32_through_shortest_text(range.min_value);
    const double max = f32_through_shortest_text(range.max_value);
    const double unit = f32_through_shortest_text(range.unit);
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(unit)) return 0;
    if (!(min < max) || !(unit > 0.0)) return 0;
    const double steps = std::floor((max - min) / unit + 1e-9);
    // Saturating: a tiny unit over a wide range must not overflow the count.
    constexpr double kLimit = 9.0e18;
    if (!(steps < kLimit)) return static_cast<std::int64_t>(kLimit);
    return steps > 0.0 ? static_cast<std::int64_t>(steps) : 0;
}

double affix_offset_value(const DBattleAffixAttributeOffsetValue& range, std::int64_t k) noexcept {
    const double min = f32_through_shortest_text(range.min_value);
    const std::int64_t steps = affix_offset_step_count(range);
    if (steps == 0) return min;
    const std::int64_t clamped = std::clamp<std::int64_t>(k, 0, steps);
    return min + f32_through_shortest_text(range.unit) * static_cast<double>(clamped);
}

}  // namespace gs_sim
