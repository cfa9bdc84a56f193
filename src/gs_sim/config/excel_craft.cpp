// The code of the records declared in excel_craft.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_craft.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DLotteryKeyLimitResetInfo)
GS_CONFIG_RECORD_CODE(DLotteryKeyAccess)
GS_CONFIG_RECORD_CODE(ExcelCraftingGroup)
GS_CONFIG_RECORD_CODE(ExcelCraftingRecipe)
GS_CONFIG_RECORD_CODE(ExcelCraftingTag)
GS_CONFIG_RECORD_CODE(ExcelCuverTableSource)
GS_CONFIG_RECORD_CODE(ExcelLotteryAccessKey)
GS_CONFIG_RECORD_CODE(ExcelLotteryPool)

}  // namespace gs_sim
