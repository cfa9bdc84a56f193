/*
 * Checks the damage roll and the helpers around it: defence raised by buffs, curve lookup, and the
 * filters and ordering used on targets. roll_damage gets the attack and defence blocks, then the
 * element, the damage kind, the body slot and the random stream. Its expected values follow from
 * one factor, 20 / (40 + defence), multiplied by what the kind deals. The helper tests use small
 * worlds and also ask about entities that are already gone.
 */
#include "gs_sim/core/damage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/filters.hpp"
#include "whorl/physics/physics.hpp"

using namespace gs_sim;

TEST(RollDamage, Table) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        double crit_rate;
        double body_defence;
        double ignore;
        double resist;
        double penetration;
        bool want_crit;
        double want;
    };
    // Attack 10 + 5, boost 0.2, crit multiplier 2, strength/int/will 10 each.
    std::vector<Case> cases{
        {"fixed, no defence", 2, 1.0, 0, 0, 0, 0, false, 0.5},
        {"weapon always crit", 0, 1.0, 0, 0, 0, 0, true, 0.5 * 1.2 * 15 * 2},
        {"weapon never crit", 0, 0.0, 0, 0, 0, 0, false, 0.5 * 1.2 * 15},
        {"attributes never crit", 1, 1.0, 0, 0, 0, 0, false, 0.5 * 1.2 * (30 * 0.31 + 38)},
        {"other kinds as attributes but may crit", 9, 1.0, 0, 0, 0, 0, true,
         0.5 * 1.2 * (30 * 0.31 + 38) * 2},
        {"defence below ignore counts 0", 2, 0, 10, 50, 0, 0, false, 0.5},
        {"defence term floors at 1", 2, 0, 0, 0, 0, 0, false, 0.5},
        {"full resistance", 2, 0, 0, 0, 1.0, 0, false, 0.0},
        {"penetration ignores resistance", 2, 0, 0, 0, 1.0, 1.0, false, 0.5},
        {"defence raises the term", 2, 0, 60, 0, 0, 0, false, 20.0 / 100.0},
    };
    // Without defence the factor is 20 / 40 = 0.5. The weapon case then gives 0.5 x 1.2 x 15 x 2 =
    // 18. For attributes, 30 x 0.31 + 38 = 47.3, which comes to 28.38 after factor and boost.
    for (const Case& c : cases) {
        AttackBlock s{};
        s[12] = 10;
        s[13] = 5;
        // Kind 2 rows go without a boost, so their wanted values are the bare factor and
        // resistance.
        if (c.kind != 2) s[14] = 0.2;
        s[18] = c.crit_rate;
        s[19] = 2.0;
        s[21] = s[22] = s[23] = 10;
        s[15] = c.ignore;
        s[6] = c.penetration;
        DefenceBlock d{};
        d[0] = c.resist;
        d[6] = c.body_defence;
        SimRng rng(0);
        auto r = roll_damage(s, d, 0, c.kind, 0, rng);
        EXPECT_EQ(r.critical, c.want_crit) << c.name;
        EXPECT_NEAR(r.damage, c.want, 1e-9) << c.name;
        // Each case takes the same amount from the stream, even the kinds that cannot be critical,
        // so later draws do not depend on what was rolled before.
        EXPECT_EQ(rng.words_left(), 62u) << c.name;
    }
    // Gear levels far above the defence: the term is 1, factor 20.
    AttackBlock s{};
    // 40 - 500 would be negative, so the divisor stops at 1 and the factor is 20 / 1.
    s[16] = 500;
    SimRng rng(0);
    EXPECT_NEAR(roll_damage(s, DefenceBlock{}, 0, 2, 0, rng).damage, 20.0, 1e-12);
    // The head slot reads the head defence.
    DefenceBlock head{};
    head[7] = 60;
    EXPECT_NEAR(roll_damage(s, head, 0, 2, 1, rng).damage, 20.0, 1e-12);
    AttackBlock plain{};
    // This is the check that tells the slots apart: a head defence of 60 gives 20 / 100 = 0.2,
    // where the empty body slot would give 0.5.
    EXPECT_NEAR(roll_damage(plain, head, 0, 2, 1, rng).damage, 0.2, 1e-12);
}

// A roll is critical only when the clamped rate lies above the stream's
// draw: a rate equal to the draw is no critical, the next number up is.
TEST(RollDamage, ACriticalNeedsItsRateAboveTheDraw) {
    // A second stream with the same seed shows the draw in advance. The top 53 bits divided by
    // 2^53 give an exact double from 0 up to, but not including, 1.
    SimRng peek(7);
    const double draw = static_cast<double>(peek.next_u64() >> 11) * 0x1.0p-53;
    // A rate of 1.5 is clamped to 1 and still beats any draw, as a draw never reaches 1. A rate of
    // 0 can never lie above one.
    const std::pair<double, bool> cases[] = {
        {draw, false}, {std::nextafter(draw, 1.0), true}, {0.0, false}, {1.5, true}};
    for (const auto& [rate, crit] : cases) {
        AttackBlock s{};
        s[12] = 10;
        s[18] = rate;
        s[19] = 2.0;
        SimRng rng(7);
        EXPECT_EQ(roll_damage(s, DefenceBlock{}, 0, 0, 0, rng).critical, crit) << rate;
    }
}

// Each element meets its own resistance and its own penetration; an element
// past the six reads as the first.
TEST(RollDamage, EachElementMeetsItsOwnResistance) {
    for (std::size_t e : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
        const std::size_t read = e < 6 ? e : 0;
        DefenceBlock d{};
        // The other elements resist fully, so reading a wrong slot would show as zero damage.
        for (std::size_t i = 0; i < 6; ++i) d[i] = i == read ? 0.25 : 1.0;
        AttackBlock s{};
        // A fixed roll: (0 + 1) x 20 / 40 = 0.5 before the element's share.
        SimRng rng(0);
        EXPECT_DOUBLE_EQ(roll_damage(s, d, e, 2, 0, rng).damage, 0.75 * 0.5) << e;
        s[6 + read] = 0.5;  // half the resistance pierced
        EXPECT_DOUBLE_EQ(roll_damage(s, d, e, 2, 0, rng).damage, (1.0 - 0.5 * 0.25) * 0.5) << e;
    }
}

TEST(DefenceWithBuffs, AddsDefenceBuffsToTheFirstSlot) {
    whorl::World w;
    DefenceBlock base{0.5, 0, 0, 0, 0, 0, 10, 20};
    whorl::Entity plain = w.spawn();
    // The two bonuses add up: 0.5 + 0.25 + 0.1 = 0.85. The speed change between them adds nothing
    // and must not end the search.
    whorl::Entity buffed = w.spawn(Buffs{
        {BuffEntry{.payload = buff::StatBonus{.resistance = 0.25}},
         BuffEntry{.payload = buff::SpeedChange{}},
         BuffEntry{.payload = buff::StatBonus{.resistance = 0.1}}}});
    EXPECT_EQ(defence_with_buffs(w, plain, base), base);
    DefenceBlock got = defence_with_buffs(w, buffed, base);
    EXPECT_DOUBLE_EQ(got[0], 0.85);
    EXPECT_EQ(got[6], 10);
    w.despawn(buffed);
    // An entity that is gone counts as one without buffs.
    EXPECT_EQ(defence_with_buffs(w, buffed, base), base);
}

TEST(FloatCurve, Evaluation) {
    std::vector<std::pair<float, float>> c{{0, 0}, {10, 1}};
    EXPECT_EQ(float_curve_eval(c, 5), 0.5f);
    EXPECT_EQ(float_curve_eval(c, -1), 0.0f);
    EXPECT_EQ(float_curve_eval(c, 10), 1.0f);
    EXPECT_EQ(float_curve_eval(c, 99), 1.0f);
    // Outside its points the curve holds the nearest end value; NaN gets the last one, and a curve
    // without points gives 0.
    EXPECT_EQ(float_curve_eval(c, std::nanf("")), 1.0f);
    EXPECT_EQ(float_curve_eval({{3, 7}}, -100), 7.0f);
    EXPECT_EQ(float_curve_eval({{3, 7}}, 100), 7.0f);
    EXPECT_EQ(float_curve_eval({}, 1), 0.0f);
}

TEST(EntityFilters, ReachCylinderAndSphere) {
    whorl::World w;
    whorl::Entity near = w.spawn(whorl::physics::Position{{135, 0, 190}});
    whorl::Entity far = w.spawn(whorl::physics::Position{{136, 0, 190}});
    // With the flag set, a reach of 100 covers 135 sideways but not 136, and the height of 190
    // does not stop it. Without the flag height counts, and the distance of about 233 is too far.
    EXPECT_TRUE(within_reach(w, {near}, {0, 0, 0}, 100, true));
    EXPECT_FALSE(within_reach(w, {far}, {0, 0, 0}, 100, true));
    EXPECT_FALSE(within_reach(w, {near}, {0, 0, 0}, 100, false));
    EXPECT_TRUE(within_reach(w, {near}, {135, 0, 90}, 100, false));
    whorl::Entity proj =
        w.spawn(Projectile{}, Treant{.target = {}, .ordered = {}, .owner = SimId{4}}, whorl::physics::Position{{1, 2, 3}});
    EXPECT_TRUE(is_projectile(w, {proj}));
    EXPECT_FALSE(is_projectile(w, {near}));
    EXPECT_TRUE(is_treant_of(w, proj, SimId{4}));
    EXPECT_FALSE(is_treant_of(w, proj, SimId{5}));
    // The 9 is only carried along and comes back beside the position.
    auto wp = with_position(w, {proj, 9});
    ASSERT_TRUE(wp);
    EXPECT_EQ(std::get<1>(*wp), 9u);
    EXPECT_EQ(std::get<2>(*wp), glm::vec3(1, 2, 3));
    w.despawn(proj);
    EXPECT_FALSE(is_projectile(w, {proj}));
    EXPECT_FALSE(is_treant_of(w, proj, SimId{4}));
    EXPECT_FALSE(with_position(w, {proj}));
    // A reach of 1000 would cover the old position, so the refusal comes from the entity being
    // gone.
    EXPECT_FALSE(within_reach(w, {proj}, {0, 0, 0}, 1000, false));
}

TEST(EntityFilters, EqualDistancesOrderById) {
    // Three targets lie at distance 10 and are listed as 7, 3, 1. A stable sort by distance alone
    // would keep that order, so 1, 3, 7 proves that the id breaks the tie.
    std::vector<RankedTarget> v{{7, {10, 0, 0}}, {3, {0, 10, 0}}, {5, {0, 0, 5}}, {1, {-10, 0, 0}}};
    std::stable_sort(v.begin(), v.end(), by_distance_then_id({0, 0, 0}));
    std::vector<std::uint64_t> ids;
    for (auto& t : v) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{5, 1, 3, 7}));
}
