#include "gs_sim/config/excel_gear.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

using Shape = EnGearInlaidShapeType;

TEST(ExcelGear, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<ExcelGearBaseItem>(), "gear_sub_type,id");
    EXPECT_EQ(keys_of<ExcelGearDismantle>(), "item_id,reward");
    EXPECT_EQ(keys_of<ExcelGearDurability>(),
              "equip_type,rarity,normal_loss,death_loss,repair_item_consume");
    EXPECT_EQ(keys_of<ExcelGearGemGuide>(),
              "id,unlock_cost,unlock_costs,sort_priority,inst_id,unlock_condition_text,name_text");
    EXPECT_EQ(keys_of<ExcelGearGemInst>(), "item_id,shape_type");
    EXPECT_EQ(
        keys_of<ExcelGearHeirloomGuide>(),
        "id,group_id,type_id,unlock_condition,unlock_cost,unlock_costs,instantiation_costs,inst_id,"
        "sort_priority,display_slot,unlock_condition_text,name_text,icon_path");
    EXPECT_EQ(keys_of<ExcelGearInsuranceItem>(), "rarity,id,standard_rarity,standard_rate,sp_rate");
    EXPECT_EQ(keys_of<ExcelGearSoulBoundCost>(), "count,cost_item");
    EXPECT_EQ(keys_of<ExcelGearSoulBoundWearPartRandom>(), "group_id,wear_part");
    EXPECT_EQ(keys_of<ExcelGearTemplate>(), "item_id,display,element,durability,skin_third_sort");
    EXPECT_EQ(keys_of<DGearDurabilityLoss>(), "min,max");
    EXPECT_EQ(keys_of<GearDisplayConfig>(), "as_show");
    EXPECT_EQ(keys_of<DConfigCostItem>(), "index,items");
}

TEST(ExcelGear, RowsWithEveryFieldReadInEveryForm) {
    expect_both_forms<ExcelGearHeirloomGuide>(
        R"({"id": 1, "group_id": 2, "type_id": 181050001, "unlock_condition": [3, 4],
          "unlock_cost": [[100069, 5, "0"]], "unlock_costs": [[2, []], {"index": 3, "items": [{"type_id": 7}]}],
          "instantiation_costs": [{}], "inst_id": 8, "sort_priority": -1, "display_slot": [52, "EN_GEAR_INLAID_SHAPE_TYPE_ATTACK"],
          "unlock_condition_text": "Reach level 5", "name_text": "Heirloom", "icon_path": "/Game/UI/H"})",
        ExcelGearHeirloomGuide{
            1,
            2,
            181050001,
            {3, 4},
            {DItemOffset{100069, 5, 0}},
            {DConfigCostItem{2, {}}, DConfigCostItem{3, {DItemOffset{7, 0, 0}}}},
            {DConfigCostItem{}},
            8,
            -1,
            {Shape::EN_GEAR_INLAID_SHAPE_TYPE_2_DEFEND, Shape::EN_GEAR_INLAID_SHAPE_TYPE_ATTACK},
            "Reach level 5",
            "Heirloom",
            "/Game/UI/H"});
    expect_both_forms<ExcelGearDurability>(
        R"({"equip_type": "EN_GEAR_EQUIP_SUBTYPE_RING", "rarity": 5, "normal_loss": [1, 3], "death_loss": {"min": 9, "max": 2},
          "repair_item_consume": [[1, 2, 3]]})",
        ExcelGearDurability{EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_RING,
                            EnItemRarity::EN_ITEM_RARITY_EPIC,
                            DGearDurabilityLoss{1, 3},
                            DGearDurabilityLoss{9, 2},
                            {DItemOffset{1, 2, 3}}});
    expect_both_forms<ExcelGearGemGuide>(
        R"({"id": 4, "unlock_cost": [[1, 1, 1]], "unlock_costs": [[1, [[2, 2, 2]]]], "sort_priority": 5, "inst_id": 6,
          "unlock_condition_text": "u", "name_text": "n"})",
        ExcelGearGemGuide{4,
                          {DItemOffset{1, 1, 1}},
                          {DConfigCostItem{1, {DItemOffset{2, 2, 2}}}},
                          5,
                          6,
                          "u",
                          "n"});
    expect_both_forms<ExcelGearTemplate>(
        R"({"item_id": 1001, "display": {"as_show": 1}, "element": "EN_GEAR_ELEMENT_DARK", "durability": 100,
          "skin_third_sort": 7})",
        ExcelGearTemplate{1001, GearDisplayConfig{1.0f}, EnGearElement::EN_GEAR_ELEMENT_DARK, 100,
                          EnFacadeSkinThirdSortType::from_number(7)});
    expect_both_forms<ExcelGearBaseItem>(
        R"({"gear_sub_type": 62, "id": 5})",
        ExcelGearBaseItem{EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_SWORD, 5});
    expect_both_forms<ExcelGearDismantle>(R"({"item_id": 5, "reward": [[1, 2, "3"]]})",
                                          ExcelGearDismantle{5, {DItemOffset{1, 2, 3}}});
    expect_both_forms<ExcelGearGemInst>(
        R"({"item_id": 5, "shape_type": 55})",
        ExcelGearGemInst{5, Shape::EN_GEAR_INLAID_SHAPE_TYPE_2_GEAR_SET});
    expect_both_forms<ExcelGearInsuranceItem>(
        R"({"rarity": 1, "id": 2, "standard_rarity": "EN_ITEM_RARITY_EPIC", "standard_rate": 50, "sp_rate": 60})",
        ExcelGearInsuranceItem{EnItemRarity::from_number(1), 2, EnItemRarity::EN_ITEM_RARITY_EPIC,
                               50, 60});
    expect_both_forms<ExcelGearSoulBoundCost>(R"({"count": 2, "cost_item": [[1, 2, 3]]})",
                                              ExcelGearSoulBoundCost{2, {DItemOffset{1, 2, 3}}});
    expect_both_forms<ExcelGearSoulBoundWearPartRandom>(
        R"({"group_id": 2, "wear_part": "EN_ITEM_WEARING_PART_TYPE_HELMET"})",
        ExcelGearSoulBoundWearPartRandom{2, EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_HELMET});
}

TEST(ExcelGear, FieldRules) {
    const auto one = read_ok<ExcelGearTemplate>("[1001]");
    EXPECT_EQ(one, ExcelGearTemplate{.item_id = 1001});
    EXPECT_EQ(one.element.kind(), EnGearElement::EN_GEAR_ELEMENT_NONE);
    EXPECT_EQ(one.skin_third_sort.kind(),
              EnFacadeSkinThirdSortType::EN_FACADE_SKIN_THIRD_SORT_INVALID);
    EXPECT_EQ(read_error<ExcelGearTemplate>("[1001, null, 0, 0, 0, 0]"), "trailing characters");

    EXPECT_EQ(read_ok<ExcelGearTemplate>(R"({"element": 5})").element,
              EnGearElement::EN_GEAR_ELEMENT_DARK);
    EXPECT_EQ(read_ok<ExcelGearTemplate>(R"({"element": 6})").element,
              EnGearElement::from_number(6));
    EXPECT_EQ(read_ok<ExcelGearTemplate>(R"({"element": -1})").element.number(), -1);
    EXPECT_EQ(read_error<ExcelGearTemplate>(R"({"element": "DARK"})"),
              "unknown EnGearElement `DARK`");
    EXPECT_EQ(read_error<ExcelGearTemplate>(R"({"element": "en_gear_element_dark"})"),
              "unknown EnGearElement `en_gear_element_dark`");
    EXPECT_FALSE(read_ok<ExcelGearTemplate>(R"({"display": null})").display);
    EXPECT_NE(read_error<ExcelGearTemplate>(R"({"display": {"as_show": true}})"), "(read)");
    EXPECT_NE(read_error<ExcelGearTemplate>(R"({"display": {"as_show": "1"}})"), "(read)");
    EXPECT_EQ(read_error<GearDisplayConfig>(R"({"as_show": 1, "as_show": 1})"),
              "duplicate field `as_show`");
    EXPECT_EQ(read_error<GearDisplayConfig>(R"({"show": 1})"),
              "unknown field `show`, expected `as_show`");
    EXPECT_NE(read_error<ExcelGearTemplate>(R"({"durability": 1.5})"), "(read)");
    EXPECT_NE(read_error<ExcelGearTemplate>(R"({"durability": "100"})"), "(read)");

    EXPECT_EQ(read_ok<ExcelGearDurability>(R"({"equip_type": 31})").equip_type,
              EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_RING);
    EXPECT_EQ(read_error<ExcelGearDurability>(R"({"equip_type": "EN_GEAR_EQUIPMENT_TYPE_WEAPON"})"),
              "unknown EnGearEquipSubType `EN_GEAR_EQUIPMENT_TYPE_WEAPON`");
    EXPECT_NE(read_error<ExcelGearInsuranceItem>(R"({"standard_rate": 0.5})"), "(read)");
    EXPECT_NE(read_error<ExcelGearInsuranceItem>(R"({"sp_rate": 0.5})"), "(read)");
    EXPECT_NE(read_error<ExcelGearGemGuide>(R"({"unlock_costs": null})"), "(read)");
    EXPECT_TRUE(read_ok<ExcelGearGemGuide>("{}").unlock_costs.empty());
    EXPECT_EQ(read_ok<DConfigCostItem>("[2, []]"), (DConfigCostItem{2, {}}));
    EXPECT_NE(read_error<ExcelGearHeirloomGuide>(
                  R"({"display_slot": "EN_GEAR_INLAID_SHAPE_TYPE_ATTACK"})"),
              "(read)");
    EXPECT_NE(read_error<ExcelGearBaseItem>("[62, 5, 0]"), "(read)");
    EXPECT_EQ(read_ok<ExcelGearBaseItem>("[62]"),
              (ExcelGearBaseItem{EnGearEquipSubType::EN_GEAR_EQUIP_SUBTYPE_SWORD, 0}));
}

TEST(ExcelGear, HeirloomIdsAreASet) {
    const std::vector<ExcelGearHeirloomGuide> rows = {
        read_ok<ExcelGearHeirloomGuide>(R"({"type_id": 7})"),
        read_ok<ExcelGearHeirloomGuide>(R"({"id": 2, "type_id": 7})"),
        read_ok<ExcelGearHeirloomGuide>("{}")};
    EXPECT_EQ(excel_gear_heirloom_ids(rows), (std::set<std::int32_t>{0, 7}));
    EXPECT_TRUE(excel_gear_heirloom_ids({}).empty());
}

}  // namespace
}  // namespace gs_sim
