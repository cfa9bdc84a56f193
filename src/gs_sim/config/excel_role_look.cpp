// The code of the records declared in excel_role_look.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_role_look.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelRoleSkill)
GS_CONFIG_RECORD_CODE(ExcelRoleSkinType)
GS_CONFIG_RECORD_CODE(ExcelRoleHeadIcon)
GS_CONFIG_RECORD_CODE(ExcelRoleFacePinchingLimit)

}  // namespace gs_sim
