/*
 * Turns configuration rows into lookup tables once, then rolls finished gear items from them.
 * item_rolls_build copies pools, ranges and fixed affixes into maps but keeps each template as a
 * pointer into the ConfigTables. roll_gear_item only reads those tables and takes its randomness
 * from the caller's SimRng, so the same tables, id and generator state give the same item. The
 * number and order of draws is therefore part of the behaviour: adding, dropping or moving one
 * changes later results for a seed.
 */
#include "gs_sim/items/items.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <limits>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/config/config_attr_value.hpp"
#include "gs_sim/core/rng.hpp"

namespace gs_sim {

namespace {

// ------------------------------------------------ draws

// Uniform in [0, n) for 1 <= n <= 2^32 - 1, by rejection.
std::uint32_t uniform_index(SimRng& rng, std::uint32_t n) {
    // Words above the limit are redrawn because they would favour low indexes. With n = 6, 2^32 %
    // 6 is 4, so the limit is 4294967291 and 4294967292 words are accepted, exactly 6 * 715827882.
    // Callers must rule out n = 0, which would divide by zero.
    const std::uint64_t limit = 4294967295ull - (4294967296ull % n);
    for (;;) {
        const std::uint32_t w = rng.next_u32();
        if (w <= limit) return w % n;
    }
}

// The index of a weighted pick over weights summing to `total` > 0.
template <class W>
std::size_t weighted_pick(SimRng& rng, const std::vector<W>& list, std::uint64_t total,
                          std::uint64_t (*weight_of)(const W&)) {
    // The list must not be empty. r loses each weight it passes: with weights 2, 3, 5 and r = 4,
    // the first leaves 2, and 3 > 2 picks index 1. A zero weight can't exceed r, so its entry is
    // passed over.
    std::uint64_t r = rng.next_u64() % total;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::uint64_t w = weight_of(list[i]);
        if (w > r) return i;
        r -= w;
    }
    return list.size() - 1;  // unreachable when total is the sum
}

// Adds saturating, so that weights from data never wrap the total.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// m + u * k, k uniform over the steps of [m, M]; m without a step or range.
double ranged_value(SimRng& rng, double m, double M, std::optional<double> u) {
    // The negated comparisons also catch NaN. This path returns m without touching the generator,
    // so a value with no usable range costs no draw.
    if (!u || !(*u > 0.0) || !(m < M)) return m;
    // The small addend makes up for rounding: from 0.1 to 0.3 by 0.1 the quotient is just under 2
    // in doubles, and a bare floor would lose the top value. A step that does not divide the range
    // stops short of M, so 0 to 1 by 0.4 gives 0, 0.4 and 0.8.
    double s = std::floor((M - m) / *u + 0.000000001);
    if (!(s >= 0.0)) s = 0.0;
    // At this size steps + 1 below could wrap to 0 and become a zero divisor in uniform_index.
    if (s >= 4294967295.0) {
        // 2^32 choices: every 32-bit word is one step.
        return m + *u * static_cast<double>(rng.next_u32());
    }
    const auto steps = static_cast<std::uint32_t>(s);
    // The + 1 counts both ends. A step wider than the range leaves only m, yet a word is still
    // drawn.
    return m + *u * static_cast<double>(uniform_index(rng, steps + 1));
}

using whorl::json::Document;

// A member that is a JSON number, taken as a 32-bit float and widened through
// its shortest text; none when absent or not a number (null for a
// non-finite float).
std::optional<double> widened_member(const Document& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return decimal_widen(static_cast<float>(it->get<double>()));
}

// A pool candidate's `weight`, which the JSON form writes as decimal text: an
// optional '+' and only digits give the unsigned number they spell; anything
// else (a minus sign, a stray character, too large a number) gives 0.
std::uint64_t pool_weight(const Document& entry) {
    const auto it = entry.find("weight");
    if (it == entry.end() || !it->is_string()) return 0;
    std::string_view text = it->get_ref<const std::string&>();
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before computing the new value. At v = 1844674407370955161 a digit 5
        // gives the 64-bit maximum itself and passes, while a 6 returns 0.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        v = v * 10 + digit;
    }
    return v;
}

// The field writer of each kind of field an attribute-offset record holds.
void put_field(Document& o, std::string_view k, const std::optional<DBattleAbillitySetOffset>& v) {
    // The member's type selects the overload, so the field macro in attribute_offset_to_json can
    // use one name for every field. A new kind of field needs its own overload.
    attr_to_value_field_ability_index(o, k, v);
}
void put_field(Document& o, std::string_view k,
               const std::optional<DBattleAttributeValueOffset>& v) {
    attr_to_value_field_attribute(o, k, v);
}
void put_field(Document& o, std::string_view k, const std::optional<DBattleGemSlotOffset>& v) {
    attr_to_value_field_gem_slot(o, k, v);
}
void put_field(Document& o, std::string_view k, const std::optional<DBattleGearSetOffset>& v) {
    attr_to_value_field_gear_set(o, k, v);
}
void put_field(Document& o, std::string_view k, const std::vector<DBattleAbillitySetOffset>& v) {
    attr_to_value_field_ability_set(o, k, v);
}

// A signed 32-bit decimal (an optional sign, then digits), or why it is not
// one: the first problem met left to right, so an overflow before a stray
// character is the overflow.
std::expected<std::int32_t, std::string_view> parse_i32(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    const bool negative = text.front() == '-';
    if (text.front() == '+' || negative) text.remove_prefix(1);
    if (text.empty()) return std::unexpected("invalid digit found in string");
    // The range checks run after each digit, so v stays far inside 64 bits however long the text
    // is.
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        v = v * 10 + (c - '0');
        if (!negative && v > std::numeric_limits<std::int32_t>::max())
            return std::unexpected("number too large to fit in target type");
        // The negative side reaches one further: -2147483648 passes, while 2147483648 is too
        // large.
        if (negative && -v < std::numeric_limits<std::int32_t>::min())
            return std::unexpected("number too small to fit in target type");
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// Build and lookup both make their keys here, which keeps them in step. The named flag sits beside
// the number so that a named kind and a raw one with an equal number stay separate.
ValueRangeKey range_key(const EnBattleAffixType& kind, std::int32_t value_id, std::int32_t type,
                        std::int32_t rarity) {
    return {kind.number(), kind.is_named(), value_id, type, rarity};
}

}  // namespace

double decimal_widen(float v) noexcept {
    if (!std::isfinite(v)) return static_cast<double>(v);
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v);
    double out = static_cast<double>(v);
    // If writing or parsing fails, out keeps the plain conversion set above. The end pointer is
    // needed because to_chars writes no terminating zero.
    if (written.ec == std::errc{}) std::from_chars(text, written.ptr, out);
    return out;
}

Document attribute_offset_to_json(const DBattleAttributeOffset& record) {
    Document object = Document::object();
// The member name itself becomes the JSON key, so renaming a field also changes the attribute name
// that ranges and descriptions are matched by.
#define GS_ATTR_TO_JSON_(Type, member, ...) put_field(object, #member, record.member);
    GS_D_BATTLE_ATTRIBUTE_OFFSET_FIELDS(GS_ATTR_TO_JSON_)
#undef GS_ATTR_TO_JSON_
    return object;
}

whorl::Result<std::vector<AttributeEntry>> attribute_offset_entries(
    const DBattleAttributeOffset& record) {
    Document json = attribute_offset_to_json(record);
    if (!json.is_object()) return std::unexpected(whorl::Error("attribute offset is not an object"));
    std::vector<AttributeEntry> out;
    for (auto& [key, value] : json.get_ref<Document::object_t&>()) {
        if (value.is_object() && value.contains("fixed_value")) out.push_back({key, std::move(value)});
    }
    return out;
}

std::size_t ValueRangeKeyHash::operator()(const ValueRangeKey& k) const noexcept {
    // Each field is folded in by an xor and a multiply, so field order matters. All five compared
    // fields take part; a field added to the key should be added here too, or keys differing only
    // in it will collide.
    std::uint64_t h = 1469598103934665603ull;
    for (std::int32_t v : {k.kind_number, static_cast<std::int32_t>(k.kind_named), k.value_id,
                           k.attribute_type, k.rarity}) {
        h ^= static_cast<std::uint32_t>(v);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

const ExcelAffixTemplate* ItemRollTables::template_of(std::int32_t item) const {
    auto it = templates.find(item);
    return it == templates.end() ? nullptr : it->second;
}

std::optional<EnItemRarity> ItemRollTables::rarity_of(std::int32_t item) const {
    auto it = rarities.find(item);
    if (it == rarities.end()) return std::nullopt;
    return it->second;
}

std::vector<std::int32_t> ItemRollTables::gear_ids() const {
    std::vector<std::int32_t> ids;
    ids.reserve(templates.size());
    for (const auto& [id, row] : templates) ids.push_back(id);
    // The hash map's walk order is unspecified, and loot picks gear by position in lists made from
    // these ids. Without the sort, a seed could give different items on another library.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::map<std::int32_t, std::vector<std::int32_t>> ItemRollTables::gear_ids_by_rarity() const {
    std::map<std::int32_t, std::vector<std::int32_t>> out;
    for (std::int32_t id : gear_ids()) {
        // Ids arrive in ascending order, so each rarity's list is sorted too. A template whose
        // item has no rarity is left out, since roll_gear_item would refuse it.
        if (auto r = rarity_of(id)) out[rarity_number(*r)].push_back(id);
    }
    return out;
}

std::int32_t rarity_number(const EnItemRarity& r) noexcept {
    return r.is_named() ? static_cast<std::int32_t>(r.kind()) : r.number();
}

std::string affix_kind_text(const EnBattleAffixType& kind) {
    using K = EnBattleAffixType;
    if (kind.is_named()) {
        switch (kind.kind()) {
            case K::EN_BATTLE_AFFIX_TYPE_DEFAULT: return "Default";
            case K::EN_BATTLE_AFFIX_TYPE_BASIC: return "Basic";
            case K::EN_BATTLE_AFFIX_TYPE_MAJOR: return "Major";
            case K::EN_BATTLE_AFFIX_TYPE_MINOR: return "Minor";
            case K::EN_BATTLE_AFFIX_TYPE_LEGENDARY: return "Legendary";
            default: break;
        }
    }
    return fmt::format("NotInSchema({})", kind.number());
}

// Works through the tables one by one and stops at the first error, returning no partial tables.
// An unreadable rarity key in a single row therefore blocks rolling for all items.
whorl::Result<ItemRollTables> item_rolls_build(const ConfigTables& c) {
    ItemRollTables t;
    for (const auto& row : c.excel_affix_count_random_pool) {
        // Rows gather under their pool id in table order, the order weighted_pick walks. A weight
        // below 1 becomes 0, because casting a negative one would give a huge unsigned weight.
        t.count_pools[row.affix_count_pool_id].push_back(
            {row.count, row.random_weight >= 1 ? static_cast<std::uint64_t>(row.random_weight) : 0});
    }
    for (const auto& row : c.excel_affix_pool) {
        // A pool without attribute_weight is still stored, as an empty list. roll_gear_item then
        // finds it and adds nothing, whereas an id absent from the map leads to the minor fallback
        // or an error.
        std::vector<PoolCandidate> list;
        if (row.attribute_weight) {
            auto entries = attribute_offset_entries(*row.attribute_weight);
            if (!entries) return std::unexpected(std::move(entries).error());
            for (AttributeEntry& e : *entries) {
                if (const std::uint64_t w = pool_weight(e.value); w != 0) list.push_back({std::move(e.key), w});
            }
        }
        t.affix_pools.insert_or_assign(row.affix_pool_id, std::move(list));
    }
    constexpr std::string_view kPrefix = "affix_";
    for (const auto& row : c.excel_battle_attribute_description) {
        if (row.name.size() >= kPrefix.size() && row.name.starts_with(kPrefix)) {
            t.attribute_types.insert_or_assign(row.name.substr(kPrefix.size()), row.attribute_type);
        }
    }
    // The loop above has already filed this row as _first_level_all; this pass adds the spelling
    // all_first_level, replacing any entry of that name. Only the first matching row counts.
    for (const auto& row : c.excel_battle_attribute_description) {
        if (row.name == "affix__first_level_all") {
            t.attribute_types.insert_or_assign("all_first_level", row.attribute_type);
            break;
        }
    }
    for (const auto& row : c.excel_affix_value_template) {
        if (!row.data) continue;
        const double step = decimal_widen(row.data->unit);
        for (const auto& entry : row.data->affix_data) {
            for (const auto& [key, range] : entry.rarity_range) {
                auto rarity = parse_i32(key);
                if (!rarity) {
                    return std::unexpected(whorl::Error(fmt::format("rarity key `{}`", key),
                                                        whorl::Error(std::string(rarity.error()))));
                }
                t.value_ranges.insert_or_assign(
                    range_key(entry.affix_type, row.affix_value_id, row.attribute_type, *rarity),
                    ValueRange{decimal_widen(range.min_value), decimal_widen(range.max_value), step});
            }
        }
    }
    for (const auto& row : c.excel_affix_template) {
        // row must stay a reference: the address stored here has to be that of the row in c, not
        // of a loop copy.
        t.templates.insert_or_assign(row.item_id, &row);
        std::vector<FixedAffix> fixed;
        if (row.data) {
            for (const auto& rule : row.data->fixed_rule) {
                if (!rule.attribute) continue;
                auto entries = attribute_offset_entries(*rule.attribute);
                if (!entries) return std::unexpected(std::move(entries).error());
                for (AttributeEntry& e : *entries) {
                    const auto offset = e.value.find("offset");
                    // An offset object means the value is rolled anew for each item; otherwise
                    // fixed_value is used as it stands. A missing bound or value counts as 0.0,
                    // while a missing unit stays empty, which makes ranged_value return the
                    // minimum.
                    const bool ranged = offset != e.value.end() && offset->is_object();
                    FixedAffix f{std::move(e.key), rule.affix_type, ranged, 0.0, 0.0, std::nullopt, 0.0};
                    if (ranged) {
                        f.min = widened_member(*offset, "min_value").value_or(0.0);
                        f.max = widened_member(*offset, "max_value").value_or(0.0);
                        f.step = widened_member(*offset, "unit");
                    } else {
                        f.value = widened_member(e.value, "fixed_value").value_or(0.0);
                    }
                    fixed.push_back(std::move(f));
                }
            }
        }
        // Stored even when empty, and replaced together with the template pointer, so a repeated
        // item_id leaves both taken from the same row.
        t.fixed_affixes.insert_or_assign(row.item_id, std::move(fixed));
    }
    for (const auto& row : c.uesource_item_type) t.rarities.insert_or_assign(row.type_id, row.rarity);
    return t;
}

// Resolves the item to its value template id and rarity, and the attribute name to its type
// number, then looks up the combined key. A miss at any stage gives an empty result. The kind is
// part of the key, so one attribute can have different ranges under different kinds.
std::optional<ValueRange> value_range_of(const ItemRollTables& t, std::int32_t item,
                                         std::string_view attribute,
                                         const EnBattleAffixType& kind) {
    const ExcelAffixTemplate* tpl = t.template_of(item);
    if (tpl == nullptr || !tpl->data) return std::nullopt;
    auto rarity = t.rarity_of(item);
    if (!rarity) return std::nullopt;
    auto type = t.attribute_types.find(attribute);
    if (type == t.attribute_types.end()) return std::nullopt;
    auto it = t.value_ranges.find(
        range_key(kind, tpl->data->affix_value_id, type->second, rarity_number(*rarity)));
    if (it == t.value_ranges.end()) return std::nullopt;
    return it->second;
}

// Tries each known attribute and keeps those with a range for this item and kind, so the range
// lookup after the pick succeeds. Equal weights make the pick even: with 20 candidates each has 1
// chance in 20.
std::vector<PoolCandidate> minor_fallback_candidates(const ItemRollTables& t, std::int32_t item,
                                                     const EnBattleAffixType& kind) {
    std::vector<PoolCandidate> out;
    for (const auto& [key, type] : t.attribute_types) {
        if (value_range_of(t, item, key, kind)) out.push_back({key, 1});
    }
    return out;
}

// Draws in a set order: fixed affixes, then for each random rule the pool, the affix count, and
// for each affix its attribute followed by its value. The template and rarity checks come before
// any draw; a later failure returns no item but can leave the generator advanced.
whorl::Result<Item> roll_gear_item(const ItemRollTables& t, std::int32_t id, SimRng& rng) {
    auto fail = [](std::string m) { return std::unexpected(whorl::Error(std::move(m))); };
    const ExcelAffixTemplate* tpl = t.template_of(id);
    if (tpl == nullptr) return fail(fmt::format("no affix template for item {}", id));
    if (!tpl->data) return fail(fmt::format("item {}: empty template", id));
    auto rarity = t.rarity_of(id);
    if (!rarity) return fail(fmt::format("item {}: no UESourceItemType rarity", id));
    Item item{id, *rarity, {}};

    if (auto fixed = t.fixed_affixes.find(id); fixed != t.fixed_affixes.end()) {
        for (const FixedAffix& f : fixed->second) {
            const double value = f.ranged ? ranged_value(rng, f.min, f.max, f.step) : f.value;
            item.affixes.push_back({f.attribute, f.kind, value, AffixSource::fixed()});
        }
    }

    // Attribute keys point into the tables (or the fallback list below), so a
    // roll copies no text until an affix is made.
    std::vector<std::string_view> chosen;
    std::vector<std::pair<std::string_view, std::uint64_t>> candidates;
    std::vector<PoolCandidate> fallback;
    for (const auto& rule : tpl->data->random_rule) {
        const std::vector<std::int32_t>* pool_ids = affix_random_rule_pool_ids(rule);
        // Skips the rule without a draw, and keeps the divisor in uniform_index above 0.
        if (pool_ids == nullptr || pool_ids->empty()) continue;
        const auto& ids = *pool_ids;
        const std::int32_t pool = ids[uniform_index(rng, static_cast<std::uint32_t>(ids.size()))];

        auto counts = t.count_pools.find(rule.affix_count_pool_id);
        if (counts == t.count_pools.end())
            return fail(fmt::format("count pool {} missing", rule.affix_count_pool_id));
        std::uint64_t count_total = 0;
        for (const auto& c : counts->second) count_total = add_sat(count_total, c.weight);
        std::int32_t count = 0;
        // Weights that are all 0 give a count of 0 without a draw, while a missing count pool is
        // an error. With counts 1 and 2 weighted 70 and 30, a draw that leaves 70 or more modulo
        // 100 gives two affixes.
        if (count_total > 0) {
            count = counts->second[weighted_pick<CountEntry>(
                                       rng, counts->second, count_total,
                                       [](const CountEntry& c) { return c.weight; })]
                        .count;
        }

        const std::vector<PoolCandidate>* list = nullptr;
        AffixSource source;
        // Only the minor kind may do without its pool; for other kinds a missing pool fails the
        // item. The source stored in each affix records which way was taken.
        if (auto it = t.affix_pools.find(pool); it != t.affix_pools.end()) {
            list = &it->second;
            source = AffixSource::from_pool(pool);
        } else if (rule.affix_type == EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR) {
            fallback = minor_fallback_candidates(t, id, rule.affix_type);
            list = &fallback;
            source = AffixSource::minor_fallback();
        } else {
            return fail(fmt::format("item {}: affix pool {} missing", id, pool));
        }
        candidates.clear();
        for (const PoolCandidate& c : *list) {
            if (std::find(chosen.begin(), chosen.end(), c.attribute) == chosen.end())
                candidates.emplace_back(c.attribute, c.weight);
        }

        // Draws without replacement: the total is summed again after each erase. With weights 5,
        // 2, 3 and the 5 taken, the next total is 5. Running out of candidates ends the loop
        // early, so an item can get fewer affixes than count.
        for (std::int32_t added = 0; added < count; ++added) {
            std::uint64_t total = 0;
            for (const auto& c : candidates) total = add_sat(total, c.second);
            if (candidates.empty() || total == 0) break;
            std::uint64_t r = rng.next_u64() % total;
            std::size_t pick = candidates.size() - 1;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (candidates[i].second > r) {
                    pick = i;
                    break;
                }
                r -= candidates[i].second;
            }
            const std::string_view key = candidates[pick].first;
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
            // A pool may offer an attribute that has no range for this item's rarity; the whole
            // item then fails instead of going without the affix.
            auto range = value_range_of(t, id, key, rule.affix_type);
            if (!range) {
                return fail(fmt::format("item {}: no {} value range for `{}`", id,
                                        affix_kind_text(rule.affix_type), key));
            }
            chosen.push_back(key);
            item.affixes.push_back({std::string(key), rule.affix_type,
                                    ranged_value(rng, range->min, range->max, range->step), source});
        }
    }
    return item;
}

}  // namespace gs_sim
