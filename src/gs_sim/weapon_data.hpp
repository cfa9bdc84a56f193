#pragma once
// Lookups of the weapon table build, the staff table build and the affix code:
// the import index, weapon kind names, whether an affix's ability set grants a
// tag, the held staff's ammo, and sums of named affix attributes.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/blueprint.hpp"
#include "gs_sim/components.hpp"

namespace gs_sim {

// Asset path -> the asset paths it imports, in order.
using ImportMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// The text after the last "/", the whole path without one.
std::string_view asset_file_name(std::string_view path);
// A copy of the imports listed for an asset; empty when none.
std::vector<std::string> weapon_imports_of(const ImportMap& imports, std::string_view asset);
// The first import whose file name begins with "AbilitySet_".
std::optional<std::string> weapons_table_get(const ImportMap& imports, std::string_view asset);
// The first path whose file name begins with "AM_Sword_Shield_CastShield_1st".
std::optional<std::string> affixes_find_cast_shield_montage(std::span<const std::string> paths);
// "WAID_<stem>_Base..." with a stem not yet known.
bool waid_name_is_new(std::span<const std::string> known_stems, std::string_view name);
// The file names of the paths that name a new weapon ability, in order.
std::vector<std::string> weapons_next_ability_asset_path(std::span<const std::string> paths,
                                                         std::span<const std::string> known_stems);
// The keys of three maps, one after the other.
template <class A, class B, class C>
std::vector<std::string> weapons_collect_table_entries(const A& a, const B& b, const C& c) {
    std::vector<std::string> out;
    out.reserve(a.size() + b.size() + c.size());
    for (const auto& [k, v] : a) out.push_back(k);
    for (const auto& [k, v] : b) out.push_back(k);
    for (const auto& [k, v] : c) out.push_back(k);
    return out;
}
// The word with its first letter (a to z) upper-cased; none for an empty word.
std::optional<std::string> weapons_capitalize_first(std::string_view word);
// "EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD" -> "LongSword".
std::string weapon_kind_name(std::string_view subtype_constant);

// Stand-ins for configuration rows the affix test reads.
namespace interim {
struct AffixAbilitySetRow {
    std::uint8_t kind = 0;
    std::int32_t source_id = 0;
    std::int32_t row_id = 0;
};
struct AssetSourceRow {
    std::int32_t id = 0;
    std::string asset_path;
};
// A staff row: its id and its 12-byte entries, whose last word is an affix id.
struct StaffAffixRow {
    std::optional<std::int32_t> id;  // none: a row marked absent
    std::vector<std::array<std::int32_t, 3>> entries;
};
}  // namespace interim

// Whether the export's "GrantedGameTags" holds the tag in a "GamePlayTags" list.
bool blueprint_read_granted_tags(const Json& exp, std::string_view tag);
// Whether the affix's ability set (kind 1) grants the tag.
bool asset_table_lookup_ability_set(const AssetRoot& root,
                                    std::span<const interim::AffixAbilitySetRow> affixes,
                                    std::span<const interim::AssetSourceRow> sources,
                                    std::string_view tag, std::int32_t affix_id);
// Over the rows with the wanted id, then the optional extra row: whether any
// entry's affix grants the tag.
bool staffs_first_point_matching(std::span<const interim::StaffAffixRow> rows, std::int32_t wanted,
                                 const interim::StaffAffixRow* extra,
                                 const std::function<bool(std::int32_t affix)>& grants);

// (ammo of the held staff, maximum ammo); none while no staff is described.
std::optional<std::pair<std::uint32_t, std::uint32_t>> staff_current_entry_lookup(
    const StaffState& state);

// `start` plus every "recover_exp_boost_rate_out_of_portal" affix of the worn
// items outside the second weapon pair.
double affix_sum_exp_boost_out_of_portal(const WornItems& worn, double start = -0.0);

}  // namespace gs_sim
