/*
 * Checks how config rows become character numbers: which class row is playable, what a level
 * grants, which default items are worn or carried, and what the starting sheet adds up to. The
 * second half reads attribute maps into attack, defence and sense values under two naming schemes,
 * one with "affix_" keys for gear and classes and one with plain names for monster curve tables.
 * Lookups that fail return an error whose exact text is compared. The tables are built in memory,
 * with odd rows placed among the good ones on purpose.
 */
#include "gs_sim/items/class_tables.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/items.hpp"

namespace gs_sim {
namespace {

using C = EnRoleCareerType;
using P = EnItemWearingPart;

// A role without a career gets no meta block at all, which is how a row that belongs to no class
// looks to the lookup.
ExcelRoleType role(std::int32_t id, std::optional<EnRoleCareerType> career, EnEnvironmentType env,
                   std::vector<std::int32_t> kit = {}) {
    ExcelRoleType r;
    r.type_id = id;
    if (career) {
        r.meta = DRoleMetaIndex{};
        r.meta->career = *career;
    }
    r.environment = env;
    r.create_default_item_config_ids = std::move(kit);
    return r;
}

// The wearing part decides where an item goes: a real part is worn, INVALID sends it to the bag.
ExcelRoleDefaultEquipment kit(std::int32_t config, std::int32_t item, EnItemWearingPart part, std::int32_t count) {
    ExcelRoleDefaultEquipment e;
    e.config_id = config;
    e.item_id = item;
    e.wear_part = part;
    e.count = count;
    return e;
}

// Tables with one fully good class, type 3. The others each miss something: 1 is for the editor
// only, 2 has no career, and 4 names a kit entry, 99, that does not exist.
ConfigTables class_tables() {
    using E = EnEnvironmentType;
    ConfigTables t;
    t.excel_role_type = {role(1, C::EN_ROLE_CAREER_FIGHTER, E::EN_ENVIRONMENT_TYPE_ONLY_EDIT),
                         role(2, std::nullopt, E::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE),
                         role(3, C::EN_ROLE_CAREER_FIGHTER, E::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE, {10, 11, 12, 10}),
                         role(4, C::EN_ROLE_CAREER_FIGHTER, E::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE, {99})};
    // The counts are edge cases as well: 0 must still give one item, and 70000 does not fit the
    // bag's 16-bit count.
    t.excel_role_default_equipment = {kit(10, 500, P::EN_ITEM_WEARING_PART_TYPE_HELMET, 1),
                                      kit(11, 600, P::EN_ITEM_WEARING_PART_TYPE_INVALID, 0),
                                      kit(12, 700, P::EN_ITEM_WEARING_PART_TYPE_INVALID, 70000)};
    ExcelRoleLevelUpgrade up;
    up.role_type_id = 3;
    up.role_level = 1;
    up.role_attribute = DBattleAttributeOffset{};
    DBattleAttributeValueOffset v;
    v.fixed_value = 0.1f;
    up.role_attribute->defend_max_health_base = v;
    // The later levels are copies of level 1, taken after its attributes were set, so each must
    // replace or reset them or it would inherit the health bonus.
    ExcelRoleLevelUpgrade gems = up;
    gems.role_level = 2;
    gems.role_attribute = DBattleAttributeOffset{};
    // Gem slots are no numeric offsets. A level with nothing else is present but yields an empty
    // sheet, which is a different error from having no attributes.
    gems.role_attribute->gem_slot_attack = DBattleGemSlotOffset{1, 1};
    ExcelRoleLevelUpgrade none = up;
    none.role_level = 3;
    none.role_attribute.reset();
    // A level whose only offsets are not finite numbers has none.
    ExcelRoleLevelUpgrade odd = up;
    odd.role_level = 5;
    odd.role_attribute = DBattleAttributeOffset{};
    DBattleAttributeValueOffset nan;
    nan.fixed_value = std::numeric_limits<float>::quiet_NaN();
    odd.role_attribute->defend_max_health_base = nan;
    DBattleAttributeValueOffset inf;
    inf.fixed_value = std::numeric_limits<float>::infinity();
    odd.role_attribute->attack_critical_rate = inf;
    t.excel_role_level_upgrade = {up, gems, none, odd};
    return t;
}

TEST(ClassTables, Lookups) {
    const ConfigTables t = class_tables();
    // Row 1 comes first and row 4 also fits the Fighter, so 3 shows both that editor rows are
    // skipped and that the first playable row wins.
    EXPECT_EQ(*class_tables_playable_role(t, C::EN_ROLE_CAREER_FIGHTER), 3);
    EXPECT_EQ(class_tables_playable_role(t, C::EN_ROLE_CAREER_ROGUE).error().message(),
              "no playable ExcelRoleType row for Rogue");
    // A number the schema does not know is kept in the career value and shows up in the message,
    // instead of being turned into a known class.
    EXPECT_EQ(class_tables_playable_role(t, en_role_career_type_from_number(55)).error().message(),
              "no playable ExcelRoleType row for NotInSchema(55)");
    // The table holds 0.1f, which widened plainly is 0.10000000149. Exact equality with 0.1
    // demands that the float be converted through its short decimal form.
    EXPECT_EQ(class_tables_level_attributes(t, 3, 1)->at("affix_defend_max_health_base"), 0.1);
    EXPECT_EQ(class_tables_level_attributes(t, 3, 2).error().message(), "class 3 level 2: empty sheet");
    EXPECT_EQ(class_tables_level_attributes(t, 3, 3).error().message(), "class 3 level 3: no attributes");
    EXPECT_EQ(class_tables_level_attributes(t, 3, 5).error().message(), "class 3 level 5: empty sheet");
    // Level 4 is the gap in the fixture: no row at all, as opposed to levels 2, 3 and 5, which
    // have rows without usable numbers.
    EXPECT_EQ(class_tables_level_attributes(t, 3, 4).error().message(),
              "no ExcelRoleLevelUpgrade row for class 3 level 4");
    auto kit_list = class_tables_default_equipment(t, 3);
    // The kit lists entry 10 twice, and the repeat is kept in its place: the fourth piece is the
    // helmet, item 500, again.
    ASSERT_EQ(kit_list->size(), 4u);
    EXPECT_EQ((*kit_list)[3].item_id, 500);
    EXPECT_EQ(class_tables_default_equipment(t, 4).error().message(), "class 4: default equipment 99 missing");
    EXPECT_EQ(class_tables_default_equipment(t, 8).error().message(), "no class 8");
    // Both helmets are left out because they are worn. The count of 0 becomes 1, and 70000 is held
    // to 65535, where a plain cast to 16 bits would wrap to 4464.
    EXPECT_EQ(*class_tables_default_bag_items(t, 3),
              (std::vector<std::pair<std::int32_t, std::uint16_t>>{{600, 1}, {700, 65535}}));
}

// Traces one level bonus and one item's fixed affixes into the starting sheet, with the item worn
// twice to show which values add up.
TEST(ClassTables, StartingSheetCountsFixedAffixesOfWornGear) {
    ConfigTables t = class_tables();
    UESourceItemType helmet;
    helmet.type_id = 500;
    helmet.rarity = EnItemRarity::EN_ITEM_RARITY_NORMAL;
    t.uesource_item_type = {helmet};
    ExcelAffixTemplate tpl;
    tpl.item_id = 500;
    tpl.data = DBattleAffixOffset{};
    DBattleAffixFixedRule f;
    f.attribute = DBattleAttributeOffset{};
    DBattleAttributeValueOffset hp;
    hp.fixed_value = 20.0f;
    f.attribute->defend_max_health_base = hp;
    DBattleAttributeValueOffset guard;
    guard.fixed_value = 0.3f;
    f.attribute->defend_guarded_damage_reduce_rate = guard;
    tpl.data->fixed_rule = {f};
    t.excel_affix_template = {tpl};
    // Index 2 is the row of class 3. The helmet comes twice with a bag item between, and entry 12
    // is dropped from the kit.
    t.excel_role_type[2].create_default_item_config_ids = {10, 11, 10};
    // Built only now, when the item and its affix template are in the tables.
    auto rolls = item_rolls_build(t);
    ASSERT_TRUE(rolls);
    auto sheet = class_tables_starting_sheet(t, 3, 1, *rolls);
    ASSERT_TRUE(sheet) << sheet.error().message();
    // The level gives 0.1 and each of the two helmets 20, hence 40.1.
    EXPECT_DOUBLE_EQ(sheet->attributes.at("affix_defend_max_health_base"), 40.1);
    // The guard rate does not stay among the attributes but has its own field in the sheet. It
    // does not add up there: two helmets of 0.3 give 0.3, not 0.6.
    EXPECT_FALSE(sheet->attributes.contains("affix_defend_guarded_damage_reduce_rate"));
    EXPECT_EQ(sheet->guard, 0.3);
    // Worn items keep kit order and duplicates; item 600 has no wearing part and is absent.
    EXPECT_EQ(sheet->worn, (std::vector<std::int32_t>{500, 500}));
    // A key the map lacks reads as 0, so callers need not check for it first.
    EXPECT_EQ(attr_map_get(sheet->attributes, "affix_nothing"), 0.0);
}

// An "_all" key counts for each element checked and adds to the element's own key, while the two
// gear level keys are summed and given to both chest and helmet.
TEST(AttributeReaders, AffixScheme) {
    const AttributeMap m{{"affix_attack_element_boost_rate_all", 0.1},
                         {"affix_attack_element_boost_rate_fire", 0.2},
                         {"affix_attack_fire_penetration", 0.3},
                         {"affix_defend_def_gear_level", 2},
                         {"affix_defend_extra_def_gear_level", 1},
                         {"affix_defend_element_resistance_rate_all", 0.5}};
    const AttackStats a = attr_map_read_affix_attack(m);
    EXPECT_DOUBLE_EQ(a.element_boost[0], 0.1);
    // Index 1 is fire: 0.1 for all plus 0.2 for fire. The sum is not exactly 0.3 in binary, so the
    // check allows a few units of rounding.
    EXPECT_DOUBLE_EQ(a.element_boost[1], 0.3);
    EXPECT_EQ(a.penetration[1], 0.3);
    EXPECT_EQ(a.penetration[0], 0.0);
    const DefendStats d = attr_map_read_affix_defend(m);
    EXPECT_EQ(d.chest_def_gear_level, 3.0);
    EXPECT_EQ(d.helmet_def_gear_level, 3.0);
    EXPECT_EQ(d.element_resistance[5], 0.5);
}

// ---------------------------------------------------------------- curve tables

TEST(CurveTable, RowsByGroupAndAttribute) {
    // The group is the part before the first dot and the attribute the part after the last, so two
    // of these rows name the same Goblin attribute. The row without a dot is skipped, even though
    // it has no keys to read.
    const auto doc = nlohmann::json::parse(R"([{"Rows": {
        "Goblin.Extra.MaxHealthBase": {"Keys": [{"Time": 0, "Value": 80}]},
        "Goblin.MaxHealthBase": {"Keys": [{"Value": 120.5}]},
        "Goblin.ElementResPierceFire": {"Keys": [{"Value": -2}]},
        "NoDot": {"Keys": []},
        "Rat.SightDistanceBase": {"Keys": [{"Value": 900}]}}}])");
    auto table = curve_table_parse(doc);
    ASSERT_TRUE(table) << table.error().chain();
    ASSERT_EQ(table->size(), 2u);
    // Goblin.MaxHealthBase comes later in key order than Goblin.Extra.MaxHealthBase.
    EXPECT_EQ(table->at("Goblin").at("MaxHealthBase"), 120.5);
    EXPECT_EQ(attr_map_read_attack(table->at("Goblin")).penetration[1], -2.0);
    // The row names only the sight distance, and the other two senses stay 0.
    EXPECT_EQ(attr_map_read_senses(table->at("Rat")), (Senses{900, 0, 0}));

    // Rows must be an object. An array in its place, or a document without an element to hold it,
    // gives the same error.
    EXPECT_EQ(curve_table_parse(nlohmann::json::parse(R"({"Rows": []})")).error().message(),
              "no Rows in curve table");
    EXPECT_EQ(curve_table_parse(nlohmann::json::array()).error().message(),
              "no Rows in curve table");
    // The object stands here without the outer array, and its row is still reached. The value is a
    // string, which is refused, not converted to a number.
    EXPECT_EQ(curve_table_parse(nlohmann::json::parse(R"({"Rows": {"A.B": {"Keys": [{"Value": "1"}]}}})"))
                  .error()
                  .message(),
              "A.B: no key value");
}

// Neither hit is spelt as in the table, so both come from ignoring case. The whole name must
// match: "goblin" does not pick "goblin_x", and "Goblins" finds nothing.
TEST(CurveTable, MonsterGroupsExactThenCaseless) {
    CurveTable table{{"Goblin", {{"MaxHealthBase", 1.0}}}, {"goblin_x", {{"MaxHealthBase", 2.0}}}};
    ASSERT_TRUE(monster_curve_row_find(table, "goblin"));
    EXPECT_EQ(monster_curve_row_find(table, "goblin")->at("MaxHealthBase"), 1.0);
    EXPECT_EQ(monster_curve_row_find(table, "GOBLIN_X")->at("MaxHealthBase"), 2.0);
    EXPECT_FALSE(monster_curve_row_find(table, "Goblins"));
}

// Whole structs are compared, so a key read into the wrong field fails the test just as a missing
// one does.
TEST(AttributeReaders, CurveScheme) {
    const AttributeMap m{{"MaxHealthBase", 300}, {"MoveSpeedBase", 450},
                         {"RightGuardedDamageReduceRate", 0.3}, {"RightWeaponAttack", 12},
                         {"RightAttGearLevel", 4}, {"CriticalRate", 0.1}, {"CritDamageRate", 1.5},
                         {"ElementResistanceRateIce", 0.2}, {"ChestDefGearLevel", 3},
                         {"HelmetDefGearLevel", 2}, {"HearingDistanceBase", 700},
                         {"AngleSpeedBase", 90}};
    EXPECT_EQ(attr_map_max_health_base(m), 300);
    EXPECT_EQ(attr_map_move_speed_base(m), 450);
    EXPECT_EQ(attr_map_guarded_damage_reduce_rate(m), 0.3);
    AttackStats a;
    a.right_weapon_attack = 12;
    a.right_att_gear_level = 4;
    a.critical_rate = 0.1;
    a.crit_damage_rate = 1.5;
    EXPECT_EQ(attr_map_read_attack(m), a);
    DefendStats d;
    // Ice has index 2 in the element arrays, next to fire at 1.
    d.element_resistance[2] = 0.2;
    d.chest_def_gear_level = 3;
    d.helmet_def_gear_level = 2;
    EXPECT_EQ(attr_map_read_defence(m), d);
    // Sight is not in the map and reads as 0, so the order sight, hearing, angle speed gives {0,
    // 700, 90}.
    EXPECT_EQ(attr_map_read_senses(m), (Senses{0, 700, 90}));
}

}  // namespace
}  // namespace gs_sim
