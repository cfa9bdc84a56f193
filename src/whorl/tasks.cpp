/*
 * Splits a core count among three thread pools and runs queued tasks on their workers. Sizes are
 * settled first, each policy drawing on what the earlier ones left, and then each pool starts its
 * threads. A pool's workers share one queue and a stop flag under a mutex. Destroying a pool runs
 * the tasks still queued, then joins.
 */
#include "whorl/tasks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace whorl {

namespace {

// round(total * percent) in single precision, saturating: a negative or NaN
// share asks for nothing, a huge one for everything.
std::size_t share(std::size_t total, float percent) {
    const float wanted = std::round(static_cast<float>(total) * percent);
    if (!(wanted > 0.0f)) return 0;
    // 2^64 is exactly representable; everything below it converts exactly.
    if (wanted >= 18446744073709551616.0f) return SIZE_MAX;
    return static_cast<std::size_t>(wanted);
}

std::size_t assign(const TaskPoolThreadAssignmentPolicy& policy, std::size_t total,
                   std::size_t& remaining) {
    const std::size_t wanted = std::min(share(total, policy.percent), remaining);
    // The minimum is applied after the cap by `remaining`, so the sizes can add up to more than
    // the total; the maximum comes last and wins.
    const std::size_t n = std::min(std::max(wanted, policy.min_threads), policy.max_threads);
    // Keeps the unsigned count from wrapping: with 1 remaining and n = 2, it becomes 0.
    remaining -= std::min(n, remaining);
    return n;
}

}  // namespace

TaskPoolOptions::Sizes TaskPoolOptions::sizes(std::size_t total_cores) const {
    const std::size_t total = std::min(std::max(total_cores, min_total_threads), max_total_threads);
    std::size_t remaining = total;
    Sizes s{};
    // Order matters: for 8 threads and shares of 0.25, 0.25 and 1.0, limits aside, the pools get
    // 2, 2 and the 4 left.
    s.io = assign(io, total, remaining);
    s.async_compute = assign(async_compute, total, remaining);
    s.compute = assign(compute, total, remaining);
    return s;
}

TaskPool::TaskPool(std::string name, std::size_t threads) : name_(std::move(name)) {
    threads = std::max<std::size_t>(threads, 1);
    workers_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            workers_.push_back(
                spawn_named(name_ + " (" + std::to_string(i) + ")", [this] { work(); }));
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so workers already started are
        // joined here.
        stop_and_join();
        throw;
    }
}

TaskPool::~TaskPool() { stop_and_join(); }

void TaskPool::stop_and_join() noexcept {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or a worker could test the flag, miss the notification and sleep
        // through the join.
        stopping_ = true;
    }
    ready_.notify_all();
    // Join in place rather than clear the vector: a task still running may ask
    // for thread_count().
    for (auto& w : workers_) {
        if (w.joinable()) (void)w.join();
    }
}

void TaskPool::push(std::move_only_function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void TaskPool::work() {
    while (true) {
        std::move_only_function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left to do
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so other workers can take tasks and this one can push more.
        task();
    }
}

TaskPools TaskPools::create(const TaskPoolOptions& options, std::size_t cores) {
    const auto s = options.sizes(cores);
    return TaskPools{
        .io = std::make_unique<TaskPool>("io", s.io),
        .async_compute = std::make_unique<TaskPool>("async", s.async_compute),
        .compute = std::make_unique<TaskPool>("compute", s.compute),
    };
}

}  // namespace whorl
