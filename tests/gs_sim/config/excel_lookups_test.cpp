/*
 * Checks the functions that search already parsed config tables for classes, level rows, starting
 * kits, experience, map timeouts and merchant stock. A test writes a small table as JSON, parses
 * it with rows, and hands the resulting vector to the lookups. Many tables repeat a key, leave
 * data null or use negative numbers, so the expectations fix which row wins and what a miss
 * returns. Finders that return a pointer are compared with addresses inside the parsed vector,
 * which therefore has to stay alive and unresized until the check.
 */
#include "gs_sim/config/excel_lookups.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/readers/item_helpers.hpp"

namespace gs_sim {
namespace {

using excel_test::read_ok;

template <class T>
std::vector<T> rows(std::string_view text) {
    return read_ok<std::vector<T>>(text);
}

TEST(ExcelLookups, PlayableClassIdNeedsAvailabilityAndMeta) {
    // Type 1 has a career but no environment, type 2 an environment but no meta, and type 3 is
    // edit-only, so a fighter search passes over all three. Types 4 and 5 both qualify, and the
    // earlier row wins.
    const auto roles = rows<ExcelRoleType>(R"([
      {"type_id": 1, "meta": {"career": "EN_ROLE_CAREER_FIGHTER"}},
      {"type_id": 2, "environment": 1},
      {"type_id": 3, "environment": "EN_ENVIRONMENT_TYPE_ONLY_EDIT", "meta": {"career": 2}},
      {"type_id": 4, "environment": 1, "meta": {"career": 2}},
      {"type_id": 5, "environment": 1, "meta": {"career": 2}},
      {"type_id": 6, "environment": 1, "meta": {"career": 50}}])");
    EXPECT_EQ(role_type_playable_id(roles, EnRoleCareerType::EN_ROLE_CAREER_FIGHTER), 4);
    EXPECT_EQ(role_type_playable_id(roles, EnRoleCareerType::from_number(50)), 6);
    EXPECT_EQ(role_type_playable_id(roles, EnRoleCareerType::EN_ROLE_CAREER_ROGUE), std::nullopt);
    // An empty object parses to a row of defaults, and such a row must not count as playable.
    EXPECT_FALSE(role_type_is_playable(read_ok<ExcelRoleType>("{}")));
    EXPECT_EQ(role_type_find(roles, 5), &roles[4]);
    EXPECT_EQ(role_type_find(roles, 9), nullptr);
}

TEST(ExcelLookups, LevelRowIsTheFirstMatchingRow) {
    // The second row has null data yet still wins for class 4, level 2. The search does not go on
    // to the later row that has data, so a caller has to handle a found row without any.
    const auto upgrades = rows<ExcelRoleLevelUpgrade>(R"([
      [4, 1, {"defend_max_health_base": {"fixed_value": 100}}],
      [4, 2, null],
      [4, 2, {"defend_max_health_base": {"fixed_value": 120}}],
      [4, 1, {"defend_max_health_base": {"fixed_value": 999}}]])");
    EXPECT_EQ(role_level_upgrade_find(upgrades, 4, 1), &upgrades[0]);
    EXPECT_EQ(role_level_upgrade_find(upgrades, 4, 2), &upgrades[1]);
    EXPECT_EQ(role_level_upgrade_find(upgrades, 5, 1), nullptr);
}

TEST(ExcelLookups, StartingItemsFollowTheClassListAndReportMissingIds) {
    const auto roles = rows<ExcelRoleType>(
        R"([{"type_id": 4, "create_default_item_config_ids": [11, 99, 12, 11]}])");
    const auto equipment = rows<ExcelRoleDefaultEquipment>(R"([
      {"config_id": 11, "item_id": 100101, "wear_part": 1, "count": 1},
      {"config_id": 12, "item_id": 200, "count": 3},
      {"config_id": 11, "item_id": 555, "count": 9}])");
    const std::vector<std::int32_t> listed{11, 12, 11};
    // The result holds one item per listed id, in list order, so listing 11 twice yields the sword
    // twice. The second equipment row for 11, item 555, is not used.
    const auto kit = role_default_equipment_lookup(listed, equipment, 4);
    ASSERT_TRUE(kit);
    const RoleStartingItem sword{EnItemWearingPart::from_number(1), 100101, 1};
    // Row 12 omits wear_part, so the bag is expected with the invalid part instead of an error.
    const RoleStartingItem bag{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID, 200, 3};
    EXPECT_EQ(*kit, (std::vector<RoleStartingItem>{sword, bag, sword}));
    // Id 99 has no equipment row. That fails the whole lookup instead of giving a shorter kit, and
    // the class number passed last appears in the message.
    const auto gap =
        role_default_equipment_lookup(roles[0].create_default_item_config_ids, equipment, 4);
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error().message(), "class 4: default equipment 99 missing");
    EXPECT_EQ(role_default_equipment_find(equipment, 11), &equipment[0]);
}

TEST(ExcelLookups, LevelExperienceAndCap) {
    const auto levels =
        rows<ExcelRoleLevelExp>("[[1, 100], [2, 200], [2, 999], [3, 300], [-1, 5], [0, 7]]");
    EXPECT_EQ(role_level_max_exp(levels, 2), 200);
    EXPECT_EQ(role_level_max_exp(levels, 4), std::nullopt);
    // The cap is the highest level above zero, here 3. A table holding just levels -1 and 0 has no
    // cap, the same as an empty one.
    EXPECT_EQ(role_level_cap(levels), 3);
    EXPECT_EQ(role_level_cap(rows<ExcelRoleLevelExp>("[[-1, 5], [0, 1]]")), std::nullopt);
    EXPECT_EQ(role_level_cap({}), std::nullopt);
}

TEST(ExcelLookups, MapTimeoutIsTheFirstRowsValueAsGiven) {
    const auto maps =
        rows<ExcelMapDetail>(R"([{"map_id": 2, "timeout": 50}, {"map_id": 1, "timeout": 600},
                                              {"map_id": 1, "timeout": 900}, {"map_id": 3, "timeout": -5}])");
    EXPECT_EQ(map_detail_timeout(maps, 1), 600);
    // A negative timeout comes back unclamped, so code using it must be ready for values below
    // zero.
    EXPECT_EQ(map_detail_timeout(maps, 3), -5);
    EXPECT_EQ(map_detail_timeout(maps, 4), std::nullopt);
    EXPECT_EQ(map_detail_timeout(rows<ExcelMapDetail>(R"([{"map_id": 1, "timeout": 600}])"), 1),
              600);
}

TEST(ExcelLookups, MerchantTabsCountsAndProducts) {
    const auto markets = rows<ExcelMarketInfo>(R"([
      {"market_id": 7, "data": {"market_tab_ids": [1]}},
      {"market_id": 101, "data": {"market_id": 5, "market_tab_ids": [12, 13, 12]}},
      {"market_id": 101, "data": {"market_tab_ids": [99]}}])");
    // The row is chosen by its outer market_id of 101, not the 5 inside data. Tab order and the
    // repeated 12 are kept, and tab 99 from the later 101 row is not merged in.
    const auto ids = market_tab_ids(markets, kMerchantMarketId);
    EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.end()),
              (std::vector<std::int32_t>{12, 13, 12}));
    // The first 101 row has null data, which gives an empty list even though the next row names
    // tab 1.
    EXPECT_TRUE(market_tab_ids(
                    rows<ExcelMarketInfo>(R"([[101, null], [101, {"market_tab_ids": [1]}]])"), 101)
                    .empty());
    EXPECT_EQ(market_info_find(markets, 8), nullptr);

    const auto tabs = rows<ExcelMarketTabInfo>(R"([
      [12, {"random_count": 3}], [13, {"random_count": -2}], [14, null], [12, {"random_count": 8}]])");
    // Tab 12 takes 3 from its first row, not 8. A negative count, null data and an unknown tab
    // each give 0, so callers cannot tell these cases apart.
    EXPECT_EQ(market_tab_random_count(tabs, 12), 3);
    EXPECT_EQ(market_tab_random_count(tabs, 13), 0);
    EXPECT_EQ(market_tab_random_count(tabs, 14), 0);
    EXPECT_EQ(market_tab_random_count(tabs, 15), 0);

    const auto products = rows<ExcelMarketProductItem>(R"([
      {"product_id": 1, "market_tab_id": 12, "product": {"market_tab_id": 13, "cost_options": [[[[1001, 50]]], [[[1002, 1]]]]}},
      {"product_id": 2, "market_tab_id": 13, "product": {"market_tab_id": 12}},
      {"product_id": 3, "market_tab_id": 12},
      {"product_id": 4, "market_tab_id": 12, "refresh_pool_id": 6, "product": {}}])");
    // Membership follows the outer market_tab_id: product 1 is listed for tab 12 although its
    // inner tab is 13, and product 2 is left out although its inner tab is 12. Product 3 matches
    // but has no product data, so it is dropped, which lets the lines below dereference product.
    const auto tab12 = market_tab_products(products, 12);
    ASSERT_EQ(tab12.size(), 2u);
    EXPECT_EQ(tab12[0]->product_id, 1);
    EXPECT_EQ(tab12[1]->product_id, 4);
    // Product 1 leaves refresh_pool_id out and is always offered; product 4 sets it to 6 and is
    // not.
    EXPECT_TRUE(market_product_always_offered(*tab12[0]));
    EXPECT_FALSE(market_product_always_offered(*tab12[1]));
    // Only the first option counts: 50 of type 1001, without the alternative of 1 of type 1002. A
    // product with no options gives an empty list.
    const auto costs = market_product_first_costs(*tab12[0]->product);
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_EQ(costs[0].cost_type, 1001);
    EXPECT_EQ(costs[0].cost_price, 50);
    EXPECT_TRUE(market_product_first_costs(*tab12[1]->product).empty());
}

}  // namespace
}  // namespace gs_sim
