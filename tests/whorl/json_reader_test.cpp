#include "whorl/json_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "whorl/json_document.hpp"
#include "whorl/json_writer.hpp"

namespace {

using whorl::json::Document;
using whorl::json::Error;
using whorl::json::Key;
using whorl::json::Kind;
using whorl::json::Number;
using whorl::json::Reader;
using whorl::json::Result;

constexpr std::size_t kMax = Reader::kMaxDepth;

std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

std::string nested_objects(std::size_t levels) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += "{\"k\":";
    s += "0";
    s += std::string(levels, '}');
    return s;
}

// Skips the one top-level value and ends the document.
Result<void> skip_document(std::string_view text) {
    Reader r{text};
    if (auto ok = r.skip_value(); !ok) return ok;
    return r.finish();
}

// The message a document fails with, through the reading path (a document
// tree built with the pull API) and through the skipping path; both must agree
// on the place, and on the message but for a trailing comma, which a skip
// reports as the key or value it misses after the comma.
std::string failure(std::string_view text) {
    auto parsed = whorl::json::parse_document(text);
    auto skipped = skip_document(text);
    // A skip scans strings without decoding them: bytes that are not UTF-8
    // are only found by reading.
    if (!parsed && parsed.error().message == "invalid UTF-8 in string") {
        EXPECT_TRUE(skipped.has_value()) << skipped.error().text();
        return parsed.error().message;
    }
    if (parsed.has_value() || skipped.has_value()) {
        return fmt::format("(read {}, skip {})", parsed.has_value() ? "ok" : parsed.error().text(),
                           skipped.has_value() ? "ok" : skipped.error().text());
    }
    std::string skip_message = parsed.error().message;
    if (skip_message == "trailing comma" && parsed.error().offset < text.size())
        skip_message = text[parsed.error().offset] == '}' ? "key must be a string" : "expected value";
    EXPECT_EQ(skipped.error().message, skip_message) << text;
    EXPECT_EQ(parsed.error().offset, skipped.error().offset) << text;
    return parsed.error().message;
}

Result<Number> number_of(std::string_view text) {
    Reader r{text};
    auto n = r.read_number();
    if (!n) return n;
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    return n;
}

Result<std::string> string_of(std::string_view text) {
    Reader r{text};
    auto s = r.read_string();
    if (!s) return std::unexpected(s.error());
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    return std::string(*s);
}

// The key, "<end>" at the end of the object, or the error text.
std::string key_of(const Result<Key>& key) {
    if (!key) return key.error().text();
    return key->has_value() ? std::string(**key) : "<end>";
}

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// A text in another encoding fails in its first bytes: the error says which
// encoding it is, whether it is read or made a document, and nothing is
// added to an error further in or to a text that merely holds such bytes.
TEST(JsonReaderErrors, ATextInAnotherEncodingSaysWhichItIs) {
    const std::string bom = "the text starts with a UTF-8 byte-order mark, which JSON does not allow: ";
    const std::string utf16 = "the text is UTF-16, not UTF-8: ";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF{}", bom + "expected value at line 1 column 1"},
        {std::string("\xFF\xFE{\0}\0", 6), utf16 + "expected value at line 1 column 1"},
        {std::string("\xFE\xFF\0{\0}", 6), utf16 + "expected value at line 1 column 1"},
        {std::string("{\0}\0", 4), utf16 + "key must be a string at line 1 column 2"},
        {std::string("\0[\0]", 4), utf16 + "expected value at line 1 column 1"},
        {"{\"a\": \xEF\xBB\xBF" "1}", "expected value at line 1 column 7"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto doc = whorl::json::parse_document(c.text);
        ASSERT_FALSE(doc) << c.error;
        EXPECT_EQ(doc.error().text(), c.error);
        Reader r{c.text};
        auto skipped = r.skip_value();
        ASSERT_FALSE(skipped) << c.error;
        EXPECT_EQ(skipped.error().text(), c.error);
    }
    EXPECT_EQ(whorl::json::encoding_note("{}"), std::nullopt);
    EXPECT_EQ(whorl::json::encoding_note(""), std::nullopt);
    EXPECT_EQ(whorl::json::encoding_note(std::string(2, '\0')), std::nullopt);
    // A lone digit in UTF-16 is two bytes, one of them zero.
    EXPECT_EQ(whorl::json::parse_document(std::string("1\0", 2)).error().text(),
              utf16 + "trailing characters at line 1 column 2");
}

// ---------------------------------------------------------------------------
// Nesting

// A failed look at a member's value leaves the missing colon missing: a
// reader that tries again (an optional value, say) fails the same way.
TEST(JsonReaderErrors, AMissingColonStaysMissing) {
    Reader r{R"({"a" {}})"};
    ASSERT_TRUE(r.begin_object());
    ASSERT_TRUE(r.next_key());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto kind = r.peek();
        ASSERT_FALSE(kind) << attempt;
        EXPECT_EQ(kind.error().message, "expected `:`");
    }
    EXPECT_FALSE(r.begin_object());
}

TEST(JsonReaderDepth, ReadsTheDeepestAllowedNestingAndRefusesOneMore) {
    const std::string deepest = nested_arrays(kMax);
    Reader r{deepest};
    for (std::size_t i = 0; i < kMax; ++i) {
        auto opened = r.begin_array();
        ASSERT_TRUE(opened) << i << ": " << opened.error().text();
        if (i + 1 < kMax) {
            ASSERT_EQ(r.next_element(), true);
        }
    }
    EXPECT_EQ(r.depth(), kMax);
    for (std::size_t i = 0; i < kMax; ++i) ASSERT_EQ(r.next_element(), false);
    EXPECT_EQ(r.depth(), 0u);
    EXPECT_TRUE(r.finish());

    const std::string too_deep = nested_arrays(kMax + 1);
    Reader over{too_deep};
    for (std::size_t i = 0; i < kMax; ++i) {
        ASSERT_TRUE(over.begin_array());
        ASSERT_EQ(over.next_element(), true);
    }
    auto refused = over.begin_array();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "recursion limit exceeded");
    EXPECT_EQ(refused.error().offset, kMax);  // at the bracket that is one too many
}

TEST(JsonReaderDepth, SkippingAndDocumentsObeyTheSameLimit) {
    for (const auto& make : {nested_arrays, nested_objects}) {
        EXPECT_TRUE(skip_document(make(kMax)));
        EXPECT_TRUE(whorl::json::parse_document(make(kMax)));
        EXPECT_EQ(failure(make(kMax + 1)), "recursion limit exceeded");
    }
}

TEST(JsonReaderDepth, SkippingCountsTheLevelsAlreadyOpen) {
    constexpr std::size_t outer = 100;
    for (const std::size_t inner : {kMax - outer, kMax - outer + 1}) {
        const std::string text =
            std::string(outer, '[') + nested_arrays(inner) + std::string(outer, ']');
        Reader r{text};
        for (std::size_t i = 0; i < outer; ++i) {
            ASSERT_TRUE(r.begin_array());
            ASSERT_EQ(r.next_element(), true);
        }
        auto skipped = r.skip_value();
        EXPECT_EQ(skipped.has_value(), inner == kMax - outer) << inner;
        if (skipped) {
            EXPECT_EQ(r.depth(), outer);
        }
    }
}

TEST(JsonReaderDepth, AnUnboundedSkipTakesNoLevelButStillChecksTheValue) {
    // Mixed objects and arrays far past the budget, entered with levels
    // already open: the skip must remember each container's kind to close it.
    const std::size_t deep = 5000;
    std::string value;
    for (std::size_t i = 0; i < deep; ++i) value += i % 3 == 0 ? "{\"k\":" : "[1,";
    value += "null";
    for (std::size_t i = deep; i-- > 0;) value += i % 3 == 0 ? "}" : "]";
    const std::string text = "[[" + value + ", 7]]";
    Reader r{text};
    ASSERT_TRUE(r.begin_array());
    ASSERT_EQ(r.next_element(), true);
    ASSERT_TRUE(r.begin_array());
    ASSERT_EQ(r.next_element(), true);
    auto skipped = r.skip_value_unbounded();
    ASSERT_TRUE(skipped) << skipped.error().text();
    EXPECT_EQ(r.depth(), 2u);
    ASSERT_EQ(r.next_element(), true);
    EXPECT_EQ(r.read_u32(), 7u);

    struct Case {
        std::string text;
        std::string_view message;
    };
    const Case broken[] = {
        {std::string(300, '[') + "1,]" + std::string(299, ']'), "expected value"},
        {std::string(300, '[') + "{\"k\": 1,}" + std::string(300, ']'), "key must be a string"},
        {std::string(300, '[') + std::string(299, ']') + "}", "expected `,` or `]`"},
        {std::string(300, '[') + "tru" + std::string(300, ']'), "expected ident"},
        {std::string(300, '['), "EOF while parsing a list"},
    };
    for (const Case& c : broken) {
        Reader b{c.text};
        auto failed = b.skip_value_unbounded();
        ASSERT_FALSE(failed) << c.message;
        EXPECT_EQ(failed.error().message, c.message);
    }
}

TEST(JsonReaderDepth, AbsurdNestingFailsWithoutExhaustingTheStack) {
    const std::string text(1'000'000, '[');
    EXPECT_EQ(failure(text), "recursion limit exceeded");
}

// ---------------------------------------------------------------------------
// Document shape

TEST(JsonReaderSyntax, MalformedDocumentsFailWithTheirMessageWhetherReadOrSkipped) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value"},
        {" \n\t\r ", "EOF while parsing a value"},
        {"[1,]", "trailing comma"},
        {"[1, 2 ,\n]", "trailing comma"},
        {R"({"a":1,})", "trailing comma"},
        {R"({"a":1 , })", "trailing comma"},
        {"[,1]", "expected value"},
        {"[1 2]", "expected `,` or `]`"},
        {"[1: 2]", "expected `,` or `]`"},
        {"[1", "EOF while parsing a list"},
        {"[1,", "EOF while parsing a value"},
        {"[", "EOF while parsing a list"},
        {"{", "EOF while parsing an object"},
        {R"({"a" 1})", "expected `:`"},
        {R"({"a")", "EOF while parsing an object"},
        {R"({"a":)", "EOF while parsing a value"},
        {R"({"a":})", "expected value"},
        {R"({"a":1 "b":2})", "expected `,` or `}`"},
        {R"({"a":1)", "EOF while parsing an object"},
        {"{,}", "key must be a string"},
        {"{1:2}", "key must be a string"},
        {R"({"a":1,2:3})", "key must be a string"},
        {"{'a':1}", "key must be a string"},
        {"['a']", "expected value"},
        {"1 2", "trailing characters"},
        {"[]]", "trailing characters"},
        {"{} x", "trailing characters"},
        {"[1]/*c*/", "trailing characters"},
        {"[1, // c\n 2]", "expected value"},
        {"\xEF\xBB\xBF[]", "the text starts with a UTF-8 byte-order mark, which JSON does not allow: expected value"},
        {"tru", "EOF while parsing a value"},
        {"trux", "expected ident"},
        {"nulL", "expected ident"},
        {"[fals]", "expected ident"},
        {"NaN", "expected value"},
        {"Infinity", "expected value"},
        {"-Infinity", "invalid number"},
        {R"("abc)", "EOF while parsing a string"},
        {R"(["a\)", "EOF while parsing a string"},
        {R"(["\u12)", "EOF while parsing a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << "text: " << c.text;
}

TEST(JsonReaderSyntax, WhitespaceAroundTheValueIsAccepted) {
    for (const std::string_view text :
         {" [ ] ", "\t{\r\n}\n", "1 \n", "\"x\"\r\n", "[ 1 , { \"a\" : [ ] } ]"}) {
        EXPECT_TRUE(skip_document(text)) << text;
        EXPECT_TRUE(whorl::json::parse_document(text)) << text;
    }
}

// Members and elements on lines of their own read the same however the lines
// are indented: by spaces or tabs, with CRLF, deeper than 16 columns, or by a
// different amount on every line; a stray byte after an indentation fails at
// that byte, reading or skipping.
TEST(JsonReaderSyntax, EveryIndentationReadsAlike) {
    const std::string_view compact = R"({"a":[1,{"b":true,"c":[]}],"d":"x","e":{"f":null}})";
    const std::string four =
        "{\n    \"a\": [\n        1,\n        {\n            \"b\": true,\n            \"c\": []\n"
        "        }\n    ],\n    \"d\": \"x\",\n    \"e\": {\n        \"f\": null\n    }\n}";
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Each line indented anew: none, a few, past 16, tabs and spaces mixed.
    std::string uneven;
    std::size_t line = 0;
    for (std::size_t at = 0; at <= four.size();) {
        std::size_t next = four.find('\n', at);
        if (next == std::string::npos) next = four.size();
        std::string_view text(four.data() + at, next - at);
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        static constexpr std::string_view kIndents[] = {"", "   ", std::string_view("\t \t"),
                                                        "                     ", " "};
        uneven += kIndents[line++ % std::size(kIndents)];
        uneven += text;
        if (next != four.size()) uneven += '\n';
        at = next + 1;
    }
    const auto want = whorl::json::parse_document(compact);
    ASSERT_TRUE(want);
    for (const std::string& text :
         {four, replaced(four, "    ", "\t"), replaced(four, "\n", "\r\n"),
          replaced(four, "    ", "                  "), uneven}) {
        auto got = whorl::json::parse_document(text);
        ASSERT_TRUE(got) << got.error().text() << "\n" << text;
        EXPECT_EQ(*got, *want) << text;
        EXPECT_TRUE(skip_document(text)) << text;
    }
    EXPECT_EQ(failure("{\n  \"a\": 1,\n  \x01\"b\": 2\n}"), "key must be a string");
    EXPECT_EQ(failure("[\n    1,\n    2\n  \x01]"), "expected `,` or `]`");
    EXPECT_EQ(failure("[\n    1,\n   \x7f\x32\n]"), "expected value");  // \x32 is 2
}

// Pretty text as the writer lays it out reads as its compact form at every
// depth, also where the indentation passes 16 columns and where a level's
// lines change their indentation (what the reader guesses from the line
// before); a stray comma or byte on such a line still fails.
TEST(JsonReaderSyntax, PrettyLinesReadAlikeAtEveryDepth) {
    using whorl::json::Writer;
    const auto nested = [](Writer::Style style, int levels) {
        Writer w(style);
        for (int i = 0; i < levels; ++i) {
            w.begin_object().member("id", i).key("list").begin_array();
            w.value(i).value("s\\t").begin_object().member("k", true).end_object();
            w.begin_array().end_array().end_array();
            w.key("next");
        }
        w.begin_array().value(1.5).value(-2).end_array();
        for (int i = 0; i < levels; ++i) w.member("last", nullptr).end_object();
        return std::move(w).take();
    };
    for (int levels = 0; levels <= 12; ++levels) {
        const std::string pretty = nested(Writer::Style::Pretty, levels);
        const auto want = whorl::json::parse_document(nested(Writer::Style::Compact, levels));
        ASSERT_TRUE(want) << levels;
        auto got = whorl::json::parse_document(pretty);
        ASSERT_TRUE(got) << got.error().text() << "\n" << pretty;
        EXPECT_EQ(*got, *want) << pretty;
        EXPECT_TRUE(skip_document(pretty)) << pretty;
        // The same lines, each level's members indented one space less from
        // the second on: every guess is wrong once.
        std::string shifted;
        std::size_t line = 0;
        for (std::size_t at = 0; at <= pretty.size(); ++line) {
            std::size_t next = pretty.find('\n', at);
            if (next == std::string::npos) next = pretty.size();
            std::string_view text(pretty.data() + at, next - at);
            if (line % 3 == 2 && text.starts_with("  ")) text.remove_prefix(1);
            shifted += text;
            if (next != pretty.size()) shifted += '\n';
            at = next + 1;
        }
        auto shifted_got = whorl::json::parse_document(shifted);
        ASSERT_TRUE(shifted_got) << shifted_got.error().text() << "\n" << shifted;
        EXPECT_EQ(*shifted_got, *want) << shifted;
    }
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"{\n  \"a\": 1,\n  \"b\": 2,\n}", "trailing comma"},
        {"[\n  1,\n  2,\n]", "trailing comma"},
        {"{\n  \"a\": 1,\n  \"b\": 2,\n  ,\"c\": 3\n}", "key must be a string"},
        {"[\n  1,\n  2,\n  ,3\n]", "expected value"},
        {"{\n  \"a\": 1,\n  \"b\": 2\n  \"c\": 3\n}", "expected `,` or `}`"},
        {"[\n  1,\n  2\n  3\n]", "expected `,` or `]`"},
        {"{\n  \"a\": 1,\n  \"b\": 2\n]", "expected `,` or `}`"},
        {"[\n  1,\n  2\n}", "expected `,` or `]`"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text), c.message) << c.text;
}

// Pretty lines are taken in one look while enough text is left for it, and
// by the general path near the end: a pretty document cut anywhere fails as
// the skipping path says, with its message and position.
TEST(JsonReaderSyntax, PrettyTextCutAnywhereFailsAsSkippingSays) {
    using whorl::json::Writer;
    Writer w(Writer::Style::Pretty);
    w.begin_object().key("rows").begin_array();
    for (int i = 0; i < 3; ++i) {
        w.begin_object().member("id", 100000 + i).member("name", "Gloom \"Wyrm\"");
        w.member("weight", 12.5 * i).member("stackable", i % 2 == 0);
        w.key("tags").begin_array().value("a").value(i).end_array();
        w.key("stats").begin_object().member("attack", -i).member("crit", nullptr).end_object();
        w.end_object();
    }
    w.end_array().member("a_rather_long_key_name_past_sixteen", true).end_object();
    const std::string text = std::move(w).take();
    ASSERT_TRUE(whorl::json::parse_document(text));
    for (std::size_t size = 0; size < text.size(); ++size) {
        const auto bytes = std::make_unique<char[]>(size);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), bytes.get());
        const std::string message = failure(std::string_view(bytes.get(), size));
        EXPECT_TRUE(message.starts_with("EOF while parsing") || message == "expected ident" ||
                    message == "invalid number")
            << size << ": " << message;
    }
}

TEST(JsonReaderSyntax, FinishRejectsTrailingTextAndAnEmptyDocument) {
    Reader trailing{"[] x"};
    ASSERT_TRUE(trailing.skip_value());
    auto rejected = trailing.finish();
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().message, "trailing characters");
    EXPECT_EQ(rejected.error().offset, 3u);

    Reader empty{"  "};
    auto nothing = empty.finish();
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message, "EOF while parsing a value");
}

// A value nobody reads is scanned, not decoded: bytes that are not UTF-8 in
// its strings and keys pass, while what breaks the JSON itself (a control
// character, a bad escape, a missing quote) still fails, at every lane of
// the block scan.
TEST(JsonReaderSyntax, SkippedStringsAreScannedNotDecoded) {
    for (const char* bytes : {"\xFF", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xC3"}) {
        // Also after an escape and after a valid sequence, where the scan resumes.
        const std::string text =
            fmt::format(R"({{"a": ["{0}", {{"k{0}": "x{0}y"}}, "\n{0}", "\u00e9{0}\t{0}", "é{0}"], "b": 1}})", bytes);
        EXPECT_FALSE(whorl::json::parse_document(text)) << testing::PrintToString(bytes);
        auto skipped = skip_document(text);
        EXPECT_TRUE(skipped) << testing::PrintToString(bytes) << " " << skipped.error().text();
        Reader r{text};
        ASSERT_TRUE(r.skip_value_unbounded());
        EXPECT_TRUE(r.finish());
    }
    for (std::size_t at = 0; at < 80; ++at) {
        std::string text = "[\"" + std::string(88, 'a') + "\", 7]";
        text[2 + at] = '\xFF';
        Reader r{text};
        ASSERT_TRUE(r.begin_array());
        ASSERT_EQ(r.next_element(), true);
        ASSERT_TRUE(r.skip_value()) << at;
        ASSERT_EQ(r.next_element(), true) << at;
        EXPECT_EQ(r.read_u32(), 7u) << at;
        for (const char fault : {'\x01', '\x1F'}) {
            std::string broken = "\"" + std::string(88, '\xE9') + "\"";
            broken[1 + at] = fault;
            auto failed = skip_document(broken);
            ASSERT_FALSE(failed) << at;
            EXPECT_EQ(failed.error().message,
                      "control character (\\u0000-\\u001F) found while parsing a string");
            EXPECT_EQ(failed.error().offset, 1 + at);
        }
        std::string quoted = "\"" + std::string(88, '\x80') + "\"";
        quoted[1 + at] = '"';
        Reader q{quoted};
        ASSERT_TRUE(q.skip_value()) << at;
        EXPECT_EQ(q.offset(), 2 + at) << at;
    }
    EXPECT_EQ(skip_document("[\"\xFF\\q\"]").error().message, "invalid escape");
    EXPECT_EQ(skip_document("[\"\xFF").error().message, "EOF while parsing a string");
}

TEST(JsonReaderSyntax, SkipStopsRightAfterTheValue) {
    Reader r{R"([{"a":[1,{"b":"\u00e9"}],"c":null}, 7])"};
    ASSERT_TRUE(r.begin_array());
    ASSERT_EQ(r.next_element(), true);
    ASSERT_TRUE(r.skip_value());
    ASSERT_EQ(r.next_element(), true);
    EXPECT_EQ(r.read_u32(), 7u);
    EXPECT_EQ(r.next_element(), false);
    EXPECT_TRUE(r.finish());
}

// ---------------------------------------------------------------------------
// Numbers

// 1e-401 written as a thousand zeros after the point and a large exponent.
const std::string kTinyAfterZeros = "0." + std::string(1000, '0') + "1e600";

TEST(JsonReaderNumbers, KeepIntegerAndFloatingKindsApart) {
    struct Case {
        std::string_view text;
        Number expected;
    };
    const Case cases[] = {
        {"0", Number::of_unsigned(0)},
        {"7", Number::of_unsigned(7)},
        {"9223372036854775808", Number::of_unsigned(9223372036854775808u)},
        {"10000000000000000000", Number::of_unsigned(10000000000000000000u)},
        {"18446744073709551615", Number::of_unsigned(std::numeric_limits<std::uint64_t>::max())},
        {"-1", Number::of_signed(-1)},
        {"-9223372036854775808", Number::of_signed(std::numeric_limits<std::int64_t>::min())},
        {"-0", Number::of_floating(-0.0)},
        {"-0.0", Number::of_floating(-0.0)},
        {"0.0", Number::of_floating(0.0)},
        {"1.0", Number::of_floating(1.0)},
        {"1e2", Number::of_floating(100.0)},
        {"1E+2", Number::of_floating(100.0)},
        {"25e-2", Number::of_floating(0.25)},
        {"0e0", Number::of_floating(0.0)},
        {"-1.5", Number::of_floating(-1.5)},
        // Integers past the 64-bit ranges become floating point.
        {"18446744073709551616", Number::of_floating(18446744073709551616.0)},
        {"99999999999999999999", Number::of_floating(1e20)},
        {"-9223372036854775809", Number::of_floating(-9223372036854775808.0)},
        {"123456789012345678901234567890", Number::of_floating(1.2345678901234568e29)},
        // Twenty significant digits wrap a 64-bit significand: no exact path.
        {"1844674407.3709552616", Number::of_floating(1844674407.3709552616)},
        // Correct rounding at the hard spots: halfway cases, subnormals, the top.
        {"0.1", Number::of_floating(0.1)},
        {"9007199254740993.0", Number::of_floating(9007199254740992.0)},
        {"9007199254740995.0", Number::of_floating(9007199254740996.0)},
        {"2.2250738585072011e-308", Number::of_floating(2.2250738585072011e-308)},
        {"2.2250738585072012e-308", Number::of_floating(2.2250738585072012e-308)},
        {"4.9e-324", Number::of_floating(4.9406564584124654e-324)},
        {"1.7976931348623157e308", Number::of_floating(1.7976931348623157e308)},
        {"1.7976931348623158e308", Number::of_floating(1.7976931348623157e308)},
        // Below the smallest subnormal: zero with its sign, not an error.
        {"1e-400", Number::of_floating(0.0)},
        {"-2e-999999999999", Number::of_floating(-0.0)},
        {"0.0000000000000000000000000000001e-300", Number::of_floating(0.0)},
        // The zeros after the point count toward the magnitude: still below.
        {kTinyAfterZeros, Number::of_floating(0.0)},
    };
    for (const auto& c : cases) {
        auto n = number_of(c.text);
        ASSERT_TRUE(n) << c.text << ": " << n.error().text();
        EXPECT_EQ(*n, c.expected) << c.text << " gave type " << static_cast<int>(n->type)
                                  << " value " << n->to_double();
    }
    // 0.1 is the nearest double, bit for bit.
    EXPECT_EQ(bits(number_of("0.1")->f), 0x3FB999999999999Au);
}

TEST(JsonReaderNumbers, MalformedNumbersAreRefused) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"01", "invalid number"},
        {"-01", "invalid number"},
        {"00", "invalid number"},
        {"1.", "invalid number"},
        {"1.e5", "invalid number"},
        {"-", "invalid number"},
        {"--1", "invalid number"},
        {"-.5", "invalid number"},
        {"1e", "invalid number"},
        {"1e+", "invalid number"},
        {"1E-", "invalid number"},
        {"+1", "expected value"},
        {".5", "expected value"},
        {"0x10", "trailing characters"},
        {"1.5.2", "trailing characters"},
        // Beyond the double range there is no value to give.
        {"1e400", "number out of range"},
        {"-1.7976931348623159e308", "number out of range"},
        {"1e99999999999999999999", "number out of range"},
    };
    for (const auto& c : cases) {
        auto n = number_of(c.text);
        ASSERT_FALSE(n) << c.text;
        EXPECT_EQ(n.error().message, c.message) << c.text;
    }
    const std::string huge_integer = "1" + std::string(400, '0');
    EXPECT_EQ(number_of(huge_integer).error().message, "number out of range");
    // The text ends where its view ends, whatever bytes follow in memory.
    for (const std::string_view cut : {std::string_view("-5", 1), std::string_view("1.5", 2),
                                       std::string_view("1e5", 2), std::string_view("1e+5", 3)}) {
        EXPECT_EQ(number_of(cut).error().message, "invalid number") << cut;
    }
    // Skipping checks the grammar as well.
    EXPECT_EQ(failure("[01]"), "invalid number");
    EXPECT_EQ(failure("[1.]"), "invalid number");
    EXPECT_EQ(failure("[+1]"), "expected value");
}

TEST(JsonReaderNumbers, TypedReadsCheckKindAndRange) {
    struct Case {
        std::string_view text;
        Result<std::int64_t> (*read)(Reader&);
        std::string_view message;  // empty: succeeds
        std::int64_t value;
    };
    const auto u8 = [](Reader& r) -> Result<std::int64_t> { return r.read_u8(); };
    const auto u16 = [](Reader& r) -> Result<std::int64_t> { return r.read_u16(); };
    const auto u32 = [](Reader& r) -> Result<std::int64_t> { return r.read_u32(); };
    const auto u64 = [](Reader& r) -> Result<std::int64_t> {
        auto v = r.read_u64();
        if (!v) return std::unexpected(v.error());
        return static_cast<std::int64_t>(*v);
    };
    const auto i8 = [](Reader& r) -> Result<std::int64_t> { return r.read_i8(); };
    const auto i32 = [](Reader& r) -> Result<std::int64_t> { return r.read_i32(); };
    const auto i64 = [](Reader& r) -> Result<std::int64_t> { return r.read_i64(); };
    const Case cases[] = {
        {"255", u8, "", 255},
        {"256", u8, "invalid value: integer `256`, expected u8", 0},
        {"-1", u16, "invalid value: integer `-1`, expected u16", 0},
        {"1.0", u32, "invalid type: floating point `1.0`, expected u32", 0},
        {"-0", u32, "invalid type: floating point `-0.0`, expected u32", 0},
        {"1e2", u32, "invalid type: floating point `100.0`, expected u32", 0},
        {"4294967295", u32, "", 4294967295},
        {"4294967296", u32, "invalid value: integer `4294967296`, expected u32", 0},
        {"\"12\"", u64, "invalid type: string \"12\", expected u64", 0},
        {"null", u64, "invalid type: null, expected u64", 0},
        {"true", u64, "invalid type: boolean `true`, expected u64", 0},
        {"[1]", u64, "invalid type: sequence, expected u64", 0},
        {"{}", u64, "invalid type: map, expected u64", 0},
        {"-128", i8, "", -128},
        {"-129", i8, "invalid value: integer `-129`, expected i8", 0},
        {"128", i8, "invalid value: integer `128`, expected i8", 0},
        {"-2147483648", i32, "", -2147483648LL},
        {"9223372036854775807", i64, "", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", i64, "invalid value: integer `9223372036854775808`, expected i64",
         0},
        {"18446744073709551616", i64,
         "invalid type: floating point `1.8446744073709552e19`, expected i64", 0},
        {"-9223372036854775808", i64, "", std::numeric_limits<std::int64_t>::min()},
        {"-999999999999999999", i64, "", -999999999999999999LL},
        {"9999999999999999999", u64, "", static_cast<std::int64_t>(9999999999999999999u)},
        {"18446744073709551615", u64, "", -1},  // all bits set
        {"18446744073709551616", u64,
         "invalid type: floating point `1.8446744073709552e19`, expected u64", 0},
        {"0", u8, "", 0},
        {"0.5", u8, "invalid type: floating point `0.5`, expected u8", 0},
        {"7E0", u8, "invalid type: floating point `7.0`, expected u8", 0},
        {"05", u32, "invalid number", 0},
        {"-05", i32, "invalid number", 0},
        {"-", i8, "invalid number", 0},
        {"-0", i32, "invalid type: floating point `-0.0`, expected i32", 0},
        {"+5", i32, "expected value", 0},
    };
    for (const auto& c : cases) {
        // Alone (the number ends the text) and inside an array (a byte follows).
        for (const bool in_array : {false, true}) {
            const std::string text = in_array ? fmt::format("[{}]", c.text) : std::string(c.text);
            Reader r{text};
            if (in_array) {
                ASSERT_TRUE(r.begin_array());
                ASSERT_EQ(r.next_element(), true);
            }
            auto v = c.read(r);
            if (c.message.empty()) {
                ASSERT_TRUE(v) << text << ": " << v.error().text();
                EXPECT_EQ(*v, c.value) << text;
                if (in_array) {
                    EXPECT_EQ(r.next_element(), false) << text;
                }
                EXPECT_TRUE(r.finish()) << text;
            } else {
                ASSERT_FALSE(v) << text;
                EXPECT_EQ(v.error().message, c.message) << text;
            }
        }
    }
}

// Short integers are read from one word when the text goes on for a few
// bytes more; wherever the text ends after the number and whatever byte
// follows it, a typed read agrees with the general number read: the same
// value and end for an integer in range, a failure otherwise.
TEST(JsonReaderNumbers, TypedReadsAgreeWithTheNumberWhereverTheTextEnds) {
    const std::string_view numbers[] = {"0",        "7",         "-7",      "42",    "255",
                                        "256",      "-128",      "-129",    "65535", "65536",
                                        "1234567",  "-1234567",  "9999999", "12345678",
                                        "-12345678", "4294967295", "4294967296"};
    const std::string_view tails[] = {"", ",", "]", " ", ".5", "e2", "E2", "0", "x"};
    struct Read {
        Result<std::int64_t> (*read)(Reader&);
        std::int64_t min;
        std::int64_t max;
    };
    const Read reads[] = {
        {[](Reader& r) -> Result<std::int64_t> { return r.read_u8(); }, 0, 255},
        {[](Reader& r) -> Result<std::int64_t> { return r.read_u16(); }, 0, 65535},
        {[](Reader& r) -> Result<std::int64_t> { return r.read_u32(); }, 0, 4294967295},
        {[](Reader& r) -> Result<std::int64_t> { return r.read_i8(); }, -128, 127},
        {[](Reader& r) -> Result<std::int64_t> { return r.read_i32(); }, -2147483648LL,
         2147483647},
        {[](Reader& r) -> Result<std::int64_t> { return r.read_i64(); },
         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const std::string_view number : numbers) {
        for (const std::string_view tail : tails) {
            for (std::size_t spaces = 0; spaces <= 10; ++spaces) {
                const std::string text = std::string(number) + std::string(tail) +
                                         std::string(spaces, ' ');
                // A buffer of the exact size, so that a look past the end is
                // caught by the sanitizer build.
                const auto bytes = std::make_unique<char[]>(text.size());
                std::copy(text.begin(), text.end(), bytes.get());
                const std::string_view exact(bytes.get(), text.size());
                Reader general{exact};
                const auto n = general.read_number();
                for (const Read& read : reads) {
                    Reader r{exact};
                    const auto v = read.read(r);
                    std::optional<std::int64_t> want;
                    if (n && n->type == Number::Type::Unsigned &&
                        n->u <= static_cast<std::uint64_t>(read.max))
                        want = static_cast<std::int64_t>(n->u);
                    if (n && n->type == Number::Type::Signed && n->i >= read.min) want = n->i;
                    if (!want) {
                        EXPECT_FALSE(v) << text;
                        continue;
                    }
                    ASSERT_TRUE(v) << text << ": " << v.error().text();
                    EXPECT_EQ(*v, *want) << text;
                    EXPECT_EQ(r.offset(), general.offset()) << text;
                }
            }
        }
    }
}

TEST(JsonReaderNumbers, FloatingReadsTakeAnyNumber) {
    Reader r{"[3, -2, 0.5, 18446744073709551615]"};
    std::vector<double> got;
    ASSERT_TRUE(whorl::json::read_elements(r, [&]() -> Result<void> {
        auto d = r.read_f64();
        if (!d) return std::unexpected(d.error());
        got.push_back(*d);
        return {};
    }));
    EXPECT_EQ(got, (std::vector<double>{3.0, -2.0, 0.5, 18446744073709551616.0}));

    Reader text{"\"3\""};
    EXPECT_EQ(text.read_f64().error().message, "invalid type: string \"3\", expected f64");
}

TEST(JsonReaderNumbers, FloatReadsRoundTheDecimalTextOnce) {
    // Just above halfway between 1 and the next float: rounding through a
    // double first would land exactly on the halfway point and then tie to 1.
    Reader above_half{"1.000000059604644775390626"};
    EXPECT_EQ(above_half.read_f32(), std::nextafter(1.0f, 2.0f));
    Reader tenth{"0.1"};
    EXPECT_EQ(tenth.read_f32(), 0.1f);
    Reader big_integer{"16777217"};
    EXPECT_EQ(big_integer.read_f32(), 16777216.0f);
    // Twenty digits wrap a 64-bit integer (to 1 here): not the quick path.
    Reader wrapping{"18446744073709551617"};
    EXPECT_EQ(wrapping.read_f32(), 18446744073709551616.0f);
    Reader tiny{"-1e-50"};
    auto zero = tiny.read_f32();
    ASSERT_TRUE(zero);
    EXPECT_TRUE(*zero == 0.0f && std::signbit(*zero));
    Reader too_big{"1e39"};
    EXPECT_EQ(too_big.read_f32().error().message, "number out of range");
}

// Every way of reading a floating value gives the correctly rounded result of
// its text, the same as the standard conversion, bit for bit: the quick
// roundings of short decimals, the 128-bit product for long ones, and the
// general path, on chosen edge cases and on random decimals of every length.
TEST(JsonReaderNumbers, FloatingReadsMatchTheStandardConversionBitForBit) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "-0.0",
                                      "1",
                                      "0.1",
                                      "0.2",
                                      "0.3",
                                      "0.30000000000000004",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "9007199254740993.0",
                                      "9007199254740995.0",
                                      "18446744073709551615",
                                      "9999999999999999999",
                                      "999999999999999999.9",
                                      "0.9999999999999999999",
                                      "1.0000000000000000001",
                                      "0.0000000000000000001",
                                      "16777217.0",
                                      "16777219.0",
                                      "33554435.00",
                                      "0.000000059604644775390625",
                                      "3.4028234663852886",
                                      "1.1754943508222875",
                                      "123456789012345678.9",
                                      "0.8251746848534602",
                                      "1234.5714285714287",
                                      "-0.014389009307975376",
                                      "2.2250738585072014",
                                      "4503599627370496.5",
                                      "4503599627370497.5",
                                      "1e23",
                                      "8.98846567431158e307",
                                      "4.9e-324",
                                      "-2.5e-3",
                                      "5e-324",
                                      "1.5E+2",
                                      // Rounding up carries into the exponent.
                                      "1.999999999999999999",
                                      "0.99999999999",
                                      "7.99999999999999999"};
    std::mt19937_64 rng(77);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 19);
        std::string t = rng() % 2 ? "-" : "";
        std::string all;
        for (int d = 0; d < digits; ++d) all += static_cast<char>('0' + rng() % 10);
        const std::size_t point = rng() % static_cast<std::size_t>(digits);
        std::string whole = all.substr(0, point + 1);
        while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
        t += whole;
        if (point + 1 < all.size()) t += "." + all.substr(point + 1);
        texts.push_back(t);
    }
    for (const std::string& text : texts) {
        const char* const last = text.data() + text.size();
        double want_d = 0;
        float want_f = 0;
        ASSERT_EQ(std::from_chars(text.data(), last, want_d).ptr, last) << text;
        const bool float_range = std::from_chars(text.data(), last, want_f).ec == std::errc();
        Reader d{text};
        auto got_d = d.read_f64();
        ASSERT_TRUE(got_d) << text;
        EXPECT_EQ(bits(*got_d), bits(want_d)) << text;
        Reader f{text};
        auto got_f = f.read_f32();
        if (float_range) {
            ASSERT_TRUE(got_f) << text;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*got_f), std::bit_cast<std::uint32_t>(want_f))
                << text;
        }
        Reader n{text};
        auto got_n = n.read_number();
        ASSERT_TRUE(got_n) << text;
        EXPECT_EQ(bits(got_n->to_double()), bits(want_d)) << text;
        // Followed by more text, as in a file, where a short number is read
        // from one word: the same value, and it ends where the text does.
        const std::string more = text + ",\n        0";
        Reader dm{more};
        auto got_dm = dm.read_f64();
        ASSERT_TRUE(got_dm) << text;
        EXPECT_EQ(bits(*got_dm), bits(want_d)) << text;
        EXPECT_EQ(dm.offset(), text.size()) << text;
        Reader fm{more};
        auto got_fm = fm.read_f32();
        if (float_range) {
            ASSERT_TRUE(got_fm) << text;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*got_fm), std::bit_cast<std::uint32_t>(want_f))
                << text;
            EXPECT_EQ(fm.offset(), text.size()) << text;
        }
    }
}

// Numbers that a short-number path must leave to the general one, each
// followed by text so that it fits one word.
TEST(JsonReaderNumbers, ShortNumbersThatAreNotPlainDecimals) {
    struct Case {
        std::string_view text;
        double value;
        std::string_view error;  // empty: reads as `value`
    };
    const Case cases[] = {
        {"1.5e3,   ", 1500.0, ""},
        {"1.25E-1, ", 0.125, ""},
        {"0.25,    ", 0.25, ""},
        {"-0.5,    ", -0.5, ""},
        {"123456.5,  ", 123456.5, ""},
        {"05.5,    ", 0, "invalid number"},
        {"00.5,    ", 0, "invalid number"},
        {"1.,      ", 0, "invalid number"},
        {".5,      ", 0, "expected value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reader d{c.text};
        auto got_d = d.read_f64();
        Reader f{c.text};
        auto got_f = f.read_f32();
        if (c.error.empty()) {
            ASSERT_TRUE(got_d) << got_d.error().text();
            EXPECT_EQ(*got_d, c.value);
            ASSERT_TRUE(got_f) << got_f.error().text();
            EXPECT_EQ(*got_f, static_cast<float>(c.value));
        } else {
            ASSERT_FALSE(got_d);
            EXPECT_EQ(got_d.error().message, c.error);
            ASSERT_FALSE(got_f);
            EXPECT_EQ(got_f.error().message, c.error);
        }
    }
}

// ---------------------------------------------------------------------------
// Strings

TEST(JsonReaderStrings, EveryEscapeFormDecodes) {
    struct Case {
        std::string_view text;
        std::string_view decoded;
    };
    const Case cases[] = {
        {R"("\"")", "\""},
        {R"("\\")", "\\"},
        {R"("\/")", "/"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
        {R"("\u0000")", std::string_view("\0", 1)},
        {R"("\u007f\u0080\u07FF\u0800")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {R"("\u4e2d\uffff")", "\xE4\xB8\xAD\xEF\xBF\xBF"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD800\uDC00\uDBFF\uDFFF")", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {R"("plain \"quoted\" and a long tail to cross the sixteen byte blocks\n")",
         "plain \"quoted\" and a long tail to cross the sixteen byte blocks\n"},
    };
    for (const auto& c : cases) {
        auto s = string_of(c.text);
        ASSERT_TRUE(s) << c.text << ": " << s.error().text();
        EXPECT_EQ(*s, c.decoded) << c.text;
    }
}

TEST(JsonReaderStrings, BadEscapesAndSurrogatesAreRefused) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {R"("\x41")", "invalid escape"},
        {R"("\'")", "invalid escape"},
        {R"("\a")", "invalid escape"},
        {R"("\0")", "invalid escape"},
        {R"("\U0041")", "invalid escape"},
        {R"("\u12")", "invalid escape"},
        {R"("\u12G4")", "invalid escape"},
        {R"("\u-123")", "invalid escape"},
        {R"("\ud83d")", "lone leading surrogate in hex escape"},
        {R"("\ud83dx")", "lone leading surrogate in hex escape"},
        {R"("\ud83d\n")", "lone leading surrogate in hex escape"},
        {R"("\ud83d\u0041")", "lone leading surrogate in hex escape"},
        {R"("\ud83d\ud83d")", "lone leading surrogate in hex escape"},
        {R"("\ude00")", "lone trailing surrogate in hex escape"},
        {R"("\udfff")", "lone trailing surrogate in hex escape"},
        {R"("\ude00\ud83d")", "lone trailing surrogate in hex escape"},
        {R"("\ud83d\uzzzz")", "invalid escape"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.text), c.message) << c.text;
        // Keys take the same path.
        EXPECT_EQ(failure(fmt::format("{{{}:1}}", c.text)), c.message) << "key " << c.text;
    }
}

TEST(JsonReaderStrings, Utf8IsValidated) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"\xC3\xA9", true},          // U+00E9
        {"\xE2\x82\xAC", true},      // U+20AC
        {"\xED\x9F\xBF", true},      // U+D7FF, the last code point before the surrogates
        {"\xEE\x80\x80", true},      // U+E000, the first after them
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\x80", false},             // continuation byte alone
        {"\xBF", false},
        {"\xC0\x80", false},          // overlong NUL
        {"\xC1\xBF", false},          // overlong U+007F
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xE0\x9F\xBF", false},      // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
        {"\xED\xA0\x80", false},      // U+D800 encoded directly
        {"\xED\xBF\xBF", false},      // U+DFFF encoded directly
        {"\xF4\x90\x80\x80", false},  // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xFE", false},
        {"\xC3", false},  // truncated by the closing quote
        {"\xE2\x82", false},
        {"\xF0\x9F\x98", false},
        {"\xC3\x28", false},  // a continuation byte missing
        {"\xE2\x28\xA1", false},
        {"\xF0\x9F\x28\x80", false},
    };
    // A sequence cut by the end of the text, whatever bytes follow in memory.
    for (const std::string_view whole : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (std::size_t n = 1; n < whole.size(); ++n) {
            EXPECT_EQ(whorl::json::detail::utf8_sequence_end(whole.data(), whole.data() + n), nullptr)
                << testing::PrintToString(whole) << " cut to " << n;
        }
    }
    for (const auto& c : cases) {
        const std::string text = "\"" + std::string(c.bytes) + "\"";
        auto s = string_of(text);
        EXPECT_EQ(s.has_value(), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(whorl::json::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        if (c.valid) {
            EXPECT_EQ(*s, c.bytes);
        } else {
            EXPECT_EQ(failure(text), "invalid UTF-8 in string");
        }
    }
}

TEST(JsonReaderStrings, ControlCharactersAreRefusedButDelIsNot) {
    for (int c = 0; c < 0x20; ++c) {
        const std::string text = std::string("\"ab") + static_cast<char>(c) + "\"";
        EXPECT_EQ(failure(text), "control character (\\u0000-\\u001F) found while parsing a string")
            << c;
    }
    EXPECT_EQ(string_of("\"\x7F\""), "\x7F");
}

TEST(JsonReaderStrings, SpecialBytesAreFoundAtEveryOffset) {
    // The scan takes blocks of bytes at a time (16, then 32 a step); a special
    // byte must be seen in every lane and in the tail, and the error must
    // point at it.
    struct Special {
        char byte;
        std::string_view message;
    };
    const Special specials[] = {
        {'\x01', "control character (\\u0000-\\u001F) found while parsing a string"},
        {'\xFF', "invalid UTF-8 in string"},
        {'\x80', "invalid UTF-8 in string"},
    };
    for (std::size_t at = 0; at < 80; ++at) {
        for (const auto& s : specials) {
            std::string text = "\"" + std::string(88, 'a') + "\"";
            text[1 + at] = s.byte;
            auto r = string_of(text);
            ASSERT_FALSE(r) << at;
            EXPECT_EQ(r.error().message, s.message) << at;
            EXPECT_EQ(r.error().offset, 1 + at) << at;
        }
        std::string quoted = "\"" + std::string(88, 'a') + "\"";
        quoted[1 + at] = '"';
        Reader r{quoted};
        EXPECT_EQ(r.read_string()->size(), at);
        std::string escaped = "\"" + std::string(88, 'a') + "\"";
        escaped[1 + at] = '\\';
        escaped[2 + at] = 'n';
        auto decoded = string_of(escaped);
        ASSERT_TRUE(decoded) << at;
        EXPECT_EQ((*decoded)[at], '\n');
        EXPECT_EQ(decoded->size(), 87u);
    }
}

// Decoding reuses one buffer: each decoded string is exactly its own text,
// whether longer than any before it (the buffer grows in the middle of it)
// or shorter, and keys decode the same way.
TEST(JsonReaderStrings, EachDecodedStringIsExactlyItsOwn) {
    std::string long_text;
    std::string long_json;
    for (int i = 0; i < 300; ++i) {
        long_text += "ab\t\xC3\xA9\"";
        long_json += "ab\\t\\u00e9\\\"";
    }
    const std::string texts[] = {"x\n", long_text, "\\", "\"q\"", std::string(40, 'z') + "\n",
                                 "\xF0\x9F\x98\x80"};
    const std::string jsons[] = {"x\\n", long_json, "\\\\", "\\\"q\\\"",
                                 std::string(40, 'z') + "\\n", "\\ud83d\\ude00"};
    std::string doc = "[";
    for (const auto& j : jsons) doc += "{\"k\\u0065y" + j + "\": \"" + j + "\"}, ";
    doc += "0]";
    Reader r{doc};
    ASSERT_TRUE(r.begin_array());
    for (const auto& t : texts) {
        ASSERT_EQ(r.next_element(), true);
        ASSERT_TRUE(r.begin_object());
        auto key = r.next_key();
        ASSERT_TRUE(key && key->has_value()) << key_of(key);
        EXPECT_EQ(**key, "key" + t);
        auto value = r.read_string();
        ASSERT_TRUE(value) << value.error().text();
        EXPECT_EQ(*value, t);
        EXPECT_EQ(key_of(r.next_key()), "<end>");
    }
}

// The plain runs between escapes are copied in blocks: every run length
// around the block size decodes exactly, also where the string ends the text
// and fewer bytes than a block follow the run.
TEST(JsonReaderStrings, RunsBetweenEscapesDecodeAtEveryLength) {
    for (std::size_t before = 0; before <= 40; ++before) {
        for (const std::size_t after : {0u, 1u, 15u, 16u, 17u, 40u}) {
            const std::string a(before, 'a');
            const std::string b(after, 'b');
            const std::string json = "\"" + a + "\\n" + b + "\\t\"";
            auto s = string_of(json);
            ASSERT_TRUE(s) << json << ": " << s.error().text();
            EXPECT_EQ(*s, a + "\n" + b + "\t") << json;
        }
    }
}

TEST(JsonReaderStrings, UnescapedStringsAreViewsIntoTheText) {
    const std::string text = R"(["plain", "esc\naped"])";
    Reader r{text};
    ASSERT_TRUE(r.begin_array());
    ASSERT_EQ(r.next_element(), true);
    const std::string_view plain = *r.read_string();
    EXPECT_EQ(plain.data(), text.data() + 2);
    ASSERT_EQ(r.next_element(), true);
    EXPECT_EQ(*r.read_string(), "esc\naped");
}

// ---------------------------------------------------------------------------
// Objects and keys

TEST(JsonReaderObjects, KeysComeInFileOrderWithEscapesResolved) {
    Reader r{R"({"\u0069d": 5, "name": "x", "": [], "id": {"nested": true}})"};
    std::vector<std::string> keys;
    ASSERT_TRUE(whorl::json::read_members(r, [&](std::string_view key) -> Result<void> {
        keys.emplace_back(key);
        return r.skip_value();
    }));
    EXPECT_TRUE(r.finish());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "", "id"}));
}

// Members whose pretty text a caller knows are stepped past whole, as many
// as the text holds byte for byte, with or without the comma before them.
TEST(JsonReaderObjects, KnownMemberLinesAreTakenWhileTheyAgree) {
    const std::string lines = ",\n  \"a\": null,\n  \"b\": null";
    const std::uint32_t ends[] = {0, 13, 26};
    struct Case {
        std::string_view text;
        std::size_t taken;
        std::string_view next_key;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"{\n  \"a\": null,\n  \"b\": null,\n  \"c\": 1\n}", 2, "c", 1},
        {"{\n  \"a\": null,\n  \"b\": 2\n}", 1, "b", 2},
        {"{\"a\": 5}", 0, "a", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reader r{c.text};
        ASSERT_TRUE(r.begin_object());
        EXPECT_EQ(r.take_member_lines(lines.data(), ends), c.taken);
        auto key = r.next_key();
        ASSERT_TRUE(key && key->has_value());
        EXPECT_EQ(**key, c.next_key);
        EXPECT_EQ(r.read_u32(), c.value);
        auto end = r.next_key();
        ASSERT_TRUE(end);
        EXPECT_FALSE(end->has_value());
        EXPECT_TRUE(r.finish());
    }
    // After a member read in full, the known lines begin with their comma.
    Reader after{"{\n  \"z\": 0,\n  \"a\": null,\n  \"b\": null\n}"};
    ASSERT_TRUE(after.begin_object());
    ASSERT_TRUE(after.next_key());
    EXPECT_EQ(after.read_u32(), 0u);
    EXPECT_EQ(after.take_member_lines(lines.data(), ends), 2u);
    auto end = after.next_key();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->has_value());
    // A text that ends one byte short of a line does not take it, whatever
    // byte follows in memory.
    const std::string full = "{\n  \"a\": null,\n  \"b\": null}";
    Reader cut{std::string_view(full).substr(0, full.size() - 2)};
    ASSERT_TRUE(cut.begin_object());
    EXPECT_EQ(cut.take_member_lines(lines.data(), ends), 1u);
    EXPECT_EQ(cut.offset(), 13u);
}

TEST(JsonReaderObjects, ACallerErrorIsPlacedJustPastTheKey) {
    // A record reader finds the repeated key itself and raises an error without
    // a position; the reader supplies one, before the colon is looked at.
    const std::string_view text = R"({"id": 1, "id" : 2})";
    Reader r{text};
    ASSERT_TRUE(r.begin_object());
    ASSERT_EQ(key_of(r.next_key()), "id");
    ASSERT_TRUE(r.read_u32());
    ASSERT_EQ(key_of(r.next_key()), "id");
    const Error e = r.locate(Error::plain("duplicate field `id`"));
    EXPECT_EQ(e.offset, text.find(" : 2") + 1);
    EXPECT_EQ(e.text(), "duplicate field `id` at line 1 column 16");
    // An error that already has a position keeps it.
    EXPECT_EQ(r.locate(r.error_at(3, "x")).offset, 3u);
}

TEST(JsonReaderObjects, TypeErrorsDescribeWhatWasFound) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected a map"},
        {"\"a\\\"b\"", "invalid type: string \"a\\\"b\", expected a map"},
        {"-3", "invalid type: integer `-3`, expected a map"},
        {"0.5", "invalid type: floating point `0.5`, expected a map"},
        {"false", "invalid type: boolean `false`, expected a map"},
        {"fals", "EOF while parsing a value"},
        {"x", "expected value"},
    };
    for (const auto& c : cases) {
        Reader r{c.text};
        auto ok = r.begin_object();
        ASSERT_FALSE(ok) << c.text;
        EXPECT_EQ(ok.error().message, c.message) << c.text;
    }
    Reader array{"{}"};
    EXPECT_EQ(array.begin_array().error().message, "invalid type: map, expected a sequence");
    Reader text{"1"};
    EXPECT_EQ(text.read_string().error().message, "invalid type: integer `1`, expected a string");
    Reader flag{"null"};
    EXPECT_EQ(flag.read_bool().error().message, "invalid type: null, expected a boolean");
    Reader unit{"0"};
    EXPECT_EQ(unit.read_null().error().message, "invalid type: integer `0`, expected null");
}

// Literals are compared a word at a time where enough text follows and
// letter by letter near its end: both give the same value, stop at the same
// byte and fail with the same message at the same byte.
TEST(JsonReaderObjects, LiteralsReadAlikeWhereverTheTextEnds) {
    struct Case {
        std::string_view text;
        bool as_null;            // read_null, otherwise read_bool
        std::string_view outcome;  // "null", "true", "false" or the error message
        std::size_t offset;      // after the literal, or of the error
    };
    const Case cases[] = {
        {"null", true, "null", 4},
        {"null ", true, "null", 4},
        {"nullx", true, "null", 4},
        {"nul", true, "EOF while parsing a value", 3},
        {"nulx ", true, "expected ident", 3},
        {"nULL ", true, "expected ident", 1},
        {"true ", true, "invalid type: boolean `true`, expected null", 0},
        {"true", false, "true", 4},
        {"true ", false, "true", 4},
        {"tru", false, "EOF while parsing a value", 3},
        {"trUe  ", false, "expected ident", 2},
        {"false", false, "false", 5},
        {"false ", false, "false", 5},
        {"fals", false, "EOF while parsing a value", 4},
        {"falsy ", false, "expected ident", 4},
        {"fAlse ", false, "expected ident", 1},
        {"null ", false, "invalid type: null, expected a boolean", 0},
    };
    for (const auto& c : cases) {
        Reader r{c.text};
        std::string outcome;
        std::size_t offset = 0;
        if (c.as_null) {
            auto v = r.read_null();
            outcome = v ? "null" : v.error().message;
            offset = v ? r.offset() : v.error().offset;
        } else {
            auto v = r.read_bool();
            outcome = v ? (*v ? "true" : "false") : v.error().message;
            offset = v ? r.offset() : v.error().offset;
        }
        EXPECT_EQ(outcome, c.outcome) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
    }
}

TEST(JsonReaderObjects, PeekReportsTheKindWithoutConsuming) {
    Reader r{R"([null, true, false, -1, "s", [], {}])"};
    ASSERT_TRUE(r.begin_array());
    std::vector<Kind> kinds;
    while (*r.next_element()) {
        kinds.push_back(*r.peek());
        EXPECT_EQ(*r.peek(), kinds.back());
        ASSERT_TRUE(r.skip_value());
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Null, Kind::Bool, Kind::Bool, Kind::Number,
                                        Kind::String, Kind::Array, Kind::Object}));
}

// ---------------------------------------------------------------------------
// Error positions

TEST(JsonReaderErrors, LineAndColumnAreWorkedOutFromTheOffset) {
    const std::string_view text = "{\n  \"gold\": 120,\n  \"alpha\": 1 \"beta\": 2\n}";
    auto doc = whorl::json::parse_document(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().text(), "expected `,` or `}` at line 3 column 14");
    EXPECT_EQ(doc.error().line, 3u);
    EXPECT_EQ(doc.error().column, 14u);
    EXPECT_EQ(doc.error().offset, text.find("\"beta\""));
    EXPECT_EQ(fmt::format("{}", doc.error()), "expected `,` or `}` at line 3 column 14");
    // An offset a caller gives past the end is placed at the end.
    const Reader r{text};
    EXPECT_EQ(r.error_at(1000, "late").offset, text.size());
    EXPECT_EQ(r.error_at(1000, "late").text(), "late at line 4 column 2");
}

TEST(JsonReaderErrors, ColumnsCountCharactersAndCrlfEndsALine) {
    // "é" is two bytes but one column; the "\r" of CRLF belongs to line 1.
    const std::string_view text = "[\"\xC3\xA9\",\r\n \"\xE4\xB8\xAD\" x]";
    auto doc = whorl::json::parse_document(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().line, 2u);
    EXPECT_EQ(doc.error().column, 6u);
    EXPECT_EQ(doc.error().message, "expected `,` or `]`");
}

TEST(JsonReaderErrors, AnErrorWithoutPositionIsJustItsMessage) {
    const Error e = Error::plain("missing field `gold`");
    EXPECT_FALSE(e.has_position());
    EXPECT_EQ(e.text(), "missing field `gold`");
    Reader r{"{}"};
    const Error at_end = r.error_at(1, "missing field `gold`");
    EXPECT_EQ(at_end.text(), "missing field `gold` at line 1 column 2");
}

// ---------------------------------------------------------------------------
// Documents (nlohmann::json built by the pull reader)

TEST(JsonDocument, NumbersKeepTheReaderKinds) {
    auto doc = whorl::json::parse_document(R"([1, -1, -0, 1.0, 18446744073709551616])");
    ASSERT_TRUE(doc);
    EXPECT_TRUE((*doc)[0].is_number_unsigned());
    EXPECT_TRUE((*doc)[1].is_number_integer() && !(*doc)[1].is_number_unsigned());
    EXPECT_TRUE((*doc)[2].is_number_float());
    EXPECT_TRUE(std::signbit((*doc)[2].get<double>()));
    EXPECT_TRUE((*doc)[3].is_number_float());
    EXPECT_TRUE((*doc)[4].is_number_float());
}

TEST(JsonDocument, ARepeatedKeyTakesItsLaterValue) {
    auto doc = whorl::json::parse_document(R"({"a": {"x": 1}, "b": 2, "a": [3]})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, Document::parse(R"({"a": [3], "b": 2})"));
    // Also when the later value is null or false.
    auto later_null = whorl::json::parse_document(R"({"a": 1, "b": true, "a": null, "b": false})");
    ASSERT_TRUE(later_null);
    EXPECT_TRUE((*later_null)["a"].is_null());
    EXPECT_EQ((*later_null)["b"], Document(false));
}

TEST(JsonDocument, MembersComeInAscendingByteOrder) {
    auto doc = whorl::json::parse_document(
        "{\"b\": 1, \"\xC3\xA9\": 2, \"a\": 3, \"Z\": 4, \"ab\": 5, \"\x7F\": 6, \"\": 7}");
    ASSERT_TRUE(doc);
    std::vector<std::string> keys;
    whorl::json::for_each_member(
        *doc, [&](const std::string& key, const Document&) { keys.push_back(key); });
    // Bytes >= 0x80 sort after ASCII: the comparison is unsigned.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "a", "ab", "b", "\x7F", "\xC3\xA9"}));
}

}  // namespace
