// The code of the records declared in excel_trade.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_trade.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(ExcelTradeCommodity)
GS_CONFIG_RECORD_CODE(ExcelTradeItemRequire)
GS_CONFIG_RECORD_CODE(ExcelTradeMarket)
GS_CONFIG_RECORD_CODE(ExcelTradeStandardPrice)
GS_CONFIG_RECORD_CODE(ExcelTradeValidPrice)
GS_CONFIG_RECORD_CODE(ExcelTradeValidTime)

}  // namespace gs_sim
