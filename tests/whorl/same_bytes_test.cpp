#include "whorl/same_bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// Every length up to past the longest keys, with one byte changed at each
// position in turn: each word step and each overlapping tail must notice it,
// and no byte past the length may count.
TEST(SameBytes, NoticesADifferenceAtEveryPositionOfEveryLength) {
    for (std::size_t n = 0; n <= 80; ++n) {
        std::string a(n + 8, 'x');
        for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i % 26);
        std::string b = a;
        b.replace(n, 8, "yyyyyyyy");  // beyond the length: ignored
        SCOPED_TRACE(n);
        EXPECT_TRUE(whorl::same_bytes(a.data(), b.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            std::string c = a;
            c[i] = static_cast<char>(c[i] ^ 0x20);
            EXPECT_FALSE(whorl::same_bytes(a.data(), c.data(), n)) << "at " << i;
        }
    }
}

}  // namespace
