/*
 * Declares the unlock rows as field lists, one macro per record, each handed to GS_CONFIG_RECORD
 * to make the type. Nested records come first because the outer ones hold them by value: the pair
 * goes into the unlock condition, the condition into the module row, and the circular data into
 * the circular row. Each record here has its GS_CONFIG_RECORD_CODE line in excel_unlock.cpp, so a
 * new one needs both.
 */
#pragma once
// Module unlock rows: when each module of the game opens, with its windows,
// conditions, switches, tips and mails, and the circular schedules of modules.
// The unlock condition is shared with the crafting recipes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_condition.hpp"

namespace gs_sim {

// The list takes a macro F and applies it to one type and name per field, so a single list can
// serve several expansions. A type with a comma outside parentheses, such as std::map<int, int>,
// would split into two macro arguments and needs an alias first.
#define GS_D_FUNCTION_UNLOCK_CONDITION_PAIR_INT_FIELDS(F) \
    F(std::int32_t, k)                                    \
    F(std::int32_t, v)
// DFunctionUnlockCondition keeps this in a std::optional, which needs the complete type here and
// tells an absent season_role_level from a pair of zeros.
GS_CONFIG_RECORD(DFunctionUnlockConditionPairInt, d_function_unlock_condition_pair_int,
                 GS_D_FUNCTION_UNLOCK_CONDITION_PAIR_INT_FIELDS)

#define GS_D_FUNCTION_UNLOCK_CONDITION_FIELDS(F) \
    F(std::int32_t, role_level)                  \
    F(std::int32_t, unlock_by_other_system)      \
    F(std::optional<DFunctionUnlockConditionPairInt>, season_role_level)
GS_CONFIG_RECORD(DFunctionUnlockCondition, d_function_unlock_condition,
                 GS_D_FUNCTION_UNLOCK_CONDITION_FIELDS)

#define GS_D_MODULE_CIRCULAR_DATA_FIELDS(F) \
    F(std::int32_t, module_id)              \
    F(config::I64OrText, duration)
GS_CONFIG_RECORD(DModuleCircularData, d_module_circular_data, GS_D_MODULE_CIRCULAR_DATA_FIELDS)

#define GS_EXCEL_MODULE_UNLOCK_CIRCULAR_FIELDS(F) \
    F(std::int32_t, id)                           \
    F(std::string, start_time)                    \
    F(std::string, end_time)                      \
    F(std::vector<DModuleCircularData>, circular_queue)
GS_CONFIG_RECORD(ExcelModuleUnlockCircular, excel_module_unlock_circular,
                 GS_EXCEL_MODULE_UNLOCK_CIRCULAR_FIELDS)

// `module_name` names the module by its enum, not by a display text.
#define GS_EXCEL_MODULE_UNLOCK_TYPE_FIELDS(F)                     \
    F(std::int32_t, module_id)                                    \
    F(EnUnlockModuleID, module_name)                              \
    F(bool, global_forbid)                                        \
    F(std::string, unlock_date)                                   \
    F(std::vector<DConditionRuleRangeTime>, daily_range_times)    \
    F(std::vector<DConditionRuleRangeDatetime>, date_range_times) \
    F(std::vector<DFunctionUnlockCondition>, unlock_condition)    \
    F(std::string, ban_tip)                                       \
    F(std::string, forbid_tip)                                    \
    F(std::string, lock_tip)                                      \
    F(std::int32_t, ban_mail)                                     \
    F(std::int32_t, permanently_ban_mail)                         \
    F(std::int32_t, custom_ban_mail)                              \
    F(std::int32_t, permanently_custom_ban_mail)
GS_CONFIG_RECORD(ExcelModuleUnlockType, excel_module_unlock_type,
                 GS_EXCEL_MODULE_UNLOCK_TYPE_FIELDS)

}  // namespace gs_sim
