/*
 * Builds miniature staff asset trees on disk and checks what the staff loader and the thunder-area
 * reader make of them. A row leads to a blueprint, the blueprint to a weapon definition, that to
 * ability sets and abilities, and these to effects, areas and montages, whose sections and
 * notifies become times in seconds. StaffTree writes the shared part of that graph on
 * construction; a test adds its own staffs and then loads. One test starts from the demo staffs
 * instead and adds affix rows, to follow the path from an item to an extra explosion.
 */
#include "gs_sim/weapons/staffs_load.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "demo_data/weapons.hpp"
#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_load.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;

// Basic-attack abilities, the thunder damage effect and the montages are written under these two
// folders with fixed names, and the thunder ability's properties do not point to them. A changed
// folder or name here would leave the loader without them.
constexpr std::string_view kGa = "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility";
constexpr std::string_view kAm = "/Game/ZHQ/Character/Shared/Animation/1st/Staff";

// The two basic attacks, a thunder ability with its area and montages, a
// recharge ability, and a helper that adds staff blueprints.
struct StaffTree {
    // The scratch folder takes the running test's name, so a StaffTree can only be built inside a
    // test body: outside one, current_test_info() is null.
    ScratchRoot s{std::string("staffs_load_") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()};

    // substr(6) drops "/Game/", so a package must start with exactly that. exports is the whole
    // file content, a JSON array.
    void asset(std::string_view package, std::string_view exports) const {
        s.write(fmt::format("json/assets/Gloomspindle/Content/{}.json", package.substr(6)), exports);
    }
    // Writes the class export and its Default__ object. A class without super ends its parent
    // chain there. extra follows the default object inside the array and must start with a comma,
    // as the thunder ability's cost export does.
    void cls(std::string_view package, std::string_view props, std::string_view super = "",
             std::string_view extra = "") const {
        const std::string name(package.substr(package.rfind('/') + 1));
        const std::string super_part =
            super.empty() ? "" : fmt::format(R"(,"Super":{{"ObjectPath":"{}.X"}})", super);
        asset(package, fmt::format(R"([{{"Type":"BlueprintGeneratedClass","Name":"{}"{}}},
                {{"Name":"Default__{}","Properties":{}}}{}])",
                                   name, super_part, name, props, extra));
    }
    // Puts two modifiers in one execution: the damage rate, found by the captured attribute's
    // name, and the attack element, found by the tag of a transient aggregator. Other magnitudes
    // in such an effect would need their own identifiers to be told apart.
    void damage_effect(std::string_view package, double rate, int element = 0) const {
        cls(package, fmt::format(R"({{"Executions":[{{"CalculationModifiers":[
            {{"CapturedAttribute":{{"AttributeToCapture":{{"AttributeName":"MoveFactorRate"}}}},
              "ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}},
            {{"TransientAggregatorIdentifier":{{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"}},
              "ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}}]}}]}})",
                                 rate, element));
    }
    // sections and notifies are JSON list items without the enclosing brackets, so an empty string
    // gives an empty list. extra holds further exports, with a leading comma, that a notify can
    // refer to. The one animation segment is the same in every montage: "Cast_A", cut in at 0.25
    // s, which is where the expected first_anim and release_anim_start come from.
    void montage(std::string_view package, float length, std::string_view sections,
                 std::string_view notifies, std::string_view extra = "") const {
        asset(package, fmt::format(R"([{{"Type":"AnimMontage","Properties":{{"SequenceLength":{},
            "CompositeSections":[{}],"Notifies":[{}],
            "SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'Cast_A'"}},"StartPos":0,"AnimStartTime":0.25,"AnimEndTime":1,"AnimPlayRate":1}}]}}}}]}}}}{}])",
                                   length, sections, notifies, extra));
    }
    std::string ga(std::string_view name) const { return fmt::format("{}/{}", kGa, name); }
    std::string am(std::string_view name) const { return fmt::format("{}/{}", kAm, name); }

    StaffTree() {
        damage_effect("/Game/S/GE_Hit", 1.2);
        // Both basic attacks get the same data. The later attack notify stands first in the list
        // on purpose, so the loader must choose by time and not by position: 0.1 s with a duration
        // of 0.1 gives the window 0.1 to 0.2. The quick-side tag is not in the notify itself but
        // in the export T1 that its object name points to, and its span is 0.4 to 0.7.
        for (int n : {1, 2}) {
            cls(ga(fmt::format("GA_ZHQ_Staff_Combo{}", n)),
                R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/S/GE_Hit.GE"}]})");
            montage(am(fmt::format("AM_Staff_Combo{}_1st", n)), 1.0f, "",
                    R"({"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.3,"Duration":0.2},
                       {"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.1,"Duration":0.1},
                       {"NotifyName":"ZhqGameplayTag","LinkValue":0.4,"Duration":0.3,"Notify":{"ObjectName":"C'A:T1'"}})",
                    R"(,{"Name":"T1","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2"]}})");
        }
        // The thunder staff's definition grants the thunder and recharge abilities.
        cls("/Game/S/WAID_Staff_Thunder",
            R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/S/AbilitySet_Missing.X"},{"ObjectPath":"/Game/S/AbilitySet_Thunder.X"}]})");
        asset("/Game/S/AbilitySet_Thunder", R"([{"Properties":{"GrantedGameplayAbilities":[
            {"Ability":{"ObjectPath":"/Game/S/GA_Thunder.X"}},{"Ability":{"ObjectPath":"/Game/S/GA_Recharge.X"}}]}}])");
        // An empty class that serves only as a parent: the thunder ability is known by the family
        // it descends from. The area, recharge and beam abilities below get their parents in the
        // same way.
        cls("/Game/S/GA_ZHQ_Staff_Thunder", "{}");
        cls("/Game/S/GA_Thunder",
            R"({"SpawnThunderArea":{"ObjectPath":"/Game/S/B_Area.X"},"MaxDistance":2000})",
            "/Game/S/GA_ZHQ_Staff_Thunder",
            R"(,{"Type":"ZhqAbilityCost_WeaponAmmo","Properties":{"Quantity":{"Value":3}}})");
        cls("/Game/S/B_ZHQ_Static_OverlapCheck_ProjectileBase", "{}");
        // Its own effect is GE_Hit at 1.2, which is what the area reader returns, yet the loaded
        // staff shows 2.0 with element 3, the values of the thunder damage effect written next.
        cls("/Game/S/B_Area",
            R"({"CapsuleRadius":150,"CapsuleHalfHeight":200,"HeightOffset":20,"TriggerDeltaTime":0.5,
                "MaxExistTime":3,"Min Split Num":3,"Min DPHRate":0.5,"TriggerImmediately":true,
                "GameplayEffectClass":[{"ObjectPath":"/Game/S/GE_Hit.GE"}]})",
            "/Game/S/B_ZHQ_Static_OverlapCheck_ProjectileBase");
        damage_effect(ga("GE_ZHQ_Damage_Instant_Staff_Thunder"), 2.0, 3);
        // The move scale follows the same indirection as the quick-side tag: the notify gives the
        // time span and the export M1 holds the 0.4.
        const std::string move_notify =
            R"({"NotifyName":"AN_Zhq_Gameplay_AnimationMoveScale_C","LinkValue":0.1,"Duration":0.5,"Notify":{"ObjectName":"C'A:M1'"}})";
        const std::string move_export = R"(,{"Name":"M1","Properties":{"Scale":0.4}})";
        // Loop begins at 0.5 s in a montage of 2.0 s, so loop_start is 0.5 and loop_to_end is the
        // remaining 1.5.
        montage(am("AM_Staff_Skill_Thunder_Charge_1st"), 2.0f,
                R"({"SectionName":"Start","LinkValue":0},{"SectionName":"Loop","LinkValue":0.5})",
                move_notify, move_export);
        montage(am("AM_Staff_Skill_Thunder_Release_1st"), 1.0f, "",
                R"({"NotifyName":"CastCharge","LinkValue":0.3})");
        // With no notify to mark where the charge part starts, the montage's length of 0.6 s is
        // used. The release montage ends up at its full 1.0 s for the same reason.
        montage(am("AM_Staff_Skill_ThunderFail_1st"), 0.6f, "", "");
        cls("/Game/S/GA_ZHQ_AdditionalRecoverAmmo", "{}");
        cls("/Game/S/GA_Recharge", R"({"AddiRecoverRate":1.5})", "/Game/S/GA_ZHQ_AdditionalRecoverAmmo");
        montage(am("AM_Staff_Recharge_Thunder_1st"), 1.4f,
                R"({"SectionName":"Loop","LinkValue":0.2},{"SectionName":"End","LinkValue":1.0})", "");
        cls("/Game/S/WAID_Plain", "{}");
    }
    // A staff blueprint with the given defaults and parent.
    UeSourceEquipment staff(std::int32_t id, std::string_view name, std::string_view props,
                            std::string_view super = "") const {
        cls(fmt::format("/Game/S/{}", name), props, super);
        UeSourceEquipment row;
        row.equip_id = id;
        row.equip_subtype = EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_STAFF;
        row.ue_path = fmt::format("/Game/S/{0}.{0}_C", name);
        return row;
    }
};

// Left without its closing brace so that a test can append more defaults; the caller must add "}"
// itself. Its weapon definition grants no abilities, which makes a staff with neither thunder nor
// beam.
constexpr std::string_view kPlain =
    R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/S/WAID_Plain.X"},"MaxAmmo":10,"AmmoAutoRecover":1)";

TEST(StaffSpecsLoad, ThunderStaffClassedByItsId) {
    StaffTree t;
    // The odd numbers test the conversion: 9.9 is cut to 9, -2 becomes 0 rather than wrapping to a
    // huge unsigned value, and 2.7 is cut to 2. The blueprint has no parent, so only the id can
    // decide the element.
    const std::vector<UeSourceEquipment> rows{
        t.staff(220000001, "BP_Staff_T",
                R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/S/WAID_Staff_Thunder.X"},
                    "MaxAmmo":9.9,"AmmoAutoRecover":-2,"AmmoDisplayCnt":2.7})")};
    auto specs = staffs_load_specs(t.s.root(), StaffRows{rows});
    ASSERT_TRUE(specs) << specs.error().chain();
    ASSERT_EQ(specs->by_equip_id.size(), 1u);
    const StaffSpec& s = *specs->by_equip_id.at(220000001);
    EXPECT_EQ(s.gear_id, 220000001u);
    EXPECT_EQ(s.element, StaffElement::Thunder);
    EXPECT_EQ(s.max_ammo, 9u);
    EXPECT_EQ(s.ammo_auto_recover, 0u);
    EXPECT_EQ(s.ammo_display_count, 2);
    EXPECT_EQ(s.ammo_cost, 3u);  // the thunder ability's weapon-ammo cost
    // Basic attacks: the earliest attack notify, the quick-side window.
    EXPECT_EQ(s.combo_steps[0].first_window.window, (std::pair{0.1f, 0.2f}));
    EXPECT_DOUBLE_EQ(s.combo_steps[0].first_window.damage_rate, 1.2);
    ASSERT_TRUE(s.combo_steps[0].next_window);
    EXPECT_FLOAT_EQ(s.combo_steps[0].next_window->first, 0.4f);
    EXPECT_FLOAT_EQ(s.combo_steps[0].next_window->second, 0.7f);
    // Nothing marks an earlier point to chain from, so the value equals the montage's length of
    // 1.0 s.
    EXPECT_FLOAT_EQ(s.combo_steps[1].chain_time, 1.0f);
    EXPECT_EQ(s.combo_steps[1].first_anim, "Cast_A");
    ASSERT_TRUE(s.thunder);
    const StaffThunder& th = *s.thunder;
    EXPECT_DOUBLE_EQ(th.damage_rate, 2.0);
    EXPECT_EQ(th.element, 3);
    EXPECT_FLOAT_EQ(th.max_distance, 2000.0f);
    EXPECT_FLOAT_EQ(th.capsule_radius, 150.0f);
    EXPECT_FLOAT_EQ(th.height_offset, 20.0f);
    EXPECT_DOUBLE_EQ(th.min_split_num, 3.0);
    EXPECT_TRUE(th.trigger_immediately);
    EXPECT_FLOAT_EQ(th.loop_start, 0.5f);
    EXPECT_FLOAT_EQ(th.loop_to_end, 1.5f);
    EXPECT_FLOAT_EQ(th.move_scale, 0.4f);
    EXPECT_FLOAT_EQ(th.cast_charge_time, 0.3f);
    EXPECT_FLOAT_EQ(th.release_charge_start, 1.0f);  // no charge window: the length
    EXPECT_FLOAT_EQ(th.fail_charge_start, 0.6f);
    EXPECT_FLOAT_EQ(th.release_anim_start, 0.25f);
    ASSERT_TRUE(s.recharge);  // the thunder staff's recharge montage is its own
    EXPECT_DOUBLE_EQ(s.recharge->recover_rate, 1.5);
    // Here the start of the End section, 1.0 s, and the montage's length, 1.4 s, stay apart: the
    // recharge has an end part of 0.4 s.
    EXPECT_FLOAT_EQ(s.recharge->end_start, 1.0f);
    EXPECT_FLOAT_EQ(s.recharge->montage_length, 1.4f);
    EXPECT_FALSE(s.laser);
    EXPECT_FALSE(s.extra_explode);
}

TEST(StaffSpecsLoad, ElementRulesAndDisplayCount) {
    struct Case {
        std::int32_t id;
        std::string super;  // a parent class named like a staff family, or none
        std::string extra;  // more defaults
        StaffElement element;
        std::uint8_t display;
    };
    // A parent named after a staff family outranks the id: the first id alone would mean thunder,
    // as in the test above, yet the result is fire. Without such a parent the last digit decides,
    // but its meaning depends on the id's range: 2 is ice in 181000002 and fire in 220000002.
    // Display counts are held within 1 to 5, and a missing one counts as 1.
    const std::vector<Case> cases{
        {220000001, "/Game/S/WID_Staff_Fire", R"(,"AmmoDisplayCnt":0)", StaffElement::Fire, 1},
        {7, "/Game/S/WID_Staff_Ice", R"(,"AmmoDisplayCnt":9)", StaffElement::Ice, 5},  // any case
        {181000002, "", "", StaffElement::Ice, 1},
        {181000003, "", "", StaffElement::Thunder, 1},
        {220000002, "", "", StaffElement::Fire, 1},
        {220000011, "", "", StaffElement::Thunder, 1},  // the last digit only
    };
    for (const Case& c : cases) {
        // A fresh tree for each case, because every case writes its blueprint under the same name,
        // BP_Staff.
        StaffTree t;
        if (!c.super.empty()) t.cls(c.super, "{}");
        const std::vector<UeSourceEquipment> rows{
            t.staff(c.id, "BP_Staff", std::string(kPlain) + c.extra + ",\"AmmoCost\":4}", c.super)};
        auto specs = staffs_load_specs(t.s.root(), StaffRows{rows});
        ASSERT_TRUE(specs) << specs.error().chain();
        const StaffSpec& s = *specs->by_equip_id.at(static_cast<std::uint32_t>(c.id));
        EXPECT_EQ(s.element, c.element) << c.id;
        EXPECT_EQ(s.ammo_display_count, c.display) << c.id;
        EXPECT_EQ(s.ammo_cost, 4u);  // neither beam nor thunder: the staff's own "AmmoCost"
    }
}

TEST(StaffSpecsLoad, AllOrNothingAndNothingFound) {
    StaffTree t;
    // A beam ability whose montage lacks "ChargeCancel" fails the whole load.
    t.cls("/Game/S/WAID_Fire", R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/S/AbilitySet_Fire.X"}]})");
    t.asset("/Game/S/AbilitySet_Fire", R"([{"Properties":{"GrantedGameplayAbilities":[
        {"Ability":{"ObjectPath":"/Game/S/GA_Laser.X"}}]}}])");
    t.cls("/Game/S/GA_ZHQ_Staff_Laser", "{}");
    t.cls("/Game/S/GA_Laser",
          R"({"GE_FireAoeDMG":{"ObjectPath":"/Game/S/GE_Hit.GE"},"GE_FireAoeDMG_Extra":{"ObjectPath":"/Game/S/GE_Hit.GE"},
              "DamageRateCurve":{"ObjectPath":"/Game/S/C_Rate.C"}})",
          "/Game/S/GA_ZHQ_Staff_Laser");
    // The second key has no value, yet the error expected below is about the montage and not the
    // curve.
    t.asset("/Game/S/C_Rate", R"([{"Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":5}]}}}])");
    t.montage(t.am("AM_Staff_Skill_Laser_1st"), 2.0f, "", "");
    // Staff 5 would load by itself. It is in the list to show that a staff whose ability data is
    // broken takes the good ones down with it, instead of being skipped.
    const std::vector<UeSourceEquipment> rows{
        t.staff(5, "BP_Good", std::string(kPlain) + "}"),
        t.staff(6, "BP_Fire",
                R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/S/WAID_Fire.X"},"MaxAmmo":10,"AmmoAutoRecover":1})")};
    auto failed = staffs_load_specs(t.s.root(), StaffRows{rows});
    ASSERT_FALSE(failed);
    // The chain puts the staff's equipment id before the name of the missing item, so a failure
    // can be traced to its row.
    EXPECT_EQ(failed.error().chain(), "staff 6: ChargeCancel");

    // Only rows whose blueprints are missing: nothing decoded.
    UeSourceEquipment gone = rows[0];
    gone.ue_path = "/Game/S/BP_Gone.BP_Gone_C";
    const std::vector<UeSourceEquipment> missing{gone};
    auto none = staffs_load_specs(t.s.root(), StaffRows{missing});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              fmt::format("no staff weapon definitions decoded under {}",
                          (t.s.root().root / "json").string()));
}

// The fire staff's beam ends in an extra explosion only when a legendary affix
// of the staff's own item grants it through its ability set: the blast takes
// the beam's radius and burns in two stacks of the hero curve's burning damage
// and interval. The demo staffs with affix rows of the test's own.
TEST(StaffSpecsLoad, ALegendaryAffixGrantsTheBeamsExtraExplosion) {
    constexpr std::int32_t kFire = 1810101, kAlias = 77, kSet = 900;
    ScratchRoot s{"staffs_load_extra_explode"};
    s.write(std::string(kConfigCacheFile), "{}");
    ASSERT_TRUE(gs_demo::write_demo_staffs_and_crossbow(s.path));
    const std::string laser = "json/assets/Gloomspindle/Content/Demo/Staff/GA_Demo_Laser.json";
    // The temporary stream lives until the end of this declaration, long enough for the string to
    // be filled from its buffer. Splitting the expression would leave the iterator with a dangling
    // buffer.
    std::string text{std::istreambuf_iterator<char>(std::ifstream(s.path / laser).rdbuf()), {}};
    // Checked first because replace() throws when given npos. The 11 in the next step is the
    // length of the text "MaxTime":5 with its quotes, so the new property is added right behind it
    // and the JSON stays valid.
    ASSERT_NE(text.find("\"MaxTime\":5"), std::string::npos);
    text.replace(text.find("\"MaxTime\":5"), 11, "\"MaxTime\":5,\"ExtraExplodeRadius\":300");
    s.write(laser, text);
    // The burn's numbers come from here: damage 6 becomes the magnitude and interval 0.5 the
    // seconds. The radius of 300 comes from the property added to the beam ability.
    s.write("json/assets/Gloomspindle/Content/ZHQ/Ability/Data/Attributes/HeroAttributeCurve.json",
            R"([{"Rows":{"Common.BuffArg.BurningDamage":{"Keys":[{"Time":0,"Value":6}]},
                "Common.BuffArg.BurningIntervalBase":{"Keys":[{"Time":0,"Value":0.5}]}}}])");
    s.write("json/assets/Gloomspindle/Content/Demo/Staff/AbilitySet_Explode.json",
            R"([{"Properties":{"GrantedGameTags":[{"GamePlayTags":["ZHQ.Ability.StaffFireExtraExplode"]}]}}])");
    s.write("json/assets/Gloomspindle/Content/Demo/Staff/AbilitySet_Other.json",
            R"([{"Properties":{"GrantedGameTags":[{"GamePlayTags":["ZHQ.Ability.Other"]}]}}])");

    UeSourceEquipment fire;
    fire.equip_id = kFire;
    fire.equip_subtype = EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_STAFF;
    fire.ue_path = "/Game/Demo/Staff/BP_Staff_Fire.BP_Staff_Fire_C";
    const std::vector<UeSourceEquipment> rows{fire};
    // The affix is found through a chain of ids: the template's item id must be the staff's, its
    // rule's alias kAlias leads to the legendary rule, that rule's kSet to the ability set, and
    // the set's path to the asset with the granted tags.
    auto affix_of = [](std::int32_t item) {
        ExcelAffixTemplate t;
        t.item_id = item;
        t.data = DBattleAffixOffset{};
        t.data->legendary_rule.push_back(DBattleAffixLegendaryRule{});
        t.data->legendary_rule.back().affix_alias_id = kAlias;
        return t;
    };
    ExcelAffixLegendaryRule rule;
    rule.affix_alias_id = kAlias;
    rule.offset = DBattleAffixLegendaryOffset{};
    rule.offset->ability_set_id = kSet;
    auto set_of = [](std::string_view name) {
        UESourceAbilitySet set;
        set.ue_source_id = kSet;
        set.ue_path = fmt::format("/Game/Demo/Staff/{0}.{0}", name);
        return set;
    };
    struct Case {
        const char* what;
        std::int32_t affix_item;      // the item whose affix row names the rule
        std::string_view ability_set; // what the rule's ability set grants
        bool explodes;
    };
    // The second and third cases each break one link of that chain, the item and the granted tag,
    // and keep the rest intact.
    const Case cases[] = {
        {"the staff's own affix grants it", kFire, "AbilitySet_Explode", true},
        {"another item's affix", kFire + 1, "AbilitySet_Explode", false},
        {"a set that grants something else", kFire, "AbilitySet_Other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ExcelAffixTemplate> templates{affix_of(c.affix_item)};
        const std::vector<ExcelAffixLegendaryRule> rules{rule};
        const std::vector<UESourceAbilitySet> sets{set_of(c.ability_set)};
        auto specs = staffs_load_specs(s.root(), StaffRows{rows, templates, rules, sets});
        ASSERT_TRUE(specs) << specs.error().chain();
        const StaffSpec& staff = *specs->by_equip_id.at(kFire);
        // The beam itself must load in every case; only the explosion depends on the affix.
        ASSERT_TRUE(staff.laser);
        ASSERT_EQ(staff.extra_explode.has_value(), c.explodes);
        if (!c.explodes) continue;
        EXPECT_EQ(staff.extra_explode->burn.magnitude, 6.0);
        EXPECT_EQ(staff.extra_explode->burn.secs, 0.5f);
        EXPECT_EQ(staff.extra_explode->burn.stacks, 2u);
        EXPECT_EQ(staff.extra_explode->radius, 300.0f);
    }
}

TEST(ThunderAreaBlueprint, ValuesAndDefaults) {
    StaffTree t;
    auto bp = staffs_read_thunder_area_bp(t.s.root(), "/Game/S/B_Area");
    ASSERT_TRUE(bp);
    EXPECT_DOUBLE_EQ(bp->damage_rate, 1.2);
    EXPECT_FLOAT_EQ(bp->height_offset, 20.0f);
    EXPECT_DOUBLE_EQ(bp->min_dph_rate, 0.5);
    EXPECT_TRUE(bp->trigger_immediately);
    // Gives only the required numbers and an effect, so what is read beyond them are the defaults.
    // An infinite min_split_num together with a rate of 1.0 means that damage is not divided,
    // however many targets are struck.
    t.cls("/Game/S/B_Bare",
          R"({"CapsuleRadius":10,"CapsuleHalfHeight":20,"TriggerDeltaTime":1,"MaxExistTime":2,
              "GameplayEffectClass":[{"ObjectPath":"/Game/S/GE_Hit.GE"}]})",
          "/Game/S/B_ZHQ_Static_OverlapCheck_ProjectileBase");
    auto bare = staffs_read_thunder_area_bp(t.s.root(), "/Game/S/B_Bare");
    ASSERT_TRUE(bare);
    EXPECT_FLOAT_EQ(bare->height_offset, 0.0f);
    EXPECT_DOUBLE_EQ(bare->min_dph_rate, 1.0);
    EXPECT_TRUE(std::isinf(bare->min_split_num));
    EXPECT_FALSE(bare->trigger_immediately);
    // Not an overlap-check projectile, or a required number missing: none.
    EXPECT_FALSE(staffs_read_thunder_area_bp(t.s.root(), "/Game/S/GE_Hit"));
    // Has the right parent and a readable effect, so the missing numbers are the one reason left
    // for the read to fail.
    t.cls("/Game/S/B_NoRadius", R"({"GameplayEffectClass":[{"ObjectPath":"/Game/S/GE_Hit.GE"}]})",
          "/Game/S/B_ZHQ_Static_OverlapCheck_ProjectileBase");
    EXPECT_FALSE(staffs_read_thunder_area_bp(t.s.root(), "/Game/S/B_NoRadius"));
    // The base class is found whatever the letter case of its name (all of
    // it, Z included), and a class named by only the start of it is not it.
    constexpr std::string_view kArea =
        R"({"CapsuleRadius":10,"CapsuleHalfHeight":20,"TriggerDeltaTime":1,"MaxExistTime":2,
            "GameplayEffectClass":[{"ObjectPath":"/Game/S/GE_Hit.GE"}]})";
    t.cls("/Game/S/b_zhq_static_overlapcheck_projectilebase", "{}");
    t.cls("/Game/S/B_Lower", kArea, "/Game/S/b_zhq_static_overlapcheck_projectilebase");
    EXPECT_TRUE(staffs_read_thunder_area_bp(t.s.root(), "/Game/S/B_Lower"));
    // This name is a true prefix of the base class's name, so a comparison that stopped at the
    // shorter length would wrongly accept it. B_Short has the same properties as B_Lower, which
    // leaves the parent as the only difference.
    t.cls("/Game/S/B_ZHQ_Static_Overlap", "{}");
    t.cls("/Game/S/B_Short", kArea, "/Game/S/B_ZHQ_Static_Overlap");
    EXPECT_FALSE(staffs_read_thunder_area_bp(t.s.root(), "/Game/S/B_Short"));
}

}  // namespace
}  // namespace gs_sim
