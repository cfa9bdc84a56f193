#pragma once
// Seconds to ticks, and float-to-integer conversions that saturate.
//
// A plain cast of an out-of-range or NaN float to an integer is undefined, so
// every count made from data goes through these: NaN gives 0, values below the
// range its minimum, above it its maximum.
//
//   std::uint32_t n = ticks_div(0.5f);   // 15: round(0.5 / (1/30)) in 32-bit floats
#include <cmath>
#include <cstdint>
#include <limits>

namespace gs_sim {

template <class Int>
constexpr Int saturate_cast(double v) {
    if (!(v == v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// One tick as the nearest 32-bit float to 1/30 s.
inline constexpr float kTickSecs = 1.0f / 30.0f;

// round(max(secs, 0) / (1/30)), computed in 32-bit floats, saturated to u32.
inline std::uint32_t ticks_div(float secs) {
    const float s = secs > 0.0f ? secs : 0.0f;
    return saturate_cast<std::uint32_t>(std::round(s / kTickSecs));
}

// round(secs x 30), saturated to u32: the rule where a count multiplies.
inline std::uint32_t ticks_mul(float secs) {
    return saturate_cast<std::uint32_t>(std::round(static_cast<double>(secs * 30.0f)));
}

}  // namespace gs_sim
