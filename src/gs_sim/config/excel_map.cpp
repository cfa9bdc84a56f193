// The code of the records declared in excel_map.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_map.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelMapDetailMapConfig)
GS_CONFIG_RECORD_CODE(DMapDynamicDSOption)
GS_CONFIG_RECORD_CODE(ExcelMapDetail)
GS_CONFIG_RECORD_CODE(ExcelMapExp)
GS_CONFIG_RECORD_CODE(ExcelMapSelect)
GS_CONFIG_RECORD_CODE(ExcelMapSelectModelFeature)
GS_CONFIG_RECORD_CODE(ExcelLevelType)

}  // namespace gs_sim
