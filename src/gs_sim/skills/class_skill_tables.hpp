#pragma once
// The class-skill tables: one `ClassParams` per hero class, built once while
// the game data is loaded from the decoded hero assets, the skill-number
// table and the class's level-1 attributes. The class skills never read
// files; each hero's kit carries a copy of its class's entry.
//
// The first failing read ends a class's build with that read's error (no
// partial parameters); values no rule reads read as 0 when missing. Each file
// is read and parsed once per build.
//
//   auto tables = class_skills_load_all(root, config, treant);  // careers 1, 3, 5, 7, 4, 6, 8
//   for (const auto& line : tables.warnings) log_warn(line);
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gs_sim/combat/skills.hpp"  // kHeroFolder
#include "gs_sim/config/config_enums.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

struct ConfigTables;

// The druid's treant values, taken by the caller from the "Treant" monster
// kit ("AM_Treant_Attack2": its first hit window's start in ticks and its last
// value) and the "DryadSummoned" row of the monster attribute curve.
struct TreantValues {
    float sight_distance = 0;
    std::uint32_t attack_hit_tick = 1;
    float attack_value = 0;
};

whorl::Result<ClassParams> class_skills_load_tables(const AssetRoot& root,
                                                    const ConfigTables& tables,
                                                    const EnRoleCareerType& career,
                                                    const whorl::Result<TreantValues>& treant);

// The list held with the game data.
struct ClassSkillTables {
    std::vector<ClassParams> classes;
    std::vector<std::string> warnings;  // "{career} skills unavailable: {error}"
};
ClassSkillTables class_skills_load_all(const AssetRoot& root, const ConfigTables& tables,
                                       const whorl::Result<TreantValues>& treant);

// The career's entry among the loaded classes: careers 1, 3, 5, 7, 4, 6, 8
// hold the variants 0 to 6. None for the Fighter, whose skills are a kit of
// their own, and for a class whose build failed.
const ClassParams* class_skills_of_career(std::span<const ClassParams> classes,
                                          const EnRoleCareerType& career);

}  // namespace gs_sim
