#pragma once
// The class-skill parameters of the game-data build: one `ClassParams` per
// hero class whose tables load, with the druid's treant values taken from
// the "Treant" monster kit and the "DryadSummoned" attribute curve row.
// Kept apart from the loading module because the class-skill tables and the
// Fighter's skills cannot share one translation unit.
//
//   ClassSkillLoad skills = class_skill_data_load(root, tables, curve, treant_kit);
#include <string>
#include <vector>

#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/error.hpp"

namespace gs_sim {
struct ConfigTables;
}

namespace gs_client {

struct ClassSkillLoad {
    // In the order Swordmaster, Rogue, Wizard, Lich, Priest, Deathknight, DruidPanther.
    std::vector<gs_sim::ClassParams> classes;
    std::vector<std::string> warnings;  // "{career} skills unavailable: {error}"
};

// `curve`: the monster attribute curve, none when it did not load;
// `treant_kit`: the "Treant" row's kit build, none when the row is unknown.
ClassSkillLoad class_skill_data_load(const gs_sim::AssetRoot& root,
                                     const gs_sim::ConfigTables& tables,
                                     const gs_sim::CurveTable* curve,
                                     const whorl::Result<gs_sim::MonsterKit>* treant_kit);

// The treant's numbers, or which input lacks them: the curve
// ("MonsterAttributeCurve not decoded"), its row ("no DryadSummoned row"),
// the kit (its own error), the ability ("treant AM_Treant_Attack2") or its
// hit window ("treant hit window").
struct TreantNumbers {
    float sight_distance = 0;
    std::uint32_t attack_hit_tick = 1;
    float attack_value = 0;
};
whorl::Result<TreantNumbers> class_skill_treant_numbers(
    const gs_sim::CurveTable* curve, const whorl::Result<gs_sim::MonsterKit>* treant_kit);

}  // namespace gs_client
