/*
 * Checks the readers that turn exported game assets into monster data, and the small tables and
 * lookups built from them. The first tests read a fixture tree of files through its root, while
 * the later ones work on values written in the test. A reader that finds nothing returns an empty
 * result, which is how callers tell it from real data. Abilities are mostly passed on as indexes
 * into the monster's kit, so the order of the kit matters.
 */
#include "gs_sim/monster_readers.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

using testing::FixtureRoot;

TEST(GameplayAuras, ReadsAlongTheChain) {
    FixtureRoot f;
    // The class path is given here with its object suffix and below without one.
    auto aura = monsters_read_gameplay_auras(
        f.root, "/Game/ZHQ/Character/Monster/M_Totem/BP_Totem.BP_Totem_C");
    ASSERT_TRUE(aura);
    EXPECT_EQ(aura->radius_keys, (std::vector<CurveKey>{{0, 100}, {2, 300}}));
    EXPECT_NEAR(aura->slow_factor, 0.6, 1e-9);
    EXPECT_EQ(aura->slow_secs, 1.5f);
    EXPECT_EQ(aura->half_height, 80.0f);
    EXPECT_EQ(aura->max_exist, 12.0f);
    EXPECT_FALSE(aura->hostile_only);  // absent: false
    // These classes yield no aura at all instead of one filled with defaults, so a caller can test
    // the result alone.
    EXPECT_FALSE(monsters_read_gameplay_auras(
        f.root, "/Game/ZHQ/Character/Monster/M_Totem/BP_TotemNoExist"));
    EXPECT_FALSE(monsters_read_gameplay_auras(f.root, "/Game/Chain/BP_Root"));
}

TEST(GameplayAuras, RadiusCurve) {
    // Between two keys the value runs in a straight line: at 1, halfway from 0 to 2, it is 100 +
    // 200 / 2 = 200. Outside the keys the nearest one holds, and a curve without keys gives 0.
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
    // A class without such events gives no value, not a value with empty lists.
    EXPECT_FALSE(
        monsters_read_npc_behaviors(f.root, "/Game/ZHQ/Character/Monster/M_Wendigo/BP_Quiet"));
}

TEST(KitScans, FileNameRules) {
    FixtureRoot f;
    const auto folder =
        *f.root.find("json/assets/Gloomspindle/Content/ZHQ/Character/Monster/M_Wolf/Ability");
    // One folder is listed with three different name tests, and each picks only its own files. The
    // results are compared as ordered lists, so the order is part of the check.
    EXPECT_EQ(monster_folder_files(folder, is_ability_set_file),
              (std::vector<std::string>{"AbilitySet_M_.json", "AbilitySet_M_Wolf.json"}));
    EXPECT_EQ(monster_folder_files(folder, monster_is_attack_file),
              (std::vector<std::string>{"M_Wolf_Attack1.json"}));
    EXPECT_EQ(monster_folder_files(folder, is_attack_montage_file),
              (std::vector<std::string>{"AM_Wolf_Attack1_Move.json"}));
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(monster_folder_files(folder / "none", is_attack_montage_file).empty());
}

TEST(KitTables, RuleMarksAndRows) {
    // Bite stands here twice. The first entry counts, so it means GA_Bite, which is at index 1 of
    // the kit, while Claw leads to index 0.
    const AliasTable aliases{
        {"Bite", "GA_Bite"}, {"Claw", "GA_Claw"}, {"Bite", "GA_Other"}, {"Roar", "GA_Roar"}};
    const std::vector<std::string> kit{"GA_Claw", "GA_Bite"};
    const std::optional<std::string> entries[] = {"Bite", std::nullopt, "Tail", "Roar", "Claw"};
    // Each pair is a mark and a kit index. An empty entry, a name without an alias (Tail) and an
    // ability outside the kit (Roar) all give false and 0, so index 0 means Claw only when the
    // mark is true.
    EXPECT_EQ(monsters_mark_listed_entries(entries, aliases, kit),
              (std::vector<std::pair<bool, std::uint8_t>>{
                  {true, 1}, {false, 0}, {false, 0}, {false, 0}, {true, 0}}));

    const AttributeRule rules[] = {
        {{"ZHQ.Rage", ""}, {{"Bite", 2.0}, {"Bite", std::nullopt}, {"Claw", 0.5}, {"Tail", 9}}}};
    const auto rows = monsters_build_attribute_rows(rules, aliases, kit);
    ASSERT_EQ(rows.size(), 1u);
    // The weights stand in the order of the kit, not of the rule: 0.5 for Claw and then 2.0 for
    // Bite. The second Bite has no weight and changes nothing, and Tail is left out.
    EXPECT_EQ(rows[0].weights, (std::vector<double>{0.5, 2.0}));
    EXPECT_EQ(rows[0].tag_hashes[1], 0x811C9DC5u);
    EXPECT_EQ(fnv1a32("a"), 0xE40C292Cu);
}

TEST(KitLookups, GrantedAbilitiesCostsAndNames) {
    const Json exports = Json::parse(R"([
        {"Type": "LyraAbilitySet", "Properties": {"GrantedGameplayAbilities": [
            {"Ability": {"ObjectPath": "/Game/A/GA_One.GA_One_C"}}, {"Level": 1}]}},
        {"Type": "ZhqAbilityCost_Mana", "Properties": {}},
        {"Type": "Other", "Properties": {"GrantedGameplayAbilities": [{"Ability": {"ObjectPath": "/Game/B/GA_Two.0"}}]}}])");
    // The entry without an ability is skipped, and the path is cut at its dot whatever follows.
    // The type of the export does not matter, so the one called Other counts as well.
    EXPECT_EQ(ability_set_next_granted_ability(exports),
              (std::vector<std::string>{"/Game/A/GA_One", "/Game/B/GA_Two"}));
    const auto costs = ability_cost_exports(exports);
    // Only the export whose type is an ability cost is kept, paired with its properties, which may
    // be empty.
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_EQ(costs[0].second, Json::object());

    const std::vector<std::string> abilities{"Bite", "bite", "Bite"};
    // Upper and lower case differ in this search, so it passes over index 0 and finds index 1.
    EXPECT_EQ(ai_find_ability_by_name(abilities, "bite"), 1u);
    EXPECT_FALSE(ai_find_ability_by_name(abilities, "Claw"));

    whorl::World world;
    const whorl::Entity a = world.spawn();
    const whorl::Entity b = world.spawn(MonsterKit{});
    const whorl::Entity c = world.spawn(MonsterKit{});
    // The first entity has no kit and is passed over. Both others have one, and the earlier in the
    // list is returned. A list with only the first gives nothing.
    const whorl::Entity hits[] = {a, b, c};
    EXPECT_EQ(thief_query_monsters(world, hits), b);
    EXPECT_FALSE(thief_query_monsters(world, std::span<const whorl::Entity>(hits, 1)));
}

}  // namespace
}  // namespace gs_sim
