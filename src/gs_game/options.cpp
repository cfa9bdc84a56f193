/*
 * Turns the command-line arguments into one DevToolsPlugin record. parse_options walks them left
 * to right and looks each one up first among the switches, then among the options that take a
 * value; the handler it finds writes straight into the record. The handlers lean on small text
 * parsers that return either a value or an error message, and the first error ends the parse
 * without a record. Both tables are built on first use and not changed afterwards, and handlers
 * keep nothing between calls, so a repeated option overwrites its earlier value.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <type_traits>

#include "gs_game/devtools.hpp"
#include "gs_client/world/dungeon_view.hpp"

namespace gs_game {

namespace {

using Error = std::string;
// The message constants below are plain C strings; returning std::unexpected of one converts it
// into the std::string held here.
template <class T>
using Parsed = std::expected<T, Error>;

// The message of an unknown argument; also the program's usage text.
constexpr const char* kUnknownArgument =
    "unknown argument `{}` (expected --screenshot <png> [--frames <n>], "
    "--bench <seconds> [--bench-warmup <s>], [--visible], [--auto-attack], [--auto-heavy], "
    "[--auto-flask <1-5>], [--auto-skill], [--auto-walk], [--auto-sprint], [--pause-at <frames>], "
    "[--settings <json>], [--settings-open], [--resolution <WxH>], [--quality <low|medium|high>], "
    "[--auto-fight], [--auto-passive], [--auto-fight-for <s>], [--auto-loot], [--dungeon <seed>], "
    "[--topdown <floor>], [--auto-run <prefix>], [--peaceful], [--no-occlusion], "
    "[--play-map <castle|crypt>], [--profile <json>], [--test-room], [--arena], [--title], "
    "[--class-at <frame>:<class>], [--observe <m>], [--run-seconds <n>], [--escape-delay <s>], "
    "[--start-floor <n>], [--trace-camera <csv>], [--test-monster <curve row>], "
    "[--loadout <Q>,<E>], [--auto-shoot], [--class <name>], [--test-features], "
    "[--model <path> [--clip <n>] [--yaw <deg>]], [--weapon <item id>], [--wield <item id>], "
    "[--map <01|02> [--map-top] [--map-start <n>] [--map-walk]], [--look <deg>], "
    "[--raw-materials], "
    "[--effect <key>], [--auto-release <s>], [--auto-cast [--auto-cast-at <frame>]], "
    "[--auto-skill-at <frame>], [--auto-recharge], "
    "[--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]], [--fp-pose <clip>[:<0..1>]], "
    "[--offhand <item id>])";

// The number messages name neither the option nor the text that failed. Handlers pass them on
// unchanged, except --vfx-shots, which answers every mistake with its own usage line.
constexpr const char* kIntEmpty = "cannot parse integer from empty string";
constexpr const char* kIntInvalid = "invalid digit found in string";
constexpr const char* kIntTooLarge = "number too large to fit in target type";
constexpr const char* kIntTooSmall = "number too small to fit in target type";
constexpr const char* kFloatEmpty = "cannot parse float from empty string";
constexpr const char* kFloatInvalid = "invalid float literal";

// Decimal integers: an optional "+" (or "-" for signed types) and digits.
template <class T>
Parsed<T> parse_int(std::string_view s) {
    // Also guards the s.front() calls below, which need at least one character.
    if (s.empty()) return std::unexpected(kIntEmpty);
    bool negative = false;
    // For unsigned types a "-" is not taken as a sign; it stays in the text and fails in the loop
    // as an invalid digit. Only one sign is removed, so "+-5" fails the same way, and a sign with
    // nothing after it is invalid rather than empty.
    if (s.front() == '+' || (std::is_signed_v<T> && s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        if (s.empty()) return std::unexpected(kIntInvalid);
    }
    // Negative numbers are built downwards from zero instead of being negated at the end. That is
    // what lets a 32-bit parse reach -2147483648, whose positive counterpart does not fit.
    T value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::unexpected(kIntInvalid);
        auto digit = static_cast<T>(c - '0');
        // Both steps need their own check. For 32 unsigned bits, "4294967296" passes the
        // multiplication (429496729 * 10 = 4294967290) and overflows only when the 6 is added. An
        // overflow returns at once, so a bad character further along is not reported.
        if (__builtin_mul_overflow(value, T{10}, &value)) {
            return std::unexpected(negative ? kIntTooSmall : kIntTooLarge);
        }
        bool overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                                 : __builtin_add_overflow(value, digit, &value);
        if (overflow) return std::unexpected(negative ? kIntTooSmall : kIntTooLarge);
    }
    return value;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The decimal floating-point form: optional sign, then "inf", "infinity" or
// "nan" in any letter case, or digits with an optional fraction (at least one
// digit on either side of the point) and an optional exponent.
bool is_float_literal(std::string_view s) {
    // Decides the accepted syntax before std::from_chars sees the text, so the set of valid
    // spellings is fixed here. At most one sign is dropped, and surrounding blanks are not
    // allowed.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity") || ascii_iequals(s, "nan"))
        return true;
    std::size_t i = 0;
    // Moves the shared position i past a run of digits and returns the run's length, which may be
    // zero.
    auto digits = [&] {
        std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digits();
    }
    // One digit on either side is enough: "5." and ".5" pass, while "." and "e5" stop here.
    if (whole + fraction == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent mark commits to an exponent, so "1e" and "1e+" are rejected.
        if (digits() == 0) return false;
    }
    // Leftover characters make the text invalid: "1.5x" stops at position 3 of 4.
    return i == s.size();
}

template <class T>
Parsed<T> parse_float(std::string_view s) {
    if (s.empty()) return std::unexpected(kFloatEmpty);
    if (!is_float_literal(s)) return std::unexpected(kFloatInvalid);
    // std::from_chars does not accept a leading "+", so the sign is cut off here and applied to
    // the result at the end.
    bool negative = s.front() == '-';
    std::string_view body = (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
    T value{};
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    (void)ptr;
    // std::from_chars gives the same error for too large and too small and leaves value untouched.
    // The wider parse tells them apart by size: read as a float, "1e60" is at least 1 and becomes
    // infinity, while "1e-60" is below 1 and becomes zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero.
        long double wide = std::strtold(std::string(body).c_str(), nullptr);
        value = std::fabs(wide) >= 1.0L ? std::numeric_limits<T>::infinity() : T{0};
    } else if (ec != std::errc{}) {
        return std::unexpected(kFloatInvalid);
    }
    // Negating last covers the special results too: "-inf" gives negative infinity and "-0" gives
    // negative zero.
    return negative ? -value : value;
}

// A duration in seconds: a float that must be finite.
template <class T>
Parsed<T> parse_seconds(std::string_view option, std::string_view s) {
    auto v = parse_float<T>(s);
    // parse_float accepts "inf" and "nan" and turns overflow into infinity, so "1e60" read as a
    // float is refused here as well. Syntax errors skip this branch and keep their own message.
    if (v && !std::isfinite(*v)) {
        return std::unexpected(
            fmt::format("{} expects a finite number of seconds, got `{}`", option, s));
    }
    return v;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // Works on ASCII letters only, without the locale; other bytes, such as those of UTF-8 text,
    // pass through unchanged.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view s) {
    // Returns a view into the caller's text, so it lives no longer than that text. Input made only
    // of blanks ends up empty.
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits at the first `sep`; the second part is absent without one.
std::pair<std::string_view, std::optional<std::string_view>> split_first(std::string_view s,
                                                                         char sep) {
    auto at = s.find(sep);
    // An absent second part differs from an empty one: "a" yields no second part, "a:" yields an
    // empty one. Callers use this to tell a missing separator from a missing value. Both parts are
    // views into s.
    if (at == std::string_view::npos) return {s, std::nullopt};
    return {s.substr(0, at), s.substr(at + 1)};
}

std::vector<std::string_view> split_all(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        // Empty pieces are kept, so "1,,2" gives three pieces and empty input gives one empty
        // piece. The result is never an empty list, and a number parser run on each piece rejects
        // the gaps.
        auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// The display names of the skills that can be named on the command line, by value.
constexpr std::array<const char*, 29> kSkillNames = {
    "Whirlwind",
    "Charge",
    "War Cry",
    "Inspire",
    "Rend",
    "Psychic Flying Swords",
    "Blade Waltz",
    "Petrifying Poison",
    "Fade into the Void",
    "Flying Blades",
    "Swift Concealment",
    "Shadow Veil",
    "Pyroblast",
    "Flame Shock",
    "Blizzard",
    "Ice Barrier",
    "Frost Torment",
    "Ice Armor",
    "Oracle",
    "Divine Protection",
    "Heal",
    "Guardian",
    "Wraith Ring",
    "Soul Chain",
    "Soul Storm",
    "Wild Awakening",
    "Force of Nature",
    "Shadow Pounce",
    "Rejuvenation",
};

// The playable classes by value, in the order names are tried.
constexpr std::array<std::pair<const char*, CareerTypeValue>, 8> kClassNames = {{
    {"Swordmaster", 1},
    {"Fighter", 2},
    {"Rogue", 3},
    {"Priest", 4},
    {"Wizard", 5},
    {"Deathknight", 6},
    {"Lich", 7},
    {"DruidPanther", 8},
}};

std::string without(std::string_view s, std::string_view drop) {
    std::string out;
    // Treats drop as a set of single characters, not as a substring to remove.
    for (char c : s) {
        if (drop.find(c) == std::string_view::npos) out += c;
    }
    return out;
}

Parsed<VfxShotsOption> parse_vfx_shots(std::string_view v) {
    const Error bad = "--vfx-shots <name>:<skip>:<s1,s2,...>[:<monster attack>]";
    // Peels off one field at a time. For "slash:10:0.2,0.5:claw" the name is slash, skip is 10,
    // the times are 0.2 and 0.5, and the attack is claw. Name and skip must not be empty, and both
    // of their colons are required.
    auto [name, rest1] = split_first(v, ':');
    if (name.empty() || !rest1) return std::unexpected(bad);
    auto [skip_text, rest2] = split_first(*rest1, ':');
    if (skip_text.empty() || !rest2) return std::unexpected(bad);
    auto skip = parse_int<std::uint32_t>(skip_text);
    if (!skip) return std::unexpected(bad);
    // Everything after the third colon belongs to the attack, further colons included.
    auto [list, attack] = split_first(*rest2, ':');
    VfxShotsOption out;
    out.name = std::string(name);
    out.skip = *skip;
    for (auto piece : split_all(list, ',')) {
        // Blanks around a time are trimmed, so a quoted "0.2, 0.5" works. An empty list still
        // yields one empty piece, which fails to parse, so times holds at least one entry on
        // success.
        auto t = parse_float<float>(trim(piece));
        // The times are seconds into the effect: they must be finite.
        if (!t || !std::isfinite(*t)) return std::unexpected(bad);
        out.times.push_back(*t);
    }
    // A trailing colon with nothing after it counts as no attack given.
    if (attack && !attack->empty()) out.monster_attack = std::string(*attack);
    return out;
}

using Record = DevToolsPlugin;
// Stores a value into the record, or says what is wrong with it.
using ValueHandler = std::function<std::optional<Error>(Record&, std::string_view)>;

// For fields that stay empty until their option appears. T is deduced from both arguments, so a
// parser whose type differs from the field's does not compile instead of converting silently.
template <class T>
std::optional<Error> store(Parsed<T> parsed, std::optional<T>& field) {
    if (!parsed) return parsed.error();
    field = std::move(*parsed);
    return std::nullopt;
}
// For fields that are not optional: their default stands until the option is given, so the record
// alone cannot show whether it was.
template <class T>
std::optional<Error> store_plain(Parsed<T> parsed, T& field) {
    if (!parsed) return parsed.error();
    field = std::move(*parsed);
    return std::nullopt;
}

// Options with a value, by name.
const std::map<std::string_view, ValueHandler>& value_options() {
    // Built once, on the first call. The keys are views, so they must point at string literals or
    // other text that outlives the table.
    static const std::map<std::string_view, ValueHandler> table = [] {
        std::map<std::string_view, ValueHandler> t;
        // This helper and the ones after it take a pointer to a record field and return a handler
        // that fills that field. The pointer is captured by value, as the handler outlives the
        // helper call.
        auto u32 = [](std::optional<std::uint32_t> Record::*f) {
            return [f](Record& r, std::string_view v) {
                return store(parse_int<std::uint32_t>(v), r.*f);
            };
        };
        // Accepts any text, even empty. It is copied into the record, which therefore does not
        // depend on the argument list staying alive.
        auto text = [](std::optional<std::string> Record::*f) {
            return [f](Record& r, std::string_view v) -> std::optional<Error> {
                r.*f = std::string(v);
                return std::nullopt;
            };
        };
        auto path = [](std::optional<fs::path> Record::*f) {
            return [f](Record& r, std::string_view v) -> std::optional<Error> {
                r.*f = fs::path(v);
                return std::nullopt;
            };
        };
        // The option's name is passed in only for the error message. It is captured as a view, so
        // pass a literal.
        auto seconds32 = [](std::string_view name, std::optional<float> Record::*f) {
            return [name, f](Record& r, std::string_view v) {
                return store(parse_seconds<float>(name, v), r.*f);
            };
        };
        // Unlike seconds32, this does not ask for a finite number.
        auto f32 = [](std::optional<float> Record::*f) {
            return
                [f](Record& r, std::string_view v) { return store(parse_float<float>(v), r.*f); };
        };
        auto i32 = [](std::optional<std::int32_t> Record::*f) {
            return [f](Record& r, std::string_view v) {
                return store(parse_int<std::int32_t>(v), r.*f);
            };
        };

        t["--screenshot"] = path(&Record::screenshot);
        t["--frames"] = [](Record& r, std::string_view v) {
            return store_plain(parse_int<std::uint32_t>(v), r.frames);
        };
        t["--bench"] = [](Record& r, std::string_view v) {
            return store(parse_seconds<double>("--bench", v), r.bench);
        };
        t["--bench-warmup"] = [](Record& r, std::string_view v) {
            return store(parse_seconds<double>("--bench-warmup", v), r.bench_warmup);
        };
        t["--auto-flask"] = [](Record& r, std::string_view v) {
            return store(parse_int<std::uint64_t>(v), r.auto_flask);
        };
        t["--pause-at"] = u32(&Record::pause_at);
        t["--settings"] = text(&Record::settings);
        t["--resolution"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // "1920x1080" becomes {1920, 1080}. Only a lowercase x separates, and a second one
            // fails as an invalid digit in the height. Whether the size is an allowed one is not
            // decided here: starting_resolution passes over a size missing from the allowed list.
            auto [w, h] = split_first(v, 'x');
            if (!h) return fmt::format("--resolution expects WxH, got `{}`", v);
            auto wv = parse_int<std::uint32_t>(w);
            if (!wv) return wv.error();
            auto hv = parse_int<std::uint32_t>(*h);
            if (!hv) return hv.error();
            r.resolution = std::pair{*wv, *hv};
            return std::nullopt;
        };
        t["--quality"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // Any letter case is accepted, and the error message shows the lowercased text.
            std::string q = ascii_lower(v);
            if (q == "low")
                r.quality = 0;
            else if (q == "medium")
                r.quality = 1;
            else if (q == "high")
                r.quality = 2;
            else
                return fmt::format("--quality expects low, medium or high, got `{}`", q);
            return std::nullopt;
        };
        t["--auto-fight-for"] = seconds32("--auto-fight-for", &Record::auto_fight_for);
        t["--dungeon"] = [](Record& r, std::string_view v) {
            return store(parse_int<std::uint64_t>(v), r.dungeon);
        };
        t["--topdown"] = u32(&Record::topdown);
        t["--auto-run"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // The prefix becomes part of every screenshot's file name, which
            // must stay inside the shots folder.
            if (!is_safe_shot_name(v)) {
                return fmt::format(
                    "--auto-run expects a plain name without `/`, `\\` or `..`, got `{}`", v);
            }
            r.auto_run = std::string(v);
            return std::nullopt;
        };
        t["--play-map"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // The name must match exactly, letter case included, unlike --quality.
            if (v != "castle" && v != "crypt")
                return fmt::format("unknown map `{}` (castle, crypt)", v);
            r.play_map = std::string(v);
            return std::nullopt;
        };
        t["--profile"] = path(&Record::profile);
        t["--class-at"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // "120:rogue" stores frame 120 with class value 3. A missing colon gives the usage
            // line, while "120:" has an empty name and is reported as an unknown class. The frame
            // is checked before the class.
            auto [frame_text, name] = split_first(v, ':');
            if (!name) return Error("--class-at <frame>:<class>");
            auto frame = parse_int<std::uint32_t>(frame_text);
            if (!frame) return frame.error();
            auto career = match_class_name(*name);
            if (!career) return fmt::format("unknown class `{}`", *name);
            r.class_at = std::pair{*frame, *career};
            return std::nullopt;
        };
        t["--observe"] = f32(&Record::observe);
        t["--run-seconds"] = u32(&Record::run_seconds);
        t["--escape-delay"] = seconds32("--escape-delay", &Record::escape_delay);
        t["--start-floor"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            auto n = parse_int<std::uint32_t>(v);
            if (!n) return n.error();
            // The user counts floors from 1 and the record from 0, so 3 is stored as 2. Zero is
            // kept at 0, because subtracting from an unsigned zero would wrap to a huge index.
            r.start_floor_index = *n > 0 ? *n - 1 : 0;
            return std::nullopt;
        };
        t["--trace-camera"] = path(&Record::trace_camera);
        t["--test-monster"] = text(&Record::test_monster);
        t["--loadout"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // "Ice Barrier,charge" stores the values 15 and 1, the positions of those names in
            // kSkillNames. Both names must match before the field is written.
            auto [q, e] = split_first(v, ',');
            if (!e) return Error("--loadout needs <Q>,<E>");
            auto qs = match_skill_name(q);
            if (!qs) return qs.error();
            auto es = match_skill_name(*e);
            if (!es) return es.error();
            r.loadout = std::pair{*qs, *es};
            return std::nullopt;
        };
        // Stored as typed; the name is not checked against the class list at this point, as it is
        // for --class-at.
        t["--class"] = text(&Record::class_name);
        t["--model"] = text(&Record::model);
        t["--clip"] = [](Record& r, std::string_view v) {
            return store_plain(parse_int<std::uint64_t>(v), r.clip);
        };
        t["--yaw"] = [](Record& r, std::string_view v) {
            return store_plain(parse_float<float>(v), r.yaw);
        };
        t["--weapon"] = i32(&Record::weapon);
        t["--wield"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // The part after the comma is optional: "12,7" stores both numbers, "12" leaves the
            // second empty. A trailing comma is an error, since the empty part is still parsed.
            auto [a, b] = split_first(v, ',');
            auto first = parse_int<std::int32_t>(a);
            if (!first) return first.error();
            std::optional<std::int32_t> second;
            if (b) {
                auto s = parse_int<std::int32_t>(*b);
                if (!s) return s.error();
                second = *s;
            }
            r.wield = std::pair{*first, second};
            return std::nullopt;
        };
        t["--map"] = text(&Record::map);
        t["--map-start"] = [](Record& r, std::string_view v) {
            return store_plain(parse_int<std::uint64_t>(v), r.map_start);
        };
        t["--look"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            // Same shape as --wield, with floats: "30,-10" fills both values and "30" only the
            // first.
            auto [a, b] = split_first(v, ',');
            auto first = parse_float<float>(a);
            if (!first) return first.error();
            std::optional<float> second;
            if (b) {
                auto s = parse_float<float>(*b);
                if (!s) return s.error();
                second = *s;
            }
            r.look = std::pair{*first, second};
            return std::nullopt;
        };
        t["--effect"] = text(&Record::effect);
        t["--auto-release"] = seconds32("--auto-release", &Record::auto_release);
        t["--auto-cast-at"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            auto n = parse_int<std::uint32_t>(v);
            if (!n) return n.error();
            r.auto_cast_at = *n;
            // Giving a frame also turns casting on, so --auto-cast need not be passed as well.
            r.auto_cast = true;
            return std::nullopt;
        };
        // Sets only the number; unlike --auto-cast-at, it does not switch on the matching flag.
        t["--auto-skill-at"] = [](Record& r, std::string_view v) {
            return store_plain(parse_int<std::uint32_t>(v), r.auto_skill_at);
        };
        t["--vfx-shots"] = [](Record& r, std::string_view v) {
            return store(parse_vfx_shots(v), r.vfx_shots);
        };
        t["--fp-pose"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            auto [clip, point] = split_first(v, ':');
            // Stays empty without a colon, which keeps "no point given" distinct from an explicit
            // 0.
            std::optional<float> at;
            if (point) {
                auto p = parse_float<float>(*point);
                if (!p) return p.error();
                at = *p;
            }
            r.fp_pose = std::pair{std::string(clip), at};
            return std::nullopt;
        };
        t["--offhand"] = i32(&Record::offhand);
        t["--shot-every"] = seconds32("--shot-every", &Record::shot_every);
        t["--auto-torch"] = u32(&Record::auto_torch);
        t["--auto-drink"] = u32(&Record::auto_drink);
        t["--test-door"] = text(&Record::test_door);
        t["--test-prop"] = text(&Record::test_prop);
        t["--start-at"] = [](Record& r, std::string_view v) -> std::optional<Error> {
            std::vector<float> n;
            // Pieces are parsed before they are counted, so "1,x" reports the bad number rather
            // than the usage line. Blanks around a number are not trimmed here.
            for (auto piece : split_all(v, ',')) {
                auto f = parse_float<float>(piece);
                if (!f) return f.error();
                n.push_back(*f);
            }
            if (n.size() < 3) return Error("--start-at x,y,z[,yaw]");
            // "1,2,3" gets a yaw of 0 and "1,2,3,90" a yaw of 90. Pieces after the fourth must
            // still be numbers but are not used.
            r.start_at = gs_client::StartPose{n[0], n[1], n[2], n.size() > 3 ? n[3] : 0.0f};
            return std::nullopt;
        };
        t["--switch-at"] = u32(&Record::switch_at);
        t["--attack-at"] = u32(&Record::attack_at);
        t["--trigger-at"] = u32(&Record::trigger_at);
        t["--interact-at"] = u32(&Record::interact_at);
        t["--summon-dragon-at"] = u32(&Record::summon_dragon_at);
        return t;
    }();
    return table;
}

// Switches, by name; `--title` is accepted and changes nothing.
const std::map<std::string_view, std::function<void(Record&)>>& switch_options() {
    static const std::map<std::string_view, std::function<void(Record&)>> table = [] {
        std::map<std::string_view, std::function<void(Record&)>> t;
        // Flags are only ever set to true, so repeating a switch or changing the order of switches
        // makes no difference.
        auto flag = [](bool Record::*f) { return [f](Record& r) { r.*f = true; }; };
        t["--visible"] = flag(&Record::visible);
        t["--auto-attack"] = flag(&Record::auto_attack);
        t["--auto-heavy"] = flag(&Record::auto_heavy);
        t["--auto-skill"] = flag(&Record::auto_skill);
        t["--auto-skill-e"] = flag(&Record::auto_skill_e);
        t["--auto-walk"] = flag(&Record::auto_walk);
        // Sprinting implies walking, so this one switch sets both flags.
        t["--auto-sprint"] = [](Record& r) { r.auto_sprint = r.auto_walk = true; };
        t["--settings-open"] = flag(&Record::settings_open);
        t["--auto-fight"] = flag(&Record::auto_fight);
        t["--auto-passive"] = flag(&Record::auto_passive);
        t["--auto-loot"] = flag(&Record::auto_loot);
        t["--peaceful"] = flag(&Record::peaceful);
        t["--no-occlusion"] = flag(&Record::no_occlusion);
        t["--test-room"] = flag(&Record::test_room);
        t["--arena"] = flag(&Record::arena);
        // The empty handler has to stay: without an entry, parse_options would refuse the name as
        // an unknown argument.
        t["--title"] = [](Record&) {};
        t["--auto-shoot"] = flag(&Record::auto_shoot);
        t["--test-features"] = flag(&Record::test_features);
        t["--map-top"] = flag(&Record::map_top);
        t["--map-walk"] = flag(&Record::map_walk);
        t["--raw-materials"] = flag(&Record::raw_materials);
        t["--auto-cast"] = flag(&Record::auto_cast);
        t["--auto-recharge"] = flag(&Record::auto_recharge);
        t["--press-arena"] = flag(&Record::press_arena);
        return t;
    }();
    return table;
}

}  // namespace

std::expected<SkillKindValue, std::string> match_skill_name(std::string_view text) {
    // Blanks around the name and spaces inside it are dropped and case is ignored, so "War Cry"
    // and " warcry" both give 2. Hyphens and underscores are kept and prevent a match.
    std::string key = ascii_lower(without(trim(text), " "));
    for (std::size_t i = 0; i < kSkillNames.size(); ++i) {
        // The position in kSkillNames is the returned value, so inserting or reordering names
        // there changes what every shifted name means.
        if (key == ascii_lower(without(kSkillNames[i], " "))) return static_cast<SkillKindValue>(i);
    }
    return std::unexpected(fmt::format("unknown skill `{}`", text));
}

std::optional<CareerTypeValue> match_class_name(std::string_view text) {
    // Spaces, hyphens and underscores are ignored anywhere: "Death-Knight" becomes "deathknight"
    // and gives 6. The table's names contain none of these, so lowercasing them is enough for the
    // comparison.
    std::string key = without(ascii_lower(text), " -_");
    // A short form for the one name in the table that is longer than what a user would type; it
    // must run after the key is normalised.
    if (key == "druid") key = "druidpanther";
    for (const auto& [name, value] : kClassNames) {
        if (key == ascii_lower(name)) return value;
    }
    return std::nullopt;
}

std::expected<DevToolsPlugin, std::string> parse_options(std::span<const std::string> args) {
    DevToolsPlugin record;
    const auto& switches = switch_options();
    const auto& values = value_options();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Switches are tried first, so a name present in both tables would act as a switch and
        // take no value.
        if (auto s = switches.find(arg); s != switches.end()) {
            s->second(record);
            continue;
        }
        auto v = values.find(arg);
        // There are no positional arguments, so a stray word ends the parse here too: in
        // "--visible yes" the "yes" is reported as unknown.
        if (v == values.end())
            return std::unexpected(fmt::format(fmt::runtime(kUnknownArgument), arg));
        if (i + 1 >= args.size()) return std::unexpected(fmt::format("{} needs a value", arg));
        // The next argument is consumed as the value whatever it looks like. That allows "--weapon
        // -1", but it also means "--settings --visible" stores "--visible" as the settings text
        // and leaves the visible flag alone.
        if (auto err = v->second(record, args[++i])) return std::unexpected(std::move(*err));
    }
    // Fields that no argument touched still hold the defaults DevToolsPlugin gives them.
    return record;
}

}  // namespace gs_game
