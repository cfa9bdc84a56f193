/*
 * Reduces the treant's curve row and monster kit to three numbers, then passes them, or the error
 * that prevented it, to the class-skill table loader and returns that loader's classes and
 * warnings.
 */
#include "gs_client/core/class_skill_data.hpp"

#include "gs_sim/core/ticks.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"

namespace gs_client {

whorl::Result<TreantNumbers> class_skill_treant_numbers(
    const gs_sim::CurveTable* curve, const whorl::Result<gs_sim::MonsterKit>* treant_kit) {
    if (curve == nullptr) return std::unexpected(whorl::Error("MonsterAttributeCurve not decoded"));
    const auto row = curve->find("DryadSummoned");
    if (row == curve->end()) return std::unexpected(whorl::Error("no DryadSummoned row"));
    if (treant_kit == nullptr) return std::unexpected(whorl::Error("no Treant kit"));
    // Two layers to get through: the pointer says whether a kit was handed in, the Result whether
    // its build succeeded. Both must pass before the abilities are read below.
    if (!*treant_kit) return std::unexpected(treant_kit->error());
    const gs_sim::KitAbility* attack = nullptr;
    for (const auto& a : (*treant_kit)->abilities) {
        if (a.name == "AM_Treant_Attack2") {
            attack = &a;
            break;
        }
    }
    if (attack == nullptr) return std::unexpected(whorl::Error("treant AM_Treant_Attack2"));
    // front() on an empty list is undefined, so an attack without hit windows ends here as an
    // error.
    if (attack->windows.empty()) return std::unexpected(whorl::Error("treant hit window"));
    TreantNumbers out;
    out.sight_distance = static_cast<float>(gs_sim::attr_map_read_senses(row->second).sight);
    out.attack_hit_tick = gs_sim::ticks_div(attack->windows.front().first);
    // The entry's last plain number: the seconds between two of its blows.
    out.attack_value = attack->cooldown;
    return out;
}

ClassSkillLoad class_skill_data_load(const gs_sim::AssetRoot& root,
                                     const gs_sim::ConfigTables& tables,
                                     const gs_sim::CurveTable* curve,
                                     const whorl::Result<gs_sim::MonsterKit>* treant_kit) {
    const auto numbers = class_skill_treant_numbers(curve, treant_kit);
    // A treant error is handed on as a value instead of being returned, so the loader is still
    // called with the root and tables when the treant's numbers are missing.
    whorl::Result<gs_sim::TreantValues> treant =
        numbers ? whorl::Result<gs_sim::TreantValues>(gs_sim::TreantValues{
                      numbers->sight_distance, numbers->attack_hit_tick, numbers->attack_value})
                : std::unexpected(numbers.error());
    gs_sim::ClassSkillTables loaded = gs_sim::class_skills_load_all(root, tables, treant);
    return {std::move(loaded.classes), std::move(loaded.warnings)};
}

}  // namespace gs_client
