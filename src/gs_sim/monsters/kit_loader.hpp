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

// ---- rule conditions
std::vector<AbilityCondition> ability_rule_read_conditions(const Json& filters);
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
// Each retreat rule's ability resolved as `kit_resolve_alias` does; nothing
// for a rule without an ability name or one the kit lacks.
std::vector<std::optional<std::uint8_t>> monsters_mark_listed_entries(
    std::span<const Retreat> rules, const std::vector<std::pair<std::string, std::string>>& aliases,
    const std::vector<KitAbility>& entries);

}  // namespace gs_sim
