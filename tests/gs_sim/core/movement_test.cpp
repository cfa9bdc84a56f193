/*
 * Runs the whole simulation on small scenes and compares where actors end up with displacements
 * worked out by hand. A test builds a world, queues commands or writes components directly,
 * advances some ticks, then reads position and movement state. Thirty ticks make one second, so
 * the usual speed of 300 cm/s is 10 cm a tick, and most expected numbers follow from that. Since
 * other systems run in the same tick, the helpers must build weapon, buff and attack states that
 * survive until the movement step. The closing table checks how factors, bonuses and forced motion
 * combine.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "gs_sim/core/components.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapons.hpp"

using namespace gs_sim;
using gs_sim::testing::Sim;
namespace phys = whorl::physics;

namespace {

// A player standing on a flat floor, settled on the ground.
struct Walker {
    // Each Walker owns a complete simulation, so tests that build several, or one per loop pass,
    // share no state between them.
    Sim sim;
    SimId id;
    // The default height puts the capsule just above the floor: its centre sits 35 + 55 = 90 cm
    // over its lowest point, which leaves 1 cm of clearance at 91. The floor has to exist before
    // the ticks, or the actor would start falling instead of settling.
    explicit Walker(glm::vec3 at = {0, 0, 91}, float speed = 300.0f) {
        sim.floor();
        id = sim.spawn(Kind::Player, at, speed);
        sim.tick(3);
    }
    // The command is queued and takes effect in a later tick. The wish then stays in force, which
    // is why tests send it once and run 30 ticks.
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
        // One second at 300 cm/s. Without the clamp the wish of length 5 would cover 1500 cm.
        EXPECT_NEAR(w.sim.pos(w.id).x - x0, 300.0f, 0.5f) << len;
        EXPECT_TRUE(w.sim.state(w.id).grounded);
        EXPECT_NEAR(w.sim.pos(w.id).z, 90.5f, 0.55f);
    }
    Walker half;
    // Wishes shorter than one are not stretched to full length: half a wish gives half the speed,
    // 150 cm in the second.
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
    // Sprinting multiplies the walk by 1.5: 450 cm instead of 300. The second costs 20 stamina, or
    // about 0.67 a tick.
    EXPECT_NEAR(w.sim.pos(w.id).x - x0, 450.0f, 0.5f);
    EXPECT_NEAR(w.sim.state(w.id).stamina, 80.0f, 1e-3f);
    EXPECT_TRUE(w.sim.state(w.id).sprinting);

    // Less than one tick of sprint costs, so the next tick drains it to exactly 0, not below, and
    // sets the exhausted flag.
    w.sim.state(w.id).stamina = 0.5f;
    w.sim.tick(1);
    EXPECT_EQ(w.sim.state(w.id).stamina, 0.0f);
    EXPECT_TRUE(w.sim.state(w.id).exhausted);
    // Walking pace while exhausted, regaining 0.5 a tick; sprint is back at 25.
    x0 = w.sim.pos(w.id).x;
    // Stops one tick short of the threshold: 49 * 0.5 = 24.5. The flag has to hold until 25,
    // otherwise the actor would flicker between sprinting and walking as soon as it had regained a
    // little.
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
    // Both modes are requested at once and crouching wins: the actor moves at half speed, 150 cm
    // in the second, and pays no stamina for the refused sprint.
    crouch.sim.push(cmd::MoveModes{crouch.id, 1, 1});
    float x0 = crouch.sim.pos(crouch.id).x;
    crouch.sim.tick(30);
    EXPECT_NEAR(crouch.sim.pos(crouch.id).x - x0, 150.0f, 0.5f);
    EXPECT_EQ(crouch.sim.state(crouch.id).stamina, 100.0f);

    Walker slowed;
    // The buffs system clears the buffs of anything without health.
    slowed.sim.world().insert(slowed.sim.entity(slowed.id), Health{100, 100});
    // The buff is endless so that it outlasts the 30 ticks. At rate 0.5 the walk covers 150 cm; a
    // sprint let through on top of it would reach 225.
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
    // The press is used up by the tick that handles it, so one command cannot cause a second jump
    // on landing.
    EXPECT_FALSE(w.sim.input(w.id).jump);
    EXPECT_NEAR(w.sim.state(w.id).stamina, 90.0f, 1e-4f);
    float peak = z0;
    int ticks = 1;
    // The cap of 100 ticks lets a jump that never lands fail the checks below instead of hanging
    // the test.
    while (!w.sim.state(w.id).grounded && ticks < 100) {
        w.sim.tick(1);
        peak = std::max(peak, w.sim.pos(w.id).z);
        ++ticks;
    }
    // About v^2 / 2g = 90 cm up, and down again in under a second.
    EXPECT_NEAR(peak - z0, 80.0f, 10.0f);
    // Gravity is 980 cm/s^2, so a rise of 90 cm needs a start of about 420 cm/s, and the flight
    // lasts 2 * 420 / 980 = 0.86 s, close to 26 ticks.
    EXPECT_LT(ticks, 30);
    EXPECT_NEAR(w.sim.pos(w.id).z, z0, 1.05f);
    EXPECT_EQ(w.sim.state(w.id).velocity.z, 0.0f);

    // 9.5 regains 0.5 and jumps to 0; 9.4 cannot jump.
    for (auto [stamina, jumps] : {std::pair{9.5f, true}, std::pair{9.4f, false}}) {
        Walker v;
        v.sim.state(v.id).stamina = stamina;
        // The settled actor may already be flagged as resting; clearing the flag along with the
        // stamina write makes it enter the tick as an active one.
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
    // There is no floor in this world, so the actor stays in the air for the whole test.
    SimId id = sim.spawn(Kind::Player, {0, 0, 1000});
    sim.tick(2);
    float vz = sim.state(id).velocity.z;
    sim.push(cmd::Jump{id});
    sim.tick(1);
    // Still falling faster than before: the lost press did not even interrupt gravity. The cleared
    // flag below shows that it is not saved up for the landing either.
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
    // Each tick adds 980 / 30 = 32.67 cm/s downward, and two ticks have passed.
    EXPECT_NEAR(sim.state(id).velocity.z, -2 * 32.666668f, 1e-3f);
    // The drop from 600 to 91 takes about 1.02 s, or 31 ticks, so 60 leave ample time to land and
    // settle.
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
            // The box begins at x = 100, so passing 150 proves that the actor stands on top of it
            // and not merely at its edge. A second's walk ends near 300, still short of the far
            // side at 400.
            EXPECT_GT(p.x, 150.0f) << height;
            EXPECT_NEAR(p.z, height + 91.0f, 1.5f) << height;
            EXPECT_TRUE(w.sim.state(w.id).grounded);
        } else {
            // The capsule's radius of 35 stops its centre before x = 65, and the height check
            // below makes sure it was not lifted part of the way.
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
    // The sideways part of the walk is 300 * sin 30 = 150 cm/s, or 5 cm a tick. The centre can go
    // no further than 150 - 35 = 115, so the wall is met around tick 23 and the rest of the run is
    // the slide.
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
    // Above x = 0 the ramp has height 0, so the actor drops about 105 cm, which takes some 14 of
    // the 20 ticks that follow.
    SimId id = sim.spawn(Kind::Player, {0, 0, 200});
    sim.tick(20);
    ASSERT_TRUE(sim.state(id).grounded);
    sim.push(cmd::Move{id, 1, 0});
    float x0 = sim.pos(id).x;
    for (int i = 0; i < 60; ++i) {
        sim.tick(1);
        // Checked in every tick because a single airborne one is the failure. Walking 10 cm lowers
        // the ramp by 5 cm, while gravity starting from rest brings the actor down only about 1 cm
        // in a tick, so without snapping it would leave the ground at once.
        ASSERT_TRUE(sim.state(id).grounded) << "tick " << i;
    }
    glm::vec3 p = sim.pos(id);
    // The walking speed is kept horizontally: 60 ticks give 600 cm of x. Measured along the slope
    // instead, x would advance only 600 * 0.894 = 537 cm.
    EXPECT_NEAR(p.x - x0, 600.0f, 1.0f);
    // The capsule's sphere rests on the slope: 35 / cos + 55 above it, plus the clearance.
    float ground = -0.5f * p.x;
    EXPECT_NEAR(p.z - ground, 35.0f / 0.8944272f + 55.0f + 1.0f, 1.5f);
}

TEST(Movement, DeadActorsLeaveTheirLayerBeforeTheMovementStep) {
    Walker w;
    SimId other = w.sim.spawn(Kind::Monster, {75, 0, 91});
    // Gives the monster the Health that the rest of the test edits. The command needs a tick to be
    // carried out, and the pointers fetched below are used without a null check.
    w.sim.push(cmd::MakeCombatant{Combatant{}, other, 10.0});
    w.sim.tick(3);
    w.wish(1, 0);
    // Alive, the other blocks.
    w.sim.tick(1);
    // An open tick would cover 10 cm, so staying under 5 shows that the monster was in the way.
    EXPECT_LT(w.sim.pos(w.id).x, 5.0f);
    // Killed in this tick before the movement step: the walker passes.
    float x0 = w.sim.pos(w.id).x;
    w.sim.world().get_mut<Health>(w.sim.entity(other))->current = 0.0;
    w.sim.tick(1);
    // The full 10 cm in the very tick of the death: the layer is updated before the movement step,
    // not one tick late.
    EXPECT_NEAR(w.sim.pos(w.id).x - x0, 10.0f, 0.05f);
    EXPECT_EQ(w.sim.world().get<phys::CollisionLayers>(w.sim.entity(other))->memberships, 0u);
    // Brought back, it is in layer 0 again.
    w.sim.world().get_mut<Health>(w.sim.entity(other))->current = 5.0;
    w.sim.tick(1);
    // Memberships are a bit mask, so layer 0 reads as 1 and belonging to no layer reads as 0.
    EXPECT_EQ(w.sim.world().get<phys::CollisionLayers>(w.sim.entity(other))->memberships, 1u);
    // Health that is not a number is not alive: out of the layer again.
    w.sim.world().get_mut<Health>(w.sim.entity(other))->current = std::numeric_limits<double>::quiet_NaN();
    w.sim.tick(1);
    EXPECT_EQ(w.sim.world().get<phys::CollisionLayers>(w.sim.entity(other))->memberships, 0u);
}

// The pushes are 90 cm/s along x, which is 3 cm in the single tick measured. Rooting cancels even
// that, a cast lock does not, and a dead actor can still be pushed.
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
        // Carries out the queued command first, so that the buffs are put on an actor whose health
        // is already set.
        w.sim.tick(1);
        w.sim.world().insert(w.sim.entity(w.id), Buffs{c.buffs});
        // The wish points along y and the push along x, so any displacement in x comes from the
        // push alone.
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
    // In the second row 5 cm a tick is 150 cm/s, one and a half times the speed of 100. At that
    // ratio the first row could climb 15 cm, but it rises only the 10 it lacks and does not
    // overshoot its fly height.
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
    // Before the first key the curve holds the first value. Between keys it interpolates, 100 * 5
    // / 10 = 50, and a curve with no keys gives 0 instead of reading past an empty list.
    EXPECT_EQ(speed_curve_at(keys, -1), 0.0f);
    EXPECT_EQ(speed_curve_at(keys, 5), 50.0f);
    EXPECT_EQ(speed_curve_at(keys, 10), 100.0f);
    EXPECT_EQ(speed_curve_at({}, 3), 0.0f);
}

namespace {

using Parts = std::function<void(whorl::World&, whorl::Entity)>;

// Packs components into a function that inserts them into an entity later, because the table is
// built before the world of its row exists. The closure holds its own copies, and with no
// arguments it does nothing, which is the plain walk row.
template <class... C>
Parts give(C... components) {
    return [=]([[maybe_unused]] whorl::World& w, [[maybe_unused]] whorl::Entity e) {
        (w.insert(e, components), ...);
    };
}
// Guard and attack are independent, so a row can set both and show which one wins. Passing nullopt
// leaves the actor without an attack.
Melee guarding_or_attacking(bool guard, std::optional<MeleeAttack> attack) {
    Melee m;
    m.guard_up = guard ? 1 : 0;
    m.attack = std::move(attack);
    // The melee system runs before movement and ends an attack at its length.
    if (m.attack) m.attack->total_ticks = 1000;
    return m;
}
// The key number counts from 1, as the rows show: 1 picks the first entry and 2 the second. With
// 0, or 2 on a track of one entry, there is no root motion and the actor walks at the attack
// factor, 10 * 0.6 = 6 cm.
MeleeAttack root_motion(std::vector<glm::vec2> keys, std::uint32_t key, glm::vec2 facing) {
    MeleeAttack a;
    a.root_motion = std::move(keys);
    a.root_key = key;
    a.facing = facing;
    return a;
}
// A walker wearing a thunder staff (move scale 0.3) that is aiming: the
// staffs system, which runs before movement, keeps the aim going.
Parts aiming_thunder_staff() {
    // The ids form a chain that has to agree. The worn instance 7 is item 501, the item table
    // leads from 501 to equip id 9001, and the spec table leads from 9001 to the shared spec. The
    // staff state refers to the same instance 7 and the same spec object.
    return [](whorl::World& w, whorl::Entity e) {
        StaffSpec spec;
        spec.max_ammo = 5;
        spec.thunder = StaffThunder{.max_distance = 100.0f, .move_scale = 0.3f};
        auto shared = std::make_shared<const StaffSpec>(spec);
        StaffSpecs specs;
        specs.by_equip_id[9001] = shared;
        w.insert_resource(std::move(specs));
        WeaponItems items;
        items.by_item[501] = {"Staff", "WID_Staff_Thunder", 9001};
        w.insert_resource(std::move(items));
        Inventory inv;
        inv.worn[EnItemWearingPart{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
            ItemInstance{7, {501, {}, {}}, 1};
        w.insert(e, std::move(inv));
        StaffState s;
        s.spec = shared;
        s.weapon_uid = 7;
        s.ammo[7] = 5;
        s.recover_countdown = 30;
        s.action = staff::ThunderAim{};
        w.insert(e, std::move(s));
    };
}
// Extends a part that does more than insert components, such as the thunder staff with its world
// resources. The first part runs before the extra components are inserted.
template <class... C>
Parts with(Parts first, C... components) {
    return [=](whorl::World& w, whorl::Entity e) {
        first(w, e);
        (w.insert(e, components), ...);
    };
}
// The window is in seconds and the phase in ticks: 3 ticks are 0.1 s, the first moment inside, and
// 12 ticks are 0.4 s, already outside. Without a spec the pointer stays null, and the expected
// step is the unscaled walk.
CrossbowState crossbow(std::uint8_t phase, bool aiming, std::uint32_t ticks, bool fallback,
                       bool with_spec = true) {
    CrossbowState c;
    c.phase = phase;
    c.aiming = aiming;
    c.phase_ticks = ticks;
    c.fallback = fallback;
    if (with_spec) {
        CrossbowSpec spec;
        spec.aim_move_rate = 0.7f;
        spec.window = MoveScaleWindow{0.1f, 0.4f, 0.5f};
        spec.fallback_scale = 0.8f;
        c.spec = std::make_shared<const CrossbowSpec>(spec);
    }
    return c;
}
// The dash points along +y while the table's walk wish is along +x, so a dash that only added to
// the walk would show up as an x displacement.
SkillKit dash(float distance, float duration, float start_speed, std::uint32_t ticks) {
    SkillKit k;
    k.dash = Dash{true, distance, duration, start_speed, ticks, {0.0f, 1.0f}};
    return k;
}
// The curve climbs from 0 to 120 cm/s over one second. At 15 ticks it adds 60, giving (300 + 60) /
// 30 = 12 cm; at 60 ticks it holds its last value and gives 14. With nullopt the curve is not
// running and adds nothing.
SkillKit curve(std::optional<std::uint32_t> ticks) {
    SkillKit k;
    k.record.speed_curve = {{0.0f, 0.0f}, {1.0f, 120.0f}};
    k.curve_ticks = ticks;
    return k;
}
Buffs buffs(std::vector<BuffPayload> list) {
    Buffs out;
    for (auto& p : list) out.list.push_back(BuffEntry{.payload = p, .remaining = BuffEntry::kEndless});
    return out;
}

}  // namespace

TEST(Movement, EverythingThatScalesAddsToOrReplacesTheWalk) {
    // A settled walker of base speed 300 wishes (1, 0): at factor 1 it walks
    // 10 cm in the tick. Each row gives it the parts named and the tick's
    // displacement worked out by hand from the factors, bonuses and forced motion.
    // A dash of 100 cm over 0.5 s from rest: p(u) = 100 (3u^2 - 2u^3), u = n / 15.
    const float dash_first = 100.0f * (3.0f / 225.0f - 2.0f / 3375.0f);      // p(1/15) - p(0)
    // Over 15ths, 3u^2 contributes 3 * (64 - 49) = 45 parts of 225 and 2u^3 contributes 2 * (512 -
    // 343) = 338 parts of 3375. That is about 9.99 cm in the middle tick, against 1.27 cm in the
    // first.
    const float dash_middle = 100.0f * (45.0f / 225.0f - 338.0f / 3375.0f);  // p(8/15) - p(7/15)
    // With V0 = 300 the first tick adds V0 D (u - 2u^2 + u^3) at u = 1/15.
    const float dash_quick =
        dash_first + 300.0f * 0.5f * (1.0f / 15.0f - 2.0f / 225.0f + 1.0f / 3375.0f);
    struct Case {
        const char* name;
        Parts parts;
        glm::vec2 step;
    };
    // Flat bonuses join the base speed before the factors apply: (300 + 60) * 0.5 / 30 = 6. Speed
    // rates are summed, 10 * (1 + 0.5 - 0.2) = 13, and the sum is then multiplied with the slow,
    // 10 * 0.5 * 1.3 = 6.5. Of several slows only the strongest counts: 0.25 and 0.5 give 5, not
    // 3.75. A total rate below -1 stops the actor instead of walking it backwards.
    const std::vector<Case> cases{
        {"nothing", give(), {10, 0}},
        // Guard and attack factors.
        {"guard", give(guarding_or_attacking(true, std::nullopt)), {5, 0}},
        {"attack", give(guarding_or_attacking(false, MeleeAttack{})), {6, 0}},
        {"attack wins over guard", give(guarding_or_attacking(true, MeleeAttack{})), {6, 0}},
        // Slows and speed rates.
        {"strongest slow",
         give(buffs({buff::Slow{0.25}, buff::Slow{0.5}})),
         {5, 0}},
        {"negative slow counts as none", give(buffs({buff::Slow{-0.5}})), {10, 0}},
        {"rates add",
         give(buffs({buff::AffixStack{.speed_rate = 0.5}, buff::AffixStack{.speed_rate = -0.2}})),
         {13, 0}},
        {"slow times rate",
         give(buffs({buff::Slow{0.5}, buff::AffixStack{.speed_rate = 0.3}})),
         {6.5f, 0}},
        {"rate below -1 stops", give(buffs({buff::AffixStack{.speed_rate = -1.5}})), {0, 0}},
        {"stop beats a rate", give(buffs({buff::CastLock{}, buff::AffixStack{.speed_rate = 1.0}})), {0, 0}},
        // Flat bonuses: kind 1, kind 19, gear and the skill curve add to the base.
        {"kind 1 bonus", give(buffs({buff::SpeedChange{60}})), {12, 0}},
        {"kind 1 and 19 bonuses",
         give(buffs({buff::SpeedChange{60}, buff::AffixStack{.flat_speed = 30}})),
         {13, 0}},
        {"bonus is slowed too",
         give(buffs({buff::SpeedChange{60}, buff::Slow{0.5}})),
         {6, 0}},
        {"gear", give(GearSpeed{150}), {15, 0}},
        {"gear while guarding",
         give(GearSpeed{150}, guarding_or_attacking(true, std::nullopt)),
         {7.5f, 0}},
        {"curve halfway", give(curve(15)), {12, 0}},
        {"curve past its last key", give(curve(60)), {14, 0}},
        {"curve not running", give(curve(std::nullopt)), {10, 0}},
        // The staff's phase scale (the phases themselves: staffs_test).
        {"staff thunder aim", aiming_thunder_staff(), {3, 0}},
        // Crossbow phases: aim 0.7, window [0.1, 0.4) at 0.5, fallback 0.8.
        {"crossbow aiming", give(crossbow(0, true, 0, false)), {7, 0}},
        {"crossbow aiming beats fallback", give(crossbow(0, true, 0, true)), {7, 0}},
        {"crossbow ready", give(crossbow(0, false, 3, false)), {10, 0}},
        {"crossbow ready, fallback", give(crossbow(0, false, 3, true)), {8, 0}},
        {"crossbow window", give(crossbow(1, false, 3, false)), {5, 0}},
        {"crossbow window in phase 3", give(crossbow(3, true, 3, false)), {5, 0}},
        {"crossbow window end is out", give(crossbow(1, false, 12, false)), {10, 0}},
        {"crossbow after the window, fallback", give(crossbow(1, false, 12, true)), {8, 0}},
        {"crossbow phase 2 has no window", give(crossbow(2, false, 3, false)), {10, 0}},
        {"crossbow phase 2, fallback", give(crossbow(2, false, 3, true)), {8, 0}},
        {"crossbow without its CrossbowSpec", give(crossbow(0, true, 0, false, false)), {10, 0}},
        {"staff and crossbow multiply",
         with(aiming_thunder_staff(), crossbow(0, true, 0, false)),
         {2.1f, 0}},
        // Dashes replace the walk.
        {"dash first tick", give(dash(100, 0.5f, 0, 0)), {0, dash_first}},
        {"dash with a start speed", give(dash(100, 0.5f, 300, 0)), {0, dash_quick}},
        {"dash halfway", give(dash(100, 0.5f, 0, 7)), {0, dash_middle}},
        {"dash at its end holds still", give(dash(100, 0.5f, 0, 15)), {0, 0}},
        {"dash without a duration", give(dash(100, 0, 0, 0)), {0, 0}},
        {"push beats a dash",
         give(dash(100, 0.5f, 0, 7), buffs({buff::Knockback{{90, 0}}})),
         {3, 0}},
        {"stop does not stop a dash",
         give(dash(100, 0.5f, 0, 0), buffs({buff::CastLock{}})),
         {0, dash_first}},
        {"root stops a dash", give(dash(100, 0.5f, 0, 0), buffs({buff::Frozen{}})), {0, 0}},
        {"dash beats root motion",
         give(dash(100, 0.5f, 0, 7),
              guarding_or_attacking(false, root_motion({{6, 0}}, 1, {0, 1}))),
         {0, dash_middle}},
        // Root motion: key (a, b) along the facing (fx, fy) is (a fx + b fy, a fy - b fx).
        {"root motion forward",
         give(guarding_or_attacking(false, root_motion({{6, 0}, {3, 4}}, 1, {0, 1}))),
         {0, 6}},
        {"root motion second key",
         give(guarding_or_attacking(false, root_motion({{6, 0}, {3, 4}}, 2, {0, 1}))),
         {4, 3}},
        {"root motion sideways",
         give(guarding_or_attacking(false, root_motion({{2, 5}}, 1, {1, 0}))),
         {2, -5}},
        {"root motion without a key walks",
         give(guarding_or_attacking(false, root_motion({{6, 0}}, 0, {0, 1}))),
         {6, 0}},
        {"root motion past its track walks",
         give(guarding_or_attacking(false, root_motion({{6, 0}}, 2, {0, 1}))),
         {6, 0}},
        {"root motion too small walks",
         give(guarding_or_attacking(false, root_motion({{1e-5f, 0}}, 1, {0, 1}))),
         {6, 0}},
        {"dead: no root motion",
         give(Health{0.0, 10.0}, guarding_or_attacking(false, root_motion({{6, 0}}, 1, {0, 1}))),
         {0, 0}},
    };
    for (const Case& c : cases) {
        Walker w;
        // Applied after the walker has settled, so the measured tick holds no leftover fall, and a
        // weapon or attack state has no earlier ticks in which to run on.
        c.parts(w.sim.world(), w.sim.entity(w.id));
        // The melee system turns an attack's facing with the aim each tick.
        if (const Melee* m = w.sim.world().get<Melee>(w.sim.entity(w.id)); m && m->attack) {
            const glm::vec2 f = m->attack->facing;
            // A facing of (0, 1) becomes a yaw of pi / 2, so turning the attack to the aim leaves
            // its direction as the row gave it.
            w.sim.world().get_mut<Aim>(w.sim.entity(w.id))->yaw = std::atan2(f.y, f.x);
        }
        w.wish(1, 0);
        glm::vec3 p0 = w.sim.pos(w.id);
        w.sim.tick(1);
        glm::vec3 d = w.sim.pos(w.id) - p0;
        // Both axes are compared, because dashes and root motion move along y and must also show
        // that the walk along x is gone.
        EXPECT_NEAR(d.x, c.step.x, 0.01f) << c.name;
        EXPECT_NEAR(d.y, c.step.y, 0.01f) << c.name;
        EXPECT_TRUE(w.sim.state(w.id).grounded) << c.name;
    }
}
