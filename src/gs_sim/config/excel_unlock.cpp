// The code of the records declared in excel_unlock.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_unlock.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DFunctionUnlockConditionPairInt)
GS_CONFIG_RECORD_CODE(DFunctionUnlockCondition)
GS_CONFIG_RECORD_CODE(DModuleCircularData)
GS_CONFIG_RECORD_CODE(ExcelModuleUnlockCircular)
GS_CONFIG_RECORD_CODE(ExcelModuleUnlockType)

}  // namespace gs_sim
