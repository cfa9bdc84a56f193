/*
 * Checks how load_crossbow_spec turns a tree of JSON assets into a CrossbowSpec. BowTree writes a
 * complete set of assets to a scratch directory as it is constructed; a test may then rewrite some
 * of them, and load parses the import lines and runs the loader on that directory. Changes
 * therefore have to be written before load is called. The first test pins the values of the
 * untouched tree, and the later ones alter parts of it and expect a changed value or a named
 * error.
 */
#include "gs_sim/weapons/crossbow_load.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

constexpr std::string_view kDef = "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base";

// A heavy crossbow: shot, reload and aim abilities, a bolt, an aim camera;
// the reload montage sits three ability imports below the reload ability.
struct BowTree {
    // current_test_info() is null outside a running test, so a BowTree must be built inside a test
    // body. Trees built in one test share a root name, and each constructor writes the base assets
    // again.
    ScratchRoot s{std::string("crossbow_load_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Each line holds an importing asset, a tab and the package it imports. The chain stops at
    // GA_ZHQ_Sub3; the lines load() appends decide how far below the reload ability the montage
    // lies.
    std::string imports_text =
        "G/GA_ZHQ_Shot.uasset\t/Game/C/Animation/1st/AM_Bow_HipFire\n"
        "G/GA_ZHQ_Shot.uasset\t/Game/C/Animation/1st/AM_Bow_AimFire\n"
        "G/GA_ZHQ_Reload.uasset\t/Game/C/GA_ZHQ_Sub1\n"
        "G/GA_ZHQ_Sub1.uasset\t/Game/C/GA_ZHQ_Sub2\n"
        "G/GA_ZHQ_Sub2.uasset\t/Game/C/GA_ZHQ_Sub3\n";

    // substr(6) cuts the leading "/Game/", so /Game/C/Ammo lands in Content/C/Ammo.json; a package
    // without that prefix would get a wrong path.
    void asset(std::string_view package, std::string_view exports) const {
        s.write(fmt::format("json/assets/Gloomspindle/Content/{}.json", package.substr(6)), exports);
    }
    // The name is what follows the last slash: /Game/C/Ammo gives the class Ammo and the object
    // Default__Ammo with the properties. extra is pasted in just before the closing bracket, so a
    // non-empty one must start with a comma.
    void cls(std::string_view package, std::string_view props, std::string_view extra = "") const {
        const std::string name(package.substr(package.rfind('/') + 1));
        asset(package, fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{}"}},
                {{"Name":"Default__{}","Properties":{}}}{}])",
                                   name, name, props, extra));
    }
    void montage(std::string_view package, float length, std::string_view notifies) const {
        asset(package, fmt::format(R"([{{"Type":"AnimMontage","Properties":{{"SequenceLength":{},"Notifies":[{}]}}}}])",
                                   length, notifies));
    }
    // Takes raw JSON text rather than a number, so a test can write 2.9, -1 or 5e9 exactly. It
    // rewrites the whole definition, hence the repeated ammunition reference.
    void max_ammo(std::string_view value) const {
        cls(kDef, fmt::format(R"({{"MaxAmmo":{},"AmmoDefinition":{{"ObjectPath":"/Game/C/Ammo.X"}}}})", value));
    }

    BowTree() {
        max_ammo("6");
        cls("/Game/C/Ammo", R"({"ItemDefId":801})");
        asset("/Game/C/WAID_Bow", R"([{"Properties":{"GrantedGameplayAbilities":[
            {"InputTagContainer":["InputTag.Weapon.Fire.FireLeftByPress"],"Ability":{"ObjectPath":"/Game/C/GA_ZHQ_Shot.X"}},
            {"InputTagContainer":["InputTag.Weapon.Fire.FireReload"],"Ability":{"ObjectPath":"/Game/C/GA_ZHQ_Reload.X"}},
            {"InputTagContainer":["InputTag.Weapon.Fire.FireRight"],"Ability":{"ObjectPath":"/Game/C/GA_ZHQ_Aim.X"}}]}}])");
        cls("/Game/C/GA_ZHQ_Shot",
            R"({"ProjectileTemplate":{"ObjectPath":"/Game/C/B_Bolt.X"},"DamageRateCurve":{"ObjectPath":"/Game/C/C_Rate.X"},
                "MaxScatterDegree":3,"OnceUseAmmoCount":"two"})");
        cls("/Game/C/B_Bolt", R"({"GameplayEffectClass":[{"ObjectPath":"/Game/C/GE_Bolt.X"}]})",
            R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":5000,"ProjectileGravityScale":0.5}})");
        cls("/Game/C/GE_Bolt", R"({"Executions":[{"CalculationModifiers":[
            {"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},
             "ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.5}}}]}]})");
        // The third key has no numeric time and no value; the whole-spec test expects it to be
        // dropped and the two before it kept.
        asset("/Game/C/C_Rate", R"([{"Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":1000,"Value":-0.5},{"Time":"x"}]}}}])");
        montage("/Game/C/Animation/1st/AM_Bow_HipFire", 0.5f, "");
        montage("/Game/C/Animation/1st/AM_Bow_AimFire", 0.6f, "");
        // The length gives the whole reload time, 2.0 s, and the notify's LinkValue the refill
        // moment, 1.2 s.
        montage("/Game/C/Animation/1st/AM_Bow_HipReload", 2.0f,
                R"({"NotifyName":"Reload","LinkValue":1.2})");
        cls("/Game/C/GA_ZHQ_Aim", R"({"CameraMode":{"ObjectPath":"/Game/C/CM_Aim.X"},"MoveRate":0.5})");
        cls("/Game/C/CM_Aim", R"({"FieldOfView":60,"BlendTime":0.2})");
    }
    whorl::Result<CrossbowSpec> load(std::string_view last_import) const {
        const auto imports = weapon_imports_parse(imports_text + std::string(last_import));
        return load_crossbow_spec(s.root(), kDef, "/Game/C/WAID_Bow", imports);
    }
};

constexpr std::string_view kThreeDown = "G/GA_ZHQ_Sub3.uasset\t/Game/C/Animation/1st/AM_Bow_HipReload\n";

TEST(CrossbowSpecLoad, TheWholeSpec) {
    BowTree t;
    auto spec = t.load(kThreeDown);
    ASSERT_TRUE(spec) << spec.error().chain();
    EXPECT_EQ(spec->max_ammo, 6u);
    EXPECT_EQ(spec->ammo_item_id, 801u);
    EXPECT_EQ(spec->ammo_per_shot, 1u);  // not a number: the default
    EXPECT_FLOAT_EQ(spec->max_scatter_deg, 3.0f);
    EXPECT_FLOAT_EQ(spec->hip_fire_secs, 0.5f);
    EXPECT_FLOAT_EQ(spec->aim_fire_secs, 0.6f);
    EXPECT_FLOAT_EQ(spec->reload_secs, 2.0f);
    EXPECT_FLOAT_EQ(spec->reload_refill_secs, 1.2f);
    EXPECT_FALSE(spec->window);               // no move-scale notify in the reload
    EXPECT_FLOAT_EQ(spec->shot_cooldown_secs, 0.0f);  // no cooldown effect found
    EXPECT_FLOAT_EQ(spec->draw_block_secs, 0.0f);
    EXPECT_FLOAT_EQ(spec->aim_move_rate, 0.5f);
    EXPECT_FLOAT_EQ(spec->aim_fov, 60.0f);
    EXPECT_FLOAT_EQ(spec->aim_fov_blend_secs, 0.2f);
    EXPECT_EQ(spec->damage_rate_keys, (std::vector<std::pair<float, float>>{{0, 0}, {1000, -0.5f}}));
    EXPECT_EQ(spec->bolt.speed_keys, (std::vector<std::pair<float, float>>{{0, 5000}}));
    // The bolt's gravity scale, 0.5, times 980.
    EXPECT_FLOAT_EQ(spec->bolt.gravity, 490.0f);
    EXPECT_DOUBLE_EQ(spec->bolt.damage_factor, 1.5);
    EXPECT_EQ(spec->bolt.source, 6);
    EXPECT_FALSE(spec->bolt.buff);
    EXPECT_FALSE(spec->burn);
}

// A template that adds the burning buff burns by the hero curve's rows, the
// stack count truncated.
TEST(CrossbowSpecLoad, ABurningBoltTakesItsBurnFromTheHeroCurve) {
    BowTree t;
    t.cls("/Game/C/B_Bolt",
          R"({"GameplayEffectClass":[{"ObjectPath":"/Game/C/GE_Bolt.X"}],"Note":"Add Burning Buff Arg"})",
          R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":5000}})");
    // Each row has a single key: 6 becomes the magnitude, 0.5 the seconds and 2.7 the stack count,
    // cut to 2.
    t.asset("/Game/ZHQ/Ability/Data/Attributes/HeroAttributeCurve", R"([{"Rows":{
        "Common.BuffArg.BurningDamage":{"Keys":[{"Time":0,"Value":6}]},
        "Common.BuffArg.BurningIntervalBase":{"Keys":[{"Time":0,"Value":0.5}]},
        "Common.BuffArg.BurningStack":{"Keys":[{"Time":0,"Value":2.7}]}}}])");
    auto spec = t.load(kThreeDown);
    ASSERT_TRUE(spec) << spec.error().chain();
    ASSERT_TRUE(spec->burn);
    EXPECT_EQ(spec->burn->magnitude, 6.0);
    EXPECT_EQ(spec->burn->secs, 0.5f);
    EXPECT_EQ(spec->burn->stacks, 2u);
}

// A bolt speeds up only when it accelerates towards a higher top speed: then
// its second key is where it reaches that speed.
TEST(CrossbowSpecLoad, BoltSpeedKeys) {
    struct Case {
        const char* what;
        std::string_view accelerates;  // the bolt's acceleration props
        std::string_view max_speed;
        std::vector<std::pair<float, float>> keys;
    };
    // The second key's time is the speed still to gain over the acceleration: (7000 - 5000) / 1000
    // = 2 s. With a top speed of 5000 there is nothing to gain, so one key is enough.
    const Case cases[] = {
        {"speeding up", R"("ShouldAcc":true,"AccMag":1000)", "7000", {{0, 5000}, {2, 7000}}},
        {"at its top speed already", R"("ShouldAcc":true,"AccMag":1000)", "5000", {{0, 5000}}},
        {"not accelerating", R"("ShouldAcc":false,"AccMag":1000)", "7000", {{0, 5000}}},
    };
    for (const Case& c : cases) {
        BowTree t;
        t.cls("/Game/C/B_Bolt",
              fmt::format(R"({{"GameplayEffectClass":[{{"ObjectPath":"/Game/C/GE_Bolt.X"}}],{}}})", c.accelerates),
              fmt::format(R"(,{{"Type":"ProjectileMovementComponent","Properties":{{"InitialSpeed":5000,"MaxSpeed":{}}}}})",
                          c.max_speed));
        auto spec = t.load(kThreeDown);
        ASSERT_TRUE(spec) << c.what << ": " << spec.error().chain();
        EXPECT_EQ(spec->bolt.speed_keys, c.keys) << c.what;
    }
}

TEST(CrossbowSpecLoad, CountsAndRefusals) {
    struct Case {
        std::string max;
        std::uint32_t want;
    };
    // Fractions are cut off, negatives become 0 and values above the 32-bit range stop at
    // 4294967295. The clamp must come before the conversion, because casting an out-of-range
    // floating value to an unsigned integer is undefined in C++.
    for (const Case& c : {Case{"2.9", 2}, Case{"-1", 0}, Case{"5e9", 4294967295u}}) {
        BowTree t;
        t.max_ammo(c.max);
        auto spec = t.load(kThreeDown);
        ASSERT_TRUE(spec) << spec.error().chain();
        EXPECT_EQ(spec->max_ammo, c.want) << c.max;
    }
    {
        BowTree t;
        // 7.0 equals 7 but is not written as an integer, and an item id in that form fails the
        // load. A bad OnceUseAmmoCount, by contrast, falls back to 1.
        t.cls("/Game/C/Ammo", R"({"ItemDefId":7.0})");
        auto spec = t.load(kThreeDown);
        ASSERT_FALSE(spec);
        EXPECT_EQ(spec.error().chain(), "the ammunition's ItemDefId");
    }
    {
        // Four ability levels down is one too many.
        BowTree t;
        auto spec = t.load("G/GA_ZHQ_Sub3.uasset\t/Game/C/GA_ZHQ_Sub4\n"
                           "G/GA_ZHQ_Sub4.uasset\t/Game/C/Animation/1st/AM_Bow_HipReload\n");
        ASSERT_FALSE(spec);
        EXPECT_EQ(spec.error().chain(), "/Game/C/GA_ZHQ_Reload: no HipReload montage");
    }
    {
        BowTree t;
        // Rewriting the camera without FieldOfView removes it, and the load fails instead of
        // taking a default.
        t.cls("/Game/C/CM_Aim", R"({"BlendTime":0.2})");
        auto spec = t.load(kThreeDown);
        ASSERT_FALSE(spec);
        EXPECT_EQ(spec.error().chain(), "the aim camera's FieldOfView");
    }
}

}  // namespace
}  // namespace gs_sim
