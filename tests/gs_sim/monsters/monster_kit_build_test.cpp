/*
 * Builds whole monster kits from small asset trees on disk and checks their abilities, windows,
 * summons, controllers and montages. Most tests take the same path: write the files, make a
 * KitBuild from the root and the blueprint and root motion tables, then call monster_kit_build
 * with a row of the monster table. DemoTree brings the demo data with its tables loaded, while
 * tests on a bare ScratchRoot write just the files they need, mostly with empty tables. A build
 * returns a kit or an error, so the result is checked before its fields are read. Files have to be
 * in place before the build that reads them.
 */
#include "gs_sim/monsters/monster_kit_build.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/combat/summon.hpp"
#include "demo_data/monsters.hpp"
#include "gs_sim/monsters/kit_loader.hpp"
#include "gs_sim/monsters/monster_kit.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/tick/game_load.hpp"

namespace gs_sim {
namespace {

using testing::CapturedWarnings;
using testing::ScratchRoot;

constexpr std::string_view kMonster = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/";

// The demo tree in a scratch root, with its prepared tables loaded from it.
// Each test names its own tree: ctest runs tests as parallel processes,
// and scratch folders are numbered per process.
struct DemoTree {
    // Members are constructed in this order, so the folder exists before the constructor body
    // writes the demo data and fills the two tables.
    ScratchRoot s;
    MonsterBpTable bps;
    RootMotionTable motion;
    explicit DemoTree(std::string_view name) : s(name) {
        // The tables are loaded from these files, so the writing comes first. ASSERT_TRUE returns
        // from its function and does not compile in a constructor, so a failed write is recorded
        // here and the loading still runs.
        EXPECT_TRUE(gs_demo::write_demo_monsters(s.path));
        reload();
    }
    void reload() {
        bps = load_monster_bp(s.root());
        motion = load_root_motion(s.root());
    }
    // Each call makes a separate context over the same tables, so state such as in_progress does
    // not pass from one context to the next.
    KitBuild ctx() { return KitBuild::at(s.root(), bps, motion); }
};

// The name must be in the monster table, because the result is dereferenced unchecked. A monster
// with a row but no data is fine here; its failure comes from the build.
MonsterTableRow row(std::string_view name) { return *monster_table_lookup(name); }

TEST(MonsterKitBuild, DemoKindsBuildWithoutAWarning) {
    DemoTree t("kit_demo_1");
    // Created after the tree, so the check covers warnings from building the kits and not those
    // from loading the tables.
    CapturedWarnings warnings;
    KitBuild ctx = t.ctx();
    for (auto name : {"GoblinAxe", "Rat", "GoblinShaman", "ShadowDragon", "SkeletonWizard"}) {
        auto kit = monster_kit_build(ctx, row(name));
        // The streamed message is evaluated only when the expectation fails, which is the one case
        // where there is an error to read.
        EXPECT_TRUE(kit) << name << ": " << kit.error().message();
    }
    EXPECT_TRUE(warnings.lines->empty());
}

TEST(MonsterKitBuild, TheDemoVolleyReadsAsASpawnConfiguration) {
    DemoTree t("kit_demo_volley");
    KitBuild ctx = t.ctx();
    auto kit = monster_kit_build(ctx, row("SkeletonWizard"));
    ASSERT_TRUE(kit) << kit.error().message();
    ASSERT_EQ(kit->abilities.size(), 1u);
    const KitAbility& a = kit->abilities[0];
    // A volley is stored as a spawn configuration in place of the single projectile, so code that
    // walks the abilities has to look at both members.
    EXPECT_FALSE(a.projectile);
    ASSERT_TRUE(a.spawn_config);
    const SpawnConfig& v = *a.spawn_config;
    EXPECT_EQ(v.min_count, 3u);
    EXPECT_EQ(v.max_count, 5u);
    EXPECT_EQ(v.velocity, (std::pair{700.0f, 900.0f}));
    EXPECT_EQ(v.horizontal, (std::pair{-20.0f, 20.0f}));
    EXPECT_EQ(v.center_offset, (std::array<float, 3>{60.0f, 0.0f, 40.0f}));
    EXPECT_TRUE(v.projectile.lobbed);
    EXPECT_EQ(v.projectile.gravity, 980.0f);
    EXPECT_EQ(a.windows.size(), 1u);
    EXPECT_FLOAT_EQ(a.windows[0].first, 0.6f);
    EXPECT_EQ(a.range, 900.0f);
}

TEST(MonsterKitBuild, AbilitySetKit) {
    DemoTree t("kit_demo_2");
    KitBuild ctx = t.ctx();
    auto kit = monster_kit_build(ctx, row("GoblinAxe"));
    ASSERT_TRUE(kit) << kit.error().message();
    // The two melee classes share one montage: one entry with both weights.
    ASSERT_EQ(kit->abilities.size(), 2u);
    const KitAbility& melee = kit->abilities[0];
    EXPECT_EQ(melee.name, "AM_Goblin_Axe_Attack1");
    EXPECT_EQ(melee.ability, "GA_Goblin_Axe_Attack_C");
    // The weights of both classes added together; the entry keeps the name of the first class.
    EXPECT_EQ(melee.weight, 3.0);
    EXPECT_EQ(melee.cooldown, 2.5f);
    EXPECT_EQ(melee.range, 200.0f);
    EXPECT_EQ(melee.angle, 60.0f);
    ASSERT_EQ(melee.conditions.size(), 1u);
    EXPECT_EQ(melee.conditions[0].kind, 6);
    EXPECT_FALSE(melee.root_motion.empty());
    const KitAbility& ranged = kit->abilities[1];
    ASSERT_TRUE(ranged.projectile);
    EXPECT_EQ(ranged.projectile->speed, 1800.0f);
    EXPECT_FALSE(ranged.projectile->lobbed);
    EXPECT_EQ(ranged.projectile->spawn_time, 0.5f);
    EXPECT_EQ(ranged.range, 1500.0f);
    // The hit reaction is only an alias, towards the montage without "_H".
    EXPECT_EQ(monster_kit_ability_index(*kit, "GA_Goblin_Axe_Hit_C"), 0);
    // The second melee class has no entry of its own after the merge. An alias leads it to the
    // shared montage at position 0.
    EXPECT_EQ(monster_kit_ability_index(*kit, "GA_Goblin_Axe_Attack_Alt_C"), 0);
    EXPECT_EQ(kit->behavior_tree, "BT_Monster_Default");
    EXPECT_FALSE(kit->granted_tags.empty());
    EXPECT_TRUE(kit->bp);
}

TEST(MonsterKitBuild, MontageOnlyKitsAndTheirWindows) {
    DemoTree t("kit_demo_3");
    // A broken variant is dropped beside a plain one; alone, it stays.
    t.s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Attack1_Broken.json",
              R"([{"Type":"AnimMontage","Name":"AM_Rat_Attack1_Broken","Properties":{"SequenceLength":1,
                  "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.2,"Duration":0.1}]}}])");
    KitBuild ctx = t.ctx();
    auto rat = monster_kit_build(ctx, row("Rat"));
    ASSERT_TRUE(rat);
    // The broken variant holds a valid attack notify, so it would make a second ability if its
    // name were not looked at.
    ASSERT_EQ(rat->abilities.size(), 1u);
    EXPECT_EQ(rat->abilities[0].name, "AM_Rat_Attack1");
    EXPECT_FALSE(rat->flyable);

    // Sequences only: 0.5 s gives (0.2, 0.45); 0.2 s is dropped.
    ScratchRoot s("kit_sequences");
    auto seq = [&](std::string_view name, float len) {
        s.write(fmt::format("{}M_Bat/Animation/{}.json", kMonster, name),
                fmt::format(R"([{{"Type":"AnimSequence","Name":"{}","Properties":{{"SequenceLength":{}}}}}])",
                            name, len));
    };
    seq("M_Bat_Attack1", 0.5f);
    seq("M_Bat_Attack2", 0.2f);
    // At 0.9 s this one is long enough, so it is the "_H_" in its name that keeps it out of the
    // kit.
    seq("M_H_Bat_Attack3", 0.9f);
    MonsterBpTable none;
    RootMotionTable motion;
    KitBuild c2 = KitBuild::at(s.root(), none, motion);
    auto bat = monster_kit_build(c2, row("Bat"));
    ASSERT_TRUE(bat) << bat.error().message();
    ASSERT_EQ(bat->abilities.size(), 1u);
    // A sequence enters the kit under a montage name: M_Bat_Attack1 becomes AM_Bat_Attack1.
    EXPECT_EQ(bat->abilities[0].name, "AM_Bat_Attack1");
    ASSERT_EQ(bat->abilities[0].windows.size(), 1u);
    EXPECT_FLOAT_EQ(bat->abilities[0].windows[0].first, 0.2f);
    EXPECT_FLOAT_EQ(bat->abilities[0].windows[0].second, 0.45f);
    EXPECT_TRUE(bat->flyable);  // "Bat" without a record flies

    // Nothing at all: the failure names the folder.
    auto none_kit = monster_kit_build(c2, row("Rat"));
    ASSERT_FALSE(none_kit);
    EXPECT_EQ(none_kit.error().message(), "no ability set in M_Rat");
}

TEST(MonsterKitBuild, ExecutionerBuiltIns) {
    ScratchRoot s("kit_executioner");
    s.write(std::string(kMonster) + "M_Executioner/Animation/Executioner_Chop.json",
            R"([{"Type":"AnimMontage","Name":"AM_Chop","Properties":{"SequenceLength":2.8,
                "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.2,"Duration":0.1}]}}])");
    MonsterBpTable none;
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(s.root(), none, motion);
    auto kit = monster_kit_build(ctx, row("Executioner"));
    ASSERT_TRUE(kit) << kit.error().message();
    ASSERT_EQ(kit->abilities.size(), 2u);
    EXPECT_EQ(kit->abilities[0].name, "AM_Chop");
    // The notify alone would give a window from 0.2 to 0.2 + 0.1 = 0.3. The built-in times for
    // this monster take its place.
    EXPECT_EQ(kit->abilities[0].windows, (std::vector<std::pair<float, float>>{{1.4f, 1.7f}}));
    // The tree holds a single montage, so this second ability has no file behind it and comes from
    // the built-in data.
    EXPECT_EQ(kit->abilities[1].name, "Executioner_Sweep");
    EXPECT_EQ(kit->abilities[1].duration, 2.5f);
}

TEST(MonsterKitBuild, SummonNamesItsMonsterAndACycleStops) {
    DemoTree t("kit_demo_4");
    {
        // The block ends the first context before the ability file is rewritten below, so the
        // second build starts from a new one.
        KitBuild ctx = t.ctx();
        auto shaman = monster_kit_build(ctx, row("GoblinShaman"));
        ASSERT_TRUE(shaman) << shaman.error().message();
        ASSERT_TRUE(shaman->summon);
        ASSERT_EQ(shaman->summon->entries.size(), 1u);
        const SummonEntry& e = shaman->summon->entries[0];
        // The summoned monster is resolved while the shaman is built. Its own kit, health and
        // speed are stored in the entry, so one kit can hold another.
        EXPECT_EQ(e.monster_key, "Rat");
        EXPECT_EQ(e.monster.kit.name, "Rat");
        EXPECT_EQ(e.monster.health, 40.0);
        EXPECT_EQ(e.monster.move_speed, 350.0f);
        EXPECT_EQ(shaman->summon->limit, 3u);
        EXPECT_TRUE(shaman->abilities[0].summons);
        EXPECT_EQ(shaman->abilities[0].windows[0].first, 0.5f);
    }
    // The shaman summons a shaman: the inner summon does not read, the
    // build ends.
    t.s.write(std::string(kMonster) +
                  "M_Goblin_Shaman/Ability/GA_Goblin_Shaman_Summon.json",
              R"([{"Type":"BlueprintGeneratedClass","Name":"GA_Goblin_Shaman_Summon_C"},
                  {"Type":"GA_Goblin_Shaman_Summon_C","Name":"Default__GA_Goblin_Shaman_Summon_C","Properties":{
                   "CastMontageSet":{"DefaultMontage":{"ObjectName":"AnimMontage'AM_Goblin_Shaman_Summon'",
                     "ObjectPath":"/Game/ZHQ/Character/Monster/M_Goblin_Shaman/Animation/AM_Goblin_Shaman_Summon.AM_Goblin_Shaman_Summon"}},
                   "SummonMonsters":[{"RelativeLocation":{"X":1,"Y":0,"Z":0},
                      "Monsters":[{"Actor":{"ObjectName":"BlueprintGeneratedClass'BP_GoblinShaman_C'"}}]}],
                   "SummonLimit":1,"SummoningRadius":300,"MinDistanceToOwner":100,"SearchingTimes":6}}])");
    // The rewritten ability gives all four numbers that random spots need, so the summon is
    // missing because of the cycle and not for want of a value.
    KitBuild ctx = t.ctx();
    auto shaman = monster_kit_build(ctx, row("GoblinShaman"));
    // The refusal stays local: the outer shaman still gets its kit, only without a summon.
    ASSERT_TRUE(shaman);
    EXPECT_FALSE(shaman->summon);
    // Each build has to take its name off this list again, also when an inner build was refused. A
    // name left behind would show up here.
    EXPECT_TRUE(ctx.in_progress.empty());
}

TEST(MonsterKitBuild, DragonKitSharesItsCircleData) {
    DemoTree t("kit_demo_5");
    KitBuild ctx = t.ctx();
    auto kit = monster_kit_build(ctx, row("ShadowDragon"));
    ASSERT_TRUE(kit) << kit.error().message();
    // A kit without abilities or a behavior tree is a valid result for this monster, whose attacks
    // are in circle_attacks.
    EXPECT_TRUE(kit->abilities.empty());
    EXPECT_TRUE(kit->behavior_tree.empty());
    ASSERT_TRUE(kit->circle_attacks);
    MonsterKit copy = *kit;
    // This compares the pointers and not the contents. Copying a kit copies the pointer, so a
    // change to the circle data through one copy would show in the other.
    EXPECT_EQ(copy.circle_attacks.get(), kit->circle_attacks.get());
    EXPECT_TRUE(kit->flyable);
}

TEST(MonsterKitBuild, ControllerChoice) {
    ScratchRoot s("kit_controllers");
    auto controller = [&](std::string_view file, std::string_view text) {
        s.write(fmt::format("{}M_X/AI/{}", kMonster, file), text);
    };
    // The object name is quoted twice here, and the reader has to get through both layers to BT_A.
    const char* named = R"([{"Type":"X","Properties":{"BehaviorTree":{"ObjectName":"BehaviorTree'BehaviorTree'BT_A''"}}}])";
    // This file and AIC_Hard_X.json both sort before AIC_X.json, so simply taking the first
    // controller would give BT_H. The two variants have to be passed over by name.
    controller("AIC_H_X.json", R"([{"Properties":{"BehaviorTree":{"ObjectName":"BehaviorTree'BT_H'"}}}])");
    controller("AIC_Hard_X.json", R"([{"Properties":{"BehaviorTree":{"ObjectName":"BehaviorTree'BT_Hard'"}}}])");
    controller("AIC_X.json", named);
    EXPECT_EQ(monster_behavior_tree_name(s.root(), "M_X"), "BT_A");
    // This file sorts before the others and has no variant mark, so it is the one chosen. As it
    // does not parse, the result is no name; the search does not move on to AIC_X.json.
    controller("AIC_A.json", "not json");
    EXPECT_FALSE(monster_behavior_tree_name(s.root(), "M_X"));
}

TEST(MonsterKitBuild, BossPhaseTimingsNeedEveryValue) {
    ScratchRoot s("kit_boss");
    // Nine cooldowns and the two health fractions. MoveCD, the tenth cooldown, is held back so
    // that the first read fails on one missing value.
    std::string props = R"("Attack5CDP1":1,"Attack5CDP2":2,"Attack5CDP3":3,"Attack5CDP4":4,"Attack7CDP2":5,
        "Attack7CDP4":6,"Attack9CDP3":7,"Attack9CDP4":8,"Phase2CD":9,"Phase1HP%":0.7,"Phase3HP%":0.3)";
    // The extra text follows the last value directly, so it must be empty or begin with a comma.
    // Each call writes the same file again.
    auto write = [&](std::string extra) {
        s.write(std::string(kMonster) + "M_Shadow_King/AI/AIC_Shadow_King.json",
                "[{\"Name\":\"Default__AIC_Shadow_King_C\",\"Properties\":{" + props + extra + "}}]");
    };
    write("");
    EXPECT_FALSE(monster_boss_phase_timings(s.root(), "M_Shadow_King"));
    write(",\"MoveCD\":10");
    auto t = monster_boss_phase_timings(s.root(), "M_Shadow_King");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->cooldowns.size(), 10u);
    // The cooldowns form a plain list in which the position tells them apart, and MoveCD comes
    // last.
    EXPECT_EQ(t->cooldowns.back(), 10.0f);
    // The health fractions keep the file's 64-bit value: 0.7 is not 0.7f.
    ASSERT_EQ(t->thresholds.size(), 2u);
    // An exact comparison is intended: a value that had passed through a float would be about
    // 0.69999999 and fail here.
    EXPECT_EQ(t->thresholds[0], 0.7);
    EXPECT_EQ(t->thresholds[1], 0.3);
}

TEST(MonsterKitBuild, EveryRowHasItsKitOrItsReason) {
    DemoTree t("kit_demo_6");
    const MonsterKits kits = monster_kits_load(t.s.root());
    // There is one entry for each row of both tables, failed builds included. A lookup by monster
    // name therefore finds either a kit or the error that explains its absence.
    EXPECT_EQ(kits.kits.size(), monster_table_regular().size() + monster_table_big().size());
    ASSERT_TRUE(kits.kits.contains("GoblinAxe"));
    EXPECT_TRUE(kits.kits.at("GoblinAxe"));
    EXPECT_TRUE(kits.kits.at("ShadowDragon"));
    EXPECT_FALSE(kits.kits.at("Boar"));  // no data for it in the demo tree
}

TEST(MonsterKitLookup, ThreeHundredAbilities) {
    MonsterKit kit;
    for (int i = 0; i < 300; ++i) {
        KitAbility a;
        a.ability = fmt::format("GA_{}", i);
        a.name = fmt::format("AM_{}", i);
        kit.abilities.push_back(a);
    }
    // 255 is the last position an eight-bit index can hold. GA_256 is in the list, yet it counts
    // as not found.
    EXPECT_EQ(monster_kit_ability_index(kit, "GA_255"), 255);
    EXPECT_FALSE(monster_kit_ability_index(kit, "GA_256"));
    // AM_299 exists at position 299, which cut to eight bits would be 43 and so point to another
    // ability. "Lost" fails for a different reason: no ability has its target name.
    kit.aliases = {{"Alias", "AM_299"}, {"Lost", "AM_none"}};
    EXPECT_FALSE(monster_kit_ability_index(kit, "Alias"));
    EXPECT_FALSE(monster_kit_ability_index(kit, "Lost"));
    std::vector<KitAbility> entries = kit.abilities;
    // The resolver keeps the same limit when it is called directly, without the kit lookup around
    // it.
    EXPECT_FALSE(kit_resolve_alias(kit.aliases, entries, "Alias"));
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

TEST(MonsterKitBuild, ParseCacheGivesTheFreshResults) {
    DemoTree t("kit_demo_7");
    // The reference kits are built row by row in a context of their own. Rows whose build fails
    // are left out, so the comparison covers the monsters with data.
    KitBuild fresh = t.ctx();
    std::map<std::string, MonsterKit, std::less<>> plain;
    for (const auto& r : monster_table_regular())
        if (auto kit = monster_kit_build(fresh, r)) plain.emplace(r.name, std::move(*kit));
    for (const auto& r : monster_table_big())
        if (auto kit = monster_kit_build(fresh, r)) plain.emplace(r.name, std::move(*kit));
    // Without this check an empty map would let the loop below compare nothing and pass.
    ASSERT_FALSE(plain.empty());
    // The load's own cache, or the caller's when its root has one.
    ParseCache cache;
    AssetRoot cached = t.s.root();
    // The root keeps only a pointer, so the cache has to outlive the load. It is also read
    // afterwards for its counters.
    cached.parses = &cache;
    const MonsterKits again = monster_kits_load(cached);
    for (const auto& [name, kit] : plain) {
        ASSERT_TRUE(again.kits.at(name)) << name;
        const MonsterKit& k = *again.kits.at(name);
        ASSERT_EQ(kit.abilities.size(), k.abilities.size()) << name;
        for (std::size_t i = 0; i < kit.abilities.size(); ++i) {
            EXPECT_EQ(kit.abilities[i].name, k.abilities[i].name);
            EXPECT_EQ(kit.abilities[i].windows, k.abilities[i].windows);
            EXPECT_EQ(kit.abilities[i].range, k.abilities[i].range);
        }
        EXPECT_EQ(kit.aliases, k.aliases);
        EXPECT_EQ(kit.granted_tags, k.granted_tags);
    }
    // This shows that the caller's cache was used at all, since 0 parses and 0 documents would
    // satisfy the next check. That one shows that no document was parsed twice: there are as many
    // parses as stored documents.
    EXPECT_GT(cache.parses, 0u);
    EXPECT_EQ(cache.parses, cache.docs.size());
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// Writes a montage of 2 s with one animation segment. The notifies go inside the Notifies array,
// while the objects follow the montage in the outer array, so that text must begin with a comma.
std::string anim_montage(std::string_view name, std::string_view anim, std::string_view notifies = "",
                         std::string_view objects = "") {
    return fmt::format(R"([{{"Type":"AnimMontage","Name":"{0}","Properties":{{"SequenceLength":2,
        "Notifies":[{2}],"SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'{1}'"}},
        "AnimEndTime":2,"AnimPlayRate":1}}]}}}}]}}}}{3}])",
                       name, anim, notifies, objects);
}

TEST(MonsterKitBuild, DormantAndWakeUpSearch) {
    ScratchRoot s("kit_dormant");
    auto anim = [&](std::string_view name, const std::string& text) {
        s.write(fmt::format("{}M_M_Imp/Animation/{}.json", kMonster, name), text);
    };
    // Only the "_2" wake-up: both come from the second pair; the stem loses both "M_".
    anim("AM_Imp_Dormant", anim_montage("AM_Imp_Dormant", "Imp_Sleep"));
    anim("AM_Imp_Dormant_2", anim_montage("AM_Imp_Dormant_2", "Imp_Sleep2"));
    anim("AM_Imp_WakeUp_2",
         anim_montage("AM_Imp_WakeUp_2", "Imp_Wake2",
                      R"({"NotifyName":"AN_Zhq_GameplayTagOperation_C","LinkValue":0.5,"Duration":0.5,
                          "NotifyStateClass":{"ObjectName":"X'AM:Tags'"}})",
                      R"(,{"Type":"X","Name":"Tags","Properties":{"Tags":["ZHQ.Ability.BuffState.NoDamage"]}})"));
    MonsterBpTable none;
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(s.root(), none, motion);
    auto found = monster_dormant_wake_search(ctx, "M_M_Imp");
    ASSERT_TRUE(found.dormant);
    // AM_Imp_Dormant exists as well, but there is no plain wake-up to go with it. Taking it would
    // join the sleep of one pair to the wake-up of the other.
    EXPECT_EQ(found.dormant->anim, "Imp_Sleep2");
    ASSERT_TRUE(found.wake);
    EXPECT_EQ(found.wake->anim, "Imp_Wake2");
    // The window comes from the notify whose Tags object carries NoDamage: it starts at 0.5 and
    // lasts 0.5, so it ends at 1.0.
    EXPECT_EQ(found.no_damage, (std::pair{0.5f, 1.0f}));
    EXPECT_EQ(monster_folder_stem("M_M_Imp"), "Imp");

    // A sequence stands in for a missing montage, its length as stored.
    anim("M_Imp_WakeUp", R"([{"Type":"AnimSequence","Name":"M_Imp_WakeUp","Properties":{"SequenceLength":1.25}}])");
    // The file name is made from the stem, not from the folder: Imp and WakeUp give M_Imp_WakeUp,
    // although the folder is M_M_Imp.
    auto seq = monster_sequence_ref(ctx, "M_M_Imp", "Imp", "WakeUp");
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->anim, "M_Imp_WakeUp");
    EXPECT_EQ(seq->duration, 1.25f);
}

TEST(MonsterKitBuild, WakeAbilityLosesEveryTrailingC) {
    ScratchRoot s("kit_wake");
    // A rat with a montage kit and a dormant record whose wake ability ends in "_C_C".
    s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Attack1.json",
            R"([{"Type":"AnimMontage","Name":"AM_Rat_Attack1","Properties":{"SequenceLength":1,
                "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.2,"Duration":0.1}]}}])");
    s.write(std::string(kMonster) + "M_Rat/Ability/GA_Rat_Wake_Up.json",
            R"([{"Name":"Default__GA_Rat_Wake_Up_C","Properties":{"CastMontageSet":{"DefaultMontage":{
                "ObjectPath":"/Game/ZHQ/Character/Monster/M_Rat/Animation/AM_Rat_Rise.AM_Rat_Rise"}}}}])");
    s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Rise.json", anim_montage("AM_Rat_Rise", "Rat_Rise"));
    // Taking off a single "_C" would leave GA_Rat_Wake_Up_C, for which there is no file. Only with
    // both gone does the name lead to GA_Rat_Wake_Up.json.
    MonsterBpTable bps = *parse_monster_bp(
        R"({"BP_Rat_C": {"folder": "M_Rat", "curve_row": "Rat", "dormant": {"wake_ability": "GA_Rat_Wake_Up_C_C"}}})");
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(s.root(), bps, motion);
    auto kit = monster_kit_build(ctx, *monster_table_lookup("Rat"));
    // The attack montage is written only to get this far: a folder that yields no abilities gives
    // an error, and then there is no kit to hold the wake montage.
    ASSERT_TRUE(kit) << kit.error().message();
    ASSERT_TRUE(kit->wake_montage);
    EXPECT_EQ(kit->wake_montage->anim, "Rat_Rise");
}

TEST(MonsterKitBuild, TaskMontagesComeFromTheFoldersOwnTasks) {
    ScratchRoot s("kit_task_montages");
    s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Attack1.json",
            R"([{"Type":"AnimMontage","Name":"AM_Rat_Attack1","Properties":{"SequenceLength":1,
                "Notifies":[{"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.2,"Duration":0.1}]}}])");
    s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Sniff.json", anim_montage("AM_Rat_Sniff", "Rat_Sniff"));
    s.write(std::string(kMonster) + "M_Rat/Animation/AM_Rat_Howl.json", anim_montage("AM_Rat_Howl", "Rat_Howl"));
    // Every file written here names its class X_C, so the task names in the result can only come
    // from the file names.
    auto task = [&](std::string_view file, std::string_view props) {
        s.write(fmt::format("{}M_Rat/AI/{}", kMonster, file),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"X_C"}},{{"Name":"Default__X_C","Properties":{}}}])",
                            props));
    };
    const std::string pkg = "/Game/ZHQ/Character/Monster/M_Rat/Animation/";
    // The part after the dot may be a number, as here, or the object's name, as for the howl. Both
    // lead to the montage file named before the dot.
    task("BTT_Rat_Sniff.json", fmt::format(R"({{"Montage":{{"ObjectPath":"{}AM_Rat_Sniff.0"}}}})", pkg));
    task("BTT_Rat_Howl.json", fmt::format(R"({{"AnimMontage":{{"ObjectPath":"{}AM_Rat_Howl.AM_Rat_Howl"}}}})", pkg));
    task("BTT_Rat_Gone.json", fmt::format(R"({{"Montage":{{"ObjectPath":"{}AM_Rat_Missing.0"}}}})", pkg));
    task("BTT_Rat_Plain.json", R"({"Speed":3})");
    // It points to the same existing montage as the sniff task, so only its file name tells it
    // apart from a task.
    task("AIC_Rat.json", fmt::format(R"({{"Montage":{{"ObjectPath":"{}AM_Rat_Sniff.0"}}}})", pkg));
    MonsterBpTable none;
    RootMotionTable motion;
    KitBuild ctx = KitBuild::at(s.root(), none, motion);
    auto kit = monster_kit_build(ctx, *monster_table_lookup("Rat"));
    ASSERT_TRUE(kit) << kit.error().message();
    // Name order; the missing montage, the task without one and the
    // controller are passed over.
    ASSERT_EQ(kit->task_montages.size(), 2u);
    // The howl was written second but comes first, so the order does not depend on when the files
    // were made.
    EXPECT_EQ(kit->task_montages[0].task, "BTT_Rat_Howl_C");
    EXPECT_EQ(kit->task_montages[0].montage, "AM_Rat_Howl");
    EXPECT_EQ(kit->task_montages[1].task, "BTT_Rat_Sniff_C");
    EXPECT_EQ(kit->task_montages[1].montage, "AM_Rat_Sniff");
    EXPECT_EQ(kit->task_montages[1].duration, 2.0f);
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(monster_task_montages(ctx, "M_Nobody").empty());
}

}  // namespace
}  // namespace gs_sim

#include "gs_sim/monsters/summon_readers.hpp"

namespace gs_sim {
namespace {

TEST(SummonReaders, FixedPositionsLimitsAndUnreadableEntries) {
    DemoTree t("kit_demo_summon");
    KitBuild ctx = t.ctx();
    const std::string ga = "/Game/ZHQ/Character/Monster/M_Goblin_Shaman/Ability/GA_None.GA_None_C";
    // The location text is a run of object members without braces around it, so a caller can give
    // a RelativeLocation, a Transform_1_A or both.
    auto rat = [](std::string_view location) {
        return fmt::format(R"({{{},"Monsters":[{{"Actor":{{"ObjectName":"BlueprintGeneratedClass'BP_Rat_C'"}}}}]}})",
                           location);
    };
    // The position here is readable, so the entry can only be dropped because of its actor.
    const std::string unknown =
        R"({"RelativeLocation":{"X":0,"Y":0,"Z":0},"Monsters":[{"Actor":{"ObjectName":"X'BP_None_C'"}}]})";
    auto props = Json::parse(fmt::format(
        R"({{"SummonMonsters":[{},{},{}],"SummonLimit":-3}})", unknown,
        rat(R"("RelativeLocation":{"X":5,"Y":0,"Z":0},"Transform_1_A":{"Translation":{"X":9,"Y":9,"Z":9}})"),
        rat(R"("Transform_1_A":{"Translation":{"X":1,"Y":2,"Z":3}})")));
    auto spec = monster_json_read_summon(ctx, props, ga);
    ASSERT_TRUE(spec);
    ASSERT_EQ(spec->entries.size(), 2u);  // the unknown actor is skipped
    // RelativeLocation goes before Transform_1_A when an entry has both, so this is 5, 0, 0 and
    // not 9, 9, 9. The next entry has just the transform and uses its translation.
    EXPECT_EQ(spec->entries[0].relative, glm::vec3(5, 0, 0));
    EXPECT_EQ(spec->entries[1].relative, glm::vec3(1, 2, 3));
    EXPECT_TRUE(spec->transform);
    // A limit of -3 ends up as 2^32 - 1, the largest 32-bit value, and not as 0. A caller that
    // compares against the limit has to expect a number this large.
    EXPECT_EQ(spec->limit, 4294967295u);
    // The properties hold neither a radius nor a number of searches. With a Transform_1_A present
    // the defaults 200 and 8 fill in, and the read goes on.
    EXPECT_EQ(spec->radius, 200.0f);
    EXPECT_EQ(spec->searches, 8u);
    // Random spots need all four numbers.
    auto loose = Json::parse(fmt::format(
        R"({{"SummonMonsters":[{}],"SummonLimit":2.9,"SummoningRadius":300,"MinDistanceToOwner":50}})",
        rat(R"("RelativeLocation":{"X":5,"Y":0,"Z":0})")));
    // SearchingTimes is the one still missing. Without a Transform_1_A no default stands in for
    // it, so the whole summon is refused.
    EXPECT_FALSE(monster_json_read_summon(ctx, loose, ga));
    loose["SearchingTimes"] = 4;
    auto random = monster_json_read_summon(ctx, loose, ga);
    ASSERT_TRUE(random);
    // The limit of 2.9 is cut to 2, not rounded up.
    EXPECT_EQ(random->limit, 2u);
    EXPECT_FALSE(random->transform);
}

TEST(SummonReaders, BigRowsByFolderAndCurveRowInAnyCase) {
    MonsterBp reaper;
    reaper.folder = "M_Reaper";
    reaper.curve_row = "REAPER";
    // No row is passed in, so the match rests on the record alone. The upper case curve row still
    // finds the monster.
    auto row = monster_table_row_for_bp(std::nullopt, reaper);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->folder, "M_Reaper");
    reaper.curve_row = "reaper_but_longer_than_16";
    // The folder is unchanged and still matches, so the folder by itself is not enough to find a
    // row.
    EXPECT_FALSE(monster_table_row_for_bp(std::nullopt, reaper));
}

}  // namespace
}  // namespace gs_sim
