/*
 * Checks how spreadsheet rows for items, skins, characters and equipment are read from JSON text,
 * and what the small helpers make of a row. Whole rows are built in C++ and compared with their
 * text through expect_both_forms, while read_ok and read_error look at single fields and at
 * refusals. The last tests need no text: they fill rows by hand and ask for the icon path, the
 * first row with an id, and the size in the item grid.
 */
#include "gs_sim/config/excel_ue_source.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gs_sim/excel_fixture.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::keys_of;
using excel_test::read_error;
using excel_test::read_ok;

using Career = EnRoleCareerType;
using Part = EnItemWearingPart;
using SubType = EnGearEquipSubType;

// The order matters as much as the names, because a row may also be written as a bare array. [5,
// 2, 3] for a DItemPositionCfg fills accumulation_limit, row_size and column_size in turn, so
// swapping two keys would silently swap their values.
TEST(ExcelUeSource, KeysAreTheDataKeysInOrder) {
    EXPECT_EQ(keys_of<UESourceAbilitySet>(), "ue_source_id,ue_path");
    EXPECT_EQ(keys_of<UESourceItemType>(),
              "type_id,position_cfg,ue_source_equipment_equip_id,rarity,slot_type,category_type,"
              "item_type,"
              "brush_data,tips_brush_data,ue_path");
    EXPECT_EQ(keys_of<UeSourceActorSkin>(), "skin_id,slot_type,category_type,ue_path");
    EXPECT_EQ(keys_of<UeSourceCharacter>(), "role_id,ue_path");
    EXPECT_EQ(keys_of<UeSourceEquipment>(),
              "equip_id,equip_subtype,equipment_type,weapon_configs,gear_configs,ue_path");
    EXPECT_EQ(keys_of<UeSourceEquipmentSubType>(), "career_config,ue_path");
    EXPECT_EQ(keys_of<DItemPositionCfg>(), "accumulation_limit,row_size,column_size");
    EXPECT_EQ(keys_of<DUeSourceBrushData>(), "resource_name,image_size");
    EXPECT_EQ(keys_of<DUeSourceBrushSizeData>(), "x,y");
    EXPECT_EQ(
        keys_of<EquipmentWeaponConfig>(),
        "is_weapon,weapon_equip_type,can_equip_double,career_restrict,secondary_weapon_types");
    EXPECT_EQ(keys_of<EquipmentGearConfig>(), "is_gear,available_equip_slot,career_restrict");
    EXPECT_EQ(keys_of<EquipmentSubTypeCareerConfig>(), "equip_subtype,career_restrict");
}

TEST(ExcelUeSource, ItemTypeWithEveryFieldReadsInEveryForm) {
    UESourceItemType row;
    row.type_id = 181050001;
    row.position_cfg = DItemPositionCfg{5, 2, 3};
    row.ue_source_equipment_equip_id = 7001;
    row.rarity = EnItemRarity::EN_ITEM_RARITY_EPIC;
    row.slot_type = EnSkinSlotType::EN_SKIN_SLOT_TYPE_CLOTH_HELMET;
    row.category_type = EnSkinCategoryType::EN_SKIN_CATEGORY_TYPE_HEIRLOOM;
    row.item_type = EnItemUeType::EN_ITEM_UE_TYPE_ITEM_GEM;
    row.brush_data =
        DUeSourceBrushData{"/Game/UI/Icons/Sword.Sword", DUeSourceBrushSizeData{64, 64.5}};
    // An empty name and no size is what the empty array in the text below has to give: fields that
    // a short array does not reach keep their defaults.
    row.tips_brush_data = DUeSourceBrushData{"", std::nullopt};
    row.ue_path = "Blueprint'/Game/Items/Sword/BP_Sword.BP_Sword_C'";
    // The text mixes the spellings on purpose: position_cfg as an array, brush_data as an object,
    // slot_type by name, and rarity, category_type and item_type by number. The whole number 64
    // must also fit the field that holds 64.5 elsewhere.
    expect_both_forms<UESourceItemType>(
        R"({"type_id": 181050001, "position_cfg": [5, 2, 3], "ue_source_equipment_equip_id": 7001,
          "rarity": 5, "slot_type": "EN_SKIN_SLOT_TYPE_CLOTH_HELMET", "category_type": 1, "item_type": 43,
          "brush_data": {"resource_name": "/Game/UI/Icons/Sword.Sword", "image_size": {"x": 64, "y": 64.5}},
          "tips_brush_data": [], "ue_path": "Blueprint'/Game/Items/Sword/BP_Sword.BP_Sword_C'"})",
        row);

    // No key is required. A missing optional stays empty, and a missing enum takes its default,
    // NONE for the rarity and NORMAL for the category.
    const auto empty = read_ok<UESourceItemType>("{}");
    EXPECT_FALSE(empty.position_cfg);
    EXPECT_EQ(empty.rarity.kind(), EnItemRarity::EN_ITEM_RARITY_NONE);
    EXPECT_EQ(empty.category_type.kind(), EnSkinCategoryType::EN_SKIN_CATEGORY_TYPE_NORMAL);
    // An empty object differs from null or a missing key: it gives a position that is present with
    // default fields, where the other two give no position.
    EXPECT_EQ(read_ok<UESourceItemType>(R"({"position_cfg": {}})").position_cfg,
              DItemPositionCfg{});
    EXPECT_FALSE(read_ok<UESourceItemType>(R"({"position_cfg": null})").position_cfg);
    // Only the inner size is null here. The brush around it is still present, which is why it can
    // be dereferenced.
    EXPECT_FALSE(read_ok<UESourceItemType>(R"({"brush_data": {"image_size": null}})")
                     .brush_data->image_size);
    // Whole number fields take neither a fraction such as 1.0 nor a quoted number. The wording of
    // the error is left open; only the answer "(read)" is ruled out.
    EXPECT_NE(read_error<UESourceItemType>(R"({"type_id": 1.0})"), "(read)");
    EXPECT_NE(read_error<UESourceItemType>(R"({"type_id": "1"})"), "(read)");
    // A repeated key is refused even when both values agree.
    EXPECT_EQ(read_error<UESourceItemType>(R"({"ue_path": "a", "ue_path": "a"})"),
              "duplicate field `ue_path`");
}

TEST(ExcelUeSource, EquipmentWithEveryFieldReadsInEveryForm) {
    UeSourceEquipment row;
    row.equip_id = 7001;
    row.equip_subtype = SubType::EN_GEAR_EQUIP_SUBTYPE_RELIC;
    row.equipment_type = EnGearEquipmentType::EN_GEAR_EQUIPMENT_TYPE_WEAPON_ANIM;
    // The first entry is written as an array and the second as {}, which must equal a default
    // config. In the lists, names and numbers may stand side by side: 65 gives DAGGER, while -1
    // and 7 are kept as the numbers they are.
    row.weapon_configs = {
        EquipmentWeaponConfig{true,
                              EnWeaponEquipType::EN_WEAPON_EQUIP_TYPE_CONSUMABLE,
                              true,
                              {Career::EN_ROLE_CAREER_ROGUE, Career::from_number(-1)},
                              {SubType::EN_GEAR_EQUIP_SUBTYPE_DAGGER, SubType::from_number(7)}},
        EquipmentWeaponConfig{}};
    // The text leaves out career_restrict, so the third field is expected to be an empty list.
    row.gear_configs = {EquipmentGearConfig{true, {Part::EN_ITEM_WEARING_PART_TYPE_HELMET}, {}}};
    row.ue_path = "/Game/Items/Relic/BP_Relic";
    expect_both_forms<UeSourceEquipment>(
        R"({"equip_id": 7001, "equip_subtype": "EN_GEAR_EQUIP_SUBTYPE_RELIC",
          "equipment_type": "EN_GEAR_EQUIPMENT_TYPE_WEAPON_ANIM",
          "weapon_configs": [[true, 11, true, ["EN_ROLE_CAREER_ROGUE", -1], [65, 7]], {}],
          "gear_configs": [{"is_gear": true, "available_equip_slot": ["EN_ITEM_WEARING_PART_TYPE_HELMET"]}],
          "ue_path": "/Game/Items/Relic/BP_Relic"})",
        row);
    // The type has six keys, so the seventh value is one too many and is refused instead of being
    // dropped.
    EXPECT_EQ(read_error<UeSourceEquipment>(R"([0, 0, 0, [], [], "", 1])"), "trailing characters");
    // A list is not optional: null is an error here, although position_cfg accepts it.
    EXPECT_NE(read_error<UeSourceEquipment>(R"({"weapon_configs": null})"), "(read)");
    // The expected text is 30 characters long, so only that much is compared and the rest of the
    // message is free to change.
    EXPECT_EQ(read_error<UeSourceEquipment>(R"({"equip_sub_type": 1})").substr(0, 30),
              "unknown field `equip_sub_type`");
    // Key names are case sensitive: equip_subtype exists, Equip_subtype does not.
    EXPECT_NE(read_error<EquipmentSubTypeCareerConfig>(R"({"Equip_subtype": 1})"), "(read)");

    // In the nested array 62 is SWORD, and 1 and 2 are SWORDMASTER and FIGHTER.
    expect_both_forms<UeSourceEquipmentSubType>(
        R"({"career_config": [[62, [1, 2]], {}], "ue_path": "p"})",
        UeSourceEquipmentSubType{{EquipmentSubTypeCareerConfig{SubType::EN_GEAR_EQUIP_SUBTYPE_SWORD,
                                                               {Career::EN_ROLE_CAREER_SWORDMASTER,
                                                                Career::EN_ROLE_CAREER_FIGHTER}},
                                  EquipmentSubTypeCareerConfig{}},
                                 "p"});
    // Category 2 has no name, yet the row reads and keeps the number.
    expect_both_forms<UeSourceActorSkin>(
        R"({"skin_id": 3, "slot_type": 2, "category_type": 2, "ue_path": "s"})",
        UeSourceActorSkin{3, EnSkinSlotType::EN_SKIN_SLOT_TYPE_CLOTH_TROUSERS,
                          EnSkinCategoryType::from_number(2), "s"});
    expect_both_forms<UeSourceCharacter>(R"({"role_id": 4, "ue_path": "c"})",
                                         UeSourceCharacter{4, "c"});
    expect_both_forms<UESourceAbilitySet>(R"({"ue_source_id": 5, "ue_path": "a"})",
                                          UESourceAbilitySet{5, "a"});
}

TEST(ExcelUeSource, DataEnumsByNameAndByNumber) {
    // named tells whether the enum has a name for the number. An unnamed number is still a valid
    // value and must come back unchanged.
    struct Case {
        const char* text;
        std::int32_t number;
        bool named;
    };
    const Case categories[] = {{R"({"category_type": 1})", 1, true},
                               {R"({"category_type": "EN_SKIN_CATEGORY_TYPE_HEIRLOOM"})", 1, true},
                               {R"({"category_type": 2})", 2, false}};
    for (const Case& c : categories) {
        const auto v = read_ok<UeSourceActorSkin>(c.text).category_type;
        EXPECT_EQ(v.number(), c.number) << c.text;
        EXPECT_EQ(v.is_named(), c.named) << c.text;
    }
    // Numbers without a name pass, but names without a number do not, and a name has to be written
    // in full with its prefix.
    EXPECT_EQ(read_error<UeSourceActorSkin>(R"({"category_type": "HEIRLOOM"})"),
              "unknown EnSkinCategoryType `HEIRLOOM`");
    const Case equipment[] = {
        {R"({"equipment_type": "EN_GEAR_EQUIPMENT_TYPE_WEAPON_ANIM"})", 3, true},
        {R"({"equipment_type": 5})", 5, false},
        {R"({"equipment_type": -1})", -1, false}};
    for (const Case& c : equipment) {
        const auto v = read_ok<UeSourceEquipment>(c.text).equipment_type;
        EXPECT_EQ(v.number(), c.number) << c.text;
        EXPECT_EQ(v.is_named(), c.named) << c.text;
    }
    EXPECT_EQ(
        read_ok<EquipmentWeaponConfig>(R"({"weapon_equip_type": 11})").weapon_equip_type.kind(),
        EnWeaponEquipType::EN_WEAPON_EQUIP_TYPE_CONSUMABLE);
    // Named values are not contiguous: 11 has a name, the lower 4 has none.
    EXPECT_FALSE(
        read_ok<EquipmentWeaponConfig>(R"({"weapon_equip_type": 4})").weapon_equip_type.is_named());
}

TEST(ExcelUeSource, ItemIcons) {
    UESourceItemType row;
    EXPECT_FALSE(ue_source_item_icon_path(row));
    // The object name after the point is cut off, which leaves the package path.
    row.brush_data = DUeSourceBrushData{"/Game/UI/Icon_Sword.Icon_Sword", std::nullopt};
    EXPECT_EQ(ue_source_item_icon_path(row), "/Game/UI/Icon_Sword");
    // A path wrapped in a class name and quotes does not begin with /Game/, so it gives no icon.
    row.brush_data->resource_name = "Texture2D'/Game/UI/Icon_Sword.Icon_Sword'";
    EXPECT_FALSE(ue_source_item_icon_path(row));
    // The package ends at the first point; its root is the whole word Game.
    row.brush_data->resource_name = "/Game/UI/Icon_Sword.Icon_Sword.Extra";
    EXPECT_EQ(ue_source_item_icon_path(row), "/Game/UI/Icon_Sword");
    row.brush_data->resource_name = "/GameData/UI/Icon_Sword.Icon_Sword";
    EXPECT_FALSE(ue_source_item_icon_path(row));

    // Two rows share id 1, and the lookup answers with the earlier one. An id that no row has
    // gives a null pointer.
    const std::vector<UESourceItemType> items = {{.type_id = 1, .ue_path = "a"},
                                                 {.type_id = 1, .ue_path = "b"}};
    EXPECT_EQ(ue_source_item_type_find(items, 1)->ue_path, "a");
    EXPECT_EQ(ue_source_item_type_find(items, 2), nullptr);
    const std::vector<UeSourceEquipment> equipment = {{.equip_id = 3}};
    // The result points into the caller's vector and is no copy, so it lasts only as long as that
    // element stays in place.
    EXPECT_EQ(ue_source_equipment_find(equipment, 3), &equipment[0]);
    const std::vector<UESourceAbilitySet> sets = {{9, "x"}};
    EXPECT_EQ(ue_source_ability_set_find(sets, 9)->ue_path, "x");
}

TEST(ExcelUeSource, ItemGridSizesAreHeldTo255CellsAndStacksTo9999) {
    struct Case {
        std::optional<DItemPositionCfg> position;  // accumulation_limit, row_size, column_size
        // The order differs from the position's, which has the stack first and rows before
        // columns: {20, 3, 2} becomes 2 columns, 3 rows and a stack of 20.
        ItemGridSize size;                          // columns, rows, stack
    };
    // A missing position, zeros and negative numbers all end at 1, so an item never takes up no
    // cell. At the top, 255 and 9999 pass unchanged, while 256, 1000 and 10000 are cut down to
    // them.
    const Case cases[] = {
        {std::nullopt, {1, 1, 1}},
        {DItemPositionCfg{0, 0, 0}, {1, 1, 1}},
        {DItemPositionCfg{-5, -1, -2}, {1, 1, 1}},
        {DItemPositionCfg{20, 3, 2}, {2, 3, 20}},
        {DItemPositionCfg{9999, 255, 255}, {255, 255, 9999}},
        {DItemPositionCfg{10000, 256, 1000}, {255, 255, 9999}},
    };
    for (const Case& c : cases) {
        UESourceItemType row;
        row.position_cfg = c.position;
        const ItemGridSize got = ue_source_item_grid_size(row);
        // The casts make the sizes print as numbers, which a byte-wide field would not do by
        // itself.
        EXPECT_EQ(got, c.size) << int(got.columns) << "x" << int(got.rows) << " stack " << got.stack;
    }
}

}  // namespace
}  // namespace gs_sim
