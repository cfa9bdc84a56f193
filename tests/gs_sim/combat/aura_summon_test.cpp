/*
 * Checks ground areas that slow whoever stands in them, and the summons a caster makes. Each test
 * builds its own Sim, gives its actors health, and then calls the spawn, tick, cast or upkeep
 * function directly on the world. State passes through world resources and components: the
 * AuraAreas list, the TickCount that ages are measured from, and the Buffs, Summoned and Health of
 * the actors. Tests that need solid geometry add it and run one tick before spawning or casting;
 * the age and delay tests write TickCount by hand so that the limits fall on exact ticks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// Sets current and maximum health to the same value, so an hp of 0 makes an actor that exists in
// the world but counts as dead.
SimId living(Sim& sim, glm::vec3 at, Kind kind = Kind::Dummy, double hp = 100) {
    SimId id = sim.spawn(kind, at);
    sim.world().insert(sim.entity(id), Health{hp, hp});
    return id;
}

// Null means either no Buffs component or a list without a slow. The pointer leads into the
// component's own list, so read it before anything changes that list.
const buff::Slow* slow_on(Sim& sim, SimId id) {
    const Buffs* b = sim.world().get<Buffs>(sim.entity(id));
    if (b == nullptr) return nullptr;
    for (const auto& e : b->list) {
        if (const auto* s = e.as<buff::Slow>()) return s;
    }
    return nullptr;
}

// Keys are (seconds, radius) pairs, and an empty list gives radius 0. The slow is fixed at 0.4 for
// 2 s, which the checks below count on.
AuraSpec spec_of(std::vector<CurveKey> keys, float max_exist, bool hostile_only = false) {
    AuraSpec s;
    s.radius_keys = std::move(keys);
    s.slow_factor = 0.4;
    s.slow_secs = 2.0f;
    s.half_height = 50.0f;
    s.max_exist = max_exist;
    s.hostile_only = hostile_only;
    return s;
}

// The centre comes from the target in the owner's MonsterAi: x is 400, not the owner's 0, and z is
// the floor's 0, not the target's 90.
TEST(AuraAreas, LaidOnTheGroundUnderTheTarget) {
    Sim sim;
    sim.floor();
    sim.tick(1);
    SimId owner = living(sim, {0, 0, 90}, Kind::Monster);
    SimId target = living(sim, {400, 0, 90});
    MonsterAi ai;
    ai.target = target;
    sim.world().insert(sim.entity(owner), ai);
    aura_areas_spawn(sim.world(), owner, sim.entity(owner), spec_of({{0, 100}}, 10));
    const auto& list = sim.world().resource<AuraAreas>().list;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NEAR(list[0].centre.x, 400.0f, 1e-3);
    EXPECT_NEAR(list[0].centre.z, 0.0f, 0.1);
    // Nothing below: 90 cm down.
    Sim air;
    SimId o = living(air, {0, 0, 1000}, Kind::Monster);
    // This owner has no MonsterAi and so no target: the area goes under the owner itself, at 1000
    // - 90 = 910.
    aura_areas_spawn(air.world(), o, air.entity(o), spec_of({}, 10));
    EXPECT_NEAR(air.world().resource<AuraAreas>().list[0].centre.z, 910.0f, 1e-3);
}

TEST(AuraAreas, SlowsWhoStandsInsideWhileItLasts) {
    Sim sim;
    SimId owner = living(sim, {0, 0, 90}, Kind::Monster);
    // The radius runs linearly between keys: halfway from 100 at 0 s to 300 at 2 s it is 200, so
    // the reach is 235.
    SimId inside = living(sim, {0, 234, 90});    // radius 200 at 1 s, + 35
    SimId outside = living(sim, {0, 246, 90});
    SimId above = living(sim, {0, 0, 90 + 141});  // half height 50 + 90 above the centre at 0
    SimId dead = living(sim, {10, 0, 90}, Kind::Dummy, 0);
    sim.world().resource_mut<TickCount>().value = 100;
    // Pushed straight into the list to choose its start tick: from 70 to 100 is 30 ticks, one
    // second.
    AuraArea a{spec_of({{0, 100}, {2, 300}}, 3), owner, 70, {0, 0, 0}};  // age 1 s
    sim.world().init_resource<AuraAreas>().list.push_back(a);
    // Centre at z 0 while actors stand at 90: the vertical reach is 140.
    aura_areas_tick(sim.world());
    ASSERT_NE(slow_on(sim, inside), nullptr);
    EXPECT_DOUBLE_EQ(slow_on(sim, inside)->rate, 0.4);
    // 2 s at 30 ticks a second is 60, and the slow is given one tick more.
    EXPECT_EQ(sim.world().get<Buffs>(sim.entity(inside))->list[0].remaining, 61u);
    EXPECT_EQ(slow_on(sim, outside), nullptr);
    EXPECT_EQ(slow_on(sim, above), nullptr);
    EXPECT_EQ(slow_on(sim, dead), nullptr);
    EXPECT_NE(slow_on(sim, owner), nullptr);  // not hostile-only: the owner too
    // At age 3 s the area is gone.
    sim.world().resource_mut<TickCount>().value = 160;
    // 160 - 70 = 90 ticks is exactly the 3 s limit, so reaching the limit already removes the
    // area.
    aura_areas_tick(sim.world());
    EXPECT_TRUE(sim.world().resource<AuraAreas>().list.empty());
}

// All three are monsters within the reach of 35, so neither kind nor distance spares anyone: the
// summon is left out through the owner named in its Summoned component.
TEST(AuraAreas, HostileOnlySparesTheOwnerAndItsSummons) {
    Sim sim;
    SimId owner = living(sim, {0, 0, 0}, Kind::Monster);
    SimId summon = living(sim, {10, 0, 0}, Kind::Monster);
    SimId other = living(sim, {20, 0, 0}, Kind::Monster);
    sim.world().insert(sim.entity(summon), Summoned{owner, "Totem", 0, false, std::nullopt});
    sim.world().resource_mut<TickCount>().value = 1;
    sim.world().init_resource<AuraAreas>().list.push_back(
        AuraArea{spec_of({}, 5, true), owner, 0, {0, 0, 0}});  // no keys: radius 0, reach 35
    aura_areas_tick(sim.world());
    EXPECT_EQ(slow_on(sim, owner), nullptr);
    EXPECT_EQ(slow_on(sim, summon), nullptr);
    EXPECT_NE(slow_on(sim, other), nullptr);
    // An area that may not live at all never applies.
    Sim s2;
    SimId t = living(s2, {0, 0, 0});
    s2.world().init_resource<AuraAreas>().list.push_back(AuraArea{spec_of({}, 0), SimId{99}, 0, {}});
    aura_areas_tick(s2.world());
    EXPECT_EQ(slow_on(s2, t), nullptr);
}

// Puts the entries in a row along x at 200, 400, 600 and so on, relative to the caster, so that
// they do not compete for one spot.
SummonSpec totem_spec(std::uint32_t limit, std::size_t entries) {
    SummonSpec spec;
    spec.limit = limit;
    spec.radius = 300;
    spec.min_distance = 100;
    spec.searches = 4;
    for (std::size_t i = 0; i < entries; ++i) {
        SummonEntry e;
        e.monster_key = "Totem";
        e.monster.health = 30;
        e.monster.kit.name = "Totem";
        e.relative = {200.0f * static_cast<float>(i + 1), 0, 0};
        spec.entries.push_back(e);
    }
    return spec;
}

TEST(Summons, LimitCountsTheSummonsJustMade) {
    Sim sim;
    SimId caster = living(sim, {0, 0, 90}, Kind::Monster);
    // Three entries against a limit of 2: the count has to grow while the cast runs, or all three
    // would appear.
    summon_cast_all(sim.world(), caster, sim.entity(caster), totem_spec(2, 3));
    EXPECT_EQ(summon_live_count(sim.world(), caster), 2u);
    summon_cast_all(sim.world(), caster, sim.entity(caster), totem_spec(0, 3));
    EXPECT_EQ(summon_live_count(sim.world(), caster), 2u);
    // The summon stands where the turned relative point is free, facing as the caster.
    bool found = false;
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        const Summoned* s = sim.world().get<Summoned>(e);
        if (s == nullptr) continue;
        EXPECT_EQ(s->owner, caster);
        EXPECT_EQ(sim.world().get<Health>(e)->current, 30.0);
        EXPECT_TRUE(sim.world().has<MonsterAi>(e));
        if (sim.world().get<whorl::physics::Position>(e)->value == glm::vec3(200, 0, 90)) found = true;
    }
    EXPECT_TRUE(found);
}

// Standing on the floor, the caster's body touches it, and so does the
// summon's at the caster's height: the floor does not take the spot.
TEST(Summons, ACasterStandingOnTheFloorSummonsAtItsHeight) {
    Sim sim;
    sim.floor();
    // The tick comes after the floor is added and before the cast, so that the spot search meets
    // the floor.
    sim.tick(1);
    SimId caster = living(sim, {0, 0, 90}, Kind::Monster);
    summon_cast_all(sim.world(), caster, sim.entity(caster), totem_spec(1, 1));
    ASSERT_EQ(summon_live_count(sim.world(), caster), 1u);
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (sim.world().has<Summoned>(e)) {
            EXPECT_EQ(sim.world().get<whorl::physics::Position>(e)->value, glm::vec3(200, 0, 90));
        }
    }
}

// The first cast finds every spot inside the solid box and makes nothing, rather than a summon in
// the wall. The second succeeds in the same box, which shows that the dragon path does not test
// for room.
TEST(Summons, OccupiedSpotsAndTheDragonPath) {
    Sim sim;
    sim.box({-2000, -2000, -100}, {2000, 2000, 5000});  // everything is solid
    sim.tick(1);
    SimId caster = living(sim, {0, 0, 90}, Kind::Monster);
    auto spec = totem_spec(5, 1);
    summon_cast_all(sim.world(), caster, sim.entity(caster), spec);
    EXPECT_EQ(summon_live_count(sim.world(), caster), 0u);
    // A dragon template goes to home + relative with no spot search.
    MonsterAi ai;
    ai.spawn_location = {10, 20, 30};
    sim.world().insert(sim.entity(caster), ai);
    // Setting this pointer is what selects the dragon path; an empty CircleAttacks is enough. Home
    // (10, 20, 30) plus (200, 0, 0) gives (210, 20, 30), and the caster's own position plays no
    // part.
    spec.entries[0].monster.dragon = std::make_shared<const CircleAttacks>();
    summon_cast_all(sim.world(), caster, sim.entity(caster), spec);
    ASSERT_EQ(summon_live_count(sim.world(), caster), 1u);
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (!sim.world().has<Summoned>(e)) continue;
        EXPECT_TRUE(sim.world().has<ShadowDragon>(e));
        EXPECT_FALSE(sim.world().has<MoveInput>(e));
        EXPECT_EQ(sim.world().get<whorl::physics::Position>(e)->value, glm::vec3(210, 20, 30));
    }
}

// The fourth Summoned value decides whether the summon follows its owner into death, the third how
// many seconds later. The upkeep notes the tick at which it first finds the owner dead and counts
// from there.
TEST(Summons, DieAfterTheirOwnerWhenAsked) {
    Sim sim;
    SimId caster = living(sim, {0, 0, 90}, Kind::Monster);
    SimId keeper = living(sim, {300, 0, 90}, Kind::Monster);
    SimId loyal = living(sim, {600, 0, 90}, Kind::Monster);
    sim.world().insert(sim.entity(keeper), Summoned{caster, "Totem", 2.0f, true, std::nullopt});
    sim.world().insert(sim.entity(loyal), Summoned{caster, "Totem", 0.0f, false, std::nullopt});
    summon_upkeep_system(sim.world());
    EXPECT_FALSE(sim.world().get<Summoned>(sim.entity(keeper))->owner_gone_at);
    sim.world().get_mut<Health>(sim.entity(caster))->current = 0;
    auto& ticks = sim.world().resource_mut<TickCount>();
    ticks.value = 10;
    summon_upkeep_system(sim.world());
    EXPECT_EQ(sim.world().get<Summoned>(sim.entity(keeper))->owner_gone_at, 10u);
    // Gone at tick 10 with a delay of 2 s, 60 ticks: still alive at 69, dead at 70. The runs in
    // between must not move the noted tick.
    sim.world().resource_mut<TickCount>().value = 69;
    summon_upkeep_system(sim.world());
    EXPECT_GT(sim.world().get<Health>(sim.entity(keeper))->current, 0.0);
    sim.world().resource_mut<TickCount>().value = 70;
    summon_upkeep_system(sim.world());
    EXPECT_EQ(sim.world().get<Health>(sim.entity(keeper))->current, 0.0);
    EXPECT_GT(sim.world().get<Health>(sim.entity(loyal))->current, 0.0);
    // The caster's health was set to 0 by hand, so the one Death event is the keeper's.
    int deaths = 0;
    for (const auto& ev : sim.world().resource<SimEvents>().events()) deaths += ev.kind == SimEventKind::Death;
    EXPECT_EQ(deaths, 1);
}

// With the centre taken, the search rings the caster between the least
// distance and the radius; a radius inside the least distance leaves the
// ring at the least distance itself, never closer.
TEST(Summons, ASearchInsideItsLeastDistanceStaysAtIt) {
    Sim sim;
    sim.box({160, -40, 50}, {240, 40, 150});  // the relative point (200, 0) is taken
    sim.tick(1);
    SimId caster = living(sim, {0, 0, 90}, Kind::Monster);
    SummonSpec spec = totem_spec(1, 1);
    spec.radius = 50;
    spec.min_distance = 120;
    spec.searches = 6;
    summon_cast_all(sim.world(), caster, sim.entity(caster), spec);
    ASSERT_EQ(summon_live_count(sim.world(), caster), 1u);
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (!sim.world().has<Summoned>(e)) continue;
        const glm::vec3 at = sim.world().get<whorl::physics::Position>(e)->value;
        // The direction is left open and just the distance is checked. The ring comes no nearer to
        // the box than x = 120, 40 short of its face at 160.
        EXPECT_NEAR(std::hypot(at.x, at.y), 120.0f, 1e-3f);
        EXPECT_EQ(at.z, 90.0f);
    }
}

}  // namespace
}  // namespace gs_sim
