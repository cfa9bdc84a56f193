#include <cmath>

#include "gs_sim/core/components.hpp"
#include "gs_sim/sim_fixture.hpp"

using namespace gs_sim;
using gs_sim::testing::Sim;
namespace phys = whorl::physics;

namespace {

// A player standing on a flat floor, settled on the ground.
struct Walker {
    Sim sim;
    SimId id;
    explicit Walker(glm::vec3 at = {0, 0, 91}, float speed = 300.0f) {
        sim.floor();
        id = sim.spawn(Kind::Player, at, speed);
        sim.tick(3);
    }
    void wish(float x, float y) { sim.push(cmd::Move{id, x, y}); }
};

}  // namespace

TEST(Movement, SpawnedActorSettlesOnTheGround) {
    Walker w;
    EXPECT_TRUE(w.sim.state(w.id).grounded);
    EXPECT_NEAR(w.sim.pos(w.id).z, 90.5f, 0.55f);
    // Standing still it comes to rest and stays put, regaining nothing beyond 100.
    w.sim.tick(2);
    EXPECT_TRUE(w.sim.state(w.id).resting);
    glm::vec3 before = w.sim.pos(w.id);
    w.sim.tick(10);
    EXPECT_EQ(w.sim.pos(w.id), before);
    EXPECT_EQ(w.sim.state(w.id).stamina, 100.0f);
}

TEST(Movement, WalksAtItsSpeedAndAWishLongerThanOneIsClamped) {
    for (float len : {1.0f, 5.0f}) {
        Walker w;
        w.wish(len, 0);
        float x0 = w.sim.pos(w.id).x;
        w.sim.tick(30);
        EXPECT_NEAR(w.sim.pos(w.id).x - x0, 300.0f, 0.5f) << len;
        EXPECT_TRUE(w.sim.state(w.id).grounded);
        EXPECT_NEAR(w.sim.pos(w.id).z, 90.5f, 0.55f);
    }
    Walker half;
    half.wish(0, 0.5f);
    half.sim.tick(30);
    EXPECT_NEAR(half.sim.pos(half.id).y, 150.0f, 0.5f);
}

TEST(Movement, SprintSpendsStaminaUntilExhaustedThenWalksAndRecovers) {
    Walker w;
    w.wish(1, 0);
    w.sim.push(cmd::MoveModes{w.id, 1, 0});
    float x0 = w.sim.pos(w.id).x;
    w.sim.tick(30);
    EXPECT_NEAR(w.sim.pos(w.id).x - x0, 450.0f, 0.5f);
    EXPECT_NEAR(w.sim.state(w.id).stamina, 80.0f, 1e-3f);
    EXPECT_TRUE(w.sim.state(w.id).sprinting);

    w.sim.state(w.id).stamina = 0.5f;
    w.sim.tick(1);
    EXPECT_EQ(w.sim.state(w.id).stamina, 0.0f);
    EXPECT_TRUE(w.sim.state(w.id).exhausted);
    // Walking pace while exhausted, regaining 0.5 a tick; sprint is back at 25.
    x0 = w.sim.pos(w.id).x;
    w.sim.tick(49);
    EXPECT_NEAR(w.sim.pos(w.id).x - x0, 49 * 10.0f, 0.5f);
    EXPECT_FALSE(w.sim.state(w.id).sprinting);
    EXPECT_NEAR(w.sim.state(w.id).stamina, 24.5f, 1e-3f);
    w.sim.tick(2);
    EXPECT_TRUE(w.sim.state(w.id).sprinting);
    EXPECT_FALSE(w.sim.state(w.id).exhausted);
}

TEST(Movement, SprintIsRefusedWhileCrouchingOrSlowed) {
    Walker crouch;
    crouch.wish(1, 0);
    crouch.sim.push(cmd::MoveModes{crouch.id, 1, 1});
    float x0 = crouch.sim.pos(crouch.id).x;
    crouch.sim.tick(30);
    EXPECT_NEAR(crouch.sim.pos(crouch.id).x - x0, 150.0f, 0.5f);
    EXPECT_EQ(crouch.sim.state(crouch.id).stamina, 100.0f);

    Walker slowed;
    // The buffs system clears the buffs of anything without health.
    slowed.sim.world().insert(slowed.sim.entity(slowed.id), Health{100, 100});
    slowed.sim.world().insert(slowed.sim.entity(slowed.id),
                              Buffs{{BuffEntry{.payload = buff::Slow{.rate = 0.5}, .remaining = BuffEntry::kEndless}}});
    slowed.wish(1, 0);
    slowed.sim.push(cmd::MoveModes{slowed.id, 1, 0});
    x0 = slowed.sim.pos(slowed.id).x;
    slowed.sim.tick(30);
    EXPECT_NEAR(slowed.sim.pos(slowed.id).x - x0, 150.0f, 0.5f);
    EXPECT_FALSE(slowed.sim.state(slowed.id).sprinting);
}

TEST(Movement, JumpRisesFallsAndLandsUsingTheTicksStamina) {
    Walker w;
    float z0 = w.sim.pos(w.id).z;
    w.sim.push(cmd::Jump{w.id});
    w.sim.tick(1);
    EXPECT_FALSE(w.sim.state(w.id).grounded);
    EXPECT_FALSE(w.sim.input(w.id).jump);
    EXPECT_NEAR(w.sim.state(w.id).stamina, 90.0f, 1e-4f);
    float peak = z0;
    int ticks = 1;
    while (!w.sim.state(w.id).grounded && ticks < 100) {
        w.sim.tick(1);
        peak = std::max(peak, w.sim.pos(w.id).z);
        ++ticks;
    }
    // About v^2 / 2g = 90 cm up, and down again in under a second.
    EXPECT_NEAR(peak - z0, 80.0f, 10.0f);
    EXPECT_LT(ticks, 30);
    EXPECT_NEAR(w.sim.pos(w.id).z, z0, 1.05f);
    EXPECT_EQ(w.sim.state(w.id).velocity.z, 0.0f);

    // 9.5 regains 0.5 and jumps to 0; 9.4 cannot jump.
    for (auto [stamina, jumps] : {std::pair{9.5f, true}, std::pair{9.4f, false}}) {
        Walker v;
        v.sim.state(v.id).stamina = stamina;
        v.sim.state(v.id).resting = false;
        v.sim.push(cmd::Jump{v.id});
        v.sim.tick(1);
        EXPECT_EQ(!v.sim.state(v.id).grounded, jumps) << stamina;
        if (jumps) {
            EXPECT_EQ(v.sim.state(v.id).stamina, 0.0f);
        }
    }
}

TEST(Movement, AJumpPressInTheAirWithoutAirJumpsIsLost) {
    Sim sim;
    SimId id = sim.spawn(Kind::Player, {0, 0, 1000});
    sim.tick(2);
    float vz = sim.state(id).velocity.z;
    sim.push(cmd::Jump{id});
    sim.tick(1);
    EXPECT_LT(sim.state(id).velocity.z, vz);
    EXPECT_FALSE(sim.input(id).jump);
    // With an air jump it jumps and spends it.
    sim.state(id).air_jumps = 1;
    sim.push(cmd::Jump{id});
    sim.tick(1);
    EXPECT_GT(sim.state(id).velocity.z, 300.0f);
    EXPECT_EQ(sim.state(id).air_jumps, 0);
}

TEST(Movement, FallsUnderGravityAndLands) {
    Sim sim;
    sim.floor();
    SimId id = sim.spawn(Kind::Player, {0, 0, 600});
    sim.tick(2);
    EXPECT_NEAR(sim.state(id).velocity.z, -2 * 32.666668f, 1e-3f);
    sim.tick(60);
    EXPECT_TRUE(sim.state(id).grounded);
    EXPECT_NEAR(sim.pos(id).z, 91.0f, 1.0f);
    EXPECT_EQ(sim.state(id).velocity.z, 0.0f);
}

TEST(Movement, StepsUpA45cmLedgeButNotA60cmOne) {
    for (auto [height, climbs] : {std::pair{45.0f, true}, std::pair{60.0f, false}}) {
        Walker w;
        w.sim.box({100, -500, 0}, {400, 500, height});
        w.sim.tick(1);
        w.wish(1, 0);
        w.sim.tick(30);
        glm::vec3 p = w.sim.pos(w.id);
        if (climbs) {
            EXPECT_GT(p.x, 150.0f) << height;
            EXPECT_NEAR(p.z, height + 91.0f, 1.5f) << height;
            EXPECT_TRUE(w.sim.state(w.id).grounded);
        } else {
            EXPECT_LT(p.x, 100.0f - 35.0f) << height;
            EXPECT_NEAR(p.z, 90.5f, 0.55f) << height;
        }
    }
}

TEST(Movement, SlidesAlongAWallMetAtAnAngle) {
    Walker w;
    w.sim.box({-1000, 150, 0}, {1000, 250, 300});
    w.sim.tick(1);
    // 30 degrees off the wall.
    w.wish(std::cos(0.5236f), std::sin(0.5236f));
    w.sim.tick(30);
    glm::vec3 p = w.sim.pos(w.id);
    EXPECT_LT(p.y, 150.0f - 35.0f);
    EXPECT_GT(p.y, 150.0f - 35.0f - 1.5f);
    // It keeps the part of its speed along the wall.
    EXPECT_GT(p.x, 300.0f * std::cos(0.5236f) - 5.0f);
}

TEST(Movement, SnapsToARampGoingDown) {
    Sim sim;
    // A ramp z = -x / 2 (normal z 0.894), as a mesh.
    std::vector<glm::vec3> v{
        {-200, -200, 100}, {2000, -200, -1000}, {2000, 200, -1000}, {-200, 200, 100}};
    std::vector<std::array<std::uint32_t, 3>> t{{0, 1, 2}, {0, 2, 3}};
    sim.world().spawn(phys::Position{}, phys::Collider::trimesh(phys::TriMesh::build(v, t)),
                      phys::RigidBody::Static);
    SimId id = sim.spawn(Kind::Player, {0, 0, 200});
    sim.tick(20);
    ASSERT_TRUE(sim.state(id).grounded);
    sim.push(cmd::Move{id, 1, 0});
    float x0 = sim.pos(id).x;
    for (int i = 0; i < 60; ++i) {
        sim.tick(1);
        ASSERT_TRUE(sim.state(id).grounded) << "tick " << i;
    }
    glm::vec3 p = sim.pos(id);
    EXPECT_NEAR(p.x - x0, 600.0f, 1.0f);
    // The capsule's sphere rests on the slope: 35 / cos + 55 above it, plus the clearance.
    float ground = -0.5f * p.x;
    EXPECT_NEAR(p.z - ground, 35.0f / 0.8944272f + 55.0f + 1.0f, 1.5f);
}

TEST(Movement, DeadActorsLeaveTheirLayerBeforeTheMovementStep) {
    Walker w;
    SimId other = w.sim.spawn(Kind::Monster, {75, 0, 91});
    w.sim.push(cmd::MakeCombatant{Combatant{}, other, 10.0});
    w.sim.tick(3);
    w.wish(1, 0);
    // Alive, the other blocks.
    w.sim.tick(1);
    EXPECT_LT(w.sim.pos(w.id).x, 5.0f);
    // Killed in this tick before the movement step: the walker passes.
    float x0 = w.sim.pos(w.id).x;
    w.sim.world().get_mut<Health>(w.sim.entity(other))->current = 0.0;
    w.sim.tick(1);
    EXPECT_NEAR(w.sim.pos(w.id).x - x0, 10.0f, 0.05f);
    EXPECT_EQ(w.sim.world().get<phys::CollisionLayers>(w.sim.entity(other))->memberships, 0u);
    // Brought back, it is in layer 0 again.
    w.sim.world().get_mut<Health>(w.sim.entity(other))->current = 5.0;
    w.sim.tick(1);
    EXPECT_EQ(w.sim.world().get<phys::CollisionLayers>(w.sim.entity(other))->memberships, 1u);
}

TEST(Movement, ForcedMotionAndRooting) {
    struct Case {
        std::vector<BuffEntry> buffs;
        bool dead;
        float expect_dx;
    };
    std::vector<Case> cases{
        {{BuffEntry{.payload = buff::CastLock{}}}, false, 0.0f},                                    // stops walking
        {{BuffEntry{.payload = buff::CastLock{}}, BuffEntry{.payload = buff::Knockback{{90, 0}}}}, false, 3.0f},  // but not a push
        {{BuffEntry{.payload = buff::Petrified{}}, BuffEntry{.payload = buff::Knockback{{90, 0}}}}, false, 0.0f},   // rooted: nothing
        {{BuffEntry{.payload = buff::Knockback{{90, 0}}}}, true, 3.0f},                     // dead and pushed
        {{}, true, 0.0f},                                                     // dead does not walk
    };
    for (const Case& c : cases) {
        Walker w;
        w.sim.push(cmd::MakeCombatant{Combatant{}, w.id, c.dead ? 0.0 : 10.0});
        w.sim.tick(1);
        w.sim.world().insert(w.sim.entity(w.id), Buffs{c.buffs});
        w.wish(0, 1);
        float x0 = w.sim.pos(w.id).x;
        float y0 = w.sim.pos(w.id).y;
        w.sim.tick(1);
        EXPECT_NEAR(w.sim.pos(w.id).x - x0, c.expect_dx, 0.01f);
        if (c.expect_dx > 0 || c.dead || c.buffs.size() != 1 || c.buffs[0].kind() != BuffKind::CastLock) {
            EXPECT_NEAR(w.sim.pos(w.id).y - y0, 0.0f, 0.01f);
        }
    }
}

TEST(Movement, FlyingRisesAtTheLimitedSpeed) {
    struct Case {
        float below, speed, rise;
    };
    for (Case c : {Case{10, 300, 10}, Case{100, 100, 5}}) {
        Sim sim;
        SimId id = sim.spawn(Kind::Monster, {0, 0, 1000}, c.speed);
        sim.input(id).fly_height = 1000.0f + c.below;
        sim.tick(1);
        EXPECT_NEAR(sim.pos(id).z - 1000.0f, c.rise, 1e-3f);
        EXPECT_FALSE(sim.state(id).grounded);
    }
}

TEST(Movement, SpeedCurveIsPiecewiseLinear) {
    std::vector<std::pair<float, float>> keys{{0, 0}, {10, 100}};
    EXPECT_EQ(speed_curve_at(keys, -1), 0.0f);
    EXPECT_EQ(speed_curve_at(keys, 5), 50.0f);
    EXPECT_EQ(speed_curve_at(keys, 10), 100.0f);
    EXPECT_EQ(speed_curve_at({}, 3), 0.0f);
}
