// The code of the records declared in excel_condition.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_condition.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DConditionRuleRangeVersion)
GS_CONFIG_RECORD_CODE(DConditionRulInt)
GS_CONFIG_RECORD_CODE(DConditionRuleMultipleUInt)
GS_CONFIG_RECORD_CODE(DConditionRuleRangeInt)
GS_CONFIG_RECORD_CODE(DConditionRuleRangeDatetime)
GS_CONFIG_RECORD_CODE(DConditionRuleRangeTime)
GS_CONFIG_RECORD_CODE(DConditionRule)
GS_CONFIG_RECORD_CODE(DConditionBasicLimit)

}  // namespace gs_sim
