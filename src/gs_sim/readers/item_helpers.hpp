#pragma once
// Shared steps of the item, profile and run code: where a new item goes in a
// grid bag, which uid a bought item gets, which bag item the torch command
// takes, the flat list of an inventory's items, a class's default equipment
// rows and the loot-source map.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/config/excel_lookups.hpp"
#include "gs_sim/config/excel_loot.hpp"
#include "gs_sim/config/excel_role.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// An item's size in cells (w, h) from its id; 1 x 1 when unknown.
using ItemSize = std::function<std::pair<std::uint8_t, std::uint8_t>(std::int32_t item)>;

// Whether a w x h item with its corner at (x, y) lies inside the grid and
// overlaps no bag entry but the ignored one.
bool inventory_fits_at(const Inventory& inv, const ItemSize& size, int w, int h, int x, int y,
                       std::optional<std::uint32_t> ignore = std::nullopt);
// Row-major: rows [first_row, end_row), columns left to right.
std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_slot(
    const Inventory& inv, const ItemSize& size, int w, int h, int first_row, int end_row);
// The remaining columns [first_col, cols) of one row.
std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_cell(
    const Inventory& inv, const ItemSize& size, int w, int h, int y, int first_col);

// The largest uid over both inventories (worn first, then the bag), or none.
std::optional<std::uint32_t> merchant_max_item_uid(const Inventory& stash,
                                                   const Inventory& carried);
// The uid a bought item gets: the largest plus one, 1 for an empty profile.
std::uint32_t merchant_bought_item_uid(const Inventory& stash, const Inventory& carried);

// (uid, item id) of the first bag entry whose item has kind 6 in `kinds`.
std::optional<std::pair<std::uint32_t, std::int32_t>> throwables_find_bag_item(
    const whorl::World& world, whorl::Entity actor,
    const std::map<std::int32_t, std::uint8_t>& kinds);

// Worn items in slot order, then the bag in bag order.
std::vector<ItemInstance> inventory_all_items(const Inventory& inv);

// A class's default items: for each config id of its list, in order, the
// wearing place, item and count of the first equipment row with that id. One
// id without a row fails the whole list: "class {type}: default equipment
// {id} missing".
whorl::Result<std::vector<RoleStartingItem>> role_default_equipment_lookup(
    std::span<const std::int32_t> config_ids, std::span<const ExcelRoleDefaultEquipment> rows,
    std::int32_t type_id);

// Loot-source id -> its loot ids; a later row replaces an earlier one.
std::unordered_map<std::int32_t, std::vector<std::int64_t>> game_data_copy_row_id_lists(
    std::span<const ExcelLootUeSourceChooseGroup> rows);

}  // namespace gs_sim
