#include "gs_sim/monsters/kit_loader.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

constexpr std::string_view kMonster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";
constexpr std::string_view kPkg = "/Game/ZHQ/Character/Monster/";

// A small ability-set tree in the folder of the monster "Rat".
struct SetTree {
    ScratchRoot s;
    MonsterBpTable bps;
    RootMotionTable motion;
    std::vector<std::string> granted;
    explicit SetTree(std::string_view name) : s(name) {}
    std::string path(std::string_view sub, std::string_view n) const {
        return fmt::format("{}M_Rat/{}/{}.{}", kPkg, sub, n, n);
    }
    void ability(std::string_view name, std::string_view montage, std::string_view props = "") {
        s.write(fmt::format("{}M_Rat/Ability/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C"}},
                  {{"Type":"{0}_C","Name":"Default__{0}_C","Properties":{{
                  "CastMontageSet":{{"DefaultMontage":{{"ObjectName":"AnimMontage'{1}'","ObjectPath":"{2}"}}}}{3}}}}}])",
                            name, montage, path("Animation", montage), props));
        granted.push_back(fmt::format(R"({{"Ability":{{"ObjectName":"BlueprintGeneratedClass'{0}_C'","ObjectPath":"{1}_C"}}}})",
                                      name, path("Ability", name)));
    }
    void montage(std::string_view name, std::string_view notifies, std::string_view objects = "") {
        s.write(fmt::format("{}M_Rat/Animation/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"AnimMontage","Name":"{}","Properties":{{"SequenceLength":2,"Notifies":[{}]}}}}{}])",
                            name, notifies, objects));
    }
    void rule(std::string_view name, std::string_view props) {
        s.write(fmt::format("{}M_Rat/Ability/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"ZhqAIAbilityRule","Name":"{}","Properties":{}}}])", name, props));
    }
    std::string rule_ref(std::string_view name) const {
        return fmt::format(R"(,"AIAbilityRule":{{"ObjectPath":"{}"}})", path("Ability", name));
    }
    std::optional<MonsterKit> load(std::string_view bp_json = "") {
        std::string list;
        for (const auto& g : granted) list += (list.empty() ? "" : ",") + g;
        s.write(std::string(kMonster) + "M_Rat/Ability/AbilitySet_M_Rat.json",
                fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"Set","Properties":{{"GrantedGameplayAbilities":[{}],
                  "GrantedGameTags":[{{"GamePlayTags":["A.B"]}}]}}}},
                  {{"Type":"LyraAbilitySet","Name":"Set2","Properties":{{"GrantedGameTags":[{{"GamePlayTags":["C"]}}]}}}}])",
                            list));
        bps = bp_json.empty() ? MonsterBpTable{} : *parse_monster_bp(bp_json);
        KitBuild ctx = KitBuild::at(s.root(), bps, motion);
        return load_monster_kit(ctx, "Rat", "M_Rat");
    }
};

constexpr std::string_view kWindow = R"({"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.5,"Duration":0.2})";

TEST(KitLoader, RulesRangesAndSkips) {
    SetTree t("loader_rules");
    t.montage("AM_Rat_Bite", kWindow);
    t.montage("AM_Rat_Claw", kWindow);
    t.montage("AM_Rat_Spit", kWindow);
    t.montage("AM_Rat_Idle", kWindow);
    t.rule("AR_Self", R"({"TargetType":0})");
    t.rule("AR_Target", R"({"TargetType":1})");
    t.ability("GA_Bite", "AM_Rat_Bite", t.rule_ref("AR_Self"));     // kept, range 0
    t.ability("GA_Claw", "AM_Rat_Claw", t.rule_ref("AR_Target"));   // no range, nothing starts it: dropped
    t.ability("GA_Spit", "AM_Rat_Spit");                            // weight 2.5, no rule: 150 cm
    t.ability("GA_Idle", "AM_Rat_Idle");                            // weight 0, no rule: dropped
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat","abilities":[["GA_Spit_C",2.5]]}})");
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 2u);
    EXPECT_EQ(kit->abilities[0].name, "AM_Rat_Bite");
    EXPECT_EQ(kit->abilities[0].range, 0.0f);
    EXPECT_TRUE(kit->abilities[0].target_type_zero);
    EXPECT_EQ(kit->abilities[1].name, "AM_Rat_Spit");
    EXPECT_EQ(kit->abilities[1].range, 150.0f);
    EXPECT_EQ(kit->abilities[1].weight, 2.5);
    // Granted tags come from both ability-set exports, with their parents.
    std::vector<std::uint32_t> tags{fnv1a32("A"), fnv1a32("A.B"), fnv1a32("C")};
    std::ranges::sort(tags);
    EXPECT_EQ(kit->granted_tags, tags);
}

TEST(KitLoader, PayloadsAndLinks) {
    SetTree t("loader_payloads");
    t.rule("AR", R"({"ActivateRange":300})");
    // Spawn actors win over a lobbed projectile reader.
    t.s.write(std::string(kMonster) + "M_Rat/Ability/BP_Egg.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"BP_Egg_C"},
                  {"Type":"ProjectileMovementComponent","Name":"M","Properties":{"InitialSpeed":500}},
                  {"Type":"BP_Egg_C","Name":"Default__BP_Egg_C","Properties":{"EnableCollisionDelay":0.25}}])");
    t.s.write(std::string(kMonster) + "M_Rat/Ability/GE_Hit.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"GE_Hit_C"},{"Name":"Default__GE_Hit_C","Properties":{}}])");
    const std::string spawn_notify =
        R"({"LinkValue":0.8,"Notify":{"ObjectName":"N'AM:S'"}})";
    const std::string spawn_object = R"(,{"Type":"N","Name":"S","Properties":{"NotifyName":"SpawnProjectile"}})";
    t.montage("AM_Rat_Eggs", spawn_notify, spawn_object);
    t.ability("GA_Eggs", "AM_Rat_Eggs",
              fmt::format(R"({},"SpawnActor":{{"ObjectPath":"{}_C"}},"Speed":700,
                  "MeleeWeaponHitGE":[{{"ObjectPath":"{}_C"}}],"SpawnNumber":3,"SpawnRadiusMin":100,"SpawnRadiusMax":300)",
                          t.rule_ref("AR"), t.path("Ability", "BP_Egg"), t.path("Ability", "GE_Hit")));
    // A float count gives no spawn-actors spec: the lobbed egg is read instead.
    t.montage("AM_Rat_Lob", spawn_notify, spawn_object);
    t.ability("GA_Lob", "AM_Rat_Lob",
              fmt::format(R"({},"SpawnActor":{{"ObjectPath":"{}_C"}},"Speed":700,
                  "MeleeWeaponHitGE":[{{"ObjectPath":"{}_C"}}],"SpawnNumber":3.0,"SpawnRadiusMin":100,"SpawnRadiusMax":300)",
                          t.rule_ref("AR"), t.path("Ability", "BP_Egg"), t.path("Ability", "GE_Hit")));
    // A quick-side follow-up that starts the eggs with 40 percent.
    t.montage("AM_Rat_Tail", std::string(kWindow) + R"(,{"LinkValue":1.2,"Notify":{"ObjectName":"N'AM:Q'"}})",
              R"(,{"Type":"N","Name":"Q","Properties":{"NotifyName":"DoMonsterQuickside"}})");
    t.ability("GA_Tail", "AM_Rat_Tail",
              fmt::format(R"({},"DoPercent":50,"MultiAbilityToActivate":[
                  {{"AbilityToActivate_2_X":{{"ObjectName":"BlueprintGeneratedClass'GA_Eggs_C'"}},"ActivatePercent_3_Y":40}}])",
                          t.rule_ref("AR")));
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat",
        "alternatives":[[["Rage"],[["GA_Eggs_C",1],["GA_Eggs_C",2]]]],
        "retreats":[{"Ability":"GA_Lob_C"},{"Ability":null}]}})");
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 3u);
    const KitAbility& eggs = kit->abilities[0];
    ASSERT_TRUE(eggs.spawn_actors);
    EXPECT_FALSE(eggs.projectile);
    EXPECT_EQ(eggs.spawn_actors->count, 3u);
    EXPECT_EQ(eggs.spawn_actors->collision_delay, 0.25f);
    EXPECT_EQ(eggs.windows[0].first, 0.8f);
    const KitAbility& lob = kit->abilities[1];
    EXPECT_FALSE(lob.spawn_actors);
    ASSERT_TRUE(lob.projectile);
    EXPECT_TRUE(lob.projectile->lobbed);
    const KitAbility& tail = kit->abilities[2];
    ASSERT_TRUE(tail.follow_up);
    EXPECT_EQ(tail.follow_up->choices, (std::vector<std::pair<std::uint8_t, double>>{{0, 40.0}}));
    EXPECT_EQ(tail.follow_up->chance, 50.0);
    EXPECT_FLOAT_EQ(tail.follow_up->time, 1.2f);
    ASSERT_EQ(kit->alternatives.size(), 1u);
    EXPECT_EQ(kit->alternatives[0].tags, (std::vector<std::uint32_t>{fnv1a32("Rage")}));
    EXPECT_EQ(kit->alternatives[0].abilities, (std::vector<std::pair<std::uint8_t, double>>{{0, 3.0}}));
    EXPECT_EQ(kit->retreat_abilities, (std::vector<std::optional<std::uint8_t>>{1, std::nullopt}));
}

TEST(KitLoader, AChargeKeepsItsMontageLoopAndAGuardHasNone) {
    SetTree t("loader_charge_loop");
    t.rule("AR_Self", R"({"TargetType":0})");
    // Held from 0.4 s (the loop) to the release at 1.0 s; GuardTime 2.5 s on
    // the ability's clock.
    t.s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Brace.json",
              R"([{"Type":"AnimMontage","Name":"AM_Rat_Brace","Properties":{"SequenceLength":1.6,
                  "CompositeSections":[{"SectionName":"ChargeLoop","SegmentBegin":0.4},
                                       {"SectionName":"ChargeRelease","SegmentBegin":1.0}],
                  "Notifies":[{"LinkValue":0.2,"Duration":1.1,"NotifyStateClass":{"ObjectName":"X'AM_Rat_Brace:Def'"}}]}},
                  {"Type":"AnimNotifyState","Name":"Def","Properties":{"Tags":["ZHQ.Ability.Defence"]}}])");
    t.ability("GA_Brace", "AM_Rat_Brace", t.rule_ref("AR_Self") + R"(,"GuardTime":2.5)");
    t.montage("AM_Rat_Bite", kWindow);
    t.ability("GA_Bite", "AM_Rat_Bite", t.rule_ref("AR_Self"));
    auto kit = t.load();
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 2u);
    // The kit lists the bite first.
    const KitAbility& brace = kit->abilities[1];
    EXPECT_EQ(brace.name, "AM_Rat_Brace");
    ASSERT_TRUE(brace.charge_loop);
    EXPECT_FLOAT_EQ(brace.charge_loop->loop_start, 0.4f);
    EXPECT_FLOAT_EQ(brace.charge_loop->loop_end, 1.0f);
    EXPECT_FLOAT_EQ(brace.charge_loop->release, 2.5f);
    EXPECT_FLOAT_EQ(brace.duration, 1.6f - 1.0f + 2.5f);
    EXPECT_FALSE(kit->abilities[0].charge_loop);
}

TEST(KitLoader, AVolleyUnderGravityDoesNotRead) {
    SetTree t("loader_volley");
    t.rule("AR", R"({"ActivateRange":300})");
    t.s.write(std::string(kMonster) + "M_Rat/Ability/BP_Rock.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"BP_Rock_C"},
                  {"Type":"ProjectileMovementComponent","Name":"M","Properties":{"InitialSpeed":500}}])");
    t.montage("AM_Rat_Volley", R"({"LinkValue":0.4,"Notify":{"ObjectName":"N'AM:S'"}})",
              R"(,{"Type":"N","Name":"S","Properties":{"NotifyName":"SpawnProjectile"}})");
    // Each element is read as a lobbed shot without a speed: under gravity none reads.
    t.ability("GA_Volley", "AM_Rat_Volley",
              fmt::format(R"({},"SpawnConfig":[{{"SpawnActor_1_A":{{"ObjectPath":"{}_C"}}}}])", t.rule_ref("AR"),
                          t.path("Ability", "BP_Rock")));
    t.montage("AM_Rat_Bite", kWindow);
    t.ability("GA_Bite", "AM_Rat_Bite", t.rule_ref("AR"));
    auto kit = t.load();
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 1u);
    EXPECT_EQ(kit->abilities[0].name, "AM_Rat_Bite");
}

TEST(KitLoader, NoSetOrNoEntriesGivesNoKit) {
    SetTree t("loader_empty");
    t.montage("AM_Rat_Idle", "");
    t.ability("GA_Idle", "AM_Rat_Idle");
    EXPECT_FALSE(t.load());
    ScratchRoot none("loader_none");
    MonsterBpTable bps;
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(none.root(), bps, motion);
    EXPECT_FALSE(load_monster_kit(ctx, "Rat", "M_Rat"));
}

}  // namespace
}  // namespace gs_sim
