// The code of the records declared in excel_misc.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_misc.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelErrorCode)
GS_CONFIG_RECORD_CODE(ExcelDLCContent)
GS_CONFIG_RECORD_CODE(ExcelDLCPacket)
GS_CONFIG_RECORD_CODE(ExcelOriginConstConfig)

}  // namespace gs_sim
