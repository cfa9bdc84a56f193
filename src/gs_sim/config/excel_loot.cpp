/*
 * Builds the code of the loot records once and derives a roll chance and a chest look from loot
 * rows. The chest look is found through the source-map search and is a view into that row's name,
 * so the rows must outlive it.
 */
#include "gs_sim/config/excel_loot.hpp"

#include <algorithm>

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DExcelLootChooseGroupRateCondition)
GS_CONFIG_RECORD_CODE(LootRarePoolConfig)
GS_CONFIG_RECORD_CODE(ExcelItemDropItem)
GS_CONFIG_RECORD_CODE(ExcelItemLootRate)
GS_CONFIG_RECORD_CODE(ExcelLootChooseGroupRate)
GS_CONFIG_RECORD_CODE(ExcelLootDisableLootId)
GS_CONFIG_RECORD_CODE(ExcelLootRarePoolCntLimit)
GS_CONFIG_RECORD_CODE(ExcelLootRarePoolItemRate)
GS_CONFIG_RECORD_CODE(ExcelLootSourceMap)
GS_CONFIG_RECORD_CODE(ExcelLootUeSourceChooseGroup)
GS_CONFIG_RECORD_CODE(ExcelLootUnluckyValue)

double loot_default_chance(const ExcelLootChooseGroupRate& row) noexcept {
    // The cast to double keeps the fraction: 2500 gives 0.25, while 12000 is held to 1 and -50 to
    // 0.
    return std::clamp(static_cast<double>(row.default_rate) / 10000.0, 0.0, 1.0);
}

const ExcelLootSourceMap* excel_loot_source_map_find(std::span<const ExcelLootSourceMap> rows,
                                                     std::int32_t id) noexcept {
    for (const ExcelLootSourceMap& row : rows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

std::optional<std::string_view> loot_chest_look(std::span<const ExcelLootSourceMap> rows,
                                                std::int32_t loot_source_id) noexcept {
    const ExcelLootSourceMap* row = excel_loot_source_map_find(rows, loot_source_id);
    if (row == nullptr) return std::nullopt;
    std::string_view name = row->name;
    // Only one suffix is cut, so "Box_C_C" becomes "Box_C". A name of just "_C" yields an empty
    // look, which still differs from none.
    if (name.ends_with("_C")) name.remove_suffix(2);
    return name;
}

}  // namespace gs_sim
