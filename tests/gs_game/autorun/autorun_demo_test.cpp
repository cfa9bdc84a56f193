// The test bot's whole cycle in the real program on a copy of the demo data
// root: the menus, a run that opens a chest, fights, pulls the lever of a
// gate it finds shut on its way, descends and escapes, and a short second
// run, with its walkthrough shots. It takes
// minutes, so it is a program of its own that CTest runs alone, as
// `autorun_demo` and `autorun_demo_1080`; `autorun_visible` plays the start
// of the cycle in a visible window.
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

// The arguments after the program's name; the resolution's size is checked.
struct Cycle {
    std::vector<std::string> args;
    std::uint32_t width, height;
};

class AutorunDemo : public ::testing::TestWithParam<Cycle> {};

TEST_P(AutorunDemo, PlaysAWholeCycleAndEndsEscaped) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path dir = scratch_root("gs_autorun_demo");
    const fs::path err = dir / "stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = launch(dir, GetParam().args, err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = slurp(err);
    std::printf("autorun cycle: %.1f s\n", seconds);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);

    // The bot's story, in order; the first chest always holds two things.
    std::size_t at = 0;
    for (const char* line : {"auto-run: first the chest", "auto-run: chest opened, 2 items",
                             "walking to the Down portal", "auto-run: on floor 2",
                             "walking to the Extract portal", "using portal", "run ended: Extracted"}) {
        const auto found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << line;
        at = found;
    }
    // The gate before the Down portal stands across the straight way from
    // the chest only: a route bent round a monster not yet roused (whether
    // it is depends on the frame times) passes by its end. A gate the bot
    // finds shut on its way down has its lever pulled before the descent.
    const auto down = log.find("walking to the Down portal");
    const auto floor2 = log.find("auto-run: on floor 2", down);
    const auto gate = log.find(", a shut gate ", down);
    if (gate < floor2) {
        const auto pulled = log.find("pulling the lever", gate);
        EXPECT_LT(pulled, floor2) << log.substr(gate, floor2 - gate);
    }
    // A monster on the way comes at the bot, which fights it back.
    EXPECT_NE(log.find("auto-run: at "), std::string::npos);
    EXPECT_NE(log.find(", fighting "), std::string::npos) << "no fight";
    // The hidden window mutes the sound, and each cue still logs its line:
    // title music, steps, the chest, a pick-up, a hit, the portal's hum and
    // the escape.
    for (const char* cue : {"sound: Play_Music_Hall -> ", "sound: Play_Footstep_Walk_1P -> ",
                            "sound: Play_Chest_Metal_Open -> ", "sound: Play_Item_Pickup_", "sound: Play_Impact_Type_",
                            "sound: Play_Portal_Active_Loop -> ", "sound: Play_UI_Escape_Success -> "}) {
        const auto found = log.find(cue);
        ASSERT_NE(found, std::string::npos) << cue;
        const std::string line = log.substr(found, log.find('\n', found) - found);
        EXPECT_TRUE(line.ends_with(" [muted]")) << line;
    }

    // The walkthrough shots: the window's size, more than a flat picture.
    const fs::path shots = dir / "data" / "shots";
    std::vector<std::string> names{"title",    "classpick", "stash_before", "entering",    "floor1", "chest",
                                   "floor2",   "result",    "stash_after",  "run2"};
    if (std::find(GetParam().args.begin(), GetParam().args.end(), "--shot-every") != GetParam().args.end())
        names.push_back("walk_01");
    std::vector<whorl::Texture> images;
    for (const auto& name : names) {
        const std::string png = slurp(shots / ("bot_" + name + ".png"));
        ASSERT_FALSE(png.empty()) << name;
        auto image = whorl::decode_image(
            std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), {});
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width, GetParam().width) << name;
        EXPECT_EQ(image->height, GetParam().height) << name;
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 3 < image->rgba.size() && colours.size() < 64; i += 4 * 7)
            colours.insert(image->rgba[i] | image->rgba[i + 1] << 8 | image->rgba[i + 2] << 16);
        EXPECT_GE(colours.size(), 64u) << name;
        images.push_back(std::move(*image));
    }
    EXPECT_NE(images[2].rgba, images[8].rgba) << "the stash after the run looks as before it";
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

INSTANTIATE_TEST_SUITE_P(
    Cycles, AutorunDemo,
    ::testing::Values(Cycle{{"--auto-run", "bot", "--shot-every", "10", "--resolution", "1280x720"}, 1280, 720},
                      Cycle{{"--auto-run", "bot"}, 1920, 1080}),
    [](const auto& param_info) { return param_info.index == 0 ? std::string("Shots720") : std::string("Plain1080"); });

}  // namespace
