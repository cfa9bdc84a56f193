#include "gs_sim/config/config_save.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace gs_sim {
namespace {

using whorl::json::Document;

TEST(ConfigSave, ProfileEnumsFromParsedValues) {
    EXPECT_EQ(en_item_rarity_from_value(Document("EN_ITEM_RARITY_EPIC")).value().kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    EXPECT_EQ(en_item_rarity_from_value(Document(5)).value().kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    EXPECT_EQ(en_battle_affix_type_from_value(Document(7)).value().number(), 7);
    EXPECT_EQ(en_role_career_type_from_value(Document(-1)).value().kind(),
              EnRoleCareerType::Unnamed);
    EXPECT_EQ(en_role_career_type_from_value(Document(101)).value().kind(),
              EnRoleCareerType::EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER);

    const std::pair<std::string_view, std::string_view> failures[] = {
        {R"("epic")", "unknown EnItemRarity `epic`"},
        {"2147483648", "number too large to fit in target type"},
        {"-2147483649", "number too small to fit in target type"},
        {"5.0", "invalid type: floating point `5.0`, expected a EnItemRarity name or number"},
        {"null", "invalid type: null, expected a EnItemRarity name or number"},
        {"true", "invalid type: boolean `true`, expected a EnItemRarity name or number"},
        {"[1]", "invalid type: sequence, expected a EnItemRarity name or number"},
        {R"({"a": 1})", "invalid type: map, expected a EnItemRarity name or number"},
    };
    for (const auto& [text, message] : failures) {
        SCOPED_TRACE(text);
        auto doc = whorl::json::parse_document(text);
        ASSERT_TRUE(doc);
        auto v = en_item_rarity_from_value(*doc);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().message, message);
        EXPECT_FALSE(v.error().has_position());
    }
}

struct Entry {
    int x = 0;
};

whorl::json::Result<Entry> read_entry(const Document& v) {
    if (!v.is_object() || !v.contains("x"))
        return std::unexpected(whorl::json::Error::plain("missing field `x`"));
    return Entry{v.at("x").get<int>()};
}

TEST(ConfigSave, DocumentListsFailWholeAndReadPastTheReservationCap) {
    auto bad_third = whorl::json::parse_document(R"([{"x": 1}, {"x": 2}, {"y": 3}, {"x": 4}])");
    ASSERT_TRUE(bad_third);
    auto failed = config::read_document_list<Entry>(*bad_third, read_entry);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "missing field `x`");

    Document many = Document::array();
    for (int i = 0; i < 100000; ++i) many.push_back(Document{{"x", i}});
    struct Big {
        char bytes[64];
        int x;
    };
    auto list =
        config::read_document_list<Big>(many, [](const Document& v) -> whorl::json::Result<Big> {
            Big b{};
            b.x = v.at("x").get<int>();
            return b;
        });
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 100000u);
    EXPECT_EQ(list->back().x, 99999);

    auto empty = config::read_document_list<Entry>(Document::array(), read_entry);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->capacity(), 0u);
}

}  // namespace
}  // namespace gs_sim
