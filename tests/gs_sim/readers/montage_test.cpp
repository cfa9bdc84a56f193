/*
 * Loads montages from the fixture's JSON and checks the calculations made on the resulting
 * records. Loading takes a package path or a quoted reference, and its failures have fixed texts.
 * The queries then pick notifies and sections by name, and the rate segments convert between time
 * played and position in the montage. The join and dragon tests build their records by hand: one
 * appends a release to a charge, the other turns an attack state into the montage shown and the
 * time within it.
 */
#include "gs_sim/readers/montage.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;

TEST(MontageLoad, ReadsTheFixtureMontage) {
    FixtureRoot f;
    auto m = montage_json_load_by_path(f.root, "/Game/Anim/AM_Swing");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->length, 1.5f);
    // The size checks are ASSERTs because the lines after them index into the vectors.
    ASSERT_EQ(m->sections.size(), 3u);
    EXPECT_EQ(m->sections[2], (MontageSection{"", 0.0f}));  // a non-text name reads as empty
    ASSERT_EQ(m->slots.size(), 2u);
    EXPECT_EQ(m->slots[0], (MontageSlot{"Swing_A", 1.0f}));
    EXPECT_EQ(m->slots[1], (MontageSlot{"Swing_B", 0.5f}));
    // Segments carry the montage's rate scale.
    ASSERT_EQ(m->segments.size(), 2u);
    EXPECT_EQ(m->segments[0].anim, "Swing_A");
    // A segment with an empty animation name keeps its place in the list, along with its start and
    // rate.
    EXPECT_EQ(m->segments[1].anim, "");
    EXPECT_EQ(m->segments[1].start_pos, 1.0f);
    EXPECT_EQ(m->segments[1].rate, 1.0f);
    // The play-rate notify's class name, with its trailing quotes dropped, names its properties.
    EXPECT_EQ(m->rate_segments, (std::vector<RateSegment>{{0.5f, 1.0f, 2.0f}}));
    // Despite their names, these two give the time of the match, not a yes or no.
    EXPECT_EQ(montage_has_notify(*m, "UseItem"), 0.4f);
    EXPECT_EQ(montage_has_section(*m, "Recover"), 0.9f);
    EXPECT_FALSE(montage_has_section(*m, "Nope"));
}

TEST(MontageLoad, ErrorTexts) {
    FixtureRoot f;
    // Whole messages are compared. The failure to find a file quotes the path, while the later
    // ones name the part that could not be read.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/Game/Anim/AM_Missing", "/Game/Anim/AM_Missing not decoded"},
        {"/Game/Anim/AM_NoMontage", "no AnimMontage"},
        {"/Game/Anim/AM_TextLength", "SequenceLength"},
        {"/Game/Anim/AM_Object", "montage JSON"},
    };
    for (const auto& [path, message] : cases) {
        auto m = montage_json_load_by_path(f.root, path);
        ASSERT_FALSE(m) << path;
        EXPECT_EQ(m.error().message(), message);
    }
    EXPECT_EQ(montage_json_load_by_path(f.root, "/Game/Anim/AM_LooseOnly")->length, 0.75f);
    // The reference wraps the package path in a class name and quotes and adds an object name
    // after the dot. A failed load behind it comes out as a failure here as well.
    EXPECT_TRUE(montage_load_by_reference(f.root, "AnimMontage'/Game/Anim/AM_Swing.AM_Swing'"));
    EXPECT_FALSE(montage_load_by_reference(f.root, "AnimMontage'/Game/Anim/AM_NoMontage.X'"));
}

TEST(MontageQueries, EarliestNotifyByTotalOrder) {
    FixtureRoot f;
    auto m = *montage_json_load_by_path(f.root, "/Game/Anim/AM_Swing");
    EXPECT_EQ(montage_tag_notify_window(m, "ZHQ.Hit"), (std::pair{0.2f, 0.3f}));
    EXPECT_EQ(montage_tag_notify_window(m, "ZHQ.Other"), (std::pair{0.4f, 0.6f}));
    EXPECT_FALSE(montage_tag_notify_window(m, "ZHQ.None"));
    auto visible = montage_first_weapon_visible_time(m);
    ASSERT_TRUE(visible);
    // As floats, -0 and 0 compare equal, so a plain comparison could not tell which was found. The
    // sign bit can.
    EXPECT_TRUE(std::signbit(*visible));  // -0 sorts before 0.3
    auto first = montage_first_notify_named(m, "ZhqGameplayTag");
    ASSERT_TRUE(first);
    EXPECT_EQ(std::get<0>(*first), 0.2f);
}

TEST(MontageRates, PlayTimeAndPositionAreInverse) {
    // A rate segment is start, end and rate: from 0.5 to 1.0 this montage plays at double speed.
    const std::vector<RateSegment> fast{{0.5f, 1.0f, 2.0f}};
    struct Case {
        std::vector<RateSegment> segs;
        float position, play;
    };
    // Position 1.0 is reached after 0.5 s at normal speed and 0.5 / 2 = 0.25 s at double speed, so
    // 0.75 s. Without segments, time and position are the same.
    const Case cases[] = {
        {fast, 1.0f, 0.75f},
        {fast, 0.25f, 0.25f},
        {{}, 0.8f, 0.8f},
    };
    // Each case runs in both directions, so the two functions cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(montage_play_time_of(c.segs, c.position), c.play);
        EXPECT_FLOAT_EQ(montage_time_after_play(c.segs, c.play), c.position);
    }
    // After 0.75 s the position is 1.0, and the remaining 0.25 s runs at normal speed to 1.25. At
    // 0.6 s, the last 0.1 s counts double: 0.5 + 0.2 = 0.7.
    EXPECT_FLOAT_EQ(montage_time_after_play(fast, 1.0f), 1.25f);
    EXPECT_FLOAT_EQ(montage_time_after_play(fast, 0.6f), 0.7f);

    // A rate of 0 holds the position at the segment's start for a long time.
    const std::vector<RateSegment> stop{{0.2f, 0.4f, 0.0f}};
    // Crossing 0.2 s of montage takes 200 s, as at a rate of 0.001. Until then the position does
    // not creep: at 100 s it is still 0.2. One second after the crossing it is 0.4 + 1.0.
    EXPECT_FLOAT_EQ(montage_play_time_of(stop, 0.4f), 200.2f);
    EXPECT_FLOAT_EQ(montage_time_after_play(stop, 100.0f), 0.2f);
    EXPECT_FLOAT_EQ(montage_time_after_play(stop, 201.2f), 1.4f);

    // Unsorted segments are sorted by start before walking.
    const std::vector<RateSegment> two{{1.0f, 2.0f, 0.5f}, {0.0f, 0.5f, 2.0f}};
    EXPECT_FLOAT_EQ(montage_time_after_play(two, 0.25f), 0.5f);
    // The first 0.5 takes 0.25 s, the gap up to 1.0 another 0.5 s at normal speed, and the
    // half-speed segment 2 s, which ends at position 2.0.
    EXPECT_FLOAT_EQ(montage_time_after_play(two, 0.75f + 2.0f), 2.0f);
}

TEST(MontageJoin, ShiftsTheReleaseByTheChargeLength) {
    MontageRecord charge;
    charge.length = 1.5f;
    charge.sections = {{"Loop", 0.5f}};
    charge.rate_segments = {{0.0f, 1.0f, 2.0f}};
    MontageRecord release;
    release.length = 0.8f;
    release.sections = {{"ChargeStart", 0.0f}, {"Hit", 0.3f}, {"ChargeStartX", 0.1f}};
    release.notifies = {MontageNotify{"Swing", 0.2f, 0.1f, nullptr}};
    release.rate_segments = {{0.1f, 0.2f, 0.5f}};
    release.segments = {AnimSegment{"Rel", 0.0f, 0, 1, 1}};
    // The release's times move by the charge's length of 1.5. "ChargeStart" becomes
    // "ChargeRelease", but "ChargeStartX" keeps its name because the match is on the whole name.
    // Sections stay in input order, so 1.8 comes before 1.6.
    const auto j = montage_join_charge_release(charge, release);
    EXPECT_EQ(j.sections,
              (std::vector<MontageSection>{
                  {"Loop", 0.5f}, {"ChargeRelease", 1.5f}, {"Hit", 1.8f}, {"ChargeStartX", 1.6f}}));
    EXPECT_FLOAT_EQ(j.length, 2.3f);
    EXPECT_FLOAT_EQ(j.notifies.at(0).link_value, 1.7f);
    // The expected times are written as float sums because this comparison is exact, and a literal
    // such as 1.6f could round differently.
    EXPECT_EQ(j.rate_segments.at(1), (RateSegment{0.1f + 1.5f, 0.2f + 1.5f, 0.5f}));
    EXPECT_EQ(j.segments.at(0).start_pos, 1.5f);
}

TEST(DragonAnim, CircleTimeWrapsByEuclideanRule) {
    auto data = std::make_shared<CircleAttacks>();
    data->spawn.length = 4.0f;
    data->circle.length = 2.0f;
    // The first number of a section is its time offset. One is negative on purpose, to reach the
    // wrap below zero.
    data->circle_hits = {CircleSection{0.5f, 1.0f, 0.2f, 1}, CircleSection{-0.5f, 1.0f, 0.2f, 2}};
    data->sprays.resize(1);
    data->sprays[0].montage.length = 3.0f;
    struct Case {
        std::uint8_t variant;
        std::uint32_t ticks, second;
        std::optional<float> time;
        const MontageTiming* shown;
    };
    // For variant 1 the second value counts ticks and the first picks a section, starting from 1.
    // 75 ticks are 2.5 s, plus 0.5 gives 3.0, which wraps at length 2 to 1.0. For k = 2 the time
    // is -0.5, which must become 1.5, where a bare fmod would leave it negative. For variant 3 the
    // second value is the attack index.
    const Case cases[] = {
        {1, 1, 75, std::fmod(75 * kTickSecondsF32 + 0.5f, 2.0f), &data->circle},
        {1, 2, 0, 1.5f, &data->circle},
        {1, 0, 30, 30 * kTickSecondsF32, &data->circle},  // k = 0 has no offset
        {1, 3, 30, 30 * kTickSecondsF32, &data->circle},  // nor has a section past the list
        {0, 3, 0, 3 * kTickSecondsF32, &data->spawn},
        {2, 0, 0, std::nullopt, nullptr},
        {3, 6, 0, 6 * kTickSecondsF32, &data->sprays[0].montage},
        {3, 6, 1, std::nullopt, nullptr},  // an attack index outside the list shows nothing
    };
    for (const auto& c : cases) {
        auto r = dragon_anim_time(DragonAnimState{c.variant, c.ticks, c.second, data});
        // The cast makes the variant print as a number, since std::uint8_t streams as a character.
        ASSERT_EQ(r.has_value(), c.time.has_value()) << int(c.variant);
        if (r) {
            // The result points into the shared attack data, so this compares identity, not equal
            // contents.
            EXPECT_EQ(r->first, c.shown);
            EXPECT_FLOAT_EQ(r->second, *c.time);
        }
    }
    EXPECT_FALSE(dragon_anim_time(DragonAnimState{0, 0, 0, nullptr}));
    // The component carries the same state.
    ShadowDragon dragon;
    dragon.phase = DragonCircle{2, 40};
    dragon.attacks = data;
    EXPECT_EQ(dragon_anim_time(dragon), dragon_anim_time(DragonAnimState{1, 2, 40, data}));
    EXPECT_FALSE(dragon_anim_time(ShadowDragon{}));
}

}  // namespace
}  // namespace gs_sim
