// A run in a child process as its parent reports it: a failing child's own
// failure lines head the failure, before the child's whole output (the
// program's log, hundreds of lines in a real run), so a log cut short still
// shows them; how the child ended comes with them, and a child that hangs
// ends with a line of its own instead of taking its parent's time.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

#include "support/child_run.hpp"

namespace {

struct Ending {
    const char* name;
    int (*body)();
    std::string head;  // how the failure begins; none for a passing child
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const Ending& k, std::ostream* os) { *os << k.name; }

class ChildRun : public ::testing::TestWithParam<Ending> {};

TEST_P(ChildRun, AFailingChildsOwnLinesHeadTheFailure) {
    const Ending& c = GetParam();
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter fake(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        child_run::expect_exit_zero(c.body);
    }
    // No stale file for a later child of this process to write to.
    EXPECT_EQ(std::getenv(child_run::kReportEnv), nullptr);
    if (c.head.empty()) {
        EXPECT_EQ(results.size(), 0);
        return;
    }
    ASSERT_EQ(results.size(), 1);
    const std::string message = results.GetTestPartResult(0).message();
    const auto head = message.find(c.head);
    ASSERT_NE(head, std::string::npos) << message;
    EXPECT_LT(head, message.find("a log line before")) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ChildRun,
    ::testing::Values(
        Ending{"fails",
               [] {
                   std::cerr << "a log line before\n";
                   child_run::report("the walk stopped short\nthe floor is dark\n");
                   std::cerr << "a log line after\n";
                   return 3;
               },
               "the child exited with status 3; it reported:\nthe walk stopped short\nthe floor is dark\n"},
        Ending{"killed",
               [] {
                   std::cerr << "a log line before\n";
                   std::raise(SIGKILL);
                   return 0;
               },
               "the child was killed by signal 9; it reported no failure lines\n"},
        // A child that never ends is stopped by its own bound with a line
        // that says so (brought forward here from its 295 s to 1 s).
        Ending{"hangs",
               [] {
                   std::cerr << "a log line before\n";
                   ::alarm(1);
                   for (;;) ::pause();
                   return 0;
               },
               "the child exited with status 124; it reported:\nthe child was still running after its 295 s"},
        Ending{"passes",
               [] {
                   std::cerr << "a log line before\n";
                   return 0;
               },
               ""}),
    [](const ::testing::TestParamInfo<Ending>& param) { return std::string(param.param.name); });

}  // namespace
