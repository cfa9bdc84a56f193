// The code of the records declared in excel_starsilver.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_starsilver.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelStarsilverForceItem)
GS_CONFIG_RECORD_CODE(ExcelStarsilverForcePrestige)
GS_CONFIG_RECORD_CODE(ExcelStarsilverForceSettlement)
GS_CONFIG_RECORD_CODE(ExcelStarsilverForceSettlementFactor)

}  // namespace gs_sim
