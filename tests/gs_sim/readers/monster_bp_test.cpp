/*
 * Checks reading of the monster blueprint table from JSON, both straight from text and through the
 * file under a root folder. parse_monster_bp gives either a map of records by name or an error
 * whose wording is compared exactly; load_monster_bp turns such an error into one warning and an
 * empty table. The inputs are small literals, except that the array-length test builds its own
 * from the writer and the schema, which ties reader, writer and field order together. The expected
 * field positions and lengths change when fields are added or moved.
 */
#include "gs_sim/readers/monster_bp.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim {
namespace {

using testing::CapturedWarnings;
using testing::ScratchRoot;

TEST(MonsterBpFile, RecordWithOnlyAFolderTakesEveryAbsentValue) {
    auto t = parse_monster_bp(R"({"BP_A_C": {"folder": "M_A", "unknown": {"deep": [1, null]}}})");
    ASSERT_TRUE(t) << t.error().text();
    MonsterBp want;
    want.folder = "M_A";
    EXPECT_EQ(t->at("BP_A_C"), want);
}

TEST(MonsterBpFile, ReadsEveryKindOfField) {
    // The first record has to parse without error even though the second one then takes its place.
    // Its values can't be seen through the map afterwards, so the input for w below checks a
    // similar set by value.
    auto t = parse_monster_bp(R"({
      "BP_B_C": {"folder": "M_B", "curve_row": null, "flyable": true, "ability_interval": 1,
        "dormant": {"sight_radius": 700, "senses": false, "wake_ability": "GA_Wake"},
        "wander_interval": [2, null], "abilities": [["GA_Bite_C", 2.5], [null, 1], ["GA_Claw_C", null]],
        "alternatives": [[[["GA_Bite_C", 9]], ["ZHQ.Rage"]]],
        "retreats": [{"Chance": 1, "Angle": 30, "FocusTarget": true, "Ability": null}],
        "flank_point_count": -2, "flank_angle": [null, 45], "actor_type": 12,
        "hit_sounds": ["a", "b"]},
      "BP_B_C": {"folder": "M_B2"}
    })");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->at("BP_B_C").folder, "M_B2");  // a repeated key replaces the earlier record

    auto u = parse_monster_bp(R"([1])");
    EXPECT_FALSE(u);

    auto v = parse_monster_bp(R"({"X": ["M_X", "Row", true]})");  // the array form of a record
    ASSERT_TRUE(v) << v.error().text();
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
    // A null name keeps its entry in the list, so the weight 1 stays at index 1 as an ability
    // without a name.
    EXPECT_EQ(b.abilities[1], (AbilityWeight{std::nullopt, 1.0}));
    EXPECT_EQ(b.flank_angle, (OptPair{std::nullopt, 45.0f}));
    EXPECT_EQ(b.actor_type, 12);
    EXPECT_EQ(b.retreats.at(0).chance, 1.0);
    EXPECT_EQ(b.flee, (std::vector<std::optional<float>>{0.3f, std::nullopt, 60.0f}));
    // A null dormant counts as an absent one, so both records compare equal. Not every key takes
    // null: hit_sounds and flank_time refuse it in the tests below.
    EXPECT_EQ(parse_monster_bp(R"({"A": {"dormant": null}})")->at("A"),
              parse_monster_bp(R"({"A": {}})")->at("A"));
}

// Each of these rejects the whole file: the table is empty and one warn line
// names the file and says where the error is.
TEST(MonsterBpFile, InvalidFilesEmptyTheTableWithOneWarning) {
    // The first case has a good record before the bad one, and the good one is dropped with it.
    // Others lie just past a limit: 256 is one above the largest 8-bit value, and 1e39 exceeds the
    // largest 32-bit float, about 3.4e38. A field repeated inside one record is refused, unlike a
    // repeated record name, which replaces the earlier record.
    const std::string_view invalid[] = {
        R"({"ok": {"folder": "M_A"}, "bad": {"hit_sounds": null}})",
        R"({"bad": {"flank_angle": [1, 2, 3]}})",
        R"({"bad": {"actor_type": 256}})",
        R"({"bad": {"flank_point_count": 2.5}})",
        R"({"bad": {"folder": "M_A", "folder": "M_B"}})",
        R"({"bad": {"retreats": [{"Angle": null}]}})",
        R"({"bad": {"flyable": 1}})",
        R"({"bad": {"mesh_scale": 1e39}})",  // beyond the 32-bit float range
        R"({"bad": {"alternatives": [[["Rage"], ["Calm"]]]}})",  // texts in both halves
        R"({"ok": {}} x)",
        R"({"ok": {},})",
        R"([])",
    };
    for (std::string_view bytes : invalid) {
        ScratchRoot scratch("monster_bp");
        scratch.write("recovered/monster_bp.json", bytes);
        // The capture has to exist before the load. It is made anew for each text, so the count of
        // one below belongs to this load alone.
        CapturedWarnings warnings;
        EXPECT_TRUE(load_monster_bp(scratch.root()).empty()) << bytes;
        ASSERT_EQ(warnings.lines->size(), 1u) << bytes;
        const auto& line = warnings.lines->front().message;
        EXPECT_NE(line.find("recovered/monster_bp.json"), std::string::npos) << line;
        EXPECT_NE(line.find(" line "), std::string::npos) << line;
        EXPECT_NE(line.find(" column "), std::string::npos) << line;
    }
}

// Gives the bare message of a failed parse. Text that parses gives "(read)", which equals none of
// the expected messages, so input accepted by mistake shows up as a plain mismatch.
std::string failure(std::string_view bytes) {
    auto t = parse_monster_bp(bytes);
    return t ? "(read)" : t.error().message;
}

// Arrays one element longer than their record or pair fail by their length;
// shorter ones leave the rest absent, except for the pairs.
TEST(MonsterBpFile, ArrayLengthFailures) {
    // A whole record by position (its written values in field order), then one more.
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    MonsterBp full;
    full.folder = "M_X";
    full.flank_angle = {30.0f, std::nullopt};
    write_monster_bp(w, full);
    auto doc = whorl::json::parse_document(w.text());
    ASSERT_TRUE(doc);
    std::string by_position = R"({"X": [)";
    // Appends each value in schema order with a comma after it. A record in array form is read by
    // position, so this order has to match the reader's.
    for (const auto& field : config::schema_of<MonsterBp>().fields)
        by_position += doc->at(std::string(field.key)).dump() + ",";
    // The last comma is cut before the bracket closes, which leaves one element per field.
    auto read_back = parse_monster_bp(by_position.substr(0, by_position.size() - 1) + "]}");
    ASSERT_TRUE(read_back) << read_back.error().text();
    EXPECT_EQ(read_back->at("X"), full);
    // Here the last comma stays and a 0 follows it, so the array holds the 43 fields plus one, the
    // 44 named in the first message.
    const std::string record44 = by_position + "0]}";
    // The length reported is that of the whole array, not the index of the first extra element: an
    // ability has two parts, and four elements give "invalid length 4". Retreats have 9 fields and
    // dormant has 7, so 10 and 8 elements are one too many.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {record44, "invalid length 44, expected fewer elements in array"},
        {R"({"X": {"flank_angle": [1, 2, 3]}})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"X": {"flank_time": [1]}})", "invalid length 1, expected a tuple of size 2"},
        {R"({"X": {"flank_time": null}})", "invalid type: null, expected a tuple of size 2"},
        {R"({"X": {"abilities": [["GA_C", 1, 2, 3]]}})",
         "invalid length 4, expected fewer elements in array"},
        {R"({"X": {"alternatives": [[[["GA_C", 1]], ["a"], []]]}})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"X": {"alternatives": [[["a"], ["b"]]]}})",  // texts in both halves
         "invalid type: string \"b\", expected a tuple of size 2"},
        {R"({"X": {"alternatives": [[[["GA_C", 1]], [["GA_D", 1]]]]}})",  // pairs in both
         "invalid type: sequence, expected a string"},
        {R"({"X": {"alternatives": [[["a"], [["GA_C", 1]], []]]}})",
         "invalid length 3, expected fewer elements in array"},
        {R"({"X": {"alternatives": [[[5], []]]}})",  // only texts make the texts half first
         "invalid type: integer `5`, expected a tuple of size 2"},
        {R"({"X": {"alternatives": [[[], [5]]]}})",  // only pairs make the weights half second
         "invalid type: integer `5`, expected a string"},
        {R"({"X": {"retreats": [[1, 2, 3, 4, 5, 6, true, 0.5, "GA", 0]]}})",
         "invalid length 10, expected fewer elements in array"},
        {R"({"X": {"dormant": [1, 2, true, true, false, false, "GA", 1]}})",
         "invalid length 8, expected fewer elements in array"},
        {R"({"X": {"hit_sounds": null}})", "invalid type: null, expected a sequence"},
        {R"({"X": {"actor_type": 256}})", "invalid value: integer `256`, expected u8"},
        {R"({"X": {"folder": "a", "folder": "a"}})", "duplicate field `folder`"},
        {"[]", "invalid type: sequence, expected a map"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(failure(bytes), message);
    }
}

// An alternatives element reads the same whichever half comes first: the
// weights are pairs and the tags texts, so the first non-empty half tells.
TEST(MonsterBpFile, AlternativesReadInEitherOrder) {
    using Element = std::pair<std::vector<AbilityWeight>, std::vector<std::string>>;
    const std::vector<AbilityWeight> bite = {{"GA_Bite_C", 9.0}, {std::nullopt, std::nullopt}};
    // Whatever the order in the text, the result has the weights first and the tags second. When
    // the first half is empty the second one tells, and two empty halves give the same result in
    // either order.
    const std::pair<std::string_view, Element> cases[] = {
        {R"([[["GA_Bite_C", 9], [null, null]], ["Rage", "Calm"]])", {bite, {"Rage", "Calm"}}},
        {R"([["Rage", "Calm"], [["GA_Bite_C", 9], [null, null]]])", {bite, {"Rage", "Calm"}}},
        {R"([[], ["Rage"]])", {{}, {"Rage"}}},
        {R"([[], [["GA_Bite_C", 9], [null, null]]])", {bite, {}}},
        {R"([[["GA_Bite_C", 9], [null, null]], []])", {bite, {}}},
        {R"([["Rage"], []])", {{}, {"Rage"}}},
        {R"([[], []])", {{}, {}}},
    };
    for (const auto& [element, want] : cases) {
        SCOPED_TRACE(element);
        auto t = parse_monster_bp(R"({"X": {"alternatives": [)" + std::string(element) +
                                  R"(], "folder": "M_X"}})");
        ASSERT_TRUE(t) << t.error().text();
        ASSERT_EQ(t->at("X").alternatives.size(), 1u);
        EXPECT_EQ(t->at("X").alternatives[0], want);
        EXPECT_EQ(t->at("X").folder, "M_X");  // the reader goes on after the element
    }
}

TEST(MonsterBpFile, KeysAreMatchedWholeAndCaseSensitively) {
    // sight_radius is a key of the dormant object and not of the record, hardx merely starts with
    // a known key, and sight_angle occurs at both levels. Each object is matched against its own
    // keys, so the 30 and the 45 stay apart.
    auto t = parse_monster_bp(R"({"X": {"folder": "M_X", "sight_radius": 5, "hardx": true,
        "retreats": [{"chance": 1, "angle": 2, "focus_target": true}, {"Speed": 3}],
        "dormant": {"sight_angle": 30}, "sight_angle": 45}})");
    ASSERT_TRUE(t) << t.error().text();
    const MonsterBp& b = t->at("X");
    EXPECT_FALSE(b.hard);
    EXPECT_EQ(b.sight_angle, 45.0f);
    EXPECT_EQ(b.dormant->sight_angle, 30.0f);
    EXPECT_EQ(b.dormant->sight_radius, std::nullopt);
    ASSERT_EQ(b.retreats.size(), 2u);
    EXPECT_EQ(b.retreats[0], Retreat{});  // snake-case keys are unknown
    EXPECT_EQ(b.retreats[1].speed, 3.0f);

    // A match returns the position of the field, and a key without one returns the number of
    // fields: 43 for the record, 7 for dormant, 9 for a retreat. The result has to be compared
    // with that count before it is used as an index.
    EXPECT_EQ(monster_bp_match_field("folder"), 0u);
    EXPECT_EQ(monster_bp_match_field("combat_leave"), 42u);
    EXPECT_EQ(monster_bp_match_field("sight_radius"), 43u);
    EXPECT_EQ(monster_bp_match_field("maps"), 43u);
    EXPECT_EQ(bp_dormant_match_field("wake_ability"), 6u);
    EXPECT_EQ(bp_dormant_match_field("folder"), 7u);
    EXPECT_EQ(retreat_match_field("Ability"), 8u);
    EXPECT_EQ(retreat_match_field("chance"), 9u);
}

TEST(MonsterBpFile, MissingFileIsQuietlyEmpty) {
    ScratchRoot scratch("monster_bp_missing");
    CapturedWarnings warnings;
    EXPECT_TRUE(load_monster_bp(scratch.root()).empty());
    EXPECT_TRUE(warnings.lines->empty());

    // White space around the object is accepted, whereas other text after it was refused above. An
    // empty object is a valid table of no records, so it gives no warning either.
    scratch.write("recovered/monster_bp.json", " {} \r\n\t");
    EXPECT_TRUE(load_monster_bp(scratch.root()).empty());
    EXPECT_TRUE(warnings.lines->empty());
}

}  // namespace
}  // namespace gs_sim
