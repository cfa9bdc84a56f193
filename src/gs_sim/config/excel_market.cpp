// The code of the records declared in excel_market.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_market.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(MarketInfo)
GS_CONFIG_RECORD_CODE(ExcelMarketInfo)
GS_CONFIG_RECORD_CODE(MarketTabInfo)
GS_CONFIG_RECORD_CODE(ExcelMarketTabInfo)
GS_CONFIG_RECORD_CODE(MarketProductItem)
GS_CONFIG_RECORD_CODE(ExcelMarketProductItem)
GS_CONFIG_RECORD_CODE(ExcelMarketPoorMan)
GS_CONFIG_RECORD_CODE(MarketPopupVideo)
GS_CONFIG_RECORD_CODE(ExcelMarketPopupVideo)
GS_CONFIG_RECORD_CODE(ExcelMarketRefreshPool)
GS_CONFIG_RECORD_CODE(MarketSpecialCost)
GS_CONFIG_RECORD_CODE(ExcelMarketSpecialCost)

}  // namespace gs_sim
