#include "whorl/thread.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

namespace whorl {

namespace detail {

void set_current_thread_name(std::string_view name) noexcept {
    // Linux keeps 15 bytes and a terminator. Cut before a UTF-8 continuation
    // byte so that the name stays valid text.
    constexpr std::size_t kMax = 15;
    std::size_t n = std::min(name.size(), kMax);
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    char buf[kMax + 1] = {};
    name.copy(buf, n);
    pthread_setname_np(pthread_self(), buf);
}

std::string current_exception_message() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void scoped_for_each(std::size_t jobs, std::size_t workers, void (*run)(void*, std::size_t),
                     void* context) {
    if (jobs == 0) return;
    workers = std::clamp<std::size_t>(workers, 1, jobs);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex first_mutex;
    std::exception_ptr first;

    auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t job = next.fetch_add(1, std::memory_order_relaxed);
            if (job >= jobs) return;
            try {
                run(context, job);
            } catch (...) {
                std::lock_guard lock(first_mutex);
                if (!first) first = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // out of threads: the ones running (and this one) take the rest
        }
    }
    work();
    for (auto& t : threads) t.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace detail

std::string current_thread_name() {
    char buf[16] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

std::size_t available_parallelism() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace whorl
