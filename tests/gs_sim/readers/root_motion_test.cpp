/*
 * Checks the readers of root motion tracks and head heights, and the motion sampled from the
 * tracks. The parsers are strict and report a message with its position; the load functions turn
 * such a failure into an empty table and one warning. Sampling interpolates a track at a clip
 * time. The tick deltas build on that: they map each tick to an animation segment and clip time
 * and take the difference between neighbouring ticks. The last test derives the drinking times
 * from a montage's notifies.
 */
#include "gs_sim/readers/root_motion.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::CapturedWarnings;
using testing::FixtureRoot;
using testing::ScratchRoot;

TEST(RootMotionFile, OptionalChannelsAndArrayForm) {
    // "u" and "y" may be left out of the object form, and unknown keys such as "extra" are ignored
    // whatever their type. The array form has no names, so its order is fixed: t, f, s, u, y.
    auto t = parse_root_motion(R"({"Run": {"t": [0, 1], "f": [0, 10], "s": [0, -2], "extra": "x"},
                                   "Jump": [[0], [1], [2], [3], [90]]})");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_TRUE(t->at("Run").u.empty());
    EXPECT_TRUE(t->at("Run").y.empty());
    auto full = root_motion_sample_full(t->at("Run"), 0.5f);
    EXPECT_EQ(full, (std::array<float, 4>{5.0f, 1.0f, 0.0f, 0.0f}));
    // The file gives "y" in degrees and the sample returns radians. With one key at time 0, a
    // sample at 3.0 is clamped to that key.
    EXPECT_FLOAT_EQ(root_motion_sample_full(t->at("Jump"), 3.0f)[3], 90 * 0.017453292f);

    // A channel longer than the key times reads; its extra values are never
    // sampled.
    auto longer = parse_root_motion(R"({"Run": {"t": [0, 1], "f": [0, 10, 99], "s": [0, 2]}})");
    ASSERT_TRUE(longer) << longer.error().text();
    // Time 5 lies past the last key, so the sample is taken at the second key and gives 10, not
    // the surplus 99.
    EXPECT_EQ(root_motion_sample(longer->at("Run"), 5.0f), (std::pair{10.0f, 2.0f}));
}

TEST(RootMotionFile, InvalidFilesEmptyTheTableWithOneWarning) {
    // One bad track costs the whole table, not just itself. A field given twice and text after the
    // closing brace count as bad as well.
    const std::string_view invalid[] = {
        R"({"Run": {"t": [0], "f": [0]}})",  // no "s"
        R"({"Run": {"t": [0], "f": [null], "s": [0]}})",
        R"({"Run": {"t": [0, 1, 2], "f": [0, 1], "s": [0, 1, 2]}})",  // a channel shorter than its
                                                                      // key times
        R"({"Run": {"t": [0, 1], "f": [0, 1], "s": [0, 1], "u": [4]}})",
        R"({"Run": {"t": [0], "f": [0], "s": [0], "t": [1]}})",
        R"({"Run": {"t": [0], "f": [0], "s": [0]}} trailing)",
    };
    for (std::string_view bytes : invalid) {
        ScratchRoot scratch("root_motion");
        scratch.write("recovered/root_motion.json", bytes);
        // The capture has to exist before the load, or the warning would be missed.
        CapturedWarnings warnings;
        EXPECT_TRUE(load_root_motion(scratch.root()).empty()) << bytes;
        ASSERT_EQ(warnings.lines->size(), 1u) << bytes;
        const auto& line = warnings.lines->front().message;
        // The warning must name the file and the line, so that a broken file can be found from the
        // log alone.
        EXPECT_NE(line.find("recovered/root_motion.json"), std::string::npos) << line;
        EXPECT_NE(line.find(" line "), std::string::npos) << line;
    }
}

TEST(RootMotionFile, FailureTexts) {
    // A generic lambda lets both parsers share this helper. A successful read returns "(read)",
    // which equals none of the expected messages, so an input that is wrongly accepted fails the
    // comparison.
    auto failure = [](auto parse, std::string_view bytes) -> std::string {
        auto t = parse(bytes);
        return t ? "(read)" : t.error().message;
    };
    // Too few and too many array elements have different texts. A length mismatch names the
    // channel and both counts, which the reader can give only once "t" and the channel are both
    // known.
    const std::pair<std::string_view, std::string_view> tracks[] = {
        {R"({"Run": {"t": [0], "f": [0]}})", "missing field `s`"},
        {R"({"Run": [[0], [0]]})", "invalid length 2, expected struct RootTrack with 5 elements"},
        {R"({"Run": [[0], [0], [0], [], [], []]})",
         "invalid length 6, expected fewer elements in array"},
        {R"({"Run": {"t": [0, 1, 2], "f": [0, 1], "s": [0, 1, 2]}})",
         "channel `f` has 2 values for 3 key times"},
        {R"({"Run": {"t": [0, 1], "f": [0, 1], "s": [0, 1], "y": [4]}})",
         "channel `y` has 1 values for 2 key times"},
        {R"({"Run": {"t": [0], "f": [null], "s": [0]}})", "invalid type: null, expected f32"},
    };
    for (const auto& [bytes, message] : tracks) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(failure(parse_root_motion, bytes), message);
    }
    // Field names are matched by exact case: "Head" is an unknown key, so "head" is still missing.
    const std::pair<std::string_view, std::string_view> heads[] = {
        {R"({"M_A": {}})", "missing field `head`"},
        {R"({"M_A": {"Head": 1}})", "missing field `head`"},
        {R"({"M_A": []})", "invalid length 0, expected struct Head with 1 elements"},
        {R"({"M_A": [1, 2]})", "invalid length 2, expected fewer elements in array"},
        {R"({"M_A": {"head": null}})", "invalid type: null, expected f32"},
        {R"(["M_A"])", "invalid type: sequence, expected a map"},
    };
    for (const auto& [bytes, message] : heads) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(failure(parse_head_heights, bytes), message);
    }
    // The check of a track points at the track.
    auto e = parse_root_motion("{\"Run\":\n  {\"t\": [0], \"f\": [], \"s\": [0]}}");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().line, 2u);
    EXPECT_EQ(e.error().column, 3u);
    // A head record may also be a one-element array, and the unknown "neck" does no harm.
    auto ok = parse_head_heights(R"({"M_A": [120], "M_B": {"head": 1, "neck": "x"}})");
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(ok->at("M_A").head, 120.0f);
    EXPECT_EQ(ok->at("M_B").head, 1.0f);
}

TEST(HeadHeightFile, StrictHeadValues) {
    // A folder given twice is accepted and the later value wins, unlike a field repeated inside
    // one track, which is an error.
    auto ok = parse_head_heights(R"({"M_Goblin": {"head": 120.5}, "M_Goblin": {"head": 130}})");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->at("M_Goblin").head, 130.0f);
    // A number written as a string is refused, not converted.
    for (std::string_view bytes : {R"({"M_A": {"head": "1"}})", R"({"M_A": {}})"}) {
        ScratchRoot scratch("head_heights");
        scratch.write("recovered/head_heights.json", bytes);
        CapturedWarnings warnings;
        EXPECT_TRUE(load_head_heights(scratch.root()).empty());
        ASSERT_EQ(warnings.lines->size(), 1u);
        EXPECT_NE(warnings.lines->front().message.find("recovered/head_heights.json"),
                  std::string::npos);
    }
}

TEST(RootMotionSample, KeysAndClamping) {
    // The last two key times are neighbouring floats, so the interpolation has to cope with a tiny
    // span. At exactly 1.0 the result must be the second key's 10, not the third key's 20.
    const RootTrack tr{{0.0f, 1.0f, 1.0000001f}, {0.0f, 10.0f, 20.0f}, {0.0f, 1.0f, 2.0f}, {}, {}};
    struct Case {
        float x, f;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}, {5.0f, 20.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(root_motion_sample(tr, c.x).first, c.f) << c.x;
    // A track without keys gives zero motion and must not be indexed.
    EXPECT_EQ(root_motion_sample(RootTrack{}, 1.0f), (std::pair{0.0f, 0.0f}));
}

TEST(RootMotionTicks, DeltasPerTick) {
    // The clips move 30 and 60 units per second, so at 30 ticks a second they give 1 and 2 per
    // tick.
    RootMotionTable table;
    table["Walk"] = RootTrack{{0.0f, 1.0f}, {0.0f, 30.0f}, {0.0f, 0.0f}, {}, {}};
    table["Step"] = RootTrack{{0.0f, 1.0f}, {0.0f, 60.0f}, {0.0f, 0.0f}, {}, {}};
    // Walk from 0.1 s (one second of clip), a gap-free switch to Step at 1.1 s,
    // and a segment with no track at 2.1 s.
    const std::vector<AnimSegment> segs{{"Walk", 0.1f, 0.0f, 1.0f, 1.0f},
                                        {"Step", 1.1f, 0.0f, 1.0f, 1.0f},
                                        {"None", 2.1f, 0.0f, 1.0f, 1.0f}};
    // The range is half open: ticks 0 to 69 give 70 entries, and an equal start and end give none.
    const auto d = root_motion_tick_deltas(segs, table, 0, 70);
    ASSERT_EQ(d.size(), 70u);
    EXPECT_EQ(d[0], (std::pair{0.0f, 0.0f}));   // 0 .. 1/30 s: before the first segment
    EXPECT_EQ(d[2], (std::pair{0.0f, 0.0f}));   // 0.0667 .. 0.1: the next time starts the segment
    EXPECT_NEAR(d[10].first, 1.0f, 1e-4f);      // 30 cm/s over one tick
    // Walk stands at about 29 here and Step begins at 0. Subtracting across the switch would throw
    // the body back by 29, so a tick whose two ends lie in different segments gives zero.
    EXPECT_EQ(d[32], (std::pair{0.0f, 0.0f}));  // the tick that crosses into Step
    EXPECT_NEAR(d[40].first, 2.0f, 1e-4f);
    EXPECT_EQ(d[65], (std::pair{0.0f, 0.0f}));  // no track for this animation
    EXPECT_TRUE(root_motion_tick_deltas(segs, table, 5, 5).empty());
}

TEST(RootMotionTicks, ZeroRateNeverAdvancesAndSpanClamps) {
    RootMotionTable table;
    table["Hold"] = RootTrack{{0.0f, 1.0f}, {0.0f, 30.0f}, {0.0f, 0.0f}, {}, {}};
    // At rate 0 the clip time stays at 0.25, so neighbouring samples are equal and the difference
    // is exactly zero.
    const std::vector<AnimSegment> zero{{"Hold", 0.0f, 0.25f, 0.75f, 0.0f}};
    for (auto [f, s] : root_motion_tick_deltas(zero, table, 0, 20)) EXPECT_EQ(f, 0.0f);
    // Past its span the clip stays at anim_end: the motion stops.
    const std::vector<AnimSegment> shortseg{{"Hold", 0.0f, 0.0f, 0.5f, 1.0f}};
    const auto d = root_motion_tick_deltas(shortseg, table, 0, 30);
    // The half second of clip lasts 15 ticks: tick 5 still moves and tick 20 does not.
    EXPECT_GT(d[5].first, 0.0f);
    EXPECT_EQ(d[20].first, 0.0f);
    // At half rate the same half second of clip lasts a whole second.
    const std::vector<AnimSegment> slow{{"Hold", 0.0f, 0.0f, 0.5f, 0.5f}};
    const auto h = root_motion_tick_deltas(slow, table, 0, 40);
    // Half rate halves the motion per tick to 0.5 and stretches the span to 30 ticks, so tick 20
    // moves and tick 35 is past the end.
    EXPECT_NEAR(h[20].first, 0.5f, 1e-4f);
    EXPECT_EQ(h[35].first, 0.0f);
    // A segment that starts inside its clip samples from there.
    const std::vector<AnimSegment> inside{{"Hold", 0.0f, 0.25f, 0.75f, 1.0f}};
    const auto from_inside = root_motion_sample_named(table, inside, 0.125f);
    ASSERT_TRUE(from_inside);
    // 0.125 s into the segment the clip time is 0.25 + 0.125 = 0.375.
    EXPECT_FLOAT_EQ(from_inside->forward, 30.0f * 0.375f);
    // An endless rate (a broken file) holds the clip at its end, not at NaN.
    const std::vector<AnimSegment> endless{{"Hold", 0.0f, 0.0f, 0.5f, std::numeric_limits<float>::infinity()}};
    const auto at_end = root_motion_sample_named(table, endless, 0.3f);
    ASSERT_TRUE(at_end);
    // The infinite clip time is cut to anim_end, 0.5, which gives 30 * 0.5 = 15.
    EXPECT_EQ(at_end->forward, 15.0f);
}

TEST(DrinkTiming, UseAndEndNotifies) {
    MontageRecord m;
    m.length = 2.0f;
    auto notify = [](std::string_view name, float t) {
        // The notify's own name stays empty: the timing must read "NotifyName" from its
        // properties.
        return MontageNotify{"", t, 0.0f, Json{{"NotifyName", std::string(name)}}};
    };
    m.notifies = {notify("UseItem", 0.8f)};
    // Without an "EndAbility" notify, the montage's length of 2.0 serves as the end.
    EXPECT_EQ(drink_timing_of(m), (DrinkTiming{0.8f, 2.0f}));
    m.notifies = {notify("EndAbility", 0.5f), notify("UseItem", 0.8f), notify("EndAbility", 1.5f)};
    // The earlier "EndAbility" at 0.5 is taken, even though it comes before the use at 0.8.
    EXPECT_EQ(drink_timing_of(m), (DrinkTiming{0.8f, 0.5f}));
    m.notifies = {notify("EndAbility", 0.5f)};
    // The use time has no substitute, so without "UseItem" there is no timing at all.
    EXPECT_FALSE(drink_timing_of(m));
    FixtureRoot f;
    EXPECT_FALSE(load_drink_timing(f.root));  // the fixture has no drinking montage
}

}  // namespace
}  // namespace gs_sim
