#pragma once
// Rows that stand apart from play: error codes, content packs and their items,
// and the named constants.
#include <cstdint>
#include <optional>
#include <string>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

#define GS_EXCEL_ERROR_CODE_FIELDS(F)   \
    F(std::int32_t, error_code)         \
    F(EnErrorCodePopupMode, popup_mode) \
    F(bool, invisible)
GS_CONFIG_RECORD(ExcelErrorCode, excel_error_code, GS_EXCEL_ERROR_CODE_FIELDS)

#define GS_EXCEL_DLC_CONTENT_FIELDS(F) \
    F(std::int32_t, app_id)            \
    F(EnDLCType, dlc_type)             \
    F(std::string, dlc_icon)           \
    F(std::string, dlc_img)            \
    F(std::string, dlc_name)
GS_CONFIG_RECORD(ExcelDLCContent, excel_dlc_content, GS_EXCEL_DLC_CONTENT_FIELDS)

#define GS_EXCEL_DLC_PACKET_FIELDS(F) \
    F(std::int32_t, app_id)           \
    F(std::int32_t, item_id)          \
    F(bool, is_recycle)               \
    F(std::optional<DItemOffset>, item)
GS_CONFIG_RECORD(ExcelDLCPacket, excel_dlc_packet, GS_EXCEL_DLC_PACKET_FIELDS)

// `value` is a text whatever it spells; the constants' users parse it.
#define GS_EXCEL_ORIGIN_CONST_CONFIG_FIELDS(F) \
    F(std::string, key)                        \
    F(std::string, value)
GS_CONFIG_RECORD(ExcelOriginConstConfig, excel_origin_const_config,
                 GS_EXCEL_ORIGIN_CONST_CONFIG_FIELDS)

}  // namespace gs_sim
