#include "gs_sim/config/excel_craft.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelCraft, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelCraftingGroup>(), "group_id,recipes");
    EXPECT_EQ(keys_of<ExcelCraftingRecipe>(),
              "id,unlock_condition,tag,item_type,time_cost,count_limt,product,great_success_rate,"
              "great_success_multiple,item_cost,count_max_lmit");
    EXPECT_EQ(keys_of<ExcelCraftingTag>(), "tag_id,craft_name");
    EXPECT_EQ(keys_of<ExcelCuverTableSource>(), "id,source");
    EXPECT_EQ(keys_of<ExcelLotteryAccessKey>(), "type_id,access_to_keys");
    EXPECT_EQ(keys_of<ExcelLotteryPool>(), "id,access_key_type_id,random_pool_id,item_type");
    EXPECT_EQ(keys_of<DLotteryKeyAccess>(), "type,limit,period,count");
    EXPECT_EQ(keys_of<DLotteryKeyLimitResetInfo>(), "period_days,start_day_reset_timepoint");
}

TEST(ExcelCraft, RowsWithEveryFieldReadInEveryForm) {
    expect_both_forms<ExcelCraftingRecipe>(
        R"({"id": 5, "unlock_condition": [{"role_level": 3, "season_role_level": [1, 2]}, {}], "tag": 2,
          "item_type": 3, "time_cost": 60, "count_limt": 4, "product": [[100069, 2, "86400"]],
          "great_success_rate": 50, "great_success_multiple": 2, "item_cost": [{}], "count_max_lmit": 9})",
        ExcelCraftingRecipe{5,
                            {DFunctionUnlockCondition{3, 0, DFunctionUnlockConditionPairInt{1, 2}},
                             DFunctionUnlockCondition{}},
                            2,
                            3,
                            60,
                            4,
                            {DItemOffset{100069, 2, 86400}},
                            50,
                            2,
                            {DItemOffset{}},
                            9});
    expect_both_forms<ExcelCraftingGroup>(R"({"group_id": 1, "recipes": [5, 6]})",
                                          ExcelCraftingGroup{1, {5, 6}});
    expect_both_forms<ExcelCraftingTag>(R"({"tag_id": 2, "craft_name": "Smithing"})",
                                        ExcelCraftingTag{2, "Smithing"});
    expect_both_forms<ExcelCuverTableSource>(R"({"id": 3, "source": "/Game/Curves/C"})",
                                             ExcelCuverTableSource{3, "/Game/Curves/C"});
    expect_both_forms<ExcelLotteryAccessKey>(
        R"({"type_id": 4, "access_to_keys": [[1, 3, null, 1], {"period": {}}, {"period": [7, "05:00"]}]})",
        ExcelLotteryAccessKey{
            4,
            {DLotteryKeyAccess{
                 EnLotteryAccessToKeysType::EN_LOTTERY_ACCESS_TO_KEYS_TYPE_GENERIC_BATTLE, 3,
                 std::nullopt, 1},
             DLotteryKeyAccess{{}, 0, DLotteryKeyLimitResetInfo{}, 0},
             DLotteryKeyAccess{{}, 0, DLotteryKeyLimitResetInfo{7, "05:00"}, 0}}});
    expect_both_forms<ExcelLotteryPool>(
        R"({"id": 1, "access_key_type_id": 2, "random_pool_id": -1, "item_type": 1})",
        ExcelLotteryPool{1, 2, -1, EnLotteryItemType::EN_LOTTERY_ITEM_TYPE_GEAR});
}

TEST(ExcelCraft, FieldRules) {
    EXPECT_NE(read_error<ExcelCraftingRecipe>(R"({"count_limit": 1})"), "(read)");
    EXPECT_NE(read_error<ExcelCraftingRecipe>(R"({"count_max_limit": 1})"), "(read)");
    EXPECT_NE(read_error<ExcelCraftingRecipe>(R"({"great_success_rate": 0.5})"), "(read)");
    EXPECT_EQ(read_ok<ExcelCraftingRecipe>(R"({"great_success_rate": 50})").great_success_rate, 50);
    EXPECT_NE(read_error<ExcelCraftingRecipe>(R"({"item_type": "EN_ITEM_TYPE_ITEM"})"), "(read)");
    EXPECT_EQ(read_ok<ExcelCraftingRecipe>(R"({"product": [{}]})").product,
              (std::vector<DItemOffset>{DItemOffset{}}));
    EXPECT_NE(read_error<ExcelCraftingRecipe>(R"({"product": {}})"), "(read)");
    EXPECT_EQ(read_ok<ExcelCraftingRecipe>(R"({"unlock_condition": [{}]})").unlock_condition,
              (std::vector<DFunctionUnlockCondition>{DFunctionUnlockCondition{}}));
    EXPECT_NE(read_error<ExcelCraftingGroup>(R"({"recipes": ["5"]})"), "(read)");
    EXPECT_TRUE(read_ok<ExcelCraftingGroup>(R"({"recipes": []})").recipes.empty());

    EXPECT_EQ(read_ok<ExcelLotteryPool>("[1, 2, 3, 1]"),
              (ExcelLotteryPool{1, 2, 3, EnLotteryItemType::EN_LOTTERY_ITEM_TYPE_GEAR}));
    EXPECT_EQ(read_error<ExcelLotteryPool>("[1, 2, 3, 1, 0]"), "trailing characters");
    EXPECT_EQ(read_ok<ExcelLotteryPool>(R"({"item_type": 2})").item_type,
              EnLotteryItemType::from_number(2));
    EXPECT_EQ(read_ok<ExcelLotteryPool>(R"({"item_type": "EN_LOTTERY_ITEM_TYPE_GEAR"})").item_type,
              read_ok<ExcelLotteryPool>(R"({"item_type": 1})").item_type);
    EXPECT_EQ(read_error<ExcelLotteryPool>(R"({"item_type": "GEAR"})"),
              "unknown EnLotteryItemType `GEAR`");
    EXPECT_NE(read_error<ExcelLotteryPool>(R"({"random_pool_id": 2147483648})"), "(read)");
    EXPECT_NE(read_error<ExcelLotteryPool>(R"({"random_pool_id": "3"})"), "(read)");
    EXPECT_NE(read_error<DLotteryKeyLimitResetInfo>(R"({"period_days": "7"})"), "(read)");
    EXPECT_NE(read_error<DLotteryKeyLimitResetInfo>(R"({"start_day_reset_timepoint": 5})"),
              "(read)");
    EXPECT_EQ(read_ok<DLotteryKeyAccess>("{}"), DLotteryKeyAccess{});
}

}  // namespace
}  // namespace gs_sim
