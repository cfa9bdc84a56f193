#include "gs_sim/config/excel_trade.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelTrade, CommodityWithEveryFieldReadsInBothForms) {
    ExcelTradeCommodity row;
    row.id = 1;
    row.item_id = 100069;
    row.market_id = 2;
    row.price_def = 500;
    row.price_method = EnTradePriceMethod::EN_TRADE_PRICE_METHOD_LOCK_BY_CONFIG;
    row.match_method = EnTradeMatchMethod::EN_TRADE_PRICE_METHOD_TIME;
    row.price_locked = 18446744073709551615u;
    row.is_on_shelf = true;
    row.system_buy_allowed = true;
    row.system_buy_price_coefficient = 80;
    row.system_buy_time = "12:00";
    row.tax_percentage = 5;
    row.price_upper_limit = 10000;
    row.price_lower_limit = 10;
    row.trade_amount_coefficient = 3;
    row.increse_percentage_limit = 20;
    row.decrease_percentage_limit = 15;
    row.sell_delay = 60;
    row.order_valid_time = 86400;
    row.sale_count_limit = 9;
    row.purchase_count_limit = 8;
    row.publish_cost = 25;
    row.is_calculate_sp = true;
    row.item_data_require_id = 4;
    row.force_save_db = true;
    expect_both_forms<ExcelTradeCommodity>(
        R"({"id": 1, "item_id": 100069, "market_id": 2, "price_def": 500,
          "price_method": "EN_TRADE_PRICE_METHOD_LOCK_BY_CONFIG", "match_method": "EN_TRADE_PRICE_METHOD_TIME",
          "price_locked": 18446744073709551615, "is_on_shelf": true, "system_buy_allowed": true,
          "system_buy_price_coefficient": 80, "system_buy_time": "12:00", "tax_percentage": 5,
          "price_upper_limit": 10000, "price_lower_limit": 10, "trade_amount_coefficient": 3,
          "increse_percentage_limit": 20, "decrease_percentage_limit": 15, "sell_delay": 60,
          "order_valid_time": 86400, "sale_count_limit": 9, "purchase_count_limit": 8, "publish_cost": 25,
          "is_calculate_sp": true, "item_data_require_id": 4, "force_save_db": true})",
        row);
    EXPECT_EQ(read_error<ExcelTradeCommodity>(
                  "[1,2,3,4,0,0,0,false,false,0,\"\",0,0,0,0,0,0,0,0,0,0,0,false,0,false,0]"),
              "trailing characters");
}

TEST(ExcelTrade, PriceLockedIsAnUnsignedNumberOrDecimalText) {
    for (const char* text :
         {R"({"price_locked": 5})", R"({"price_locked": "5"})", R"({"price_locked": "+5"})"}) {
        EXPECT_EQ(read_ok<ExcelTradeCommodity>(text).price_locked, 5u) << text;
    }
    EXPECT_EQ(read_ok<ExcelTradeCommodity>(R"({"price_locked": "007"})").price_locked, 7u);
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"price_locked": "-5"})"),
              "invalid digit found in string");
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"price_locked": -5})"),
              "number too small to fit in target type");
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"price_locked": "18446744073709551616"})"),
              "number too large to fit in target type");
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"price_locked": 5.0})"),
              "invalid type: floating point `5.0`, expected a uint64 as string or number");
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"price_locked": true})"),
              "invalid type: boolean `true`, expected a uint64 as string or number");
}

TEST(ExcelTrade, EnumsKeepTheDataSpellings) {
    const auto empty = read_ok<ExcelTradeCommodity>("{}");
    EXPECT_EQ(empty.price_method, EnTradePriceMethod::EN_TRADE_PRICE_METHOD_AUTO);
    EXPECT_EQ(empty.match_method, EnTradeMatchMethod::EN_TRADE_MATCH_METHOD_RANDOM);
    EXPECT_EQ(read_ok<ExcelTradeCommodity>(R"({"match_method": "EN_TRADE_PRICE_METHOD_TIME"})")
                  .match_method.number(),
              1);
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"match_method": "EN_TRADE_MATCH_METHOD_TIME"})"),
              "unknown EnTradeMatchMethod `EN_TRADE_MATCH_METHOD_TIME`");
    EXPECT_EQ(read_ok<ExcelTradeMarket>(R"({"market_type": 0})").market_type,
              EnTradeMarketType::EN_TRADE_MARKET_TYPE_UNKNOW);
    EXPECT_EQ(read_error<ExcelTradeMarket>(R"({"market_type": "EN_TRADE_MARKET_TYPE_UNKNOWN"})"),
              "unknown EnTradeMarketType `EN_TRADE_MARKET_TYPE_UNKNOWN`");
    EXPECT_TRUE(
        read_error<ExcelTradeCommodity>(R"({"increase_percentage_limit": 1})")
            .starts_with("unknown field `increase_percentage_limit`, expected one of `id`, "));
}

TEST(ExcelTrade, MarketAndRequireListsAndTheSmallRows) {
    ExcelTradeMarket market;
    market.id = 2;
    market.return_price_difference = true;
    market.valid_lower_limit = -3;
    market.po_amount_limit = 10;
    market.so_amount_limit = 11;
    market.currency_type = 1001;
    market.valid_price = 50;
    market.random_item = true;
    market.market_type = EnTradeMarketType::EN_TRADE_MARKET_TYPE_HOMOGENEOUS;
    market.ticket_type = {EnTradeTicketType::EN_TRADE_TICKET_TYPE_FIXED,
                          EnTradeTicketType::EN_TRADE_TICKET_TYPE_FIXED};
    market.publish_cost_currency_type = 1002;
    market.bid_price_percentage = 105;
    market.calculate_pool_id = 6;
    market.recommend_id = 7;
    expect_both_forms<ExcelTradeMarket>(
        R"({"id": 2, "return_price_difference": true, "valid_lower_limit": "-3", "po_amount_limit": 10,
          "so_amount_limit": 11, "currency_type": 1001, "valid_price": 50, "random_item": true,
          "market_type": "EN_TRADE_MARKET_TYPE_HOMOGENEOUS", "ticket_type": [2, 2],
          "publish_cost_currency_type": 1002, "bid_price_percentage": 105, "calculate_pool_id": 6,
          "recommend_id": 7})",
        market);
    EXPECT_EQ(read_error<ExcelTradeMarket>(R"({"po_amount_limit": "3"})"),
              R"(invalid type: string "3", expected i32)");
    EXPECT_EQ(read_error<ExcelTradeMarket>(R"({"ticket_type": "EN_TRADE_TICKET_TYPE_FIXED"})"),
              R"(invalid type: string "EN_TRADE_TICKET_TYPE_FIXED", expected a sequence)");
    EXPECT_TRUE(read_ok<ExcelTradeMarket>(R"({"ticket_type": []})").ticket_type.empty());

    ExcelTradeItemRequire require;
    require.id = 1;
    require.require = {EnTradeItemRequireType::EN_TRADE_ITEM_REQUIRE_TYPE_CORRUPTION,
                       EnTradeItemRequireType::EN_TRADE_ITEM_REQUIRE_TYPE_GEAR_SET};
    require.priority = 3;
    expect_both_forms<ExcelTradeItemRequire>(
        R"({"id": 1, "require": [1, "EN_TRADE_ITEM_REQUIRE_TYPE_GEAR_SET"], "priority": 3})",
        require);
    EXPECT_EQ(read_error<ExcelTradeItemRequire>(R"({"require": [null]})"),
              "invalid type: null, expected a EnTradeItemRequireType name or number");

    expect_both_forms<ExcelTradeStandardPrice>(R"({"id": 1, "update_interval": "60"})",
                                               ExcelTradeStandardPrice{1, "60"});
    EXPECT_EQ(read_error<ExcelTradeStandardPrice>(R"({"update_interval": 60})"),
              "invalid type: integer `60`, expected a string");
    // No relation between the bounds is enforced.
    expect_both_forms<ExcelTradeValidPrice>(R"({"id": 1, "sp_min": 90, "sp_max": 10, "range": 5})",
                                            ExcelTradeValidPrice{1, 90, 10, 5});
    EXPECT_EQ(read_error<ExcelTradeValidPrice>(R"({"min": 1})"),
              "unknown field `min`, expected one of `id`, `sp_min`, `sp_max`, `range`");
    expect_both_forms<ExcelTradeValidTime>(
        R"({"id": 1, "po_valid_time": "24h", "so_valid_time": "48h"})",
        ExcelTradeValidTime{1, "24h", "48h"});
    EXPECT_EQ(read_error<ExcelTradeCommodity>(R"({"is_on_shelf": 1})"),
              "invalid type: integer `1`, expected a boolean");
}

}  // namespace
}  // namespace gs_sim
