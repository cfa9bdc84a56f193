/*
 * Hands out process-wide type numbers from one counter and cuts type names out of the compiler's
 * function signature text.
 */
#include "whorl/type_id.hpp"

#include <atomic>

namespace whorl::detail {

std::uint32_t next_type_id() {
    static std::atomic<std::uint32_t> next{0};
    // Relaxed order suffices: only the uniqueness of each number matters.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// __PRETTY_FUNCTION__ of type_name<T>() reads
// "const std::string& whorl::type_name() [with T = X; std::string = ...]".
std::string demangle_pretty(std::string_view pretty) {
    constexpr std::string_view marker = "[with T = ";
    auto start = pretty.find(marker);
    if (start == std::string_view::npos) return std::string(pretty);
    start += marker.size();
    auto end = pretty.find(';', start);
    // Without a semicolon the last bracket ends the name, so "[with T = int [3]]" yields "int
    // [3]".
    if (end == std::string_view::npos) end = pretty.rfind(']');
    if (end == std::string_view::npos || end < start) end = pretty.size();
    return std::string(pretty.substr(start, end - start));
}

}  // namespace whorl::detail
