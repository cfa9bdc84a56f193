// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"

namespace fs = std::filesystem;

namespace {

// A sword kind with two combo steps, a guard and a charged attack with an
// area strike, plus the battle values and the weapon-set switch times: what
// the weapon table build reads, under the names it looks for.
struct DemoFile {
    const char* path;
    const char* text;
};
constexpr DemoFile kWeaponFiles[] = {
    {"recovered/weapon_imports.tsv",
     "Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WID_Sword_Base.uasset\t/Game/Demo/Sword/WAID_Sword_Base\n"
     "Gloomspindle/Content/Demo/Sword/WAID_Sword_Base.uasset\t/Game/Demo/Sword/AbilitySet_Sword\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack01\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo2.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack02\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Charge\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/B_Sword_DamageArea\n"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/AbilitySet_Sword.json",
     R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo_QuickSide1.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo2.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeRight"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Guard.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Charge.C"}}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__First","Properties":{}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.json",
     R"([{"Type":"BlueprintGeneratedClass","Super":{"ObjectPath":"/Game/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.C"}},
{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo2.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_Hit.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"ChargeRollback":0.2,"Executions":[{"CalculationModifiers":[
{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}}]}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Attack01.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":0.9,"Notifies":[
{"NotifyName":"ZhqAttack","LinkValue":0.2,"Duration":0.15},
{"NotifyName":"ZhqGameplayTag","LinkValue":0.35,"Duration":0.3,"Notify":{"ObjectName":"C'A:Q'"}}]}},
{"Name":"Q","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2","ZHQ.AbilityType.Active.Single.QuickSide1"]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Attack02.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":0.8,"Notifies":[{"NotifyName":"ZhqAttack","LinkValue":0.25,"Duration":0.15}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Guard.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MinShieldTime":0.3,"PerfectGuardAutoEndShineTime":0.5,
"GuardAngleHandGE":{"ObjectPath":"/Game/Demo/Sword/GE_GuardAngle.GE"},"DelayShieldGE":{"ObjectPath":"/Game/Demo/Sword/GE_GuardDelay.GE"}}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_GuardAngle.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"Modifiers":[
{"Attribute":{"AttributeName":"LeftShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":60}}},
{"Attribute":{"AttributeName":"RightShieldAngle"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":60}}}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GE_GuardDelay.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":0.1}}}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}],"MinChargeTime":0.5,"MaxChargeTime":2.0}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/Animation/1st/AM_Sword_Charge.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":1.4,
"CompositeSections":[{"SectionName":"Start","LinkValue":0},{"SectionName":"Loop","LinkValue":0.3},{"SectionName":"ChargeRelease","LinkValue":0.7}],
"Notifies":[{"NotifyName":"ZhqAttack","LinkValue":0.8,"Duration":0.2},{"NotifyName":"AOE","LinkValue":0.85}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/B_Sword_DamageArea.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__B","Properties":{"GE_Damage_Aoe":{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"},"CapsuleRadius":200,"HeightDeltaCheck":120}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json",
     R"([{"Properties":{"HurtInterruptBound":0.3}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GA_ZHQ_SwitchWeaponSlot_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"SwitchWeaponDuration":0.5}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GE_ZHQ_SwitchWeapon_Cooldown.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}}}])"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    if (auto written = whorl::write_file_atomic(cache, tables); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return 1;
    }
    for (const auto& file : kWeaponFiles) {
        if (auto written = whorl::write_file_atomic(root / file.path, std::string(file.text));
            !written) {
            std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
            return 1;
        }
    }
    return 0;
}
