/*
 * Checks how skill kinds and pairs of them are read from JSON, including the exact wording of the
 * errors. A kind is an index into a fixed list of names and may be written as a string or as a map
 * with that name as its one key. Pairs are read element by element with the same rules, so a
 * kind's error comes through unchanged.
 */
#include "gs_sim/readers/skill_kind.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

Json J(std::string_view text) { return Json::parse(text); }

TEST(SkillKindNames, ReadForms) {
    struct Case {
        std::string_view json;
        std::optional<SkillKind> kind;
        std::string_view error_start;
    };
    // Names must match exactly, so lower case or a trailing space makes an unknown variant. The
    // map form needs exactly one key.
    const Case cases[] = {
        {R"("Item")", 31, ""},
        {R"("MonsterAbility")", 30, ""},
        {R"({"Charge": null})", 1, ""},
        {R"(4)", std::nullopt, "invalid type: integer `4`, expected string or map"},
        {R"("Monster")", std::nullopt,
         "unknown variant `Monster`, expected one of `Whirlwind`, `Charge`"},
        {R"("rend")", std::nullopt, "unknown variant `rend`"},
        {R"("Rend ")", std::nullopt, "unknown variant `Rend `"},
        {R"({})", std::nullopt, "invalid value: map, expected map with a single key"},
        {R"({"Rend": null, "Charge": null})", std::nullopt,
         "invalid value: map, expected map with a single key"},
        {R"(null)", std::nullopt, "invalid type: null, expected string or map"},
    };
    for (const auto& c : cases) {
        auto r = skill_kind_read_value(J(c.json));
        if (c.kind) {
            ASSERT_TRUE(r) << c.json;
            EXPECT_EQ(*r, *c.kind);
        } else {
            ASSERT_FALSE(r) << c.json;
            // Just the start is compared, because the full message goes on to list the variants.
            EXPECT_TRUE(r.error().message().starts_with(c.error_start)) << r.error().message();
        }
    }
    EXPECT_NE(skill_kind_variant_index("X").error().message().find("`MonsterAbility`, `Item`"),
              std::string::npos);
    // "Item" has the last index, 31, so 32 has no name.
    EXPECT_EQ(skill_kind_variant_name(31), "Item");
    EXPECT_FALSE(skill_kind_variant_name(32));
}

TEST(SkillPairs, ReadAndWrite) {
    EXPECT_EQ(*skill_pair_read(J(R"(["Pyroblast", "FlameShock"])")), (SkillPair{12, 13}));
    // Null is a successful read that holds no pair, which is not the same as an error.
    EXPECT_FALSE(*skill_pair_read(J("null")));
    // Elements are read before the length is judged: a lone "Nope" reports the unknown name, while
    // a lone "Pyroblast" reports length 1. In the map form the value must be null, so {"Rend": 1}
    // fails.
    const std::pair<const char*, const char*> failures[] = {
        {"[]", "invalid length 0, expected an array of length 2"},
        {R"(["Pyroblast"])", "invalid length 1, expected an array of length 2"},
        {R"(["Nope"])", "unknown variant `Nope`, expected one of"},
        {R"(["Pyroblast", "Rend", "Charge"])",
         "invalid length 3, expected fewer elements in array"},
        {R"("Rend")", "invalid type: string \"Rend\", expected an array of length 2"},
        {R"([{"Rend": 1}, "Rend"])", "invalid type: integer `1`, expected unit"},
        {R"([1.0, "Rend"])", "invalid type: floating point `1.0`, expected string or map"},
    };
    for (const auto& [json, message] : failures) {
        auto r = skill_pair_read(J(json));
        ASSERT_FALSE(r) << json;
        EXPECT_TRUE(r.error().message().starts_with(message))
            << json << ": " << r.error().message();
    }
    // The two written forms may be mixed, and a pair may hold the same kind twice.
    EXPECT_EQ(*skill_pair_read(J(R"(["Rend", {"Rend": null}])")), (SkillPair{4, 4}));
}

}  // namespace
}  // namespace gs_sim
