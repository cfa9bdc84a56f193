/*
 * Builds the shared game tables and carries out the changes made to a character's items, both on a
 * stored inventory and on an actor in the world. In the world a request runs from
 * inventory_command through inventory_with_game_data, which holds on to the tables, to
 * inventory_apply_command; when that succeeds the sheet is rebuilt and an InventoryChanged event
 * is pushed. The slot edits work in place and may refuse halfway, so inventory_profile_edit and
 * inventory_apply_command run them on a copy and keep it on success. Items in the world are told
 * apart by uids drawn from the ItemUids counter.
 */
#include "gs_sim/items/inventory.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/config/excel_gear.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/hooks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/item_helpers.hpp"
#include "whorl/panic.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

using P = EnItemWearingPart;

// The error owns a copy of the text. In inventory_command that error dies before the notice is
// read, which is why fixed_text looks the message up again.
std::unexpected<whorl::Error> refuse(std::string_view text) {
    return std::unexpected(whorl::Error(std::string(text)));
}

bool contains(const std::vector<EnItemWearingPart>& v, const EnItemWearingPart& p) {
    return std::find(v.begin(), v.end(), p) != v.end();
}

// Flattens a source row and the equipment row it names into one record, so that later checks need
// no table search. When the equipment id matches no row, size, stack and type are still filled but
// the wear parts stay empty, and the item can be carried but not worn.
ItemInfo item_info_of(const UESourceItemType& row,
                      const std::unordered_map<std::int32_t, const UeSourceEquipment*>& equipment) {
    ItemInfo info;
    const ItemGridSize size = ue_source_item_grid_size(row);
    info.columns = size.columns;
    info.rows = size.rows;
    info.max_stack = size.stack;
    if (auto it = equipment.find(row.ue_source_equipment_equip_id); it != equipment.end()) {
        const UeSourceEquipment& eq = *it->second;
        for (const auto& w : eq.weapon_configs) {
            if (!w.is_weapon) continue;
            using W = EnWeaponEquipType;
            const bool right = w.weapon_equip_type == W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT;
            if (right) {
                info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON);
            } else if (w.weapon_equip_type == W::EN_WEAPON_EQUIP_TYPE_ONLYLEFT) {
                info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON);
            } else if (w.weapon_equip_type == W::EN_WEAPON_EQUIP_TYPE_BOTHHAND) {
                // A two-handed weapon is listed under the right hand alone and flagged; wear() and
                // inventory_class_switch then keep the left hand of its set empty.
                info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON);
                info.two_handed = true;
            }
            // Only a right-hand weapon gains the other hand this way. An ONLYRIGHT weapon with
            // can_equip_double ends up with four parts: right and left of the first set here, and
            // the same two of the second set further down.
            if (w.can_equip_double && right)
                info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON);
            info.careers.insert(info.careers.end(), w.career_restrict.begin(),
                                w.career_restrict.end());
        }
        for (const auto& gear : eq.gear_configs) {
            if (!gear.is_gear) continue;
            info.wear_parts.insert(info.wear_parts.end(), gear.available_equip_slot.begin(),
                                   gear.available_equip_slot.end());
            info.careers.insert(info.careers.end(), gear.career_restrict.begin(),
                                gear.career_restrict.end());
        }
    }
    // The invalid career is a placeholder and no restriction, so a list that held nothing else
    // becomes empty.
    std::erase(info.careers, EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_INVALID));
    // std::unique drops neighbouring repeats and keeps the order, so two right-hand configs in a
    // row leave one entry. This runs before the second weapon set is derived, which adds at most
    // one entry per hand.
    info.wear_parts.erase(std::unique(info.wear_parts.begin(), info.wear_parts.end()),
                          info.wear_parts.end());
    if (!info.wear_parts.empty()) {
        // A weapon of the first set may be worn in the same hand of the second.
        if (contains(info.wear_parts, P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON))
            info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON);
        if (contains(info.wear_parts, P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON))
            info.wear_parts.push_back(P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON);
    }
    info.item_type = row.item_type;
    return info;
}

// The returned function refers to g without owning it, so it must not outlive the tables; the
// callers here use it up within one call.
ItemSize size_fn(const GameTables& g) {
    return [&g](std::int32_t id) { return inventory_item_size(g, id); };
}

// The right- and left-hand slots of the weapon set a slot belongs to.
std::pair<EnItemWearingPart, EnItemWearingPart> weapon_pair_of(const EnItemWearingPart& slot) {
    if (slot == P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON ||
        slot == P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON) {
        return {P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON,
                P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON};
    }
    // Any slot outside the second set gets this pair, armour slots included. A caller must
    // therefore compare its slot with both results before treating it as a weapon slot.
    return {P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON,
            P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON};
}

// The item is moved out before the erase, which destroys the map entry. An empty slot gives
// nullopt and changes nothing.
std::optional<ItemInstance> take_worn(Inventory& inv, const EnItemWearingPart& slot) {
    auto it = inv.worn.find(slot);
    if (it == inv.worn.end()) return std::nullopt;
    ItemInstance item = std::move(it->second);
    inv.worn.erase(it);
    return item;
}

// The new item leaves the backpack first, so its cells are free for whatever comes off. From that
// point a refusal leaves inv without the item, so inv must be a copy the caller can throw away.
whorl::Result<void> wear(Inventory& inv, const GameTables& g, const EnRoleCareerType& career,
                         const edit::Wear& e) {
    auto entry = inventory_remove_by_uid(inv.bag, e.uid);
    if (!entry) return refuse("no such item in the backpack");
    const ItemInfo* info = game_data_item_info(g, entry->item.item.item_id);
    if (info == nullptr) return refuse("unknown item");
    if (!contains(info->wear_parts, e.slot)) return refuse("item can't be worn in that slot");
    if (!item_fits_career(*info, career)) return refuse("class can't wear this item");
    std::vector<ItemInstance> taken_off;
    if (auto old = take_worn(inv, e.slot)) taken_off.push_back(std::move(*old));
    // Keeps the rule that a two-handed weapon never shares its set. Putting one in the right hand
    // takes off the left item, and putting anything in the left hand takes off a two-handed weapon
    // on the right. For an armour slot neither branch matches.
    const auto [right, left] = weapon_pair_of(e.slot);
    if (e.slot == right && info->two_handed) {
        if (auto l = take_worn(inv, left)) taken_off.push_back(std::move(*l));
    } else if (e.slot == left) {
        if (auto it = inv.worn.find(right); it != inv.worn.end()) {
            const ItemInfo* r = game_data_item_info(g, it->second.item.item_id);
            if (r != nullptr && r->two_handed) taken_off.push_back(*take_worn(inv, right));
        }
    }
    inv.worn.insert_or_assign(e.slot, std::move(entry->item));
    for (ItemInstance& off : taken_off) {
        const auto [w, h] = inventory_item_size(g, off.item.item_id);
        std::optional<std::pair<std::uint8_t, std::uint8_t>> at;
        // The cells just vacated are tried first, so swapping a 1x3 item for another 1x3 works
        // even in a full backpack. A bigger item falls back to the first place that fits. Each
        // item is put in the bag before the next one is placed, so two items taken off can't land
        // on the same cells.
        if (inventory_fits_at(inv, w, h, entry->x, entry->y, g)) {
            at = std::pair{entry->x, entry->y};
        } else {
            at = inventory_first_fitting_slot(inv, w, h, g);
        }
        if (!at) return refuse("no room for the item taken off");
        inv.bag.push_back({std::move(off), at->first, at->second});
    }
    return {};
}

// inventory_add_item returns what it could not place, so a value there means failure. By then the
// item has already left its slot, and the caller must discard this inventory.
whorl::Result<void> take_off(Inventory& inv, const GameTables& g, const EnItemWearingPart& slot) {
    auto item = take_worn(inv, slot);
    if (!item) return refuse("nothing worn there");
    if (inventory_add_item(inv, std::move(*item), g)) return refuse("no room in the backpack");
    return {};
}

// The item is taken out before the test so that it can't collide with itself: a two-wide item
// going from x 3 to x 4 still covers column 4, which would otherwise count as occupied.
whorl::Result<void> move(Inventory& inv, const GameTables& g, const edit::Move& e) {
    auto entry = inventory_remove_by_uid(inv.bag, e.uid);
    if (!entry) return refuse("no such item in the backpack");
    const auto [w, h] = inventory_item_size(g, entry->item.item.item_id);
    if (!inventory_fits_at(inv, w, h, e.x, e.y, g)) return refuse("doesn't fit there");
    entry->x = e.x;
    entry->y = e.y;
    inv.bag.push_back(std::move(*entry));
    return {};
}

// Looks in the backpack first and then among the worn items, and removes the whole stack. The
// heirloom test comes before either erase, so this edit changes nothing when it refuses. In the
// world, Destroy requests go through inventory_take_item instead.
whorl::Result<void> destroy(Inventory& inv, const GameTables& g, std::uint32_t uid) {
    auto bag_it = std::find_if(inv.bag.begin(), inv.bag.end(),
                               [&](const BagEntry& b) { return b.item.uid == uid; });
    auto worn_it = inv.worn.end();
    std::int32_t id = 0;
    if (bag_it != inv.bag.end()) {
        id = bag_it->item.item.item_id;
    } else {
        worn_it = std::find_if(inv.worn.begin(), inv.worn.end(),
                               [&](const auto& w) { return w.second.uid == uid; });
        if (worn_it == inv.worn.end()) return refuse("no such item");
        id = worn_it->second.item.item_id;
    }
    if (game_data_is_heirloom(g, id)) return refuse("heirlooms can't be dropped");
    if (bag_it != inv.bag.end()) {
        inv.bag.erase(bag_it);
    } else {
        inv.worn.erase(worn_it);
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------- game data

whorl::Result<std::shared_ptr<const GameTables>> game_data_build(ConfigTables config) {
    // The config is moved to its final shared place before anything reads it, because the
    // equipment map below holds pointers to its rows. The rolls are built ahead of the loot index,
    // which takes them as input. An error in either step ends the build with no tables.
    auto g = std::make_shared<GameTables>();
    g->config = std::make_shared<const ConfigTables>(std::move(config));
    const ConfigTables& c = *g->config;
    auto rolls = item_rolls_build(c);
    if (!rolls) return std::unexpected(std::move(rolls).error());
    g->rolls = std::make_shared<const ItemRollTables>(std::move(*rolls));

    std::unordered_map<std::int32_t, const UeSourceEquipment*> equipment;
    // A later row replaces an earlier one with the same id, here and in the item info. The
    // pointers serve this build alone, since item_info_of copies the values it needs.
    for (const auto& row : c.ue_source_equipment) equipment.insert_or_assign(row.equip_id, &row);
    for (const auto& row : c.uesource_item_type)
        g->item_info.insert_or_assign(row.type_id, item_info_of(row, equipment));
    for (std::int32_t id : excel_gear_heirloom_ids(c.excel_gear_heirloom_guide)) g->heirlooms.insert(id);

    auto loot = loot_index_build(c, g->rolls);
    if (!loot) return std::unexpected(std::move(loot).error());
    g->loot = std::move(*loot);
    return std::shared_ptr<const GameTables>(std::move(g));
}

// The pointer leads into the tables and lasts as long as they do. Null means an unknown id, and
// callers must test for it.
const ItemInfo* game_data_item_info(const GameTables& g, std::int32_t item) {
    auto it = g.item_info.find(item);
    return it == g.item_info.end() ? nullptr : &it->second;
}

std::int32_t game_data_item_price(const GameTables& g, std::int32_t item) {
    if (!g.config) return 0;
    return excel_item_type_repurchase_price(g.config->excel_item_type, item);
}

bool game_data_is_heirloom(const GameTables& g, std::int32_t item) {
    return g.heirlooms.contains(item);
}

std::optional<EnItemRarity> game_data_item_rarity(const GameTables& g, std::int32_t item) {
    if (!g.rolls) return std::nullopt;
    return g.rolls->rarity_of(item);
}

// An item with a roll template gets random affixes. One without a template but with a known rarity
// comes back without affixes and draws nothing from rng, and any other id is an error.
whorl::Result<Item> game_data_roll_item(const GameTables& g, std::int32_t item, SimRng& rng) {
    if (g.rolls && g.rolls->has_template(item)) return roll_gear_item(*g.rolls, item, rng);
    if (auto r = game_data_item_rarity(g, item)) return Item{item, *r, {}};
    return std::unexpected(whorl::Error(fmt::format("item {} is not in UESourceItemType", item)));
}

// Rolls with a fixed seed and then drops the affixes that are not fixed, so the same id gives the
// same item on every call. item_differs_from_roll compares against this form and depends on that.
whorl::Result<Item> game_data_make_plain_item(const GameTables& g, std::int32_t item) {
    SimRng rng(0);
    auto rolled = game_data_roll_item(g, item, rng);
    if (!rolled) return rolled;
    std::erase_if(rolled->affixes,
                  [](const Affix& a) { return a.source.kind != AffixSource::Kind::Fixed; });
    return rolled;
}

// An item that can't be made again also counts as different, so inventory_class_switch keeps it
// instead of dropping it as replaceable.
bool item_differs_from_roll(const GameTables& g, const Item& item) {
    auto plain = game_data_make_plain_item(g, item.item_id);
    return !plain || !(*plain == item);
}

// ---------------------------------------------------------------- grid

std::pair<std::uint8_t, std::uint8_t> inventory_item_size(const GameTables& g, std::int32_t item) {
    // An unknown item takes one cell, so a bag holding one can still be laid out and searched.
    const ItemInfo* info = game_data_item_info(g, item);
    if (info == nullptr) return {1, 1};
    return {info->columns, info->rows};
}

bool inventory_fits_at(const Inventory& inv, std::uint8_t w, std::uint8_t h, std::uint8_t x,
                       std::uint8_t y, const GameTables& g) {
    return gs_sim::inventory_fits_at(inv, size_fn(g), w, h, x, y);
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_slot(
    const Inventory& inv, std::uint8_t w, std::uint8_t h, const GameTables& g) {
    return gs_sim::inventory_first_fitting_slot(inv, size_fn(g), w, h, 0, inv.rows);
}

// Returns what found no room; nullopt means everything went in. Existing stacks are filled first
// and keep their uids. With a limit of 5, adding 4 to a stack of 3 moves 2, and the other 2 go on
// to the next stack or a free place. An unknown item has a limit of 1 and never joins a stack.
std::optional<ItemInstance> inventory_add_item(Inventory& inv, ItemInstance item,
                                               const GameTables& g) {
    const ItemInfo* info = game_data_item_info(g, item.item.item_id);
    const std::uint16_t m = info != nullptr ? info->max_stack : 1;
    if (m >= 2) {
        for (BagEntry& e : inv.bag) {
            if (e.item.item.item_id != item.item.item_id || e.item.count >= m) continue;
            const std::uint16_t room = static_cast<std::uint16_t>(m - e.item.count);
            const std::uint16_t moved = std::min(room, item.count);
            e.item.count = static_cast<std::uint16_t>(e.item.count + moved);
            // Must be decided before the count goes down. An exact fit counts as used up: 2 items
            // into a room of 2 leave nothing to place.
            const bool used_up = item.count <= room;
            item.count = static_cast<std::uint16_t>(item.count - moved);
            if (used_up) return std::nullopt;
        }
    }
    const auto [w, h] = inventory_item_size(g, item.item.item_id);
    if (auto at = inventory_first_fitting_slot(inv, w, h, g)) {
        inv.bag.push_back({std::move(item), at->first, at->second});
        return std::nullopt;
    }
    return item;
}

// Hands back the whole entry with its x and y, because wear() reuses the vacated corner for an
// item taken off. The order of the other entries stays the same.
std::optional<BagEntry> inventory_remove_by_uid(std::vector<BagEntry>& bag, std::uint32_t uid) {
    auto it = std::find_if(bag.begin(), bag.end(), [&](const BagEntry& e) { return e.item.uid == uid; });
    if (it == bag.end()) return std::nullopt;
    BagEntry out = std::move(*it);
    bag.erase(it);
    return out;
}

std::vector<ItemInstance> inventory_items_iter(const Inventory& inv) {
    return inventory_all_items(inv);
}

// Numbers the worn items first, then the bag, starting one above the counter: with the counter at
// 7, two worn items and one bag entry become 8, 9 and 10, and 10 is returned. Old uids are
// overwritten whatever they were.
std::uint32_t inventory_renumber_uids(Inventory& inv, std::uint32_t& counter) {
    for (auto& [slot, item] : inv.worn) item.uid = ++counter;
    for (BagEntry& e : inv.bag) e.item.uid = ++counter;
    return counter;
}

bool inventory_is_empty(const Inventory& inv) { return inv.bag.empty() && inv.worn.empty(); }

// ---------------------------------------------------------------- edits

whorl::Result<void> inventory_apply_edit(Inventory& inv, const GameTables& g,
                                         const EnRoleCareerType& career, const InventoryEdit& e) {
    // Handles the four slot edits and panics on any other request, so callers must sort those out
    // beforehand. It changes inv in place, and a refusal can leave it half edited.
    if (const auto* w = std::get_if<edit::Wear>(&e)) return wear(inv, g, career, *w);
    if (const auto* t = std::get_if<edit::TakeOff>(&e)) return take_off(inv, g, t->slot);
    if (const auto* m = std::get_if<edit::Move>(&e)) return move(inv, g, *m);
    if (const auto* d = std::get_if<edit::Destroy>(&e)) return destroy(inv, g, d->uid);
    whorl::panic("inventory_apply_edit: a request that is not an edit");
}

whorl::Result<void> inventory_profile_edit(Inventory& inv, const GameTables& g,
                                           const EnRoleCareerType& career, const InventoryEdit& e) {
    // Turns what would be a panic in inventory_apply_edit into an ordinary refusal.
    const bool is_edit = std::holds_alternative<edit::Wear>(e) ||
                         std::holds_alternative<edit::TakeOff>(e) ||
                         std::holds_alternative<edit::Move>(e) ||
                         std::holds_alternative<edit::Destroy>(e);
    if (!is_edit) return refuse("not an edit");
    // The edit works on a copy that replaces the original on success, so a refused edit leaves the
    // stored inventory as it was.
    Inventory copy = inv;
    auto r = inventory_apply_edit(copy, g, career, e);
    if (r) inv = std::move(copy);
    return r;
}

whorl::Result<Inventory> inventory_from_starting_items(
    const GameTables& g, const std::vector<std::pair<EnItemWearingPart, std::int32_t>>& items,
    std::uint32_t& uids) {
    // Starts from an empty backpack of 10 by 5 cells. The items go straight into their slots
    // without a check of slot or class, and a slot named twice keeps the last item. One id that
    // can't be made fails the whole list.
    Inventory inv{10, 5, {}, {}};
    for (const auto& [slot, id] : items) {
        auto item = game_data_make_plain_item(g, id);
        if (!item) return std::unexpected(std::move(item).error());
        inv.worn.insert_or_assign(slot, ItemInstance{++uids, std::move(*item), 1});
    }
    return inv;
}

// ---------------------------------------------------------------- class switch

std::optional<ItemInstance> class_switch_next_kept(std::vector<ItemInstance>& taken_off, const GameTables& g) {
    // Takes items from the front until one differs from its plain form, and drops the plain ones
    // on the way because they can be made again at will. A weapon with a rolled affix is returned;
    // the same weapon with its fixed affixes alone vanishes. The list is used up, so callers loop
    // until nullopt.
    while (!taken_off.empty()) {
        ItemInstance next = std::move(taken_off.front());
        taken_off.erase(taken_off.begin());
        if (item_differs_from_roll(g, next.item)) return next;
    }
    return std::nullopt;
}

// Works on a copy in a fixed order: take off what can't stay, fill the empty slots with the new
// class's gear, clear left hands beside two-handed weapons, store what is worth keeping, then add
// the default bag items. What finds no room goes to leftovers. Newly made items carry uid 0 until
// inventory_renumber_uids gives them real ones, as the SetInventory request does.
ClassSwitch inventory_class_switch(const Inventory& inv, const GameTables& g, const EnRoleCareerType& career,
                                   const std::vector<std::pair<EnItemWearingPart, std::int32_t>>& worn,
                                   const std::vector<std::pair<std::int32_t, std::uint16_t>>& bag) {
    ClassSwitch out{inv, {}};
    Inventory& copy = out.inventory;
    std::vector<ItemInstance> taken_off;
    for (auto it = copy.worn.begin(); it != copy.worn.end();) {
        const auto [right, left] = weapon_pair_of(it->first);
        const bool weapon = it->first == right || it->first == left;
        const ItemInfo* info = game_data_item_info(g, it->second.item.item_id);
        // Weapons come off in every case, even ones the new class could use. Other gear stays if
        // its item is known, may be worn in that slot and fits the career.
        const bool stays =
            !weapon && info != nullptr && contains(info->wear_parts, it->first) && item_fits_career(*info, career);
        if (stays) {
            ++it;
        } else {
            taken_off.push_back(std::move(it->second));
            it = copy.worn.erase(it);
        }
    }
    for (const auto& [slot, id] : worn) {
        // Gear that was kept wins over the default for its slot.
        if (copy.worn.contains(slot)) continue;
        std::optional<ItemInstance> item;
        // An item the character already has is preferred, first among those taken off, then in the
        // backpack, so its affixes and uid carry over. A plain one is made when neither has it,
        // and an id that can't be made leaves the slot empty.
        auto off = std::find_if(taken_off.begin(), taken_off.end(),
                                [&](const ItemInstance& i) { return i.item.item_id == id; });
        if (off != taken_off.end()) {
            item = std::move(*off);
            taken_off.erase(off);
        } else if (auto b = std::find_if(copy.bag.begin(), copy.bag.end(),
                                         [&](const BagEntry& e) { return e.item.item.item_id == id; });
                   b != copy.bag.end()) {
            item = std::move(b->item);
            copy.bag.erase(b);
        } else if (auto plain = game_data_make_plain_item(g, id)) {
            item = ItemInstance{0, std::move(*plain), 1};
        }
        if (item) copy.worn.insert_or_assign(slot, std::move(*item));
    }
    // Runs after all slots are filled, since the right and left items may come from different
    // entries of the list. The left item joins taken_off, so the next loop decides whether it is
    // kept.
    for (const auto& [right, left] :
         {std::pair{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON},
          std::pair{P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON}}) {
        auto r = copy.worn.find(right);
        if (r == copy.worn.end()) continue;
        const ItemInfo* info = game_data_item_info(g, r->second.item.item_id);
        if (info == nullptr || !info->two_handed) continue;
        if (auto l = take_worn(copy, left)) taken_off.push_back(std::move(*l));
    }
    while (auto kept = class_switch_next_kept(taken_off, g)) {
        const auto [w, h] = inventory_item_size(g, kept->item.item_id);
        if (auto at = inventory_first_fitting_slot(copy, w, h, g)) {
            copy.bag.push_back({std::move(*kept), at->first, at->second});
        } else {
            out.leftovers.push_back(std::move(*kept));
        }
    }
    // The carried items are gathered anew for each entry, so an id that went in earlier in this
    // loop is not added a second time. Worn items count as carried too; leftovers do not.
    for (const auto& [id, count] : bag) {
        const auto carried = inventory_items_iter(copy);
        if (std::any_of(carried.begin(), carried.end(), [&](const ItemInstance& i) { return i.item.item_id == id; }))
            continue;
        auto plain = game_data_make_plain_item(g, id);
        if (!plain) continue;
        ItemInstance item{0, std::move(*plain), count == 0 ? std::uint16_t{1} : count};
        if (auto rest = inventory_add_item(copy, std::move(item), g)) out.leftovers.push_back(std::move(*rest));
    }
    return out;
}

// ---------------------------------------------------------------- in the world

namespace {

// The fixed texts of every refusal, so that a notice outlives the message.
std::string_view fixed_text(std::string_view message) {
    static constexpr std::string_view kTexts[] = {
        "unknown starting item", "item can't be rolled", "actor has no inventory",
        "no room in the backpack", "no such item", "no such item in the backpack",
        "heirlooms can't be dropped", "unknown item", "item can't be worn in that slot",
        "class can't wear this item", "no room for the item taken off", "nothing worn there",
        "doesn't fit there", "not an edit", "no game data loaded"};
    for (std::string_view t : kTexts) {
        // Returns the literal and not the argument, whose text may soon be gone. A new refusal has
        // to be listed above, or the player is shown the plain "refused".
        if (t == message) return t;
    }
    return "refused";
}

EnRoleCareerType wearer_class(const whorl::World& world, whorl::Entity actor) {
    const CharacterSheet* sheet = world.get<CharacterSheet>(actor);
    return sheet != nullptr ? sheet->career : EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_INVALID);
}

// Takes the result of a roll directly and replaces its error with the given fixed text. The uid is
// drawn before the inventory is looked up, so a refusal can leave a gap in the numbers, which does
// no harm as uids need only differ.
whorl::Result<void> give(whorl::World& world, whorl::Entity actor, const GameTables& g,
                         whorl::Result<Item> item, std::string_view failure, std::uint16_t count) {
    if (!item) return refuse(failure);
    ItemInstance inst{++world.resource_mut<ItemUids>().last, std::move(*item), count};
    Inventory* inv = world.get_mut<Inventory>(actor);
    if (inv == nullptr) return refuse("actor has no inventory");
    if (inventory_add_item(*inv, std::move(inst), g)) return refuse("no room in the backpack");
    return {};
}

}  // namespace

// Recomputes the combat numbers, health and worn attributes from the sheet and the worn gear. It
// must follow any change to worn items, or the actor keeps fighting with the old values. An actor
// without a sheet or an inventory is left alone.
void inventory_rebuild_sheet(whorl::World& world, whorl::Entity actor) {
    const CharacterSheet* sheet = world.get<CharacterSheet>(actor);
    const Inventory* inv = world.get<Inventory>(actor);
    if (sheet == nullptr || inv == nullptr) return;
    auto [totals, guard] = item_hooks(world).gear_worn_attributes(*sheet, *inv);
    AttackStats attack = attr_map_read_affix_attack(totals);
    const DefendStats defend = attr_map_read_affix_defend(totals);
    const auto [health_share, attack_share, critical_share] =
        item_hooks(world).gear_kill_growth_shares(world, actor);
    // The kill-growth shares are added to the attack block and not to totals, so the
    // WornAttributes stored below hold the gear's own numbers.
    attack.attack_boost_rate += attack_share;
    attack.critical_rate += critical_share;
    auto get = [&](std::string_view key) {
        auto it = totals.find(key);
        return it == totals.end() ? 0.0 : it->second;
    };
    // The percent and the health share add up before they multiply the base, and the extra is
    // added unscaled: base 100, percent 0.1, share 0.05 and extra 20 give 100 * 1.15 + 20 = 135.
    const double max =
        get("affix_defend_max_health_base") *
            (1.0 + get("affix_defend_max_health_percent") + health_share) +
        get("affix_defend_max_health_extra");
    // An actor without Health starts full. Otherwise the current value is capped but never raised:
    // 80 stays 80 when the maximum grows to 135 and becomes 60 when it falls to 60. A maximum that
    // is not a number leaves the current value untouched.
    double current = max;
    if (const Health* h = world.get<Health>(actor)) {
        current = std::isnan(max) ? h->current : std::min(h->current, max);
    }
    world.insert(actor, Combatant{defence_block_of(defend), attack_block_of(attack), guard});
    world.insert(actor, Health{current, max});
    // Gives totals away, so this must come after the last use of get, which reads from it.
    world.insert(actor, WornAttributes{std::move(totals)});
    // Added when missing and never replaced, so changing gear does not reset a melee state in
    // progress.
    if (world.get<Melee>(actor) == nullptr) world.insert(actor, Melee{});
}

// Takes a whole item or part of a stack out of the bag or the worn slots and hands it to the
// caller, who then owns it. No count means all of it. The uid for a split is drawn up front and
// goes unused when the whole item leaves.
whorl::Result<ItemInstance> inventory_take_item(whorl::World& world, whorl::Entity actor,
                                                const GameTables& g, std::uint32_t uid,
                                                std::optional<std::uint16_t> count) {
    const std::uint32_t split_uid = ++world.resource_mut<ItemUids>().last;
    Inventory* inv = world.get_mut<Inventory>(actor);
    if (inv == nullptr) return refuse("actor has no inventory");
    auto bag_it = std::find_if(inv->bag.begin(), inv->bag.end(),
                               [&](const BagEntry& b) { return b.item.uid == uid; });
    auto worn_it = inv->worn.end();
    const ItemInstance* found = nullptr;
    if (bag_it != inv->bag.end()) {
        found = &bag_it->item;
    } else {
        worn_it = std::find_if(inv->worn.begin(), inv->worn.end(),
                               [&](const auto& w) { return w.second.uid == uid; });
        if (worn_it == inv->worn.end()) return refuse("no such item");
        found = &worn_it->second;
    }
    if (game_data_is_heirloom(g, found->item.item_id)) return refuse("heirlooms can't be dropped");
    // Brings the request into the range from 1 to the stack size. For a stack of 5, a request of 2
    // gives 2, 0 gives 1, and 9 or no count gives 5.
    std::uint16_t n = count.value_or(found->count);
    if (n == 0) n = 1;
    n = std::min<std::uint16_t>(n, std::max<std::uint16_t>(found->count, 1));
    if (n < found->count) {
        // Only a bag stack can be split; asking for part of a worn stack is refused before
        // anything changes.
        if (bag_it == inv->bag.end()) return refuse("no such item in the backpack");
        bag_it->item.count = static_cast<std::uint16_t>(bag_it->item.count - n);
        ItemInstance part = bag_it->item;
        // The remaining stack keeps the old uid and the part gets the new one, so the two never
        // share a number.
        part.uid = split_uid;
        part.count = n;
        return part;
    }
    // Copied before the erase, because found points into the container that is about to lose the
    // entry.
    ItemInstance whole = *found;
    if (bag_it != inv->bag.end()) {
        inv->bag.erase(bag_it);
    } else {
        inv->worn.erase(worn_it);
    }
    return whole;
}

// Requests that replace, give, drop or destroy are handled one by one; whatever is left is treated
// as a slot edit. The sheet and inventory are moved out of e, so a request must not be applied
// twice.
whorl::Result<void> inventory_apply_command(whorl::World& world, whorl::Entity actor,
                                            const GameTables& g, InventoryEdit& e) {
    if (auto* s = std::get_if<edit::StartingItems>(&e)) {
        // The inventory is finished before either component is inserted, so an unknown item leaves
        // the actor's old sheet and inventory in place.
        auto inv = inventory_from_starting_items(g, s->items, world.resource_mut<ItemUids>().last);
        if (!inv) return refuse("unknown starting item");
        world.insert(actor, std::move(s->sheet));
        world.insert(actor, std::move(*inv));
        return {};
    }
    if (auto* s = std::get_if<edit::SetInventory>(&e)) {
        // The uids that come with the request may repeat ones already in use in this world, so the
        // items are numbered afresh before they enter it.
        inventory_renumber_uids(s->inventory, world.resource_mut<ItemUids>().last);
        world.insert(actor, std::move(s->sheet));
        world.insert(actor, std::move(s->inventory));
        return {};
    }
    if (auto* r = std::get_if<edit::GiveRolled>(&e)) {
        // Draws from the world's own generator, so this roll shifts the results of every later
        // draw from it.
        return give(world, actor, g, game_data_roll_item(g, r->item, world.resource_mut<SimRng>()),
                    "item can't be rolled", 1);
    }
    if (auto* r = std::get_if<edit::GiveItem>(&e)) {
        return give(world, actor, g, game_data_make_plain_item(g, r->item), "unknown starting item",
                    r->count == 0 ? std::uint16_t{1} : r->count);
    }
    if (auto* d = std::get_if<edit::Drop>(&e)) {
        auto item = inventory_take_item(world, actor, g, d->uid, d->count);
        if (!item) return std::unexpected(std::move(item).error());
        glm::vec3 at{0.0f};
        if (const auto* p = world.get<whorl::physics::Position>(actor)) at = p->value;
        const float yaw = world.get<Aim>(actor) != nullptr ? world.get<Aim>(actor)->yaw : 0.0f;
        // The item lands 60 units ahead along the yaw, which is in radians, and 90 below the
        // actor's position. From (100, 200, 90) with yaw 0 that is (160, 200, 0). Without a
        // Position the origin is used, and without an Aim the yaw is 0.
        const glm::vec3 point{at.x + 60.0f * std::cos(yaw), at.y + 60.0f * std::sin(yaw), at.z - 90.0f};
        world_items_spawn_ground_items(world, {std::move(*item)}, point);
        return {};
    }
    if (auto* d = std::get_if<edit::Destroy>(&e)) {
        // Destroying is a take whose result is thrown away, so the heirloom rule holds here too.
        // The missing count takes the whole stack.
        auto item = inventory_take_item(world, actor, g, d->uid, std::nullopt);
        if (!item) return std::unexpected(std::move(item).error());
        return {};
    }
    Inventory* inv = world.get_mut<Inventory>(actor);
    if (inv == nullptr) return refuse("actor has no inventory");
    // wear, take_off and move remove the item before they know whether the edit succeeds, so the
    // actor's own inventory is replaced only once the copy has come through.
    Inventory copy = *inv;
    auto r = inventory_apply_edit(copy, g, wearer_class(world, actor), e);
    if (r) *world.get_mut<Inventory>(actor) = std::move(copy);
    return r;
}

whorl::Result<void> inventory_with_game_data(whorl::World& world, whorl::Entity actor,
                                             InventoryEdit& e) {
    // The request holds the tables apart from the world (shared, so nothing
    // is copied), so that it may change the world while it reads them.
    const GameData* data = world.get_resource<GameData>();
    std::shared_ptr<const GameTables> g = data != nullptr ? data->tables : nullptr;
    if (!g) return std::unexpected(whorl::Error("no game data loaded"));
    return inventory_apply_command(world, actor, *g, e);
}

void inventory_command(whorl::World& world, InventoryEdit e) {
    const SimId id = inventory_edit_actor(e);
    auto actor = world.resource<SimIndex>().get(id);
    if (!actor) {
        push_notice(world, "unknown id");
        return;
    }
    if (auto r = inventory_with_game_data(world, *actor, e); !r) {
        push_notice(world, fixed_text(r.error().message()));
        return;
    }
    // The sheet is rebuilt before the event is pushed, so whoever handles InventoryChanged reads
    // numbers that match the new gear. A refused request has already returned and causes neither.
    inventory_rebuild_sheet(world, *actor);
    SimEvent changed;
    changed.kind = SimEventKind::InventoryChanged;
    changed.ids[0] = id;
    sim_events_mut(world).push(changed);
}

std::optional<double> character_sheet_attribute(const whorl::World& world, whorl::Entity entity,
                                                std::string_view key) {
    // Asks whether the entity is alive before reading its sheet, so a stale handle gives nullopt
    // like an actor without one.
    const CharacterSheet* sheet = world.is_alive(entity) ? world.get<CharacterSheet>(entity) : nullptr;
    if (sheet == nullptr) return std::nullopt;
    return attr_map_get(sheet->attributes, key);
}

void inventory_add_item(whorl::World& world, SimId actor, std::uint32_t item, std::uint16_t count) {
    const auto e = world.resource<SimIndex>().get(actor);
    // An unknown or dead actor and a count of 0 end silently, while the failures after this push a
    // notice.
    if (!e || !world.is_alive(*e) || count == 0) return;
    const GameData* data = world.get_resource<GameData>();
    if (data == nullptr || !data->tables) return push_notice(world, "no game data loaded");
    const std::shared_ptr<const GameTables> g = data->tables;
    // Tested before any item is made, so nothing is created that would have no owner.
    if (world.get<Inventory>(*e) == nullptr) return push_notice(world, "actor has no inventory");
    std::vector<ItemInstance> made = world_items_instantiate_loot(
        world, *g, {LootStack{static_cast<std::int32_t>(item), count}});
    if (made.empty()) return push_notice(world, "unknown item");
    // Looked up after the items are made, since that call works on the world as well. Only the
    // backpack changes from here on, so the sheet, which depends on worn gear, is not rebuilt.
    Inventory& inv = *world.get_mut<Inventory>(*e);
    std::vector<ItemInstance> rest;
    for (ItemInstance& one : made) {
        if (auto left = inventory_add_item(inv, std::move(one), *g)) rest.push_back(std::move(*left));
    }
    if (!rest.empty()) {
        // What finds no room is dropped at the actor's feet, not lost.
        push_notice(world, "no room in the backpack");
        const auto* at = world.get<whorl::physics::Position>(*e);
        world_items_spawn_ground_items(world, std::move(rest),
                                       at ? at->value : glm::vec3(0.0f));
    }
    SimEvent changed;
    changed.kind = SimEventKind::InventoryChanged;
    changed.ids[0] = actor;
    sim_events_mut(world).push(changed);
}

}  // namespace gs_sim
