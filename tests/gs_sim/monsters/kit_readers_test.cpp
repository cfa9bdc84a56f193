/*
 * Checks the readers that turn exported game JSON into numbers for monster kits, from single enum
 * values and tags up to projectiles, dashes, charges, rules and volleys. Tests that need files
 * write small JSON documents into a ScratchRoot under kContent, then give a reader that root and a
 * "/Game/..." object path, so the path in the JSON has to match the file written. The others parse
 * a literal with J and call a helper directly. The inputs are chosen to tell apart a value that is
 * missing, one that does not read and one that is really 0.
 */
#include "gs_sim/monsters/kit_readers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/monsters/kit_loader.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

Json J(std::string_view text) { return Json::parse(text); }

constexpr std::string_view kContent = "json/assets/Gloomspindle/Content/";

TEST(KitReaders, EnumNumbersAndSmallValues) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> want;
    };
    // A number reads from a JSON integer or from the signed integer after the last "::". A float
    // is refused even when whole, and 18446744073709551615 is 2^64 - 1, too large for the signed
    // 64-bit result. A word or a bare sign gives nullopt rather than 0, since 0 is itself an enum
    // value.
    const Case cases[] = {{"3", 3},          {"-12", -12},          {"\"A::B::3\"", 3},
                          {"\"X::-12\"", -12}, {"\"X::+7\"", 7},       {"\"X::Word\"", std::nullopt},
                          {"\"X::\"", std::nullopt}, {"\"X::-\"", std::nullopt},
                          {"3.0", std::nullopt}, {"18446744073709551615", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(json_enum_number(J(c.json)), c.want) << c.json;

    const std::string tag = "ZHQ.Ability.CanQuickSide.CanQuickSide";
    EXPECT_EQ(weapons_quickside_level(tag + "2"), 2);
    EXPECT_EQ(weapons_quickside_level(tag + "+2"), 2);
    // 256 is one past the largest eight-bit value. "2x" shows that the whole rest of the tag must
    // be the number: a parse that stopped at the x would give 2.
    for (const char* bad : {"256", "", "+", "-", "-1", "++2", "2x"})
        EXPECT_FALSE(weapons_quickside_level(tag + bad)) << bad;
}

TEST(KitReaders, TagHashes) {
    // FNV-1a starts from this offset basis, so hashing no bytes gives it back.
    EXPECT_EQ(fnv1a32(""), 2166136261u);
    // A tag may be a plain string or an object with a TagName string. The number and the numeric
    // TagName are dropped, while the order and the repeated "A.B" stay, so five entries give three
    // hashes.
    auto own = tags_hash_list(J(R"([1, "A.B", {"TagName":"C"}, {"TagName":2}, "A.B"])"));
    EXPECT_EQ(own, (std::vector<std::uint32_t>{fnv1a32("A.B"), fnv1a32("C"), fnv1a32("A.B")}));
    Json list = J(R"(["A.B.C"])");
    // Flattening adds the parents of a tag, so a later test for "A" or "A.B" matches an owner of
    // "A.B.C".
    EXPECT_EQ(tags_collect_flattened({&list}),
              (std::vector<std::uint32_t>{fnv1a32("A"), fnv1a32("A.B"), fnv1a32("A.B.C")}));
}

// A projectile class with its movement and box components, and effects.
void write_projectile(const ScratchRoot& s, std::string_view name, std::string_view movement,
                      std::string_view box, std::string_view defaults) {
    // The raw string is a format pattern, so literal braces are doubled and {1} to {3} each take a
    // whole JSON object. The class defaults sit in the object named "Default__" plus the class
    // name.
    s.write(fmt::format("{}ZHQ/P/{}.json", kContent, name),
            fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C"}},
                {{"Type":"ProjectileMovementComponent","Name":"Move","Properties":{1}}},
                {{"Type":"BoxComponent","Name":"Box","Properties":{2}}},
                {{"Type":"{0}_C","Name":"Default__{0}_C","Properties":{3}}}])",
                        name, movement, box, defaults));
}

TEST(KitReaders, ProjectileFlightTimeRadiusAndLob) {
    ScratchRoot s("kit_projectile");
    // From 1000 to the cap of 3000 at an acceleration of 2000 takes 1 s and covers 1000 + 0.5 *
    // 2000 = 2000. That is exactly MaxExistDist, so the life time is 1 s.
    write_projectile(s, "Straight", R"({"InitialSpeed":1000,"MaxSpeed":3000})",
                     R"({"BoxExtent":{"X":50,"Y":30,"Z":0}})", R"({"Acc":2000,"MaxExistDist":2000})");
    // Only 1000 to fly, so the cap is not reached: 1000 * t + 1000 * t * t = 1000 gives t = 0.618.
    write_projectile(s, "Short", R"({"InitialSpeed":1000,"MaxSpeed":3000})", R"({})",
                     R"({"Acc":2000,"MaxExistDist":1000})");
    write_projectile(s, "Lob", R"({"InitialSpeed":800,"MaxSpeed":500})",
                     R"({"BoxExtent":{"X":50,"Y":30,"Z":0}})", R"({"Explosive":true,"ExplodeRadius":120})");
    // The extra text lands right after the SpawnActor object, so it must be empty or begin with a
    // comma.
    auto props = [](std::string_view n, std::string_view extra = "") {
        return J(fmt::format(R"({{"SpawnActor":{{"ObjectPath":"/Game/ZHQ/P/{0}.{0}_C"}}{1}}})", n, extra));
    };
    auto a = monster_json_read_projectile(s.root(), props("Straight"), 500);
    ASSERT_TRUE(a);
    EXPECT_FLOAT_EQ(*a->life_time, 1.0f);
    EXPECT_EQ(a->radius, 0.0f);
    EXPECT_EQ(a->fixed_limit, 1000000.0f);
    auto b = monster_json_read_projectile(s.root(), props("Short"), 500);
    ASSERT_TRUE(b);
    EXPECT_NEAR(*b->life_time, 0.618f, 0.001f);
    // Without a BoxExtent the radius falls back to 10. The first case has a box and keeps its
    // radius of 0, which must not be taken for a missing one.
    EXPECT_EQ(b->radius, 10.0f);
    // The lobbed form needs a local speed under gravity.
    EXPECT_FALSE(monster_json_read_lobbed_projectile(s.root(), props("Lob"), 500));
    // The Speed in the ability's properties wins over the InitialSpeed of 800. It is not cut to
    // the MaxSpeed of 500 either; both values are handed on.
    auto c = monster_json_read_lobbed_projectile(s.root(), props("Lob", R"(,"Speed":900)"), 500);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->lobbed);
    EXPECT_EQ(c->lob_speed, 900.0f);
    EXPECT_EQ(c->max_speed, 500.0f);
    EXPECT_EQ(c->gravity, 980.0f);
    // The same box extents gave the straight form a radius of 0, so the two forms do not share one
    // radius rule.
    EXPECT_EQ(c->radius, 30.0f);
    EXPECT_EQ(c->explode_radius, 120.0f);
    // No Acc: no straight projectile.
    EXPECT_FALSE(monster_json_read_projectile(s.root(), props("Lob"), 500));
}

TEST(KitReaders, AMovementHeldToAPlaneMakesADisc) {
    ScratchRoot s("kit_projectile_disc");
    struct Case {
        const char* name;
        const char* movement;
        bool disc;
    };
    // Only a JSON true makes a disc. A missing flag, false and the string "true" all leave it off.
    const Case cases[] = {{"Flat", R"({"InitialSpeed":600,"bConstrainToPlane":true})", true},
                          {"Free", R"({"InitialSpeed":600,"bConstrainToPlane":false})", false},
                          {"Plain", R"({"InitialSpeed":600})", false},
                          {"Word", R"({"InitialSpeed":600,"bConstrainToPlane":"true"})", false}};
    for (const Case& c : cases) {
        // An Acc of 0 still counts as present, which the straight reader needs, and the Speed
        // below satisfies the lobbed one. Both forms therefore read the same class and must agree
        // on the disc.
        write_projectile(s, c.name, c.movement, R"({})", R"({"Acc":0,"ShouldAcc":false})");
        const Json props = J(fmt::format(R"({{"SpawnActor":{{"ObjectPath":"/Game/ZHQ/P/{0}.{0}_C"}},"Speed":500}})",
                                         c.name));
        auto straight = monster_json_read_projectile(s.root(), props, 500);
        auto lobbed = monster_json_read_lobbed_projectile(s.root(), props, 500);
        ASSERT_TRUE(straight && lobbed) << c.name;
        EXPECT_EQ(straight->disc, c.disc) << c.name;
        EXPECT_EQ(lobbed->disc, c.disc) << c.name;
    }
}

TEST(KitReaders, MoveFactorRateStopsOnAParentLoop) {
    ScratchRoot s("kit_move_factor");
    // A class whose defaults have no Executions and whose parent is itself.
    s.write(std::string(kContent) + "ZHQ/E/Loop.json",
            R"([{"Type":"BlueprintGeneratedClass","Name":"Loop_C","Super":{"ObjectPath":"/Game/ZHQ/E/Loop.Loop_C"}},
                {"Type":"Loop_C","Name":"Default__Loop_C","Properties":{}}])");
    // The search climbs through Super until a class has Executions. Here each step leads back to
    // Loop_C, so without a stop the call would not return.
    EXPECT_FALSE(monster_json_move_factor_rate(s.root(), "/Game/ZHQ/E/Loop.Loop_C"));
    s.write(std::string(kContent) + "ZHQ/E/Base.json",
            R"([{"Type":"BlueprintGeneratedClass","Name":"Base_C"},
                {"Type":"Base_C","Name":"Default__Base_C","Properties":{"Executions":[{"CalculationModifiers":[
                  {"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},
                   "ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.75}}}]}]}}])");
    s.write(std::string(kContent) + "ZHQ/E/Child.json",
            R"([{"Type":"BlueprintGeneratedClass","Name":"Child_C","Super":{"ObjectPath":"/Game/ZHQ/E/Base.Base_C"}},
                {"Type":"Child_C","Name":"Default__Child_C","Properties":{}}])");
    // Child has no Executions of its own; the 1.75 comes from Base through Super.
    EXPECT_EQ(monster_json_move_factor_rate(s.root(), "/Game/ZHQ/E/Child.Child_C"), 1.75);
}

TEST(KitReaders, EffectAreaTargetsAndSpeedChange) {
    ScratchRoot s("kit_effect_area");
    s.write(std::string(kContent) + "ZHQ/E/GE_Roar.json",
            R"([{"Type":"GE_Roar_C","Name":"Default__GE_Roar_C","Properties":{
                "Modifiers":[
                  {"Attribute":{"AttributeName":"MoveSpeedBase"},"ModifierOp":"EGameplayModOp::0","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":-50}}},
                  {"Attribute":{"AttributeName":"MoveSpeedBase"},"ModifierOp":"EGameplayModOp::0","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":-25}}},
                  {"Attribute":{"AttributeName":"MoveSpeedBase"},"ModifierOp":"EGameplayModOp::1","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":-99}}}],
                "InheritableOwnedTagsContainer":{"CombinedTags":["A.B","A.C"],"Added":["Z"]}}}])");
    s.write(std::string(kContent) + "ZHQ/Character/Monster/M_X/Ability/GA_Roar.json",
            R"([{"Type":"GA_Roar_C","Name":"Default__GA_Roar_C","Properties":{"Radius":300}}])");
    const std::string ga = "/Game/ZHQ/Character/Monster/M_X/Ability/GA_Roar.GA_Roar_C";
    // A null Radius counts as missing, so the 300 of the ability class's defaults is used, ahead
    // of the 150 passed in.
    auto props = J(R"({"GameplayEffect":{"ObjectPath":"/Game/ZHQ/E/GE_Roar.GE_Roar_C"},"Radius":null})");
    auto a = monster_json_read_effect_area(s.root(), props, ga, {}, 150.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->target.kind, EffectTarget::Kind::Area);
    EXPECT_EQ(a->target.radius, 300.0f);
    // The two modifiers with operation 0 add up, -50 + -25. The one with operation 1 stays out;
    // with it the sum would be -174.
    EXPECT_EQ(a->move_speed_change, -75.0f);
    EXPECT_EQ(a->duration, 0.0f);
    // Z is absent because only CombinedTags is read, and the shared parent A appears once. The
    // reader returns the hashes in numeric order, so the expected list is sorted too.
    std::vector<std::uint32_t> tags{fnv1a32("A"), fnv1a32("A.B"), fnv1a32("A.C")};
    std::ranges::sort(tags);
    EXPECT_EQ(a->granted_tags, tags);
    props["TargetSelf"] = true;
    EXPECT_EQ(monster_json_read_effect_area(s.root(), props, ga, {}, 150.0f)->target.kind,
              EffectTarget::Kind::SelfOnly);
}

TEST(KitLoaderHelpers, SectionHelpersReadABadRateScaleAsOne) {
    // A rate scale of 0, a negative one or NaN would make every time infinite.
    auto props = J(R"({"CompositeSections":[{"SectionName":"ChargeRelease","SegmentBegin":1.0}]})");
    for (float r : {0.0f, -2.0f, std::nanf("")})
        EXPECT_EQ(montage_section_start(props, r, "ChargeRelease"), 1.0f) << r;
    // Section times are divided by the rate: 1.0 / 2.0 = 0.5.
    EXPECT_EQ(montage_section_start(props, 2.0f, "ChargeRelease"), 0.5f);
    auto file = J(R"([{"Type":"AnimMontage","Name":"AM","Properties":{"RateScale":0,"SequenceLength":2,
                  "CompositeSections":[{"SectionName":"End","LinkValue":1.5}]}}])");
    // The rate of 0 counts as 1 here too, so the start, taken from LinkValue, and the length stay
    // as written.
    EXPECT_EQ(montage_end_section(file, "End"), (std::pair{1.5f, 2.0f}));
}

TEST(KitLoaderHelpers, DashTimings) {
    auto dash = dash_read_entry(J(R"({"WaitDashTime":0.5,"DashForce":1200,"DashTime":0.2})"), "AM_D", 300);
    ASSERT_TRUE(dash);
    // Samples are 1/30 s apart: 15 for the wait of 0.5 s and 6 for the dash of 0.2 s.
    ASSERT_EQ(dash->root_motion.size(), 21u);
    EXPECT_EQ(dash->root_motion[14], (std::pair{0.0f, 0.0f}));
    // The first sample that moves: a force of 1200 per second over 1/30 s is 40.
    EXPECT_NEAR(dash->root_motion[15].first, 40.0f, 0.01f);
    EXPECT_NEAR(dash->windows[0].first, 0.5f, 1e-6f);
    EXPECT_NEAR(dash->windows[0].second, 0.7f, 1e-5f);
    // The dash ends one sample step after its window, 0.7 + 1/30.
    EXPECT_NEAR(dash->duration, 0.73333335f, 1e-5f);
    // A missing DashTime leaves a dash that does not move, while a missing WaitDashTime, as in the
    // last check, leaves no dash at all.
    auto no_time = dash_read_entry(J(R"({"WaitDashTime":0.5,"DashForce":1200})"), "AM_D", 300);
    ASSERT_EQ(no_time->root_motion.size(), 16u);
    EXPECT_EQ(no_time->root_motion.back(), (std::pair{0.0f, 0.0f}));
    EXPECT_FALSE(dash_read_entry(J(R"({"DashForce":1200})"), "AM_D", 300));
}

TEST(KitLoaderHelpers, ChargeTiming) {
    ScratchRoot s("kit_charge");
    // The notify refers to its state object by the name after the colon, Def, and the tag of that
    // object marks the window as a defence.
    auto file = J(R"([{"Type":"AnimMontage","Name":"AM_C","Properties":{"SequenceLength":1.6,
          "CompositeSections":[{"SectionName":"ChargeRelease","SegmentBegin":1.0}],
          "Notifies":[{"LinkValue":0.2,"Duration":1.1,"NotifyStateClass":{"ObjectName":"X'AM_C:Def'"}}]}},
          {"Type":"AnimNotifyState","Name":"Def","Properties":{"Tags":["ZHQ.Ability.Defence"]}}])");
    auto c = charge_read_timing(s.root(), J(R"({"GuardTime":2})"), "/Game/None", file);
    ASSERT_TRUE(c);
    // The hold lasts GuardTime, 2 s, and the rest of the montage from ChargeRelease at 1.0
    // follows. The window ends at 0.2 + 1.1 = 1.3, which is 0.3 past that start, so 2.3; the
    // montage ends at 1.6, so 2.6.
    EXPECT_NEAR(c->first.window_end, 2.3f, 1e-5f);
    EXPECT_NEAR(c->second, 2.6f, 1e-5f);
    EXPECT_EQ(c->first.hold_end, 2.0f);
}

TEST(KitLoaderHelpers, RuleConditions) {
    auto rule = J(R"({"FilterOp":"EOp::1","TargetType":"T::0",
        "Filters":[{"Type":1,"Args":[35]},{"Type":3,"Args":[1,"x",2]},{"Type":1.0},{"Type":9},
                   {"Type":8,"Args":[1],"Tags":["A"]}],
        "TargetFilters":[{"Type":1,"Args":[200]},{"Type":1,"Args":[5,6]},{"Type":3}]})");
    KitAbility k;
    ability_rule_apply(k, rule);
    // Each filter leaves a condition, readable or not. The types 1.0 and 9 become kind 0 instead
    // of vanishing.
    ASSERT_EQ(k.conditions.size(), 5u);
    EXPECT_EQ(k.conditions[0].kind, 1);
    // The argument of this kind is a percentage: 35 becomes 0.35.
    EXPECT_DOUBLE_EQ(k.conditions[0].value, 0.35);
    // The string is passed over, the numbers close up, and the list is filled with 0 to three
    // places.
    EXPECT_EQ(k.conditions[1].arguments, (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(k.conditions[2].kind, 0);
    EXPECT_EQ(k.conditions[3].kind, 0);
    EXPECT_EQ(k.conditions[4].tags, (std::vector<std::uint32_t>{fnv1a32("A")}));
    EXPECT_TRUE(k.conditions_any);
    EXPECT_TRUE(k.target_type_zero);
    // The first filter of type 1 decides. Its missing second argument reads as 0, and the later
    // [5,6] does not replace it.
    EXPECT_EQ(k.target_range, (std::pair{200.0f, 0.0f}));
    EXPECT_TRUE(k.target_filter_3);
    KitAbility two;
    // Target filters whose type does not read count as type 0: no range.
    ability_rule_apply(two, J(R"({"TargetType":2,"FilterOp":"E::One",
        "TargetFilters":[{"Type":"E::Word","Args":[80]},{"Type":1.0,"Args":[90]}]})"));
    EXPECT_FALSE(two.target_type_zero);
    // "E::One" holds no number, so the operation does not count as 1.
    EXPECT_FALSE(two.conditions_any);
    EXPECT_FALSE(two.target_range);
    EXPECT_FALSE(two.target_filter_3);
}

// A name the blueprint lists reaches a kit ability through the kit's aliases:
// the first alias of the name decides, and a position from 256 on does not
// fit the eight bits a link keeps, so it is not found rather than wrapped.
TEST(KitLoaderHelpers, ListedNamesResolveThroughTheFirstAlias) {
    std::vector<KitAbility> entries(300);
    for (int i = 0; i < 300; ++i) entries[i].name = fmt::format("AM_{:03}", i);
    // GA_Bite gets 1 from its first alias and not 2 from the second. GA_300 leads to position 299,
    // which would become 43 if cut to eight bits.
    const std::vector<std::pair<std::string, std::string>> aliases{
        {"GA_Bite", "AM_001"}, {"GA_Claw", "AM_000"}, {"GA_Bite", "AM_002"},
        {"GA_Roar", "AM_none"}, {"GA_Roar", "AM_003"}, {"GA_300", "AM_299"}, {"GA_255", "AM_255"}};
    const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
        {"GA_Bite", 1}, {"GA_Claw", 0}, {"GA_Roar", std::nullopt},  // its first alias names no ability
        {"GA_Tail", std::nullopt}, {"GA_300", std::nullopt}, {"GA_255", 255},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(kit_resolve_alias(aliases, entries, name), want) << name;
}

}  // namespace
}  // namespace gs_sim

#include "gs_sim/monsters/summon_readers.hpp"
#include "gs_sim/readers/root_motion.hpp"

namespace gs_sim {
namespace {

TEST(KitReaders, RootMotionSamplers) {
    const RootTrack tr{{0.0f, 1.0f}, {0.0f, 100.0f}, {0.0f, 10.0f}, {}, {0.0f, 180.0f}};
    struct Case {
        float t, forward;
    };
    // Between two keys the value is linear, so 0.25 of the way to 100 is 25. Times outside the
    // track hold the end values. NaN takes the first value; it compares false with everything, so
    // a plain clamp would let it through.
    for (const Case c : {Case{0.25f, 25.0f}, Case{-1.0f, 0.0f}, Case{5.0f, 100.0f}, Case{std::nanf(""), 0.0f}})
        EXPECT_EQ(root_motion_sample(tr, c.t).first, c.forward) << c.t;
    const auto full = root_motion_sample_full(tr, 1.0f);
    // The full sampler flips the sign of this channel, reads the channel without keys as 0 and
    // turns 180 degrees into radians.
    EXPECT_EQ(full[1], -10.0f);
    EXPECT_EQ(full[2], 0.0f);
    EXPECT_EQ(full[3], 3.1415927f);
}

TEST(KitReaders, SpawnConfigCountsAndOffsets) {
    ScratchRoot s("kit_spawn_config");
    write_projectile(s, "Rock", R"({"InitialSpeed":500})", R"({})", R"({})");
    s.write(std::string(kContent) + "ZHQ/Character/Monster/M_X/Ability/GA_Rocks.json",
            R"([{"Type":"GA_Rocks_C","Name":"Default__GA_Rocks_C","Properties":{"MinCount":1,"SpawnName":"Throw"}}])");
    const std::string ga = "/Game/ZHQ/Character/Monster/M_X/Ability/GA_Rocks.GA_Rocks_C";
    const Json montage = J(R"([{"Type":"AnimMontage","Name":"AM","Properties":{"SequenceLength":2,
        "Notifies":[{"LinkValue":0.7,"Notify":{"ObjectName":"N'AM:T'"}}]}},
        {"Type":"N","Name":"T","Properties":{"NotifyName":"Throw"}}])");
    Json config = J(R"({"SpawnActor":{"ObjectPath":"/Game/ZHQ/P/Rock.Rock_C"},"MinVelocity":600,"MaxVelocity":900,
        "MaxCount":2.7,"VerticalMinDegree":10,"VerticalMaxDegree":40,"HorizantalMinDegree":-30,
        "HorizantalMaxDegree":30,"CenterOffsetForward":50,"CenterOffsetUp":80})");
    auto c = monster_json_read_spawn_config(s.root(), config, ga, montage, 800.0f);
    ASSERT_TRUE(c);
    // The configuration has no SpawnName, so "Throw" comes from the class defaults and picks the
    // notify whose LinkValue is 0.7.
    EXPECT_FLOAT_EQ(c->spawn_time, 0.7f);
    EXPECT_EQ(c->min_count, 1u);  // only in the class chain
    EXPECT_EQ(c->max_count, 2u);
    EXPECT_EQ(c->projectile.lob_speed, 900.0f);  // the volley's top speed, not the ability's
    EXPECT_TRUE(c->projectile.lobbed);
    EXPECT_EQ(c->center_offset, (std::array<float, 3>{50.0f, 0.0f, 80.0f}));
    // A negative count becomes 0 and does not wrap to a huge one.
    config["MaxCount"] = -1;
    EXPECT_EQ(monster_json_read_spawn_config(s.root(), config, ga, montage, 800.0f)->max_count, 0u);
    // The configuration's own name goes before the class's. No notify carries this one, so there
    // is no spawn time and the whole read fails.
    config["SpawnName"] = "Nothing";
    EXPECT_FALSE(monster_json_read_spawn_config(s.root(), config, ga, montage, 800.0f));
}

TEST(KitReaders, CountsClampToThirtyTwoBits) {
    struct Case {
        double v;
        std::uint32_t want;
    };
    // Converting NaN or a double out of range to an integer is undefined in C++, so the limits
    // have to be applied before the cast: 1e12 stops at 2^32 - 1. Fractions are cut, not rounded.
    for (const Case c : {Case{-3, 0}, Case{1e12, 4294967295u}, Case{2.9, 2}, Case{std::nan(""), 0}})
        EXPECT_EQ(clamp_u32(c.v), c.want) << c.v;
}

}  // namespace
}  // namespace gs_sim
