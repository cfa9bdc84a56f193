/*
 * Checks the lookups that find a document, property, component or ability name in exported asset
 * JSON. A ScratchRoot holds small files in the folder layout the readers expect, and a path
 * beginning with /Game/ leads to a .json file below the Content folder. The inheritance tests
 * follow the parent link from one class file to the next, with nearer files winning. The last
 * tests need no files: they run the helpers that pick values out of a single JSON entry on literal
 * text.
 */
#include "gs_sim/readers/monster_json.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;
using testing::ScratchRoot;

Json J(std::string_view text) { return Json::parse(text); }

TEST(MonsterAssetFiles, MonsterAndGameRules) {
    ScratchRoot s("monster_json_files");
    s.write("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/Goblin/GA_Goblin_Attack.json",
            R"([{"Name": "goblin"}])");
    s.write("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/v1.2/GA_X.json",
            R"([{"Name": "dotted"}])");
    s.write("json/assets/Gloomspindle/Content/ZHQ/Character/Hero/GA_H.json",
            R"([{"Name": "hero"}])");
    s.write("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/Goblin/Broken.json", "[1,");
    struct Case {
        std::string_view path;
        std::optional<std::string_view> monster, game;  // the "Name" read, or none
    };
    // The monster reader takes paths below the Monster folder, while the game reader also takes
    // the Hero one. Both refuse a path holding "..", although this one would lead to a Hero file
    // that exists, and both need the leading slash. Broken.json exists but is cut short, which
    // gives no document, with no error for the caller to handle.
    const Case cases[] = {
        {"/Game/ZHQ/Character/Monster/Goblin/GA_Goblin_Attack.GA_Goblin_Attack_C", "goblin",
         "goblin"},
        {"/Game/ZHQ/Character/Monster/Goblin/GA_Goblin_Attack", "goblin", "goblin"},
        // Only the last "." is cut, so a dotted folder name stays whole.
        {"/Game/ZHQ/Character/Monster/v1.2/GA_X.GA_X_C", "dotted", "dotted"},
        {"/Game/ZHQ/Character/Hero/GA_H.GA_H_C", std::nullopt, "hero"},
        {"/Script/ZHQ/Character/Monster/Goblin/GA_Goblin_Attack", std::nullopt, std::nullopt},
        {"Game/ZHQ/Character/Monster/Goblin/GA_Goblin_Attack", std::nullopt, std::nullopt},
        {"/Game/", std::nullopt, std::nullopt},
        {"/Game/ZHQ/Character/Monster/../Hero/GA_H", std::nullopt, std::nullopt},
        {"/Game/ZHQ/Character/Monster/Goblin/Broken", std::nullopt, std::nullopt},
    };
    // Turns a missing document into a missing name, so both outcomes go through the same
    // comparison.
    auto name_of = [](const std::optional<Json>& doc) -> std::optional<std::string> {
        if (!doc) return std::nullopt;
        return (*doc)[0]["Name"].get<std::string>();
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name_of(monster_json_read_monster_asset(s.root(), c.path)), c.monster) << c.path;
        EXPECT_EQ(name_of(monster_json_read_game_asset(s.root(), c.path)), c.game) << c.path;
    }
    EXPECT_TRUE(monster_anim_json_read(s.root(), "Goblin", "../Goblin/GA_Goblin_Attack") ==
                std::nullopt);
}

TEST(MonsterInheritedProps, NearestDefinitionWins) {
    ScratchRoot s("monster_json_inherited");
    const std::string base = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M/";
    // Builds a class file of two exports: the class with its parent link under Super, and the
    // default object that holds the property values. The first leads the search on to the parent,
    // the second is where the key is looked for.
    auto cls = [](std::string_view parent, std::string_view props) {
        std::string super =
            parent.empty() ? "" : R"(, "Super": {"ObjectPath": ")" + std::string(parent) + "\"}";
        return R"([{"Type": "BlueprintGeneratedClass", "Name": "C")" + super +
               R"(}, {"Name": "Default__C", "Properties": )" + std::string(props) + "}]";
    };
    s.write(base + "Leaf.json", cls("/Game/ZHQ/Character/Monster/M/Mid.Mid_C", R"({"A": null})"));
    s.write(base + "Mid.json", cls("/Game/ZHQ/Character/Monster/M/Root.Root_C", R"({"B": 2})"));
    // Root's parent is a /Script/ class and not a /Game/ path, so the search stops here. Self.json
    // below names itself as parent, so following links until there are none left would not be
    // enough to end the walk.
    s.write(base + "Root.json", cls("/Script/Engine.Actor", R"({"A": 1, "C": 3})"));
    s.write(base + "Alone.json", R"([{"Name": "Default__Alone", "Properties": {}}])");
    s.write(base + "Self.json", cls("/Game/ZHQ/Character/Monster/M/Self.Self_C", "{}"));
    const std::string leaf = "/Game/ZHQ/Character/Monster/M/Leaf.Leaf_C";
    struct Case {
        std::string path;
        std::string_view key;
        // No value and a stored null are different results: std::nullopt means the key was not
        // found along the chain, Json(nullptr) that the nearest file with the key holds null.
        std::optional<Json> want;
    };
    const Case cases[] = {
        {leaf, "A", Json(nullptr)},  // a stored null hides the root's 1
        {leaf, "B", Json(2)},
        {leaf, "C", Json(3)},  // two files up
        {leaf, "D", std::nullopt},
        {"/Game/ZHQ/Character/Monster/M/Alone", "A", std::nullopt},  // no class export
        {"/Game/ZHQ/Character/Monster/M/Self", "A", std::nullopt},   // ends on a loop
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monster_json_inherited_prop(s.root(), c.path, c.key), c.want) << c.key;
    }
}

TEST(MonsterInheritedProps, ComponentsMergeMemberByMemberAndNumbersFallBack) {
    ScratchRoot s("monster_json_components");
    const std::string base = "json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M/";
    // An empty box text leaves the BoxComponent export out altogether, which is not the same as a
    // box without properties.
    auto cls = [](std::string_view parent, std::string_view box, std::string_view defaults) {
        std::string out =
            R"([{"Type": "BlueprintGeneratedClass", "Name": "C", "Super": {"ObjectPath": ")" +
            std::string(parent) + R"("}}, {"Name": "Default__C", "Properties": )" +
            std::string(defaults) + "}";
        if (!box.empty())
            out += R"(, {"Type": "BoxComponent", "Properties": )" + std::string(box) + "}";
        return out + "]";
    };
    s.write(base + "Leaf.json",
            cls("/Game/ZHQ/Character/Monster/M/Mid.Mid_C", "", R"({"Speed": 5})"));
    s.write(base + "Mid.json", cls("/Game/ZHQ/Character/Monster/M/Root.Root_C",
                                   R"({"X": 1, "Y": 2})", R"({"Range": "far"})"));
    s.write(base + "Root.json",
            cls("/Script/Engine.Actor", R"({"X": 0, "Z": 3})", R"({"Range": 300})"));
    s.write(base + "Loop.json",
            cls("/Game/ZHQ/Character/Monster/M/Loop.Loop_C", R"({"X": 9})", "{}"));
    const std::string leaf = "/Game/ZHQ/Character/Monster/M/Leaf.Leaf_C";

    // The leaf has no box of its own: its parents' members, the nearer winning.
    const Json::object_t want{{"X", Json(1)}, {"Y", Json(2)}, {"Z", Json(3)}};
    // X is in both parents and takes Mid's 1 over Root's 0; Y comes from Mid alone and Z from Root
    // alone. The nearest box therefore does not replace the farther one as a whole.
    EXPECT_EQ(monster_json_component_props(s.root(), leaf, "BoxComponent"), want);
    EXPECT_TRUE(monster_json_component_props(s.root(), leaf, "SphereComponent").empty());
    EXPECT_TRUE(monster_json_component_props(s.root(), "/Game/Missing", "BoxComponent").empty());
    EXPECT_EQ(monster_json_component_props(s.root(), "/Game/ZHQ/Character/Monster/M/Loop",
                                           "BoxComponent"),
              (Json::object_t{{"X", Json(9)}}));  // a class naming itself ends

    // A local number wins; a local text falls back to the inherited value,
    // which must be a number itself (Mid's text "far" hides nothing: the
    // nearest definition counts).
    EXPECT_EQ(monster_json_number(s.root(), J(R"({"Speed": 7})"), leaf, "Speed"), 7.0);
    EXPECT_EQ(monster_json_number(s.root(), J(R"({"Speed": "fast"})"), leaf, "Speed"), 5.0);
    EXPECT_FALSE(monster_json_number(s.root(), J("{}"), leaf, "Range"));
    // Each half is resolved on its own: Speed is inherited as 5 and Range is the local 2.5.
    // Without the local Range there is no number for it, and one missing half is enough to lose
    // the pair.
    EXPECT_EQ(monster_json_number_pair(s.root(), J(R"({"Range": 2.5})"), leaf, "Speed", "Range"),
              (std::pair{5.0f, 2.5f}));
    EXPECT_FALSE(monster_json_number_pair(s.root(), J("{}"), leaf, "Speed", "Range"));
}

TEST(MonsterValueShapes, StemsQuotedNamesAndActivations) {
    // A key's stem is the part before its first underscore, so AbilityToActivate_3_0AF1 has the
    // stem AbilityToActivate, and a key without an underscore is its own stem. AbilityToActivateX
    // is therefore a different stem, and asking for Ability_To finds nothing even though a key is
    // spelled exactly so.
    const Json v = J(R"({"Other": 1, "AbilityToActivateX": 2, "Ability_To": 3,
                         "AbilityToActivate_3_0AF1": {"ObjectName": "BlueprintGeneratedClass'GA_A_C'"},
                         "ActivatePercent_1_22": 0.25})");
    ASSERT_NE(json_member_by_stem(v, "AbilityToActivate"), nullptr);
    EXPECT_EQ(json_member_by_stem(v, "Ability_To"), nullptr);  // a wanted "_" never matches
    EXPECT_EQ(json_member_by_stem(J("[1]"), "Other"), nullptr);
    EXPECT_EQ(*json_member_by_stem(v, "Other"), Json(1));

    // The name runs from the first quote to the second, or to the end of the text when there is no
    // second. So A'B'C'D gives B and A'Rest gives Rest.
    const std::pair<std::string_view, std::optional<std::string>> names[] = {
        {R"({"ObjectName": "A'B'C'D"})", "B"},
        {R"({"ObjectName": "A'Rest"})", "Rest"},
        {R"({"ObjectName": "NoQuote"})", std::nullopt},
        {R"({"ObjectName": 3})", std::nullopt},
    };
    for (const auto& [text, want] : names) EXPECT_EQ(json_quoted_object_name(J(text)), want);

    EXPECT_EQ(monster_json_ability_to_activate(v), "GA_A_C");
    // The suffixes _3_0AF1 and _1_22 differ, so the two members are brought together by their
    // stems alone. The percentage is kept as stored, without scaling.
    EXPECT_EQ(monster_json_read_activate_entry(v), (ActivateEntry{"GA_A_C", 0.25}));
    // An entry needs both a quoted name and a numeric percentage; the text "50" is not converted.
    const std::string_view refused[] = {
        R"({"AbilityToActivate_1": {"ObjectName": "C'GA_A_C'"}, "ActivatePercent_1": "50"})",
        R"({"AbilityToActivate_1": {"ObjectName": "NoQuote"}, "ActivatePercent_1": 50})",
        // The first stem match decides; a later good one is not tried.
        R"({"AbilityToActivate_1": {"ObjectName": "x"}, "AbilityToActivate_2": {"ObjectName": "C'B'"},
            "ActivatePercent_1": 1})",
        "[]",
    };
    for (auto text : refused) EXPECT_FALSE(monster_json_read_activate_entry(J(text))) << text;

    const Json lists[] = {
        J(R"([{"ObjectPath": "/Game/A.A"}, {"ObjectPath": 1}, {}, {"ObjectPath": "/Game/B"}])")};
    // Entries whose path is absent or no text are passed over, and the others keep their order.
    EXPECT_EQ(json_collect_object_path_texts(lists[0]),
              (std::vector<std::string>{"/Game/A.A", "/Game/B"}));
}

TEST(MonsterValueShapes, GrantedAbilityByInputTag) {
    struct Case {
        std::string_view entry;
        std::optional<std::string> want;
    };
    // Tags have to be equal as a whole: ZHQ.Input.Attack.Heavy lies below the wanted tag and does
    // not match, while the wanted tag may come second in the list. A lone text in place of the
    // list is refused even when it is the right tag. The path returned has its class suffix cut
    // off, so GA_Hit.GA_Hit_C becomes GA_Hit.
    const Case cases[] = {
        {R"({"InputTagContainer": ["ZHQ.Input.Other", "ZHQ.Input.Attack"],
             "Ability": {"ObjectPath": "/Game/A/GA_Hit.GA_Hit_C"}})",
         "/Game/A/GA_Hit"},
        {R"({"InputTagContainer": ["ZHQ.Input.Attack.Heavy"], "Ability": {"ObjectPath": "/Game/A/GA_X.0"}})",
         std::nullopt},
        {R"({"InputTagContainer": "ZHQ.Input.Attack", "Ability": {"ObjectPath": "/Game/A/GA_X.0"}})",
         std::nullopt},
        {R"({"InputTagContainer": ["ZHQ.Input.Attack"], "Ability": {"ObjectPath": 5}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ability_set_find_by_input_tag("ZHQ.Input.Attack", J(c.entry)), c.want) << c.entry;
    }
}

}  // namespace
}  // namespace gs_sim
