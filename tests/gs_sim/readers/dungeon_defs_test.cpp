/*
 * Checks the fixed dungeon table and the level name helpers around it. A key leads to a
 * definition, and that definition with a floor number gives the world offset of the floor.
 */
#include "gs_sim/readers/dungeon_defs.hpp"

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace gs_sim {
namespace {

TEST(DungeonDefs, LookupIsExact) {
    ASSERT_TRUE(dungeon_def_lookup("crypt"));
    EXPECT_EQ(dungeon_def_lookup("crypt")->display_name, "The Crypt");
    EXPECT_EQ(dungeon_def_lookup("castle")->config_id, 10201u);
    // Keys are neither trimmed nor case-folded.
    for (std::string_view bad : {"Crypt", "crypt ", "", "castle1"})
        EXPECT_FALSE(dungeon_def_lookup(bad)) << bad;
    ASSERT_EQ(dungeon_defs().size(), 2u);
    EXPECT_EQ(dungeon_defs()[0].key, "castle");
}

TEST(DungeonDefs, AliasesFamiliesAndOffsets) {
    struct Case {
        std::string_view in, out;
    };
    // Names without an alias come back unchanged, so "1" is not read as "01".
    for (auto [in, out] : {Case{"castle1", "L_GothicCastle_WP_Main"},
                           Case{"castle2", "L_GothicCastle_WP_Main_SecondFloor"},
                           Case{"01", "L_Dungeon_Official_01"}, Case{"02", "L_Dungeon_Official_02"},
                           Case{"03", "03"}, Case{"1", "1"}, Case{"castle3", "castle3"},
                           Case{"L_Dungeon_Official_01", "L_Dungeon_Official_01"}})
        EXPECT_EQ(level_name_alias(in), out) << in;
    // One letter short of the castle prefix already falls back to "Dungeon".
    EXPECT_EQ(level_family_name("L_GothicCastl"), "Dungeon");
    EXPECT_EQ(level_family_name("L_GothicCastle"), "GothicCastle");
    EXPECT_EQ(level_family_name("L_GothicCastle_WP_Main"), "GothicCastle");
    const DungeonDef crypt = *dungeon_def_lookup("crypt");
    EXPECT_EQ(crypt_floor_offset_at(crypt, 1), glm::vec3(100000, 0, 0));
    // Only floor 1 of the crypt is shifted among the floors tried here; the others stay at the
    // origin.
    EXPECT_EQ(crypt_floor_offset_at(crypt, 2), glm::vec3(0));
    EXPECT_EQ(crypt_floor_offset_at(*dungeon_def_lookup("castle"), 9), glm::vec3(0));
}

}  // namespace
}  // namespace gs_sim
