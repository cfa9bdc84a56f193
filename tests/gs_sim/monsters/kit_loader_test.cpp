/*
 * Writes small JSON exports of a monster into a scratch folder, runs the kit loader over them and
 * checks the MonsterKit that comes back: which abilities survive, where their ranges, weights and
 * windows come from, and how links between abilities turn into indices. A test describes its
 * montages, rules and abilities through SetTree, which writes each one at once and remembers the
 * grants. SetTree::load then writes the ability set, parses the blueprint records and calls
 * load_monster_kit, so it has to come after the other calls. Each test uses a scratch root name of
 * its own, and nothing is shared between tests but the constants.
 */
#include "gs_sim/monsters/kit_loader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// Where the exports lie on disk under the scratch root. The next constant is the same folder as
// the exports name it in their references, so the two have to change together or the references
// lead to files that were not written.
constexpr std::string_view kMonster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";
constexpr std::string_view kPkg = "/Game/ZHQ/Character/Monster/";

// A small ability-set tree in the folder of the monster "Rat".
struct SetTree {
    // Files go to disk as soon as a helper is called, while the blueprint records are filled in
    // only by load().
    ScratchRoot s;
    MonsterBpTable bps;
    // No test fills this, so the kits here are built with an empty root motion table.
    RootMotionTable motion;
    // One JSON grant per ability, in the order of the ability() calls. The kit's own order can
    // differ, as the charge test shows, so an index into the kit should not be read off this list.
    std::vector<std::string> granted;
    explicit SetTree(std::string_view name) : s(name) {}
    // Gives an object path with the asset name doubled: path("Ability", "GA_Bite") ends in
    // "M_Rat/Ability/GA_Bite.GA_Bite". A reference to the generated class needs "_C" added by the
    // caller.
    std::string path(std::string_view sub, std::string_view n) const {
        return fmt::format("{}M_Rat/{}/{}.{}", kPkg, sub, n, n);
    }
    // Writes a class and its default object, whose properties start with the montage reference.
    // The text in props is pasted in right behind that reference, so it must be empty or begin
    // with a comma. The montage file is not written here; montage() has to do that under the same
    // name.
    void ability(std::string_view name, std::string_view montage, std::string_view props = "") {
        s.write(fmt::format("{}M_Rat/Ability/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{0}_C"}},
                  {{"Type":"{0}_C","Name":"Default__{0}_C","Properties":{{
                  "CastMontageSet":{{"DefaultMontage":{{"ObjectName":"AnimMontage'{1}'","ObjectPath":"{2}"}}}}{3}}}}}])",
                            name, montage, path("Animation", montage), props));
        // Without this grant the ability's file would lie in the folder but be missing from the
        // set that load() writes.
        granted.push_back(fmt::format(R"({{"Ability":{{"ObjectName":"BlueprintGeneratedClass'{0}_C'","ObjectPath":"{1}_C"}}}})",
                                      name, path("Ability", name)));
    }
    // notifies is pasted inside the "Notifies" brackets, so it has no leading comma. objects is
    // pasted behind the montage object as further exports of the same file, so it must begin with
    // one. The montage is 2 s long, which notify times should stay within.
    void montage(std::string_view name, std::string_view notifies, std::string_view objects = "") {
        s.write(fmt::format("{}M_Rat/Animation/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"AnimMontage","Name":"{}","Properties":{{"SequenceLength":2,"Notifies":[{}]}}}}{}])",
                            name, notifies, objects));
    }
    // Unlike in ability(), props here is a whole JSON object with its own braces.
    void rule(std::string_view name, std::string_view props) {
        s.write(fmt::format("{}M_Rat/Ability/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"ZhqAIAbilityRule","Name":"{}","Properties":{}}}])", name, props));
    }
    // Begins with a comma so that it can stand first in the props of ability(), with more
    // properties appended behind it.
    std::string rule_ref(std::string_view name) const {
        return fmt::format(R"(,"AIAbilityRule":{{"ObjectPath":"{}"}})", path("Ability", name));
    }
    // Returns nullopt both when the loader gives no kit and when bp_json does not parse; the
    // second also records a test failure, so a typing slip in the records is not taken for an
    // empty kit. With no bp_json there are no records, hence no weights, alternatives or retreats.
    std::optional<MonsterKit> load(std::string_view bp_json = "", ThunderAreaReader areas = {}) {
        std::string list;
        for (const auto& g : granted) list += (list.empty() ? "" : ",") + g;
        // The set is written last because it lists the grants gathered so far. A second set object
        // in the same file grants only the tag "C", which shows whether the loader reads past the
        // first one.
        s.write(std::string(kMonster) + "M_Rat/Ability/AbilitySet_M_Rat.json",
                fmt::format(R"([{{"Type":"LyraAbilitySet","Name":"Set","Properties":{{"GrantedGameplayAbilities":[{}],
                  "GrantedGameTags":[{{"GamePlayTags":["A.B"]}}]}}}},
                  {{"Type":"LyraAbilitySet","Name":"Set2","Properties":{{"GrantedGameTags":[{{"GamePlayTags":["C"]}}]}}}}])",
                            list));
        // Clears the records of an earlier load() on the same tree, so that an empty bp_json
        // really means none.
        bps = {};
        if (!bp_json.empty()) {
            auto parsed = parse_monster_bp(bp_json);
            if (!parsed) {
                ADD_FAILURE() << "the blueprint records do not read: " << parsed.error().text();
                return std::nullopt;
            }
            bps = std::move(*parsed);
        }
        // Made only after the records are in place, since the build context takes them here.
        KitBuild ctx = KitBuild::at(s.root(), bps, motion);
        // This replaces whatever area reader KitBuild::at had set, also when the caller passes
        // none.
        ctx.thunder_area = std::move(areas);
        return load_monster_kit(ctx, "Rat", "M_Rat");
    }
};

// A notify state that starts at 0.5 s and lasts 0.2 s, used where the hit timing itself is not
// what the test is about.
constexpr std::string_view kWindow = R"({"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.5,"Duration":0.2})";

// Four abilities with the same notify differ only in rule and weight, so what is kept or dropped
// can come only from those two.
TEST(KitLoader, RulesRangesAndSkips) {
    SetTree t("loader_rules");
    t.montage("AM_Rat_Bite", kWindow);
    t.montage("AM_Rat_Claw", kWindow);
    t.montage("AM_Rat_Spit", kWindow);
    t.montage("AM_Rat_Idle", kWindow);
    // Neither rule has an "ActivateRange". They differ in the target type alone, and that decides
    // between keeping the bite at range 0 and dropping the claw.
    t.rule("AR_Self", R"({"TargetType":0})");
    t.rule("AR_Target", R"({"TargetType":1})");
    t.ability("GA_Bite", "AM_Rat_Bite", t.rule_ref("AR_Self"));     // kept, range 0
    t.ability("GA_Claw", "AM_Rat_Claw", t.rule_ref("AR_Target"));   // no range, nothing starts it: dropped
    t.ability("GA_Spit", "AM_Rat_Spit");                            // weight 2.5, no rule: 150 cm
    t.ability("GA_Idle", "AM_Rat_Idle");                            // weight 0, no rule: dropped
    // Only the spit is listed, so the other three have no weight from the records. The names here
    // are class names and carry the "_C".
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
    // The kit holds its tags in ascending order of hash, which need not be the order of the texts,
    // so the expected list is sorted the same way before comparing. "A.B" counts twice, once for
    // itself and once for its parent "A".
    std::ranges::sort(tags);
    EXPECT_EQ(kit->granted_tags, tags);
}

// Covers the two ways an ability can spawn an actor, the follow-up that links one ability to
// another, and the indices by which alternatives and retreats point into the kit.
TEST(KitLoader, PayloadsAndLinks) {
    SetTree t("loader_payloads");
    // The rule gives all three abilities a range, which keeps them in the kit although the records
    // list no weights.
    t.rule("AR", R"({"ActivateRange":300})");
    // Spawn actors win over a lobbed projectile reader.
    t.s.write(std::string(kMonster) + "M_Rat/Ability/BP_Egg.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"BP_Egg_C"},
                  {"Type":"ProjectileMovementComponent","Name":"M","Properties":{"InitialSpeed":500}},
                  {"Type":"BP_Egg_C","Name":"Default__BP_Egg_C","Properties":{"EnableCollisionDelay":0.25}}])");
    // Gives the hit effect reference of both abilities a file to lead to; its properties can stay
    // empty because no expectation reads them.
    t.s.write(std::string(kMonster) + "M_Rat/Ability/GE_Hit.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"GE_Hit_C"},{"Name":"Default__GE_Hit_C","Properties":{}}])");
    // The name behind the colon, "S", points to the export of that name in the montage file. The
    // notify's own name, "SpawnProjectile", stands only there, so this text and spawn_object have
    // to be used together.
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
    // Apart from the montage, the only difference from GA_Eggs is "SpawnNumber", 3.0 in place of
    // 3. That alone moves the ability from spawn_actors to projectile.
    t.ability("GA_Lob", "AM_Rat_Lob",
              fmt::format(R"({},"SpawnActor":{{"ObjectPath":"{}_C"}},"Speed":700,
                  "MeleeWeaponHitGE":[{{"ObjectPath":"{}_C"}}],"SpawnNumber":3.0,"SpawnRadiusMin":100,"SpawnRadiusMax":300)",
                          t.rule_ref("AR"), t.path("Ability", "BP_Egg"), t.path("Ability", "GE_Hit")));
    // A quick-side follow-up that starts the eggs with 40 percent.
    t.montage("AM_Rat_Tail", std::string(kWindow) + R"(,{"LinkValue":1.2,"Notify":{"ObjectName":"N'AM:Q'"}})",
              R"(,{"Type":"N","Name":"Q","Properties":{"NotifyName":"DoMonsterQuickside"}})");
    // The keys carry a number and a letter behind the property name, so the loader has to find
    // them without knowing the whole key.
    t.ability("GA_Tail", "AM_Rat_Tail",
              fmt::format(R"({},"DoPercent":50,"MultiAbilityToActivate":[
                  {{"AbilityToActivate_2_X":{{"ObjectName":"BlueprintGeneratedClass'GA_Eggs_C'"}},"ActivatePercent_3_Y":40}}])",
                          t.rule_ref("AR")));
    // The alternative names the eggs twice, and the second retreat names no ability; both cases
    // are checked at the end.
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat",
        "alternatives":[[[["GA_Eggs_C",1],["GA_Eggs_C",2]],["Rage"]]],
        "retreats":[{"Ability":"GA_Lob_C"},{"Ability":null}]}})");
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 3u);
    const KitAbility& eggs = kit->abilities[0];
    ASSERT_TRUE(eggs.spawn_actors);
    EXPECT_FALSE(eggs.projectile);
    EXPECT_EQ(eggs.spawn_actors->count, 3u);
    // Comes from "EnableCollisionDelay" on the egg's default object, not from the ability.
    EXPECT_EQ(eggs.spawn_actors->collision_delay, 0.25f);
    EXPECT_EQ(eggs.windows[0].first, 0.8f);
    const KitAbility& lob = kit->abilities[1];
    EXPECT_FALSE(lob.spawn_actors);
    ASSERT_TRUE(lob.projectile);
    EXPECT_TRUE(lob.projectile->lobbed);
    const KitAbility& tail = kit->abilities[2];
    ASSERT_TRUE(tail.follow_up);
    // The pair is an index into the kit and a percentage: entry 0 is the eggs, with 40. The 50
    // below is the separate "DoPercent" for the follow-up as a whole, and its time is the 1.2 s of
    // the quick-side notify.
    EXPECT_EQ(tail.follow_up->choices, (std::vector<std::pair<std::uint8_t, double>>{{0, 40.0}}));
    EXPECT_EQ(tail.follow_up->chance, 50.0);
    EXPECT_FLOAT_EQ(tail.follow_up->time, 1.2f);
    ASSERT_EQ(kit->alternatives.size(), 1u);
    EXPECT_EQ(kit->alternatives[0].tags, (std::vector<std::uint32_t>{fnv1a32("Rage")}));
    // The weights 1 and 2 for the eggs add up to 3 in slot 0; the other two entries are not named
    // and stay at 0.
    EXPECT_EQ(kit->alternatives[0].weights, (std::vector<double>{3.0, 0.0, 0.0}));
    // A retreat without an ability keeps its place as an empty slot, so positions still match the
    // blueprint's list. GA_Lob_C resolves to entry 1.
    EXPECT_EQ(kit->retreat_abilities, (std::vector<std::optional<std::uint8_t>>{1, std::nullopt}));
}

// Each alternative becomes one weight row as long as the kit's entry list:
// the pairs add their weights into the slot of the entry they name, a name the
// kit cannot resolve and a missing name add nothing, a missing weight adds 0.
// Beside the row, the FNV-1a hashes of the element's texts in their order
// (the empty text's is the offset basis).
TEST(KitLoader, AlternativesBecomeOneWeightRowPerElement) {
    SetTree t("loader_alternatives");
    t.rule("AR", R"({"ActivateRange":300})");
    for (std::string_view n : {"Bite", "Claw", "Spit"}) {
        t.montage(fmt::format("AM_Rat_{}", n), kWindow);
        t.ability(fmt::format("GA_{}", n), fmt::format("AM_Rat_{}", n), t.rule_ref("AR"));
    }
    // In the first element the spit gets 1.5 + 2 = 3.5 and the bite 1 + 0 = 1, while the 7 of the
    // unknown name and the 4 of the null name are lost. With the kit in the order bite, claw,
    // spit, the row is 1, 0, 3.5.
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat","alternatives":[
        [[["GA_Spit_C",1.5],["GA_Nope_C",7],["GA_Bite_C",1],[null,4],["GA_Spit_C",2],["GA_Bite_C",null]],
         ["a", "", "Rage.Hot"]],
        [[["GA_Claw_C",0.25]], []],
        [[], ["Calm"]],
        [["Calm"], [["GA_Claw_C",2]]]]}})");  // the texts written first
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 3u);
    EXPECT_EQ(kit->abilities[0].name, "AM_Rat_Bite");
    EXPECT_EQ(kit->abilities[2].name, "AM_Rat_Spit");
    ASSERT_EQ(kit->alternatives.size(), 4u);
    // The first two hashes are written out as numbers, so a change to fnv1a32 itself fails here
    // too instead of shifting both sides of the comparison.
    EXPECT_EQ(kit->alternatives[0].tags,
              (std::vector<std::uint32_t>{0xE40C292Cu, 0x811C9DC5u, fnv1a32("Rage.Hot")}));
    EXPECT_EQ(kit->alternatives[0].weights, (std::vector<double>{1.0, 0.0, 3.5}));
    EXPECT_TRUE(kit->alternatives[1].tags.empty());
    EXPECT_EQ(kit->alternatives[1].weights, (std::vector<double>{0.0, 0.25, 0.0}));
    EXPECT_EQ(kit->alternatives[2].tags, (std::vector<std::uint32_t>{fnv1a32("Calm")}));
    // An element with no pairs still gives a full-length row of zeros; it is not skipped, so later
    // alternatives keep their positions.
    EXPECT_EQ(kit->alternatives[2].weights, (std::vector<double>(3, 0.0)));
    EXPECT_EQ(kit->alternatives[3].tags, (std::vector<std::uint32_t>{fnv1a32("Calm")}));
    // The element with its texts written first reads like the others: the two parts are told apart
    // by what they hold, not by their place.
    EXPECT_EQ(kit->alternatives[3].weights, (std::vector<double>{0.0, 2.0, 0.0}));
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
    // The rule has target type 0 and no range, which keeps the ability without any blueprint
    // record, as load() is called without one.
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
    // The hold stretches the montage: the 1.6 - 1.0 = 0.6 s behind the release section now begin
    // at 2.5 s, so the ability lasts 3.1 s.
    EXPECT_FLOAT_EQ(brace.duration, 1.6f - 1.0f + 2.5f);
    // The bite's montage has no sections, so there is nothing to loop.
    EXPECT_FALSE(kit->abilities[0].charge_loop);
}

// The rock sets no gravity scale and the ability no speed. The ability is then dropped from the
// kit altogether, though its rule gives it a range.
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
    // The bite keeps the kit from being empty. Without it load() would return nothing, and the
    // test could not tell a dropped volley from a failed load.
    t.montage("AM_Rat_Bite", kWindow);
    t.ability("GA_Bite", "AM_Rat_Bite", t.rule_ref("AR"));
    auto kit = t.load();
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 1u);
    EXPECT_EQ(kit->abilities[0].name, "AM_Rat_Bite");
}

// A volley whose darts fly flat reads every element with its offsets, and
// fires at the montage's "SpawnProjectile" notifies in time order, one window
// each; one element that does not read drops the whole volley.
TEST(KitLoader, AFlatVolleyTakesEveryElementAtTheSpawnNotifies) {
    SetTree t("loader_volley_flat");
    t.rule("AR", R"({"ActivateRange":300})");
    t.s.write(std::string(kMonster) + "M_Rat/Ability/BP_Dart.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"BP_Dart_C"},
                  {"Type":"ProjectileMovementComponent","Name":"M",
                   "Properties":{"InitialSpeed":500,"ProjectileGravityScale":0}}])");
    // Written out of time order, with a notify of another name between the two that count, to
    // check both the sorting and the filter by name.
    const std::string notifies = R"({"LinkValue":0.9,"Notify":{"ObjectName":"N'AM:S'"}},
        {"LinkValue":0.6,"Notify":{"ObjectName":"N'AM:O'"}},{"LinkValue":0.4,"Notify":{"ObjectName":"N'AM:S'"}})";
    const std::string objects = R"(,{"Type":"N","Name":"S","Properties":{"NotifyName":"SpawnProjectile"}},
        {"Type":"N","Name":"O","Properties":{"NotifyName":"Other"}})";
    // Only the inside of an element, without braces, so that offsets can be appended to it below.
    const std::string dart = fmt::format(R"("SpawnActor_1_A":{{"ObjectPath":"{}_C"}})", t.path("Ability", "BP_Dart"));
    t.montage("AM_Rat_Darts", notifies, objects);
    t.ability("GA_Darts", "AM_Rat_Darts",
              fmt::format(R"({},"SpawnConfig":[
                  {{{},"OffsetForward_2_B":30,"OffsetUp_3_C":20,"OffsetRight_4_D":-10,"OffsetPitch_5_E":5,"OffsetYaw_6_F":15}},
                  {{{}}},{{{},"OffsetYaw_6_F":-15}}])",
                          t.rule_ref("AR"), dart, dart, dart));
    t.montage("AM_Rat_Broken", notifies, objects);
    // The first element is a good dart and the second names no actor, so any spawn left in the kit
    // would mean that a partial volley was accepted.
    t.ability("GA_Broken", "AM_Rat_Broken",
              fmt::format(R"({},"SpawnConfig":[{{{}}},{{"Other_1_A":1}}])", t.rule_ref("AR"), dart));
    auto kit = t.load();
    ASSERT_TRUE(kit);
    const KitAbility* darts = nullptr;
    // Looks the abilities up by name because the order is not what is tested. The broken one may
    // be missing from the kit or be there without spawns; either passes.
    for (const KitAbility& a : kit->abilities) {
        if (a.name == "AM_Rat_Darts") darts = &a;
        if (a.name == "AM_Rat_Broken") {
            EXPECT_TRUE(a.projectile_spawns.empty());
        }
    }
    ASSERT_NE(darts, nullptr);
    ASSERT_EQ(darts->projectile_spawns.size(), 3u);
    // Three elements but two windows: the windows follow the notifies, at 0.4 s and 0.9 s, and not
    // the number of darts.
    ASSERT_EQ(darts->windows.size(), 2u);
    EXPECT_FLOAT_EQ(darts->windows[0].first, 0.4f);
    EXPECT_FLOAT_EQ(darts->windows[1].first, 0.9f);
    const ProjectileSpawn& first = darts->projectile_spawns[0];
    EXPECT_EQ((std::array{first.forward, first.up, first.right, first.pitch, first.yaw}),
              (std::array{30.0f, 20.0f, -10.0f, 5.0f, 15.0f}));
    // The second element gives no offsets, so its yaw falls back to 0.
    EXPECT_EQ(darts->projectile_spawns[1].yaw, 0.0f);
    EXPECT_EQ(darts->projectile_spawns[2].yaw, -15.0f);
    // The ability sets no speed, so this is the dart's own "InitialSpeed".
    EXPECT_EQ(darts->projectile_spawns[0].projectile.speed, 500.0f);
}

// Areas on the threatening targets: each element at its own notify, its
// area from the area reader; one element aimed at another kind of target
// drops them all. An explosion ability (its class's parent is the monsters'
// explode ability) strikes around the monster at its "Fire" notify.
TEST(KitLoader, AreasOnTargetsAndAnExplosion) {
    SetTree t("loader_areas");
    t.rule("AR", R"({"ActivateRange":300})");
    // The three montages share these notifies, so each ability has to pick out its own: A at 0.5 s
    // and B at 1.0 s for the areas, F at 0.7 s for the explosion.
    const std::string notifies = R"({"LinkValue":0.5,"Notify":{"ObjectName":"N'AM:A'"}},
        {"LinkValue":1.0,"Notify":{"ObjectName":"N'AM:B'"}},{"LinkValue":0.7,"Notify":{"ObjectName":"N'AM:F'"}})";
    const std::string objects = R"(,{"Type":"N","Name":"A","Properties":{"NotifyName":"StrikeA"}},
        {"Type":"N","Name":"B","Properties":{"NotifyName":"StrikeB"}},
        {"Type":"N","Name":"F","Properties":{"NotifyName":"Fire"}})";
    // Builds one "AOEConfig" element; the notify and the kind of target are the only parts that
    // vary.
    auto element = [&](std::string_view notify, std::string_view select) {
        return fmt::format(R"({{"NotifyName_1_A":"{}","SpawnActor_2_B":{{"ObjectPath":"{}"}},
            "SelectType_3_C":"{}","OverflowType_4_D":"EZhqMonsterTargetOverflowType::MultiTrigger",
            "MaxNum_5_E":3,"Radius_6_F":250,"Interval_7_G":0.5}})",
                           notify, t.path("Ability", "BP_Storm"), select);
    };
    const std::string threat = "EZhqMonsterSelectTargetType::Threat";
    t.montage("AM_Rat_Storm", notifies, objects);
    t.ability("GA_Storm", "AM_Rat_Storm",
              fmt::format(R"({},"AOEConfig":[{},{}])", t.rule_ref("AR"), element("StrikeA", threat),
                          element("StrikeB", threat)));
    t.montage("AM_Rat_Mixed", notifies, objects);
    // Only the second element aims at another kind of target; the first is the same as the
    // storm's.
    t.ability("GA_Mixed", "AM_Rat_Mixed",
              fmt::format(R"({},"AOEConfig":[{},{}])", t.rule_ref("AR"), element("StrikeA", threat),
                          element("StrikeB", "EZhqMonsterSelectTargetType::Random")));
    t.montage("AM_Rat_Burst", notifies, objects);
    // This call is needed for the grant. The file it writes is written again below at the same
    // path, because ability() cannot name a parent class.
    t.ability("GA_Burst", "AM_Rat_Burst", t.rule_ref("AR") + R"(,"Radius":400,"Height":120)");
    // The explode ability's file names its parent class.
    t.s.write(std::string(kMonster) + "M_Rat/Ability/GA_Burst.json",
              fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"GA_Burst_C",
                  "Super":{{"ObjectName":"BlueprintGeneratedClass'GA_ZHQ_Explode_Monster_Base_C'"}}}},
                  {{"Type":"GA_Burst_C","Name":"Default__GA_Burst_C","Properties":{{
                  "CastMontageSet":{{"DefaultMontage":{{"ObjectName":"AnimMontage'AM_Rat_Burst'","ObjectPath":"{}"}}}}{},
                  "Radius":400,"Height":120}}}}])",
                          t.path("Animation", "AM_Rat_Burst"), t.rule_ref("AR")));
    std::vector<std::string> asked;
    // Stands in for the area reader: it notes each path it is asked for and answers with a radius
    // of 75, so no BP_Storm file has to exist.
    auto kit = t.load("", [&](const AssetRoot&, std::string_view path) {
        asked.emplace_back(path);
        ThunderAreaBp area;
        area.capsule_radius = 75.0f;
        return std::optional<ThunderAreaBp>(area);
    });
    ASSERT_TRUE(kit);
    std::map<std::string, const KitAbility*, std::less<>> by_name;
    for (const KitAbility& a : kit->abilities) by_name[a.name] = &a;
    // Checked before the lookup, since operator[] on a missing name would insert a null pointer
    // that the next line follows.
    ASSERT_TRUE(by_name.contains("AM_Rat_Storm"));
    const KitAbility& storm = *by_name["AM_Rat_Storm"];
    ASSERT_EQ(storm.aoe_configs.size(), 2u);
    ASSERT_EQ(storm.windows.size(), 2u);
    EXPECT_FLOAT_EQ(storm.windows[0].first, 0.5f);
    EXPECT_FLOAT_EQ(storm.windows[1].first, 1.0f);
    EXPECT_EQ(storm.aoe_configs[0].max_targets, 3u);
    EXPECT_EQ(storm.aoe_configs[0].radius, 250.0f);
    EXPECT_EQ(storm.aoe_configs[0].interval, 0.5f);
    // "MultiTrigger" reads as 1.
    EXPECT_EQ(storm.aoe_configs[0].overflow, 1);
    EXPECT_EQ(storm.aoe_configs[0].area.capsule_radius, 75.0f);
    ASSERT_FALSE(asked.empty());
    // The reader is asked for the package path: the ".BP_Storm" at the end of the reference is cut
    // off.
    EXPECT_EQ(asked.front(), fmt::format("{}M_Rat/Ability/BP_Storm", kPkg));
    if (by_name.contains("AM_Rat_Mixed")) {
        EXPECT_TRUE(by_name["AM_Rat_Mixed"]->aoe_configs.empty());
    }
    ASSERT_TRUE(by_name.contains("AM_Rat_Burst"));
    const KitAbility& burst = *by_name["AM_Rat_Burst"];
    ASSERT_TRUE(burst.area_hit);
    EXPECT_EQ(burst.area_hit->radius, 400.0f);
    EXPECT_EQ(burst.area_hit->height, 120.0f);
    // The export names no factor, so this is the value an explosion gets without one.
    EXPECT_EQ(burst.area_hit->damage_factor, 1.0);
    ASSERT_EQ(burst.windows.size(), 1u);
    EXPECT_FLOAT_EQ(burst.windows[0].first, 0.7f);
    EXPECT_FALSE(by_name["AM_Rat_Storm"]->area_hit);
}

// An ability without a rule or a weight is still kept when a retreat of the
// blueprint or another ability's multi-ability list names it: they need an
// entry to start.
TEST(KitLoader, AbilitiesOnlyARetreatOrAMultiAbilityNamesAreKept) {
    // The flee is named by a retreat and the follow-up by the combo's list. The idle ability, with
    // neither, is the counter-case that has to be dropped.
    SetTree t("loader_retreat_only");
    t.rule("AR", R"({"ActivateRange":300})");
    t.montage("AM_Rat_Flee", kWindow);
    t.montage("AM_Rat_Idle", kWindow);
    t.montage("AM_Rat_Combo", kWindow);
    t.montage("AM_Rat_Follow", kWindow);
    t.ability("GA_Flee", "AM_Rat_Flee");
    t.ability("GA_Idle", "AM_Rat_Idle");
    t.ability("GA_Combo", "AM_Rat_Combo", t.rule_ref("AR") + R"(,"MultiAbilityToActivate":[
        {"AbilityToActivate_2_X":{"ObjectName":"BlueprintGeneratedClass'GA_Follow_C'"}}])");
    t.ability("GA_Follow", "AM_Rat_Follow");
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat","retreats":[{"Ability":"GA_Flee_C"}]}})");
    ASSERT_TRUE(kit);
    std::vector<std::string> names;
    for (const KitAbility& a : kit->abilities) names.push_back(a.name);
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"AM_Rat_Combo", "AM_Rat_Flee", "AM_Rat_Follow"}));
    ASSERT_EQ(kit->retreat_abilities.size(), 1u);
    ASSERT_TRUE(kit->retreat_abilities[0]);
    // The stored index has to lead back to the ability the retreat named, wherever the loader
    // placed it.
    EXPECT_EQ(kit->abilities.at(*kit->retreat_abilities[0]).name, "AM_Rat_Flee");
}

TEST(KitLoader, AnAuraTakesTheSpawnActorItsParentClassNames) {
    SetTree t("loader_aura");
    // The totem and its slowing aura, as the shared fixture holds them.
    for (std::string_view file : {"Aura/BP_SlowAura.json", "Aura/C_Radius.json", "Aura/GE_Slow.json",
                                  "ZHQ/Character/Monster/M_Totem/BP_Totem.json"}) {
        const std::string rel = fmt::format("json/assets/Gloomspindle/Content/{}", file);
        std::ifstream in(testing::fixture_root() / rel, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // A fixture file that cannot be opened gives an empty text, so the test stops here and
        // names the file instead of failing later on a missing aura.
        ASSERT_FALSE(bytes.str().empty()) << rel;
        // Copied under the same relative path, so the references between these files still hold in
        // the scratch root.
        t.s.write(rel, bytes.str());
    }
    // Only the parent class names the actor; the ability itself has no "SpawnActor".
    t.s.write(std::string(kMonster) + "M_Rat/Ability/GA_AuraBase.json",
              fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"GA_AuraBase_C"}},
                  {{"Type":"GA_AuraBase_C","Name":"Default__GA_AuraBase_C","Properties":{{
                  "SpawnActor":{{"ObjectPath":"{}M_Totem/BP_Totem.BP_Totem_C"}},"SpawnOffset":{{"X":0,"Y":0,"Z":0}}}}}}])",
                          kPkg));
    t.montage("AM_Rat_Aura", R"({"LinkValue":0.6,"Notify":{"ObjectName":"N'AM:A'"}})",
              R"(,{"Type":"N","Name":"A","Properties":{"NotifyName":"SpawnOverlapArea"}})");
    // Written by hand for the "Super" entry. The object name is cut from the path and put back
    // with "_C", which gives the parent's class path.
    t.s.write(std::string(kMonster) + "M_Rat/Ability/GA_Aura.json",
              fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"GA_Aura_C",
                  "Super":{{"ObjectPath":"{0}.GA_AuraBase_C"}}}},
                  {{"Type":"GA_Aura_C","Name":"Default__GA_Aura_C","Properties":{{
                  "CastMontageSet":{{"DefaultMontage":{{"ObjectName":"AnimMontage'AM_Rat_Aura'","ObjectPath":"{1}"}}}}}}}}])",
                          t.path("Ability", "GA_AuraBase").substr(0, t.path("Ability", "GA_AuraBase").rfind('.')),
                          t.path("Animation", "AM_Rat_Aura")));
    // As ability() is not used here, its grant has to be added by hand too.
    t.granted.push_back(fmt::format(R"({{"Ability":{{"ObjectName":"BlueprintGeneratedClass'GA_Aura_C'","ObjectPath":"{}_C"}}}})",
                                    t.path("Ability", "GA_Aura")));
    // The ability has no rule, so it is the weight of 1 that keeps it in the kit.
    auto kit = t.load(R"({"BP_Rat_C":{"folder":"M_Rat","curve_row":"Rat","abilities":[["GA_Aura_C",1]]}})");
    ASSERT_TRUE(kit);
    ASSERT_EQ(kit->abilities.size(), 1u);
    const KitAbility& a = kit->abilities[0];
    ASSERT_TRUE(a.aura);
    // These keys and the 12 below come from the copied fixture files, so changing those files
    // changes what is expected here.
    EXPECT_EQ(a.aura->radius_keys, (std::vector<CurveKey>{{0, 100}, {2, 300}}));
    EXPECT_EQ(a.aura->max_exist, 12.0f);
    ASSERT_EQ(a.windows.size(), 1u);
    EXPECT_FLOAT_EQ(a.windows[0].first, 0.6f);
}

// Two ways to end without a kit: a set whose only ability is dropped, having no rule, weight or
// notify, and a root with no files.
TEST(KitLoader, NoSetOrNoEntriesGivesNoKit) {
    SetTree t("loader_empty");
    t.montage("AM_Rat_Idle", "");
    t.ability("GA_Idle", "AM_Rat_Idle");
    EXPECT_FALSE(t.load());
    // Calls the loader directly, because SetTree::load would write an ability set first.
    ScratchRoot none("loader_none");
    MonsterBpTable bps;
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(none.root(), bps, motion);
    EXPECT_FALSE(load_monster_kit(ctx, "Rat", "M_Rat"));
}

}  // namespace
}  // namespace gs_sim
