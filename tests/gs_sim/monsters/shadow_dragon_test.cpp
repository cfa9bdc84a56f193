#include "gs_sim/monsters/shadow_dragon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

constexpr float kPi = std::numbers::pi_v<float>;

struct HitLog {
    struct Hit {
        SimId attacker, target;
        std::uint64_t tick;
        whorl::Entity attacker_entity;
    };
    std::vector<Hit> hits;
};

std::shared_ptr<CircleAttacks> arena() {
    auto a = std::make_shared<CircleAttacks>();
    a->points = {{600, 0, 400, kPi}, {0, 600, 400, -kPi / 2}};
    a->spawn.length = 0.1f;
    a->circle.length = 8.0f;
    a->circle_hits = {{0.0f, 4.0f, 1.0f, 1}, {4.0f, 4.0f, 1.0f, 2}};
    SprayAttack s;
    s.montage.length = 0.5f;
    s.start = 0.1f;
    s.interval = 0.1f;
    s.count = 3;
    s.trace_distance = 3000.0f;
    s.pitch = -kPi / 2;  // straight down
    a->sprays = {s};
    a->area.radius = 120.0f;
    a->area.half_height = 60.0f;
    a->area.lifetime = 2.0f;
    a->area.burn_duration = 1.0f;
    a->area.period = 0.5f;
    a->area.damage_rate = 0.5;
    a->area.element = 1;
    a->interval = 0.0f;
    return a;
}

struct Arena {
    Sim sim;
    RootMotionTable table;
    HitLog log;
    SimId dragon;
    Arena(std::shared_ptr<const CircleAttacks> data, glm::vec3 at = {0, 0, 400}) {
        sim.floor();
        sim.tick(1);
        dragon = sim.spawn(Kind::Monster, at);
        auto e = sim.entity(dragon);
        sim.world().insert(e, Combatant{});
        sim.world().insert(e, Health{100, 100});
        sim.world().insert(e, Aim{});
        sim.world().insert(e, MonsterKit{});
        ShadowDragon dragon;  // as a summon makes it: phase Spawn, location 1, yaw 0
        dragon.attacks = std::move(data);
        dragon.position = at;
        dragon.speed = 3000.0f;
        sim.world().insert(e, std::move(dragon));
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            shadow_dragon_step(sim.world(), table,
                               [this](whorl::World& w, SimId a, whorl::Entity ae, SimId t, whorl::Entity,
                                      std::uint8_t, double, glm::vec3, const AttackBlock&) {
                                   log.hits.push_back({a, t, w.resource<TickCount>().value, ae});
                               });
            sim.world().resource_mut<TickCount>().value += 1;
        }
    }
    const ShadowDragon& state() { return *sim.world().get<ShadowDragon>(sim.entity(dragon)); }
    SimId player(glm::vec3 at, Kind kind = Kind::Player) {
        SimId id = sim.spawn(kind, at);
        sim.world().insert(sim.entity(id), Combatant{});
        sim.world().insert(sim.entity(id), Health{100, 100});
        return id;
    }
};

// The dragons draw from the one random stream, so they step in id order: the
// lower id draws first and picks what a lone dragon of the same stream picks.
TEST(ShadowDragon, DragonsDrawFromTheStreamInIdOrder) {
    auto data = arena();
    data->sprays.assign(64, data->sprays.front());
    auto picks = [&](int dragons) {
        Sim sim;
        sim.floor();
        sim.tick(1);
        std::vector<SimId> ids;
        for (int i = 0; i < dragons; ++i) {
            const glm::vec3 at{static_cast<float>(i) * 2000.0f, 0, 400};
            const SimId id = sim.spawn(Kind::Monster, at);
            const whorl::Entity e = sim.entity(id);
            sim.world().insert(e, Health{100, 100});
            sim.world().insert(e, MonsterKit{});
            ShadowDragon d;
            d.attacks = data;
            d.position = at;
            d.phase = DragonFly{at, 0.0f};  // arrived: it picks its attack this tick
            sim.world().insert(e, std::move(d));
            ids.push_back(id);
        }
        RootMotionTable table;
        shadow_dragon_step(sim.world(), table,
                           [](whorl::World&, SimId, whorl::Entity, SimId, whorl::Entity,
                              std::uint8_t, double, glm::vec3, const AttackBlock&) {});
        std::vector<std::uint32_t> out;
        for (SimId id : ids) {
            const auto& phase = sim.world().get<ShadowDragon>(sim.entity(id))->phase;
            EXPECT_TRUE(std::holds_alternative<DragonAttack>(phase));
            out.push_back(std::holds_alternative<DragonAttack>(phase)
                              ? std::get<DragonAttack>(phase).attack
                              : 99);
        }
        return out;
    };
    const auto lone = picks(1);
    const auto both = picks(2);
    ASSERT_EQ(both.size(), 2u);
    ASSERT_NE(both[0], both[1]) << "the two draws must differ for the order to show";
    EXPECT_EQ(both[0], lone[0]);
}

TEST(ShadowDragon, SpawnCircleFlyAttackAndFires) {
    Arena a(arena());
    a.step(3);  // 0.1 s of spawn
    ASSERT_TRUE(std::holds_alternative<DragonCircle>(a.state().phase));
    EXPECT_FLOAT_EQ(a.state().yaw, kPi);
    a.step(30);  // the first section's notify at 1.0 s
    ASSERT_TRUE(std::holds_alternative<DragonFly>(a.state().phase));
    // Facing away from location 1 (yaw pi, the location ahead at +x is
    // behind): the next location is taken.
    EXPECT_EQ(a.state().location, 2u);
    int guard = 0;
    while (std::holds_alternative<DragonFly>(a.state().phase) && ++guard < 100) a.step();
    ASSERT_TRUE(std::holds_alternative<DragonAttack>(a.state().phase));
    const SimId target = a.player({0, 600, 90});
    const SimId monster = a.player({0, 620, 90}, Kind::Monster);
    a.sim.world().insert(a.sim.entity(monster), MonsterKit{});
    a.step(4);  // sprays at ticks 3, 6, 9 of the attack
    const auto& fires = a.sim.world().resource<DragonFires>().fires;
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_NEAR(fires[0].position.z, 0.0f, 0.5f);
    bool event = false;
    for (const auto& e : a.sim.world().resource<SimEvents>().events())
        if (e.kind == SimEventKind::DragonFire) event = e.ids[0] == a.dragon && e.f32s[0] == 120.0f;
    EXPECT_TRUE(event);
    // The player burns at once, the monster never.
    ASSERT_EQ(a.log.hits.size(), 1u);
    EXPECT_EQ(a.log.hits[0].target, target);
    EXPECT_EQ(a.log.hits[0].attacker, a.dragon);
    a.step(40);
    // Burns every 15 ticks while standing in a fire, first at once.
    ASSERT_GE(a.log.hits.size(), 3u);
    EXPECT_EQ(a.log.hits[1].tick - a.log.hits[0].tick, 15u);
    for (const auto& h : a.log.hits) EXPECT_NE(h.target, monster);
}

TEST(ShadowDragon, DeadDragonIsFrozenWhileItsFiresBurn) {
    Arena a(arena());
    a.step(3);
    auto& fires = a.sim.world().resource_mut<DragonFires>().fires;
    fires.push_back({{}, a.dragon, 100, arena()->area, {0, 0, 0}});
    const SimId target = a.player({0, 0, 90});
    a.sim.world().get_mut<Health>(a.sim.entity(a.dragon))->current = 0;
    const glm::vec3 before = a.sim.pos(a.dragon);
    const DragonPhase phase = a.state().phase;
    a.step(20);
    EXPECT_EQ(a.sim.pos(a.dragon), before);
    EXPECT_EQ(a.state().phase.index(), phase.index());
    ASSERT_FALSE(a.log.hits.empty());
    EXPECT_EQ(a.log.hits[0].target, target);
    // With the dragon gone from the index, its burns hit in the target's name.
    a.sim.world().resource_mut<SimIndex>().remove(a.dragon);
    const std::size_t before_gone = a.log.hits.size();
    a.step(20);
    ASSERT_GT(a.log.hits.size(), before_gone);
    EXPECT_EQ(a.log.hits.back().attacker, a.dragon);
    EXPECT_EQ(a.log.hits.back().attacker_entity, a.sim.entity(target));
    // The fire reaches a body's width (35) past its radius of 120, no further.
    const SimId edge = a.player({155.0f, 0, 90});
    const SimId beyond = a.player({155.5f, 0, 90});
    a.step(20);
    const auto burnt = [&](SimId id) {
        return std::any_of(a.log.hits.begin(), a.log.hits.end(),
                           [&](const auto& h) { return h.target == id; });
    };
    EXPECT_TRUE(burnt(edge));
    EXPECT_FALSE(burnt(beyond));
}

TEST(ShadowDragon, NoLocationsNoSegmentsAndNoLoopLength) {
    auto data = arena();
    data->points.clear();
    Arena a(data);
    a.step(3);
    EXPECT_EQ(a.state().yaw, 0.0f);  // keeps its yaw
    a.step(60);
    EXPECT_TRUE(std::holds_alternative<DragonCircle>(a.state().phase));  // stays circling

    // A loop of no length neither moves nor crosses its notify.
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        auto d2 = arena();
        d2->circle.length = bad;
        Arena b(d2);
        b.step(40);
        EXPECT_TRUE(std::holds_alternative<DragonCircle>(b.state().phase)) << bad;
    }

    // Root motion without segments moves nothing.
    DragonPose pose{{1, 2, 3}, 0.5f};
    RootMotionTable table;
    dragon_root_motion_advance(pose, {}, 0.0f, 1.0f, table);
    EXPECT_EQ(pose.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(pose.yaw, 0.5f);
}

// The spawn ends on the tick that reaches its length, not one later.
TEST(ShadowDragon, TheSpawnEndsOnTheTickThatReachesItsLength) {
    auto data = arena();
    data->spawn.length = 3.0f * 0.033333335f;  // the end of the third tick, exactly
    Arena a(data);
    a.step(2);
    EXPECT_TRUE(std::holds_alternative<DragonSpawn>(a.state().phase));
    a.step();
    EXPECT_TRUE(std::holds_alternative<DragonCircle>(a.state().phase));
}

// A notify at the very start of the loop is crossed on the tick the loop
// wraps round to it, and not on the tick the circling starts there.
TEST(ShadowDragon, ANotifyAtTheLoopsStartIsCrossedWhenTheLoopWraps) {
    auto data = arena();
    data->circle.length = 1.0f;
    data->circle_hits = {{0.0f, 1.0f, 0.0f, 1}};
    Arena a(data);
    a.step(3);  // the spawn
    ASSERT_TRUE(std::holds_alternative<DragonCircle>(a.state().phase));
    a.step(29);
    EXPECT_TRUE(std::holds_alternative<DragonCircle>(a.state().phase));
    a.step();  // from 29/30 s round to the loop's start
    EXPECT_TRUE(std::holds_alternative<DragonFly>(a.state().phase));
}

// A segment plays from its own start: at the time it starts, it is the one
// that moves the dragon, even inside an earlier segment.
TEST(ShadowDragon, ASegmentPlaysFromTheTimeItStarts) {
    RootMotionTable table;
    table["Fly"] = RootTrack{{0.0f, 2.0f}, {0.0f, 200.0f}, {0.0f, 0.0f}, {}, {}};
    std::vector<AnimSegment> segments{{"Fly", 0, 0, 2, 1}, {"Fly", 1, 0, 1, 1}};
    DragonPose pose{{0, 0, 0}, 0.0f};
    dragon_root_motion_advance(pose, segments, 1.0f, 1.5f, table);
    EXPECT_NEAR(pose.position.x, 50.0f, 1e-3f);
}

TEST(ShadowDragon, RootMotionTurnsWithTheDragon) {
    RootMotionTable table;
    table["Fly"] = RootTrack{{0.0f, 1.0f}, {0.0f, 100.0f}, {0.0f, 0.0f}, {}, {}};
    std::vector<AnimSegment> segments{{"Fly", 0, 0, 1, 1}};
    DragonPose pose{{0, 0, 0}, kPi / 2};
    dragon_root_motion_advance(pose, segments, 0.0f, 0.5f, table);
    EXPECT_NEAR(pose.position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(pose.position.y, 50.0f, 1e-3f);
}

}  // namespace
}  // namespace gs_sim

#include "gs_sim/asset_fixture.hpp"
#include "demo_data/monsters.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"

namespace gs_sim {
namespace {

TEST(ShadowDragon, DemoDragonSetsFiresThatBurnAPlayer) {
    testing::ScratchRoot s("dragon_demo");
    ASSERT_TRUE(gs_demo::write_demo_monsters(s.path));
    const MonsterBpTable bps = load_monster_bp(s.root());
    const RootMotionTable motion = load_root_motion(s.root());
    KitBuild ctx = KitBuild::at(s.root(), bps, motion);
    auto kit = monster_kit_build(ctx, *monster_table_lookup("ShadowDragon"));
    ASSERT_TRUE(kit) << kit.error().message();
    ASSERT_TRUE(kit->circle_attacks);
    Arena a(kit->circle_attacks);
    a.table = motion;
    int guard = 0;
    while (a.sim.world().resource<DragonFires>().fires.empty() && ++guard < 30 * 30) a.step();
    const auto& fires = a.sim.world().resource<DragonFires>().fires;
    ASSERT_FALSE(fires.empty());
    EXPECT_NEAR(fires[0].position.z, 0.0f, 0.5f);
    const SimId player = a.player(fires[0].position + glm::vec3(0, 0, 90));
    a.step(2);
    ASSERT_FALSE(a.log.hits.empty());
    EXPECT_EQ(a.log.hits.back().target, player);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

TEST(ShadowDragon, RaysPlaceFiresOnlyOnLevelGeometry) {
    Arena a(arena());
    const DamageArea area = arena()->area;
    auto e = a.sim.entity(a.dragon);
    // Down onto the floor; sideways into nothing; a zero direction; too short.
    EXPECT_TRUE(dragon_fire_place(a.sim.world(), a.dragon, e, {0, 0, 400}, {0, 0, -1}, 3000, area));
    EXPECT_FALSE(dragon_fire_place(a.sim.world(), a.dragon, e, {0, 0, 400}, {1, 0, 0}, 3000, area));
    EXPECT_FALSE(dragon_fire_place(a.sim.world(), a.dragon, e, {0, 0, 400}, {0, 0, 0}, 3000, area));
    EXPECT_FALSE(dragon_fire_place(a.sim.world(), a.dragon, e, {0, 0, 400}, {0, 0, -1}, 100, area));
    // A player's body in the way is not level geometry: the ray goes on to the floor.
    a.player({300, 0, 200});
    a.sim.tick(1);
    auto p = dragon_fire_place(a.sim.world(), a.dragon, e, {300, 0, 400}, {0, 0, -1}, 3000, area);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->z, 0.0f, 0.5f);
    EXPECT_EQ(a.sim.world().resource<DragonFires>().fires.size(), 2u);
}

}  // namespace
}  // namespace gs_sim
