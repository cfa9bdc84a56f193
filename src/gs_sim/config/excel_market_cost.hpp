#pragma once
// Prices: a cost of one kind, a payment option made of such costs, and an
// amount of one coin type. Market products, special-cost products and the
// appearance rows hold payment options; quest conditions hold coin amounts.
#include <cstdint>
#include <optional>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_shared.hpp"

namespace gs_sim {

#define GS_MARKET_NORMAL_COST_FIELDS(F) \
    F(std::int32_t, cost_type)          \
    F(std::int32_t, cost_price)         \
    F(std::int32_t, origin_price)
GS_CONFIG_RECORD(MarketNormalCost, market_normal_cost, GS_MARKET_NORMAL_COST_FIELDS)

#define GS_MARKET_NORMAL_OPTION_COST_FIELDS(F) F(std::vector<MarketNormalCost>, cost_items)
GS_CONFIG_RECORD(MarketNormalOptionCost, market_normal_option_cost,
                 GS_MARKET_NORMAL_OPTION_COST_FIELDS)

#define GS_D_COIN_FIELDS(F)       \
    F(std::int32_t, coin_type_id) \
    F(config::I64OrText, count)   \
    F(std::optional<DLimitOption>, limit_option)
GS_CONFIG_RECORD(DCoin, d_coin, GS_D_COIN_FIELDS)

}  // namespace gs_sim
