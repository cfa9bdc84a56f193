/*
 * Adds one legendary throwing shield to a demo data root that has already been generated. It first
 * writes small JSON assets for the ability set, its abilities, their effects and the projectile,
 * then appends two rows to the weapon import list, and last parses the config cache, adds records
 * linked by shared ids and writes it back. The import list and the cache must exist beforehand.
 * Neither is searched for earlier entries, so a second run on the same root adds the rows and
 * records again.
 */
#include "demo_data/skills.hpp"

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


constexpr std::string_view kAssets = "json/assets/Gloomspindle/Content/Demo/Legend/";
constexpr std::string_view kLoose = "json/loose/Gloomspindle/Content/Demo/Legend/";
// The item type and equipment records below both carry this id, which is what joins them.
constexpr std::int32_t kEquip = kDemoThrowingShield + 2;
constexpr std::int32_t kAlias = 61, kAbilitySet = 610;
constexpr std::int32_t kShieldSubtype = 63;

// The error code overload keeps a directory failure from throwing; the result rests on the write
// alone.
bool write(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return whorl::write_file_atomic(path, text).has_value();
}

// The doubled braces are literal ones to fmt. The arguments are pasted in unescaped, so properties
// must be a complete JSON object, and extra, which lands after the first object inside the array,
// must start with a comma.
std::string bp(std::string_view name, std::string_view properties, std::string_view extra = "") {
    return fmt::format(R"([{{"Name":"Default__{}_C","Properties":{}}}{}])", name, properties, extra);
}

}  // namespace

bool write_demo_affix_items(const fs::path& root) {
    // The references form a chain that a rename has to follow: the ability set names both
    // abilities, the projectile names the slow and damage effects, and the life steal ability
    // names the leech effect.
    const std::pair<std::string, std::string> files[] = {
        {std::string(kLoose) + "AS_DemoThrowingShield.json",
         R"([{"Type":"ZhqAbilitySet","Properties":{"GrantedGameplayAbilities":[
{"Ability":{"ObjectPath":"/Game/Demo/Legend/GA_ZHQ_ShieldProjectile.GA_ZHQ_ShieldProjectile_C"}},
{"Ability":{"ObjectPath":"/Game/Demo/Legend/GA_ZHQ_Affix_LifeStealWhileHit.GA_ZHQ_Affix_LifeStealWhileHit_C"}}]}}])"},
        {std::string(kAssets) + "GA_ZHQ_ShieldProjectile.json",
         bp("GA_ZHQ_ShieldProjectile", R"({"Max Distance":1500,"Unselect Angle":40})")},
        {std::string(kAssets) + "B_ShieldProjectile.json",
         bp("B_ShieldProjectile",
            R"({"Level1GEList":[{"ObjectPath":"/Game/Demo/Legend/GE_DemoShieldSlow.0"},{"ObjectPath":"/Game/Demo/Legend/GE_DemoShieldDamage.0"}],"MaxExistTime":3,"MaxHitNum":2,"QueryRadius":400})",
            R"(,{"Type":"ProjectileMovementComponent","Properties":{"InitialSpeed":2000}})")},
        {std::string(kAssets) + "GE_DemoShieldSlow.json",
         bp("GE_DemoShieldSlow", R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":2}},
"Modifiers":[{"Attribute":{"AttributeName":"MoveSpeedRate"},"ModifierOp":"E::4","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.25}}}]})")},
        {std::string(kAssets) + "GE_DemoShieldDamage.json",
         bp("GE_DemoShieldDamage", R"({"Executions":[{"CalculationModifiers":[
{"CapturedAttribute":{"AttributeToCapture":{"AttributeName":"MoveFactorRate"}},"ModifierOp":"E::3","ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":1.5}}}]}]})")},
        {std::string(kAssets) + "GE_ZHQ_ShieldProjectile_Cooldown.json",
         bp("GE_ZHQ_ShieldProjectile_Cooldown", R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":4}}})")},
        {std::string(kAssets) + "GA_ZHQ_Affix_LifeStealWhileHit.json",
         bp("GA_ZHQ_Affix_LifeStealWhileHit", R"({"Effect":{"ObjectPath":"/Game/Demo/Legend/GE_DemoLeech.0"}})")},
        {std::string(kAssets) + "GE_DemoLeech.json",
         bp("GE_DemoLeech", R"({"Modifiers":[{"Attribute":{"AttributeName":"LifeLeachRate"},"ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.2}}}],
"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":3}},"StackLimitCount":3})")},
    };
    // The paths must stay relative, since joining an absolute path would drop the root.
    for (const auto& [path, text] : files)
        if (!write(root / path, text)) return false;

    // The throw's projectile and cooldown are found through the ability's imports.
    const fs::path tsv = root / "recovered/weapon_imports.tsv";
    // Read whole and written back whole; the list must already end in a newline, or the first new
    // row would run into its last line.
    auto text = read_file_bytes(tsv);
    if (!text) return false;
    *text +=
        "Gloomspindle/Content/Demo/Legend/GA_ZHQ_ShieldProjectile.uasset\t/Game/Demo/Legend/B_ShieldProjectile\n"
        "Gloomspindle/Content/Demo/Legend/GA_ZHQ_ShieldProjectile.uasset\t/Game/Demo/Legend/GE_ZHQ_ShieldProjectile_Cooldown\n";
    if (!whorl::write_file_atomic(tsv, *text)) return false;

    const fs::path cache = root / kConfigCacheFile;
    // A failed read or parse returns before the cache is touched, though the assets and import
    // rows are already on disk.
    auto bytes = read_file_bytes(cache);
    if (!bytes) return false;
    auto tables = parse_config_tables(*bytes);
    if (!tables) return false;
    // Each reference here points into a different table that gets one append, so no later append
    // can move the record being filled.
    ExcelAffixTemplate& affixes = tables->excel_affix_template.emplace_back();
    affixes.item_id = kDemoThrowingShield;
    affixes.data.emplace();
    affixes.data->legendary_rule.emplace_back().affix_alias_id = kAlias;
    ExcelAffixLegendaryRule& rule = tables->excel_affix_legendary_rule.emplace_back();
    rule.affix_alias_id = kAlias;
    rule.offset.emplace();
    rule.offset->ability_set_id = kAbilitySet;
    UESourceAbilitySet& set = tables->uesource_ability_set.emplace_back();
    set.ue_source_id = kAbilitySet;
    // Closes the chain from the item through alias 61, its rule and set 610 to the asset written
    // above.
    set.ue_path = "AbilitySet'/Game/Demo/Legend/AS_DemoThrowingShield.AS_DemoThrowingShield'";
    UESourceItemType& type = tables->uesource_item_type.emplace_back();
    type.type_id = kDemoThrowingShield;
    type.ue_source_equipment_equip_id = kEquip;
    // Named by rarity and kind, apart from the other shields: "Unique Shield".
    type.rarity = EnItemRarity(EnItemRarity::EN_ITEM_RARITY_UNIQUE);
    UeSourceEquipment& equipment = tables->ue_source_equipment.emplace_back();
    equipment.equip_id = kEquip;
    equipment.equip_subtype = EnGearEquipSubType::from_number(kShieldSubtype);
    EquipmentWeaponConfig& held = equipment.weapon_configs.emplace_back();
    held.is_weapon = true;
    held.weapon_equip_type = EnWeaponEquipType(EnWeaponEquipType::EN_WEAPON_EQUIP_TYPE_ONLYLEFT);
    equipment.ue_path = "/Game/Demo/Legend/BP_DemoThrowingShield";
    whorl::json::Writer w;
    config::write<ConfigTables>(w, *tables);
    return whorl::write_file_atomic(cache, std::move(w).take()).has_value();
}

}  // namespace gs_demo
