#pragma once
// The synthetic class-skill data of the demo data root: for the seven skill
// classes the hero blueprints the class-skill tables read, their rows of the
// skill damage curve table, the skill numbers and the Power attributes of a
// level-1 hero; two legendary shields (one with guard passives, one thrown).
// Every value is made up; tests, the demo data tool and the benchmarks share
// these writers.
//
//   write_demo_hero_skill_files(root);         // json/assets/.../Character/Hero
//   add_demo_class_roles(tables);               // playable roles
//   write_demo_affix_items(root);               // the throwing shield
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gs_sim/config/config_tables.hpp"

namespace gs_demo {

// Writes the hero blueprints that are not there yet and merges the class rows
// into the hero folder's "CareerSkillDamageCurveTable.json" (rows already
// there are kept).
bool write_demo_hero_skill_files(const std::filesystem::path& root);
// The skill numbers of the seven classes.
std::vector<gs_sim::ExcelSkillNumExchange> demo_skill_numbers();
// A playable role (type id 9000 + career) and its level-1 attributes for
// every class with Power.
void add_demo_class_roles(gs_sim::ConfigTables& tables);

// A legendary shield (item `kDemoLegendaryShield`): its weapon folder's
// passives (a shield grant and a speed burst on a guard) and its
// item, equipment and affix template rows.
inline constexpr std::int32_t kDemoLegendaryShield = 990600;
bool write_demo_legendary_shield(const std::filesystem::path& root);
void add_demo_legendary_shield(gs_sim::ConfigTables& tables);

inline constexpr std::int32_t kDemoThrowingShield = 990610;

// Writes the exports, appends the weapon imports lines and adds the item,
// equipment, template, legendary-rule and ability-set rows to the
// configuration cache; false on a failure.
bool write_demo_affix_items(const std::filesystem::path& root);

// The fighter's and wizard's hero assets (skill curves, cool-downs, the
// wizard's Q speed curve) under the hero folder.
bool write_demo_hero_files(const std::filesystem::path& root);
// The gear tuning assets: what a kill layer is worth and the floor of the
// skill cooldown factor (one battle-calculation asset serves the weapons too).
bool write_demo_gear_tuning(const std::filesystem::path& root);
// The class skills: `write_demo_hero_skill_files`, the legendary shield,
// and in the configuration cache the skill numbers and playable roles.
bool write_demo_class_skills(const std::filesystem::path& root);

}  // namespace gs_demo
