/*
 * Checks the data enum tables and the two lookups over them, by name and by number. The first test
 * walks each table the declaring list yields, holds it to the naming and numbering rules, and asks
 * both lookups to return each constant's own position. The second pins chosen hits and misses, a
 * miss being reported as the table's size. Both only read constant tables and share no changing
 * state.
 */
#include "data_root/enum_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace data_root {
namespace {

// Every data enum, in the order of the list that declares them.
#define GS_ENUM_TABLE_POINTER_(Type, snake) &k##Type,
// The 64 has to move with the list: a 65th entry does not compile, while a shorter list leaves
// null pointers at the end, which the loops dereference.
constexpr std::array<const EnumTable*, 64> kAllTables{GS_DATA_ENUMS(GS_ENUM_TABLE_POINTER_)};
#undef GS_ENUM_TABLE_POINTER_

TEST(EnumNames, TablesKeepTheirRules) {
    const auto& tables = kAllTables;
    EXPECT_EQ(tables.size(), 64u);
    EXPECT_TRUE(
        std::is_sorted(tables.begin(), tables.end(), [](const EnumTable* a, const EnumTable* b) {
            // Alphabetical, letter case ignored, as the lists are kept.
            auto lower = [](std::string_view s) {
                std::string out(s);
                // Folding A to Z puts ENRankScoreSettleType after EnItemRarity; by raw bytes its
                // capital N would sort it ahead.
                for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                return out;
            };
            return lower(a->type_name) < lower(b->type_name);
        }));
    std::set<std::string_view> names;
    std::size_t constants = 0;
    std::size_t dense = 0;
    for (const EnumTable* t : tables) {
        SCOPED_TRACE(t->type_name);
        ASSERT_FALSE(t->constants.empty());
        EXPECT_EQ(t->constants[0].number, 0);
        bool numbered_in_order = true;
        std::set<std::int32_t> numbers;
        for (std::size_t k = 0; k < t->size(); ++k) {
            const EnumConstant& c = t->constants[k];
            EXPECT_TRUE(c.name.starts_with("EN_")) << c.name;
            EXPECT_GE(c.name.size(), 10u);
            EXPECT_LE(c.name.size(), 76u);
            EXPECT_TRUE(std::all_of(c.name.begin(), c.name.end(), [](char ch) {
                return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
            })) << c.name;
            // The name set lives outside the table loop, so a name may occur only once across all
            // the enums, while a number need only be unique within its own table.
            EXPECT_TRUE(names.insert(c.name).second) << c.name;
            EXPECT_TRUE(numbers.insert(c.number).second) << c.name;
            numbered_in_order = numbered_in_order && c.number == static_cast<std::int32_t>(k);
            EXPECT_EQ(enum_kind_of_name(*t, c.name), k);
            EXPECT_EQ(enum_kind_of_number(*t, c.number), k);
        }
        EXPECT_EQ(t->dense, numbered_in_order);
        dense += t->dense ? 1 : 0;
        constants += t->size();
    }
    EXPECT_EQ(constants, 624u);
    EXPECT_EQ(dense, 44u);
}

TEST(EnumNames, LookupsAreExact) {
    EXPECT_EQ(enum_kind_of_name(kEnItemRarity, "EN_ITEM_RARITY_EPIC"), 5u);
    for (const std::string_view miss : std::initializer_list<std::string_view>{
             "", "EN_ITEM_RARITY_EPI", "EN_ITEM_RARITY_EPICS", "en_item_rarity_epic",
             "en_ITEM_RARITY_EPIC", " EN_ITEM_RARITY_EPIC", "EN_ROLE_CAREER_LICH",
             std::string_view("EN_ITEM_RARITY_EPIC\0", 20)}) {
        EXPECT_EQ(enum_kind_of_name(kEnItemRarity, miss), kEnItemRarity.size()) << miss;
    }
    EXPECT_EQ(enum_kind_of_number(kEnItemRarity, 9), kEnItemRarity.size());
    EXPECT_EQ(enum_kind_of_number(kEnItemRarity, -1), kEnItemRarity.size());
    // The result is a position, not the number: here number 15 sits at position 17 and 1401 at
    // position 15, so this table is not dense.
    EXPECT_EQ(enum_kind_of_number(kEnItemType, 15), 17u);
    EXPECT_EQ(enum_kind_of_number(kEnItemType, 1401), 15u);
    EXPECT_EQ(enum_kind_of_number(kEnItemType, 18), kEnItemType.size());
    EXPECT_EQ(enum_kind_of_number(kEnUnlockModuleID, 1200006), kEnUnlockModuleID.size());
    EXPECT_EQ(enum_kind_of_number(kEnRoleGenderType, 127), 4u);
    EXPECT_EQ(enum_kind_of_number(kEnRoleCareerType, -2147483647 - 1), kEnRoleCareerType.size());
    EXPECT_EQ(kENRankScoreSettleType.type_name, "ENRankScoreSettleType");
}

}  // namespace
}  // namespace data_root
