// The code of the records declared in excel_shared.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_shared.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DIntKV)
GS_CONFIG_RECORD_CODE(DIntTriple)
GS_CONFIG_RECORD_CODE(DLimitOptionSeason)
GS_CONFIG_RECORD_CODE(DLimitOption)

}  // namespace gs_sim
