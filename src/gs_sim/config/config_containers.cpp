/*
 * Builds the failures returned by the tuple and map codecs, outside their templates so that the
 * message formatting is not instantiated per type.
 */
#include "gs_sim/config/config_containers.hpp"

#include <fmt/core.h>

namespace gs_sim::config {

std::unexpected<whorl::json::Error> tuple_type_error(Reader& r, std::size_t size) {
    return std::unexpected(r.type_error(fmt::format("a tuple of size {}", size)));
}

// For [7] read as a pair, `found` is 1: the index of the first missing member.
std::unexpected<whorl::json::Error> tuple_too_short(const Reader& r, std::size_t found,
                                                    std::size_t size) {
    // Positioned at the closing bracket, just consumed.
    return std::unexpected(
        r.error_at(r.offset() - 1,
                   fmt::format("invalid length {}, expected a tuple of size {}", found, size)));
}

std::unexpected<whorl::json::Error> map_type_error(Reader& r) {
    return std::unexpected(r.type_error("a map"));
}

}  // namespace gs_sim::config
