#include "gs_sim/config/excel_gear.hpp"

namespace gs_sim {

std::set<std::int32_t> excel_gear_heirloom_ids(std::span<const ExcelGearHeirloomGuide> rows) {
    std::set<std::int32_t> ids;
    for (const ExcelGearHeirloomGuide& row : rows) ids.insert(row.type_id);
    return ids;
}

}  // namespace gs_sim
