// The code of the records declared in excel_facade.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_facade.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(FacadeAccessType)
GS_CONFIG_RECORD_CODE(ExcelFacade)
GS_CONFIG_RECORD_CODE(ExcelFacadeSort)

}  // namespace gs_sim
