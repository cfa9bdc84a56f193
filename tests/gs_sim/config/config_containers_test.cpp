/*
 * Checks how pairs, tuples, text-keyed maps, required fields and a record's own check are read
 * from JSON text, and how tuples and maps are written back. Three small records, made by macros,
 * carry the rules under test, and the tests pass text through config::read_text. They compare
 * either the value or, through failure(), the exact message. One difference runs through the
 * tests: on extra array elements one form stops at the first of them, while the other reads the
 * rest of the array and reports its full length.
 */
#include "gs_sim/config/config_containers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {
// Named, not unnamed: the records' code is compiled once, below.
namespace containers_test {

// A record of the prepared files' kind: unknown keys skipped, extra array
// elements failing by the array's length.
#define GS_TEST_PREPARED_FIELDS(F) \
    F(std::int32_t, a)             \
    F(std::optional<float>, b)
// The order of the field list is also the order of the array form: `[7]` sets a to 7 and leaves b
// empty. Swapping the two fields would change what the array tests below read.
GS_CONFIG_RECORD_PREPARED(TestPrepared, test_prepared, GS_TEST_PREPARED_FIELDS)
GS_CONFIG_RECORD_CODE(TestPrepared)

// A required field between optional ones.
#define GS_TEST_NEEDS_FIELDS(F)            \
    F(std::int32_t, first)                 \
    F(config::Required<std::string>, name) \
    F(std::vector<std::int32_t>, rest)
GS_CONFIG_RECORD_PREPARED(TestNeeds, test_needs, GS_TEST_NEEDS_FIELDS)
GS_CONFIG_RECORD_CODE(TestNeeds)

// A record with a check of its own.
struct TestSpan;
// Declared ahead of the record's macros, which is why TestSpan is forward declared above. An empty
// string lets the read succeed; other text becomes the message of the failed read.
std::string config_record_check(const TestSpan& span);
#define GS_TEST_SPAN_FIELDS(F) \
    F(float, lo)               \
    F(float, hi)
// Unlike the two records above, this one takes the plain macro, so a third array element gives
// `trailing characters` here and `invalid length 3` for TestPrepared.
GS_CONFIG_RECORD(TestSpan, test_span, GS_TEST_SPAN_FIELDS)
GS_CONFIG_RECORD_CODE(TestSpan)
std::string config_record_check(const TestSpan& span) {
    // Equal ends pass. That matters for `{}`, which leaves both ends at 0 and must still read.
    return span.lo <= span.hi ? std::string() : "lo above hi";
}

using ConfigPair = std::pair<std::int32_t, std::optional<std::string>>;
using PreparedPair =
    config::Pair<std::int32_t, std::optional<std::string>, config::ExtraElements::InvalidLength>;
using Triple = std::tuple<std::int32_t, std::string, bool>;

// Gives the message alone, without the position, so tables can compare plain text. A read that
// succeeds gives `(read)`, which then shows up as a mismatch in a table of failures.
template <class T>
std::string failure(std::string_view text) {
    // Instantiated for pairs, tuples, maps and records alike; T must be given by the caller, since
    // the text alone cannot tell it.
    auto v = config::read_text<T>(text);
    if (v) return "(read)";
    return v.error().message;
}

// One text with the message expected from both pair forms. The views point at string literals,
// which outlive the test.
struct Case {
    std::string_view text;
    std::string_view config_form;    // std::pair, the configuration records' rule
    std::string_view prepared_form;  // config::Pair with InvalidLength
};

// The same text goes through std::pair and config::Pair. Both must agree up to the second element;
// from the third one on, their rules part.
TEST(ConfigPair, ExactlyTwoElementsAndTheExtraElementRuleOfEachForm) {
    auto pair = config::read_text<ConfigPair>(R"([3, "x"])");
    ASSERT_TRUE(pair) << pair.error().text();
    EXPECT_EQ(*pair, (std::pair<std::int32_t, std::optional<std::string>>{3, "x"}));
    // Blanks around the brackets, the comma and the values are allowed, and null is a value for
    // the optional member: it fills the second place, so the length is still two.
    auto prepared = config::read_text<PreparedPair>(R"( [ 3 , null ] )");
    ASSERT_TRUE(prepared) << prepared.error().text();
    EXPECT_EQ(*prepared, (std::pair<std::int32_t, std::optional<std::string>>{3, std::nullopt}));

    // The two messages differ just in the rows where something other than a closing bracket
    // follows the second comma. For `[1, "a", 2, [3, [4]], {"k": 5}]` the nested values count as
    // one element each, giving length 5.
    const Case cases[] = {
        {"[]", "invalid length 0, expected a tuple of size 2",
         "invalid length 0, expected a tuple of size 2"},
        {"[1]", "invalid length 1, expected a tuple of size 2",
         "invalid length 1, expected a tuple of size 2"},
        {R"([1, "a", 2])", "trailing characters",
         "invalid length 3, expected fewer elements in array"},
        {R"([1, "a", 2, [3, [4]], {"k": 5}])", "trailing characters",
         "invalid length 5, expected fewer elements in array"},
        // Syntax in the rest of the array is still checked before the length is told.
        {R"([1, "a", 2,])", "trailing characters", "trailing comma"},
        {R"([1, "a", 2 3])", "trailing characters", "expected `,` or `]`"},
        {R"([1, "a",])", "trailing comma", "trailing comma"},
        {R"([1 "a"])", "expected `,` or `]`", "expected `,` or `]`"},
        {R"(["1", "a"])", R"(invalid type: string "1", expected i32)",
         R"(invalid type: string "1", expected i32)"},
        {"[1, 2]", "invalid type: integer `2`, expected a string",
         "invalid type: integer `2`, expected a string"},
        {"null", "invalid type: null, expected a tuple of size 2",
         "invalid type: null, expected a tuple of size 2"},
        {R"({"0": 1})", "invalid type: map, expected a tuple of size 2",
         "invalid type: map, expected a tuple of size 2"},
        {"[1, nul]", "expected ident", "expected ident"},
    };
    // The trace names the text of the failing row, as both checks below share their lines among
    // the whole table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<ConfigPair>(c.text), c.config_form);
        EXPECT_EQ(failure<PreparedPair>(c.text), c.prepared_form);
    }
}

TEST(ConfigPair, FailuresArePositioned) {
    // Too short: at the closing bracket; too long: where the first extra element begins.
    auto short_form = config::read_text<PreparedPair>("[\n  1\n]");
    ASSERT_FALSE(short_form);
    EXPECT_EQ(short_form.error().line, 3u);
    EXPECT_EQ(short_form.error().column, 1u);
    auto long_form = config::read_text<PreparedPair>("[1, null,\n   7, 8]");
    ASSERT_FALSE(long_form);
    // Four elements are counted although the pair was full after two: the length is known only
    // once the closing bracket is reached, while the position stays at the first extra element.
    EXPECT_EQ(long_form.error().message, "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(long_form.error().line, 2u);
    // Three blanks precede the 7 on the second line, so it stands in column 4. The 8 after it does
    // not move the position.
    EXPECT_EQ(long_form.error().column, 4u);
}

// A tuple extends the pair's rules to three members, with both treatments of a fourth element.
TEST(ConfigTuple, ReadsAndWritesEveryMemberInOrder) {
    auto triple = config::read_text<Triple>(R"([-4, "torch", true])");
    ASSERT_TRUE(triple) << triple.error().text();
    EXPECT_EQ(*triple, (Triple{-4, "torch", true}));
    EXPECT_EQ(failure<Triple>(R"([-4, "torch"])"), "invalid length 2, expected a tuple of size 3");
    // A plain std::tuple follows the configuration records' rule, just as std::pair does. The
    // prepared rule has to be asked for through config::Tuple.
    EXPECT_EQ(failure<Triple>(R"([-4, "torch", true, 1])"), "trailing characters");
    using PreparedTriple =
        config::Tuple<config::ExtraElements::InvalidLength, std::int32_t, std::string, bool>;
    EXPECT_EQ(failure<PreparedTriple>(R"([-4, "torch", true, 1])"),
              "invalid length 4, expected fewer elements in array");
    // The first failing member ends the read; later members are not looked at.
    EXPECT_EQ(failure<Triple>(R"([-4, 5, @])"), "invalid type: integer `5`, expected a string");

    // Compact style leaves out blanks and line breaks, so the written text can be compared as one
    // literal.
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<std::vector<Triple>>(w, {Triple{1, "a", false}, Triple{2, "b", true}});
    EXPECT_EQ(w.text(), R"([[1,"a",false],[2,"b",true]])");
    // Reading the written text again shows that the writer's array form is one the reader accepts,
    // element by element and in the same order.
    auto back = config::read_text<std::vector<Triple>>(w.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at(1), (Triple{2, "b", true}));
}

TEST(ConfigTextMap, ObjectMembersLaterKeyWins) {
    using Costs = std::map<std::string, TestSpan, std::less<>>;
    auto costs = config::read_text<Costs>(
        R"({"b": [1, 2], "a": {"lo": 3, "hi": 4}, "b": [5, 6], "\u0063": [], "": {}})");
    ASSERT_TRUE(costs) << costs.error().text();
    EXPECT_EQ(
        *costs,
        (Costs{{"", TestSpan{}}, {"a", TestSpan{3, 4}}, {"b", TestSpan{5, 6}}, {"c", TestSpan{}}}));
    // An object with no members gives an empty map and is not a failure.
    EXPECT_TRUE(config::read_text<Costs>(" { } ")->empty());

    // A null is refused both for the map and for a value, as TestSpan is not optional. In the last
    // row the failure comes from the record inside the map, which has two fields but gets three
    // elements.
    const std::pair<std::string_view, std::string_view> failures[] = {
        {"[]", "invalid type: sequence, expected a map"},
        {"null", "invalid type: null, expected a map"},
        {R"({"a": null})", "invalid type: null, expected struct TestSpan"},
        {R"({"a": [1, 2],})", "trailing comma"},
        {R"({"a": [1, 2]} [])", "trailing characters"},
        {R"({"a": [1, 2, 3]})", "trailing characters"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure<Costs>(text), message);
    }
}

TEST(ConfigTextMap, UnorderedMapsReadAlikeAndWriteInKeyOrder) {
    using Weights = std::unordered_map<std::string, std::vector<double>>;
    // "z" occurs twice and keeps the later list, [3]; the elements of the two lists are not
    // joined.
    auto weights = config::read_text<Weights>(R"({"z": [1], "m": [], "a": [0.5, 2], "z": [3]})");
    ASSERT_TRUE(weights) << weights.error().text();
    EXPECT_EQ(*weights, (Weights{{"z", {3.0}}, {"m", {}}, {"a", {0.5, 2.0}}}));
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<Weights>(w, *weights);
    // Keys come out sorted, so the text does not depend on the hash table's order. Whole doubles
    // keep a fraction, 2.0 and 3.0, which tells them from integers.
    EXPECT_EQ(w.text(), R"({"a":[0.5,2.0],"m":[],"z":[3.0]})");
}

TEST(ConfigPreparedRecord, ExtraElementsFailByTheArrayLength) {
    // Too few elements are no failure here: neither field is required, so the missing b stays
    // empty.
    auto short_form = config::read_text<TestPrepared>("[7]");
    ASSERT_TRUE(short_form);
    EXPECT_EQ(*short_form, (TestPrepared{7, std::nullopt}));
    // The unknown key "x" comes twice with values of different shapes and is skipped both times.
    // The duplicate check covers known fields, as the last row of the table below shows. The
    // absent a stays 0.
    auto lenient = config::read_text<TestPrepared>(R"({"x": [1, {"y": 2}], "b": 1.5, "x": 0})");
    ASSERT_TRUE(lenient) << lenient.error().text();
    EXPECT_EQ(*lenient, (TestPrepared{0, 1.5f}));

    // Syntax failures win over the length, because the rest of the array has to be read before its
    // elements are counted: `[1, null, 3,]` has an extra element but reports the comma.
    const std::pair<std::string_view, std::string_view> failures[] = {
        {"[1, null, 3]", "invalid length 3, expected fewer elements in array"},
        {R"([1, null, [3, [4]], {"a": 5}])", "invalid length 4, expected fewer elements in array"},
        {"[1, null,]", "trailing comma"},
        {"[1, null, 3,]", "trailing comma"},
        {"[1, null, 3 4]", "expected `,` or `]`"},
        {"[1, null, [3,]]", "expected value"},  // inside the skipped element
        {"[1, null, 3", "EOF while parsing a list"},
        {R"({"a": 1, "a": 2})", "duplicate field `a`"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure<TestPrepared>(text), message);
    }
    // A configuration record keeps its own rule.
    EXPECT_EQ(failure<TestSpan>("[1, 2, 3]"), "trailing characters");
    // The rule is part of the record's schema, set by the macro that declared it, so both kinds of
    // record can be used side by side.
    EXPECT_EQ(config::schema_of<TestPrepared>().extra, config::ExtraElements::InvalidLength);
    EXPECT_EQ(config::schema_of<TestSpan>().extra, config::ExtraElements::TrailingCharacters);
    // Known fields have the indexes 0 and 1; the field count, 2, stands for a key that matches
    // none.
    EXPECT_EQ(test_prepared_match_field("c"), 2u);
}

TEST(ConfigRequiredField, AbsentKeyOrShortArrayFails) {
    // Both neighbours of the required field may be missing: first stays 0 and rest stays empty.
    auto object = config::read_text<TestNeeds>(R"({"name": "n"})");
    ASSERT_TRUE(object) << object.error().text();
    EXPECT_EQ(*object, (TestNeeds{0, "n", {}}));
    auto array = config::read_text<TestNeeds>(R"([1, "n"])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*array, (TestNeeds{1, "n", {}}));
    // The required name is the second field, and an array cannot leave out a place before it, so
    // at least two elements are needed. The third may be absent.
    EXPECT_EQ(config::schema_of<TestNeeds>().min_elements, 2u);

    // The length message names the full count of 3, although two elements are enough. `Name`
    // differs in case, so it is skipped as unknown and the field still counts as missing. A null
    // is present but is no string, which gives another message.
    const std::pair<std::string_view, std::string_view> failures[] = {
        {"{}", "missing field `name`"},
        {R"({"first": 1, "rest": [2]})", "missing field `name`"},
        {R"({"Name": "n"})", "missing field `name`"},
        {"[]", "invalid length 0, expected struct TestNeeds with 3 elements"},
        {"[1]", "invalid length 1, expected struct TestNeeds with 3 elements"},
        {R"({"name": null})", "invalid type: null, expected a string"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure<TestNeeds>(text), message);
    }
    // Positioned at the closing brace.
    auto missing = config::read_text<TestNeeds>("{\n  \"first\": 1\n}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().line, 3u);
    EXPECT_EQ(missing.error().column, 1u);
}

TEST(ConfigRecordCheck, FailsTheReadAtTheRecordsFirstByte) {
    EXPECT_TRUE(config::read_text<TestSpan>("[1, 2]"));
    // Both ends default to 0, and 0 <= 0 passes the check.
    EXPECT_TRUE(config::read_text<TestSpan>("{}"));
    EXPECT_EQ(failure<TestSpan>(R"({"lo": 3, "hi": 2})"), "lo above hi");
    auto in_list = config::read_text<std::vector<TestSpan>>("[[1, 2],\n  [3, 2]]");
    ASSERT_FALSE(in_list);
    EXPECT_EQ(in_list.error().message, "lo above hi");
    EXPECT_EQ(in_list.error().line, 2u);
    EXPECT_EQ(in_list.error().column, 3u);
    // A failure inside the record comes first and unchanged.
    EXPECT_EQ(failure<TestSpan>(R"({"lo": 3, "hi": "2"})"),
              R"(invalid type: string "2", expected f32)");
}

}  // namespace containers_test
}  // namespace gs_sim
