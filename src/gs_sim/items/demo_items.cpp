/*
 * Writes a small set of blueprint-export JSON files under a data root and appends the table rows
 * that lead to them. write_demo_throwables walks kFiles and add_demo_throwable_rows walks
 * kThrowables; neither reads what the other produced, so they may run in either order. The two
 * halves meet through path strings: an equipment row's ue_path names a place under
 * /Game/Demo/Throwables, and the JSON texts name one another in the same form. Renaming a file or
 * folder therefore means changing the texts and table paths that point at it too.
 */
#include "gs_sim/items/demo_items.hpp"

#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {

namespace {

namespace fs = std::filesystem;

// Both views point at string literals, which live as long as the program, so the table can be
// constexpr and owns no memory.
struct DemoFile {
    std::string_view path;  // under the data root
    std::string_view text;
};

constexpr std::string_view kLoose = "json/loose/Gloomspindle/Content/Demo/Throwables/";
constexpr std::string_view kMontages =
    "json/assets/Gloomspindle/Content/ZHQ/Character/Shared/Animation/1st/OtherItems/";

// Paths are relative to kLoose unless they begin with "@" (the montage folder).
constexpr DemoFile kFiles[] = {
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

// Ties an item id to its equipment row: `equip` is the key shared by the source row and the
// equipment row, and `path` becomes that row's ue_path.
struct DemoThrowable {
    std::int32_t item;
    std::int32_t equip;
    std::string_view path;
};
// The equipment ids must be free in the tables these rows are appended to. game_data_build keeps
// the last row of a repeated id, so a clash would give another item this row's equipment.
constexpr DemoThrowable kThrowables[] = {
    {kDemoBurstFlask, 9030, "/Game/Demo/Throwables/Burst/SM_BurstFlask.SM_BurstFlask"},
    {kDemoFireFlask, 9031, "/Game/Demo/Throwables/Fire/SM_FireFlask.SM_FireFlask"},
    {kDemoEarthFlask, 9032, "/Game/Demo/Throwables/Earth/SM_EarthFlask.SM_EarthFlask"},
    {kDemoTorch, 9033, "/Game/Demo/Throwables/Torch/Model/SM_Torch.SM_Torch"},
};

// Replaces a file that already exists. Binary mode keeps the line breaks inside the raw strings as
// they are on every platform. A failed open needs no check of its own, since writing to a failed
// stream does nothing and leaves it failed for the final test.
bool write(const fs::path& file, std::string_view text) {
    std::error_code ec;
    // The error_code form reports through ec instead of throwing, and a folder that is already
    // there is no error.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::ofstream out(file, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// Stops at the first file that can't be written and leaves the earlier ones in place; a second run
// simply writes them again.
bool write_demo_throwables(const fs::path& root) {
    for (const DemoFile& f : kFiles) {
        const bool montage = f.path.starts_with('@');
        // The marker is cut off before joining: "@AM_Torch_Sub_Throw_1st.json" lands in the
        // montage folder as AM_Torch_Sub_Throw_1st.json, while "Fire/GE_Fire.json" keeps its
        // subfolder under kLoose.
        const fs::path file = montage ? root / kMontages / f.path.substr(1) : root / kLoose / f.path;
        if (!write(file, f.text)) return false;
    }
    return true;
}

// Adds one row to each of three tables per throwable, chained by id: item row to source row to
// equipment row to ue_path. Calling it twice on the same tables appends the rows twice. The three
// references stay valid through a round because each points into a different vector.
void add_demo_throwable_rows(ConfigTables& tables) {
    for (const DemoThrowable& t : kThrowables) {
        ExcelItemType& item = tables.excel_item_type.emplace_back();
        item.type_id = t.item;
        item.item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
        // The source row below uses the item's own id, so this link and source.type_id must stay
        // equal.
        item.ue_source_type_id = t.item;
        item.system_repurchase_price = 5;
        UESourceItemType& source = tables.uesource_item_type.emplace_back();
        source.type_id = t.item;
        source.position_cfg = DItemPositionCfg{t.item == kDemoTorch ? 1 : 5, 1, 1};
        source.ue_source_equipment_equip_id = t.equip;
        source.rarity = EnItemRarity::EN_ITEM_RARITY_NORMAL;
        // No weapon or gear config is filled in, so item_info_of finds no wear part for these
        // items: they can lie in the backpack, but wear() refuses them.
        UeSourceEquipment& equipment = tables.ue_source_equipment.emplace_back();
        equipment.equip_id = t.equip;
        equipment.ue_path = std::string(t.path);
    }
}

}  // namespace gs_sim
