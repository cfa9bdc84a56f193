#pragma once
// Equality of two texts of the same length, for the short keys and names that
// the data readers match by the million.
#include <cstdint>
#include <cstring>

namespace whorl {

// Equal bytes of two texts of the same length `n`, as whole words where the
// length allows: 8-byte words from 8 bytes on (the last one overlapping the
// one before), two 4-byte words from 4 to 7, bytes below. Long keys (the
// attribute names run past 60 bytes) stay inline rather than paying for a
// call to memcmp.
inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    if (n >= 8) {
        if (n > 16) {
            std::uint64_t diff = 0;
            for (std::size_t at = 0; at + 8 < n; at += 8) {
                std::uint64_t x, y;
                std::memcpy(&x, a + at, 8);
                std::memcpy(&y, b + at, 8);
                diff |= x ^ y;
            }
            std::uint64_t x, y;
            std::memcpy(&x, a + n - 8, 8);
            std::memcpy(&y, b + n - 8, 8);
            return (diff | (x ^ y)) == 0;
        }
        std::uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    if (n >= 4) {
        std::uint32_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + n - 4, 4);
        std::memcpy(&b1, b + n - 4, 4);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace whorl
