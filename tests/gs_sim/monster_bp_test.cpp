/*
 * Checks how monster records are read from JSON text, loaded from a file and matched to a monster
 * row. Parsing returns either a table or an error with a text, while loading turns an error into
 * an empty table and a single warning, so callers of the loader go on without records. The lookup
 * works on a parsed table and returns a pointer into it.
 */
#include "gs_sim/monster_bp.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::CapturedWarnings;
using testing::ScratchRoot;

TEST(MonsterBpFile, RecordWithOnlyAFolderTakesEveryAbsentValue) {
    // A field the reader does not know is skipped together with what is nested in it, so the
    // record equals a default one with just the folder set.
    auto t = parse_monster_bp(R"({"BP_A_C": {"folder": "M_A", "unknown": {"deep": [1, null]}}})");
    ASSERT_TRUE(t) << t.error().text();
    MonsterBp want;
    want.folder = "M_A";
    EXPECT_EQ(t->at("BP_A_C"), want);
}

TEST(MonsterBpFile, ReadsEveryKindOfField) {
    // The first record is replaced by the second, so it proves only that its forms are accepted,
    // such as null for a missing number. The values themselves are checked further down on BP_C_C.
    auto t = parse_monster_bp(R"({
      "BP_B_C": {"folder": "M_B", "curve_row": null, "flyable": true, "ability_interval": 1,
        "dormant": {"sight_radius": 700, "senses": false, "wake_ability": "GA_Wake"},
        "wander_interval": [2, null], "abilities": [["GA_Bite_C", 2.5], [null, 1], ["GA_Claw_C", null]],
        "alternatives": [[["ZHQ.Rage"], [["GA_Bite_C", 9]]]],
        "retreats": [{"Chance": 1, "Angle": 30, "FocusTarget": true, "Ability": null}],
        "flank_point_count": -2, "flank_angle": [null, 45], "actor_type": 12,
        "hit_sounds": ["a", "b"]},
      "BP_B_C": {"folder": "M_B2"}
    })");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->at("BP_B_C").folder, "M_B2");  // a repeated key replaces the earlier record

    // The top level must be an object, although a single record may be an array.
    auto u = parse_monster_bp(R"([1])");
    EXPECT_FALSE(u);

    auto v = parse_monster_bp(R"({"X": ["M_X", "Row", true]})");  // the array form of a record
    ASSERT_TRUE(v) << v.error().text();
    // The array fills the fields by position: folder, then curve row, then flyable.
    EXPECT_EQ(v->at("X").curve_row, "Row");
    EXPECT_TRUE(v->at("X").flyable);

    auto w = parse_monster_bp(
        R"({"BP_C_C": {"folder": "M_C", "dormant": {"sight_radius": 700, "senses": false},
        "abilities": [["GA_Bite_C", 2.5], [null, 1]], "flank_angle": [null, 45], "actor_type": 12,
        "retreats": [{"Chance": 1, "Ability": null}], "flee": [0.3, null, 60]}})");
    ASSERT_TRUE(w) << w.error().text();
    const MonsterBp& b = w->at("BP_C_C");
    EXPECT_EQ(b.dormant->sight_radius, 700.0f);
    EXPECT_EQ(b.dormant->senses, false);
    EXPECT_FALSE(b.dormant->invisible);
    // An entry without a name keeps its place in the list, so the positions of the others do not
    // shift.
    EXPECT_EQ(b.abilities[1], (AbilityWeight{std::nullopt, 1.0}));
    // A null half of a pair stays empty and is not read as 0, so one bound can be given without
    // the other.
    EXPECT_EQ(b.flank_angle, (OptPair{std::nullopt, 45.0f}));
    EXPECT_EQ(b.actor_type, 12);
    EXPECT_EQ(b.retreats.at(0).chance, 1.0);
    EXPECT_EQ(b.flee, (std::vector<std::optional<float>>{0.3f, std::nullopt, 60.0f}));
    // For this field null means the same as leaving it out.
    EXPECT_EQ(parse_monster_bp(R"({"A": {"dormant": null}})")->at("A"),
              parse_monster_bp(R"({"A": {}})")->at("A"));
}

// Each of these rejects the whole file: the table is empty and one warn line
// names the file and says where the error is.
TEST(MonsterBpFile, InvalidFilesEmptyTheTableWithOneWarning) {
    // Each text breaks one rule: null for a list, three numbers for a pair, 256 for a one-byte
    // value, a fraction for a whole number, a field given twice, null for a required number, 1 for
    // a bool, text after the end, a trailing comma, and an array on top. A repeated field is an
    // error inside a record, while a repeated record key is not. The first text also shows that a
    // valid record does not survive a bad one beside it.
    const std::string_view invalid[] = {
        R"({"ok": {"folder": "M_A"}, "bad": {"hit_sounds": null}})",
        R"({"bad": {"flank_angle": [1, 2, 3]}})",
        R"({"bad": {"actor_type": 256}})",
        R"({"bad": {"flank_point_count": 2.5}})",
        R"({"bad": {"folder": "M_A", "folder": "M_B"}})",
        R"({"bad": {"retreats": [{"Angle": null}]}})",
        R"({"bad": {"flyable": 1}})",
        R"({"ok": {}} x)",
        R"({"ok": {},})",
        R"([])",
    };
    for (std::string_view bytes : invalid) {
        ScratchRoot scratch("monster_bp");
        scratch.write("recovered/monster_bp.json", bytes);
        // Made anew for each text and before the load, so the count of one belongs to this text
        // alone.
        CapturedWarnings warnings;
        EXPECT_TRUE(load_monster_bp(scratch.root()).empty()) << bytes;
        ASSERT_EQ(warnings.lines->size(), 1u) << bytes;
        const auto& line = warnings.lines->front().message;
        EXPECT_NE(line.find("recovered/monster_bp.json"), std::string::npos) << line;
        EXPECT_NE(line.find(" line "), std::string::npos) << line;
        EXPECT_NE(line.find(" column "), std::string::npos) << line;
    }
}

TEST(MonsterBpFile, MissingFileIsQuietlyEmpty) {
    // No file is written yet, and that counts as having no records, not as an error, so nothing is
    // logged.
    ScratchRoot scratch("monster_bp_missing");
    CapturedWarnings warnings;
    EXPECT_TRUE(load_monster_bp(scratch.root()).empty());
    EXPECT_TRUE(warnings.lines->empty());

    // An empty object with white space around it, line ends included, is a valid file and also
    // stays silent.
    scratch.write("recovered/monster_bp.json", " {} \r\n\t");
    EXPECT_TRUE(load_monster_bp(scratch.root()).empty());
    EXPECT_TRUE(warnings.lines->empty());
}

TEST(MonsterBpRows, LookupRules) {
    auto t = parse_monster_bp(R"({
      "BP_Wolf_Loot_C": {"folder": "M_Wolf", "curve_row": "wolf"},
      "BP_Wolf_Z_C": {"folder": "M_Wolf", "curve_row": "Wolf"},
      "BP_Bear_Loot_C": {"folder": "M_Bear", "curve_row": "Bear"},
      "BP_Bear_C": {"folder": "M_Bear", "curve_row": "Bear", "hard": true},
      "BP_Elk_C": {"folder": "M_Elk"},
      "BP_Elk_Special_C": {"folder": "M_Elk"},
      "BP_Zhq_Lava_Totem_C": {"folder": "M_Totem"}
    })");
    ASSERT_TRUE(t) << t.error().text();
    // Finds the key by comparing addresses, so it works only because the lookup returns a pointer
    // to a record inside this table. A null result matches no record and gives the empty string.
    auto key_of = [&](const MonsterBp* b) -> std::string {
        for (const auto& [k, v] : *t) {
            if (&v == b) return k;
        }
        return "";
    };
    // TotemLava is found through the words of its key, in another order and despite a different
    // folder. TotemSlow fails although its folder matches, because no key has its second word.
    const std::pair<MonsterRowRef, std::string_view> cases[] = {
        {{"Wolf", "M_Wolf"}, "BP_Wolf_Z_C"},     // the plain key wins wherever the keys sort
        {{"Bear", "M_Bear"}, "BP_Bear_Loot_C"},  // the plain one is hard: the worded key is taken
        {{"Elk", "M_Elk"}, "BP_Elk_C"},  // no curve rows: the one plain record of the folder
        {{"TotemLava", "M_Other"}, "BP_Zhq_Lava_Totem_C"},
        {{"TotemSlow", "M_Totem"}, ""},
        {{"Boar", "M_Boar"}, ""},
    };
    for (const auto& [row, key] : cases)
        EXPECT_EQ(key_of(monster_bp_for_row(*t, row)), key) << row.name;
}

}  // namespace
}  // namespace gs_sim
