#include "gs_sim/config/excel_misc.hpp"

#include <gtest/gtest.h>

#include "gs_sim/excel_fixture.hpp"
#include "gs_sim/config/excel_chat.hpp"
#include "gs_sim/config/excel_mail.hpp"

namespace gs_sim {
namespace {

using excel_test::expect_both_forms;
using excel_test::read_error;
using excel_test::read_ok;

TEST(ExcelMail, TemplateWithEveryFieldReadsInBothForms) {
    DMailTemplate body;
    body.major_type = 2;
    body.minor_type = 5;
    body.is_admin_sender = true;
    body.title = "Season reward";
    body.content = "Well fought.";
    body.expired_duration_s = 604800;
    body.show_time = "2024-01-01 00:00:00";
    body.start_time = "2024-01-02 00:00:00";
    body.expired_time = "2024-02-01 00:00:00";
    body.is_padding_expired_time = true;
    body.resolve_expired_time = 12;
    body.condition_id = 40;
    body.attachments = {DItemOffset{100069, 3, 86400}};
    body.keep_after_take_attachments = true;
    ExcelMailTemplate row;
    row.type_id = 3;
    row.config = body;
    expect_both_forms<ExcelMailTemplate>(
        R"({"type_id": 3, "config": {"major_type": 2, "minor_type": 5, "is_admin_sender": true,
          "title": "Season reward", "content": "Well fought.", "expired_duration_s": 604800,
          "show_time": "2024-01-01 00:00:00", "start_time": "2024-01-02 00:00:00",
          "expired_time": "2024-02-01 00:00:00", "is_padding_expired_time": true, "resolve_expired_time": 12,
          "condition_id": 40, "attachments": [{"type_id": 100069, "count": 3, "expire_offset": "86400"}],
          "keep_after_take_attachments": true}})",
        row);
}

TEST(ExcelMail, MissingOrNullTemplateAndItsFlags) {
    EXPECT_FALSE(read_ok<ExcelMailTemplate>(R"({"type_id": 3})").config);
    EXPECT_FALSE(read_ok<ExcelMailTemplate>("[3]").config);
    EXPECT_FALSE(read_ok<ExcelMailTemplate>(R"({"type_id": 3, "config": null})").config);
    EXPECT_EQ(read_error<ExcelMailTemplate>(R"({"config": null, "config": {}})"),
              "duplicate field `config`");
    const auto titled = read_ok<DMailTemplate>(R"({"title": "t"})");
    EXPECT_EQ(titled.title, "t");
    EXPECT_FALSE(titled.is_admin_sender);
    EXPECT_TRUE(titled.attachments.empty());
    EXPECT_EQ(read_error<DMailTemplate>(R"({"is_admin_sender": 1})"),
              "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_error<ExcelMailTemplate>(R"({"typeid": 1})"),
              "unknown field `typeid`, expected `type_id` or `config`");
}

TEST(ExcelChat, ChannelWithEveryFieldAndUnsignedBounds) {
    ExcelChatChannelType row;
    row.chat_channel_type = 2;
    row.max_log_count = 4294967295u;
    row.gc_log_count = 100;
    row.gc_expire_duration = "3600";
    row.memory_only = true;
    row.banned_rule = DIntKV{3, 60};
    row.banned_duration = 600;
    row.words_limit = 140;
    expect_both_forms<ExcelChatChannelType>(
        R"({"chat_channel_type": 2, "max_log_count": 4294967295, "gc_log_count": 100,
          "gc_expire_duration": "3600", "memory_only": true, "banned_rule": [3, 60],
          "banned_duration": 600, "words_limit": 140})",
        row);
    EXPECT_EQ(read_error<ExcelChatChannelType>(R"({"chat_channel_type": -1})"),
              "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(read_error<ExcelChatChannelType>(R"({"gc_expire_duration": 3600})"),
              "invalid type: integer `3600`, expected a string");
    EXPECT_FALSE(read_ok<ExcelChatChannelType>(R"({"banned_rule": null})").banned_rule);
}

TEST(ExcelMisc, ErrorCodeContentPackAndConstantRows) {
    const auto code = read_ok<ExcelErrorCode>(R"({"error_code": 1001})");
    EXPECT_EQ(code.popup_mode, EnErrorCodePopupMode::EN_ERROR_CODE_POPUP_MODE_DEFAULT);
    EXPECT_FALSE(code.invisible);
    const auto modal = EnErrorCodePopupMode::EN_ERROR_CODE_POPUP_MODE_MODAL;
    expect_both_forms<ExcelErrorCode>(R"({"error_code": 7, "popup_mode": 1, "invisible": true})",
                                      ExcelErrorCode{7, modal, true});
    EXPECT_EQ(
        read_ok<ExcelErrorCode>(R"({"popup_mode": "EN_ERROR_CODE_POPUP_MODE_MODAL"})").popup_mode,
        modal);
    EXPECT_EQ(read_ok<ExcelErrorCode>(R"({"popup_mode": 7})").popup_mode.number(), 7);
    EXPECT_EQ(read_error<ExcelErrorCode>(R"({"code": 1})"),
              "unknown field `code`, expected one of `error_code`, `popup_mode`, `invisible`");

    ExcelDLCContent pack;
    pack.app_id = 2400;
    pack.dlc_type = EnDLCType::EN_DLC_TYPE_PACKET;
    pack.dlc_icon = "i";
    pack.dlc_img = "m";
    pack.dlc_name = "Pack";
    expect_both_forms<ExcelDLCContent>(
        R"({"app_id": 2400, "dlc_type": "EN_DLC_TYPE_PACKET", "dlc_icon": "i", "dlc_img": "m", "dlc_name": "Pack"})",
        pack);
    EXPECT_EQ(read_ok<ExcelDLCContent>(R"({"dlc_type": "EN_DLC_TYPE_UNKNOW"})").dlc_type,
              EnDLCType::EN_DLC_TYPE_UNKNOW);
    EXPECT_EQ(read_error<ExcelDLCContent>(R"({"dlc_type": "EN_DLC_TYPE_UNKNOWN"})"),
              "unknown EnDLCType `EN_DLC_TYPE_UNKNOWN`");

    ExcelDLCPacket item;
    item.app_id = 2400;
    item.item_id = 9;
    item.is_recycle = true;
    item.item = DItemOffset{7, 1, 0};
    expect_both_forms<ExcelDLCPacket>(
        R"({"app_id": 2400, "item_id": 9, "is_recycle": true, "item": [7, 1]})", item);
    EXPECT_FALSE(read_ok<ExcelDLCPacket>(R"({"item": null})").item);

    expect_both_forms<ExcelOriginConstConfig>(R"({"key": "portal_delay", "value": "60"})",
                                              ExcelOriginConstConfig{"portal_delay", "60"});
    EXPECT_EQ(read_error<ExcelOriginConstConfig>(R"({"value": 60})"),
              "invalid type: integer `60`, expected a string");
}

}  // namespace
}  // namespace gs_sim
