/*
 * Fixes how map config rows are read: map details with their nested rooms and options, experience
 * rows, map selection entries, model features and level types. Complete rows are assembled field
 * by field and compared with JSON text, and shorter inputs then probe defaults, enumerators and
 * refusals. Errors are compared as whole strings, so a change to the wording or order of field
 * names in the reader shows up here as a failure.
 */
#include "gs_sim/config/excel_map.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelMap, MapDetailWithEveryFieldReadsInBothForms) {
    ExcelMapDetail row;
    row.map_id = 10201;
    row.loot_map_id = 7;
    row.timeout = 1500;
    // The list covers two ways of writing a room: the first is keyed with an enumerator name, the
    // second is a positional pair with the number 9. Both must end up as the same struct type, in
    // list order.
    row.map_config = {
        ExcelMapDetailMapConfig{"/Game/Maps/Crypt",
                                EnDsBattleScenesType::EN_DS_BATTLE_SCENES_TYPE_WAITING_ROOM},
        ExcelMapDetailMapConfig{"/Game/Maps/Hall", EnDsBattleScenesType::from_number(9)}};
    row.max_fps = 60;
    // Reading does not reject a negative timeout, so range checks are left to whoever uses the
    // value.
    row.waiting_room_timeout = -30;
    row.option_args = {1, 1, 2};
    row.ds_fleet = "fleet-a";
    row.settle_interface_type = DSettleInterFaceType::EN_SETTLE_INTERFACE_TYPE_BO5_TRIAL;
    // In the text this is [2, [7, 8]], a count followed by its args. The two are independent on
    // reading.
    row.dynamic_option_args = {DMapDynamicDSOption{2, {7, 8}}};
    expect_both_forms<ExcelMapDetail>(
        R"({"map_id": 10201, "loot_map_id": 7, "timeout": 1500,
          "map_config": [{"ue_path": "/Game/Maps/Crypt", "room_type": "EN_DS_BATTLE_SCENES_TYPE_WAITING_ROOM"},
                         ["/Game/Maps/Hall", 9]],
          "max_fps": 60, "waiting_room_timeout": -30, "option_args": [1, 1, 2], "ds_fleet": "fleet-a",
          "settle_interface_type": "EN_SETTLE_INTERFACE_TYPE_BO5_TRIAL",
          "dynamic_option_args": [[2, [7, 8]]]})",
        row);
}

TEST(ExcelMap, MapDetailShortFormsKeepDefaults) {
    // Leaving a key out is not an error: numbers become 0, lists empty, and the interface type its
    // NONE enumerator.
    const auto only = read_ok<ExcelMapDetail>(R"({"map_id": 1, "timeout": 600})");
    EXPECT_EQ(only.map_id, 1);
    EXPECT_EQ(only.timeout, 600);
    EXPECT_EQ(only.loot_map_id, 0);
    EXPECT_TRUE(only.map_config.empty());
    EXPECT_TRUE(only.dynamic_option_args.empty());
    EXPECT_EQ(only.settle_interface_type, DSettleInterFaceType::EN_SETTLE_INTERFACE_TYPE_NONE);

    // The third position is timeout, after map_id and loot_map_id, so 300 lands there.
    const auto arr = read_ok<ExcelMapDetail>("[1, 2, 300]");
    EXPECT_EQ(arr.map_id, 1);
    EXPECT_EQ(arr.loot_map_id, 2);
    EXPECT_EQ(arr.timeout, 300);
    // Ten fields are given eleven values. The first ten have the right kinds, so the surplus one
    // is what causes the error.
    EXPECT_EQ(read_error<ExcelMapDetail>(R"([1, 2, 3, [], 0, 0, [], "", 0, [], 0])"),
              "trailing characters");
}

TEST(ExcelMap, RoomTypeByNameOrNumberAndUnknownNamesFail) {
    // A room without a type reads as the INVALID enumerator, so that value can mean the key was
    // simply missing.
    EXPECT_EQ(read_ok<ExcelMapDetailMapConfig>(R"({"ue_path": "x"})").room_type,
              EnDsBattleScenesType::EN_DS_BATTLE_SCENES_TYPE_INVALID);
    const auto purple =
        EnDsBattleScenesType::EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_TWO_PURPLE_DOOR;
    // The number 4 and the full name must give the same value, which fixes the number behind this
    // enumerator.
    EXPECT_EQ(read_ok<ExcelMapDetailMapConfig>(R"({"room_type": 4})").room_type, purple);
    EXPECT_EQ(read_ok<ExcelMapDetailMapConfig>(
                  R"({"room_type": "EN_DS_BATTLE_SCENES_TYPE_BATTLE_ROOM_LEVEL_TWO_PURPLE_DOOR"})")
                  .room_type,
              purple);
    const auto nine = read_ok<ExcelMapDetailMapConfig>(R"({"room_type": 9})").room_type;
    // 9 has no enumerator but is still kept, and is_named is how code can tell. Unknown names get
    // no such tolerance.
    EXPECT_FALSE(nine.is_named());
    EXPECT_EQ(nine.number(), 9);
    // Names must match in full and in case: one missing final letter is refused, and so is a
    // lower-case spelling of a valid name.
    EXPECT_EQ(read_error<ExcelMapDetailMapConfig>(
                  R"({"room_type": "EN_DS_BATTLE_SCENES_TYPE_WAITING_ROO"})"),
              "unknown EnDsBattleScenesType `EN_DS_BATTLE_SCENES_TYPE_WAITING_ROO`");
    EXPECT_EQ(
        read_error<ExcelMapDetailMapConfig>(R"({"room_type": "en_ds_battle_scenes_type_invalid"})"),
        "unknown EnDsBattleScenesType `en_ds_battle_scenes_type_invalid`");
}

TEST(ExcelMap, MapExpAliveTimeTakesNumberOrDecimalText) {
    EXPECT_EQ(read_ok<ExcelMapExp>(R"({"alive_time": 90})").alive_time, 90);
    EXPECT_EQ(read_ok<ExcelMapExp>(R"({"alive_time": "90"})").alive_time, 90);
    // Quoted and bare fractions fail at different stages. The quoted one is accepted as text and
    // then fails digit parsing, while the bare one is refused for its type, hence the two
    // messages.
    EXPECT_EQ(read_error<ExcelMapExp>(R"({"alive_time": "1.5"})"), "invalid digit found in string");
    EXPECT_EQ(read_error<ExcelMapExp>(R"({"alive_time": 1.5})"),
              "invalid type: floating point `1.5`, expected a int64 as string or number");
    ExcelMapExp row;
    row.map_id = 1;
    // This is above 2147483647, the 32-bit maximum, so the row would not survive a narrower field.
    // The text quotes it, which also covers a large value in string form.
    row.alive_time = 9000000000;
    row.exp = 40;
    row.team_bonus = 5;
    expect_both_forms<ExcelMapExp>(
        R"({"map_id": 1, "alive_time": "9000000000", "exp": 40, "team_bonus": 5})", row);
}

TEST(ExcelMap, MapSelectAndModelFeatureAndLevelTypeReadEveryField) {
    ExcelMapSelect select;
    select.map_name_id = "MAP_CRYPT";
    select.map_id = 1;
    select.difficulty = 2;
    select.level_id = 3;
    select.level_type = 4;
    select.map_name = "Crypt";
    select.join_members = 3;
    select.map_res = "res";
    select.map_select_bg_res = "bg";
    select.model_feature_ids = {11, 12};
    select.map_res_grey = "res_g";
    select.map_select_bg_res_grey = "bg_g";
    expect_both_forms<ExcelMapSelect>(
        R"({"map_name_id": "MAP_CRYPT", "map_id": 1, "difficulty": 2, "level_id": 3, "level_type": 4,
          "map_name": "Crypt", "join_members": 3, "map_res": "res", "map_select_bg_res": "bg",
          "model_feature_ids": [11, 12], "map_res_grey": "res_g", "map_select_bg_res_grey": "bg_g"})",
        select);
    // level_type is a plain 32-bit number here, not an enumeration, so a name is refused for its
    // type and not reported as an unknown enumerator.
    EXPECT_EQ(read_error<ExcelMapSelect>(R"({"level_type": "EN_LEVEL"})"),
              R"(invalid type: string "EN_LEVEL", expected i32)");

    ExcelMapSelectModelFeature feature;
    feature.model_feature_id = 11;
    feature.icon_res = "icon";
    feature.model_feature_name = "Traps";
    feature.model_feature_describe = "Many traps";
    feature.type = 2;
    expect_both_forms<ExcelMapSelectModelFeature>(
        R"({"model_feature_id": 11, "icon_res": "icon", "model_feature_name": "Traps",
          "model_feature_describe": "Many traps", "type": 2})",
        feature);
    // Keys are case-sensitive, so "Type" does not stand in for "type". The message lists the
    // fields in order, and adding or renaming one means updating this text.
    EXPECT_EQ(read_error<ExcelMapSelectModelFeature>(R"({"Type": 2})"),
              "unknown field `Type`, expected one of `model_feature_id`, `icon_res`, "
              "`model_feature_name`, "
              "`model_feature_describe`, `type`");

    expect_both_forms<ExcelLevelType>(R"({"level_type": 3, "match_making_pool_id": 8})",
                                      ExcelLevelType{3, 8});
    // With two fields the message joins them with "or"; the "one of" wording above is for longer
    // lists.
    EXPECT_EQ(read_error<ExcelLevelType>(R"({"pool": 8})"),
              "unknown field `pool`, expected `level_type` or `match_making_pool_id`");
    EXPECT_EQ(read_error<DMapDynamicDSOption>(R"({"arg": []})"),
              "unknown field `arg`, expected `count` or `args`");
}

}  // namespace
}  // namespace gs_sim
