/*
 * Checks a floor collapse from its start through the warning and the timed stages to the death of
 * what falls, and then the throne that drops when a phased boss dies. A definition built by config
 * is spawned under a numeric id; a start command, a direct call or a boss event sets it going, and
 * its stages switch the colliders of the pieces that belong to the same floor. The fall trap works
 * apart from that timing and kills without a start. Progress is read from the phase and stage
 * events.
 */
#include "gs_sim/features/floor_collapse.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "feature_fixture.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/throne.hpp"
#include "gs_sim/maps/run.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

// Times are in seconds and become ticks at 30 a second. With `fall` the definition also carries
// two boxes; the second, around z = -300, is where the fall tests put their characters.
std::shared_ptr<const CollapseDef> config(float warn, float move, std::vector<CollapseStage> stages,
                                          bool fall = false) {
    CollapseDef c;
    c.warn_secs = warn;
    c.move_secs = move;
    c.stages = std::move(stages);
    if (fall) c.fall = CollapseFall{{{0, 0, -500}, {1000, 1000, 50}}, {{0, 0, -300}, {500, 500, 100}}};
    return std::make_shared<const CollapseDef>(std::move(c));
}

// Keeps the order in which the events were pushed, so comparing the whole list checks their order
// too. bytes[0] is the phase for one kind and the stage number for the other.
std::vector<std::pair<SimEventKind, std::uint8_t>> collapse_events(Sim& sim) {
    std::vector<std::pair<SimEventKind, std::uint8_t>> out;
    for (const auto& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == SimEventKind::CollapsePhase || e.kind == SimEventKind::CollapseStage)
            out.emplace_back(e.kind, e.bytes[0]);
    }
    return out;
}

TEST(FloorCollapse, ZeroTimesHappenInTheStartTick) {
    Sim sim;
    floor_collapse_spawn(sim.world(), config(0, 0, {{2, 0}}), 7, {});
    // The two numbers are the stage that takes the piece away and the stage that makes it solid.
    // Where both name the same stage, as in the next piece, the removal wins.
    const Entity falls = sim.world().spawn(CollapsePiece{{}, 2, 0});
    const Entity both = sim.world().spawn(CollapsePiece{{}, 2, 2});
    const Entity solid = sim.world().spawn(CollapsePiece{{}, 0, 2}, phys::ColliderDisabled{});
    // Half a centimetre off in z is enough for the stage to leave this piece alone: its origin has
    // to match that of the collapse.
    const Entity other_floor = sim.world().spawn(CollapsePiece{{0, 0, 0.5f}, 2, 0});
    sim.push(cmd::StartFloorCollapse{7});
    sim.tick();
    using K = SimEventKind;
    EXPECT_EQ(collapse_events(sim), (std::vector<std::pair<K, std::uint8_t>>{
                                        {K::CollapsePhase, 1}, {K::CollapsePhase, 0}, {K::CollapseStage, 2}}));
    EXPECT_TRUE(sim.world().has<phys::ColliderDisabled>(falls));
    EXPECT_TRUE(sim.world().has<phys::ColliderDisabled>(both));
    EXPECT_FALSE(sim.world().has<phys::ColliderDisabled>(solid));
    EXPECT_FALSE(sim.world().has<phys::ColliderDisabled>(other_floor));
}

TEST(FloorCollapse, StagesRunOnTheirTicksAndAStartHappensOnce) {
    Sim sim;
    floor_collapse_spawn(sim.world(), config(1, 0.5f, {{1, 0.5f}, {1, 1}}), 3, {});
    const Entity piece = sim.world().spawn(CollapsePiece{{}, 1, 0});
    sim.tick(5);
    floor_collapse_start_by_id(sim.world(), 3);  // started at tick 5
    // Neither the repeated start nor the unknown id 99 adds an event, which keeps the total at
    // four.
    floor_collapse_start_by_id(sim.world(), 3);
    floor_collapse_start_by_id(sim.world(), 99);
    std::vector<std::uint64_t> when;
    std::size_t seen = 0;
    for (int t = 0; t < 120; ++t) {
        // Read before the tick, because the tick moves the count on. `seen` marks the events
        // already dated, so the start event, pushed before the loop, is dated 5 in the first
        // round.
        const std::uint64_t now = sim.world().resource<TickCount>().value;
        sim.tick();
        const auto all = collapse_events(sim);
        for (; seen < all.size(); ++seen) when.push_back(now);
        // At +70 the first removal is over (+45 and 15 ticks of movement, so +60) and the second
        // is still to come (+60 and 15, so +75). Taking the marker off in between is what makes
        // the second one visible.
        if (t == 70) sim.world().remove<phys::ColliderDisabled>(piece);
    }
    // Start (pushed at once), warning over at +30, stages at +45 and +60.
    EXPECT_EQ(collapse_events(sim).size(), 4u);
    // The stage delays count from the end of the warning, not from the start: 5 + 30 = 35, then 35
    // + 15 = 50 and 35 + 30 = 65.
    EXPECT_EQ(when, (std::vector<std::uint64_t>{5, 35, 50, 65}));
    // The second stage of the same piece number changes it again, at +75.
    EXPECT_TRUE(sim.world().has<phys::ColliderDisabled>(piece));
    EXPECT_EQ(*sim.world().get<FloorCollapse>(floor_collapse_with_id(sim.world(), 3)[0])->started, 5u);
}

TEST(FloorCollapse, TheBossEventPicksTheCollapseItStandsIn) {
    Sim sim;
    floor_collapse_spawn(sim.world(), config(5, 1, {}), 1, {0, 0, 0});
    floor_collapse_spawn(sim.world(), config(5, 1, {}, true), 2, {20000, 0, 0});
    // The boss stands 100 cm from the second collapse and 20100 cm from the first, so the pick
    // follows from its place and not from the spawn order.
    const SimId boss = character(sim, Kind::Monster, {20100, 0, 0});
    const Entity b = sim.entity(boss);
    floor_collapse_on_gameplay_event(sim.world(), boss, b, "ZHQ.GameplayEvent.Other");
    EXPECT_TRUE(collapse_events(sim).empty());
    floor_collapse_on_gameplay_event(sim.world(), boss, b, kFloorCollapseEvent);
    auto started = events_of(sim, SimEventKind::CollapsePhase);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].u32s[0], 2u);
    // The rest wait; the started one is never picked again.
    floor_collapse_on_gameplay_event(sim.world(), boss, b, kFloorCollapseEvent);
    // With collapse 2 already running, the one left over is taken although the boss is far away
    // from it.
    EXPECT_EQ(events_of(sim, SimEventKind::CollapsePhase).back().u32s[0], 1u);
}

TEST(FloorCollapse, TheFallKillsEverythingWithHealthLeftAndSparesBigMonsters) {
    Sim sim;
    floor_collapse_spawn(sim.world(), config(5, 1, {}, true), 1, {0, 0, 0});
    // Two traps over the same place: whoever the first one kills must be passed over by the
    // second, or the list of deaths would hold ids twice.
    floor_collapse_spawn(sim.world(), config(5, 1, {}, true), 2, {0, 0, 0});  // a second trap
    const SimId player = character(sim, Kind::Dummy, {0, 0, -300});
    // The box reaches 500 cm from its centre and is widened by 35, so 535 still counts and 535.1
    // does not.
    const SimId edge = character(sim, Kind::Dummy, {535, 0, -300});
    const SimId outside = character(sim, Kind::Dummy, {535.1f, 0, -300});
    const SimId rat = character(sim, Kind::Dummy, {0, 100, -300});
    MonsterKit kit;
    kit.name = "Rat";
    sim.world().insert(sim.entity(rat), kit);
    // Apart from where it stands, this one differs from the rat only in the name in its kit, so
    // the name decides that it is spared.
    const SimId cyclop = character(sim, Kind::Dummy, {0, 200, -300});
    kit.name = "Cyclop";
    sim.world().insert(sim.entity(cyclop), kit);
    // A breakable prop has health and a place, so it falls too, and breaks.
    DestroyableDef crate;
    crate.name = "crate";
    crate.half = {20, 20, 20};
    const Entity prop = destroyable_spawn(sim.world(), std::make_shared<const DestroyableDef>(crate),
                                          {0, 300, -300}, 0.0f, {1, 1, 1});
    // Already dead: no second death.
    const SimId corpse = character(sim, Kind::Dummy, {0, 400, -300}, 0.0);
    sim.tick();
    std::vector<SimId> dead;
    for (const auto& e : events_of(sim, SimEventKind::Death)) dead.push_back(e.ids[0]);
    const SimId prop_id = *sim.world().get<SimId>(prop);
    EXPECT_EQ(dead, (std::vector<SimId>{player, edge, rat, prop_id}));  // once each
    EXPECT_EQ(std::count(dead.begin(), dead.end(), corpse), 0);
    EXPECT_GT(sim.world().get<Health>(sim.entity(outside))->current, 0.0);
    EXPECT_GT(sim.world().get<Health>(sim.entity(cyclop))->current, 0.0);
    EXPECT_EQ(sim.world().get<Health>(prop)->current, 0.0);
    sim.tick();  // the props' own system breaks it on its next run
    EXPECT_TRUE(sim.world().get<Destroyable>(prop)->broken_at.has_value());
}

TEST(FloorCollapse, TeardownTakesCollapsesAndFallTraps) {
    Sim sim;
    floor_collapse_spawn(sim.world(), config(5, 1, {}, true), 1, {0, 0, 0});
    // The fall trap has to go as well: it needs no start, so one left behind would kill a
    // character of the next run in the same place.
    sim.push(cmd::TeardownRun{});
    sim.tick();
    EXPECT_EQ(whorl::query<const FloorCollapse&>(sim.world()).count(), 0u);
    EXPECT_EQ(whorl::query<const FallTrap&>(sim.world()).count(), 0u);
    EXPECT_EQ(whorl::query<const LevelBox&>(sim.world()).count(), 0u);
    // A player of the next run on the same offset lives, and the old id starts nothing.
    const SimId next = character(sim, Kind::Dummy, {0, 0, -300});
    sim.push(cmd::StartFloorCollapse{1});
    sim.tick();
    EXPECT_GT(sim.world().get<Health>(sim.entity(next))->current, 0.0);
    EXPECT_TRUE(collapse_events(sim).empty());
}

// ---------------------------------------------------------------- throne

SimId boss_at(Sim& sim, glm::vec3 at, bool phased, double hp = 0.0) {
    // With hp at its default of 0 the boss is dead from the outset, so no killing blow is needed.
    // What marks it as phased is that boss_phases is set; the timings themselves stay at their
    // defaults.
    const SimId id = character(sim, Kind::Dummy, at, hp);
    MonsterKit kit;
    if (phased) kit.boss_phases = BossPhaseTimings{};
    sim.world().insert(sim.entity(id), kit);
    return id;
}

TEST(Throne, APhasedBossDeathLowersItsOwnFloorsThroneOnce) {
    Sim sim;
    const Entity here = sim.world().spawn(ThronePiece{{0, 0, 0}});
    const Entity there = sim.world().spawn(ThronePiece{{20000, 0, 0}});
    boss_at(sim, {100, 0, 0}, false);  // no phases: never
    const SimId first = boss_at(sim, {100, 0, 0}, true);
    const SimId second = boss_at(sim, {200, 0, 0}, true);
    const SimId alive = boss_at(sim, {200, 0, 0}, true, 10);
    // The second tick would repeat the events if a dead boss were handled more than once.
    sim.tick(2);
    std::vector<SimId> down;
    for (const auto& e : events_of(sim, SimEventKind::ThroneEvent)) down.push_back(e.ids[0]);
    EXPECT_EQ(down, (std::vector<SimId>{first, second}));
    EXPECT_TRUE(sim.world().has<phys::ColliderDisabled>(here));
    EXPECT_FALSE(sim.world().has<phys::ColliderDisabled>(there));
    EXPECT_FALSE(sim.world().has<ThroneDown>(sim.entity(alive)));
}

}  // namespace
}  // namespace gs_sim
