#pragma once
// Item type rows (`excel_item_type`, `excel_item_magic_found`,
// `excel_item_router`), the optional use action of an item type, and the item
// reference {item type, count, expiry offset} that gear, crafting, quest, mail,
// market and other rows hold in lists.
//
// The rows are read as the data gives them; links to other tables are plain
// numbers resolved by the lookups below (first match in file order).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// An item reference: `type_id` of an item type row, a count (any value,
// zero and negative ones included) and an expiry offset that the data may
// write as decimal text.
#define GS_D_ITEM_OFFSET_FIELDS(F) \
    F(std::int32_t, type_id)       \
    F(std::int32_t, count)         \
    F(config::I64OrText, expire_offset)
GS_CONFIG_RECORD(DItemOffset, d_item_offset, GS_D_ITEM_OFFSET_FIELDS)

// What using an item does. `soul_bound` is a number, not a flag.
#define GS_D_ITEM_USE_ACTION_FIELDS(F)  \
    F(bool, is_auto_use)                \
    F(std::int32_t, add_energy)         \
    F(std::int32_t, random_pool)        \
    F(std::int32_t, recipe_id)          \
    F(std::int32_t, add_inventory_page) \
    F(std::int32_t, soul_bound)         \
    F(std::int32_t, add_facade)
GS_CONFIG_RECORD(DItemUseAction, d_item_use_action, GS_D_ITEM_USE_ACTION_FIELDS)

#define GS_EXCEL_ITEM_TYPE_FIELDS(F)                         \
    F(std::int32_t, type_id)                                 \
    F(std::vector<EnRoleCareerType>, special_career_require) \
    F(std::int32_t, level_require)                           \
    F(std::string, name)                                     \
    F(std::string, type_name)                                \
    F(std::string, description)                              \
    F(std::string, use_description)                          \
    F(EnItemMajorType, item_major_type)                      \
    F(EnItemMinorType, item_minor_type)                      \
    F(EnFacadeSkinThirdSortType, skin_third_sort)            \
    F(std::optional<DItemUseAction>, use_action)             \
    F(std::int32_t, system_repurchase_price)                 \
    F(EnItemBringoutInGameLimitType, bring_out_ingame_type)  \
    F(bool, is_forbidden_bring_into_battle)                  \
    F(std::int32_t, item_combat_value)                       \
    F(std::int32_t, item_quest_value)                        \
    F(std::int32_t, display_season)                          \
    F(bool, loot_log)                                        \
    F(std::int32_t, game_loot_sort)                          \
    F(std::int32_t, ue_source_type_id)
GS_CONFIG_RECORD(ExcelItemType, excel_item_type, GS_EXCEL_ITEM_TYPE_FIELDS)

#define GS_EXCEL_ITEM_MAGIC_FOUND_FIELDS(F) \
    F(std::int32_t, level)                  \
    F(std::int32_t, coefficient)
GS_CONFIG_RECORD(ExcelItemMagicFound, excel_item_magic_found, GS_EXCEL_ITEM_MAGIC_FOUND_FIELDS)

// For a market and an item type, the storage place an item goes to.
#define GS_EXCEL_ITEM_ROUTER_FIELDS(F) \
    F(EnMarketType, item_coming_enum)  \
    F(EnItemType, item_type_enum)      \
    F(EnItemStorageType, item_router)
GS_CONFIG_RECORD(ExcelItemRouter, excel_item_router, GS_EXCEL_ITEM_ROUTER_FIELDS)

// ---------------------------------------------------------------------------
// Lookups over the item type rows.

// The first row whose `type_id` is `type_id`; later rows with the same id are
// never reached.
const ExcelItemType* excel_item_type_find(std::span<const ExcelItemType> rows,
                                          std::int32_t type_id) noexcept;

// What the merchant pays for one item of the type: the row's
// `system_repurchase_price` when it is 1 or more, else 0 (also for an id that
// no row has). A price of 0 means the merchant does not buy the item.
std::int32_t excel_item_type_repurchase_price(std::span<const ExcelItemType> rows,
                                              std::int32_t type_id) noexcept;

// The price of a stack of `count` items, in 64 bits so that no product of
// two 32-bit values overflows; 0 for a count below 1.
std::int64_t excel_item_type_sale_total(std::int32_t unit_price, std::int32_t count) noexcept;

// A throwable item type and the asset-source row it is made from.
struct ThrowableItemType {
    std::int32_t type_id = 0;
    std::int32_t ue_source_type_id = 0;
    friend bool operator==(const ThrowableItemType&, const ThrowableItemType&) = default;
};
// Every row whose minor type is EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE, in
// file order.
std::vector<ThrowableItemType> excel_item_type_throwables(std::span<const ExcelItemType> rows);

// Weapons by identifier alone: 181000000 to 181999999, whose category is the
// two digits before the last four.
inline constexpr std::int32_t kArmoryWeaponFirstId = 181000000;
inline constexpr std::int32_t kArmoryWeaponLastId = 181999999;
// The order in which the armory shows the weapon categories.
inline constexpr std::int32_t kArmoryCategoryOrder[] = {5, 8, 1, 2, 3, 11, 12, 4};
constexpr bool is_armory_weapon_id(std::int32_t type_id) noexcept {
    return type_id >= kArmoryWeaponFirstId && type_id <= kArmoryWeaponLastId;
}
constexpr std::int32_t armory_weapon_category(std::int32_t type_id) noexcept {
    return type_id / 10000 % 100;
}

struct ArmoryCategory {
    std::int32_t category = 0;
    std::vector<std::int32_t> type_ids;  // in file order
    friend bool operator==(const ArmoryCategory&, const ArmoryCategory&) = default;
};
// The armory's weapons, one entry per category of kArmoryCategoryOrder that
// has any (in that order), each keeping the weapon ids for which `known(id)`
// holds (the game data has item information for it). Weapons of other
// categories are not shown.
template <class Known>
std::vector<ArmoryCategory> excel_item_type_armory(std::span<const ExcelItemType> rows,
                                                   Known&& known) {
    std::vector<ArmoryCategory> out;
    for (const std::int32_t category : kArmoryCategoryOrder) {
        ArmoryCategory group{category, {}};
        for (const ExcelItemType& row : rows) {
            if (is_armory_weapon_id(row.type_id) &&
                armory_weapon_category(row.type_id) == category && known(row.type_id)) {
                group.type_ids.push_back(row.type_id);
            }
        }
        if (!group.type_ids.empty()) out.push_back(std::move(group));
    }
    return out;
}

}  // namespace gs_sim
