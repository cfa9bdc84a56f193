#include "gs_sim/config/excel_facade.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

using SubType = EnGearEquipSubType;

TEST(ExcelFacade, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelFacade>(),
              "id,type,priority,on_sales,sales_time,worth_value,name,descs,icon,show_red_dot,"
              "rarity,tips_icon,suit_id,"
              "materials,put_third_sorts,access_type,use_description,video,marketplace_pic,cost_"
              "options,xyz,offset,"
              "scale,hidden_shadow,quality_type,materials_shows,ue_skin_ids");
    EXPECT_EQ(keys_of<ExcelFacadeSort>(),
              "third_sort,third_sort_priority,second_sort,first_sort,name,icon,show,original_"
              "resource_id,xyz,offset,"
              "scale");
    EXPECT_EQ(keys_of<FacadeAccessType>(), "type,url");
    EXPECT_EQ(keys_of<DExcelUeXYZ>(), "X,Y,Z");
}

TEST(ExcelFacade, FacadeWithEveryFieldReadsInEveryForm) {
    ExcelFacade row;
    row.id = 30001;
    row.type = EnFacadeType::EN_FACADE_TYPE_SKIN;
    row.priority = 3;
    row.on_sales = true;
    row.sales_time = "2025-01-01 00:00:00";
    row.worth_value = 1200;
    row.name = "Gilded Plate";
    row.descs = "A shining set";
    row.icon = "/Game/UI/Skin";
    row.show_red_dot = true;
    row.rarity = 5;
    row.tips_icon = "/Game/UI/Tip";
    row.suit_id = 9;
    row.materials = {SubType::EN_GEAR_EQUIP_SUBTYPE_RING, SubType::EN_GEAR_EQUIP_SUBTYPE_NECKLACE};
    row.put_third_sorts = {EnFacadeSkinThirdSortType::from_number(123456)};
    row.access_type = FacadeAccessType{EnFacadeAccessType::EN_FACADE_SALES_TYPE_STEAM_DLC, ""};
    row.use_description = "Wear it";
    row.video = "v.mp4";
    row.marketplace_pic = "pic";
    row.cost_options = {MarketNormalOptionCost{{MarketNormalCost{1, 100, 150}}},
                        MarketNormalOptionCost{}};
    row.xyz = DExcelUeXYZ{1.5f, 2.0f, 0.0f};
    row.offset = DExcelUeXYZ{};
    row.scale = 2.0f;
    row.hidden_shadow = true;
    row.quality_type = "EN_ITEM_RARITY_EPIC";
    row.materials_shows = {SubType::from_number(-4)};
    row.ue_skin_ids = {7, 8};
    expect_both_forms<ExcelFacade>(
        R"({"id": 30001, "type": 4, "priority": 3, "on_sales": true, "sales_time": "2025-01-01 00:00:00",
          "worth_value": 1200, "name": "Gilded Plate", "descs": "A shining set", "icon": "/Game/UI/Skin",
          "show_red_dot": true, "rarity": 5, "tips_icon": "/Game/UI/Tip", "suit_id": 9,
          "materials": ["EN_GEAR_EQUIP_SUBTYPE_RING", 32], "put_third_sorts": [123456],
          "access_type": {"type": 1}, "use_description": "Wear it", "video": "v.mp4", "marketplace_pic": "pic",
          "cost_options": [{"cost_items": [[1, 100, 150]]}, {}], "xyz": [1.5, 2], "offset": {}, "scale": 2,
          "hidden_shadow": true, "quality_type": "EN_ITEM_RARITY_EPIC", "materials_shows": [-4],
          "ue_skin_ids": [7, 8]})",
        row);
    const auto empty = read_ok<ExcelFacade>("[]");
    EXPECT_EQ(empty.type.kind(), EnFacadeType::EN_FACADE_TYPE_UNDEFINE);
    EXPECT_FALSE(empty.access_type);
    EXPECT_FALSE(empty.xyz);
}

TEST(ExcelFacade, SortWithEveryFieldReadsInEveryForm) {
    expect_both_forms<ExcelFacadeSort>(
        R"({"third_sort": 5, "third_sort_priority": 2, "second_sort": "EN_FACADE_SKIN_SECOND_SORT_ARMOE",
          "first_sort": 2, "name": "Armour", "icon": "/Game/UI/A", "show": true, "original_resource_id": 77,
          "xyz": {"X": 1, "Y": -2, "Z": 3.5}, "offset": null, "scale": 0.5})",
        ExcelFacadeSort{EnFacadeSkinThirdSortType::from_number(5), 2,
                        EnFacadeSkinSecondSortType::EN_FACADE_SKIN_SECOND_SORT_ARMOE,
                        EnFacadeSkinFirstSortType::EN_FACADE_SKIN_FIRST_SORT_KILL_EFFECT, "Armour",
                        "/Game/UI/A", true, 77, DExcelUeXYZ{1.0f, -2.0f, 3.5f}, std::nullopt,
                        0.5f});
    const auto empty = read_ok<ExcelFacadeSort>("{}");
    EXPECT_EQ(empty.third_sort.kind(),
              EnFacadeSkinThirdSortType::EN_FACADE_SKIN_THIRD_SORT_INVALID);
    EXPECT_EQ(empty.second_sort.kind(),
              EnFacadeSkinSecondSortType::EN_FACADE_SKIN_SECOND_SORT_INVALID);
    EXPECT_EQ(empty.first_sort.kind(),
              EnFacadeSkinFirstSortType::EN_FACADE_SKIN_FIRST_SORT_INVALID);
}

TEST(ExcelFacade, FieldRules) {
    EXPECT_EQ(read_ok<ExcelFacade>(R"({"xyz": []})").xyz, DExcelUeXYZ{});
    EXPECT_EQ(read_error<ExcelFacade>(R"({"xyz": [1, 2, 3, 4]})"), "trailing characters");
    EXPECT_EQ(read_error<DExcelUeXYZ>(R"({"x": 1})"),
              "unknown field `x`, expected one of `X`, `Y`, `Z`");
    EXPECT_EQ(read_error<DExcelUeXYZ>(R"({"X": 1, "X": 1})"), "duplicate field `X`");
    EXPECT_NE(read_error<ExcelFacade>(R"({"scale": {}})"), "(read)");

    EXPECT_EQ(read_ok<ExcelFacade>(R"({"type": "EN_FACADE_TYPE_SKIN"})").type,
              EnFacadeType::EN_FACADE_TYPE_SKIN);
    EXPECT_EQ(read_ok<ExcelFacade>(R"({"type": 9})").type, EnFacadeType::from_number(9));
    EXPECT_EQ(read_error<ExcelFacade>(R"({"type": "SKIN"})"), "unknown EnFacadeType `SKIN`");

    struct Case {
        const char* text;
        std::int32_t number;
        bool named;
    };
    const Case seconds[] = {
        {R"({"second_sort": 10})", 10, true},   {R"({"second_sort": 20})", 20, true},
        {R"({"second_sort": 50})", 50, true},   {R"({"second_sort": 1})", 1, false},
        {R"({"second_sort": 15})", 15, false},  {R"({"second_sort": 60})", 60, false},
        {R"({"second_sort": -10})", -10, false}};
    for (const Case& c : seconds) {
        const auto v = read_ok<ExcelFacadeSort>(c.text).second_sort;
        EXPECT_EQ(v.number(), c.number) << c.text;
        EXPECT_EQ(v.is_named(), c.named) << c.text;
    }
    EXPECT_EQ(read_error<ExcelFacadeSort>(R"({"second_sort": "EN_FACADE_SKIN_SECOND_SORT_ARMOR"})"),
              "unknown EnFacadeSkinSecondSortType `EN_FACADE_SKIN_SECOND_SORT_ARMOR`");

    EXPECT_EQ(read_ok<ExcelFacade>(R"({"access_type": {"type": 1}})").access_type,
              (FacadeAccessType{EnFacadeAccessType::EN_FACADE_SALES_TYPE_STEAM_DLC, ""}));
    EXPECT_EQ(read_error<FacadeAccessType>(R"({"type": "EN_FACADE_ACCESS_TYPE_MARKET"})"),
              "unknown EnFacadeAccessType `EN_FACADE_ACCESS_TYPE_MARKET`");
    EXPECT_NE(read_error<ExcelFacade>(R"({"materials": null})"), "(read)");
    EXPECT_NE(read_error<ExcelFacade>(R"({"materials": "EN_GEAR_EQUIP_SUBTYPE_RING"})"), "(read)");
    EXPECT_NE(read_error<ExcelFacade>(R"({"rarity": "EN_ITEM_RARITY_EPIC"})"), "(read)");
    EXPECT_EQ(read_ok<ExcelFacade>(R"({"rarity": 5})").rarity, 5);
    EXPECT_NE(read_error<ExcelFacade>(R"({"sales_time": 5})"), "(read)");
    EXPECT_NE(read_error<ExcelFacade>(R"({"ue_skin_ids": ["7"]})"), "(read)");
    EXPECT_EQ(read_ok<ExcelFacade>(R"({"cost_options": [{}]})").cost_options,
              (std::vector<MarketNormalOptionCost>{MarketNormalOptionCost{}}));
    EXPECT_EQ(read_error<ExcelFacade>(R"({"id": 1, "id": 1})"), "duplicate field `id`");
    EXPECT_NE(read_error<ExcelFacade>(R"({"third_sort": 1})"), "(read)");
}

}  // namespace
}  // namespace gs_sim
