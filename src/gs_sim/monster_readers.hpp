#pragma once
// Readers the monster kit builder calls for the special parts of a monster
// (gameplay auras, NPC behaviours) and the small steps of the kit loader:
// file-name scans of a monster's folders, granted abilities of ability sets,
// the rule and weight tables, and two play-time lookups.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/bp_lists.hpp"
#include "gs_sim/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// "/Game/<rest>[.object]" -> json/assets/Gloomspindle/Content/<rest>.json.
std::optional<Json> monster_json_read_game_asset(const AssetRoot& root, std::string_view reference);
// The key's value among the class defaults along the blueprint's class chain.
std::optional<Json> monster_json_inherited_prop(const AssetRoot& root, std::string_view blueprint,
                                                std::string_view key);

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

// Package paths of every "GrantedGameplayAbilities" element's "Ability", in order.
std::vector<std::string> ability_set_next_granted_ability(const Json& exports);
// (type, properties) of each export whose type begins "ZhqAbilityCost" (14 bytes or more).
std::vector<std::pair<std::string, Json>> ability_cost_exports(const Json& exports);

// 32-bit FNV-1a over bytes.
std::uint32_t fnv1a32(std::string_view text);

using AliasTable =
    std::vector<std::pair<std::string, std::string>>;  // listed name -> kit ability name
// Per entry: (found, position of its ability in the kit).
std::vector<std::pair<bool, std::uint8_t>> monsters_mark_listed_entries(
    std::span<const std::optional<std::string>> entries, const AliasTable& aliases,
    std::span<const std::string> kit_abilities);
struct AttributeRule {
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::optional<double>>> weights;
};
struct AttributeRow {
    std::vector<std::uint32_t> tag_hashes;
    std::vector<double> weights;  // one per kit ability
};
std::vector<AttributeRow> monsters_build_attribute_rows(std::span<const AttributeRule> rules,
                                                        const AliasTable& aliases,
                                                        std::span<const std::string> kit_abilities);

// Position of the first ability named exactly `name`.
std::optional<std::size_t> ai_find_ability_by_name(std::span<const std::string> abilities,
                                                   std::string_view name);
// The first of the hit entities that carries a monster kit.
std::optional<whorl::Entity> thief_query_monsters(const whorl::World& world,
                                                  std::span<const whorl::Entity> hits);

}  // namespace gs_sim

namespace gs_sim {

// The slow effect of the asset a reference's "ObjectPath" names.
std::optional<SlowEffect> reference_slow_effect(const AssetRoot& root, const Json& reference);
// The first reference of the list that yields a slow effect.
std::optional<SlowEffect> crossbow_first_asset_reference(const AssetRoot& root,
                                                         const Json& references);

}  // namespace gs_sim
