/*
 * Filters log lines by level and target and passes the accepted ones to a process-wide sink, or to
 * stderr with a UTC timestamp when no sink is set. Two locks guard separate state: a shared mutex
 * for the filter, so that checks on several threads can overlap, and a plain mutex for the sink,
 * held while a line is delivered. set_log_filter() also publishes the filter's highest level in an
 * atomic that can be read without a lock. log_write() checks the filter before dispatching,
 * whereas detail::log_vwrite() formats and dispatches with no check of its own.
 */
#include "whorl/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace whorl {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into `s`, not a copy. Blank input returns early because substr would throw
// on npos.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        return lower(x) == lower(y);
    });
}

// Leaves `out` untouched on failure. "trace" is accepted as another spelling of Debug.
bool parse_level(std::string_view text, LogLevel& out) {
    struct Name {
        std::string_view name;
        LogLevel level;
    };
    static constexpr Name kNames[] = {
        {"off", LogLevel::Off},   {"error", LogLevel::Error}, {"warn", LogLevel::Warn},
        {"info", LogLevel::Info}, {"debug", LogLevel::Debug}, {"trace", LogLevel::Debug},
    };
    for (const auto& n : kNames) {
        if (iequals(text, n.name)) {
            out = n.level;
            return true;
        }
    }
    return false;
}

// Rejects an empty target, as in "=debug", and one with a blank inside, as in "my mod=debug".
bool valid_target(std::string_view t) {
    return !t.empty() && t.find_first_of(" \t\r\n=") == std::string_view::npos;
}

// `directive` names `target` itself or a module above it.
bool target_matches(std::string_view directive, std::string_view target) {
    if (!target.starts_with(directive)) return false;
    // The remainder must be empty or begin a new path segment: "net" matches "net" and
    // "net::http", but not "network".
    const auto rest = target.substr(directive.size());
    return rest.empty() || rest.starts_with("::");
}

// ---------------------------------------------------------------------------
// Process-wide state.

// All constant-initialised, so that a logger used by another file's static
// initialiser finds them ready.
constinit std::shared_mutex g_filter_mutex;
constinit LogFilter g_filter;

constinit std::mutex g_sink_mutex;
// Null for the default sink. Deliberately never freed at exit, so that a line
// logged from a static destructor still finds its sink.
constinit LogSink* g_sink = nullptr;

void write_default(LogLevel level, std::string_view target, std::string_view message) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto secs = time_point_cast<seconds>(now);
    const auto micros = duration_cast<microseconds>(now - secs).count();
    const std::time_t t = system_clock::to_time_t(secs);
    std::tm tm{};
    // Fills the local tm, so threads share no buffer as they would with gmtime. Its year counts
    // from 1900 and its month from 0, hence the additions below.
    gmtime_r(&t, &tm);

    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line),
                   "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {:>5} {}: {}\n", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros,
                   level_name(level), target, message);
    // One write per line keeps lines whole even next to other writers of stderr.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void dispatch(LogLevel level, std::string_view target, std::string_view message) {
    // Held during the call, so sink calls never overlap and set_log_sink() cannot delete a sink in
    // use. The mutex is not recursive: a sink must not itself log or replace the sink.
    std::lock_guard lock(g_sink_mutex);
    if (g_sink != nullptr) {
        (*g_sink)(level, target, message);
    } else {
        write_default(level, target, message);
    }
}

}  // namespace

std::string_view level_name(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Off:
            return "OFF";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
    }
    return "?";
}

// Reads a comma-separated list of bare levels, which set the default, and target=level pairs.
// "warn,net=debug,net::http=off" gives Debug for net::tcp, Off for net::http and Warn for
// unrelated targets. Empty pieces are skipped; bad ones are appended to `malformed` and parsing
// goes on.
LogFilter LogFilter::parse(std::string_view directives, std::vector<std::string>& malformed) {
    LogFilter f;
    while (true) {
        const auto comma = directives.find(',');
        const auto piece = trim(directives.substr(0, comma));
        if (!piece.empty()) {
            LogLevel level{};
            const auto eq = piece.find('=');
            if (eq == std::string_view::npos) {
                if (parse_level(piece, level)) {
                    f.default_ = level;
                } else {
                    malformed.emplace_back(piece);
                }
            } else {
                const auto target = trim(piece.substr(0, eq));
                if (valid_target(target) && parse_level(trim(piece.substr(eq + 1)), level)) {
                    auto same = std::ranges::find(f.directives_, target, &Directive::target);
                    // A repeated target overwrites the earlier level, so the last one wins and
                    // targets stay unique.
                    if (same != f.directives_.end()) {
                        same->level = level;
                    } else {
                        f.directives_.push_back({std::string(target), level});
                    }
                } else {
                    malformed.emplace_back(piece);
                }
            }
        }
        // Has to precede the next step: npos + 1 wraps to 0, which would remove nothing and loop
        // forever.
        if (comma == std::string_view::npos) break;
        directives.remove_prefix(comma + 1);
    }
    // Longest first, so that the first directive that matches is the most specific.
    std::ranges::stable_sort(f.directives_, std::ranges::greater{},
                             [](const Directive& d) { return d.target.size(); });
    return f;
}

// Reports bad pieces straight to stderr, so the notice depends on neither the filter nor the sink;
// the valid pieces still take effect.
LogFilter LogFilter::parse(std::string_view directives) {
    std::vector<std::string> malformed;
    LogFilter f = parse(directives, malformed);
    for (const auto& m : malformed) {
        const auto line = fmt::format("whorl: ignoring malformed log directive \"{}\"\n", m);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return f;
}

bool LogFilter::enabled(LogLevel level, std::string_view target) const noexcept {
    // The comparison below admits equal levels, so without this test a message at Off would pass a
    // limit of Off.
    if (level == LogLevel::Off) return false;
    LogLevel limit = default_;
    // Stopping at the first match relies on the longest-first order set by parse(). The match
    // replaces the default outright, so it can tighten the limit as well as loosen it.
    for (const auto& d : directives_) {
        if (target_matches(d.target, target)) {
            limit = d.level;
            break;
        }
    }
    return level <= limit;
}

// An upper bound over all targets: a level above it is enabled for none of them. "warn,net=debug"
// gives Debug.
LogLevel LogFilter::max_level() const noexcept {
    LogLevel m = default_;
    for (const auto& d : directives_) m = std::max(m, d.level);
    return m;
}

namespace detail {

// Starts at Info; set_log_filter() replaces it.
std::atomic<std::uint8_t> log_max_level{static_cast<std::uint8_t>(LogLevel::Info)};

bool log_filter_enabled(LogLevel level, std::string_view target) noexcept {
    std::shared_lock lock(g_filter_mutex);
    return g_filter.enabled(level, target);
}

void log_vwrite(LogLevel level, std::string_view target, fmt::string_view format,
                fmt::format_args args) {
    // Formatting finishes before dispatch() takes the sink lock, so a slow or logging formatter
    // does not run under it.
    fmt::memory_buffer message;
    fmt::vformat_to(std::back_inserter(message), format, args);
    dispatch(level, target, std::string_view(message.data(), message.size()));
}

}  // namespace detail

void set_log_filter(LogFilter filter) {
    // Taken before the move below empties `filter`.
    const auto max = static_cast<std::uint8_t>(filter.max_level());
    std::unique_lock lock(g_filter_mutex);
    g_filter = std::move(filter);
    // Under the lock, so that concurrent setters leave the fast check in step
    // with the filter that won.
    detail::log_max_level.store(max, std::memory_order_relaxed);
}

// The message is already finished text, so braces in it are not read as format fields.
void log_write(LogLevel level, std::string_view target, std::string_view message) {
    if (!log_enabled(level, target)) return;
    dispatch(level, target, message);
}

void set_log_sink(LogSink sink) {
    // An empty sink becomes null, which restores the default output. The allocation happens before
    // the lock is taken.
    LogSink* next = sink ? new LogSink(std::move(sink)) : nullptr;
    LogSink* previous = nullptr;
    {
        std::lock_guard lock(g_sink_mutex);
        // Getting the lock means waiting for a running sink call to end, so after the swap no
        // thread still uses `previous`.
        previous = std::exchange(g_sink, next);
    }
    // Outside the lock: the old sink's destructor may itself log.
    delete previous;
}

}  // namespace whorl
