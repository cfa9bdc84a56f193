#pragma once
// The item side of the game data, the grid inventory's operations and the
// inventory edits.
//
// `GameTables` is built once from the configuration tables and never changed;
// the `GameData` resource hands it out by shared handle, so a handler keeps
// the tables while it writes the world:
//
//   auto data = game_data_build(std::move(config));    // on the loader thread
//   world.insert_resource(GameData{std::move(*data)});
//   ...
//   auto tables = world.resource<GameData>().tables;   // in a handler
//   inventory_add_item(inv, item, *tables);
//
// Grid rules: an item of w x h cells at (x, y) covers columns x..x+w-1 and
// rows y..y+h-1; an id without item information is 1 x 1 and never stacks;
// the bag keeps insertion order, which is the order of saving, walking,
// renumbering and searching. Operations either finish or leave the inventory
// as it was, except where a stack was topped up before a rest came back.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/items.hpp"
#include "gs_sim/items/loot.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct ConfigTables;

// What the inventory and the views need of an item id.
struct ItemInfo {
    std::vector<EnItemWearingPart> wear_parts;
    std::vector<EnRoleCareerType> careers;  // empty: every class
    EnItemUeType item_type;
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    std::uint16_t max_stack = 1;
    bool two_handed = false;

    bool operator==(const ItemInfo&) const = default;
};

// Whether a hero of `career` may wear the item (an item without classes fits
// every class).
inline bool item_fits_career(const ItemInfo& info, const EnRoleCareerType& career) {
    return info.careers.empty() || std::find(info.careers.begin(), info.careers.end(), career) != info.careers.end();
}

struct GameTables {
    std::shared_ptr<const ConfigTables> config;
    std::shared_ptr<const ItemRollTables> rolls;
    LootIndex loot;
    std::unordered_map<std::int32_t, ItemInfo> item_info;
    std::unordered_set<std::int32_t> heirlooms;
};

// ---------------------------------------------------------------- game data

whorl::Result<std::shared_ptr<const GameTables>> game_data_build(ConfigTables config);

const ItemInfo* game_data_item_info(const GameTables& g, std::int32_t item);
// The merchant's price of one piece: the first item type row's repurchase
// price, 0 when negative or when no row has the id.
std::int32_t game_data_item_price(const GameTables& g, std::int32_t item);
bool game_data_is_heirloom(const GameTables& g, std::int32_t item);
std::optional<EnItemRarity> game_data_item_rarity(const GameTables& g, std::int32_t item);
// A gear id through the affix roll; any other configured id in its plain
// rarity without affixes; else "item {} is not in UESourceItemType".
whorl::Result<Item> game_data_roll_item(const GameTables& g, std::int32_t item, SimRng& rng);
// The roll from a fresh stream seeded 0 with only the fixed affixes kept:
// the same item on every call.
whorl::Result<Item> game_data_make_plain_item(const GameTables& g, std::int32_t item);
// True when the item is not exactly its own plain form.
bool item_differs_from_roll(const GameTables& g, const Item& item);

// ---------------------------------------------------------------- grid

// (columns, rows) of an item id; 1 x 1 without item information.
std::pair<std::uint8_t, std::uint8_t> inventory_item_size(const GameTables& g, std::int32_t item);
bool inventory_fits_at(const Inventory& inv, std::uint8_t w, std::uint8_t h, std::uint8_t x,
                       std::uint8_t y, const GameTables& g);
// The topmost row with room, and in it the leftmost column.
std::optional<std::pair<std::uint8_t, std::uint8_t>> inventory_first_fitting_slot(
    const Inventory& inv, std::uint8_t w, std::uint8_t h, const GameTables& g);
// Tops up stacks of the same id, then takes the first free place; returns
// the rest that found no room (stacks topped up stay topped up).
std::optional<ItemInstance> inventory_add_item(Inventory& inv, ItemInstance item,
                                               const GameTables& g);
std::optional<BagEntry> inventory_remove_by_uid(std::vector<BagEntry>& bag, std::uint32_t uid);
// Worn items in slot order, then the bag in bag order.
std::vector<ItemInstance> inventory_items_iter(const Inventory& inv);
// Fresh uids counter+1, counter+2, ... (worn first, then the bag); returns
// the counter's new value and stores it.
std::uint32_t inventory_renumber_uids(Inventory& inv, std::uint32_t& counter);
bool inventory_is_empty(const Inventory& inv);

// ---------------------------------------------------------------- edits

// The rules of Wear, TakeOff, Move and Destroy on one inventory. A refusal
// may leave the inventory half edited: callers work on a copy.
whorl::Result<void> inventory_apply_edit(Inventory& inv, const GameTables& g,
                                         const EnRoleCareerType& career, const InventoryEdit& e);
// The same, all or nothing, for an inventory outside the world; refuses
// every other request with "not an edit".
whorl::Result<void> inventory_profile_edit(Inventory& inv, const GameTables& g,
                                           const EnRoleCareerType& career, const InventoryEdit& e);
// A 10 x 5 inventory wearing the plain form of each (slot, id), uids drawn
// from the counter; fails on an id without a plain form.
whorl::Result<Inventory> inventory_from_starting_items(
    const GameTables& g, const std::vector<std::pair<EnItemWearingPart, std::int32_t>>& items,
    std::uint32_t& uids);

// The inventory after a change of class: weapons and gear the class cannot
// wear come off, the class's default gear goes on where a slot is free, its
// default bag items are added unless carried already. Items made here have
// uid 0 (the inventory is renumbered when handed to an actor); what finds no
// room comes back as leftovers, and taken-off items that are only their plain
// form are dropped.
struct ClassSwitch {
    Inventory inventory;
    std::vector<ItemInstance> leftovers;
};
ClassSwitch inventory_class_switch(const Inventory& inv, const GameTables& g, const EnRoleCareerType& career,
                                   const std::vector<std::pair<EnItemWearingPart, std::int32_t>>& worn,
                                   const std::vector<std::pair<std::int32_t, std::uint16_t>>& bag);
// The first taken-off item (from the front) that is not merely its plain
// form; the plain ones passed over are dropped.
std::optional<ItemInstance> class_switch_next_kept(std::vector<ItemInstance>& taken_off, const GameTables& g);

// Takes an item or part of a stack out of the actor's inventory.
whorl::Result<ItemInstance> inventory_take_item(whorl::World& world, whorl::Entity actor,
                                                const GameTables& g, std::uint32_t uid,
                                                std::optional<std::uint16_t> count);
// Runs inventory_apply_command with the game data held apart from the world;
// "no game data loaded" without it.
whorl::Result<void> inventory_with_game_data(whorl::World& world, whorl::Entity actor,
                                             InventoryEdit& e);
// The nine requests on the actor named by the edit.
whorl::Result<void> inventory_apply_command(whorl::World& world, whorl::Entity actor,
                                            const GameTables& g, InventoryEdit& e);
// Recomputes the actor's maximum health and worn attribute totals from its
// sheet and worn gear (the current health only ever drops to the maximum).
void inventory_rebuild_sheet(whorl::World& world, whorl::Entity actor);
// Adds `count` of an item id to the actor's backpack in stacks of its limit;
// refusals are notices, and what finds no room drops at the actor's feet.
void inventory_add_item(whorl::World& world, SimId actor, std::uint32_t item, std::uint16_t count);
// The value under `key` of the actor's character sheet: nothing without a
// sheet, 0 for a key the sheet lacks.
std::optional<double> character_sheet_attribute(const whorl::World& world, whorl::Entity entity,
                                                std::string_view key);
// Runs one edit for its actor: a refusal becomes a notice; an accepted edit
// rebuilds the actor's stats and pushes InventoryChanged.
void inventory_command(whorl::World& world, InventoryEdit e);

}  // namespace gs_sim
