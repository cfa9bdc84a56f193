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

}  // namespace detail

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
