#pragma once
// Building the `StaffSpecs` from the equipment rows and the extracted
// blueprint JSON, and reading a thunder-area blueprint for the monster kits.
//
// The staff load is all or nothing: the first error met while building any
// staff ends it, so no staff is half described. A staff row whose blueprint
// is missing is only passed over. The two basic attacks are built first and
// copied into every spec. Runs on the game-data thread; reads files only.
//
//   auto specs = staffs_load_specs(root, StaffRows{equipment, templates, rules, sets});
#include <optional>
#include <span>
#include <string_view>

#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

// The configuration rows the staff load reads: the staff equipment rows, and
// for the beam's extra explosion the affix templates with the legendary rules
// and ability sets behind them.
struct StaffRows {
    std::span<const UeSourceEquipment> equipment;
    std::span<const ExcelAffixTemplate> affix_templates = {};
    std::span<const ExcelAffixLegendaryRule> legendary_rules = {};
    std::span<const UESourceAbilitySet> ability_sets = {};
};

// Basic attack 1 or 2.
whorl::Result<ComboStep> staffs_load_combo_step(const AssetRoot& root, int n);
// Every staff row with a blueprint; "no staff weapon definitions decoded
// under <root>/json" when none has one.
whorl::Result<StaffSpecs> staffs_load_specs(const AssetRoot& root, const StaffRows& rows);

// The values of a thunder-area blueprint; none when its class chain is not
// an overlap-check projectile or a required number is missing.
std::optional<ThunderAreaBp> staffs_read_thunder_area_bp(const AssetRoot& root,
                                                         std::string_view path);

}  // namespace gs_sim
