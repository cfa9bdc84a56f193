/*
 * Answers questions about inventories and builds item lists from game data. Placement searches go
 * from slot to cell to a single overlap test, which reads item sizes through the caller's size
 * function. The uid helpers scan the stash and carried inventories together, so a new uid is above
 * those of both. Nothing here changes an inventory; results are copies or values.
 */
#include "gs_sim/readers/item_helpers.hpp"

#include <fmt/core.h>

namespace gs_sim {

namespace {
std::pair<int, int> size_of(const ItemSize& size, std::int32_t item) {
    // Without a size function each item counts as one cell.
    if (!size) return {1, 1};
    auto [w, h] = size(item);
    return {w, h};
}
}  // namespace

bool inventory_fits_at(const Inventory& inv, const ItemSize& size, int w, int h, int x, int y,
                       std::optional<std::uint32_t> ignore) {
    // Rejects empty sizes and rectangles that leave the grid, so the overlap test below sees only
    // valid ones.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > inv.cols || y + h > inv.rows) return false;
    for (const auto& e : inv.bag) {
        // Skipping one uid lets an item already in the bag be tested for a new place without
        // colliding with itself.
        if (ignore && e.item.uid == *ignore) continue;
        auto [ew, eh] = size_of(size, e.item.item.item_id);
        // Two rectangles are apart when one ends at or before the other's start on either axis.
        // Touching edges are allowed: a width of 2 at x = 0 is clear of an item at x = 2, but not
        // of one at x = 1 in the same row.
        const bool apart = x + w <= e.x || e.x + ew <= x || y + h <= e.y || e.y + eh <= y;
        if (!apart) return false;
    }
    return true;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_cell(
    const Inventory& inv, const ItemSize& size, int w, int h, int y, int first_col) {
    // Scans one row from left to right. Columns where the item would stick out on the right are
    // refused by the fit test.
    for (int x = first_col; x < inv.cols; ++x) {
        if (inventory_fits_at(inv, size, w, h, x, y)) {
            return std::pair{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_slot(
    const Inventory& inv, const ItemSize& size, int w, int h, int first_row, int end_row) {
    // Row by row, so the topmost free place wins, then the leftmost. end_row is exclusive, and
    // rows past the grid simply find nothing.
    for (int y = first_row; y < end_row; ++y) {
        if (auto cell = inventory_first_fitting_cell(inv, size, w, h, y, 0)) return cell;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> merchant_max_item_uid(const Inventory& stash,
                                                   const Inventory& carried) {
    std::optional<std::uint32_t> best;
    auto see = [&](const ItemInstance& i) {
        if (!best || i.uid > *best) best = i.uid;
    };
    for (const auto* inv : {&stash, &carried}) {
        for (const auto& [slot, item] : inv->worn) see(item);
        for (const auto& e : inv->bag) see(e.item);
    }
    return best;
}

std::uint32_t merchant_bought_item_uid(const Inventory& stash, const Inventory& carried) {
    auto max = merchant_max_item_uid(stash, carried);
    // With no items in either inventory numbering starts at 1; with uids 3 and 7 present the next
    // is 8.
    return max ? *max + 1 : 1;
}

std::optional<std::pair<std::uint32_t, std::int32_t>> throwables_find_bag_item(
    const whorl::World& world, whorl::Entity actor,
    const std::map<std::int32_t, std::uint8_t>& kinds) {
    if (!world.is_alive(actor)) return std::nullopt;
    const auto* inv = world.get<Inventory>(actor);
    if (inv == nullptr) return std::nullopt;
    for (const auto& e : inv->bag) {
        auto it = kinds.find(e.item.item.item_id);
        // Only kind 6 is accepted, and the first match in bag order is returned. Worn items are
        // not searched.
        if (it != kinds.end() && it->second == 6) return std::pair{e.item.uid, e.item.item.item_id};
    }
    return std::nullopt;
}

std::vector<ItemInstance> inventory_all_items(const Inventory& inv) {
    std::vector<ItemInstance> out;
    out.reserve(inv.worn.size() + inv.bag.size());
    // Worn items come first, in the order of their map, then the bag in its own order.
    for (const auto& [slot, item] : inv.worn) out.push_back(item);
    for (const auto& e : inv.bag) out.push_back(e.item);
    return out;
}

whorl::Result<std::vector<RoleStartingItem>> role_default_equipment_lookup(
    std::span<const std::int32_t> config_ids, std::span<const ExcelRoleDefaultEquipment> rows,
    std::int32_t type_id) {
    std::vector<RoleStartingItem> out;
    out.reserve(config_ids.size());
    for (const std::int32_t config_id : config_ids) {
        const ExcelRoleDefaultEquipment* row = role_default_equipment_find(rows, config_id);
        // One missing row fails the whole list, so a caller never gets partial equipment.
        // Otherwise the result follows the order of config_ids, repeats included.
        if (row == nullptr)
            return std::unexpected(whorl::Error(
                fmt::format("class {}: default equipment {} missing", type_id, config_id)));
        out.push_back(RoleStartingItem{row->wear_part, row->item_id, row->count});
    }
    return out;
}

std::unordered_map<std::int32_t, std::vector<std::int64_t>> game_data_copy_row_id_lists(
    std::span<const ExcelLootUeSourceChooseGroup> rows) {
    std::unordered_map<std::int32_t, std::vector<std::int64_t>> out;
    out.reserve(rows.size());
    // When several rows share a source id, the last one replaces the earlier list; the lists are
    // not joined.
    for (const auto& r : rows) out.insert_or_assign(r.ue_loot_source_id, r.loot_ids);
    return out;
}

}  // namespace gs_sim
