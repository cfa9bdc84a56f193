// The code of the records declared in excel_chat.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_chat.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelChatChannelType)

}  // namespace gs_sim
