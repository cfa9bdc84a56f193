/*
 * Reads the configuration cache into its records through overloads and templates that macros build
 * from the records' own field lists. An sj_record loops over one object's keys, and a matching key
 * hands its value to SjField<Type>::read, where Type is the type written in the field list.
 * Containers call the reader of their element type and nested records come back to sj_record, so
 * one recursive descent fills the whole tree in place. The parser moves forward only, so values
 * are taken in document order, once each. A value of the wrong kind or malformed text leaves as a
 * simdjson_error thrown through every level, with no result code to check.
 */
#pragma once
// The typed walk's readers, shared by its three units: typed_walk.cpp reads
// the root record, typed_walk_rows.cpp and typed_walk_rows_b.cpp each define
// the readers of a part of the rest.
#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gs_sim/config/config_tables.hpp"

namespace sj = simdjson::ondemand;

// In the records' namespace, where their field lists name their types.
namespace gs_sim::config_bench {

// Each record the tables hold, with its field list, in three parts, each
// read in a unit of its own (the root record, then its rows and their parts
// in two); a record missing here leaves its reader undeclared, which fails
// the build.
#define GS_BENCH_CONFIG_ROOT(X) X(ConfigTables, GS_CONFIG_TABLES_FIELDS)
// The second argument is the bare name of a function-like macro. With no parenthesis after it the
// preprocessor passes it on unexpanded, and the X in use decides whether to call it. Order within
// a list is free, because every reader is declared before one is defined. A record must stand in
// exactly one of the three lists: its reader is an ordinary, non-inline function, so a second
// entry would define the same function twice.
#define GS_BENCH_CONFIG_ROWS_A(X)                                                                \
    X(DBattleAbillitySetOffset, GS_D_BATTLE_ABILLITY_SET_OFFSET_FIELDS)                          \
    X(DBattleAffixAttributeOffsetValue, GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_VALUE_FIELDS)         \
    X(DBattleAttributeValueOffset, GS_D_BATTLE_ATTRIBUTE_VALUE_OFFSET_FIELDS)                    \
    X(DBattleGearSetOffset, GS_D_BATTLE_GEAR_SET_OFFSET_FIELDS)                                  \
    X(DBattleGemSlotOffset, GS_D_BATTLE_GEM_SLOT_OFFSET_FIELDS)                                  \
    X(DBattleAttributeOffset, GS_D_BATTLE_ATTRIBUTE_OFFSET_FIELDS)                               \
    X(DActivityMaxExp, GS_D_ACTIVITY_MAX_EXP_FIELDS)                                             \
    X(DActivityDailyQuestRefreshCfg, GS_D_ACTIVITY_DAILY_QUEST_REFRESH_CFG_FIELDS)               \
    X(ExcelActivityCenter, GS_EXCEL_ACTIVITY_CENTER_FIELDS)                                      \
    X(ExcelActivityCenterPassprotsReards, GS_EXCEL_ACTIVITY_CENTER_PASSPROTS_REARDS_FIELDS)      \
    X(ExcelActivityCenterRandomRewards, GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_FIELDS)          \
    X(ExcelActivityCenterRandomRewardsPool, GS_EXCEL_ACTIVITY_CENTER_RANDOM_REWARDS_POOL_FIELDS) \
    X(DBattleAffixAttributeOffset, GS_D_BATTLE_AFFIX_ATTRIBUTE_OFFSET_FIELDS)                    \
    X(DBattleAffixAttributeValue, GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_FIELDS)                      \
    X(DBattleAffixAttributeValueOffset, GS_D_BATTLE_AFFIX_ATTRIBUTE_VALUE_OFFSET_FIELDS)         \
    X(DBattleAffixRandomRulePoolCondition, GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_CONDITION_FIELDS)  \
    X(DBattleAffixRandomRulePool, GS_D_BATTLE_AFFIX_RANDOM_RULE_POOL_FIELDS)                     \
    X(DBattleAffixFixedRule, GS_D_BATTLE_AFFIX_FIXED_RULE_FIELDS)                                \
    X(DBattleAffixRandomRule, GS_D_BATTLE_AFFIX_RANDOM_RULE_FIELDS)                              \
    X(DBattleAffixLegendaryRule, GS_D_BATTLE_AFFIX_LEGENDARY_RULE_FIELDS)                        \
    X(DBattleAffixOffset, GS_D_BATTLE_AFFIX_OFFSET_FIELDS)                                       \
    X(DBattleAffixLegendaryOffset, GS_D_BATTLE_AFFIX_LEGENDARY_OFFSET_FIELDS)                    \
    X(DBattleAffixDisplayConfig, GS_D_BATTLE_AFFIX_DISPLAY_CONFIG_FIELDS)                        \
    X(DBattleGearServerAffixScore, GS_D_BATTLE_GEAR_SERVER_AFFIX_SCORE_FIELDS)                   \
    X(ExcelAffixCountRandomPool, GS_EXCEL_AFFIX_COUNT_RANDOM_POOL_FIELDS)                        \
    X(ExcelAffixLegendaryRule, GS_EXCEL_AFFIX_LEGENDARY_RULE_FIELDS)                             \
    X(ExcelAffixPool, GS_EXCEL_AFFIX_POOL_FIELDS)                                                \
    X(ExcelAffixTemplate, GS_EXCEL_AFFIX_TEMPLATE_FIELDS)                                        \
    X(ExcelAffixValueTemplate, GS_EXCEL_AFFIX_VALUE_TEMPLATE_FIELDS)                             \
    X(ExcelBattleAttributeDescription, GS_EXCEL_BATTLE_ATTRIBUTE_DESCRIPTION_FIELDS)             \
    X(BattleAffixEffectRuleEffect, GS_BATTLE_AFFIX_EFFECT_RULE_EFFECT_FIELDS)                    \
    X(ExcelAffixAbilitySetId, GS_EXCEL_AFFIX_ABILITY_SET_ID_FIELDS)                              \
    X(ExcelAffixGearSetMapRule, GS_EXCEL_AFFIX_GEAR_SET_MAP_RULE_FIELDS)                         \
    X(ExcelAffixGearSetRule, GS_EXCEL_AFFIX_GEAR_SET_RULE_FIELDS)                                \
    X(ExcelAffixLevelPoolRule, GS_EXCEL_AFFIX_LEVEL_POOL_RULE_FIELDS)                            \
    X(ExcelAffixMonsterPoolRule, GS_EXCEL_AFFIX_MONSTER_POOL_RULE_FIELDS)                        \
    X(ExcelBattleAbilitySetDescription, GS_EXCEL_BATTLE_ABILITY_SET_DESCRIPTION_FIELDS)          \
    X(ExcelBattleAffixEffectRule, GS_EXCEL_BATTLE_AFFIX_EFFECT_RULE_FIELDS)                      \
    X(ExcelChatChannelType, GS_EXCEL_CHAT_CHANNEL_TYPE_FIELDS)                                   \
    X(DCompetitionSeasonTime, GS_D_COMPETITION_SEASON_TIME_FIELDS)                               \
    X(DCompetitionCost, GS_D_COMPETITION_COST_FIELDS)                                            \
    X(DCompetitionSeasonDetail, GS_D_COMPETITION_SEASON_DETAIL_FIELDS)                           \
    X(DExcelCompetitionLevelGearRarityRequire,                                                   \
      GS_D_EXCEL_COMPETITION_LEVEL_GEAR_RARITY_REQUIRE_FIELDS)                                   \
    X(ExcelCompetitionLevel, GS_EXCEL_COMPETITION_LEVEL_FIELDS)                                  \
    X(DConditionRuleRangeVersion, GS_D_CONDITION_RULE_RANGE_VERSION_FIELDS)                      \
    X(DConditionRulInt, GS_D_CONDITION_RUL_INT_FIELDS)                                           \
    X(DConditionRuleMultipleUInt, GS_D_CONDITION_RULE_MULTIPLE_UINT_FIELDS)                      \
    X(DConditionRuleRangeInt, GS_D_CONDITION_RULE_RANGE_INT_FIELDS)                              \
    X(DConditionRuleRangeDatetime, GS_D_CONDITION_RULE_RANGE_DATETIME_FIELDS)                    \
    X(DConditionRuleRangeTime, GS_D_CONDITION_RULE_RANGE_TIME_FIELDS)                            \
    X(DConditionRule, GS_D_CONDITION_RULE_FIELDS)                                                \
    X(DConditionBasicLimit, GS_D_CONDITION_BASIC_LIMIT_FIELDS)                                   \
    X(DLotteryKeyLimitResetInfo, GS_D_LOTTERY_KEY_LIMIT_RESET_INFO_FIELDS)                       \
    X(DLotteryKeyAccess, GS_D_LOTTERY_KEY_ACCESS_FIELDS)                                         \
    X(ExcelCraftingGroup, GS_EXCEL_CRAFTING_GROUP_FIELDS)                                        \
    X(ExcelCraftingRecipe, GS_EXCEL_CRAFTING_RECIPE_FIELDS)                                      \
    X(ExcelCraftingTag, GS_EXCEL_CRAFTING_TAG_FIELDS)                                            \
    X(ExcelCuverTableSource, GS_EXCEL_CUVER_TABLE_SOURCE_FIELDS)                                 \
    X(ExcelLotteryAccessKey, GS_EXCEL_LOTTERY_ACCESS_KEY_FIELDS)                                 \
    X(ExcelLotteryPool, GS_EXCEL_LOTTERY_POOL_FIELDS)                                            \
    X(FacadeAccessType, GS_FACADE_ACCESS_TYPE_FIELDS)                                            \
    X(ExcelFacade, GS_EXCEL_FACADE_FIELDS)                                                       \
    X(ExcelFacadeSort, GS_EXCEL_FACADE_SORT_FIELDS)                                              \
    X(DGearDurabilityLoss, GS_D_GEAR_DURABILITY_LOSS_FIELDS)                                     \
    X(GearDisplayConfig, GS_GEAR_DISPLAY_CONFIG_FIELDS)                                          \
    X(DConfigCostItem, GS_D_CONFIG_COST_ITEM_FIELDS)                                             \
    X(ExcelGearBaseItem, GS_EXCEL_GEAR_BASE_ITEM_FIELDS)                                         \
    X(ExcelGearDismantle, GS_EXCEL_GEAR_DISMANTLE_FIELDS)                                        \
    X(ExcelGearDurability, GS_EXCEL_GEAR_DURABILITY_FIELDS)                                      \
    X(ExcelGearGemGuide, GS_EXCEL_GEAR_GEM_GUIDE_FIELDS)                                         \
    X(ExcelGearGemInst, GS_EXCEL_GEAR_GEM_INST_FIELDS)                                           \
    X(ExcelGearHeirloomGuide, GS_EXCEL_GEAR_HEIRLOOM_GUIDE_FIELDS)                               \
    X(ExcelGearInsuranceItem, GS_EXCEL_GEAR_INSURANCE_ITEM_FIELDS)                               \
    X(ExcelGearSoulBoundCost, GS_EXCEL_GEAR_SOUL_BOUND_COST_FIELDS)                              \
    X(ExcelGearSoulBoundWearPartRandom, GS_EXCEL_GEAR_SOUL_BOUND_WEAR_PART_RANDOM_FIELDS)        \
    X(ExcelGearTemplate, GS_EXCEL_GEAR_TEMPLATE_FIELDS)                                          \
    X(DItemOffset, GS_D_ITEM_OFFSET_FIELDS)                                                      \
    X(DItemUseAction, GS_D_ITEM_USE_ACTION_FIELDS)                                               \
    X(ExcelItemType, GS_EXCEL_ITEM_TYPE_FIELDS)                                                  \
    X(ExcelItemMagicFound, GS_EXCEL_ITEM_MAGIC_FOUND_FIELDS)                                     \
    X(ExcelItemRouter, GS_EXCEL_ITEM_ROUTER_FIELDS)                                              \
    X(DExcelLootChooseGroupRateCondition, GS_D_EXCEL_LOOT_CHOOSE_GROUP_RATE_CONDITION_FIELDS)    \
    X(LootRarePoolConfig, GS_LOOT_RARE_POOL_CONFIG_FIELDS)                                       \
    X(ExcelItemDropItem, GS_EXCEL_ITEM_DROP_ITEM_FIELDS)                                         \
    X(ExcelItemLootRate, GS_EXCEL_ITEM_LOOT_RATE_FIELDS)                                         \
    X(ExcelLootChooseGroupRate, GS_EXCEL_LOOT_CHOOSE_GROUP_RATE_FIELDS)                          \
    X(ExcelLootDisableLootId, GS_EXCEL_LOOT_DISABLE_LOOT_ID_FIELDS)                              \
    X(ExcelLootRarePoolCntLimit, GS_EXCEL_LOOT_RARE_POOL_CNT_LIMIT_FIELDS)                       \
    X(ExcelLootRarePoolItemRate, GS_EXCEL_LOOT_RARE_POOL_ITEM_RATE_FIELDS)                       \
    X(ExcelLootSourceMap, GS_EXCEL_LOOT_SOURCE_MAP_FIELDS)                                       \
    X(ExcelLootUeSourceChooseGroup, GS_EXCEL_LOOT_UE_SOURCE_CHOOSE_GROUP_FIELDS)                 \
    X(ExcelLootUnluckyValue, GS_EXCEL_LOOT_UNLUCKY_VALUE_FIELDS)                                 \
    X(DMailTemplate, GS_D_MAIL_TEMPLATE_FIELDS)                                                  \
    X(ExcelMailTemplate, GS_EXCEL_MAIL_TEMPLATE_FIELDS)                                          \
    X(ExcelMapDetailMapConfig, GS_EXCEL_MAP_DETAIL_MAP_CONFIG_FIELDS)                            \
    X(DMapDynamicDSOption, GS_D_MAP_DYNAMIC_DS_OPTION_FIELDS)                                    \
    X(ExcelMapDetail, GS_EXCEL_MAP_DETAIL_FIELDS)                                                \
    X(ExcelMapExp, GS_EXCEL_MAP_EXP_FIELDS)                                                      \
    X(ExcelMapSelect, GS_EXCEL_MAP_SELECT_FIELDS)                                                \
    X(ExcelMapSelectModelFeature, GS_EXCEL_MAP_SELECT_MODEL_FEATURE_FIELDS)
// Records here may hold records of the list above and the other way round, since a reader calls
// its nested readers through declarations alone. Moving an entry between the two lists therefore
// only changes which unit compiles its reader, not what is read.
#define GS_BENCH_CONFIG_ROWS_B(X)                                                                 \
    X(ExcelLevelType, GS_EXCEL_LEVEL_TYPE_FIELDS)                                                 \
    X(MarketInfo, GS_MARKET_INFO_FIELDS)                                                          \
    X(ExcelMarketInfo, GS_EXCEL_MARKET_INFO_FIELDS)                                               \
    X(MarketTabInfo, GS_MARKET_TAB_INFO_FIELDS)                                                   \
    X(ExcelMarketTabInfo, GS_EXCEL_MARKET_TAB_INFO_FIELDS)                                        \
    X(MarketProductItem, GS_MARKET_PRODUCT_ITEM_FIELDS)                                           \
    X(ExcelMarketProductItem, GS_EXCEL_MARKET_PRODUCT_ITEM_FIELDS)                                \
    X(ExcelMarketPoorMan, GS_EXCEL_MARKET_POOR_MAN_FIELDS)                                        \
    X(MarketPopupVideo, GS_MARKET_POPUP_VIDEO_FIELDS)                                             \
    X(ExcelMarketPopupVideo, GS_EXCEL_MARKET_POPUP_VIDEO_FIELDS)                                  \
    X(ExcelMarketRefreshPool, GS_EXCEL_MARKET_REFRESH_POOL_FIELDS)                                \
    X(MarketSpecialCost, GS_MARKET_SPECIAL_COST_FIELDS)                                           \
    X(ExcelMarketSpecialCost, GS_EXCEL_MARKET_SPECIAL_COST_FIELDS)                                \
    X(MarketNormalCost, GS_MARKET_NORMAL_COST_FIELDS)                                             \
    X(MarketNormalOptionCost, GS_MARKET_NORMAL_OPTION_COST_FIELDS)                                \
    X(DCoin, GS_D_COIN_FIELDS)                                                                    \
    X(ExcelErrorCode, GS_EXCEL_ERROR_CODE_FIELDS)                                                 \
    X(ExcelDLCContent, GS_EXCEL_DLC_CONTENT_FIELDS)                                               \
    X(ExcelDLCPacket, GS_EXCEL_DLC_PACKET_FIELDS)                                                 \
    X(ExcelOriginConstConfig, GS_EXCEL_ORIGIN_CONST_CONFIG_FIELDS)                                \
    X(DQuestDynamicRewardItem, GS_D_QUEST_DYNAMIC_REWARD_ITEM_FIELDS)                             \
    X(DQuestDynamicReward, GS_D_QUEST_DYNAMIC_REWARD_FIELDS)                                      \
    X(DQuestReward, GS_D_QUEST_REWARD_FIELDS)                                                     \
    X(DQuestSpecificAvailableTimePeriod, GS_D_QUEST_SPECIFIC_AVAILABLE_TIME_PERIOD_FIELDS)        \
    X(DQuestSpecificAvailableSeasonPeriod, GS_D_QUEST_SPECIFIC_AVAILABLE_SEASON_PERIOD_FIELDS)    \
    X(DQuestAvailablePeriodType, GS_D_QUEST_AVAILABLE_PERIOD_TYPE_FIELDS)                         \
    X(DQuestProgressResetInfo, GS_D_QUEST_PROGRESS_RESET_INFO_FIELDS)                             \
    X(DQuestConditionProgress, GS_D_QUEST_CONDITION_PROGRESS_FIELDS)                              \
    X(DQuestUnlockConditionItem, GS_D_QUEST_UNLOCK_CONDITION_ITEM_FIELDS)                         \
    X(ExcelQuestList, GS_EXCEL_QUEST_LIST_FIELDS)                                                 \
    X(ExcelQuestGroupList, GS_EXCEL_QUEST_GROUP_LIST_FIELDS)                                      \
    X(ExcelQuestProgressCondition, GS_EXCEL_QUEST_PROGRESS_CONDITION_FIELDS)                      \
    X(ExcelQuestProgressType, GS_EXCEL_QUEST_PROGRESS_TYPE_FIELDS)                                \
    X(ExcelQuestTriggerEventType, GS_EXCEL_QUEST_TRIGGER_EVENT_TYPE_FIELDS)                       \
    X(QuestProgressConditionLevelIds, GS_QUEST_PROGRESS_CONDITION_LEVEL_IDS_FIELDS)               \
    X(QuestProgressConditionItemChgSubType, GS_QUEST_PROGRESS_CONDITION_ITEM_CHG_SUB_TYPE_FIELDS) \
    X(QuestProgressConditionItemRarity, GS_QUEST_PROGRESS_CONDITION_ITEM_RARITY_FIELDS)           \
    X(QuestProgressConditionData, GS_QUEST_PROGRESS_CONDITION_DATA_FIELDS)                        \
    X(DRankRuleBindLevel, GS_D_RANK_RULE_BIND_LEVEL_FIELDS)                                       \
    X(DRankPeriodRewardPoolIndex, GS_D_RANK_PERIOD_REWARD_POOL_INDEX_FIELDS)                      \
    X(DRankRuleContent, GS_D_RANK_RULE_CONTENT_FIELDS)                                            \
    X(ExcelRankRule, GS_EXCEL_RANK_RULE_FIELDS)                                                   \
    X(DRankPeriodRewardPoolContent, GS_D_RANK_PERIOD_REWARD_POOL_CONTENT_FIELDS)                  \
    X(ExcelRankPeriodRewardPool, GS_EXCEL_RANK_PERIOD_REWARD_POOL_FIELDS)                         \
    X(ExcelRankReportSetting, GS_EXCEL_RANK_REPORT_SETTING_FIELDS)                                \
    X(ExcelSeasonRule, GS_EXCEL_SEASON_RULE_FIELDS)                                               \
    X(DRoleMetaIndex, GS_D_ROLE_META_INDEX_FIELDS)                                                \
    X(DRoleSkillKeyPosition, GS_D_ROLE_SKILL_KEY_POSITION_FIELDS)                                 \
    X(ExcelRoleType, GS_EXCEL_ROLE_TYPE_FIELDS)                                                   \
    X(ExcelRoleLevelExp, GS_EXCEL_ROLE_LEVEL_EXP_FIELDS)                                          \
    X(ExcelRoleLevelUpgrade, GS_EXCEL_ROLE_LEVEL_UPGRADE_FIELDS)                                  \
    X(ExcelRoleDefaultEquipment, GS_EXCEL_ROLE_DEFAULT_EQUIPMENT_FIELDS)                          \
    X(ExcelRoleSkill, GS_EXCEL_ROLE_SKILL_FIELDS)                                                 \
    X(ExcelRoleSkinType, GS_EXCEL_ROLE_SKIN_TYPE_FIELDS)                                          \
    X(ExcelRoleHeadIcon, GS_EXCEL_ROLE_HEAD_ICON_FIELDS)                                          \
    X(ExcelRoleFacePinchingLimit, GS_EXCEL_ROLE_FACE_PINCHING_LIMIT_FIELDS)                       \
    X(DIntKV, GS_D_INT_KV_FIELDS)                                                                 \
    X(DIntTriple, GS_D_INT_TRIPLE_FIELDS)                                                         \
    X(DLimitOptionSeason, GS_D_LIMIT_OPTION_SEASON_FIELDS)                                        \
    X(DLimitOption, GS_D_LIMIT_OPTION_FIELDS)                                                     \
    X(ExcelSkillCalculate, GS_EXCEL_SKILL_CALCULATE_FIELDS)                                       \
    X(ExcelSkillNumExchange, GS_EXCEL_SKILL_NUM_EXCHANGE_FIELDS)                                  \
    X(ExcelStarsilverForceItem, GS_EXCEL_STARSILVER_FORCE_ITEM_FIELDS)                            \
    X(ExcelStarsilverForcePrestige, GS_EXCEL_STARSILVER_FORCE_PRESTIGE_FIELDS)                    \
    X(ExcelStarsilverForceSettlement, GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FIELDS)                \
    X(ExcelStarsilverForceSettlementFactor, GS_EXCEL_STARSILVER_FORCE_SETTLEMENT_FACTOR_FIELDS)   \
    X(ExcelTiers, GS_EXCEL_TIERS_FIELDS)                                                          \
    X(ExcelTiersKillPlyaerRule, GS_EXCEL_TIERS_KILL_PLYAER_RULE_FIELDS)                           \
    X(ExcelTiersShowGroup, GS_EXCEL_TIERS_SHOW_GROUP_FIELDS)                                      \
    X(ExcelTradeCommodity, GS_EXCEL_TRADE_COMMODITY_FIELDS)                                       \
    X(ExcelTradeItemRequire, GS_EXCEL_TRADE_ITEM_REQUIRE_FIELDS)                                  \
    X(ExcelTradeMarket, GS_EXCEL_TRADE_MARKET_FIELDS)                                             \
    X(ExcelTradeStandardPrice, GS_EXCEL_TRADE_STANDARD_PRICE_FIELDS)                              \
    X(ExcelTradeValidPrice, GS_EXCEL_TRADE_VALID_PRICE_FIELDS)                                    \
    X(ExcelTradeValidTime, GS_EXCEL_TRADE_VALID_TIME_FIELDS)                                      \
    X(DTrialLevelRange, GS_D_TRIAL_LEVEL_RANGE_FIELDS)                                            \
    X(DTrialLevelCond, GS_D_TRIAL_LEVEL_COND_FIELDS)                                              \
    X(DTrialDisplayerCond, GS_D_TRIAL_DISPLAYER_COND_FIELDS)                                      \
    X(ExcelImmaculateTrialGrade, GS_EXCEL_IMMACULATE_TRIAL_GRADE_FIELDS)                          \
    X(ExcelImmaculateTrialRandomRewards, GS_EXCEL_IMMACULATE_TRIAL_RANDOM_REWARDS_FIELDS)         \
    X(ExcelImmaculateTrialRule, GS_EXCEL_IMMACULATE_TRIAL_RULE_FIELDS)                            \
    X(DItemPositionCfg, GS_D_ITEM_POSITION_CFG_FIELDS)                                            \
    X(DUeSourceBrushSizeData, GS_D_UE_SOURCE_BRUSH_SIZE_DATA_FIELDS)                              \
    X(DUeSourceBrushData, GS_D_UE_SOURCE_BRUSH_DATA_FIELDS)                                       \
    X(EquipmentWeaponConfig, GS_EQUIPMENT_WEAPON_CONFIG_FIELDS)                                   \
    X(EquipmentGearConfig, GS_EQUIPMENT_GEAR_CONFIG_FIELDS)                                       \
    X(EquipmentSubTypeCareerConfig, GS_EQUIPMENT_SUB_TYPE_CAREER_CONFIG_FIELDS)                   \
    X(UESourceAbilitySet, GS_UE_SOURCE_ABILITY_SET_FIELDS)                                        \
    X(UESourceItemType, GS_UE_SOURCE_ITEM_TYPE_FIELDS)                                            \
    X(UeSourceActorSkin, GS_UE_SOURCE_ACTOR_SKIN_FIELDS)                                          \
    X(UeSourceCharacter, GS_UE_SOURCE_CHARACTER_FIELDS)                                           \
    X(UeSourceEquipment, GS_UE_SOURCE_EQUIPMENT_FIELDS)                                           \
    X(UeSourceEquipmentSubType, GS_UE_SOURCE_EQUIPMENT_SUB_TYPE_FIELDS)                           \
    X(DExcelUeXYZ, GS_D_EXCEL_UE_XYZ_FIELDS)                                                      \
    X(DFunctionUnlockConditionPairInt, GS_D_FUNCTION_UNLOCK_CONDITION_PAIR_INT_FIELDS)            \
    X(DFunctionUnlockCondition, GS_D_FUNCTION_UNLOCK_CONDITION_FIELDS)                            \
    X(DModuleCircularData, GS_D_MODULE_CIRCULAR_DATA_FIELDS)                                      \
    X(ExcelModuleUnlockCircular, GS_EXCEL_MODULE_UNLOCK_CIRCULAR_FIELDS)                          \
    X(ExcelModuleUnlockType, GS_EXCEL_MODULE_UNLOCK_TYPE_FIELDS)
// The union of the parts serves whatever has to cover every record at once, which here is the
// declarations. A unit that defines readers must expand only its own part: defining over this list
// would put a second copy of every reader into the program.
#define GS_BENCH_CONFIG_RECORDS(X) \
    GS_BENCH_CONFIG_ROOT(X) GS_BENCH_CONFIG_ROWS_A(X) GS_BENCH_CONFIG_ROWS_B(X)

// Left without a definition on purpose of the lookup: a field type that matches none of the
// specializations below stops the build at its read call instead of being skipped in silence. Each
// specialization gives one static read(v, out), where out refers to the member as stored. That can
// be another type than T, as T may be a mark that only says how to read.
template <class T>
struct SjField;

// The field list is not used here, because a declaration needs only the record's name. The object
// is passed by value, as it is a light handle on the parser's position and not a copy of the data.
#define GS_BENCH_DECLARE_(Name, FIELDS) void sj_record(sj::object o, Name& out);
// This has to stay above the SjField for records, whose constraint asks whether an sj_record
// overload exists. Ordinary name lookup for that call sees only what is declared before the
// template, and argument-dependent lookup searches the namespaces of the argument types, which
// does not bring in config_bench for a record declared in gs_sim.
GS_BENCH_CONFIG_RECORDS(GS_BENCH_DECLARE_)
#undef GS_BENCH_DECLARE_

template <class T>
requires std::is_integral_v<T> && std::is_signed_v<T>
struct SjField<T> {
    // The inner conversion unwraps the parser's result, throwing if the value is not an integer
    // that fits 64 bits. The outer cast then narrows modulo the width of T without a check: 200
    // read into an 8-bit field becomes 200 - 256 = -56.
    static void read(sj::value v, T& out) { out = static_cast<T>(std::int64_t(v.get_int64())); }
};
// bool also meets this constraint, since the standard counts it as an unsigned integral type. It
// does not end up here because the full specialization for bool is preferred to any partial one.
template <class T>
requires std::is_integral_v<T> && std::is_unsigned_v<T>
struct SjField<T> {
    // A negative number is refused by get_uint64 and throws, while one too large for T wraps:
    // 70000 into a 16-bit field gives 70000 - 65536 = 4464.
    static void read(sj::value v, T& out) { out = static_cast<T>(std::uint64_t(v.get_uint64())); }
};
// Needed even though the unsigned reader would accept the type: without it a JSON true would be
// asked for as an integer and throw.
template <>
struct SjField<bool> {
    static void read(sj::value v, bool& out) { out = v.get_bool(); }
};
template <>
struct SjField<float> {
    // The decimal text is rounded to double first and to float second, so 0.1 ends as the float
    // nearest to the double 0.1. A number written without a fraction is accepted too: 5 reads as
    // 5.0.
    static void read(sj::value v, float& out) { out = static_cast<float>(double(v.get_double())); }
};
template <>
struct SjField<double> {
    // The implicit conversion from the parser's result to double is also the error check, as it
    // throws when the value is not a number.
    static void read(sj::value v, double& out) { out = v.get_double(); }
};
template <>
struct SjField<std::string> {
    static void read(sj::value v, std::string& out) {
        // The view points into the parser's own string buffer, which the next document read with
        // that parser reuses. Copying the bytes lets the record outlive both the document and the
        // parser, and assign replaces whatever the member held.
        out.assign(std::string_view(v.get_string()));
    }
};
// 64-bit integers the data writes as decimal text or as numbers.
template <class T>
T sj_integer_or_text(sj::value v) {
    // Asking for the type only looks at the value's first character and does not consume it, so
    // the value can still be read once in whichever branch follows.
    if (v.type() == sj::json_type::string) {
        const std::string_view text = v.get_string();
        T n = 0;
        // The returned status is not looked at, so n alone carries the outcome. "42" gives 42 and
        // "12x" gives 12, as parsing stops at the first character that does not belong. Empty
        // text, text with no leading digits and a number too large for T all leave n at its
        // starting 0. A minus sign is taken for signed T only, so "-5" gives -5 there and 0 for
        // unsigned T.
        std::from_chars(text.data(), text.data() + text.size(), n);
        return n;
    }
    // The getter has to follow the sign of T to cover its full range: 18446744073709551615 is a
    // valid unsigned value that get_int64 would refuse, and -1 is a valid signed one that
    // get_uint64 would refuse.
    if constexpr (std::is_signed_v<T>) {
        return v.get_int64();
    } else {
        return v.get_uint64();
    }
}
template <>
struct SjField<config::I64OrText> {
    // I64OrText is only a mark in the field list, and the member itself is a plain std::int64_t.
    // Both "7" and 7 therefore end as the integer 7, and the form the data used is not kept.
    static void read(sj::value v, std::int64_t& out) { out = sj_integer_or_text<std::int64_t>(v); }
};
template <>
struct SjField<config::U64OrText> {
    // The member is a plain std::uint64_t, as with the signed mark. A bare std::uint64_t in a
    // field list selects the unsigned reader above instead, which throws on text.
    static void read(sj::value v, std::uint64_t& out) {
        out = sj_integer_or_text<std::uint64_t>(v);
    }
};
// Takes over T's reader unchanged, so the mark has no effect on this walk. An absent required key
// goes unnoticed, since a reader runs only for keys that are present.
template <class T>
struct SjField<config::Required<T>> : SjField<T> {};
template <class T>
struct SjField<std::vector<T>> {
    // The reader is chosen by the listed element type T while the vector stores value_type_t<T>. A
    // list of I64OrText given ["7", 8] thus fills a vector of plain integers with 7 and 8.
    static void read(sj::value v, std::vector<config::value_type_t<T>>& out) {
        // Elements are appended and the vector is not cleared first, so an empty array adds
        // nothing and a key that occurs twice, with [1] and then [2], leaves [1, 2]. The reference
        // from emplace_back stays good for the whole read of its element, because the vector grows
        // again only on the next turn of the loop.
        for (auto e : v.get_array()) SjField<T>::read(e.value(), out.emplace_back());
    }
};
template <class T>
struct SjField<std::optional<T>> {
    static void read(sj::value v, std::optional<config::value_type_t<T>>& out) {
        // Null is told apart from a value here: null leaves a fresh optional empty, while 0 gives
        // an optional holding 0. The test consumes nothing when the value is not null, so v can
        // still be passed on below.
        if (v.is_null()) return;
        // emplace drops any earlier value and starts from a default one. A repeated key therefore
        // begins anew even when T is a vector, unlike a plain vector member.
        SjField<T>::read(v, out.emplace());
    }
};
// Maps keyed by text: an object.
template <class V>
struct SjField<std::map<std::string, V>> {
    // Keys stay text even when they look like numbers, and the map orders them as text, so "10"
    // comes before "9" whatever the order in the document.
    static void read(sj::value v, std::map<std::string, config::value_type_t<V>>& out) {
        for (auto field : v.get_object()) {
            // Both arguments are evaluated before the call, so the key is copied out of the
            // parser's buffer and its entry exists before the value is walked. A repeated key
            // finds the same entry again: {"a":1,"a":2} leaves 2 for a scalar, while a vector
            // entry goes on growing.
            SjField<V>::read(field.value(),
                             out[std::string(std::string_view(field.unescaped_key()))]);
        }
    }
};
// The data enums: a constant's name, or a number.
template <class T>
requires std::is_base_of_v<config::DataEnum<T>, T>
struct SjField<T> {
    // Chosen for types that derive from DataEnum of themselves. The constrained readers for
    // integers, enums and records have no order of preference among them, so a type that met two
    // of these constraints would be ambiguous and fail to compile.
    static void read(sj::value v, T& out) {
        if (v.type() == sj::json_type::string) {
            // from_name yields nothing for a name it does not know, and value_or then supplies a
            // default-constructed T instead of an error.
            out = T::from_name(std::string_view(v.get_string())).value_or(T{});
        } else {
            // The number is cut to 32 bits before from_number sees it, so 4294967297 arrives as 1.
            // A fraction is not an integer and throws in the conversion.
            out = T::from_number(static_cast<std::int32_t>(std::int64_t(v.get_int64())));
        }
    }
};
// Accepts exactly the types for which an sj_record can be called, which ties nested records,
// vectors of records and maps of records to the declarations made from the lists above.
template <class T>
requires requires(sj::object o, T& t) { sj_record(o, t); }
struct SjField<T> {
    // get_object throws for anything but an object, null included, so a record that may be null
    // has to be listed as an optional. Members whose keys are absent keep the values the record
    // came with.
    static void read(sj::value v, T& out) { sj_record(v.get_object(), out); }
};

// Expands inside the loop of GS_BENCH_DEFINE_ and relies on its names key, field and out.
// __VA_OPT__ adds the comma only when extra arguments follow, so pick_key gets the member's name
// alone or together with them. The continue skips the remaining comparisons: the third field's key
// costs three. Wrapping the body in do/while(0) would bind the continue to that wrapper and lose
// the shortcut. A type with a bare comma, such as std::map<std::string, V>, would split into two
// macro arguments and must come under a name without one.
#define GS_BENCH_FIELD_(Type, member, ...)                             \
    if (key == config::pick_key(#member __VA_OPT__(, ) __VA_ARGS__)) { \
        SjField<Type>::read(field.value(), out.member);                \
        continue;                                                      \
    }
#define GS_BENCH_DEFINE_(Name, FIELDS)                          \
    void sj_record(sj::object o, Name& out) {                   \
        for (auto field : o) {                                  \
            const std::string_view key = field.unescaped_key(); \
            FIELDS(GS_BENCH_FIELD_)                             \
        }                                                       \
    }
}  // namespace gs_sim::config_bench
