/*
 * Checks how a core count is split into the sizes of three pools, then runs real pools to check
 * ordering, results, worker names and shutdown. The sizing tests only do arithmetic on options and
 * start no threads. The pool tests hand closures to spawn and read the outcome through the
 * returned futures, whose get also makes the workers' writes visible to the test thread. Locals
 * captured by reference must therefore outlive the tasks, which each test ensures by calling get
 * or by destroying the pool first.
 */
#include "whorl/tasks.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs f(0) .. f(n - 1) on n threads at once.
template <class F>
void on_threads(std::size_t n, F f) {
    // The lambda holds f by reference but copies i, which changes as the loop goes on. Joining
    // before the return keeps f alive for every thread.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i) threads.emplace_back([&f, i] { f(i); });
    for (auto& t : threads) t.join();
}

// The calling thread's name as the system keeps it.
std::string thread_name() {
    // Zero filling leaves an empty string if the name can't be read. Linux limits a thread name to
    // 16 bytes with its terminator, so the buffer holds any name.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

using namespace std::chrono_literals;
using whorl::TaskPool;
using whorl::TaskPoolOptions;
using Sizes = TaskPoolOptions::Sizes;

// Only io and compute are replaced; async_compute and the limits on the total keep their defaults.
TaskPoolOptions program_options() {
    TaskPoolOptions o;
    o.io = {1, 8, 0.5f};
    o.compute = {8, SIZE_MAX, 1.0f};
    return o;
}

TEST(TaskPoolSizes, ProgramChoice) {
    struct Case {
        std::size_t cores;
        Sizes expected;
    };
    // io takes half (1..8); async a quarter (1..4) of the cores; compute takes
    // the rest but never fewer than 8, so small machines are oversubscribed.
    const Case cases[] = {
        {1, {1, 1, 8}},  {2, {1, 1, 8}},   {4, {2, 1, 8}},   {8, {4, 2, 8}},
        {16, {8, 4, 8}}, {32, {8, 4, 20}}, {64, {8, 4, 52}},
    };
    // With 32 cores, io's half is 16, capped at 8, and async's quarter is 8, capped at 4, which
    // leaves 32 - 12 = 20 for compute. With 4 cores only 1 is left, so compute's minimum of 8
    // applies.
    const auto o = program_options();
    for (const auto& c : cases) {
        const auto s = o.sizes(c.cores);
        EXPECT_EQ(s, c.expected) << c.cores << " cores: " << s.io << "/" << s.async_compute << "/"
                                 << s.compute;
    }
}

TEST(TaskPoolSizes, DefaultsAndEdges) {
    struct Case {
        const char* what;
        TaskPoolOptions options;
        std::size_t cores;
        Sizes expected;
    };
    // Takes a generic parameter because every lambda has its own type. Each case starts from fresh
    // defaults, so changes can't leak between rows.
    const auto with = [](auto change) {
        TaskPoolOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"defaults, 1 core: every pool gets its minimum", {}, 1, {1, 1, 1}},
        {"defaults, no cores reported: total clamped up to 1", {}, 0, {1, 1, 1}},
        {"defaults, 4 cores", {}, 4, {1, 1, 2}},
        {"defaults, 6 cores: 1.5 rounds up", {}, 6, {2, 2, 2}},
        {"defaults, 10 cores: 2.5 rounds up", {}, 10, {3, 3, 4}},
        {"defaults, 16 cores", {}, 16, {4, 4, 8}},
        {"defaults, 32 cores: io and async at their max", {}, 32, {4, 4, 24}},
        {"total capped", with([](auto& o) { o.max_total_threads = 4; }), 32, {1, 1, 2}},
        {"total raised", with([](auto& o) { o.min_total_threads = 16; }), 2, {4, 4, 8}},
        // A minimum larger than the leftover cores must not wrap the leftover
        // count around (which would hand compute every thread there is).
        {"io minimum beyond the total",
         with([](auto& o) {
             o.io = {10, 20, 0.25f};
         }),
         4,
         {10, 1, 1}},
        {"min above max: max wins",
         with([](auto& o) {
             o.io = {5, 2, 0.25f};
         }),
         16,
         {2, 4, 10}},
        {"zero minimum allows an empty pool",
         with([](auto& o) {
             o.async_compute = {0, 4, 0.0f};
         }),
         8,
         {2, 0, 6}},
        {"negative share asks for nothing",
         with([](auto& o) {
             o.io = {1, 8, -3.0f};
         }),
         8,
         {1, 2, 5}},
        {"NaN share asks for nothing",
         with([](auto& o) {
             // NaN compares false with everything, so an ordinary clamp lets it through, and
             // converting it to an integer is undefined.
             o.io = {1, 8, std::numeric_limits<float>::quiet_NaN()};
         }),
         8,
         {1, 2, 5}},
        {"huge share saturates, then limited by what is left",
         with([](auto& o) {
             // 1e30 doesn't fit in size_t, so it has to be limited before the conversion. Here io
             // takes all 8 and the other two pools fall back to their minimum of 1.
             o.io = {1, SIZE_MAX, 1e30f};
         }),
         8,
         {8, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto s = c.options.sizes(c.cores);
        EXPECT_EQ(s, c.expected) << c.what << ": " << s.io << "/" << s.async_compute << "/"
                                 << s.compute;
    }
}

TEST(TaskPool, RunsTasksInQueueOrderAndReturnsTheirResults) {
    // One worker makes the order deterministic and lets the tasks append to the vector without a
    // lock. The test reads it only after every get has returned.
    TaskPool pool("fifo", 1);
    std::vector<int> order;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 100; ++i) {
        results.push_back(pool.spawn([&order, i] {
            order.push_back(i);
            return i * i;
        }));
    }
    for (int i = 0; i < 100; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i);
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
}

TEST(TaskPool, ExceptionsReachTheFuture) {
    TaskPool pool("throws", 2);
    auto f = pool.spawn([]() -> int { throw std::runtime_error("task failed"); });
    try {
        (void)f.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
    // The worker survives and keeps serving.
    EXPECT_EQ(pool.spawn([] { return 5; }).get(), 5);
}

TEST(TaskPool, MoveOnlyTasksAndResults) {
    TaskPool pool("move", 1);
    auto owned = std::make_unique<int>(4);
    // The closure owns a unique_ptr, so spawn must accept a callable that can't be copied. Without
    // mutable, p would be const and couldn't be moved out.
    auto f = pool.spawn([p = std::move(owned)]() mutable { return std::move(p); });
    EXPECT_EQ(*f.get(), 4);
    auto v = pool.spawn([] {});
    v.get();
}

TEST(TaskPool, WorkersAreNamedAndRunInParallel) {
    constexpr std::size_t kThreads = 3;
    TaskPool pool("pool", kThreads);
    EXPECT_EQ(pool.thread_count(), kThreads);
    EXPECT_EQ(pool.name(), "pool");

    // Each task holds its worker until all three have started, so three distinct
    // workers must take them. A minute for all of them only bounds a hang
    // (one worker taking the tasks in turn), however loaded the machine.
    std::mutex m;
    std::condition_variable cv;
    std::size_t arrived = 0;
    // One absolute deadline is shared by all tasks, so waits that follow each other don't add up
    // to a minute each.
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::vector<std::future<std::string>> names;
    for (std::size_t i = 0; i < kThreads; ++i) {
        names.push_back(pool.spawn([&] {
            std::unique_lock lock(m);
            if (++arrived == kThreads) cv.notify_all();
            cv.wait_until(lock, until, [&] { return arrived == kThreads; });
            return thread_name();
        }));
    }
    std::set<std::string> got;
    for (auto& n : names) got.insert(n.get());
    // The set merges duplicates, so a worker that served two tasks would leave a name missing.
    EXPECT_EQ(got, (std::set<std::string>{"pool (0)", "pool (1)", "pool (2)"}));
}

TEST(TaskPool, ZeroThreadsStillGetsOneWorker) {
    TaskPool pool("none", 0);
    EXPECT_EQ(pool.thread_count(), 1u);
    EXPECT_EQ(pool.spawn([] { return 1; }).get(), 1);
}

TEST(TaskPool, DestructionFinishesQueuedWorkIncludingTasksQueuedByTasks) {
    std::atomic<int> done{0};
    std::atomic<bool> inner_ran{false};
    {
        // The inner block destroys the pool before the checks, while the counters outside it
        // outlive the workers. No get is called, so the final values depend on the destructor
        // draining the queue.
        TaskPool pool("drain", 2);
        for (int i = 0; i < 50; ++i) {
            (void)pool.spawn([&] {
                std::this_thread::sleep_for(1ms);
                ++done;
            });
        }
        (void)pool.spawn([&] {
            // The sleep makes it likely that the nested spawn happens once destruction has begun.
            std::this_thread::sleep_for(5ms);
            (void)pool.spawn([&] { inner_ran = true; });
        });
    }
    EXPECT_EQ(done, 50);
    EXPECT_TRUE(inner_ran);
}

TEST(TaskPool, SpawnIsSafeFromManyThreads) {
    TaskPool pool("many", 4);
    std::atomic<int> sum{0};
    on_threads(8, [&](std::size_t job) {
        std::vector<std::future<void>> fs;
        for (int i = 0; i < 200; ++i)
            fs.push_back(pool.spawn([&sum, job] { sum += static_cast<int>(job); }));
        // Waiting inside each job means the sum is complete once on_threads returns: 200 * 28 =
        // 5600.
        for (auto& f : fs) f.get();
    });
    EXPECT_EQ(sum, 200 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
}

TEST(TaskPools, CreateSizesEachPoolFromTheOptions) {
    const auto o = program_options();
    const auto pools = whorl::TaskPools::create(o, 4);
    // ASSERT ends the test here on a null pool, before the pointers are dereferenced below.
    ASSERT_TRUE(pools.io && pools.async_compute && pools.compute);
    EXPECT_EQ(pools.io->thread_count(), 2u);
    EXPECT_EQ(pools.async_compute->thread_count(), 1u);
    EXPECT_EQ(pools.compute->thread_count(), 8u);
    // Any of the 8 workers may take the task, so only the prefix is compared. Searching with rfind
    // from position 0 can match only at the start.
    EXPECT_EQ(pools.compute->spawn([] { return thread_name(); })
                  .get()
                  .rfind("compute (", 0),
              0u);
}

}  // namespace
