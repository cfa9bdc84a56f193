/*
 * Checks the readers that collect a monster's auras, events, abilities and animation timings from
 * its asset files. Tests on FixtureRoot start from a blueprint path or a monster folder and read
 * the files behind it, while others hand JSON literals or plain lists to the helpers that do the
 * picking. List entries lacking a needed part are left out, and readers of a single result give
 * one that tests as false when there is nothing to read. List sizes are asserted before elements
 * are indexed, so a short list stops its test first.
 */
#include "gs_sim/readers/monster_readers.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;

TEST(GameplayAuras, ReadsAlongTheChain) {
    FixtureRoot f;
    auto aura = monsters_read_gameplay_auras(
        f.root, "/Game/ZHQ/Character/Monster/M_Totem/BP_Totem.BP_Totem_C");
    ASSERT_TRUE(aura);
    EXPECT_EQ(aura->radius_keys, (std::vector<CurveKey>{{0, 100}, {2, 300}}));
    EXPECT_NEAR(aura->slow_factor, 0.6, 1e-9);
    EXPECT_EQ(aura->slow_secs, 1.5f);
    EXPECT_EQ(aura->half_height, 80.0f);
    EXPECT_EQ(aura->max_exist, 12.0f);
    EXPECT_FALSE(aura->hostile_only);  // absent: false
    EXPECT_FALSE(monsters_read_gameplay_auras(
        f.root, "/Game/ZHQ/Character/Monster/M_Totem/BP_TotemNoExist"));
    EXPECT_FALSE(monsters_read_gameplay_auras(f.root, "/Game/Chain/BP_Root"));
    // An empty aura list names no aura: nothing to read, nothing read past it.
    testing::ScratchRoot s("aura_empty");
    s.write("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_X/BP_X.json",
            R"([{"Name": "Default__BP_X_C", "Properties": {"GameplayAuras": []}}])");
    EXPECT_FALSE(monsters_read_gameplay_auras(s.root(), "/Game/ZHQ/Character/Monster/M_X/BP_X.BP_X_C"));
}

TEST(GameplayAuras, RadiusCurve) {
    // Between keys the radius is interpolated linearly: time 1 lies halfway from 0 to 2, so it
    // gives 100 + (300 - 100) / 2 = 200. Times before the first key or past the last take that
    // key's value, and no keys at all give 0.
    const CurveKey keys[] = {{0, 100}, {2, 300}};
    EXPECT_EQ(aura_radius_curve_eval(keys, -1), 100.0f);
    EXPECT_EQ(aura_radius_curve_eval(keys, 1), 200.0f);
    EXPECT_EQ(aura_radius_curve_eval(keys, 5), 300.0f);
    EXPECT_EQ(aura_radius_curve_eval({}, 5), 0.0f);
}

TEST(NpcBehaviours, EventsByTag) {
    FixtureRoot f;
    auto b = monsters_read_npc_behaviors(
        f.root, "/Game/ZHQ/Character/Monster/M_Wendigo/BP_Wendigo.BP_Wendigo_C");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->on_damage.size(), 2u);
    EXPECT_EQ(b->on_damage[0].kind, 0);
    EXPECT_EQ(b->on_damage[1].ability_class, "GA_ZHQ_M_Wendigo_Attack1_C");
    ASSERT_EQ(b->on_repick.size(), 1u);
    // There is no value at all here, not an object with empty lists, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(
        monsters_read_npc_behaviors(f.root, "/Game/ZHQ/Character/Monster/M_Wendigo/BP_Quiet"));
}

TEST(KitScans, FileNameRules) {
    FixtureRoot f;
    const auto folder =
        *f.root.find("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Wolf/Ability");
    // Names come back with their extension and without the folder. AbilitySet_M_.json is listed
    // too, so the part after the prefix may be empty.
    EXPECT_EQ(monsters_next_ability_set_file(folder),
              (std::vector<std::string>{"AbilitySet_M_.json", "AbilitySet_M_Wolf.json"}));
    EXPECT_EQ(monsters_next_attack_spec_file(folder),
              (std::vector<std::string>{"M_Wolf_Attack1.json"}));
    EXPECT_EQ(monsters_next_attack_montage_file(folder),
              (std::vector<std::string>{"AM_Wolf_Attack1_Move.json"}));
    EXPECT_TRUE(monsters_next_attack_montage_file(folder / "none").empty());
}

// The one tag hash of the program: a kit's tags, the rules' tags and the
// owned-tag sets all compare through it.
TEST(KitTags, Fnv1a32) {
    // The hash of empty text is the FNV-1a starting value, as no byte has been mixed in. For "a"
    // the byte is XORed in first, then the product with the prime is cut to 32 bits; swapping
    // those two steps gives a different value.
    EXPECT_EQ(fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
}

const std::string kMonsters = "/Game/ZHQ/Character/Monster/";

// Builds one list entry holding nothing but its Ability link. kMonsters ends in a slash, so path
// starts directly with the monster's folder.
Json ability_ref(std::string_view path) {
    Json entry = Json::object();
    entry["Ability"]["ObjectPath"] = kMonsters + std::string(path);
    return entry;
}

TEST(GoblinThief, ReadsTheControllerWithEscapeTime) {
    FixtureRoot f;
    // AIC_A.json sorts first but lacks "EscapeTime"; AIC_B.json is read.
    auto t = monsters_read_goblin_thief(f.root, "M_Thief", RootMotionTable{});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->escape_time, 20.0f);
    EXPECT_EQ(t->safe_range, 1500.0f);
    EXPECT_EQ(t->run_distance, 800.0f);
    EXPECT_EQ(t->accelerate_health, 0.5f);
    EXPECT_EQ(t->accelerate, (std::pair{0.3f, 5.0f}));
    EXPECT_EQ(t->tired, (std::pair{0.0f, 2.0f}));  // no modifier: magnitude 0
    EXPECT_EQ(t->tired_time, 3.0f);
    EXPECT_EQ(t->drop_item_secs, 0.5f);
    EXPECT_EQ(t->drop_interval, 1.5f);
    EXPECT_EQ(t->drop_chance, 0.25f);

    // The ability without a readable montage and the entry without an ability are left out.
    ASSERT_EQ(t->abilities.size(), 2u);
    const ThiefAbility& steal = t->abilities[0];
    EXPECT_EQ(steal.class_name, "GA_Steal_C");
    EXPECT_EQ(steal.cooldown, 8.0f);
    EXPECT_EQ(steal.montage.name, "AM_Steal");
    EXPECT_EQ(steal.montage.duration, 2.0f);
    EXPECT_EQ(steal.montage.hit_windows,
              (std::vector<std::pair<float, float>>{{0.8f, 0.8f + 0.4f}}));
    // The cue carries a full object path as its name, where the montage tests get a bare event
    // name. Code that compares cue names has to expect both forms.
    EXPECT_EQ(
        steal.montage.audio_cues,
        (std::vector<std::pair<float, std::string>>{{0.1f, "/Game/Audio/Play_Steal.Play_Steal"}}));
    // "Notify" names AN_Grab, at 0.6 s of the cast; "NotifyTouch" names a
    // class the montage lacks and "NotifyEnter" is no text.
    EXPECT_EQ(std::tuple(steal.notify, steal.notify_touch, steal.notify_enter),
              std::tuple(std::optional(0.6f), std::optional<float>(), std::optional<float>()));
    const ThiefAbility& flee = t->abilities[1];
    EXPECT_EQ(flee.class_name, "GA_Flee_C");
    EXPECT_EQ(flee.cooldown, 0.0f);
    EXPECT_FALSE(flee.notify_enter);  // its montage has no notifies

    // No run-away task; controllers without "EscapeTime"; no AI folder; a path out of the tree.
    for (std::string_view folder : {"M_ThiefNoTask", "M_Goblin_Thief", "M_Nowhere", "../M_Thief"})
        EXPECT_FALSE(monsters_read_goblin_thief(f.root, folder, RootMotionTable{})) << folder;
}

TEST(GoblinThief, AbilityByItsClassName) {
    // GA_Portal_C stands at 0 and 2, so a search from the back would give 2 and fail. The result
    // is an index into the list and holds only while the list keeps its order.
    std::vector<ThiefAbility> abilities(3);
    abilities[0].class_name = "GA_Portal_C";
    abilities[1].class_name = "GA_Shield_C";
    abilities[2].class_name = "GA_Portal_C";
    EXPECT_EQ(ai_find_ability_by_name(abilities, "GA_Portal_C"), 0u);  // the first of two
    EXPECT_EQ(ai_find_ability_by_name(abilities, "GA_Shield_C"), 1u);
    EXPECT_FALSE(ai_find_ability_by_name(abilities, "GA_Shield"));  // byte for byte
    EXPECT_FALSE(ai_find_ability_by_name({}, ""));
}

TEST(AbilityLinks, MultiAbilitiesAndActivationEntries) {
    FixtureRoot f;
    Json list = Json::array({ability_ref("M_Multi/Ability/GA_Combo.GA_Combo_C"),
                             ability_ref("M_Multi/Ability/GA_Text.GA_Text_C"), Json::object(),
                             ability_ref("M_Multi/Ability/GA_Single.GA_Single_C"),
                             ability_ref("M_Multi/Ability/GA_Missing.GA_Missing_C")});
    // The class names found are joined into one flat list. The entry without an Ability adds
    // nothing and raises no error, and an argument that is no list gives an empty result.
    EXPECT_EQ(monsters_read_multi_ability(f.root, list),
              (std::vector<std::string>{"GA_Bite_C", "GA_Claw_C", "GA_Tail_C"}));
    EXPECT_TRUE(monsters_read_multi_ability(f.root, Json::object()).empty());

    const Json a = Json::parse(R"([
        {"AbilityToActivate_2_0A": {"ObjectName": "C'GA_Bite_C'"}, "ActivatePercent_5_9F": 0.5},
        {"AbilityToActivate_0_12": {"ObjectName": "C'GA_Claw_C'"}}])");
    const Json b = Json::parse(
        R"([{"AbilityToActivate_1": {"ObjectName": "C'GA_X_C'"}, "ActivatePercent_1": 25}])");
    const Json not_a_list = Json::parse(R"({"AbilityToActivate_1": {"ObjectName": "C'GA_Y_C'"}})");
    // Lists are taken in the order passed, and a null pointer or a value that is no list is passed
    // over. GA_Claw_C has no ActivatePercent and is left out. The percentages 0.5 and 25 come
    // through as stored, so entries from different lists need not share a scale.
    EXPECT_EQ(activation_entries_next({&a, nullptr, &not_a_list, &b}),
              (std::vector<ActivateEntry>{{"GA_Bite_C", 0.5}, {"GA_X_C", 25}}));
    EXPECT_TRUE(activation_entries_next({}).empty());
}

TEST(AbilityLinks, GrantedEntriesByInputTag) {
    const Json exports = Json::parse(R"([
        {"Type": "LyraAbilitySet", "Properties": {"GrantedGameplayAbilities": [
            {"InputTagContainer": ["ZHQ.Input.Attack"], "Ability": {"ObjectPath": "/Game/A/GA_One.GA_One_C"}},
            {"InputTagContainer": ["ZHQ.Input.Block"], "Ability": {"ObjectPath": "/Game/A/GA_Two.GA_Two_C"}},
            {"InputTagContainer": ["ZHQ.Input.Attack"]}]}},
        {"Type": "Other", "Properties": {"GrantedGameplayAbilities": [
            {"InputTagContainer": ["ZHQ.Input.Block", "ZHQ.Input.Attack"], "Ability": {"ObjectPath": "/Game/B/GA_Three.0"}}]}},
        {"Type": "Other", "Properties": {"GrantedGameplayAbilities": {}}}])");
    struct Case {
        std::string_view tag;
        std::vector<std::string> paths;
    };
    // The export's Type does not matter: one typed Other contributes GA_Three. An entry with the
    // right tag but no Ability is left out, and so is an export whose grants are an object in
    // place of a list. ZHQ.Input is the common beginning of both tags and matches neither, because
    // tags are compared whole. Paths lose what follows the dot, be it a class name or 0.
    const Case cases[] = {
        {"ZHQ.Input.Attack", {"/Game/A/GA_One", "/Game/B/GA_Three"}},
        {"ZHQ.Input.Block", {"/Game/A/GA_Two", "/Game/B/GA_Three"}},
        {"ZHQ.Input", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ability_set_next_granted_entry(exports, c.tag), c.paths);
    EXPECT_TRUE(ability_set_next_granted_entry(Json::object(), "ZHQ.Input.Attack").empty());
}

TEST(AnimationEntries, MontageWhenPresentEntryOtherwise) {
    FixtureRoot f;
    // Executioner_Chop.json is present; Executioner_Sweep.json is not.
    const auto abilities = monsters_read_animation_entries(f.root, kExecutionerAnimationEntries,
                                                           "Executioner", RootMotionTable{});
    struct Want {
        std::string name;
        float duration;
        std::pair<float, float> window;
    };
    // Name and duration come from the montage file if there is one and from the animation entry
    // otherwise. The hit window comes from the entry in both cases, and since whole lists are
    // compared below, no montage window may remain beside it.
    const Want want[] = {
        {"AM_Executioner_Chop", 2.0f, {1.4f, 1.7f}},  // the montage's own window is replaced
        {"Executioner_Sweep", 2.5f, {0.9f, 1.3f}},
    };
    ASSERT_EQ(abilities.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(abilities[i].name, want[i].name);
        EXPECT_EQ(abilities[i].duration, want[i].duration);
        EXPECT_EQ(abilities[i].hit_windows, (std::vector{want[i].window}));
    }
    // A folder name with ".." keeps the montages from being read, but both entries still come back
    // with their own names and times. Chop shows the difference: 3.0 is the entry's duration,
    // while the 2.0 above came from the montage file.
    const auto outside = monsters_read_animation_entries(f.root, kExecutionerAnimationEntries,
                                                         "../Executioner", RootMotionTable{});
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(outside[0].name, "Executioner_Chop");
    EXPECT_EQ(outside[0].duration, 3.0f);
}

}  // namespace
}  // namespace gs_sim
