// The code of the records declared in excel_rank.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_rank.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DRankRuleBindLevel)
GS_CONFIG_RECORD_CODE(DRankPeriodRewardPoolIndex)
GS_CONFIG_RECORD_CODE(DRankRuleContent)
GS_CONFIG_RECORD_CODE(ExcelRankRule)
GS_CONFIG_RECORD_CODE(DRankPeriodRewardPoolContent)
GS_CONFIG_RECORD_CODE(ExcelRankPeriodRewardPool)
GS_CONFIG_RECORD_CODE(ExcelRankReportSetting)
GS_CONFIG_RECORD_CODE(ExcelSeasonRule)

}  // namespace gs_sim
