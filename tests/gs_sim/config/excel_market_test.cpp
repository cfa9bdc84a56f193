/*
 * Fixes how market config rows are read: products, markets and their tabs, coins, discount pools,
 * popup videos, refresh pools and special costs. Many rows wrap an optional inner object that
 * repeats an id of its own, and the tests keep the outer and inner values apart. Complete rows are
 * compared with structs built by hand, and smaller inputs then cover defaults, null, wrong kinds
 * and surplus values. The product text and full_product are shared by the plain product check and
 * the wrapped one, so both depend on the two agreeing.
 */
#include "gs_sim/config/excel_market.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

// This text has to describe the same product as full_product, so a new field means changing both.
// It also mixes notations: the first cost option is a nest of positional arrays, the second a
// keyed object.
constexpr std::string_view kFullProduct =
    R"({"product_id": 9001, "sku_id": "sku-1", "market_tab_id": 12, "display_order": 3, "is_on_sale": true,
        "random_weight": 40, "cost_options": [[[[1001, 50, 80]]], {"cost_items": [{"cost_type": 1002}]}],
        "name": "Torch", "description": "Lights the way.", "reward_items": [[100069, 2, "0"]],
        "icon": "torch", "refresh_pool_id": 4, "refresh_count": 1, "is_disabled_auto_refresh": true,
        "is_special_cost": true, "auto_use_reward_items": true, "level_trigger": 5, "market_type": 2,
        "rarity": "EN_ITEM_RARITY_EPIC", "identified": true, "buy_start_timepoint": "a",
        "buy_end_timepoint": "b", "discount_start_timepoint": "c", "discount_end_timepoint": "d",
        "videopath": "v.mp4"})";

MarketProductItem full_product() {
    MarketProductItem p;
    p.product_id = 9001;
    p.sku_id = "sku-1";
    p.market_tab_id = 12;
    p.display_order = 3;
    p.is_on_sale = true;
    p.random_weight = 40;
    // In the text the first option is [[[1001, 50, 80]]]: the option, its list of items, then one
    // cost. The second names just cost type 1002, so its other two numbers stay 0.
    p.cost_options = {MarketNormalOptionCost{{MarketNormalCost{1001, 50, 80}}},
                      MarketNormalOptionCost{{MarketNormalCost{1002, 0, 0}}}};
    p.name = "Torch";
    p.description = "Lights the way.";
    // The last number is written as "0" in quotes, so this also covers an offset field given as
    // text.
    p.reward_items = {DItemOffset{100069, 2, 0}};
    p.icon = "torch";
    p.refresh_pool_id = 4;
    p.refresh_count = 1;
    p.is_disabled_auto_refresh = true;
    p.is_special_cost = true;
    p.auto_use_reward_items = true;
    p.level_trigger = 5;
    p.market_type = 2;
    p.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    p.identified = true;
    p.buy_start_timepoint = "a";
    p.buy_end_timepoint = "b";
    p.discount_start_timepoint = "c";
    p.discount_end_timepoint = "d";
    p.videopath = "v.mp4";
    return p;
}

TEST(ExcelMarket, ProductWithEveryFieldReadsInBothForms) {
    expect_both_forms<MarketProductItem>(kFullProduct, full_product());
    ExcelMarketProductItem row;
    row.product_id = 1;
    row.market_tab_id = 12;
    row.refresh_pool_id = 0;
    row.display_template = "wide";
    row.product = full_product();
    // The wrapper text stops right after the "product" key, so the full product can be pasted in
    // as its value; the added brace then closes the outer object.
    expect_both_forms<ExcelMarketProductItem>(
        std::string(
            R"({"product_id": 1, "market_tab_id": 12, "refresh_pool_id": 0, "display_template": "wide",
                      "product": )") +
            std::string(kFullProduct) + "}",
        row);
    // Dropping the closing bracket and adding ", 0]" makes the array exactly one value too long.
    // Building it from the array form keeps the check correct when fields are added.
    const std::string array = excel_test::array_form<MarketProductItem>(kFullProduct);
    EXPECT_EQ(read_error<MarketProductItem>(array.substr(0, array.size() - 1) + ", 0]"),
              "trailing characters");
}

TEST(ExcelMarket, ProductFieldsRefuseTheWrongKinds) {
    EXPECT_EQ(read_error<MarketProductItem>(R"({"random_weight": "5"})"),
              R"(invalid type: string "5", expected i32)");
    // market_type is a plain integer, so an enumerator-like name is a type error. Compare rarity
    // below, which takes a number or a full name.
    EXPECT_EQ(read_error<MarketProductItem>(R"({"market_type": "EN_MARKET_TYPE_SHOP"})"),
              R"(invalid type: string "EN_MARKET_TYPE_SHOP", expected i32)");
    EXPECT_EQ(read_ok<MarketProductItem>(R"({"rarity": 5})").rarity,
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    // 12 is stored unchanged, so a rarity read from data may lie outside the named ones. The short
    // name "EPIC" fails because the full enumerator name is needed.
    EXPECT_EQ(read_ok<MarketProductItem>(R"({"rarity": 12})").rarity.number(), 12);
    EXPECT_EQ(read_error<MarketProductItem>(R"({"rarity": "EPIC"})"),
              "unknown EnItemRarity `EPIC`");
    EXPECT_TRUE(read_ok<MarketProductItem>(R"({"cost_options": []})").cost_options.empty());
    // An empty list is valid but null is not, unlike the optional product and data members, where
    // null means absent.
    EXPECT_EQ(read_error<MarketProductItem>(R"({"cost_options": null})"),
              "invalid type: null, expected a sequence");
    // The list of field names is long, so only its beginning and end are compared. That still
    // fixes the first two and last two fields and the case-sensitive match.
    const std::string error = read_error<MarketProductItem>(R"({"Product_id": 1})");
    EXPECT_TRUE(
        error.starts_with("unknown field `Product_id`, expected one of `product_id`, `sku_id`, "))
        << error;
    EXPECT_TRUE(error.ends_with("`discount_end_timepoint`, `videopath`")) << error;
    // A key counts as seen even when its value was null, so the second one is a duplicate and does
    // not fill the gap.
    EXPECT_EQ(read_error<ExcelMarketProductItem>(R"({"product": null, "product": {}})"),
              "duplicate field `product`");
    EXPECT_EQ(read_error<MarketNormalOptionCost>(R"({"cost": []})"),
              "unknown field `cost`, expected `cost_items`");
}

TEST(ExcelMarket, MarketAndTabRows) {
    MarketInfo info;
    // The inner id differs from the outer 101 on purpose of the check: each is read into its own
    // member, and reading does not require them to match.
    info.market_id = 5;
    info.name = "Merchant";
    info.display_order = 1;
    info.market_tab_ids = {12, 13, 12};
    info.is_on_sale = true;
    info.type = 3;
    info.shared_market_tab_ids = {14};
    ExcelMarketInfo row;
    row.market_id = 101;
    row.data = info;
    expect_both_forms<ExcelMarketInfo>(
        R"({"market_id": 101, "data": {"market_id": 5, "name": "Merchant", "display_order": 1,
          "market_tab_ids": [12, 13, 12], "is_on_sale": true, "type": 3, "shared_market_tab_ids": [14]}})",
        row);
    EXPECT_FALSE(read_ok<ExcelMarketInfo>("[101, null]").data);
    // Leaving out the trailing data and writing null give equal rows, both without data. A third
    // value is refused.
    EXPECT_EQ(read_ok<ExcelMarketInfo>("[101]"), read_ok<ExcelMarketInfo>("[101, null]"));
    EXPECT_EQ(read_error<ExcelMarketInfo>("[101, null, 7]"), "trailing characters");
    // A single number is not promoted to a list of one.
    EXPECT_EQ(read_error<MarketInfo>(R"({"market_tab_ids": 12})"),
              "invalid type: integer `12`, expected a sequence");
    EXPECT_EQ(read_error<MarketInfo>(R"({"type": "x"})"),
              R"(invalid type: string "x", expected i32)");

    MarketTabInfo tab;
    tab.market_tab_id = 12;
    tab.name = "Goods";
    tab.display_order = 2;
    tab.random_count = 3;
    tab.period = 86400;
    tab.start_timepoint = "2024-01-01 05:00:00";
    tab.display_tab_id = 1;
    // The outer row is keyed while its data is positional, with the period as quoted text carrying
    // a plus sign. Each level may choose its own notation.
    expect_both_forms<ExcelMarketTabInfo>(
        R"({"market_tab_id": 12, "data": [12, "Goods", 2, 3, "+86400", "2024-01-01 05:00:00", 1]})",
        ExcelMarketTabInfo{12, tab});
    // A period may be a bare number, quoted digits or quoted digits with a plus sign. The raw
    // literals carry the quotes into the JSON.
    for (const char* period : {"86400", R"("86400")", R"("+86400")"}) {
        EXPECT_EQ(read_ok<MarketTabInfo>(std::string(R"({"period": )") + period + "}").period,
                  86400)
            << period;
    }
    // Each bad period has its own message: a fraction in quotes fails on a digit, an empty string
    // has nothing to parse, and a bare fraction is the wrong type.
    EXPECT_EQ(read_error<MarketTabInfo>(R"({"period": "86400.5"})"),
              "invalid digit found in string");
    EXPECT_EQ(read_error<MarketTabInfo>(R"({"period": ""})"),
              "cannot parse integer from empty string");
    EXPECT_EQ(read_error<MarketTabInfo>(R"({"period": 86400.5})"),
              "invalid type: floating point `86400.5`, expected a int64 as string or number");
    EXPECT_EQ(read_error<ExcelMarketTabInfo>(R"({"id": 1})"),
              "unknown field `id`, expected `market_tab_id` or `data`");
}

TEST(ExcelMarket, CoinAmountAndItsSeasonLimit) {
    // A quoted count may be negative. The season is positional inside a keyed limit, so [12] means
    // season 12.
    expect_both_forms<DCoin>(
        R"({"coin_type_id": 1001, "count": "-3", "limit_option": {"season": [12]}})",
        DCoin{1001, -3, DLimitOption{DLimitOptionSeason{12}}});
    // This is one more than 9223372036854775807, the largest signed 64-bit value; it must be
    // refused and not wrap to a negative count.
    EXPECT_EQ(read_error<DCoin>(R"({"count": "9223372036854775808"})"),
              "number too large to fit in target type");
    // An empty object gives a limit that is present but has no season, while null gives no limit
    // at all. Callers need both checks before reading the season, just as the ASSERT here comes
    // before the dereference.
    const auto empty_limit = read_ok<DCoin>(R"({"limit_option": {}})").limit_option;
    ASSERT_TRUE(empty_limit);
    EXPECT_FALSE(empty_limit->season);
    EXPECT_FALSE(read_ok<DCoin>(R"({"limit_option": null})").limit_option);
}

TEST(ExcelMarket, PoolsSpecialCostsAndVideos) {
    // The repeated product id 7 is kept, so the list is not a set and users of it may see
    // duplicates.
    expect_both_forms<ExcelMarketPoorMan>(
        R"({"role_type_id": 3, "poorman_discount_product_ids": [7, 7]})",
        ExcelMarketPoorMan{3, {7, 7}});
    EXPECT_TRUE(read_ok<ExcelMarketPoorMan>("[3]").poorman_discount_product_ids.empty());

    expect_both_forms<ExcelMarketPopupVideo>(
        R"({"popup_video_id": 1, "data": {"popup_video_id": 2, "market_id": 101, "begin_time": "b",
          "end_time": "e", "videopath": "v"}})",
        ExcelMarketPopupVideo{1, MarketPopupVideo{2, 101, "b", "e", "v"}});
    // An empty data object counts as present and equals a default video, whereas null leaves data
    // unset.
    EXPECT_EQ(read_ok<ExcelMarketPopupVideo>(R"({"data": {}})").data, MarketPopupVideo{});
    EXPECT_FALSE(read_ok<ExcelMarketPopupVideo>(R"({"data": null})").data);

    const auto remove_duplicate = EnRefreshPoolType::EN_REFRESH_POOL_TYPE_REMOVE_DUPLICATE;
    expect_both_forms<ExcelMarketRefreshPool>(
        R"({"market_refresh_pool_id": 4, "market_location_count": 2, "refresh_pool_random_weight": 10,
          "role_level_limit": 5, "refresh_pool_type": "EN_REFRESH_POOL_TYPE_REMOVE_DUPLICATE"})",
        ExcelMarketRefreshPool{4, 2, 10, 5, remove_duplicate});
    // The number 1 and the full name used above give the same pool type, while 7 is stored as it
    // stands and a missing key falls back to RANDOM.
    EXPECT_EQ(read_ok<ExcelMarketRefreshPool>(R"({"refresh_pool_type": 1})").refresh_pool_type,
              remove_duplicate);
    EXPECT_EQ(
        read_ok<ExcelMarketRefreshPool>(R"({"refresh_pool_type": 7})").refresh_pool_type.number(),
        7);
    EXPECT_EQ(read_ok<ExcelMarketRefreshPool>("{}").refresh_pool_type,
              EnRefreshPoolType::EN_REFRESH_POOL_TYPE_RANDOM);
    EXPECT_EQ(read_error<ExcelMarketRefreshPool>(R"({"refresh_pool_random_weight": "10"})"),
              R"(invalid type: string "10", expected i32)");
    // RANDOM is the tail of a real enumerator name, but without the prefix it is unknown.
    EXPECT_EQ(read_error<ExcelMarketRefreshPool>(R"({"refresh_pool_type": "RANDOM"})"),
              "unknown EnRefreshPoolType `RANDOM`");

    MarketSpecialCost special;
    special.stock = 5;
    special.cost_options = {MarketNormalOptionCost{{MarketNormalCost{1001, 10, 12}}}};
    expect_both_forms<ExcelMarketSpecialCost>(
        R"({"product_id": 9, "sort_idx": 1, "data": {"stock": 5, "cost_options": [[[[1001, 10, 12]]]]}})",
        ExcelMarketSpecialCost{9, 1, special});
    // An explicit empty list and a missing one read as equal, so the data cannot show which was
    // written. A third value is an error.
    EXPECT_EQ(read_ok<MarketSpecialCost>("[5, []]"), (MarketSpecialCost{5, {}}));
    EXPECT_EQ(read_ok<MarketSpecialCost>("[5]"), (MarketSpecialCost{5, {}}));
    EXPECT_EQ(read_error<MarketSpecialCost>("[5, [], 1]"), "trailing characters");
    // The misspelled key sits in the nested object, and the error lists that object's fields, not
    // those of the outer row.
    EXPECT_EQ(read_error<ExcelMarketSpecialCost>(R"({"data": {"stok": 1}})"),
              "unknown field `stok`, expected `stock` or `cost_options`");
}

}  // namespace
}  // namespace gs_sim
