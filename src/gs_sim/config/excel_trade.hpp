/*
 * Declares the six trade tables as flat records that hold no pointers to one another: a commodity
 * carries a market_id and an item_data_require_id, and code that joins the tables has to search
 * for the matching id itself and handle finding none. Time settings come in two forms that must
 * not be mixed up: system_buy_time, update_interval, po_valid_time and so_valid_time are kept as
 * text, while sell_delay and order_valid_time are 32-bit integers whose unit is not given here.
 * Enum lists such as require and ticket_type are vectors, so they can be empty or hold the same
 * entry twice.
 */
#pragma once
// Trade market rows: commodities, item requirement sets, the markets, and the
// standard-price, valid-price and valid-time settings. Ids between the tables
// are plain numbers; no bound is checked against another (an `sp_min` above
// `sp_max` reads as given).
#include <cstdint>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// `price_locked` is an unsigned 64-bit amount, not a flag; the data may give
// it as decimal text. `increse_percentage_limit` is the data's spelling.
#define GS_EXCEL_TRADE_COMMODITY_FIELDS(F)        \
    F(std::int32_t, id)                           \
    F(std::int32_t, item_id)                      \
    F(std::int32_t, market_id)                    \
    F(std::int32_t, price_def)                    \
    F(EnTradePriceMethod, price_method)           \
    F(EnTradeMatchMethod, match_method)           \
    F(config::U64OrText, price_locked)            \
    F(bool, is_on_shelf)                          \
    F(bool, system_buy_allowed)                   \
    F(std::int32_t, system_buy_price_coefficient) \
    F(std::string, system_buy_time)               \
    F(std::int32_t, tax_percentage)               \
    F(std::int32_t, price_upper_limit)            \
    F(std::int32_t, price_lower_limit)            \
    F(std::int32_t, trade_amount_coefficient)     \
    F(std::int32_t, increse_percentage_limit)     \
    F(std::int32_t, decrease_percentage_limit)    \
    F(std::int32_t, sell_delay)                   \
    F(std::int32_t, order_valid_time)             \
    F(std::int32_t, sale_count_limit)             \
    F(std::int32_t, purchase_count_limit)         \
    F(std::int32_t, publish_cost)                 \
    F(bool, is_calculate_sp)                      \
    F(std::int32_t, item_data_require_id)         \
    F(bool, force_save_db)
// Amounts in this record differ in width and sign. price_locked is unsigned 64-bit, while
// price_upper_limit and price_lower_limit are signed 32-bit and end at 2147483647. Converting a
// negative limit to unsigned 64-bit for a comparison wraps it: -1 becomes 18446744073709551615,
// above any other price, so the sign has to be tested first. The percentage and coefficient fields
// are whole numbers, so dividing one by another integer drops the fraction: 5 / 100 is 0, and
// multiplying has to come before dividing.
GS_CONFIG_RECORD(ExcelTradeCommodity, excel_trade_commodity, GS_EXCEL_TRADE_COMMODITY_FIELDS)

#define GS_EXCEL_TRADE_ITEM_REQUIRE_FIELDS(F)       \
    F(std::int32_t, id)                             \
    F(std::vector<EnTradeItemRequireType>, require) \
    F(std::int32_t, priority)
GS_CONFIG_RECORD(ExcelTradeItemRequire, excel_trade_item_require,
                 GS_EXCEL_TRADE_ITEM_REQUIRE_FIELDS)

// `ticket_type` is a list although its key is singular.
#define GS_EXCEL_TRADE_MARKET_FIELDS(F)            \
    F(std::int32_t, id)                            \
    F(bool, return_price_difference)               \
    F(config::I64OrText, valid_lower_limit)        \
    F(std::int32_t, po_amount_limit)               \
    F(std::int32_t, so_amount_limit)               \
    F(std::int32_t, currency_type)                 \
    F(std::int32_t, valid_price)                   \
    F(bool, random_item)                           \
    F(EnTradeMarketType, market_type)              \
    F(std::vector<EnTradeTicketType>, ticket_type) \
    F(std::int32_t, publish_cost_currency_type)    \
    F(std::int32_t, bid_price_percentage)          \
    F(std::int32_t, calculate_pool_id)             \
    F(std::int32_t, recommend_id)
GS_CONFIG_RECORD(ExcelTradeMarket, excel_trade_market, GS_EXCEL_TRADE_MARKET_FIELDS)

#define GS_EXCEL_TRADE_STANDARD_PRICE_FIELDS(F) \
    F(std::int32_t, id)                         \
    F(std::string, update_interval)
GS_CONFIG_RECORD(ExcelTradeStandardPrice, excel_trade_standard_price,
                 GS_EXCEL_TRADE_STANDARD_PRICE_FIELDS)

#define GS_EXCEL_TRADE_VALID_PRICE_FIELDS(F) \
    F(std::int32_t, id)                      \
    F(std::int32_t, sp_min)                  \
    F(std::int32_t, sp_max)                  \
    F(std::int32_t, range)
GS_CONFIG_RECORD(ExcelTradeValidPrice, excel_trade_valid_price, GS_EXCEL_TRADE_VALID_PRICE_FIELDS)

#define GS_EXCEL_TRADE_VALID_TIME_FIELDS(F) \
    F(std::int32_t, id)                     \
    F(std::string, po_valid_time)           \
    F(std::string, so_valid_time)
GS_CONFIG_RECORD(ExcelTradeValidTime, excel_trade_valid_time, GS_EXCEL_TRADE_VALID_TIME_FIELDS)

}  // namespace gs_sim
