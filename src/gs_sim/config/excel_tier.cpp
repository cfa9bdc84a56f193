// The code of the records declared in excel_tier.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_tier.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelTiers)
GS_CONFIG_RECORD_CODE(ExcelTiersKillPlyaerRule)
GS_CONFIG_RECORD_CODE(ExcelTiersShowGroup)

}  // namespace gs_sim
