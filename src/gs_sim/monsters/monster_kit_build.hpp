#pragma once
// The kit build: one `MonsterKit` per monster-table row, gathered from the
// monster's blueprint exports, its montages and its prepared record.
//
// A build runs through a `KitBuild` context: the data root, the prepared
// tables, the thunder-area reader of the staffs, the attribute curve (read
// once per build) and the rows in progress. A summon builds the kits of the
// monsters it summons with the same context, so a summon cycle (A summons B,
// B summons A) stops at the row already in progress. `monster_kits_load`
// (tick/game_load.hpp) builds every row with one context and one parse cache.
//
// Where each kit field comes from, and who reads it (simulation first, then
// the client's views, effects and audio, which only read):
//   name                 the monster-table row. The melee system (summon
//                        lines), the floor collapse, the respawn snapshot; the
//                        monster and combat views (model folder, respawned
//                        kind), the effects (kind words such as "Skeleton"),
//                        the audio (kind-specific impacts and bursts).
//   abilities            the ability-set loader (kit_loader), else the
//                        montage-only kits below. The AI picks and starts them
//                        (weight, cooldown, range, angle, conditions, target
//                        rules); the tree tasks ask for them by `ability` or
//                        an alias; the melee system plays the started one
//                        (windows, duration, root_motion, guard_time, tags,
//                        pairs, damage_factor, follow_up, gameplay_events,
//                        area_hit, projectile and the spawners, aoe_configs
//                        and thunder_area through the staffs' area runs,
//                        aura, defence, area_buffs through the weapon slots'
//                        area buffs); summons read `summon`. The model view
//                        plays `name`'s montage; the effects match `name` to
//                        their tables; the audio plays `audio_cues`.
//   aliases, granted_tags, alternatives, retreat_abilities
//                        the ability-set loader. The AI's ability choice and
//                        tree tasks; the weapon slots' area buffs read the
//                        granted tags.
//   summon               the ability-set loader (the kit's default summon).
//                        The melee system's summon step.
//   behavior_tree, boss_phases, totem_time
//                        the AI controllers (readers below). The AI tick
//                        (tree choice, phase cooldowns, totem life); the
//                        throne reads the boss phases; the first-person
//                        weapon view shows a boss's phase data.
//   bp, flyable          the prepared record. The AI (senses, wander,
//                        flanks, retreats, dormancy), the wander system, the
//                        kit build itself (curve row, ability weights).
//   dormant_montage, wake_montage, wake_no_damage
//                        the dormant and wake-up search. The AI (the timed
//                        no-damage phase while waking); the model view plays
//                        the montages.
//   thief                the landed thief readers. The thief system; the
//                        audio (its fast run).
//   npc_behaviors        the landed readers. The AI's interrupts.
//   circle_attacks       the dragon's controller. The shadow dragon.
//
//     KitBuild ctx = KitBuild::at(root, bps, motion);
//     auto kit = monster_kit_build(ctx, *monster_table_lookup("GoblinAxe"));
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/root_motion.hpp"

namespace gs_sim {

// Row name -> attribute name -> value: the monster attribute curve table.
using MonsterCurveTable = std::map<std::string, std::map<std::string, double, std::less<>>, std::less<>>;

using ThunderAreaReader =
    std::function<std::optional<ThunderAreaBp>(const AssetRoot&, std::string_view)>;

struct KitBuild {
    const AssetRoot* root = nullptr;
    const MonsterBpTable* bps = nullptr;
    const RootMotionTable* motion = nullptr;
    ThunderAreaReader thunder_area;  // the staffs' reader; tests put their own
    // Loaded on first use within this build: the table, none without its
    // file, or why the file that is there does not read.
    std::optional<whorl::Result<std::optional<MonsterCurveTable>>> curve;
    // Rows whose kits are being built, innermost last.
    std::vector<std::string> in_progress;

    // A root of the caller's (tests) with these tables.
    static KitBuild at(const AssetRoot& root, const MonsterBpTable& bps,
                       const RootMotionTable& motion);
    const MonsterCurveTable* curve_table();
};

// One row's kit, or the reason there is none ("no ability set in {folder}",
// the montage readers' texts, a folder's listing error).
whorl::Result<MonsterKit> monster_kit_build(KitBuild& ctx, const MonsterTableRow& row);

// ---- montage-only kits, dormant and wake-up montages
whorl::Result<MonsterKit> monster_kit_load_with_fallback(KitBuild& ctx, std::string_view name,
                                                         std::string_view folder);
whorl::Result<MonsterKit> monster_kit_from_sequences(KitBuild& ctx, std::string_view name,
                                                     std::string_view folder);
struct DormantWake {
    std::optional<MontageRef> dormant;
    std::optional<MontageRef> wake;
    std::optional<std::pair<float, float>> no_damage;
};
DormantWake monster_dormant_wake_search(KitBuild& ctx, std::string_view folder);
std::optional<MontageRef> monster_montage_ref(KitBuild& ctx, std::string_view folder,
                                              std::string_view montage);
// The montages "AM_<stem>_<first>" and "AM_<stem>_<second>" of the folder.
std::pair<std::optional<MontageRef>, std::optional<MontageRef>> monster_montage_pair(
    KitBuild& ctx, std::string_view folder, std::string_view stem, std::string_view first,
    std::string_view second);
std::optional<MontageRef> monster_sequence_ref(KitBuild& ctx, std::string_view folder,
                                               std::string_view stem, std::string_view key);
std::optional<MontageRef> monster_ability_montage_ref(KitBuild& ctx, std::string_view folder,
                                                      std::string_view ability);
// The segments of "<folder>/Animation/<name>.json"; empty on any failure.
// The monster's own montage-playing tasks: every task file "BTT_*.json" of
// its folder's AI directory, in name order, whose class default names a
// `Montage` (else `AnimMontage`) reference that reads as a montage of the
// folder; at most 256. Anything unreadable is passed over.
std::vector<KitTaskMontage> monster_task_montages(KitBuild& ctx, std::string_view folder);
std::vector<AnimSegment> monster_anim_read_segments(const AssetRoot& root, std::string_view folder,
                                                    std::string_view name);
// The folder name without every leading "M_".
std::string_view monster_folder_stem(std::string_view folder);

// ---- the AI controllers
// The names of a directory's readable entries, in the listing order of
// `data_root::sorted_entries`; nothing when it cannot be listed.
std::vector<std::string> monster_dir_file_names(const std::filesystem::path& dir);
std::optional<std::string> monster_behavior_tree_name(const AssetRoot& root,
                                                      std::string_view folder);
std::optional<BossPhaseTimings> monster_boss_phase_timings(const AssetRoot& root,
                                                           std::string_view folder);
std::optional<float> monster_totem_time(const AssetRoot& root, std::string_view folder);

// ---- the attribute curve
// The table, none when its file is missing, or why a file that is there does
// not read: "json/.../MonsterAttributeCurve.json: <the reader's reason>".
// (The file is read by the items' `curve_table_parse`.)
whorl::Result<std::optional<MonsterCurveTable>> monster_load_attribute_curve(const AssetRoot& root);
// The row of `row_name` (the record's curve row when it names one): exact,
// else the first equal ignoring ASCII case.
const std::map<std::string, double, std::less<>>* monster_curve_row_find(
    const MonsterCurveTable& table, std::string_view row_name, const MonsterBp* bp);

// The row for a record that is no row's own: by folder and curve row.
std::optional<MonsterTableRow> monster_table_row_for_bp(std::optional<MonsterTableRow> row,
                                                        const MonsterBp& bp);

}  // namespace gs_sim
