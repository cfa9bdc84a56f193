/*
 * Pins down how single values of the configuration cache are read: integers given as a JSON number
 * or as text, weights written as text, lists, attribute offsets, and the search of a throwable's
 * effects for a fixed damage. The value tests read short JSON texts and compare the result or the
 * exact error message. The damage test uses no JSON; it hands callbacks to the scan and records
 * which paths they are asked for. Each test builds its own inputs, so they can run in any order.
 */
#include "gs_sim/config/config_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "gs_sim/config/config_attr.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace {


struct Case {
    std::string_view text;
    std::int64_t value;  // when `error` is empty
    std::string_view error;
};

TEST(ConfigValues, SignedNumberOrText) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // Text takes an optional sign and leading zeros, but no blanks, fraction or exponent. The bare
    // `-0` is refused, since it is read as the floating-point -0.0, while the text "-0" gives 0.
    // The lowest value has a magnitude of 9223372036854775808, one more than the highest, so its
    // digits cannot be gathered in a positive int64 and negated at the end.
    const Case cases[] = {
        {"42", 42, ""},
        {R"("42")", 42, ""},
        {R"("+42")", 42, ""},
        {R"("0042")", 42, ""},
        {"-42", -42, ""},
        {R"("-42")", -42, ""},
        {R"("-0")", 0, ""},
        {"9223372036854775807", kMax, ""},
        {R"("9223372036854775807")", kMax, ""},
        {"-9223372036854775808", kMin, ""},
        {R"("-9223372036854775808")", kMin, ""},
        {"-0", 0, "invalid type: floating point `-0.0`, expected a int64 as string or number"},
        {"42.0", 0, "invalid type: floating point `42.0`, expected a int64 as string or number"},
        {"4.2e1", 0, "invalid type: floating point `42.0`, expected a int64 as string or number"},
        {R"(" 42")", 0, "invalid digit found in string"},
        {R"("42 ")", 0, "invalid digit found in string"},
        {R"("4.2e1")", 0, "invalid digit found in string"},
        {R"("")", 0, "cannot parse integer from empty string"},
        {R"("+")", 0, "invalid digit found in string"},
        {R"("-")", 0, "invalid digit found in string"},
        {R"("--1")", 0, "invalid digit found in string"},
        {"9223372036854775808", 0, "number too large to fit in target type"},
        {R"("9223372036854775808")", 0, "number too large to fit in target type"},
        {R"("-9223372036854775809")", 0, "number too small to fit in target type"},
        // The first problem met wins: the overflow comes before the stray x.
        {R"("99999999999999999999x")", 0, "number too large to fit in target type"},
        {R"("9x99999999999999999999")", 0, "invalid digit found in string"},
        {"null", 0, "invalid type: null, expected a int64 as string or number"},
        {"true", 0, "invalid type: boolean `true`, expected a int64 as string or number"},
        {"[]", 0, "invalid type: sequence, expected a int64 as string or number"},
        {"{}", 0, "invalid type: map, expected a int64 as string or number"},
        {"tru", 0, "EOF while parsing a value"},
        {"01", 0, "invalid number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        whorl::json::Reader r{c.text};
        auto v = config_read_i64_number_or_string(r);
        if (c.error.empty()) {
            ASSERT_TRUE(v) << v.error().text();
            EXPECT_EQ(*v, c.value);
        } else {
            ASSERT_FALSE(v);
            EXPECT_EQ(v.error().message, c.error);
        }
    }
}

TEST(ConfigValues, UnsignedNumberOrText) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    whorl::json::Reader a{R"("+18446744073709551615")"};
    EXPECT_EQ(config_read_u64_number_or_string(a).value(), kMax);
    whorl::json::Reader b{"18446744073709551615"};
    EXPECT_EQ(config_read_u64_number_or_string(b).value(), kMax);
    // In text a minus is not accepted at all, so even "-0" fails, unlike with the signed reader; a
    // bare -1 is a well-formed number and fails on its range instead. 18446744073709551616 is one
    // above the highest value.
    const std::pair<std::string_view, std::string_view> failures[] = {
        {R"("-1")", "invalid digit found in string"},
        {R"("-0")", "invalid digit found in string"},
        {"-1", "number too small to fit in target type"},
        {R"("18446744073709551616")", "number too large to fit in target type"},
        {"1.5", "invalid type: floating point `1.5`, expected a uint64 as string or number"},
        {"null", "invalid type: null, expected a uint64 as string or number"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        whorl::json::Reader r{text};
        const auto read = config_read_u64_number_or_string(r);
        // `*read` is evaluated only when the assertion fails, which is when `read` holds a value.
        ASSERT_FALSE(read) << "read as " << *read;
        EXPECT_EQ(read.error().message, message);
    }
}

TEST(ConfigValues, WeightsAreWrittenAsDecimalTextAndReadBack) {
    for (const std::int64_t v :
         {std::int64_t{-7}, std::int64_t{0}, std::int64_t{42},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        const std::string text = config_write_i64_as_string(v);
        whorl::json::Writer w{whorl::json::Writer::Style::Compact};
        // Adds the quotes, so the reader below meets JSON text, not a bare number, and both int64
        // bounds go through the text form.
        w.value(text);
        whorl::json::Reader r{w.text()};
        EXPECT_EQ(config_read_i64_number_or_string(r).value(), v);
    }
    EXPECT_EQ(config_write_i64_as_string(-7), "-7");
    EXPECT_EQ(config_write_i64_as_string(0), "0");
}

TEST(ConfigValues, ListsFailWholeAndKeepOrder) {
    whorl::json::Reader ok{R"([3, "-1", "+7", 3])"};
    EXPECT_EQ(config::read_vec<config::I64OrText>(ok).value(),
              (std::vector<std::int64_t>{3, -1, 7, 3}));
    // The two good elements ahead of `"x"` are not handed out: one bad element makes the whole
    // list an error.
    whorl::json::Reader bad_third{R"([1, 2, "x", 4])"};
    EXPECT_EQ(config::read_vec<config::I64OrText>(bad_third).error().message,
              "invalid digit found in string");
    whorl::json::Reader leading_comma{"[,1]"};
    EXPECT_EQ(config::read_vec<std::int32_t>(leading_comma).error().message, "expected value");
    whorl::json::Reader not_a_list{"{}"};
    EXPECT_EQ(config::read_vec<std::int32_t>(not_a_list).error().message,
              "invalid type: map, expected a sequence");
    // A null element is kept as an empty optional at its place, so the list does not become
    // shorter.
    whorl::json::Reader floats{"[1, null, 2.5]"};
    EXPECT_EQ(config::read_vec<std::optional<float>>(floats).value(),
              (std::vector<std::optional<float>>{1.0f, std::nullopt, 2.5f}));
    // Names and numbers may be mixed in one list. 101 is the number of a constant and compares
    // equal through `kind()`; -1 comes back unchanged from `number()`.
    whorl::json::Reader enums{R"(["EN_ROLE_CAREER_LICH", 101, -1])"};
    auto careers = config::read_vec<EnRoleCareerType>(enums);
    ASSERT_TRUE(careers);
    ASSERT_EQ(careers->size(), 3u);
    EXPECT_EQ((*careers)[1].kind(), EnRoleCareerType::EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER);
    EXPECT_EQ((*careers)[2].number(), -1);
}

TEST(ConfigValues, AttributeOffsetReadsWeightsInBothForms) {
    // A record can be an object or an array of its fields in order: `{"weight": "5"}` gives 5, and
    // `[7, 2]` fills the gear set offset by position. `ability_set` mixes both forms in one list.
    auto offsets = config::read_text<DBattleAttributeOffset>(
        R"({"ability_index_1": {"weight": "5"}, "gear_set_coin_master": [7, 2], "ability_set": [[1], {"weight": -2}],
          "trigger_effect_additional_element_dark_damage_on_causing_hit": {"offset": [0.5, 1, 0.1]}})");
    ASSERT_TRUE(offsets) << offsets.error().text();
    EXPECT_EQ(offsets->ability_index_1,
              std::optional<DBattleAbillitySetOffset>(DBattleAbillitySetOffset{5}));
    EXPECT_EQ(offsets->gear_set_coin_master,
              std::optional<DBattleGearSetOffset>(DBattleGearSetOffset{7, 2}));
    EXPECT_EQ(offsets->ability_set, (std::vector<DBattleAbillitySetOffset>{{1}, {-2}}));
    ASSERT_TRUE(offsets->trigger_effect_additional_element_dark_damage_on_causing_hit);
    // The third array element is `unit`. It has to be rounded to float: 0.1 kept as a double would
    // not equal `0.1f`.
    EXPECT_EQ(offsets->trigger_effect_additional_element_dark_damage_on_causing_hit->offset->unit,
              0.1f);
    EXPECT_EQ(d_battle_attribute_offset_match_field("ability_set"), 121u);
    EXPECT_EQ(d_battle_attribute_offset_match_field("ability_index_1"), 0u);
}

TEST(ConfigValues, ThrowableFixedDamageComesFromTheFirstEffectThatHasOne) {
    const std::vector<std::string> paths{"/Game/A", "/Game/B", "/Game/C"};
    std::vector<std::string> loaded;
    auto scan = [&](std::optional<double> a, std::optional<double> b) {
        // The chain number is the load order and indexes `answers`, so `loaded` must be emptied
        // for each scan: the first path then gives chain 0, the second 1 and the third 2, which
        // has no damage.
        loaded.clear();
        const std::optional<double> answers[] = {a, b, std::nullopt};
        return throwable_scan_effects_for_fixed_damage(
            paths,
            [&](const std::string& path) {
                loaded.push_back(path);
                return static_cast<std::size_t>(loaded.size() - 1);
            },
            [&](std::size_t chain) { return answers[chain]; });
    };
    // A has no damage and B has 25, so the scan stops after two loads and C is not loaded. With 10
    // on A, in the next check, one load is enough and B's 25 is not considered.
    EXPECT_EQ(scan(std::nullopt, 25.0), std::optional<double>(25.0));
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_EQ(scan(10.0, 25.0), std::optional<double>(10.0));
    EXPECT_EQ(loaded, std::vector<std::string>{"/Game/A"});
    EXPECT_EQ(scan(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(loaded.size(), 3u);
}

}  // namespace
}  // namespace gs_sim
