#pragma once
// Clocks. Three clocks advance each frame:
//   RealTime     wall-clock time since start-up
//   VirtualTime  game time: follows real time, can be paused or sped up, and
//                never jumps by more than `max_delta` in one frame
//   FixedTime    fixed steps taken from virtual time: the fixed-step schedule
//                runs once per whole `timestep` accumulated, before the
//                per-frame schedules
// The generic record `Time` is what a schedule's systems read: the virtual
// clock in the per-frame schedules, the fixed clock in the fixed-step schedule.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>

namespace whorl {

__extension__ using u128 = unsigned __int128;

// A span of time in whole seconds and nanoseconds, as the time records keep it.
struct Duration {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;  // always below 1e9

    static constexpr std::uint32_t kNanosPerSec = 1'000'000'000;

    static constexpr Duration from_nanos(std::uint64_t ns) {
        return Duration{ns / kNanosPerSec, static_cast<std::uint32_t>(ns % kNanosPerSec)};
    }
    static constexpr Duration from_secs(std::uint64_t s) { return Duration{s, 0}; }
    static constexpr Duration from_millis(std::uint64_t ms) { return from_nanos(ms * 1'000'000); }
    // Non-negative finite seconds, rounded to the nearest nanosecond.
    static Duration from_secs_f64(double s);

    // Seconds as computed from the parts: secs + nanos / 1e9, in the given width.
    float as_secs_f32() const {
        return static_cast<float>(secs) + static_cast<float>(nanos) / 1e9f;
    }
    double as_secs_f64() const {
        return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9;
    }
    u128 as_nanos() const { return static_cast<u128>(secs) * kNanosPerSec + nanos; }
    bool is_zero() const { return secs == 0 && nanos == 0; }

    // Overflow of the seconds is a broken invariant.
    Duration operator+(Duration o) const;
    // Saturates at zero.
    Duration saturating_sub(Duration o) const;
    Duration operator%(Duration period) const;
    Duration mul_f64(double factor) const;
    Duration& operator+=(Duration o) { return *this = *this + o; }
    constexpr auto operator<=>(const Duration&) const = default;
};

// The generic time record: the last step and the time elapsed, with their
// values in seconds, and the elapsed time wrapped at `wrap_period`.
class Time {
public:
    Duration wrap_period() const { return wrap_period_; }

    Duration delta() const { return delta_; }
    float delta_secs() const { return delta_secs_; }
    double delta_secs_f64() const { return delta_secs_f64_; }
    Duration elapsed() const { return elapsed_; }
    float elapsed_secs() const { return elapsed_secs_; }
    double elapsed_secs_f64() const { return elapsed_secs_f64_; }
    Duration elapsed_wrapped() const { return elapsed_wrapped_; }
    float elapsed_secs_wrapped() const { return elapsed_secs_wrapped_; }
    double elapsed_secs_wrapped_f64() const { return elapsed_secs_wrapped_f64_; }

    // Advances by one step: delta becomes `d`, elapsed grows by it.
    void advance_by(Duration d);

private:
    Duration wrap_period_ = Duration::from_secs(3600);
    Duration delta_{};
    float delta_secs_ = 0;
    double delta_secs_f64_ = 0;
    Duration elapsed_{};
    float elapsed_secs_ = 0;
    double elapsed_secs_f64_ = 0;
    Duration elapsed_wrapped_{};
    float elapsed_secs_wrapped_ = 0;
    double elapsed_secs_wrapped_f64_ = 0;
};

struct RealTime {
    Time time;
    std::optional<std::chrono::steady_clock::time_point> last_update;
    // Advances to `now`; the first call only records the instant.
    void update(std::chrono::steady_clock::time_point now);
    // Advances by a given step (tests and manual time).
    void update_by(Duration d) { time.advance_by(d); }
};

struct VirtualTime {
    Time time;
    Duration max_delta = Duration::from_millis(250);
    double relative_speed = 1.0;
    bool paused = false;

    void pause() { paused = true; }
    void unpause() { paused = false; }
    bool is_paused() const { return paused; }
    // Advances by the real step, scaled, clamped, or not at all while paused.
    void advance_with_real_delta(Duration real_delta);
};

struct FixedTime {
    Time time;
    Duration timestep = Duration::from_nanos(15'625'000);  // 64 steps per second
    Duration overstep{};

    void set_timestep_hz(double hz);
    void set_timestep(Duration step) { timestep = step; }
    // Adds virtual time waiting to be spent in steps.
    void accumulate(Duration d) { overstep += d; }
    // Takes one step out of the waiting time; false when less than a step waits.
    bool expend();
};

// How an update advances the clocks: from the wall clock, or by a fixed amount
// of real time per update (tests, recorded runs).
struct TimeUpdateStrategy {
    std::optional<Duration> manual_step;
};

// Frames completed so far.
struct FrameCount {
    std::uint32_t value = 0;
};

}  // namespace whorl
