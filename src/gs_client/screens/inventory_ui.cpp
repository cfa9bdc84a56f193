#include "gs_client/screens/inventory_ui.hpp"

#include <algorithm>

#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"

namespace gs_client {

std::string_view worn_slot_label(std::int32_t part) {
    switch (part) {
        case 1: return "Main hand";
        case 2: return "Off hand";
        case 3: return "Set 2 main hand";
        case 4: return "Set 2 off hand";
        case 5: return "Chest";
        case 6: return "Legs";
        case 7: return "Head";
        case 8: return "Feet";
        case 9: return "Hands";
        default: return {};
    }
}

glm::vec3 rarity_color(std::int32_t rarity) {
    switch (rarity) {
        case 1: return {0.45f, 0.42f, 0.38f};
        case 2: return {0.85f, 0.85f, 0.85f};
        case 3: return {0.35f, 0.8f, 0.3f};
        case 4: return {0.3f, 0.55f, 1.0f};
        case 5: return {0.7f, 0.35f, 0.95f};
        case 6: return {1.0f, 0.6f, 0.15f};
        case 7: return {0.95f, 0.85f, 0.45f};
        case 8: return {1.0f, 0.3f, 0.3f};
        default: return {1.0f, 1.0f, 1.0f};
    }
}

std::optional<gs_sim::EnItemWearingPart> equip_slot_for_item(const gs_sim::ItemInfo& info,
                                                             const gs_sim::Inventory& inventory) {
    std::optional<gs_sim::EnItemWearingPart> first;
    for (const std::int32_t part : kWornSlotOrder) {
        // A raw number matches only the same raw number, so compare numbers.
        const auto it = std::find_if(info.wear_parts.begin(), info.wear_parts.end(),
                                     [&](const gs_sim::EnItemWearingPart& p) { return p.number() == part; });
        if (it == info.wear_parts.end()) continue;
        if (!inventory.worn.contains(*it)) return *it;
        if (!first) first = *it;
    }
    return first;
}

}  // namespace gs_client
