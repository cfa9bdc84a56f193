// Runs the real executable: command-line errors, missing data, and the
// automated screenshot and benchmark runs on a copy of the demo data root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framed_display.hpp"
#include "gs_sim/items/profile_store.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kExe = fs::path(GS_BINARY_DIR) / "gloomspindle";

struct Outcome {
    int code = -1;
    bool timed_out = false;
    std::string err;
    // At a terminal: the program was seen waiting for a line of it.
    bool waited_for_enter = false;
};

enum class Input { DevNull, OpenPipe, Terminal };

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True once `pid` is blocked reading its standard input, as the kernel
// shows it; false when it ends (or the time is up) first.
bool reads_its_input(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
    const std::string reading = std::to_string(SYS_read) + " 0x0 ";
    while (std::chrono::steady_clock::now() < deadline) {
        if (slurp(file).starts_with(reading)) return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs the program in `cwd` with GLOOMSPINDLE_DATA set to `data` and standard
// input as asked; gives up after `timeout`.
// With `close_after`, the program is asked to close (as when the window is
// closed: the platform layer turns SIGTERM into a quit request) after that time.
// With `close_when`, it is closed once that returns true for what the program
// has written to its standard error so far (asked while it runs).
Outcome run(const std::vector<std::string>& args, const fs::path& data, const fs::path& cwd,
            Input input, std::chrono::seconds timeout = std::chrono::seconds(60),
            std::optional<std::chrono::milliseconds> close_after = std::nullopt,
            bool async_load = false, std::chrono::milliseconds exec_after = std::chrono::milliseconds(0),
            const std::function<bool(const std::string&)>& close_when = {}) {
    fs::path err_file = cwd / "stderr.txt";
    int pipe_fds[2] = {-1, -1};
    int master = -1;
    std::string slave_name;
    if (input == Input::OpenPipe && ::pipe(pipe_fds) != 0) return {};
    if (input == Input::Terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
        slave_name = ::ptsname(master);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = -1;
        if (input == Input::DevNull) in = ::open("/dev/null", O_RDONLY);
        if (input == Input::OpenPipe) in = pipe_fds[0];
        if (input == Input::Terminal) in = ::open(slave_name.c_str(), O_RDONLY);
        ::dup2(in, 0);
        int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        int out = ::open("/dev/null", O_WRONLY);
        ::dup2(out, 1);
        if (::chdir(cwd.c_str()) != 0) ::_exit(125);
        ::setenv("GLOOMSPINDLE_DATA", data.c_str(), 1);
        if (async_load) {
            ::setenv("GS_ASYNC_LOAD", "1", 1);
        } else {
            ::unsetenv("GS_ASYNC_LOAD");
        }
        // A starter that waits before it execs the program (a shell that
        // builds first) has started the process that long before the program.
        if (exec_after.count() > 0) std::this_thread::sleep_for(exec_after);
        std::vector<char*> argv;
        std::string exe = kExe.string();
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    Outcome o;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + timeout;
    if (input == Input::Terminal) {
        // Someone at the terminal presses Enter once the program waits for it.
        o.waited_for_enter = reads_its_input(pid, deadline);
        (void)!::write(master, "\n", 1);
    }
    bool closed = false;
    int status = 0;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // Closed once it has had `close_after` and has opened its window: a
        // slow start (a sanitized build on a busy machine) must not be killed
        // before it handles the close at all. Without a window line in 10 s
        // it is closed anyway.
        const auto now = std::chrono::steady_clock::now();
        if (close_after && !closed && now > start + *close_after &&
            (now > start + std::chrono::seconds(10) ||
             slurp(err_file).find("window \"") != std::string::npos)) {
            ::kill(pid, SIGTERM);
            closed = true;
        }
        if (close_when && !closed && close_when(slurp(err_file))) {
            ::kill(pid, SIGTERM);
            closed = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            o.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pipe_fds[0] >= 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
    }
    if (master >= 0) ::close(master);
    if (!o.timed_out && WIFEXITED(status)) o.code = WEXITSTATUS(status);
    o.err = slurp(err_file);
    return o;
}

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kExe)) << "build the gloomspindle target first";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Two builds' test runs at once (or two checkouts) must not share a
        // folder: the process id keeps them apart.
        dir_ = fs::temp_directory_path() / "gs_process_tests" /
               (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "cwd");
    }
    // A failed test's folder stays for a look.
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir_, ec);
    }
    // A copy of the demo data root, so runs write nowhere shared.
    fs::path demo_data() {
        fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
        EXPECT_TRUE(fs::is_directory(demo / "assets")) << "build the demo_data target first";
        fs::copy(demo, dir_ / "data", fs::copy_options::recursive);
        return dir_ / "data";
    }
    bool have_display() const { return std::getenv("DISPLAY") != nullptr; }
    fs::path dir_;
};

// "frames=N avg_ms=X.XXX low1_ms=X.XXX worst_ms=X.XXX avg_fps=X.X low1_fps=X.X\n", N > 0.
bool is_bench_line(const std::string& text) {
    if (!text.ends_with("\n")) return false;
    std::istringstream in(text.substr(0, text.size() - 1));
    const std::pair<const char*, int> fields[] = {{"frames=", -1}, {"avg_ms=", 3},
                                                  {"low1_ms=", 3}, {"worst_ms=", 3},
                                                  {"avg_fps=", 1}, {"low1_fps=", 1}};
    for (const auto& [key, decimals] : fields) {
        std::string token;
        if (!(in >> token) || !token.starts_with(key)) return false;
        std::string number = token.substr(std::string(key).size());
        auto dot = number.find('.');
        if (decimals < 0) {
            if (number.empty() || number == "0" ||
                number.find_first_not_of("0123456789") != std::string::npos)
                return false;
        } else if (dot == std::string::npos || dot == 0 ||
                   number.size() - dot - 1 != static_cast<std::size_t>(decimals) ||
                   number.find_first_not_of("0123456789.") != std::string::npos) {
            return false;
        }
    }
    std::string rest;
    return !(in >> rest) && text.find("  ") == std::string::npos;
}

const std::string kNoData =
    "No game data found. Gloomspindle on Whorl reads the data you extract yourself from your own "
    "Gloomspindle "
    "install: put that `_data` folder next to gloomspindle.exe, or set GLOOMSPINDLE_DATA to its "
    "path. See "
    "README.md and EXTRACTION.md.\n";

TEST_F(Process, BadCommandLineIsOneLineBeforeTheDataIsLookedAt) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const Case cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--bench", "nan"}, "--bench expects a finite number of seconds, got `nan`"},
        {{"--quality", "Ultra"}, "--quality expects low, medium or high, got `ultra`"},
        {{"--visible", "--bench=10"}, "unknown argument `--bench=10` (expected --screenshot <png>"},
        {{"--auto-run", "../x"},
         "--auto-run expects a plain name without `/`, `\\` or `..`, got `../x`"},
    };
    for (const auto& c : cases) {
        // The data folder is missing too: only the option error shows.
        Outcome o = run(c.args, dir_ / "missing", dir_ / "cwd", Input::DevNull);
        EXPECT_EQ(o.code, 1) << c.first_line;
        EXPECT_TRUE(o.err.starts_with(c.first_line)) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(o.err.ends_with("\n"));
    }
}

// Past a file size limit (ulimit -f) a write fails with "File too large"
// instead of the signal killing the program, which then ends as it would
// have: the bad command line's one line is cut at the limit, exit code 1.
TEST_F(Process, AFileSizeLimitCutsAWriteAndDoesNotKill) {
    const fs::path err = dir_ / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        // As a shell leaves it: the signal's default action, a small limit.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string exe = kExe.string();
        ::execl(exe.c_str(), exe.c_str(), "--frames", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp(err), std::string("--frames needs a value").substr(0, 8));
}

TEST_F(Process, ToolsReplaceTheirOutputWhole) {
    struct Case {
        std::string tool;
        fs::path out;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"make_demo_data", dir_ / "demo/cache/config/tables.json", {(dir_ / "demo").string()}},
        {"gen_config_cache",
         dir_ / "gen/tables.json",
         {(dir_ / "gen/tables.json").string(), "--rows", "1"}},
    };
    for (const auto& c : cases) {
        // A second name for the old file sees whether it was rewritten in
        // place (where a kill mid-write would leave it cut) or replaced.
        fs::create_directories(c.out.parent_path());
        std::ofstream(c.out) << "old";
        fs::create_hard_link(c.out, dir_ / (c.tool + "_old"));
        std::string command = (fs::path(GS_BINARY_DIR) / c.tool).string();
        for (const auto& a : c.args) command += " '" + a + "'";
        EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
        EXPECT_EQ(slurp(dir_ / (c.tool + "_old")), "old") << c.tool;
        EXPECT_TRUE(slurp(c.out).starts_with("{")) << c.tool;
        EXPECT_FALSE(fs::exists(c.out.string() + ".tmp")) << c.tool;
    }
}

// The scripted crypt run that CI plays in both builds, on the demo data root:
// the fighter clears the first floor, opens its chest, takes the loot it can
// reach and leaves through the extraction portal well within its ticks. Loot
// dropped where a walk cannot get to it (behind an open door's leaf, here)
// is left, not waited for until the clock runs out.
TEST_F(Process, TheReplayCryptRunEndsExtracted) {
    const std::string out = (dir_ / "replay.out").string(), err = (dir_ / "replay.err").string();
    const std::string command = (fs::path(GS_BINARY_DIR) / "replay_hash").string() + " --run '" +
                                demo_data().string() + "' >'" + out + "' 2>'" + err + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(slurp(out).starts_with("run hash after 3000 ticks: 0x")) << slurp(out);
    const std::string log = slurp(err);
    EXPECT_NE(log.find("outcome Extracted\n"), std::string::npos) << log;
    EXPECT_NE(log.find("run ended: Extracted"), std::string::npos) << log;
}

TEST_F(Process, ToolsRefuseOptionsTheyDoNotKnow) {
    struct Case {
        std::string tool;
        std::string first;
        int code;
    };
    // An option in the place of the output is never taken for its name.
    const Case cases[] = {{"gen_config_cache", "--help", 0}, {"gen_config_cache", "--bogus", 1},
                          {"make_demo_data", "--help", 0}, {"make_demo_data", "-x", 1}};
    const fs::path cwd = dir_ / "tools_cwd";
    fs::create_directories(cwd);
    for (const auto& c : cases) {
        const std::string command = "cd '" + cwd.string() + "' && " +
                                    (fs::path(GS_BINARY_DIR) / c.tool).string() + " " + c.first +
                                    " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << command;
        EXPECT_TRUE(fs::is_empty(cwd)) << c.tool << " " << c.first << " wrote a file";
    }
}

TEST_F(Process, MissingAssetsDoesNotWaitWithoutATerminal) {
    fs::create_directories(dir_ / "data_without_assets" / "save");
    for (Input in : {Input::DevNull, Input::OpenPipe}) {
        Outcome o =
            run({}, dir_ / "data_without_assets", dir_ / "cwd", in, std::chrono::seconds(20));
        EXPECT_FALSE(o.timed_out);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.err, kNoData);
    }
}

TEST_F(Process, MissingAssetsWaitsForEnterAtATerminal) {
    Outcome o = run({"--bench", "1"}, dir_ / "missing", dir_ / "cwd", Input::Terminal,
                    std::chrono::seconds(20));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, kNoData + "Press Enter to close.\n");
    EXPECT_TRUE(o.waited_for_enter);
}

TEST_F(Process, ScreenshotWritesAFullSizePng) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o =
        run({"--screenshot", "out/shot.png", "--frames", "3"}, data, dir_ / "cwd", Input::DevNull);
    EXPECT_EQ(o.code, 0) << o.err;
    std::string png = slurp(dir_ / "cwd" / "out" / "shot.png");
    ASSERT_GE(png.size(), 24u) << o.err;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) |
               (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) |
               std::uint32_t(std::uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1920u);
    EXPECT_EQ(be32(20), 1080u);
}

// The start-up's figure counts from the program's own start, not from the
// process's: a starter that waits 3 s before it execs the program adds
// nothing to it.
TEST_F(Process, TheFirstScreensTimeCountsFromTheProgramsStart) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    const auto started = std::chrono::steady_clock::now();
    Outcome o = run({"--screenshot", "out/shot.png", "--frames", "120"}, data, dir_ / "cwd", Input::DevNull,
                    std::chrono::seconds(90), std::nullopt, false, std::chrono::milliseconds(3000));
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(o.code, 0) << o.err;
    const auto at = o.err.find("Title shown ");
    ASSERT_NE(at, std::string::npos) << o.err;
    const double shown = std::strtod(o.err.c_str() + at + 12, nullptr);
    EXPECT_GT(shown, 0.0) << o.err.substr(at, 80);
    EXPECT_LT(shown, whole - 3.0) << o.err.substr(at, 80);
}

// The effect preview names the data root's folder of the library it looked in.
TEST_F(Process, AnUnknownPreviewEffectNamesTheLibrarysFile) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o = run({"--effect", "no_such_effect", "--screenshot", "out/shot.png", "--frames", "30"}, data,
                    dir_ / "cwd", Input::DevNull);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("--effect no_such_effect: no such effect in _data/recovered/effects/effects.json\n"),
              std::string::npos)
        << o.err;
}

TEST_F(Process, ScreenshotThatCannotBeWrittenFails) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    std::ofstream(dir_ / "cwd" / "taken") << "a file";
    Outcome o = run({"--screenshot", "taken/shot.png", "--frames", "1"}, data, dir_ / "cwd",
                    Input::DevNull);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("ERROR"), std::string::npos) << o.err;
}

// The Fighter's swing shot at 0.2 s and 0.6 s into its first swing, on the
// demo data root: the program ends by itself once both are written.
TEST_F(Process, VfxShotsOfTheFightersSwingAreWrittenAndTheProgramEnds) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o = run({"--class", "fighter", "--auto-attack", "--vfx-shots", "swing:0:0.2,0.6"}, data,
                    dir_ / "cwd", Input::DevNull, std::chrono::seconds(120));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    for (const char* name : {"vfx_swing_0200.png", "vfx_swing_0600.png"}) {
        const std::string png = slurp(data / "shots" / name);
        ASSERT_GE(png.size(), 24u) << name << "\n" << o.err;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
    }
}

TEST_F(Process, BenchWritesItsReport) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o =
        run({"--bench", "0.3", "--bench-warmup", "0.1"}, data, dir_ / "cwd", Input::DevNull);
    EXPECT_EQ(o.code, 0) << o.err;
    std::string report = slurp(data / "shots" / "bench.txt");
    EXPECT_TRUE(is_bench_line(report)) << report;
    EXPECT_NE(o.err.find("bench: frames="), std::string::npos) << o.err;
    // No settings or profile are written by an automated run.
    EXPECT_FALSE(fs::exists(data / "save" / "settings.json"));
}

// The simulation's ticks in a benchmark's measured frames: "bench: sim N ticks, X ms per tick".
std::optional<long> sim_ticks_of(const std::string& err) {
    const std::string key = "bench: sim ";
    auto at = err.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::stol(err.substr(at + key.size()));
}

TEST_F(Process, BenchTicksTheSimulationAndReportsTheGameData) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o = run({"--bench", "2", "--bench-warmup", "0.5"}, data, dir_ / "cwd", Input::DevNull);
    EXPECT_EQ(o.code, 0) << o.err;
    auto ticks = sim_ticks_of(o.err);
    ASSERT_TRUE(ticks) << o.err;
    EXPECT_GT(*ticks, 0);
    // At most one tick per 1/30 s of the measured frames, plus one.
    std::istringstream report(slurp(data / "shots" / "bench.txt"));
    std::string frames, avg;
    report >> frames >> avg;
    const double measured = std::stod(frames.substr(7)) * std::stod(avg.substr(7)) / 1000.0;
    EXPECT_LE(static_cast<double>(*ticks), 30.0 * measured + 1.0) << measured;
    std::size_t last = 0;
    for (const char* line : {"gs_client: staffs: ", "gs_client: relics: ", "gs_client: throwables: ",
                             "gs_client: affixes: ", "gs_client: weapons: "}) {
        auto at = o.err.find(line);
        ASSERT_NE(at, std::string::npos) << line << o.err;
        EXPECT_GT(at, last) << line;
        last = at;
    }
    // The demo's staffs, throwables, class skills and monster kits are read.
    EXPECT_EQ(o.err.find("staffs: no staff specs"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("throwables: 0 flasks"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("by this build"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("Swordmaster skills unavailable"), std::string::npos) << o.err;
    // Every monster, the dummy and the druid's treant have their data: no warn line.
    EXPECT_EQ(o.err.find("WARN gs_client"), std::string::npos) << o.err;
}

TEST_F(Process, WithoutTheCacheTheReportSaysSoAndTheRunGoesOn) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    fs::remove(data / "cache" / "config" / "tables.json");
    Outcome o = run({"--bench", "0.3", "--bench-warmup", "0.1"}, data, dir_ / "cwd", Input::DevNull);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("config cache missing (run `gs_pipeline config`); Fighter has no combat "
                         "stats, speed 330 cm/s"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("gs_client: staffs: "), std::string::npos) << o.err;
}

TEST_F(Process, TheGameDataThreadOfAnAutomatedRunTicksToo) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o = run({"--bench", "0.5", "--bench-warmup", "0.2"}, data, dir_ / "cwd",
                    Input::DevNull, std::chrono::seconds(60), std::nullopt, true);
    EXPECT_EQ(o.code, 0) << o.err;
    auto ticks = sim_ticks_of(o.err);
    ASSERT_TRUE(ticks) << o.err;
    EXPECT_GT(*ticks, 0);
}

// A run into the crypt on a demo root whose files are there but unusable:
// each is named under the data root with the reason, the run goes on
// without it and the program ends by itself.
TEST_F(Process, UnusableDataFilesAreNamedAndTheRunGoesOn) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path data = demo_data();
    auto replace = [&](const std::string& relative, auto&& make) {
        fs::remove(data / relative);
        make(data / relative);
    };
    auto cut = [&](const std::string& relative, std::size_t bytes) {
        const std::string whole = slurp(data / relative);
        std::ofstream(data / relative, std::ios::binary | std::ios::trunc) << whole.substr(0, bytes);
    };
    replace("recovered/effects/effects.json", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); });
    replace("recovered/effects/fx_materials.json", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
    cut("assets/fonts/game/LibreBaskerville-Regular.ttf", 4096);
    cut("recovered/maps/crypt-run.json", 3000);
    Outcome o = run({"--play-map", "crypt", "--start-at", "300,500,92,0", "--screenshot", "x.png", "--frames", "40", "--resolution", "1280x720"},
                    data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(120));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    for (const char* line : {
             "WARN gs_client::effects: _data/recovered/effects/effects.json: not a regular file (a FIFO); "
             "no particle effects",
             "WARN gs_client::fx_material: _data/recovered/effects/fx_materials.json: not a regular file "
             "(a character device); effects keep the stand-in look",
             "WARN gs_client::fonts: couldn't replace the default font with "
             "assets/fonts/game/LibreBaskerville-Regular.ttf: not a font file FreeType can read",
             "WARN gs_client::dungeon_view: map The Crypt not loaded (_data/recovered/maps/crypt-run.json: "
             "EOF while parsing a list at line 255 column 14); runs use the generated dungeon",
         }) {
        EXPECT_NE(o.err.find(line), std::string::npos) << line << "\n" << o.err;
    }
}

// The files that once crashed, hung or over-allocated a reader (kept in the
// fuzz corpora), each in place of a file a crypt run loads: each is refused
// with its reason and the run ends by itself. Under the sanitizers this is
// the readers' check in the program itself.
TEST_F(Process, FilesThatBrokeAReaderAreRefusedInTheProgram) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path data = demo_data();
    const fs::path corpus = fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus";
    const std::string models = "assets/models/";
    struct Case {
        const char* reproducer;
        std::string in_place_of;
        std::string warning;
    };
    const Case cases[] = {
        {"gltf/chain_20k.gltf", models + "Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/SK_Goblin_Axe.glb",
         "could not load models/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/SK_Goblin_Axe.glb: "
         "node 512 lies 513 levels deep, more than the 512 allowed"},
        {"gltf/zeros_1G.gltf", models + "Demo/WorldObjects/ChestBody.glb",
         "could not load models/Demo/WorldObjects/ChestBody.glb: mesh 0 primitive 0: accessor 4 declares "
         "1000000000 elements without a buffer view, more than the 4194304 allowed"},
        {"gltf/anim_times_nan.gltf", models + "Demo/WorldObjects/SM_DemoBarrel.glb",
         "could not load models/Demo/WorldObjects/SM_DemoBarrel.glb: animation 0: sampler 0 has key times "
         "that are not finite and increasing (key 1)"},
        {"ogg/ogg-rate2e9-granule19e9.ogg", "audio/ogg/1006.ogg",
         "could not load audio://1006.ogg: unsupported channel count or sample rate"},
        {"ogg/fuzz-ogg-vorbisfile-8-byte-leak.ogg", "audio/ogg/1108.ogg",
         "could not load audio://1108.ogg: a whole page lies hidden in the page at byte 24949"},
        {"image/fuzz-image-png-chunk-2GB.png", "assets/generated/effects/add_T_Glow.png",
         "could not load generated/effects/add_T_Glow.png: broken PNG"},
    };
    for (const auto& c : cases) {
        fs::remove(data / c.in_place_of);
        fs::copy_file(corpus / c.reproducer, data / c.in_place_of);
    }
    Outcome o = run({"--play-map", "crypt", "--start-at", "300,500,92,0", "--screenshot", "x.png", "--frames", "40", "--resolution", "1280x720"},
                    data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(120));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    for (const auto& c : cases) EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.reproducer << "\n" << o.err;
}

// A collision cache whose vertices are all NaN would corrupt the physics
// tree of every body: the map is refused with one warning naming the file
// under the data root and the reason, and the run goes on.
TEST_F(Process, ACollisionCacheWithNanVerticesIsRefusedAndTheRunGoesOn) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path data = demo_data();
    const std::string cache = "collision/L_Dungeon_Official_01.bin";
    fs::remove(data / cache);
    fs::copy_file(fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus/collision/coll-all-vertices-nan.bin", data / cache);
    Outcome o = run({"--play-map", "crypt", "--start-at", "300,500,92,0", "--screenshot", "x.png", "--frames", "40", "--resolution", "480x270"},
                    data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(120));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string named = "WARN gs_client::dungeon_view: map The Crypt not loaded (_data/" + cache +
                              ": bad number in collision cache); runs use the generated dungeon\n";
    const std::size_t at = o.err.find(named);
    EXPECT_NE(at, std::string::npos) << o.err;
    if (at != std::string::npos) {
        EXPECT_EQ(o.err.find(named, at + 1), std::string::npos) << "one warning\n" << o.err;
    }
}

// The files that drove the program's memory far past what the data needs:
// an accessor many primitives share, a font with a glyph of thousands of
// ems, a PNG that decodes to 16384 x 4096. Each is refused or drawn blank
// with one warning, and the run's peak memory stays near a plain run's.
TEST_F(Process, FilesThatAskForFarMoreMemoryThanTheyHoldAreBounded) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const std::vector<std::string> args = {"--play-map", "crypt", "--start-at", "300,500,92,0", "--screenshot",
                                           "x.png", "--frames", "40", "--resolution", "480x270"};
    // The largest child so far: the plain run first, then the one with the files.
    auto peak_child_kib = [] {
        rusage use{};
        ::getrusage(RUSAGE_CHILDREN, &use);
        return use.ru_maxrss;
    };
    const fs::path data = demo_data();
    fs::create_directories(dir_ / "plain");
    Outcome plain = run(args, data, dir_ / "plain", Input::DevNull, std::chrono::seconds(120));
    ASSERT_EQ(plain.code, 0) << plain.err;
    const long plain_kib = peak_child_kib();

    const fs::path corpus = fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus";
    struct Case {
        const char* reproducer;
        const char* in_place_of;
        const char* warning;
    };
    const Case cases[] = {
        {"gltf/viewless_accessor_x8_prims.gltf", "assets/models/Demo/WorldObjects/ChestBody.glb",
         "could not load models/Demo/WorldObjects/ChestBody.glb: mesh 0 primitive 0: the file would make more "
         "than the 64 MiB a file of its size may"},
        {"font/oversized_glyph_853B.ttf", "assets/fonts/game/LibreBaskerville-Regular.ttf",
         "font LibreBaskerville-Regular: glyph"},
        {"image/png_bomb_16384x4096_65KB.png", "assets/generated/effects/add_T_Glow.png",
         "could not load generated/effects/add_T_Glow.png: 16384 x 4096 pixels would take 341 MiB, more than "
         "the 256 MiB one image may"},
    };
    for (const auto& c : cases) {
        fs::remove(data / c.in_place_of);
        fs::copy_file(corpus / c.reproducer, data / c.in_place_of);
    }
    Outcome o = run(args, data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(120));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    for (const auto& c : cases) {
        EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.reproducer << "\n" << o.err;
    }
    EXPECT_LE(peak_child_kib(), plain_kib * 3 / 2) << "a plain run peaks at " << plain_kib << " KiB";
}

// A bot run starts with a fresh profile: with --profile it never writes
// over a profile it did not load, and it takes the save folder's lock like
// every run that writes, so beside a copy of the game that holds the folder
// it says so and saves nothing. Each run is closed once past the class pick
// and the skill choice, which are saved at once.
TEST_F(Process, ABotRunNeverWritesOverAProfileItDidNotLoad) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    const fs::path data = demo_data();
    const fs::path save = data / "save";
    gs_sim::Profile player = gs_sim::profile_new();
    player.gold = 999;
    player.runs = 7;
    ASSERT_TRUE(gs_sim::profile_save(player, save / "profile.json").has_value());
    const std::string kept = slurp(save / "profile.json");
    auto past_the_stash = [](const std::string& err) { return err.find("menu: EnterCrypt on Stash") != std::string::npos; };
    auto bot = [&](const fs::path& profile, const fs::path& cwd) {
        fs::create_directories(cwd);
        return run({"--auto-run", "cycle", "--quality", "low", "--resolution", "1280x720", "--profile", profile.string()},
                   data, cwd, Input::DevNull, std::chrono::seconds(120), std::nullopt, false,
                   std::chrono::milliseconds(0), past_the_stash);
    };

    const Outcome alone = bot(save / "profile.json", dir_ / "alone");
    EXPECT_FALSE(alone.timed_out) << alone.err;
    EXPECT_NE(alone.err.find("menu: PickClass"), std::string::npos) << alone.err;
    EXPECT_EQ(slurp(save / "profile.json"), kept) << "the player's profile is written over";
    EXPECT_NE(alone.err.find((save / "profile.json").string() +
                             " holds a profile this run did not load; a run with a fresh profile leaves it as it is"),
              std::string::npos)
        << alone.err;

    // A player's copy of the game on the same data root holds the folder:
    // the bot's own new profile beside it is not written either.
    std::atomic<bool> bot_done = false;
    Outcome player_run;
    std::thread player_copy([&] {
        fs::create_directories(dir_ / "player");
        player_run = run({"--resolution", "1280x720"}, data, dir_ / "player", Input::DevNull, std::chrono::seconds(180),
                         std::nullopt, false, std::chrono::milliseconds(0),
                         [&](const std::string&) { return bot_done.load(); });
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (slurp(dir_ / "player" / "stderr.txt").find("profile loaded from") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Outcome beside = bot(save / "bot.json", dir_ / "beside");
    bot_done = true;
    player_copy.join();
    EXPECT_NE(player_run.err.find("profile loaded from " + (save / "profile.json").string() + ": 999 gold, 7 runs"),
              std::string::npos)
        << player_run.err;
    EXPECT_EQ(player_run.code, 0) << player_run.err;
    EXPECT_FALSE(beside.timed_out) << beside.err;
    EXPECT_NE(beside.err.find("menu: PickClass"), std::string::npos) << beside.err;
    EXPECT_NE(beside.err.find(save.string() + " is in use by another copy of the game; playing without saving"),
              std::string::npos)
        << beside.err;
    EXPECT_FALSE(fs::exists(save / "bot.json")) << "written beside the copy that holds the folder";
    EXPECT_EQ(slurp(save / "profile.json"), kept);
}

TEST_F(Process, PlainRunOpensTheWindowAndClosingEndsWithZero) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/test provides Xvfb)";
    fs::path data = demo_data();
    Outcome o = run({}, data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(30),
                    std::chrono::milliseconds(1500));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.err.find("window \"Gloomspindle (offline)\" 1920x1080 (visible)"),
              std::string::npos)
        << o.err;
}

TEST_F(Process, ADataRootWhosePathIsNotUtf8IsFound) {
    fs::path data = demo_data();
    const fs::path odd = dir_ / "d\xE9j\xE0_vu";  // Latin-1 bytes, not UTF-8
    fs::rename(data, odd);
    // Without a display the run gets past the data check and stops at the window.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    Outcome o = run({"--screenshot", "x.png", "--frames", "1"}, odd, dir_ / "cwd", Input::DevNull);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_EQ(o.err.find("No game data found"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("cannot open a window"), std::string::npos) << o.err;
}

// The saved 1920 x 1080 on a 1280 x 720 screen under a window manager: once
// the manager reports the title bar, the window is fitted again so that the
// whole of it, frame included, lies on the screen.
TEST_F(Process, UnderAWindowManagerTheFramedWindowFitsTheScreen) {
    fs::path data = demo_data();
    framed_display::FramedDisplay display;
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start (scripts/setup installs it)";
    const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", display.name.c_str(), 1);
    // While the program runs, the server tells where the window's frame lies:
    // asked from the program's line that it fitted the window to its frame
    // until the frame lies on the screen (the manager moves it some time
    // after the program asks), then the program is closed. A program slow to
    // start on a loaded machine has all the time it takes; a window not
    // fitted 60 s after the start, or whose frame still lies off the screen
    // 30 s after the fit, is closed then: bounds of a hang only.
    const std::string mark = " fits the display inside its frame";
    std::string tree;
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> fitted;
    auto looked = [&](const std::string& err) {
        const auto now = std::chrono::steady_clock::now();
        if (err.find(mark) == std::string::npos) return now - started > std::chrono::seconds(60);
        if (!fitted) fitted = now;
        tree = framed_display::read_command("xwininfo -root -tree");
        if (framed_display::frame_fits(framed_display::frame_in(tree), 1280, 720) || now - *fitted > std::chrono::seconds(30)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    };
    Outcome o = run({}, data, dir_ / "cwd", Input::DevNull, std::chrono::seconds(150), std::nullopt, false,
                    std::chrono::milliseconds(0), looked);
    if (saved.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(o.code, 0) << o.err;
    ASSERT_NE(tree.find("\"Gloomspindle (offline)\""), std::string::npos) << tree;
    const auto frame = framed_display::frame_in(tree);
    ASSERT_TRUE(frame) << tree;
    const auto [fx, fy, fw, fh] = *frame;
    EXPECT_GE(fx, 0) << tree;
    EXPECT_GE(fy, 0) << "the title bar lies above the screen\n" << tree;
    EXPECT_LE(fx + fw, 1280) << tree;
    EXPECT_LE(fy + fh, 720) << "the window's bottom lies below the screen\n" << tree;
    const auto at = o.err.rfind(mark);
    ASSERT_NE(at, std::string::npos) << o.err;
    const auto start = o.err.rfind("window ", at) + 7;
    unsigned w = 0, h = 0;
    ASSERT_EQ(std::sscanf(o.err.c_str() + start, "%ux%u", &w, &h), 2) << o.err.substr(start, 40);
    EXPECT_LE(w, 1280u);
    EXPECT_LT(h, 720u) << "the title bar was not counted";
    EXPECT_GT(h, 600u);
}

TEST_F(Process, NoDisplayIsAnError) {
    fs::path data = demo_data();
    // Without a display the program reports it rather than running headless.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string wayland_saved = wayland ? wayland : "";
    ::unsetenv("WAYLAND_DISPLAY");
    Outcome o = run({"--screenshot", "x.png", "--frames", "1"}, data, dir_ / "cwd", Input::DevNull);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!wayland_saved.empty()) ::setenv("WAYLAND_DISPLAY", wayland_saved.c_str(), 1);
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("cannot open a window"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "cwd" / "x.png"));
}

}  // namespace
