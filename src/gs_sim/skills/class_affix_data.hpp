#pragma once
// The class-skill and affix data of one game-data build: the class-skill
// tables, the legendary passives and the gear tuning values, each loaded once
// with the lines the build logs. A table that fails is left out and its
// warning logged; the others load normally.
//
//   ClassAffixData data = class_affix_data_load(root, config, treant);
//   for (const auto& line : data.warnings) log_warn(line);
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "gs_sim/skills/gear_triggers.hpp"

namespace gs_sim {

struct ClassAffixData {
    ClassSkillTables classes;
    std::optional<LegendaryPassives> passives;
    std::optional<GearTuning> tuning;
    std::vector<std::string> warnings;  // one line per failed table or class
    std::vector<std::string> info;      // what was found
};

ClassAffixData class_affix_data_load(const AssetRoot& root, const ConfigTables& tables,
                                     const whorl::Result<TreantValues>& treant);

}  // namespace gs_sim
