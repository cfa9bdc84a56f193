// A watchdog for test programs: when one test runs far longer than a healthy
// run ever takes, it prints which test, what step it was in and the stacks of
// every thread of the process and of its child processes (through gdb, when
// the machine has one). A test that hangs is stopped by CTest's timeout,
// which shows only the test's own output; with this the log also shows
// where it waited.
//
// Any test program that includes this header watches each of its tests.
// Test support that knows of a step that should be quick (opening a window)
// marks it with a `Step`, which names it and gives it a shorter limit.
// GS_HANG_WATCH_SECONDS replaces the limit of a whole test (default 180 s,
// below CTest's 300 s so that the stacks have time to come).
//
// Once a limit passed, the watchdog does nothing that could wait on what the
// hung thread holds: its message and the debugger's command line were made
// before, it writes with write(2) and starts the debugger without a fork of
// this threaded process.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace hang_watch {

using Clock = std::chrono::steady_clock;

namespace detail {

// Where reports go: the stderr the first test program of a run started
// with. A death test's child writes to a file its parent reads only once the
// child has ended, which a test stopped by its timeout never does; so the
// first program keeps its stderr open under a number its children inherit.
inline constexpr const char* kOutputEnv = "GS_HANG_WATCH_FD";

inline int output_fd() {
    static const int fd = [] {
        if (const char* v = std::getenv(kOutputEnv); v != nullptr) {
            int inherited = -1;
            const auto [end, ec] = std::from_chars(v, v + std::strlen(v), inherited);
            if (ec == std::errc{} && *end == '\0' && inherited > 2 && ::fcntl(inherited, F_GETFD) != -1)
                return inherited;
        }
        const int kept = ::fcntl(STDERR_FILENO, F_DUPFD, 3);
        if (kept < 0) return STDERR_FILENO;
        ::setenv(kOutputEnv, std::to_string(kept).c_str(), 1);
        return kept;
    }();
    return fd;
}

inline void say(std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(output_fd(), s.data(), s.size());
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

// gdb on PATH, or empty.
inline std::string find_gdb() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "gdb";
        std::error_code ec;
        if (!candidate.parent_path().empty() && std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

inline Clock::duration test_limit() {
    long seconds = 180;
    if (const char* v = std::getenv("GS_HANG_WATCH_SECONDS"); v != nullptr) {
        long parsed = 0;
        const auto [end, ec] = std::from_chars(v, v + std::strlen(v), parsed);
        if (ec == std::errc{} && *end == '\0' && parsed > 0) seconds = parsed;
    }
    return std::chrono::seconds(seconds);
}

class Watch {
public:
    static Watch& get() {
        // Never destroyed: the thread may still wait when the process ends.
        static Watch* watch = new Watch;
        return *watch;
    }

    // Watches a stretch that began at `started`; `step` and `test` (kept when
    // empty) go into the message now.
    void arm(std::string_view test, std::string_view step, Clock::time_point started, Clock::duration limit) {
        std::lock_guard lock(mutex_);
        if (!test.empty()) test_.assign(test);
        step_.assign(step);
        limit_ = limit;
        started_ = started;
        message_ = "\n[hang watch] " + test_ + " has spent " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s " +
                   step_ + "; " +
                   (argv_.empty() ? "no gdb here to show the threads' stacks\n"
                                  : "the stacks of the process's threads follow\n");
        armed_ = true;
        reported_ = false;
        wake_.notify_all();
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        wake_.notify_all();
    }
    // What `arm` set, to be set again once a step ends.
    std::string step() {
        std::lock_guard lock(mutex_);
        return step_;
    }
    Clock::duration limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    Clock::time_point started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // How many reports have ended.
    int reports() const { return reports_.load(); }

private:
    Watch() {
        const std::string gdb = find_gdb();
        if (!gdb.empty()) {
            // Attaching stops every thread and prints each one's stack; no
            // init file and no symbol download, so that it is quick offline.
            // Then the same for each child process: a hang is often a wait
            // for a child, and the child shows why.
            const std::string stacks = "'" + gdb +
                                       "' -nx -batch -iex 'set debuginfod enabled off' -ex 'set pagination off' "
                                       "-ex 'thread apply all bt 40' -p ";
            const std::string self = std::to_string(::getpid());
            words_ = {"/bin/sh", "-c",
                      stacks + self + "; for c in $(cat /proc/" + self +
                          "/task/*/children 2>/dev/null); do echo \"[hang watch] its child process $c:\"; " +
                          stacks + "\"$c\"; done"};
            for (auto& w : words_) argv_.push_back(w.data());
            argv_.push_back(nullptr);
        }
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            if (!armed_ || reported_) {
                wake_.wait(lock);
                continue;
            }
            const auto due = started_ + limit_;
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            reported_ = true;
            // The message and the command line stay as they are while the
            // report runs: a new `arm` waits for the lock.
            report();
            ++reports_;
        }
    }

    void report() {
        say(message_);
        if (argv_.empty()) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // A group of its own, so that a stuck debugger goes with its shell.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        // Everything on stderr, beside the test's own failure output.
        ::posix_spawn_file_actions_adddup2(&actions, output_fd(), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output_fd(), STDERR_FILENO);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, argv_[0], &actions, &attributes, argv_.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            say("[hang watch] gdb did not start\n");
            return;
        }
        // gdb gets a minute and a half; a stuck debugger must not hold the
        // report past the test's own timeout.
        for (int i = 0; i < 900; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                say("[hang watch] end of the stacks\n");
                return;
            }
            ::usleep(100 * 1000);
        }
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        say("[hang watch] gdb took too long and was stopped\n");
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool reported_ = false;
    Clock::time_point started_{};
    Clock::duration limit_{};
    std::string test_, step_, message_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    std::atomic<int> reports_{0};
};

class Listener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        Watch::get().arm(std::string(info.test_suite_name()) + "." + info.name(), "in the test", Clock::now(),
                         test_limit());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Watch::get().disarm(); }
};

inline bool install() {
    output_fd();
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}

}  // namespace detail

// Marks a step that should be quick: while it lasts, `limit` past its start
// reports the hang, naming `what` ("opening the window"); never later than a
// whole test's limit. When it ends, the test's own watch goes on from where
// it was.
class Step {
public:
    Step(std::string_view what, Clock::duration limit)
        : outer_step_(detail::Watch::get().step()),
          outer_limit_(detail::Watch::get().limit()),
          outer_started_(detail::Watch::get().started()) {
        // A death test's child hears of no test start: it names its test here.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        detail::Watch::get().arm(
            info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : std::string(), what,
            Clock::now(), std::min(limit, detail::test_limit()));
        active_ = true;
    }
    ~Step() { end(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

    // Ends the step before the scope does.
    void end() {
        if (!active_) return;
        active_ = false;
        // Outside any watched stretch (a death test's child before any step)
        // there is nothing to go back to.
        if (outer_limit_ == Clock::duration::zero()) {
            detail::Watch::get().disarm();
            return;
        }
        detail::Watch::get().arm({}, outer_step_, outer_started_, outer_limit_);
    }

private:
    std::string outer_step_;
    Clock::duration outer_limit_;
    Clock::time_point outer_started_;
    bool active_ = false;
};

// Every test program that includes this header watches its tests.
inline const bool installed = detail::install();

}  // namespace hang_watch
