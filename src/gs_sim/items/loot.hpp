#pragma once
// The loot index and the loot roll: what a loot source (a chest, a monster,
// a boss, the goblin thief) drops.
//
// A source that the loot tables give a list of loot ids follows them (a chance
// per loot id, a weighted group, a weighted drop row); any other source falls
// back to the built-in table of its category, found from its blueprint class
// name, and draws gear of weighted rarities. Every draw comes from the stream
// handed in, in a fixed order, so one seed gives one result:
//
//   auto drops = roll_loot_source(tables->loot, source_id, rng);  // drops or a message
//
// The index shares the item roll tables of the game data.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gs_sim/items/items.hpp"

namespace gs_sim {

struct ExcelLootChooseGroupRate;
struct ExcelItemDropItem;

struct LootStack {
    std::int32_t item_id = 0;
    std::uint32_t count = 1;
    bool operator==(const LootStack&) const = default;
};
// A rolled gear item (one piece) or a stack of any other item.
using LootDrop = std::variant<Item, LootStack>;

enum class LootCategory : std::uint8_t {
    NoLoot,
    Plain,
    Chest,
    SpecialChest,
    MimicChest,
    Monster,
    MonsterH,
    Boss,
    BossH,
    LegendWeapon,
    GoblinThief,
};

struct LootIndex {
    std::shared_ptr<const ItemRollTables> rolls;
    std::unordered_map<std::int32_t, std::string> source_names;
    std::unordered_map<std::int32_t, std::vector<std::int64_t>> source_loot_ids;
    std::unordered_map<std::int64_t, const ExcelLootChooseGroupRate*> group_rates;
    std::unordered_map<std::int64_t, std::vector<const ExcelItemDropItem*>> drop_items;
    // Worked out once from the roll tables.
    std::map<std::int32_t, std::vector<std::int32_t>> gear_by_rarity;
};

// The rows the index points at live in `tables`, which must outlive it.
whorl::Result<LootIndex> loot_index_build(const ConfigTables& tables,
                                          std::shared_ptr<const ItemRollTables> rolls);

LootCategory loot_source_class_category(std::string_view name);

whorl::Result<std::vector<LootDrop>> roll_loot_source(const LootIndex& index,
                                                      std::int32_t source, SimRng& rng);

}  // namespace gs_sim
