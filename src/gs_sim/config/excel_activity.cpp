// The code of the records declared in excel_activity.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_activity.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DActivityMaxExp)
GS_CONFIG_RECORD_CODE(DActivityDailyQuestRefreshCfg)
GS_CONFIG_RECORD_CODE(ExcelActivityCenter)
GS_CONFIG_RECORD_CODE(ExcelActivityCenterPassprotsReards)
GS_CONFIG_RECORD_CODE(ExcelActivityCenterRandomRewards)
GS_CONFIG_RECORD_CODE(ExcelActivityCenterRandomRewardsPool)

}  // namespace gs_sim
