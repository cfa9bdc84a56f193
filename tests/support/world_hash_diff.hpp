#pragma once
// Where two worlds' hashes part: the first piece two lists of hash parts
// disagree on (a piece only one of them has counts too); none when they are
// equal. For the tests that play one script twice.
//
//     const auto a = world_hash_parts(run_a.world()), b = world_hash_parts(run_b.world());
//     EXPECT_EQ(support::world_hash_first_difference(a, b), std::nullopt);
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/tick/world_hash.hpp"

namespace support {

inline std::optional<std::string> world_hash_first_difference(const std::vector<gs_sim::HashPart>& a,
                                                              const std::vector<gs_sim::HashPart>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i].what != b[i].what) return a[i].what < b[i].what ? a[i].what : b[i].what;
        if (a[i].hash != b[i].hash) return a[i].what;
    }
    if (a.size() != b.size()) return a.size() > b.size() ? a[n].what : b[n].what;
    return std::nullopt;
}

}  // namespace support
