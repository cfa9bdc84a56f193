/*
 * Digs four numbers out of two decoded JSON assets and packs them into a `GearTuning`. The curve
 * table comes first, one row per entry of `kKillGrowthStats`, then the battle calculation for the
 * cooldown floor. The readers check each level before stepping into it and give nothing on a
 * mismatch, which `gear_load_battle_calc` turns into an error naming the row or asset.
 */
#include "gs_sim/skills/gear_tuning.hpp"

#include <fmt/format.h>

namespace gs_sim {

namespace {

// The kind is tested before the conversion, so the text "0.5" gives nothing rather than a number.
std::optional<double> number_of(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

// The first "Value" of the curve row `row` in the first export that has
// "Rows".
std::optional<double> curve_row_value(const Json& doc, std::string_view row) {
    if (!doc.is_array()) return std::nullopt;
    for (const Json& exp : doc) {
        // Exports without "Rows" are passed over, but the first one that has it decides: a row
        // missing there is not looked for in later exports.
        if (!exp.is_object() || !exp.contains("Rows")) continue;
        const Json& rows = exp["Rows"];
        if (!rows.is_object()) return std::nullopt;
        auto it = rows.find(row);
        if (it == rows.end() || !it->is_object()) return std::nullopt;
        auto keys = it->find("Keys");
        if (keys == it->end() || !keys->is_array() || keys->empty()) return std::nullopt;
        const Json& first = (*keys)[0];
        if (!first.is_object()) return std::nullopt;
        auto value = first.find("Value");
        if (value == first.end()) return std::nullopt;
        return number_of(*value);
    }
    return std::nullopt;
}

// Reads the first export only, unlike `curve_row_value`, which searches for its export.
std::optional<double> cooldown_floor(const Json& doc) {
    if (!doc.is_array() || doc.empty() || !doc[0].is_object()) return std::nullopt;
    auto props = doc[0].find("Properties");
    if (props == doc[0].end() || !props->is_object()) return std::nullopt;
    auto v = props->find("SkillCooldownScaleRateMin");
    if (v == props->end()) return std::nullopt;
    return number_of(*v);
}

}  // namespace

whorl::Result<GearTuning> gear_load_battle_calc(const AssetRoot& root) {
    auto curves = ability_json_read_asset(root, kLooseFolder, kPlayerAttrCurveTable);
    if (!curves) {
        return std::unexpected(
            whorl::Error("PlayerAttrCurveTable not decoded (tools/rebuild_data.sh)"));
    }
    std::array<double, 3> per_layer{};
    for (std::size_t i = 0; i < kKillGrowthStats.size(); ++i) {
        auto v = curve_row_value(*curves, kKillGrowthStats[i].curve_row);
        if (!v) {
            return std::unexpected(whorl::Error(
                fmt::format("PlayerAttrCurveTable: no {}", kKillGrowthStats[i].curve_row)));
        }
        per_layer[i] = *v;
    }
    auto battle = ability_json_read_asset(root, kAssetsFolder, kBattleCalculation);
    if (!battle) return std::unexpected(whorl::Error("BattleCalculation not decoded"));
    auto floor = cooldown_floor(*battle);
    if (!floor) return std::unexpected(whorl::Error("BattleCalculation: no SkillCooldownScaleRateMin"));
    // Filled by position: the order of `kKillGrowthStats` must match the first three fields of
    // `GearTuning`, or the values change places unnoticed.
    return GearTuning{per_layer[0], per_layer[1], per_layer[2], *floor};
}

// A missing cooldown floor ends here too, since that failure also drops the kill-growth values
// already read.
std::string gear_tuning_warning(const whorl::Error& error) {
    return fmt::format("gear triggers: no kill-growth values ({})", error.chain());
}

}  // namespace gs_sim
