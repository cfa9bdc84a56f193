// Runs that need a process of their own. The process's data root is resolved
// once per process, so a test that plays on the demo data root re-runs this
// binary for itself alone (a death test) and points the data root at the
// demo there, before anything reads it.
//
// Needs GS_BINARY_DIR, the build folder (the demo root and the scratch
// folders are in it).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "data_root/data_root.hpp"
#include "support/hang_watch.hpp"

namespace child_run {

// The demo data root the build writes.
inline std::filesystem::path demo_root() { return std::filesystem::path(GS_BINARY_DIR) / "demo_data"; }

// Whether the build wrote the demo data root.
inline bool demo_root_built() { return std::filesystem::exists(demo_root() / ".stamp"); }

// Points this process's data root at `root`.
inline void use_data_root(const std::filesystem::path& root) { ::setenv(data_root::kDataEnvVar, root.c_str(), 1); }

// A folder under the build's test_scratch/, this process's own (named with
// its id), emptied now and removed with the scratch.
struct Scratch {
    std::filesystem::path path;
    explicit Scratch(std::string_view name)
        : path(std::filesystem::path(GS_BINARY_DIR) / "test_scratch" /
               (std::string(name) + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// What a run in a child process found wrong, one failure a line.
struct Failures {
    std::string text;
    // Notes `what` unless `ok`; returns `ok`.
    bool expect(bool ok, std::string_view what) {
        if (!ok) {
            text += what;
            text += '\n';
        }
        return ok;
    }
    bool operator()(bool ok, std::string_view what) { return expect(ok, what); }
};

// The variable naming, for a child, the file its failure lines go to.
inline constexpr const char* kReportEnv = "GS_CHILD_REPORT";

// In a child: hands `lines` (its failures, one a line) to the parent, which
// shows them at the head of its own failure. A failing program run logs
// hundreds of lines, and a log cut in the middle would lose failure lines
// printed only after them.
inline void hand_to_parent(std::string_view lines) {
    if (const char* file = std::getenv(kReportEnv); file != nullptr && !lines.empty())
        std::ofstream(file, std::ios::app) << lines;
}

// In a child: prints `lines` and hands them to the parent.
inline void report(std::string_view lines) {
    std::cerr << lines;
    hand_to_parent(lines);
}

namespace detail {

// A matcher of the child's output that takes a copy of it and passes.
struct KeepOutput {
    using is_gtest_matcher = void;
    std::string* into;
    bool MatchAndExplain(const std::string& output, std::ostream*) const {
        *into = output;
        return true;
    }
    void DescribeTo(std::ostream* os) const { *os << "any output"; }
    void DescribeNegationTo(std::ostream* os) const { *os << "no output"; }
};

inline std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with wait status " + std::to_string(status);
}

}  // namespace detail

// How long a child may run: just inside the 300 s CTest gives each test. A
// child still running then is stopped by its own alarm with a line that says
// so, since a parent stopped by CTest shows nothing of what its child wrote.
inline constexpr unsigned kChildSeconds = 295;
inline constexpr int kChildOutOfTime = 124;

namespace detail {

inline int out_of_time_fd = -1;

inline void out_of_time(int) {
    static constexpr char kLine[] = "the child was still running after its 295 s: it hung or ran far too slowly\n";
    static_assert(kChildSeconds == 295, "the line names the bound");
    if (out_of_time_fd >= 0) (void)!::write(out_of_time_fd, kLine, sizeof kLine - 1);
    (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    std::_Exit(kChildOutOfTime);
}

// In the child: arms the alarm, its line ready to go to the report file
// (opened now, as nothing but a write is safe in the handler).
inline void bound_the_child() {
    if (const char* file = std::getenv(kReportEnv); file != nullptr)
        out_of_time_fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::signal(SIGALRM, out_of_time);
    ::alarm(kChildSeconds);
}

}  // namespace detail

// Runs `body` in a child process and expects it to exit with 0. When it does
// not, the failure names how it ended and what it reported (see `report`)
// first, then its whole output.
inline void expect_exit_zero(const std::function<int()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child re-runs this test up to here; it keeps the file the parent named.
    static int runs = 0;
    const std::filesystem::path file = std::filesystem::path(GS_BINARY_DIR) / "test_scratch" /
                                       ("child_report_" + std::to_string(::getpid()) + "_" + std::to_string(++runs));
    if (!::testing::internal::InDeathTestChild()) {
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);
        ::setenv(kReportEnv, file.c_str(), 1);
    }
    int status = 0;
    std::string output;
    // The child is watched as a test would be, for it hears of no test start;
    // it reports a little before its parent does, so that the two reports
    // do not run into each other. Its own alarm then stops it just inside
    // the runner's time, with a line that says so.
    EXPECT_EXIT(
        {
            detail::bound_the_child();
            hang_watch::Step watched("in the test's child process", hang_watch::detail::test_limit() * 9 / 10);
            std::_Exit(body());
        },
        ([&status](int s) { return (status = s, true); }), detail::KeepOutput{&output});
    ::unsetenv(kReportEnv);
    std::ifstream in(file);
    const std::string reported{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    ADD_FAILURE() << "the child " << detail::describe_status(status)
                  << (reported.empty() ? "; it reported no failure lines" : "; it reported:\n" + reported)
                  << "\n---- its whole output ----\n"
                  << output;
}

// Runs `body` in a child process; `body` returns its failures, one a line,
// and none are expected (the child prints them).
inline void expect_no_failures(const std::function<std::string()>& body) {
    expect_exit_zero([&] {
        const std::string failures = body();
        report(failures);
        return failures.empty() ? 0 : 1;
    });
}

// The same on the demo data root, skipped where the build has not written it.
inline void expect_no_failures_on_demo(const std::function<std::string()>& body) {
    if (!demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    expect_no_failures([&] {
        use_data_root(demo_root());
        return body();
    });
}

}  // namespace child_run
