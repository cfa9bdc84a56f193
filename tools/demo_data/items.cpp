/*
 * Builds the item side of the demo root in two forms: JSON exports written as text, and rows of
 * the configuration cache, which are read back, changed in memory and written again whole. The
 * rows are joined by plain ids: an item leads to its source row, that to an equipment row, and
 * loot, role kits and market goods name items the same way. Nothing here checks those links, so an
 * id changed in one place has to be followed through the rest. write_demo_items clears its tables
 * before it fills them, so write_demo_burning_potion and write_demo_armory_stock, which append,
 * have to run after it.
 */
#include "demo_data/items.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "demo_data/files.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/merchant.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/files.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {


// Both views point at string literals, which live as long as the program, so the table can be
// constexpr and no entry owns its text.
struct ExportFile {
    std::string_view path;  // under the data root
    std::string_view text;
};

// The exports name each other as /Game/Demo/Throwables/..., which mirrors this folder. Moving an
// entry to another subfolder therefore means changing the ObjectPath strings that point to it as
// well.
constexpr std::string_view kLoose = "json/loose/Gloomspindle/Content/Demo/Throwables/";
// The montages lie outside the demo's own content folder, which is why the table needs a second
// base and a mark to choose it.
constexpr std::string_view kMontages =
    "json/assets/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/OtherItems/";

// Paths are relative to kLoose unless they begin with "@" (the montage folder).
constexpr ExportFile kFiles[] = {
    {"@AM_AlchemicalPotion_Sub_Throw_1st.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":1.0,"Notifies":[{"NotifyName":"ThrowItem","LinkValue":0.4,"Notify":{"ObjectName":"AnimNotify_Zhq'M:Throw_0'"}}]}},{"Name":"Throw_0","Properties":{"NotifyName":"ThrowItem"}}])"},
    {"@AM_Torch_Sub_Throw_1st.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":0.8,"Notifies":[{"NotifyName":"ThrowItem","LinkValue":0.3,"Notify":{"ObjectName":"AnimNotify_Zhq'M:Throw_0'"}}]}},{"Name":"Throw_0","Properties":{"NotifyName":"ThrowItem"}}])"},
    {"@AM_Potion_Sub_Drink_1st.json",
     R"([{"Type":"AnimMontage","Properties":{"SequenceLength":1.2,"Notifies":[{"NotifyName":"UseItem","LinkValue":0.6,"Notify":{"ObjectName":"AnimNotify_Zhq'M:Use_0'"}},{"NotifyName":"EndAbility","LinkValue":1.0,"Notify":{"ObjectName":"AnimNotify_Zhq'M:End_0'"}}]}},{"Name":"Use_0","Properties":{"NotifyName":"UseItem"}},{"Name":"End_0","Properties":{"NotifyName":"EndAbility"}}])"},
    {"GE_FlaskCooldown.json",
     R"([{"Name":"Default__GE_FlaskCooldown_C","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2.0}}}}])"},
    // A burst that damages and slows.
    {"Burst/GA_ZHQ_ThrowBurst.json",
     R"([{"Name":"Default__GA_ZHQ_ThrowBurst_C","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/Throwables/Burst/BP_BurstFlask.BP_BurstFlask_C"},
"BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1500.0}}])"},
    {"Burst/BP_BurstFlask.json",
     R"([{"Name":"ProjectileMovementComponent","Properties":{"ProjectileGravityScale":1.0}},
{"Name":"Default__BP_BurstFlask_C","Properties":{"MaxExistTime":3.0,"ExplodeRadius":250.0,
"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Throwables/Burst/GE_BurstSlow.GE_BurstSlow_C"},
{"ObjectPath":"/Game/Demo/Throwables/Burst/GE_BurstDamage.GE_BurstDamage_C"}]}}])"},
    {"Burst/GE_BurstDamage.json",
     R"([{"Name":"Default__GE_BurstDamage_C","Properties":{"Executions":[{"CalculationClass":{"ObjectName":"Class'ZhqFixedDamageExecution'"},
"CalculationModifiers":[{"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":40.0}}}]}]}}])"},
    {"Burst/GE_BurstSlow.json",
     R"([{"Name":"Default__GE_BurstSlow_C","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":3.0}},
"Modifiers":[{"Attribute":{"AttributeName":"MoveSpeedRate"},"ModifierOp":"EGameplayModOp::4",
"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.4}}}]}}])"},
    // A fire area that burns and wounds.
    {"Fire/GA_ZHQ_ThrowFire.json",
     R"([{"Name":"Default__GA_ZHQ_ThrowFire_C","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/Throwables/Fire/BP_FireFlask.BP_FireFlask_C"},
"BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}])"},
    {"Fire/BP_FireFlask.json",
     R"([{"Name":"ProjectileMovementComponent","Properties":{"ProjectileGravityScale":0.5}},
{"Name":"Default__BP_FireFlask_C","Properties":{"MaxExistTime":3.0,
"BurningEffectTemplate":{"ObjectPath":"/Game/Demo/Throwables/Fire/BP_FireArea.BP_FireArea_C"}}}])"},
    {"Fire/BP_FireArea.json",
     R"([{"Name":"Default__BP_FireArea_C","Properties":{"ExplodeRadius":200.0,"MaxExistTime":5.0,"DeltaTime":0.5,
"GameplayEffectClass":[{"ObjectPath":"/Game/Demo/Throwables/Fire/GE_Fire.GE_Fire_C"}]}}])"},
    {"Fire/GE_Fire.json",
     R"([{"Name":"Default__GE_Fire_C","Properties":{"Period":{"Value":0.5},
"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":1.0}},
"Executions":[{"CalculationClass":{"ObjectName":"Class'ZhqFixedDamageExecution'"},
"CalculationModifiers":[{"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":6.0}}}]}]}}])"},
    {"Fire/GE_Wound_Fire.json",
     R"([{"Name":"Default__GE_Wound_Fire_C","Properties":{"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2.0}},
"Modifiers":[{"Attribute":{"AttributeName":"HealWoundRate"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.5}}}]}}])"},
    // An earth wall of five pieces across the throw.
    {"Earth/GA_ZHQ_ThrowEarth.json",
     R"([{"Name":"Default__GA_ZHQ_ThrowEarth_C","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/Throwables/Earth/BP_EarthFlask.BP_EarthFlask_C"},
"BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}])"},
    {"Earth/BP_EarthFlask.json",
     R"([{"Name":"Default__BP_EarthFlask_C","Properties":{"MaxExistTime":8.0,"SpawnNum":5,"SpawnSize":80.0,
"EarthTemplate":{"ObjectPath":"/Game/Demo/Throwables/Earth/BP_EarthWall.BP_EarthWall_C"}}}])"},
    {"Earth/BP_EarthWall.json",
     R"([{"Name":"Battle","Type":"ZhqInteractorBattleComponent","Properties":{"TotalHP":120.0}},
{"Name":"TraceBox","Type":"BoxComponent","Properties":{"RelativeLocation":{"X":0.0,"Y":0.0,"Z":60.0},"BoxExtent":{"X":40.0,"Y":15.0,"Z":60.0}}},
{"Name":"Default__BP_EarthWall_C","Properties":{"DeathSound":{"ObjectName":"SoundCue'SC_EarthBreak'"}}}])"},
    // The torch: its ability lies beside the model's folder.
    {"Torch/GA_ZHQ_ThrowTorch.json",
     R"([{"Name":"Default__GA_ZHQ_ThrowTorch_C","Properties":{"ThrowDelayTime":0.1,
"BornUpAdjust":5.0,"BornRightAdjust":20.0,"PitchAdjust":15.0,"ImpluseForce":900.0}}])"},
    {"Torch/GA_ZHQ_BrightTorch.json",
     R"([{"Name":"Default__GA_ZHQ_BrightTorch_C","Properties":{"MinHoldTime":0.5}}])"},
    {"Torch/Model/SM_Torch.json", R"([{"Name":"SM_Torch","Type":"StaticMesh"}])"},
};

// One throwable's share of three tables: item keys the item and source rows, equip joins the
// source row to the equipment row, and path is what the equipment row names.
struct DemoThrowable {
    std::int32_t item;
    std::int32_t equip;
    std::string_view path;
};
// The folder in each path matters, not just the name: Burst/SM_BurstFlask shares its folder with
// Burst/GA_ZHQ_ThrowBurst.json, while the torch's model sits one level below its abilities, in
// Torch/Model. The equipment ids must stay clear of 1 to 7 in gear_and_affixes and of 9061, 9201
// to 9204, 9211 and 9212, which the later writers add.
constexpr DemoThrowable kThrowables[] = {
    {kDemoBurstFlask, 9030, "/Game/Demo/Throwables/Burst/SM_BurstFlask.SM_BurstFlask"},
    {kDemoFireFlask, 9031, "/Game/Demo/Throwables/Fire/SM_FireFlask.SM_FireFlask"},
    {kDemoEarthFlask, 9032, "/Game/Demo/Throwables/Earth/SM_EarthFlask.SM_EarthFlask"},
    {kDemoTorch, 9033, "/Game/Demo/Throwables/Torch/Model/SM_Torch.SM_Torch"},
};

// Replaces the file with the given text. The folder has to be made first, because an output stream
// creates a file but not its parents.
bool write(const fs::path& file, std::string_view text) {
    std::error_code ec;
    // A folder that is already there is not an error, so several entries can share one. The
    // overload with an error code is used so that a failure comes back as false instead of as an
    // exception.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    // Binary mode keeps the line breaks inside the raw strings as they are, so the exports have
    // the same bytes on each platform.
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// Writes the table in order and stops at the first file that fails; the files before it stay on
// disk.
bool write_demo_throwables(const fs::path& root) {
    for (const ExportFile& f : kFiles) {
        // The mark is not part of the name and has to be cut off: "@AM_Torch_Sub_Throw_1st.json"
        // becomes AM_Torch_Sub_Throw_1st.json in the montage folder, while "Fire/GE_Fire.json"
        // goes under kLoose unchanged.
        const bool montage = f.path.starts_with('@');
        const fs::path file = montage ? root / kMontages / f.path.substr(1) : root / kLoose / f.path;
        if (!write(file, f.text)) return false;
    }
    return true;
}

// Appends an item, a source and an equipment row for each throwable. It clears nothing and looks
// for no duplicates, so a second call on the same tables would double the rows; demo_item_tables
// empties them before consumables gets here.
void add_demo_throwable_rows(ConfigTables& tables) {
    for (const DemoThrowable& t : kThrowables) {
        // The three references stay valid through the loop body because each belongs to a
        // different table, and no table grows again until the next round.
        ExcelItemType& item = tables.excel_item_type.emplace_back();
        item.type_id = t.item;
        item.item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        item.ue_source_type_id = t.item;
        item.system_repurchase_price = 5;
        UESourceItemType& source = tables.uesource_item_type.emplace_back();
        source.type_id = t.item;
        // The order is stack size, height, width, as add_item fills it. A torch does not stack,
        // the flasks stack to five, and each takes a single cell.
        source.position_cfg = DItemPositionCfg{t.item == kDemoTorch ? 1 : 5, 1, 1};
        source.ue_source_equipment_equip_id = t.equip;
        source.rarity = EnItemRarity::EN_ITEM_RARITY_NORMAL;
        UeSourceEquipment& equipment = tables.ue_source_equipment.emplace_back();
        equipment.equip_id = t.equip;
        equipment.ue_path = std::string(t.path);
    }
}

namespace {

using P = EnItemWearingPart;
using W = EnWeaponEquipType;
using K = EnBattleAffixType;

// Named by the gold item row and by the drop lists, so it stands here once for both.
constexpr std::int32_t kGold = 100069;
// Shared by the templates of add_template and the value rows at the end of gear_and_affixes.
// write_demo_armory_stock does not see this constant and takes the number from the first template
// in the cache.
constexpr std::int32_t kAffixValues = 77;
// This key and the next tie the random rule in add_template to the one count row and the one pool
// row that gear_and_affixes adds.
constexpr std::int32_t kCountPool = 9;
constexpr std::int32_t kAffixPool = 31;

// Adds the source row with shape, stack, rarity and equipment, and the item row with the price,
// both under the same id. An equip of 0 stands for an item without an equipment row, as with the
// potions.
void add_item(ConfigTables& t, std::int32_t id, std::int32_t w, std::int32_t h, std::int32_t stack,
              EnItemRarity rarity, std::int32_t equip, std::int32_t price) {
    UESourceItemType& row = t.uesource_item_type.emplace_back();
    row.type_id = id;
    // The parameters come as width, height, stack but are stored as stack, height, width. The
    // greatsword's 2, 4, 1 becomes {1, 4, 2}: no stacking, four cells high, two wide.
    row.position_cfg = DItemPositionCfg{stack, h, w};
    row.ue_source_equipment_equip_id = equip;
    row.rarity = rarity;
    // The minor type is left at its default. A caller that needs another one sets it through
    // back() right after the call, as consumables does for gold.
    ExcelItemType& item = t.excel_item_type.emplace_back();
    item.type_id = id;
    item.ue_source_type_id = id;
    item.system_repurchase_price = price;
}

// A weapon's equipment row: how it is held and its gear sub-type, which the
// class skills' weapon rules read (the wizard's charged fire wants a sword,
// staff, dagger, mace or bare hands).
void add_weapon(ConfigTables& t, std::int32_t equip, EnWeaponEquipType type, bool doubled,
                EnGearEquipSubType::Kind subtype) {
    // The new row has to be the last one in the table when this returns, because add_kit_weapon
    // finishes it through back().
    UeSourceEquipment& row = t.ue_source_equipment.emplace_back();
    row.equip_id = equip;
    row.equip_subtype = EnGearEquipSubType(subtype);
    EquipmentWeaponConfig& w = row.weapon_configs.emplace_back();
    w.is_weapon = true;
    w.weapon_equip_type = type;
    w.can_equip_double = doubled;
}

// A class kit's weapon: its equipment row names the weapon blueprint the
// weapon, staff and crossbow set-ups read.
void add_kit_weapon(ConfigTables& t, std::int32_t equip, EnGearEquipSubType::Kind subtype, std::string_view path) {
    // Kit weapons are held in both hands and cannot be doubled. The two lines after this one edit
    // the row add_weapon has just appended, so no other equipment row may be added in between.
    add_weapon(t, equip, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND, false, subtype);
    t.ue_source_equipment.back().equipment_type = EnGearEquipmentType::from_number(1);
    t.ue_source_equipment.back().ue_path = std::string(path);
}

// The counterpart of add_weapon for worn pieces: it fills gear_configs instead of weapon_configs
// and allows exactly one slot.
void add_gear(ConfigTables& t, std::int32_t equip, EnItemWearingPart slot, EnGearEquipSubType::Kind subtype) {
    UeSourceEquipment& row = t.ue_source_equipment.emplace_back();
    row.equip_id = equip;
    row.equip_subtype = EnGearEquipSubType(subtype);
    EquipmentGearConfig& g = row.gear_configs.emplace_back();
    g.is_gear = true;
    g.available_equip_slot = {slot};
}

// This helper and the two after it make the same value type, but each sets a different member and
// leaves the others at their defaults: one number here, a range with a step in ranged, and a pool
// weight in weighted.
DBattleAttributeValueOffset fixed(float value) {
    DBattleAttributeValueOffset v;
    v.fixed_value = value;
    return v;
}
DBattleAttributeValueOffset ranged(float lo, float hi, float unit) {
    DBattleAttributeValueOffset v;
    v.offset = DBattleAffixAttributeOffsetValue{lo, hi, unit};
    return v;
}
// Used for the affix pool, where an attribute's entry says how heavily it counts and not how large
// it is.
DBattleAttributeValueOffset weighted(std::int64_t w) {
    DBattleAttributeValueOffset v;
    v.weight = w;
    return v;
}

// A gear template: its fixed basic affixes and two minor affixes from the pool.
void add_template(ConfigTables& t, std::int32_t item, DBattleAttributeOffset basics) {
    // The basics arrive by value and are moved into the rule below, so a caller can hand the same
    // set to several templates, as gear_and_affixes does with the two staffs.
    ExcelAffixTemplate& tpl = t.excel_affix_template.emplace_back();
    tpl.item_id = item;
    // The record has to be put in place before its members are reached through the arrow.
    tpl.data = DBattleAffixOffset{};
    tpl.data->affix_value_id = kAffixValues;
    DBattleAffixFixedRule& f = tpl.data->fixed_rule.emplace_back();
    f.affix_type = K::EN_BATTLE_AFFIX_TYPE_BASIC;
    f.attribute = std::move(basics);
    // The rule itself holds no number of affixes. It names the count pool, and the two comes from
    // the row with that key.
    DBattleAffixRandomRule& r = tpl.data->random_rule.emplace_back();
    r.affix_type = K::EN_BATTLE_AFFIX_TYPE_MINOR;
    r.affix_count_pool_id = kCountPool;
    r.pool_random.emplace_back().affix_pool_id = {kAffixPool};
}

// Fills the gear side in dependent steps: item and equipment rows, one template per piece, then
// the count pool, affix pool and value ranges the templates refer to.
void gear_and_affixes(ConfigTables& t) {
    using R = EnItemRarity;
    // The second argument from the end is the equipment id and must match the row added below: the
    // sword's 1 here is the 1 in the first add_weapon call.
    add_item(t, kDemoSword, 1, 3, 1, R::EN_ITEM_RARITY_EPIC, 1, 40);
    add_item(t, kDemoShield, 2, 2, 1, R::EN_ITEM_RARITY_NORMAL, 2, 25);
    add_item(t, kDemoGreatsword, 2, 4, 1, R::EN_ITEM_RARITY_UNCOMMON, 3, 60);
    add_item(t, kDemoArmour, 2, 3, 1, R::EN_ITEM_RARITY_NORMAL, 4, 30);
    using S = EnGearEquipSubType;
    add_weapon(t, 1, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, true, S::EN_GEAR_EQUIP_SUBTYPE_SWORD);
    add_weapon(t, 2, W::EN_WEAPON_EQUIP_TYPE_ONLYLEFT, false, S::EN_GEAR_EQUIP_SUBTYPE_SHIELD);
    add_weapon(t, 3, W::EN_WEAPON_EQUIP_TYPE_BOTHHAND, false, S::EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD);
    add_gear(t, 4, P::EN_ITEM_WEARING_PART_TYPE_UPPERARMOR, S::EN_GEAR_EQUIP_SUBTYPE_PLATE_CHEST);
    add_item(t, kDemoKitFireStaff, 1, 4, 1, R::EN_ITEM_RARITY_UNCOMMON, 5, 50);
    add_item(t, kDemoKitThunderRod, 1, 4, 1, R::EN_ITEM_RARITY_UNCOMMON, 6, 50);
    add_item(t, kDemoKitCrossbow, 2, 3, 1, R::EN_ITEM_RARITY_UNCOMMON, 7, 50);
    add_kit_weapon(t, 5, S::EN_GEAR_EQUIP_SUBTYPE_STAFF, "/Game/Demo/Staff/BP_Staff_Fire.BP_Staff_Fire_C");
    add_kit_weapon(t, 6, S::EN_GEAR_EQUIP_SUBTYPE_STAFF, "/Game/Demo/Staff/BP_Staff_Thunder.BP_Staff_Thunder_C");
    add_kit_weapon(t, 7, S::EN_GEAR_EQUIP_SUBTYPE_HEAVY_CROSSBOW,
                   "/Game/ZHQ/Equipment/Weapon/HeavyCrossbow/GameAbility/WID_HeavyCrossbow_Base.WID_HeavyCrossbow_Base_C");
    // Held weapons with no item row, as the demo's other staffs and
    // crossbows: the arena's armory lays out only the families it stocks.
    std::erase_if(t.excel_item_type, [](const ExcelItemType& row) {
        // This drops just the item rows, and with them the price of 50. The source rows that
        // add_item made at the same time stay, so shape, rarity and equipment can still be found
        // by id, and the templates below and the role kits go on using these ids. It has to come
        // after the add_item calls, or it would find nothing to remove.
        return row.type_id == kDemoKitFireStaff || row.type_id == kDemoKitThunderRod || row.type_id == kDemoKitCrossbow;
    });

    DBattleAttributeOffset sword;
    // The attack runs from 20 to 30 in steps of 1, while the critical rate beside it is a
    // fraction, 0.05, with no range.
    sword.attack_right_weapon_attack = ranged(20, 30, 1);
    sword.attack_critical_rate = fixed(0.05f);
    add_template(t, kDemoSword, sword);
    DBattleAttributeOffset shield;
    shield.defend_max_health_base = fixed(20);
    add_template(t, kDemoShield, shield);
    DBattleAttributeOffset great;
    great.attack_right_weapon_attack = ranged(35, 50, 1);
    add_template(t, kDemoGreatsword, great);
    DBattleAttributeOffset armour;
    armour.defend_max_health_base = ranged(30, 50, 5);
    armour.defend_def_gear_level = fixed(2);
    add_template(t, kDemoArmour, armour);
    // The staffs' and the crossbow's strikes scale with the weapon's attack
    // as the sword's swings do: a staff's charged strike (three times the
    // attack) and a bolt (1.2 times) land about as hard as a sword's
    // combo, the bolt a little harder for its reload.
    DBattleAttributeOffset staff;
    staff.attack_right_weapon_attack = ranged(9, 13, 1);
    add_template(t, kDemoKitFireStaff, staff);
    add_template(t, kDemoKitThunderRod, staff);
    DBattleAttributeOffset crossbow;
    crossbow.attack_right_weapon_attack = ranged(22, 30, 1);
    add_template(t, kDemoKitCrossbow, crossbow);

    // The pool has a single row, so its weight has nothing to compete with and the count is two
    // for each template that names it.
    ExcelAffixCountRandomPool& count = t.excel_affix_count_random_pool.emplace_back();
    count.affix_count_pool_id = kCountPool;
    count.count = 2;
    count.random_weight = 1;
    ExcelAffixPool& pool = t.excel_affix_pool.emplace_back();
    pool.affix_pool_id = kAffixPool;
    // The weights are 5, 3 and 5, 13 in all, so movement speed counts for 3 parts against 5 for
    // each of the other two.
    pool.attribute_weight = DBattleAttributeOffset{};
    pool.attribute_weight->attack_critical_rate = weighted(5);
    pool.attribute_weight->speed_move_speed_base = weighted(3);
    pool.attribute_weight->defend_max_health_base = weighted(5);
    // Raised before each use, so the three names below get 501, 502 and 503 in their order. The
    // critical rate must stay first, because the tests for 501 further down pick it out by number.
    std::int32_t type = 500;
    for (const char* name : {"affix_attack_critical_rate", "affix_speed_move_speed_base",
                             "affix_defend_max_health_base"}) {
        // The names are the three fields weighted in the pool above with "affix_" in front, so the
        // two lists belong together when an attribute is added or removed.
        ExcelBattleAttributeDescription& d = t.excel_battle_attribute_description.emplace_back();
        d.name = name;
        d.attribute_type = ++type;
        ExcelAffixValueTemplate& v = t.excel_affix_value_template.emplace_back();
        v.affix_value_id = kAffixValues;
        v.attribute_type = type;
        v.data = DBattleAffixAttributeValueOffset{};
        // The critical rate is a fraction and moves in steps of 0.01; speed and health move in
        // whole points.
        v.data->unit = type == 501 ? 0.01f : 1.0f;
        DBattleAffixAttributeValue& range = v.data->affix_data.emplace_back();
        range.affix_type = K::EN_BATTLE_AFFIX_TYPE_MINOR;
        // Ranges are keyed by the rarity number as text, "2" to "6", and grow with it. Rarity 2
        // has scale 1, giving 0.01 to 0.02 for the critical rate and 5 to 10 for the others;
        // rarity 6 has scale 5, giving 0.05 to 0.10 and 25 to 50. Other rarities get no entry.
        for (int rarity = 2; rarity <= 6; ++rarity) {
            const float scale = static_cast<float>(rarity - 1);
            range.rarity_range[std::to_string(rarity)] =
                type == 501 ? DBattleAffixAttributeOffset{0.01f * scale, 0.02f * scale}
                            : DBattleAffixAttributeOffset{5.0f * scale, 10.0f * scale};
        }
    }
}

// Adds the items that stack or are used up, each a single cell in size. The potions, gold, scroll
// and bolts get no affix template and no equipment row, hence the 0 before the price.
void consumables(ConfigTables& t) {
    using R = EnItemRarity;
    add_item(t, kHealingPotion, 1, 1, 5, R::EN_ITEM_RARITY_NORMAL, 0, 3);
    add_item(t, kShieldPotion, 1, 1, 5, R::EN_ITEM_RARITY_NORMAL, 0, 4);
    add_item(t, kManaPotion, 1, 1, 5, R::EN_ITEM_RARITY_NORMAL, 0, 3);
    // Gold is named by its minor type, with no rarity word: "Currency".
    add_item(t, kGold, 1, 1, 9999, R::EN_ITEM_RARITY_NONE, 0, 1);
    // This changes the row added just above, so it must follow gold's add_item directly; with
    // another item in between, that one would become the currency.
    t.excel_item_type.back().item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CURRENCY;
    add_item(t, kDemoScroll, 1, 1, 1, R::EN_ITEM_RARITY_UNCOMMON, 0, 10);
    // The stack of 30 is also the count of each bolt entry in the rogue's kit, which is why roles
    // lists the bolts twice instead of once with 60.
    add_item(t, kDemoBolts, 1, 1, 30, R::EN_ITEM_RARITY_NORMAL, 0, 1);
    add_demo_throwable_rows(t);
}

// Rows that share a random id make up one drop list, so a list is extended by another call with
// the same id.
void add_drop(ConfigTables& t, std::int64_t random, std::int32_t item, std::int32_t count,
              std::int32_t rate) {
    ExcelItemDropItem& d = t.excel_item_drop_item.emplace_back();
    d.random_id = random;
    d.item_id = item;
    d.cnt = count;
    d.rate = rate;
}

// Loot is found through a chain of four tables: a source id has a group of loot ids, each loot id
// a rate row with a drop list id, and each list its drop rows. The table chest, for example, leads
// to 70 and 71, these to lists 800 and 801, and those to potions, gold, gear and throwables. The
// links are bare literals, so both ends of one have to change together.
void loot(ConfigTables& t) {
    // The ids of the demo sources are unsigned while the table's column is signed, hence the cast
    // here and in the group helper below.
    auto source = [&](std::uint32_t id, const char* name) {
        ExcelLootSourceMap& s = t.excel_loot_source_map.emplace_back();
        s.id = static_cast<std::int32_t>(id);
        s.name = name;
    };
    source(kDemoTableChest, "BP_Chest_Demo_C");
    source(kDemoFallbackChest, "BP_Chest_Fallback_C");  // no loot ids: the chest fallback
    source(kDemoMonsterLoot, "BP_Monster_Demo_C");
    auto group = [&](std::uint32_t id, std::vector<std::int64_t> loot_ids) {
        ExcelLootUeSourceChooseGroup& g = t.excel_loot_ue_source_choose_group.emplace_back();
        g.ue_loot_source_id = static_cast<std::int32_t>(id);
        g.loot_ids = std::move(loot_ids);
    };
    group(kDemoTableChest, {70, 71});
    group(kDemoMonsterLoot, {72});
    // The sources the demo crypt's chests and a spawned monster name.
    source(155, "BP_Chest_Crypt_C");
    // The crypt's sources reuse the loot ids above instead of having their own, so a change to 70,
    // 71 or 72 shows in the crypt too.
    group(155, {70, 71});
    source(159, "BP_Chest_Crypt_Small_C");
    group(159, {71});
    source(173, "BP_Chest_Crypt_Old_C");  // the chest fallback
    source(207, "BP_Monster_Crypt_C");
    group(207, {72});
    // Each loot id leads to exactly one drop list. The list id and its weight are filled side by
    // side, so a second list would need an entry in both.
    auto rate = [&](std::int64_t loot_id, std::int64_t random, std::int32_t chance) {
        ExcelLootChooseGroupRate& r = t.excel_loot_choose_group_rate.emplace_back();
        r.loot_id = loot_id;
        r.random_ids = {random};
        r.pr = {1};
        r.default_rate = chance;
    };
    rate(70, 800, 10000);
    rate(71, 801, 6000);
    rate(72, 802, 8000);
    // The rates add up to 8 in list 800, 4 in list 801 and 5 in list 802; they are not scaled to a
    // common total. The count before the rate is how many of the item one row gives, such as 30
    // gold.
    add_drop(t, 800, kHealingPotion, 2, 3);
    add_drop(t, 800, kGold, 30, 3);
    add_drop(t, 800, kDemoSword, 1, 1);
    add_drop(t, 800, kDemoArmour, 1, 1);
    add_drop(t, 801, kDemoBurstFlask, 1, 2);
    add_drop(t, 801, kDemoFireFlask, 1, 1);
    add_drop(t, 801, kDemoTorch, 1, 1);
    add_drop(t, 802, kGold, 12, 3);
    add_drop(t, 802, kShieldPotion, 1, 1);
    add_drop(t, 802, kDemoShield, 1, 1);
}

// Makes a role row for each class with its own starting kit and five level rows, then the
// experience tables, which do not depend on the class.
void roles(ConfigTables& t) {
    using C = EnRoleCareerType;
    using Kit = std::vector<std::tuple<std::int32_t, std::int32_t, P>>;  // item, count, worn part
    // Marks a kit entry that is carried and not worn, such as the potions and bolts.
    const P none = P::EN_ITEM_WEARING_PART_TYPE_INVALID;
    const P right = P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON;
    // What every class carries besides its weapons: armour, potions, a flask, the torch.
    const Kit common = {{kDemoArmour, 1, P::EN_ITEM_WEARING_PART_TYPE_UPPERARMOR},
                        {kHealingPotion, 3, none},
                        {kDemoBurstFlask, 2, none},
                        {kDemoTorch, 1, none}};
    // Each class's weapons, as its skills want them: the sword and shield of
    // the fighting classes, the wizard's fire staff (his charged fire takes a
    // staff), the lich's thunder staff, and the rogue's crossbow with two
    // stacks of bolts (a bolt a shot, three loaded at a time).
    const Kit sword = {{kDemoSword, 1, right}, {kDemoShield, 1, P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}};
    const Kit fire_staff = {{kDemoKitFireStaff, 1, right}};
    const Kit thunder_rod = {{kDemoKitThunderRod, 1, right}};
    const Kit crossbow = {{kDemoKitCrossbow, 1, right}, {kDemoBolts, 30, none}, {kDemoBolts, 30, none}};
    // Counts on across the classes so that no two kit entries share an id. Six classes' worth of
    // sword kits would take 6 ids each; with 7 for the rogue and 5 each for the wizard and the
    // lich, the eight classes use 900 to 946. The entry 990 of write_demo_burning_potion must stay
    // outside that range.
    std::int32_t entry = 900;
    // Appends one row per kit item, the weapons before the common things, and returns the new ids
    // in the same order for the role row. Each class gets rows of its own, even for the items they
    // share.
    auto kit_entries = [&](const Kit& weapons) {
        std::vector<std::int32_t> ids;
        for (const Kit* part : {&weapons, &common})
            for (const auto& [item, count, worn] : *part) {
                ExcelRoleDefaultEquipment& e = t.excel_role_default_equipment.emplace_back();
                e.config_id = entry++;
                e.item_id = item;
                e.count = count;
                e.wear_part = worn;
                ids.push_back(e.config_id);
            }
        return ids;
    };
    // Returns a reference to one of the kits above, which is valid because the lambda is used
    // inside this function alone. A class not named here, such as the priest or the druid, gets
    // the sword and shield.
    auto weapons_of = [&](C career) -> const Kit& {
        if (career == C::EN_ROLE_CAREER_WIZARD) return fire_staff;
        if (career == C::EN_ROLE_CAREER_LICH) return thunder_rod;
        if (career == C::EN_ROLE_CAREER_ROGUE) return crossbow;
        return sword;
    };
    // The order decides the role ids: the counter starts at 10 and is raised first, so the fighter
    // is 11 and the druid 18. A new class belongs at the end if the others are to keep their ids.
    const C careers[] = {C::EN_ROLE_CAREER_FIGHTER, C::EN_ROLE_CAREER_SWORDMASTER, C::EN_ROLE_CAREER_ROGUE,
                         C::EN_ROLE_CAREER_PRIEST,  C::EN_ROLE_CAREER_WIZARD,
                         C::EN_ROLE_CAREER_DEATHKNIGHT, C::EN_ROLE_CAREER_LICH,
                         C::EN_ROLE_CAREER_DRUID_PANTHER};
    std::int32_t id = 10;
    for (const C career : careers) {
        ExcelRoleType& r = t.excel_role_type.emplace_back();
        r.type_id = ++id;
        r.meta = DRoleMetaIndex{};
        r.meta->career = career;
        r.environment = EnEnvironmentType::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
        r.create_default_item_config_ids = kit_entries(weapons_of(career));
        for (std::int32_t level = 1; level <= 5; ++level) {
            ExcelRoleLevelUpgrade& up = t.excel_role_level_upgrade.emplace_back();
            up.role_type_id = r.type_id;
            up.role_level = level;
            up.role_attribute = DBattleAttributeOffset{};
            // Maximum health rises from 110 at level 1 to 150 at level 5 and the attack bonus
            // equals the level, while movement speed stays at 450. All classes get the same
            // numbers.
            up.role_attribute->defend_max_health_base = fixed(100.0f + 10.0f * static_cast<float>(level));
            up.role_attribute->speed_move_speed_base = fixed(450.0f);
            up.role_attribute->attack_attack_bonus = fixed(static_cast<float>(level));
        }
    }
    for (std::int32_t level = 1; level <= 5; ++level) {
        ExcelRoleLevelExp& e = t.excel_role_level_exp.emplace_back();
        e.level = level;
        // Levels 1 to 4 ask for 100, 200, 300 and 400; the top level holds 0. The limit of five is
        // repeated in the loop above and has to change with it.
        e.max_exp = level == 5 ? 0 : 100 * level;
    }
    for (const std::int32_t map : {1, 10201}) {
        // Both maps get the same three steps of time alive and experience: 10 from the start, 30
        // at 60 and 80 at 300. One entry has to name std::pair, because the list's type cannot be
        // deduced from bare braces.
        for (const auto& [alive, exp] : {std::pair{0, 10}, {60, 30}, {300, 80}}) {
            ExcelMapExp& m = t.excel_map_exp.emplace_back();
            m.map_id = map;
            m.alive_time = alive;
            m.exp = exp;
        }
    }
}

// Sets up one market with one tab. The tab number 5 joins the market, the tab and the products, so
// it has to stay the same in all three places.
void merchant(ConfigTables& t) {
    ExcelMarketInfo& info = t.excel_market_info.emplace_back();
    info.market_id = kMerchantMarketId;
    info.data = MarketInfo{};
    info.data->market_tab_ids = {5};
    ExcelMarketTabInfo& tab = t.excel_market_tab_info.emplace_back();
    tab.market_tab_id = 5;
    tab.data = MarketTabInfo{};
    // Pool 7 below is where the count leaves a choice: it holds four goods, beside the three in
    // pool 0.
    tab.data->random_count = 2;
    const std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> goods[] = {
        // item, count, price, pool (0: always on sale)
        {kHealingPotion, 1, 6, 0}, {kShieldPotion, 1, 8, 0}, {kDemoTorch, 1, 5, 0},
        {kDemoBurstFlask, 1, 10, 7}, {kDemoFireFlask, 1, 12, 7}, {kDemoEarthFlask, 1, 12, 7},
        {kDemoGreatsword, 1, 120, 7}};
    // Raised before use, so the goods are products 1 to 7 in the order of the list. The same
    // number is the display order, so moving a line changes both.
    std::int32_t id = 0;
    for (const auto& [item, count, price, pool] : goods) {
        ExcelMarketProductItem& row = t.excel_market_product_item.emplace_back();
        row.product_id = ++id;
        row.market_tab_id = 5;
        row.refresh_pool_id = pool;
        MarketProductItem p;
        p.display_order = id;
        p.is_on_sale = true;
        p.random_weight = 1;
        // A product gets one cost option with one price in gold, so there is a single way to pay
        // for it.
        MarketNormalOptionCost option;
        MarketNormalCost cost;
        cost.cost_type = kGoldCostType;
        cost.cost_price = price;
        option.cost_items.push_back(cost);
        p.cost_options.push_back(option);
        DItemOffset reward;
        reward.type_id = item;
        reward.count = count;
        p.reward_items.push_back(reward);
        // The product is built apart and moved into its row as the last step; p must not be used
        // after this.
        row.product = std::move(p);
    }
}

}  // namespace

// Replaces the item side of the given tables in memory and writes nothing. Because each table the
// builders fill is emptied first, running it again gives the same rows and not a second set.
// Tables that are not listed keep what they held.
void demo_item_tables(ConfigTables& t) {
    t.uesource_item_type.clear();
    t.ue_source_equipment.clear();
    t.excel_item_type.clear();
    t.excel_affix_template.clear();
    t.excel_affix_count_random_pool.clear();
    t.excel_affix_pool.clear();
    t.excel_affix_value_template.clear();
    t.excel_battle_attribute_description.clear();
    // Cleared and left empty: none of the builders below adds a row to it.
    t.excel_gear_heirloom_guide.clear();
    t.excel_loot_source_map.clear();
    t.excel_loot_ue_source_choose_group.clear();
    t.excel_loot_choose_group_rate.clear();
    t.excel_item_drop_item.clear();
    t.excel_role_type.clear();
    t.excel_role_level_upgrade.clear();
    t.excel_role_default_equipment.clear();
    t.excel_role_level_exp.clear();
    t.excel_map_exp.clear();
    t.excel_market_info.clear();
    t.excel_market_tab_info.clear();
    t.excel_market_product_item.clear();
    // Runs first, so the sword's template is the first in its table, and that is the row from
    // which write_demo_armory_stock takes its value id.
    gear_and_affixes(t);
    consumables(t);
    loot(t);
    roles(t);
    merchant(t);
}

// The item side of the demo root: the configuration cache's item, gear,
// loot, role, level and market rows replaced by one coherent set, and the
// throwables' blueprint exports with the throw and drink montages.
bool write_demo_items(const fs::path& root) {
    // The whole cache is read, not just the item tables, because it is written back as one file
    // and the other tables have to survive.
    auto tables = read_demo_config(root);
    if (!tables) return false;
    demo_item_tables(*tables);
    // The cache goes first: if it cannot be written, no export is attempted. If an export fails,
    // the new cache is already on disk although the result is false.
    return write_demo_config(root, *tables) && write_demo_throwables(root);
}

// A burning flask under the family name the flask keys look for (key 1,
// "BurningPotion"): the demo fire flask's throw in a folder of its own, an
// item of its own (100055, "Competitive Incendiary Flask", two of them in
// every class's starting bag), so
// that the first flask key and `--auto-flask 1` throw a fire area on the demo
// root.
bool write_demo_burning_potion(const fs::path& root) {
    const fs::path loose = root / "json/loose/Gloomspindle/Content/Demo/Throwables/BurningPotion";
    // The ability is placed in the model's own folder. It points to the flask cooldown and the
    // fire flask that write_demo_throwables exports, so those files have to be written as well for
    // the throw to find them.
    if (!write_text(loose / "SM_BurningPotion.json", R"([{"Name":"SM_BurningPotion","Type":"StaticMesh"}])") ||
        !write_text(loose / "GA_ZHQ_ThrowBurningPotion.json",
                    R"([{"Name":"Default__GA_ZHQ_ThrowBurningPotion_C","Properties":{
"CooldownGameplayEffectClass":{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"},
"SpawnActor":{"ObjectPath":"/Game/Demo/Throwables/Fire/BP_FireFlask.BP_FireFlask_C"},
"BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}])"))
        return false;
    // The rows below are appended without a look for earlier ones, so a second run on the same
    // cache would add them twice. Running write_demo_items afterwards would wipe them out.
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    // Chosen outside the numbers already taken: the demo throwables use equipment ids 9030 to
    // 9033, and the role kits use entries 900 to 946.
    constexpr std::int32_t kItem = 100055, kEquip = 9061, kKitEntry = 990;
    gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
    item.type_id = kItem;
    item.item_minor_type = gs_sim::EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
    item.ue_source_type_id = kItem;
    item.name = "BurningPotion_Demo";
    item.system_repurchase_price = 5;
    gs_sim::UESourceItemType& source = t.uesource_item_type.emplace_back();
    source.type_id = kItem;
    // A stack of five in a single cell, so the two flasks of the kit entry below fit in one stack.
    source.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
    source.ue_source_equipment_equip_id = kEquip;
    source.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_NORMAL;
    gs_sim::UeSourceEquipment& equipment = t.ue_source_equipment.emplace_back();
    equipment.equip_id = kEquip;
    equipment.ue_path = "/Game/Demo/Throwables/BurningPotion/SM_BurningPotion.SM_BurningPotion";
    gs_sim::ExcelRoleDefaultEquipment& kit = t.excel_role_default_equipment.emplace_back();
    kit.config_id = kKitEntry;
    kit.item_id = kItem;
    kit.count = 2;
    kit.wear_part = gs_sim::EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID;
    // One kit entry is shared by all the roles, unlike the separate rows that roles makes, so
    // changing its count changes it for each class. The loop covers the roles already in the
    // cache; with an empty role table nobody gets the flask.
    for (auto& role : t.excel_role_type) role.create_default_item_config_ids.push_back(kKitEntry);
    return write_demo_config(root, t);
}

// ---------------------------------------------------------------- armory stock

// The arena's armory on the demo root: swords, daggers and maces among the
// weapon families it lays out, and two "_0101" flasks for its flask table.
// Written before the item icons, so that every new row gets its icon. Each
// reads by a name of its own: the weapons by their rarity and kind, the
// flasks under ids whose names the client knows.
bool write_demo_armory_stock(const fs::path& root) {
    // Appends to the tables it reads, so it relies on write_demo_items having replaced them
    // before, and a repeated run would add the same stock again.
    auto tables = read_demo_config(root);
    if (!tables) return false;
    gs_sim::ConfigTables& t = *tables;
    using W = gs_sim::EnWeaponEquipType;
    using S = gs_sim::EnGearEquipSubType;
    using R = gs_sim::EnItemRarity;
    // One line of the weapon stock. The width is not listed because each of these weapons is one
    // cell wide; rows is the height.
    struct Weapon {
        std::int32_t id;  // 181 FF nnnn: FF the family
        std::int32_t equip;
        W hand;
        std::int32_t rows;
        float lo, hi;  // attack
        S::Kind kind;
        R::Kind rarity;
    };
    // The ids carry the family in their fourth and fifth digits: 181010001 and 181010002 are both
    // 01, the swords, 181110001 is 11, the dagger, and 181120001 is 12, the mace.
    const Weapon weapons[] = {
        {181010001, 9201, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 18, 26, S::EN_GEAR_EQUIP_SUBTYPE_SWORD,
         R::EN_ITEM_RARITY_NORMAL},
        {181010002, 9202, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 22, 30, S::EN_GEAR_EQUIP_SUBTYPE_SWORD,
         R::EN_ITEM_RARITY_LEGENDARY},
        {181110001, 9203, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 2, 12, 18, S::EN_GEAR_EQUIP_SUBTYPE_DAGGER,
         R::EN_ITEM_RARITY_NORMAL},
        {181120001, 9204, W::EN_WEAPON_EQUIP_TYPE_ONLYRIGHT, 3, 25, 34, S::EN_GEAR_EQUIP_SUBTYPE_MACE,
         R::EN_ITEM_RARITY_NORMAL},
    };
    // Takes the value id that the cache's first template uses, 77 after write_demo_items, so the
    // new templates share its ranges. With no template, or a first one without data, it falls back
    // to 0. It is copied as a number before the loop, since the loop adds to the same table.
    const std::int32_t value_template =
        t.excel_affix_template.empty() || !t.excel_affix_template.front().data
            ? 0
            : t.excel_affix_template.front().data->affix_value_id;
    for (const Weapon& wp : weapons) {
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = wp.id;
        item.ue_source_type_id = wp.id;
        item.system_repurchase_price = 30;
        gs_sim::UESourceItemType& row = t.uesource_item_type.emplace_back();
        row.type_id = wp.id;
        // Stack, height, width: the dagger becomes {1, 2, 1} and the other weapons {1, 3, 1}.
        row.position_cfg = gs_sim::DItemPositionCfg{1, wp.rows, 1};
        row.ue_source_equipment_equip_id = wp.equip;
        row.rarity = R(wp.rarity);
        // These rows get a hand, a kind and no blueprint path, unlike the kit weapons, whose rows
        // name one.
        gs_sim::UeSourceEquipment& eq = t.ue_source_equipment.emplace_back();
        eq.equip_id = wp.equip;
        eq.equip_subtype = S(wp.kind);
        gs_sim::EquipmentWeaponConfig& w = eq.weapon_configs.emplace_back();
        w.is_weapon = true;
        w.weapon_equip_type = wp.hand;
        // A roll needs a template: one basic attack affix, no random ones.
        gs_sim::ExcelAffixTemplate& tpl = t.excel_affix_template.emplace_back();
        tpl.item_id = wp.id;
        tpl.data = gs_sim::DBattleAffixOffset{};
        tpl.data->affix_value_id = value_template;
        gs_sim::DBattleAffixFixedRule& f = tpl.data->fixed_rule.emplace_back();
        f.affix_type = gs_sim::EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC;
        gs_sim::DBattleAttributeValueOffset attack;
        // The same form as ranged gives: the first sword's attack runs from 18 to 26 in steps of
        // 1.
        attack.offset = gs_sim::DBattleAffixAttributeOffsetValue{wp.lo, wp.hi, 1};
        f.attribute = gs_sim::DBattleAttributeOffset{};
        f.attribute->attack_right_weapon_attack = attack;
    }
    // Two flasks whose abilities end in "_0101", each in its model's folder,
    // throwing the demo burst: the Smokescreen Flask and the Mimic Potion.
    const std::pair<std::int32_t, const char*> flasks[] = {{100050, "Smoke_0101"}, {100019, "Mimic_0101"}};
    // Counted by index because the equipment id comes from the position: 9211 for Smoke_0101 and
    // 9212 for Mimic_0101. A flask put in front would shift the ids of those after it.
    for (std::size_t i = 0; i < std::size(flasks); ++i) {
        const auto [id, name] = flasks[i];
        const std::int32_t equip = 9211 + static_cast<std::int32_t>(i);
        gs_sim::ExcelItemType& item = t.excel_item_type.emplace_back();
        item.type_id = id;
        item.item_minor_type = gs_sim::EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        item.ue_source_type_id = id;
        item.system_repurchase_price = 5;
        gs_sim::UESourceItemType& row = t.uesource_item_type.emplace_back();
        row.type_id = id;
        row.position_cfg = gs_sim::DItemPositionCfg{5, 1, 1};
        row.ue_source_equipment_equip_id = equip;
        row.rarity = gs_sim::EnItemRarity::EN_ITEM_RARITY_NORMAL;
        gs_sim::UeSourceEquipment& eq = t.ue_source_equipment.emplace_back();
        eq.equip_id = equip;
        // The name fills the folder, the file and the object alike, as in
        // /Game/Demo/Throwables/Smoke_0101/SM_Smoke_0101.SM_Smoke_0101. The folder must be the one
        // the ability file is written to below.
        eq.ue_path = fmt::format("/Game/Demo/Throwables/{0}/SM_{0}.SM_{0}", name);
        // In a format string a doubled brace stands for one literal brace, so the four closing
        // ones at the end come out as two, for Properties and its object. The single empty pair
        // takes the name. The ability spawns the burst flask exported by write_demo_throwables.
        const std::string ability = fmt::format(
            R"([{{"Name":"Default__GA_ZHQ_Throw{}_C","Properties":{{)"
            R"("CooldownGameplayEffectClass":{{"ObjectPath":"/Game/Demo/Throwables/GE_FlaskCooldown.GE_FlaskCooldown_C"}},)"
            R"("SpawnActor":{{"ObjectPath":"/Game/Demo/Throwables/Burst/BP_BurstFlask.BP_BurstFlask_C"}},)"
            R"("BornUpAdjust":10.0,"BornRightAdjust":15.0,"PitchAdjust":10.0,"YawAdjust":0.0,"VelocityMag":1400.0}}}}])",
            name);
        // A failure here returns before the cache is written, so the cache never gains rows for a
        // flask whose ability file could not be made.
        if (!write_text(root / fmt::format("json/loose/Gloomspindle/Content/Demo/Throwables/{0}/GA_ZHQ_Throw{0}.json", name),
                        ability))
            return false;
    }
    return write_demo_config(root, t);
}

}  // namespace gs_demo
