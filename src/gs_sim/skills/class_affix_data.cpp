/*
 * Gathers class skills, legendary passives and gear tuning into one value. The three loads share
 * no result, and each turns its own failure into a warning line, so the caller gets a value back
 * rather than an error.
 */
#include "gs_sim/skills/class_affix_data.hpp"

#include <fmt/format.h>

#include "gs_sim/skills/affix_passives.hpp"
#include "gs_sim/skills/gear_tuning.hpp"

namespace gs_sim {

ClassAffixData class_affix_data_load(const AssetRoot& root, const ConfigTables& tables,
                                     const whorl::Result<TreantValues>& treant) {
    ClassAffixData out;
    out.classes = class_skills_load_all(root, tables, treant);
    out.warnings = out.classes.warnings;
    out.info.push_back(fmt::format("class skills: {} classes", out.classes.classes.size()));
    if (auto passives = affixes_load_passives(root, tables)) {
        out.info.push_back(fmt::format("legendary passives: {} items", passives->table.items.size()));
        for (const std::string& name : passives->not_modelled)
            out.info.push_back(fmt::format("legendary passive not modelled: {}", name));
        // The table is moved out last, because the lines above still read its size and the names
        // beside it.
        out.passives = std::move(passives->table);
    } else {
        out.warnings.push_back(
            fmt::format("legendary passives unavailable: {}", passives.error().chain()));
    }
    // On failure `tuning` stays empty, which keeps missing data distinct from values that were
    // loaded.
    if (auto tuning = gear_load_battle_calc(root)) {
        out.tuning = *tuning;
    } else {
        out.warnings.push_back(gear_tuning_warning(tuning.error()));
    }
    return out;
}

}  // namespace gs_sim
