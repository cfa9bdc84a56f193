#include "gs_sim/config/excel_quest.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelQuest, QuestListWithEveryFieldReadsInBothForms) {
    ExcelQuestList row;
    row.id = 7;
    row.activity_id = 3;
    row.on = true;
    row.random_pool_id = 4;
    row.random_pool_weight = 50;
    row.type = EnQuestType::from_number(2);
    row.display_type = EnQuestDisplayType::from_number(1);
    row.received_reset = true;
    row.adventure_id = 5;
    row.delete_after_unlock = {8, 9};
    row.name = "First blood";
    row.display_position = 1;
    row.base_pic = "pic";
    row.display_order = 2;
    row.display_group = 3;
    DQuestAvailablePeriodType period;
    period.type = 1;
    period.specific_period = DQuestSpecificAvailableTimePeriod{"2024-01-01", "whenever"};
    period.timedesc = 86400;
    period.specific_season_before = DQuestSpecificAvailableSeasonPeriod{3, 4};
    period.package_version = "1.2";
    period.resource_version = "1.2.3";
    row.available_period = period;
    DQuestUnlockConditionItem unlock;
    unlock.player_level = 1;
    unlock.role_total = 2;
    unlock.rank_arrive = 3;
    unlock.vip_level = 4;
    unlock.previous_quest = 5;
    unlock.start_timepoint = 6;
    unlock.has_specify_role = 7;
    unlock.add_by_out_business_system = 8;
    unlock.season_id = 9;
    row.unlock_conditions = {unlock};
    row.common_condition = DConditionBasicLimit{"s", {}, {}};
    row.progress_reset_period = DQuestProgressResetInfo{7, "05:00"};
    DQuestConditionProgress progress;
    progress.type_id = EnQuestProgressType::from_number(3);
    progress.condition_ids = {5, 6};
    progress.value = 10;
    progress.count_type = EnQuestProgressCountType::EN_QUEST_PROGRESS_COUNT_TYPE_ADD_UP;
    progress.entity_args = {1};
    progress.ignore_entity_args = {2};
    progress.season_id = 3;
    row.progress = {progress};
    DQuestReward reward;
    reward.items = {DItemOffset{100069, 10, 0}};
    reward.give_out_type = EnQuestRewardGiveOutType::EN_QUEST_REWARD_GIVE_OUT_TYPE_MANUAL_MAIL;
    reward.mail_template_id = 6;
    reward.dynamic = DQuestDynamicReward{EnItemDynamicType::EN_ITEM_DYNAMIC_TYPE_ROLE_CAREER,
                                         {DQuestDynamicRewardItem{2, {DItemOffset{1, 1, 0}}}}};
    row.rewards = reward;
    row.add_progress = 1;
    row.client_submit_type = 2;
    row.redirect_addr = "addr";
    row.steam_achievement_api = "ach";
    row.steam_statistic_api = "stat";
    expect_both_forms<ExcelQuestList>(
        R"({"id": 7, "activity_id": 3, "on": true, "random_pool_id": 4, "random_pool_weight": 50, "type": 2,
          "display_type": 1, "received_reset": true, "adventure_id": 5, "delete_after_unlock": [8, 9],
          "name": "First blood", "display_position": 1, "base_pic": "pic", "display_order": 2, "display_group": 3,
          "available_period": [1, {"start": "2024-01-01", "end": "whenever"}, "86400", [3, 4], "1.2", "1.2.3"],
          "unlock_conditions": [[1, "2", 3, "4", 5, 6, 7, "8", 9]],
          "common_condition": {"show_time": "s"}, "progress_reset_period": [7, "05:00"],
          "progress": [{"type_id": 3, "condition_ids": [5, "6"], "value": "10", "count_type": 2,
                        "entity_args": [1], "ignore_entity_args": [2], "season_id": 3}],
          "rewards": {"items": [[100069, 10]], "give_out_type": 3, "mail_template_id": 6,
                      "dynamic": {"type": "EN_ITEM_DYNAMIC_TYPE_ROLE_CAREER", "details": [[2, [[1, 1]]]]}},
          "add_progress": 1, "client_submit_type": 2, "redirect_addr": "addr", "steam_achievement_api": "ach",
          "steam_statistic_api": "stat"})",
        row);
}

TEST(ExcelQuest, QuestListEdgeCases) {
    const auto head = read_ok<ExcelQuestList>("[7, 3]");
    EXPECT_EQ(head.id, 7);
    EXPECT_EQ(head.activity_id, 3);
    EXPECT_EQ(head.type, EnQuestType::EN_QUEST_TYPE_UNDEFINE);
    EXPECT_EQ(read_error<ExcelQuestList>("[1,]"), "trailing comma");
    EXPECT_EQ(read_error<ExcelQuestList>(R"({"id": 1, "id": 1})"), "duplicate field `id`");
    EXPECT_EQ(read_error<ExcelQuestList>(R"({"rewards": null, "rewards": null})"),
              "duplicate field `rewards`");
    EXPECT_FALSE(read_ok<ExcelQuestList>(R"({"rewards": null})").rewards);
    EXPECT_EQ(read_error<ExcelQuestList>(R"({"name": null})"),
              "invalid type: null, expected a string");
    EXPECT_EQ(read_error<ExcelQuestList>(R"({"on": 1})"),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_ok<ExcelQuestList>(R"({"id": -2147483648})").id, -2147483648);
    EXPECT_EQ(read_error<ExcelQuestList>(R"({"id": 2147483648})"),
              "invalid value: integer `2147483648`, expected i32");
    const std::string error = read_error<ExcelQuestList>(R"({"ID": 1})");
    EXPECT_TRUE(
        error.starts_with("unknown field `ID`, expected one of `id`, `activity_id`, `on`, "))
        << error;
    EXPECT_TRUE(error.ends_with("`steam_achievement_api`, `steam_statistic_api`")) << error;
}

TEST(ExcelQuest, RewardPeriodAndResetRecords) {
    const auto reward = read_ok<DQuestReward>("[]");
    EXPECT_EQ(reward.give_out_type, EnQuestRewardGiveOutType::EN_QUEST_REWARD_GIVE_OUT_TYPE_MANUAL);
    EXPECT_FALSE(reward.dynamic);
    EXPECT_EQ(read_error<DQuestReward>(R"({"items": null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(read_ok<DQuestReward>(R"({"give_out_type": 9})").give_out_type.number(), 9);
    const auto dynamic = read_ok<DQuestDynamicReward>(R"({"details": [[7, []]]})");
    EXPECT_EQ(dynamic.type, EnItemDynamicType::EN_ITEM_DYNAMIC_TYPE_PLAYER);
    ASSERT_EQ(dynamic.details.size(), 1u);
    EXPECT_EQ(dynamic.details[0].key, 7);
    EXPECT_EQ(read_error<DQuestDynamicRewardItem>(R"({"key": 1, "key": 2})"),
              "duplicate field `key`");
    EXPECT_EQ(read_error<DQuestAvailablePeriodType>(R"({"timedesc": " 86400"})"),
              "invalid digit found in string");
    EXPECT_EQ(read_error<DQuestAvailablePeriodType>(R"({"timedesc": ""})"),
              "cannot parse integer from empty string");
    EXPECT_EQ(read_error<DQuestAvailablePeriodType>(R"({"type": "daily"})"),
              R"(invalid type: string "daily", expected i32)");
    EXPECT_EQ(read_error<DQuestAvailablePeriodType>(R"([0, null, 0, null, "", "", 1])"),
              "trailing characters");
    EXPECT_EQ(read_error<DQuestSpecificAvailableTimePeriod>(R"({"start": 5})"),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_error<DQuestUnlockConditionItem>(R"({"has_specify_role": true})"),
              "invalid type: boolean `true`, expected a int64 as string or number");
    EXPECT_EQ(read_error<DQuestConditionProgress>(R"({"condition_ids": [1.5]})"),
              "invalid type: floating point `1.5`, expected a int64 as string or number");
}

TEST(ExcelQuest, GroupProgressConditionTypeAndTriggerRows) {
    expect_both_forms<ExcelQuestGroupList>(
        R"({"id": 1, "name": "n", "description": "d", "base_pic": "p"})",
        ExcelQuestGroupList{1, "n", "d", "p"});
    EXPECT_EQ(read_error<ExcelQuestGroupList>(R"({"name": "a", "name": "a"})"),
              "duplicate field `name`");
    const auto condition = read_ok<ExcelQuestProgressCondition>(R"({"id": 3, "value": null})");
    EXPECT_EQ(condition.id, 3);
    EXPECT_FALSE(condition.value);
    EXPECT_EQ(read_error<ExcelQuestProgressCondition>(R"({"id": 3, "values": 1})"),
              "unknown field `values`, expected `id` or `value`");
    const auto with_value =
        read_ok<ExcelQuestProgressCondition>(R"({"id": 3, "value": {"role_level": "30"}})");
    ASSERT_TRUE(with_value.value);
    EXPECT_EQ(with_value.value->role_level, 30);

    expect_both_forms<ExcelQuestProgressType>(
        R"({"id": 2, "quest_condition_types": [1, 2], "value_compare_type": 1})",
        ExcelQuestProgressType{2, {1, 2}, EnQuestProgressValueCompareType::from_number(1)});
    EXPECT_EQ(read_error<ExcelQuestProgressType>(R"({"quest_condition_types": null})"),
              "invalid type: null, expected a sequence");

    const auto trigger =
        read_ok<ExcelQuestTriggerEventType>(R"(["EN_QUEST_TRIGGER_TYPE_INVALID", [4, 5], []])");
    EXPECT_EQ(trigger.id, EnQuestTirggerType::EN_QUEST_TRIGGER_TYPE_INVALID);
    EXPECT_EQ(trigger.unlock_condition_types, (std::vector<std::int32_t>{4, 5}));
    EXPECT_TRUE(trigger.progress_types.empty());
    EXPECT_EQ(
        read_error<ExcelQuestTriggerEventType>(R"(["EN_QUEST_TRIGGER_TYPE_INVALID", [], [], 1])"),
        "trailing characters");
    const auto unnamed =
        read_ok<ExcelQuestTriggerEventType>(R"({"id": 99, "progress_types": [0, 51]})");
    EXPECT_FALSE(unnamed.id.is_named());
    EXPECT_EQ(unnamed.id.number(), 99);
    EXPECT_EQ(unnamed.progress_types.at(0),
              EnQuestProgressType::EN_QUEST_PROGRESS_TYPE_BATTLE_AUTO_COMPLETE);
    EXPECT_TRUE(unnamed.progress_types.at(1).is_named());
    for (const char* row : {R"({"Id": 1})"}) {
        EXPECT_TRUE(read_error<ExcelQuestGroupList>(row).starts_with("unknown field `Id`"));
        EXPECT_TRUE(read_error<ExcelQuestProgressCondition>(row).starts_with("unknown field `Id`"));
        EXPECT_TRUE(read_error<ExcelQuestProgressType>(row).starts_with("unknown field `Id`"));
        EXPECT_TRUE(read_error<ExcelQuestTriggerEventType>(row).starts_with("unknown field `Id`"));
    }
}

TEST(ExcelQuestCondition, ConditionDataWithEveryFieldReadsInBothForms) {
    QuestProgressConditionData d;
    d.battle_which_role_type = 2;
    d.battle_which_level_type = 3;
    d.battle_which_level_id = 2147483648;
    d.battle_which_scense_type =
        EnDsBattleScenesType::EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_ONE;
    d.battle_is_in_team = true;
    d.battle_game_over_type = EnDSPlayerActorStatusType::from_number(2);
    d.battle_scene_tag = EnBattleGameplayPlayerSceneTag::EN_BATTLE_GAMEPLAY_PLAYER_SCENE_TAG_SHADOW;
    d.battle_for_ac_type = EnActivityType::EN_ACTIVITY_CENTER_IMMACULATE_TRIAL;
    d.battle_which_one_level_id = QuestProgressConditionLevelIds{{7, 8}};
    std::int32_t n = 9;
    for (std::int32_t* f :
         {&d.player_kill_actor_lt, &d.player_kill_actor_not_lt, &d.player_kill_lt,
          &d.player_kill_not_lt, &d.player_got_damage_lt, &d.player_got_damage_not_lt,
          &d.player_caused_damage_lt, &d.player_caused_damage_not_lt, &d.player_caused_heal_lt,
          &d.player_caused_heal_not_lt, &d.player_caused_damage_for_actor_lt,
          &d.player_caused_damage_for_actor_not_lt, &d.player_caused_damage_percent_not_lt,
          &d.player_caused_heal_percent_not_lt, &d.player_kill_actor_each_not_lt,
          &d.player_death_each_lt}) {
        *f = n++;
    }
    d.player_match_point = true;
    d.player_rival_win_qty_lt = 26;
    d.role_which_career = EnRoleCareerType::EN_ROLE_CAREER_STARSILVER_FORCE_ROGUE;
    d.role_which_gender = EnRoleGenderType::EN_ROLE_GENDER_FEMALE;
    d.role_which_race = EnRoleRaceType::EN_ROLE_RACE_UNDEAD;
    d.role_history_max_level_less = 30;
    d.role_level = 31;
    d.role_created_time_gt_quest = 32;
    d.role_which_force = EnForceType::EN_FORCE_TYPE_STARSILVER_FORCE;
    d.item_chg_main_type = EnItemChgMainType::from_number(1);
    d.item_chg_sub_type = QuestProgressConditionItemChgSubType{{EnItemChgSubType::from_number(1)}};
    d.item_raity = QuestProgressConditionItemRarity{
        {EnItemRarity::EN_ITEM_RARITY_EPIC, EnItemRarity::EN_ITEM_RARITY_LEGENDARY}};
    d.item_major_type = EnItemMajorType::EN_ITEM_MAJOR_TYPE_GEM;
    d.item_chg_channel = 38;
    d.item_gem_shape_type = EnGearInlaidShapeType::from_number(1);
    d.total_quest_worth_less_than = 40;
    d.total_coin_less_than = DCoin{1001, 41, std::nullopt};
    d.total_coin_not_lt = DCoin{1001, 42, DLimitOption{}};
    d.total_coin_greater_than = DCoin{1002, 43, std::nullopt};
    d.total_coin_not_gt = std::nullopt;
    expect_both_forms<QuestProgressConditionData>(
        R"({"battle_which_role_type": 2, "battle_which_level_type": 3, "battle_which_level_id": "2147483648",
          "battle_which_scense_type": "EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_ONE", "battle_is_in_team": true,
          "battle_game_over_type": 2, "battle_scene_tag": "EN_BATTLE_GAMEPLAY_PLAYER_SCENE_TAG_SHADOW",
          "battle_for_ac_type": "EN_ACTIVITY_CENTER_IMMACULATE_TRIAL",
          "battle_which_one_level_id": {"values": [7, "8"]},
          "player_kill_actor_lt": 9, "player_kill_actor_not_lt": 10, "player_kill_lt": 11, "player_kill_not_lt": 12,
          "player_got_damage_lt": 13, "player_got_damage_not_lt": 14, "player_caused_damage_lt": 15,
          "player_caused_damage_not_lt": 16, "player_caused_heal_lt": 17, "player_caused_heal_not_lt": 18,
          "player_caused_damage_for_actor_lt": 19, "player_caused_damage_for_actor_not_lt": 20,
          "player_caused_damage_percent_not_lt": 21, "player_caused_heal_percent_not_lt": 22,
          "player_kill_actor_each_not_lt": 23, "player_death_each_lt": 24, "player_match_point": true,
          "player_rival_win_qty_lt": 26, "role_which_career": "EN_ROLE_CAREER_STARSILVER_FORCE_ROGUE",
          "role_which_gender": 2, "role_which_race": 3, "role_history_max_level_less": "30", "role_level": 31,
          "role_created_time_gt_quest": "32", "role_which_force": 2, "item_chg_main_type": 1,
          "item_chg_sub_type": {"values": [1]}, "item_raity": {"values": ["EN_ITEM_RARITY_EPIC", 6]},
          "item_major_type": "EN_ITEM_MAJOR_TYPE_GEM", "item_chg_channel": 38, "item_gem_shape_type": 1,
          "total_quest_worth_less_than": 40, "total_coin_less_than": [1001, 41],
          "total_coin_not_lt": {"coin_type_id": 1001, "count": "42", "limit_option": {}},
          "total_coin_greater_than": [1002, 43, null], "total_coin_not_gt": null})",
        d);
}

TEST(ExcelQuestCondition, ConditionDataEdgeCases) {
    EXPECT_EQ(read_ok<QuestProgressConditionData>("{}"), QuestProgressConditionData{});
    EXPECT_EQ(read_ok<QuestProgressConditionData>("[3]").battle_which_role_type, 3);
    const std::string all = excel_test::array_form<QuestProgressConditionData>("{}");
    EXPECT_EQ(read_error<QuestProgressConditionData>(all.substr(0, all.size() - 1) + ",0]"),
              "trailing characters");
    EXPECT_EQ(read_ok<QuestProgressConditionData>(R"({"battle_which_level_id": 2147483648})")
                  .battle_which_level_id,
              2147483648);
    EXPECT_EQ(read_error<QuestProgressConditionData>(R"({"role_level": 1.0})"),
              "invalid type: floating point `1.0`, expected a int64 as string or number");
    EXPECT_EQ(read_error<QuestProgressConditionData>(R"({"player_kill_lt": "30"})"),
              R"(invalid type: string "30", expected i32)");
    EXPECT_EQ(read_error<QuestProgressConditionData>(R"({"player_match_point": 1})"),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_error<QuestProgressConditionData>(R"({"battle_is_in_team": null})"),
              "invalid type: null, expected a boolean");
    EXPECT_EQ(read_error<QuestProgressConditionData>(R"({"role_level": 1, "role_level": 1})"),
              "duplicate field `role_level`");
    EXPECT_EQ(read_ok<QuestProgressConditionData>(R"({"role_which_career": 50})")
                  .role_which_career.number(),
              50);
    for (const char* key : {"battle_which_scene_type", "item_rarity"}) {
        const std::string error =
            read_error<QuestProgressConditionData>(std::string(R"({")") + key + R"(": 0})");
        EXPECT_TRUE(error.starts_with(std::string("unknown field `") + key +
                                      "`, expected one of `battle_which_role_type`"))
            << error;
        EXPECT_TRUE(error.ends_with("`total_coin_greater_than`, `total_coin_not_gt`")) << error;
    }
}

}  // namespace
}  // namespace gs_sim
