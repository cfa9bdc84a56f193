// The code of the records declared in excel_ue_xyz.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_ue_xyz.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DExcelUeXYZ)

}  // namespace gs_sim
