// The test bot's cycle in the real program on a copy of the demo data root:
// the menus, a run that opens a chest, fights, pulls the lever of a gate it
// finds shut on its way, descends and escapes, and a short second run, with
// its walkthrough shots. Each share of it is a case that CTest runs alone
// (`autorun_demo`, `autorun_demo_1080`, `autorun_demo_end`; the sanitized
// build's `autorun_demo_1080` plays the whole cycle); `autorun_visible` plays
// the start of the cycle in a visible window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "whorl/assets.hpp"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh copy of the demo data root under a scratch folder of its own.
fs::path scratch_root(std::string_view name) {
    const fs::path dir = fs::temp_directory_path() / std::string(name) / std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(GS_BINARY_DIR) / "demo_data", dir / "data", fs::copy_options::recursive);
    return dir;
}

// Starts the program on `dir`/data with `args`, its log going to `err`.
pid_t launch(const fs::path& dir, const std::vector<std::string>& args, const fs::path& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::setenv("GLOOMSPINDLE_DATA", (dir / "data").c_str(), 1);
        std::string exe = (fs::path(GS_BINARY_DIR) / "gloomspindle").string();
        std::vector<std::string> copy = args;
        std::vector<char*> argv{exe.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// A share of the cycle: the program's arguments, the window's size the shots
// must have, and what the share shows. A whole cycle outlasts a test's time
// on a loaded machine (each entry's cover waits up to 20 s when frames are
// slow), so the plain build plays it in shares, each from the start: the
// first floors with the periodic shots, the default window at its own size,
// and the cycle's end through an abandoned run; the headless client plays the
// bot's whole story (tests/gs_client/bot), and the sanitized build plays the
// whole cycle here.
struct Cycle {
    std::vector<std::string> args;
    std::uint32_t width, height;
    // The shot whose saving ends the share: the program is stopped there.
    // Empty: the program plays to its own end and exits with 0.
    std::string last_shot;
    // The bot's lines, in order.
    std::vector<std::string> story;
    // The sound cues that log their line, muted by the hidden window.
    std::vector<std::string> cues;
    // The walkthrough shots, by name.
    std::vector<std::string> shots;
    // Wall-clock seconds after which a share not yet played counts as stuck.
    int seconds = 240;
};

// What every share from the title to the first chest shows.
const std::vector<std::string> kToTheChest{"auto-run: first the chest", "auto-run: chest opened, 2 items"};
const std::vector<std::string> kFirstCues{"sound: Play_Music_Hall -> ", "sound: Play_Footstep_Walk_1P -> ",
                                          "sound: Play_Chest_Metal_Open -> "};

template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AutorunDemo : public ::testing::TestWithParam<Cycle> {};

TEST_P(AutorunDemo, PlaysItsShareOfTheCycle) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const Cycle& k = GetParam();
    const fs::path dir = scratch_root("gs_autorun_demo");
    const fs::path err = dir / "stderr.txt";
    const fs::path shots = dir / "data" / "shots";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = launch(dir, k.args, err);
    // The share ends when its last shot is on disk (its saved line is whole)
    // or when the program ends; the program's own clock paces the cycle, so
    // the wait is bounded by wall time only.
    const std::string last_saved = "screenshot saved to " + (shots / ("bot_" + k.last_shot + ".png")).string() + "\n";
    std::string log;
    int status = 0;
    bool exited = false;
    bool stopped = false;
    const auto until = start + std::chrono::seconds(k.seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        log = slurp(err);
        if (!k.last_shot.empty() && log.find(last_saved) != std::string::npos) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log = slurp(err);
    const std::string tail = log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    std::printf("autorun share: %.1f s\n", seconds);
    if (k.last_shot.empty()) {
        ASSERT_TRUE(exited) << "not ended after " << k.seconds << " s\n" << tail;
        ASSERT_TRUE(WIFEXITED(status)) << tail;
        EXPECT_EQ(WEXITSTATUS(status), 0) << tail;
    } else {
        ASSERT_TRUE(stopped) << (exited ? "ended" : "still running") << " without the shot " << k.last_shot << "\n"
                             << tail;
    }

    // The demo data root is whole: a run of it has nothing to warn of.
    for (const char* level : {" WARN ", " ERROR "}) {
        const auto found = log.find(level);
        if (found == std::string::npos) continue;
        const auto begin = log.rfind('\n', found);
        const auto end = log.find('\n', found);
        ADD_FAILURE() << "the demo run logged: "
                      << log.substr(begin == std::string::npos ? 0 : begin + 1,
                                    end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
    }
    // The bot's story, in order.
    std::size_t at = 0;
    for (const auto& line : k.story) {
        const auto found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << line;
        at = found;
    }
    // The gate before the Down portal stands across the straight way from
    // the chest only: a route bent round a monster not yet roused (whether
    // it is depends on the frame times) passes by its end. A gate the bot
    // finds shut on its way down has its lever pulled before the descent.
    if (const auto down = log.find("walking to the Down portal"); down != std::string::npos) {
        const auto floor2 = log.find("auto-run: on floor 2", down);
        const auto gate = log.find(", a shut gate ", down);
        if (gate < floor2) {
            const auto pulled = log.find("pulling the lever", gate);
            EXPECT_LT(pulled, floor2) << log.substr(gate, floor2 - gate);
        }
        // A monster on the way comes at the bot, which fights it back.
        EXPECT_NE(log.find("auto-run: at "), std::string::npos);
        EXPECT_NE(log.find(", fighting "), std::string::npos) << "no fight";
    }
    // The hidden window mutes the sound, and each cue still logs its line.
    for (const auto& cue : k.cues) {
        const auto found = log.find(cue);
        ASSERT_NE(found, std::string::npos) << cue;
        const std::string line = log.substr(found, log.find('\n', found) - found);
        EXPECT_TRUE(line.ends_with(" [muted]")) << line;
    }

    // The walkthrough shots: the window's size, more than a flat picture.
    std::map<std::string, whorl::Texture> images;
    for (const auto& name : k.shots) {
        const std::string png = slurp(shots / ("bot_" + name + ".png"));
        ASSERT_FALSE(png.empty()) << name;
        auto image = whorl::decode_image(
            std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), {});
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, k.width) << name;
        EXPECT_EQ(image->height, k.height) << name;
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 3 < image->rgba.size() && colours.size() < 64; i += 4 * 7)
            colours.insert(image->rgba[i] | image->rgba[i + 1] << 8 | image->rgba[i + 2] << 16);
        EXPECT_GE(colours.size(), 64u) << name;
        images.emplace(name, std::move(*image));
    }
    if (images.contains("stash_before") && images.contains("stash_after")) {
        EXPECT_NE(images["stash_before"].rgba, images["stash_after"].rgba) << "the stash after the run looks as before it";
    }
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(dir, ec);
}

// A visible window plays the sound: the same bot run logs the same cue
// lines, unmuted. Played up to the loot (title music, steps, the chest and
// its pick-up), then stopped; the rest of the cycle's cues log through the
// same line (the cue player's tests check its two forms).
TEST(AutorunVisible, TheFirstCuesOfTheCycleLogUnmuted) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path dir = scratch_root("gs_autorun_visible");
    const fs::path err = dir / "stderr.txt";
    const pid_t pid = launch(dir, {"--auto-run", "bot", "--visible", "--resolution", "640x360"}, err);
    const std::vector<std::string> cues{"sound: Play_Music_Hall -> ", "sound: Play_Footstep_Walk_1P -> ",
                                        "sound: Play_Chest_Metal_Open -> ", "sound: Play_Item_Pickup_"};
    auto heard_all = [&](const std::string& log) {
        return std::ranges::all_of(cues, [&](const std::string& c) {
            const auto at = log.find(c);
            return at != std::string::npos && log.find('\n', at) != std::string::npos;
        });
    };
    std::string log;
    int status = 0;
    bool exited = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < until) {
        log = slurp(err);
        if (heard_all(log)) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    log = slurp(err);
    ASSERT_TRUE(heard_all(log)) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    for (const auto& cue : cues) {
        const auto found = log.find(cue);
        const std::string line = log.substr(found, log.find('\n', found) - found);
        EXPECT_FALSE(line.ends_with("]")) << line;
        EXPECT_NE(line.find(".ogg ("), std::string::npos) << line;
    }
    EXPECT_EQ(log.find(" [muted]"), std::string::npos) << "a visible run mutes nothing";
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(dir, ec);
}

std::string share_name(const ::testing::TestParamInfo<Cycle>& info) {
    static constexpr const char* kNames[] = {"Shots720", "Start1080", "End720", "Whole1080"};
    return kNames[info.index];
}

const std::vector<std::string> kMenuShots{"title", "classpick", "stash_before", "entering"};

INSTANTIATE_TEST_SUITE_P(
    Cycles, AutorunDemo,
    ::testing::Values(
        // The first floors with the periodic shots: the chest, the fight, a
        // shut gate's lever, the descent.
        Cycle{{"--auto-run", "bot", "--shot-every", "10", "--resolution", "1280x720"},
              1280,
              720,
              "floor2",
              joined(kToTheChest, {"walking to the Down portal", "auto-run: on floor 2"}),
              joined(kFirstCues, {"sound: Play_Item_Pickup_", "sound: Play_Impact_Type_",
                                  "sound: Play_Portal_Active_Loop -> "}),
              joined(kMenuShots, {"floor1", "chest", "walk_01", "floor2"})},
        // The window at its default size, up to the chest; low quality, as
        // the size is all it adds.
        Cycle{{"--auto-run", "bot", "--quality", "low"}, 1920, 1080, "chest", kToTheChest, kFirstCues,
              joined(kMenuShots, {"floor1", "chest"})},
        // The cycle's end through a run paused at once: the bot takes the
        // pause shot and abandons it, the kit is lost (the stash after differs),
        // and the short second run ends the program (low quality: the share
        // shows the way between the screens, not the scene).
        Cycle{{"--auto-run", "bot", "--resolution", "1280x720", "--quality", "low", "--pause-at", "2"},
              1280,
              720,
              "",
              {"menu: Abandon on Run", "run ended: Died", "menu: Continue on Result", "cycle done"},
              {"sound: Play_Music_Hall -> "},
              joined(kMenuShots, {"pause", "result", "stash_after", "run2"})},
        // The whole cycle at the default size: the sanitized build's.
        Cycle{{"--auto-run", "bot"},
              1920,
              1080,
              "",
              joined(kToTheChest, {"walking to the Down portal", "auto-run: on floor 2",
                                   "walking to the Extract portal", "using portal", "run ended: Extracted"}),
              joined(kFirstCues, {"sound: Play_Item_Pickup_", "sound: Play_Impact_Type_",
                                  "sound: Play_Portal_Active_Loop -> ", "sound: Play_UI_Escape_Success -> "}),
              joined(kMenuShots, {"floor1", "chest", "floor2", "result", "stash_after", "run2"}), 560}),
    share_name);

}  // namespace
