#pragma once
// The item roll tables: the read-only indexes from which items, affixes and
// loot are rolled, built once from the configuration tables, and the affix
// roll that turns a gear id into a finished item.
//
// Keys are unique; where two rows share a key the later row wins, except in
// `count_pools`, which collects every row. The templates point into the rows
// of the `ConfigTables` that the owner keeps alive beside the tables (the
// game data holds both).
//
//   auto tables = item_rolls_build(config);          // once, on the loader thread
//   SimRng rng(0);
//   auto item = roll_gear_item(*tables, 181015000, rng);  // an Item or a message
//
// Every 32-bit float taken from the configuration is widened through its
// shortest decimal text (`decimal_widen`), so a unit of 0.05 rolls as 0.05.
//
// Attribute-offset records are read through their JSON form
// (`attribute_offset_to_json`), so that every attribute is reached by its key.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gs_sim/config/config_enums.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/error.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {

struct ConfigTables;
struct ExcelAffixTemplate;
struct DBattleAttributeOffset;
class SimRng;

struct CountEntry {
    std::int32_t count = 0;
    std::uint64_t weight = 0;
};
struct PoolCandidate {
    std::string attribute;
    std::uint64_t weight = 0;
};
struct ValueRange {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    bool operator==(const ValueRange&) const = default;
};

// The key of one affix value range: kind, value template, attribute type and
// rarity number.
struct ValueRangeKey {
    std::int32_t kind_number = 0;
    bool kind_named = true;
    std::int32_t value_id = 0;
    std::int32_t attribute_type = 0;
    std::int32_t rarity = 0;
    bool operator==(const ValueRangeKey&) const = default;
};
struct ValueRangeKeyHash {
    std::size_t operator()(const ValueRangeKey& k) const noexcept;
};

// One fixed affix of a template, worked out at build time: a range to roll
// (no step: the minimum) or a fixed value.
struct FixedAffix {
    std::string attribute;
    EnBattleAffixType kind;
    bool ranged = false;
    double min = 0.0;
    double max = 0.0;
    std::optional<double> step;
    double value = 0.0;
};

struct ItemRollTables {
    std::unordered_map<std::int32_t, const ExcelAffixTemplate*> templates;
    std::unordered_map<std::int32_t, EnItemRarity> rarities;
    std::unordered_map<std::int32_t, std::vector<CountEntry>> count_pools;
    std::unordered_map<std::int32_t, std::vector<PoolCandidate>> affix_pools;
    // Keys in byte order: the minor fallback walks them in that order.
    std::map<std::string, std::int32_t, std::less<>> attribute_types;
    std::unordered_map<ValueRangeKey, ValueRange, ValueRangeKeyHash> value_ranges;
    // The fixed affixes of each template in roll order.
    std::unordered_map<std::int32_t, std::vector<FixedAffix>> fixed_affixes;

    bool has_template(std::int32_t item) const { return templates.contains(item); }
    const ExcelAffixTemplate* template_of(std::int32_t item) const;
    std::optional<EnItemRarity> rarity_of(std::int32_t item) const;
    std::vector<std::int32_t> gear_ids() const;
    std::map<std::int32_t, std::vector<std::int32_t>> gear_ids_by_rarity() const;
};

// The double that the float's shortest decimal text denotes: the shortest
// text that reads back as the same float, read as a double (0.1f gives 0.1,
// not 0.100000001490116...). Non-finite values pass through unchanged.
double decimal_widen(float v) noexcept;

// The JSON form of an attribute-offset record: one member per field of the
// record (its 122 keys, in byte order), null for an absent one, each value
// written by its field writer (config_attr_value.hpp).
whorl::json::Document attribute_offset_to_json(const DBattleAttributeOffset& record);

// An attribute entry: a member of the JSON form whose value is an object with
// a `fixed_value` member (the attribute values and the gear sets; never the
// abilities, gem slots or the ability set).
struct AttributeEntry {
    std::string key;
    whorl::json::Document value;
};
// The record's attribute entries in key order, or "attribute offset is not
// an object" (which a converted record never gives).
whorl::Result<std::vector<AttributeEntry>> attribute_offset_entries(
    const DBattleAttributeOffset& record);

// The rarity number: a named rarity's position, or the raw number.
std::int32_t rarity_number(const EnItemRarity& r) noexcept;
// `Default`, `Basic`, ... or `NotInSchema(n)`.
std::string affix_kind_text(const EnBattleAffixType& kind);

whorl::Result<ItemRollTables> item_rolls_build(const ConfigTables& tables);

std::optional<ValueRange> value_range_of(const ItemRollTables& t, std::int32_t item,
                                         std::string_view attribute,
                                         const EnBattleAffixType& kind);
std::vector<PoolCandidate> minor_fallback_candidates(const ItemRollTables& t, std::int32_t item,
                                                     const EnBattleAffixType& kind);

whorl::Result<Item> roll_gear_item(const ItemRollTables& t, std::int32_t item, SimRng& rng);

}  // namespace gs_sim
