#pragma once

// Named threads whose failure comes back as a value, and scoped workers.
//
//   auto h = whorl::spawn_named("map loader", [&] { return load_map(path); });
//   ...
//   if (auto r = h.join(); !r) log.error("{} failed: {}", r.error().thread_name,
//   r.error().message);

#include <atomic>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace whorl {

// What a thread's closure threw instead of returning.
struct ThreadPanic {
    std::string thread_name;
    // The exception's what(), or "unknown exception" for one not derived from std::exception.
    std::string message;
};

// The number of threads the process may run at once: the CPUs it is allowed to
// run on, at least 1.
std::size_t available_parallelism();

template <class T>
class JoinHandle;

// Runs `f` on a new thread named `name`; the OS sees the name cut to 15 bytes
// (at a UTF-8 character boundary). `f` is moved or copied into the thread.
template <class F>
JoinHandle<std::invoke_result_t<std::decay_t<F>&>> spawn_named(std::string name, F&& f);

// Owns one running thread and, once it ends, its result. Movable, not copyable.
//
// Destroying (or assigning over) a handle that was not joined joins the thread
// first, blocking until the closure ends, and drops its result. It never
// detaches: the closure may reference state of whoever spawned it.
template <class T>
class JoinHandle {
    static_assert(!std::is_reference_v<T>, "a thread returns a value, not a reference");

public:
    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&& other) noexcept {
        if (this != &other) {
            wait();
            name_ = std::move(other.name_);
            state_ = std::move(other.state_);
            thread_ = std::move(other.thread_);
        }
        return *this;
    }
    JoinHandle(const JoinHandle&) = delete;
    JoinHandle& operator=(const JoinHandle&) = delete;
    ~JoinHandle() { wait(); }

    const std::string& name() const noexcept { return name_; }

    // True once the closure has returned or thrown (and stays true after join).
    bool is_finished() const noexcept {
        return state_ && state_->finished.load(std::memory_order_acquire);
    }

    // False once joined or moved from.
    bool joinable() const noexcept { return thread_.joinable(); }

    // Waits for the thread to end and hands back what the closure returned, or
    // the exception it threw as a ThreadPanic. Throws std::logic_error when the
    // handle is not joinable.
    std::expected<T, ThreadPanic> join() {
        if (!thread_.joinable())
            throw std::logic_error("JoinHandle::join: thread '" + name_ + "' is not joinable");
        thread_.join();
        return std::move(*state_->result);
    }

private:
    struct State {
        std::atomic<bool> finished{false};
        std::optional<std::expected<T, ThreadPanic>> result;
    };

    template <class F>
    friend JoinHandle<std::invoke_result_t<std::decay_t<F>&>> spawn_named(std::string name, F&& f);

    explicit JoinHandle(std::string name)
        : name_(std::move(name)), state_(std::make_unique<State>()) {}

    void wait() noexcept {
        if (thread_.joinable()) thread_.join();
    }

    std::string name_;
    // Heap-allocated so that its address survives moves of the handle; the
    // thread writes the result there.
    std::unique_ptr<State> state_;
    std::thread thread_;
};

namespace detail {
void set_current_thread_name(std::string_view name) noexcept;
// Called from inside a catch block: the current exception's what(), or "unknown exception".
std::string current_exception_message();
}  // namespace detail

template <class F>
JoinHandle<std::invoke_result_t<std::decay_t<F>&>> spawn_named(std::string name, F&& f) {
    using T = std::invoke_result_t<std::decay_t<F>&>;
    JoinHandle<T> handle(std::move(name));
    auto* state = handle.state_.get();
    handle.thread_ = std::thread([state, name = handle.name_,
                                  fn = std::decay_t<F>(std::forward<F>(f))]() mutable {
        detail::set_current_thread_name(name);
        try {
            if constexpr (std::is_void_v<T>) {
                std::invoke(fn);
                state->result.emplace();
            } else {
                state->result.emplace(std::in_place, std::invoke(fn));
            }
        } catch (...) {
            state->result.emplace(
                std::unexpect, ThreadPanic{std::move(name), detail::current_exception_message()});
        }
        state->finished.store(true, std::memory_order_release);
    });
    return handle;
}

}  // namespace whorl
