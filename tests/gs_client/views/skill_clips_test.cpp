/*
 * Pins down the clip tables and the functions that search them. The first test fixes the table
 * sizes and a few row positions; later lookups compare addresses with rows by index, so moving a
 * row breaks them even when the lookup itself still works. The timing tests turn ticks or played
 * seconds into a position in the clip.
 */
#include "gs_client/views/skill_clips.hpp"

#include <gtest/gtest.h>

namespace gs_client {
namespace {

TEST(SkillClips, TablesHaveTheirRowsInOrder) {
    // A failed size check ends the test at once, which keeps the fixed indexes below inside the
    // table.
    ASSERT_EQ(fp_clip_sets().size(), 14u);
    EXPECT_EQ(fp_clip_sets().front().name, "Sword");
    EXPECT_EQ(fp_clip_sets().back().name, "Unarmed");
    EXPECT_EQ(fp_clip_sets()[1].idle,
              "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/Sword_Shield/"
              "A_Sword_Shield_Idle_1st.glb");
    EXPECT_EQ(fp_clip_set_panther().idle,
              "animations/Gloomspindle/Content/ZHQ/Character/Shared/Animation/3rd/Classes_DruidPanther/"
              "Leopard/Animation/A_Panther_Idle01.glb");
    ASSERT_EQ(skill_clips().size(), 36u);
    EXPECT_EQ(skill_clips()[31].kind, 31);
}

// A set made for the pair wins, else the main hand's own set is used: Sword with Dagger gives
// Sword. Relic as the main hand finds nothing, even with a Sword beside it.
TEST(SkillClips, SetChoiceByKinds) {
    struct Case {
        const char* main;
        std::optional<std::string_view> off;
        const char* want;  // null: no set
    };
    const Case cases[] = {
        {"Sword", "Shield", "Sword_Shield"}, {"Sword", "Dagger", "Sword"},     {"Sword", std::nullopt, "Sword"},
        {"Mace", "Relic", "Mace_Relic"},     {"Dagger", "Dagger", "Dagger_Dagger"},
        {"Staff", "Relic", "Staff"},         {"Shield", std::nullopt, nullptr}, {"Relic", "Sword", nullptr},
    };
    for (const auto& c : cases) {
        const FpClipSet* s = fp_clip_set_by_kinds(c.main, c.off);
        // Null needs its own branch, because a null want cannot be compared as text.
        if (c.want == nullptr) {
            EXPECT_EQ(s, nullptr) << c.main;
        } else {
            ASSERT_NE(s, nullptr) << c.main;
            EXPECT_EQ(s->name, c.want) << c.main;
        }
    }
}

TEST(SkillClips, MaceAttackThreeIsItsFirstOnHitClip) {
    const FpClipSet* mace = fp_clip_set_named("Mace");
    ASSERT_NE(mace, nullptr);
    // Attack indexes start at 0 and run on into the on-hit clips, so with five attacks 4 is the
    // last index and 5 gives null.
    EXPECT_EQ(mace->attack_count(), 5u);
    ASSERT_NE(mace->attack_path(3), nullptr);
    EXPECT_EQ(*mace->attack_path(3), mace->on_hit[0]);
    EXPECT_EQ(mace->attack_path(5), nullptr);
}

// The numbers passed in are not row positions: cast 1 is row 27. The result must point at the
// table's own row, not at an equal copy.
TEST(SkillClips, Lookups) {
    EXPECT_EQ(skill_clip_cast(0), nullptr);
    EXPECT_EQ(skill_clip_cast(1), &skill_clips()[27]);
    EXPECT_EQ(skill_clip_cancel(26), &skill_clips()[35]);
    EXPECT_EQ(skill_clip_release(12, 2), &skill_clips()[2]);
    EXPECT_EQ(skill_clip_release(14, 2), &skill_clips()[13]);
    EXPECT_EQ(skill_clip_release(5, 1), &skill_clips()[21]);  // no staged row: the release
    EXPECT_EQ(skill_clip_release(13, 0), nullptr);
    EXPECT_EQ(skill_clip_charge(26), &skill_clips()[33]);
    EXPECT_EQ(skill_clip_aim(), &skill_clips()[11]);
    EXPECT_EQ(skill_clip_guide(), &skill_clips()[12]);
    EXPECT_EQ(skill_clip_affix(), &skill_clips()[31]);
    EXPECT_TRUE(skill_clip_is_path(skill_clips()[0].path));
    EXPECT_FALSE(skill_clip_is_path("draw"));
}

TEST(SkillClips, ChargeRowsLoop) {
    EXPECT_NEAR(skill_clip_charge_position(skill_clips()[0], 90), 1.666667f, 1e-4f);
    // This row ends in a loop between 2.66 and 2.67 s, so from 81 to 300 ticks the position stays
    // in that narrow band instead of growing with the charge.
    for (std::uint32_t ticks : {81u, 90u, 120u, 300u}) {
        const float x = skill_clip_charge_position(skill_clips()[33], ticks);
        EXPECT_GE(x, 2.66f - 1e-4f) << ticks;
        EXPECT_LE(x, 2.67f + 1e-4f) << ticks;
    }
}

TEST(SkillClips, RatedSegmentsPlayAtTheirRate) {
    const SkillClip& charge = skill_clips()[27];
    EXPECT_NEAR(charge.segments[0].play_length(), 0.2331f, 1e-3f);
    EXPECT_NEAR(skill_clip_play_length(charge), 4.265f, 2e-3f);
    // Inside the second segment the clip runs 5.625 times its own speed.
    const float t = charge.segments[0].play_length() + 0.1f;
    // 0.1 s into the second segment adds 0.1 * 5.625 = 0.5625 s of clip to the 0.333 s where the
    // first one ended.
    EXPECT_NEAR(skill_clip_play_position(charge, t), 0.333f + 0.5625f, 1e-3f);
    // Past the end the clip stays at its end.
    EXPECT_FLOAT_EQ(skill_clip_play_position(charge, 100.0f), 3.267f);
}

// Idle and walk carry no payload, so the kind alone separates them.
TEST(SkillClips, KeysCompareByPayloadOfTheirKind) {
    EXPECT_EQ(FpClipKey::attack(2), FpClipKey::attack(2));
    EXPECT_FALSE(FpClipKey::attack(2) == FpClipKey::attack(1));
    EXPECT_EQ(FpClipKey::named("draw"), FpClipKey::named("draw"));
    EXPECT_FALSE(FpClipKey::named("draw") == FpClipKey::named("aim"));
    EXPECT_FALSE(FpClipKey::idle() == FpClipKey::walk());
}

}  // namespace
}  // namespace gs_client
