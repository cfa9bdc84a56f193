/*
 * Writes a synthetic set of monsters as JSON files under a root folder, shaped like Unreal asset
 * exports. Small helpers build the text, a function per monster fills its folder, and a last step
 * adds the records shared between monsters. Files find one another only by the names written in
 * them, so a renamed class, montage or tree must change wherever it occurs. The base set comes
 * first, because the steps for the remaining monsters and the goblin's taunt read back its curve
 * table and trees. The loot step extends a config cache that must already exist. A failed write
 * stops the work but leaves earlier files in place.
 */
#include "demo_data/monsters.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "whorl/files.hpp"
#include "whorl/json_writer.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {


// Folder on disk, relative to the demo root, under which the monster files are written. It ends in
// a slash because callers append the monster's folder name directly.
constexpr std::string_view kMonster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";
// The same folder as seen from inside the exports, where `/Game/` stands for the content root. A
// file written at kMonster + X is referred to as kPkg + X, so the two constants have to change
// together.
constexpr std::string_view kPkg = "/Game/ZHQ/Character/Monster/";

// The default tree chooses, in priority order, waking (a dormant monster
// that has taken a target: it saw the player within its dormant sight, or
// was hit), lying still while dormant, the fight (while the monster holds a
// target), the alert search (after it lost one) and wandering around its
// spawn point; aborting decorators switch between them as the target comes
// and goes. The flanker's fight closes in, then (when its record's
// chance says so) walks a few points around the target within the flank
// time before it closes in again and strikes. A monster with a patrol route
// walks it instead of wandering: it begins at the route's nearest point,
// then goes from point to point for good, waiting at each as long as the
// point says.
constexpr std::string_view kTrees = R"({
 "BT_Monster_Default": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Selector", "name": "choose",
        "children": [{"node": 7, "decorators": [9, 5]}, {"node": 8, "decorators": [10]},
                     {"node": 1, "decorators": [5]}, {"node": 2, "decorators": [6]},
                     {"node": 11, "decorators": [12]}, {"node": 3}],
        "services": [4]},
  "1": {"class": "BTTask_RunBehavior", "name": "fight", "props": {"BehaviorAsset": "BT_Ability"}},
  "2": {"class": "BTTask_RunBehavior", "name": "search", "props": {"BehaviorAsset": "BT_Alert"}},
  "3": {"class": "BTTask_RunBehavior", "name": "roam", "props": {"BehaviorAsset": "BT_Wander"}},
  "4": {"class": "BTS_CheckInCombatZone_C", "props": {"Interval": 0.5, "RandomDeviation": 0.1}},
  "5": {"class": "BTD_IsInCombat_C", "props": {"FlowAbortMode": 3}},
  "6": {"class": "BTD_IsAlert_C", "props": {"FlowAbortMode": 3}},
  "7": {"class": "BTT_BeginDormant_C", "name": "wake", "props": {"Dormant": false}},
  "8": {"class": "BTTask_Wait", "name": "sleep", "props": {"WaitTime": 0.5, "RandomDeviation": 0}},
  "9": {"class": "BTD_IsDormant_C", "props": {"FlowAbortMode": 3}},
  "10": {"class": "BTD_IsDormant_C", "props": {"FlowAbortMode": 3}},
  "11": {"class": "BTTask_RunBehavior", "name": "patrol", "props": {"BehaviorAsset": "BT_Patrol"}},
  "12": {"class": "BTD_CanPatrol_C"}}},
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
 "BT_Monster_Flanker": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Selector", "name": "choose",
        "children": [{"node": 7, "decorators": [9, 5]}, {"node": 8, "decorators": [10]},
                     {"node": 1, "decorators": [5]}, {"node": 2, "decorators": [6]},
                     {"node": 11, "decorators": [12]}, {"node": 3}],
        "services": [4]},
  "1": {"class": "BTTask_RunBehavior", "name": "fight", "props": {"BehaviorAsset": "BT_Ability_Flanker"}},
  "2": {"class": "BTTask_RunBehavior", "name": "search", "props": {"BehaviorAsset": "BT_Alert"}},
  "3": {"class": "BTTask_RunBehavior", "name": "roam", "props": {"BehaviorAsset": "BT_Wander"}},
  "4": {"class": "BTS_CheckInCombatZone_C", "props": {"Interval": 0.5, "RandomDeviation": 0.1}},
  "5": {"class": "BTD_IsInCombat_C", "props": {"FlowAbortMode": 3}},
  "6": {"class": "BTD_IsAlert_C", "props": {"FlowAbortMode": 3}},
  "7": {"class": "BTT_BeginDormant_C", "name": "wake", "props": {"Dormant": false}},
  "8": {"class": "BTTask_Wait", "name": "sleep", "props": {"WaitTime": 0.5, "RandomDeviation": 0}},
  "9": {"class": "BTD_IsDormant_C", "props": {"FlowAbortMode": 3}},
  "10": {"class": "BTD_IsDormant_C", "props": {"FlowAbortMode": 3}},
  "11": {"class": "BTTask_RunBehavior", "name": "patrol", "props": {"BehaviorAsset": "BT_Patrol"}},
  "12": {"class": "BTD_CanPatrol_C"}}},
 "BT_Ability_Flanker": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "attack",
        "children": [{"node": 1}, {"node": 10}, {"node": 2}, {"node": 11}, {"node": 12}, {"node": 16},
                     {"node": 3}, {"node": 4, "decorators": [9]}, {"node": 5}, {"node": 6}, {"node": 7}],
        "services": [8]},
  "1": {"class": "BTT_PickAbility_C"},
  "10": {"class": "BTT_SetAbilityActivateRange_C"},
  "11": {"class": "BTT_CheckActionOnAbility_C"},
  "12": {"class": "BTComposite_Selector", "name": "flank first",
         "children": [{"node": 13, "decorators": [15]}, {"node": 14}]},
  "13": {"class": "BTTask_RunBehavior", "name": "flank", "props": {"BehaviorAsset": "BT_Flank"}},
  "14": {"class": "BTTask_Wait", "props": {"WaitTime": 0.05, "RandomDeviation": 0}},
  "15": {"class": "BTD_HasAction_C"},
  "16": {"class": "BTT_MoveTo_C",
         "props": {"Target": "AbilityTarget", "AcceptanceRadiusBlackboardKey": "AbilityActivateRange"}},
  "2": {"class": "BTT_MoveTo_C",
        "props": {"Target": "AbilityTarget", "AcceptanceRadiusBlackboardKey": "AbilityActivateRange"}},
  "3": {"class": "BTT_FaceTo_C", "props": {"TargetKey": "AbilityTarget", "Precision": 20}},
  "4": {"class": "BTT_AbilityBegin_C"},
  "5": {"class": "BTT_WaitAbilityComplete_C", "props": {"Delay": 0.2}},
  "6": {"class": "BTT_AbilityEnd_C"},
  "7": {"class": "BTT_AbilityInterval_C"},
  "8": {"class": "BTS_TurnQuickly_C", "props": {"Interval": 0.5, "RandomDeviation": 0}},
  "9": {"class": "BTD_IsAbiliable_C"}}},
 "BT_Flank": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "flank",
        "children": [{"node": 1}, {"node": 2, "decorators": [4]}, {"node": 3}]},
  "1": {"class": "BTT_FlankBegin_C"},
  "2": {"class": "BTT_MoveTo_C", "props": {"Target": "FlankPath"}},
  "3": {"class": "BTT_FlankClear_C"},
  "4": {"class": "BTDecorator_TimeLimitEx", "props": {"BlackboardKey": "FlankTime", "TimeLimit": 3}}}},
 "BT_Patrol": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "name": "patrol",
        "children": [{"node": 1}, {"node": 2, "decorators": [6]}], "services": [5]},
  "1": {"class": "BTT_PatrolBegin_C"},
  "2": {"class": "BTComposite_Sequence", "name": "next point", "children": [{"node": 3}, {"node": 4}]},
  "3": {"class": "BTT_MoveTo_C", "props": {"Target": "PatrolPoint"}},
  "4": {"class": "BTT_PatrolReachPoint_C"},
  "5": {"class": "BTS_Patrol_C", "props": {"Interval": 1, "RandomDeviation": 0}},
  "6": {"class": "BTDecorator_Loop", "props": {"bInfiniteLoop": true}}}},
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

// The prepared records: what the AI reads (wander and sight settings) and
// what the kit build reads (folders, curve rows, ability weights). While the
// shaman carries the goblin tag its ability set grants, its alternative turns
// its own weights round (a bolt to three summons) and it still draws both;
// without the tag it draws by its own weights (a summon to three bolts).
constexpr std::string_view kMonsterBp = R"({
 "BP_GoblinAxe_C": {"folder": "M_Goblin_Axe", "curve_row": "GoblinAxe", "flyable": false, "dormantable": false,
   "ability_interval": 0.8, "ability_interval_deviation": 0.2, "hard": false, "wanderable": true,
   "wander_interval": [2.0, 1.0], "sight_angle": 75, "wander_radius": 400, "speed_low": 120,
   "wander_idle": [0.5, 1.5, 0.5],
   "abilities": [["GA_Goblin_Axe_Attack_C", 2], ["GA_Goblin_Axe_Attack_Alt_C", 1], ["GA_Goblin_Axe_Throw_C", 1], ["GA_Goblin_Axe_Hit_C", 0.5]]},
 "BP_GoblinDagger_C": {"folder": "M_Goblin_Dagger", "curve_row": "GoblinDagger", "flyable": false, "dormantable": false,
   "ability_interval": 0.8, "hard": false, "wanderable": true, "wander_interval": [2.0, 1.0],
   "sight_angle": 75, "wander_radius": 300, "speed_low": 130, "wander_idle": [0.5, 1.5, 0.5],
   "flank_chance": 1.0, "flank_point_count": 2, "flank_point_deviation": 0,
   "flank_direction_consistent": true, "flank_angle": [25, 35], "flank_time": [2.0, 3.0]},
 "BP_Rat_C": {"folder": "M_Rat", "curve_row": "Rat", "flyable": false, "dormantable": false,
   "ability_interval": 0.5, "hard": false, "wanderable": true, "wander_interval": [1.5, 0.5],
   "sight_angle": 60, "wander_radius": 300, "speed_low": 150, "wander_idle": [0.3, 1.0, 0.3],
   "flank_chance": 1.0, "flank_point_count": 2, "flank_point_deviation": 0,
   "flank_direction_consistent": true, "flank_angle": [40, 55], "flank_time": [1.5, 2.0]},
 "BP_GoblinShaman_C": {"folder": "M_Goblin_Shaman", "curve_row": "GoblinShaman",
   "abilities": [["GA_Goblin_Shaman_Summon_C", 1], ["GA_Goblin_Shaman_Thunderbolt_C", 3]],
   "alternatives": [[[["GA_Goblin_Shaman_Summon_C", 3], ["GA_Goblin_Shaman_Thunderbolt_C", 1]], ["ZHQ.Monster.Goblin"]]]},
 "BP_ShadowDragon_C": {"folder": "M_ShadowDragon", "curve_row": "ShadowDragon", "flyable": true},
 "BP_ShadowKing_C": {"folder": "M_Shadow_King", "curve_row": "ShadowKing", "dormantable": true,
   "dormant": {"senses": false}, "sight_angle": 75, "mesh_scale": 1.5,
   "abilities": [["GA_ZHQ_M_ShadowKing_Attack1_C", 1], ["GA_ZHQ_M_ShadowKing_Attack8_C", 0]]},
 "BP_ArmorHammer_C": {"folder": "M_Armor_Hammer", "curve_row": "ArmorHammer", "dormantable": true,
   "dormant": {"sight_radius": 400}, "sight_angle": 75},
 "BP_Tentacle_C": {"folder": "M_Tentacle", "curve_row": "Tentacle", "dormantable": true,
   "dormant": {"sight_radius": 300}, "sight_angle": 75},
 "BP_SkeletonWizard_C": {"folder": "M_Skeleton_Wizard", "curve_row": "SkeletonWizard", "wanderable": true,
   "wander_radius": 300, "sight_angle": 75, "abilities": [["GA_Skeleton_Wizard_Volley_C", 1]]}
}
)";

// Reduces the result of the write to a bool, so that the writers below can chain their files with
// `&&`. The reason for a failure is dropped here and callers learn only that something could not
// be written.
bool put(const fs::path& root, std::string_view relative, const std::string& text) {
    return whorl::write_file_atomic(root / std::string(relative), text).has_value();
}
// `rel` starts with the monster's folder and has no leading slash, since the prefix already ends
// in one: "M_Rat/Animation/AM_Rat_Attack1.json".
bool put_monster(const fs::path& root, std::string_view rel, const std::string& text) {
    return put(root, std::string(kMonster) + std::string(rel), text);
}
// Builds the JSON object by which one export points at a blueprint class of the same monster. The
// result is a complete JSON value, so callers insert it without quotes around it. Inputs are not
// escaped and must hold no quotes or backslashes.
std::string ref(std::string_view folder, std::string_view sub, std::string_view name,
                std::string_view suffix = "_C") {
    // The numbered fields let the name appear three times: folder M_Goblin_Axe, sub Ability and
    // name GE_Goblin_Cooldown give the object name `BlueprintGeneratedClass'GE_Goblin_Cooldown_C'`
    // and a path ending in `M_Goblin_Axe/Ability/GE_Goblin_Cooldown.GE_Goblin_Cooldown_C`. Doubled
    // braces are how fmt writes a literal brace.
    return fmt::format(R"({{"ObjectName":"BlueprintGeneratedClass'{2}{3}'","ObjectPath":"{4}{0}/{1}/{2}.{2}{3}"}})",
                       folder, sub, name, suffix, kPkg);
}
// Like ref(), but for a montage: the folder part is fixed to Animation and there is no `_C`,
// because a montage is referred to as an asset and not as a generated class.
std::string montage_ref(std::string_view folder, std::string_view name) {
    return fmt::format(R"({{"ObjectName":"AnimMontage'{1}'","ObjectPath":"{2}{0}/Animation/{1}.{1}"}})",
                       folder, name, kPkg);
}
// A class-default blueprint: its class export and its defaults.
std::string blueprint(std::string_view name, std::string_view props, std::string_view extra = "") {
    // `props` must be a whole JSON object. `extra` lands directly behind the class export, so when
    // it is not empty it has to begin with a comma and hold complete exports, such as the
    // components of a projectile. Both are passed as fmt arguments, which are not scanned again,
    // so a plain raw string given here uses single braces, while text that went through
    // fmt::format first needs them doubled.
    return fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C"}}{2},
        {{"Type":"{0}_C","Name":"Default__{0}_C","Properties":{1}}}])",
                       name, props, extra);
}
// A montage with hit windows and named instant notifies (name, time).
std::string montage(std::string_view name, float length, std::string_view anim, std::string_view windows,
                    std::string_view notifies = "", std::string_view objects = "") {
    // `length` serves as both the montage's length and the end of its single segment at play rate
    // 1, so the clip fills the montage exactly. `windows` and `notifies` are joined with no comma
    // between them: the callers here fill at most one of the two, and one that fills both must
    // start `notifies` with a comma. `objects` follows the montage export and needs a leading
    // comma as well. Leaving both notify strings empty gives a valid empty array.
    return fmt::format(R"([{{"Type":"AnimMontage","Name":"{0}","Properties":{{"SequenceLength":{1},
        "Notifies":[{3}{4}],
        "SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'{2}'"}},
        "StartPos":0,"AnimStartTime":0,"AnimEndTime":{1},"AnimPlayRate":1}}]}}}}]}}}}{5}])",
                       name, length, anim, windows, notifies, objects);
}
// One hit window as a notify state, start and duration in seconds: window(0.6f, 0.2f) covers 0.6 s
// to 0.8 s. Start plus duration should stay within the length passed to montage().
std::string window(float at, float length) {
    return fmt::format(R"({{"NotifyName":"AGR_Attack_NotifyState","LinkValue":{},"Duration":{}}})", at, length);
}

// The ability set names four abilities, and each of them names its montage and, where it has them,
// its rule, cooldown and projectile. The weights by which they are drawn are not here but in the
// BP_GoblinAxe_C record, which lists the same four classes. Each write runs only while `ok` is
// still true, so the first failure skips the rest.
bool goblin_axe(const fs::path& root) {
    const std::string f = "M_Goblin_Axe";
    // The references are filled in by position, so their order must follow the `{}` fields. The
    // tag granted here is spelled exactly as the one the shaman's set grants.
    const std::string set = fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"AbilitySet_M_Goblin_Axe","Properties":{{
        "GrantedGameplayAbilities":[{{"Ability":{}}},{{"Ability":{}}},{{"Ability":{}}},{{"Ability":{}}}],
        "GrantedGameTags":[{{"GamePlayTags":["ZHQ.Monster.Goblin"]}}]}}}}])",
        ref(f, "Ability", "GA_Goblin_Axe_Attack"), ref(f, "Ability", "GA_Goblin_Axe_Attack_Alt"),
        ref(f, "Ability", "GA_Goblin_Axe_Hit"), ref(f, "Ability", "GA_Goblin_Axe_Throw"));
    bool ok = put_monster(root, f + "/Ability/AbilitySet_M_Goblin_Axe.json", set);
    // The main strike is the only one of the four abilities with a cooldown. Its three kinds of
    // reference differ: the montage comes from montage_ref(), the rule is a bare path without an
    // object name, and the cooldown is a class reference from ref().
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Axe_Attack.json",
        blueprint("GA_Goblin_Axe_Attack", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_Melee.AR_Melee"}},
            "CooldownGameplayEffectClass":{}}})", montage_ref(f, "AM_Goblin_Axe_Attack1"), kPkg, f,
            ref(f, "Ability", "GE_Goblin_Cooldown"))));
    // Plays the same montage as the main strike and follows the same rule but names no cooldown,
    // so the two abilities share their hit timing and differ in how often they are available.
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Axe_Attack_Alt.json",
        blueprint("GA_Goblin_Axe_Attack_Alt", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_Melee.AR_Melee"}}}})",
            montage_ref(f, "AM_Goblin_Axe_Attack1"), kPkg, f)));
    // Has neither a rule nor a cooldown, only a montage, and that montage carries no hit window.
    // The record still gives this ability a weight of 0.5.
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Axe_Hit.json",
        blueprint("GA_Goblin_Axe_Hit", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}}}})",
            montage_ref(f, "AM_H_Goblin_Axe_Attack1"))));
    // The throw carries no hit window of its own. It names the projectile class here, and its
    // montage holds the notify that marks the moment of release.
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Axe_Throw.json",
        blueprint("GA_Goblin_Axe_Throw", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_Ranged.AR_Ranged"}},
            "SpawnActor":{}}})", montage_ref(f, "AM_Goblin_Axe_Throw"), kPkg, f,
            ref(f, "Ability", "BP_Goblin_Axe_Projectile"))));
    // This rule writes its target type as an enum string, while the other rules below write the
    // bare number 1, so the demo data contains both spellings. The limits sit in `Filters` here
    // and in `TargetFilters` in the ranged rule.
    ok = ok && put_monster(root, f + "/Ability/AR_Melee.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_Melee","Properties":{"ActivateRange":200,"ActivateAngleRange":60,"TargetType":"EZhqTargetType::1",
            "Filters":[{"Type":6,"Args":[250]}]}}])");
    ok = ok && put_monster(root, f + "/Ability/AR_Ranged.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_Ranged","Properties":{"ActivateRange":1500,"TargetType":1,
            "TargetFilters":[{"Type":1,"Args":[1500,400]}]}}])");
    // The cooldown is an effect whose duration is 2.5 seconds. Only the main strike refers to it,
    // by the class name with `_C` that blueprint() adds.
    ok = ok && put_monster(root, f + "/Ability/GE_Goblin_Cooldown.json",
        blueprint("GE_Goblin_Cooldown", R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2.5}}})"));
    // The movement and the box are separate component exports, handed over as `extra` with the
    // leading comma it needs. At 1800 cm/s the projectile covers the ranged rule's 1500 cm in
    // about 0.83 s, well within the 3 of MaxExistTime.
    ok = ok && put_monster(root, f + "/Ability/BP_Goblin_Axe_Projectile.json",
        blueprint("BP_Goblin_Axe_Projectile", R"({"Acc":0,"MaxExistTime":3})",
                  R"(,{"Type":"ProjectileMovementComponent","Name":"Move","Properties":{"InitialSpeed":1800,"MaxSpeed":1800}},
                     {"Type":"BoxComponent","Name":"Box","Properties":{"BoxExtent":{"X":10,"Y":12,"Z":12}}})"));
    // The window opens at 0.6 s and closes at 0.8 s of the 1.5 s clip. The root motion record in
    // prepared() is keyed by this animation's name and also ends at 1.5, so a change of length
    // belongs in both places.
    ok = ok && put_monster(root, f + "/Animation/AM_Goblin_Axe_Attack1.json",
        montage("AM_Goblin_Axe_Attack1", 1.5f, "M_Goblin_Axe_Attack1", window(0.6f, 0.2f)));
    ok = ok && put_monster(root, f + "/Animation/AM_H_Goblin_Axe_Attack1.json",
        montage("AM_H_Goblin_Axe_Attack1", 0.8f, "M_Goblin_Axe_Hit", ""));
    // The release is found in two steps: the notify at 0.5 s points at the export called Spawn in
    // this same file, and that export's NotifyName says SpawnProjectile. The montage name before
    // the colon and the export name after it must both match.
    ok = ok && put_monster(root, f + "/Animation/AM_Goblin_Axe_Throw.json",
        montage("AM_Goblin_Axe_Throw", 1.2f, "M_Goblin_Axe_Throw", "",
                R"({"LinkValue":0.5,"Notify":{"ObjectName":"AN_C'AM_Goblin_Axe_Throw:Spawn'"}})",
                R"(,{"Type":"AN_C","Name":"Spawn","Properties":{"NotifyName":"SpawnProjectile"}})"));
    // write_demo_goblin_taunt() later replaces this file with a controller that names the goblin's
    // own tree. Running this function again after that step would put the goblin back on the
    // default tree.
    ok = ok && put_monster(root, f + "/AI/AIC_Goblin_Axe.json",
        blueprint("AIC_Goblin_Axe", R"({"BehaviorTree":{"ObjectName":"BehaviorTree'BT_Monster_Default'"}})"));
    return ok;
}

// A dagger goblin that circles its target before it strikes: the flanking
// tree named by its controller, and one stab.
bool goblin_dagger(const fs::path& root) {
    const std::string f = "M_Goblin_Dagger";
    // The folder gets no ability set, so the montage with its window from 0.35 s to 0.55 s is all
    // it says about the attack. The flank settings the tree works with come from the
    // BP_GoblinDagger_C record. The controller is tried only once the montage is written.
    return put_monster(root, f + "/Animation/AM_Goblin_Dagger_Attack1.json",
                       montage("AM_Goblin_Dagger_Attack1", 1.0f, "M_Goblin_Dagger_Attack1", window(0.35f, 0.2f))) &&
           put_monster(root, f + "/AI/AIC_Goblin_Dagger.json",
                       blueprint("AIC_Goblin_Dagger",
                                 R"({"BehaviorTree":{"ObjectName":"BehaviorTree'BT_Monster_Flanker'"}})"));
}

// No controller and no ability set, only a bite with a window from 0.4 s to 0.6 s. The shaman's
// summon names this monster by its class BP_Rat_C, and the record of that class leads back to this
// folder.
bool rat(const fs::path& root) {
    return put_monster(root, "M_Rat/Animation/AM_Rat_Attack1.json",
                       montage("AM_Rat_Attack1", 1.0f, "M_Rat_Attack1", window(0.4f, 0.2f)));
}

// The goblin shaman summons rats and casts a bolt: a shot of its own, thrown
// at its montage's spawn notify. Its set grants the goblin tag, under which
// its blueprint's alternative has it summon more often than it casts.
bool shaman(const fs::path& root) {
    const std::string f = "M_Goblin_Shaman";
    // The granted tag has to equal the one in the `alternatives` of the BP_GoblinShaman_C record,
    // as it selects the other set of weights. With it the summon is drawn with 3 of 4 parts,
    // without it with 1 of 4.
    bool ok = put_monster(root, f + "/Ability/AbilitySet_M_Goblin_Shaman.json",
        fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"AbilitySet_M_Goblin_Shaman","Properties":{{
            "GrantedGameplayAbilities":[{{"Ability":{}}},{{"Ability":{}}}],
            "GrantedGameTags":[{{"GamePlayTags":["ZHQ.Monster.Goblin"]}}]}}}}])",
            ref(f, "Ability", "GA_Goblin_Shaman_Summon"), ref(f, "Ability", "GA_Goblin_Shaman_Thunderbolt")));
    // Built like the axe throw: the rule limits the range, SpawnActor names the bolt, and the
    // montage's notify marks when it leaves.
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Shaman_Thunderbolt.json",
        blueprint("GA_Goblin_Shaman_Thunderbolt", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_Thunderbolt.AR_Thunderbolt"}},
            "SpawnActor":{}}})", montage_ref(f, "AM_Goblin_Shaman_Thunderbolt"), kPkg, f,
            ref(f, "Ability", "BP_Goblin_Shaman_Thunderbolt"))));
    ok = ok && put_monster(root, f + "/Ability/AR_Thunderbolt.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_Thunderbolt","Properties":{"ActivateRange":1200,"TargetType":1}}])");
    // At 1500 cm/s the bolt crosses the 1200 cm of its rule in 0.8 s, so it arrives long before
    // the 3 of MaxExistTime is used up.
    ok = ok && put_monster(root, f + "/Ability/BP_Goblin_Shaman_Thunderbolt.json",
        blueprint("BP_Goblin_Shaman_Thunderbolt", R"({"Acc":0,"MaxExistTime":3})",
                  R"(,{"Type":"ProjectileMovementComponent","Name":"Move","Properties":{"InitialSpeed":1500,"MaxSpeed":1500}},
                     {"Type":"BoxComponent","Name":"Box","Properties":{"BoxExtent":{"X":10,"Y":10,"Z":10}}})"));
    ok = ok && put_monster(root, f + "/Animation/AM_Goblin_Shaman_Thunderbolt.json",
        montage("AM_Goblin_Shaman_Thunderbolt", 1.2f, "M_Goblin_Shaman_Thunderbolt", "",
                R"({"LinkValue":0.5,"Notify":{"ObjectName":"AN_C'AM_Goblin_Shaman_Thunderbolt:Spawn'"}})",
                R"(,{"Type":"AN_C","Name":"Spawn","Properties":{"NotifyName":"SpawnProjectile"}})"));
    // The rat is named by class alone, without a path. Its offset of 150 cm ahead lies between the
    // minimum distance of 100 and the radius of 300, and the delay of 0.5 falls inside the 1.5 s
    // montage. The keys with number and letter endings occur in the same spelling in the shadow
    // king's summon, so keep the two alike.
    ok = ok && put_monster(root, f + "/Ability/GA_Goblin_Shaman_Summon.json",
        blueprint("GA_Goblin_Shaman_Summon", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "SummonMonsters":[{{"RelativeLocation_2_A":{{"X":150,"Y":0,"Z":0}},
               "Monsters_5_B":[{{"Actor_3_C":{{"ObjectName":"BlueprintGeneratedClass'BP_Rat_C'"}}}}]}}],
            "SummonLimit":3,"SummoningRadius":300,"MinDistanceToOwner":100,"SearchingTimes":6,
            "DestroyWhenSummonerDied":true,"SummonDelayTime":0.5}})", montage_ref(f, "AM_Goblin_Shaman_Summon"))));
    // No notify is needed, because the moment of the summon is given by the ability's own delay
    // and not by the montage.
    ok = ok && put_monster(root, f + "/Animation/AM_Goblin_Shaman_Summon.json",
        montage("AM_Goblin_Shaman_Summon", 1.5f, "M_Goblin_Shaman_Summon", ""));
    return ok;
}

// A volley of three to five bone shards thrown upward in a fan, falling
// under their own gravity.
bool skeleton_wizard(const fs::path& root) {
    const std::string f = "M_Skeleton_Wizard";
    bool ok = put_monster(root, f + "/Ability/AbilitySet_M_Skeleton_Wizard.json",
        fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"AbilitySet_M_Skeleton_Wizard","Properties":{{
            "GrantedGameplayAbilities":[{{"Ability":{}}}]}}}}])", ref(f, "Ability", "GA_Skeleton_Wizard_Volley")));
    // Each shard draws its speed and angles from these ranges. At 700 and 55 degrees it starts
    // with about 573 upward and 401 forward, at 900 and 75 degrees with about 869 upward and 233
    // forward. SpawnName has to equal the NotifyName in the volley montage. The `Horizantal` keys
    // are spelled that way throughout this ability, so a corrected spelling would be a different
    // key.
    ok = ok && put_monster(root, f + "/Ability/GA_Skeleton_Wizard_Volley.json",
        blueprint("GA_Skeleton_Wizard_Volley", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_Volley.AR_Volley"}},
            "SpawnActor":{},"SpawnName":"SpawnProjectile","MinCount":3,"MaxCount":5,
            "VerticalMinDegree":55,"VerticalMaxDegree":75,"HorizantalMinDegree":-20,"HorizantalMaxDegree":20,
            "MinVelocity":700,"MaxVelocity":900,"CenterOffsetForward":60,"CenterOffsetUp":40}})",
            montage_ref(f, "AM_Skeleton_Wizard_Volley"), kPkg, f, ref(f, "Ability", "BP_Bone_Shard"))));
    ok = ok && put_monster(root, f + "/Ability/AR_Volley.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_Volley","Properties":{"ActivateRange":900,"TargetType":1}}])");
    // The speed cap of 900 equals the top of the volley's speed range, so the fastest shard is not
    // slowed by it. Raising MaxVelocity in the ability calls for raising MaxSpeed here too.
    ok = ok && put_monster(root, f + "/Ability/BP_Bone_Shard.json",
        blueprint("BP_Bone_Shard", R"({"MaxExistTime":3})",
                  R"(,{"Type":"ProjectileMovementComponent","Name":"Move","Properties":{"InitialSpeed":800,"MaxSpeed":900}},
                     {"Type":"BoxComponent","Name":"Box","Properties":{"BoxExtent":{"X":15,"Y":15,"Z":15}}})"));
    // The shards leave at 0.6 s of 1.4 s, again through a notify that points at the Spawn export
    // in the same file.
    ok = ok && put_monster(root, f + "/Animation/AM_Skeleton_Wizard_Volley.json",
        montage("AM_Skeleton_Wizard_Volley", 1.4f, "M_Skeleton_Wizard_Volley", "",
                R"({"LinkValue":0.6,"Notify":{"ObjectName":"AN_C'AM_Skeleton_Wizard_Volley:Spawn'"}})",
                R"(,{"Type":"AN_C","Name":"Spawn","Properties":{"NotifyName":"SpawnProjectile"}})"));
    return ok;
}

// The boss who calls the shadow dragon: a strike of his own and the summoning
// (the dragon comes down above the place he rose from), his phase timings,
// the pose he holds while dormant and the wake-up that raises him, and a
// record that has him sit as a statue, unlabelled, until somebody provokes
// him. His summoning weighs nothing in his own choice, so only a scripted
// call casts it.
bool shadow_king(const fs::path& root) {
    const std::string f = "M_Shadow_King";
    // Both abilities are granted, although the BP_ShadowKing_C record gives the second a weight of
    // 0. Dropping it from the set because it is never drawn would take it away from scripted use
    // as well.
    bool ok = put_monster(root, f + "/Ability/AbilitySet_M_Shadow_King.json",
        fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"AbilitySet_M_Shadow_King","Properties":{{
            "GrantedGameplayAbilities":[{{"Ability":{}}},{{"Ability":{}}}]}}}}])",
            ref(f, "Ability", "GA_ZHQ_M_ShadowKing_Attack1"), ref(f, "Ability", "GA_ZHQ_M_ShadowKing_Attack8")));
    ok = ok && put_monster(root, f + "/Ability/GA_ZHQ_M_ShadowKing_Attack1.json",
        blueprint("GA_ZHQ_M_ShadowKing_Attack1", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AIAbilityRule":{{"ObjectPath":"{}{}/Ability/AR_King_Melee.AR_King_Melee"}}}})",
            montage_ref(f, "AM_Shadow_King_Attack1"), kPkg, f)));
    ok = ok && put_monster(root, f + "/Ability/AR_King_Melee.json",
        R"([{"Type":"ZhqAIAbilityRule","Name":"AR_King_Melee","Properties":{"ActivateRange":250,"ActivateAngleRange":60,"TargetType":1}}])");
    // Summons one dragon at most, at an offset of 300 cm straight up. There is no rule, so this
    // file states no range or angle for the cast. The delay of 1.0 s is half of the 2 s montage.
    ok = ok && put_monster(root, f + "/Ability/GA_ZHQ_M_ShadowKing_Attack8.json",
        blueprint("GA_ZHQ_M_ShadowKing_Attack8", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "SummonMonsters":[{{"RelativeLocation_2_A":{{"X":0,"Y":0,"Z":300}},
               "Monsters_5_B":[{{"Actor_3_C":{{"ObjectName":"BlueprintGeneratedClass'BP_ShadowDragon_C'"}}}}]}}],
            "SummonLimit":1,"SummoningRadius":300,"MinDistanceToOwner":100,"SearchingTimes":6,
            "DestroyWhenSummonerDied":true,"SummonDelayTime":1.0}})", montage_ref(f, "AM_Shadow_King_Attack8"))));
    ok = ok && put_monster(root, f + "/Animation/AM_Shadow_King_Attack1.json",
        montage("AM_Shadow_King_Attack1", 1.4f, "M_Shadow_King_Attack1", window(0.6f, 0.2f)));
    ok = ok && put_monster(root, f + "/Animation/AM_Shadow_King_Attack8.json",
        montage("AM_Shadow_King_Attack8", 2.0f, "M_Shadow_King_Attack8", ""));
    // The held pose and the wake-up below are plain clips with no windows. No ability refers to
    // them, so their file names, the folder's name without `M_` plus `Dormant` or `WakeUp`, are
    // the only link to the sleeper.
    ok = ok && put_monster(root, f + "/Animation/AM_Shadow_King_Dormant.json",
        montage("AM_Shadow_King_Dormant", 2.0f, "M_Shadow_King_Dormant", ""));
    ok = ok && put_monster(root, f + "/Animation/AM_Shadow_King_WakeUp.json",
        montage("AM_Shadow_King_WakeUp", 1.5f, "M_Shadow_King_WakeUp", ""));
    // The phase values lie beside the tree in the same defaults. Not every attack has a value for
    // every phase: Attack5 has four, falling from 12 to 6, Attack7 has only P2 and P4, and Attack9
    // only P3 and P4. The two health marks are fractions, so 0.7 of 1000 health is 700.
    ok = ok && put_monster(root, f + "/AI/AIC_Shadow_King.json",
        blueprint("AIC_Shadow_King", R"({"BehaviorTree":{"ObjectName":"BehaviorTree'BT_Monster_Default'"},
            "Attack5CDP1":12,"Attack5CDP2":10,"Attack5CDP3":8,"Attack5CDP4":6,"Attack7CDP2":14,"Attack7CDP4":10,
            "Attack9CDP3":16,"Attack9CDP4":12,"Phase2CD":20,"MoveCD":5,"Phase1HP%":0.7,"Phase3HP%":0.3})"));
    return ok;
}

// Two sleepers that watch while they lie dormant and rise when the player
// comes within their dormant sight: the living armour stirs in a dormant
// montage of its own, while the tentacle has only its wake-up montage, so it
// waits in that clip's first frame. Each has one swing, since a folder with
// montages of its own gets no stand-in attack.
bool armor_hammer(const fs::path& root) {
    // Everything about the sleep apart from the clips, including the sight radius of 400, is in
    // the BP_ArmorHammer_C record. The swing's window runs from 0.5 s to 0.7 s.
    const std::string f = "M_Armor_Hammer";
    bool ok = put_monster(root, f + "/Animation/AM_Armor_Hammer_Attack1.json",
        montage("AM_Armor_Hammer_Attack1", 1.2f, "M_Armor_Hammer_Attack1", window(0.5f, 0.2f)));
    ok = ok && put_monster(root, f + "/Animation/AM_Armor_Hammer_Dormant.json",
        montage("AM_Armor_Hammer_Dormant", 2.0f, "M_Armor_Hammer_Dormant", ""));
    ok = ok && put_monster(root, f + "/Animation/AM_Armor_Hammer_WakeUp.json",
        montage("AM_Armor_Hammer_WakeUp", 1.5f, "M_Armor_Hammer_WakeUp", ""));
    return ok;
}

// This is the one dormantable monster here without a Dormant montage. Adding such a file would
// leave the demo data with no example of a sleeper that waits in its wake-up clip.
bool tentacle(const fs::path& root) {
    const std::string f = "M_Tentacle";
    bool ok = put_monster(root, f + "/Animation/AM_Tentacle_Attack1.json",
        montage("AM_Tentacle_Attack1", 1.0f, "M_Tentacle_Attack1", window(0.4f, 0.2f)));
    ok = ok && put_monster(root, f + "/Animation/AM_Tentacle_WakeUp.json",
        montage("AM_Tentacle_WakeUp", 1.5f, "M_Tentacle_WakeUp", ""));
    return ok;
}

// The dragon's controller names no behaviour tree but lists its abilities directly. Its fire is a
// chain of four files: the spray names a decal, the decal a damage area, the area an effect. Each
// link is a class reference, so a broken name anywhere cuts off everything behind it.
bool dragon(const fs::path& root) {
    const std::string f = "M_ShadowDragon";
    // Returns a whole JSON reference, not a name, so it fills a `{}` field without quotes. It
    // captures the folder name by reference and is used only inside this function.
    auto abil = [&](std::string_view n) { return ref(f, "Ability", n); };
    // The two locations and the two rotations pair up by position, each turning the dragon toward
    // the centre: from (600, 0) a yaw of 180 looks along minus X, from (0, 600) a yaw of 270 along
    // minus Y. The circle montage likewise has two sections, so a third point would need an entry
    // in all three places.
    bool ok = put_monster(root, f + "/AI/AIC_ShadowDragon.json",
        blueprint("AIC_ShadowDragon", fmt::format(R"({{
            "CircleSectionLocation":[{{"X":600,"Y":0,"Z":400}},{{"X":0,"Y":600,"Z":400}}],
            "CircleSectionRotation":[{{"Yaw":180}},{{"Yaw":270}}],
            "SpawnAbility":{},"CircleAbility":{},"AttackAbilities":[{}],"AttackInterval":4}})",
            abil("GA_Dragon_Spawn"), abil("GA_Dragon_Circle"), abil("GA_Dragon_Spray"))));
    ok = ok && put_monster(root, f + "/Ability/GA_Dragon_Spawn.json",
        blueprint("GA_Dragon_Spawn", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}}}})",
                                                 montage_ref(f, "AM_Dragon_Spawn"))));
    // The prefix matches the start of the notify names Attack_Loc1 and Attack_Loc2 in the circle
    // montage. Renaming the notifies means changing the prefix with them.
    ok = ok && put_monster(root, f + "/Ability/GA_Dragon_Circle.json",
        blueprint("GA_Dragon_Circle", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "AttackNotifyPrefix":"Attack_Loc"}})", montage_ref(f, "AM_Dragon_Circle"))));
    // The spray starts at 0.3 s and lasts 1.0 s, so it ends at 1.3 s, before the 1.5 s montage
    // does.
    ok = ok && put_monster(root, f + "/Ability/GA_Dragon_Spray.json",
        blueprint("GA_Dragon_Spray", fmt::format(R"({{"CastMontageSet":{{"DefaultMontage":{}}},
            "SprayDuration":1.0,"SprayInterval":0.5,"SprayStartTime":0.3,"TraceDistance":3000,
            "SprayDirection":{{"X":0,"Y":-60,"Z":0}},"Decal":{}}})",
            montage_ref(f, "AM_Dragon_Spray"), abil("BP_Dragon_FireDecal"))));
    // The damage area hangs on the decal's class defaults, while the size and fade belong to the
    // decal component. The mark stays 4 s and fades over 1 s, 5 s in all.
    ok = ok && put_monster(root, f + "/Ability/BP_Dragon_FireDecal.json",
        fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"BP_Dragon_FireDecal_C"}},
            {{"Type":"DecalComponent","Name":"Decal","Properties":{{"DecalSize":{{"X":10,"Y":150,"Z":150}},
              "FadeStartDelay":4,"FadeDuration":1}}}},
            {{"Type":"BP_Dragon_FireDecal_C","Name":"Default__BP_Dragon_FireDecal_C","Properties":{{"DamageArea":{}}}}}])",
            abil("BP_Dragon_FireArea")));
    // The capsule's radius of 120 is a little less than the decal's 150, so the burning area stays
    // inside the painted mark.
    ok = ok && put_monster(root, f + "/Ability/BP_Dragon_FireArea.json",
        blueprint("BP_Dragon_FireArea", fmt::format(R"({{"GEsAppliedToTargets":[{}],
            "CapsuleRadius":120,"CapsuleHalfHeight":60}})", abil("GE_Dragon_Fire"))));
    // One execution carries two modifiers: a captured attribute set against 0.5, and a tagged
    // value of 1 for the attack element. The duration of 2 s holds four periods of 0.5 s. The text
    // is not a format string, hence the single braces.
    ok = ok && put_monster(root, f + "/Ability/GE_Dragon_Fire.json",
        blueprint("GE_Dragon_Fire", R"({"Executions":[{"CalculationModifiers":[
            {"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"EGameplayModOp::3",
             "ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.5}}},
            {"TransientAggregatorIdentifier":{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"},
             "ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1}}}]}],
            "DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2}},"Period":{"Value":0.5}})"));
    ok = ok && put_monster(root, f + "/Animation/AM_Dragon_Spawn.json",
        montage("AM_Dragon_Spawn", 2.0f, "Dragon_Spawn", ""));
    ok = ok && put_monster(root, f + "/Animation/AM_Dragon_Spray.json",
        montage("AM_Dragon_Spray", 1.5f, "Dragon_Spray", ""));
    // Written out in full because montage() has no place for sections. A starts at 0 s and B at 4
    // s, and each holds one location notify a second after its start, at 1 s and 5 s. The length
    // of 8 s is also where the Dragon_Circle root motion record ends.
    ok = ok && put_monster(root, f + "/Animation/AM_Dragon_Circle.json",
        fmt::format(R"([{{"Type":"AnimMontage","Name":"AM_Dragon_Circle","Properties":{{"SequenceLength":8.0,
            "Notifies":[{{"LinkValue":1.0,"Notify":{{"ObjectName":"AN_Loc_C'AM_Dragon_Circle:L1'"}}}},
                        {{"LinkValue":5.0,"Notify":{{"ObjectName":"AN_Loc_C'AM_Dragon_Circle:L2'"}}}}],
            "CompositeSections":[{{"SectionName":"A","LinkValue":0}},{{"SectionName":"B","LinkValue":4}}],
            "SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'Dragon_Circle'"}},
              "StartPos":0,"AnimStartTime":0,"AnimEndTime":8,"AnimPlayRate":1}}]}}}}]}}}},
            {{"Type":"AN_Loc_C","Name":"L1","Properties":{{"NotifyName":"Attack_Loc1"}}}},
            {{"Type":"AN_Loc_C","Name":"L2","Properties":{{"NotifyName":"Attack_Loc2"}}}}])"));
    return ok;
}

// Writes the files that cover several monsters at once: the attribute curve, the blueprint
// records, the trees, the root motion and the head heights.
bool prepared(const fs::path& root) {
    // Each row has a single key, so its value is constant. Not every group has every attribute:
    // the shaman has only health. Later additions skip any group that already has a health row, so
    // what is written here for a group stays as it is.
    bool ok = put(root, "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json",
        R"([{"Type":"CurveTable","Name":"MonsterAttributeCurve","Rows":{
          "GoblinAxe.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":120}]},
          "GoblinAxe.Attr.RightWeaponAttack":{"Keys":[{"Time":1,"Value":12}]},
          "GoblinAxe.Attr.MoveSpeedBase":{"Keys":[{"Time":1,"Value":300}]},
          "Rat.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":40}]},
          "Rat.Attr.RightWeaponAttack":{"Keys":[{"Time":1,"Value":5}]},
          "Rat.Attr.MoveSpeedBase":{"Keys":[{"Time":1,"Value":350}]},
          "GoblinShaman.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":90}]},
          "SkeletonWizard.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":80}]},
          "SkeletonWizard.Attr.RightWeaponAttack":{"Keys":[{"Time":1,"Value":9}]},
          "SkeletonWizard.Attr.MoveSpeedBase":{"Keys":[{"Time":1,"Value":250}]},
          "Boar.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":60}]},
          "Boar.Attr.RightWeaponAttack":{"Keys":[{"Time":1,"Value":4}]},
          "Boar.Attr.MoveSpeedBase":{"Keys":[{"Time":1,"Value":200}]},
          "Boar.Attr.SightDistanceBase":{"Keys":[{"Time":1,"Value":300}]},
          "Boar.Attr.HearingDistanceBase":{"Keys":[{"Time":1,"Value":1500}]},
          "ShadowDragon.Attr.MaxHealthBase":{"Keys":[{"Time":1,"Value":2000}]},
          "ShadowDragon.Attr.RightWeaponAttack":{"Keys":[{"Time":1,"Value":30}]},
          "ShadowDragon.Attr.MoveSpeedBase":{"Keys":[{"Time":1,"Value":600}]}}}])");
    ok = ok && put(root, std::string(kMonsterBpFile), std::string(kMonsterBp));
    // write_demo_goblin_taunt() reads this file back and needs BT_Monster_Default in it.
    ok = ok && put(root, std::string(kBtTreesFile), std::string(kTrees));
    // The entries are keyed by animation sequence, not by montage: M_Goblin_Axe_Attack1 is the
    // clip that AM_Goblin_Axe_Attack1 plays.
    ok = ok && put(root, "recovered/root_motion.json", R"({
      "Dragon_Circle": {"t": [0, 8], "f": [0, 2400], "s": [0, 0], "u": [0, 0], "y": [0, 360]},
      "M_Goblin_Axe_Attack1": {"t": [0, 1.5], "f": [0, 60], "s": [0, 0]}
    })");
    // These are keyed by monster folder, unlike the curve rows, which go by names such as
    // GoblinAxe. Monsters without an entry are simply absent.
    ok = ok && put(root, "recovered/head_heights.json", R"({
      "M_Goblin_Axe": {"head": 140}, "M_Rat": {"head": 30}, "M_Goblin_Shaman": {"head": 140},
      "M_Skeleton_Wizard": {"head": 150}
    })");
    return ok;
}

}  // namespace

// The monsters could run in any order, as each writes only into its own folder. A false result
// says nothing about which file failed, and the functions after the failing one have not run.
bool write_demo_monsters(const fs::path& root) {
    return goblin_axe(root) && goblin_dagger(root) && rat(root) && shaman(root) && skeleton_wizard(root) &&
           shadow_king(root) && armor_hammer(root) && tentacle(root) && dragon(root) && prepared(root);
}

// Reads the whole config cache, adds drop rows for the monsters and writes everything back. The
// rows form a chain: a monster's source id leads to loot 76, loot 76 to random id 806, and that to
// one healing potion. Sources already mapped are skipped, but the rows at the end of the chain are
// added on every call, so run it once on a freshly written cache.
bool write_demo_monster_loot(const fs::path& root) {
    const fs::path cache = root / kConfigCacheFile;
    auto bytes = read_file_bytes(cache);
    // A missing or unreadable cache ends the step here, as does one that does not parse below.
    // Nothing has been written by then.
    if (!bytes) return false;
    auto tables = parse_config_tables(*bytes);
    if (!tables) return false;
    // Ids of their own, apart from the test room chest's (174, 74/75, 804/805).
    constexpr std::int64_t kLootId = 76, kRandomId = 806;
    // The list starts with the demo goblin, which has a source id of its own apart from those of
    // the monster tables.
    std::vector<std::pair<std::uint32_t, std::string>> sources{{kDemoMonsterLootSource, "GoblinAxe"}};
    // Looping over a braced list needs both functions to return the same type, and the regular
    // monsters are added before the big ones.
    for (auto rows : {monster_table_regular(), monster_table_big()})
        for (const MonsterTableRow& row : rows)
            if (row.id != 0) sources.emplace_back(row.id, std::string(row.name));  // 0 drops nothing
    for (const auto& [id, name] : sources) {
        // The search runs over the map as it grows, so it catches ids that came with the cache as
        // well as an id listed twice in `sources`. In the second case the first name wins, and no
        // source gets a second loot group.
        const bool taken = std::any_of(tables->excel_loot_source_map.begin(), tables->excel_loot_source_map.end(),
                                       [&](const ExcelLootSourceMap& m) { return m.id == static_cast<std::int32_t>(id); });
        if (taken) continue;
        // The reference stays valid because nothing else is appended to this table within the same
        // pass. The group below goes into another table.
        ExcelLootSourceMap& source = tables->excel_loot_source_map.emplace_back();
        source.id = static_cast<std::int32_t>(id);
        source.name = fmt::format("BP_Monster_{}_C", name);
        ExcelLootUeSourceChooseGroup& group = tables->excel_loot_ue_source_choose_group.emplace_back();
        group.ue_loot_source_id = static_cast<std::int32_t>(id);
        group.loot_ids = {kLootId};
    }
    // All the sources share this one loot entry, so a change to it alters the drop of every
    // monster added above.
    ExcelLootChooseGroupRate& rate = tables->excel_loot_choose_group_rate.emplace_back();
    rate.loot_id = kLootId;
    rate.random_ids = {kRandomId};
    rate.pr = {1};
    rate.default_rate = 10000;  // always
    // The only item under this random id, so its rate of 1 has no rival and the choice falls on
    // the potion.
    ExcelItemDropItem& drop = tables->excel_item_drop_item.emplace_back();
    drop.random_id = kRandomId;
    drop.item_id = kHealingPotion;
    drop.cnt = 1;
    drop.rate = 1;
    whorl::json::Writer w;
    config::write<ConfigTables>(w, *tables);
    // The take() on the moved writer hands over its text, so `w` must not be used afterwards. The
    // cache is replaced only at this point, after all the rows are in place.
    return whorl::write_file_atomic(cache, std::move(w).take()).has_value();
}

// The monsters: exports, attribute curve, trees and prepared records.
bool write_demo_monsters_data(const fs::path& root) {
    // The message names no file, because the chain of writers passes up only a bool.
    if (write_demo_monsters(root)) return true;
    std::fprintf(stderr, "make_demo_data: cannot write the demo monsters\n");
    return false;
}

namespace {

// Every monster row the demo does not model gets a one-attack montage (its
// kit is timings only) and an attribute curve row, and the curve gets the
// training dummy's and the druid treant's rows, so the game-data report has
// no line for them and the arena fills.
std::string demo_attack_montage(const std::string& name, const std::string& anim) {
    // The text is joined with `+` and not formatted, so its braces are single. Each raw string
    // ends at the first `)"`, which is why the quotes around the name are split between
    // neighbouring pieces. The hit window runs from 0.4 s to 0.6 s of the one-second clip. Neither
    // argument is escaped.
    return R"([{"Type":"AnimMontage","Name":")" + name + R"(","Properties":{"SequenceLength":1,
        "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.4,"Duration":0.2}],
        "SlotAnimTracks":[{"AnimTrack":{"AnimSegments":[{"AnimReference":{"ObjectName":"AnimSequence')" +
           anim + R"('"},"StartPos":0,"AnimStartTime":0,"AnimEndTime":1,"AnimPlayRate":1}]}}]}}])";
}

}  // namespace

// Must run after write_demo_monsters(): it extends the curve file written there, and it tells a
// modelled monster from others by the folders that exist.
bool write_demo_other_monsters(const fs::path& root) {
    const std::string monster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";
    const fs::path curve_file =
        root / "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/MonsterAttributeCurve.json";
    std::ifstream in(curve_file);
    // With exceptions turned off, a missing, empty or broken file gives a discarded value, which
    // is not an array and so ends in the error below. The order of that test matters too, since
    // `curve[0]` may be touched only once the array is known to have an element.
    nlohmann::json curve = nlohmann::json::parse(in, nullptr, false);
    if (!curve.is_array() || curve.empty() || !curve[0].contains("Rows")) {
        std::fprintf(stderr, "make_demo_data: the demo monster curve is not readable\n");
        return false;
    }
    // A reference into `curve`, so the rows added through it are part of what is dumped at the
    // end.
    nlohmann::json& rows = curve[0]["Rows"];
    auto add_row = [&](const std::string& group, double health, double attack, double speed) {
        // The health row stands for the whole group. Rat keeps its three rows and gains none for
        // sight, hearing or turning, and a name that occurs twice in the tables is filled in only
        // once.
        if (rows.contains(group + ".Attr.MaxHealthBase")) return;
        const std::pair<const char*, double> values[] = {
            {"MaxHealthBase", health}, {"RightWeaponAttack", attack}, {"MoveSpeedBase", speed},
            {"SightDistanceBase", 1200.0}, {"HearingDistanceBase", 800.0}, {"AngleSpeedBase", 360.0}};
        // Each value becomes one key at time 1: Dummy's health is stored as
        // `Dummy.Attr.MaxHealthBase` with the keys `[{"Time":1,"Value":1000.0}]`. The nested
        // braces are needed to get an array that holds one object.
        for (const auto& [attr, value] : values)
            rows[group + ".Attr." + attr] = {{"Keys", {{{"Time", 1}, {"Value", value}}}}};
    };
    // These two are added by name ahead of the table rows. The dummy has no attack and no speed,
    // the summoned dryad an attack but no speed. A table row of the same name would find the group
    // filled and leave these numbers alone.
    add_row("Dummy", 1000.0, 0.0, 0.0);
    add_row("DryadSummoned", 300.0, 10.0, 0.0);
    // The two iterators come from separate calls, so the function has to return a view of, or a
    // reference to, the same storage each time.
    std::vector<gs_sim::MonsterTableRow> all(gs_sim::monster_table_regular().begin(),
                                             gs_sim::monster_table_regular().end());
    all.insert(all.end(), gs_sim::monster_table_big().begin(), gs_sim::monster_table_big().end());
    for (const auto& row : all) {
        // Comes before the folder test on purpose of order: a monster with files of its own, such
        // as the armour, skips the montage below but still needs attribute rows.
        add_row(std::string(row.name), 100.0, 8.0, 300.0);
        // M_Rat becomes Rat, and a doubled prefix is removed entirely. The montage is then AM_
        // plus the stem and the attack, its animation M_ plus the same.
        std::string_view stem = row.folder;
        while (stem.starts_with("M_")) stem.remove_prefix(2);
        const fs::path anim = root / (monster + std::string(row.folder) + "/Animation");
        if (fs::exists(anim) || fs::exists(root / (monster + std::string(row.folder) + "/Ability")))
            continue;
        std::vector<std::string> attacks = {"Attack1"};
        if (row.name == "Treant") attacks.push_back("Attack2");
        for (const auto& a : attacks) {
            const std::string name = "AM_" + std::string(stem) + "_" + a;
            const std::string text = demo_attack_montage(name, "M_" + std::string(stem) + "_" + a);
            // A failure here returns before the curve is saved, so the curve file keeps its
            // earlier content.
            if (!whorl::write_file_atomic(anim / (name + ".json"), text)) return false;
        }
    }
    return whorl::write_file_atomic(curve_file, curve.dump()).has_value();
}

// The axe goblin taunts after each round of wandering: its controller names
// a tree of its own, the default one whose roaming branch runs the wander
// tree and then a behaviour task of the goblin's, and that task's class
// default names a two-second montage of the model's ready and end idles. A
// goblin that spots its foe before a round ends never taunts (the fight
// branch aborts the roaming), so the fights of the crypt go as before.
bool write_demo_goblin_taunt(const fs::path& root) {
    // Needs the trees and the goblin's controller from write_demo_monsters(). It adds a tree, a
    // task and a montage and replaces the controller.
    const fs::path trees_file = root / std::string(gs_sim::kBtTreesFile);
    std::ifstream in(trees_file);
    // The ordered variant keeps the keys in the order of the file, so the nodes that are not
    // touched stay where they were when it is written again.
    nlohmann::ordered_json trees = nlohmann::ordered_json::parse(in, nullptr, false);
    // The same file is written again below, and on some platforms a file that is still open cannot
    // be replaced.
    in.close();
    if (!trees.is_object() || !trees.contains("BT_Monster_Default")) {
        std::fprintf(stderr, "make_demo_data: the demo behaviour trees are not readable\n");
        return false;
    }
    // A copy, not a reference: the default tree is also used by other monsters, such as the shadow
    // king, and must stay without the taunt.
    nlohmann::ordered_json tree = trees["BT_Monster_Default"];
    nlohmann::ordered_json& nodes = tree["nodes"];
    // The two new nodes take keys after the default tree's own, so that none
    // of its branches (the sleeper's wake and rest among them) is overwritten.
    int wander = 0;
    // Takes one more than the highest key. The default tree runs from 0 to 12, so the wandering
    // node becomes 13 and the taunt 14. A count of the nodes would give the same only as long as
    // the keys have no gaps.
    for (const auto& [key, node] : nodes.items()) wander = std::max(wander, std::atoi(key.c_str()) + 1);
    const int taunt = wander + 1;
    // Key 3 is kept and only its content changes, so the root's list of children still points at
    // the roaming branch in last place. The sequence runs its children in this order, the
    // wandering first and the taunt after it.
    nodes["3"] = {{"class", "BTComposite_Sequence"}, {"name", "roam"},
                  {"children", nlohmann::ordered_json::array({{{"node", wander}}, {{"node", taunt}}})}};
    // Takes over what node 3 did before, running the shared wander tree.
    nodes[std::to_string(wander)] = {
        {"class", "BTTask_RunBehavior"}, {"name", "wander"}, {"props", {{"BehaviorAsset", "BT_Wander"}}}};
    // The class name must match the blueprint written below, whose defaults hold the montage.
    nodes[std::to_string(taunt)] = {{"class", "BTT_Goblin_Axe_Taunt_C"}, {"name", "taunt"}};
    // `nodes` refers into `tree`, so neither may be used after this move.
    trees["BT_Monster_Goblin"] = std::move(tree);
    // The tree is saved before the controller that names it. If a write in between fails, the
    // goblin's controller still names the default tree, which is also in the file.
    if (!write_text(trees_file, trees.dump(1))) return false;

    const fs::path goblin = root / "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe";
    const std::string package = "/Game/ZHQ/Character/Monster/M_Goblin_Axe/Animation/AM_Goblin_Axe_Taunt.AM_Goblin_Axe_Taunt";
    // The same two exports that blueprint() makes: the class and its defaults. Calling array()
    // states the outer type outright, since nlohmann turns a braced list of string and value pairs
    // into an object.
    const nlohmann::ordered_json task = nlohmann::ordered_json::array(
        {{{"Type", "BlueprintGeneratedClass"}, {"Name", "BTT_Goblin_Axe_Taunt_C"}},
         {{"Type", "BTT_Goblin_Axe_Taunt_C"}, {"Name", "Default__BTT_Goblin_Axe_Taunt_C"},
          {"Properties", {{"Montage", {{"ObjectName", "AnimMontage'AM_Goblin_Axe_Taunt'"}, {"ObjectPath", package}}}}}}});
    if (!write_text(goblin / "AI/BTT_Goblin_Axe_Taunt.json", task.dump())) return false;
    // Replaces the controller from goblin_axe() under the same file name. The tree name is the
    // only difference that matters, and it must equal the key added to the trees above.
    const nlohmann::ordered_json controller = nlohmann::ordered_json::array(
        {{{"Type", "BlueprintGeneratedClass"}, {"Name", "AIC_Goblin_Axe_C"}},
         {{"Type", "AIC_Goblin_Axe_C"}, {"Name", "Default__AIC_Goblin_Axe_C"},
          {"Properties", {{"BehaviorTree", {{"ObjectName", "BehaviorTree'BT_Monster_Goblin'"}}}}}}});
    if (!write_text(goblin / "AI/AIC_Goblin_Axe.json", controller.dump())) return false;
    // Plays the first second of a clip at normal speed, placed at `start` seconds in the montage.
    auto segment = [](const char* anim, double start) {
        return nlohmann::ordered_json{{"AnimReference", {{"ObjectName", std::string("AnimSequence'") + anim + "'"}}},
                                      {"StartPos", start}, {"AnimStartTime", 0.0}, {"AnimEndTime", 1.0},
                                      {"AnimPlayRate", 1.0}};
    };
    // The ready idle fills 0 s to 1 s and the end idle 1 s to 2 s, which together make up the
    // length of 2.0. The list of notifies is empty, so the taunt has no hit window.
    const nlohmann::ordered_json montage = nlohmann::ordered_json::array(
        {{{"Type", "AnimMontage"}, {"Name", "AM_Goblin_Axe_Taunt"},
          {"Properties",
           {{"SequenceLength", 2.0},
            {"Notifies", nlohmann::ordered_json::array()},
            {"SlotAnimTracks",
             nlohmann::ordered_json::array({{{"AnimTrack", {{"AnimSegments", nlohmann::ordered_json::array(
                 {segment("M_Goblin_Axe_Idle3_Ready", 0.0), segment("M_Goblin_Axe_Idle3_End", 1.0)})}}}}})}}}}});
    return write_text(goblin / "Animation/AM_Goblin_Axe_Taunt.json", montage.dump());
}

}  // namespace gs_demo
