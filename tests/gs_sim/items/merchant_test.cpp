/*
 * Checks the roll that turns the market tables and a seed into a merchant's list of offers. One
 * builder makes the same market for both tests with just the random count left open, so a
 * difference between rolls comes from that count or the seed. Products are chosen so that each
 * filter and each ordering rule shows in the resulting ids. The first test also repeats the
 * generator's first step by hand, which ties the roll to its exact constants, shift and weight
 * order.
 */
#include "gs_sim/items/merchant.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {
namespace {

ExcelMarketProductItem product(std::int32_t id, std::int32_t tab, std::int32_t pool,
                               std::int32_t order, std::int32_t weight, std::int32_t price,
                               std::int32_t cost_type = 1001, int rewards = 1) {
    ExcelMarketProductItem row;
    row.product_id = id;
    row.market_tab_id = tab;
    row.refresh_pool_id = pool;
    MarketProductItem p;
    p.display_order = order;
    p.is_on_sale = true;
    p.random_weight = weight;
    MarketNormalOptionCost option;
    MarketNormalCost cost;
    cost.cost_type = cost_type;
    cost.cost_price = price;
    option.cost_items.push_back(cost);
    p.cost_options.push_back(option);
    for (int i = 0; i < rewards; ++i) {
        DItemOffset r;
        r.type_id = 500 + id;
        // Product 3 alone gets a count of 0, which the roll has to raise to 1 in the offer.
        r.count = id == 3 ? 0 : 2;
        p.reward_items.push_back(r);
    }
    row.product = p;
    return row;
}

ConfigTables market(std::int32_t random_count) {
    ConfigTables t;
    ExcelMarketInfo info;
    info.market_id = 101;
    info.data = MarketInfo{};
    info.data->market_tab_ids = {5, 6};
    t.excel_market_info = {info};
    ExcelMarketTabInfo tab;
    tab.market_tab_id = 5;
    tab.data = MarketTabInfo{};
    tab.data->random_count = random_count;
    t.excel_market_tab_info = {tab};
    // Pool 0 marks the fixed offers and pool 7 the random ones. Product 6 has another cost type, 7
    // has two rewards and 9 costs nothing, so each of them fails a different condition.
    t.excel_market_product_item = {
        product(1, 5, 0, 3, 1, 10),   product(2, 5, 0, 1, 1, 20),  product(3, 5, 7, 0, 5, 30),
        product(4, 5, 7, 0, 0, 40),   product(5, 5, 7, 0, 9, 50),  product(6, 5, 7, 0, 1, 60, 2),
        product(7, 5, 7, 0, 1, 70, 1001, 2), product(8, 6, 0, 0, 1, 80), product(9, 5, 0, 2, 1, 0),
    };
    return t;
}

std::vector<std::int32_t> ids(const std::vector<MerchantOffer>& list) {
    std::vector<std::int32_t> out;
    for (const auto& o : list) out.push_back(o.product_id);
    return out;
}

TEST(Merchant, FixedThenRandomAndOnlyGoldOffers) {
    const ConfigTables t = market(2);
    auto goods = merchant_roll_goods(t, 0);
    EXPECT_EQ(goods, merchant_roll_goods(t, 0));
    // Fixed offers by display order, then two of the three random ones; the
    // non-gold, two-reward and free products never appear. Tab 6 has no
    // tab row, so only its fixed offer.
    ASSERT_EQ(goods.size(), 5u);
    EXPECT_EQ(goods[0].product_id, 2);
    EXPECT_EQ(goods[1].product_id, 1);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_TRUE(goods[i].product_id == 3 || goods[i].product_id == 4 || goods[i].product_id == 5);
    }
    EXPECT_NE(goods[2].product_id, goods[3].product_id);
    EXPECT_EQ(goods[4].product_id, 8);
    EXPECT_EQ(goods[4].market_tab_id, 6);
    // Price 20, product 2, tab 5, item 502 (500 + 2) and count 2.
    EXPECT_EQ(goods[0], (MerchantOffer{20, 2, 5, 502, 2}));

    // The draw of seed 0: the state of tab 5 is 5 | 1.
    std::uint64_t state = 5;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::uint64_t r = (state >> 33) % 15;  // weights 5, 1 (0 counts 1), 9
    // Draws 0 to 4 pick product 3, 5 picks 4, and 6 to 14 pick 5.
    const std::int32_t first = r < 5 ? 3 : r < 6 ? 4 : 5;
    EXPECT_EQ(goods[2].product_id, first);
    const auto three = std::find_if(goods.begin(), goods.end(),
                                    [](const MerchantOffer& o) { return o.product_id == 3; });
    if (three != goods.end()) {
        EXPECT_EQ(three->count, 1);  // a count of 0 sells 1
    }
}

TEST(Merchant, DrawCounts) {
    EXPECT_EQ(ids(merchant_roll_goods(market(0), 9)), (std::vector<std::int32_t>{2, 1, 8}));
    // Three products can be drawn, so asking for 10 gives 3 fixed + 3 random = 6 without repeats.
    // A negative count draws none, as 0 does.
    EXPECT_EQ(merchant_roll_goods(market(10), 9).size(), 6u);
    EXPECT_EQ(merchant_roll_goods(market(-3), 9).size(), 3u);
    ConfigTables none;
    EXPECT_TRUE(merchant_roll_goods(none, 1).empty());
}

}  // namespace
}  // namespace gs_sim
