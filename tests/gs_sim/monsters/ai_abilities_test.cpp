/*
 * Checks how a monster chooses an ability, judges its reach and conditions, and asks for it to
 * start. A choice goes onto the blackboard as an index into the kit together with a target, and
 * later tasks read those keys to test the range or send the request. The request is left in the
 * melee state, and the cooldown is kept in a list of ticks beside the kit. The rig holds all of
 * this, so a test changes its fields and then runs a single function or behaviour tree node. Since
 * the choice is random, tests either repeat it or set weights that leave one likely result.
 */
#include "gs_sim/monsters/ai_abilities.hpp"

#include <gtest/gtest.h>

#include "ai_rig.hpp"

namespace gs_sim {
namespace {

using testing::AiRig;
using testing::node;
using R = BtResult;

// Having no projectile is what makes an ability count as melee. The default weight of 0 keeps it
// out of a weighted draw, and the default cooldown makes it ready again at once.
KitAbility melee_ability(std::string name, double weight = 0.0, float cooldown = 0.0f) {
    KitAbility a;
    a.ability = std::move(name);
    a.weight = weight;
    a.cooldown = cooldown;
    return a;
}

// The range is stored with the projectile, not in the ability's own range field, which a melee
// ability may use to replace its normal reach.
KitAbility ranged_ability(std::string name, float range) {
    KitAbility a = melee_ability(std::move(name));
    a.projectile = KitProjectileSpec{};
    a.projectile->range = range;
    return a;
}

TEST(AiAbilities, WeightsSkipCoolingAbilitiesRangeListsDoNot) {
    AiRig r;
    r.aim_at({100, 0, 90});
    r.kit.abilities = {melee_ability("GA_A_C", 1.0, 5.0f), melee_ability("GA_B_C", 1.0)};
    // The list is shorter than the kit. An ability without an entry, here B, counts as ready.
    r.ai.ability_ready_at = {500};  // A cools down until tick 500
    r.ai.task_now = 100;
    // The draw is random, so it is repeated: a single pick of B would not show that A is left out
    // while it cools down.
    for (int i = 0; i < 20; ++i) {
        auto c = r.ctx();
        ASSERT_TRUE(pick_ability(c, r.bb));
        EXPECT_EQ(blackboard_int(r.bb, "Ability"), 1);
        EXPECT_EQ(blackboard_object(r.bb, "AbilityTarget"), SimId{2000});
    }
    // Without weights the range lists pick among both, cooling or not.
    r.kit.abilities = {melee_ability("GA_A_C", 0.0, 5.0f), melee_ability("GA_B_C")};
    bool picked_a = false;
    // One pick of A among these draws is enough. If both were equally likely, missing it 40 times
    // in a row would have a chance of 1 in 2^40.
    for (int i = 0; i < 40; ++i) {
        auto c = r.ctx();
        ASSERT_TRUE(pick_ability(c, r.bb));
        picked_a = picked_a || blackboard_int(r.bb, "Ability") == 0;
    }
    EXPECT_TRUE(picked_a);
    // Nothing usable by weight: both keys go.
    r.kit.abilities = {melee_ability("GA_A_C", 1.0, 5.0f)};
    auto c = r.ctx();
    // The ability has a weight, so the range lists are not used as a way out. The old choice is
    // removed as well, or later tasks would act on a stale index.
    EXPECT_FALSE(pick_ability(c, r.bb));
    EXPECT_FALSE(blackboard_get(r.bb, "Ability"));
    EXPECT_FALSE(blackboard_get(r.bb, "AbilityTarget"));
}

// The first alternative whose tags the monster all carries draws by its own
// row; without such a one the abilities' own weights count.
TEST(AiAbilities, AnAlternativeRowReplacesTheOwnWeightsWhileItsTagsAreCarried) {
    AiRig r;
    r.aim_at({100, 0, 90});
    r.kit.abilities = {melee_ability("GA_A_C", 1.0), melee_ability("GA_B_C"), melee_ability("GA_C_C")};
    // Each row holds one weight per ability, by kit index. The row with both tags stands first,
    // because with tags 7 and 8 the second row would match as well.
    r.kit.alternatives = {AlternativeWeights{{7, 8}, {0.0, 0.0, 2.0}},
                          AlternativeWeights{{7}, {0.0, 5.0, 0.0}}};
    // Collects only successful picks, so a list shorter than ten means that some draws found
    // nothing.
    const auto picks = [&](std::vector<std::uint32_t> tags) {
        r.tags = std::move(tags);
        std::vector<std::int64_t> out;
        for (int i = 0; i < 10; ++i) {
            auto c = r.ctx();
            if (pick_ability(c, r.bb)) out.push_back(blackboard_int(r.bb, "Ability"));
        }
        return out;
    };
    // The order of the carried tags does not matter. Tags 7 and 8 choose the first row and so
    // index 2, tag 7 alone the second row and index 1, and tag 8 alone matches no row, which
    // leaves the own weights and index 0.
    EXPECT_EQ(picks({8, 7}), std::vector<std::int64_t>(10, 2));
    EXPECT_EQ(picks({7}), std::vector<std::int64_t>(10, 1));
    EXPECT_EQ(picks({8}), std::vector<std::int64_t>(10, 0));
    // A row without a positive weight leaves nothing to draw.
    r.kit.alternatives = {AlternativeWeights{{}, {0.0, 0.0, 0.0}}};
    EXPECT_TRUE(picks({}).empty());
}

TEST(AiAbilities, KeptAbilityIsRepickedOnceAndForgotten) {
    AiRig r;
    r.aim_at({100, 0, 90});
    // With these weights B would be drawn about once in a million, so getting index 1 shows that
    // it was kept and not drawn.
    r.kit.abilities = {melee_ability("GA_A_C", 1000.0), melee_ability("GA_B_C", 0.001)};
    blackboard_set(r.bb, "Ability", std::int64_t{1});
    EXPECT_EQ(r.start(node("BTT_ActivateAbilityNextTime_C")), R::InProgress);
    EXPECT_TRUE(r.ai.next_ability_pending);
    EXPECT_EQ(r.start(node("BTT_PickAbility_C")), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "Ability"), 1);
    EXPECT_FALSE(r.ai.next_ability_pending);
    // Kept but cooling: forgotten all the same.
    r.ai.next_ability_pending = true;
    // B is not ready before tick 1000, so the kept choice cannot be used and the normal draw takes
    // A. The mark is cleared too, so B does not come back once it is ready.
    r.ai.ability_ready_at = {0, 1000};
    EXPECT_EQ(r.start(node("BTT_PickAbility_C")), R::Succeeded);
    EXPECT_EQ(blackboard_int(r.bb, "Ability"), 0);
    EXPECT_FALSE(r.ai.next_ability_pending);
}

TEST(AiAbilities, ReachOfMeleeAndRangedAbilities) {
    struct Case {
        const char* monster;
        float distance;
        bool in_reach;
    };
    // Without a range of its own, a melee ability takes its reach from the monster's name: 175 for
    // Rat and 315 for Cyclop. The limit itself is still in reach.
    for (const Case& c : {Case{"Rat", 175.0f, true}, Case{"Rat", 175.5f, false}, Case{"Cyclop", 315.0f, true},
                          Case{"Cyclop", 315.5f, false}}) {
        MonsterKit kit;
        kit.name = c.monster;
        kit.abilities = {melee_ability("GA_A_C")};
        EXPECT_EQ(ai_melee_abilities_in_reach(kit, 0, 1, c.distance).size(), c.in_reach ? 1u : 0u)
            << c.monster << " " << c.distance;
    }
    MonsterKit kit;
    kit.abilities = {melee_ability("GA_A_C"), ranged_ability("GA_Shot_C", 900.0f), melee_ability("GA_B_C")};
    kit.abilities[2].range = 400.0f;
    EXPECT_EQ(ai_melee_abilities(kit, 0, 3), (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(ai_ranged_abilities(kit, 0, 3), (std::vector<std::uint8_t>{1}));
    // At 300 only the ability with its own range of 400 reaches. The other melee ability falls
    // back to the monster's normal reach, which is shorter.
    EXPECT_EQ(ai_melee_abilities_in_reach(kit, 0, 3, 300.0f), (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(ai_ranged_abilities_in_range(kit, 0, 3, 800.0f, true), (std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(ai_ranged_abilities_in_range(kit, 0, 3, 10.0f, false).empty());
    // A weight list shorter than the abilities leaves the rest out.
    AiRig r;
    r.kit = kit;
    // Two weights for three abilities: index 2 has none and is left out, without an error.
    const std::vector<double> weights{1.0, 1.0};
    EXPECT_EQ(ai_weighted_usable_abilities(r.ctx(), 0, 3, weights, glm::vec3(0)), (std::vector<std::uint8_t>{0, 1}));
}

TEST(AiAbilities, RangeTestAndRetreatAbility) {
    AiRig r;
    r.kit.name = "Rat";
    r.kit.abilities = {melee_ability("GA_A_C")};
    // A distance of 170 lies within the Rat's reach of 175, and 400 further down does not.
    r.aim_at({170, 0, 90});
    blackboard_set(r.bb, "Ability", std::int64_t{0});
    blackboard_set(r.bb, "AbilityTarget", SimId{2000});
    auto c = r.ctx();
    EXPECT_TRUE(in_ability_range(c, r.bb));
    r.aim_at({400, 0, 90});
    auto far = r.ctx();
    EXPECT_FALSE(in_ability_range(far, r.bb));
    r.ai.ignore_busy = true;  // gave up chasing: counts as in range
    auto gave_up = r.ctx();
    EXPECT_TRUE(in_ability_range(gave_up, r.bb));

    r.kit.bp = testing::bp_record(
        R"({"folder": "M", "retreats": [{"Chance": 1, "Angle": 30, "DistanceMin": 100, "DistanceMax": 200,
             "LocationRadius": 0, "Speed": 0, "FocusTarget": false, "AbilityChance": 1, "Ability": "GA_A_C"}]})");
    // The record has a single retreat, so index 1 points past its end and the task fails without
    // making a request.
    blackboard_set(r.bb, "RetreatIndex", std::int64_t{1});
    EXPECT_EQ(r.start(node("BTT_RetreatAbility_C")), R::Failed);
    blackboard_set(r.bb, "RetreatIndex", std::int64_t{0});
    // An ability chance of 1 takes the luck out, and the ability is found in the kit by its name.
    EXPECT_EQ(r.start(node("BTT_RetreatAbility_C")), R::Succeeded);
    EXPECT_TRUE(r.melee.monster_request);
    EXPECT_EQ(r.melee.monster_request_index, 0);
    EXPECT_EQ(r.start(node("BTT_RetreatAbility_C")), R::Succeeded);  // busy now, still succeeds
}

TEST(AiAbilities, RequestStartsTheCooldownAndStops) {
    AiRig r;
    r.aim_at({100, 0, 90});
    r.kit.abilities = {melee_ability("GA_A_C"), melee_ability("GA_B_C", 1.0, 2.0f)};
    // The monster starts out walking, so the zero checked at the end shows that the request itself
    // stopped it.
    r.move.dir = {1, 0};
    blackboard_set(r.bb, "Ability", std::int64_t{1});
    EXPECT_EQ(r.start(node("BTT_AbilityBegin_C"), 100), R::Succeeded);
    EXPECT_TRUE(r.melee.monster_request);
    EXPECT_EQ(r.melee.monster_request_index, 1);
    // The cooldown starts with the request, not with the end of the ability: tick 100 plus 2 s at
    // 30 ticks is 160. The list grows up to the index used, and the new entry before it is 0,
    // which means ready.
    EXPECT_EQ(r.ai.ability_ready_at, (std::vector<std::uint32_t>{0, 160}));
    EXPECT_EQ(r.move.dir, glm::vec2(0, 0));
    EXPECT_EQ(r.start(node("BTT_AbilityBegin_C"), 101), R::Failed);  // the request is still pending
}

TEST(AiAbilities, InterruptRequests) {
    MonsterKit kit;
    kit.abilities = {melee_ability("GA_X_C"), melee_ability("GA_Dash_C"), melee_ability("GA_Dash_C")};
    // What the blackboard and the pending request should hold after one interrupt. An empty
    // pending value means that no ability may be queued.
    struct Case {
        const char* what;
        AiInterrupt request;
        bool action, ability, activation_kept;
        std::optional<std::uint8_t> pending;
    };
    const Case cases[] = {
        {"kind 1, unknown ability", {1, true, "GA_None_C"}, true, false, false, std::nullopt},
        {"kind 1, twice the name: the lower index", {1, false, "GA_Dash_C"}, true, false, true, 1},
        {"kind 0 only marks the ability", {0, true, "GA_Dash_C"}, false, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        Blackboard bb;
        blackboard_set(bb, "AbilityActivateTime", 3.0f);
        bool pending = false;
        // Starts at a value that is no index of this kit, so a match below proves that the
        // function wrote it.
        std::uint8_t index = 9;
        ai_blackboard_interrupt(c.request, bb, pending, index, kit);
        EXPECT_EQ(blackboard_bool(bb, "InterruptAction"), c.action) << c.what;
        EXPECT_EQ(blackboard_bool(bb, "InterruptAbility"), c.ability) << c.what;
        EXPECT_EQ(blackboard_get(bb, "AbilityActivateTime").has_value(), c.activation_kept) << c.what;
        EXPECT_EQ(pending, c.pending.has_value()) << c.what;
        if (c.pending) {
            EXPECT_EQ(index, *c.pending) << c.what;
        }
    }
    std::vector<std::pair<std::string, std::string>> named{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}, {"a", "5"}};
    // Removes all entries with the name, also when they are not neighbours, and keeps the others
    // in their order.
    ai_named_abilities_remove(named, "a");
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"c", "4"}}));
    Buffs buffs;
    buffs.list.push_back(BuffEntry{buff::GrantedTag{77}});
    buffs.list.push_back(BuffEntry{buff::Slow{0.5}});
    kit.granted_tags = {5, 9};
    // The kit's own tags come first and then those granted by buffs. A buff of another sort, such
    // as the slow, adds nothing.
    EXPECT_EQ(ai_monster_tag_hashes(kit, &buffs), (std::vector<std::uint32_t>{5, 9, 77}));
}

TEST(AiAbilities, ConditionsDecideUsability) {
    AiRig r;
    r.aim_at({100, 0, 90});
    KitAbility a = melee_ability("GA_A_C", 1.0);
    // Kind 1 compares the health fraction with the 0.5 given here, so 0.8 fails and 0.4 passes.
    a.conditions = {AbilityCondition{1, 0, 0.5, {}, false, {}}};  // at most half health
    r.kit.abilities = {a};
    r.health_fraction = 0.8;
    EXPECT_FALSE(ability_usable(r.ctx(), 0, r.target->position));
    r.health_fraction = 0.4;
    EXPECT_TRUE(ability_usable(r.ctx(), 0, r.target->position));
    // Both bounds are exclusive. With no player near the count of 0 fails, and the one player set
    // below at a distance of 200 makes it 1, which passes.
    r.kit.abilities[0].conditions = {AbilityCondition{4, 0, 0, {500, 0, 2}, false, {}}};  // 0 < players within 5 m < 2
    EXPECT_FALSE(ability_usable(r.ctx(), 0, r.target->position));
    r.players = {{200, 0, 90}};
    EXPECT_TRUE(ability_usable(r.ctx(), 0, r.target->position));
    // Both conditions have to hold here, so once the monster carries tag 42 the first one alone
    // makes the ability unusable.
    r.kit.abilities[0].conditions = {AbilityCondition{8, 0, 0, {}, false, {42}},
                                     AbilityCondition{99, 0, 0, {}, false, {}}};
    EXPECT_TRUE(ability_usable(r.ctx(), 0, r.target->position));  // tag absent; unknown kinds hold
    r.tags = {42};
    EXPECT_FALSE(ability_usable(r.ctx(), 0, r.target->position));
    // Now one condition is enough. Tag 42 is still carried, so it is the unknown kind that lets
    // the ability through.
    r.kit.abilities[0].conditions_any = true;
    EXPECT_TRUE(ability_usable(r.ctx(), 0, r.target->position));
    r.kit.abilities[0].conditions.clear();
    // With this switch on, an empty list has no condition that holds, so the ability is unusable.
    // With it off, an empty list sets no limit, as for the abilities without conditions in the
    // tests above.
    EXPECT_FALSE(ability_usable(r.ctx(), 0, r.target->position));  // "any" of none
}

}  // namespace
}  // namespace gs_sim
