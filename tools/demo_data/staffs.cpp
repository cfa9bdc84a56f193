/*
 * Writes the demo staffs, heavy crossbow and relic as small JSON asset exports under a data root,
 * then links them into two files that other demo writers share. Helpers paste property text into
 * the export shapes (class, damage effect, montage, ability set); one public function lists the
 * files, writes them, appends the crossbow's lines to the weapon imports file and adds rows to the
 * configuration cache. The cache must already exist as a JSON object, while the imports file may
 * be absent. Assets find each other by object path, so a file name and the paths naming it change
 * together. Lines and rows are appended without a look for earlier ones, so a second run on one
 * root adds them again.
 */
#include "demo_data/weapons.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {

// The staffs and the heavy crossbow: a fire staff with a beam, a thunder
// staff with its strike and a recharge, the two basic attacks they share, and
// a crossbow with bolts and a relic, under the names their loaders look for. Their
// equipment and item rows join the configuration cache.
constexpr std::string_view kStaffGa = "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/Staff/GameAbility/";
constexpr std::string_view kStaffAm = "json/assets/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/Staff/";
// Object paths in the texts below mirror these folders: /Game/ stands for
// json/assets/Gloomspindle/Content/, so /Game/Demo/Staff/GE_StaffHit.GE belongs to
// GE_StaffHit.json under this prefix. Moving the folder means changing those paths as well.
constexpr std::string_view kDemoStaff = "json/assets/Gloomspindle/Content/Demo/Staff/";
constexpr std::string_view kDemoBow = "json/assets/Gloomspindle/Content/Demo/Bow/";
constexpr std::string_view kBowDef =
    "json/assets/Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/";
// weapons.cpp repeats these ids and the two below as plain numbers in its copy table, since the
// unnamed namespace hides them there. If only one side changes, write_demo_table_weapon_items
// finds no item to copy and returns false.
constexpr std::int32_t kDemoFireStaff = 1810101, kDemoThunderStaff = 2200101;
constexpr std::int32_t kDemoCrossbow = 1810201, kDemoRelic = 1810301;

// `props` is pasted as it stands, so it must be a whole JSON object, "{}" when there is nothing to
// set. `super` is an object path without its ".C", which is added here. `extra` holds further
// exports and needs its own leading comma, because it follows the defaults object directly.
std::string demo_class(std::string_view props, std::string_view super = "", std::string_view extra = "") {
    std::string out = R"([{"Type":"BlueprintGeneratedClass")";
    // Without a super the class export gets no Super key at all. The class object is still open
    // after this line; the next string closes it in both cases.
    if (!super.empty()) out += std::string(R"(,"Super":{"ObjectPath":")") + std::string(super) + R"(.C"})";
    out += std::string(R"(},{"Name":"Default__C","Properties":)") + std::string(props) + "}" +
           std::string(extra) + "]";
    return out;
}

// The rate fills the MoveFactorRate modifier and the element the AttackElement one, both in a
// single execution. std::to_string writes six decimals for the rate, so 1.6 becomes 1.600000,
// while the integer element 3 stays 3.
std::string demo_effect(double rate, int element) {
    return demo_class(
        std::string(R"({"Executions":[{"CalculationModifiers":[
{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"EGameplayModOp::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":)") +
        std::to_string(rate) +
        R"(}}},{"TransientAggregatorIdentifier":{"TagName":"ZHQ.Gameplay.Execution.Damage.AttackElement"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":)" +
        std::to_string(element) + "}}}]}]}");
}

// `sections` and `notifies` are comma-separated list items without brackets, so an empty string
// gives an empty list. `extra` starts with a comma and carries the objects that the notifies refer
// to by name. The one animation segment ends at 1 whatever the length, so here only SequenceLength
// tells a 0.5 montage from a 2.0 one.
std::string demo_montage(float length, std::string_view sections, std::string_view notifies,
                         std::string_view extra = "") {
    return std::string(R"([{"Type":"AnimMontage","Properties":{"SequenceLength":)") +
           std::to_string(length) + R"(,"CompositeSections":[)" + std::string(sections) +
           R"(],"Notifies":[)" + std::string(notifies) +
           R"(],"SlotAnimTracks":[{"AnimTrack":{"AnimSegments":[{"AnimReference":{"ObjectName":"AnimSequence'Demo_Cast'"},"StartPos":0,"AnimStartTime":0,"AnimEndTime":1,"AnimPlayRate":1}]}}]}})" +
           std::string(extra) + "]";
}

// Each pair is an input tag and an ability path without its ".C". The abilities come out in the
// order given, and an empty list still yields a valid set that grants nothing.
std::string demo_ability_set(std::initializer_list<std::pair<std::string_view, std::string_view>> granted) {
    std::string out = R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[)";
    bool first = true;
    for (const auto& [tag, path] : granted) {
        // The comma goes before each entry but the first, so no trailing comma can break the JSON.
        if (!first) out += ",";
        first = false;
        out += std::string(R"({"InputTagContainer":[")") + std::string(tag) +
               R"("],"Ability":{"ObjectPath":")" + std::string(path) + R"(.C"}})";
    }
    return out + "]}}]";
}

}  // namespace

// Works from assets to imports to cache and returns false at the first failure, leaving on disk
// what was written up to then. It has to run before write_demo_table_weapon_items, which looks up
// the item rows added here.
bool write_demo_staffs_and_crossbow(const fs::path& root) {
    // The object name ends in M, the name of the export in `move_export`, so a montage needs both
    // strings to carry the scale of 0.6. The window runs from 0.1 to 1.1 and fits inside the two
    // montages that use it, 2.0 and 1.5 long.
    const std::string move_notify =
        R"({"NotifyName":"AN_Zhq_Gameplay_AnimationMoveScale_C","LinkValue":0.1,"Duration":1.0,"Notify":{"ObjectName":"C'A:M'"}})";
    const std::string move_export = R"(,{"Name":"M","Properties":{"Scale":0.6}})";
    // Passed as `extra` to the beam and the thunder ability. A quantity of 2 goes five times into
    // the fire staff's MaxAmmo of 10 and three times into the thunder staff's 6, the same numbers
    // as their AmmoDisplayCnt; keep the three values in step.
    const std::string cost = R"(,{"Type":"ZhqAbilityCost_WeaponAmmo","Properties":{"Quantity":{"Value":2}}})";
    // Both combo steps use GE_StaffHit, and so does the thunder area further down, so a new rate
    // in that effect changes all of them.
    const std::string hit = R"({"MeleeWeaponHitGE":[{"ObjectPath":"/Game/Demo/Staff/GE_StaffHit.GE"}]})";
    // One text serves both combo montages. The hit window runs from 0.25 to 0.4, and the tag
    // window opens just as it ends and lasts until 0.7, before the montage is over at 0.9.
    const std::string combo = demo_montage(
        0.9f, "",
        R"({"NotifyName":"AGR_Attack_NotifyState","LinkValue":0.25,"Duration":0.15},
{"NotifyName":"ZhqGameplayTag","LinkValue":0.4,"Duration":0.3,"Notify":{"ObjectName":"C'A:Q'"}})",
        R"(,{"Name":"Q","Properties":{"Tags":["ZHQ.Ability.CanQuickSide.CanQuickSide2"]}})");
    // A staff is a chain of paths: BP_Staff_Fire names WAID_Staff_Fire, which grants
    // AbilitySet_StaffFire, whose entry is GA_Demo_Laser, which names its two effects and
    // C_BeamRate. The empty staff classes are there as the Super of later entries. The last key of
    // the beam curve, 1500, equals the beam's Max Distance, so the curve covers the whole range.
    // The order of the entries is free, as nothing is read back while they are written.
    const std::vector<std::pair<std::string, std::string>> files{
        {std::string(kStaffGa) + "GA_ZHQ_Staff_Combo1.json", demo_class(hit)},
        {std::string(kStaffGa) + "GA_ZHQ_Staff_Combo2.json", demo_class(hit)},
        {std::string(kStaffGa) + "GE_ZHQ_Damage_Instant_Staff_Thunder.json", demo_effect(1.6, 3)},
        {std::string(kStaffGa) + "WID_Staff_Fire.json", demo_class("{}")},
        {std::string(kStaffGa) + "WID_Staff_Thunder.json", demo_class("{}")},
        {std::string(kStaffAm) + "AM_Staff_Combo1_1st.json", combo},
        {std::string(kStaffAm) + "AM_Staff_Combo2_1st.json", combo},
        {std::string(kStaffAm) + "AM_Staff_Skill_Laser_1st.json",
         demo_montage(2.0f, R"({"SectionName":"Default","LinkValue":0},{"SectionName":"ChargeCancel","LinkValue":1.6})",
                      move_notify + R"(,{"NotifyName":"Cast","LinkValue":0.2},{"NotifyName":"End","LinkValue":1.4})",
                      move_export)},
        {std::string(kStaffAm) + "AM_Staff_Skill_Thunder_Charge_1st.json",
         demo_montage(1.5f, R"({"SectionName":"Default","LinkValue":0},{"SectionName":"Loop","LinkValue":0.4})",
                      move_notify, move_export)},
        {std::string(kStaffAm) + "AM_Staff_Skill_Thunder_Release_1st.json",
         demo_montage(0.9f, "", R"({"NotifyName":"CastCharge","LinkValue":0.3})")},
        {std::string(kStaffAm) + "AM_Staff_Skill_ThunderFail_1st.json", demo_montage(0.5f, "", "")},
        {std::string(kStaffAm) + "AM_Staff_Recharge_Thunder_1st.json",
         demo_montage(1.6f, R"({"SectionName":"Loop","LinkValue":0.3},{"SectionName":"End","LinkValue":1.2})", "")},
        {std::string(kDemoStaff) + "GE_StaffHit.json", demo_effect(1.0, 0)},
        {std::string(kDemoStaff) + "GE_FireBeam.json", demo_effect(0.4, 1)},
        {std::string(kDemoStaff) + "GE_FireBeamLast.json", demo_effect(1.2, 1)},
        {std::string(kDemoStaff) + "GA_ZHQ_Staff_Laser.json", demo_class("{}")},
        {std::string(kDemoStaff) + "GA_ZHQ_Staff_Thunder.json", demo_class("{}")},
        {std::string(kDemoStaff) + "GA_ZHQ_AdditionalRecoverAmmo.json", demo_class("{}")},
        {std::string(kDemoStaff) + "B_ZHQ_Static_OverlapCheck_ProjectileBase.json", demo_class("{}")},
        {std::string(kDemoStaff) + "BP_Staff_Fire.json",
         demo_class(R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/Demo/Staff/WAID_Staff_Fire.C"},"MaxAmmo":10,"AmmoAutoRecover":1,"AmmoDisplayCnt":5})",
                    "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility/WID_Staff_Fire")},
        {std::string(kDemoStaff) + "BP_Staff_Thunder.json",
         demo_class(R"({"SingleAnimWeaponDefinition":{"ObjectPath":"/Game/Demo/Staff/WAID_Staff_Thunder.C"},"MaxAmmo":6,"AmmoAutoRecover":1,"AmmoDisplayCnt":3})",
                    "/Game/ZHQ/Equipment/Weapon/Staff/GameAbility/WID_Staff_Thunder")},
        {std::string(kDemoStaff) + "WAID_Staff_Fire.json",
         demo_class(R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/Demo/Staff/AbilitySet_StaffFire.S"}]})")},
        {std::string(kDemoStaff) + "WAID_Staff_Thunder.json",
         demo_class(R"({"AbilitySetsToGrant":[{"ObjectPath":"/Game/Demo/Staff/AbilitySet_StaffThunder.S"}]})")},
        {std::string(kDemoStaff) + "AbilitySet_StaffFire.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeft", "/Game/Demo/Staff/GA_Demo_Laser"}})},
        {std::string(kDemoStaff) + "AbilitySet_StaffThunder.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeft", "/Game/Demo/Staff/GA_Demo_Thunder"},
                           {"InputTag.Weapon.Fire.FireRight", "/Game/Demo/Staff/GA_Demo_Recharge"}})},
        {std::string(kDemoStaff) + "GA_Demo_Laser.json",
         demo_class(R"({"GE_FireAoeDMG":{"ObjectPath":"/Game/Demo/Staff/GE_FireBeam.G"},"GE_FireAoeDMG_Extra":{"ObjectPath":"/Game/Demo/Staff/GE_FireBeamLast.G"},
"DamageRateCurve":{"ObjectPath":"/Game/Demo/Staff/C_BeamRate.C"},"Max Distance":1500,"IntervalTime":0.2,"MaxTime":5})",
                    "/Game/Demo/Staff/GA_ZHQ_Staff_Laser", cost)},
        {std::string(kDemoStaff) + "C_BeamRate.json",
         R"([{"Type":"CurveFloat","Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":1500,"Value":-0.5}]}}}])"},
        {std::string(kDemoStaff) + "GA_Demo_Thunder.json",
         demo_class(R"({"SpawnThunderArea":{"ObjectPath":"/Game/Demo/Staff/B_Demo_ThunderArea.C"},"MaxDistance":2500})",
                    "/Game/Demo/Staff/GA_ZHQ_Staff_Thunder", cost)},
        {std::string(kDemoStaff) + "B_Demo_ThunderArea.json",
         demo_class(R"({"CapsuleRadius":200,"CapsuleHalfHeight":150,"HeightOffset":0,"TriggerDeltaTime":0.5,"MaxExistTime":2,
"Min Split Num":3,"Min DPHRate":0.5,"TriggerImmediately":true,"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Staff/GE_StaffHit.G"}]})",
                    "/Game/Demo/Staff/B_ZHQ_Static_OverlapCheck_ProjectileBase")},
        {std::string(kDemoStaff) + "GA_Demo_Recharge.json",
         demo_class(R"({"AddiRecoverRate":1.0})", "/Game/Demo/Staff/GA_ZHQ_AdditionalRecoverAmmo")},
        // The heavy crossbow.
        {std::string(kBowDef) + "WID_HeavyCrossbow_Base.json",
         demo_class(R"({"MaxAmmo":3,"AmmoDefinition":{"ObjectPath":"/Game/Demo/Bow/Ammo_Bolt.C"}})")},
        {std::string(kDemoBow) + "Ammo_Bolt.json", demo_class(fmt::format(R"({{"ItemDefId":{}}})", kDemoBolts))},
        {std::string(kDemoBow) + "WAID_HeavyCrossbow_Base.json",
         demo_ability_set({{"InputTag.Weapon.Fire.FireLeftByPress", "/Game/Demo/Bow/GA_Demo_BowShot"},
                           {"InputTag.Weapon.Fire.FireReload", "/Game/Demo/Bow/GA_Demo_BowReload"},
                           {"InputTag.Weapon.Fire.FireRight", "/Game/Demo/Bow/GA_Demo_BowAim"}})},
        {std::string(kDemoBow) + "GA_Demo_BowShot.json",
         demo_class(R"({"ProjectileTemplate":{"ObjectPath":"/Game/Demo/Bow/B_Demo_Bolt.C"},"DamageRateCurve":{"ObjectPath":"/Game/Demo/Bow/C_BoltRate.C"},"MaxScatterDegree":2})")},
        {std::string(kDemoBow) + "B_Demo_Bolt.json",
         demo_class(R"({"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Bow/GE_Demo_Bolt.G"}],"MaxExistTime":3})", "",
                    R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":6000}})")},
        {std::string(kDemoBow) + "GE_Demo_Bolt.json", demo_effect(1.2, 0)},
        {std::string(kDemoBow) + "C_BoltRate.json",
         R"([{"Type":"CurveFloat","Properties":{"FloatCurve":{"Keys":[{"Time":0,"Value":0},{"Time":3000,"Value":-0.3}]}}}])"},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_HipFire.json", demo_montage(0.5f, "", "")},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_AimFire.json", demo_montage(0.6f, "", "")},
        {std::string(kDemoBow) + "Animation/1st/AM_Bow_HipReload.json",
         demo_montage(1.5f, "", R"({"NotifyName":"Reload","LinkValue":0.9})")},
        {std::string(kDemoBow) + "GA_Demo_BowReload.json", demo_class("{}")},
        {std::string(kDemoBow) + "GA_Demo_BowAim.json",
         demo_class(R"({"CameraMode":{"ObjectPath":"/Game/Demo/Bow/CM_Demo_Aim.C"},"MoveRate":0.6})")},
        {std::string(kDemoBow) + "CM_Demo_Aim.json", demo_class(R"({"FieldOfView":55,"BlendTime":0.2})")},
        // A relic with its energy store.
        {"json/assets/Gloomspindle/Content/Demo/Relic/BP_Relic.json",
         demo_class(R"({"MaxAmmo":100,"AmmoAutoRecover":10,"AmmoDisplayCnt":4})")},
    };
    // A failure here returns before either shared file is touched, so neither gains an entry for a
    // weapon whose assets are incomplete.
    for (const auto& [path, text] : files)
        if (!write_text(root / path, text)) return false;

    // The crossbow's imports join the weapon imports file.
    const std::string imports =
        "Gloomspindle/Content/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base.uasset\t/Game/Demo/Bow/WAID_HeavyCrossbow_Base\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowShot.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_HipFire\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowShot.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_AimFire\n"
        "Gloomspindle/Content/Demo/Bow/GA_Demo_BowReload.uasset\t/Game/Demo/Bow/Animation/1st/AM_Bow_HipReload\n";
    const fs::path tsv = root / "recovered/weapon_imports.tsv";
    std::string text;
    // If the file can't be opened, `text` stays empty and the new lines become the whole file.
    // Existing content has to end with a newline, or the first import would run on from its last
    // line.
    if (std::FILE* f = std::fopen(tsv.string().c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    if (auto written = whorl::write_file_atomic(tsv, text + imports); !written) return false;

    // Equipment and item rows of the three weapons (the bolts' row is the
    // item tables' own).
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    std::string cached;
    // Here a file that can't be opened is fatal, though only further down: the empty string does
    // not parse, and the object check returns false.
    if (std::FILE* f = std::fopen(cache.string().c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) cached.append(buf, n);
        std::fclose(f);
    }
    // With exceptions turned off, bad text gives a discarded value, which is not an object, so the
    // one check below covers an absent, broken or non-object cache. The ordered type keeps the key
    // order of everything else when the cache is dumped again.
    nlohmann::ordered_json tables = nlohmann::ordered_json::parse(cached, nullptr, false);
    if (!tables.is_object()) return false;
    // Each held as its kind is: the staffs and the crossbow in both hands,
    // the relic in the left; the wear rule gives the slots from this.
    auto equipment = [](std::int32_t id, const char* subtype, const char* hand, const char* path) {
        const nlohmann::ordered_json held{{"is_weapon", true}, {"weapon_equip_type", hand}};
        // A braced list of key and value pairs becomes a JSON object, so the two lists are built
        // with array() explicitly: one holds the single `held` entry, the other is written as [].
        return nlohmann::ordered_json{{"equip_id", id}, {"equip_subtype", subtype}, {"equipment_type", 1},
                                      {"weapon_configs", nlohmann::ordered_json::array({held})},
                                      {"gear_configs", nlohmann::ordered_json::array()}, {"ue_path", path}};
    };
    // The cache holds enum values by name, spelled like the EnWeaponEquipType enumerators that
    // weapons.cpp uses.
    constexpr const char* kBoth = "EN_WEAPON_EQUIP_TYPE_BOTHHAND";
    constexpr const char* kLeft = "EN_WEAPON_EQUIP_TYPE_ONLYLEFT";
    auto item = [](std::int32_t id, std::int32_t equip) {
        return nlohmann::ordered_json{{"type_id", id}, {"ue_source_equipment_equip_id", equip}};
    };
    // operator[] creates the table if the cache has none, and push_back turns that null into an
    // array. The path is the package, a dot and the class name with its _C ending.
    tables["ue_source_equipment"].push_back(
        equipment(kDemoFireStaff, "EN_GEAR_EQUIP_SUBTYPE_STAFF", kBoth, "/Game/Demo/Staff/BP_Staff_Fire.BP_Staff_Fire_C"));
    tables["ue_source_equipment"].push_back(equipment(
        kDemoThunderStaff, "EN_GEAR_EQUIP_SUBTYPE_STAFF", kBoth, "/Game/Demo/Staff/BP_Staff_Thunder.BP_Staff_Thunder_C"));
    // The crossbow's row leads to its WID file in the weapon folder, not to a blueprint in the
    // demo folder: that file holds the magazine of 3 and the bolts, and the imports chain starts
    // from it.
    tables["ue_source_equipment"].push_back(equipment(
        kDemoCrossbow, "EN_GEAR_EQUIP_SUBTYPE_HEAVY_CROSSBOW", kBoth,
        "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base.WID_HeavyCrossbow_Base_C"));
    tables["ue_source_equipment"].push_back(
        equipment(kDemoRelic, "EN_GEAR_EQUIP_SUBTYPE_RELIC", kLeft, "/Game/Demo/Relic/BP_Relic.BP_Relic_C"));
    // Item and equipment share one id, so each item row links to the equipment row of the same
    // number. The rows must be in before the rarity loop below, which searches for the thunder
    // staff's.
    for (std::int32_t id : {kDemoFireStaff, kDemoThunderStaff, kDemoCrossbow, kDemoRelic})
        tables["uesource_item_type"].push_back(item(id, id));
    // A gear item is named by its rarity word and kind: the thunder staff's
    // rarity tells it from the fire staff ("Normal Staff", "Staff").
    for (auto& row : tables["uesource_item_type"])
        if (row["type_id"] == kDemoThunderStaff) row["rarity"] = "EN_ITEM_RARITY_NORMAL";
    // Saved once, after both tables are filled, so the file on disk never has these items without
    // their equipment.
    return static_cast<bool>(whorl::write_file_atomic(cache, tables.dump(2) + "\n"));
}

}  // namespace gs_demo
