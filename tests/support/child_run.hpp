// Runs that need a process of their own. The process's data root is resolved
// once per process, so a test that plays on the demo data root re-runs this
// binary for itself alone (a death test) and points the data root at the
// demo there, before anything reads it.
//
// Needs GS_BINARY_DIR, the build folder (the demo root and the scratch
// folders are in it).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "data_root/data_root.hpp"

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

// Runs `body` in a child process and expects it to exit with 0.
inline void expect_exit_zero(const std::function<int()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(body()), ::testing::ExitedWithCode(0), "");
}

// Runs `body` in a child process; `body` returns its failures, one a line,
// and none are expected (the child prints them).
inline void expect_no_failures(const std::function<std::string()>& body) {
    expect_exit_zero([&] {
        const std::string failures = body();
        std::cerr << failures;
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
