/*
 * Checks how a montage export list becomes play times: duration, hit windows, sound and event
 * cues, segments, and root motion per tick. montage_json_read does the full reading and takes a
 * root motion table, which may be empty; montage_json_has_notify_class and montage_read_timing
 * answer narrower questions on the same kind of document. Times in the file are unscaled and are
 * divided by the montage's RateScale. The last test starts from an ability blueprint, whose cast
 * montage has to be found before its timing can be read.
 */
#include "gs_sim/readers/monster_montage.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;

Json J(std::string_view text) { return Json::parse(text); }

// A montage at rate scale 2 with one notify of each kind the reader records,
// and notify objects for them.
const char* kMontage = R"([
  {"Type": "AnimMontage", "Name": "AM_Bite", "Properties": {
    "SequenceLength": 3.0, "RateScale": 2,
    "Notifies": [
      {"NotifyName": "AGR_Attack_NotifyState", "LinkValue": 1.6, "Duration": 0.2},
      {"NotifyName": "AGR_Attack_NotifyState", "LinkValue": 1.0, "Duration": 0.4},
      {"NotifyName": "AGR_Attack_NotifyState", "LinkValue": 1.0, "Duration": 0.2},
      {"NotifyName": "AN_Zhq_AkEvent_C", "LinkValue": 0.8,
       "Notify": {"ObjectName": "AN_Zhq_AkEvent_C'AM_Bite:Snd_B''"}},
      {"NotifyName": "AN_Zhq_TimedAkEvent_C", "LinkValue": 0.2,
       "NotifyStateClass": {"ObjectName": "X'AM_Bite:Snd_A'"}},
      {"NotifyName": "AN_Zhq_AkEvent_C", "LinkValue": 0.1,
       "Notify": {"ObjectName": "X'AM_Bite:Missing'"}},
      {"NotifyName": "AN_Zhq_GamePlayEvent_C", "LinkValue": 0.4,
       "Notify": {"ObjectName": "X'AM_Bite:Ev'"}},
      {"NotifyName": "AN_Zhq_GameplayTagOperation_C", "LinkValue": 0.6, "Duration": 1.0,
       "NotifyStateClass": {"ObjectName": "X'AM_Bite:Tags'"}},
      {"NotifyName": "AN_Zhq_Akevent", "LinkValue": 0.0},
      {"NotifyName": "AN_Zhq_GameplayTagOperation_C_", "LinkValue": 0.0}
    ],
    "SlotAnimTracks": [{"AnimTrack": {"AnimSegments": [
      {"AnimReference": {"ObjectName": "AnimSequence'Bite_A'"}, "StartPos": 0,
       "AnimStartTime": 0, "AnimEndTime": 1, "AnimPlayRate": 1},
      {"AnimReference": {"ObjectName": "AnimSequence'Bite_B'"}, "StartPos": 1,
       "AnimStartTime": 0, "AnimEndTime": 2, "AnimPlayRate": 1}]}}]}},
  {"Name": "Snd_B", "Properties": {"Event": {"ObjectName": "AkAudioEvent'Play_Bite''"}}},
  {"Name": "Snd_A", "Properties": {"Event": {"ObjectName": "Play_Breath'"}}},
  {"Name": "Ev", "Properties": {"Event Tag": {"TagName": "ZHQ.Event.Bite"}}},
  {"Name": "Tags", "Properties": {"Tags": ["ZHQ.A", 3, "ZHQ.B", "ZHQ.C"]}}
])";

// At rate scale 2 a hit notify at 1.6 lasting 0.2 becomes a window from 0.8 to 0.9. Start and
// duration are halved before they are added, and the expected ends are written as the same float
// sums because EXPECT_EQ allows no rounding difference. The last two notify names differ from
// recorded ones by case or one character and add nothing.
TEST(MonsterMontage, ReadsPlayTimes) {
    auto a = montage_json_read(J(kMontage), RootMotionTable{});
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->name, "AM_Bite");
    EXPECT_EQ(a->duration, 1.5f);
    // Sorted by start; equal starts keep their file order.
    EXPECT_EQ(a->hit_windows, (std::vector<std::pair<float, float>>{
                                  {0.5f, 0.5f + 0.2f}, {0.5f, 0.5f + 0.1f}, {0.8f, 0.8f + 0.1f}}));
    // A notify points to an export by the name after the colon, and that export's Event gives the
    // sound. Snd_A is listed after Snd_B but starts at 0.2 / 2 = 0.1, so the cues are sorted by
    // time. The notify pointing to Missing finds no export and is dropped. Event names lose their
    // quotes with or without a class prefix.
    EXPECT_EQ(a->audio_cues, (std::vector<std::pair<float, std::string>>{{0.1f, "Play_Breath"},
                                                                         {0.4f, "Play_Bite"}}));
    EXPECT_EQ(a->gameplay_events,
              (std::vector<std::pair<float, std::string>>{{0.2f, "ZHQ.Event.Bite"}}));
    // Tags lists four values, but the number among them makes no window. The start is 0.6 / 2 =
    // 0.3 and the duration 1.0 / 2 = 0.5.
    ASSERT_EQ(a->tag_windows.size(), 3u);  // one per text tag, same times
    EXPECT_EQ(a->tag_windows[2], (std::tuple{0.3f, 0.3f + 0.5f, std::string("ZHQ.C")}));
    ASSERT_EQ(a->segments.size(), 2u);
    // The scale brings the start forward, 1 / 2 = 0.5, and speeds up playback, 1 * 2 = 2.
    EXPECT_EQ(a->segments[1].start_pos, 0.5f);
    EXPECT_EQ(a->segments[1].rate, 2.0f);
    EXPECT_TRUE(a->root_motion.empty());  // no table
    EXPECT_EQ(a->damage_rate, 1.0);
}

TEST(MonsterMontage, ErrorTexts) {
    // Three kinds of failure have their own text: a document that is no list, a list without a
    // montage or sequence, and a length that is absent or not a number. The text "1.5" is not
    // converted, and an AnimComposite does not count even though it has a length.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"Type": "AnimMontage"})", "montage JSON is not an export list"},
        {"[]", "no AnimMontage or AnimSequence export"},
        {R"([{"Type": "AnimComposite", "Properties": {"SequenceLength": 1}}])",
         "no AnimMontage or AnimSequence export"},
        {R"([{"Type": "AnimMontage", "Properties": {"SequenceLength": "1.5"}}])", "SequenceLength"},
        {R"([{"Type": "AnimSequence", "Properties": {}}])", "SequenceLength"},
    };
    for (const auto& [text, message] : cases) {
        auto a = montage_json_read(J(text), RootMotionTable{});
        ASSERT_FALSE(a) << text;
        EXPECT_EQ(a.error().message(), message);
    }
}

TEST(MonsterMontage, RateScaleThatIsNotPositiveReadsAsOne) {
    // Dividing by 0 would give no finite duration and by -2 a negative one. These scales, and one
    // that is no number, count as 1 and leave 1.2 unchanged.
    for (std::string_view scale : {"0", "-2", "\"x\""}) {
        const std::string text =
            R"([{"Type": "AnimMontage", "Properties": {"SequenceLength": 1.2, "RateScale": )" +
            std::string(scale) + "}}]";
        auto a = montage_json_read(J(text), RootMotionTable{});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->duration, 1.2f) << scale;
    }
}

TEST(MonsterMontage, SequenceAndRootMotion) {
    auto parsed = parse_root_motion(R"({"Walk": {"t": [0, 1], "f": [0, 30], "s": [0, 3]},
                                         "Bite_A": {"t": [0, 1], "f": [0, 10], "s": [0, 0]}})");
    ASSERT_TRUE(parsed);
    const RootMotionTable& table = *parsed;
    // A bare sequence stands for one segment covering it.
    auto walk = montage_json_read(
        J(R"([{"Type": "AnimSequence", "Name": "Walk", "Properties": {"SequenceLength": 0.1}}])"),
        table);
    ASSERT_TRUE(walk);
    ASSERT_EQ(walk->segments.size(), 1u);
    EXPECT_EQ(walk->segments[0], (AnimSegment{"Walk", 0.0f, 0.0f, 0.1f, 1.0f}));
    ASSERT_EQ(walk->root_motion.size(), 3u);  // ceil(0.1 / (1/30))
    // The Walk curves rise by 30 and 3 over one second, so a tick of 1/30 s moves 30 / 30 = 1 and
    // 3 / 30 = 0.1.
    EXPECT_NEAR(walk->root_motion[0].first, 1.0f, 1e-4);
    EXPECT_NEAR(walk->root_motion[0].second, 0.1f, 1e-5);
    EXPECT_NEAR(walk->root_motion[2].first, 1.0f, 1e-4);

    // Two segments back to back: the tick straddling the boundary moves nothing.
    auto bite = montage_json_read(J(kMontage), table);
    ASSERT_TRUE(bite);
    // The scaled duration of 1.5 s holds 45 ticks of 1/30 s.
    ASSERT_EQ(bite->root_motion.size(), 45u);
    EXPECT_NEAR(bite->root_motion[0].first, 2.0f * kTickSecondsF32 * 10.0f, 1e-3);
    // Tick 14 runs from 14/30 s to 15/30 s and so ends at 0.5 s, where the second segment starts.
    // Its two ends lie in different animations, and the difference between their positions would
    // be no real movement.
    EXPECT_EQ(bite->root_motion[14], (std::pair{0.0f, 0.0f}));
}

TEST(MonsterMontage, NotifyClassUsesTheNotifyObjectsName) {
    const Json doc = J(R"([
      {"Type": "AnimMontage", "Properties": {"RateScale": 2, "Notifies": [
        {"NotifyName": "DoMonsterQuickside", "LinkValue": 0.2, "Notify": {"ObjectName": "X'M:Plain'"}},
        {"LinkValue": 0.6, "NotifyStateClass": {"ObjectName": "X'M:Quick'"}, "Notify": {"ObjectName": "X'M:Plain'"}},
        {"Notify": {"ObjectName": "X'M:Quick'"}}]}},
      {"Name": "Plain", "Properties": {"NotifyName": "Other"}},
      {"Name": "Quick", "Properties": {"NotifyName": "DoMonsterQuickside"}}])");
    // The class is read from the export that a notify points to, not from the notify entry. The
    // first entry bears the wanted name itself but points to Plain, so its 0.1 is not the answer.
    // The second has both links, and NotifyStateClass is taken before Notify; it leads to Quick
    // and gives 0.6 / 2 = 0.3.
    EXPECT_EQ(montage_json_has_notify_class(doc, "DoMonsterQuickside"), 0.3f);
    EXPECT_EQ(montage_json_has_notify_class(doc, "Other"), 0.1f);
    EXPECT_FALSE(montage_json_has_notify_class(doc, "Missing"));
    EXPECT_FALSE(montage_json_has_notify_class(J("{}"), "Other"));
    // One rounding: 0.001 / 0.52 in double precision, then to a float (a scale
    // rounded to a float first gives 0.00192307704).
    const Json odd = J(R"([
      {"Type": "AnimMontage", "Properties": {"RateScale": 0.52, "Notifies": [
        {"LinkValue": 0.001, "Notify": {"ObjectName": "X'M:Plain'"}}]}},
      {"Name": "Plain", "Properties": {"NotifyName": "Other"}}])");
    EXPECT_EQ(montage_json_has_notify_class(odd, "Other"), static_cast<float>(0.001 / 0.52));
    EXPECT_FALSE(montage_json_has_notify_class(
        J(R"([{"Type": "AnimSequence", "Properties": {"Notifies": []}}])"), "Other"));

    // The same test under a key of an ability's defaults.
    const Json props =
        J(R"({"Notify": "DoMonsterQuickside", "NotifyTouch": "Nope", "NotifyEnter": 3})");
    // The text under the key is the notify class to look for. A class the montage lacks, a value
    // that is no text and a missing key all give no result.
    EXPECT_TRUE(text_key_montage_has_notify_class(props, doc, "Notify"));
    EXPECT_FALSE(text_key_montage_has_notify_class(props, doc, "NotifyTouch"));
    EXPECT_FALSE(text_key_montage_has_notify_class(props, doc, "NotifyEnter"));
    EXPECT_FALSE(text_key_montage_has_notify_class(props, doc, "Absent"));
}

TEST(MontageTimingRecord, CastMontageAndTiming) {
    FixtureRoot f;
    const std::string spawn = "/Game/ZHQ/Character/Monster/M_Dragon/Ability/GA_Spawn.GA_Spawn_C";
    auto doc = blueprint_read_cast_montage(f.root, spawn);
    ASSERT_TRUE(doc);
    auto timing = montage_read_timing(*doc);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->length, 3.0f);
    EXPECT_EQ(timing->cues, (std::vector<std::pair<float, std::string>>{{0.2f, "Play_Wings"},
                                                                        {1.0f, "Play_Roar"}}));
    ASSERT_EQ(timing->segments.size(), 1u);
    EXPECT_EQ(timing->segments[0].anim, "Dragon_Spawn");

    // No "CastMontageSet", a montage file that is missing, or no blueprint file.
    const std::string_view none[] = {
        "/Game/ZHQ/Character/Monster/M_Dragon/AI/AIC_DragonBase",
        "/Game/ZHQ/Character/Monster/M_Thief/Ability/GA_NoMontage",
        "/Game/ZHQ/Character/Monster/M_Dragon/Ability/Missing",
    };
    for (auto path : none) EXPECT_FALSE(blueprint_read_cast_montage(f.root, path)) << path;

    // A bare sequence reads, but has no montage segments; a broken file has no timing.
    auto seq = montage_read_timing(
        J(R"([{"Type": "AnimSequence", "Name": "S", "Properties": {"SequenceLength": 2}}])"));
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->length, 2.0f);
    // montage_json_read makes one covering segment for a bare sequence, but this reader leaves the
    // list empty, so a caller can't count on a first segment being there.
    EXPECT_TRUE(seq->segments.empty());
    EXPECT_FALSE(montage_read_timing(J("[]")));
}

}  // namespace
}  // namespace gs_sim
