#pragma once

// The engine's logger.
//
// Each module names its target by its module path and logs through a Logger:
//
//   constexpr whorl::Logger log{"gs_game::devtools"};
//   log.info("loaded {} rows", n);
//
// Which lines get through is decided by one process-wide LogFilter, set from a
// directive text such as "info,gs_sim=debug,gltf=error". A message whose level
// the filter rejects is not formatted at all, and the rejection for a level
// that no directive enables costs one relaxed atomic load.
//
// Lines go to one sink at a time (stderr by default); the sink is called under
// a lock, so lines from different threads never interleave.

#include <fmt/core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace whorl {

enum class LogLevel : std::uint8_t {
    // A filter threshold only ("nothing passes"); no message is ever logged at it.
    Off = 0,
    Error = 1,
    Warn,
    Info,
    Debug,
};

// "ERROR", "WARN", "INFO", "DEBUG" ("OFF" for the threshold).
std::string_view level_name(LogLevel level) noexcept;

class LogFilter {
public:
    // Lets everything at info and above through.
    LogFilter() = default;

    // Directives are separated by commas, each one of
    //   <level>            the default for targets that no directive names
    //   <target>=<level>   the level for the target and every target below it
    // where a level is error, warn, info, debug or off (any case; "trace" reads
    // as debug, the most verbose level there is). Blanks around directives and
    // around '=' are ignored, as are empty directives ("info," has one). A later
    // directive for the same target, or a later bare level, replaces the earlier.
    // A malformed directive is skipped and reported, once per parse, on stderr.
    static LogFilter parse(std::string_view directives);
    // As above, but hands the malformed directives to the caller instead of
    // printing them.
    static LogFilter parse(std::string_view directives, std::vector<std::string>& malformed);

    // The level for targets no directive names: Info unless a bare level was
    // given, Off when that level was "off".
    LogLevel default_level() const noexcept { return default_; }

    // True when a message at `level` from `target` passes. The directive with the
    // longest matching target decides; "a" matches "a" and "a::b", not "ab".
    bool enabled(LogLevel level, std::string_view target) const noexcept;

    // The most verbose level any target can reach under this filter.
    LogLevel max_level() const noexcept;

private:
    struct Directive {
        std::string target;
        LogLevel level;
    };
    LogLevel default_ = LogLevel::Info;
    // Sorted by descending target length, so the first match is the most specific.
    std::vector<Directive> directives_;
};

// Replaces the process-wide filter. Safe to call while other threads log.
void set_log_filter(LogFilter filter);

namespace detail {
// The process filter's max_level(): lets disabled levels be rejected without
// touching the filter itself.
extern std::atomic<std::uint8_t> log_max_level;
bool log_filter_enabled(LogLevel level, std::string_view target) noexcept;
void log_vwrite(LogLevel level, std::string_view target, fmt::string_view format,
                fmt::format_args args);
}  // namespace detail

inline bool log_enabled(LogLevel level, std::string_view target) noexcept {
    if (static_cast<std::uint8_t>(level) > detail::log_max_level.load(std::memory_order_relaxed))
        return false;
    return detail::log_filter_enabled(level, target);
}

// Sends one message to the sink if the filter lets it through.
void log_write(LogLevel level, std::string_view target, std::string_view message);

// Receives every line that passes the filter, one call at a time. A sink must
// not log itself (the sink lock is not recursive).
using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

// Replaces the sink; an empty sink restores the default, which writes
// "<UTC time>  INFO target: message" lines to stderr (level right-aligned to
// five characters).
void set_log_sink(LogSink sink);

struct Logger {
    std::string_view target;

    bool enabled(LogLevel level) const noexcept { return log_enabled(level, target); }

    template <class... A>
    void error(fmt::format_string<A...> f, A&&... a) const {
        emit(LogLevel::Error, f, a...);
    }
    template <class... A>
    void warn(fmt::format_string<A...> f, A&&... a) const {
        emit(LogLevel::Warn, f, a...);
    }
    template <class... A>
    void info(fmt::format_string<A...> f, A&&... a) const {
        emit(LogLevel::Info, f, a...);
    }
    template <class... A>
    void debug(fmt::format_string<A...> f, A&&... a) const {
        emit(LogLevel::Debug, f, a...);
    }

private:
    template <class... A>
    void emit(LogLevel level, fmt::string_view f, A&... a) const {
        if (!log_enabled(level, target)) return;
        detail::log_vwrite(level, target, f, fmt::make_format_args(a...));
    }
};

}  // namespace whorl
