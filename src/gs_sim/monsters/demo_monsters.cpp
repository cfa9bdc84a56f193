/*
 * Holds two JSON texts as compiled-in string literals and writes them under a data root on
 * request. The accessors hand out views of the same constants that the writer stores, so a caller
 * that parses the text in memory and one that loads the files see identical data. The behaviour
 * trees refer to one another by name, and the blueprint records are keyed by class name.
 */
#include "gs_sim/monsters/demo_monsters.hpp"

#include <string>

#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "whorl/files.hpp"

namespace gs_sim {

namespace {

// Node ids are local to one tree, so "0" is the root in all four. The order of a "children" list,
// not the size of the ids, sets the sequence: in BT_Ability node 10 comes second, between 1 and 2.
// Decorators hang on a child link, services on the composite. A BehaviorAsset value must match a
// top-level key here. The compiler does not check the JSON.
constexpr std::string_view kTrees = R"({
 "BT_Monster_Default": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Selector", "name": "choose",
        "children": [{"node": 1, "decorators": [5]}, {"node": 2, "decorators": [6]}, {"node": 3}],
        "services": [4]},
  "1": {"class": "BTTask_RunBehavior", "name": "fight", "props": {"BehaviorAsset": "BT_Ability"}},
  "2": {"class": "BTTask_RunBehavior", "name": "search", "props": {"BehaviorAsset": "BT_Alert"}},
  "3": {"class": "BTTask_RunBehavior", "name": "roam", "props": {"BehaviorAsset": "BT_Wander"}},
  "4": {"class": "BTS_CheckInCombatZone_C", "props": {"Interval": 0.5, "RandomDeviation": 0.1}},
  "5": {"class": "BTD_IsInCombat_C", "props": {"FlowAbortMode": 3}},
  "6": {"class": "BTD_IsAlert_C", "props": {"FlowAbortMode": 3}}}},
 "BT_Ability": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "attack",
        "children": [{"node": 1}, {"node": 10}, {"node": 2}, {"node": 3}, {"node": 4, "decorators": [9]},
                     {"node": 5}, {"node": 6}, {"node": 7}],
        "services": [8]},
  "1": {"class": "BTT_PickAbility_C"},
  "10": {"class": "BTT_SetAbilityActivateRange_C"},
  "2": {"class": "BTT_MoveTo_C",
        "props": {"Target": "AbilityTarget", "AcceptanceRadiusBlackboardKey": "AbilityActivateRange"}},
  "3": {"class": "BTT_FaceTo_C", "props": {"TargetKey": "AbilityTarget", "Precision": 20}},
  "4": {"class": "BTT_AbilityBegin_C"},
  "5": {"class": "BTT_WaitAbilityComplete_C", "props": {"Delay": 0.2}},
  "6": {"class": "BTT_AbilityEnd_C"},
  "7": {"class": "BTT_AbilityInterval_C"},
  "8": {"class": "BTS_TurnQuickly_C", "props": {"Interval": 0.5, "RandomDeviation": 0}},
  "9": {"class": "BTD_IsAbiliable_C"}}},
 "BT_Alert": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "search", "children": [{"node": 1}, {"node": 2}],
        "services": [3]},
  "1": {"class": "BTT_MoveTo_C", "props": {"Target": "AlertLocation"}},
  "2": {"class": "BTTask_Wait", "props": {"WaitTime": 2, "RandomDeviation": 0.5}},
  "3": {"class": "BTS_Alert_C", "props": {"Interval": 1, "RandomDeviation": 0}}}},
 "BT_Wander": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "wander",
        "children": [{"node": 1}, {"node": 2}, {"node": 3}, {"node": 4}], "services": [5]},
  "1": {"class": "BTT_FindWanderLocation_C", "props": {"WanderBaseLocation": "SpawnLocation"}},
  "2": {"class": "BTT_MoveTo_C", "props": {"Target": "WanderLocation"}},
  "3": {"class": "BTT_WanderIdle_C"},
  "4": {"class": "BTTask_Wait", "props": {"WaitTime": 1.5, "RandomDeviation": 0.5}},
  "5": {"class": "BTS_Wander_C", "props": {"Interval": 1, "RandomDeviation": 0}}}}
}
)";

// The two records do not carry the same keys: the rat has no ability_interval_deviation, so code
// that reads this text must cope with that key being absent.
constexpr std::string_view kMonsterBp = R"({
 "BP_GoblinAxe_C": {"folder": "M_Goblin_Axe", "curve_row": "GoblinAxe", "flyable": false, "dormantable": false,
   "ability_interval": 0.8, "ability_interval_deviation": 0.2, "hard": false, "wanderable": true,
   "wander_interval": [2.0, 1.0], "sight_angle": 75, "wander_radius": 400, "speed_low": 120,
   "wander_idle": [0.5, 1.5, 0.5]},
 "BP_Rat_C": {"folder": "M_Rat", "curve_row": "Rat", "flyable": false, "dormantable": false,
   "ability_interval": 0.5, "hard": false, "wanderable": true, "wander_interval": [1.5, 0.5],
   "sight_angle": 60, "wander_radius": 300, "speed_low": 150, "wander_idle": [0.3, 1.0, 0.3]}
}
)";

// Uses the error_code overload, so a directory failure comes back as false and does not throw. A
// directory that already exists is not an error, which lets the call be repeated on the same root.
bool write(const std::filesystem::path& root, std::string_view relative, std::string_view text) {
    const std::filesystem::path file = root / std::string(relative);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return !ec && static_cast<bool>(whorl::write_file_atomic(file, std::string(text)));
}

}  // namespace

// The view points at a constant with static storage, so it stays valid for the whole run and
// callers need not copy it.
std::string_view demo_behaviour_trees() { return kTrees; }
std::string_view demo_monster_bp() { return kMonsterBp; }

// The second file is attempted only after the first succeeds. When the second one fails, the trees
// file stays on disk, so false does not mean that the root is unchanged.
bool write_demo_monsters(const std::filesystem::path& root) {
    return write(root, kBtTreesFile, kTrees) && write(root, kMonsterBpFile, kMonsterBp);
}

}  // namespace gs_sim
