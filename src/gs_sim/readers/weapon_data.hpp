#pragma once
// Lookups of the weapon table build, the staff table build and the affix code:
// asset file names, weapon kind names, the walk that imports a weapon's
// abilities, whether an affix's ability set grants a tag, and sums of named
// affix attributes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The text after the last "/", the whole path without one.
std::string_view asset_file_name(std::string_view path);
// The full path of the asset's first import whose file name begins with
// "AbilitySet_"; nothing for an asset the index does not hold.
std::optional<std::string> weapons_table_get(const WeaponImportMap& imports,
                                             std::string_view asset);
// The weapon name inside a weapon ability asset's name: between "WAID_" and
// the last "_Base" after it; empty without one.
std::string_view waid_stem(std::string_view name);
// Whether `name` is a weapon ability asset ("WAID_<stem>_Base...") whose stem
// is not among the `known` weapon names yet.
bool waid_name_is_new(std::span<const std::string> known, std::string_view name);
// From `pos`, the file name of the next path that names a new weapon ability
// (`waid_name_is_new`); `pos` moves past it. Nothing once the list is done.
std::optional<std::string> weapons_next_ability_asset_path(std::span<const std::string> paths,
                                                           std::size_t& pos,
                                                           std::span<const std::string> known);
// The first path whose file name begins with "AM_Sword_Shield_CastShield_1st".
std::optional<std::string> affixes_find_cast_shield_montage(std::span<const std::string> paths);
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

// Whether the export's "GrantedGameTags" holds the tag in a "GamePlayTags" list.
bool blueprint_read_granted_tags(const Json& exp, std::string_view tag);
// Whether the ability set behind a legendary affix grants the tag: the first
// rule row with that alias id must carry its offset, whose ability-set id names
// the first asset-source row whose asset (under "json/assets") has an export
// granting the tag.
bool asset_table_lookup_ability_set(const AssetRoot& root,
                                    std::span<const ExcelAffixLegendaryRule> affixes,
                                    std::span<const UESourceAbilitySet> sources,
                                    std::string_view tag, std::int32_t affix_id);
// From `pos`, the next affix template of the item `wanted` that carries its
// affix data; `pos` moves past it. Nothing when the rows are exhausted.
const ExcelAffixTemplate* staffs_next_matching_record(std::span<const ExcelAffixTemplate> rows,
                                                      std::size_t& pos, std::int32_t wanted);
// Over the templates of the item `wanted`, then the optional extra template:
// whether any legendary affix passes `grants`. Stops at the first that does.
bool staffs_first_point_matching(std::span<const ExcelAffixTemplate> rows, std::int32_t wanted,
                                 const ExcelAffixTemplate* extra,
                                 const std::function<bool(std::int32_t affix)>& grants);

// Importing a weapon's ability references one after another. `import(ref,
// context)` gives the imported ability, nothing (the reference has nothing to
// import, and is passed over), or a failure, which ends the walk.
template <class Ability>
using AbilityImport = whorl::Result<std::optional<Ability>>;

namespace detail {
template <class R>
struct ImportedAbilityOf;
template <class Ability>
struct ImportedAbilityOf<whorl::Result<std::optional<Ability>>> {
    using type = Ability;
};
template <class Import, class Context>
using ImportedAbility = typename ImportedAbilityOf<
    std::remove_cvref_t<std::invoke_result_t<Import&, const std::string&, const Context&>>>::type;
}  // namespace detail

// From `pos`, the next reference whose import gives an ability, or the first
// failure; nothing once the list is done. A failure moves `pos` to the end,
// so the walk cannot go on past it.
template <class Context, class Import>
std::optional<whorl::Result<detail::ImportedAbility<Import, Context>>>
weapons_next_projectile_import(std::span<const std::string> refs, std::size_t& pos,
                               const Context& context, Import&& import) {
    while (pos < refs.size()) {
        auto imported = import(refs[pos], context);
        ++pos;
        if (!imported) {
            pos = refs.size();
            return std::unexpected(std::move(imported).error());
        }
        if (imported->has_value()) return std::move(**imported);
    }
    return std::nullopt;
}

// Every imported ability in reference order, or the first failure alone (what
// was imported before it is dropped).
template <class Context, class Import>
whorl::Result<std::vector<detail::ImportedAbility<Import, Context>>> weapon_projectile_imports(
    std::span<const std::string> refs, const Context& context, Import&& import) {
    std::vector<detail::ImportedAbility<Import, Context>> out;
    std::size_t pos = 0;
    while (auto next = weapons_next_projectile_import(refs, pos, context, import)) {
        if (!*next) return std::unexpected(std::move(*next).error());
        out.push_back(std::move(**next));
    }
    return out;
}

// The value under `key` of a worn-attribute map; 0 without the key.
double gear_attr(const WornAttributes& worn, std::string_view key);
// The gear triggers' movement-speed totals of one wearer of gear.
struct GearSpeedRow {
    whorl::Entity entity;
    double move_speed_base = 0;        // "affix_speed_move_speed_base"
    double move_speed_hit_running = 0;  // "affix_stat_effect_move_speed_with_hit_running"
};
// One row per actor of the walk that has `WornAttributes`, in walk order.
std::vector<GearSpeedRow> gear_speed_attribute_rows(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> actors);
// The gear triggers' regeneration totals of one living wearer of gear.
struct GearRegenRow {
    whorl::Entity entity;
    SimId id;
    double heal = 0;     // "affix_recover_heal_over_time_base"
    double magic = 0;    // "affix_magic_magic_over_time"
    double natural = 0;  // "affix_natural_energy_natural_energy_over_time"
};
// One row per actor of the walk with `WornAttributes` and `Health` above 0.
std::vector<GearRegenRow> gear_regen_attribute_rows(
    const whorl::World& world, std::span<const std::pair<SimId, whorl::Entity>> actors);

// `start` plus every "recover_exp_boost_rate_out_of_portal" affix of the worn
// items outside the second weapon pair.
double affix_sum_exp_boost_out_of_portal(const WornItems& worn, double start = -0.0);

}  // namespace gs_sim
