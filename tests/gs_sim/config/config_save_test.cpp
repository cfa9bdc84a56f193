/*
 * Checks how configuration values held as JSON documents become typed values, and how enums are
 * written back. The three profile enums accept either a name or a 32-bit number, and numbers
 * without a name must survive the round trip. Writing goes through a compact JSON writer, and its
 * text is parsed again to close the loop. The last test covers the list reader, which applies a
 * caller's element reader to each array entry and gives either the whole list or an error.
 */
#include "gs_sim/config/config_save.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace gs_sim {
namespace {

using whorl::json::Document;

TEST(ConfigSave, ProfileEnumsFromParsedValues) {
    EXPECT_EQ(en_item_rarity_from_value(Document("EN_ITEM_RARITY_EPIC")).value().kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    // The name and the number 5 must lead to the same value.
    EXPECT_EQ(en_item_rarity_from_value(Document(5)).value().kind(),
              EnItemRarity::EN_ITEM_RARITY_EPIC);
    // A number without a name is accepted, not refused: 7 is kept as it is, and -1 below falls
    // under the Unnamed kind.
    EXPECT_EQ(en_battle_affix_type_from_value(Document(7)).value().number(), 7);
    EXPECT_EQ(en_role_career_type_from_value(Document(-1)).value().kind(),
              EnRoleCareerType::Unnamed);
    EXPECT_EQ(en_role_career_type_from_value(Document(101)).value().kind(),
              EnRoleCareerType::EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER);
    // The signed 32-bit bounds read as the unnamed value; a signed number above
    // them, as a document made in memory may hold, is too large.
    for (const std::int32_t bound :
         {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        auto doc = whorl::json::parse_document(std::to_string(bound));
        ASSERT_TRUE(doc);
        EXPECT_EQ(en_item_rarity_from_value(*doc).value(), EnItemRarity::from_number(bound));
    }
    // This is one above the 32-bit maximum of 2147483647. The explicit std::int64_t keeps the
    // document's number signed, a different case from the same digits parsed from text in the
    // table below.
    auto above = en_item_rarity_from_value(Document(std::int64_t{2147483648}));
    ASSERT_FALSE(above);
    EXPECT_EQ(above.error().message, "number too large to fit in target type");

    // Each text is valid JSON, so the refusal comes from the enum conversion and not from the
    // parser. A partial name fails, and 5.0 fails although its value is whole.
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
        // The conversion sees a parsed value and not its source text, so its error carries no
        // position.
        EXPECT_FALSE(v.error().has_position());
    }
}

// A named value is written as its name, any other as its bare number; either
// reads back as the same value.
TEST(ConfigSave, ProfileEnumsWrittenAndReadBack) {
    // Takes the write call as a callback, so the three enums can share it although each has its
    // own write function. Every call starts with a new writer, so no text carries over between
    // rows.
    auto written = [](auto write) {
        whorl::json::Writer w{whorl::json::Writer::Style::Compact};
        write(w);
        return std::move(w).take();
    };
    // The lowest 32-bit value is spelled as -2147483647 - 1 because the literal 2147483648 does
    // not fit in an int.
    const std::pair<EnBattleAffixType, std::string_view> kinds[] = {
        {EnBattleAffixType::from_number(5), R"("EN_BATTLE_AFFIX_TYPE_BASIC")"},
        {EnBattleAffixType::from_number(7), "7"},
        {EnBattleAffixType::from_number(-2147483647 - 1), "-2147483648"},
    };
    for (const auto& [kind, text] : kinds) {
        EXPECT_EQ(written([&](auto& w) { write_en_battle_affix_type(w, kind); }), text);
        // The parse result is dereferenced without a check, so every text in these tables must be
        // valid JSON.
        EXPECT_EQ(en_battle_affix_type_from_value(*whorl::json::parse_document(text)).value(), kind);
    }
    const std::pair<EnItemRarity, std::string_view> rarities[] = {
        {EnItemRarity::EN_ITEM_RARITY_EPIC, R"("EN_ITEM_RARITY_EPIC")"},
        {EnItemRarity::from_number(-1), "-1"},
    };
    for (const auto& [rarity, text] : rarities) {
        EXPECT_EQ(written([&](auto& w) { write_en_item_rarity(w, rarity); }), text);
        EXPECT_EQ(en_item_rarity_from_value(*whorl::json::parse_document(text)).value(), rarity);
    }
    // 101 has a name and 100 has none, so neighbouring numbers take the two different written
    // forms.
    const std::pair<EnRoleCareerType, std::string_view> careers[] = {
        {EnRoleCareerType::from_number(101), R"("EN_ROLE_CAREER_STARSILVER_FORCE_FIGHTER")"},
        {EnRoleCareerType::from_number(100), "100"},
    };
    for (const auto& [career, text] : careers) {
        EXPECT_EQ(written([&](auto& w) { write_en_role_career_type(w, career); }), text);
        EXPECT_EQ(en_role_career_type_from_value(*whorl::json::parse_document(text)).value(),
                  career);
    }
}

struct Entry {
    int x = 0;
};

whorl::json::Result<Entry> read_entry(const Document& v) {
    // The object test comes first, so contains is only asked of an object; anything else gets the
    // same missing field error.
    if (!v.is_object() || !v.contains("x"))
        return std::unexpected(whorl::json::Error::plain("missing field `x`"));
    return Entry{v.at("x").get<int>()};
}

TEST(ConfigSave, DocumentListsFailWholeAndReadPastTheReservationCap) {
    auto bad_third = whorl::json::parse_document(R"([{"x": 1}, {"x": 2}, {"y": 3}, {"x": 4}])");
    ASSERT_TRUE(bad_third);
    // Two good entries come before the bad one, yet no partial list is returned. The element
    // reader's message must arrive unchanged.
    auto failed = config::read_document_list<Entry>(*bad_third, read_entry);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "missing field `x`");

    Document many = Document::array();
    for (int i = 0; i < 100000; ++i) many.push_back(Document{{"x", i}});
    // The padding makes each element much larger than its number: at 68 bytes, with a four-byte
    // int, 100000 of them need 6.8 million bytes. That pushes the list beyond what is reserved up
    // front, so it has to grow while reading.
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
    // The numbers run from 0 to 99999, so the last one shows that the order held and the end was
    // reached.
    EXPECT_EQ(list->back().x, 99999);

    auto empty = config::read_document_list<Entry>(Document::array(), read_entry);
    ASSERT_TRUE(empty);
    // An empty array must succeed without reserving any storage.
    EXPECT_EQ(empty->capacity(), 0u);
}

}  // namespace
}  // namespace gs_sim
