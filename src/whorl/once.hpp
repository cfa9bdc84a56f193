#pragma once

// A value built once, by whichever thread asks for it first.
//
//   const Table& table() {
//     static whorl::Once<Table> once;
//     return once.get_or_init([] { return load_table(); });
//   }
//
// Concurrent first callers wait for the one that builds; once the value is set
// every read is one acquire load, with no lock. If the builder throws, the value
// stays unset, the exception reaches that caller, and the next call builds
// again. (std::call_once is not used: with libstdc++ a throwing callable can
// leave later callers blocked.)

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace whorl {

template <class T>
class Once {
public:
    // Constant-initialised, so a namespace-scope Once is ready before any
    // static initialiser runs.
    constexpr Once() noexcept = default;
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    // The value, building it with `f` (whose result converts to T) on the first
    // call. `f` must not call get_or_init on the same Once.
    template <class F>
    const T& get_or_init(F&& f) {
        if (ready_.load(std::memory_order_acquire)) return *value_;
        std::lock_guard lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            value_.emplace(std::invoke(std::forward<F>(f)));
            ready_.store(true, std::memory_order_release);
        }
        return *value_;
    }

    // The value, or nullptr while it is not built yet.
    const T* get() const noexcept {
        return ready_.load(std::memory_order_acquire) ? &*value_ : nullptr;
    }

private:
    std::atomic<bool> ready_{false};
    std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace whorl
