/*
 * Writes a demo sword kind, its frost variant and a frost crossbow as JSON asset exports, and
 * enters the weapons in the imports file and the configuration cache. The public functions share
 * those two files, so their order matters: write_demo_sword_files gives the imports file its first
 * lines, write_demo_weapon_items appends to it and adds sword and crossbow rows to the cache, and
 * write_demo_table_weapon_items comes last, because it copies rows that must already exist, those
 * of staffs.cpp among them. The frost sword borrows the plain sword's guard, hit effect and damage
 * area by object path, and the frost crossbow uses abilities and bolts written by staffs.cpp.
 * Cache changes are made in memory and saved once at the end of each function.
 */
#include "demo_data/weapons.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/files.hpp"
#include "whorl/json_writer.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {


// This folder and the next are spelled the same in staffs.cpp and must stay so: the ability set
// below grants abilities whose files are written there.
constexpr std::string_view kBowDef =
    "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/";
constexpr std::string_view kDemoBow = "json/assets/Gloomspindle/Content/Demo/Bow/";
constexpr std::int32_t kSwordSubtype = 62, kCrossbowSubtype = 81;

// Creates the parent folders first, so the file tables below can name new subfolders such as
// Animation/1st freely.
bool write(const fs::path& path, std::string_view text) {
    std::error_code ec;
    // The error code overload does not throw on a file system error, and `ec` is not looked at: if
    // the folder could not be made, the write below fails and gives the false result.
    fs::create_directories(path.parent_path(), ec);
    return whorl::write_file_atomic(path, text).has_value();
}

// The plain form of a class export: no Super and no further exports. Entries that need either,
// such as the first combo step or the thunder chain, spell out their JSON themselves.
std::string demo_class(std::string_view props) {
    // Doubled braces stand for single ones in the format string. `props` is an argument and is not
    // scanned for placeholders, so it is passed with ordinary single braces.
    return fmt::format(R"([{{"Type":"BlueprintGeneratedClass"}},{{"Name":"Default__C","Properties":{}}}])",
                       props);
}

// The crossbow's three abilities, as the base crossbow's ability set grants them.
constexpr std::string_view kBowSet =
    R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeftByPress"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowShot.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireReload"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowReload.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireRight"],"Ability":{"ObjectPath":"/Game/Demo/Bow/GA_Demo_BowAim.C"}}]}}])";

// The frost sword: a variant of the demo sword kind with an ability set of
// its own. Its imports name montages, the thunder chain actor and the
// kind's damage area; the guard and the hit effect are the kind's.
constexpr std::string_view kFrost = "json/assets/Gloomspindle/Content/Demo/SwordFrost/";

// Gives a damage effect with two modifiers, the rate and the attack element. The frost sword's
// shard and ice effects pass element 2 and its thunder effect 3, the number staffs.cpp also gives
// its thunder effect.
std::string frost_damage(double rate, int element) {
    // The inner format call has already reduced the doubled braces when demo_class receives the
    // text, and demo_class pastes it unchanged.
    return demo_class(fmt::format(
        R"({{"Executions":[{{"CalculationModifiers":[)"
        R"({{"CapturedAttribute":{{"AttributeToCapture":{{"AttributeName":"MoveFactorRate"}}}},"ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}},)"
        R"({{"TransientAggregatorIdentifier":{{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"}},"ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}}]}}]}})",
        rate, element));
}

// A montage of one segment: its length, sections and notifies (JSON list
// items), and extra exports (the tag objects its notifies name).
std::string frost_montage(float length, std::string_view sections, std::string_view notifies,
                          std::string_view extra = "") {
    // The length is used twice, as SequenceLength and as the segment's end, so the segment always
    // spans the whole montage. It stays a float because fmt then prints the shortest form, 0.9;
    // widened to double it would print a long tail of digits. `extra` follows the montage object
    // and so begins with a comma.
    return fmt::format(
        R"([{{"Type":"AnimMontage","Properties":{{"SequenceLength":{},"CompositeSections":[{}],"Notifies":[{}],)"
        R"("SlotAnimTracks":[{{"AnimTrack":{{"AnimSegments":[{{"AnimReference":{{"ObjectName":"AnimSequence'Frost_Swing'"}},"StartPos":0,"AnimStartTime":0,"AnimEndTime":{},"AnimPlayRate":1}}]}}}}]}}}}{}])",
        length, sections, notifies, length, extra);
}

// A quick-side tag window: from `at` for `length` seconds the step may chain
// into the step of level `next`; the weapon's chain tag rides along.
std::pair<std::string, std::string> quickside_window(float at, float length, int next) {
    // The first string goes into the notify list and the second into `extra` of the same montage,
    // where the notify finds it by the name Q. That name is fixed, so two windows in one montage
    // would clash.
    return {fmt::format(R"({{"NotifyName":"ZhqGameplayTag","LinkValue":{},"Duration":{},"Notify":{{"ObjectName":"C'A:Q'"}}}})",
                        at, length),
            fmt::format(R"(,{{"Name":"Q","Properties":{{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide{}","ZHQ.AbilityType.Active.Single.QuickSide1"]}}}})",
                        next)};
}

// Adds only what differs from the plain sword. The set grants that sword's guard, the steps use
// its GE_Hit, and the first step's Super is its first-combo base, so write_demo_sword_files has to
// supply those files for the frost sword to be complete.
bool write_frost_sword(const fs::path& root) {
    const std::string f(kFrost);
    // Goes into the first attack, 0.9 long: the hit window is 0.2 to 0.35, and the chain into step
    // 2 is open from 0.35 to 0.65.
    const auto [q2, q2_tag] = quickside_window(0.35f, 0.3f, 2);
    // Goes into the second attack, 0.8 long: the chain into step 3 is open from 0.3 to 0.6, so it
    // starts shortly before the hit window ends at 0.35. The third attack has no window, which
    // ends the combo.
    const auto [q3, q3_tag] = quickside_window(0.3f, 0.3f, 3);
    // The enchanting runs through a chain of paths: the charge ability names
    // GE_SwordFrost_Enchant, which lasts 8 and grants GA_SwordFrost_Enchanted, which in turn names
    // a slow of 1.5 and an ice effect with rate 0.5. In the charge montage the attack (0.8), AOE
    // (0.85) and CastCharge (0.9) notifies all lie behind the start of ChargeRelease at 0.7; moved
    // before it, they would fall into the loop section.
    const std::pair<std::string, std::string> files[] = {
        {f + "AbilitySet_SwordFrost.json",
         R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide1.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide2.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide3.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeRight"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Guard.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeLeft"],"Ability":{"ObjectPath":"/Game/Demo/SwordFrost/GA_SwordFrost_Charge.C"}}]}}])"},
        // Three steps: the first (a first step, with a thunder chain) opens
        // level 2, the second opens level 3.
        {f + "GA_SwordFrost_Combo_QuickSide1.json",
         R"([{"Type":"BlueprintGeneratedClass","Super":{"ObjectPath":"/Game/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.C"}},
{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}],"JudgeRadius":300}}])"},
        {f + "GA_SwordFrost_Combo_QuickSide2.json",
         demo_class(R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]})")},
        {f + "GA_SwordFrost_Combo_QuickSide3.json",
         demo_class(R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]})")},
        {f + "Animation/1st/AM_SwordFrost_Attack01.json",
         frost_montage(0.9f, "",
                       R"({"NotifyName":"ZhqAttack","LinkValue":0.2,"Duration":0.15},{"NotifyName":"Thunder","LinkValue":0.25},)" + q2,
                       q2_tag)},
        {f + "Animation/1st/AM_SwordFrost_Attack02.json",
         frost_montage(0.8f, "", R"({"NotifyName":"ZhqAttack","LinkValue":0.2,"Duration":0.15},)" + q3, q3_tag)},
        {f + "Animation/1st/AM_SwordFrost_Attack03.json",
         frost_montage(0.9f, "", R"({"NotifyName":"ZhqAttack","LinkValue":0.25,"Duration":0.2})")},
        // The thunder chain: a homing bolt that jumps to three more foes.
        {f + "B_ZHQ_ThunderChain_Frost.json",
         R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__B","Properties":{"Level1GEList":[{"ObjectPath":"/Game/Demo/SwordFrost/GE_SwordFrost_Thunder.GE"}],"QueryRadius":400,"MaxHitNum":3}},
{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":2500}}])"},
        {f + "GE_SwordFrost_Thunder.json", frost_damage(0.6, 3)},
        // The enchanting charge: it costs relic energy, casts a frost shard
        // and enchants the blade; its release also strikes the kind's area.
        {f + "GA_ZHQ_MeleeWeapon_Charge_Enchant_Base.json", demo_class("{}")},
        {f + "GA_SwordFrost_Charge.json",
         fmt::format(
             R"([{{"Type":"BlueprintGeneratedClass","Super":{{"ObjectPath":"/Game/Demo/SwordFrost/GA_ZHQ_MeleeWeapon_Charge_Enchant_Base.C"}}}},)"
             R"({{"Name":"Default__GA","Properties":{{"MeleeWeaponHitGE":[{{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}}],"MinChargeTime":0.5,"MaxChargeTime":2.0,)"
             R"("SpawnActor":{{"ObjectPath":"/Game/Demo/SwordFrost/B_SwordFrost_Shard.C"}},"EnchantGEWeaponPair1":{{"ObjectPath":"/Game/Demo/SwordFrost/GE_SwordFrost_Enchant.GE"}}}}}},)"
             R"({{"Type":"ZhqAbilityCost_WeaponAmmo","Properties":{{"Quantity":{{"Value":{}}}}}}}])",
             kDemoFrostEnchantCost)},
        {f + "Animation/1st/AM_SwordFrost_Charge.json",
         frost_montage(1.4f,
                       R"({"SectionName":"Start","LinkValue":0},{"SectionName":"Loop","LinkValue":0.3},{"SectionName":"ChargeRelease","LinkValue":0.7})",
                       R"({"NotifyName":"ZhqAttack","LinkValue":0.8,"Duration":0.2},{"NotifyName":"AOE","LinkValue":0.85},{"NotifyName":"CastCharge","LinkValue":0.9})")},
        {f + "B_SwordFrost_Shard.json",
         R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__B","Properties":{"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/SwordFrost/GE_SwordFrost_Shard.GE"}],"MaxExistTime":2}},
{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":1800,"ProjectileGravityScale":0}},
{"Type":"BoxComponent","Properties":{"BoxExtent":{"X":12,"Y":12,"Z":12}}}])"},
        {f + "GE_SwordFrost_Shard.json", frost_damage(0.8, 2)},
        {f + "GE_SwordFrost_Enchant.json",
         demo_class(R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":8}},"GrantedAbilities":[{"Ability":{"ObjectPath":"/Game/Demo/SwordFrost/GA_SwordFrost_Enchanted.C"}}]})")},
        {f + "GA_SwordFrost_Enchanted.json",
         demo_class(R"({"SpeedGE":{"ObjectPath":"/Game/Demo/SwordFrost/GE_SwordFrost_Slow.GE"},"Add ice damage GE":{"ObjectPath":"/Game/Demo/SwordFrost/GE_SwordFrost_Ice.GE"}})")},
        {f + "GE_SwordFrost_Slow.json",
         demo_class(R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.5}},"Modifiers":[{"Attribute":{"AttributeName":"MoveSpeedRate"},"ModifierOp":"EGameplayModOp::4","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.3}}}]})")},
        {f + "GE_SwordFrost_Ice.json", frost_damage(0.5, 2)},
    };
    // Stops at the first failed file; the caller then returns before it adds the frost lines to
    // the imports file.
    for (const auto& [path, text] : files)
        if (!write(root / path, text)) return false;
    return true;
}

// Each line is an asset file, a tab and one package it imports, so an asset with two imports has
// two lines: the first step names its montage and the thunder chain, the charge its montage and
// the plain sword's damage area. Each line ends with a newline, so more can be appended after the
// block.
constexpr std::string_view kFrostImports =
    "Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WID_Sword_Frost.uasset\t/Game/Demo/SwordFrost/WAID_Sword_Frost\n"
    "Gloomspindle/Content/Demo/SwordFrost/WAID_Sword_Frost.uasset\t/Game/Demo/SwordFrost/AbilitySet_SwordFrost\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide1.uasset\t/Game/Demo/SwordFrost/Animation/1st/AM_SwordFrost_Attack01\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide1.uasset\t/Game/Demo/SwordFrost/B_ZHQ_ThunderChain_Frost\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide2.uasset\t/Game/Demo/SwordFrost/Animation/1st/AM_SwordFrost_Attack02\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Combo_QuickSide3.uasset\t/Game/Demo/SwordFrost/Animation/1st/AM_SwordFrost_Attack03\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Charge.uasset\t/Game/Demo/SwordFrost/Animation/1st/AM_SwordFrost_Charge\n"
    "Gloomspindle/Content/Demo/SwordFrost/GA_SwordFrost_Charge.uasset\t/Game/Demo/Sword/B_Sword_DamageArea\n";

}  // namespace

// Needs both the imports file and a cache that parses, and returns false without either. The
// imports file is saved before the cache is read, so a bad cache leaves the new import lines in
// place.
bool write_demo_weapon_items(const fs::path& root) {
    // The frost crossbow takes its EquipDefId from the same constant as its cache rows below,
    // which keeps the asset and the tables on one id. Its Ammo_Bolt is the file the base crossbow
    // uses, so both fire the same bolts.
    const std::pair<std::string, std::string> files[] = {
        {std::string(kDemoBow) + "AbilitySet_Bow.json", std::string(kBowSet)},
        {std::string(kBowDef) + "WID_HeavyCrossbow_Frost.json",
         demo_class(fmt::format(
             R"({{"EquipDefId":{},"MaxAmmo":{},"AmmoDefinition":{{"ObjectPath":"/Game/Demo/Bow/Ammo_Bolt.C"}},)"
             R"("SingleAnimWeaponDefinition":{{"ObjectPath":"/Game/Demo/Bow/WAID_HeavyCrossbow_Frost.C"}}}})",
             kDemoFrostCrossbow, kDemoFrostMagazine))},
    };
    for (const auto& [path, text] : files)
        if (!write(root / path, text)) return false;
    if (!write_frost_sword(root)) return false;

    // The base crossbow's ability finds its set by its imports; the frost
    // crossbow's animation definition shares that set.
    const fs::path tsv = root / "recovered/weapon_imports.tsv";
    // Read whole and written back with the additions at its end. Unlike the writer in staffs.cpp,
    // this one does not start a new file when there is none, so write_demo_sword_files must have
    // run.
    auto text = read_file_bytes(tsv);
    if (!text) return false;
    *text +=
        "Gloomspindle/Content/Demo/Bow/WAID_HeavyCrossbow_Base.uasset\t/Game/Demo/Bow/AbilitySet_Bow\n"
        "Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Frost.uasset\t/Game/Demo/Bow/WAID_HeavyCrossbow_Frost\n"
        "Gloomspindle/Content/Demo/Bow/WAID_HeavyCrossbow_Frost.uasset\t/Game/Demo/Bow/AbilitySet_Bow\n";
    *text += kFrostImports;
    if (!whorl::write_file_atomic(tsv, *text)) return false;

    const fs::path cache = root / kConfigCacheFile;
    auto bytes = read_file_bytes(cache);
    if (!bytes) return false;
    // The cache is parsed into typed tables here, where staffs.cpp edits it as plain JSON. Both
    // write the same file, so the names and keys used there have to be ones this parser accepts.
    auto tables = parse_config_tables(*bytes);
    if (!tables) return false;
    // Each with the hand it is held in, which gives the wear rule its slots.
    auto add = [&](std::int32_t id, std::int32_t subtype, EnWeaponEquipType::Kind hand, std::string path) {
        // Appends one equipment row and one item row per call and does not look for an existing
        // id, so each id should be added once per cache.
        UeSourceEquipment& equipment = tables->ue_source_equipment.emplace_back();
        equipment.equip_id = id;
        equipment.equip_subtype = EnGearEquipSubType::from_number(subtype);
        equipment.equipment_type = EnGearEquipmentType::from_number(1);
        equipment.ue_path = std::move(path);
        // The hand sits in a weapon config entry, not in the equipment row itself, so a row
        // without this entry would have no hand to give.
        EquipmentWeaponConfig& held = equipment.weapon_configs.emplace_back();
        held.is_weapon = true;
        held.weapon_equip_type = EnWeaponEquipType(hand);
        UESourceItemType& type = tables->uesource_item_type.emplace_back();
        type.type_id = id;
        // This link leads from an item to its equipment. Both rows carry the same id, but readers
        // such as the copy function below follow the link rather than compare ids.
        type.ue_source_equipment_equip_id = id;
    };
    using Hand = EnWeaponEquipType;
    add(kDemoSwordItem, kSwordSubtype, Hand::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT,
        "/Game/ZHQ/Equipment/Weapon/Sword/GameAbility/WID_Sword_Base.WID_Sword_Base_C");
    // The package part of the path matches the left side of the first line in kFrostImports; from
    // there the imports lead to the animation definition and on to the frost ability set.
    add(kDemoFrostSword, kSwordSubtype, Hand::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT,
        "/Game/ZHQ/Equipment/Weapon/Sword/WID_Sword_Frost.WID_Sword_Frost_C");
    // Points at the WID file written at the top of this function. That file names its animation
    // definition itself, and the imports lines connect it to the shared bow set.
    add(kDemoFrostCrossbow, kCrossbowSubtype, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND,
        "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Frost.WID_HeavyCrossbow_Frost_C");
    // A gear item is named by its rarity word and kind: the frost variants'
    // rarity tells them from the plain sword and crossbow.
    for (UESourceItemType& row : tables->uesource_item_type)
        if (row.type_id == kDemoFrostSword || row.type_id == kDemoFrostCrossbow)
            row.rarity = EnItemRarity(EnItemRarity::EN_ITEM_RARITY_UNCOMMON);
    // The whole set of tables is written out again, not just the new rows. take() is called on an
    // rvalue and hands over the text, so the writer is finished after that.
    whorl::json::Writer w;
    config::write<ConfigTables>(w, *tables);
    return whorl::write_file_atomic(cache, std::move(w).take()).has_value();
}

namespace {

// A sword kind with two combo steps, a guard and a charged attack with an
// area strike, plus the battle values and the weapon-set switch times: what
// the weapon table build reads, under the names it looks for.
constexpr DemoFile kWeaponFiles[] = {
    {"recovered/weapon_imports.tsv",
     "Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WID_Sword_Base.uasset\t/Game/Demo/Sword/WAID_Sword_Base\n"
     "Gloomspindle/Content/Demo/Sword/WAID_Sword_Base.uasset\t/Game/Demo/Sword/AbilitySet_Sword\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack01\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide2.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Attack02\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/Animation/1st/AM_Sword_Charge\n"
     "Gloomspindle/Content/Demo/Sword/GA_Sword_Charge.uasset\t/Game/Demo/Sword/B_Sword_DamageArea\n"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/AbilitySet_Sword.json",
     R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo_QuickSide1.C"}},
{"InputTagContainer":["InputTag.Weapon.Fire.FireLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Combo_QuickSide2.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeRight"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Guard.C"}},
{"InputTagContainer":["InputTag.Weapon.Charge.ChargeLeft"],"Ability":{"ObjectPath":"/Game/Demo/Sword/GA_Sword_Charge.C"}}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__First","Properties":{}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide1.json",
     R"([{"Type":"BlueprintGeneratedClass","Super":{"ObjectPath":"/Game/Demo/Sword/GA_ZHQ_MeleeWeapon_Combo_First_Base.C"}},
{"Name":"Default__GA","Properties":{"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Sword/GE_Hit.GE"}]}}])"},
    {"json/assets/Gloomspindle/Content/Demo/Sword/GA_Sword_Combo_QuickSide2.json",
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
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GA_ZHQ_SwitchWeaponSlot_Base.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GA","Properties":{"SwitchWeaponDuration":0.5}}])"},
    {"json/assets/Gloomspindle/Content/ZHQ/Ability/GameAbility/Equipment/GE_ZHQ_SwitchWeapon_Cooldown.json",
     R"([{"Type":"BlueprintGeneratedClass"},{"Name":"Default__GE","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}}}}])"},
};

}  // namespace

// The demo's weapons also under the ids the first-person weapon-model table
// knows (sword 181010000, shield 181030000, fire staff 181050001, thunder
// staff 181052001, crossbow 181040000, relic 181080000): each a copy of the
// demo item of that kind with an equipment row of its own, the demo item's
// kind and class path and the hand it is held in, so a wielded or worn table
// weapon plays as the demo's and shows its model in the hands.
bool write_demo_table_weapon_items(const fs::path& root) {
    // All changes are made to this one copy in memory. A return before the last line leaves the
    // cache on disk as it was, even if some copies were already added.
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    using Hand = gs_sim::EnWeaponEquipType;
    using R = gs_sim::EnItemRarity;
    // Each copy has a rarity of its own, so that its name (rarity word and
    // kind) is not its original's.
    struct Copy {
        // `id` becomes both the item and the equipment id of the copy. `from` is the type id of
        // the item to copy; its equipment is found through that item's link.
        std::int32_t id, from;
        Hand::Kind hand;
        R::Kind rarity;
    };
    // The plain numbers in the `from` column are the staff, crossbow and relic ids of staffs.cpp,
    // whose constants are not visible here. The thunder staff's source has the rarity NORMAL
    // there, so its copy needs another one, here ENHANCED.
    constexpr Copy kCopies[] = {
        {181010000, kDemoSwordItem, Hand::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, R::EN_ITEM_RARITY_ENHANCED},
        {181030000, kDemoShield, Hand::EN_WEAPON_EQUIP_TYPE_ONLYLEFT, R::EN_ITEM_RARITY_UNCOMMON},
        {181050001, 1810101, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND, R::EN_ITEM_RARITY_UNCOMMON},
        {181052001, 2200101, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND, R::EN_ITEM_RARITY_ENHANCED},
        {181040000, 1810201, Hand::EN_WEAPON_EQUIP_TYPE_BOTHHAND, R::EN_ITEM_RARITY_ENHANCED},
        {181080000, 1810301, Hand::EN_WEAPON_EQUIP_TYPE_ONLYLEFT, R::EN_ITEM_RARITY_UNCOMMON}};
    // Traced for the fire staff: item 1810101 is found, its link leads to equipment 1810101 with
    // the path of BP_Staff_Fire, and both rows are added again as 181050001 with rarity UNCOMMON
    // and a single both-hands entry.
    for (const Copy& c : kCopies) {
        auto ue = std::ranges::find_if(t.uesource_item_type, [&](const auto& r) { return r.type_id == c.from; });
        // A missing source is an error, not a row to skip: it means the writer of that item has
        // not run on this root. The message names both ids, to tell which one.
        if (ue == t.uesource_item_type.end()) {
            std::fprintf(stderr, "make_demo_data: no demo item %d to copy as %d\n", c.from, c.id);
            return false;
        }
        // Taken by value, so that the new id and rarity do not alter the source row.
        gs_sim::UESourceItemType copy = *ue;
        copy.type_id = c.id;
        copy.rarity = R(c.rarity);
        // Searches by the source item's link instead of `c.from`, so it also works for an item
        // whose equipment has a different id.
        auto eq = std::ranges::find_if(t.ue_source_equipment,
                                       [&](const auto& r) { return r.equip_id == ue->ue_source_equipment_equip_id; });
        // A source without an equipment row is allowed. The copy then starts from an empty row and
        // gets just the id and the hand set below, with no subtype or class path taken over.
        gs_sim::UeSourceEquipment equipment = eq != t.ue_source_equipment.end() ? *eq : gs_sim::UeSourceEquipment{};
        equipment.equip_id = c.id;
        gs_sim::EquipmentWeaponConfig held;
        held.is_weapon = true;
        held.weapon_equip_type = Hand{c.hand};
        // Replaces the whole list, so entries of the source row are not kept beside the new one
        // and the copy has exactly one hand setting.
        equipment.weapon_configs = {held};
        // Without this the copy would still link to the source's equipment, and the row built
        // above would go unused.
        copy.ue_source_equipment_equip_id = c.id;
        // `ue` points into this table, and adding a row can invalidate it. That is why its last
        // use, the equipment search, comes before this line.
        t.uesource_item_type.push_back(std::move(copy));
        t.ue_source_equipment.push_back(std::move(equipment));
        // The excel row is optional: an item without one is copied without one, and no error is
        // raised.
        auto ex = std::ranges::find_if(t.excel_item_type, [&](const auto& r) { return r.type_id == c.from; });
        if (ex != t.excel_item_type.end()) {
            // Copied out before the push_back for the same reason as above, since `ex` points into
            // the table that is about to grow.
            gs_sim::ExcelItemType row = *ex;
            row.type_id = c.id;
            // Ties the excel row to the new item row. Left as copied, it would keep the source's
            // value and lead back to the original item.
            row.ue_source_type_id = c.id;
            t.excel_item_type.push_back(std::move(row));
        }
    }
    // The only save, reached when all six copies have been made.
    return write_demo_config(root, t);
}

// Run this before the functions that append to the imports file, because the first entry of
// kWeaponFiles supplies that file with the plain sword's six lines.
bool write_demo_sword_files(const fs::path& root) {
    // The texts are constants and go out as they are, so links between them rest on matching names
    // alone. For example, the first attack's tag window from 0.35 to 0.65 carries CanQuickSide2,
    // which goes with the ability GA_Sword_Combo_QuickSide2 in the set.
    for (const auto& file : kWeaponFiles) {
        // The first failure ends the run, and files already written stay. As the imports file
        // comes first, it may then name assets that were not reached.
        if (!write_text(root / file.path, file.text)) return false;
    }
    return true;
}

}  // namespace gs_demo
