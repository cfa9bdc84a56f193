// The code of the records declared in excel_quest.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_quest.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DQuestDynamicRewardItem)
GS_CONFIG_RECORD_CODE(DQuestDynamicReward)
GS_CONFIG_RECORD_CODE(DQuestReward)
GS_CONFIG_RECORD_CODE(DQuestSpecificAvailableTimePeriod)
GS_CONFIG_RECORD_CODE(DQuestSpecificAvailableSeasonPeriod)
GS_CONFIG_RECORD_CODE(DQuestAvailablePeriodType)
GS_CONFIG_RECORD_CODE(DQuestProgressResetInfo)
GS_CONFIG_RECORD_CODE(DQuestConditionProgress)
GS_CONFIG_RECORD_CODE(DQuestUnlockConditionItem)
GS_CONFIG_RECORD_CODE(ExcelQuestList)
GS_CONFIG_RECORD_CODE(ExcelQuestGroupList)
GS_CONFIG_RECORD_CODE(ExcelQuestProgressCondition)
GS_CONFIG_RECORD_CODE(ExcelQuestProgressType)
GS_CONFIG_RECORD_CODE(ExcelQuestTriggerEventType)

}  // namespace gs_sim
