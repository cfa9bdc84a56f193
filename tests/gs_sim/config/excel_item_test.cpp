#include "gs_sim/config/excel_item.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelItem, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(
        keys_of<ExcelItemType>(),
        "type_id,special_career_require,level_require,name,type_name,description,use_description,"
        "item_major_type,item_minor_type,skin_third_sort,use_action,system_repurchase_price,"
        "bring_out_ingame_type,is_forbidden_bring_into_battle,item_combat_value,item_quest_value,"
        "display_season,loot_log,game_loot_sort,ue_source_type_id");
    EXPECT_EQ(
        keys_of<DItemUseAction>(),
        "is_auto_use,add_energy,random_pool,recipe_id,add_inventory_page,soul_bound,add_facade");
    EXPECT_EQ(keys_of<ExcelItemMagicFound>(), "level,coefficient");
    EXPECT_EQ(keys_of<ExcelItemRouter>(), "item_coming_enum,item_type_enum,item_router");
    EXPECT_EQ(keys_of<DItemOffset>(), "type_id,count,expire_offset");
}

TEST(ExcelItem, ItemTypeWithEveryFieldReadsInEveryForm) {
    ExcelItemType row;
    row.type_id = 181050001;
    row.special_career_require = {EnRoleCareerType::EN_ROLE_CAREER_FIGHTER,
                                  EnRoleCareerType::from_number(101),
                                  EnRoleCareerType::EN_ROLE_CAREER_FIGHTER};
    row.level_require = 12;
    row.name = "Rusty \"Sword\"";
    row.type_name = "Sword";
    row.description = "line one\nline two";
    row.use_description = "Equip it";
    row.item_major_type = EnItemMajorType::EN_ITEM_MAJOR_TYPE_GEM;
    row.item_minor_type = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
    row.skin_third_sort = EnFacadeSkinThirdSortType::from_number(999);
    row.use_action = DItemUseAction{true, 5, 6, 7, 8, 9, 10};
    row.system_repurchase_price = 250;
    row.bring_out_ingame_type = EnItemBringoutInGameLimitType::from_number(2);
    row.is_forbidden_bring_into_battle = true;
    row.item_combat_value = -3;
    row.item_quest_value = 4;
    row.display_season = 2;
    row.loot_log = true;
    row.game_loot_sort = 77;
    row.ue_source_type_id = 900001;
    EXPECT_EQ(row.special_career_require[1].kind(),
              EnRoleCareerType::EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER);
    expect_both_forms<ExcelItemType>(
        R"({"ue_source_type_id": 900001, "type_id": 181050001,
          "special_career_require": ["EN_ROLE_CAREER_FIGHTER", 101, 2], "level_require": 12,
          "name": "Rusty \"Sword\"", "type_name": "Sword", "description": "line one\nline two",
          "use_description": "Equip it", "item_major_type": "EN_ITEM_MAJOR_TYPE_GEM",
          "item_minor_type": 20, "skin_third_sort": 999,
          "use_action": [true, 5, 6, 7, 8, 9, 10], "system_repurchase_price": 250,
          "bring_out_ingame_type": 2, "is_forbidden_bring_into_battle": true, "item_combat_value": -3,
          "item_quest_value": 4, "display_season": 2, "loot_log": true, "game_loot_sort": 77})",
        row);
}

TEST(ExcelItem, ItemTypeEdgeCases) {
    const ExcelItemType empty = read_ok<ExcelItemType>("{}");
    EXPECT_EQ(empty.item_major_type.kind(), EnItemMajorType::EN_ITEM_MAJOR_TYPE_NONE);
    EXPECT_EQ(empty.item_minor_type.kind(), EnItemMinorType::EN_ITEM_MINOR_TYPE_NONE);
    EXPECT_EQ(empty.skin_third_sort.kind(),
              EnFacadeSkinThirdSortType::EN_FACADE_SKIN_THIRD_SORT_INVALID);
    EXPECT_EQ(empty.bring_out_ingame_type.kind(),
              EnItemBringoutInGameLimitType::EN_ITEM_BRING_OUT_IN_GAME_LIMIT_TYPE_NO_LIMIT);
    EXPECT_FALSE(empty.use_action);

    EXPECT_EQ(read_ok<ExcelItemType>("[42]"), (ExcelItemType{.type_id = 42}));
    EXPECT_EQ(
        read_error<ExcelItemType>(
            R"([1, [], 0, "", "", "", "", 0, 0, 0, null, 0, 0, false, 0, 0, 0, false, 0, 0, 0])"),
        "trailing characters");

    EXPECT_FALSE(read_ok<ExcelItemType>(R"({"use_action": null})").use_action);
    EXPECT_EQ(read_ok<ExcelItemType>(R"({"use_action": {}})").use_action, DItemUseAction{});
    EXPECT_EQ(read_ok<ExcelItemType>(R"({"use_action": [true, 5]})").use_action,
              (DItemUseAction{.is_auto_use = true, .add_energy = 5}));

    EXPECT_EQ(
        read_ok<ExcelItemType>(R"({"bring_out_ingame_type": 3})").bring_out_ingame_type.kind(),
        EnItemBringoutInGameLimitType::EN_ITEM_BRING_OUT_IN_GAME_LIMIT_TYPE_CAN_NOT_ALL);
    const auto two =
        read_ok<ExcelItemType>(R"({"bring_out_ingame_type": 2})").bring_out_ingame_type;
    EXPECT_FALSE(two.is_named());
    EXPECT_EQ(two.number(), 2);
    const auto six = read_ok<ExcelItemType>(R"({"item_major_type": 6})").item_major_type;
    EXPECT_FALSE(six.is_named());
    EXPECT_EQ(six.number(), 6);
    EXPECT_EQ(read_ok<ExcelItemType>(R"({"item_major_type": "EN_ITEM_MAJOR_TYPE_GEM"})")
                  .item_major_type.number(),
              5);
}

TEST(ExcelItem, ItemTypeFailures) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"use_desc": ""})",
         "unknown field `use_desc`, expected one of `type_id`, `special_career_require`, "
         "`level_require`, `name`, `type_name`, `description`, `use_description`, "
         "`item_major_type`, `item_minor_type`, `skin_third_sort`, `use_action`, "
         "`system_repurchase_price`, `bring_out_ingame_type`, `is_forbidden_bring_into_battle`, "
         "`item_combat_value`, `item_quest_value`, `display_season`, `loot_log`, "
         "`game_loot_sort`, `ue_source_type_id`"},
        {R"({"Type_id": 1})", nullptr},
        {R"({"type_id": 1, "type_id": 1})", "duplicate field `type_id`"},
        {R"({"level_require": "3"})", nullptr},
        {R"({"level_require": 3.0})", nullptr},
        {R"({"level_require": -0})", nullptr},
        {R"({"name": null})", nullptr},
        {R"({"special_career_require": null})", "invalid type: null, expected a sequence"},
        {R"({"special_career_require": [null]})",
         "invalid type: null, expected a EnRoleCareerType name or number"},
        {R"({"bring_out_ingame_type": "EN_ITEM_BRINGOUT_IN_GAME_LIMIT_TYPE_NO_LIMIT"})",
         "unknown EnItemBringoutInGameLimitType `EN_ITEM_BRINGOUT_IN_GAME_LIMIT_TYPE_NO_LIMIT`"},
        {R"({"item_major_type": "GEM"})", "unknown EnItemMajorType `GEM`"},
        {R"({"item_major_type": true})",
         "invalid type: boolean `true`, expected a EnItemMajorType name or number"},
        {R"({"use_action": nul})", nullptr},
        {R"({"use_action": 1})", "invalid type: integer `1`, expected struct DItemUseAction"},
    };
    for (const Case& c : cases) {
        const std::string error = read_error<ExcelItemType>(c.text);
        EXPECT_NE(error, "(read)") << c.text;
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    EXPECT_EQ(read_error<ExcelItemMagicFound>(R"({"coefficient": 1.5})"),
              "invalid type: floating point `1.5`, expected i32");
}

TEST(ExcelItem, ItemOffsetAndRouter) {
    expect_both_forms<DItemOffset>(
        R"({"type_id": 100069, "count": -2, "expire_offset": "-604800"})",
        DItemOffset{100069, -2, -604800});
    EXPECT_EQ(read_ok<DItemOffset>(R"([100069, 3, "604800"])"), (DItemOffset{100069, 3, 604800}));
    EXPECT_EQ(read_ok<DItemOffset>(R"([1, 0, "+86400"])").expire_offset, 86400);
    EXPECT_EQ(read_ok<DItemOffset>(R"([1, 0, 9223372036854775807])").expire_offset, INT64_MAX);
    EXPECT_NE(read_error<DItemOffset>(R"([100069, "3", "604800"])"), "(read)");
    EXPECT_EQ(read_error<DItemOffset>(R"({"expire_offset": "8.64e4"})"),
              "invalid digit found in string");
    EXPECT_EQ(read_error<DItemOffset>(R"({"expire_offset": " 1"})"),
              "invalid digit found in string");

    expect_both_forms<ExcelItemRouter>(
        R"({"item_coming_enum": 5, "item_type_enum": "EN_ITEM_TYPE_ITEM", "item_router": 101})",
        ExcelItemRouter{EnMarketType::EN_MARKET_TYPE_DLC, EnItemType::EN_ITEM_TYPE_ITEM,
                        EnItemStorageType::EN_ITEM_STORAGE_TYPE_INVENTORY_WITHOUT_XY});
    expect_both_forms<ExcelItemMagicFound>(R"({"level": 3, "coefficient": -40})",
                                           ExcelItemMagicFound{3, -40});
}

TEST(ExcelItem, PriceLookupTakesTheFirstRowAndRefusesNonPositivePrices) {
    const std::vector<ExcelItemType> rows = {
        {.type_id = 1, .system_repurchase_price = 30},
        {.type_id = 2, .system_repurchase_price = 0},
        {.type_id = 3, .system_repurchase_price = -5},
        {.type_id = 1, .system_repurchase_price = 99},
    };
    EXPECT_EQ(excel_item_type_find(rows, 1), &rows[0]);
    EXPECT_EQ(excel_item_type_find(rows, 4), nullptr);
    EXPECT_EQ(excel_item_type_find(rows, 0), nullptr) << "an id below every row's";
    EXPECT_EQ(excel_item_type_repurchase_price(rows, 1), 30);
    EXPECT_EQ(excel_item_type_repurchase_price(rows, 2), 0);
    EXPECT_EQ(excel_item_type_repurchase_price(rows, 3), 0);
    EXPECT_EQ(excel_item_type_repurchase_price(rows, 4), 0);

    EXPECT_EQ(excel_item_type_sale_total(30, 4), 120);
    EXPECT_EQ(excel_item_type_sale_total(2147483647, 2147483647),
              std::int64_t{2147483647} * 2147483647);
    EXPECT_EQ(excel_item_type_sale_total(0, 4), 0);
    EXPECT_EQ(excel_item_type_sale_total(30, 0), 0);
    EXPECT_EQ(excel_item_type_sale_total(30, -2), 0);
}

TEST(ExcelItem, ThrowablesAndArmoryWeapons) {
    const auto throwable = EnItemMinorType::EN_ITEM_MINOR_TYPE_CONSUMABLES_THROWABLE;
    const std::vector<ExcelItemType> rows = {
        {.type_id = 181010001},
        {.type_id = 5, .item_minor_type = throwable, .ue_source_type_id = 50},
        {.type_id = 181050002},
        {.type_id = 181050003},
        {.type_id = 181990001},  // category 99: not shown
        {.type_id = 182050001},  // beyond the weapon range
        {.type_id = 6, .item_minor_type = throwable, .ue_source_type_id = 60},
        {.type_id = 181120001},
        {.type_id = 181080001},
    };
    EXPECT_EQ(excel_item_type_throwables(rows), (std::vector<ThrowableItemType>{{5, 50}, {6, 60}}));

    const auto armory =
        excel_item_type_armory(rows, [](std::int32_t id) { return id != 181050003; });
    EXPECT_EQ(armory,
              (std::vector<ArmoryCategory>{
                  {5, {181050002}}, {8, {181080001}}, {1, {181010001}}, {12, {181120001}}}));
    EXPECT_EQ(armory_weapon_category(181119999), 11);
}

}  // namespace
}  // namespace gs_sim
