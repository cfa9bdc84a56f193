#pragma once
// Loot rows: which loot ids a loot source rolls, how likely each loot id
// yields something and which random ids it chooses among, which items each
// random id drops; with the item loot rates, disabled loot ids, rare-pool
// limits and rates and unlucky values, which are kept as read.
//
// Ids, weights of random ids and loot ids are 64-bit numbers that the data
// may write as decimal text; every other integer is a plain 32-bit number.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

#define GS_D_EXCEL_LOOT_CHOOSE_GROUP_RATE_CONDITION_FIELDS(F) \
    F(config::I64OrText, random_id)                           \
    F(std::int32_t, max_loot_cnt)                             \
    F(std::int32_t, unlucky_loot_cnt)                         \
    F(std::int32_t, priority)
GS_CONFIG_RECORD(DExcelLootChooseGroupRateCondition, d_excel_loot_choose_group_rate_condition,
                 GS_D_EXCEL_LOOT_CHOOSE_GROUP_RATE_CONDITION_FIELDS)

#define GS_LOOT_RARE_POOL_CONFIG_FIELDS(F) \
    F(std::int32_t, pool_id)               \
    F(std::int32_t, basic_rate)            \
    F(std::int32_t, min_rate)
GS_CONFIG_RECORD(LootRarePoolConfig, loot_rare_pool_config, GS_LOOT_RARE_POOL_CONFIG_FIELDS)

#define GS_EXCEL_ITEM_DROP_ITEM_FIELDS(F) \
    F(config::I64OrText, random_id)       \
    F(std::int32_t, item_id)              \
    F(std::int32_t, cnt)                  \
    F(std::int32_t, level)                \
    F(std::int32_t, rate)
GS_CONFIG_RECORD(ExcelItemDropItem, excel_item_drop_item, GS_EXCEL_ITEM_DROP_ITEM_FIELDS)

// `corruption_id` is an enum although the key says id.
#define GS_EXCEL_ITEM_LOOT_RATE_FIELDS(F)   \
    F(config::I64OrText, random_id)         \
    F(std::int32_t, unlucky_value)          \
    F(std::int32_t, unlucky_group)          \
    F(EnAffixCorruptionType, corruption_id) \
    F(std::int32_t, corruption_rate)
GS_CONFIG_RECORD(ExcelItemLootRate, excel_item_loot_rate, GS_EXCEL_ITEM_LOOT_RATE_FIELDS)

// `pr` weighs `random_ids` position by position.
#define GS_EXCEL_LOOT_CHOOSE_GROUP_RATE_FIELDS(F)                 \
    F(config::I64OrText, loot_id)                                 \
    F(std::vector<config::I64OrText>, random_ids)                 \
    F(std::vector<std::int32_t>, pr)                              \
    F(std::vector<DExcelLootChooseGroupRateCondition>, condition) \
    F(std::int32_t, default_rate)                                 \
    F(std::int32_t, max_rate)                                     \
    F(std::vector<LootRarePoolConfig>, rare_pool)
GS_CONFIG_RECORD(ExcelLootChooseGroupRate, excel_loot_choose_group_rate,
                 GS_EXCEL_LOOT_CHOOSE_GROUP_RATE_FIELDS)

#define GS_EXCEL_LOOT_DISABLE_LOOT_ID_FIELDS(F) F(config::I64OrText, loot_id)
GS_CONFIG_RECORD(ExcelLootDisableLootId, excel_loot_disable_loot_id,
                 GS_EXCEL_LOOT_DISABLE_LOOT_ID_FIELDS)

// `period_interval` is text, kept unchanged.
#define GS_EXCEL_LOOT_RARE_POOL_CNT_LIMIT_FIELDS(F) \
    F(std::int32_t, item_id)                        \
    F(std::int32_t, period_loot_limit_num)          \
    F(std::string, period_interval)
GS_CONFIG_RECORD(ExcelLootRarePoolCntLimit, excel_loot_rare_pool_cnt_limit,
                 GS_EXCEL_LOOT_RARE_POOL_CNT_LIMIT_FIELDS)

#define GS_EXCEL_LOOT_RARE_POOL_ITEM_RATE_FIELDS(F) \
    F(config::I64OrText, random_id)                 \
    F(std::int32_t, item_id)                        \
    F(std::int32_t, cnt)                            \
    F(std::int32_t, rate)
GS_CONFIG_RECORD(ExcelLootRarePoolItemRate, excel_loot_rare_pool_item_rate,
                 GS_EXCEL_LOOT_RARE_POOL_ITEM_RATE_FIELDS)

#define GS_EXCEL_LOOT_SOURCE_MAP_FIELDS(F) \
    F(std::string, name)                   \
    F(std::int32_t, id)
GS_CONFIG_RECORD(ExcelLootSourceMap, excel_loot_source_map, GS_EXCEL_LOOT_SOURCE_MAP_FIELDS)

#define GS_EXCEL_LOOT_UE_SOURCE_CHOOSE_GROUP_FIELDS(F) \
    F(std::int32_t, ue_loot_source_id)                 \
    F(std::int32_t, map_id)                            \
    F(std::int32_t, loot_type)                         \
    F(std::vector<config::I64OrText>, loot_ids)        \
    F(std::int32_t, limit)
GS_CONFIG_RECORD(ExcelLootUeSourceChooseGroup, excel_loot_ue_source_choose_group,
                 GS_EXCEL_LOOT_UE_SOURCE_CHOOSE_GROUP_FIELDS)

// `rule_id` is an enum although the key says id.
#define GS_EXCEL_LOOT_UNLUCKY_VALUE_FIELDS(F) \
    F(EnLootUnluckyType, rule_id)             \
    F(std::int32_t, reward_score)             \
    F(std::int32_t, priority)                 \
    F(bool, only_active_by_other)
GS_CONFIG_RECORD(ExcelLootUnluckyValue, excel_loot_unlucky_value,
                 GS_EXCEL_LOOT_UNLUCKY_VALUE_FIELDS)

// ---------------------------------------------------------------------------
// What the loot roll and the chest dressing take from these rows.

// The chance that a loot id yields anything: default_rate / 10000, held to
// 0 .. 1.
double loot_default_chance(const ExcelLootChooseGroupRate& row) noexcept;

// The first source-map row with this id, in file order.
const ExcelLootSourceMap* excel_loot_source_map_find(std::span<const ExcelLootSourceMap> rows,
                                                     std::int32_t id) noexcept;
// The look of a chest with this loot source: its source-map name less a final
// "_C"; none when no row has the id.
std::optional<std::string_view> loot_chest_look(std::span<const ExcelLootSourceMap> rows,
                                                std::int32_t loot_source_id) noexcept;

}  // namespace gs_sim
