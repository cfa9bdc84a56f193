// The code of the records declared in excel_quest_condition.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_quest_condition.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(QuestProgressConditionLevelIds)
GS_CONFIG_RECORD_CODE(QuestProgressConditionItemChgSubType)
GS_CONFIG_RECORD_CODE(QuestProgressConditionItemRarity)
GS_CONFIG_RECORD_CODE(QuestProgressConditionData)

}  // namespace gs_sim
