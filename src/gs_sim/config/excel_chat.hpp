#pragma once
// Chat channel rows.
#include <cstdint>
#include <optional>
#include <string>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_shared.hpp"

namespace gs_sim {

// `chat_channel_type` is a number, not an enum name; `gc_expire_duration` is
// a text, not a number.
#define GS_EXCEL_CHAT_CHANNEL_TYPE_FIELDS(F) \
    F(std::uint32_t, chat_channel_type)      \
    F(std::uint32_t, max_log_count)          \
    F(std::uint32_t, gc_log_count)           \
    F(std::string, gc_expire_duration)       \
    F(bool, memory_only)                     \
    F(std::optional<DIntKV>, banned_rule)    \
    F(std::int32_t, banned_duration)         \
    F(std::int32_t, words_limit)
GS_CONFIG_RECORD(ExcelChatChannelType, excel_chat_channel_type, GS_EXCEL_CHAT_CHANNEL_TYPE_FIELDS)

}  // namespace gs_sim
