/*
 * Checks the JSON text that Writer and the append functions produce, first against exact expected
 * text and then by reading it back. The tables of numbers and strings go through helpers that
 * append to a fresh string, while the layout tests drive a Writer through nested begin and end
 * calls. The last three tests pass the output to Reader or parse_document, so a change in the
 * written form has to suit both the literal texts and the reader.
 */
#include "whorl/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "whorl/json_document.hpp"
#include "whorl/json_reader.hpp"

namespace {

using whorl::json::Reader;
using whorl::json::Writer;

std::string double_text(double v) {
    std::string s;
    whorl::json::append_double(s, v);
    return s;
}

std::string float_text(float v) {
    std::string s;
    whorl::json::append_float(s, v);
    return s;
}

std::string quote_json(std::string_view s) {
    std::string out;
    whorl::json::append_quoted(out, s);
    return out;
}

// The raw literal is the expected text byte for byte, so its indentation must not be reformatted
// with the code around it. It fixes two blanks per level, one element per line, empty containers
// closed on the line that opens them, and no newline after the last brace.
TEST(JsonWriter, PrettyLayoutMatchesTheSavedFileForm) {
    Writer w;
    w.begin_object();
    w.member("version", 1);
    w.member("career", "EN_ROLE_CAREER_FIGHTER");
    w.key("character").begin_object();
    // std::uint8_t is usually an alias of unsigned char; it has to come out as the number 10 and
    // not as the character with that code.
    w.member("cols", std::uint8_t{10});
    w.key("bag").begin_array();
    w.begin_object();
    w.key("item").begin_object();
    w.member("item_id", 100069);
    w.key("affixes").begin_array().end_array();
    w.end_object();
    w.member("x", 0);
    w.end_object();
    w.end_array();
    w.key("worn").begin_object();
    w.key("EN_ITEM_WEARING_PART_TYPE_HELMET").begin_object();
    w.key("affixes").begin_array();
    w.begin_object();
    w.member("value", 12.0);
    w.member("source", "Fixed");
    w.end_object();
    w.begin_object();
    w.member("value", 0.05);
    w.key("source").begin_object().member("Pool", 3).end_object();
    w.end_object();
    w.end_array();
    w.end_object();
    w.end_object();
    w.end_object();
    w.key("stash").begin_object();
    w.key("bag").begin_array().end_array();
    w.key("worn").begin_object().end_object();
    w.end_object();
    w.key("skills").begin_array().value("Whirlwind").value("Charge").end_array();
    w.key("map").null();
    w.member("exp", 0u);
    w.end_object();
    EXPECT_TRUE(w.done());
    EXPECT_EQ(w.text(), R"({
  "version": 1,
  "career": "EN_ROLE_CAREER_FIGHTER",
  "character": {
    "cols": 10,
    "bag": [
      {
        "item": {
          "item_id": 100069,
          "affixes": []
        },
        "x": 0
      }
    ],
    "worn": {
      "EN_ITEM_WEARING_PART_TYPE_HELMET": {
        "affixes": [
          {
            "value": 12.0,
            "source": "Fixed"
          },
          {
            "value": 0.05,
            "source": {
              "Pool": 3
            }
          }
        ]
      }
    }
  },
  "stash": {
    "bag": [],
    "worn": {}
  },
  "skills": [
    "Whirlwind",
    "Charge"
  ],
  "map": null,
  "exp": 0
})");
}

// Each chain ends in a reference to the temporary Writer, which lives until the end of the full
// expression; std::move hands it to take() as an rvalue.
TEST(JsonWriter, ScalarsAtTheTopLevelAndEmptyContainers) {
    EXPECT_EQ(std::move(Writer().value(true)).take(), "true");
    EXPECT_EQ(std::move(Writer().value(false)).take(), "false");
    EXPECT_EQ(std::move(Writer().begin_array().end_array()).take(), "[]");
    EXPECT_EQ(std::move(Writer().begin_object().end_object()).take(), "{}");
    EXPECT_EQ(std::move(Writer().begin_array().begin_array().end_array().end_array()).take(),
              "[\n  []\n]");
}

TEST(JsonWriter, CompactStyleWritesNoWhitespace) {
    Writer w{Writer::Style::Compact};
    w.begin_object();
    w.key("a").begin_array().value(1).value(-2.5).null().end_array();
    w.key("b").begin_object().end_object();
    w.member("c", "x y");
    w.end_object();
    EXPECT_EQ(w.text(), R"({"a":[1,-2.5,null],"b":{},"c":"x y"})");
}

// A finite value carries a decimal point or an exponent, so a reader can tell it from an integer:
// 12.0 is not written as 12. NaN and the infinities have no JSON form and become null.
TEST(JsonWriter, DoubleForms) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Rows sit on both sides of the two switches to exponent form. 9999999999999998.0 is still
    // written out and 1e16 is not; 1e-5 gives 0.00001, while the slightly smaller
    // 9.999999999999999e-6 keeps its exponent.
    const Case cases[] = {
        {12.0, "12.0"},
        {0.05, "0.05"},
        {1234.5, "1234.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-3.0, "-3.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {1.2345678901234568e20, "1.2345678901234568e20"},
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {9.999999999999999e-6, "9.999999999999999e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {-1e100, "-1e100"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(double_text(c.value), c.text) << c.text;
}

// Widened to double, 0.1f would need the text 0.10000000149011612. The expected 0.1 shows that the
// digits are chosen for float precision, just enough to name that one float.
TEST(JsonWriter, FloatFormsUseTheShortestFloatDigits) {
    struct Case {
        float value;
        std::string_view text;
    };
    const Case cases[] = {
        {0.1f, "0.1"},
        {12.0f, "12.0"},
        {16777216.0f, "16777216.0"},
        {1e-7f, "1e-7"},
        {3.4028235e38f, "3.4028235e38"},
        {-0.0f, "-0.0"},
        {0.3f, "0.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
    // Written through the writer, a float keeps its own shortest form.
    EXPECT_EQ(std::move(Writer().value(0.1f)).take(), "0.1");
}

// The extremes matter here: the lowest std::int64_t has no positive counterpart to negate into,
// and the highest std::uint64_t does not fit a signed type of that width.
TEST(JsonWriter, IntegerForms) {
    EXPECT_EQ(std::move(Writer().value(std::int8_t{-128})).take(), "-128");
    EXPECT_EQ(std::move(Writer().value(std::uint8_t{255})).take(), "255");
    EXPECT_EQ(std::move(Writer().value(std::numeric_limits<std::int64_t>::min())).take(),
              "-9223372036854775808");
    EXPECT_EQ(std::move(Writer().value(std::numeric_limits<std::uint64_t>::max())).take(),
              "18446744073709551615");
    EXPECT_EQ(std::move(Writer().value(0)).take(), "0");
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string_view raw;
        std::string_view text;
    };
    // The NUL row gives its length because a view made from a plain literal would stop at the NUL
    // and be empty. The literal around \xFF is split since b is a hex digit and would join the
    // escape. The bytes ED A0 80 spell a surrogate, which UTF-8 forbids, so each of the three
    // yields its own U+FFFD.
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a\"b", R"("a\"b")"},
        {"back\\slash", R"("back\\slash")"},
        {"/", R"("/")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string_view("\0", 1), R"("\u0000")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""},
        // Malformed UTF-8 becomes U+FFFD, one per byte that cannot be used.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_json(c.raw), c.text) << testing::PrintToString(c.raw);
}

TEST(JsonWriter, DoublesReadBackBitForBit) {
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 rng(0x5eed);
    std::string text;
    for (int i = 0; i < 200'000; ++i) {
        // Random bit patterns cover every exponent, subnormals included.
        const double v = std::bit_cast<double>(rng());
        // Non-finite values are written as null and leave no number to read back.
        if (!std::isfinite(v)) continue;
        text.clear();
        whorl::json::append_double(text, v);
        Reader r{text};
        auto n = r.read_number();
        ASSERT_TRUE(n) << text;
        ASSERT_EQ(n->type, whorl::json::Number::Type::Floating) << text;
        // Bits are compared because == would accept 0.0 for -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(n->f), std::bit_cast<std::uint64_t>(v)) << text;
    }
    for (int i = 0; i < 200'000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(v)) continue;
        text.clear();
        whorl::json::append_float(text, v);
        Reader r{text};
        // The shortest float digits name one float but not the double it widens to, so they are
        // read as a float.
        auto f = r.read_f32();
        ASSERT_TRUE(f) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*f), std::bit_cast<std::uint32_t>(v)) << text;
    }
}

TEST(JsonWriter, StringsReadBackEqual) {
    // Every code point class and every control character, through write then read.
    std::string all;
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    // Both ends of each multi-byte UTF-8 length and the edges of the surrogate gap: U+0080,
    // U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000 and U+10FFFF.
    all +=
        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F"
        "\xBF\xBF";
    const std::string text = quote_json(all);
    Reader r{text};
    auto back = r.read_string();
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, all);
    EXPECT_TRUE(r.finish());
}

TEST(JsonWriter, WrittenDocumentsReadBackEqual) {
    for (const auto style : {Writer::Style::Pretty, Writer::Style::Compact}) {
        Writer w{style};
        w.begin_object();
        // As a double this would round to 2^64, so it only comes back equal if integers keep their
        // own type.
        w.member("u", std::numeric_limits<std::uint64_t>::max());
        w.member("i", std::numeric_limits<std::int64_t>::min());
        w.member("f", 0.1);
        w.member("whole", 3.0);
        w.member("neg_zero", -0.0);
        w.member("s", "line\nbreak \"q\" \\ \xC3\xA9");
        w.key("empty_a").begin_array().end_array();
        w.key("empty_o").begin_object().end_object();
        w.key("nested")
            .begin_array()
            .begin_object()
            .member("k", true)
            .end_object()
            .null()
            .end_array();
        w.end_object();

        auto doc = whorl::json::parse_document(w.text());
        ASSERT_TRUE(doc) << doc.error().text() << "\n" << w.text();
        whorl::json::Document expected = {
            {"u", std::numeric_limits<std::uint64_t>::max()},
            {"i", std::numeric_limits<std::int64_t>::min()},
            {"f", 0.1},
            {"whole", 3.0},
            {"neg_zero", -0.0},
            {"s", "line\nbreak \"q\" \\ \xC3\xA9"},
            {"empty_a", whorl::json::Document::array()},
            {"empty_o", whorl::json::Document::object()},
            {"nested", {{{"k", true}}, nullptr}},
        };
        EXPECT_EQ(*doc, expected);
        // Whole floating values stay floating on the way back.
        EXPECT_TRUE((*doc)["whole"].is_number_float());
        // 0.0 equals -0.0, so a plain comparison would miss a lost sign.
        EXPECT_TRUE(std::signbit((*doc)["neg_zero"].get<double>()));
    }
}

}  // namespace
