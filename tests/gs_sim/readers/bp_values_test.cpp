/*
 * Checks the small readers that take vectors, colours, curves, effect values and error texts out
 * of exported JSON, from literals parsed in place or from files written to a ScratchRoot. They
 * differ in how they treat absent or mistyped data: some put in a fixed value, some return
 * nothing, and some return an error with a fixed text. Where several objects or entries could
 * answer, many of them let the first that holds the key decide, even if its value is of no use.
 * The cases pin which rule a reader follows, since swapping one rule for another would still
 * compile and only change the values read.
 */
#include "gs_sim/readers/bp_values.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/bp_lists.hpp"

namespace gs_sim {
namespace {

// A literal with a typo makes the parse throw and so fails the test, where it could otherwise pass
// for a missing value.
Json J(std::string_view text) { return Json::parse(text); }

// json_read_xyz puts 0 for a part that is missing or, like the text "2", no number. The fallback
// of json_read_xyz_or stands in only for a value that is no object: with Z alone given, X and Y
// become 0 and not 7 and 8.
TEST(Vectors, MissingOrMistypedPartsReadAsZero) {
    EXPECT_EQ(json_read_xyz(J(R"({"X": 1, "Y": "2"})")), (Vec3f{1, 0, 0}));
    EXPECT_EQ(json_read_xyz_or(J("[1, 2, 3]"), Vec3f{7, 8, 9}), (Vec3f{7, 8, 9}));
    EXPECT_EQ(json_read_xyz_or(J(R"({"Z": -4})"), Vec3f{7, 8, 9}), (Vec3f{0, 0, -4}));
    // A number beyond the float range converts as IEEE rounds: infinity, or
    // the largest float within half a step of it.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(json_read_xyz(J(R"({"X": 1e39, "Y": -1e39, "Z": 3.4e38})")),
              (Vec3f{inf, -inf, 3.4e38f}));
    // As a double this number lies about 3.4e30 above the largest float. Half a step there is
    // about 1.0e31, so it rounds back down and not to infinity.
    EXPECT_EQ(to_f32(3.4028235e38), std::numeric_limits<float>::max());
    EXPECT_EQ(to_f32(-1e300), -inf);
    // Exactly half a step past the largest float is a tie, rounded to the
    // even neighbour: infinity.
    EXPECT_EQ(to_f32(3.4028235677973366e38), inf);
    EXPECT_EQ(to_f32(-3.4028235677973366e38), -inf);
}

// The height and the distance both include their edges; a NaN is never within.
TEST(Vectors, WithinHeightAndDistanceIncludesTheEdges) {
    struct Case {
        Vec3f point;
        bool within;
    };
    // The limits are a height of 50 and a distance of 100 from the origin. (60, 80) lies exactly
    // on the edge, as 3600 + 6400 = 10000, and 80.1 gives 10016.01 and is out. Comparisons with
    // NaN are false, so the check has to ask whether the point is inside the limits, not whether
    // it is beyond them.
    const Case cases[] = {
        {{0, 0, 50}, true},          {{0, 0, -50}, true},  {{0, 0, 50.01f}, false},
        {{60, 80, 0}, true},         {{60, 80.1f, 0}, false},
        {{0, 0, std::numeric_limits<float>::quiet_NaN()}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within_height_and_distance({0, 0, 0}, 50, 100, c.point), c.within)
            << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(Adapters, MissingNumbersNameTheAssetAndTheKey) {
    const std::pair<std::string, std::string_view> cases[] = {
        {context_no_key_f32("B_Flask", "DeltaTime"), "B_Flask: no DeltaTime"},
        {context_no_max_exist_time("B_Flask"), "B_Flask: no MaxExistTime"},
        {context_no_spawn_size("B_Wall"), "B_Wall: no SpawnSize"},
        {context_no_explode_radius("B_Flask"), "B_Flask: no ExplodeRadius"},
        {context_no_min_hold_time("GA_Torch"), "GA_Torch: no MinHoldTime"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
    // The path becomes the new message and the earlier error moves down to be its cause. The {:#}
    // format below prints such a chain from the outside in, joined by colons.
    const whorl::Error e = context_path(whorl::Error("Permission denied"), "/data/a.json");
    EXPECT_EQ(e.message(), "/data/a.json");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->message(), "Permission denied");
    const whorl::Error w = context_writing_path(whorl::Error("No space left on device"), "save/a.json");
    EXPECT_EQ(fmt::format("{:#}", w), "writing save/a.json: No space left on device");
}

// The same curve is written under json/loose for one root and under json/assets for the other, and
// only the second is found: a loose copy does not stand in for this table. A row that the table
// lacks gives nothing, not 0.
TEST(HeroCurve, RowsOfTheExtractedCopyOnly) {
    const std::string curve =
        R"([{"Rows":{"Common.BuffArg.BurningDamage":{"Keys":[{"Time":0,"Value":12.5}]}}}])";
    constexpr std::string_view file =
        "Gloomspindle/Content/ZHQ/Ability/Data/Attributes/HeroAttributeCurve.json";
    // The two copies get separate roots, so neither can answer for the other.
    testing::ScratchRoot loose("bp_values_hero_curve_loose");
    loose.write(fmt::format("json/loose/{}", file), curve);
    EXPECT_FALSE(staffs_hero_attr_curve_value(loose.root(), "Common.BuffArg.BurningDamage"));
    testing::ScratchRoot assets("bp_values_hero_curve_assets");
    assets.write(fmt::format("json/assets/{}", file), curve);
    EXPECT_EQ(staffs_hero_attr_curve_value(assets.root(), "Common.BuffArg.BurningDamage"), 12.5);
    EXPECT_FALSE(staffs_hero_attr_curve_value(assets.root(), "Common.BuffArg.BurningStack"));
}

// Both triples must be lists that start with three numbers. One bad part refuses the whole pair:
// nothing is filled in with 0 as json_read_xyz does, and an object with X, Y and Z is not taken
// for a triple.
TEST(PointPair, TwoLeadingTriplesOrNone) {
    using Pair = std::pair<Vec3f, Vec3f>;
    const std::pair<const char*, std::optional<Pair>> cases[] = {
        {"[[1, 2, 3], [4, 5, 6]]", Pair{{1, 2, 3}, {4, 5, 6}}},
        {"[[1, 2, 3, 9], [4, 5, 6, 9], [7]]", Pair{{1, 2, 3}, {4, 5, 6}}},  // extras ignored
        {"[[1, 2, 3]]", std::nullopt},
        {"[[1, 2, 3], [4, 5]]", std::nullopt},
        {"[[1, 2], [4, 5, 6]]", std::nullopt},
        {R"([[1, "2", 3], [4, 5, 6]])", std::nullopt},
        {R"([[1, 2, 3], [4, 5, null]])", std::nullopt},
        {R"([{"X": 1, "Y": 2, "Z": 3}, [4, 5, 6]])", std::nullopt},
        {R"({"a": [1, 2, 3]})", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(json_read_point_pair(J(text)), want) << text;
}

// A missing or mistyped part becomes 1 even though the default passed here is all zeros. The
// default is used as a whole, and only when there is no value.
TEST(Colours, MissingPartsReadAsOneAndNoValueAsTheDefault) {
    using Rgb = std::array<float, 3>;
    EXPECT_EQ(json_read_rgb_colour(J(R"({"R": 0.5, "B": "x"})"), {0, 0, 0}), (Rgb{0.5f, 1, 1}));
    EXPECT_EQ(json_read_rgb_colour(J(R"({"G": 0.5})"), {0, 0, 0}), (Rgb{1, 0.5f, 1}));
    EXPECT_EQ(json_read_rgb_colour(std::nullopt, {0.25f, 0.5f, 0.75f}), (Rgb{0.25f, 0.5f, 0.75f}));
}

// A body blocks a channel when the first entry of that channel blocks; a
// later entry of the same channel does not overrule it either way.
TEST(CollisionResponse, TheChannelsFirstEntryAloneDecides) {
    // A response blocks when its text ends in "::2", whatever stands before the colons. Pawn and
    // WorldStatic hold a blocking and a non-blocking entry in opposite orders, so neither "the
    // last one wins" nor "any one blocks" would pass both checks.
    const Json body = J(R"({"CollisionResponses": {"ResponseArray": [
        {"Channel": "Camera", "Response": "ECR::2"},
        {"Channel": "Pawn", "Response": "ECR::1"},
        {"Channel": "Pawn", "Response": "ECR::2"},
        {"Channel": "Sight", "Response": "ECR::1"},
        {"Channel": "WorldStatic", "Response": "ECR::2"},
        {"Channel": "WorldStatic", "Response": "ECR::0"},
        {"Channel": "Bare", "Response": "::2"},
        {"Channel": "Short", "Response": ":2"}]}})");
    EXPECT_FALSE(json_collision_response_for_channel(&body, "Pawn"));
    EXPECT_TRUE(json_collision_response_for_channel(&body, "WorldStatic"));
    EXPECT_FALSE(json_collision_response_for_channel(&body, "Sight"));
    EXPECT_TRUE(json_collision_response_for_channel(&body, "Camera"));
    // A channel without an entry reads as not blocking, and so does a null body below, which
    // spares callers a check of their own.
    EXPECT_FALSE(json_collision_response_for_channel(&body, "Visibility"));
    EXPECT_TRUE(json_collision_response_for_channel(&body, "Bare"));  // three bytes are enough
    // ":2" has the right digit but only one colon, so it does not count.
    EXPECT_FALSE(json_collision_response_for_channel(&body, "Short"));
    EXPECT_FALSE(json_collision_response_for_channel(nullptr, "Pawn"));
}

// The two lookups follow different rules. The one for the speed rate passes over the first
// MoveSpeedRate entry, which has operation 0 and no magnitude, and takes the second with operation
// 4 and 0.25. ability_json_modifier_on goes by the attribute's name alone and stops at the first.
TEST(Modifiers, FirstMatchingEntryDecides) {
    const Json mods = J(R"([
        {"Attribute": {"AttributeName": "MoveSpeedRate"}, "ModifierOp": "Op::0"},
        {"Attribute": {"AttributeName": "MoveSpeedRate"}, "ModifierOp": "Op::4",
         "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 0.25}}},
        {"Attribute": {"AttributeName": "Armor"}},
        {"Attribute": {"AttributeName": "Armor"}, "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 3}}}])");
    const Json* rate = ability_json_move_speed_rate_modifier(mods);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(ability_json_modifier_magnitude(*rate), 0.25);
    // By attribute alone: the first entry on it, whatever its operation or magnitude.
    EXPECT_EQ(ability_json_modifier_on(mods, "MoveSpeedRate"), &mods[0]);
    EXPECT_EQ(ability_json_modifier_on(mods, "Armor"), &mods[2]);
    EXPECT_EQ(ability_json_modifier_on(mods, "Health"), nullptr);
    // An object that has a member named like the attribute is still no list of modifiers.
    EXPECT_EQ(ability_json_modifier_on(J(R"({"Armor": 1})"), "Armor"), nullptr);

    const Json execs = J(R"([{"CalculationClass": {"ObjectName": "Class'ExecCalc_Other_C'"},
        "CalculationModifiers": [{"ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 9}}}]},
        {"CalculationClass": {"ObjectName": "Class'ExecCalc_DamageFactor_C'"},
        "CalculationModifiers": [{"ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 1.5}},
            "CapturedAttribute": {"AttributeToCapture": {"AttributeName": "MoveFactorRate"}}}]}])");
    // The execution is chosen by its calculation class, so the 9 of the first one is passed over.
    // Only the second holds a captured attribute, which makes the count below 1.
    EXPECT_EQ(affixes_execution_modifier_value(execs, "DamageFactor"), 1.5);
    EXPECT_EQ(execution_next_captured_attribute(execs).size(), 1u);
    EXPECT_EQ(duration_magnitude_f32(
                  J(R"({"DurationMagnitude": {"ScalableFloatMagnitude": {"Value": 2}}})")),
              2.0f);
}

// An element gives one delay, from the first of its keys in sorted order that starts with the ten
// bytes "SpawnDelay"; what follows them is free. Keys are sorted, so a shorter key comes before a
// longer one that it begins.
TEST(SpawnDelays, ShortestQualifyingKeyDecides) {
    auto ok = spawn_delays(J(R"([{"SpawnDelay_1": 0.5}, {"SpawnDelayX": 2}])"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (std::vector<float>{0.5f, 2.0f}));
    const char* failing[] = {
        R"([{"SpawnDelay": "a", "SpawnDelay_Long": 1}])",  // the text comes first in key order
        R"([{"SpawnDela": 1}])",                           // 9 bytes do not count
        R"([3])",
    };
    for (const char* f : failing) {
        // One bad element fails the whole list, and the error is the same whether the value is a
        // text, the key is too short or the element is no object.
        auto r = spawn_delays(J(f));
        ASSERT_FALSE(r) << f;
        EXPECT_EQ(r.error().message(), "SpawnDelay");
    }
}

// The first object that holds the key is the only one asked. "Damage" is the text "high" in the
// derived object, so the parent's 12 is not used and the error reads as if the key were absent.
// "Reach" is missing from the derived object and comes from the parent as 40.
TEST(RequiredNumbers, ErrorTextsAndFirstObjectRule) {
    const Json derived = J(R"({"Damage": "high", "Speed": 3})");
    const Json parent = J(R"({"Damage": 12, "Reach": 40})");
    // The order is the rule here: with the parent in front, "Damage" would read as 12.
    const std::vector<const Json*> objs{&derived, &parent};
    struct Case {
        std::string_view key;
        std::optional<float> value;
        std::string error;
    };
    const Case cases[] = {
        {"Damage", std::nullopt, "GA_Axe: no Damage"},  // a text in the derived object wins
        {"Reach", 40.0f, ""},
        {"Missing", std::nullopt, "GA_Axe: no Missing"},
    };
    for (const auto& c : cases) {
        auto f = exports_required_f32("GA_Axe", objs, c.key);
        if (c.value) {
            EXPECT_EQ(*f, *c.value);
        } else {
            EXPECT_EQ(f.error().message(), c.error);
        }
    }
    // The result is the number found under the key, not a yes or no.
    EXPECT_EQ(ability_json_has_key(objs, "Speed"), 3.0f);
}

TEST(Curves, RowAndFloatCurveErrors) {
    const Json table =
        J(R"([{"Rows": {"Hero": {"Keys": [{"Time": 0, "Value": 7}]},
                        "Two": {"Keys": [{"Time": 0, "Value": 2}, {"Time": 5, "Value": 9}]}}},
              {"Rows": {"Late": {}}}])");
    EXPECT_EQ(*curve_table_row_value(table, "Hero"), 7);
    EXPECT_EQ(*curve_table_row_value(table, "Two"), 2);  // the first key's value
    // "Late" stands in the second export but has no keys, and the document below has no rows at
    // all. Both give the same text, so the error does not tell an empty row from a missing one.
    EXPECT_EQ(curve_table_row_value(table, "Late").error().message(), "curve row Late");
    EXPECT_EQ(curve_table_row_value(J("{}"), "Hero").error().message(), "curve row Hero");

    // With an empty "Keys" the call fails as a whole, because there is no key whose missing part
    // it could name.
    EXPECT_EQ(
        curve_asset_float_curves_keys(J(R"([{"Properties": {"FloatCurves": [{"Keys": []}]}}])"))
            .error()
            .message(),
        "curve has no FloatCurves keys");
    // Here "FloatCurves" is a single object and its keys are reached: the error now names the part
    // that the second key lacks.
    auto keys = curve_asset_float_curves_keys(J(
        R"([{"Properties": {"FloatCurves": {"Keys": [{"Time": 0, "Value": 1}, {"Time": 1}]}}}])"));
    EXPECT_EQ(keys.error().message(), "Value");
}

// The second key lacks its Value and the third its Time. The strict reader stops at the first bad
// key and names what it lacks, hence "Value". The lenient one drops both and returns (0, 1) and
// (2, 4).
TEST(CurveKeys, StrictFailsWhereLenientSkips) {
    const Json keys =
        J(R"([{"Time": 0, "Value": 1}, {"Time": 1}, {"Value": 3}, {"Time": 2, "Value": 4}])");
    EXPECT_EQ(curve_keys_strict(keys).error().message(), "Value");
    EXPECT_EQ(curve_keys_strict(J(R"([{"Value": 1}])")).error().message(), "Time");
    EXPECT_EQ(curve_keys_lenient(keys), (std::vector<CurveKey>{{0, 1}, {2, 4}}));
    // Elements of another type are dropped here too, and the rest keep their order.
    EXPECT_EQ(json_string_elements(J(R"(["a", 1, null, "b"])")),
              (std::vector<std::string>{"a", "b"}));
}

// The adapters only build a text from what they are given. None of the named files or assets has
// to exist, even for the message that calls one missing.
TEST(Messages, FixedTexts) {
    const std::pair<std::string, std::string_view> cases[] = {
        {context_not_decoded("/Game/A"), "/Game/A not decoded"},
        {context_no_spawn_actor("GA_S"), "GA_S: no SpawnActor"},
        {context_ge_damage_aoe("GA_S"), "GA_S GE_Damage_Aoe"},
        {context_bolt("speed"), "bolt speed"},
        {context_thunder_area("radius"), "thunder area radius"},
        {context_no_cooldown("GA_S"), "GA_S: no cooldown"},
        {context_no_fixed_damage_effect("GA_S"), "GA_S: no fixed damage effect"},
        {context_reading_path("a.json"), "reading a.json"},
        {context_parsing_path("a.json"), "parsing a.json"},
        {context_weapon_imports_missing("weapon_imports.tsv"),
         "weapon_imports.tsv missing (tools/rebuild_data.sh)"},
        {context_no_spawn_num("GA_S"), "GA_S: no SpawnNum"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);

    // A context step keeps the failure as its cause.
    auto wrapped = curve_keys_strict(Json::parse(R"([{"Time": 1}])"));
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(fmt::format("{:#}", wrapped.error().context(context_parsing_path("curve.json"))),
              "parsing curve.json: Value");
    // std::nullopt carries no value type, so the template argument has to be written out. The
    // message is built before the call, whether or not it turns out to be needed.
    EXPECT_EQ(require<int>(std::nullopt, context_no_cooldown("GA_S")).error().message(),
              "GA_S: no cooldown");
    // The caller-text adapters pass a value through and name a missing one.
    EXPECT_EQ(*context_slice<int>(3, "charge curve empty"), 3);
    EXPECT_EQ(context_triple<int>(std::nullopt, "charge curve empty").error().message(),
              "charge curve empty");
    // An empty input gives an empty result here as well, whatever value type the adapter is used
    // with.
    EXPECT_FALSE(context_record32<int>(std::nullopt, "x"));
    EXPECT_FALSE(context_string<std::string>(std::nullopt, "x"));
    EXPECT_FALSE(context_value_ref<double>(std::nullopt, "x"));
}

// The value now stored is returned in both cases. "Keep" stays 1 although 2 is offered, and
// comparing the whole object at the end shows that nothing but "New" was added.
TEST(WrittenValues, InsertKeepsAPresentMember) {
    Json obj = Json::object();
    obj["Keep"] = 1;
    EXPECT_EQ(entry_or_insert_clone(obj, "Keep", Json(2)), 1);
    EXPECT_EQ(entry_or_insert_clone(obj, "New", Json(2)), 2);
    EXPECT_EQ(obj, J(R"({"Keep": 1, "New": 2})"));
}

// The first export has a vector parameter, but of another name, so the search goes on to the next
// export. The value comes back as it stands, with R alone and no parts filled in.
TEST(Materials, EmissiveColourOfTheFirstExportThatHasOne) {
    const Json doc =
        J(R"([{"Properties": {"VectorParameterValues": [{"ParameterInfo": {"Name": "Base"}}]}},
        {"Properties": {"VectorParameterValues": [{"ParameterInfo": {"Name": "EmissiveColor"},
                                                   "ParameterValue": {"R": 1}}]}}])");
    EXPECT_EQ(*material_read_emissive_color(doc), J(R"({"R": 1})"));
    EXPECT_FALSE(material_read_emissive_color(J("{}")));
}

}  // namespace
}  // namespace gs_sim

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

// GE_Fast names GE_Base as its "Super". It has no modifiers of its own, so the 20 is found in the
// base, behind an entry for Armor. Its "ChargeRollback" is present as a text, and that hides the
// base's 0.5.
TEST(ChainValues, SpeedPercentChargeRollbackAndSlowEffects) {
    testing::ScratchRoot s("chain_values");
    s.write("json/assets/Gloomspindle/Content/GE/GE_Fast.json", R"([
        {"Type": "BlueprintGeneratedClass", "Super": {"ObjectPath": "/Game/GE/GE_Base.0"}},
        {"Name": "Default__GE_Fast_C", "Properties": {"ChargeRollback": "no"}}])");
    s.write("json/assets/Gloomspindle/Content/GE/GE_Base.json", R"([
        {"Name": "Default__GE_Base_C", "Properties": {"ChargeRollback": 0.5, "Modifiers": [
            {"Attribute": {"AttributeName": "Armor"}},
            {"Attribute": {"AttributeName": "MoveSpeedPercent"},
             "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 20}}}]}}])");
    EXPECT_EQ(ability_json_attribute_magnitude(s.root(), "/Game/GE/GE_Fast"), 20.0);
    EXPECT_FALSE(ability_json_charge_rollback(
        s.root(), "/Game/GE/GE_Fast"));  // a text in the derived class decides
    EXPECT_EQ(ability_json_charge_rollback(s.root(), "/Game/GE/GE_Base"), 0.5);

    testing::FixtureRoot f;
    const Json refs = Json::parse(
        R"([{"ObjectPath": "/Game/Aura/Nowhere.0"}, {"ObjectPath": "/Game/Aura/GE_Slow.0"}])");
    // A reference that leads to no effect does not end the search: the 1.5 seconds come from the
    // second one, GE_Slow.
    auto slow = crossbow_first_asset_reference(f.root, refs);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->secs, 1.5f);

    const Json exports = Json::parse(
        R"([{"FloatCurve": {"Keys": [1]}}, {"Properties": {"FloatCurve": {"Keys": []}}}, {}])");
    // A "FloatCurve" counts both directly on an export and under its "Properties", and an empty
    // list of keys counts as well. Only the last export has none, which leaves two.
    EXPECT_EQ(crossbow_next_curve_keys(exports).size(), 2u);
}

TEST(CircleAttackPoints, PairsUpToTheShorterList) {
    // Locations and rotations are paired by index. The second location has no Z, so its pair is
    // dropped, and the third has no rotation to go with it. The yaw of 10 is not moved on to the
    // third location, so one point remains.
    const Json loc =
        Json::parse(R"([{"X": 1, "Y": 2, "Z": 3}, {"X": 1, "Y": 2}, {"X": 4, "Y": 5, "Z": 6}])");
    const Json rot = Json::parse(R"([{"Yaw": 90}, {"Yaw": 10}])");
    // Yaw is read in degrees and kept in radians.
    EXPECT_EQ(circle_attack_points(loc, rot),
              (std::vector<AttackPoint>{{1, 2, 3, 90.0f * 0.017453292f}}));
}

// An effect yields two numbers: the rate, from a modifier that captures MoveFactorRate, and the
// element, from a modifier with the AttackElement tag. A missing rate is an error, while an
// element out of range becomes 0.
TEST(DamageExecutions, RateElementAndErrorTexts) {
    testing::ScratchRoot s("damage_execution");
    // Writes a file with one export and pastes the properties in as raw text. The name needs no
    // more than the Default__ prefix to count as the class defaults.
    auto effect = [&](std::string_view name, std::string_view props) {
        s.write("json/assets/Gloomspindle/Content/GE/" + std::string(name) + ".json",
                R"([{"Name": "Default__X", "Properties": )" + std::string(props) + "}]");
    };
    const std::string rate_mod =
        R"({"CapturedAttribute": {"AttributeToCapture": {"AttributeName": "MoveFactorRate"}},
            "ModifierOp": "%OP%", "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": %V%}}})";
    // The counts 4 and 3 are the lengths of %OP% and %V%. If a placeholder is renamed they have to
    // follow, or part of it stays in the JSON.
    auto rate = [&](std::string_view op, std::string_view v) {
        std::string m = rate_mod;
        m.replace(m.find("%OP%"), 4, op);
        m.replace(m.find("%V%"), 3, v);
        return m;
    };
    const std::string element =
        R"({"TransientAggregatorIdentifier": {"TagName": "ZHQ.Gameplay.Execution.Damage.AttackElement"},
            "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": %V%}}})";
    auto elem = [&](std::string_view v) {
        std::string m = element;
        m.replace(m.find("%V%"), 3, v);
        return m;
    };
    // The rate with "E::0" is passed over, the first with "E::3" gives 0.7, and the 0.9 behind it
    // is not used. The element 4.9 is cut to 4, not rounded to 5.
    effect("Fixed", R"({"Executions": [{"CalculationModifiers": [)" + rate("E::0", "0.2") + "," +
                        rate("E::3", "0.7") + "," + rate("E::3", "0.9") + "," + elem("4.9") +
                        "]}]}");
    // The search runs on over the executions: the first is empty, the second holds only a rate
    // with "E::0", and the third gives 0.6. An operation of just "::" is accepted.
    effect("Last", R"({"Executions": [{}, {"CalculationModifiers": [)" + rate("E::0", "0.2") + "," +
                       elem("7") + "]}, {\"CalculationModifiers\": [" + rate("::", "0.6") + "]}]}");
    effect("Top", R"({"Executions": [{"CalculationModifiers": [)" + rate("::", "0.5") + "," + elem("5.5") +
                      "]}]}");
    // An element without a rate is not enough for a result.
    effect("NoRate", R"({"Executions": [{"CalculationModifiers": [)" + elem("1") + "]}]}");
    // "Executions" is an object here and no list, which ends in the same error as an effect whose
    // file does not exist.
    effect("NoExec", R"({"Executions": {}})");
    struct Case {
        std::string_view path;
        std::optional<DamageExecution> want;
        std::string_view error;
    };
    const Case cases[] = {
        {"/Game/GE/Fixed", DamageExecution{0.7, 4}, ""},
        {"/Game/GE/Last", DamageExecution{0.6, 0}, ""},  // element 7 is out of range
        {"/Game/GE/Top", DamageExecution{0.5, 5}, ""},   // 5.5 is element 5, the last
        {"/Game/GE/NoRate", std::nullopt, "/Game/GE/NoRate: no MoveFactorRate"},
        {"/Game/GE/NoExec", std::nullopt, "/Game/GE/NoExec: no Executions"},
        {"/Game/GE/Missing", std::nullopt, "/Game/GE/Missing: no Executions"},
    };
    for (const auto& c : cases) {
        auto got = ability_json_damage_execution(s.root(), c.path);
        if (c.want) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), c.error);
        }
    }
}

// Returns the properties of each export that holds the key, not just the first. Presence alone
// counts: a null "BaseCoolDown" qualifies, so whoever uses the result still has to check the
// value. Exports without the key or without "Properties" are left out.
TEST(BaseCooldowns, PropertiesThatHoldTheKey) {
    const Json exports = J(R"([{"Properties": {"BaseCoolDown": 2}}, {"Properties": {"Other": 1}},
                               {"Name": "x"}, {"Properties": {"BaseCoolDown": null, "A": 1}}])");
    const auto found = exports_first_with_base_cooldown(exports);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(*found[1], J(R"({"BaseCoolDown": null, "A": 1})"));
    EXPECT_TRUE(exports_first_with_base_cooldown(J("{}")).empty());
}

TEST(ThrowableFixedDamage, FirstLevelWithExecutionsDecides) {
    // Fills in the defaults alone, which is all that the reader under test needs from a level.
    auto level = [](const char* defaults) {
        ClassChainLevel l;
        l.defaults = J(defaults);
        return l;
    };
    // The matching execution stands second, behind one of another class. Its class name is wrapped
    // in Class'..._C', while `parent` below uses the bare name, and both forms match.
    const char* fixed = R"({"Executions": [
        {"CalculationClass": {"ObjectName": "Class'GE_Other'"}},
        {"CalculationClass": {"ObjectName": "Class'ZhqFixedDamageExecution_C'"},
         "CalculationModifiers": [{"ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 40}}}]}]})";
    const char* other = R"({"Executions": [{"CalculationClass": {"ObjectName": "Class'X'"}}]})";
    const char* parent = R"({"Executions": [
        {"CalculationClass": {"ObjectName": "ZhqFixedDamageExecution"},
         "CalculationModifiers": [{"ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 7}}}]}]})";
    // Within a level the search passes over executions of another class, which leads to 40. A
    // level without "Executions", as in the next check, hands over to its parent, which leads to
    // 7.
    EXPECT_EQ(throwables_has_fixed_damage({level(fixed)}), 40.0);
    EXPECT_EQ(throwables_has_fixed_damage({level("{}"), level(parent)}), 7.0);
    // The first level holding "Executions" decides, even without a match.
    EXPECT_FALSE(throwables_has_fixed_damage({level(other), level(parent)}));
    // A matching execution without modifiers gives no damage, and neither does one whose value is
    // the text "7". Both are told apart from a damage of 0.
    EXPECT_FALSE(throwables_has_fixed_damage({level(R"({"Executions": [
        {"CalculationClass": {"ObjectName": "ZhqFixedDamageExecution"}, "CalculationModifiers": []}]})")}));
    EXPECT_FALSE(throwables_has_fixed_damage({level(R"({"Executions": [
        {"CalculationClass": {"ObjectName": "ZhqFixedDamageExecution"},
         "CalculationModifiers": [{"ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": "7"}}}]}]})")}));
    // An empty chain is allowed and has no fixed damage.
    EXPECT_FALSE(throwables_has_fixed_damage({}));
}

// The result is the address of the modifier that was passed in, so it can be used directly but
// only while that modifier lives. A JSON null has none of the nested members and gives nullptr
// without throwing.
TEST(BpValues, MoveFactorRateCaptures) {
    const Json yes = Json::parse(
        R"({"CapturedAttribute": {"AttributeToCapture": {"AttributeName": "MoveFactorRate"}}})");
    const Json no =
        Json::parse(R"({"CapturedAttribute": {"AttributeToCapture": {"AttributeName": "Other"}}})");
    EXPECT_EQ(ge_captures_move_factor_rate(yes), &yes);
    EXPECT_EQ(ge_captures_move_factor_rate(no), nullptr);
    EXPECT_EQ(ge_captures_move_factor_rate(Json()), nullptr);
}

}  // namespace
}  // namespace gs_sim
