/*
 * Pins down how records declared by field lists are read from JSON and written back: object and
 * array forms, unknown and repeated keys, optional and nested values, messages, positions and the
 * nesting limit. The order of a field list sets the array form and the order of written members.
 * Tests read through config::read_text; failure() keeps the message of a failed read, and
 * outcome() gives the written value or the message. With outcome() one table runs over several
 * layouts of the same text, since the reader's shortcuts for pretty text must agree with its
 * general path.
 */
#include "gs_sim/config/config_record.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_values.hpp"

namespace gs_sim {
// Named, not unnamed: the records' code is compiled once, below.
namespace record_test {

// A small strict record with a nested record, lists, an optional, an enum and
// a number-or-text field, and a lenient record in the style of the blueprint
// records.
#define GS_TEST_COST_FIELDS(F) \
    F(std::int32_t, type_id)   \
    F(std::int32_t, count)
// Has to come before TestRow, whose field list uses TestCost by value. As the smallest strict
// record it also serves the tests of syntax and messages.
GS_CONFIG_RECORD(TestCost, test_cost, GS_TEST_COST_FIELDS)
GS_CONFIG_RECORD_CODE(TestCost)

#define GS_TEST_ROW_FIELDS(F)         \
    F(std::int32_t, id)               \
    F(std::string, name)              \
    F(bool, on)                       \
    F(float, rate)                    \
    F(config::I64OrText, weight)      \
    F(EnItemRarity, rarity)           \
    F(std::vector<std::int32_t>, ids) \
    F(std::optional<TestCost>, cost)  \
    F(std::vector<TestCost>, costs)   \
    F(std::int32_t, class_id, "class")
GS_CONFIG_RECORD(TestRow, test_row, GS_TEST_ROW_FIELDS)
GS_CONFIG_RECORD_CODE(TestRow)

#define GS_TEST_BP_FIELDS(F)       \
    F(std::string, folder)         \
    F(std::optional<float>, speed) \
    F(std::vector<std::string>, tags)
GS_CONFIG_RECORD_LENIENT(TestBp, test_bp, GS_TEST_BP_FIELDS)
GS_CONFIG_RECORD_CODE(TestBp)

// Optional fields in a row, as most of the cache's attribute records hold.
#define GS_TEST_OPTS_FIELDS(F)        \
    F(std::optional<std::int32_t>, a) \
    F(std::optional<std::int32_t>, b) \
    F(std::optional<TestCost>, c)     \
    F(std::int32_t, d)
GS_CONFIG_RECORD(TestOpts, test_opts, GS_TEST_OPTS_FIELDS)
GS_CONFIG_RECORD_CODE(TestOpts)

// A record that holds itself, for nesting depth.
#define GS_TEST_NODE_FIELDS(F) F(std::vector<TestNode>, children)
GS_CONFIG_RECORD(TestNode, test_node, GS_TEST_NODE_FIELDS)
GS_CONFIG_RECORD_CODE(TestNode)

TestRow sample_row() {
    // Each field gets a value other than its default, so a field the reader drops or puts in the
    // wrong place shows up in the comparison.
    TestRow row;
    row.id = 7;
    row.name = "torch";
    row.on = true;
    row.rate = 0.5f;
    // Beyond 32 bits, so a reader that narrowed the value would be noticed.
    row.weight = -9000000000;
    row.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    row.ids = {1, 2, 3};
    row.cost = TestCost{100069, 5};
    // The second count is 0 because both sample texts leave it out: `{"type_id": 3}` in one and
    // `[3]` in the other.
    row.costs = {TestCost{1, 2}, TestCost{3, 0}};
    row.class_id = 4;
    return row;
}

// The object form gives weight as text and rarity by name; the array form below gives both as
// numbers. The lists mix records in object and array form. Both texts must still give
// sample_row().
constexpr std::string_view kSampleObject =
    R"({"id": 7, "name": "torch", "on": true, "rate": 0.5, "weight": "-9000000000",
        "rarity": "EN_ITEM_RARITY_EPIC", "ids": [1, 2, 3], "cost": {"type_id": 100069, "count": 5},
        "costs": [[1, 2], {"type_id": 3}], "class": 4})";
constexpr std::string_view kSampleArray =
    R"([7, "torch", true, 0.5, -9000000000, 5, [1,2,3], [100069, 5], [{"type_id": 1, "count": 2}, [3]], 4])";

// Drops the position and keeps the message, with `(read)` standing for an unexpected success.
template <class T>
std::string failure(std::string_view text) {
    auto v = config::read_text<T>(text);
    if (v) return "(read)";
    return v.error().message;
}

// ---------------------------------------------------------------------------
// Reading: the same table over the strict and the lenient record where the
// rules agree.

struct Outcome {
    // Shared by several tests. The empty error as a mark for success is used by the first of them;
    // the others expect a message in every row.
    std::string_view text;
    std::string_view error;  // empty: reads as the default record
};

// The expected text is compared as a prefix, since the full message ends in the record's name,
// which differs between the two records. The last two lines of the test check whole messages.
TEST(ConfigRecord, EmptyFormsAndShapeFailuresAgreeForStrictAndLenient) {
    const Outcome cases[] = {
        {"{}", ""},
        {"[]", ""},
        {" { } ", ""},
        {"[ ]", ""},
        {"null", "invalid type: null, expected struct "},
        {"7", "invalid type: integer `7`, expected struct "},
        {R"("x")", R"(invalid type: string "x", expected struct )"},
        {"true", "invalid type: boolean `true`, expected struct "},
        {"", "EOF while parsing a value"},
        {"{,}", "key must be a string"},
        {"{7: 1}", "key must be a string"},
        {"[,]", "expected value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto strict = config::read_text<TestRow>(c.text);
        auto lenient = config::read_text<TestBp>(c.text);
        // An empty object and an empty array both leave all fields at their defaults, as neither
        // record requires a field.
        if (c.error.empty()) {
            ASSERT_TRUE(strict) << strict.error().text();
            ASSERT_TRUE(lenient) << lenient.error().text();
            EXPECT_EQ(*strict, TestRow{});
            EXPECT_EQ(*lenient, TestBp{});
        } else {
            ASSERT_FALSE(strict);
            ASSERT_FALSE(lenient);
            EXPECT_TRUE(strict.error().message.starts_with(c.error)) << strict.error().message;
            EXPECT_TRUE(lenient.error().message.starts_with(c.error)) << lenient.error().message;
        }
    }
    EXPECT_EQ(failure<TestRow>("null"), "invalid type: null, expected struct TestRow");
    EXPECT_EQ(failure<TestBp>("null"), "invalid type: null, expected struct TestBp");
}

TEST(ConfigRecord, ArrayFormEqualsObjectFormAndKeyOrderDoesNotMatter) {
    // Besides the order of keys, this shows that the two spellings of a value, such as
    // "-9000000000" and -9000000000, end in the same field value.
    auto object = config::read_text<TestRow>(kSampleObject);
    auto array = config::read_text<TestRow>(kSampleArray);
    ASSERT_TRUE(object) << object.error().text();
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*object, sample_row());
    EXPECT_EQ(*array, sample_row());

    // The keys come in exactly the reverse of the declared order, so none but a middle one could
    // be where a reader expecting the next field would look.
    auto reordered = config::read_text<TestRow>(
        R"({"class": 4, "costs": [[1, 2], [3]], "cost": [100069, 5], "ids": [1,2,3], "rarity": 5,
          "weight": -9000000000, "rate": 0.5, "on": true, "name": "torch", "id": 7})");
    ASSERT_TRUE(reordered) << reordered.error().text();
    EXPECT_EQ(*reordered, sample_row());
}

TEST(ConfigRecord, ShortArrayKeepsDefaultsAndLongArrayFails) {
    // Elements fill the fields from the front; count, which got none, keeps its 0.
    auto short_form = config::read_text<TestCost>("[100069]");
    ASSERT_TRUE(short_form);
    EXPECT_EQ(*short_form, (TestCost{100069, 0}));

    // What follows the last field decides the message. A comma and a bracket give `trailing
    // comma`; a comma and anything else, even the end of the text, gives `trailing characters`. If
    // the text ends right after the 2, the list is simply unfinished.
    const Outcome failures[] = {
        {"[1, 2, 3]", "trailing characters"},
        {"[1, 2, 3, 4]", "trailing characters"},
        {"[1, 2,]", "trailing comma"},
        {"[1,]", "trailing comma"},
        {"[1 2]", "expected `,` or `]`"},
        {"[1, 2", "EOF while parsing a list"},
        // After the last field anything but the closing bracket is extra.
        {"[1, 2 3]", "trailing characters"},
        {"[1, 2,", "trailing characters"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<TestCost>(c.text), c.error);
    }
    // The lenient rule is about keys; positions are as strict as ever.
    EXPECT_EQ(failure<TestBp>(R"(["a", 1, [], 0])"), "trailing characters");
}

TEST(ConfigRecord, ObjectSyntaxFailures) {
    // A colon or comma that is missing is told apart from an object that ends too early. The same
    // four rows serve both records.
    const Outcome failures[] = {
        {R"({"type_id": 1,})", "trailing comma"},
        {R"({"type_id": 1 "count": 2})", "expected `,` or `}`"},
        {R"({"type_id" 1})", "expected `:`"},
        {R"({"type_id": 1)", "EOF while parsing an object"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<TestCost>(c.text), c.error);
        // Bytes 2 to 8 of each text are `type_id`; they are replaced by `folder_`, which has the
        // same length. TestBp does not know that key, so the same failures must come out while a
        // value is being skipped.
        EXPECT_EQ(failure<TestBp>(std::string(c.text).replace(2, 7, "folder_")), c.error);
    }
}

TEST(ConfigRecord, StrictRecordFailsOnUnknownKeyBeforeItsValue) {
    // Keys are matched whole and with case: a blank at the end, a capital or a missing ending
    // makes another key. The message lists the known keys so that a misspelling can be found.
    const Outcome cases[] = {
        {R"({"x": 1})", "unknown field `x`, expected `type_id` or `count`"},
        // The value is never looked at, so even a malformed one gives this failure.
        {R"({"x": @})", "unknown field `x`, expected `type_id` or `count`"},
        {R"({"type_id": 1, "ID": 2})", "unknown field `ID`, expected `type_id` or `count`"},
        {R"({"type_id ": 1})", "unknown field `type_id `, expected `type_id` or `count`"},
        {R"({"Type_id": 1})", "unknown field `Type_id`, expected `type_id` or `count`"},
        {R"({"": 1})", "unknown field ``, expected `type_id` or `count`"},
        {R"({"type": 1})", "unknown field `type`, expected `type_id` or `count`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<TestCost>(c.text), c.error);
    }
    // The wording follows the number of fields: one is named alone, two are joined by `or`, and
    // longer lists begin with `one of`. The last field appears as `class`, its JSON key, not as
    // class_id.
    EXPECT_EQ(failure<TestRow>(R"({"ID": 1})"),
              "unknown field `ID`, expected one of `id`, `name`, `on`, `rate`, `weight`, `rarity`, "
              "`ids`, "
              "`cost`, `costs`, `class`");
    EXPECT_EQ(failure<TestNode>(R"({"child": []})"), "unknown field `child`, expected `children`");
    // The failure carries the position just after the key.
    auto e = config::read_text<TestCost>("{\n  \"x\": 1}");
    // The second line is `  "x": 1}`. Its key takes columns 3 to 5, so column 6 is the colon.
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().line, 2u);
    EXPECT_EQ(e.error().column, 6u);
}

TEST(ConfigRecord, LenientRecordSkipsUnknownKeysAnyNumberOfTimes) {
    // `x` comes three times without being a duplicate, and `Folder`, which differs in case from
    // the known key, must not overwrite "Goblin". The integer 2 is accepted for the float field.
    auto bp = config::read_text<TestBp>(
        R"({"x": {"deep": [1, {"y": null}]}, "folder": "Goblin", "x": 3, "Folder": "no",
          "speed": 2, "x": "again", "tags": ["a", "b"]})");
    ASSERT_TRUE(bp) << bp.error().text();
    EXPECT_EQ(bp->folder, "Goblin");
    EXPECT_EQ(bp->speed, std::optional<float>(2.0f));
    EXPECT_EQ(bp->tags, (std::vector<std::string>{"a", "b"}));

    // With no known key at all the record still reads, with every field at its default.
    auto only_unknown = config::read_text<TestBp>(R"({"chance": 1, "Chance": 2})");
    ASSERT_TRUE(only_unknown);
    EXPECT_EQ(*only_unknown, TestBp{});

    // A skipped value must still be well-formed; a comma in it must be
    // followed by a value or a key.
    EXPECT_EQ(failure<TestBp>(R"({"x": [1,]})"), "expected value");
    // The messages differ from those of a record's own commas: a comma before the closing brace
    // gives `trailing comma` in a record, but `key must be a string` inside a skipped object.
    EXPECT_EQ(failure<TestBp>(R"({"x": {"y": 1,}})"), "key must be a string");
    EXPECT_EQ(failure<TestBp>(R"({"x": tru})"), "expected ident");
}

TEST(ConfigRecord, RepeatedKnownKeyFailsBeforeTheSecondValue) {
    // The repeat fails even with the same value, and before that value is looked at: in the last
    // row the malformed `@` is never reached.
    const Outcome strict_cases[] = {
        {R"({"type_id": 1, "type_id": 1})", "duplicate field `type_id`"},
        {R"({"type_id": 1, "count": 2, "type_id": 3})", "duplicate field `type_id`"},
        {R"({"type_id": 1, "type_id": @})", "duplicate field `type_id`"},
    };
    for (const auto& c : strict_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<TestCost>(c.text), c.error);
    }
    // A null counts as having been given. Whether a key was seen must therefore be kept apart from
    // the field's value, which is empty both before and after a null.
    EXPECT_EQ(failure<TestBp>(R"({"speed": null, "x": 1, "speed": null})"),
              "duplicate field `speed`");
    EXPECT_EQ(failure<TestBp>(R"({"folder": "a", "folder": @})"), "duplicate field `folder`");
}

TEST(ConfigRecord, EscapedKeysMatchByTheirDecodedText) {
    auto cost = config::read_text<TestCost>(R"({"type\u005fid": 3, "\u0063ount": 4})");
    ASSERT_TRUE(cost) << cost.error().text();
    EXPECT_EQ(*cost, (TestCost{3, 4}));
    EXPECT_EQ(failure<TestCost>(R"({"type_id": 3, "type\u005fid": 4})"),
              "duplicate field `type_id`");
}

TEST(ConfigRecord, FieldValueFailuresFailTheRecord) {
    // A value of the wrong kind is an `invalid type`, one of the right kind but out of range an
    // `invalid value`: 3.0 is the first for an i32, 2147483648 the second. For the optional cost,
    // `nullx` reads a whole null and then fails on the x, where a comma or brace is due; `nulx`
    // fails inside the word.
    const Outcome cases[] = {
        {R"({"id": null})", "invalid type: null, expected i32"},
        {R"({"id": "3"})", R"(invalid type: string "3", expected i32)"},
        {R"({"id": 3.0})", "invalid type: floating point `3.0`, expected i32"},
        {R"({"id": -0})", "invalid type: floating point `-0.0`, expected i32"},
        {R"({"id": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
        {R"({"on": "true"})", R"(invalid type: string "true", expected a boolean)"},
        {R"({"name": 1})", "invalid type: integer `1`, expected a string"},
        {R"({"rarity": "EPIC"})", "unknown EnItemRarity `EPIC`"},
        {R"({"ids": null})", "invalid type: null, expected a sequence"},
        {R"({"ids": [1, 2, "x"]})", R"(invalid type: string "x", expected i32)"},
        {R"({"ids": [1, 2,]})", "trailing comma"},
        {R"({"ids": [1 2]})", "expected `,` or `]`"},
        {R"({"costs": [null]})", "invalid type: null, expected struct TestCost"},
        {R"({"costs": [[1], [2], [3, 4, 5]]})", "trailing characters"},
        {R"({"cost": nul})", "expected ident"},
        {R"({"cost": nulx})", "expected ident"},
        {R"({"cost": 5})", "invalid type: integer `5`, expected struct TestCost"},
        {R"({"cost": {"weight": 1}})", "unknown field `weight`, expected `type_id` or `count`"},
        {R"({"cost": nullx})", "expected `,` or `}`"},
        {R"({"weight": 4.2e1})",
         "invalid type: floating point `42.0`, expected a int64 as string or number"},
        {R"({"cost": nu)", "EOF while parsing a value"},
        // An optional value still needs its colon.
        {R"({"cost" {}})", "expected `:`"},
        {R"({"cost" null})", "expected `:`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure<TestRow>(c.text), c.error);
    }
    // The lenient rule concerns unknown keys and nothing else: the colon and the type of a known
    // field are checked as in a strict record.
    EXPECT_EQ(failure<TestBp>(R"({"speed" 5})"), "expected `:`");
    EXPECT_EQ(failure<TestBp>(R"({"speed": "1"})"), R"(invalid type: string "1", expected f32)");
}

// A 64-bit field written as text is read alike whether its text is short
// digits (taken from one word), longer, signed, escaped or a number, and
// whether more text follows the value or the text ends soon after it.
TEST(ConfigRecord, IntegerTextReadsAlikeOnEveryPath) {
    // error decides which of the other two counts: with a message, value is just a filler.
    struct Case {
        std::string_view weight;  // the value's JSON text
        std::int64_t value;
        std::string_view error;  // empty: reads as `value`
    };
    // The lengths matter: seven digits with the closing quote take eight bytes, eight digits take
    // nine. Leading zeros and a plus sign are accepted in text. 9223372036854775807 is the largest
    // signed 64-bit value, and one more must fail instead of wrapping round. Empty text is a
    // failure, not 0.
    const Case cases[] = {
        {R"("5")", 5, ""},
        {R"("0")", 0, ""},
        {R"("0042")", 42, ""},
        {R"("1234567")", 1234567, ""},
        {R"("12345678")", 12345678, ""},
        {R"("9223372036854775807")", std::numeric_limits<std::int64_t>::max(), ""},
        {R"("-7")", -7, ""},
        {R"("+42")", 42, ""},
        {R"("4\u0032")", 42, ""},
        {"42", 42, ""},
        {R"("")", 0, "cannot parse integer from empty string"},
        {R"("42 ")", 0, "invalid digit found in string"},
        {R"("4x")", 0, "invalid digit found in string"},
        {R"("9223372036854775808")", 0, "number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        // The first form puts another member after the value, the second ends the text one brace
        // after it, so a reader that looks ahead meets both a long and a short rest.
        for (const bool more : {true, false}) {
            // Doubled braces are fmt's way to write one brace; the single pair in the middle takes
            // the value's text.
            const std::string text = more ? fmt::format(R"({{"weight": {}, "id": 12345678}})", c.weight)
                                          : fmt::format(R"({{"weight": {}}})", c.weight);
            SCOPED_TRACE(text);
            auto row = config::read_text<TestRow>(text);
            if (c.error.empty()) {
                ASSERT_TRUE(row) << row.error().text();
                EXPECT_EQ(row->weight, c.value);
            } else {
                ASSERT_FALSE(row);
                EXPECT_EQ(row.error().message, c.error);
            }
        }
    }
}

TEST(ConfigRecord, OptionalAndListValues) {
    // A null for the optional field and empty lists equal the defaults, so the row cannot be told
    // from one read from `{}`.
    auto row = config::read_text<TestRow>(R"({"cost": null, "ids": [ ], "costs": []})");
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, TestRow{});

    // An empty object is a value: the cost is present with both numbers at 0, which differs from
    // the null above.
    auto present = config::read_text<TestRow>(R"({"cost": {}})");
    ASSERT_TRUE(present);
    EXPECT_EQ(present->cost, std::optional<TestCost>(TestCost{}));

    auto bp = config::read_text<TestBp>(R"({"speed": 1})");
    ASSERT_TRUE(bp);
    EXPECT_EQ(bp->speed, std::optional<float>(1.0f));

    // A null takes no value from the element read before it, in either form
    // of the record.
    auto rows = config::read_text<std::vector<TestRow>>(
        R"([{"cost": {"type_id": 2}, "class": 1}, {"cost": null, "class": 2},
            [0, "", false, 0, 0, 5, [], {"count": 3}], [0, "", false, 0, 0, 5, [], null, [], 4]])");
    // The rows alternate between a cost and none, first as objects and then as arrays, to show
    // that nothing carries over. The third row ends with its cost, so its costs and class_id keep
    // their defaults.
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].cost, std::optional<TestCost>(TestCost{2, 0}));
    EXPECT_EQ((*rows)[1].cost, std::nullopt);
    EXPECT_EQ((*rows)[1].class_id, 2);
    EXPECT_EQ((*rows)[2].cost, std::optional<TestCost>(TestCost{0, 3}));
    EXPECT_EQ((*rows)[3].cost, std::nullopt);
    EXPECT_EQ((*rows)[3].class_id, 4);

    whorl::json::Reader r{"  null"};
    // Blanks before the null are skipped, and the result has two layers: the read succeeded, and
    // the optional it gave is empty.
    auto none = config::read_option<std::uint8_t>(r);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    // 255 is the largest u8, so 256 is an integer out of range, while 1.0 below fails by type. The
    // optional wrapper passes on the messages of the inner type.
    whorl::json::Reader r255{"255"};
    EXPECT_EQ(config::read_option<std::uint8_t>(r255).value(), std::optional<std::uint8_t>(255));
    whorl::json::Reader r256{"256"};
    EXPECT_EQ(config::read_option<std::uint8_t>(r256).error().message,
              "invalid value: integer `256`, expected u8");
    whorl::json::Reader r1{"1.0"};
    EXPECT_EQ(config::read_option<std::uint8_t>(r1).error().message,
              "invalid type: floating point `1.0`, expected u8");
    // Both begin like null. `nu` ends too early, while `ni` has a wrong letter, and the messages
    // keep these apart instead of naming the type TestCost.
    whorl::json::Reader nu{"nu"};
    EXPECT_EQ(config::read_option<TestCost>(nu).error().message, "EOF while parsing a value");
    whorl::json::Reader ni{"ni"};
    EXPECT_EQ(config::read_option<TestCost>(ni).error().message, "expected ident");
}

// What reading `text` as a T gives: the value written back compactly, or the
// failure's message.
template <class T>
std::string outcome(std::string_view text) {
    // The result is one string for both cases. A written record begins with a brace and the
    // messages do not, which the test of long keys further down relies on to tell them apart.
    auto v = config::read_text<T>(text);
    if (!v) return v.error().message;
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<T>(w, *v);
    return std::move(w).take();
}

// Pretty text as the writer lays it out takes the reader's shortcuts (the
// expected key compared in place, a null taken right after `": "`) once
// enough text follows; the same members on one line take the general path.
// Both must read alike, and as expected.
TEST(ConfigRecord, PrettyTextReadsAsTheSameMembersOnOneLine) {
    struct Case {
        std::string_view text;
        std::string_view expected;  // the value written back, or the message
    };
    // Rows with odd spacing, an escaped key or another order still give the same value, written in
    // declared order. In the rows of near keys, `type_idx` is one byte longer than the expected
    // key, `type_i` one shorter, and `ype_id` matches just its end.
    const Case cost_cases[] = {
        {"{\n  \"type_id\": 1,\n  \"count\": 2\n}", R"({"type_id":1,"count":2})"},
        {"{\n  \"type_id\" : 1,\n  \"count\":2\n}", R"({"type_id":1,"count":2})"},
        {"{\n  \"type\\u005fid\": 1,\n  \"count\": 2\n}", R"({"type_id":1,"count":2})"},
        {"{\n  \"count\": 2,\n  \"type_id\": 1\n}", R"({"type_id":1,"count":2})"},
        // A key that only starts or ends like the expected one is another key.
        {"{\n  \"type_idx\": 1\n}", "unknown field `type_idx`, expected `type_id` or `count`"},
        {"{\n  \"type_i\": 1\n}", "unknown field `type_i`, expected `type_id` or `count`"},
        {"{\n  \"ype_id\": 1\n}", "unknown field `ype_id`, expected `type_id` or `count`"},
        {"{\n  \"type_id\": 1,\n  \"count_\": 2\n}",
         "unknown field `count_`, expected `type_id` or `count`"},
        // A repeat is caught whether it comes where expected or not.
        {"{\n  \"type_id\": 1,\n  \"type_id\": 2\n}", "duplicate field `type_id`"},
        {"{\n  \"count\": 1,\n  \"type_id\": 2,\n  \"count\": 3\n}", "duplicate field `count`"},
        {"{\n  \"type_id\": 1,\n  \"count\" 2\n}", "expected `:`"},
        {"{\n  \"type_id\": 1,\n  \"count\": 2,\n}", "trailing comma"},
    };
    // The first row gives the fields in declared order, so each key comes where it is expected.
    // The second skips to cost and then to class, and the fields passed over are written with
    // their defaults.
    const Case row_cases[] = {
        {"{\n  \"id\": 1,\n  \"name\": \"a\",\n  \"on\": true,\n  \"rate\": 0.5,\n"
         "  \"weight\": \"3\",\n  \"rarity\": \"EN_ITEM_RARITY_EPIC\",\n  \"ids\": [],\n"
         "  \"cost\": null,\n  \"costs\": [],\n  \"class\": 4\n}",
         R"({"id":1,"name":"a","on":true,"rate":0.5,"weight":"3","rarity":"EN_ITEM_RARITY_EPIC",)"
         R"("ids":[],"cost":null,"costs":[],"class":4})"},
        {"{\n  \"cost\": {\n    \"type_id\": 1\n  },\n  \"class\": 2\n}",
         R"({"id":0,"name":"","on":false,"rate":0.0,"weight":"0","rarity":"EN_ITEM_RARITY_NONE",)"
         R"("ids":[],"cost":{"type_id":1,"count":0},"costs":[],"class":2})"},
        {"{\n  \"cost\": null,\n  \"cost\": null\n}", "duplicate field `cost`"},
        {"{\n  \"cost\": nullx\n}", "expected `,` or `}`"},
        {"{\n  \"cost\": nul\n}", "expected ident"},
        {"{\n  \"id\": null\n}", "invalid type: null, expected i32"},
        {"{\n  \"ids\": null\n}", "invalid type: null, expected a sequence"},
    };
    // An unknown key stands between two known ones here, so the reader has to find speed again
    // after skipping. In the second row the null marks speed as seen, and the value after it is a
    // repeat.
    const Case bp_cases[] = {
        {"{\n  \"folder\": \"a\",\n  \"x\": 1,\n  \"speed\": 2\n}",
         R"({"folder":"a","speed":2.0,"tags":[]})"},
        {"{\n  \"folder\": \"a\",\n  \"speed\": null,\n  \"speed\": 1\n}",
         "duplicate field `speed`"},
    };
    // Runs of nulls in different places, lengths and orders. A run must record each field it
    // passes, or the repeats of `a`, `b` and `c` would go unnoticed, and it must not run on into
    // `d`, which is no optional and refuses null. Absent fields are written as null, and an absent
    // d as 0.
    const Case opts_cases[] = {
        {"{\n  \"a\": null,\n  \"b\": null,\n  \"c\": null,\n  \"d\": 1\n}",
         R"({"a":null,"b":null,"c":null,"d":1})"},
        {"{\n  \"a\": null,\n  \"b\": 2,\n  \"c\": null\n}", R"({"a":null,"b":2,"c":null,"d":0})"},
        // Present values before and between rows of nulls, the first with
        // a line as long as a null's.
        {"{\n  \"a\": 7777,\n  \"b\": null,\n  \"c\": null\n}",
         R"({"a":7777,"b":null,"c":null,"d":0})"},
        {"{\n  \"a\": null,\n  \"b\": 12,\n  \"c\": {\n    \"count\": 1\n  },\n  \"d\": 3\n}",
         R"({"a":null,"b":12,"c":{"type_id":0,"count":1},"d":3})"},
        {"{\n  \"d\": 4,\n  \"a\": null,\n  \"b\": null,\n  \"c\": {\n    \"count\": 1\n  }\n}",
         R"({"a":null,"b":null,"c":{"type_id":0,"count":1},"d":4})"},
        {"{\n  \"a\": null,\n  \"c\": null,\n  \"b\": null\n}",
         R"({"a":null,"b":null,"c":null,"d":0})"},
        {"{\n  \"a\": null,\n  \"b\" : null,\n  \"c\":null\n}",
         R"({"a":null,"b":null,"c":null,"d":0})"},
        {"{\n  \"a\": null,\n  \"b\": null,\n  \"a\": null\n}", "duplicate field `a`"},
        {"{\n  \"b\": null,\n  \"a\": null,\n  \"b\": null\n}", "duplicate field `b`"},
        {"{\n  \"c\": null,\n  \"a\": null,\n  \"b\": null,\n  \"c\": null\n}",
         "duplicate field `c`"},
        {"{\n  \"a\": null,\n  \"b\": nullx,\n  \"c\": null\n}", "expected `,` or `}`"},
        {"{\n  \"a\": null,\n  \"b\": nul,\n  \"c\": null\n}", "expected ident"},
        {"{\n  \"a\": null,\n  \"bb\": null\n}",
         "unknown field `bb`, expected one of `a`, `b`, `c`, `d`"},
        {"{\n  \"a\": null,\n  \"b\": null,\n  \"d\": null\n}", "invalid type: null, expected i32"},
        // A row is taken as far as its lines are the writer's: a line cut
        // short, indented otherwise, or with a key that only starts like the
        // next one ends it where the general path takes over.
        {"{\n  \"a\": null,\n  \"b\": null,\n   \"c\": null\n}",
         R"({"a":null,"b":null,"c":null,"d":0})"},
        {"{\n  \"a\": null,\n \"b\": null,\n  \"c\": null\n}",
         R"({"a":null,"b":null,"c":null,"d":0})"},
        {"{\n  \"a\": null,\n  \"b\": null", "EOF while parsing an object"},
        {"{\n  \"a\": null,\n  \"b\": null,\n  \"c\": nulll\n}", "expected `,` or `}`"},
        {"{\n  \"a\": null,\n  \"bc\": null\n}",
         "unknown field `bc`, expected one of `a`, `b`, `c`, `d`"},
        {"{\n  \"a\": null,\n  \"\\u0062\": null,\n  \"c\": null\n}",
         R"({"a":null,"b":null,"c":null,"d":0})"},
        {"{\n  \"c\": {\n    \"type_id\": 1\n  },\n  \"a\": null,\n  \"b\": null,\n  \"a\": 1\n}",
         "duplicate field `a`"},
    };
    // Rows met deeper in: the lines' indentation follows the level.
    const Case nested_cases[] = {
        {"[\n  {\n    \"a\": null,\n    \"b\": null,\n    \"c\": null,\n    \"d\": 1\n  },\n"
         "  {\n    \"a\": null,\n    \"b\": 2,\n    \"c\": null,\n    \"d\": 3\n  }\n]",
         R"([{"a":null,"b":null,"c":null,"d":1},{"a":null,"b":2,"c":null,"d":3}])"},
        {"[\n  {\n    \"a\": null,\n    \"b\": null\n  },\n  {\n    \"b\": null,\n    \"b\": null\n  }\n]",
         "duplicate field `b`"},
    };
    // Room for the shortcuts: they look a fixed way ahead.
    const std::string padding(80, ' ');
    // Turns a line break and the blanks after it into one blank. The cases have line breaks only
    // between tokens, so the members stay the same while the writer's layout is gone.
    auto one_line = [](std::string_view text) {
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') {
                line += text[i];
                continue;
            }
            line += ' ';
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        }
        return line;
    };
    // T appears in no parameter and cannot be deduced, so the calls below name operator() to give
    // it.
    auto check = [&]<class T>(std::span<const Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            // Every text is read three ways: with 80 blanks behind it, on one line, and ending at
            // its last byte. All three must give the same value or the same message.
            EXPECT_EQ(outcome<T>(std::string(c.text) + padding), c.expected);
            EXPECT_EQ(outcome<T>(one_line(c.text)), c.expected);
            // Rows of nulls are taken up to the text's last byte.
            EXPECT_EQ(outcome<T>(c.text), c.expected);
        }
    };
    check.operator()<TestCost>(cost_cases);
    check.operator()<TestRow>(row_cases);
    check.operator()<TestBp>(bp_cases);
    check.operator()<TestOpts>(opts_cases);
    // The list is read as a whole, so a repeat in its second record fails the entire read and
    // gives the bare message.
    check.operator()<std::vector<TestOpts>>(nested_cases);

    // Placed just past the repeated key, as without the shortcut.
    auto repeat = config::read_text<TestCost>(
        std::string("{\n  \"count\": 1,\n  \"type_id\": 2,\n  \"count\": 3\n}") + padding);
    ASSERT_FALSE(repeat);
    EXPECT_EQ(repeat.error().text(), "duplicate field `count` at line 4 column 10");
}

TEST(ConfigRecord, NestingLimitCountsEveryObjectAndArray) {
    // [[[...]]] alternates a record (array form) and its list of children.
    auto nested = [](std::size_t levels) {
        // Levels count brackets from the outside in: `[[[]]]` is a record, its list of children,
        // and one child in array form. An empty bracket pair is valid in either role, so the depth
        // alone decides.
        return std::string(levels, '[') + std::string(levels, ']');
    };
    // 127 levels are the most that read; one more fails.
    EXPECT_TRUE(config::read_text<TestNode>(nested(127)));
    EXPECT_EQ(failure<TestNode>(nested(128)), "recursion limit exceeded");

    std::string objects;
    // Every round opens an object and an array, two levels, so 64 rounds reach 128, one over the
    // limit. Mixing both kinds shows that they share one count.
    for (int i = 0; i < 64; ++i) objects += R"({"children":[)";
    for (int i = 0; i < 64; ++i) objects += "]}";
    EXPECT_EQ(failure<TestNode>(objects), "recursion limit exceeded");  // 128 levels
}

TEST(ConfigRecord, WrittenRecordReadsBack) {
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    // Uses the function made for this record by name, where the other tests go through
    // config::write.
    write_test_row(w, sample_row());
    // The writer always picks one form here: records as objects with absent values filled in,
    // weight as quoted text, rarity by name, and class_id under its key `class`. The array form
    // and the bare numbers the reader takes do not come back.
    EXPECT_EQ(
        w.text(),
        R"({"id":7,"name":"torch","on":true,"rate":0.5,"weight":"-9000000000","rarity":"EN_ITEM_RARITY_EPIC",)"
        R"("ids":[1,2,3],"cost":{"type_id":100069,"count":5},"costs":[{"type_id":1,"count":2},)"
        R"({"type_id":3,"count":0}],"class":4})");
    // The written text has to be readable and give the same row, so a change to either side alone
    // is noticed.
    auto back = config::read_text<TestRow>(w.text());
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, sample_row());
}

TEST(ConfigRecord, GeneratedNamesAndTexts) {
    EXPECT_EQ(config::schema_of<TestRow>().expected, "struct TestRow");
    // class is the last of ten fields, hence index 9. class_id is just the C++ name; as a key it
    // matches nothing and gives 10, the field count.
    EXPECT_EQ(test_row_match_field("class"), 9u);
    EXPECT_EQ(test_row_match_field("class_id"), 10u);
    EXPECT_EQ(test_bp_match_field("tags"), 2u);
    EXPECT_EQ(test_bp_match_field("tag"), 3u);  // the ignore index
    whorl::json::Reader r{"[1, 2]"};
    // The per-record function works on a reader the caller owns and can therefore be used in the
    // middle of a longer text; it takes the array form too.
    auto cost = read_test_cost(r);
    ASSERT_TRUE(cost);
    EXPECT_EQ(*cost, (TestCost{1, 2}));
}

}  // namespace record_test
}  // namespace gs_sim

namespace gs_sim {
// Named, not unnamed: the records' code is compiled once, below.
namespace record_test {

// In the style of the cache's root record: every field a table, all required.
#define GS_TEST_TABLES_FIELDS(F)         \
    F(std::vector<TestCost>, test_costs) \
    F(std::vector<TestBp>, test_bps)
// Differs from the lenient record in what absence means: an unknown key is still skipped, but a
// table that is left out fails the read instead of staying empty.
GS_CONFIG_RECORD_ALL_REQUIRED(TestTables, test_tables, GS_TEST_TABLES_FIELDS)
GS_CONFIG_RECORD_CODE(TestTables)

// Keys longer than the length buckets share one bucket and still match whole.
#define GS_TEST_LONG_KEYS_FIELDS(F)                                                                \
    F(std::int32_t, a,                                                                             \
      "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk" \
      "kkkkkkkkkka")                                                                               \
    F(std::int32_t, b,                                                                             \
      "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk" \
      "kkkkkkkkkkb")                                                                               \
    F(std::int32_t, c,                                                                             \
      "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk" \
      "kkkkkkkkkkcc")
GS_CONFIG_RECORD(TestLongKeys, test_long_keys, GS_TEST_LONG_KEYS_FIELDS)
GS_CONFIG_RECORD_CODE(TestLongKeys)

TEST(ConfigRecord, LongKeysMatchWhole) {
    // The common beginning of the three keys. They differ only after 100 equal bytes, so comparing
    // a shorter part could not tell them apart.
    const std::string stem(100, 'k');
    EXPECT_EQ(test_long_keys_match_field(stem + "a"), 0u);
    EXPECT_EQ(test_long_keys_match_field(stem + "b"), 1u);
    EXPECT_EQ(test_long_keys_match_field(stem + "cc"), 2u);
    // Same length as the keys ending in a and b, but another last byte. The next text has the
    // length of the key ending in cc, and the bare stem is shorter than all three. 3, the field
    // count, means no match.
    EXPECT_EQ(test_long_keys_match_field(stem + "c"), 3u);
    EXPECT_EQ(test_long_keys_match_field(stem + "ab"), 3u);
    EXPECT_EQ(test_long_keys_match_field(stem), 3u);
}

// Keys about as long as a member's line may be for the one-look compare of
// the expected key: at an indentation of 2, the first one's line `,\n  "key": `
// takes 63 bytes, the second one's 64; deeper in, neither fits.
#define GS_TEST_SLOT_KEYS_FIELDS(F)                                  \
    F(std::int32_t, a, "ssssssssssssssssssssssssssssssssssssssssssssssssssssssa") \
    F(std::int32_t, b, "sssssssssssssssssssssssssssssssssssssssssssssssssssssssb") \
    F(std::int32_t, c)
// The short third key follows the two long ones, so the reader must get back to ordinary keys
// after a line that does not fit.
GS_CONFIG_RECORD(TestSlotKeys, test_slot_keys, GS_TEST_SLOT_KEYS_FIELDS)
GS_CONFIG_RECORD_CODE(TestSlotKeys)

TEST(ConfigRecord, KeysAtTheEdgeOfALineReadAsOnOneLine) {
    // One byte shorter than the keys they lead to: adding `a` to the first gives 55 bytes, adding
    // `b` to the second gives 56. The bare stems serve below as near misses.
    const std::string a(54, 's'), b(55, 's');
    // The quotes are included. At an indentation of 2 the comma, line break, blanks, quotes, colon
    // and blank add 8 bytes to a key, 55 + 8 = 63 and 56 + 8 = 64. One level deeper the lines take
    // 65 and 66.
    const std::string ka = "\"" + a + "a\"", kb = "\"" + b + "b\"";
    struct Case {
        std::string text;
        std::string expected;  // the value written back, or the message
    };
    // The expected text for each case that reads, in declared order even where the input swaps the
    // long keys.
    const std::string written = "{" + ka + ":1," + kb + ":2,\"c\":3}";
    // The rows place each long key where it is expected, out of turn, repeated, one byte off, or
    // with other spacing. Whichever way the reader compares it, the value or the message must be
    // that of the plain comparison.
    const Case cases[] = {
        {"{\n  " + ka + ": 1,\n  " + kb + ": 2,\n  \"c\": 3\n}", written},
        {"{\n  " + kb + ": 2,\n  " + ka + ": 1,\n  \"c\": 3\n}", written},
        {"{\n  " + ka + ": 1,\n  " + ka + ": 2\n}", "duplicate field `" + a + "a`"},
        {"{\n  " + ka + ": 1,\n  " + kb + ": 2,\n  " + kb + ": 2\n}",
         "duplicate field `" + b + "b`"},
        // One byte short of the expected key, or one past it.
        {"{\n  \"" + a + "\": 1\n}", "unknown field `" + a + "`, expected one of `" + a +
                                               "a`, `" + b + "b`, `c`"},
        {"{\n  " + ka + ": 1,\n  \"" + b + "bb\": 2\n}",
         "unknown field `" + b + "bb`, expected one of `" + a + "a`, `" + b + "b`, `c`"},
        // Spacing the writer does not make after the colon.
        {"{\n  " + ka + ":  1,\n  " + kb + ":\t2,\n  \"c\":3\n}", written},
        {"{\n  " + ka + ": 1,\n  " + kb + ": \n 2,\n  \"c\": 3\n}", written},
        // Lines indented otherwise than the object's first one.
        {"{\n  " + ka + ": 1,\n    " + kb + ": 2,\n  \"c\": 3\n}", written},
        {"{\n    " + ka + ": 1,\n  " + kb + ": 2,\n  \"c\": 3\n}", written},
    };
    const std::string padding(80, ' ');
    // Unlike the helper in the earlier test, this removes just the line breaks and keeps the
    // blanks and the tab, so the spacing within a line is still tried.
    auto one_line = [](std::string_view text) {
        std::string line;
        for (const char c : text) {
            if (c != '\n') line += c;
        }
        return line;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // As before, once with room behind the text, once ending at its last byte, and once on a
        // single line.
        EXPECT_EQ(outcome<TestSlotKeys>(c.text + padding), c.expected);
        EXPECT_EQ(outcome<TestSlotKeys>(c.text), c.expected);
        EXPECT_EQ(outcome<TestSlotKeys>(one_line(c.text)), c.expected);
        // The same one level deeper, as the second element of a list.
        std::string deeper;
        // Two blanks after each line break shift the object one level in, while its first line
        // gets its indentation from the list text below.
        for (const char ch : c.text) {
            deeper += ch;
            if (ch == '\n') deeper += "  ";
        }
        // The first element holds the long key a with 0, so the case under test is met after
        // another record of the same type has been read. Its unset fields must not be marked as
        // seen for the second one.
        const std::string listed = "[\n  {\n    " + ka + ": 0\n  },\n  " + deeper + "\n]";
        // If the case reads, both elements are written, the first with b and c at their default 0.
        // If it fails, the whole list fails with the same message, which is recognised by not
        // starting with a brace.
        const std::string expected_list =
            c.expected.starts_with("{") ? "[{" + ka + ":0," + kb + ":0,\"c\":0}," + c.expected + "]"
                                        : c.expected;
        EXPECT_EQ(outcome<std::vector<TestSlotKeys>>(listed + padding), expected_list);
        EXPECT_EQ(outcome<std::vector<TestSlotKeys>>(listed), expected_list);
    }
}

TEST(ConfigRecord, AllRequiredRecordSkipsUnknownKeysAndNeedsEveryField) {
    // `comment` is skipped twice, with an object and then with null. The tables come in the
    // reverse of the declared order, and an empty list is enough to satisfy a required field.
    auto tables = config::read_text<TestTables>(
        R"({"comment": {"a": [1, 2]}, "test_bps": [{"folder": "x"}], "comment": null, "test_costs": []})");
    ASSERT_TRUE(tables) << tables.error().text();
    EXPECT_EQ(tables->test_bps.size(), 1u);

    // When both tables are absent, the first in declared order is named. `Test_bps` is skipped as
    // unknown, so test_bps is still missing. A null is not taken for an empty table. The array
    // form needs both elements, and a third one follows the strict rule, `trailing characters`.
    const std::pair<std::string_view, std::string_view> failures[] = {
        {"{}", "missing field `test_costs`"},
        {R"({"test_costs": [], "Test_bps": []})", "missing field `test_bps`"},
        {R"({"test_costs": [], "test_costs": @})", "duplicate field `test_costs`"},
        {R"({"test_costs": null, "test_bps": []})", "invalid type: null, expected a sequence"},
        {"[]", "invalid length 0, expected struct TestTables with 2 elements"},
        {"[[]]", "invalid length 1, expected struct TestTables with 2 elements"},
        {"[[], [], []]", "trailing characters"},
        {R"("x")", R"(invalid type: string "x", expected struct TestTables)"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failure<TestTables>(text), message);
    }
    // Arrays at every level: an empty table of costs, then a table of one TestBp whose first
    // field, folder, is "a".
    EXPECT_TRUE(config::read_text<TestTables>("[[], [[\"a\"]]]"));
    // The field count again stands for an unknown key, which this record skips.
    EXPECT_EQ(test_tables_match_field("comment"), 2u);
}

}  // namespace record_test
}  // namespace gs_sim
