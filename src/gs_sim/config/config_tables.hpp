#pragma once
// The configuration cache's root record: the rows of all 109 configuration
// tables, one field per table, read from `cache/config/tables.json` (see
// config_load.hpp for the loader).
//
// The cache is a JSON object with one member per table, the member's name
// being the table's key and its value the array of the table's rows; or an
// array of exactly 109 tables in the order declared below. That order is
// neither alphabetical nor free: the array form and the missing-key check
// both follow it.
//
// Reading rules on top of those of every record (config_record.hpp):
// - every table must be present; after the object closes, the first absent
//   table in declaration order fails ("missing field `k`", at the brace);
// - a table given twice fails ("duplicate field `k`") before its second value
//   is read;
// - members that name no table are skipped, any number of times, whatever
//   they hold: their value is checked as JSON but takes no nesting level, so
//   even a value nested past the reader's limit is skipped;
// - the array form needs all 109 elements ("invalid length i, expected
//   struct ConfigTables with 109 elements" for i < 109); after the last,
//   anything but `]` is "trailing characters" ("trailing comma" for `,]`);
// - one bad row in any table fails the whole record.
//
// This header includes every row header, but each row's reader is compiled
// in its own unit (config_record.hpp), so including it costs parsing only.
// Include config_load.hpp where only the loader is called.
//
// The folder config/ (may include Whorl and `data_root`): the configuration records: data enums,
// field matchers, nested records, the rows of every table (`excel_*`, each header's records
// compiled in its own `.cpp` by `GS_CONFIG_RECORD_CODE`), the root record `ConfigTables`, its
// loader and the cache generator.
#include <cstddef>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_activity.hpp"
#include "gs_sim/config/excel_affix.hpp"
#include "gs_sim/config/excel_affix_rule.hpp"
#include "gs_sim/config/excel_chat.hpp"
#include "gs_sim/config/excel_competition.hpp"
#include "gs_sim/config/excel_craft.hpp"
#include "gs_sim/config/excel_facade.hpp"
#include "gs_sim/config/excel_gear.hpp"
#include "gs_sim/config/excel_item.hpp"
#include "gs_sim/config/excel_loot.hpp"
#include "gs_sim/config/excel_mail.hpp"
#include "gs_sim/config/excel_map.hpp"
#include "gs_sim/config/excel_market.hpp"
#include "gs_sim/config/excel_misc.hpp"
#include "gs_sim/config/excel_quest.hpp"
#include "gs_sim/config/excel_rank.hpp"
#include "gs_sim/config/excel_role.hpp"
#include "gs_sim/config/excel_role_look.hpp"
#include "gs_sim/config/excel_skill_calc.hpp"
#include "gs_sim/config/excel_starsilver.hpp"
#include "gs_sim/config/excel_tier.hpp"
#include "gs_sim/config/excel_trade.hpp"
#include "gs_sim/config/excel_trial.hpp"
#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/config/excel_unlock.hpp"

namespace gs_sim {

struct ConfigTables;

// The root record reads through its own object and array forms (the skip
// without a nesting budget and the closing rules above); everything else, the
// fields, their readers and the writer, comes from the declaration below.
namespace config {
template <>
struct Codec<ConfigTables> {
    using value_type = ConfigTables;
    static Result<void> read(Reader& r, ConfigTables& out);
    static void write(Writer& w, const ConfigTables& v, FloatForm floats);
    static void sample(ConfigTables& out, const SampleAt& at);
};
}  // namespace config

// clang-format off
#define GS_CONFIG_TABLES_FIELDS(F) \
    F(std::vector<ExcelActivityCenter>, excel_activity_center)                                      \
    F(std::vector<ExcelActivityCenterPassprotsReards>, excel_activity_center_passprots_reards)      \
    F(std::vector<ExcelActivityCenterRandomRewards>, excel_activity_center_random_rewards)          \
    F(std::vector<ExcelActivityCenterRandomRewardsPool>, excel_activity_center_random_rewards_pool) \
    F(std::vector<ExcelAffixAbilitySetId>, excel_affix_ability_set_id)                              \
    F(std::vector<ExcelAffixCountRandomPool>, excel_affix_count_random_pool)                        \
    F(std::vector<ExcelAffixGearSetMapRule>, excel_affix_gear_set_map_rule)                         \
    F(std::vector<ExcelAffixGearSetRule>, excel_affix_gear_set_rule)                                \
    F(std::vector<ExcelAffixLegendaryRule>, excel_affix_legendary_rule)                             \
    F(std::vector<ExcelAffixLevelPoolRule>, excel_affix_level_pool_rule)                            \
    F(std::vector<ExcelAffixMonsterPoolRule>, excel_affix_monster_pool_rule)                        \
    F(std::vector<ExcelAffixPool>, excel_affix_pool)                                                \
    F(std::vector<ExcelAffixTemplate>, excel_affix_template)                                        \
    F(std::vector<ExcelAffixValueTemplate>, excel_affix_value_template)                             \
    F(std::vector<ExcelBattleAbilitySetDescription>, excel_battle_ability_set_description)          \
    F(std::vector<ExcelBattleAffixEffectRule>, excel_battle_affix_effect_rule)                      \
    F(std::vector<ExcelBattleAttributeDescription>, excel_battle_attribute_description)             \
    F(std::vector<ExcelChatChannelType>, excel_chat_channel_type)                                   \
    F(std::vector<ExcelCompetitionLevel>, excel_competition_level)                                  \
    F(std::vector<ExcelCraftingGroup>, excel_crafting_group)                                        \
    F(std::vector<ExcelCraftingRecipe>, excel_crafting_recipe)                                      \
    F(std::vector<ExcelCraftingTag>, excel_crafting_tag)                                            \
    F(std::vector<ExcelCuverTableSource>, excel_cuver_table_source)                                 \
    F(std::vector<ExcelDLCContent>, excel_dlccontent)                                               \
    F(std::vector<ExcelDLCPacket>, excel_dlcpacket)                                                 \
    F(std::vector<ExcelErrorCode>, excel_error_code)                                                \
    F(std::vector<ExcelFacade>, excel_facade)                                                       \
    F(std::vector<ExcelFacadeSort>, excel_facade_sort)                                              \
    F(std::vector<ExcelGearBaseItem>, excel_gear_base_item)                                         \
    F(std::vector<ExcelGearDismantle>, excel_gear_dismantle)                                        \
    F(std::vector<ExcelGearDurability>, excel_gear_durability)                                      \
    F(std::vector<ExcelGearGemGuide>, excel_gear_gem_guide)                                         \
    F(std::vector<ExcelGearGemInst>, excel_gear_gem_inst)                                           \
    F(std::vector<ExcelGearHeirloomGuide>, excel_gear_heirloom_guide)                               \
    F(std::vector<ExcelGearInsuranceItem>, excel_gear_insurance_item)                               \
    F(std::vector<ExcelGearSoulBoundCost>, excel_gear_soul_bound_cost)                              \
    F(std::vector<ExcelGearSoulBoundWearPartRandom>, excel_gear_soul_bound_wear_part_random)        \
    F(std::vector<ExcelGearTemplate>, excel_gear_template)                                          \
    F(std::vector<ExcelImmaculateTrialGrade>, excel_immaculate_trial_grade)                         \
    F(std::vector<ExcelImmaculateTrialRandomRewards>, excel_immaculate_trial_random_rewards)        \
    F(std::vector<ExcelImmaculateTrialRule>, excel_immaculate_trial_rule)                           \
    F(std::vector<ExcelItemDropItem>, excel_item_drop_item)                                         \
    F(std::vector<ExcelItemLootRate>, excel_item_loot_rate)                                         \
    F(std::vector<ExcelItemMagicFound>, excel_item_magic_found)                                     \
    F(std::vector<ExcelItemRouter>, excel_item_router)                                              \
    F(std::vector<ExcelItemType>, excel_item_type)                                                  \
    F(std::vector<ExcelLevelType>, excel_level_type)                                                \
    F(std::vector<ExcelLootChooseGroupRate>, excel_loot_choose_group_rate)                          \
    F(std::vector<ExcelLootDisableLootId>, excel_loot_disable_loot_id)                              \
    F(std::vector<ExcelLootRarePoolCntLimit>, excel_loot_rare_pool_cnt_limit)                       \
    F(std::vector<ExcelLootRarePoolItemRate>, excel_loot_rare_pool_item_rate)                       \
    F(std::vector<ExcelLootSourceMap>, excel_loot_source_map)                                       \
    F(std::vector<ExcelLootUeSourceChooseGroup>, excel_loot_ue_source_choose_group)                 \
    F(std::vector<ExcelLootUnluckyValue>, excel_loot_unlucky_value)                                 \
    F(std::vector<ExcelLotteryAccessKey>, excel_lottery_access_key)                                 \
    F(std::vector<ExcelLotteryPool>, excel_lottery_pool)                                            \
    F(std::vector<ExcelMailTemplate>, excel_mail_template)                                          \
    F(std::vector<ExcelMapDetail>, excel_map_detail)                                                \
    F(std::vector<ExcelMapExp>, excel_map_exp)                                                      \
    F(std::vector<ExcelMapSelect>, excel_map_select)                                                \
    F(std::vector<ExcelMapSelectModelFeature>, excel_map_select_model_feature)                      \
    F(std::vector<ExcelMarketInfo>, excel_market_info)                                              \
    F(std::vector<ExcelMarketPoorMan>, excel_market_poor_man)                                       \
    F(std::vector<ExcelMarketPopupVideo>, excel_market_popup_video)                                 \
    F(std::vector<ExcelMarketProductItem>, excel_market_product_item)                               \
    F(std::vector<ExcelMarketRefreshPool>, excel_market_refresh_pool)                               \
    F(std::vector<ExcelMarketSpecialCost>, excel_market_special_cost)                               \
    F(std::vector<ExcelMarketTabInfo>, excel_market_tab_info)                                       \
    F(std::vector<ExcelStarsilverForceItem>, excel_starsilver_force_item)                           \
    F(std::vector<ExcelStarsilverForcePrestige>, excel_starsilver_force_prestige)                   \
    F(std::vector<ExcelStarsilverForceSettlement>, excel_starsilver_force_settlement)               \
    F(std::vector<ExcelStarsilverForceSettlementFactor>, excel_starsilver_force_settlement_factor)  \
    F(std::vector<ExcelModuleUnlockCircular>, excel_module_unlock_circular)                         \
    F(std::vector<ExcelModuleUnlockType>, excel_module_unlock_type)                                 \
    F(std::vector<ExcelQuestGroupList>, excel_quest_group_list)                                     \
    F(std::vector<ExcelQuestList>, excel_quest_list)                                                \
    F(std::vector<ExcelQuestProgressCondition>, excel_quest_progress_condition)                     \
    F(std::vector<ExcelQuestProgressType>, excel_quest_progress_type)                               \
    F(std::vector<ExcelQuestTriggerEventType>, excel_quest_trigger_event_type)                      \
    F(std::vector<ExcelRankPeriodRewardPool>, excel_rank_period_reward_pool)                        \
    F(std::vector<ExcelRankReportSetting>, excel_rank_report_setting)                               \
    F(std::vector<ExcelRankRule>, excel_rank_rule)                                                  \
    F(std::vector<ExcelRoleDefaultEquipment>, excel_role_default_equipment)                         \
    F(std::vector<ExcelRoleFacePinchingLimit>, excel_role_face_pinching_limit)                      \
    F(std::vector<ExcelRoleHeadIcon>, excel_role_head_icon)                                         \
    F(std::vector<ExcelRoleLevelExp>, excel_role_level_exp)                                         \
    F(std::vector<ExcelRoleLevelUpgrade>, excel_role_level_upgrade)                                 \
    F(std::vector<ExcelRoleSkill>, excel_role_skill)                                                \
    F(std::vector<ExcelRoleSkinType>, excel_role_skin_type)                                         \
    F(std::vector<ExcelRoleType>, excel_role_type)                                                  \
    F(std::vector<ExcelSeasonRule>, excel_season_rule)                                              \
    F(std::vector<ExcelSkillCalculate>, excel_skill_calculate)                                      \
    F(std::vector<ExcelSkillNumExchange>, excel_skill_num_exchange)                                 \
    F(std::vector<ExcelTiers>, excel_tiers)                                                         \
    F(std::vector<ExcelTiersKillPlyaerRule>, excel_tiers_kill_plyaer_rule)                          \
    F(std::vector<ExcelTiersShowGroup>, excel_tiers_show_group)                                     \
    F(std::vector<ExcelTradeCommodity>, excel_trade_commodity)                                      \
    F(std::vector<ExcelTradeItemRequire>, excel_trade_item_require)                                 \
    F(std::vector<ExcelTradeMarket>, excel_trade_market)                                            \
    F(std::vector<ExcelTradeStandardPrice>, excel_trade_standard_price)                             \
    F(std::vector<ExcelTradeValidPrice>, excel_trade_valid_price)                                   \
    F(std::vector<ExcelTradeValidTime>, excel_trade_valid_time)                                     \
    F(std::vector<UESourceAbilitySet>, uesource_ability_set)                                        \
    F(std::vector<UESourceItemType>, uesource_item_type)                                            \
    F(std::vector<UeSourceActorSkin>, ue_source_actor_skin)                                         \
    F(std::vector<UeSourceCharacter>, ue_source_character)                                          \
    F(std::vector<UeSourceEquipment>, ue_source_equipment)                                          \
    F(std::vector<UeSourceEquipmentSubType>, ue_source_equipment_sub_type)                          \
    F(std::vector<ExcelOriginConstConfig>, excel_origin_const_config)
// clang-format on
GS_CONFIG_RECORD_ALL_REQUIRED(ConfigTables, config_tables, GS_CONFIG_TABLES_FIELDS)

inline constexpr std::size_t kConfigTableCount = 109;

// The index of the table whose key is exactly `key` (0 for
// `excel_activity_center` to 108 for `excel_origin_const_config`), or
// kConfigTableCount for any other text.
std::size_t config_cache_fields(std::string_view key) noexcept;

// The root record's reader: an object (by keys) or an array (by position),
// whichever the value is, and its closing; anything else is an invalid type
// ("expected struct ConfigTables"). The cache loader reads the file with it.
whorl::json::Result<ConfigTables> config_tables_read(whorl::json::Reader& r);
// The object form, from just after its `{`, up to and with its `}`: each
// member a table by config_cache_fields, others skipped; a table given twice
// or missing fails, as above.
whorl::json::Result<ConfigTables> read_config_tables_object(whorl::json::Reader& r);
// The array form, from just after its `[`: the 109 tables in declaration
// order; fewer fails by the length. What follows the last is the caller's.
whorl::json::Result<ConfigTables> config_tables_read_seq(whorl::json::Reader& r);

}  // namespace gs_sim
