/*
 * Finds asset-source rows by id with linear scans and derives an item's grid size and icon package
 * from its row. The finds return pointers into the caller's span, and the icon path is a view into
 * the row's own string, so both are valid only while those rows stay alive and unchanged.
 */
#include "gs_sim/config/excel_ue_source.hpp"

#include <algorithm>

namespace gs_sim {

// The code of the records declared in the header, compiled here once.
GS_CONFIG_RECORD_CODE(DItemPositionCfg)
GS_CONFIG_RECORD_CODE(DUeSourceBrushSizeData)
GS_CONFIG_RECORD_CODE(DUeSourceBrushData)
GS_CONFIG_RECORD_CODE(EquipmentWeaponConfig)
GS_CONFIG_RECORD_CODE(EquipmentGearConfig)
GS_CONFIG_RECORD_CODE(EquipmentSubTypeCareerConfig)
GS_CONFIG_RECORD_CODE(UESourceAbilitySet)
GS_CONFIG_RECORD_CODE(UESourceItemType)
GS_CONFIG_RECORD_CODE(UeSourceActorSkin)
GS_CONFIG_RECORD_CODE(UeSourceCharacter)
GS_CONFIG_RECORD_CODE(UeSourceEquipment)
GS_CONFIG_RECORD_CODE(UeSourceEquipmentSubType)
namespace {

// Clamping must come before the narrowing cast: a bare cast would turn 256 into 0 and -1 into 255,
// while here they give 255 and 1.
std::uint8_t cells(std::int32_t v) noexcept {
    return static_cast<std::uint8_t>(std::clamp(v, std::int32_t{1}, kMaxItemCells));
}

}  // namespace

const UESourceItemType* ue_source_item_type_find(std::span<const UESourceItemType> rows,
                                                 std::int32_t type_id) noexcept {
    for (const UESourceItemType& row : rows) {
        if (row.type_id == type_id) return &row;
    }
    return nullptr;
}

const UeSourceEquipment* ue_source_equipment_find(std::span<const UeSourceEquipment> rows,
                                                  std::int32_t equip_id) noexcept {
    for (const UeSourceEquipment& row : rows) {
        if (row.equip_id == equip_id) return &row;
    }
    return nullptr;
}

const UESourceAbilitySet* ue_source_ability_set_find(std::span<const UESourceAbilitySet> rows,
                                                     std::int32_t ue_source_id) noexcept {
    for (const UESourceAbilitySet& row : rows) {
        if (row.ue_source_id == ue_source_id) return &row;
    }
    return nullptr;
}

ItemGridSize ue_source_item_grid_size(const UESourceItemType& row) noexcept {
    if (!row.position_cfg) return {};
    const DItemPositionCfg& cfg = *row.position_cfg;
    // ItemGridSize takes columns before rows, the reverse of the stored record; swapping them
    // would still compile and turn every item on its side.
    return {cells(cfg.column_size), cells(cfg.row_size),
            static_cast<std::uint16_t>(
                std::clamp(cfg.accumulation_limit, std::int32_t{1}, kMaxItemStack))};
}

std::optional<std::string_view> ue_source_item_icon_path(const UESourceItemType& row) noexcept {
    if (!row.brush_data) return std::nullopt;
    const std::string_view path = std::string_view(row.brush_data->resource_name);
    // Without a point, find returns npos and substr keeps the whole text. "/Game/UI/A.A" gives
    // "/Game/UI/A".
    const std::string_view package = path.substr(0, path.find('.'));
    if (!package.starts_with("/Game/")) return std::nullopt;
    return package;
}

}  // namespace gs_sim
