/*
 * Declares the map tables, which are tied together by plain numbers rather than by pointers. The
 * map_id recurs in the detail, experience and selection rows, and level_type in the selection and
 * level type rows; nothing here resolves or checks these links. The detail row nests lists of two
 * smaller records, which therefore have to be declared ahead of it.
 */
#pragma once
// Map rows: map details, experience by map, the map selection entries with
// their model features, and the level types.
#include <cstdint>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim {

// Each line but the last ends in a backslash that carries the macro on. A field added at the end
// needs a backslash on the line before it, or it falls outside the list. A line comment inside the
// list would swallow the fields after it, since lines are joined before comments are removed, so
// notes on fields stand above the macro.
#define GS_EXCEL_MAP_DETAIL_MAP_CONFIG_FIELDS(F) \
    F(std::string, ue_path)                      \
    F(EnDsBattleScenesType, room_type)
// The list is passed by name without parentheses, so it is not expanded until it is given an F.
// Each record declared in this header also has its line in excel_map.cpp, where its code is
// compiled; a new record needs both.
GS_CONFIG_RECORD(ExcelMapDetailMapConfig, excel_map_detail_map_config,
                 GS_EXCEL_MAP_DETAIL_MAP_CONFIG_FIELDS)

#define GS_D_MAP_DYNAMIC_DS_OPTION_FIELDS(F) \
    F(std::int32_t, count)                   \
    F(std::vector<std::int32_t>, args)
GS_CONFIG_RECORD(DMapDynamicDSOption, d_map_dynamic_ds_option, GS_D_MAP_DYNAMIC_DS_OPTION_FIELDS)

// `timeout` is the run time-out that the game takes for a map (lookup:
// map_detail_timeout in excel_lookups.hpp).
#define GS_EXCEL_MAP_DETAIL_FIELDS(F)                   \
    F(std::int32_t, map_id)                             \
    F(std::int32_t, loot_map_id)                        \
    F(std::int32_t, timeout)                            \
    F(std::vector<ExcelMapDetailMapConfig>, map_config) \
    F(std::int32_t, max_fps)                            \
    F(std::int32_t, waiting_room_timeout)               \
    F(std::vector<std::int32_t>, option_args)           \
    F(std::string, ds_fleet)                            \
    F(DSettleInterFaceType, settle_interface_type)      \
    F(std::vector<DMapDynamicDSOption>, dynamic_option_args)
GS_CONFIG_RECORD(ExcelMapDetail, excel_map_detail, GS_EXCEL_MAP_DETAIL_FIELDS)

#define GS_EXCEL_MAP_EXP_FIELDS(F)   \
    F(std::int32_t, map_id)          \
    F(config::I64OrText, alive_time) \
    F(std::int32_t, exp)             \
    F(std::int32_t, team_bonus)
GS_CONFIG_RECORD(ExcelMapExp, excel_map_exp, GS_EXCEL_MAP_EXP_FIELDS)

// `level_type` is a plain number here, not an enum name.
#define GS_EXCEL_MAP_SELECT_FIELDS(F)               \
    F(std::string, map_name_id)                     \
    F(std::int32_t, map_id)                         \
    F(std::int32_t, difficulty)                     \
    F(std::int32_t, level_id)                       \
    F(std::int32_t, level_type)                     \
    F(std::string, map_name)                        \
    F(std::int32_t, join_members)                   \
    F(std::string, map_res)                         \
    F(std::string, map_select_bg_res)               \
    F(std::vector<std::int32_t>, model_feature_ids) \
    F(std::string, map_res_grey)                    \
    F(std::string, map_select_bg_res_grey)
GS_CONFIG_RECORD(ExcelMapSelect, excel_map_select, GS_EXCEL_MAP_SELECT_FIELDS)

#define GS_EXCEL_MAP_SELECT_MODEL_FEATURE_FIELDS(F) \
    F(std::int32_t, model_feature_id)               \
    F(std::string, icon_res)                        \
    F(std::string, model_feature_name)              \
    F(std::string, model_feature_describe)          \
    F(std::int32_t, type)
GS_CONFIG_RECORD(ExcelMapSelectModelFeature, excel_map_select_model_feature,
                 GS_EXCEL_MAP_SELECT_MODEL_FEATURE_FIELDS)

#define GS_EXCEL_LEVEL_TYPE_FIELDS(F) \
    F(std::int32_t, level_type)       \
    F(std::int32_t, match_making_pool_id)
GS_CONFIG_RECORD(ExcelLevelType, excel_level_type, GS_EXCEL_LEVEL_TYPE_FIELDS)

}  // namespace gs_sim
