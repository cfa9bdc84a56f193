// The code of the records declared in excel_mail.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_mail.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(DMailTemplate)
GS_CONFIG_RECORD_CODE(ExcelMailTemplate)

}  // namespace gs_sim
