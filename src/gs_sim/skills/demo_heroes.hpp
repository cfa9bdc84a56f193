#pragma once
// The synthetic class-skill data of the demo data root: for the seven skill
// classes the hero blueprints the class-skill tables read, their rows of the
// skill damage curve table, the skill numbers and the Power attributes of a
// level-1 hero. Every value is made up; tests, the demo data tool and the
// benchmarks share these writers.
//
//   write_demo_hero_skill_files(root);         // json/assets/.../Character/Hero
//   add_demo_class_rows(config_tables_json);    // skill numbers, playable roles
#include <filesystem>
#include <string>
#include <vector>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {

// Writes the hero blueprints that are not there yet and merges the class rows
// into the hero folder's "CareerSkillDamageCurveTable.json" (rows already
// there are kept).
bool write_demo_hero_skill_files(const std::filesystem::path& root);
// The skill numbers of the seven classes.
std::vector<ExcelSkillNumExchange> demo_skill_numbers();
// A playable role (type id 9000 + career) and its level-1 attributes for
// every class with Power.
void add_demo_class_roles(ConfigTables& tables);

// A legendary shield (item `kDemoLegendaryShield`): its weapon folder's
// passives (a shield grant and a speed burst on a guard) and its
// item, equipment and affix template rows.
inline constexpr std::int32_t kDemoLegendaryShield = 990600;
bool write_demo_legendary_shield(const std::filesystem::path& root);
void add_demo_legendary_shield(ConfigTables& tables);

}  // namespace gs_sim
