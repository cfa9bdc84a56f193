#pragma once
// The monsters' part of the synthetic demo data root: the behaviour-tree
// library and the prepared blueprint records of the two demo kinds. Nothing
// in them comes from any game; the demo data tool and the tests share them.
//
// The default tree chooses, in priority order, the fight (while the monster
// holds a target), the alert search (after it lost one) and wandering around
// its spawn point; aborting decorators switch between them as the target
// comes and goes.
//
//     write_demo_monsters(root);  // recovered/ai/trees.json, recovered/monster_bp.json
#include <filesystem>
#include <string_view>

namespace gs_sim {

// The text of `recovered/ai/trees.json`.
std::string_view demo_behaviour_trees();
// The text of `recovered/monster_bp.json`: records for GoblinAxe and Rat.
std::string_view demo_monster_bp();

// Writes both files under `root`; false on a write failure.
bool write_demo_monsters(const std::filesystem::path& root);

}  // namespace gs_sim
