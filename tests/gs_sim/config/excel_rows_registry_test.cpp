// Every item, gear, loot and affix record is declared, registered once, and
// so covered by the checks that the configuration layer runs over all
// registered records.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "gs_sim/config/config_attr.hpp"
#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/config/excel_affix_rule.hpp"
#include "gs_sim/config/excel_craft.hpp"
#include "gs_sim/config/excel_facade.hpp"
#include "gs_sim/config/excel_gear.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_loot.hpp"
#include "gs_sim/config/excel_skill_calc.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/config/excel_ue_xyz.hpp"

namespace gs_sim {
namespace {

constexpr std::string_view kTableRows[] = {
    "ExcelItemType",
    "ExcelItemMagicFound",
    "ExcelItemRouter",
    "UESourceAbilitySet",
    "UESourceItemType",
    "UeSourceActorSkin",
    "UeSourceCharacter",
    "UeSourceEquipment",
    "UeSourceEquipmentSubType",
    "ExcelAffixCountRandomPool",
    "ExcelAffixLegendaryRule",
    "ExcelAffixPool",
    "ExcelAffixTemplate",
    "ExcelAffixValueTemplate",
    "ExcelBattleAttributeDescription",
    "ExcelItemDropItem",
    "ExcelItemLootRate",
    "ExcelLootChooseGroupRate",
    "ExcelLootDisableLootId",
    "ExcelLootRarePoolCntLimit",
    "ExcelLootRarePoolItemRate",
    "ExcelLootSourceMap",
    "ExcelLootUeSourceChooseGroup",
    "ExcelLootUnluckyValue",
    "ExcelAffixAbilitySetId",
    "ExcelAffixGearSetMapRule",
    "ExcelAffixGearSetRule",
    "ExcelAffixLevelPoolRule",
    "ExcelAffixMonsterPoolRule",
    "ExcelBattleAbilitySetDescription",
    "ExcelBattleAffixEffectRule",
    "ExcelGearBaseItem",
    "ExcelGearDismantle",
    "ExcelGearDurability",
    "ExcelGearGemGuide",
    "ExcelGearGemInst",
    "ExcelGearHeirloomGuide",
    "ExcelGearInsuranceItem",
    "ExcelGearSoulBoundCost",
    "ExcelGearSoulBoundWearPartRandom",
    "ExcelGearTemplate",
    "ExcelSkillCalculate",
    "ExcelSkillNumExchange",
    "ExcelFacade",
    "ExcelFacadeSort",
    "ExcelCraftingGroup",
    "ExcelCraftingRecipe",
    "ExcelCraftingTag",
    "ExcelCuverTableSource",
    "ExcelLotteryAccessKey",
    "ExcelLotteryPool",
};

constexpr std::string_view kNestedRecords[] = {
    "DItemUseAction",
    "DItemOffset",
    "DItemPositionCfg",
    "DUeSourceBrushData",
    "DUeSourceBrushSizeData",
    "EquipmentWeaponConfig",
    "EquipmentGearConfig",
    "EquipmentSubTypeCareerConfig",
    "DBattleAttributeOffset",
    "DBattleAttributeValueOffset",
    "DBattleAffixAttributeOffsetValue",
    "DBattleGearSetOffset",
    "DBattleGemSlotOffset",
    "DBattleAbillitySetOffset",
    "DBattleAffixOffset",
    "DBattleAffixFixedRule",
    "DBattleAffixRandomRule",
    "DBattleAffixRandomRulePool",
    "DBattleAffixRandomRulePoolCondition",
    "DBattleAffixLegendaryRule",
    "DBattleAffixLegendaryOffset",
    "DBattleAffixAttributeValueOffset",
    "DBattleAffixAttributeValue",
    "DBattleAffixAttributeOffset",
    "DBattleAffixDisplayConfig",
    "DBattleGearServerAffixScore",
    "DExcelLootChooseGroupRateCondition",
    "LootRarePoolConfig",
    "BattleAffixEffectRuleEffect",
    "DGearDurabilityLoss",
    "GearDisplayConfig",
    "DConfigCostItem",
    "FacadeAccessType",
    "DExcelUeXYZ",
    "DLotteryKeyAccess",
    "DLotteryKeyLimitResetInfo",
};

TEST(ExcelRowsRegistry, EveryRecordIsRegisteredOnce) {
    EXPECT_EQ(std::size(kTableRows), 51u);
    EXPECT_EQ(std::size(kNestedRecords), 36u);
    std::multiset<std::string_view> names;
    for (const auto& entry : config::registered_records()) names.insert(entry.schema->name);
    for (const std::string_view name : kTableRows) EXPECT_EQ(names.count(name), 1u) << name;
    for (const std::string_view name : kNestedRecords) EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
}  // namespace gs_sim
