/*
 * Compiles the code of the gear records and collects the distinct heirloom type ids from the guide
 * rows.
 */
#include "gs_sim/config/excel_gear.hpp"

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DGearDurabilityLoss)
GS_CONFIG_RECORD_CODE(GearDisplayConfig)
GS_CONFIG_RECORD_CODE(DConfigCostItem)
GS_CONFIG_RECORD_CODE(ExcelGearBaseItem)
GS_CONFIG_RECORD_CODE(ExcelGearDismantle)
GS_CONFIG_RECORD_CODE(ExcelGearDurability)
GS_CONFIG_RECORD_CODE(ExcelGearGemGuide)
GS_CONFIG_RECORD_CODE(ExcelGearGemInst)
GS_CONFIG_RECORD_CODE(ExcelGearHeirloomGuide)
GS_CONFIG_RECORD_CODE(ExcelGearInsuranceItem)
GS_CONFIG_RECORD_CODE(ExcelGearSoulBoundCost)
GS_CONFIG_RECORD_CODE(ExcelGearSoulBoundWearPartRandom)
GS_CONFIG_RECORD_CODE(ExcelGearTemplate)

std::set<std::int32_t> excel_gear_heirloom_ids(std::span<const ExcelGearHeirloomGuide> rows) {
    std::set<std::int32_t> ids;
    // The set drops repeats and keeps ascending order: type ids 7, 3, 7 give {3, 7}, and no rows
    // give an empty set.
    for (const ExcelGearHeirloomGuide& row : rows) ids.insert(row.type_id);
    return ids;
}

}  // namespace gs_sim
