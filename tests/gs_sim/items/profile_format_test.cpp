/*
 * Pins the JSON form of a profile in both directions: the exact text written, the forms accepted
 * on reading, and the message given for each kind of bad input. Text goes through the JSON parser
 * into a document, then through a reader for the whole profile or for one record inside it, which
 * returns either the value or the first error. Writing is checked against fixed text or by reading
 * the result back. Records may come as objects with named members or as sequences with the members
 * by position, and many cases use the short sequence form.
 */
#include "gs_sim/items/profile_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace gs_sim {
namespace {

using whorl::json::Document;
using P = EnItemWearingPart;

// Text that doesn't parse marks the test as failed but doesn't stop it: the caller goes on with an
// empty document. The error is looked at just in the failing case, since the streamed part isn't
// evaluated when the check holds.
Document parse(std::string_view text) {
    auto doc = whorl::json::parse_document(text);
    EXPECT_TRUE(doc) << doc.error().text();
    return doc ? std::move(*doc) : Document{};
}

// The profile of a class with 120 gold, a stack of coins in the backpack, one
// weapon worn with two affixes, an empty stash, a pair of skills and no map.
Profile sample_profile() {
    Profile p;
    p.career = EnRoleCareerType::EN_ROLE_CAREER_FIGHTER;
    p.gold = 120;
    p.character.cols = 10;
    p.character.rows = 5;
    ItemInstance coins{2, {100069, EnItemRarity::EN_ITEM_RARITY_NORMAL, {}}, 35};
    p.character.bag.push_back({coins, 0, 0});
    ItemInstance weapon{1, {181015000, EnItemRarity::EN_ITEM_RARITY_EPIC, {}}, 1};
    weapon.item.affixes.push_back({"defend_max_health_base",
                                   EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC, 12.0,
                                   AffixSource::fixed()});
    weapon.item.affixes.push_back({"speed_move_speed_base",
                                   EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR, 0.05,
                                   AffixSource::from_pool(3)});
    p.character.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, weapon);
    p.stash.cols = 12;
    p.stash.rows = 10;
    p.runs = 3;
    p.extractions = 2;
    p.deaths = 1;
    // The pair holds numbers. For the fighter career the text below carries 0 and 1 as the names
    // Whirlwind and Charge.
    p.skills = SkillPair{0, 1};
    return p;
}

// Compared byte for byte, so the two-space indent, the order of the members, the one-line empty
// lists and the decimal in 12.0 are part of the format. The raw string begins and ends right at
// the braces, so there is no newline at either end.
constexpr std::string_view kSampleText = R"({
  "version": 1,
  "career": "EN_ROLE_CAREER_FIGHTER",
  "gold": 120,
  "character": {
    "cols": 10,
    "rows": 5,
    "bag": [
      {
        "item": {
          "uid": 2,
          "item": {
            "item_id": 100069,
            "rarity": "EN_ITEM_RARITY_NORMAL",
            "affixes": []
          },
          "count": 35
        },
        "x": 0,
        "y": 0
      }
    ],
    "worn": {
      "EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON": {
        "uid": 1,
        "item": {
          "item_id": 181015000,
          "rarity": "EN_ITEM_RARITY_EPIC",
          "affixes": [
            {
              "attribute": "defend_max_health_base",
              "kind": "EN_BATTLE_AFFIX_TYPE_BASIC",
              "value": 12.0,
              "source": "Fixed"
            },
            {
              "attribute": "speed_move_speed_base",
              "kind": "EN_BATTLE_AFFIX_TYPE_MINOR",
              "value": 0.05,
              "source": {
                "Pool": 3
              }
            }
          ]
        },
        "count": 1
      }
    }
  },
  "stash": {
    "cols": 12,
    "rows": 10,
    "bag": [],
    "worn": {}
  },
  "runs": 3,
  "extractions": 2,
  "deaths": 1,
  "skills": [
    "Whirlwind",
    "Charge"
  ],
  "map": null,
  "level": 1,
  "exp": 0
})";

// Leaves out career, skills, map, level and exp. The stash is a sequence whose places stand for
// cols, rows, bag and worn.
constexpr std::string_view kRequiredOnly = R"({"version": 1, "gold": 0,
  "character": {"cols": 10, "rows": 5, "bag": [], "worn": {}},
  "stash": [12, 10, [], {}], "runs": 0, "extractions": 0, "deaths": 0})";

TEST(ProfileFormat, WritesTheFileLayoutAndReadsItBack) {
    const Profile p = sample_profile();
    // Both directions use the same fixed text. A round trip alone would still pass if the writer
    // and the reader shared a mistake, such as a misspelt key.
    EXPECT_EQ(profile_to_json(p), kSampleText);
    auto back = profile_from_json(parse(kSampleText));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, p);
}

TEST(ProfileFormat, AbsentOptionalKeysTakeDefaultsAndAreWrittenBack) {
    auto p = profile_from_json(parse(kRequiredOnly));
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_FALSE(p->career);
    EXPECT_FALSE(p->skills);
    EXPECT_FALSE(p->map);
    EXPECT_EQ(p->level, 1u);
    EXPECT_EQ(p->exp, 0u);
    EXPECT_EQ(p->stash.cols, 12);  // the sequence form reads like the object
    const std::string text = profile_to_json(*p);
    // None of the first five keys was in the input, so finding them here shows that defaults are
    // written out rather than skipped.
    for (const char* member : {R"("career": null)", R"("skills": null)", R"("map": null)",
                               R"("level": 1)", R"("exp": 0)", R"("bag": [])", R"("worn": {})"}) {
        EXPECT_NE(text.find(member), std::string::npos) << member;
    }
    // A given value is not a default: level 0 stays 0; null reads as absent.
    Document doc = parse(kRequiredOnly);
    doc["level"] = 0;
    doc["career"] = nullptr;
    // A key the reader doesn't know is no error, but it isn't carried along either: the next write
    // drops it.
    doc["future_member"] = Document::array({1, 2});
    auto q = profile_from_json(doc);
    ASSERT_TRUE(q) << q.error().message;
    EXPECT_EQ(q->level, 0u);
    EXPECT_FALSE(q->career);
    EXPECT_EQ(profile_to_json(*q).find("future_member"), std::string::npos);
}

TEST(ProfileFormat, KeysMatchWholeAndExactly) {
    // The result is the key's place in the written order, counted from 0: version is 0, career 1,
    // gold 2, and so on to exp at 11.
    EXPECT_EQ(profile_match_field("version"), 0u);
    EXPECT_EQ(profile_match_field("map"), 9u);
    EXPECT_EQ(profile_match_field("exp"), 11u);
    for (const char* other : {"maps", "Map", "ex", "exp ", ""}) {
        // No match gives the field count, one past the last place, so a caller has to test for it
        // before using the result as an index. A prefix, a longer key, another case or a trailing
        // space is no match.
        EXPECT_EQ(profile_match_field(other), kProfileFieldCount) << other;
    }
}

// Each case replaces one member of the required-only profile.
TEST(ProfileFormat, FirstErrorEndsTheRead) {
    struct Case {
        const char* member;
        const char* value;
        const char* message;
    };
    // A number of the wrong kind is an invalid type, while an integer outside the range is an
    // invalid value. So 1.0 is refused for a u32 although it is whole, and 4294967296, one past
    // the largest u32, gets the other message. Names of careers and slots are matched with their
    // case, and a slot key must be a name: the text 13 is refused.
    const Case cases[] = {
        {"gold", R"("120")", "invalid type: string \"120\", expected u64"},
        {"runs", "1.0", "invalid type: floating point `1.0`, expected u32"},
        {"deaths", "-1", "invalid value: integer `-1`, expected u32"},
        {"deaths", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        {"career", R"("EN_ROLE_CAREER_fighter")",
         "unknown EnRoleCareerType `EN_ROLE_CAREER_fighter`"},
        {"career", "true",
         "invalid type: boolean `true`, expected a EnRoleCareerType name or number"},
        {"skills", R"(["Rend"])", "invalid length 1, expected an array of length 2"},
        {"map", "7", "invalid type: integer `7`, expected a string"},
        {"character", "null", "invalid type: null, expected struct Inventory"},
        {"character", "[10, 5, []]", "invalid length 3, expected struct Inventory with 4 elements"},
        {"character", "[10, 5, [], {}, 1]", "invalid length 5, expected fewer elements in array"},
        {"character", R"({"cols": 10, "rows": 5, "worn": {}})", "missing field `bag`"},
        // Keys are read in byte order: "bag" comes before "cols".
        {"character", R"({"cols": 256, "rows": 5, "bag": null, "worn": {}})",
         "invalid type: null, expected a sequence"},
        {"character", R"({"cols": 256, "rows": 5, "bag": [], "worn": {}})",
         "invalid value: integer `256`, expected u8"},
        {"character", R"({"cols": 1, "rows": 5, "bag": [], "worn": []})",
         "invalid type: sequence, expected a map"},
        {"character",
         R"({"cols": 1, "rows": 5, "bag": [], "worn": {"en_item_wearing_part_type_helmet": {}}})",
         "unknown EnItemWearingPart `en_item_wearing_part_type_helmet`"},
        {"character", R"({"cols": 1, "rows": 5, "bag": [], "worn": {"13": {}}})",
         "unknown EnItemWearingPart `13`"},
    };
    for (const Case& c : cases) {
        // Parsed anew for each case, so that a bad member from one case can't be the first error
        // of the next.
        Document doc = parse(kRequiredOnly);
        doc[c.member] = parse(c.value);
        auto p = profile_from_json(doc);
        ASSERT_FALSE(p) << c.member << " = " << c.value;
        EXPECT_EQ(p.error().message, c.message) << c.member << " = " << c.value;
    }
    // Two required members are gone, and the message names gold because it is looked for before
    // stash. Changing the order of the checks would change which error a user sees.
    Document no_stash = parse(kRequiredOnly);
    no_stash.erase("stash");
    no_stash.erase("gold");
    EXPECT_EQ(profile_from_json(no_stash).error().message, "missing field `gold`");
}

TEST(ProfileFormat, ItemRecordErrors) {
    struct Case {
        const char* json;
        const char* message;
    };
    // The inner sequence is item id, rarity and affixes. Several numbers sit just past their
    // type's limit: 65536 for a u16 count and 2147483648 for an i32 id. A rarity may be a name or
    // a number, so one that is too large has a message of its own instead of the usual range
    // error.
    const Case instances[] = {
        {R"({"uid": 1.0, "item": [1, 0, []], "count": 1})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"uid": 1, "item": [1, 0, []], "count": -1})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"uid": 1, "item": [1, 0, []], "count": 65536})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"uid": 1, "item": [2147483648, 0, []], "count": 1})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"uid": 1, "item": [1, null, []], "count": 1})",
         "invalid type: null, expected a EnItemRarity name or number"},
        {R"({"uid": 1, "item": [1, 4294967296, []], "count": 1})",
         "number too large to fit in target type"},
        {R"({"uid": 1, "item": [1, 0], "count": 1})",
         "invalid length 2, expected struct Item with 3 elements"},
        {R"({"uid": 1, "item": {"item_id": 1, "rarity": 0}, "count": 1})",
         "missing field `affixes`"},
        {R"([1, [1, 0, null], 1])", "invalid type: null, expected a sequence"},
        {R"("item")", "invalid type: string \"item\", expected struct ItemInstance"},
    };
    for (const Case& c : instances) {
        // The item is read as part of the instance, and its errors come through with their text
        // unchanged.
        auto r = item_instance_read(parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message, c.message) << c.json;
    }
    // A source without a value is a plain string, and one with a value is an object with a single
    // key. So Pool as a bare string lacks its number, Fixed in an object accepts null but not 0,
    // and an object with two keys is refused whatever they hold.
    const Case affixes[] = {
        {R"(["a", 1, 2.5, "Pool"])", "invalid type: unit variant, expected newtype variant"},
        {R"(["a", 1, 2.5, {"Pool": 1, "Fixed": null}])",
         "invalid value: map, expected map with a single key"},
        {R"(["a", 1, 2.5, {"Fixed": 0}])", "invalid type: integer `0`, expected unit"},
        {R"(["a", 1, 2.5, "Rolled"])",
         "unknown variant `Rolled`, expected one of `Fixed`, `Pool`, `MinorFallback`"},
        {R"(["a", 1, 2.5, 3])", "invalid type: integer `3`, expected string or map"},
        {R"(["a", 1, "2.5", "Fixed"])", "invalid type: string \"2.5\", expected f64"},
        {R"([1, 1, 2.5, "Fixed"])", "invalid type: integer `1`, expected a string"},
        {R"(["a", "MAJOR", 2.5, "Fixed"])", "unknown EnBattleAffixType `MAJOR`"},
        {R"({"attribute": "a", "kind": 1, "value": 2.5})", "missing field `source`"},
    };
    for (const Case& c : affixes) {
        // Accepts the sequence form as well as the object, as the cases above use both.
        auto r = affix_read_map(parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message, c.message) << c.json;
    }
}

TEST(ProfileFormat, ValueFormsReadAndWriteBack) {
    // A rarity by number is written back by name; a number without a name
    // stays that number; an integer value becomes a double; {"Fixed": null}
    // is written back as the string.
    auto a = item_read(parse(
        R"({"item_id": -7, "rarity": 5, "affixes": [["k", 77, 3, {"Fixed": null}],
            {"source": "MinorFallback", "value": -0.5, "kind": 0, "attribute": "q\"\\\n"}]})"));
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->rarity, EnItemRarity::EN_ITEM_RARITY_EPIC);
    // The number has no name, yet it isn't refused or replaced. Code that uses a kind therefore
    // can't count on it being a named one.
    EXPECT_EQ(a->affixes[0].kind.number(), 77);
    EXPECT_FALSE(a->affixes[0].kind.is_named());
    EXPECT_EQ(a->affixes[0].source, AffixSource::fixed());
    EXPECT_EQ(a->affixes[1].attribute, "q\"\\\n");
    // Writes the item by itself, with no profile around it, so a mismatch below points at the item
    // code.
    whorl::json::Writer w;
    profile_write_item(w, *a);
    const std::string text = w.text();
    EXPECT_NE(text.find(R"("rarity": "EN_ITEM_RARITY_EPIC")"), std::string::npos);
    EXPECT_NE(text.find(R"("kind": 77)"), std::string::npos);
    EXPECT_NE(text.find(R"("value": 3.0)"), std::string::npos);
    EXPECT_NE(text.find(R"("source": "Fixed")"), std::string::npos);
    // The three special characters have to leave as escapes. In a raw string this is the literal
    // text of the file, not the characters themselves.
    EXPECT_NE(text.find(R"("attribute": "q\"\\\n")"), std::string::npos);
    // The first text had mixed forms, the second has the writer's own. Both must give equal items,
    // or a load followed by a save would change them.
    auto again = item_read(parse(text));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *a);

    Profile p = sample_profile();
    // The same three characters in a member of the profile itself, which must be escaped like a
    // text inside an item.
    p.map = "crypt \"B\"\\\n";
    auto back = profile_from_json(parse(profile_to_json(p)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->map, p.map);
}

TEST(ProfileFormat, WornSlotsComeBackInSlotOrder) {
    // The input lists ring, helmet and weapon, the reverse of the order expected in the output.
    // The helmet's count of 0 is there to show that the reader keeps it and doesn't raise it to 1.
    auto inv = inventory_read(parse(R"({"cols": 1, "rows": 1, "bag": [], "worn": {
        "EN_ITEM_WEARING_PART_TYPE_RIGHTRING": [3, [1, 0, []], 1],
        "EN_ITEM_WEARING_PART_TYPE_HELMET": [4, [2, 0, []], 0],
        "EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON": [5, [3, 0, []], 1]}})"));
    ASSERT_TRUE(inv) << inv.error().message;
    whorl::json::Writer w;
    profile_write_inventory(w, *inv);
    const std::string& text = w.text();
    // Compares the places of the names in the written text. Each name is cut short, but none of
    // them occurs inside another.
    const auto weapon = text.find("PAIR1RIGHTWEAPON"), helmet = text.find("HELMET"),
               ring = text.find("RIGHTRING");
    EXPECT_LT(weapon, helmet);
    EXPECT_LT(helmet, ring);
    EXPECT_NE(text.find(R"("count": 0)"), std::string::npos);
}

TEST(ProfileFormat, BagListsFailWholeAndAreNotCapped) {
    // Builds one bag entry in the object form, with its item as a sequence of uid, item and count.
    auto entry = [](int y) {
        return Document::object(
            {{"item", Document::array({1, Document::array({1, 0, Document::array()}), 1})},
             {"x", 0},
             {"y", y}});
    };
    Document bag = Document::array({entry(0), entry(1), entry(2)});
    // Two good entries come before the broken one. The read must still fail, as a shorter list
    // would lose items without a word.
    bag[2].erase("y");
    EXPECT_EQ(profile_read_bag_entries(bag).error().message, "missing field `y`");

    Document many = Document::array();
    // The remainder keeps y between 0 and 199, within a byte, while the list itself grows long.
    for (int i = 0; i < 100000; ++i) many.push_back(entry(i % 200));
    auto all = profile_read_bag_entries(many);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 100000u);
    // The last i is 99999, so its y is 199. This shows that the end of the list arrived, not just
    // the right number of entries.
    EXPECT_EQ(all->back().y, 99999 % 200);
}

// A save must always read back: values the reader would refuse are written
// in a form it accepts.
TEST(ProfileFormat, WhatIsWrittenAlwaysReadsBack) {
    Profile p = sample_profile();
    // The sample wears one weapon, so the first worn entry is the one with two affixes. The
    // reference stays good after the next emplace, because the weapon's entry is still there.
    auto& affixes = p.character.worn.begin()->second.item.affixes;
    // JSON has no way to write NaN or an infinity. NaN comes back as 0 and minus infinity as the
    // lowest finite double, so the second value keeps its sign and its extreme size.
    affixes[0].value = std::numeric_limits<double>::quiet_NaN();
    affixes[1].value = -std::numeric_limits<double>::infinity();
    // Slot 999 has no name, and the reader takes nothing but names as slot keys. The entry is
    // therefore left out of the file, and one worn item comes back.
    p.character.worn.emplace(EnItemWearingPart::from_number(999), ItemInstance{});
    // One unknown skill costs the whole pair: skill 0 is a good one, but the profile comes back
    // with no skills.
    p.skills = SkillPair{0, 200};  // no such skill
    auto back = profile_from_json(parse(profile_to_json(p)));
    ASSERT_TRUE(back) << back.error().message;
    const auto& read = back->character.worn.begin()->second.item.affixes;
    EXPECT_EQ(read[0].value, 0.0);
    EXPECT_EQ(read[1].value, std::numeric_limits<double>::lowest());
    EXPECT_EQ(back->character.worn.size(), 1u);
    EXPECT_FALSE(back->skills);
}

}  // namespace
}  // namespace gs_sim
