#pragma once
// Building the `WeaponTable` from the weapon imports file and the extracted
// blueprint JSON, and the small filters the build picks animations, windows
// and ability lists with.
//
// The imports file (`recovered/weapon_imports.tsv`) says which asset imports
// which: for each weapon blueprint it leads to the weapon's ability assets,
// and from there to its ability set and montages, without scanning folders.
// The build never stops on bad blueprint data: what cannot be read is left
// out with one warning line; only a missing imports file is an error.
//
//   auto loaded = weapons_load_table(root);   // (table, warnings) or error
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/montage.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

inline constexpr std::string_view kWeaponImportsFile = "recovered/weapon_imports.tsv";

// The imports file by asset name (the left path's last part up to ".uasset").
struct WeaponImports {
    std::map<std::string, std::string, std::less<>> asset_paths;  // first line wins
    WeaponImportMap imports;  // read with `weapon_imports_of`
};
WeaponImports weapon_imports_parse(std::string_view text);

struct LoadedWeaponTable {
    WeaponTable table;
    std::vector<std::string> warnings;
};
// The whole build. The error is only "recovered/weapon_imports.tsv missing
// (tools/rebuild_data.sh)" with the reading failure as its cause.
whorl::Result<LoadedWeaponTable> weapons_load_table(const AssetRoot& root);

// The heavy crossbow specs: the kind's under "HeavyCrossbow", and each
// specific crossbow blueprint's ("WID_HeavyCrossbow_<variant>") under its
// `EquipDefId`, so an item finds its own through its equipment row.
void weapons_load_crossbows(const AssetRoot& root, WeaponTable& table,
                            std::vector<std::string>& warnings, const WeaponImports& imports);

// ---- one weapon
void weapons_import_weapon(const AssetRoot& root, WeaponTable& table,
                           std::vector<std::string>& warnings, std::string_view weapon,
                           std::string_view ability_asset, const WeaponImports& imports);
whorl::Result<ComboStep> weapons_import_ability(const AssetRoot& root, std::string_view path,
                                                std::uint8_t weapon_quickside_level,
                                                const WeaponImports& imports);
// (right, left) damage rates of a melee ability's hits: from the effects under
// "MeleeWeaponHitGERightHand" and "MeleeWeaponHitGELeftHand" when the chain's
// "CheckLeftRightGE" is true, else both from "MeleeWeaponHitGE". A key without
// a readable effect fails with "<ability> <key>".
whorl::Result<std::pair<double, double>> weapons_hit_damage_rates(
    const AssetRoot& root, const std::vector<ClassChainLevel>& chain, std::string_view ability);
// The same keys' "ChargeRollback" values, 0 where there is none.
std::pair<double, double> weapons_hit_charge_rollbacks(const AssetRoot& root,
                                                       const std::vector<ClassChainLevel>& chain);
whorl::Result<std::vector<std::string>> ability_set_abilities_by_input_tag(
    const AssetRoot& root, std::string_view ability_set, std::string_view tag);
// The granted abilities of an ability set's exports that hold the input tag.
std::vector<std::string> granted_abilities_with_tag(const Json& exports, std::string_view tag);

// ---- montage pieces
// Attack notifies merged where they overlap, in play seconds, with the
// right-hand or left-hand value (summed over a merge).
std::vector<HitWindow> weapons_hit_windows(const MontageRecord& m, double right, double left);
struct AttackNotifyWindow {
    float start = 0, end = 0;
    std::uint8_t hand = 2;  // 1 left, 0 right, 2 neither
    bool operator==(const AttackNotifyWindow&) const = default;
};
std::vector<AttackNotifyWindow> montage_attack_windows(const MontageRecord& m);
// Windows of the quick-side level tags, montage seconds.
std::vector<QuickSideWindow> montage_quickside_windows(const MontageRecord& m);
// (time, the audio event between the quotes of "Event"'s object name) of
// one notify, or none without a quote.
std::optional<std::pair<float, std::string>> montage_json_notify_event_name(float time,
                                                                            const Json& properties);
std::vector<DrawSound> montage_audio_events(const MontageRecord& m);
// "ZHQ.Ability.CanQuickSide.CanQuickSide<N>" -> N.
std::optional<std::uint8_t> weapons_quickside_level(std::string_view tag);
// The digits after "quickside" in the lower-cased last part of the path.
std::optional<std::uint8_t> weapons_quickside_of_path(std::string_view path);
// The levels of the windows around t (starts 1/60 s early).
std::vector<std::uint8_t> quickside_levels_at(std::span<const QuickSideWindow> windows, float t);
// A value at a time, with the id of what it belongs to.
struct TimedValue {
    std::uint32_t id = 0;
    float time = 0;
    double value = 0;
};
// The largest of `start` and the values timed strictly after t (NaN values
// are passed over).
double max_value_after(std::vector<TimedValue> entries, float t, double start);

// ---- import-path filters (names are the last "/"-separated part)
std::vector<std::string> fp_animation_path_filter(std::vector<std::string> paths);
std::optional<std::string> fp_animation_pick(std::span<const std::string> paths);
std::optional<std::string> fp_onhit_animation_pick(std::span<const std::string> paths);
std::optional<std::string> fp_draw_animation_filter(std::span<const std::string> paths);
std::optional<std::string> fp_damage_area_pick(std::span<const std::string> paths);
// Whether the path's name begins with "WAID_" (a weapon ability asset).
bool waid_path_matches(std::string_view path);
// The paths of the list that name weapon ability assets, in order.
std::vector<std::string> waid_imports_of(std::span<const std::string> paths);
// The names of the paths that are weapon abilities not yet `known`, in order.
std::vector<std::string> ability_paths_from_names(std::span<const std::string> paths,
                                                  std::span<const std::string> known);
// Every weapon name that already has a guard, a combo or a charge.
std::vector<std::string> weapon_table_entries(const WeaponTable& table);
// Each run of equal consecutive names reduced to its first.
void dedup_names(std::vector<std::string>& names);

}  // namespace gs_sim
