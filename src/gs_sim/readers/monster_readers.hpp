#pragma once
// Readers the monster kit builder calls for the special parts of a monster
// (gameplay auras, NPC behaviours) and the small steps of the kit loader:
// file-name scans of a monster's folders, the tag hash, and two play-time
// lookups.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/circle_section.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_montage.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct SlowEffect {
    float secs = 0;
    double factor = 1;  // 1 minus the move-speed rate modifier
};
// A movement-slow gameplay effect, from the extracted tree, else the loose one.
std::optional<SlowEffect> monster_json_read_slow_effect(const AssetRoot& root,
                                                        std::string_view package_path);

struct MonsterAura {
    std::vector<CurveKey> radius_keys;
    double slow_factor = 1;
    float slow_secs = 0;
    float half_height = 0;
    float max_exist = 0;
    bool hostile_only = false;
};
std::optional<MonsterAura> monsters_read_gameplay_auras(const AssetRoot& root,
                                                        std::string_view monster_blueprint);
// Linear between the keys around t; the first value before, the last after; 0 with no keys.
float aura_radius_curve_eval(std::span<const CurveKey> keys, float t);

struct NpcBehaviors {
    std::vector<NpcBehavior> on_damage;
    std::vector<NpcBehavior> on_repick;
};
std::optional<NpcBehaviors> monsters_read_npc_behaviors(const AssetRoot& root,
                                                        std::string_view monster_blueprint);

// Name tests of the kit loader's folder scans.
bool is_ability_set_file(std::string_view name);     // "AbilitySet_M_*.json", longer than 12 bytes
bool monster_is_attack_file(std::string_view name);  // "M_*_Attack*.json", not "M_H_", not "_Move"
bool is_attack_montage_file(std::string_view name);  // "AM_*_Attack*.json", not "AM_H_"
// The names in a folder that pass `test`, sorted; empty when it cannot be read.
std::vector<std::string> monster_folder_files(const std::filesystem::path& folder,
                                              bool (*test)(std::string_view));
// The kit loader's three scans of a monster's folders.
inline std::vector<std::string> monsters_next_ability_set_file(
    const std::filesystem::path& folder) {
    return monster_folder_files(folder, is_ability_set_file);
}
inline std::vector<std::string> monsters_next_attack_spec_file(
    const std::filesystem::path& folder) {
    return monster_folder_files(folder, monster_is_attack_file);
}
inline std::vector<std::string> monsters_list_attack_spec_files(
    const std::filesystem::path& folder) {
    return monsters_next_attack_spec_file(folder);
}
inline std::vector<std::string> monsters_next_attack_montage_file(
    const std::filesystem::path& folder) {
    return monster_folder_files(folder, is_attack_montage_file);
}
inline std::vector<std::string> monsters_list_attack_montage_files(
    const std::filesystem::path& folder) {
    return monsters_next_attack_montage_file(folder);
}

// 32-bit FNV-1a over bytes.
std::uint32_t fnv1a32(std::string_view text);

}  // namespace gs_sim

namespace gs_sim {

// The slow effect of the asset a reference's "ObjectPath" names.
std::optional<SlowEffect> reference_slow_effect(const AssetRoot& root, const Json& reference);
// The first reference of the list that yields a slow effect.
std::optional<SlowEffect> crossbow_first_asset_reference(const AssetRoot& root,
                                                         const Json& references);

}  // namespace gs_sim

namespace gs_sim {

// ---------------------------------------------------------------- goblin thief

struct ThiefAbility {
    MonsterAction montage;   // the cast montage
    std::string class_name;  // last path component of the reference, before its "." + "_C"
    float cooldown = 0;
    // The cast's actions, each due at its notify's time (seconds into the
    // cast; none when the montage has no notify of the class that "Notify",
    // "NotifyTouch" or "NotifyEnter" names): the escape portal, the shield,
    // the escape itself.
    std::optional<float> notify;
    std::optional<float> notify_touch;
    std::optional<float> notify_enter;
};
// The position of the first ability whose class name is `name`, byte for byte.
std::optional<std::size_t> ai_find_ability_by_name(std::span<const ThiefAbility> abilities,
                                                   std::string_view name);
struct ThiefData {
    float escape_time = 0;
    float safe_range = 0;
    float run_distance = 0;
    float accelerate_health = 0;
    std::pair<float, float> accelerate;  // (magnitude, duration)
    std::pair<float, float> tired;
    float tired_time = 0;
    float drop_item_secs = 0;
    float drop_interval = 0;
    float drop_chance = 0;
    std::vector<ThiefAbility> abilities;
};
// The goblin thief's escape and loot data from its model folder: the first
// AI controller (by name) whose class defaults hold "EscapeTime", its run-away
// task, its drop-item ability, and the abilities of its first ability set.
std::optional<ThiefData> monsters_read_goblin_thief(const AssetRoot& root, std::string_view folder,
                                                    const RootMotionTable& table);

// ---------------------------------------------------------------- shadow dragon

// The shadow dragon's circle-section attacks, shared by its kit and its state.
struct CircleAttacks {
    std::vector<AttackPoint> points;         // relative to the arena centre; yaw in radians
    MontageTiming spawn;                     // the spawn ability's cast montage
    MontageTiming circle;                    // the looping circle ability's cast montage
    std::vector<CircleSection> circle_hits;  // never empty
    std::vector<SprayAttack> sprays;         // never empty
    DamageArea area;
    float interval = 0;            // seconds between attacks
    float arrive_radius = 100.0f;  // cm within which a point counts as reached
};
// From "<folder>/AI/AIC_ShadowDragon" in the monster folder; nothing when any
// part is missing or no spray attack reads.
std::optional<CircleAttacks> blueprint_read_circle_section_attacks(const AssetRoot& root,
                                                                   std::string_view folder);

// ---------------------------------------------------------------- ability links

// The class names that the abilities of a monster's ability list start
// through their "MultiAbilityToActivate", in order across all abilities.
std::vector<std::string> monsters_read_multi_ability(const AssetRoot& root,
                                                     const Json& ability_list);
// Package paths of every granted ability's "Ability" reference, in order
// across every export's "GrantedGameplayAbilities"; entries without one are
// passed over.
std::vector<std::string> ability_set_next_granted_ability(const Json& exports);
// Package paths of the granted abilities bound to the input tag, in order
// across every export's "GrantedGameplayAbilities".
std::vector<std::string> ability_set_next_granted_entry(const Json& exports, std::string_view tag);
// The activation entries of several lists, one list after another; entries
// that do not read are passed over.
std::vector<ActivateEntry> activation_entries_next(const std::vector<const Json*>& lists);

// ---------------------------------------------------------------- animation-folder kit

struct AnimationEntry {
    std::string_view name;
    float duration = 0;  // used when the montage file does not decode
    std::pair<float, float> window;
};
// The built-in abilities of the monster whose blueprint kit does not load.
inline constexpr std::string_view kAnimationEntryMonster = "Executioner";
inline constexpr AnimationEntry kExecutionerAnimationEntries[] = {
    {"Executioner_Chop", 3.0f, {1.4f, 1.7f}},
    {"Executioner_Sweep", 2.5f, {0.9f, 1.3f}},
};
// One ability per entry, from "<folder>/Animation/<name>.json" when it decodes
// (else the entry's name and duration alone); either way its hit windows are
// exactly the entry's one window.
std::vector<MonsterAction> monsters_read_animation_entries(const AssetRoot& root,
                                                           std::span<const AnimationEntry> entries,
                                                           std::string_view folder,
                                                           const RootMotionTable& table);

// What the dragon's animation shows: the variant and its two counters, with
// the dragon's shared data.
struct DragonAnimState {
    std::uint8_t variant = 0;  // 0 spawn, 1 circling, 2 nothing, 3 attack
    std::uint32_t ticks = 0;   // ticks played; the 1-based circle section while circling
    std::uint32_t second = 0;  // circling ticks, or the attack index
    std::shared_ptr<const CircleAttacks> data;
};
// (timing to show, time in seconds), or nothing to show. Spawn and attack
// time is ticks x 1/30; circling time wraps by the Euclidean rule after the
// section's loop offset (the first float of the section's entry) is added. An
// attack index outside the list, or no data, shows nothing.
std::optional<std::pair<const MontageTiming*, float>> dragon_anim_time(
    const DragonAnimState& state);
// Spawn shows its ticks; circling its section and loop ticks; an attack its
// ticks and index; flying shows nothing.
inline std::optional<std::pair<const MontageTiming*, float>> dragon_anim_time(
    const ShadowDragon& dragon) {
    DragonAnimState s{2, 0, 0, dragon.attacks};
    if (const auto* p = std::get_if<DragonSpawn>(&dragon.phase)) s = {0, p->tick, 0, dragon.attacks};
    if (const auto* p = std::get_if<DragonCircle>(&dragon.phase))
        s = {1, p->section, p->tick, dragon.attacks};
    if (const auto* p = std::get_if<DragonAttack>(&dragon.phase))
        s = {3, p->tick, p->attack, dragon.attacks};
    return dragon_anim_time(s);
}

}  // namespace gs_sim
