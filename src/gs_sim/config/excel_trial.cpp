// The code of the records declared in excel_trial.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_trial.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DTrialLevelRange)
GS_CONFIG_RECORD_CODE(DTrialLevelCond)
GS_CONFIG_RECORD_CODE(DTrialDisplayerCond)
GS_CONFIG_RECORD_CODE(ExcelImmaculateTrialGrade)
GS_CONFIG_RECORD_CODE(ExcelImmaculateTrialRandomRewards)
GS_CONFIG_RECORD_CODE(ExcelImmaculateTrialRule)

}  // namespace gs_sim
