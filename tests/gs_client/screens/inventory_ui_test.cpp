#include "gs_client/screens/inventory_ui.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/inventory.hpp"

namespace {

using gs_sim::EnItemWearingPart;

gs_sim::ItemInfo info_with(std::vector<std::int32_t> parts) {
    gs_sim::ItemInfo info;
    for (auto p : parts) info.wear_parts.push_back(EnItemWearingPart::from_number(p));
    return info;
}

TEST(EquipSlotForItem, PrefersTheFirstFreeSlotInWindowOrderElseTheFirstAllowed) {
    struct Case {
        std::vector<std::int32_t> allowed;
        std::vector<std::int32_t> worn;
        std::optional<std::int32_t> want;
    };
    const Case cases[] = {
        {{3, 1}, {}, 1},              // main hand before the second set
        {{3, 1}, {1}, 3},             // the first free one
        {{4, 2, 3, 1}, {1, 2, 3, 4}, 1},  // all taken: the first in order
        {{7}, {5}, 7},
        {{}, {}, std::nullopt},
        {{10, 0}, {}, std::nullopt},  // no slot of the nine
    };
    for (const auto& c : cases) {
        gs_sim::Inventory inv;
        for (auto w : c.worn) inv.worn.emplace(EnItemWearingPart::from_number(w), gs_sim::ItemInstance{});
        const auto got = gs_client::equip_slot_for_item(info_with(c.allowed), inv);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->number(), *c.want);
        }
    }
}

TEST(WornSlots, LabelsAndRarityColours) {
    EXPECT_EQ(gs_client::worn_slot_label(3), "Set 2 main hand");
    EXPECT_EQ(gs_client::worn_slot_label(9), "Hands");
    EXPECT_EQ(gs_client::worn_slot_label(0), "");
    EXPECT_EQ(gs_client::rarity_color(6), glm::vec3(1.0f, 0.6f, 0.15f));
    EXPECT_EQ(gs_client::rarity_color(9), glm::vec3(1.0f));
}

}  // namespace
