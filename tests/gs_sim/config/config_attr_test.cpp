/*
 * Pins how the battle attribute records are read from and written to JSON: their keys and order,
 * the accepted forms of each value, and the errors for bad input. The wide record holds optional
 * entries plus one list, and the smaller records are the entries' own types. The tests go through
 * the fixture's helpers, where one returns the parsed record and the other the error text, which
 * is "(read)" when the input reads without error. Order is part of the format, because a record
 * may also be given as an array whose elements are matched to fields by position.
 */
#include "gs_sim/config/config_attr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

// The record's 122 keys as the data writes them, in declaration order.
constexpr const char* kAttributeKeys =
    "ability_index_1,ability_index_2,ability_index_3,ability_index_4,ability_index_5,ability_index_"
    "6,"
    "first_level_strength,first_level_dexterity,first_level_stamina,first_level_intelligence,first_"
    "level_will,"
    "first_level_faith,all_first_level,"
    "attack_right_weapon_attack,attack_attack_bonus,attack_attack_boost_rate,attack_critical_rate,"
    "attack_crit_damage_rate,attack_element_boost_rate_none,attack_element_boost_rate_all,"
    "attack_element_boost_rate_fire,attack_element_boost_rate_ice,attack_element_boost_rate_"
    "thunder,"
    "attack_element_boost_rate_light,attack_element_boost_rate_dark,attack_def_ignore_base,"
    "attack_physical_penetration,attack_fire_penetration,attack_cold_penetration,attack_lightning_"
    "penetration,"
    "attack_divine_penetration,attack_shadow_penetration,attack_right_att_gear_level,attack_extra_"
    "att_gear_level,"
    "attack_skill_boost_rate,"
    "defend_max_health_base,defend_max_health_percent,defend_max_health_extra,defend_def_gear_"
    "level,"
    "defend_extra_def_gear_level,defend_guarded_damage_reduce_rate,defend_element_resistance_rate_"
    "none,"
    "defend_element_resistance_rate_all,defend_element_resistance_rate_fire,defend_element_"
    "resistance_rate_ice,"
    "defend_element_resistance_rate_thunder,defend_element_resistance_rate_light,"
    "defend_element_resistance_rate_dark,defend_extra_guarded_damage_reduce_rate,"
    "speed_move_speed_base,speed_level_interact_speed_rate,"
    "recover_life_leach_rate,recover_heal_boost_rate,recover_heal_on_hit_base,recover_heal_on_kill_"
    "base,"
    "recover_heal_over_time_base,recover_shield_boost_rate,recover_heal_wound_rate,"
    "recover_skill_cooldown_scale_rate,recover_gain_gold_out_of_portal,recover_exp_boost_rate_out_"
    "of_portal,"
    "magic_max_magic_base,magic_magic_over_time,magic_magic_on_hit,magic_magic_on_kill,magic_magic_"
    "on_hurt,"
    "magic_magic_generate_rate,"
    "soul_energy_max_soul_energy_base,soul_energy_soul_energy_on_hit,soul_energy_soul_energy_on_"
    "kill,"
    "soul_energy_soul_energy_on_hurt,soul_energy_soul_energy_generate_rate,"
    "natural_energy_max_natural_energy_base,natural_energy_natural_energy_over_time,"
    "natural_energy_natural_energy_on_hit,natural_energy_natural_energy_on_kill,"
    "natural_energy_natural_energy_on_hurt,natural_energy_natural_energy_generate_rate,"
    "buff_arg_killing_max_layer_max_health_percent,buff_arg_killing_max_layer_attack_boost_rate,"
    "buff_arg_killing_max_layer_critical_rate,"
    "stat_effect_move_speed_with_hit_running,stat_effect_heal_over_time_with_hit_running,"
    "stat_effect_critical_rate_with_hit_running,stat_effect_life_leach_rate_with_hit_running,"
    "stat_effect_attack_boost_rate_with_full_health,stat_effect_critical_rate_with_full_health,"
    "trigger_effect_heal_on_open_chest,trigger_effect_magic_on_open_chest,trigger_effect_gain_gold_"
    "on_open_chest,"
    "trigger_effect_gain_gold_on_kill,trigger_effect_heal_on_defend_success,trigger_effect_damage_"
    "on_defend_success,"
    "trigger_effect_additional_fixed_damage_on_causing_hit,trigger_effect_add_shield_on_cast_skill,"
    "trigger_effect_additional_element_none_damage_on_causing_hit,"
    "trigger_effect_additional_element_fire_damage_on_causing_hit,"
    "trigger_effect_additional_element_ice_damage_on_causing_hit,"
    "trigger_effect_additional_element_thunder_damage_on_causing_hit,"
    "trigger_effect_additional_element_light_damage_on_causing_hit,"
    "trigger_effect_additional_element_dark_damage_on_causing_hit,"
    "gem_slot_begin,gem_slot_attack,gem_slot_defend,gem_slot_function,gem_slot_first_level,gem_"
    "slot_gear_set,"
    "gem_slot_2_attack,gem_slot_2_defend,gem_slot_2_function,gem_slot_2_first_level,gem_slot_2_"
    "gear_set,"
    "gear_set_fleet_foot_work,gear_set_kleptomancy,gear_set_undying_grasp,gear_set_thunder_law,"
    "gear_set_bone_plating,gear_set_avoid_death,gear_set_scorching_touch,gear_set_summoning_aery,"
    "gear_set_coin_master,ability_set";

// The keys are compared as one comma-joined text, so a field that is renamed, moved, added or
// dropped fails here. Moving a field would also change the meaning of records given by position.
TEST(ExcelBattleAttr, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<DBattleAttributeOffset>(), kAttributeKeys);
    EXPECT_EQ(config::schema_of<DBattleAttributeOffset>().size(), 122u);
    EXPECT_EQ(keys_of<DBattleAttributeValueOffset>(), "weight,offset,fixed_value");
    EXPECT_EQ(keys_of<DBattleAffixAttributeOffsetValue>(), "min_value,max_value,unit");
    EXPECT_EQ(keys_of<DBattleGearSetOffset>(), "weight,fixed_value");
    EXPECT_EQ(keys_of<DBattleGemSlotOffset>(), "weight,fixed_count");
    EXPECT_EQ(keys_of<DBattleAbillitySetOffset>(), "weight");
}

// The cache writes this record as rows of nulls, which the reader takes a
// row at a time across its 122 fields (two words of seen fields): a key
// given again is still caught wherever it lies, and one value set among the
// nulls is kept.
TEST(ExcelBattleAttr, RowsOfNullsKeepEveryKeyOnce) {
    const auto& fields = config::schema_of<DBattleAttributeOffset>().fields;
    whorl::json::Writer w{whorl::json::Writer::Style::Pretty};
    // A default record has no entry set, so writing it gives the rows of nulls that the reader
    // takes together.
    config::write<DBattleAttributeOffset>(w, DBattleAttributeOffset{});
    const std::string all_null = w.text();
    // The match at index 1, right after the opening brace, pins the layout: one key to a line,
    // indented by two spaces. The text spliced in below copies that layout.
    ASSERT_EQ(all_null.find("\n  \"ability_index_1\": null,\n"), 1u);
    EXPECT_EQ(read_ok<DBattleAttributeOffset>(all_null), DBattleAttributeOffset{});

    const std::string closing = "\n}";
    ASSERT_TRUE(all_null.ends_with(closing));
    // The closing brace is cut off so that one more member can follow the last one, after which
    // the brace is put back.
    const std::string open = all_null.substr(0, all_null.size() - closing.size());
    // The 122 seen marks take two 64-bit words, so 63 is the last field of the first word and 64
    // the first of the second. The indices cover both sides of that boundary and both ends of the
    // record. Index 121 is ability_set, which refuses null, so the duplicate error there also
    // shows that the key is checked before its value is read.
    for (const std::size_t repeated : {0, 1, 62, 63, 64, 65, 121}) {
        SCOPED_TRACE(repeated);
        const std::string text =
            open + ",\n  \"" + std::string(fields[repeated].key) + "\": null" + closing;
        EXPECT_EQ(read_error<DBattleAttributeOffset>(text),
                  "duplicate field `" + std::string(fields[repeated].key) + "`");
    }

    DBattleAttributeOffset one{};
    // This is field 14, so nulls lie on both sides of it. Comparing whole records shows that the
    // value lands in its own field and that its neighbours stay unset.
    one.attack_attack_bonus = DBattleAttributeValueOffset{0, std::nullopt, 2.5f};
    whorl::json::Writer with_one{whorl::json::Writer::Style::Pretty};
    config::write<DBattleAttributeOffset>(with_one, one);
    EXPECT_EQ(read_ok<DBattleAttributeOffset>(with_one.text()), one);
}

TEST(ExcelBattleAttr, EntriesReadByKeyAndByPosition) {
    // The keys come out of declaration order and the entries mix both forms: [3, 2] fills weight
    // and then fixed_count, and "+6" is a weight given as text. The elements of ability_set may
    // differ in form within one list.
    const auto by_key = read_ok<DBattleAttributeOffset>(
        R"({"attack_critical_rate": {"weight": "250", "offset": {"min_value": 1, "max_value": 5, "unit": 0.5}},
          "ability_index_2": {"weight": 4}, "gem_slot_attack": [3, 2], "gear_set_coin_master": ["+6", 2],
          "ability_set": [{"weight": 3}, ["4"]]})");
    // Stops the test here if the entry is unset, since the next check dereferences it.
    ASSERT_TRUE(by_key.attack_critical_rate);
    // The input gives no fixed_value, so it reads as 0.
    EXPECT_EQ(*by_key.attack_critical_rate,
              (DBattleAttributeValueOffset{250, DBattleAffixAttributeOffsetValue{1.0f, 5.0f, 0.5f},
                                           0.0f}));
    EXPECT_EQ(by_key.ability_index_2, DBattleAbillitySetOffset{4});
    EXPECT_EQ(by_key.gem_slot_attack, (DBattleGemSlotOffset{3, 2}));
    EXPECT_EQ(by_key.gear_set_coin_master, (DBattleGearSetOffset{6, 2}));
    EXPECT_EQ(by_key.ability_set, (std::vector<DBattleAbillitySetOffset>{{3}, {4}}));

    // Six nulls pass over ability_index_1 to ability_index_6, so the seventh element is
    // first_level_strength. The array may stop early: fields after its end keep their defaults.
    const auto by_position =
        read_ok<DBattleAttributeOffset>(R"([null, null, null, null, null, null, {"weight": 9}])");
    DBattleAttributeOffset expected;
    expected.first_level_strength = DBattleAttributeValueOffset{9, std::nullopt, 0.0f};
    EXPECT_EQ(by_position, expected);
    // A null in the middle holds the place of offset, so that 3 reaches fixed_value.
    EXPECT_EQ(read_ok<DBattleAttributeValueOffset>(R"(["250", null, 3])"),
              (DBattleAttributeValueOffset{250, std::nullopt, 3.0f}));

    // 121 nulls and an empty list for ability_set make exactly 122 elements, which still reads
    // once closed. A further element is refused, even a null.
    std::string too_long = "[";
    for (int i = 0; i < 121; ++i) too_long += "null,";
    too_long += "[]";
    EXPECT_EQ(read_ok<DBattleAttributeOffset>(too_long + "]"), DBattleAttributeOffset{});
    EXPECT_EQ(read_error<DBattleAttributeOffset>(too_long + ",null]"), "trailing characters");
    // A repeated key is an error even when both values are null, so the check goes by the keys
    // seen and not by whether a value was set.
    EXPECT_EQ(read_error<DBattleAttributeOffset>(
                  R"({"first_level_strength": null, "first_level_strength": null})"),
              "duplicate field `first_level_strength`");
    // A single null reads the same as leaving the key out.
    EXPECT_EQ(read_ok<DBattleAttributeOffset>(R"({"first_level_strength": null})"),
              DBattleAttributeOffset{});
}

TEST(ExcelBattleAttr, FieldValueRules) {
    struct Case {
        const char* text;
        bool reads;
    };
    // A weight is a signed 64-bit integer, given as a number or as text. Text may carry a sign but
    // no space, fraction or lone sign. A number written as a real is refused even when whole, as
    // 7.0 is, and so is a bare -0 although the text "-0" reads. 9223372036854775807 is the largest
    // value, and one more fails in both forms.
    const Case weights[] = {{R"({"weight": 7})", true},
                            {R"({"weight": "+7"})", true},
                            {R"({"weight": "-7"})", true},
                            {R"({"weight": "-0"})", true},
                            {R"({"weight": "9223372036854775807"})", true},
                            {R"({"weight": 7.0})", false},
                            {R"({"weight": 7e0})", false},
                            {R"({"weight": "7.0"})", false},
                            {R"({"weight": " 7"})", false},
                            {R"({"weight": ""})", false},
                            {R"({"weight": "+"})", false},
                            {R"({"weight": -0})", false},
                            {R"({"weight": "9223372036854775808"})", false},
                            {R"({"weight": 9223372036854775808})", false}};
    // "(read)" stands for success, so the comparison is true exactly when the text was accepted.
    for (const Case& c : weights)
        EXPECT_EQ(read_error<DBattleAbillitySetOffset>(c.text) == "(read)", c.reads) << c.text;
    EXPECT_EQ(read_ok<DBattleAbillitySetOffset>(R"({"weight": "-7"})").weight, -7);

    // The fixed values of gear sets and gem slots are 32-bit: 2147483647 still fits, and one more
    // is refused instead of wrapping round.
    EXPECT_EQ(read_ok<DBattleGearSetOffset>(R"({"fixed_value": 2147483647})").fixed_value,
              2147483647);
    EXPECT_NE(read_error<DBattleGearSetOffset>(R"({"fixed_value": 2147483648})"), "(read)");
    EXPECT_NE(read_error<DBattleGearSetOffset>(R"({"fixed_value": 2.5})"), "(read)");
    EXPECT_NE(read_error<DBattleGemSlotOffset>(R"({"fixed_count": 2147483648})"), "(read)");
    // Reals accept a whole number but, unlike weights, no text.
    EXPECT_EQ(read_ok<DBattleAffixAttributeOffsetValue>(R"({"min_value": 3})").min_value, 3.0f);
    EXPECT_NE(read_error<DBattleAffixAttributeOffsetValue>(R"({"min_value": "3"})"), "(read)");
    // 1e39 is beyond the largest float, about 3.4e38, and is an error instead of becoming
    // infinity.
    EXPECT_NE(read_error<DBattleAffixAttributeOffsetValue>(R"({"unit": 1e39})"), "(read)");
    EXPECT_EQ(read_error<DBattleAbillitySetOffset>(R"({"weight": 1, "weight": 1})"),
              "duplicate field `weight`");
    // Keys are matched by exact case, and an unknown key is an error instead of being skipped. The
    // message lists the keys the record does have.
    EXPECT_EQ(read_error<DBattleAbillitySetOffset>(R"({"Weight": 1})"),
              "unknown field `Weight`, expected `weight`");
    EXPECT_NE(read_error<DBattleAbillitySetOffset>(R"({"fixed_value": 1})"), "(read)");
    // Unlike the optional entries, ability_set is a plain list: null is refused both for the list
    // and for an element, and having no elements is written as [].
    EXPECT_EQ(read_error<DBattleAttributeOffset>(R"({"ability_set": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_NE(read_error<DBattleAttributeOffset>(R"({"ability_set": [null]})"), "(read)");
    EXPECT_TRUE(read_ok<DBattleAttributeOffset>(R"({"ability_set": []})").ability_set.empty());
}

}  // namespace
}  // namespace gs_sim
