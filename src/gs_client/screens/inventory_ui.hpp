#pragma once
// The inventory window's state and the auto-loot check's switch, and the worn
// slots and rarity colours that the window and the stash screen share.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/config/config_enums.hpp"

namespace gs_sim {
struct ItemInfo;
struct Inventory;
}  // namespace gs_sim

namespace gs_client {

struct AutoLoot {
    bool on = false;
};

struct InventoryOpen {
    bool on = false;
};

// The nine worn slots by wearing-part number, in the order the window lists
// them and `equip_slot_for_item` prefers them: both weapon hands of the first
// set, then head to feet, then the second set.
inline constexpr std::array<std::int32_t, 9> kWornSlotOrder{1, 2, 7, 5, 9, 6, 8, 3, 4};

// "Main hand" ... "Hands" for parts 1-9; empty for any other part.
std::string_view worn_slot_label(std::int32_t part);

// The sRGB colour of an item rarity 1-8; white for any other.
glm::vec3 rarity_color(std::int32_t rarity);

// The slot an item goes to when worn: the first allowed slot in the window's
// order that is free, else the first allowed one (wearing there swaps the worn
// item into the bag); none when the item allows no slot of the nine.
std::optional<gs_sim::EnItemWearingPart> equip_slot_for_item(const gs_sim::ItemInfo& info,
                                                             const gs_sim::Inventory& inventory);

}  // namespace gs_client
