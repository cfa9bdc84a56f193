/*
 * Does integer arithmetic on spans of seconds and nanoseconds and steps the clocks with it. Each
 * clock works out its own step, then hands it to Time::advance_by, which refreshes the delta,
 * elapsed and wrapped values together. Fixed time takes its steps out of the overstep gathered
 * beforehand.
 */
#include "whorl/time.hpp"

#include <cmath>

#include "whorl/panic.hpp"

namespace whorl {

Duration Duration::from_secs_f64(double s) {
    if (!(s >= 0) || !std::isfinite(s))
        panic("Duration::from_secs_f64 of a negative or non-finite value");
    // The fraction can round up to a full second: 1.9999999999 gives whole 1 and ns 1,000,000,000,
    // which from_nanos carries into {1, 0}, so the sum is {2, 0}.
    double whole = std::floor(s);
    auto ns = static_cast<std::uint64_t>(std::llround((s - whole) * 1e9));
    Duration d{static_cast<std::uint64_t>(whole), 0};
    return d + from_nanos(ns);
}

Duration Duration::operator+(Duration o) const {
    std::uint64_t s = 0;
    if (__builtin_add_overflow(secs, o.secs, &s)) panic("overflow when adding durations");
    // Both parts are below 1e9, so the sum fits 32 bits and one carry is enough.
    std::uint32_t n = nanos + o.nanos;
    if (n >= kNanosPerSec) {
        n -= kNanosPerSec;
        if (__builtin_add_overflow(s, std::uint64_t{1}, &s))
            panic("overflow when adding durations");
    }
    return Duration{s, n};
}

Duration Duration::saturating_sub(Duration o) const {
    if (*this <= o) return Duration{};
    auto ns = as_nanos() - o.as_nanos();
    return Duration{static_cast<std::uint64_t>(ns / kNanosPerSec),
                    static_cast<std::uint32_t>(ns % kNanosPerSec)};
}

Duration Duration::operator%(Duration period) const {
    auto p = period.as_nanos();
    if (p == 0) return *this;
    auto ns = as_nanos() % p;
    return Duration{static_cast<std::uint64_t>(ns / kNanosPerSec),
                    static_cast<std::uint32_t>(ns % kNanosPerSec)};
}

Duration Duration::mul_f64(double factor) const { return from_secs_f64(as_secs_f64() * factor); }

void Time::advance_by(Duration d) {
    delta_ = d;
    delta_secs_ = d.as_secs_f32();
    delta_secs_f64_ = d.as_secs_f64();
    elapsed_ = elapsed_ + d;
    // Seconds are derived anew from the integer total, so float rounding does not build up over
    // frames.
    elapsed_secs_ = elapsed_.as_secs_f32();
    elapsed_secs_f64_ = elapsed_.as_secs_f64();
    elapsed_wrapped_ = elapsed_ % wrap_period_;
    elapsed_secs_wrapped_ = elapsed_wrapped_.as_secs_f32();
    elapsed_secs_wrapped_f64_ = elapsed_wrapped_.as_secs_f64();
}

void RealTime::update(std::chrono::steady_clock::time_point now) {
    if (!last_update) {
        last_update = now;
        time.advance_by(Duration{});
        return;
    }
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *last_update).count();
    last_update = now;
    time.advance_by(Duration::from_nanos(ns > 0 ? static_cast<std::uint64_t>(ns) : 0));
}

void VirtualTime::advance_with_real_delta(Duration real_delta) {
    if (paused) {
        time.advance_by(Duration{});
        return;
    }
    Duration d = real_delta;
    if (d > max_delta) d = max_delta;
    // The cap applies before the speed: with a 250 ms cap, a 400 ms step at speed 2 advances 500
    // ms.
    if (relative_speed != 1.0) d = d.mul_f64(relative_speed);
    time.advance_by(d);
}

void FixedTime::set_timestep_hz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz))
        panic("the fixed timestep's rate must be positive and finite");
    timestep = Duration::from_secs_f64(1.0 / hz);
}

bool FixedTime::expend() {
    // With 40 ms waiting and 15.625 ms steps, two calls succeed and the third leaves 8.75 ms for
    // later.
    if (overstep < timestep) return false;
    overstep = overstep.saturating_sub(timestep);
    time.advance_by(timestep);
    return true;
}

}  // namespace whorl
