/*
 * Checks how command-line options become the resources, start screen and end-of-frame steps of the
 * client, then drives those steps (screenshot, bench, shot series) frame by frame. Arguments go
 * through `options` into a `Built` application; `run_frames` updates it until it sets an exit code
 * and hands back small images in place of a window. `manual_time` fixes how far the clock moves in
 * each frame, so frame counts and report figures can be compared exactly. Results are read from
 * resources, the exit code, files under `scratch` and the lines a `LogCapture` holds. The log sink
 * is shared by the whole process, so a capture is set up before the application whose lines it
 * wants.
 */
#include "gs_game/devtools.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "gs_client/core/lib.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/staff_view.hpp"

namespace fs = std::filesystem;
using namespace gs_client;
using gs_game::DevToolsPlugin;

namespace {

// A parse error fails the test but does not stop it: the default options come back, so the checks
// that follow may fail as well. An ASSERT could not be used here, as it needs a function that
// returns void.
DevToolsPlugin options(const std::vector<std::string>& args) {
    auto r = gs_game::parse_options(args);
    if (!r) ADD_FAILURE() << r.error();
    return r.value_or(DevToolsPlugin{});
}

// Gives the running test a folder named after its suite and name. Each call empties it first, so a
// test that needs two paths in it keeps the first result; a second call would delete what was
// written in between.
fs::path scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path d = fs::temp_directory_path() / "gs_devtools_tests" /
                 (std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// An application as start-up assembles it, minus the window.
struct Built {
    whorl::App app;
    // `async_env` stands in for the GS_ASYNC_LOAD variable: true or false settles it whatever the
    // environment says, while nullopt lets the plugin read the real one. The save path goes in
    // before the developer tools, because their options may clear or replace it, and both fields
    // of `o` are set before it is moved away.
    explicit Built(DevToolsPlugin o, std::optional<bool> async_env = false, fs::path shots = {}) {
        app.add_plugins(ClientPlugin{});
        app.insert_resource(SavePath{fs::path("root/save/profile.json")});
        o.async_load_env = async_env;
        o.shots_dir = shots.empty()
                          ? fs::temp_directory_path() / "gs_devtools_tests" / "unused_shots"
                          : shots;
        app.add_plugins(std::move(o));
    }
    // Reads a resource as the application holds it now; tests may call it before the first frame,
    // since adding the plugins already puts the resources in place.
    template <class R>
    const R& res() {
        return app.world().resource<R>();
    }
};

// Runs frames, standing in for the window layer: each frame's screenshot
// requests get a small image once the frame is done. Returns the frame count.
std::uint32_t run_frames(whorl::App& app, std::uint32_t limit, bool deliver = true) {
    // 4 by 2 pixels at four bytes each make the 32 bytes.
    whorl::gfx::Image img{4, 2, std::vector<std::uint8_t>(32, 128)};
    std::uint32_t frames = 0;
    // The exit code is looked at before each update, so the frame that sets it is counted. A
    // result equal to `limit` can also mean that the application never ended.
    while (!app.exit_code() && frames < limit) {
        app.update();
        ++frames;
        // The image arrives after the update, so the step that asked for it can see the capture in
        // the next frame at the earliest. With `deliver` false the request stays open, as if the
        // window never answered.
        if (deliver && whorl::gfx::screenshots_pending(app.world()))
            whorl::gfx::deliver_screenshots(app.world(), img);
    }
    return frames;
}

// From the next update on, each frame moves the clock by `step`, the first frame included: after n
// frames of 100 s it stands at n times 100 s. Calling it again between frames changes the step
// from there on.
void manual_time(whorl::App& app, whorl::Duration step) {
    app.world().insert_resource(whorl::TimeUpdateStrategy{step});
}

// Collects the log lines of one test.
class LogCapture {
public:
    LogCapture() {
        // Each line is kept as the level's name, a space and the message, for example "WARN bench:
        // ...", so the tests' search strings begin with the level. The sink holds `this`, so the
        // capture must stay where it is while it is installed.
        whorl::set_log_sink([this](whorl::LogLevel level, std::string_view, std::string_view msg) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(whorl::level_name(level)) + " " + std::string(msg));
        });
    }
    // An empty sink takes the place of the one that points at this object; without that, a later
    // log line would write into a destroyed capture.
    ~LogCapture() { whorl::set_log_sink({}); }
    // Matches the whole line, level included; a line that merely contains the text does not count.
    bool has(const std::string& line) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l == line) return true;
        }
        return false;
    }
    // The rest of the first line that starts with `prefix`, or none.
    std::optional<std::string> after(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_) {
            if (l.starts_with(prefix)) return l.substr(prefix.size());
        }
        return std::nullopt;
    }
    // Counts lines by how they begin, for messages whose tail holds figures that vary and for
    // checks that a message came exactly once or not at all.
    std::size_t count_starting(const std::string& prefix) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }

private:
    // Guards `lines_`, which the sink may fill from another thread while the test reads it.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(StartScreen, Rule) {
    struct Case {
        std::vector<std::string> args;
        Screen want;
    };
    // The mixed cases fix which option wins: a map to view beats the test room and the dungeon,
    // and a test-room option such as `--auto-passive` beats `--dungeon`. `--start-floor 1` stays
    // on the title, while 2 goes straight into a run. The last case holds options that must not
    // change the start screen, even together.
    const Case cases[] = {
        {{}, Screen::Title},
        {{"--start-floor", "1"}, Screen::Title},
        {{"--start-floor", "2"}, Screen::Run},
        {{"--auto-loot", "--map", "01"}, Screen::MapView},
        {{"--auto-loot"}, Screen::TestRoom},
        {{"--auto-sprint"}, Screen::TestRoom},
        {{"--auto-heavy"}, Screen::Title},
        {{"--dungeon", "7"}, Screen::Run},
        {{"--start-at", "1,2,3"}, Screen::Run},
        {{"--auto-run", "bot"}, Screen::Title},
        {{"--class", "Paladin"}, Screen::TestRoom},
        {{"--auto-cast-at", "5"}, Screen::TestRoom},
        {{"--auto-skill-at", "5"}, Screen::Title},
        {{"--map", "02"}, Screen::MapView},
        {{"--test-room", "--map", "02", "--dungeon", "1"}, Screen::MapView},
        {{"--auto-passive", "--dungeon", "1"}, Screen::TestRoom},
        {{"--auto-fight-for", "3", "--class-at", "1:lich", "--loadout", "heal,rend", "--play-map",
          "crypt"},
         Screen::Title},
    };
    for (const auto& c : cases) {
        std::string joined;
        // Spells out the arguments so that a failure names its case; for the case without any the
        // text is empty.
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(gs_game::start_screen_for(options(c.args)), c.want) << joined;
    }
}

TEST(DevToolsBuild, NoOptions) {
    Built b(options({}));
    EXPECT_EQ(b.res<StartScreen>().screen, Screen::Title);
    EXPECT_EQ(b.res<SavePath>().path, fs::path("root/save/profile.json"));
    EXPECT_TRUE(b.res<OcclusionCullingOn>().on);
    EXPECT_FALSE(b.res<AudioMuted>().on);
    EXPECT_FALSE(b.res<BlockingDataLoad>().value);
    EXPECT_FALSE(b.res<FreshProfile>().on) << "the player's own profile is loaded";
    // Without options no screenshot, bench or shot step is added to the Last schedule, so a normal
    // start pays nothing for them per frame.
    EXPECT_EQ(b.app.schedule(whorl::Last).system_count(), 0u);
    EXPECT_FALSE(b.app.world().has_resource<VfxShots>());
    EXPECT_FALSE(b.app.world().has_resource<gs_game::AutoShots>());
    EXPECT_FALSE(b.app.world().has_resource<gs_game::ScreenshotJob>());
    EXPECT_FALSE(b.app.world().has_resource<gs_game::BenchRun>());
    // No frame has run yet: the start screen is only noted in its own resource, and the state is
    // still at Boot.
    EXPECT_EQ(b.res<whorl::State<Screen>>().current, Screen::Boot);
}

TEST(DevToolsBuild, ProfilePathRule) {
    {
        Built b(options({"--dungeon", "7"}));
        EXPECT_EQ(b.res<StartScreen>().screen, Screen::Run);
        // The path that `Built` put in is gone, so a run started by an option does not touch the
        // player's own profile. Naming one with `--profile`, as in the next block, brings a path
        // back.
        EXPECT_FALSE(b.res<SavePath>().path);
    }
    {
        Built b(options({"--dungeon", "7", "--profile", "p.json"}));
        EXPECT_EQ(b.res<SavePath>().path, fs::path("p.json"));
    }
    {
        Built b(options({"--auto-run", "bot"}));
        EXPECT_EQ(b.res<StartScreen>().screen, Screen::Title);
        EXPECT_FALSE(b.res<SavePath>().path);
        // The bot starts on the title, where a profile would be loaded, so it needs this flag as
        // well as the cleared path.
        EXPECT_TRUE(b.res<FreshProfile>().on);
        EXPECT_TRUE(b.res<AutoRun>().on);
        EXPECT_TRUE(b.res<AudioMuted>().on);
        EXPECT_EQ(b.res<gs_game::AutoShots>().prefix, "bot");
        // The one system is the step that takes the shot series.
        EXPECT_EQ(b.app.schedule(whorl::Last).system_count(), 1u);
    }
}

TEST(DevToolsBuild, InlineLoadingAndMuting) {
    struct Case {
        std::vector<std::string> args;
        std::optional<bool> async_env;
        bool blocking, muted;
    };
    // Measuring and picture-taking options load the data inline and mute the sound. The variable
    // lifts only the inline loading, as the second case shows: still muted. `--visible` lifts
    // both, and an ordinary option such as `--dungeon` sets neither.
    const Case cases[] = {
        {{"--bench", "30"}, false, true, true},
        {{"--bench", "30"}, true, false, true},
        {{"--bench", "30", "--visible"}, false, false, false},
        {{"--screenshot", "a.png"}, false, true, true},
        {{"--vfx-shots", "fire:0:1"}, false, true, true},
        {{"--visible"}, false, false, false},
        {{"--dungeon", "3"}, false, false, false},
    };
    for (const auto& c : cases) {
        Built b(options(c.args), c.async_env);
        // `args[0]` names the case in a failure, so a case added here needs at least one argument.
        EXPECT_EQ(b.res<BlockingDataLoad>().value, c.blocking) << c.args[0];
        EXPECT_EQ(b.res<AudioMuted>().on, c.muted) << c.args[0];
    }
}

TEST(DevToolsBuild, AsyncLoadVariableCountsWhenEmpty) {
    ::setenv("GS_ASYNC_LOAD", "", 1);
    // The plugin reads the variable while it is being added, so this application must be built
    // between the set and the unset. Being set is what counts, even to an empty text: loading is
    // not blocking here, though `--bench` would make it so.
    Built with(options({"--bench", "1"}), std::nullopt);
    ::unsetenv("GS_ASYNC_LOAD");
    Built without(options({"--bench", "1"}), std::nullopt);
    EXPECT_FALSE(with.res<BlockingDataLoad>().value);
    EXPECT_TRUE(without.res<BlockingDataLoad>().value);
}

TEST(DevToolsBuild, ClassesAndSeries) {
    {
        Built b(options({"--class", "Fighter"}));
        EXPECT_EQ(b.res<TestClass>().career, 2);
        EXPECT_EQ(b.res<StartScreen>().screen, Screen::TestRoom);
    }
    {
        // A class name that is not known still opens the test room, but leaves the career empty.
        Built b(options({"--class", "Paladin"}));
        EXPECT_FALSE(b.res<TestClass>().career);
        EXPECT_EQ(b.res<StartScreen>().screen, Screen::TestRoom);
    }
    {
        // When both series are asked for, the bot wins: the effect series is not set up at all,
        // and the files take the bot's prefix.
        Built b(options({"--auto-run", "bot", "--vfx-shots", "fire:0:1"}));
        EXPECT_FALSE(b.app.world().has_resource<VfxShots>());
        EXPECT_EQ(b.res<gs_game::AutoShots>().prefix, "bot");
    }
    // The bot's cycle is built on the crypt: it plays there unless a map is
    // named; without the bot no map is chosen for the player.
    {
        struct Case {
            std::vector<std::string> args;
            std::optional<std::string> map;
        };
        const Case cases[] = {{{"--auto-run", "bot"}, "crypt"},
                              {{"--auto-run", "bot", "--play-map", "castle"}, "castle"},
                              {{"--play-map", "castle"}, "castle"},
                              {{}, std::nullopt}};
        for (const auto& c : cases) {
            Built b(options(c.args));
            EXPECT_EQ(b.res<PlayMap>().key, c.map) << c.args.size();
        }
    }
    {
        // The parts between colons are the effect's name, how many to skip, the times separated by
        // commas, and the monster's attack. The last part may be left out, as "fire:0:1" does
        // elsewhere.
        Built b(options({"--vfx-shots", "fire:2:0.5,1:bite"}));
        const auto& v = b.res<VfxShots>();
        EXPECT_EQ(v.name, "fire");
        EXPECT_EQ(v.skip, 2u);
        EXPECT_EQ(v.times, (std::vector<float>{0.5f, 1.0f}));
        EXPECT_EQ(v.monster_attack, "bite");
        EXPECT_EQ(b.res<gs_game::AutoShots>().prefix, "vfx");
    }
}

TEST(DevToolsBuild, ResourcesCarryTheOptions) {
    // All these options are given at once, so the test also shows that one does not overwrite what
    // another has set, apart from the pairs in which one is meant to win.
    Built b(options({"--auto-skill-at",
                     "9",
                     "--auto-skill-e",
                     "--auto-cast-at",
                     "4",
                     "--auto-recharge",
                     "--auto-sprint",
                     "--pause-at",
                     "30",
                     "--resolution",
                     "800x600",
                     "--settings-open",
                     "--quality",
                     "medium",
                     "--auto-passive",
                     "--auto-fight-for",
                     "2",
                     "--map-top",
                     "--topdown",
                     "5",
                     "--start-floor",
                     "3",
                     "--no-occlusion",
                     "--model",
                     "m.glb",
                     "--clip",
                     "2",
                     "--yaw",
                     "45",
                     "--map",
                     "01",
                     "--map-start",
                     "3",
                     "--map-walk",
                     "--bench",
                     "1",
                     "--frames",
                     "0",
                     "--screenshot",
                     "x.png"}));
    EXPECT_EQ(b.res<AutoSkill>().start_frame, 9u);
    // `--auto-skill-at` gives the frame; with `--auto-skill-e` named, E is pressed and Q is not.
    EXPECT_FALSE(b.res<AutoSkill>().skill_q);
    EXPECT_TRUE(b.res<AutoSkill>().skill_e);
    EXPECT_TRUE(b.res<AutoCast>().casting && b.res<AutoCast>().recharging &&
                b.res<AutoCast>().start_frame == 4u);
    EXPECT_TRUE(b.res<AutoWalk>().walk && b.res<AutoWalk>().sprint);
    EXPECT_EQ(b.res<PauseAt>().frame, 30u);
    EXPECT_EQ(b.res<SettingsOverride>().resolution,
              (std::pair<std::uint32_t, std::uint32_t>(800, 600)));
    EXPECT_TRUE(b.res<SettingsOverride>().settings_open);
    EXPECT_EQ(b.res<SettingsOverride>().quality, 1);
    EXPECT_TRUE(b.res<AutoFight>().on && b.res<AutoFight>().passive);
    EXPECT_EQ(b.res<AutoFight>().seconds, 2.0f);
    EXPECT_EQ(b.res<TopDown>().floor, 1u);  // --map-top wins over --topdown
    // Floors count from 1 on the command line and from 0 in the resource, so floor 3 becomes index
    // 2.
    EXPECT_EQ(b.res<DevStartAt>().floor_index, 2u);
    EXPECT_FALSE(b.res<OcclusionCullingOn>().on);
    EXPECT_EQ(b.res<ModelViewer>().model, "m.glb");
    EXPECT_EQ(b.res<ModelViewer>().clip, 2u);
    EXPECT_EQ(b.res<ModelViewer>().yaw_degrees, 45.0f);
    EXPECT_EQ(b.res<MapViewer>().map, "01");
    EXPECT_EQ(b.res<MapViewer>().start_index, 3u);
    EXPECT_TRUE(b.res<MapViewer>().from_top && b.res<MapViewer>().walked);
    // `--frames 0` is raised to 1, since the first update is already frame 1.
    EXPECT_EQ(b.res<gs_game::ScreenshotJob>().target_frame, 1u);
    // No `--bench-warmup` was given, so this is the default.
    EXPECT_EQ(b.res<gs_game::BenchRun>().warmup, 3.0);
    EXPECT_EQ(b.res<gs_game::BenchRun>().length, 1.0);
    // The screenshot step and the bench step can be present together, one system each.
    EXPECT_EQ(b.app.schedule(whorl::Last).system_count(), 2u);
}

TEST(ScreenshotStep, RequestOnTargetFrameThenExitFourFramesAfterCapture) {
    fs::path dir = scratch();
    // 0 behaves like 1. Each value gets its own folder, so the file of the first pass cannot
    // satisfy the check of the second, and the missing folders above the file must be created by
    // the step.
    for (const char* frames : {"1", "0"}) {
        fs::path out = dir / frames / "deeper" / "shot.png";
        Built b(options({"--screenshot", out.string(), "--frames", frames}));
        // Frame 1 requests and is captured; frames 2-4 count down; frame 5 exits.
        EXPECT_EQ(run_frames(b.app, 50), 5u);
        EXPECT_EQ(b.app.exit_code(), 0);
        EXPECT_TRUE(fs::exists(out));
    }
    {
        Built b(options({"--screenshot", (dir / "late.png").string(), "--frames", "10"}));
        // Target frame 10 plus the four frames after it.
        EXPECT_EQ(run_frames(b.app, 50), 14u);
    }
}

TEST(ScreenshotStep, FailedSaveEndsWithCodeOne) {
    fs::path dir = scratch();
    // A plain file stands where the picture's folder would have to be, so the folder cannot be
    // created and saving fails even for a user with every permission.
    std::ofstream(dir / "file") << "x";
    Built b(options({"--screenshot", (dir / "file" / "shot.png").string(), "--frames", "1"}));
    run_frames(b.app, 50);
    EXPECT_EQ(b.app.exit_code(), 1);
}

TEST(ScreenshotStep, WatchdogWhenTheCaptureNeverComes) {
    LogCapture logs;
    Built b(options({"--screenshot", (scratch() / "never.png").string(), "--frames", "1"}));
    // Frame 9 stands at exactly 900 s, which is not yet past the limit; frame 10, at 1000 s, is.
    manual_time(b.app, whorl::Duration::from_secs(100));
    // Elapsed passes 900 s on frame 10.
    EXPECT_EQ(run_frames(b.app, 50, false), 10u);
    EXPECT_EQ(b.app.exit_code(), 1);
    EXPECT_TRUE(logs.has("ERROR screenshot: not finished after 900 s; giving up"));
    // One request, waited for: the frames after it ask for no second one.
    auto requests = whorl::query<whorl::Entity, whorl::With<whorl::gfx::Screenshot>>(b.app.world());
    // The request entity is still there because nothing answered it; a second one would mean that
    // the step asks again while it waits.
    EXPECT_EQ(requests.entities().size(), 1u);
}

TEST(BenchReport, Figures) {
    // With no frames there is nothing to average or divide by, so the line holds the count alone.
    EXPECT_EQ(gs_game::bench_report({}), "frames=0\n");
    // A single frame is average, slowest percent and worst at once: 1000 / 12.5 gives 80 frames
    // per second.
    EXPECT_EQ(gs_game::bench_report({12.5}),
              "frames=1 avg_ms=12.500 low1_ms=12.500 worst_ms=12.500 avg_fps=80.0 low1_fps=80.0\n");
    std::vector<double> hundred;
    // Filled from the largest down, so the percentile comes out right only if the report sorts the
    // times itself. The rates follow from the milliseconds: 1000 / 50.5 is 19.8 and 1000 / 99 is
    // 10.1.
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    // The 99th-percentile frame of 100 is the 99th smallest.
    EXPECT_EQ(
        gs_game::bench_report(hundred),
        "frames=100 avg_ms=50.500 low1_ms=99.000 worst_ms=100.000 avg_fps=19.8 low1_fps=10.1\n");
    std::vector<double> many;
    for (int i = 1; i <= 150; ++i) many.push_back(i);
    // 99 percent of 150 is 148.5, which is rounded up to the 149th smallest time.
    EXPECT_TRUE(gs_game::bench_report(many).find(" low1_ms=149.000 ") != std::string::npos);
}

TEST(BenchStep, WarmupMeasurementReportAndExit) {
    fs::path shots = scratch() / "shots";
    LogCapture logs;
    // At 1/64 s per frame the warm-up is 4 frames and the length 8. These values have exact binary
    // forms, so the frame that meets a limit meets it exactly. Frame 4 reaches the warm-up and is
    // itself recorded, which makes 9 frames up to frame 12.
    Built b(options({"--bench", "0.125", "--bench-warmup", "0.0625"}), false, shots);
    manual_time(b.app, whorl::Duration::from_nanos(15'625'000));  // 1/64 s
    // Leftover ticks put in by hand; the check after the run wants the counter back at zero.
    b.app.world().resource_mut<SimTickTime>() = SimTickTime{0.5, 3};
    // Frames 4 to 12 are recorded; frame 12 reaches warm-up plus length.
    // The systems are timed from the first measured frame on.
    std::uint32_t warm = 0;
    // Stops after the frame that records the first time. The expectation inside runs before each
    // update, so it covers the whole warm-up; the bound of 100 keeps a bench that never starts
    // from looping for ever.
    for (; warm < 100 && b.res<gs_game::BenchRun>().frame_times_ms.empty(); ++warm) {
        EXPECT_FALSE(whorl::system_timing());
        b.app.update();
    }
    EXPECT_TRUE(whorl::system_timing());
    // The frames of the loop count towards the 12, as both drive the same application.
    EXPECT_EQ(warm + run_frames(b.app, 100), 12u);
    EXPECT_EQ(b.app.exit_code(), 0);
    EXPECT_EQ(b.res<SimTickTime>().ticks, 0u);
    std::ifstream in(shots / "bench.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string line =
        "frames=9 avg_ms=15.625 low1_ms=15.625 worst_ms=15.625 avg_fps=64.0 low1_fps=64.0";
    // The file ends its line with a newline; the logged line has none.
    EXPECT_EQ(text.str(), line + "\n");
    EXPECT_TRUE(logs.has("INFO bench: " + line));
    EXPECT_EQ(logs.count_starting("INFO bench: slowest systems per measured frame: "), 1u);
    // System timing is a switch for the whole process, so leaving it on would carry over into
    // later tests.
    EXPECT_FALSE(whorl::system_timing()) << "the timing ends with the measurement";
}

// A frame in which no time passed (a paused or stalled clock) is no
// measurement: it would count as an infinitely fast frame.
TEST(BenchStep, FramesWithoutTimeAreNotMeasured) {
    fs::path shots = scratch() / "shots";
    Built b(options({"--bench", "0.125", "--bench-warmup", "0"}), false, shots);
    manual_time(b.app, whorl::Duration::from_nanos(0));
    // The warm-up is zero, so nothing but the missing time keeps these five frames out of the
    // figures.
    EXPECT_EQ(run_frames(b.app, 5), 5u);
    manual_time(b.app, whorl::Duration::from_nanos(15'625'000));  // 1/64 s
    run_frames(b.app, 100);
    EXPECT_EQ(b.app.exit_code(), 0);
    std::ifstream in(shots / "bench.txt");
    std::stringstream text;
    text << in.rdbuf();
    // Eight frames of 1/64 s make up the 0.125 s; the five still frames appear neither in the
    // count nor in the average.
    EXPECT_EQ(text.str(), "frames=8 avg_ms=15.625 low1_ms=15.625 worst_ms=15.625 avg_fps=64.0 low1_fps=64.0\n");
}

// The process's resident memory at its highest, in MiB (kB / 1024), as the
// system counts it: a block touched and given back before the run ends
// leaves the figure above what the process holds at the end.
double status_mib(const char* field) {
    std::ifstream in("/proc/self/status");
    // The colon is part of the key, so a field whose name merely begins the same way does not
    // match.
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(in, line);) {
        // `stod` skips the blanks before the number and stops at the unit after it.
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
    }
    // A missing field gives -1. If both fields were missing, the test's check for a gap of 32 MiB
    // would fail rather than pass by chance.
    return -1.0;
}

TEST(BenchStep, ThePeakMemoryIsTheHighestInMiB) {
    LogCapture logs;
    Built b(options({"--bench", "0.03125", "--bench-warmup", "0"}), false, scratch() / "shots");
    manual_time(b.app, whorl::Duration::from_nanos(15'625'000));
    constexpr std::size_t kBlock = std::size_t{64} << 20;
    // Mapped directly, so that `munmap` hands the pages back to the system at once; memory from
    // the heap might be kept by the allocator and still count as resident.
    void* block = ::mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Mapping alone takes no resident memory; writing to the pages does.
    std::memset(block, 1, kBlock);
    ::munmap(block, kBlock);
    const double peak_before = status_mib("VmHWM");
    // Makes sure that peak and present use are at least 32 MiB apart, half the block. Without this
    // gap a report of the present use could pass as the peak.
    ASSERT_GT(peak_before, status_mib("VmRSS") + 32.0);
    run_frames(b.app, 100);
    const double peak_after = status_mib("VmHWM");
    const auto logged = logs.after("INFO bench: peak_rss_mib=");
    ASSERT_TRUE(logged);
    // The peak never falls, so the logged figure must lie between the readings taken before and
    // after the run; 0.1 leaves room for its rounding.
    EXPECT_GE(std::stod(*logged), peak_before - 0.1);
    EXPECT_LE(std::stod(*logged), peak_after + 0.1);
}

TEST(BenchStep, TheSlowestSystemsComeFirstInMillisecondsPerFrame) {
    std::vector<whorl::SystemTime> times;
    for (int i = 0; i < 10; ++i)
        times.push_back({"Frame", fmt::format("s{}", i), std::int64_t{1'000'000} * (i + 1), 4});
    // The times go in with the fastest first and are totals over 4 frames: s9 has 10 ms in all, so
    // 2.5 ms per frame. Only the eight slowest are listed, which drops s1 and s0.
    EXPECT_EQ(gs_game::bench_systems_line(times, 4),
              "slowest systems per measured frame: s9 2.500 ms, s8 2.250 ms, s7 2.000 ms, s6 1.750 ms, "
              "s5 1.500 ms, s4 1.250 ms, s3 1.000 ms, s2 0.750 ms");
    EXPECT_EQ(gs_game::bench_systems_line({}, 0), "slowest systems per measured frame: none");
    // One measured frame, or none, divides by one.
    for (std::size_t frames : {0u, 1u})
        EXPECT_EQ(gs_game::bench_systems_line(std::vector<whorl::SystemTime>{{"Frame", "s", 2'000'000, 1}}, frames),
                  "slowest systems per measured frame: s 2.000 ms")
            << frames;
}

TEST(BenchStep, SlowFramesAreReported) {
    LogCapture logs;
    Built b(options({"--bench", "0.05", "--bench-warmup", "0"}), false, scratch() / "shots");
    manual_time(b.app, whorl::Duration::from_millis(40));
    // No fixed step, so the simulation's share stays what is set here.
    b.app.world().resource_mut<whorl::VirtualTime>().pause();
    // The time is held in seconds, so 0.0125 shows up as 12.5 ms in the warning.
    b.app.world().resource_mut<SimTickTime>() = SimTickTime{0.0125, 2};
    run_frames(b.app, 10);
    EXPECT_TRUE(logs.has("WARN bench: slow frame 40.0 ms at 0.04 s (sim 12.5 ms in 2 ticks)"));
}

TEST(BenchStep, EverySlowFrameIsLoggedWithItsTimeThenTheCount) {
    LogCapture logs;
    // Frames end at 0.04 s steps, so 0.19 s falls between the fourth at 0.16 and the fifth at
    // 0.20. Five frames are measured, and the end does not hang on how 0.04 rounds.
    Built b(options({"--bench", "0.19", "--bench-warmup", "0"}), false, scratch() / "shots");
    manual_time(b.app, whorl::Duration::from_millis(40));
    b.app.world().resource_mut<whorl::VirtualTime>().pause();
    run_frames(b.app, 10);
    EXPECT_EQ(logs.count_starting("WARN bench: slow frame"), 5u);
    for (const char* at : {"0.04", "0.08", "0.12", "0.16", "0.20"})
        EXPECT_TRUE(logs.has(fmt::format("WARN bench: slow frame 40.0 ms at {} s (sim 0.0 ms in 0 ticks)", at)))
            << at;
    // The closing count follows the single lines and gives the slow frames out of those measured.
    EXPECT_TRUE(logs.has("WARN bench: 5 of 5 frames slow (over 30 ms)"));
}

// One slow frame is its own line; the count closes only a run with more.
TEST(BenchStep, ALoneSlowFrameIsNotCountedAgain) {
    LogCapture logs;
    Built b(options({"--bench", "0.1", "--bench-warmup", "0"}), false, scratch() / "shots");
    b.app.world().resource_mut<whorl::VirtualTime>().pause();
    manual_time(b.app, whorl::Duration::from_millis(40));
    b.app.update();
    // After the one frame of 40 ms the rest take 10 ms, well under the 30 ms that counts as slow.
    manual_time(b.app, whorl::Duration::from_millis(10));
    run_frames(b.app, 100);
    EXPECT_EQ(b.app.exit_code(), 0);
    EXPECT_EQ(logs.count_starting("WARN bench: slow frame"), 1u);
    // The prefix stops after "of", so the check holds whatever the number of measured frames is.
    EXPECT_EQ(logs.count_starting("WARN bench: 1 of"), 0u);
}

TEST(BenchStep, UnwritableReportEndsWithCodeOne) {
    fs::path dir = scratch();
    std::ofstream(dir / "shots") << "a file where the folder should be";
    LogCapture logs;
    Built b(options({"--bench", "0.01", "--bench-warmup", "0"}), false, dir / "shots");
    manual_time(b.app, whorl::Duration::from_millis(10));
    run_frames(b.app, 10);
    EXPECT_EQ(b.app.exit_code(), 1);
    // The message names the file, the step that failed and the system's reason, so it depends on
    // the report's folder being created before the file is opened.
    EXPECT_TRUE(
        logs.has(fmt::format("ERROR cannot write bench report: writing {}: creating its "
                             "folder: Not a directory",
                             (dir / "shots" / "bench.txt").string())));
}

TEST(BenchStep, TheReportReplacesTheOldOneWhole) {
    fs::path shots = scratch() / "shots";
    fs::create_directories(shots);
    // A second name for the old report sees whether it was rewritten in place
    // (where a kill mid-write would leave it cut) or replaced.
    std::ofstream(shots / "bench.txt") << "old report\n";
    // Both names lead to the same file contents. Writing in place would change what `old.txt`
    // shows; putting a new file under the name `bench.txt` leaves it alone.
    fs::create_hard_link(shots / "bench.txt", shots / "old.txt");
    Built b(options({"--bench", "0.01", "--bench-warmup", "0"}), false, shots);
    manual_time(b.app, whorl::Duration::from_millis(10));
    run_frames(b.app, 10);
    EXPECT_EQ(b.app.exit_code(), 0);
    std::ifstream old(shots / "old.txt");
    std::stringstream kept;
    kept << old.rdbuf();
    EXPECT_EQ(kept.str(), "old report\n");
    // The old text has 11 bytes, so more than 20 shows that a new report is there.
    EXPECT_TRUE(fs::file_size(shots / "bench.txt") > 20u);
    // The temporary file must be gone once the report has taken its place.
    EXPECT_FALSE(fs::exists(shots / "bench.txt.tmp"));
}

TEST(AutoShotsStep, TakesQueuedShotsOneAtATimeThenExits) {
    fs::path shots = scratch() / "shots";
    Built b(options({"--auto-run", "bot"}), false, shots);
    // The test fills the queue itself. `done` says that no more names will come; an empty queue
    // alone does not end the series.
    auto& req = b.app.world().resource_mut<ShotRequests>();
    req.queue = {"a", "b", "c"};
    req.done = true;
    // Frames 1-3 take a, b and c; frame 4 finds the queue empty; frames 5-7
    // count down; frame 8 exits.
    EXPECT_EQ(run_frames(b.app, 50), 8u);
    EXPECT_EQ(b.app.exit_code(), 0);
    for (const char* n : {"bot_a.png", "bot_b.png", "bot_c.png"})
        EXPECT_TRUE(fs::exists(shots / n)) << n;
}

TEST(AutoShotsStep, NamelessEntryIsSkippedUntilTheSeriesIsDone) {
    fs::path shots = scratch() / "shots";
    Built b(options({"--auto-run", "bot"}), false, shots);
    auto& req = b.app.world().resource_mut<ShotRequests>();
    // An entry without a name yields no picture and must not block the one behind it.
    req.queue = {std::nullopt, "a"};
    run_frames(b.app, 3);
    EXPECT_TRUE(fs::exists(shots / "bot_a.png"));
    // The queue is empty by now, but the series has not been called done, so the application keeps
    // running.
    EXPECT_FALSE(b.app.exit_code());
    b.app.world().resource_mut<ShotRequests>().done = true;
    // One frame finds the queue empty and done, three count down, one exits.
    EXPECT_EQ(run_frames(b.app, 50), 5u);
    EXPECT_EQ(b.app.exit_code(), 0);
}

TEST(AutoShotsStep, WaitsForEachCapture) {
    Built b(options({"--vfx-shots", "fire:0:1"}), false, scratch() / "shots");
    auto& req = b.app.world().resource_mut<ShotRequests>();
    req.queue = {"a", "b"};
    // No image is delivered, so the step takes "a" off the queue and then waits; "b" must still be
    // queued after five frames.
    run_frames(b.app, 5, false);
    EXPECT_TRUE(b.res<gs_game::AutoShots>().waiting);
    EXPECT_EQ(b.res<ShotRequests>().queue.size(), 1u);
    EXPECT_FALSE(b.app.exit_code());
}

TEST(AutoShotsStep, NamesThatLeaveTheShotsFolderAreSkipped) {
    fs::path dir = scratch();
    LogCapture logs;
    Built b(options({"--auto-run", "bot"}), false, dir / "shots");
    auto& req = b.app.world().resource_mut<ShotRequests>();
    // Four names that must be refused, then a good one that has to be taken all the same. "a/b"
    // would stay inside the folder, yet it is not a plain file name either.
    req.queue = {"../escape", "a/b", "a\\b", "..", "ok"};
    req.done = true;
    run_frames(b.app, 50);
    // Refused names are errors in the log but do not turn the exit code into a failure.
    EXPECT_EQ(b.app.exit_code(), 0);
    EXPECT_TRUE(fs::exists(dir / "shots" / "bot_ok.png"));
    EXPECT_FALSE(fs::exists(dir / "escape.png"));
    EXPECT_FALSE(fs::exists(dir / "bot_.."));
    EXPECT_TRUE(
        logs.has("ERROR auto-run: screenshot name `../escape` is not a plain file name; skipped"));
    for (const char* name : {"a", "plain_name", "x.y"})
        EXPECT_TRUE(gs_game::is_safe_shot_name(name)) << name;
    // Two dots in a row are refused anywhere in a name, as in "a..b", while the single dot of
    // "x.y" above is accepted.
    for (const char* name : {"", "..", "a..b", "a/b", "a\\b"})
        EXPECT_FALSE(gs_game::is_safe_shot_name(name)) << name;
}

TEST(AutoShotsStep, GivesUpAfterNineHundredSeconds) {
    LogCapture logs;
    Built b(options({"--auto-run", "bot"}), false, scratch() / "shots");
    manual_time(b.app, whorl::Duration::from_secs(100));
    // As with the screenshot, 900 s at frame 9 is not past the limit and 1000 s at frame 10 is.
    EXPECT_EQ(run_frames(b.app, 50), 10u);
    EXPECT_EQ(b.app.exit_code(), 1);
    EXPECT_TRUE(logs.has("ERROR auto-run: not finished after 900 s; giving up"));
    // A series done before then ends well, though its count-down runs past it.
    Built done(options({"--auto-run", "bot"}), false, scratch() / "shots");
    manual_time(done.app, whorl::Duration::from_secs(100));
    // Eight frames bring the clock to 800 s. The series is then called done and frame 9, at 900 s,
    // finds the queue empty, so the count-down crosses the limit; that must not be taken for a
    // series that hangs.
    run_frames(done.app, 8);
    done.app.world().resource_mut<ShotRequests>().done = true;
    run_frames(done.app, 50);
    EXPECT_EQ(done.app.exit_code(), 0);
}

}  // namespace
