/*
 * Tests the client's audio from its JSON readers up to the sounds spawned in a running app. The
 * reader tests pass text straight in, and the plugin tests compare what is logged while an app is
 * built on a temporary folder. The player tests mostly go through play(), which queues one cue and
 * applies it, and then look at entities, limit groups and log lines. Those that depend on passing
 * time step the rig's frames or hand in a time themselves. The closing test reads the built demo
 * data and is skipped without it.
 */
#include "gs_client/audio/audio.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <thread>

#include "audio_rig.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/core/movement.hpp"

namespace gs_client {
namespace {

using testing::AudioRig;
using testing::LogLines;
using testing::sound_lines;

// Plays one cue now, applying the spawn at once.
std::optional<whorl::Entity> play(AudioRig& rig, std::optional<glm::vec3> at, std::string_view event,
                                  const WordLists& prefer = {}, std::vector<std::uint64_t> ids = {},
                                  bool looped = false) {
    // The cue is only queued here, and the entity it returns exists in the world once the buffer
    // is applied. An empty result means that nothing plays: no media, out of hearing, dropped by a
    // limit, or muted.
    whorl::CommandBuffer cmd(rig.world());
    std::optional<whorl::Entity> e;
    {
        // The inner block ends the SoundPlayer before apply changes the world it was made from.
        auto p = SoundPlayer::of(rig.world(), cmd);
        e = audio_play_cue(p, at, event, prefer, ids, looped);
    }
    cmd.apply(rig.world());
    return e;
}

// ---------------------------------------------------------------- readers

TEST(SoundIndex, KeepsValidMediaAndSkipsMalformedEntries) {
    // Of A's five media two stay: 12.0 is not written as an integer, -3 is negative and id 2 has
    // no source. The event without a name and the one without a media list are left out, while an
    // empty list keeps its event. A repeated name takes the later entry.
    auto read = sound_bank_from_json(R"({"events":[
        {"name":"A","media":[{"id":1,"source":"a"},{"id":12.0,"source":"x"},{"id":-3,"source":"y"},
                             {"id":18446744073709551615,"source":"max"},{"id":2}]},
        {"name":"Empty","media":[]},
        {"name":"NoIds","media":[{"source":"z"}]},
        {"media":[{"id":4,"source":"w"}]},
        {"name":"NoMedia"},
        {"name":"A2","media":[{"id":5,"source":"first"}]},
        {"name":"A2","media":[{"id":6,"source":"later"}]}]})");
    ASSERT_EQ(read.error, std::nullopt);
    const auto& ev = read.bank.events;
    ASSERT_EQ(ev.size(), 4u);
    ASSERT_EQ(ev.at("A").size(), 2u);
    EXPECT_EQ(ev.at("A")[0].id, 1u);
    // The largest 64-bit id must come through exactly; a detour through double would round it, as
    // that holds only 53 bits.
    EXPECT_EQ(ev.at("A")[1].id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_TRUE(ev.at("Empty").empty());
    EXPECT_TRUE(ev.at("NoIds").empty());
    EXPECT_EQ(ev.at("A2").at(0).source, "later");
    EXPECT_EQ(sound_bank_from_json("{not json").error, "key must be a string at line 1 column 2");
    // Text that parses but whose "events" is no array gives an empty bank.
    EXPECT_TRUE(sound_bank_from_json(R"({"events":3})").bank.events.empty());
}

TEST(SoundIndex, FootstepRowsDefaultToStone) {
    // Bad ids are dropped one by one, so Stone keeps 1 and 2. A surface whose value is no list
    // keeps its row with no ids, and an event whose value is no object stays with no surfaces.
    auto t = footstep_table_from_json(R"({
        "Walk":{"surfaces":{"Stone":[1,2,-1,"x"],"Wood":"oops"}},
        "Land":{"surfaces":{"Wood":[3]},"default":"Wood"},
        "Odd":7})");
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_EQ(t.events.at("Walk").fallback, "Stone");
    EXPECT_EQ(t.events.at("Walk").surfaces.at("Stone"), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(t.events.at("Walk").surfaces.at("Wood").empty());
    EXPECT_EQ(t.events.at("Land").fallback, "Wood");
    EXPECT_TRUE(t.events.at("Odd").surfaces.empty());
    EXPECT_EQ(t.events.at("Odd").fallback, "Stone");
    EXPECT_TRUE(footstep_table_from_json("[1]").events.empty());
}

TEST(SoundIndex, LimitKeysAndRules) {
    struct Case {
        std::string_view key;
        std::optional<std::uint64_t> id;
    };
    // The plus sign is optional but needs digits after it. The largest 64-bit value is accepted,
    // and one more is refused rather than wrapped to 0.
    for (const Case& c : {Case{"+42", 42}, Case{"42", 42}, Case{"-5", {}}, Case{"+", {}}, Case{"", {}},
                          Case{"4x", {}}, Case{"18446744073709551615", 18446744073709551615ull},
                          Case{"18446744073709551616", {}}})
        EXPECT_EQ(sound_limit_key(c.key), c.id) << c.key;
    // Oversized numbers wrap: 4294967297 is 2^32 + 1 and gives group 1, and 65537 is 2^16 + 1 and
    // gives max 1. Rule 7 lacks "global" and rule 8 has its max as a string, so both are left out
    // whole.
    auto l = sound_limits_from_json(R"({
        "+42":{"group":4294967297,"max":65537,"kill_newest":true,"global":false},
        "7":{"group":1,"max":2,"kill_newest":false},
        "8":{"group":1,"max":"2","kill_newest":false,"global":true},
        "9":{"group":3,"max":300,"kill_newest":false,"global":true}})");
    ASSERT_EQ(l.rules.size(), 2u);
    EXPECT_EQ(l.rules.at(42).group, 1u);
    EXPECT_EQ(l.rules.at(42).max, 1u);
    EXPECT_TRUE(l.rules.at(42).kill_newest);
    EXPECT_EQ(l.rules.at(9).max, 300u) << "a max over 255 is kept whole";
    // Reading rules opens no group; groups fill as sounds play.
    EXPECT_TRUE(l.playing.empty());
}

TEST(AudioPlugin, AMissingIndexWarnsOnceAndPlaysNothing) {
    // The log must exist before the rig, because the warning is written while the plugin is being
    // added.
    LogLines log;
    AudioRig rig;
    EXPECT_EQ(log.matching("_data/audio/index.json missing (run the S9 audio steps); no sounds").size(), 1u);
    EXPECT_FALSE(play(rig, std::nullopt, "Play_Anything"));
    // The second play of the same event adds no line, while another event gets a line of its own.
    EXPECT_FALSE(play(rig, std::nullopt, "Play_Anything"));
    EXPECT_FALSE(play(rig, std::nullopt, "Play_Other"));
    EXPECT_EQ(log.matching("sound: Play_Anything has no media").size(), 1u);
    EXPECT_EQ(log.matching("sound: Play_Other has no media").size(), 1u);
    // In the second line of this text the comma is at column 13 and the closing brace, where the
    // parser stops, at column 14.
    AudioRig broken(std::map<std::string, std::string>{{"audio/index.json", "{\"events\": [\n  {\"name\": 1,}"}});
    EXPECT_EQ(log.matching("_data/audio/index.json does not parse"),
              std::vector<std::string>{"WARN gs_client::audio: _data/audio/index.json does not parse (trailing comma at "
                                       "line 2 column 14); no sounds"});
}

// An index that is there but no file (a folder, a FIFO) is named with what
// it is, as every data file is, not reported missing.
TEST(AudioPlugin, AnIndexThatIsNoFileSaysWhatItIs) {
    LogLines log;
    // Writing a file below index.json turns index.json itself into a folder.
    AudioRig folder(std::map<std::string, std::string>{{"audio/index.json/inside", ""}});
    EXPECT_EQ(log.matching("_data/audio/index.json: Is a directory; no sounds").size(), 1u);
    EXPECT_FALSE(play(folder, std::nullopt, "Play_Anything"));

    // Built by hand, since the rig writes only regular files and the FIFO has to be there before
    // the plugin is added.
    whorl::App app;
    whorl::audio::AudioPlugin wp;
    wp.output.backend = whorl::audio::AudioBackend::Null;
    app.add_plugins(std::move(wp));
    AudioPlugin p;
    p.root = testing::fresh_folder("index_fifo");
    std::filesystem::create_directories(*p.root / "audio");
    // Opening a FIFO to read normally waits for a writer, so a reader that did not look at the
    // file type first would hang here.
    ASSERT_EQ(::mkfifo((*p.root / "audio/index.json").c_str(), 0644), 0);
    app.add_plugins(std::move(p));
    EXPECT_EQ(log.matching("_data/audio/index.json: not a regular file (a FIFO); no sounds").size(), 1u);
    EXPECT_TRUE(log.matching("_data/audio/index.json missing (run the S9 audio steps); no sounds").empty());
}

TEST(AudioPlugin, KeepsAMuteSwitchInsertedBeforeIt) {
    whorl::App app;
    // The plugin must keep a switch that is already there; putting in its own default would unmute
    // a run that was started muted.
    app.insert_resource(AudioMuted{true});
    whorl::audio::AudioPlugin wp;
    wp.output.backend = whorl::audio::AudioBackend::Null;
    app.add_plugins(std::move(wp));
    AudioPlugin p;
    p.root = testing::fresh_folder("mute");
    app.add_plugins(std::move(p));
    EXPECT_TRUE(app.world().resource<AudioMuted>().on);
    // The seed is fixed, so the draws repeat from run to run.
    EXPECT_EQ(app.world().resource<SoundRng>().rng, gs_sim::sim_rng_new(5262916));
}

// ---------------------------------------------------------------- play

std::map<std::string, std::string> three_media() {
    // The words in each source are what the preferences match: in Step only 1 has both Boots and
    // Stone, NoBoth has just Stone, and NoStone has neither. The last three names test the music
    // prefix from both sides. No sound files are written, only the index.
    return {{"audio/index.json", R"({"events":[{"name":"Step","media":[
        {"id":1,"source":"x/Boots_Stone_01"},{"id":2,"source":"x/Stone_02"},{"id":3,"source":"x/Wood_03"}]},
        {"name":"NoBoth","media":[{"id":2,"source":"x/Stone_02"},{"id":3,"source":"x/Wood_03"}]},
        {"name":"NoStone","media":[{"id":3,"source":"x/Wood_03"},{"id":4,"source":"x/Dirt_04"}]},
        {"name":"Play_Music_Hall","media":[{"id":9,"source":"m"}]},
        {"name":"Play_Music","media":[{"id":9,"source":"m"}]},
        {"name":"Play_Musi","media":[{"id":9,"source":"m"}]}]})"}};
}

TEST(SoundPlayer, PreferenceWordsAndIdsChooseTheMedia) {
    LogLines log;
    AudioRig rig(three_media());
    // Lists are tried in order, and a source must hold all words of a list. Step gives 1 although
    // 2 fits the second list.
    const WordLists boots{{"Boots", "Stone"}, {"Stone"}};
    struct Case {
        std::string_view event;
        std::vector<std::uint64_t> ids;
        std::set<std::string> allowed;
    };
    // When no list fits, any media of the event may play, hence 3 or 4 for NoStone. Given ids come
    // before the words, so 3 wins over boots on stone; an id the event lacks, such as 77, leaves
    // the choice to the words.
    for (const Case& c : {Case{"Step", {}, {"1"}}, Case{"NoBoth", {}, {"2"}}, Case{"NoStone", {}, {"3", "4"}},
                          Case{"Step", {77}, {"1"}}, Case{"Step", {3}, {"3"}}}) {
        std::set<std::string> seen;
        // One play could not show a random choice. The sets are compared exactly, so NoStone has
        // to yield both of its media within the 30 plays.
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(play(rig, std::nullopt, c.event, boots, c.ids));
            auto line = sound_lines(log).back();
            // Three characters skip the arrow and its space, leaving the id up to ".ogg".
            auto at = line.find("-> ") + 3;
            seen.insert(line.substr(at, line.find(".ogg") - at));
        }
        EXPECT_EQ(seen, c.allowed) << c.event;
    }
}

TEST(SoundPlayer, PlacesVolumesAndGroupsItsSounds) {
    AudioRig rig(three_media());
    rig.world().insert_resource(Settings{});
    // Master and group volume multiply: an effect plays at 0.5 * 0.5 = 0.25, while music is
    // untouched by the effects volume and stays at 0.5.
    rig.res<Settings>().master_volume = 0.5f;
    rig.res<Settings>().effects_volume = 0.5f;
    auto a = play(rig, glm::vec3(100, 200, 300), "Step");
    auto m = play(rig, std::nullopt, "Play_Music_Hall", {}, {}, true);
    auto n = play(rig, std::nullopt, "Play_Musi");
    auto bare = play(rig, std::nullopt, "Play_Music");
    ASSERT_TRUE(a && m && n && bare);
    std::map<std::uint32_t, testing::Played> by;
    // Keyed by entity, because the query promises no order.
    for (auto& p : rig.playing()) by[p.entity.index] = p;
    const auto& pa = by.at(a->index);
    EXPECT_TRUE(pa.positional);
    ASSERT_TRUE(pa.at);
    // Centimetres become metres and the simulation's z-up becomes the engine's y-up: (100, 200,
    // 300) turns into (1, 3, 2).
    EXPECT_FLOAT_EQ(pa.at->x, 1.0f);
    EXPECT_FLOAT_EQ(pa.at->y, 3.0f);
    EXPECT_FLOAT_EQ(pa.at->z, 2.0f);
    EXPECT_FLOAT_EQ(pa.volume, 0.25f);
    EXPECT_FALSE(pa.looped);
    EXPECT_EQ(by.at(m->index).group, SoundGroup::MusicSound);
    EXPECT_FLOAT_EQ(by.at(m->index).volume, 0.5f);
    EXPECT_TRUE(by.at(m->index).looped);
    EXPECT_FALSE(by.at(m->index).positional);
    // One letter short of "Play_Music", so it counts as an effect and takes the effects volume.
    EXPECT_EQ(by.at(n->index).group, SoundGroup::EffectSound);
    EXPECT_FLOAT_EQ(by.at(n->index).volume, 0.25f);
    // The prefix alone is music too.
    EXPECT_EQ(by.at(bare->index).group, SoundGroup::MusicSound);
    const auto* s = rig.world().get<whorl::audio::PlaybackSettings>(*a);
    ASSERT_TRUE(s && s->spatial_scale);
    EXPECT_FLOAT_EQ(s->spatial_scale->x, 0.15f);
}

// A surface without a row of its own steps with the ids of the event's
// default surface, not with the words' choice.
TEST(SoundPlayer, AnUnknownSurfaceStepsWithTheDefaultSurfacesIds) {
    LogLines log;
    auto files = three_media();
    // The default row gives 3, while the word choice would give 1, so the result tells the two
    // paths apart. The rig has no physics world that could name a surface under the point.
    files["recovered/footsteps.json"] = R"({"Step":{"surfaces":{"Wood":[3]},"default":"Wood"}})";
    AudioRig rig(files);
    whorl::CommandBuffer cmd(rig.world());
    {
        auto p = SoundPlayer::of(rig.world(), cmd);
        EXPECT_TRUE(audio_surface_footstep(p, "Step", {0, 0, 50}));
    }
    cmd.apply(rig.world());
    EXPECT_EQ(log.matching("sound: Step -> 3.ogg").size(), 1u);
    // An event without rows steps on boots on stone before any stone.
    AudioRig plain(three_media());
    // Repeated because 2 is also a stone sound: a random pick among the stone sounds could give 1
    // once, but hardly 20 times. The log is shared with the first rig, whose only step was 3.ogg.
    for (int i = 0; i < 20; ++i) {
        whorl::CommandBuffer c(plain.world());
        {
            auto p = SoundPlayer::of(plain.world(), c);
            EXPECT_TRUE(audio_surface_footstep(p, "Step", {0, 0, 50}));
        }
        c.apply(plain.world());
    }
    EXPECT_EQ(log.matching("sound: Step -> 1.ogg").size(), 20u);
}

// A preload holds each file once, also when two events (or one asked twice)
// share it; an unknown event holds nothing.
TEST(SoundPlayer, PreloadsHoldEachFileOnce) {
    AudioRig rig(three_media());
    // Step brings 1, 2 and 3, NoBoth repeats 2 and 3, and the second Step adds nothing: three
    // handles.
    const std::string_view events[] = {"Step", "NoBoth", "Step", "Nothing"};
    audio_events_preload(rig.world(), events);
    EXPECT_EQ(rig.res<SoundPreloads>().handles.size(), 3u);
}

TEST(SoundPlayer, CullsBeyondHearingOfAKnownListener) {
    AudioRig rig(three_media());
    // Until the ears have a position nothing is culled, even 10 km away.
    EXPECT_TRUE(play(rig, glm::vec3(1e6f, 0, 0), "Step"));
    rig.res<Ears>().position = glm::vec3(0.0f);
    // The limit itself is still heard: 3000 cm plays and 3000.5 cm does not.
    EXPECT_TRUE(play(rig, glm::vec3(3000, 0, 0), "Step"));
    EXPECT_FALSE(play(rig, glm::vec3(3000.5f, 0, 0), "Step"));
    EXPECT_FALSE(play(rig, std::nullopt, ""));
}

std::map<std::string, std::string> limited(std::string_view rule) {
    auto files = three_media();
    // The rule belongs to media id 1, so callers pass {1} as ids to make sure that the limited
    // sound is the one chosen.
    files["recovered/sound_limits.json"] = fmt::format(R"({{"1":{}}})", rule);
    return files;
}

TEST(SoundPlayer, LimitsStopTheOldestOrDropTheNewest) {
    {
        // Without kill_newest a full group makes room by stopping its oldest: the third play ends
        // a, and b and c stay, so the count remains 2.
        AudioRig rig(limited(R"({"group":5,"max":2,"kill_newest":false,"global":false})"));
        auto a = play(rig, std::nullopt, "Step", {}, {1});
        auto b = play(rig, std::nullopt, "Step", {}, {1});
        auto c = play(rig, std::nullopt, "Step", {}, {1});
        ASSERT_TRUE(a && b && c);
        EXPECT_FALSE(rig.world().is_alive(*a));
        EXPECT_TRUE(rig.world().is_alive(*b));
        EXPECT_EQ(rig.res<SoundLimits>().playing.at(5).size(), 2u);
        // Positional plays of a rule that is not global are not limited.
        EXPECT_TRUE(play(rig, glm::vec3(0.0f), "Step", {}, {1}));
        EXPECT_EQ(rig.res<SoundLimits>().playing.at(5).size(), 2u);
    }
    {
        LogLines log;
        // A global rule counts placed sounds too, so the one at the origin fills the second place.
        // With kill_newest the third play is refused and the two already playing go on.
        AudioRig rig(limited(R"({"group":5,"max":2,"kill_newest":true,"global":true})"));
        EXPECT_TRUE(play(rig, std::nullopt, "Step", {}, {1}));
        EXPECT_TRUE(play(rig, glm::vec3(0.0f), "Step", {}, {1}));
        EXPECT_FALSE(play(rig, std::nullopt, "Step", {}, {1}));
        EXPECT_EQ(log.matching("sound: Step dropped (2 of 2 playing)").size(), 1u);
    }
}

TEST(SoundPlayer, ASoundOfThisFrameCountsBeforeItsEntityExists) {
    AudioRig rig(limited(R"({"group":5,"max":1,"kill_newest":true,"global":true})"));
    // Nothing is applied between the two cues, so the first entity is not yet alive when the
    // second asks. Counting only living entities would let both through.
    whorl::CommandBuffer cmd(rig.world());
    auto p = SoundPlayer::of(rig.world(), cmd);
    EXPECT_TRUE(audio_play_cue(p, std::nullopt, "Step", {}, std::vector<std::uint64_t>{1}, false));
    EXPECT_FALSE(audio_play_cue(p, std::nullopt, "Step", {}, std::vector<std::uint64_t>{1}, false));
    cmd.apply(rig.world());
}

TEST(SoundPlayer, AGroupOfMaxZeroDropsItsSoundsInsteadOfStoppingNone) {
    LogLines log;
    // The rule says to stop the oldest, but with a max of 0 there is none to stop and no room even
    // afterwards, so the new sound is dropped.
    AudioRig rig(limited(R"({"group":5,"max":0,"kill_newest":false,"global":true})"));
    EXPECT_FALSE(play(rig, std::nullopt, "Step", {}, {1}));
    EXPECT_EQ(log.matching("sound: Step dropped (0 of 0 playing)").size(), 1u);
}

TEST(SoundPlayer, ASoundWhoseFileFailedFreesItsGroup) {
    // The files do not exist: each sound ends at once, so after the grace
    // time the group of max 1 admits the next one.
    AudioRig rig(limited(R"({"group":5,"max":1,"kill_newest":true,"global":true})"));
    auto first = play(rig, std::nullopt, "Step", {}, {1});
    ASSERT_TRUE(first);
    // The first sound still holds the only place.
    EXPECT_FALSE(play(rig, std::nullopt, "Step", {}, {1}));
    // The load fails on the io pool: wait for it in wall time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline makes a load that never finishes fail the assertion below instead of hanging
    // the run.
    while (rig.world().is_alive(*first) && std::chrono::steady_clock::now() < until) {
        rig.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(rig.world().is_alive(*first));
    // The first sound may have ended within a few frames of its start. Twenty more add about 0.33
    // s of app time, more than the quarter second a place is kept.
    rig.frame(20);  // past the grace of a fresh start
    EXPECT_TRUE(play(rig, std::nullopt, "Step", {}, {1}));
}

// A sound that ended keeps its place in its group for a quarter second after
// its start, and not a moment longer.
TEST(SoundPlayer, AnEndedSoundLeavesItsGroupAQuarterSecondAfterItsStart) {
    whorl::World world;
    // A despawned entity stands for an ended sound, which leaves the age alone to decide.
    const whorl::Entity gone = world.spawn();
    world.despawn(gone);
    // At time 1.0 the ages are 0.25 and 0.2. The first has just reached the limit and goes, the
    // second stays. 0.75 is exact in binary, so the boundary is met without rounding.
    std::vector<LimitEntry> list{{gone, 0.75f}, {gone, 0.8f}};
    audio_limit_prune(list, 1.0f, world);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].started, 0.8f);
}

TEST(SoundPlayer, MutedPlaysAreLoggedAndKeepTheLast64Handles) {
    LogLines log;
    AudioRig rig(limited(R"({"group":5,"max":1,"kill_newest":true,"global":true})"));
    rig.res<AudioMuted>().on = true;
    // More plays than the store keeps: 70 lines are logged and 64 handles held. The group's max of
    // 1 does not get in the way, since muted plays enter no group.
    for (int i = 0; i < 70; ++i) EXPECT_FALSE(play(rig, std::nullopt, "Step", {}, {1}));
    EXPECT_EQ(rig.res<MutedHandles>().handles.size(), 64u);
    EXPECT_EQ(log.matching("sound: Step -> 1.ogg (x/Boots_Stone_01) [muted]").size(), 70u);
    EXPECT_TRUE(rig.playing().empty());
    EXPECT_TRUE(rig.res<SoundLimits>().playing.empty());
}

// Muted or not, a play logs one line of the same form; only a muted one ends
// with the suffix (a visible automated run's lines read as a hidden one's,
// unmuted), and only an unmuted one plays.
TEST(SoundPlayer, TheCueLineCarriesTheMutedSuffixOnlyWhenMuted) {
    for (const bool muted : {false, true}) {
        // A new log for each pass, made before the rig, so the comparison below sees the lines of
        // one play only.
        LogLines log;
        AudioRig rig(limited(R"({"group":5,"max":4,"kill_newest":true,"global":true})"));
        rig.res<AudioMuted>().on = muted;
        const auto e = play(rig, std::nullopt, "Step", {}, {1});
        EXPECT_EQ(e.has_value(), !muted);
        // Comparing the whole list also proves that no second line was written.
        EXPECT_EQ(sound_lines(log), std::vector<std::string>{std::string("sound: Step -> 1.ogg (x/Boots_Stone_01)") +
                                                             (muted ? " [muted]" : "")})
            << muted;
        EXPECT_EQ(rig.playing().size(), muted ? 0u : 1u);
    }
}

// ---------------------------------------------------------------- listener

TEST(AudioListener, EarsFollowTheLocalPlayerAndTheCameraGetsTheListener) {
    AudioRig rig;
    // Spawned without a listener; the next frame has to add it, with the ears 0.1 to either side
    // along x.
    auto cam = rig.world().spawn(PlayerCamera{});
    rig.frame();
    const auto* l = rig.world().get<whorl::audio::SpatialListener>(cam);
    ASSERT_TRUE(l);
    EXPECT_FLOAT_EQ(l->left_ear.x, -0.1f);
    EXPECT_FLOAT_EQ(l->right_ear.x, 0.1f);
    // With no local player the position stays empty, which leaves distance culling off.
    EXPECT_FALSE(rig.res<Ears>().position);
    rig.object(3, {10, 20, 30});
    // The player is named by simulation id, which object() has entered in the index.
    rig.res<LocalPlayer>().id = gs_sim::SimId{3};
    rig.frame();
    // Ears keep the simulation's centimetres and axes, unlike the transforms of placed sounds, so
    // distances to them need no conversion.
    EXPECT_EQ(rig.res<Ears>().position, glm::vec3(10, 20, 30));
}

}  // namespace
}  // namespace gs_client

namespace gs_client {
namespace {

// The demo data root's sound tables, as the plugin reads them.
TEST(AudioDemoRoot, TheDemoTablesReadWithoutLosses) {
    const std::filesystem::path root = std::filesystem::path(GS_BINARY_DIR) / "demo_data";
    // The demo root is a build product, so a tree without it skips the test instead of failing it.
    if (!std::filesystem::exists(root / "audio/index.json")) GTEST_SKIP() << "no demo root built";
    LogLines log;
    whorl::App app;
    whorl::audio::AudioPlugin wp;
    wp.output.backend = whorl::audio::AudioBackend::Null;
    app.add_plugins(std::move(wp));
    AudioPlugin p;
    p.root = root;
    app.add_plugins(std::move(p));
    // Each complaint about the index names this path, so one check covers an absent, unreadable or
    // malformed index.
    EXPECT_TRUE(log.matching("_data/audio/index.json").empty());
    const auto& bank = app.world().resource<SoundBank>();
    for (std::string_view e : {"Play_Footstep_Walk_1P", "Play_Chest_Metal_Open", "Play_Portal_Active_Loop",
                               "Play_UI_Escape_Success", "Play_Music_Hall", "Play_UI_CountDown_0"}) {
        auto it = bank.events.find(e);
        ASSERT_NE(it, bank.events.end()) << e;
        EXPECT_FALSE(it->second.empty()) << e;
        // An index entry alone is not enough: each media id needs its {id}.ogg in the folder.
        for (const auto& m : it->second)
            EXPECT_TRUE(std::filesystem::exists(root / "audio/ogg" / fmt::format("{}.ogg", m.id))) << m.id;
    }
    const auto& steps = app.world().resource<FootstepTable>();
    EXPECT_EQ(steps.events.size(), 3u);
    EXPECT_EQ(steps.events.at("Play_Footstep_Land_1P").fallback, "Stone");
    EXPECT_EQ(app.world().resource<SoundLimits>().rules.size(), 4u);
    auto crypt = gs_sim::dungeon_def_lookup("crypt");
    ASSERT_TRUE(crypt);
    auto map = map_ambience_read(root, *crypt);
    // Asserted rather than expected, as the lines below index into the list.
    ASSERT_EQ(map.floors.size(), 2u);
    EXPECT_EQ(map.floors[0].ambient, std::optional<std::string>("Play_Amb_Crypt_Loop"));
    EXPECT_EQ(map.floors[0].ui_event, std::optional<std::string>("Play_UI_Crypt_Sting"));
    EXPECT_EQ(map.floors[0].emitters.size(), 2u);
    EXPECT_EQ(map.floors[0].volumes.size(), 2u);
    ASSERT_EQ(map.surfaces[0].size(), 7u);
    // The position in the inner list is the mesh number of a map piece, so mesh 4 sounds as wood.
    EXPECT_EQ(map.surfaces[0][4], "Wood");
    EXPECT_EQ(map.emitter_ids.at("Play_Crypt_Drip"), (std::vector<std::uint64_t>{1110}));
}

}  // namespace
}  // namespace gs_client
