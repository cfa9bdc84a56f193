/*
 * Builds synthetic hero skill data as JSON exports under a demo root and adds the matching rows to
 * the configuration tables. Small builders wrap bare numbers in the export shapes, fixed lists
 * pair them with relative paths, and the writers put them on disk. write_demo_class_skills joins
 * the two halves: it writes the files first, then reads the configuration, extends it in memory
 * and saves it once. The fighter's files and the gear tuning have writers of their own that leave
 * the configuration alone. The writers stop and return false at the first failure, and what was
 * written before it stays on disk.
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
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/skills/class_skill_tables.hpp"
#include "whorl/files.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

namespace {

// An export list holding one class-defaults export.
std::string defaults(std::string_view properties) {
    // Takes the bare members without the outer braces, since the template supplies them. Doubled
    // braces are fmt escapes for one literal brace, so the run after Properties is an opening
    // brace, the inserted text and two closing ones. The defaults export comes second in the list,
    // after the class entry.
    return fmt::format(R"([{{"Type":"BlueprintGeneratedClass"}},{{"Name":"Default__Demo","Properties":{{{}}}}}])",
                       properties);
}
// Wraps ready-made key objects, separated by commas, as the only export of a curve asset. The text
// goes in unchecked, so each key has to be valid JSON already.
std::string curve(std::string_view keys) {
    return fmt::format(R"([{{"Properties":{{"FloatCurve":{{"Keys":[{}]}}}}}}])", keys);
}
// A cost effect: cost(20) gives one modifier whose custom magnitude has a coefficient value of 20,
// nested inside the class defaults. The number is written as given, with no sign added.
std::string cost(double coefficient) {
    return defaults(fmt::format(
        R"("Modifiers":[{{"ModifierMagnitude":{{"CustomMagnitude":{{"Coefficient":{{"Value":{}}}}}}}}}])",
        coefficient));
}
// An effect that lasts `secs`. `more` is pasted straight after the duration member, so when it
// isn't empty it must start with a comma, as slow() does, or the JSON breaks.
std::string duration(double secs, std::string_view more = "") {
    return defaults(fmt::format(
        R"("DurationMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}{})", secs, more));
}
// A timed effect with one modifier, built by handing duration() the extra member. The sign of the
// magnitude passes through unchanged: slow(0.4, 2) stores 0.4 for 2 seconds and slow(-0.3, 1.5)
// stores -0.3 for 1.5.
std::string slow(double magnitude, double secs) {
    return duration(secs, fmt::format(
        R"(,"Modifiers":[{{"ModifierMagnitude":{{"ScalableFloatMagnitude":{{"Value":{}}}}}}}])",
        magnitude));
}
// Like defaults(), it takes members without outer braces, but it writes a single export named Demo
// with no class entry before it and no Default__ prefix. Swapping the two builders changes both
// the name and the position of the export that holds the numbers.
std::string numbers(std::string_view properties) {
    return fmt::format(R"([{{"Name":"Demo","Properties":{{{}}}}}])", properties);
}

// Pairs of a path below the hero folder and the full JSON text. The list is built on the first
// call and kept for the life of the program, so the returned reference stays valid. Member names,
// including ones with spaces such as "Hitback Distance", belong to the data and must keep their
// spelling.
const std::vector<std::pair<std::string, std::string>>& hero_files() {
    static const std::vector<std::pair<std::string, std::string>> kFiles{
        {"SwordMaster/GameAbility/SwordMasterQ_DamageRate.json",
         curve(R"({"Time":0,"Value":0},{"Time":1000,"Value":0.5})")},
        {"Rogue/GameAbility/Aura_ZHQ_Rouge_Stealth.json",
         numbers(R"("MinDistance2D":300,"MaxZDistance":200)")},
        {"Wizard/GameAbility/WizardQSpeedCurve.json",
         curve(R"({"Time":0,"Value":1500},{"Time":1,"Value":2500})")},
        {"Wizard/GameAbility/WizardQ_DamageRate.json",
         curve(R"({"Time":0,"Value":0},{"Time":1500,"Value":0.3})")},
        {"Wizard/GameAbility/GE_ZHQ_MagicCost_Wizard_Q.json", cost(20)},
        {"Wizard/GameAbility/GE_ZHQ_MagicCost_Wizard_Q1.json", cost(15)},
        {"Wizard/GameAbility/GE_ZHQ_MagicCost_Wizard_Q2.json", cost(35)},
        {"Wizard/GameAbility/GE_ZHQ_Cooldown_WizardQ_ApplyCD.json", duration(1)},
        {"Wizard/GameAbility/GE_ZHQ_Cooldown_WizardQ_ApplyCD_2.json", duration(2)},
        {"Wizard/GameAbility/GA_ZHQ_Wizard_Q_New.json",
         defaults(R"("MaxChargeTime":3,"ReturnEnergyRate":0.5,"MaxDistance":3000,"MaxUnselectAngle":30,)"
                  R"("RestrictWeapon":["EZhqEquipSubType::ZhqEquipSubTypeEquipStaff",)"
                  R"("EZhqEquipSubType::ZhqEquipSubTypeEquipSword","EZhqEquipSubType::ZhqEquipSubTypeEquipDagger",)"
                  R"("EZhqEquipSubType::ZhqEquipSubTypeEquipMace","EZhqEquipSubType::ZhqEquipSubTypeEquipBareHands"],)"
                  R"("ProjectileSpawnData":[{"SpawnDelay":0},{"SpawnDelay":0.1},{"SpawnDelay":0.2}])")},
        {"Wizard/GameAbility/Wizard_E2/GE_ZHQ_Cooldown_Wizard_E3.json", duration(6)},
        {"Wizard/GameAbility/Wizard_E2/GA_ZHQ_Wizard_E3.json",
         defaults(R"("Radius":400,"HitBackDistance":300,"KnockBackDuration":0.3)")},
        {"Wizard/GameAbility/Wizard_E2/GE_ZHQ_Buff_Wizard_E3_SlowDown.json", slow(0.4, 2)},
        {"Wizard/GameAbility/B_ZHQ_Track_Projectile_WizardQ2_Spline_New.json",
         R"([{"Name":"BoxCollision_GEN_VARIABLE","Properties":{"BoxExtent":{"X":20,"Y":20,"Z":20}}},)"
         R"({"Name":"Default__Q2","Properties":{"ExplodeRadius":0}}])"},
        {"Wizard/GameAbility/B_ZHQ_Normal_Projectile_WizardQ3.json",
         R"([{"Name":"ProjectileMovement_GEN_VARIABLE","Properties":{"InitialSpeed":1200,"MaxSpeed":3000}},)"
         R"({"Name":"BoxCollision_GEN_VARIABLE","Properties":{"BoxExtent":{"X":30,"Y":30,"Z":30}}},)"
         R"({"Name":"Default__Q3","Properties":{"AccMag":2000,"ExplodeRadius":250,"Hitback Distance":200}}])"},
        {"Wizard/GameAbility/GE_ZHQ_Buff_Floating_SpeedDown.json", slow(-0.3, 1.5)},
        {"Lich/GameAbility/SnowStormAreaRadius.json",
         curve(R"({"Time":0,"Value":350},{"Time":5,"Value":350})")},
        {"Lich/GameAbility/SnowStormMoveSpeedFactor.json", curve(R"({"Time":0,"Value":200})")},
        {"Lich/GameAbility/Lich_Q_DOT/GA_ZHQ_Lich_Q_DOT_Passive.json", numbers(R"("DamageInterval":1)")},
        {"Lich/GameAbility/Lich_Q_DOT/GA_ZHQ_Lich_Q_DOT_Explode_Passive.json",
         numbers(R"("ExplodeRadius":300,"ExplodeDelayTime":0.5)")},
        {"Lich/GameAbility/Lich_E_IceArmor/GA_ZHQ_Lich_E_IceArmor_Passive.json",
         numbers(R"("CounterRange":300)")},
        {"Priest/GameAbility/Priest_E_Invincible/GA_ZHQ_Priest_E_DoubleCharge.json",
         numbers(R"("DoubleChargeCount":2,"BaseCoolDown":12)")},
        {"Priest/GameAbility/Priest_E_ShieldAOE/GA_ZHQ_Priest_E_ShieldAOE_DoubleCharge.json",
         numbers(R"("DoubleChargeCount":2,"BaseCoolDown":10)")},
        {"DeathKnight/GameAbility/GA_ZHQ_DeathKnightQ_Passive.json",
         numbers(R"("Radius":350,"DamageInterval":0.5)")},
        {"DruidPanther/GameAbility/GA_ZHQ_DruidPanther_DoubleSeeds.json", numbers(R"("BaseCoolDown":15)")},
        {"DruidPanther/GameAbility/GA_ZHQ_DruidPanther_DoubleHeal.json", numbers(R"("BaseCoolDown":12)")},
    };
    return kFiles;
}

// Row names and their one value each, for the shared curve table. The dot is part of the row name
// and does not mean nesting. Names are held as views, which works because they point at string
// literals; a name built at run time would need storage that outlives this static list.
const std::vector<std::pair<std::string_view, double>>& curve_rows() {
    static const std::vector<std::pair<std::string_view, double>> kRows{
        {"GE_ZHQ_Damage_Instant_Projectile_SwordMasterQ_Sub.MoveFactorRate", 0.8},
        {"GE_ZHQ_Damage_Instant_Projectile_SwordMasterE.MoveFactorRate", 0.6},
        {"GE_ZHQ_Damage_Instant_Projectile_StarsilverRogue_Q.MoveFactor", 0.7},
        {"GE_ZHQ_StarsilverRogue_Skill1_Wound.MoveSpeedPercent", 0.3},
        {"GE_ZHQ_Damage_Instant_Projectile_WizardQ2_New.MoveFactorRate", 0.9},
        {"GE_ZHQ_Damage_Instant_Projectile_WizardQ3.MoveFactorRate", 2.5},
        {"GE_ZHQ_Damage_Wizard_E3_AddDamage.Damage.Base", 1.2},
        {"GE_ZHQ_Damage_Instant_Lich_Q_Ice.MoveFactorRate", 0.5},
        {"GE_ZHQ_Damage_Instant_Lich_Q_Ice_Stage2.MoveFactorRate", 0.3},
        {"GE_Lich_FridgeHeal.ScalableFloatMagnitude", 3},
        {"GE_Lich_FridgeHeal.Heal.MaxHPRate", 0.05},
        {"GE_Buff_DOT_Lich_Q_Ice.Duration", 4},
        {"GE_ZHQ_Damage_OverTime_Lich_Q_Dot.MoveFactorRate", 0.2},
        {"GE_ZHQ_Heal_Lich_Q_DOT.Base", 5},
        {"GE_ZHQ_Heal_Lich_Q_DOT.MoveFactor", 0.1},
        {"GE_ZHQ_Damage_Instant_Lich_Q_Dot.MoveFactorRate", 0.8},
        {"GE_ZHQ_Buff_Lich_E_IceArmor_AddShield_1.MoveFactor", 0.5},
        {"GE_ZHQ_Buff_Lich_E_IceArmor.Duration", 8},
        {"GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.Base", 50},
        {"GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.AdditiveHeal", 10},
        {"GE_ZHQ_Heal_Priest_Q_AOE_Lv1.Heal.ArttackBoostRateToBase", 0.5},
        {"GE_ZHQ_Damage_Instant_Priest_Q_AOE.MoveFactorRate", 0.6},
        {"GE_ZHQ_HealSingle_Basic_Priest_Q.Base", 40},
        {"GE_ZHQ_HealSingle_Basic_Priest_Q.Additive", 5},
        {"GE_ZHQ_HealSingle_Basic_Priest_Q1.Base", 80},
        {"GE_ZHQ_HealSingle_Basic_Priest_Q1.Additive", 10},
        {"GE_ZHQ_Buff_Priest_Invincible.ScalableFloatMagnitude", 2},
        {"GE_ZHQ_Buff_Priest_E_ShieldAOE_AddShield_1.MoveFactor", 0.8},
        {"GE_ZHQ_Buff_Priest_E_ShieldAOE_AddShield.Duration", 6},
        {"GE_ZHQ_Damage_Instant_DeathKnightQ.MoveFactorRate", 0.3},
        {"GE_ZHQ_Damage_Instant_DeathKnightQ.MoveFactorRate2", 0.4},
        {"GE_ZHQ_Damage_Instant_DeathKnightE.MoveFactorRate", 1.0},
        {"GE_ZHQ_NaturalEnergyCost_DruidPanther_ActiveQ.CurNaturalEnergy", 30},
        {"GE_ZHQ_DruidPanther_PantherNEReduce.CurNaturalEnergy", 5},
        {"GE_ZHQ_DruidPanther_Q_Transform.MoveSpeedBase", 150},
        {"GE_ZHQ_Damage_Instant_DruidPanther_E_Panther.MoveFactorRate", 1.2},
        {"GE_ZHQ_Damage_InstantDruidPanther_E_Human.MoveFactorRate", 0.5},
        {"GE_ZHQ_DruidPanther_E_Heal.MoveFactorRate", 0.05},
    };
    return kRows;
}

// Makes the parent folders and then writes the text. The error code keeps create_directories from
// throwing and is not looked at, so the answer rests on the file write alone.
bool write(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    return whorl::write_file_atomic(path, text).has_value();
}

}  // namespace

// Adds files that are missing and merges rows into the curve table, and the two behave differently
// on a second run. An existing file is skipped, so an edit to hero_files() shows up only where
// that file is absent. The rows from curve_rows() are set again each time, so edits there do reach
// an existing table.
bool write_demo_hero_skill_files(const std::filesystem::path& root) {
    const std::filesystem::path hero = root / kHeroFolder;
    for (const auto& [file, text] : hero_files()) {
        // A file the demo root already has (the wizard's speed curve) stays.
        if (std::filesystem::exists(hero / file)) continue;
        if (!write(hero / file, text)) return false;
    }
    // Merge the class rows into the curve table, keeping the rows there.
    const std::filesystem::path table = hero / "CareerSkillDamageCurveTable.json";
    // Starts from an empty array, which stays in use when the table is missing, does not parse, is
    // not an array or has no entries.
    Json doc = Json::array();
    if (auto bytes = read_file_bytes(table)) {
        if (auto parsed = parse_json(*bytes); parsed && parsed->is_array() && !parsed->empty())
            doc = std::move(*parsed);
    }
    // The rows live in the first export, so there must be one before doc[0] is used. After this
    // point doc must not grow, because `rows` below is a reference into it.
    if (doc.empty()) doc.push_back(Json::object());
    Json& rows = doc[0]["Rows"];
    // Looking up "Rows" on an object without it inserts a null, which becomes an empty object
    // here. Any other value that isn't an object is replaced too, as the loop indexes by row name.
    if (!rows.is_object()) rows = Json::object();
    for (const auto& [row, value] : curve_rows()) {
        Json key = Json::object();
        key["Time"] = 0;
        key["Value"] = value;
        Json keys = Json::array();
        keys.push_back(std::move(key));
        // Creates the row if needed and otherwise replaces only its Keys, so other members of an
        // existing row survive. For example, "GE_ZHQ_Buff_Lich_E_IceArmor.Duration" ends up with
        // the single key Time 0, Value 8.
        rows[std::string(row)]["Keys"] = std::move(keys);
    }
    return write(table, doc.dump(2) + "\n");
}

// Skill numbers as id and text rows. The values are strings because they can carry a unit:
// "RogueQ_DamageRes" is "50%", percent sign included, while the others are plain digits.
std::vector<ExcelSkillNumExchange> demo_skill_numbers() {
    const std::pair<const char*, const char*> kNumbers[] = {
        {"SwordMasterE_Time", "6"},     {"SwordMasterQ_SwordNum", "4"},
        {"SwordMasterE_SwordNum", "3"}, {"RogueQ_DamageRes", "50%"},
        {"RogueE_Time", "4"},           {"RogueE2_Time", "5"},
        {"RogueE3_Time", "6"},          {"StarsilverRogueQ_Time", "2"},
        {"StarsilverRogueQ_Num", "3"},  {"DeathKnightQ_Time", "2"},
        {"DruidE_Time", "10"},
    };
    std::vector<ExcelSkillNumExchange> out;
    for (auto [id, value] : kNumbers) {
        ExcelSkillNumExchange row{};
        row.id = id;
        row.value = value;
        out.push_back(std::move(row));
    }
    return out;
}

// Gives careers 4 to 8 their Power in two steps: it first builds one attribute record per career,
// then either merges it into the roles a career already has or appends a new role with one level.
// Run again on the same tables, it finds the roles it added by their career and merges, so they
// are not doubled.
void add_demo_class_roles(ConfigTables& tables) {
    struct Role {
        std::int32_t career;
        DBattleAttributeOffset attributes;
    };
    // Sets only the fixed part of an attribute offset; the other members keep their
    // value-initialized state.
    auto fixed = [](float v) {
        DBattleAttributeValueOffset o{};
        o.fixed_value = v;
        return o;
    };
    std::vector<Role> roles;
    // Careers 4 and 5 use magic: a maximum of 100 and 5 for magic over time. They are the only
    // ones here given a second, over-time number.
    for (std::int32_t career : {4, 5}) {
        DBattleAttributeOffset a{};
        a.magic_max_magic_base = fixed(100);
        a.magic_magic_over_time = fixed(5);
        roles.push_back({career, a});
    }
    // Careers 6 and 7 get a soul energy maximum of 100 and nothing else; career 8 below gets the
    // same amount as natural energy.
    for (std::int32_t career : {6, 7}) {
        DBattleAttributeOffset a{};
        a.soul_energy_max_soul_energy_base = fixed(100);
        roles.push_back({career, a});
    }
    DBattleAttributeOffset druid{};
    druid.natural_energy_max_natural_energy_base = fixed(100);
    roles.push_back({8, druid});
    // Copies the four Power fields and leaves the rest of an existing level's attributes, such as
    // those from the item set, as they are. Fields the source never set are copied as well: for
    // career 6 both magic fields are overwritten with their empty state, so a class ends up with
    // its own kind of Power alone. A new kind of Power needs a line here, or merged roles will not
    // get it.
    auto set_power = [](DBattleAttributeOffset& into, const DBattleAttributeOffset& from) {
        into.magic_max_magic_base = from.magic_max_magic_base;
        into.magic_magic_over_time = from.magic_magic_over_time;
        into.soul_energy_max_soul_energy_base = from.soul_energy_max_soul_energy_base;
        into.natural_energy_max_natural_energy_base = from.natural_energy_max_natural_energy_base;
    };
    for (const Role& r : roles) {
        // A class that already has a role (the demo item set gives one per
        // class) gets the Power on its levels; the skill tables read the
        // first role of a class.
        bool merged = false;
        for (const ExcelRoleType& t : tables.excel_role_type) {
            // The meta record is optional, so it is tested before its career is read; a role type
            // without one is passed over.
            if (!t.meta || t.meta->career.number() != r.career) continue;
            for (ExcelRoleLevelUpgrade& level : tables.excel_role_level_upgrade) {
                // Levels are joined to their role by type id. Every level of the role gets the
                // same Power, so it does not grow with level.
                if (level.role_type_id != t.type_id) continue;
                // A level without attributes gets an empty record first, since set_power writes
                // into an existing one.
                if (!level.role_attribute) level.role_attribute = DBattleAttributeOffset{};
                set_power(*level.role_attribute, r.attributes);
            }
            // Set once a role type of this career is found, whether or not it had level rows. The
            // search goes on, so further role types of the same career are updated too.
            merged = true;
        }
        if (merged) continue;
        ExcelRoleType type{};
        // New ids are 9000 plus the career, so career 4 becomes role type 9004 and career 8
        // becomes 9008. Other role types must stay clear of 9004 to 9008.
        type.type_id = 9000 + r.career;
        DRoleMetaIndex meta{};
        meta.career = EnRoleCareerType::from_number(r.career);
        type.meta = meta;
        type.environment = EnEnvironmentType::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
        tables.excel_role_type.push_back(std::move(type));
        ExcelRoleLevelUpgrade level{};
        // Must be the same id as the type's above, as this is the only link between a level row
        // and its role. Only level 1 is added.
        level.role_type_id = 9000 + r.career;
        level.role_level = 1;
        level.role_attribute = r.attributes;
        tables.excel_role_level_upgrade.push_back(std::move(level));
    }
}

// Writes two abilities into the shield's weapon folder and the two effects they point at into a
// separate effect folder under a different root. The link is the ObjectPath, in which /Game stands
// for the Content folder: /Game/Weapons/GE/GE_DemoFast.0 leads to GE_DemoFast.json. Rename a file
// and its ObjectPath together.
bool write_demo_legendary_shield(const std::filesystem::path& root) {
    const std::filesystem::path loose = root / "json/loose/Gloomspindle/Content/Weapons/WP_DemoShield";
    const std::filesystem::path ge = root / "json/assets/Gloomspindle/Content/Weapons/GE";
    // Unlike defaults(), this expects `properties` to be a complete object with its own braces. It
    // also builds the export name from the asset name, so GE_DemoFast becomes
    // Default__GE_DemoFast_C.
    auto bp = [](std::string_view name, std::string_view properties) {
        return fmt::format(R"([{{"Name":"Default__{}_C","Properties":{}}}])", name, properties);
    };
    // Followed through, the block ability leaves its first shield slot empty and names
    // GE_DemoShield in the second, which lasts 4 seconds. The guard ability names GE_DemoFast,
    // which adds 0.3 to MoveSpeedPercent for 3 seconds.
    const std::pair<std::filesystem::path, std::string> files[] = {
        {loose / "GA_DemoShieldBlock.json",
         bp("GA_DemoShieldBlock", R"({"GEAddShield1":{},"GEAddShield2":{"ObjectPath":"/Game/Weapons/GE/GE_DemoShield.0"}})")},
        {loose / "GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed.json",
         bp("GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed",
            R"({"SpeedUpGE":{"ObjectPath":"/Game/Weapons/GE/GE_DemoFast.0"}})")},
        {ge / "GE_DemoShield.json",
         bp("GE_DemoShield", R"({"DurationMagnitude":{"ScalableFloatMagnitude":{"Value":4}}})")},
        {ge / "GE_DemoFast.json",
         bp("GE_DemoFast",
            R"({"Modifiers":[{"Attribute":{"AttributeName":"MoveSpeedPercent"},)"
            R"("ModifierMagnitude":{"ScalableFloatMagnitude":{"Value":0.3}}}],)"
            R"("DurationMagnitude":{"ScalableFloatMagnitude":{"Value":3}}})")},
    };
    for (const auto& [path, text] : files) {
        if (!write(path, text)) return false;
    }
    return true;
}

// Appends three rows that together make the shield an item. The affix template and the item type
// share kDemoLegendaryShield as their id, and the item type points at the equipment row through
// that id plus 2. Rows are appended without a search for existing ones, so the tables should not
// hold the shield yet.
void add_demo_legendary_shield(ConfigTables& tables) {
    ExcelAffixTemplate affixes{};
    affixes.item_id = kDemoLegendaryShield;
    // A template without data cannot be rolled, so the shield could never be
    // made: an empty record rolls it with no affixes, its passives coming
    // from its weapon folder alone.
    affixes.data.emplace();
    tables.excel_affix_template.push_back(std::move(affixes));
    UESourceItemType type{};
    type.type_id = kDemoLegendaryShield;
    type.ue_source_equipment_equip_id = kDemoLegendaryShield + 2;
    // Named by rarity and kind, apart from the other shields: "Legendary Shield".
    type.rarity = EnItemRarity(EnItemRarity::EN_ITEM_RARITY_LEGENDARY);
    tables.uesource_item_type.push_back(std::move(type));
    UeSourceEquipment equipment{};
    // Has to match ue_source_equipment_equip_id above, or the item type leads to no equipment.
    equipment.equip_id = kDemoLegendaryShield + 2;
    // A shield, held in the left hand.
    equipment.equip_subtype = EnGearEquipSubType(EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_SHIELD);
    // A reference to the new entry inside `equipment`, filled in before the whole record is moved
    // into the table below. The path set after it must name the WP_DemoShield folder, where
    // write_demo_legendary_shield puts the abilities.
    EquipmentWeaponConfig& held = equipment.weapon_configs.emplace_back();
    held.is_weapon = true;
    held.weapon_equip_type = EnWeaponEquipType(EnWeaponEquipType::EN_WEAPON_EQUIP_TYPE_ONLYLEFT);
    equipment.ue_path = "/Game/Weapons/WP_DemoShield/BP_DemoShield";
    tables.ue_source_equipment.push_back(std::move(equipment));
}

namespace {

// The hero assets the fighter's skills and the wizard's Q speed are read
// from: synthetic numbers in the shapes of the extracted files.
constexpr const char* kHero = "json/assets/Gloomspindle/Content/ZHQ/Character/Hero/";

}  // namespace

namespace {

// Paths are relative to kHero, which ends in a slash. The shapes differ on purpose of the format:
// the whirlwind and E3 curves sit under "FloatCurves", the wizard's under "FloatCurve". In
// GA_ZHQ_Fighter_DoubleE.json the numbers are in the second export, behind one with empty
// properties.
constexpr DemoFile kHeroFiles[] = {
    {"CareerSkillDamageCurveTable.json", R"([{"Name": "CareerSkillDamageCurveTable", "Rows": {
  "GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate": {"Keys": [{"Time": 0, "Value": 0.6}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.AttackBoostRate": {"Keys": [{"Time": 0, "Value": 0.2}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ElementResistanceRateNone": {"Keys": [{"Time": 0, "Value": 0.1}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.LifeLeachRate": {"Keys": [{"Time": 0, "Value": 0.05}]},
  "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 8}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.MoveSpeedBase": {"Keys": [{"Time": 0, "Value": 150}]},
  "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.ScalableFloatMagnitude": {"Keys": [{"Time": 0, "Value": 5}]}
}}]
)"},
    {"Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_DoubleE_Inspire_C", "Properties": {
  "BaseCoolDown": 12, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json",
     R"([{"Name": "Default__GA_ZHQ_Fighter_Q_Rupture_To_Target_C", "Properties": {
  "Trigger Interval": 0.5, "Dist Factor": 2.0}}]
)"},
    {"Fighter/GameAbility/Fighter_Q_WhirlWind/CV_ZHQ_Fighter_QWhirlWind.json",
     R"([{"Name": "CV_ZHQ_Fighter_QWhirlWind", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0}, {"Time": 0.5, "Value": 120}, {"Time": 1.5, "Value": 120}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json",
     R"([{"Name": "CV_ZHQ_Fighter_E3", "Properties": {"FloatCurves": {"Keys": [
  {"Time": 0, "Value": 0, "LeaveTangent": 1800}, {"Time": 0.5, "Value": 600}]}}}]
)"},
    {"Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json",
     R"([{"Name": "GA_ZHQ_Fighter_DoubleE", "Properties": {}},
 {"Name": "Default__GA_ZHQ_Fighter_DoubleE_C", "Properties": {
  "BaseCoolDown": 4, "CountTagConfig": [{"Count": 0}, {"Count": 1}, {"Count": 2}]}}]
)"},
    {"Wizard/GameAbility/WizardQSpeedCurve.json",
     R"([{"Name": "WizardQSpeedCurve", "Properties": {"FloatCurve": {"Keys": [
  {"Time": 0, "Value": 600}, {"Time": 0.4, "Value": 1400}, {"Time": 1.2, "Value": 900}]}}}]
)"},
};

}  // namespace

// The gear tuning assets: what a kill layer is worth and the floor of the
// skill cooldown factor, in the export form the gear tuning loader reads.
bool write_demo_gear_tuning(const fs::path& root) {
    auto row = [](double value) {
        // The innermost extra pair of braces matters: it makes Keys an array holding one key
        // object. With one pair fewer, nlohmann would read the two pairs as an object and Keys
        // would lose its array. row(0.02) gives Keys with the single entry Time 0, Value 0.02.
        return nlohmann::ordered_json{{"Keys", {{{"Time", 0}, {"Value", value}}}}};
    };
    nlohmann::ordered_json curves = nlohmann::ordered_json::array();
    curves.push_back({{"Type", "CurveTable"},
                      {"Rows",
                       {{"GE_PlayerAttr_AddMaxHealthPercent", row(0.02)},
                        {"GE_PlayerAttr_AddAttackBoostRate", row(0.01)},
                        {"GE_PlayerAttr_AddCriticalRate", row(0.005)}}}});
    nlohmann::ordered_json battle = nlohmann::ordered_json::array();
    // One battle-calculation asset serves the gear tuning and the weapons.
    battle.push_back(
        {{"Properties", {{"SkillCooldownScaleRateMin", 0.4}, {"HurtInterruptBound", 0.3}}}});
    // Holds pointers to the two documents rather than copies, so both must outlive the loop below.
    const std::pair<fs::path, const nlohmann::ordered_json*> files[] = {
        {root / "json/loose/Gloomspindle/Content/ZHQ/Ability/GameplayEffect/Player/Attr/"
                "PlayerAttrCurveTable.json",
         &curves},
        {root / "json/assets/Gloomspindle/Content/ZHQ/Ability/Data/BattleCalculation.json", &battle},
    };
    for (const auto& [path, doc] : files) {
        // The error code only prevents a throw; a folder that could not be made shows up when
        // write_bytes fails.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        const std::string text = doc->dump(2) + "\n";
        if (!write_bytes(path, text.data(), text.size())) return false;
    }
    return true;
}

// The class skills of the seven skill classes: their hero blueprints and
// curve rows, and in the configuration cache their skill numbers and a
// playable role with level-1 Power for each class that has Power; and a
// legendary shield whose weapon folder carries three passives.
bool write_demo_class_skills(const fs::path& root) {
    // Both file steps come before the configuration is touched, so a failure here leaves it
    // unchanged.
    if (!write_demo_hero_skill_files(root) || !write_demo_legendary_shield(root))
        return false;
    auto tables = read_demo_config(root);
    // The configuration must already exist and be readable under `root`; nothing is created in its
    // place.
    if (!tables) return false;
    // Rows are appended without checking for ids already present, so this expects a configuration
    // that does not hold these skill numbers yet.
    for (auto& row : demo_skill_numbers()) tables->excel_skill_num_exchange.push_back(row);
    add_demo_class_roles(*tables);
    add_demo_legendary_shield(*tables);
    // The additions above exist only in memory until this call, which saves all of them together.
    return write_demo_config(root, *tables);
}

// Hands over each file's whole text without looking at what is there, unlike
// write_demo_hero_skill_files, which skips and merges. Where both use the same hero folder, run
// this one first: its curve table holds the fighter's rows alone, and the other then adds the
// remaining classes to it and leaves the wizard's speed curve from here in place.
bool write_demo_hero_files(const fs::path& root) {
    for (const DemoFile& f : kHeroFiles) {
        if (!write_text(root / (std::string(kHero) + f.path), f.text)) return false;
    }
    return true;
}

}  // namespace gs_demo
