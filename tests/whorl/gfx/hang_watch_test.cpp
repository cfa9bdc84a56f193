// The test programs' watchdog fires only when a test hangs, so nothing else
// would notice were it broken: a death test's child whose rig never gets
// past its set-up must report the step it was in and, with gdb on the
// machine, its stacks, where its parent's stderr was.
#include "support/hang_watch.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/gl_rig.hpp"

namespace {

// The child's main thread waits here, so its stack names this function.
[[gnu::noinline]] void rig_stuck_before_its_window_until_reported() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (hang_watch::detail::Watch::get().reports() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A child of its own beside the stuck thread, as a hang is often a wait
// for one; the exit code of the child's body.
int stuck_beside_a_child() {
    pid_t sleeper = 0;
    char sleep_path[] = "/bin/sleep";
    char seconds[] = "120";
    char* sleep_argv[] = {sleep_path, seconds, nullptr};
    if (::posix_spawn(&sleeper, sleep_path, nullptr, nullptr, sleep_argv, environ) != 0) return 2;
    rig_stuck_before_its_window_until_reported();
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    return 0;
}

TEST(HangWatch, ARigStuckBeforeItsFirstFrameNamesTheStepAndShowsTheStacks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reads the limit as its test starts, and a step's limit is
    // never longer than it.
    ::setenv("GS_HANG_WATCH_SECONDS", "5", 1);
    // The report goes where the child's watch inherited it from, not into
    // the output the child's parent reads only at its end: here a file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("gs_hang_watch_" + std::to_string(::getpid()) + ".txt");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::setenv(hang_watch::detail::kOutputEnv, std::to_string(fd).c_str(), 1);
    EXPECT_EXIT(
        {
            gl_rig::Rig rig("gs_hang_watch_tests", "stuck", "hang watch test", 32, 32);
            std::_Exit(stuck_beside_a_child());
        },
        ::testing::ExitedWithCode(0), "");
    ::close(fd);
    ::unsetenv("GS_HANG_WATCH_SECONDS");
    ::unsetenv(hang_watch::detail::kOutputEnv);
    std::ifstream in(file);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove(file);
    const auto said = [&](const char* what) { return output.find(what) != std::string::npos; };
    EXPECT_TRUE(said("[hang watch] HangWatch.ARigStuckBeforeItsFirstFrameNamesTheStepAndShowsTheStacks has spent 5 s "
                     "setting up the scene and opening the window (no frame has begun)"))
        << output;
    if (hang_watch::detail::find_gdb().empty()) {
        EXPECT_TRUE(said("no gdb here")) << output;
    } else {
        EXPECT_TRUE(said("the stacks of the process's threads follow")) << output;
        EXPECT_TRUE(said("rig_stuck_before_its_window_until_reported")) << output;
        EXPECT_TRUE(said("[hang watch] its child process ")) << output;
        EXPECT_TRUE(said("nanosleep")) << "the sleeping child's stack:\n" << output;
        EXPECT_TRUE(said("[hang watch] end of the stacks")) << output;
    }
}

}  // namespace
