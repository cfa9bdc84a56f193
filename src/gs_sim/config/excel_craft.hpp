#pragma once
// Crafting and lottery rows: recipe groups, recipes (unlock conditions, tag,
// item type, time, count limits, products, great-success rate and multiple,
// costs), tag names, curve-table sources, the ways of access to lottery keys
// and the lottery pools. Links between them are plain numbers; kept as read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_unlock.hpp"

namespace gs_sim {

#define GS_D_LOTTERY_KEY_LIMIT_RESET_INFO_FIELDS(F) \
    F(std::int32_t, period_days)                    \
    F(std::string, start_day_reset_timepoint)
GS_CONFIG_RECORD(DLotteryKeyLimitResetInfo, d_lottery_key_limit_reset_info,
                 GS_D_LOTTERY_KEY_LIMIT_RESET_INFO_FIELDS)

#define GS_D_LOTTERY_KEY_ACCESS_FIELDS(F)               \
    F(EnLotteryAccessToKeysType, type)                  \
    F(std::int32_t, limit)                              \
    F(std::optional<DLotteryKeyLimitResetInfo>, period) \
    F(std::int32_t, count)
GS_CONFIG_RECORD(DLotteryKeyAccess, d_lottery_key_access, GS_D_LOTTERY_KEY_ACCESS_FIELDS)

#define GS_EXCEL_CRAFTING_GROUP_FIELDS(F) \
    F(std::int32_t, group_id)             \
    F(std::vector<std::int32_t>, recipes)
GS_CONFIG_RECORD(ExcelCraftingGroup, excel_crafting_group, GS_EXCEL_CRAFTING_GROUP_FIELDS)

// `count_limt` and `count_max_lmit` are the data's spellings; `item_type` is
// a plain integer; the rates are whole numbers.
#define GS_EXCEL_CRAFTING_RECIPE_FIELDS(F)                     \
    F(std::int32_t, id)                                        \
    F(std::vector<DFunctionUnlockCondition>, unlock_condition) \
    F(std::int32_t, tag)                                       \
    F(std::int32_t, item_type)                                 \
    F(std::int32_t, time_cost)                                 \
    F(std::int32_t, count_limt)                                \
    F(std::vector<DItemOffset>, product)                       \
    F(std::int32_t, great_success_rate)                        \
    F(std::int32_t, great_success_multiple)                    \
    F(std::vector<DItemOffset>, item_cost)                     \
    F(std::int32_t, count_max_lmit)
GS_CONFIG_RECORD(ExcelCraftingRecipe, excel_crafting_recipe, GS_EXCEL_CRAFTING_RECIPE_FIELDS)

#define GS_EXCEL_CRAFTING_TAG_FIELDS(F) \
    F(std::int32_t, tag_id)             \
    F(std::string, craft_name)
GS_CONFIG_RECORD(ExcelCraftingTag, excel_crafting_tag, GS_EXCEL_CRAFTING_TAG_FIELDS)

// The table's name is spelled "cuver" in the data.
#define GS_EXCEL_CUVER_TABLE_SOURCE_FIELDS(F) \
    F(std::int32_t, id)                       \
    F(std::string, source)
GS_CONFIG_RECORD(ExcelCuverTableSource, excel_cuver_table_source,
                 GS_EXCEL_CUVER_TABLE_SOURCE_FIELDS)

#define GS_EXCEL_LOTTERY_ACCESS_KEY_FIELDS(F) \
    F(std::int32_t, type_id)                  \
    F(std::vector<DLotteryKeyAccess>, access_to_keys)
GS_CONFIG_RECORD(ExcelLotteryAccessKey, excel_lottery_access_key,
                 GS_EXCEL_LOTTERY_ACCESS_KEY_FIELDS)

#define GS_EXCEL_LOTTERY_POOL_FIELDS(F) \
    F(std::int32_t, id)                 \
    F(std::int32_t, access_key_type_id) \
    F(std::int32_t, random_pool_id)     \
    F(EnLotteryItemType, item_type)
GS_CONFIG_RECORD(ExcelLotteryPool, excel_lottery_pool, GS_EXCEL_LOTTERY_POOL_FIELDS)

}  // namespace gs_sim
