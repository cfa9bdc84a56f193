#pragma once
// Dense numeric ids and readable names for C++ types. Component stores,
// resources and events are kept in vectors indexed by these ids.
#include <cstdint>
#include <string>
#include <string_view>

namespace whorl {

namespace detail {
std::uint32_t next_type_id();
std::string demangle_pretty(std::string_view pretty);
}  // namespace detail

// A process-wide dense id for T. Ids are handed out on first use, so their
// values depend on the order of first use: never persist them, never let them
// decide an effect's order.
template <class T>
std::uint32_t type_id() {
    static const std::uint32_t id = detail::next_type_id();
    return id;
}

// The qualified name of T as written in the source, e.g. "gs_sim::TickCount".
template <class T>
const std::string& type_name() {
    static const std::string name = detail::demangle_pretty(__PRETTY_FUNCTION__);
    return name;
}

}  // namespace whorl
