/*
 * Declares the mail template table as an outer row with a type id and an optional inner template.
 * The inner record has to be declared first, because the optional in the outer row needs its
 * complete type.
 */
#pragma once
// Mail template rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/excel_item.hpp"

namespace gs_sim {

// The show, start and expiry times are text, whereas expired_duration_s is a number. Attachments
// are item references, so their counts may be zero or negative.
#define GS_D_MAIL_TEMPLATE_FIELDS(F)         \
    F(std::int32_t, major_type)              \
    F(std::int32_t, minor_type)              \
    F(bool, is_admin_sender)                 \
    F(std::string, title)                    \
    F(std::string, content)                  \
    F(std::int32_t, expired_duration_s)      \
    F(std::string, show_time)                \
    F(std::string, start_time)               \
    F(std::string, expired_time)             \
    F(bool, is_padding_expired_time)         \
    F(std::int32_t, resolve_expired_time)    \
    F(std::int32_t, condition_id)            \
    F(std::vector<DItemOffset>, attachments) \
    F(bool, keep_after_take_attachments)
GS_CONFIG_RECORD(DMailTemplate, d_mail_template, GS_D_MAIL_TEMPLATE_FIELDS)

#define GS_EXCEL_MAIL_TEMPLATE_FIELDS(F) \
    F(std::int32_t, type_id)             \
    F(std::optional<DMailTemplate>, config)
GS_CONFIG_RECORD(ExcelMailTemplate, excel_mail_template, GS_EXCEL_MAIL_TEMPLATE_FIELDS)

}  // namespace gs_sim
