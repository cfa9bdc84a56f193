#include "gs_sim/config/excel_affix.hpp"

#include <fmt/core.h>

#include "gs_sim/config/excel_battle_attr.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeValue)
GS_CONFIG_RECORD_CODE(DBattleAffixAttributeValueOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRulePoolCondition)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRulePool)
GS_CONFIG_RECORD_CODE(DBattleAffixFixedRule)
GS_CONFIG_RECORD_CODE(DBattleAffixRandomRule)
GS_CONFIG_RECORD_CODE(DBattleAffixLegendaryRule)
GS_CONFIG_RECORD_CODE(DBattleAffixOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixLegendaryOffset)
GS_CONFIG_RECORD_CODE(DBattleAffixDisplayConfig)
GS_CONFIG_RECORD_CODE(DBattleGearServerAffixScore)
GS_CONFIG_RECORD_CODE(ExcelAffixCountRandomPool)
GS_CONFIG_RECORD_CODE(ExcelAffixLegendaryRule)
GS_CONFIG_RECORD_CODE(ExcelAffixPool)
GS_CONFIG_RECORD_CODE(ExcelAffixTemplate)
GS_CONFIG_RECORD_CODE(ExcelAffixValueTemplate)
GS_CONFIG_RECORD_CODE(ExcelBattleAttributeDescription)

const std::vector<std::int32_t>* affix_random_rule_pool_ids(
    const DBattleAffixRandomRule& rule) noexcept {
    for (const DBattleAffixRandomRulePool& pool : rule.pool_random) {
        if (!pool.condition) return &pool.affix_pool_id;
    }
    return nullptr;
}

const ExcelAffixTemplate* excel_affix_template_find(std::span<const ExcelAffixTemplate> rows,
                                                    std::int32_t item_id) noexcept {
    for (const ExcelAffixTemplate& row : rows) {
        if (row.item_id == item_id) return &row;
    }
    return nullptr;
}

const ExcelAffixLegendaryRule* excel_affix_legendary_rule_find(
    std::span<const ExcelAffixLegendaryRule> rows, std::int32_t affix_alias_id) noexcept {
    for (const ExcelAffixLegendaryRule& row : rows) {
        if (row.affix_alias_id == affix_alias_id) return &row;
    }
    return nullptr;
}

whorl::Result<std::int32_t> affix_rarity_key_number(std::string_view key) {
    auto fail = [key] {
        return std::unexpected(
            whorl::Error(fmt::format("rarity key `{}` is not a 32-bit decimal number", key)));
    };
    std::size_t i = 0;
    bool negative = false;
    if (!key.empty() && (key[0] == '+' || key[0] == '-')) {
        negative = key[0] == '-';
        i = 1;
    }
    if (i == key.size()) return fail();
    std::int64_t value = 0;
    for (; i < key.size(); ++i) {
        const char c = key[i];
        if (c < '0' || c > '9') return fail();
        value = value * 10 + (c - '0');
        if (value > std::int64_t{2147483648}) return fail();
    }
    if (negative) value = -value;
    if (value > std::int64_t{2147483647}) return fail();
    return static_cast<std::int32_t>(value);
}

whorl::Result<AffixValueRanges> affix_value_ranges(std::span<const ExcelAffixValueTemplate> rows) {
    AffixValueRanges out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ExcelAffixValueTemplate& row = rows[i];
        if (!row.data) continue;
        const double unit = f32_through_shortest_text(row.data->unit);
        for (const DBattleAffixAttributeValue& entry : row.data->affix_data) {
            for (const auto& [key, range] : entry.rarity_range) {
                auto rarity = affix_rarity_key_number(key);
                if (!rarity) {
                    return std::unexpected(std::move(rarity).error().context(
                        fmt::format("affix value template {} (row {})", row.affix_value_id, i)));
                }
                out.emplace(AffixValueRangeKey{entry.affix_type.number(), row.affix_value_id,
                                               row.attribute_type, *rarity},
                            AffixValueRange{f32_through_shortest_text(range.min_value),
                                            f32_through_shortest_text(range.max_value), unit});
            }
        }
    }
    return out;
}

std::map<std::string, std::int32_t, std::less<>> affix_attribute_numbers(
    std::span<const ExcelBattleAttributeDescription> rows) {
    constexpr std::string_view kPrefix = "affix_";
    std::map<std::string, std::int32_t, std::less<>> out;
    for (const ExcelBattleAttributeDescription& row : rows) {
        const std::string_view name = row.name;
        if (!name.starts_with(kPrefix)) continue;
        out.insert_or_assign(std::string(name.substr(kPrefix.size())), row.attribute_type);
        if (name == "affix__first_level_all")
            out.insert_or_assign("all_first_level", row.attribute_type);
    }
    return out;
}

}  // namespace gs_sim
