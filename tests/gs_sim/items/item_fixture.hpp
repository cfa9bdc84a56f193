/*
 * Makes config rows from a few arguments and joins them by number: an item row carries an equip
 * id, and the weapon or gear row with that id tells how the item is worn. The standard set comes
 * back by value, so a test can change its own copy before build turns it into shared, read-only
 * game data. Item instances are made apart from those tables and name their item by id alone.
 */
#pragma once
// Small synthetic item tables for the item tests: item rows with a size, a
// stack limit and a rarity, weapon and gear rows, and the game data built
// from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"

namespace gs_sim::item_test {

using P = EnItemWearingPart;
using R = EnItemRarity;

inline UESourceItemType item_row(std::int32_t id, std::int32_t w = 1, std::int32_t h = 1,
                                 std::int32_t stack = 1,
                                 EnItemRarity rarity = R::EN_ITEM_RARITY_NORMAL,
                                 std::int32_t equip = 0) {
    // An equip of 0 matches no equipment row of the standard set, whose ids start at 1.
    UESourceItemType row;
    row.type_id = id;
    // The stack goes first and h before w, the reverse of the parameters: a call with w 1, h 3 and
    // stack 1 gives {1, 3, 1}.
    row.position_cfg = DItemPositionCfg{stack, h, w};
    row.ue_source_equipment_equip_id = equip;
    row.rarity = rarity;
    return row;
}

inline UeSourceEquipment weapon_row(std::int32_t equip, EnWeaponEquipType type,
                                    bool double_wield = false,
                                    std::vector<EnRoleCareerType> careers = {}) {
    UeSourceEquipment row;
    row.equip_id = equip;
    EquipmentWeaponConfig w;
    w.is_weapon = true;
    w.weapon_equip_type = type;
    w.can_equip_double = double_wield;
    w.career_restrict = std::move(careers);
    row.weapon_configs.push_back(w);
    return row;
}

inline UeSourceEquipment gear_row(std::int32_t equip, std::vector<EnItemWearingPart> slots,
                                  std::vector<EnRoleCareerType> careers = {}) {
    UeSourceEquipment row;
    row.equip_id = equip;
    EquipmentGearConfig g;
    g.is_gear = true;
    g.available_equip_slot = std::move(slots);
    g.career_restrict = std::move(careers);
    row.gear_configs.push_back(g);
    return row;
}

inline ExcelItemType price_row(std::int32_t id, std::int32_t price) {
    ExcelItemType row;
    row.type_id = id;
    row.system_repurchase_price = price;
    return row;
}

// Item ids of the standard set.
inline constexpr std::int32_t kSword = 1001;      // 1 x 3, right hand, can be doubled
inline constexpr std::int32_t kShield = 1002;     // 2 x 2, left hand
inline constexpr std::int32_t kGreatsword = 1003; // 2 x 4, both hands
inline constexpr std::int32_t kHelmet = 1004;     // 2 x 2, helmet
inline constexpr std::int32_t kPotion = 1005;     // 1 x 1, stacks to 10
inline constexpr std::int32_t kCoins = 100069;    // 1 x 1, stacks to 9999
inline constexpr std::int32_t kBox = 1006;        // 2 x 3, no slot
inline constexpr std::int32_t kHeirloom = 1007;   // 1 x 1 heirloom

inline ConfigTables standard_tables() {
    using W = EnWeaponEquipType;
    ConfigTables c;
    c.uesource_item_type = {item_row(kSword, 1, 3, 1, R::EN_ITEM_RARITY_EPIC, 1),
                            item_row(kShield, 2, 2, 1, R::EN_ITEM_RARITY_NORMAL, 2),
                            item_row(kGreatsword, 2, 4, 1, R::EN_ITEM_RARITY_NORMAL, 3),
                            item_row(kHelmet, 2, 2, 1, R::EN_ITEM_RARITY_NORMAL, 4),
                            item_row(kPotion, 1, 1, 10),
                            item_row(kCoins, 1, 1, 9999),
                            item_row(kBox, 2, 3),
                            item_row(kHeirloom)};
    // The ids 1 to 4 have to agree with the last argument of the sword, shield, greatsword and
    // helmet rows above. Only the helmet is limited to a career.
    c.ue_source_equipment = {weapon_row(1, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, true),
                             weapon_row(2, W::EN_WEAPON_EQUIP_TYPE_ONLYLEFT),
                             weapon_row(3, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND),
                             gear_row(4, {P::EN_ITEM_WEARING_PART_TYPE_HELMET},
                                      {EnRoleCareerType::EN_ROLE_CAREER_FIGHTER})};
    // The box has a negative price, and items not listed here have no price row at all.
    c.excel_item_type = {price_row(kSword, 40), price_row(kPotion, 3), price_row(kBox, -5)};
    ExcelGearHeirloomGuide heir;
    heir.type_id = kHeirloom;
    c.excel_gear_heirloom_guide = {heir};
    return c;
}

// A failed build is recorded as a test failure without stopping the test. The caller then gets
// empty tables, so the pointer can still be followed.
inline std::shared_ptr<const GameTables> build(ConfigTables c) {
    auto g = game_data_build(std::move(c));
    EXPECT_TRUE(g) << (g ? "" : g.error().chain());
    return g ? *g : std::make_shared<const GameTables>();
}

// The rarity is not looked up: an instance of the epic sword is normal unless the caller passes a
// rarity. The count is not held to the stack limit either.
inline ItemInstance inst(std::uint32_t uid, std::int32_t id, std::uint16_t count = 1,
                         EnItemRarity rarity = R::EN_ITEM_RARITY_NORMAL) {
    return ItemInstance{uid, Item{id, rarity, {}}, count};
}

}  // namespace gs_sim::item_test
