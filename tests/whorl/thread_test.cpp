/*
 * Checks two things that hand results between threads: handles to named threads, whose join gives
 * back the closure's value or the exception it threw, and a value built lazily by whichever caller
 * comes first. The thread tests spawn a closure, watch it through the handle and compare the
 * joined result. The build-once tests put several callers against one object and compare addresses
 * as well as values, since sharing is the point. Where timing matters, the tests use a rendezvous,
 * promises or the kernel's view of a thread, with long time limits that only bound a hang.
 */
#include "whorl/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "whorl/once.hpp"

namespace {

// Runs f(0) .. f(n - 1) on n threads at once.
template <class F>
void on_threads(std::size_t n, F f) {
    // The threads hold `f` by reference, which is sound because they are joined before this
    // function returns; `i` is copied, as the loop changes it.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) threads.emplace_back([&f, i] { f(i); });
    for (auto& t : threads) t.join();
}

// The calling thread's name as the system keeps it.
std::string thread_name() {
    // Linux keeps a thread name in 16 bytes, 15 and a terminator. The zero fill makes a failed
    // call read as an empty name.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

using namespace std::chrono_literals;

// Waits until `count` threads have arrived, or gives up after a minute,
// which only a hang takes however loaded the machine (so that a test of
// concurrency fails instead of hanging).
class Rendezvous {
public:
    // `count` must equal the number of threads that will call. Arrivals are never reset, so one
    // object serves one meeting.
    explicit Rendezvous(int count) : count_(count) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        // Counting and testing happen under the mutex, so exactly one caller sees the last arrival
        // and wakes the others. That caller finds the predicate already true and does not sleep.
        if (++arrived_ == count_) cv_.notify_all();
        // False means the minute ran out before enough threads came.
        return cv_.wait_for(lock, 60s, [&] { return arrived_ >= count_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_;
    int arrived_ = 0;
};

TEST(ThreadSpawn, JoinHandsBackTheClosuresValue) {
    auto h = whorl::spawn_named("adder", [] { return 40 + 2; });
    EXPECT_EQ(h.name(), "adder");
    const auto r = h.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 42);
    // A joined handle still reports finished while it is no longer joinable; a moved-from handle
    // reports neither.
    EXPECT_TRUE(h.is_finished());
    EXPECT_FALSE(h.joinable());
}

TEST(ThreadSpawn, VoidAndMoveOnlyResults) {
    int side = 0;
    auto v = whorl::spawn_named("void", [&] { side = 5; });
    EXPECT_TRUE(v.join().has_value());
    // Reading `side` without a lock is fine only after the join, which orders the closure's write
    // before it.
    EXPECT_EQ(side, 5);

    auto owner = std::make_unique<int>(9);
    // `mutable` is needed because a plain lambda's captures are const, and a const unique_ptr
    // cannot be moved out.
    auto p =
        whorl::spawn_named("move only", [q = std::move(owner)]() mutable { return std::move(q); });
    auto r = p.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(**r, 9);
}

TEST(ThreadSpawn, ExceptionsComeBackAsPanics) {
    // Has no std::exception base and so no message to carry over, like the thrown int below; both
    // must still reach the joiner as an error.
    struct NotStd {};
    struct Case {
        std::string name;
        std::function<int()> body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"runtime", []() -> int { throw std::runtime_error("boom"); }, "boom"},
        {"logic", []() -> int { throw std::out_of_range("index 7 past 3"); }, "index 7 past 3"},
        {"not std", []() -> int { throw NotStd{}; }, "unknown exception"},
        {"int", []() -> int { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        auto h = whorl::spawn_named(c.name, c.body);
        const auto r = h.join();
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().thread_name, c.name);
        EXPECT_EQ(r.error().message, c.message);
    }
    // A void closure has its own result type, so its failure path is tried separately.
    auto v = whorl::spawn_named("void thrower", [] { throw std::runtime_error("void too"); });
    const auto r = v.join();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "void too");
}

TEST(ThreadSpawn, OsNameIsCutToFifteenBytesAtACharacterBoundary) {
    struct Case {
        std::string name;
        std::string os_name;
    };
    // Fifteen bytes pass whole and a sixteenth is dropped. In the two-byte case seven characters
    // make 14 bytes, and the cut falls there rather than at 15.
    const Case cases[] = {
        {"loader", "loader"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen bytes!!!", "sixteen bytes!!"},
        {"compute task pool (12)", "compute task po"},
        // Eight two-byte characters: byte 15 would split the eighth.
        {"\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
         "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The closure asks for its own name, so the name has to be set before the closure runs,
        // not merely at some time after the spawn.
        auto h = whorl::spawn_named(c.name, [] { return thread_name(); });
        EXPECT_EQ(h.name(), c.name) << "the handle keeps the full name";
        const auto r = h.join();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.os_name);
    }
}

TEST(ThreadSpawn, IsFinishedOnlyOnceTheClosureEnds) {
    std::promise<void> go;
    auto h = whorl::spawn_named("waiter", [f = go.get_future()]() mutable { f.wait(); });
    // The closure cannot end before `set_value`, so the sleep can never make this check fail; it
    // only gives a wrong early "finished" time to show.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(h.is_finished());
    go.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 60s;  // bounds a hang only
    // The thread needs a moment to wake and end after the promise is set, hence polling instead of
    // a single check.
    while (!h.is_finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(h.is_finished());
    EXPECT_TRUE(h.join().has_value());
}

TEST(ThreadHandle, DroppingAnUnjoinedHandleWaitsForTheThread) {
    std::atomic<bool> done{false};
    {
        // `done` lives outside the inner scope, so the thread may still write it while the
        // handle's destructor waits.
        auto h = whorl::spawn_named("dropped", [&] {
            std::this_thread::sleep_for(50ms);
            done = true;
        });
    }
    EXPECT_TRUE(done);
}

TEST(ThreadHandle, AssigningOverAnUnjoinedHandleWaitsForItsThread) {
    std::atomic<bool> first_done{false};
    auto h = whorl::spawn_named("first", [&] {
        std::this_thread::sleep_for(50ms);
        first_done = true;
        return 1;
    });
    // The right side runs first, so the second thread is spawned before the assignment waits for
    // the first. The first closure's value, 1, is dropped.
    h = whorl::spawn_named("second", [] { return 2; });
    EXPECT_TRUE(first_done);
    EXPECT_EQ(h.name(), "second");
    EXPECT_EQ(*h.join(), 2);
}

TEST(ThreadHandle, MovedHandleJoinsAndSourceIsEmpty) {
    auto a = whorl::spawn_named("moved", [] { return 3; });
    auto b = std::move(a);
    EXPECT_FALSE(a.joinable());  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(a.is_finished());
    EXPECT_THROW((void)a.join(), std::logic_error);
    EXPECT_EQ(*b.join(), 3);
    EXPECT_THROW((void)b.join(), std::logic_error);
}

TEST(ThreadParallelism, IsAtLeastOne) { EXPECT_GE(whorl::available_parallelism(), 1u); }

// ---------------------------------------------------------------------------

TEST(Once, ConcurrentFirstCallersBuildOnceAndShareTheValue) {
    // A race shows only under some timings, so it is tried 20 times, each with a fresh object.
    for (int round = 0; round < 20; ++round) {
        whorl::Once<std::vector<int>> once;
        std::atomic<int> builds{0};
        constexpr int kThreads = 8;
        std::vector<const std::vector<int>*> seen(kThreads);
        Rendezvous start(kThreads);
        on_threads(kThreads, [&](std::size_t i) {
            EXPECT_TRUE(start.arrive_and_wait()) << "the threads never all started";
            // Each thread writes only its own element of `seen`, so no lock is needed. The sleep
            // in the builder keeps the build open long enough for the other threads to call during
            // it.
            seen[i] = &once.get_or_init([&] {
                ++builds;
                std::this_thread::sleep_for(1ms);
                return std::vector<int>{1, 2, 3};
            });
        });
        EXPECT_EQ(builds, 1);
        for (const auto* p : seen) {
            // Comparing addresses proves that the callers share one object; equal contents alone
            // would also fit separate copies.
            EXPECT_EQ(p, once.get());
            EXPECT_EQ(*p, (std::vector<int>{1, 2, 3}));
        }
    }
}

TEST(Once, GetIsNullUntilBuilt) {
    whorl::Once<std::string> once;
    EXPECT_EQ(once.get(), nullptr);
    const std::string& v = once.get_or_init([] { return std::string("table"); });
    ASSERT_NE(once.get(), nullptr);
    EXPECT_EQ(once.get(), &v);
    // Later builders are never called.
    EXPECT_EQ(&once.get_or_init([]() -> std::string { throw std::logic_error("called again"); }),
              &v);
}

TEST(Once, AThrowingBuilderLeavesItUnsetAndTheNextCallRetries) {
    whorl::Once<int> once;
    // The builder's own exception reaches the caller unchanged and nothing is stored, so the later
    // call can build 7.
    EXPECT_THROW(once.get_or_init([]() -> int { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);
    EXPECT_EQ(once.get(), nullptr);
    EXPECT_EQ(once.get_or_init([] { return 7; }), 7);
    EXPECT_EQ(*once.get(), 7);
}

// The state the kernel shows for thread `tid` of this process: 'S' while it
// sleeps (on a mutex, say), 'R' while it runs or waits for a core.
char thread_state(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The thread's name stands in parentheses and may itself hold spaces or `)`, so the last `)`
    // is the one to find. In `12 (a) b) S 1` the state is two characters past it.
    const auto name_end = stat.rfind(')');
    // A thread that has ended has no file to read, which leaves the string empty and gives '?'.
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

TEST(Once, WaitersRetryAfterTheBuilderThrows) {
    whorl::Once<int> once;
    std::promise<pid_t> second_calls;
    std::atomic<int> attempts{0};
    auto first = whorl::spawn_named("first", [&] {
        try {
            once.get_or_init([&]() -> int {
                ++attempts;
                // Hold the build until the second caller sleeps on it: it
                // has nothing else to sleep on once it calls. A sleep of a
                // few milliseconds would hope so, and a loaded machine can
                // let the build fail before the second caller comes, which
                // then builds as a first caller would. A minute only bounds
                // a hang.
                const pid_t second = second_calls.get_future().get();
                const auto until = std::chrono::steady_clock::now() + 60s;
                auto running = [&] {
                    const char state = thread_state(second);
                    // 'D' is a sleep in the kernel that is not a wait for a lock, so it counts as
                    // not there yet. Other states, '?' included, end the loop and are judged by
                    // the check after it.
                    return state == 'R' || state == 'D';
                };
                while (running() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(1ms);
                EXPECT_EQ(thread_state(second), 'S') << "the second caller never waited";
                throw std::runtime_error("fail");
            });
        } catch (const std::runtime_error&) {
            // The exception goes to the caller whose builder threw; the waiting caller does not
            // see it and runs its own builder.
            return false;
        }
        return true;
    });
    while (attempts == 0) std::this_thread::yield();
    // Spawned only once `attempts` is 1, so the first thread is surely the builder. Its builder in
    // turn blocks until this thread sends its id.
    auto second = whorl::spawn_named("second", [&] {
        second_calls.set_value(::gettid());
        return once.get_or_init([&] {
            ++attempts;
            return 11;
        });
    });
    EXPECT_EQ(*first.join(), false);
    EXPECT_EQ(*second.join(), 11);
    // One failed build and one good one: the waiter retried exactly once.
    EXPECT_EQ(attempts, 2);
}

}  // namespace
