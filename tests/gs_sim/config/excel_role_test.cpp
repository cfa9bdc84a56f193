#include "gs_sim/config/excel_role.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/config/excel_role_look.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelRole, RoleTypeWithEveryFieldReadsInBothForms) {
    ExcelRoleType row;
    row.type_id = 200002;
    row.meta = DRoleMetaIndex{
        EnRoleRaceType::EN_ROLE_RACE_HUMAN, EnRoleCareerType::EN_ROLE_CAREER_FIGHTER,
        EnRoleGenderType::EN_ROLE_GENDER_INVALID, EnForceType::EN_FORCE_TYPE_ADVENTURER};
    row.create_default_item_config_ids = {11, 12, 11};
    row.game_failed_default_item_config_ids = {13};
    row.pvp_default_item_config_ids = {14};
    row.environment = EnEnvironmentType::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
    row.create_show_item_config_ids = {15};
    DConditionBasicLimit limit;
    limit.show_time = "2024-01-01";
    limit.rule = {DConditionRule{}};
    row.create_limit = limit;
    row.order = 2;
    row.revival_default_weapon = 300;
    row.available_gender = {EnRoleGenderType::EN_ROLE_GENDER_MALE,
                            EnRoleGenderType::EN_ROLE_GENDER_FEMALE};
    row.force = EnForceType::EN_FORCE_TYPE_STARSILVER_FORCE;
    row.skin_ids = {1, 2};
    row.str_desc = "A fighter.";
    row.str_advantages = "Sturdy";
    row.str_disadvantages = "Slow";
    row.role_initial_skill = {
        DRoleSkillKeyPosition{EnRoleSkillPositionType::EN_ROLE_SKILL_POSITION_Q, 501}};
    row.role_initial_passive_skill = {601};
    row.role_skill = {501, 502};
    row.role_passive_skill = {601, 602};
    row.str_equipments = "Sword and shield";
    row.str_name = "Fighter";
    row.icon_head = "head";
    row.icon_career = "career";
    row.rotation = DExcelUeXYZ{0.0f, 0.0f, 90.5f};
    row.unlock_time = "2024-02-01";
    row.cumulative_login_day = 7;
    expect_both_forms<ExcelRoleType>(
        R"({"type_id": 200002,
          "meta": {"race": "EN_ROLE_RACE_HUMAN", "career": 2, "gender": 127, "force": "EN_FORCE_TYPE_ADVENTURER"},
          "create_default_item_config_ids": [11, 12, 11], "game_failed_default_item_config_ids": [13],
          "pvp_default_item_config_ids": [14], "environment": "EN_ENVIRONMENT_TYPE_ALL_AVAILABLE",
          "create_show_item_config_ids": [15], "create_limit": {"show_time": "2024-01-01", "rule": [{}]},
          "order": 2, "revival_default_weapon": 300,
          "available_gender": ["EN_ROLE_GENDER_MALE", 2], "force": 2, "skin_ids": [1, 2],
          "str_desc": "A fighter.", "str_advantages": "Sturdy", "str_disadvantages": "Slow",
          "role_initial_skill": [["EN_ROLE_SKILL_POSITION_Q", 501]], "role_initial_passive_skill": [601],
          "role_skill": [501, 502], "role_passive_skill": [601, 602], "str_equipments": "Sword and shield",
          "str_name": "Fighter", "icon_head": "head", "icon_career": "career",
          "rotation": {"X": 0, "Y": 0, "Z": 90.5}, "unlock_time": "2024-02-01", "cumulative_login_day": 7})",
        row);
}

TEST(ExcelRole, RoleTypeDefaultsAndRefusals) {
    const auto empty = read_ok<ExcelRoleType>("{}");
    EXPECT_FALSE(empty.meta);
    EXPECT_FALSE(empty.create_limit);
    EXPECT_FALSE(empty.rotation);
    EXPECT_EQ(empty.environment, EnEnvironmentType::EN_ENVIRONMENT_TYPE_UNAVAILABLE);
    EXPECT_EQ(empty.force, EnForceType::EN_FORCE_TYPE_UNDEFINE);

    EXPECT_FALSE(read_ok<ExcelRoleType>(R"({"meta": null})").meta);
    const auto meta = read_ok<ExcelRoleType>(R"({"meta": {}})").meta;
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->career, EnRoleCareerType::EN_ROLE_CAREER_INVALID);
    EXPECT_EQ(meta->gender, EnRoleGenderType::EN_ROLE_GENDER_NONE);
    EXPECT_EQ(read_error<ExcelRoleType>(R"({"meta": null, "meta": {}})"), "duplicate field `meta`");
    EXPECT_EQ(read_error<ExcelRoleType>(R"({"type_id": null})"),
              "invalid type: null, expected i32");
    EXPECT_EQ(read_error<ExcelRoleType>(R"({"create_default_item_config_ids": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(read_ok<ExcelRoleType>(R"({"environment": 1})").environment,
              read_ok<ExcelRoleType>(R"({"environment": "EN_ENVIRONMENT_TYPE_ALL_AVAILABLE"})")
                  .environment);
    for (const char* key : {"Type_id", "type_id "}) {
        const std::string error =
            read_error<ExcelRoleType>(std::string(R"({")") + key + R"(": 1})");
        EXPECT_TRUE(error.starts_with(std::string("unknown field `") + key +
                                      "`, expected one of `type_id`, `meta`, "))
            << error;
        EXPECT_TRUE(error.ends_with("`unlock_time`, `cumulative_login_day`")) << error;
    }
}

TEST(ExcelRole, LevelUpgradeAndEquipmentRows) {
    EXPECT_EQ(read_ok<ExcelRoleLevelExp>("[7, 8]"), (ExcelRoleLevelExp{7, 8}));
    EXPECT_EQ(read_ok<ExcelRoleLevelExp>("[7]"), (ExcelRoleLevelExp{7, 0}));
    EXPECT_EQ(read_error<ExcelRoleLevelExp>("[7, 8, 9]"), "trailing characters");
    EXPECT_EQ(read_error<ExcelRoleLevelExp>(R"({"lvl": 1})"),
              "unknown field `lvl`, expected `level` or `max_exp`");

    const auto upgrade = read_ok<ExcelRoleLevelUpgrade>("[1, 2, null]");
    EXPECT_EQ(upgrade.role_type_id, 1);
    EXPECT_EQ(upgrade.role_level, 2);
    EXPECT_FALSE(upgrade.role_attribute);
    const auto with_attributes = read_ok<ExcelRoleLevelUpgrade>(
        R"({"role_type_id": 1, "role_level": 2,
          "role_attribute": {"defend_max_health_base": {"weight": "10", "fixed_value": 120}}})");
    ASSERT_TRUE(with_attributes.role_attribute);
    ASSERT_TRUE(with_attributes.role_attribute->defend_max_health_base);
    EXPECT_EQ(with_attributes.role_attribute->defend_max_health_base->fixed_value, 120.0f);

    ExcelRoleDefaultEquipment equipment;
    equipment.config_id = 11;
    equipment.item_id = 100101;
    equipment.storage_type = EnItemStorageType::EN_ITEM_STORAGE_TYPE_ROLE_WEARING;
    equipment.wear_part = EnItemWearingPart::from_number(3);
    equipment.count = 1;
    expect_both_forms<ExcelRoleDefaultEquipment>(
        R"({"config_id": 11, "item_id": 100101, "storage_type": "EN_ITEM_STORAGE_TYPE_ROLE_WEARING",
          "wear_part": 3, "count": 1})",
        equipment);
    const auto bag =
        read_ok<ExcelRoleDefaultEquipment>(R"({"config_id": 1, "item_id": 2, "count": 3})");
    EXPECT_EQ(bag.storage_type, EnItemStorageType::EN_ITEM_STORAGE_TYPE_INVALID);
    EXPECT_EQ(bag.wear_part, EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_INVALID);
}

TEST(ExcelRoleLook, SkillSkinHeadIconAndFaceRows) {
    ExcelRoleSkill skill;
    skill.skill_id = 501;
    skill.ability_set_id = 9;
    skill.skill_name = "Charge";
    skill.skill_descr = "Runs at the foe.";
    skill.initial_skill_descr = "First charge.";
    skill.skill_position = EnRoleSkillPositionType::EN_ROLE_SKILL_POSITION_E;
    skill.display_order = 2;
    skill.is_display = true;
    expect_both_forms<ExcelRoleSkill>(
        R"({"skill_id": 501, "ability_set_id": 9, "skill_name": "Charge", "skill_descr": "Runs at the foe.",
          "initial_skill_descr": "First charge.", "skill_position": "EN_ROLE_SKILL_POSITION_E",
          "display_order": 2, "is_display": true})",
        skill);
    EXPECT_EQ(read_error<ExcelRoleSkill>(R"({"is_display": 1})"),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_error<ExcelRoleSkill>(R"({"is_display": "true"})"),
              R"(invalid type: string "true", expected a boolean)");
    EXPECT_EQ(read_ok<ExcelRoleSkill>(R"({"skill_position": "EN_ROLE_SKILL_POSITION_INVALID"})"),
              read_ok<ExcelRoleSkill>(R"({"skill_position": 0})"));

    EXPECT_EQ(read_ok<ExcelRoleSkinType>(R"([3, "Ash"])"), (ExcelRoleSkinType{3, "Ash"}));
    EXPECT_EQ(read_ok<ExcelRoleSkinType>("[3]"), (ExcelRoleSkinType{3, ""}));
    EXPECT_EQ(read_error<ExcelRoleSkinType>(R"([3, "Ash", 1])"), "trailing characters");

    expect_both_forms<ExcelRoleHeadIcon>(
        R"({"type_id": 1, "gender_type": "EN_ROLE_GENDER_FEMALE", "face_id": 2, "skincolor_id": 3, "head_icon": "h"})",
        ExcelRoleHeadIcon{1, EnRoleGenderType::EN_ROLE_GENDER_FEMALE, 2, 3, "h"});

    ExcelRoleFacePinchingLimit face;
    face.race = EnRoleRaceType::EN_ROLE_RACE_NIGHT_ELF;
    face.gender_type = EnRoleGenderType::EN_ROLE_GENDER_MALE;
    face.face_ids = {1};
    face.skincolor_ids = {2};
    face.eyecolor_ids = {3};
    face.hair_ids = {4};
    face.beard_ids = {5};
    face.haircolor_ids = {6};
    face.tatoo_ids = {7};
    face.tatoocolor_ids = {8};
    face.scar_type_ids = {9};
    face.makeup_type_ids = {10};
    face.makeup_color_ids = {11};
    face.template_ids = {12, 13};
    expect_both_forms<ExcelRoleFacePinchingLimit>(
        R"({"race": 2, "gender_type": 1, "face_ids": [1], "skincolor_ids": [2], "eyecolor_ids": [3], "hair_ids": [4],
          "beard_ids": [5], "haircolor_ids": [6], "tatoo_ids": [7], "tatoocolor_ids": [8], "scar_type_ids": [9],
          "makeup_type_ids": [10], "makeup_color_ids": [11], "template_ids": [12, 13]})",
        face);
    EXPECT_EQ(read_error<ExcelRoleFacePinchingLimit>(R"({"face_ids": [1, null]})"),
              "invalid type: null, expected i32");
    EXPECT_EQ(read_error<ExcelRoleFacePinchingLimit>(R"({"face_ids": null})"),
              "invalid type: null, expected a sequence");
    const std::string error = read_error<ExcelRoleFacePinchingLimit>(R"({"tattoo_ids": []})");
    EXPECT_TRUE(
        error.starts_with("unknown field `tattoo_ids`, expected one of `race`, `gender_type`, "))
        << error;
    EXPECT_TRUE(error.ends_with("`makeup_color_ids`, `template_ids`")) << error;
}

}  // namespace
}  // namespace gs_sim
