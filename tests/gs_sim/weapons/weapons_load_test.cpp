/*
 * Checks how weapon data is read from JSON files and an import list into a WeaponTable, then plays
 * one weapon through whole ticks. SwordTree writes a small data root on disk; a test may overwrite
 * single files in it, but must do so before weapons_load_table reads them. The load returns a
 * table with a list of warnings: a missing import list is an error, while a weapon part that
 * cannot be built is left out with a warning. The WeaponPieces tests call helpers directly on
 * small inputs, without files. The last test has a separate program fill the data root.
 */
#include "gs_sim/weapons/weapons_load.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "gs_sim/asset_fixture.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/weapons/relic_specs.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// A small sword kind: two combo steps (the first with a quick-side level and a
// thunder chain), a guard, a charge with an area strike, and a variant.
struct SwordTree {
    // Named after the running test: tests of one binary may run in parallel processes.
    ScratchRoot s{std::string("weapons_load_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()};

    // Writes one package as a JSON file. The first six characters, /Game/, are cut off and the
    // content folder takes their place: /Game/W/GE_Hit becomes
    // json/assets/Gloomspindle/Content/W/GE_Hit.json. A path with another prefix would land in the
    // wrong place.
    void asset(std::string_view package, std::string_view exports,
               std::string_view folder = "json/assets") const {
        s.write(fmt::format("{}/Gloomspindle/Content/{}.json", folder, package.substr(6)), exports);
    }
    // A class with defaults and an optional parent.
    void cls(std::string_view package, std::string_view props, std::string_view super = "",
             std::string_view extra = "") const {
        // The part after the last slash names the class and its Default__ export. The parent is
        // written as an object path ending in .X, a suffix that is not part of its file name.
        // extra is pasted behind the last export and must start with a comma.
        const std::string name(package.substr(package.rfind('/') + 1));
        std::string super_part =
            super.empty() ? "" : fmt::format(R"(,"Super":{{"ObjectPath":"{}.X"}})", super);
        asset(package, fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{}"{}}},
                {{"Name":"Default__{}","Properties":{}}}{}])",
                                   name, super_part, name, props, extra));
    }
    // Writes an effect with a damage rate and an element number. more is pasted into Properties
    // behind Executions, so it must start with a comma and then give further keys, such as
    // ChargeRollback.
    void damage_effect(std::string_view package, double rate, int element = 0,
                       std::string_view more = "") const {
        cls(package, fmt::format(R"({{"Executions":[{{"CalculationModifiers":[
            {{"CapturedAttribute":{{"AttributeToCapture":{{"AttributeName":"MoveFactorRate"}}}},
              "ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}},
            {{"TransientAggregatorIdentifier":{{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"}},
              "ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}}]}}]{}}})",
                                 rate, element, more));
    }
    // A montage: length, sections, notifies (JSON list items) and extra exports.
    void montage(std::string_view package, float length, std::string_view sections,
                 std::string_view notifies, std::string_view extra = "") const {
        // Every montage gets the one segment Swing_A, which is where the expected first_anim comes
        // from. extra again needs a leading comma.
        asset(package, fmt::format(R"([{{"Type":"AnimMontage","Properties":{{"SequenceLength":{},
            "CompositeSections":[{}],"Notifies":[{}],
            "SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'Swing_A'"}},"StartPos":0,"AnimStartTime":0,"AnimEndTime":1,"AnimPlayRate":1}}]}}}}]}}}}{}])",
                                   length, sections, notifies, extra));
    }

    SwordTree() {
        // The lines form a chain: WID_Sword_Base imports WAID_Sword_Base, which imports
        // AbilitySet_Sword and the draw montage, and the combo and charge abilities import their
        // own montages and actors. A repeated line with a Windows line end, a line without a tab
        // and a path with spaces around it must cause no warning. The fire variant imports two
        // weapon abilities, its own and the kind's.
        s.write("recovered/weapon_imports.tsv",
                "Gloomspindle/Content/W/WID_Sword_Base.uasset\t/Game/W/WAID_Sword_Base\r\n"
                "Gloomspindle/Content/W/WID_Sword_Base.uasset\t/Game/W/WAID_Sword_Base\n"
                "a line without a tab\n"
                "Gloomspindle/Content/W/WAID_Sword_Base.uasset\t /Game/W/AbilitySet_Sword \n"
                "Gloomspindle/Content/W/WAID_Sword_Base.uasset\t/Game/W/Animation/1st/AM_Sword_Draw_1st\n"
                "Gloomspindle/Content/W/GA_Sword_Combo_QuickSide1.uasset\t/Game/W/Animation/1st/AM_Sword_Attack01\n"
                "Gloomspindle/Content/W/GA_Sword_Combo_QuickSide1.uasset\t/Game/W/B_ZHQ_ThunderChain_A\n"
                "Gloomspindle/Content/W/GA_Sword_Combo_QuickSide1.uasset\t/Game/W/Animation/1st/AM_Sword_Attack01_OnHit\n"
                "Gloomspindle/Content/W/GA_Sword_Combo2.uasset\t/Game/W/Animation/1st/AM_Sword_Attack02\n"
                "Gloomspindle/Content/W/GA_Sword_Charge.uasset\t/Game/W/Animation/1st/AM_Sword_Charge\n"
                "Gloomspindle/Content/W/GA_Sword_Charge.uasset\t/Game/W/B_Sword_DamageArea\n"
                "Gloomspindle/Content/W/WID_Sword_Fire.uasset\t/Game/W/WAID_Sword_Fire\n"
                "Gloomspindle/Content/W/WID_Sword_Fire.uasset\t/Game/W/WAID_Sword_Base\n"
                "Gloomspindle/Content/W/WAID_Sword_Fire.uasset\t/Game/W/AbilitySet_SwordFire\n");
        // Order matters: the two FireLeft entries become combo steps 0 and 1. ChargeRight leads to
        // the guard and ChargeLeft to the charge. The file goes into json/loose instead of
        // json/assets, so the load has to look there too.
        asset("/Game/W/AbilitySet_Sword", R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
            {"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/W/GA_Sword_Combo_QuickSide1.GA_C"}},
            {"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/W/GA_Sword_Combo2.GA_C"}},
            {"InputTagContainer":["InputTag.Weapon.Charge.ChargeRight"],"Ability":{"ObjectPath":"/Game/W/GA_Sword_Guard.GA_C"}},
            {"InputTagContainer":["InputTag.Weapon.Charge.ChargeLeft"],"Ability":{"ObjectPath":"/Game/W/GA_Sword_Charge.GA_C"}}]}}])",
              "json/loose");
        // The variant's set has a combo of its own only.
        asset("/Game/W/AbilitySet_SwordFire", R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
            {"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/W/GA_Sword_Combo2.GA_C"}}]}}])");
        cls("/Game/W/GA_ZHQ_MeleeWeapon_Combo_First_Base", "{}");
        // The quick-side level 1 is in this ability's name, and the thunder chain's judge_radius
        // of 300 comes from here, not from the thunder actor.
        cls("/Game/W/GA_Sword_Combo_QuickSide1",
            R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/W/GE_Hit.GE"}],"JudgeRadius":300})",
            "/Game/W/GA_ZHQ_MeleeWeapon_Combo_First_Base");
        cls("/Game/W/GA_Sword_Combo2", R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/W/GE_Missing.GE"},{"ObjectPath":"/Game/W/GE_Hit.GE"}]})");
        damage_effect("/Game/W/GE_Hit", 1.5, 0, R"(,"ChargeRollback":0.25)");
        damage_effect("/Game/W/GE_Thunder", 0.8, 3);
        cls("/Game/W/B_ZHQ_ThunderChain_A",
            R"({"Level1GEList":[{"ObjectPath":"/Game/W/GE_Thunder.GE"}],"QueryRadius":400,"MaxHitNum":300})",
            "/Game/W/B_ThunderParent");
        asset("/Game/W/B_ThunderParent", R"([{"Type":"BlueprintGeneratedClass"},
            {"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":2000}}])");
        // The notify points to its tags by name: T1 after the colon is the extra export that holds
        // them. It runs from 0.5 to 0.8, and its start is expected both as the begin of
        // next_window and as chain_time.
        const std::string tag_notify =
            R"({"NotifyName":"ZhqGameplayTag","LinkValue":0.5,"Duration":0.3,"Notify":{"ObjectName":"C'A:T1'"}})";
        const std::string tag_export =
            R"(,{"Name":"T1","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2","ZHQ.AbilityType.Active.Single.QuickSide1","ZHQ.AbilityType.Active.Single.SwitchSlot"]}})";
        // The two attack notifies overlap, 0.2 to 0.4 and 0.3 to 0.5, and count as hits under
        // either name. Thunder has no duration and gives a single time.
        montage("/Game/W/Animation/1st/AM_Sword_Attack01", 1.0f, "",
                R"({"NotifyName":"ZhqAttack","LinkValue":0.2,"Duration":0.2},
                   {"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.3,"Duration":0.2},
                   {"NotifyName":"Thunder","LinkValue":0.35},)" + tag_notify,
                tag_export);
        montage("/Game/W/Animation/1st/AM_Sword_Attack01_OnHit", 0.6f, "", tag_notify, tag_export);
        montage("/Game/W/Animation/1st/AM_Sword_Attack02", 0.8f, "",
                R"({"NotifyName":"ZhqAttack","LinkValue":0.1,"Duration":0.1})");
        // The sound is reached in two steps: the notify names export S1, and the Event of S1 names
        // Play_Draw. The 0.1 is the notify's time.
        montage("/Game/W/Animation/1st/AM_Sword_Draw_1st", 0.5f, "",
                R"({"NotifyName":"Snd","LinkValue":0.1,"Notify":{"ObjectName":"C'A:S1'"}})",
                R"(,{"Name":"S1","Properties":{"Event":{"ObjectName":"AkAudioEvent'Play_Draw'"}}})");
        // The guard's values are spread over three files: times here, angles in GE_Angle and the
        // delay in GE_Delay. It has no line in the import list, so it must load without a montage.
        cls("/Game/W/GA_Sword_Guard",
            R"({"MinShieldTime":0.3,"GuardAngleHandGE":{"ObjectPath":"/Game/W/GE_Angle.GE"},
                "DelayShieldGE":{"ObjectPath":"/Game/W/GE_Delay.GE"},"PerfectGuardAutoEndShineTime":0.2})");
        cls("/Game/W/GE_Angle", R"({"Modifiers":[
            {"Attribute":{"AttributeName":"LeftShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":-60}}},
            {"Attribute":{"AttributeName":"RightShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":45}}}]})");
        cls("/Game/W/GE_Delay", R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":0.1}}})");
        // A MaxChargeTime of 0 means no limit: it is expected as the largest float, not as a
        // charge that ends at once.
        cls("/Game/W/GA_Sword_Charge",
            R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/W/GE_Hit.GE"}],"MaxChargeTime":0,"MinChargeTime":0.4,
                "MoveSpeedDebuffGE":{"ObjectPath":"/Game/W/GE_Slow.GE"}})");
        cls("/Game/W/GE_Slow", R"({"Modifiers":[{"Attribute":{"AttributeName":"MoveSpeedPercent"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":-0.5}}}]})");
        // Times here count from the start of the montage, while the spec's hit and area times
        // count from ChargeRelease at 0.6. The attack at 0.7 becomes 0.1, and the AOE at 0.75
        // becomes 0.15.
        montage("/Game/W/Animation/1st/AM_Sword_Charge", 1.2f,
                R"({"SectionName":"Start","LinkValue":0},{"SectionName":"Loop","LinkValue":0.3},{"SectionName":"ChargeRelease","LinkValue":0.6})",
                R"({"NotifyName":"ZhqAttack","LinkValue":0.7,"Duration":0.2},{"NotifyName":"AOE","LinkValue":0.75})");
        cls("/Game/W/B_Sword_DamageArea",
            R"({"GE_Damage_Aoe":{"ObjectPath":"/Game/W/GE_Hit.GE"},"CapsuleRadius":250,"HeightDeltaCheck":100})");
        // The global values live at fixed paths outside the weapon folder. Without them the load
        // still succeeds but warns, which would break the tests that expect no warnings.
        asset("/Game/ZHQ/Ability/Data/BattleCalculation", R"([{"Properties":{"HurtInterruptBound":0.35}}])");
        cls("/Game/ZHQ/Ability/GameAbility/Equipment/GA_ZHQ_SwitchWeaponSlot_Base",
            R"({"SwitchWeaponDuration":0.5})");
        cls("/Game/ZHQ/Ability/GameAbility/Equipment/GE_ZHQ_SwitchWeapon_Cooldown",
            R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}})");
    }
};

TEST(WeaponImportsFile, LinesAndNames) {
    // X gets its path from the first line and its imports from both X lines, whatever their
    // folder. The last line has no .uasset suffix, so its import is filed under an empty name; it
    // also has no line end and still counts.
    const auto a = weapon_imports_parse("C/Gloomspindle/Content/A/X.uasset\t  /Game/P \r\n"
                                        "no tab here\n"
                                        "D/X.uasset\t/Game/Q\n"
                                        "D/NoSuffix\t/Game/R");
    EXPECT_EQ(a.asset_paths.at("X"), "/Game/A/X");  // the first line of a name wins
    EXPECT_EQ(weapon_imports_of(a.imports, "X"), (std::vector<std::string>{"/Game/P", "/Game/Q"}));
    EXPECT_EQ(weapon_imports_of(a.imports, ""), (std::vector<std::string>{"/Game/R"}));
    EXPECT_TRUE(weapon_imports_of(a.imports, "Y").empty());
    const auto b = weapon_imports_parse("C/Gloomspindle/Content/A/X.uasset\t  /Game/P \n");
    EXPECT_EQ(weapon_imports_of(b.imports, "X"), (std::vector<std::string>{"/Game/P"}));
}

TEST(WeaponTableLoad, NoImportsFileIsTheOneError) {
    ScratchRoot s("weapons_none");
    auto loaded = weapons_load_table(s.root());
    // The result must be an error, not an empty table with warnings. The cause has to be set as
    // well, so that the underlying failure is not lost.
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(),
              "recovered/weapon_imports.tsv missing (tools/rebuild_data.sh)");
    ASSERT_NE(loaded.error().cause(), nullptr);
}

TEST(WeaponTableLoad, SwordKindAndVariant) {
    SwordTree t;
    auto loaded = weapons_load_table(t.s.root());
    ASSERT_TRUE(loaded) << loaded.error().chain();
    const WeaponTable& table = loaded->table;
    EXPECT_EQ(loaded->warnings, std::vector<std::string>{});
    ASSERT_TRUE(table.combo_steps("Sword"));
    const auto& steps = **table.combo_steps("Sword");
    ASSERT_EQ(steps.size(), 2u);
    const ComboStep& first = steps[0];
    // Two overlapping notifies merge and sum their rates.
    ASSERT_EQ(first.hit_windows.size(), 1u);
    EXPECT_FLOAT_EQ(first.hit_windows[0].start, 0.2f);
    EXPECT_FLOAT_EQ(first.hit_windows[0].end, 0.5f);
    // 0.2 to 0.4 and 0.3 to 0.5 join to 0.2 to 0.5. Each brings GE_Hit's 1.5, and 1.5 + 1.5 = 3.0;
    // the rollback below adds up the same way, 0.25 + 0.25 = 0.5.
    EXPECT_DOUBLE_EQ(first.hit_windows[0].damage_rate, 3.0);
    EXPECT_TRUE(first.is_first);
    EXPECT_EQ(first.quickside_level, 1);
    ASSERT_TRUE(first.next_window);  // level 2 window
    EXPECT_FLOAT_EQ(first.next_window->first, 0.5f);
    EXPECT_FLOAT_EQ(first.chain_time, 0.5f);
    EXPECT_FLOAT_EQ(first.play_length, 1.0f);
    EXPECT_TRUE(first.switch_window);
    EXPECT_FLOAT_EQ(first.charge_rollback, 0.5f);
    EXPECT_EQ(first.first_anim, "Swing_A");
    ASSERT_TRUE(first.thunder);
    EXPECT_FLOAT_EQ(first.thunder->time, 0.35f);
    EXPECT_FLOAT_EQ(first.thunder->judge_radius, 300.0f);
    EXPECT_FLOAT_EQ(first.thunder->speed, 2000.0f);  // from the parent class's file
    // No file in the tree gives a box size, so 15 is a fallback value.
    EXPECT_FLOAT_EQ(first.thunder->box_x, 15.0f);
    // MaxHitNum is 300 in the file and is capped, not wrapped: a wrap to 8 bits would give 44.
    EXPECT_EQ(first.thunder->max_hits, 255);
    EXPECT_EQ(first.thunder->element, 3);
    ASSERT_TRUE(first.on_hit);
    EXPECT_FLOAT_EQ(first.on_hit->next_start, 0.5f);
    const ComboStep& second = steps[1];
    EXPECT_FALSE(second.is_first);
    EXPECT_FALSE(second.next_window);
    EXPECT_FALSE(second.thunder);
    EXPECT_EQ(second.thunder_element(), kNoThunderElement);
    EXPECT_FLOAT_EQ(second.chain_time, 0.8f);  // no tag window: the montage's end
    EXPECT_DOUBLE_EQ(second.first_window.damage_rate, 1.5);  // the missing effect is passed over

    const GuardSpec* guard = table.guard("Sword");
    ASSERT_TRUE(guard);
    // The left angle loses its sign, so -60 in GE_Angle becomes 60. Then come the right angle, the
    // minimum time, the delay and the auto-end time.
    EXPECT_EQ(*guard, (GuardSpec{60.0f, 45.0f, 0.3f, 0.1f, 0.2f}));

    const ChargeSpec* charge = table.charge("Sword");
    ASSERT_TRUE(charge);
    EXPECT_FLOAT_EQ(charge->loop_start, 0.3f);
    EXPECT_FLOAT_EQ(charge->release_start, 0.6f);
    ASSERT_EQ(charge->release_windows.size(), 1u);
    EXPECT_NEAR(charge->release_windows[0].start, 0.1f, 1e-6);
    EXPECT_EQ(charge->max_charge_secs, std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(charge->min_charge_secs, 0.4f);
    EXPECT_DOUBLE_EQ(charge->move_speed_debuff, -0.5);
    EXPECT_NEAR(charge->charge_tag_offset, 0.6f, 1e-6);  // no tag: the length
    ASSERT_TRUE(charge->aoe);
    EXPECT_NEAR(charge->aoe->time, 0.15f, 1e-6);
    EXPECT_FLOAT_EQ(charge->aoe->capsule_radius, 250.0f);
    EXPECT_FALSE(charge->enchant);

    ASSERT_TRUE(table.draw_sound_list("Sword"));
    EXPECT_EQ(*table.draw_sound_list("Sword"), (std::vector<DrawSound>{{"Play_Draw", 0.1f}}));

    // The variant imports its own combo and takes the kind's guard, charge and sounds.
    ASSERT_TRUE(table.combo_steps("Sword_Fire"));
    // One step, not two or three: the variant's own list replaces the kind's combo and is not
    // mixed with it.
    EXPECT_EQ((*table.combo_steps("Sword_Fire"))->size(), 1u);
    ASSERT_TRUE(table.guard("Sword_Fire"));
    EXPECT_EQ(*table.guard("Sword_Fire"), *guard);
    ASSERT_TRUE(table.charge("Sword_Fire"));
    EXPECT_EQ(*table.charge("Sword_Fire"), *charge);
    EXPECT_TRUE(table.draw_sound_list("Sword_Fire"));
    ASSERT_TRUE(table.abilities_of("WID_Sword_Fire"));
    // WID_Sword_Fire imports WAID_Sword_Base too, but the kind's ability is dropped from its list,
    // so only the variant's own name is left.
    EXPECT_EQ(*table.abilities_of("WID_Sword_Fire"), std::vector<std::string>{"Sword_Fire"});

    EXPECT_FLOAT_EQ(table.hurt_interrupt_bound, 0.35f);
    EXPECT_FLOAT_EQ(table.switch_secs, 0.5f);
    EXPECT_FLOAT_EQ(table.switch_cooldown_secs, 1.0f);
}

TEST(WeaponTableLoad, WarningsForWhatIsLeftOut) {
    SwordTree t;
    // No Loop section: the charge goes with one warning, the rest stays.
    t.montage("/Game/W/Animation/1st/AM_Sword_Charge", 1.2f,
              R"({"SectionName":"ChargeRelease","LinkValue":0.6})",
              R"({"NotifyName":"ZhqAttack","LinkValue":0.7,"Duration":0.2})");
    // The thunder actor loses its speed: the whole combo goes.
    t.asset("/Game/W/B_ThunderParent", R"([{"Type":"BlueprintGeneratedClass"}])");
    t.s.write("json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json", "[]");
    auto loaded = weapons_load_table(t.s.root());
    ASSERT_TRUE(loaded);
    // The order is fixed: the charge of Sword, then its combo, then the global values. The variant
    // would take its charge from the kind, yet adds no warning, so the loss is told once.
    EXPECT_EQ(loaded->warnings,
              (std::vector<std::string>{
                  "Sword charge: Loop section",
                  "Sword: GA_Sword_Combo_QuickSide1 thunder chain: thunder chain speed",
                  "guard breaks: BattleCalculation's HurtInterruptBound not decoded"}));
    EXPECT_FALSE(loaded->table.combo_steps("Sword"));
    EXPECT_FALSE(loaded->table.charge("Sword"));
    EXPECT_TRUE(loaded->table.guard("Sword"));
    EXPECT_EQ(loaded->table.hurt_interrupt_bound, 0.0f);
}

TEST(WeaponTableLoad, RatesAndRollbacksByHandAndWindow) {
    SwordTree t;
    // The charge's first readable effect decides, and its one window outlasts the release.
    t.cls("/Game/W/GA_Sword_Charge",
          R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/W/GE_Hit.GE"},{"ObjectPath":"/Game/W/GE_Thunder.GE"}]})");
    // The window runs from 0.5 to 0.8, and the release is at 0.6. It ends after the release, so it
    // is kept with a start of 0.5 - 0.6 = -0.1; code that reads release windows has to allow
    // negative starts.
    t.montage("/Game/W/Animation/1st/AM_Sword_Charge", 1.2f,
              R"({"SectionName":"Loop","LinkValue":0.3},{"SectionName":"ChargeRelease","LinkValue":0.6})",
              R"({"NotifyName":"ZhqAttack","LinkValue":0.5,"Duration":0.3})");
    // The second combo step takes each hand's effect.
    t.damage_effect("/Game/W/GE_Left", 2.0, 0, R"(,"ChargeRollback":0.75)");
    // With CheckLeftRightGE set, the notify's hand flags choose the effect. Export L1 says left,
    // so GE_Left's 2.0 and 0.75 apply and GE_Hit's 1.5 and 0.25 do not.
    t.cls("/Game/W/GA_Sword_Combo2", R"({"CheckLeftRightGE":true,
        "MeleeWeaponHitGERightHand":{"ObjectPath":"/Game/W/GE_Hit.GE"},
        "MeleeWeaponHitGELeftHand":{"ObjectPath":"/Game/W/GE_Left.GE"}})");
    t.montage("/Game/W/Animation/1st/AM_Sword_Attack02", 0.8f, "",
              R"({"NotifyName":"ZhqAttack","LinkValue":0.1,"Duration":0.1,"Notify":{"ObjectName":"C'A:L1'"}})",
              R"(,{"Name":"L1","Properties":{"LeftHandWeaponTakeEffect":true}})");
    auto loaded = weapons_load_table(t.s.root());
    ASSERT_TRUE(loaded) << loaded.error().chain();
    EXPECT_EQ(loaded->warnings, std::vector<std::string>{});
    const ChargeSpec* charge = loaded->table.charge("Sword");
    ASSERT_TRUE(charge);
    ASSERT_EQ(charge->release_windows.size(), 1u);
    EXPECT_NEAR(charge->release_windows[0].start, -0.1f, 1e-6);
    // GE_Hit alone gives 1.5. Adding GE_Thunder's 0.8 would give 2.3, so this tells taking the
    // first from summing.
    EXPECT_DOUBLE_EQ(charge->release_windows[0].damage_rate, 1.5);
    EXPECT_FLOAT_EQ(charge->charge_rollback, 0.25f);
    ASSERT_TRUE(loaded->table.combo_steps("Sword"));
    const ComboStep& second = (**loaded->table.combo_steps("Sword"))[1];
    EXPECT_DOUBLE_EQ(second.first_window.damage_rate, 2.0);
    EXPECT_FLOAT_EQ(second.charge_rollback, 0.75f);
}

// Specific heavy crossbows: the equipment id must be an integer of the
// signed 64-bit range (a negative one is kept), and the animation definition
// must lead to an ability set; each failure leaves that crossbow out with
// one warning. The base crossbow's set comes through its ability's imports.
TEST(WeaponTableLoad, SpecificCrossbowRefusals) {
    ScratchRoot s("weapons_specific_bows");
    s.write("recovered/weapon_imports.tsv",
            "Gloomspindle/Content/Bow/WID_HeavyCrossbow_Base.uasset\t/Game/Bow/WAID_HeavyCrossbow_Base\n"
            "Gloomspindle/Content/Bow/WID_HeavyCrossbow_Half.uasset\t/Game/Bow/X\n"
            "Gloomspindle/Content/Bow/WID_HeavyCrossbow_Huge.uasset\t/Game/Bow/X\n"
            "Gloomspindle/Content/Bow/WID_HeavyCrossbow_Minus.uasset\t/Game/Bow/X\n"
            "Gloomspindle/Content/Bow/WID_HeirloomHeavyCrossbow_Old.uasset\t/Game/Bow/X\n"
            "Gloomspindle/Content/Bow/WID_HeirloomHeavy.uasset\t/Game/Bow/X\n");
    auto cls = [&](std::string_view name, std::string_view props) {
        s.write(fmt::format("json/assets/Gloomspindle/Content/Bow/{}.json", name),
                fmt::format(R"([{{"Type":"BlueprintGeneratedClass"}},{{"Name":"Default__C","Properties":{}}}])",
                            props));
    };
    cls("WID_HeavyCrossbow_Half", R"({"EquipDefId":7.5})");
    // One above the largest signed 64-bit value, 9223372036854775807, so it must be refused and
    // not wrapped to a negative id.
    cls("WID_HeavyCrossbow_Huge", R"({"EquipDefId":9223372036854775808})");
    // -4 passes the id check, as its warning shows: it names the ability set and not EquipDefId.
    // WAID_None has neither a file nor a line in the import list.
    cls("WID_HeavyCrossbow_Minus", R"({"EquipDefId":-4,"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/Bow/WAID_None.C"}})");
    cls("WID_HeirloomHeavyCrossbow_Old", R"({"EquipDefId":12})");
    auto loaded = weapons_load_table(s.root());
    ASSERT_TRUE(loaded);
    // WID_HeirloomHeavy has no Crossbow in its name, so a warning about it would be missed by this
    // filter. The total of seven below, two global ones and these five, shows that it gets none.
    std::vector<std::string> bows;
    for (const auto& w : loaded->warnings)
        if (w.find("Crossbow") != std::string::npos) bows.push_back(w);
    EXPECT_EQ(bows, (std::vector<std::string>{"HeavyCrossbow: no ability set import",
                                             "WID_HeavyCrossbow_Half: no EquipDefId",
                                             "WID_HeavyCrossbow_Huge: no EquipDefId",
                                             "WID_HeavyCrossbow_Minus: no ability set",
                                             "WID_HeirloomHeavyCrossbow_Old: no ability set"}));
    EXPECT_TRUE(loaded->table.crossbows.empty());
    EXPECT_TRUE(loaded->table.crossbows_by_equip_id.empty());
    // The global values are read before the crossbows, and warn first.
    ASSERT_EQ(loaded->warnings.size(), 7u);
    EXPECT_EQ(loaded->warnings[0], "guard breaks: BattleCalculation's HurtInterruptBound not decoded");
    EXPECT_EQ(loaded->warnings[1],
              "weapon switch: GA_ZHQ_SwitchWeaponSlot_Base / GE_ZHQ_SwitchWeapon_Cooldown not decoded");
    EXPECT_EQ(loaded->warnings[2], "HeavyCrossbow: no ability set import");
}

TEST(WeaponPieces, QuickSideOfPath) {
    // Letter case does not matter, and a plus sign before the digits is accepted. A name without
    // digits gives nothing, and neither does 256, one more than a uint8_t holds. The folder
    // QuickSide3 is ignored, since the level must stand in the last part of the path.
    const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
        {"/G/GA_Sword_QUICKSIDE2", 2},  {"/G/GA_quickside+7_x", 7}, {"/G/GA_QuickSide", {}},
        {"/G/GA_QuickSide256", {}},     {"/QuickSide3/GA_None", {}}, {"/G/quickside255", 255},
    };
    for (const auto& [path, level] : cases) EXPECT_EQ(weapons_quickside_of_path(path), level) << path;
    EXPECT_EQ(weapons_quickside_level("ZHQ.Ability.CanQuickSide.CanQuickSide3"), 3);
    EXPECT_FALSE(weapons_quickside_level("ZHQ.Ability.CanQuickSide.CanQuickSide"));
    // Stricter than the path form: here the number has to run to the end of the tag, while a path
    // may go on after it, as in +7_x.
    EXPECT_FALSE(weapons_quickside_level("ZHQ.Ability.CanQuickSide.CanQuickSide3x"));
}

TEST(WeaponPieces, AnimationFilters) {
    const std::vector<std::string> paths{
        "/G/Animation/1st/AM_Crossbow_OnHit_01", "/G/Animation/1st/am_Fire",
        "/G/Animation/1st/AM_Crossbow_Draw",     "/G/Animation/1st/AM_Fire_HitEnv",
        "/G/Animation/1st/AM_Fire",              "/G/Animation/3rd/AM_Other",
        "/G/Animation/1st/X_Draw_1",             "/G/B_Fire_DamageArea"};
    // The first path that passes the filter wins. The two before it drop out, one as an on-hit
    // montage and one for its lower-case am_. Further down, HitEnv, the 3rd folder and a name
    // without AM_ are ruled out.
    EXPECT_EQ(fp_animation_pick(paths), "/G/Animation/1st/AM_Crossbow_Draw");
    EXPECT_EQ(fp_animation_path_filter(paths),
              (std::vector<std::string>{"/G/Animation/1st/AM_Crossbow_Draw",
                                        "/G/Animation/1st/AM_Fire"}));
    EXPECT_EQ(fp_onhit_animation_pick(paths), "/G/Animation/1st/AM_Crossbow_OnHit_01");
    // AM_Crossbow_Draw stands earlier but is not taken. The accepted name goes on after Draw, as
    // AM_Sword_Draw_1st in SwordTree does.
    EXPECT_EQ(fp_draw_animation_filter(paths), "/G/Animation/1st/X_Draw_1");
    EXPECT_EQ(fp_damage_area_pick(paths), "/G/B_Fire_DamageArea");
    std::vector<std::string> names{"a", "a", "b", "a"};
    // Equal neighbours collapse, but the last a stays because b stands in between. Do not rely on
    // this for unique names in an unsorted list.
    dedup_names(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a"}));
}

TEST(WeaponPieces, LargestValueAfterATime) {
    // The last argument is the starting value: with no entries it comes back unchanged, even when
    // negative.
    EXPECT_EQ(max_value_after({}, 0.0f, -3.0), -3.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only times strictly after t count; a NaN value is passed over.
    EXPECT_EQ(max_value_after({{0, 0.5f, 9.0}, {1, 0.6f, 2.0}, {2, 0.7f, nan}}, 0.5f, 0.0), 2.0);
    EXPECT_EQ(max_value_after({{0, 0.6f, 2.0}, {1, 0.7f, 4.0}}, 0.0f, 5.0), 5.0);
}

TEST(WeaponPieces, WeaponAbilityImportsAndTableNames) {
    const std::vector<std::string> paths{"/Game/W/WAID_Sword_Base", "/Game/W/XWAID_Sword",
                                         "/Game/WAID_/AbilitySet_A", "WAID_Axe"};
    // The file name itself has to begin with WAID_. XWAID_Sword merely contains it, and a folder
    // called WAID_ does not count, while a bare name without slashes does.
    EXPECT_EQ(waid_imports_of(paths), (std::vector<std::string>{"/Game/W/WAID_Sword_Base", "WAID_Axe"}));
    const std::vector<std::string> known{"Sword"};
    // WAID_Sword_Base stands for Sword, which is already known, so only the Axe path is left.
    EXPECT_EQ(ability_paths_from_names(paths, known), std::vector<std::string>{"WAID_Axe"});
    WeaponTable table;
    table.guards["Mace"] = {};
    table.charges["Axe"] = {};
    // Guards are listed before charges, so Mace comes first although Axe sorts before it.
    EXPECT_EQ(weapon_table_entries(table), (std::vector<std::string>{"Mace", "Axe"}));
}

TEST(WeaponPieces, QuickSideWindowsAround) {
    const std::vector<QuickSideWindow> w{{0.5f, 2, 0.8f}, {0.0f, 3, 0.2f}};
    // A time slightly before the start counts: 0.49 is 0.01 early and is accepted, 0.48 is 0.02
    // early and is not, so the margin lies between the two.
    EXPECT_EQ(quickside_levels_at(w, 0.49f), std::vector<std::uint8_t>{2});
    EXPECT_TRUE(quickside_levels_at(w, 0.48f).empty());
    EXPECT_EQ(quickside_levels_at(w, 0.1f), std::vector<std::uint8_t>{3});
}

TEST(WeaponPieces, AttackHands) {
    MontageRecord m;
    auto notify = [](std::string_view props) {
        MontageNotify n;
        n.name = "ZhqAttack";
        n.link_value = 0.1f;
        n.duration = 0.1f;
        n.properties = Json::parse(props);
        return n;
    };
    m.notifies = {notify(R"({"LeftHandWeaponTakeEffect":true,"RightHandWeaponTakeEffect":true})"),
                  notify(R"({"RightHandWeaponTakeEffect":true})"), notify("{}")};
    auto w = montage_attack_windows(m);
    ASSERT_EQ(w.size(), 3u);
    // 1 is left, 0 is right and 2 is neither. With both flags set, left decides.
    EXPECT_EQ(w[0].hand, 1);
    EXPECT_EQ(w[1].hand, 0);
    EXPECT_EQ(w[2].hand, 2);
    // Left-handed windows take the left value; all three overlap into one.
    auto merged = weapons_hit_windows(m, 1.0, 10.0);
    ASSERT_EQ(merged.size(), 1u);
    // The left window brings 10, the right one 1 and the one without a flag also 1: 10 + 1 + 1 =
    // 12.
    EXPECT_DOUBLE_EQ(merged[0].damage_rate, 12.0);
}

}  // namespace
}  // namespace gs_sim

#include <cstdlib>

#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

// The thunder staff of the demo data root, through the commands and the
// whole tick: aim at the floor, hold past the charge loop, release, strike.
TEST(WeaponDataLoad, TheDemoThunderStaffStrikesThroughTheTick) {
    const auto tool = std::filesystem::path(GS_BINARY_DIR) / "make_demo_data";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "make_demo_data is not built";
    testing::ScratchRoot s("weapon_data_demo_tick");
    // The quotes keep a path with spaces as one argument. If the program fails, the test stops
    // here and does not load a half-written root.
    ASSERT_EQ(std::system((tool.string() + " '" + s.path.string() + "' >/dev/null").c_str()), 0);
    testing::Sim sim;
    sim_data_insert(sim.world(), sim_data_load(s.root()));
    sim.floor();
    const SimId hero = sim.spawn(Kind::Player, {0, 0, 100});
    const whorl::Entity e = sim.entity(hero);
    Inventory inv;
    // 9 is the uid of this item, and its ammo is looked up under the same number at the end.
    inv.worn[EnItemWearingPart{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
        ItemInstance{9, {2200101, {}, {}}, 1};
    sim.world().insert(e, std::move(inv));
    sim.world().insert(e, Combatant{});
    sim.world().insert(e, Health{100, 100});
    sim.world().insert(e, Melee{});
    sim.world().get_mut<Aim>(e)->pitch = -0.6f;
    sim.tick();
    // 1 means held and 0 released. The 20 ticks in between must carry the staff to phase 2 before
    // the release is sent.
    sim.push(cmd::StaffFirstInput{hero, 1});
    sim.tick(20);
    ASSERT_NE(sim.world().get<StaffState>(e), nullptr);
    EXPECT_EQ(sim.world().get<StaffState>(e)->phase(), 2);
    sim.push(cmd::StaffFirstInput{hero, 0});
    sim.tick(30);
    // Three kinds are collected in the order of the event list, so the comparison fixes their
    // order and that each comes exactly once.
    std::vector<SimEventKind> seen;
    for (const auto& ev : sim.world().resource<SimEvents>().events())
        if (ev.kind == SimEventKind::StaffPhase || ev.kind == SimEventKind::StaffArea ||
            ev.kind == SimEventKind::StaffThunderReleased)
            seen.push_back(ev.kind);
    EXPECT_EQ(seen, (std::vector<SimEventKind>{SimEventKind::StaffPhase, SimEventKind::StaffArea,
                                               SimEventKind::StaffThunderReleased}));
    EXPECT_EQ(sim.world().get<StaffState>(e)->ammo.at(9), 5u);  // 6 less the cost of 2, refilled once
    // StaffState stays after the strike and keeps the ammo; its action is what has to be gone.
    EXPECT_FALSE(sim.world().get<StaffState>(e)->action);
}

}  // namespace
}  // namespace gs_sim
