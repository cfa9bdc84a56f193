// The rows of the role, map, market, trade, rank, season, tier, competition,
// force, mail, chat, error-code, content-pack, constant, quest, activity,
// trial, condition and unlock tables are all declared records, so the
// registry's checks cover every one of them.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_activity.hpp"
#include "gs_sim/config/excel_chat.hpp"
#include "gs_sim/config/excel_competition.hpp"
#include "gs_sim/config/excel_condition.hpp"
#include "gs_sim/config/excel_mail.hpp"
#include "gs_sim/config/excel_map.hpp"
#include "gs_sim/config/excel_market.hpp"
#include "gs_sim/config/excel_misc.hpp"
#include "gs_sim/config/excel_quest.hpp"
#include "gs_sim/config/excel_rank.hpp"
#include "gs_sim/config/excel_role.hpp"
#include "gs_sim/config/excel_role_look.hpp"
#include "gs_sim/config/excel_starsilver.hpp"
#include "gs_sim/config/excel_tier.hpp"
#include "gs_sim/config/excel_trade.hpp"
#include "gs_sim/config/excel_trial.hpp"
#include "gs_sim/config/excel_unlock.hpp"

namespace gs_sim {
namespace {

TEST(ExcelRegistry, EveryRowAndNestedRecordIsRegistered) {
    std::set<std::string_view> names;
    for (const auto& entry : config::registered_records()) names.insert(entry.schema->name);
    const std::string_view expected[] = {
        "DIntKV",
        "DIntTriple",
        "DLimitOptionSeason",
        "DLimitOption",
        "DConditionRuleRangeVersion",
        "DConditionRulInt",
        "DConditionRuleMultipleUInt",
        "DConditionRuleRangeInt",
        "DConditionRuleRangeDatetime",
        "DConditionRuleRangeTime",
        "DConditionRule",
        "DConditionBasicLimit",
        "MarketNormalCost",
        "MarketNormalOptionCost",
        "DCoin",
        "ExcelMapDetailMapConfig",
        "DMapDynamicDSOption",
        "ExcelMapDetail",
        "ExcelMapExp",
        "ExcelMapSelect",
        "ExcelMapSelectModelFeature",
        "ExcelLevelType",
        "ExcelChatChannelType",
        "ExcelTradeCommodity",
        "ExcelTradeItemRequire",
        "ExcelTradeMarket",
        "ExcelTradeStandardPrice",
        "ExcelTradeValidPrice",
        "ExcelTradeValidTime",
        "ExcelTiers",
        "ExcelTiersKillPlyaerRule",
        "ExcelTiersShowGroup",
        "DCompetitionSeasonTime",
        "DCompetitionCost",
        "DCompetitionSeasonDetail",
        "DExcelCompetitionLevelGearRarityRequire",
        "ExcelCompetitionLevel",
        "ExcelStarsilverForceItem",
        "ExcelStarsilverForcePrestige",
        "ExcelStarsilverForceSettlement",
        "ExcelStarsilverForceSettlementFactor",
        "DFunctionUnlockConditionPairInt",
        "DFunctionUnlockCondition",
        "DModuleCircularData",
        "ExcelModuleUnlockCircular",
        "ExcelModuleUnlockType",
        "QuestProgressConditionLevelIds",
        "QuestProgressConditionItemChgSubType",
        "QuestProgressConditionItemRarity",
        "QuestProgressConditionData",
        "DMailTemplate",
        "ExcelMailTemplate",
        "ExcelErrorCode",
        "ExcelDLCContent",
        "ExcelDLCPacket",
        "ExcelOriginConstConfig",
        "MarketInfo",
        "ExcelMarketInfo",
        "MarketTabInfo",
        "ExcelMarketTabInfo",
        "MarketProductItem",
        "ExcelMarketProductItem",
        "ExcelMarketPoorMan",
        "MarketPopupVideo",
        "ExcelMarketPopupVideo",
        "ExcelMarketRefreshPool",
        "MarketSpecialCost",
        "ExcelMarketSpecialCost",
        "DRankRuleBindLevel",
        "DRankPeriodRewardPoolIndex",
        "DRankRuleContent",
        "ExcelRankRule",
        "DRankPeriodRewardPoolContent",
        "ExcelRankPeriodRewardPool",
        "ExcelRankReportSetting",
        "ExcelSeasonRule",
        "DActivityMaxExp",
        "DActivityDailyQuestRefreshCfg",
        "ExcelActivityCenter",
        "ExcelActivityCenterPassprotsReards",
        "ExcelActivityCenterRandomRewards",
        "ExcelActivityCenterRandomRewardsPool",
        "DTrialLevelRange",
        "DTrialLevelCond",
        "DTrialDisplayerCond",
        "ExcelImmaculateTrialGrade",
        "ExcelImmaculateTrialRandomRewards",
        "ExcelImmaculateTrialRule",
        "DQuestDynamicRewardItem",
        "DQuestDynamicReward",
        "DQuestReward",
        "DQuestSpecificAvailableTimePeriod",
        "DQuestSpecificAvailableSeasonPeriod",
        "DQuestAvailablePeriodType",
        "DQuestProgressResetInfo",
        "DQuestConditionProgress",
        "DQuestUnlockConditionItem",
        "ExcelQuestList",
        "ExcelQuestGroupList",
        "ExcelQuestProgressCondition",
        "ExcelQuestProgressType",
        "ExcelQuestTriggerEventType",
        "ExcelRoleSkill",
        "ExcelRoleSkinType",
        "ExcelRoleHeadIcon",
        "ExcelRoleFacePinchingLimit",
        "DRoleMetaIndex",
        "DRoleSkillKeyPosition",
        "ExcelRoleType",
        "ExcelRoleLevelExp",
        "ExcelRoleLevelUpgrade",
        "ExcelRoleDefaultEquipment",
    };
    for (const std::string_view name : expected) EXPECT_TRUE(names.contains(name)) << name;
}

}  // namespace
}  // namespace gs_sim
