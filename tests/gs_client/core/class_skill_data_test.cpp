/*
 * Checks how the Treant's numbers are put together from a curve table row and one named ability of
 * the monster kit. A helper builds kits with or without that ability and its hit windows, and both
 * inputs go in by pointer, so null stands for a missing one. One test checks the values from
 * complete inputs, the other the exact error text for each gap.
 */
#include "gs_client/core/class_skill_data.hpp"

#include <gtest/gtest.h>

using namespace gs_client;

namespace {

gs_sim::MonsterKit treant_kit(bool with_ability, bool with_window) {
    gs_sim::MonsterKit kit;
    kit.name = "Treant";
    gs_sim::KitAbility other;
    // This ability comes first and has a window of its own. A lookup that took the first ability
    // instead of the named one would give hit tick 3 (0.1 s at 30 ticks a second), not 12.
    other.name = "AM_Treant_Attack1";
    other.windows = {{0.1f, 0.2f}};
    kit.abilities.push_back(other);
    if (with_ability) {
        gs_sim::KitAbility attack;
        attack.name = "AM_Treant_Attack2";
        if (with_window) attack.windows = {{0.4f, 0.6f}, {0.9f, 1.0f}};
        attack.cooldown = 1.5f;
        kit.abilities.push_back(attack);
    }
    return kit;
}

TEST(TreantNumbers, ComeFromTheTreantKitAndTheDryadRow) {
    const gs_sim::CurveTable curve = {{"DryadSummoned", {{"SightDistanceBase", 800.0}}}};
    const whorl::Result<gs_sim::MonsterKit> kit = treant_kit(true, true);
    auto numbers = class_skill_treant_numbers(&curve, &kit);
    ASSERT_TRUE(numbers) << numbers.error().chain();
    EXPECT_EQ(numbers->sight_distance, 800.0f);
    EXPECT_EQ(numbers->attack_hit_tick, 12u) << "the first window's start, 0.4 s, in ticks";
    EXPECT_EQ(numbers->attack_value, 1.5f);
}

TEST(TreantNumbers, EachMissingInputSaysWhich) {
    const gs_sim::CurveTable curve = {{"DryadSummoned", {{"SightDistanceBase", 800.0}}}};
    const gs_sim::CurveTable no_row = {{"Dummy", {}}};
    const whorl::Result<gs_sim::MonsterKit> good = treant_kit(true, true);
    const whorl::Result<gs_sim::MonsterKit> failed =
        std::unexpected(whorl::Error("no ability set in M_Treant"));
    const whorl::Result<gs_sim::MonsterKit> no_ability = treant_kit(false, false);
    const whorl::Result<gs_sim::MonsterKit> no_window = treant_kit(true, false);
    const struct {
        const gs_sim::CurveTable* curve;
        const whorl::Result<gs_sim::MonsterKit>* kit;
        const char* error;
    } cases[] = {
        {nullptr, &good, "MonsterAttributeCurve not decoded"},
        {&no_row, &good, "no DryadSummoned row"},
        {&curve, nullptr, "no Treant kit"},
        {&curve, &failed, "no ability set in M_Treant"},
        {&curve, &no_ability, "treant AM_Treant_Attack2"},
        {&curve, &no_window, "treant hit window"},
    };
    for (const auto& c : cases) {
        auto numbers = class_skill_treant_numbers(c.curve, c.kit);
        ASSERT_FALSE(numbers) << c.error;
        // The whole chain is compared, so the failed kit's own message must come through with no
        // context added to it.
        EXPECT_EQ(numbers.error().chain(), c.error);
    }
}

}  // namespace
