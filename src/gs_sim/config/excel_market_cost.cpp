// The code of the records declared in excel_market_cost.hpp: their readers, writers and
// samples, compiled here once.
#include "gs_sim/config/excel_market_cost.hpp"

namespace gs_sim {

GS_CONFIG_RECORD_CODE(MarketNormalCost)
GS_CONFIG_RECORD_CODE(MarketNormalOptionCost)
GS_CONFIG_RECORD_CODE(DCoin)

}  // namespace gs_sim
