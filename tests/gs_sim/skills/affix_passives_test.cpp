/*
 * Checks how asset JSON on disk turns into affix passives, step by step: picking import lines,
 * reading one modifier from an effect, decoding one ability, then loading whole items from tables.
 * Tests that need files write them into a scratch root, with bp wrapping properties as a
 * class-default export and ge building an effect's body. The decoders follow "/Game/" paths from
 * one JSON file to the next, so a test must write each file on the path it checks. The last test
 * joins both sources of an item's list, its legendary rules and its weapon folder.
 */
#include "gs_sim/skills/affix_passives.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_tables.hpp"

namespace gs_sim {
namespace {

// The import lines of one asset name, in line order: the path must end in
// "/<name>" once ".uasset" is cut off, so a longer name with the same ending
// or a bare name without its folder is another asset.
TEST(AffixImports, LinesOfTheNamedAssetInOrder) {
    // The third line has no extension and still counts, so cutting ".uasset" is optional. The last
    // line has it twice and counts too, so the cut repeats until none is left.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"/Game/Ab/GA_Shield.uasset", "/Game/Ab/B_ShieldProjectile"},
        {"/Game/Ab/GA_BigShield.uasset", "/Game/Ab/Other"},
        {"/Game/Ab/GA_Shield", "/Game/Ab/GE_Cooldown"},
        {"GA_Shield.uasset", "/Game/Ab/Bare"},
        {"/Game/Ab/GA_Shield.uasset.uasset", "/Game/Ab/Twice"},
    };
    EXPECT_EQ(affix_imports_of(lines, "GA_Shield"),
              (std::vector<std::string>{"/Game/Ab/B_ShieldProjectile", "/Game/Ab/GE_Cooldown",
                                        "/Game/Ab/Twice"}));
    EXPECT_TRUE(affix_imports_of(lines, "GA_Nope").empty());
}

// A class-default export list with these properties.
std::string bp(std::string_view name, std::string_view properties) {
    // The doubled braces are fmt escapes for single ones. The properties go in as an argument, not
    // as part of the format string, so callers write their JSON braces singly unless they run it
    // through fmt::format themselves.
    return fmt::format(R"([{{"Name": "Default__{}_C", "Properties": {}}}])", name, properties);
}
// An effect with one modifier and a fixed duration of 3 seconds, which is where the 3.0f in later
// expectations comes from. The extra text lands after DurationMagnitude inside the same object, so
// it must start with a comma to keep the JSON valid.
std::string ge(std::string_view attribute, double value, std::string_view extra = "") {
    return fmt::format(
        R"({{"Modifiers": [{{"Attribute": {{"AttributeName": "{}"}}, "ModifierMagnitude":
        {{"ScalableFloatMagnitude": {{"Value": {}}}}}}}], "DurationMagnitude":
        {{"ScalableFloatMagnitude": {{"Value": 3}}}}{}}})",
        attribute, value, extra);
}
// Two places where a "/Game/" path may lie: "/Game/GE/GE_A" is looked up as GE/GE_A.json below a
// Content folder. In these tests the ability set and the weapon folders are in the loose tree, and
// effects and the abilities a set grants are in the assets tree.
constexpr std::string_view kAssets = "json/assets/Gloomspindle/Content/";
constexpr std::string_view kLoose = "json/loose/Gloomspindle/Content/";

TEST(AffixPassives, ModifierStackLimits) {
    struct Case {
        std::string_view extra;
        std::uint8_t limit;
    };
    // The limit has to fit a std::uint8_t, so 1000 becomes 255. A missing, zero, negative or
    // fractional count falls back to 1 instead of dropping the modifier, so an effect like this
    // can hold at least one stack.
    for (const Case& c : {Case{"", 1}, Case{R"(, "StackLimitCount": 0)", 1},
                          Case{R"(, "StackLimitCount": 1000)", 255},
                          Case{R"(, "StackLimitCount": -2)", 1},
                          Case{R"(, "StackLimitCount": 2.5)", 1},
                          Case{R"(, "StackLimitCount": 3)", 3}}) {
        testing::ScratchRoot s("affix_ge");
        s.write(fmt::format("{}GE/GE_A.json", kAssets), bp("GE_A", ge("LifeLeachRate", 0.05, c.extra)));
        // The path carries the object suffix ".GE_A_C", which has to be cut to reach GE_A.json.
        auto m = affix_ge_modifier(s.root(), "/Game/GE/GE_A.GE_A_C", "LifeLeachRate");
        ASSERT_TRUE(m) << c.extra;
        EXPECT_EQ(m->stack_limit, c.limit) << c.extra;
        EXPECT_DOUBLE_EQ(m->magnitude, 0.05);
        EXPECT_EQ(m->secs, 3.0f);
        // The effect modifies only LifeLeachRate, so asking for another attribute gives no
        // modifier, not one with magnitude 0.
        EXPECT_FALSE(affix_ge_modifier(s.root(), "/Game/GE/GE_A", "MoveSpeedPercent"));
    }
}

TEST(AffixPassives, DecodesAmmoAndSpeedSteps) {
    testing::ScratchRoot s("affix_decode");
    // The counts are strings so that they enter the JSON unchanged, as the numbers 2, -1 and 1.5.
    // Unlike a bad stack limit, a negative or fractional ammo count rejects the whole passive.
    for (auto [count, ok] : {std::pair{"2", true}, std::pair{"-1", false}, std::pair{"1.5", false}}) {
        s.write(fmt::format("{}Ab/GA_Ammo.json", kAssets),
                bp("GA_Ammo", fmt::format(R"({{"AddAmmoCount": {}}})", count)));
        // The ability name in the third argument picks the decoding rule, while the path only says
        // where the properties are: the file here is GA_Ammo, but the name asks for the ammo rule.
        auto p = affix_decode_passive(s.root(), "/Game/Ab/GA_Ammo", "GA_ZHQ_SucceedGuardRecoverAmmo", {});
        EXPECT_EQ(p.has_value(), ok) << count;
    }
    s.write(fmt::format("{}GE/GE_Fast1.json", kAssets), bp("GE_Fast1", ge("MoveSpeedBase", 100)));
    s.write(fmt::format("{}GE/GE_Cooldown.json", kAssets),
            bp("GE_Cooldown", R"({"DurationMagnitude": {"ScalableFloatMagnitude": {"Value": 6}}})"));
    // Speed steps come from the imported effects, not from the ability's own file, and GA_X has
    // none. GE_Fast1 gives a step of 100 for 3 seconds, and GE_Cooldown gives the 6 seconds of
    // cooldown.
    const std::vector<std::string> imports{"/Game/GE/GE_Fast1", "/Game/GE/GE_Cooldown"};
    auto p = affix_decode_passive(s.root(), "/Game/Ab/GA_X", "GA_ZHQ_Affix_SpeedUpOnHit", imports);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, AffixPassive(passive::SpeedUpOnHit{{{100.0f, 3.0f}}, 6.0f}));
    // Without the cooldown import there is no passive at all, rather than one that could fire on
    // each hit.
    EXPECT_FALSE(affix_decode_passive(s.root(), "/Game/Ab/GA_X", "GA_ZHQ_Affix_SpeedUpOnHit",
                                      std::vector<std::string>{"/Game/GE/GE_Fast1"}));
    // The same usable imports under a name without a rule give nothing.
    EXPECT_FALSE(affix_decode_passive(s.root(), "/Game/Ab/GA_X", "GA_Other", imports));
}

TEST(AffixPassives, DecodesTheShieldProjectile) {
    testing::ScratchRoot s("affix_shield");
    // The ability file supplies only the distance and the angle. The other values are reached
    // through the imports: the projectile file, the two effects in its Level1GEList, and the
    // cooldown effect.
    s.write(fmt::format("{}Ab/GA_Shield.json", kAssets),
            bp("GA_Shield", R"({"Max Distance": 1500, "Unselect Angle": 30})"));
    // The export list has two entries that matter: the class default holds the hit limits and
    // effect list, and the movement component holds the initial speed.
    s.write(fmt::format("{}Ab/B_ShieldProjectile.json", kAssets),
            R"([{"Name": "Default__B_ShieldProjectile_C", "Properties": {"Level1GEList": [
                {"ObjectPath": "/Game/GE/GE_Slow.0"}, {"ObjectPath": "/Game/GE/GE_Damage.0"}],
                "MaxExistTime": 3, "MaxHitNum": 300, "QueryRadius": 80}},
               {"Type": "ProjectileMovementComponent", "Properties": {"InitialSpeed": 2000}}])");
    s.write(fmt::format("{}GE/GE_Slow.json", kAssets),
            bp("GE_Slow", R"({"DurationMagnitude": {"ScalableFloatMagnitude": {"Value": 2}},
                "Modifiers": [{"Attribute": {"AttributeName": "MoveSpeedRate"}, "ModifierOp": "E::4",
                "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 0.25}}}]})"));
    // The damage effect carries two modifiers of different shape: the captured MoveFactorRate
    // gives the damage rate of 1.5, and the one tagged AttackElement gives the element number 2.
    s.write(fmt::format("{}GE/GE_Damage.json", kAssets),
            bp("GE_Damage", R"({"Executions": [{"CalculationModifiers": [
                {"CapturedAttribute": {"AttributeToCapture": {"AttributeName": "MoveFactorRate"}},
                 "ModifierOp": "E::3", "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 1.5}}},
                {"TransientAggregatorIdentifier": {"TagName": "ZHQ.Gameplay.Execution.Damage.AttackElement"},
                 "ModifierMagnitude": {"ScalableFloatMagnitude": {"Value": 2}}}]}]})"));
    s.write(fmt::format("{}GE/GE_ZHQ_ShieldProjectile_Cooldown.json", kAssets),
            bp("GE_ZHQ_ShieldProjectile_Cooldown",
               R"({"DurationMagnitude": {"ScalableFloatMagnitude": {"Value": 8}}})"));
    const std::vector<std::string> imports{"/Game/Ab/B_ShieldProjectile",
                                           "/Game/GE/GE_ZHQ_ShieldProjectile_Cooldown"};
    auto p = affix_decode_passive(s.root(), "/Game/Ab/GA_Shield", "GA_ZHQ_ShieldProjectile", imports);
    ASSERT_TRUE(p);
    const auto& sp = std::get<passive::ShieldProjectile>(*p);
    EXPECT_EQ(sp.element, 2);
    // The effect's MoveSpeedRate of 0.25 becomes 1 - 0.25 = 0.75, so the decoded factor is the
    // part of the speed that is taken away, not the part that is left.
    EXPECT_DOUBLE_EQ(sp.slow_factor, 0.75);
    EXPECT_EQ(sp.slow_secs, 2.0f);
    EXPECT_DOUBLE_EQ(sp.damage_rate, 1.5);
    EXPECT_EQ(sp.max_distance, 1500.0f);
    EXPECT_EQ(sp.unselect_angle, 30.0f);
    EXPECT_EQ(sp.release_secs, 0.0f);  // no cast montage
    EXPECT_EQ(sp.initial_speed, 2000.0f);
    EXPECT_EQ(sp.half_width, 15.0f);  // no box
    EXPECT_EQ(sp.max_exist_secs, 3.0f);
    EXPECT_EQ(sp.query_radius, 80.0f);
    EXPECT_EQ(sp.cooldown_secs, 8.0f);
    // MaxHitNum is 300 in the file and is held at 255.
    EXPECT_EQ(sp.max_hit_count, 255);
    // The ability's file is still there, but with no imports the projectile and the cooldown can't
    // be found, so nothing is decoded.
    EXPECT_FALSE(affix_decode_passive(s.root(), "/Game/Ab/GA_Shield", "GA_ZHQ_ShieldProjectile", {}));
}

TEST(AffixPassives, LoadsLegendaryRulesAndWeaponFolders) {
    testing::ScratchRoot s("affix_load");
    ConfigTables tables{};
    // The tables are empty too, yet the error names the import file, so that file is checked
    // first.
    EXPECT_EQ(affixes_load_passives(s.root(), tables).error().message(),
              "recovered/weapon_imports.tsv missing (tools/rebuild_data.sh)");
    // The Windows line end and the line without a tab don't fail the load: the next call gets past
    // this file and stops only because no passive was decoded, which is an error and not an empty
    // result.
    s.write("recovered/weapon_imports.tsv", "/Game/X/A.uasset\t/Game/X/B\r\nno tab line\n");
    // The message names the data root in use.
    EXPECT_EQ(affixes_load_passives(s.root(), tables).error().message(),
              "no legendary affix passives decoded under " + (s.path / "json").string());

    // The rule path for item 500: affix_alias_id 7 finds the legendary rule, its ability_set_id 70
    // finds the ability set row, and that row's path leads to AS_Leg.json with the granted
    // abilities.
    ExcelAffixTemplate sword;
    sword.item_id = 500;
    sword.data.emplace();
    sword.data->legendary_rule.resize(2);
    sword.data->legendary_rule[0].affix_alias_id = 7;
    sword.data->legendary_rule[1].affix_alias_id = 7;  // the same set twice: added twice
    ExcelAffixTemplate shield;  // no data: only its weapon folder counts
    shield.item_id = 600;
    tables.excel_affix_template = {sword, shield};
    ExcelAffixLegendaryRule rule;
    rule.affix_alias_id = 7;
    rule.offset.emplace();
    rule.offset->ability_set_id = 70;
    tables.excel_affix_legendary_rule = {rule};
    UESourceAbilitySet set;
    set.ue_source_id = 70;
    // The path is wrapped in a class name and quotes, with one closing quote too many, and repeats
    // the object name after a dot. All of it must be stripped to reach Sets/AS_Leg.json.
    set.ue_path = "AbilitySet'/Game/Sets/AS_Leg.AS_Leg''";
    tables.uesource_ability_set = {set};
    // The folder path for both items: the item type's equip id finds the equipment row, and the
    // folder of that row's ue_path is searched for abilities. For 600 this gives
    // Weapons/wp_shield.
    UESourceItemType sword_type, shield_type;
    sword_type.type_id = 500;
    sword_type.ue_source_equipment_equip_id = 1;
    shield_type.type_id = 600;
    shield_type.ue_source_equipment_equip_id = 2;
    tables.uesource_item_type = {sword_type, shield_type};
    UeSourceEquipment sword_eq, shield_eq;
    sword_eq.equip_id = 1;
    sword_eq.ue_path = "/Game/Weapons/WP_Sword/BP_Sword";
    shield_eq.equip_id = 2;
    shield_eq.ue_path = "/Game/Weapons/wp_shield/BP_Shield";
    tables.ue_source_equipment = {sword_eq, shield_eq};

    s.write(fmt::format("{}Sets/AS_Leg.json", kLoose),
            R"([{"Properties": {"GrantedGameplayAbilities": [
                {"Ability": {"ObjectPath": "/Game/Ab/GA_ZHQ_Affix_LifeStealWhileHit.X"}},
                {"Ability": {"ObjectPath": "/Game/Ab/GA_Unknown.X"}}]}}])");
    s.write(fmt::format("{}Ab/GA_ZHQ_Affix_LifeStealWhileHit.json", kAssets),
            bp("GA_ZHQ_Affix_LifeStealWhileHit", R"({"Effect": {"ObjectPath": "/Game/GE/GE_Leech.0"}})"));
    s.write(fmt::format("{}GE/GE_Leech.json", kAssets),
            bp("GE_Leech", ge("LifeLeachRate", 0.05, R"(, "StackLimitCount": 3)")));
    // The sword's folder: a second leech (dropped: the list was filled by a
    // rule) and a shield ability (kept).
    s.write(fmt::format("{}Weapons/WP_Sword/GA_Block.json", kLoose),
            bp("GA_Block", R"({"GEAddShield1": {}, "GEAddShield2": {"ObjectPath": "/Game/GE/GE_Shield.0"}})"));
    // Without GEAddShield1 this ability adds nothing, although its second effect is valid. In
    // GA_Block the first key is empty but present, and that is enough.
    s.write(fmt::format("{}Weapons/WP_Sword/GA_NoFirst.json", kLoose),
            bp("GA_NoFirst", R"({"GEAddShield2": {"ObjectPath": "/Game/GE/GE_Shield.0"}})"));
    s.write(fmt::format("{}GE/GE_Shield.json", kAssets),
            bp("GE_Shield", R"({"DurationMagnitude": {"ScalableFloatMagnitude": {"Value": 4}}})"));
    s.write(fmt::format("{}Weapons/wp_shield/GA_ZHQ_SucceedGuardRecoverAmmo.json", kLoose),
            bp("GA_ZHQ_SucceedGuardRecoverAmmo", R"({"AddAmmoCount": 2})"));
    s.write(fmt::format("{}Weapons/wp_shield/GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed.json", kLoose),
            bp("GA_ZHQ_Affix_MoveSpeedBurstWhenGuardSucceed", R"({"SpeedUpGE": {"ObjectPath": "/Game/GE/GE_Fast.0"}})"));
    s.write(fmt::format("{}GE/GE_Fast.json", kAssets), bp("GE_Fast", ge("MoveSpeedPercent", 0.3)));

    auto loaded = affixes_load_passives(s.root(), tables);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    // The ability set is granted twice, but its unknown ability is listed once. GA_NoFirst, which
    // comes from a weapon folder and isn't decoded, is not listed.
    EXPECT_EQ(loaded->not_modelled, (std::vector<std::string>{"GA_Unknown"}));
    const auto& sw = loaded->table.items.at(500);
    // Two leech entries from the repeated rule come first, then the shield from the folder. Rule
    // entries therefore precede folder entries in an item's list.
    ASSERT_EQ(sw.size(), 3u);
    EXPECT_EQ(sw[0].id, affix_passive_id("GA_ZHQ_Affix_LifeStealWhileHit"));
    EXPECT_EQ(sw[0].passive, AffixPassive(passive::LifeStealWhileHit{0.05, 3.0f, 3}));
    EXPECT_EQ(sw[1], sw[0]);
    // The 4 seconds are the duration of GE_Shield, reached through GEAddShield2.
    EXPECT_EQ(sw[2].passive, AffixPassive(passive::AddShield{4.0f}));
    EXPECT_EQ(sw[2].id, affix_passive_id("GA_Block"));
    const auto& sh = loaded->table.items.at(600);
    // Only "GA_ZHQ_Affix_" stems are decoded in a folder; the ammo ability is
    // merely probed for a shield.
    ASSERT_EQ(sh.size(), 1u);
    EXPECT_EQ(sh[0].passive, AffixPassive(passive::MoveSpeedBurstWhenGuardSucceed{0.3, 3.0f}));
}

}  // namespace
}  // namespace gs_sim
