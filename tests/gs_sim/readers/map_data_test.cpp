/*
 * Checks the readers that turn map JSON into collapse, death zone and patrol records. They treat
 * bad elements in two ways: the collapse reader drops them, while the zone and patrol readers put
 * a default record in their place, so the number and order of elements are kept. The tests mix
 * good and malformed elements in one array to pin down which rule applies.
 */
#include "gs_sim/readers/map_data.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

Json J(std::string_view text) { return Json::parse(text); }

TEST(CollapseRead, RequiredValuesAndElementRules) {
    // A required value of the wrong type or missing altogether rejects the whole collapse: a
    // string for a number, an object for an array, then no move_secs.
    EXPECT_FALSE(crypt_read_collapse(J(R"({"warn_secs": "3", "stages": [], "move_secs": 1})")));
    EXPECT_FALSE(crypt_read_collapse(J(R"({"warn_secs": 3, "stages": {}, "move_secs": 1})")));
    EXPECT_FALSE(crypt_read_collapse(J(R"({"warn_secs": 3, "stages": []})")));

    auto c = crypt_read_collapse(J(R"({"warn_secs": 3, "move_secs": 2,
        "stages": [[1, 2.5], [-1, 2], [2.0, 1], [3], [257, 1]],
        "warnings": [[1, 2, 3], [1, 2], "x"],
        "fall": {"floor": [[0, 0, 0], [10, 10, 1]]}})"));
    ASSERT_TRUE(c);
    // Only two of five stages survive. -1 is negative, 2.0 is not an integer and [3] is too short,
    // while 257 keeps its low 8 bits and becomes 1.
    EXPECT_EQ(c->stages, (std::vector<CollapseStage>{{1, 2.5f}, {1, 1.0f}}));
    EXPECT_EQ(c->warnings, (std::vector<Float3>{{1, 2, 3}}));
    EXPECT_FALSE(c->fall);  // a floor box without a kill box is no fall
    auto five = crypt_read_collapse(J(R"({"warn_secs": 3, "move_secs": 2, "stages": [],
        "fall": {"floor": [[0, 0, 0], [10, 10, 1]], "kill": [[0, 0, 0], [1, 2]]}})"));
    ASSERT_TRUE(five);
    EXPECT_FALSE(five->fall);  // a kill box of five numbers is no fall either
    EXPECT_TRUE(c->view_stages.empty());
    EXPECT_EQ(c->decal_secs, 0.0f);
    EXPECT_EQ(c->decal_color, (Float3{1, 1, 1}));

    auto v = crypt_read_collapse(J(R"({"warn_secs": 3, "move_secs": 2, "stages": [],
        "fall": {"floor": [[0, 0, 0], [10, 10, 1]], "kill": [[0, 0, -500], [20, 20, 100]]},
        "view": {"decal_color": [0.5], "decal_secs": 4,
                 "stages": [[0, "a", [1, 2, 3], 5], [1, "b", [1, 2]], [-1, "c", [1, 2, 3]],
                            [2, 7, [1, 2, 3]]],
                 "decals": [[1, 2, 3, 4, 5], [1, 2, 3, 4]]}})"));
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->fall);
    EXPECT_EQ(v->fall->kill.centre, (Float3{0, 0, -500}));
    // Components that are left out keep their default of 1.
    EXPECT_EQ(v->decal_color, (Float3{0.5f, 1, 1}));
    // The fourth value of the first stage is not a string and becomes empty, which is allowed. The
    // others are dropped for a short vector, a negative index and a name that is a number.
    EXPECT_EQ(v->view_stages, (std::vector<CollapseViewStage>{{0, "a", {1, 2, 3}, ""}}));
    EXPECT_EQ(v->decals.size(), 1u);
}

TEST(SmallIndex, KeepsTheLowBitsOfNonNegativeIntegers) {
    const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
        {"3", 3},
        {"0", 0},
        {"255", 255},
        {"256", 0},
        {"300", 44},
        {"-1", std::nullopt},
        {"2.0", std::nullopt},
        {"\"1\"", std::nullopt}};
    // 300 is 256 + 44, so 44 remains; negative numbers, floats and strings give nothing.
    for (const auto& [text, want] : cases) EXPECT_EQ(small_index(J(text)), want) << text;
}

TEST(ZoneStages, EveryElementYieldsARecord) {
    std::vector<ZoneStage> stages;
    death_zone_read_stages(
        J(R"([{}, {"radius": 900, "padding": 1, "pause": 2, "interval": 3, "duration": 4,
        "max_time": 5, "boxes": [[1, 2], 7],
        "damage": [{}, 7, {"period": 0}, {"rate": 0.5, "flat": 8, "period": 2}],
        "portals": [[2], [1, 3, [["a", 2, 3], [5]]]], "scrolls": [30, "x", 60.5],
        "messages": [[10, "hello"], [20], ["a", "b"], [5, 7], 3]}])"),
        stages);
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0], ZoneStage{});
    const ZoneStage& s = stages[1];
    EXPECT_EQ(s.radius, 900.0f);
    EXPECT_EQ(s.padding, 1.0f);
    EXPECT_EQ(s.pause, 2.0f);
    EXPECT_EQ(s.interval, 3.0f);
    EXPECT_EQ(s.duration, 4.0f);
    EXPECT_EQ(s.max_time, 5.0f);
    // Missing numbers become 0 except the fifth, the scale, which defaults to 1. The bare 7 still
    // yields a box.
    EXPECT_EQ(s.boxes, (std::vector<Float5>{{1, 2, 0, 0, 1}, {0, 0, 0, 0, 1}}));
    // A missing period defaults to 1, but an explicit 0 is kept, so code dividing by it must allow
    // for that.
    EXPECT_EQ(s.damage, (std::vector<ZoneDamage>{{0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0.5f, 8, 2}}));
    ASSERT_EQ(s.portals.size(), 2u);
    EXPECT_EQ(s.portals[0], (ZonePortal{2, 1, {}}));
    EXPECT_EQ(s.portals[1].choices, (std::vector<ZonePortalChoice>{{"a", 2, 3}, {"", 1, 0}}));
    EXPECT_EQ(s.scrolls, (std::vector<float>{30, 0, 60.5f}));
    // Time and text default separately: ["a", "b"] loses only its time, [5, 7] only its text.
    EXPECT_EQ(
        s.messages,
        (std::vector<ZoneMessage>{
            {10, "hello"}, {20, std::nullopt}, {0, "b"}, {5, std::nullopt}, {0, std::nullopt}}));
}

// A box of four numbers takes the default scale: nothing is read past the
// array, even where the array's storage still holds a number one past its end
// (so a bound one too far shows here, not only under the sanitizer).
TEST(ZoneStages, ABoxReadsNothingPastItsArray) {
    Json boxes = J("[[1, 2, 3, 4, 7]]");
    boxes[0].erase(4);
    ASSERT_EQ(boxes[0].size(), 4u);
    EXPECT_EQ(zone_box_read(boxes), (std::vector<Float5>{{1, 2, 3, 4, 1}}));
}

TEST(PatrolRoutes, PointsWithDefaults) {
    // Each point has exactly four numbers: short ones are filled with 0 and a fifth is ignored.
    EXPECT_EQ(crypt_read_xyz_arrays(J(R"([[100, 200, 30], "x", [1, 2, 3, 4, 5]])")),
              (std::vector<Float4>{{100, 200, 30, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}}));
}

}  // namespace
}  // namespace gs_sim
