#pragma once
// The ability-set loader: a monster's `LyraAbilitySet` export walked once,
// each granted ability turned into one `KitAbility` (its montage, rule,
// cooldown, range and what it does), with the kit's aliases, granted tags,
// alternative weights, retreat indices, quick-side links and summon.
//
// Nothing is reported: a missing piece drops one ability, or gives no kit
// and lets the caller fall back to the montage-only kits.
//
//     if (auto kit = load_monster_kit(ctx, "GoblinAxe", "M_Goblin_Axe")) ...
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_json.hpp"
#include "gs_sim/readers/monster_montage.hpp"

namespace gs_sim {

std::optional<MonsterKit> load_monster_kit(KitBuild& ctx, std::string_view name,
                                           std::string_view folder);

// A decoded montage as a kit ability (every other field at its default).
KitAbility kit_ability_of(MonsterAction action);

// ---- the payload readers (each gives none silently)
// The spawn-actors spec of props: the spawned class's inherited collision
// delay, the first hit effect's rate, and unsigned count and radii.
std::optional<SpawnActorsSpec> spawn_actors_read(const AssetRoot& root, const Json& props);
// The times of the montage's notifies named "SpawnProjectile", ascending.
std::vector<float> montage_spawn_notify_times(const Json& montage);
// One "SpawnConfig" element of a volley (members found by stem).
std::optional<ProjectileSpawn> projectile_spawn_read(const AssetRoot& root, const Json& element,
                                                     float range);
// The elements that read; the caller keeps the volley only when all did.
std::vector<ProjectileSpawn> projectile_spawns_read(const AssetRoot& root, const Json& elements,
                                                    float range);
// One "AOEConfig" element with the time of its notify in the montage.
std::optional<std::pair<float, AoeConfig>> aoe_config_read(KitBuild& ctx, const Json& element,
                                                           const Json& montage);
// The elements that read; the caller keeps the areas only when all did.
std::vector<std::pair<float, AoeConfig>> aoe_configs_read(KitBuild& ctx, const Json& elements,
                                                          const Json& montage);
// The spawned actor's path: props' own "SpawnActor", else the inherited one.
std::optional<std::string> spawn_actor_path(const AssetRoot& root, const Json& props,
                                            std::string_view path);
// "SummonDelayTime": props' own number, else the inherited one.
std::optional<float> summon_delay_read(const AssetRoot& root, const Json& props,
                                       std::string_view path);
// Some export of the ability's file is a class whose parent is the monsters'
// explode ability.
bool ability_is_explode(const Json& file);

// ---- rule conditions
// One element of a rule's "Filters" as a condition (an unknown type is `Other`).
AbilityCondition ability_rule_condition_next(const Json& filter);
std::vector<AbilityCondition> ability_rule_read_conditions(const Json& filters);
// Each "TargetFilters" element as (type, 0 when unreadable; its number arguments).
std::vector<std::pair<std::int64_t, std::vector<double>>> ability_rule_read_target_filters(
    const Json& target_filters);
// The rule's choice fields onto the entry.
void ability_rule_apply(KitAbility& entry, const Json& rule);

// ---- dash, charge and guard
std::optional<KitAbility> dash_read_entry(const Json& props, std::string_view montage, float range);
// Section start / rate scale; the rate scale reads as the montages' rule
// does (0, negative or NaN is 1).
std::optional<float> montage_section_start(const Json& montage_props, float rate,
                                           std::string_view section);
std::optional<std::pair<float, float>> montage_defence_window(const Json& notifies,
                                                              const Json& exports, float rate);
bool montage_sections_have_charge_release(const Json& sections);
std::optional<std::pair<float, float>> montage_end_section(const Json& file,
                                                           std::string_view section);
std::optional<std::pair<DefenceTiming, float>> charge_read_timing(const AssetRoot& root,
                                                                  const Json& props,
                                                                  std::string_view path,
                                                                  const Json& file);
std::optional<DefenceTiming> guard_read_timing(const AssetRoot& root, const Json& props,
                                               std::string_view path, const Json& file,
                                               float duration);

// ---- links
struct QuickSideRecord {
    std::string montage;
    double do_percent = 0.0;
    float time = 0.0f;
    std::vector<ActivateEntry> activations;
};
std::optional<QuickSideRecord> quickside_read(const AssetRoot& root, const Json& props,
                                              std::string_view path, const Json& montage);
// (alias, montage) resolution to an entry index below 256.
std::optional<std::uint8_t> kit_resolve_alias(
    const std::vector<std::pair<std::string, std::string>>& aliases,
    const std::vector<KitAbility>& entries, std::string_view name);
using KitAliases = std::vector<std::pair<std::string, std::string>>;
// The abilities other abilities start (multi abilities), searched by the walk.
std::vector<std::string> monsters_collect_sub_abilities(const AssetRoot& root, const Json& granted);
// `names` with the ability of each of the record's retreats that has one.
std::vector<std::string> monsters_extend_retreat_abilities(std::vector<std::string> names,
                                                           const MonsterBp* bp);
// The activations that resolve, as (entry index, percent), in order.
std::vector<std::pair<std::uint8_t, double>> quickside_map_abilities(
    const std::vector<ActivateEntry>& activations, const KitAliases& aliases,
    const std::vector<KitAbility>& entries);
// (entry index, follow-up) of each record whose montage is an entry and that
// has a link left; a later record for an entry comes after an earlier one.
std::vector<std::pair<std::size_t, KitFollowUp>> quickside_resolve_links(
    const std::vector<QuickSideRecord>& records, const KitAliases& aliases,
    const std::vector<KitAbility>& entries);
// One alternatives element of the record as the kit keeps it: a weight row
// with one slot per entry, 0 to start, to which each pair whose name resolves
// (as `kit_resolve_alias` resolves it) adds its weight (0 when absent), so two
// pairs naming one entry add up; beside it the hash of each of the element's
// texts, in order.
AlternativeWeights monsters_build_attribute_rows(
    const decltype(MonsterBp::alternatives)::value_type& element, const KitAliases& aliases,
    const std::vector<KitAbility>& entries);
// `monsters_build_attribute_rows` of each alternative of the record, in order.
std::vector<AlternativeWeights> alternatives_build(
    const decltype(MonsterBp::alternatives)& alternatives, const KitAliases& aliases,
    const std::vector<KitAbility>& entries);
// One retreat's ability as an entry index, found as `kit_resolve_alias`
// finds it; nothing for a retreat without an ability name or one the kit lacks.
std::optional<std::uint8_t> monsters_mark_listed_entries(const Retreat& rule, const KitAliases& aliases,
                                                         const std::vector<KitAbility>& entries);
// Each retreat's ability as an entry index, or none.
std::vector<std::optional<std::uint8_t>> retreats_build(
    const decltype(MonsterBp::retreats)& retreats, const KitAliases& aliases,
    const std::vector<KitAbility>& entries);

}  // namespace gs_sim
