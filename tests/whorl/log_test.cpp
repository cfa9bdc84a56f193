/*
 * Tests how log directives turn into a level per target, how loggers obey it, and what the default
 * sink prints. The LogFilter tests parse directive texts and ask the filter directly. The
 * LogCapture tests install a recording sink, send messages through Logger or log_write, and look
 * at what was recorded. The last two tests leave the default sink in place and take its stderr
 * output apart line by line. The current filter and sink are shared by the whole process, so each
 * test that changes them has to put the defaults back.
 */
#include "whorl/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using whorl::LogFilter;
using whorl::LogLevel;

// Ordered from quietest to loudest; threshold() keeps the last level that passes and so relies on
// this order.
constexpr LogLevel kAllLevels[] = {LogLevel::Error, LogLevel::Warn, LogLevel::Info,
                                   LogLevel::Debug};

// The most verbose level that passes for `target`, or Off.
LogLevel threshold(const LogFilter& f, std::string_view target) {
    // With warn in force, Error and Warn pass and Info and Debug do not, so the result is Warn.
    // Off remains if nothing passes.
    LogLevel passed = LogLevel::Off;
    for (auto l : kAllLevels) {
        if (f.enabled(l, target)) passed = l;
    }
    return passed;
}

TEST(LogFilter, MostSpecificMatchingDirectiveDecides) {
    struct Case {
        std::string_view directives;
        std::string_view target;
        LogLevel expected;
    };
    // A directive covers its own target and whatever continues it after "::", so gs_sim=debug
    // reaches gs_sim::ai::tree but neither gs_simx nor gs_sim:x, which fall back to the bare
    // level. The word trace is accepted and acts as debug.
    const Case cases[] = {
        {"", "anything", LogLevel::Info},
        {"warn", "anything", LogLevel::Warn},
        {"info,gs_sim=debug", "gs_sim", LogLevel::Debug},
        {"info,gs_sim=debug", "gs_sim::ai::tree", LogLevel::Debug},
        // Matching is by whole module path segments.
        {"info,gs_sim=debug", "gs_simx", LogLevel::Info},
        {"info,gs_sim=debug", "gs", LogLevel::Info},
        {"info,gs_sim=debug", "gs_sim:x", LogLevel::Info},
        {"info,gs_sim::ai=debug", "gs_sim", LogLevel::Info},
        // The longer target wins whatever the order of the directives.
        {"a::b=debug,a=error", "a::b::c", LogLevel::Debug},
        {"a=error,a::b=debug", "a::b::c", LogLevel::Debug},
        {"a=error,a::b=debug", "a::c", LogLevel::Error},
        {"a::b=off,a=debug", "a::b", LogLevel::Off},
        // A quieter directive is as binding as a louder one.
        {"debug,gltf=error", "gltf", LogLevel::Error},
        {"debug,gltf=error", "gltf::loader", LogLevel::Error},
        {"off", "x", LogLevel::Off},
        {"off,x=warn", "x", LogLevel::Warn},
        // Later directives replace earlier ones for the same target.
        {"a=debug,a=error", "a", LogLevel::Error},
        {"debug,warn", "x", LogLevel::Warn},
        // Case and blanks.
        {" DEBUG , net = Warn ", "net", LogLevel::Warn},
        {" DEBUG , net = Warn ", "other", LogLevel::Debug},
        {"trace", "x", LogLevel::Debug},
        // Empty directives, as when a default text ending in a comma gets one appended.
        {"gpu=error,shader=warn,,gltf=error", "gltf", LogLevel::Error},
        {"gpu=error,shader=warn,,gltf=error", "shader", LogLevel::Warn},
        {"gpu=error,shader=warn,,gltf=error", "gs_game", LogLevel::Info},
        {",,,", "x", LogLevel::Info},
    };
    for (const auto& c : cases) {
        std::vector<std::string> malformed;
        const auto f = LogFilter::parse(c.directives, malformed);
        EXPECT_EQ(threshold(f, c.target), c.expected)
            << '"' << c.directives << "\" for " << c.target;
        EXPECT_TRUE(malformed.empty()) << c.directives;
    }
}

TEST(LogFilter, DefaultLevelIsInfoUnlessABareLevelIsGiven) {
    struct Case {
        std::string_view directives;
        LogLevel expected;
    };
    // A level tied to a target leaves the default alone, wherever it stands: x=warn,debug gives
    // Debug. The word bogus is dropped, and Info remains.
    const Case cases[] = {
        {"", LogLevel::Info},       {"gs_sim=debug", LogLevel::Info},
        {"error", LogLevel::Error}, {"x=warn,debug", LogLevel::Debug},
        {"off", LogLevel::Off},     {"bogus", LogLevel::Info},
    };
    for (const auto& c : cases) {
        std::vector<std::string> malformed;
        EXPECT_EQ(LogFilter::parse(c.directives, malformed).default_level(), c.expected)
            << c.directives;
    }
    EXPECT_EQ(LogFilter{}.default_level(), LogLevel::Info);
}

TEST(LogFilter, MalformedDirectivesAreSkippedAndTheRestApplies) {
    std::vector<std::string> malformed;
    const auto f =
        LogFilter::parse("inof, =debug,a=,b=loud,c d=info,e=f=warn,x=debug,error", malformed);
    // Rejected directives are listed in input order with the outer blanks removed, so " =debug" is
    // reported as "=debug".
    EXPECT_EQ(malformed,
              (std::vector<std::string>{"inof", "=debug", "a=", "b=loud", "c d=info", "e=f=warn"}));
    EXPECT_EQ(f.default_level(), LogLevel::Error);
    EXPECT_EQ(threshold(f, "x"), LogLevel::Debug);
    EXPECT_EQ(threshold(f, "a"), LogLevel::Error);
    EXPECT_EQ(threshold(f, "b"), LogLevel::Error);
}

TEST(LogFilter, MalformedDirectivesAreReportedOnStderrOncePerParse) {
    testing::internal::CaptureStderr();
    // Without a list to fill, parse reports malformed directives on stderr itself, so the capture
    // has to be running before the call.
    const auto f = LogFilter::parse("bogus,warn,x=?");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.default_level(), LogLevel::Warn);
    std::istringstream lines(err);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    ASSERT_EQ(got.size(), 2u) << err;
    EXPECT_NE(got[0].find("\"bogus\""), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("\"x=?\""), std::string::npos) << got[1];

    testing::internal::CaptureStderr();
    (void)LogFilter::parse("info,,gs=debug,");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LogFilter, NoMessageIsEverLoggedAtTheOffLevel) {
    std::vector<std::string> malformed;
    const auto f = LogFilter::parse("debug", malformed);
    // Off is only a threshold; even a filter at debug refuses a message that carries it.
    EXPECT_FALSE(f.enabled(LogLevel::Off, "x"));
}

// The maximum spans the default and the target directives, so a level louder than it is disabled
// for each target. A quieter directive such as a=off does not lower it.
TEST(LogFilter, MaxLevelIsTheLoudestOfDefaultAndDirectives) {
    std::vector<std::string> malformed;
    EXPECT_EQ(LogFilter::parse("", malformed).max_level(), LogLevel::Info);
    EXPECT_EQ(LogFilter::parse("off", malformed).max_level(), LogLevel::Off);
    EXPECT_EQ(LogFilter::parse("error,a=debug", malformed).max_level(), LogLevel::Debug);
    EXPECT_EQ(LogFilter::parse("debug,a=off", malformed).max_level(), LogLevel::Debug);
}

TEST(LogLevelName, NamesEachLevel) {
    EXPECT_EQ(whorl::level_name(LogLevel::Error), "ERROR");
    EXPECT_EQ(whorl::level_name(LogLevel::Warn), "WARN");
    EXPECT_EQ(whorl::level_name(LogLevel::Info), "INFO");
    EXPECT_EQ(whorl::level_name(LogLevel::Debug), "DEBUG");
}

// Counts how often it is formatted.
struct Counted {
    // A pointer, so that copies share one counter and the const format() can still advance it.
    std::atomic<int>* count;
};

}  // namespace

// This specialization cannot be declared inside the unnamed namespace, so that namespace is closed
// above and reopened below.
template <>
struct fmt::formatter<Counted> {
    // Consumes nothing, so only a plain {} is accepted for this type.
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    template <class Ctx>
    auto format(const Counted& c, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "{}", ++*c.count);
    }
};

namespace {

// Splits a default-sink line "2025-01-02T03:04:05.123456Z  INFO rest" into its
// level field (five characters) and the rest; nullopt if the time is malformed.
struct SinkLine {
    std::string level;
    std::string rest;
};
std::optional<SinkLine> split_sink_line(const std::string& s) {
    constexpr std::string_view kTime = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
    // The time with its blank takes 28 characters, the level 5 and the blank after it 1. Requiring
    // 34 keeps index 33 and the substr from 34 in range, even if the rest is empty.
    if (s.size() < kTime.size() + 6) return std::nullopt;
    for (std::size_t i = 0; i < kTime.size(); ++i) {
        const bool ok = kTime[i] == 'd' ? (s[i] >= '0' && s[i] <= '9') : s[i] == kTime[i];
        if (!ok) return std::nullopt;
    }
    if (s[kTime.size() + 5] != ' ') return std::nullopt;
    return SinkLine{s.substr(kTime.size(), 5), s.substr(kTime.size() + 6)};
}

struct Line {
    LogLevel level;
    std::string target;
    std::string message;
    friend bool operator==(const Line&, const Line&) = default;
};

// Routes log lines into a vector, and puts the default filter and sink back
// afterwards so that tests do not leak into each other.
class LogCapture : public testing::Test {
protected:
    void SetUp() override {
        // The sink holds this, so TearDown must remove it before the fixture is destroyed. It may
        // be called from several threads at once, hence the lock, and it copies the views because
        // the recorded lines outlive the call.
        whorl::set_log_sink([this](LogLevel l, std::string_view t, std::string_view m) {
            std::lock_guard lock(mutex_);
            lines_.push_back({l, std::string(t), std::string(m)});
        });
    }
    void TearDown() override {
        whorl::set_log_sink({});
        whorl::set_log_filter(LogFilter{});
    }
    static void filter(std::string_view directives) {
        std::vector<std::string> malformed;
        whorl::set_log_filter(LogFilter::parse(directives, malformed));
        // A failed ASSERT returns from this helper only; the test is marked failed but goes on,
        // with the new filter already installed.
        ASSERT_TRUE(malformed.empty());
    }
    std::vector<Line> lines() {
        // Returns a copy made under the lock, so the caller can inspect it while other threads go
        // on logging.
        std::lock_guard lock(mutex_);
        return lines_;
    }

    std::mutex mutex_;
    std::vector<Line> lines_;
};

TEST_F(LogCapture, LoggerFormatsAndSendsWhatTheFilterLetsThrough) {
    filter("info,gs_sim=debug,gltf=error");
    constexpr whorl::Logger sim{"gs_sim::ai"};
    constexpr whorl::Logger gltf{"gltf"};
    constexpr whorl::Logger game{"gs_game"};

    sim.debug("node {} ticked {:.2f}", 3, 0.25);
    gltf.warn("ignored");
    gltf.error("bad accessor {}", "POSITION");
    game.debug("ignored");
    game.info("loaded {} rows", 12);
    // log_write takes finished text, so the braces stay as they are; the filter still applies, as
    // the next call shows.
    whorl::log_write(LogLevel::Warn, "gs_game", "plain text, {} not a format");
    whorl::log_write(LogLevel::Info, "gltf", "ignored");

    EXPECT_EQ(lines(), (std::vector<Line>{
                           {LogLevel::Debug, "gs_sim::ai", "node 3 ticked 0.25"},
                           {LogLevel::Error, "gltf", "bad accessor POSITION"},
                           {LogLevel::Info, "gs_game", "loaded 12 rows"},
                           {LogLevel::Warn, "gs_game", "plain text, {} not a format"},
                       }));
}

TEST_F(LogCapture, DisabledLevelsAreNotFormatted) {
    filter("warn,loud=debug");
    std::atomic<int> count{0};
    constexpr whorl::Logger quiet{"quiet"};
    constexpr whorl::Logger loud{"loud::x"};

    quiet.debug("{}", Counted{&count});
    quiet.info("{}", Counted{&count});
    EXPECT_EQ(count, 0);
    // Debug is enabled somewhere, so this one takes the slow path and is still rejected.
    quiet.debug("{}", Counted{&count});
    EXPECT_EQ(count, 0);

    loud.debug("{}", Counted{&count});
    quiet.warn("{}", Counted{&count});
    // One formatting for loud.debug and one for quiet.warn: a message that passes is formatted
    // just once.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lines().size(), 2u);
}

TEST_F(LogCapture, LogEnabledFollowsTheCurrentFilter) {
    // No filter is set yet, so this relies on the default Info that earlier tests have to restore.
    EXPECT_TRUE(whorl::log_enabled(LogLevel::Info, "x"));
    EXPECT_FALSE(whorl::log_enabled(LogLevel::Debug, "x"));
    filter("off");
    EXPECT_FALSE(whorl::log_enabled(LogLevel::Error, "x"));
    filter("error,x::y=debug");
    EXPECT_TRUE(whorl::log_enabled(LogLevel::Debug, "x::y::z"));
    EXPECT_FALSE(whorl::log_enabled(LogLevel::Warn, "x"));
    EXPECT_FALSE(whorl::log_enabled(LogLevel::Off, "x::y"));
    constexpr whorl::Logger xy{"x::y"};
    EXPECT_TRUE(xy.enabled(LogLevel::Debug));
}

TEST_F(LogCapture, FilterCanChangeWhileOtherThreadsLog) {
    constexpr whorl::Logger log{"busy"};
    constexpr int kWriters = 4;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) log.info("x {}", i);
            ++done;
        });
    }
    // Switches the filter for as long as a writer is still running, so that changes overlap with
    // logging. How many lines get through depends on timing and is not checked.
    for (int i = 0; done.load() < kWriters; ++i) filter(i % 2 == 0 ? "off" : "busy=info");
    for (auto& w : writers) w.join();
    filter("off");
    // The writers are joined, so the count can no longer move, and the filter set on this thread
    // must hold for its next message.
    const auto before = lines().size();
    log.error("after");
    EXPECT_EQ(lines().size(), before);
}

TEST(LogDefaultSink, WritesTimeLevelTargetAndMessageOnOneLine) {
    whorl::set_log_filter(LogFilter::parse("debug"));
    testing::internal::CaptureStderr();
    constexpr whorl::Logger log{"gs_game::devtools"};
    log.error("e {}", 1);
    log.warn("w");
    log.info("i");
    log.debug("d");
    const std::string err = testing::internal::GetCapturedStderr();
    // Restored before the assertions, since a failed ASSERT_TRUE leaves the test early.
    whorl::set_log_filter(LogFilter{});

    std::istringstream in(err);
    std::vector<std::string> levels, rests;
    for (std::string s; std::getline(in, s);) {
        const auto line = split_sink_line(s);
        ASSERT_TRUE(line) << s;
        levels.push_back(line->level);
        rests.push_back(line->rest);
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"ERROR", " WARN", " INFO", "DEBUG"}));
    EXPECT_EQ(rests, (std::vector<std::string>{"gs_game::devtools: e 1", "gs_game::devtools: w",
                                               "gs_game::devtools: i", "gs_game::devtools: d"}));
}

TEST(LogDefaultSink, LinesFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string filler(300, 'x');
    testing::internal::CaptureStderr();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied because the loop changes it while threads run; the other captures are
            // references that stay valid until the joins.
            threads.emplace_back([&, t] {
                constexpr whorl::Logger log{"t"};
                for (int i = 0; i < kLines; ++i) log.info("{} {} {}", t, i, filler);
            });
        }
        for (auto& th : threads) th.join();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    // The number each thread's next line must carry. Together with the total checked at the end,
    // this shows that no line is lost, doubled or out of order.
    std::vector<int> next(kThreads, 0);
    std::istringstream in(err);
    int count = 0;
    for (std::string s; std::getline(in, s); ++count) {
        const auto line = split_sink_line(s);
        ASSERT_TRUE(line && line->level == " INFO") << s.substr(0, 120);
        std::istringstream fields(line->rest);
        std::string target, tail;
        int t = -1, i = -1;
        fields >> target >> t >> i >> tail;
        ASSERT_EQ(target, "t:") << s.substr(0, 120);
        ASSERT_TRUE(t >= 0 && t < kThreads) << s.substr(0, 120);
        ASSERT_EQ(tail, filler) << s.substr(0, 120);
        ASSERT_TRUE(fields.eof()) << s.substr(0, 120);
        ASSERT_EQ(i, next[static_cast<std::size_t>(t)]++) << "lines of one thread keep their order";
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
