#pragma once
// Asset-source rows: the tables that tie the configuration's numeric ids to
// assets of the extracted game data (ability sets, item types, actor skins,
// characters, equipment and equipment sub-types), with the grid size, stack
// limit, rarity and equipment rules they carry.
//
// The keys of the first two tables begin "uesource_" and their records
// `UESource`, those of the other four "ue_source_" and `UeSource`; the data
// spells them so. Paths are stored as written and checked by nothing here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// Grid size and stack limit, stored unchanged (0 and negative included).
#define GS_D_ITEM_POSITION_CFG_FIELDS(F) \
    F(std::int32_t, accumulation_limit)  \
    F(std::int32_t, row_size)            \
    F(std::int32_t, column_size)
GS_CONFIG_RECORD(DItemPositionCfg, d_item_position_cfg, GS_D_ITEM_POSITION_CFG_FIELDS)

#define GS_D_UE_SOURCE_BRUSH_SIZE_DATA_FIELDS(F) \
    F(double, x)                                 \
    F(double, y)
GS_CONFIG_RECORD(DUeSourceBrushSizeData, d_ue_source_brush_size_data,
                 GS_D_UE_SOURCE_BRUSH_SIZE_DATA_FIELDS)

#define GS_D_UE_SOURCE_BRUSH_DATA_FIELDS(F) \
    F(std::string, resource_name)           \
    F(std::optional<DUeSourceBrushSizeData>, image_size)
GS_CONFIG_RECORD(DUeSourceBrushData, d_ue_source_brush_data, GS_D_UE_SOURCE_BRUSH_DATA_FIELDS)

// One way a weapon may be held; counts only when `is_weapon`.
#define GS_EQUIPMENT_WEAPON_CONFIG_FIELDS(F)          \
    F(bool, is_weapon)                                \
    F(EnWeaponEquipType, weapon_equip_type)           \
    F(bool, can_equip_double)                         \
    F(std::vector<EnRoleCareerType>, career_restrict) \
    F(std::vector<EnGearEquipSubType>, secondary_weapon_types)
GS_CONFIG_RECORD(EquipmentWeaponConfig, equipment_weapon_config, GS_EQUIPMENT_WEAPON_CONFIG_FIELDS)

// One way a piece of gear may be worn; counts only when `is_gear`.
#define GS_EQUIPMENT_GEAR_CONFIG_FIELDS(F)                  \
    F(bool, is_gear)                                        \
    F(std::vector<EnItemWearingPart>, available_equip_slot) \
    F(std::vector<EnRoleCareerType>, career_restrict)
GS_CONFIG_RECORD(EquipmentGearConfig, equipment_gear_config, GS_EQUIPMENT_GEAR_CONFIG_FIELDS)

#define GS_EQUIPMENT_SUB_TYPE_CAREER_CONFIG_FIELDS(F) \
    F(EnGearEquipSubType, equip_subtype)              \
    F(std::vector<EnRoleCareerType>, career_restrict)
GS_CONFIG_RECORD(EquipmentSubTypeCareerConfig, equipment_sub_type_career_config,
                 GS_EQUIPMENT_SUB_TYPE_CAREER_CONFIG_FIELDS)

#define GS_UE_SOURCE_ABILITY_SET_FIELDS(F) \
    F(std::int32_t, ue_source_id)          \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UESourceAbilitySet, ue_source_ability_set, GS_UE_SOURCE_ABILITY_SET_FIELDS)

#define GS_UE_SOURCE_ITEM_TYPE_FIELDS(F)                  \
    F(std::int32_t, type_id)                              \
    F(std::optional<DItemPositionCfg>, position_cfg)      \
    F(std::int32_t, ue_source_equipment_equip_id)         \
    F(EnItemRarity, rarity)                               \
    F(EnSkinSlotType, slot_type)                          \
    F(EnSkinCategoryType, category_type)                  \
    F(EnItemUeType, item_type)                            \
    F(std::optional<DUeSourceBrushData>, brush_data)      \
    F(std::optional<DUeSourceBrushData>, tips_brush_data) \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UESourceItemType, ue_source_item_type, GS_UE_SOURCE_ITEM_TYPE_FIELDS)

#define GS_UE_SOURCE_ACTOR_SKIN_FIELDS(F) \
    F(std::int32_t, skin_id)              \
    F(EnSkinSlotType, slot_type)          \
    F(EnSkinCategoryType, category_type)  \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UeSourceActorSkin, ue_source_actor_skin, GS_UE_SOURCE_ACTOR_SKIN_FIELDS)

#define GS_UE_SOURCE_CHARACTER_FIELDS(F) \
    F(std::int32_t, role_id)             \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UeSourceCharacter, ue_source_character, GS_UE_SOURCE_CHARACTER_FIELDS)

#define GS_UE_SOURCE_EQUIPMENT_FIELDS(F)                  \
    F(std::int32_t, equip_id)                             \
    F(EnGearEquipSubType, equip_subtype)                  \
    F(EnGearEquipmentType, equipment_type)                \
    F(std::vector<EquipmentWeaponConfig>, weapon_configs) \
    F(std::vector<EquipmentGearConfig>, gear_configs)     \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UeSourceEquipment, ue_source_equipment, GS_UE_SOURCE_EQUIPMENT_FIELDS)

// The table's key says "sub_type"; the field of its elements says
// "equip_subtype".
#define GS_UE_SOURCE_EQUIPMENT_SUB_TYPE_FIELDS(F)               \
    F(std::vector<EquipmentSubTypeCareerConfig>, career_config) \
    F(std::string, ue_path)
GS_CONFIG_RECORD(UeSourceEquipmentSubType, ue_source_equipment_sub_type,
                 GS_UE_SOURCE_EQUIPMENT_SUB_TYPE_FIELDS)

// ---------------------------------------------------------------------------
// Lookups and what the game data derives from the rows.

// First rows in file order with the given id.
const UESourceItemType* ue_source_item_type_find(std::span<const UESourceItemType> rows,
                                                 std::int32_t type_id) noexcept;
const UeSourceEquipment* ue_source_equipment_find(std::span<const UeSourceEquipment> rows,
                                                  std::int32_t equip_id) noexcept;
const UESourceAbilitySet* ue_source_ability_set_find(std::span<const UESourceAbilitySet> rows,
                                                     std::int32_t ue_source_id) noexcept;

// An item's footprint in the grid and its largest stack. The data may hold 0,
// negative or huge values; these are brought into 1..255 and 1..9999.
inline constexpr std::int32_t kMaxItemCells = 255;
inline constexpr std::int32_t kMaxItemStack = 9999;
struct ItemGridSize {
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    std::uint16_t stack = 1;
    friend bool operator==(const ItemGridSize&, const ItemGridSize&) = default;
};
// 1 x 1 and a stack of 1 when the row has no position.
ItemGridSize ue_source_item_grid_size(const UESourceItemType& row) noexcept;

// An icon's package path: the text before its first point, which must begin
// with "/Game/"; none otherwise, and none for an item without brush data.
std::optional<std::string_view> ue_source_item_icon_path(const UESourceItemType& row) noexcept;

}  // namespace gs_sim
