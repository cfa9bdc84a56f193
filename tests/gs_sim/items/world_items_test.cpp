#include "gs_sim/items/world_items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

TEST(DamageEntry, ShieldThenHealth) {
    struct Case {
        double health, shield, damage;
        double result;
        std::optional<double> shield_left;  // none: gone
        double absorbed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {100, 50, 30, 100, 20, 30},
        {100, 50, 80, 70, std::nullopt, 50},
        {100, 0, 150, 0, std::nullopt, 0},  // no shield: never below 0
        {100, 10, 0, 100, 10, 0},           // 0 damage still reports the shield
        {100, 50, nan, 100, std::nullopt, 50},  // NaN takes the shield, health stays
        {100, 0, nan, 100, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        Sim sim;
        SimId id = sim.spawn(Kind::Dummy, {});
        whorl::Entity e = sim.entity(id);
        sim.world().insert(e, Health{c.health, 100});
        if (c.shield > 0) sim.world().insert(e, Effects{ItemShield{c.shield, 7}});
        EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, c.damage), c.result);
        EXPECT_DOUBLE_EQ(sim.world().get<Health>(e)->current, c.result);
        std::vector<SimEvent> shields;
        for (const auto& ev : sim.world().resource<SimEvents>().events())
            if (ev.kind == SimEventKind::ShieldAbsorbed) shields.push_back(ev);
        if (c.shield > 0) {
            ASSERT_EQ(shields.size(), 1u);
            EXPECT_DOUBLE_EQ(shields[0].f64s[0], c.absorbed);
            const auto& fx = *sim.world().get<Effects>(e);
            EXPECT_EQ(fx.shield.has_value(), c.shield_left.has_value());
            if (c.shield_left) {
                EXPECT_DOUBLE_EQ(fx.shield->amount, *c.shield_left);
                EXPECT_EQ(fx.shield->value, 7u);
            }
        } else {
            EXPECT_TRUE(shields.empty());
        }
    }
}

TEST(DamageEntry, ProtectedTargetsKeepHealthAndShield) {
    Sim sim;
    SimId id = sim.spawn(Kind::Monster, {});
    whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{60, 100});
    sim.world().insert(e, Effects{ItemShield{50, 0}});
    MonsterAi ai;
    ai.shielded = true;
    sim.world().insert(e, ai);
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 30), 60.0);
    EXPECT_DOUBLE_EQ(sim.world().get<Effects>(e)->shield->amount, 50.0);

    // An attack whose tag window holds the protected tag at its current tick.
    sim.world().get_mut<MonsterAi>(e)->shielded = false;
    Melee melee;
    melee.attack = MeleeAttack{};
    melee.attack->tag_windows = {TagWindow{5, 10, {123u, kProtectedTagHash}}};
    melee.attack->tick = 5;
    sim.world().insert(e, melee);
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 30), 60.0);
    sim.world().get_mut<Melee>(e)->attack->tick = 10;  // the window has closed
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 80), 30.0);
}

TEST(DamageEntry, NoHealthGivesZero) {
    Sim sim;
    SimId id = sim.spawn(Kind::Dummy, {});
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, sim.entity(id), 10), 0.0);
}

}  // namespace
}  // namespace gs_sim
