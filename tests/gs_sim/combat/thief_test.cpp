/*
 * Runs the thief system at chosen ticks and checks what it does to a monster's speed, its portal
 * and its loot drops. The helpers build a monster that carries the given thief data, then set the
 * tick counter by hand and run that one system. Tests write the flight's start tick straight into
 * the monster's AI state; the durations in the data are seconds, counted from that tick at 30
 * ticks each.
 */
#include "gs_sim/combat/thief.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

struct Thief {
    SimId id;
    whorl::Entity e;
};

// The fresh AI state holds no flight yet, so the thief stays calm until a test sets flight_start.
Thief thief(Sim& sim, ThiefData data) {
    SimId id = sim.spawn(Kind::Monster, {0, 0, 90}, 400.0f);
    whorl::Entity e = sim.entity(id);
    MonsterKit kit;
    kit.thief = std::make_shared<const ThiefData>(std::move(data));
    sim.world().insert(e, std::move(kit));
    sim.world().insert(e, MonsterAi{});
    sim.world().insert(e, Health{50, 50});
    return {id, e};
}

// The tick is set outright and the ticks between two calls never run, so the speed has to follow
// from the age of the flight, not from a count of runs.
float speed_at(Sim& sim, const Thief& t, std::uint64_t tick) {
    sim.world().resource_mut<TickCount>().value = tick;
    thief_system(sim.world());
    return sim.world().get<MoveSpeed>(t.e)->speed;
}

TEST(Thief, BurstThenTirednessThenBaseSpeed) {
    Sim sim;
    ThiefData d;
    d.accelerate = {300.0f, 2.0f};
    d.tired = {-200.0f, 3.0f};
    d.tired_time = 5.0f;
    Thief t = thief(sim, d);
    EXPECT_EQ(speed_at(sim, t, 0), 400.0f);  // calm: the base speed, first seen now
    // The burst lasts 2 s, or 60 ticks: 400 + 300 from tick 100 to 159. Tiredness starts 5 s (150
    // ticks) after the flight does and lasts 90 ticks: 400 - 200 from 250 to 339. Between the two
    // and afterwards the base speed is back.
    sim.world().get_mut<MonsterAi>(t.e)->flight_start = 100;
    EXPECT_EQ(speed_at(sim, t, 100), 700.0f);
    EXPECT_EQ(speed_at(sim, t, 159), 700.0f);
    EXPECT_EQ(speed_at(sim, t, 160), 400.0f);
    EXPECT_EQ(speed_at(sim, t, 250), 200.0f);
    EXPECT_EQ(speed_at(sim, t, 339), 200.0f);
    EXPECT_EQ(speed_at(sim, t, 340), 400.0f);

    ThiefData slow;
    slow.accelerate = {-1000.0f, 1.0f};
    Thief u = thief(sim, slow);
    sim.world().get_mut<MonsterAi>(u.e)->flight_start = 0;
    EXPECT_EQ(speed_at(sim, u, 1), 0.0f);  // never below 0
}

TEST(Thief, PortalsAndEscape) {
    Sim sim;
    Thief t = thief(sim, ThiefData{});
    // Portals come from the run module; without it the portal id stays empty
    // and the actions still run in order.
    auto& ai = *sim.world().get_mut<MonsterAi>(t.e);
    ai.portal = sim.spawn(Kind::Portal, {10, 0, 0});
    // Copied before the system runs, because the escape removes the thief and ai must not be used
    // after that.
    const SimId portal = *ai.portal;
    ai.thief_actions = {ThiefEscape{}};
    sim.world().get_mut<Health>(t.e)->current = 0;  // a dead thief still acts
    thief_system(sim.world());
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(t.id));
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(portal));
    std::vector<SimId> despawned;
    for (const auto& ev : sim.world().resource<SimEvents>().events()) {
        if (ev.kind == SimEventKind::Despawned) despawned.push_back(ev.ids[0]);
    }
    // The order matters: the portal goes first, then the thief that owned it.
    EXPECT_EQ(despawned, (std::vector<SimId>{portal, t.id}));
}

TEST(Thief, DropAttemptsAtTheInterval) {
    Sim sim;
    ThiefData d;
    d.drop_interval = 0.5f;
    // Ten seconds are 300 ticks, far past the loop's end, so only the 15-tick interval decides
    // here: 10 + 15 = 25, then 40, while 55 is never reached.
    d.drop_item_secs = 10.0f;
    d.drop_chance = 1.0f;
    Thief t = thief(sim, d);
    sim.world().insert(t.e, LootSource{7, 0});
    sim.world().get_mut<MonsterAi>(t.e)->flight_start = 10;
    std::vector<std::uint64_t> drops;
    for (std::uint64_t tick = 10; tick <= 50; ++tick) {
        const auto before = sim.world().resource<SimEvents>().events().size();
        speed_at(sim, t, tick);
        // Only the thief system runs between the two counts, so a longer event list means it
        // dropped something on this tick.
        if (sim.world().resource<SimEvents>().events().size() > before) drops.push_back(tick);
    }
    EXPECT_EQ(drops, (std::vector<std::uint64_t>{25, 40}));
    EXPECT_EQ(sim.world().resource<SimEvents>().events().back().kind, SimEventKind::ItemsDropped);
}

// Drops are tried while the flight is at most the drop time old: an
// attempt falling on that very tick is made, the next one is not. An
// interval of 0 tries every tick after the start.
TEST(Thief, TheDropWindowEndsOnItsLastTick) {
    struct Case {
        float interval, secs;
        std::vector<std::uint64_t> drops;
    };
    // From a start at 10, 1.0 s is 30 ticks and still admits 40; 0.9 s is 27 ticks and ends at 37,
    // before the second attempt; 0.1 s is 3 ticks, giving 11 to 13.
    const Case cases[] = {{0.5f, 1.0f, {25, 40}}, {0.5f, 0.9f, {25}}, {0.0f, 0.1f, {11, 12, 13}}};
    for (const Case& c : cases) {
        Sim sim;
        ThiefData d;
        d.drop_interval = c.interval;
        d.drop_item_secs = c.secs;
        d.drop_chance = 1.0f;
        Thief t = thief(sim, d);
        sim.world().insert(t.e, LootSource{7, 0});
        sim.world().get_mut<MonsterAi>(t.e)->flight_start = 10;
        std::vector<std::uint64_t> drops;
        for (std::uint64_t tick = 10; tick <= 70; ++tick) {
            const auto before = sim.world().resource<SimEvents>().events().size();
            speed_at(sim, t, tick);
            if (sim.world().resource<SimEvents>().events().size() > before) drops.push_back(tick);
        }
        EXPECT_EQ(drops, c.drops) << c.interval << " " << c.secs;
    }
}

}  // namespace
}  // namespace gs_sim
