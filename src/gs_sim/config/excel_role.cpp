// The code of the records declared in excel_role.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_role.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DRoleMetaIndex)
GS_CONFIG_RECORD_CODE(DRoleSkillKeyPosition)
GS_CONFIG_RECORD_CODE(ExcelRoleType)
GS_CONFIG_RECORD_CODE(ExcelRoleLevelExp)
GS_CONFIG_RECORD_CODE(ExcelRoleLevelUpgrade)
GS_CONFIG_RECORD_CODE(ExcelRoleDefaultEquipment)

}  // namespace gs_sim
