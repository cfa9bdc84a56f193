// The code of the records declared in excel_affix_rule.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_affix_rule.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(BattleAffixEffectRuleEffect)
GS_CONFIG_RECORD_CODE(ExcelAffixAbilitySetId)
GS_CONFIG_RECORD_CODE(ExcelAffixGearSetMapRule)
GS_CONFIG_RECORD_CODE(ExcelAffixGearSetRule)
GS_CONFIG_RECORD_CODE(ExcelAffixLevelPoolRule)
GS_CONFIG_RECORD_CODE(ExcelAffixMonsterPoolRule)
GS_CONFIG_RECORD_CODE(ExcelBattleAbilitySetDescription)
GS_CONFIG_RECORD_CODE(ExcelBattleAffixEffectRule)

}  // namespace gs_sim
