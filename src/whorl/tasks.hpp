#pragma once

// Task pools: fixed sets of worker threads that run queued closures in order.
//
// The engine keeps three: io (blocking file and network work), async compute
// (long background jobs such as loading) and compute (work the frame waits for).
// TaskPoolOptions decides how the machine's cores are shared between them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "whorl/thread.hpp"

namespace whorl {

struct TaskPoolThreadAssignmentPolicy {
    std::size_t min_threads;
    std::size_t max_threads;
    // The share of all cores the pool asks for.
    float percent;
};

struct TaskPoolOptions {
    std::size_t min_total_threads = 1;
    std::size_t max_total_threads = SIZE_MAX;
    TaskPoolThreadAssignmentPolicy io{1, 4, 0.25f};
    TaskPoolThreadAssignmentPolicy async_compute{1, 4, 0.25f};
    TaskPoolThreadAssignmentPolicy compute{1, SIZE_MAX, 1.0f};

    struct Sizes {
        std::size_t io, async_compute, compute;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };

    // The thread count of each pool for a machine with `total_cores` cores.
    //
    // The total is first clamped to [min_total_threads, max_total_threads]. The
    // pools are then sized in the order io, async compute, compute: each asks
    // for round(total * percent) threads (halves away from zero), gets at most
    // the cores that the pools before it left over, and is finally clamped to
    // its own [min_threads, max_threads], where max wins should min exceed it.
    // Minimums can make the pools add up to more than the total; that is
    // intended (a pool is never starved), and it is why the leftover count
    // stops at zero.
    Sizes sizes(std::size_t total_cores) const;
};

// A fixed set of worker threads, named "<name> (0)", "<name> (1)", ..., taking
// closures from one first-in first-out queue.
//
// A task must not block waiting for another task of the same pool: with every
// worker waiting, nothing would run the task waited for.
class TaskPool {
public:
    // Starts max(threads, 1) workers.
    TaskPool(std::string name, std::size_t threads);
    // Runs everything still queued (including tasks queued by those tasks), then
    // joins the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    const std::string& name() const noexcept { return name_; }
    std::size_t thread_count() const noexcept { return workers_.size(); }

    // Queues `f`; the future receives its result or the exception it threw.
    template <class F>
    std::future<std::invoke_result_t<std::decay_t<F>&>> spawn(F&& f) {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        std::packaged_task<R()> task(std::forward<F>(f));
        auto future = task.get_future();
        push([t = std::move(task)]() mutable { t(); });
        return future;
    }

private:
    void push(std::move_only_function<void()> task);
    void work();
    void stop_and_join() noexcept;

    std::string name_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::move_only_function<void()>> queue_;
    bool stopping_ = false;
    std::vector<JoinHandle<void>> workers_;
};

struct TaskPools {
    std::unique_ptr<TaskPool> io, async_compute, compute;

    // The three pools sized by `options.sizes(cores)`, named "io", "async" and
    // "compute" (short, as the OS keeps 15 bytes of a thread name).
    static TaskPools create(const TaskPoolOptions& options, std::size_t cores);
};

}  // namespace whorl
