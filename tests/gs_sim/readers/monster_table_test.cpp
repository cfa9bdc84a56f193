/*
 * Pins the contents of the monster table and the choices that are derived from it. The tests start
 * from a row's name, which is matched exactly, and follow it to its folder, scale, reach and head
 * height. The last test parses a small set of blueprint records and goes both ways, from a row to
 * its record and from a record back to its row. No state is shared between tests, so a changed row
 * shows up as a failed literal here.
 */
#include "gs_sim/readers/monster_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gs_sim/monsters/ai_abilities.hpp"
#include "gs_sim/readers/root_motion.hpp"

namespace gs_sim {
namespace {

TEST(MonsterTable, RowsAndLookups) {
    EXPECT_EQ(monster_table_regular().size(), 40u);
    EXPECT_EQ(monster_table_big().size(), 8u);
    // A set drops repeats, so 40 + 8 rows leave 48 names only if none recurs within a part or
    // across the two.
    std::set<std::string_view> names;
    for (auto part : {monster_table_regular(), monster_table_big()})
        for (const auto& r : part) names.insert(r.name);
    EXPECT_EQ(names.size(), 48u);  // no name twice

    auto mimic = monster_table_lookup("Mimic05");
    ASSERT_TRUE(mimic);
    EXPECT_EQ(mimic->folder, "M_Mimic05");
    EXPECT_EQ(mimic->id, 141u);
    // Names match by exact case, and an empty name finds no row.
    EXPECT_FALSE(monster_table_lookup("mimic05"));
    EXPECT_FALSE(monster_table_lookup(""));

    auto cyclop = monster_table_lookup("Cyclop");
    ASSERT_TRUE(cyclop);
    EXPECT_EQ(cyclop->display_name, "Cyclops");
    // The key is spelled "CuresdKing" while its folder is "M_Cursed_King". The corrected spelling
    // finds nothing, so the key has to stay as it is.
    auto king = monster_table_lookup("CuresdKing");
    ASSERT_TRUE(king);
    EXPECT_EQ(king->folder, "M_Cursed_King");
    EXPECT_FALSE(monster_table_lookup("CursedKing"));
    // An id of 0 belongs to a row that exists, so 0 cannot be used to mean "not found".
    EXPECT_EQ(monster_table_lookup("TotemSlow")->id, 0u);
}

TEST(MonsterTable, ScaleReachAndBigness) {
    struct Case {
        std::string_view name;
        float scale;
        float reach;
        bool big;
    };
    // Reach is scale * 140 + 35: 175 at scale 1, 315 at scale 2 and 245 at scale 1.5. Names
    // outside the table, "cyclop" in lower case among them, fall back to scale 1 and count as not
    // big.
    const Case cases[] = {
        {"GoblinAxe", 1.0f, 175.0f, false},  {"ShadowDragon", 1.0f, 175.0f, false},
        {"Cyclop", 2.0f, 315.0f, true},      {"Werewolf", 1.3f, 1.3f * 140.0f + 35.0f, true},
        {"Executioner", 1.5f, 245.0f, true}, {"NotAMonster", 1.0f, 175.0f, false},
        {"cyclop", 1.0f, 175.0f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monster_reach_scale(c.name), c.scale) << c.name;
        MonsterKit kit;
        // The name is all that is set on the kit, so the expected reach has to follow from it.
        kit.name = std::string(c.name);
        EXPECT_EQ(ai_default_reach(kit), c.reach) << c.name;
        EXPECT_EQ(monster_is_big(c.name), c.big) << c.name;
    }
}

TEST(MonsterTable, FolderCounts) {
    // Several rows may share a folder: four do here. Folder names are compared by exact case too.
    EXPECT_EQ(monster_table_count_folder("M_Totem"), 4u);
    EXPECT_EQ(monster_table_count_folder("M_Rat"), 1u);
    EXPECT_EQ(monster_table_count_folder("M_Cursed_King"), 1u);
    EXPECT_EQ(monster_table_count_folder("m_totem"), 0u);
}

TEST(MonsterTable, HeadHeightsByFolder) {
    auto heights = parse_head_heights(R"({"M_Werewolf": {"head": 190}, "M_Rat": {"head": 20}})");
    ASSERT_TRUE(heights) << heights.error().text();
    // The map is keyed by folder and the query by name, so the name goes through its table row
    // first: "Werewolf" leads to "M_Werewolf" and then to 190.
    EXPECT_EQ(monster_head_height(*heights, "Werewolf"), 190.0f);
    EXPECT_EQ(monster_head_height(*heights, "Rat"), 20.0f);
    EXPECT_FALSE(monster_head_height(*heights, "GoblinAxe"));  // folder not in the map
    EXPECT_FALSE(monster_head_height(*heights, "M_Rat"));      // not a kind's name
}

TEST(MonsterTable, BlueprintRecordRules) {
    auto t = parse_monster_bp(R"({
      "BP_Wolf_Loot_C": {"folder": "M_Wolf", "curve_row": "wolf"},
      "BP_Wolf_Z_C": {"folder": "M_Wolf", "curve_row": "Wolf"},
      "BP_Bear_Loot_C": {"folder": "M_Bear", "curve_row": "Bear"},
      "BP_Bear_C": {"folder": "M_Bear", "curve_row": "Bear", "hard": true},
      "BP_Elk_C": {"folder": "M_Elk"},
      "BP_Elk_Special_C": {"folder": "M_Elk"},
      "BP_Owl_Summon_C": {"folder": "M_Owl"},
      "BP_Goblin_A_C": {"folder": "M_Goblin_Axe"},
      "BP_Goblin_B_C": {"folder": "M_Goblin_Axe", "curve_row": "GoblinDagger"},
      "BP_Rat_A_C": {"folder": "M_Rat"},
      "BP_Rat_B_C": {"folder": "M_Rat", "curve_row": "rat"},
      "BP_Zombie_A_C": {"folder": "M_Zombie"},
      "BP_Zombie_B_C": {"folder": "M_Zombie", "curve_row": "zombie"},
      "BP_Zhq_Lava_Totem_C": {"folder": "M_Totem"},
      "BP_Totem_C": {"folder": "M_Totem", "curve_row": "TotemSlow"}
    })");
    ASSERT_TRUE(t) << t.error().text();
    // The chosen record is a pointer into the parsed table, so comparing addresses recovers its
    // key. A null pointer equals no element's address and gives the empty string that the cases
    // use for "no record".
    auto key_of = [&](const MonsterBp* b) -> std::string {
        for (const auto& [k, v] : *t) {
            if (&v == b) return k;
        }
        return "";
    };
    // "BP_Wolf_Loot_C" would match "Wolf" by its case-folded curve row, but its key rules it out.
    // "TotemLava" is found although no record has the folder "M_Other". "TotemSlow" gets nothing
    // even though "BP_Totem_C" agrees in both folder and curve row.
    const std::pair<MonsterTableRow, std::string_view> cases[] = {
        {{"Wolf", "M_Wolf", "", 0}, "BP_Wolf_Z_C"},  // worded keys are no candidates
        {{"Bear", "M_Bear", "", 0}, ""},             // hard and worded: nothing is left
        {{"Elk", "M_Elk", "", 0}, "BP_Elk_C"},       // the folder's only candidate
        {{"Owl", "M_Owl", "", 0}, ""},               // a summon record even when alone
        {{"GoblinAxe", "M_Goblin_Axe", "", 0}, ""},  // two candidates, neither names it
        {{"Rat", "M_Rat", "", 0}, "BP_Rat_B_C"},     // the case-folded curve row wins
        {{"Zombie", "M_Zombie", "", 0}, "BP_Zombie_B_C"},  // folded to the end of the alphabet
        {{"TotemLava", "M_Other", "", 0}, "BP_Zhq_Lava_Totem_C"},
        {{"TotemSlow", "M_Totem", "", 0}, ""},  // fixed keys only, never the folder match
        {{"Boar", "M_Boar", "", 0}, ""},
    };
    for (const auto& [row, key] : cases)
        EXPECT_EQ(key_of(monster_bp_for_row(*t, row)), key) << row.name;

    // With no records at all, the regular rows must give null, not fail on a missing key.
    const MonsterBpTable empty;
    for (const auto& r : monster_table_regular()) EXPECT_EQ(monster_bp_for_row(empty, r), nullptr);

    // The way back has to agree with the choice made above: Rat's record is "BP_Rat_B_C", so
    // "BP_Rat_A_C" belongs to no row although it has the same folder. The argument is an element
    // of the same table that is passed first.
    auto rat = monster_row_of_bp(*t, t->at("BP_Rat_B_C"));
    ASSERT_TRUE(rat);
    EXPECT_EQ(rat->name, "Rat");
    EXPECT_FALSE(monster_row_of_bp(*t, t->at("BP_Rat_A_C")));
    auto lava = monster_row_of_bp(*t, t->at("BP_Zhq_Lava_Totem_C"));
    ASSERT_TRUE(lava);
    EXPECT_EQ(lava->name, "TotemLava");
}

}  // namespace
}  // namespace gs_sim
