/*
 * Checks projectiles from aiming and spawning through flight to the effects of a hit, in small
 * simulations that the tests build themselves. Flight tests place targets, fire a shot and step
 * the projectile system by hand, then read the result from the event list, the projectile's record
 * and the targets' components. Hit tests skip the flight and pass a hand-built record to the hit
 * function, so that one rule can be tried at one exact point. Ids rise in order of creation, so
 * the order in which a test spawns its targets can decide its result. Lengths are in centimetres,
 * and 30 ticks make a second.
 */
#include "gs_sim/combat/projectiles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;
using testing::Sim;

// No defence: with the shooter's gear level of 20 (`shot`) the defence
// factor is 1 and a roll deals exactly its base.
Combatant plain_combatant() { return Combatant{}; }

// Both handles of a spawned thing: events and projectile records name it by id, while components
// are read and replaced through the entity.
struct Actor {
    SimId id;
    whorl::Entity e;
};
// Without the Combatant a hit would be ignored (see NeedsACombatant). Current and maximum health
// start equal, so a plain hit of 10 leaves the default target at 90.
Actor target(Sim& sim, glm::vec3 at, Kind kind = Kind::Dummy, double health = 100.0) {
    const SimId id = sim.spawn(kind, at);
    const whorl::Entity e = sim.entity(id);
    sim.world().insert(e, plain_combatant());
    sim.world().insert(e, Health{health, health});
    return {id, e};
}

// A straight shot of 30 cm a tick dealing 10 a hit.
ProjectileSpec shot(float lifetime = 2.0f) {
    ProjectileSpec s;
    // A single key holds for the whole flight: 900 cm/s over 30 ticks a second is 30 cm a tick.
    s.speed_keys = {{0.0f, 900.0f}};
    s.lifetime_secs = lifetime;
    // Together with a body radius of 35 this gives a reach of 40 cm around the path. Many target
    // positions below are chosen around that sum.
    s.radius = 5.0f;
    // These two entries give the base of 10 and the gear level of 20 on which every expected
    // damage below rests.
    s.attacker_stats[12] = 10.0;
    s.attacker_stats[16] = 20.0;
    return s;
}

// Returns copies in the order the events were recorded, so a test can compare the order of strikes
// and keep the result after the simulation moves on.
std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& ev : sim.world().resource<SimEvents>().events())
        if (ev.kind == kind) out.push_back(ev);
    return out;
}
std::vector<SimId> hit_targets(Sim& sim) {
    std::vector<SimId> out;
    for (const auto& ev : events_of(sim, SimEventKind::Hit)) out.push_back(ev.hit_target());
    return out;
}

// The spec is taken by value, so a caller can fire the same one again. A refused spawn marks the
// test as failed but does not stop it; the id returned is then a default one.
SimId fire(Sim& sim, SimId owner, ProjectileSpec spec, glm::vec3 from, glm::vec3 dir,
           std::optional<SimId> homing = std::nullopt) {
    auto id =
        projectile_spawn(sim.world(), owner, std::move(spec), from, dir, homing, {}, std::nullopt);
    EXPECT_TRUE(id);
    return id.value_or(SimId{});
}
bool alive(Sim& sim, SimId id) { return sim.world().resource<SimIndex>().contains(id); }
// The component pointer is dereferenced without a null check, so the id must belong to a
// projectile still in flight. Tests that go on to read a record after a move assert `alive` first
// where the shot might have ended.
const Projectile& record(Sim& sim, SimId id) {
    return *sim.world().get<Projectile>(sim.entity(id));
}
// Runs the projectile system alone rather than a whole simulation tick, so no other system moves
// the targets or counts down their buffs between the steps.
void fly(Sim& sim, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) projectiles_system(sim.world());
}

// ---------------------------------------------------------------- spawning

TEST(Projectiles, BallisticAim) {
    // 10000 cm at the same level, v 1000, g 980: 3500 is the first speed that reaches.
    auto v = monster_aim_ballistic({0, 0, 0}, {10000, 0, 0}, 1000.0f, 980.0f);
    // Level range is v * v / g: 3000 gives about 9184 cm and falls short, 3500 gives 12500 cm and
    // reaches.
    ASSERT_TRUE(v);
    const float speed = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    EXPECT_NEAR(speed, 3500.0f, 0.5f);
    // Two angles reach the target at that speed. sin(2a) = 10000 / 12500 = 0.8 gives 26.57 or
    // 63.43 degrees, and the flat one is expected.
    EXPECT_NEAR(std::atan2(v->z, v->x) * 57.29578f, 26.57f, 0.01f);
    // A target almost straight overhead has next to no horizontal distance to aim along, so no
    // velocity comes back.
    EXPECT_FALSE(monster_aim_ballistic({0, 0, 0}, {0.0005f, 0, 5000}, 1000.0f, 980.0f));
    // Without gravity the aim is a straight line at the given speed: (300, 400) has length 500, so
    // 100 cm/s splits into 60 and 80.
    auto straight = monster_aim_ballistic({0, 0, 0}, {300, 0, 400}, 100.0f, 0.0f);
    ASSERT_TRUE(straight);
    EXPECT_NEAR(straight->x, 60.0f, 1e-4f);
    EXPECT_NEAR(straight->z, 80.0f, 1e-4f);
}

TEST(ProjectileSpawn, RefusesADirectionWithoutLength) {
    // Zero, NaN and infinite vectors cannot be normalised. Letting one through would put an
    // unusable direction into the record and spoil each later position.
    const glm::vec3 bad[] = {{0, 0, 0}, {NAN, 0, 0}, {INFINITY, 0, 0}};
    for (glm::vec3 d : bad) {
        Sim sim;
        // The last id is remembered because a refusal must not use one up: later ids would shift,
        // and ids decide ties between targets.
        const auto before = sim.world().resource<SimIdAllocator>().last;
        EXPECT_FALSE(projectile_spawn(sim.world(), SimId{}, shot(), {}, d, {}, {}, {}));
        const auto notices = sim.notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, kNoDirectionNotice);
        EXPECT_EQ(sim.world().resource<SimIdAllocator>().last, before);
        EXPECT_TRUE(sim.world().resource<SimIndex>().empty());
    }
}

TEST(ProjectileSpawn, NormalisesAndCountsIdsInCallOrder) {
    Sim sim;
    const SimId a = fire(sim, SimId{9}, shot(), {1, 2, 3}, {0, 0, 5});
    const SimId b = fire(sim, SimId{9}, shot(), {}, {3, 4, 0});
    EXPECT_EQ(b.value, a.value + 1);
    // Exact comparison is meant here: (0, 0, 5) has to come out as a unit vector, and (3, 4, 0)
    // divided by its length of 5 as (0.6, 0.8, 0).
    EXPECT_EQ(record(sim, a).direction, glm::vec3(0, 0, 1));
    EXPECT_EQ(record(sim, a).start, glm::vec3(1, 2, 3));
    EXPECT_EQ(record(sim, b).direction, glm::vec3(0.6f, 0.8f, 0.0f));
    const auto spawned = events_of(sim, SimEventKind::Spawned);
    ASSERT_EQ(spawned.size(), 2u);
    EXPECT_EQ(spawned[0].ids[0], a);
    EXPECT_EQ(spawned[1].ids[0], b);
    EXPECT_EQ(spawned[0].bytes[0], 7);
    EXPECT_EQ(*sim.world().get<Kind>(sim.entity(a)), Kind::Projectile);
}

TEST(ProjectileSpawn, ThrownTagsItsOwnProjectileNeverAnOlderOne) {
    Sim sim;
    const SimId owner{50};
    // The item must go to the id this very call created. Looking up the owner's newest projectile
    // instead would go wrong after a refused throw, when that one is an older flask.
    auto first = projectile_spawn_thrown(sim.world(), owner, shot(), {}, {1, 0, 0}, 11);
    ASSERT_TRUE(first);
    EXPECT_EQ(record(sim, *first).thrown_item, 11u);
    // A refused throw leaves the older flask's item alone.
    EXPECT_FALSE(projectile_spawn_thrown(sim.world(), owner, shot(), {}, {0, 0, 0}, 22));
    EXPECT_EQ(record(sim, *first).thrown_item, 11u);
    // A newer projectile of someone else does not take the item either.
    const SimId later = fire(sim, SimId{51}, shot(), {}, {1, 0, 0});
    auto second = projectile_spawn_thrown(sim.world(), owner, shot(), {}, {1, 0, 0}, 33);
    ASSERT_TRUE(second);
    EXPECT_GT(second->value, later.value);
    EXPECT_EQ(record(sim, *second).thrown_item, 33u);
    EXPECT_EQ(record(sim, *first).thrown_item, 11u);
    EXPECT_FALSE(record(sim, later).thrown_item);
    // With two of its flasks in flight, a refused throw leaves both alone.
    EXPECT_FALSE(projectile_spawn_thrown(sim.world(), owner, shot(), {}, {0, 0, 0}, 44));
    EXPECT_EQ(record(sim, *first).thrown_item, 11u);
    EXPECT_EQ(record(sim, *second).thrown_item, 33u);
}

TEST(ProjectileSpawn, TheCommandCarriesSpecAndTarget) {
    Sim sim;
    auto spec = std::make_unique<ProjectileSpec>(shot());
    execute_command(sim.world(), cmd::SpawnProjectile{
                                     std::move(spec), SimId{4}, {1, 0, 0}, {2, 0, 0}, SimId{8}});
    // A command without a spec is dropped and creates nothing, which is why the index holds one
    // entry below.
    execute_command(sim.world(), cmd::SpawnProjectile{nullptr, SimId{4}, {}, {1, 0, 0}, {}});
    ASSERT_EQ(sim.world().resource<SimIndex>().size(), 1u);
    // The first id a fresh simulation hands out is 1, so the projectile can be found although the
    // command returns no id.
    const Projectile& r = record(sim, SimId{1});
    EXPECT_EQ(r.owner, SimId{4});
    EXPECT_EQ(r.target, SimId{8});
    EXPECT_TRUE(r.falloff_keys.empty());
    EXPECT_FALSE(r.stack_grant);
    EXPECT_EQ(r.spec->radius, 5.0f);
}

TEST(WizardSpeedCurve, ReadsKeysAndNamesWhatIsMissing) {
    struct Case {
        // nullopt means the file is not written at all, which must give a different error from a
        // file that exists but lacks keys.
        std::optional<std::string_view> file;
        std::string_view error;  // empty: read
    };
    const Case cases[] = {
        {std::nullopt, "WizardQSpeedCurve.json not decoded"},
        {R"([{"Properties": {}}])", "no FloatCurve keys"},
        {R"([{"Properties": {"FloatCurve": {"Keys": [{"Time": 0}]}}}])", "Value"},
        {R"([{"Properties": {"FloatCurve": {"Keys": [{"Value": 1}]}}}])", "Time"},
        {R"([{"Properties": {"FloatCurve": {"Keys": [{"Time": 0, "Value": 600},
             {"Time": 0.5, "Value": 1200.5}]}}}])",
         ""},
    };
    for (const Case& c : cases) {
        // A new root for each case keeps a file written by one case from being read by the next,
        // above all by the case that expects no file.
        ScratchRoot root("wizard_curve");
        if (c.file) root.write(kWizardQSpeedCurveFile, *c.file);
        auto keys = wizard_q_speed_curve_load(root.root());
        if (c.error.empty()) {
            ASSERT_TRUE(keys) << keys.error().chain();
            const std::vector<std::pair<float, float>> want{{0.0f, 600.0f}, {0.5f, 1200.5f}};
            EXPECT_EQ(*keys, want);
        } else {
            ASSERT_FALSE(keys);
            EXPECT_EQ(keys.error().message(), c.error);
        }
    }
    // For text that is not valid JSON the test asks just for a failure, not for a certain message.
    ScratchRoot broken("wizard_curve");
    broken.write(kWizardQSpeedCurveFile, "[{");
    EXPECT_FALSE(wizard_q_speed_curve_load(broken.root()));
}

TEST(SegmentDistance, ClampedClosestPoints) {
    // `d` is the expected distance between the segments and `t` the fraction along the first one
    // where it is reached, held to 0..1. Past the end, the nearest points are (10, 0, 0) and (14,
    // 0, 3), so d is 5 and t is 1. A first segment of no length and a parallel pair both give t =
    // 0.
    struct Case {
        glm::vec3 p1, q1, p2, q2;
        float d, t;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {5, 3, -1}, {5, 3, 1}, 3.0f, 0.5f},   // crossing
        {{0, 0, 0}, {10, 0, 0}, {-4, 3, 0}, {-4, 3, 1}, 5.0f, 0.0f},  // before the start
        {{0, 0, 0}, {10, 0, 0}, {14, 0, 3}, {14, 0, 9}, 5.0f, 1.0f},  // past the end
        {{2, 0, 0}, {2, 0, 0}, {5, 0, -1}, {5, 0, 1}, 3.0f, 0.0f},    // a point
        {{0, 0, 0}, {0, 0, 10}, {0, 2, 0}, {0, 2, 10}, 2.0f, 0.0f},   // parallel
    };
    for (const Case& c : cases) {
        const auto [d, t] = segment_segment_distance(c.p1, c.q1, c.p2, c.q2);
        EXPECT_NEAR(d, c.d, 1e-5f);
        EXPECT_NEAR(t, c.t, 1e-5f);
    }
}

// ---------------------------------------------------------------- flight

TEST(ProjectileFlight, WithoutSpeedNorGravityItWaitsForItsLifetime) {
    Sim sim;
    ProjectileSpec s = shot(0.1f);  // 3 ticks
    // No keys means no speed, so with gravity unset the projectile stays put. Age alone must end
    // it: alive after two ticks, gone on the third.
    s.speed_keys.clear();
    const SimId p = fire(sim, SimId{}, s, {5, 5, 5}, {1, 0, 0});
    fly(sim, 2);
    ASSERT_TRUE(alive(sim, p));
    EXPECT_EQ(sim.pos(p), glm::vec3(5, 5, 5));
    EXPECT_EQ(record(sim, p).age_ticks, 2u);
    fly(sim);
    EXPECT_FALSE(alive(sim, p));
    EXPECT_EQ(events_of(sim, SimEventKind::Despawned).size(), 1u);
}

TEST(ProjectileFlight, SpeedGravityAndAZeroLifetime) {
    Sim sim;
    ProjectileSpec s = shot();
    s.gravity = 300.0f;
    const SimId p = fire(sim, SimId{}, s, {}, {1, 0, 0});
    // Gravity is added after the move, so height is unchanged on the first tick. The fall speed is
    // then 300 / 30 = 10 cm/s, and the second move drops 10 / 30 = 0.33 cm.
    fly(sim);  // the first move uses the old fall speed
    EXPECT_NEAR(sim.pos(p).x, 30.0f, 1e-4f);
    EXPECT_EQ(sim.pos(p).z, 0.0f);
    fly(sim);
    EXPECT_NEAR(sim.pos(p).x, 60.0f, 1e-4f);
    EXPECT_NEAR(sim.pos(p).z, -300.0f / 30.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(record(sim, p).velocity.x, 900.0f, 0.01f);

    // A lifetime of zero does not block the spawn; the projectile exists until the next step and
    // is removed there.
    const SimId once = fire(sim, SimId{}, shot(0.0f), {}, {1, 0, 0});
    fly(sim);
    EXPECT_FALSE(alive(sim, once));
}

TEST(ProjectileFlight, EqualPartsOfThePathStrikeInIdOrderAndPierceCounts) {
    Sim sim;
    // Three pairs side by side on the path; pierce 2 passes two and stops in the third.
    auto a = target(sim, {40, 10, 0});
    auto b = target(sim, {40, -10, 0});
    auto c = target(sim, {50, 0, 0});
    auto d = target(sim, {55, 0, 0});
    ProjectileSpec s = shot();
    s.speed_keys = {{0.0f, 3000.0f}};
    s.radius = 20.0f;
    // Pierce counts the targets passed through, so 2 allows three strikes: the third ends the
    // projectile and the fourth target keeps its full health.
    s.pierce = 2;
    const SimId p = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0});
    fly(sim);
    EXPECT_EQ(hit_targets(sim), (std::vector<SimId>{a.id, b.id, c.id}));
    EXPECT_FALSE(alive(sim, p));
    EXPECT_EQ(sim.world().get<Health>(d.e)->current, 100.0);
    EXPECT_EQ(sim.world().get<Health>(a.e)->current, 90.0);
}

TEST(ProjectileFlight, StrikesWithinRadiusPlusBodyOfTheAxis) {
    struct Case {
        glm::vec3 at;
        bool struck;
    };
    // One move runs from x = 0 to 30. Upwards, the axis reaches 55 cm below the target's position,
    // so at z = 95 its bottom is 40 cm above the path, just in reach. Lengthwise, 30 + 40 = 70 is
    // the last x that is struck. The limit itself counts as a hit in every direction.
    const Case cases[] = {
        {{20, 40, 0}, true},  // 5 + 35 beside the path
        {{20, 40.01f, 0}, false},
        {{20, 0, 95}, true},  // the path touches the bottom of the 110-cm axis
        {{20, 0, 95.01f}, false},
        {{-40, 0, 0}, true},  // behind the start, at the reach
        {{70, 0, 0}, true},   // past this move's end, at the reach
        {{70.01f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Sim sim;
        auto t = target(sim, c.at);
        fire(sim, SimId{}, shot(), {0, 0, 0}, {1, 0, 0});
        fly(sim);
        EXPECT_EQ(hit_targets(sim).size(), c.struck ? 1u : 0u)
            << c.at.x << " " << c.at.y << " " << c.at.z;
        (void)t;
    }
}

TEST(ProjectileFlight, AWallHidesTheTargetBehindIt) {
    Sim sim;
    sim.box({20, -100, -100}, {30, 100, 100});
    sim.tick();
    // The target's nearest point on the path is at 40 cm, behind the wall face at 20. It stands
    // within the 40 cm reach of that face, yet must not be struck.
    auto behind = target(sim, {40, 0, 0});
    ProjectileSpec s = shot();
    s.speed_keys = {{0.0f, 1800.0f}};  // 60 cm: past both in one tick
    const SimId p = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0});
    fly(sim);
    EXPECT_TRUE(hit_targets(sim).empty());
    EXPECT_FALSE(alive(sim, p));
    EXPECT_EQ(sim.world().get<Health>(behind.e)->current, 100.0);
}

TEST(ProjectileFlight, ChainJumpsToTheSmallerIdAtEqualDistance) {
    Sim sim;
    auto first = target(sim, {20, 0, 0});
    // Both candidates are 100 cm from the first target: within the chain range of 150, but outside
    // the flight's own reach of 40. The tie goes to the one spawned first.
    auto left = target(sim, {20, 100, 0});
    auto right = target(sim, {20, -100, 0});
    ProjectileSpec s = shot();
    s.chains = 1;
    s.chain_range = 150.0f;
    const SimId p = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0});
    fly(sim);
    EXPECT_EQ(hit_targets(sim), std::vector<SimId>{first.id});
    // The chain keeps the projectile alive after a strike that would otherwise end it. It turns
    // towards the new target and rests at the hit point, leaving the remaining 10 cm of the move
    // unused.
    ASSERT_TRUE(alive(sim, p));
    const Projectile& r = record(sim, p);
    EXPECT_EQ(r.target, left.id);
    EXPECT_EQ(r.chained, 1);
    EXPECT_NEAR(r.direction.y, 1.0f, 1e-5f);
    EXPECT_NEAR(sim.pos(p).x, 20.0f, 1e-4f);  // at the hit point
    EXPECT_EQ(r.hit_ids, std::vector<SimId>{first.id});
    (void)right;
}

TEST(ProjectileFlight, AMonsterShotPassesMonstersAndStrikesThePlayer) {
    Sim sim;
    auto shooter = target(sim, {0, 0, 0}, Kind::Monster);
    auto ally = target(sim, {100, 0, 0}, Kind::Monster);
    auto player = target(sim, {130, 0, 0}, Kind::Player);
    ProjectileSpec s = shot();
    // 200 cm a tick covers both targets in one move, from x = 50 to 250. The ally is nearer, so a
    // shot that could strike monsters would end there instead of at the player.
    s.speed_keys = {{0.0f, 6000.0f}};
    const SimId p = fire(sim, shooter.id, s, {50, 0, 0}, {1, 0, 0});
    fly(sim);
    EXPECT_EQ(hit_targets(sim), std::vector<SimId>{player.id});
    EXPECT_FALSE(alive(sim, p));
    (void)ally;
}

TEST(ProjectileFlight, HomingTurnsByItsRatePerTick) {
    Sim sim;
    auto t = target(sim, {0, 500, 0});
    ProjectileSpec s = shot();
    // The target is at a right angle to the flight, far more than one tick's turn, so the rate
    // limits the change: 90 / 30 = 3 degrees.
    s.turn_rate = 90.0f;  // 3 degrees a tick
    const SimId p = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0}, t.id);
    fly(sim);
    const glm::vec3 d = record(sim, p).direction;
    EXPECT_NEAR(std::atan2(d.y, d.x) * 57.29578f, 3.0f, 1e-3f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
}

TEST(ProjectileFlight, BlastAtTheEndWaitsAndIgnoresWalls) {
    Sim sim;
    sim.box({100, -100, -100}, {110, 100, 100});
    sim.tick();
    ProjectileSpec s = shot(4.0f);   // 120 ticks
    s.speed_keys = {{0.0f, 30.0f}};  // 1 cm a tick
    s.explode_radius = 50.0f;
    s.explode_at_end = true;
    // The shot comes within 40 cm of this target at about x = 80 and passes the wall at 100, yet
    // neither ends it. The target's centre is 60 above the blast, inside the half height of 70.
    auto near = target(sim, {119, 0, 60});
    const SimId p = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0});
    fly(sim, 119);
    ASSERT_TRUE(alive(sim, p));
    EXPECT_TRUE(events_of(sim, SimEventKind::ProjectileEvent).empty());
    // The last tick ends the projectile before it moves, so the blast must be at the position
    // reached after 119 ticks, not one step further.
    const glm::vec3 before = sim.pos(p);
    fly(sim);
    EXPECT_FALSE(alive(sim, p));
    const auto blasts = events_of(sim, SimEventKind::ProjectileEvent);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].vectors[0], before);
    EXPECT_NEAR(before.x, 119.0f, 1e-3f);
    EXPECT_EQ(blasts[0].f32s[0], 50.0f);
    EXPECT_EQ(hit_targets(sim), std::vector<SimId>{near.id});  // the cylinder is 140 tall
}

TEST(ProjectileFlight, BlastsKnockBackAndThrownFlasksVanishUnlanded) {
    Sim sim;
    auto v = target(sim, {40, 30, 0});
    ProjectileSpec s = shot();
    s.explode_radius = 100.0f;
    // 300 cm in 0.5 s gives the 600 cm/s checked below; the push lasts 15 ticks, and the stored
    // count is one higher.
    s.knockback = std::pair{300.0f, 0.5f};
    s.source = 1;
    s.variant = 12;
    const SimId bomb = fire(sim, SimId{}, s, {0, 0, 0}, {1, 0, 0});
    fly(sim);  // v touches the end of the first move: the blast is there
    EXPECT_FALSE(alive(sim, bomb));
    const auto blasts = events_of(sim, SimEventKind::ProjectileEvent);
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_NEAR(blasts[0].vectors[0].x, 30.0f, 1e-4f);
    EXPECT_EQ(blasts[0].bytes[0], 1);
    EXPECT_EQ(blasts[0].bytes[1], 12);
    const Buffs* b = sim.world().get<Buffs>(v.e);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->list.size(), 1u);
    EXPECT_EQ(b->list[0].remaining, 16u);  // 15 ticks + 1
    EXPECT_EQ(b->list[0].source, 12);
    const auto* k = b->list[0].as<buff::Knockback>();
    ASSERT_TRUE(k);
    EXPECT_NEAR(glm::length(k->velocity), 600.0f, 0.01f);
    // The target stands to the +y side of the blast point (30, 0, 0), so a push away from it has a
    // positive y.
    EXPECT_GT(k->velocity.y, 0.0f);

    Sim quiet;
    // This flask touches nothing in its 3 ticks. A blast radius without `explode_at_end` goes off
    // on a strike, so running out of time ends it without a blast.
    ProjectileSpec flask = shot(0.1f);
    flask.explode_radius = 100.0f;
    auto id = projectile_spawn_thrown(quiet.world(), SimId{}, flask, {}, {1, 0, 0}, 5);
    fly(quiet, 3);
    EXPECT_FALSE(alive(quiet, *id));
    EXPECT_TRUE(events_of(quiet, SimEventKind::ProjectileEvent).empty());
}

// ---------------------------------------------------------------- hits

Projectile hit_record(SimId owner, ProjectileSpec spec = shot()) {
    Projectile r;
    r.owner = owner;
    r.spec = std::make_shared<const ProjectileSpec>(std::move(spec));
    return r;
}

TEST(ProjectileHit, NeedsACombatant) {
    Sim sim;
    // Spawned without `target`, so it has a place and an id but nothing that can take damage.
    const SimId bare = sim.spawn(Kind::Dummy, {});
    projectile_apply_hit(sim.world(), hit_record(SimId{}), {}, bare, sim.entity(bare));
    EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
}

TEST(ProjectileHit, HeadshotsFromTheFeetUp) {
    struct Case {
        float above_feet;
        bool monster;
        bool headshot;
    };
    // The head begins at 160 cm above the feet, that height included. A target with a MonsterKit
    // has no head zone, so even 170 cm counts as the body.
    const Case cases[] = {{160.0f, false, true}, {159.0f, false, false}, {170.0f, true, false}};
    for (const Case& c : cases) {
        Sim sim;
        auto t = target(sim, {0, 0, 100});
        if (c.monster) sim.world().insert(t.e, MonsterKit{});
        Combatant body = plain_combatant();
        // Defence 20 against gear level 20 gives 20 / (20 + 20) = 0.5, so a body hit deals 5. A
        // headshot does not use this entry and deals the full 10.
        body.defence[6] = 20.0;  // the body takes half, the head all
        sim.world().insert(t.e, body);
        // The target stands at z = 100 and its feet are 90 below that, at 10; the hit height is
        // counted from there.
        projectile_apply_hit(sim.world(), hit_record(SimId{}), {0, 0, 10 + c.above_feet}, t.id,
                             t.e);
        EXPECT_EQ(events_of(sim, SimEventKind::ProjectileHitActor).size(), c.headshot ? 1u : 0u);
        EXPECT_EQ(events_of(sim, SimEventKind::Hit)[0].f64s[0], c.headshot ? 10.0 : 5.0);
    }
}

TEST(ProjectileHit, GuardFlagsEveryGuardedHitButReducesOnlyInFront) {
    struct Case {
        glm::vec3 hit;
        double damage;
    };
    // The target faces +x. A hit from the front is halved, one from behind deals all 10, and one
    // exactly at the centre has no direction and counts as the front.
    const Case cases[] = {{{50, 0, 0}, 5.0}, {{-50, 0, 0}, 10.0}, {{0, 0, 0}, 5.0}};
    for (const Case& c : cases) {
        Sim sim;
        auto t = target(sim, {0, 0, 0});
        Combatant g = plain_combatant();
        g.guard_reduction = 0.5;
        sim.world().insert(t.e, g);
        Melee m;
        m.guard_up = 1;
        sim.world().insert(t.e, m);
        projectile_apply_hit(sim.world(), hit_record(SimId{}), c.hit, t.id, t.e);
        const auto hit = events_of(sim, SimEventKind::Hit).at(0);
        // Set for the hit from behind too: the flag tells that the guard was up, not that damage
        // was held back.
        EXPECT_EQ(hit.bytes[1], 1);
        EXPECT_DOUBLE_EQ(hit.f64s[0], c.damage);
    }
}

TEST(ProjectileHit, SoulChainPowerOnlyForSurvivors) {
    struct Case {
        double health, power;
        double want;
    };
    // A surviving target gives the owner 10 power, up to the maximum of 80: 20 becomes 30, 75
    // becomes 80. In the last case the hit of 10 kills a target with 5 health, so the power stays
    // at 20.
    const Case cases[] = {{100, 20, 30}, {100, 75, 80}, {5, 20, 20}};
    for (const Case& c : cases) {
        Sim sim;
        auto owner = target(sim, {0, 0, 0});
        sim.world().insert(owner.e, Power{c.power, 80.0, 0.0, 1});
        auto t = target(sim, {100, 0, 0}, Kind::Dummy, c.health);
        ProjectileSpec s = shot();
        s.source = 1;
        s.variant = 23;
        projectile_apply_hit(sim.world(), hit_record(owner.id, s), {100, 0, 0}, t.id, t.e);
        EXPECT_EQ(sim.world().get<Power>(owner.e)->current, c.want);
    }
}

TEST(ProjectileHit, PullsTowardsTheOwnerAndStopsShort) {
    struct Case {
        float distance;
        float speed;
    };
    // The numbers fit a stop 70 cm from the owner, two body radii: 370 - 70 = 300 cm over 9 ticks
    // (0.3 s) is 1000 cm/s. At 50 cm the target is already inside that, so the speed is 0 rather
    // than a push away. The pull distance of 2000 is not reached.
    const Case cases[] = {{50.0f, 0.0f}, {370.0f, 1000.0f}};
    for (const Case& c : cases) {
        Sim sim;
        auto owner = target(sim, {0, 0, 0});
        auto t = target(sim, {c.distance, 0, 0}, Kind::Dummy, 1000.0);
        ProjectileSpec s = shot();
        s.pull_distance = 2000.0f;
        projectile_apply_hit(sim.world(), hit_record(owner.id, s), {c.distance, 0, 0}, t.id, t.e);
        const Buffs* b = sim.world().get<Buffs>(t.e);
        ASSERT_TRUE(b);
        const auto* k = b->list.at(0).as<buff::Knockback>();
        ASSERT_TRUE(k);
        EXPECT_NEAR(k->velocity.x, -c.speed, 0.01f);
        EXPECT_EQ(b->list[0].remaining, 10u);
    }
}

TEST(ProjectileHit, AGoneOwnerStillHurtsButGivesNothingElse) {
    Sim sim;
    auto t = target(sim, {0, 0, 0});
    ProjectileSpec s = shot();
    s.buff = buff::Slow{0.5};
    s.buff_secs = 1.0f;
    s.pull_distance = 500.0f;
    // No entity has this id. The damage comes from stats stored in the spec and still lands, while
    // the buff, the pull and the stacks all need the owner.
    Projectile r = hit_record(SimId{777}, s);
    r.stack_grant = StackGrant{1.0, 1.0f, 2};
    projectile_apply_hit(sim.world(), r, {}, t.id, t.e);
    EXPECT_EQ(sim.world().get<Health>(t.e)->current, 90.0);
    EXPECT_EQ(events_of(sim, SimEventKind::Hit).size(), 1u);
    EXPECT_FALSE(sim.world().has<Buffs>(t.e));

    // With its owner present the buff lasts ticks(secs) + 1 and names the Charge.
    auto owner = target(sim, {300, 0, 0});
    // The pull is switched off so that the Slow is the first buff in the list; 1 s is 30 ticks,
    // plus one makes 31.
    s.pull_distance = 0.0f;
    projectile_apply_hit(sim.world(), hit_record(owner.id, s), {}, t.id, t.e);
    const Buffs* b = sim.world().get<Buffs>(t.e);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->list.at(0).remaining, 31u);
    EXPECT_EQ(b->list[0].source, 1);
}

// The falloff curve, read at the distance from the shot's start, adds to a
// factor of 1 that never falls below 0; a guard reduction past 1 stops a
// guarded hit whole and never turns it into healing.
TEST(ProjectileHit, FalloffAndGuardShareNeverGoBelowNothing) {
    struct Case {
        std::vector<std::pair<float, float>> falloff;
        float distance;
        double guard;  // the target's guard reduction, its guard up when above 0
        double want;
    };
    const Case cases[] = {
        {{{0.0f, 0.0f}, {1000.0f, -1.0f}}, 500.0f, 0.0, 5.0},
        {{{0.0f, 0.0f}, {1000.0f, -1.0f}}, 2000.0f, 0.0, 0.0},
        {{{0.0f, -3.0f}}, 300.0f, 0.0, 0.0},
        {{}, 300.0f, 1.5, 0.0},
        {{}, 300.0f, 0.25, 7.5},
    };
    for (const Case& c : cases) {
        Sim sim;
        auto t = target(sim, {c.distance, 0, 0});
        if (c.guard > 0.0) {
            Combatant g = plain_combatant();
            g.guard_reduction = c.guard;
            sim.world().insert(t.e, g);
            Melee m;
            m.guard_up = 1;
            sim.world().insert(t.e, m);
            // The shot comes from the -x side, so the target is turned by half a circle. Facing
            // the default way, it would take the hit in the back and the reduction would not
            // apply.
            sim.world().insert(t.e, Aim{3.14159265f, 0.0f});  // facing the shot
        }
        Projectile r = hit_record(SimId{});
        r.falloff_keys = c.falloff;
        const float before = c.guard > 0.0 ? 10.0f : 0.0f;  // a guarded hit lands on its front
        projectile_apply_hit(sim.world(), r, {c.distance - before, 0, 0}, t.id, t.e);
        const auto hits = events_of(sim, SimEventKind::Hit);
        // A hit reduced to zero damage is still recorded, so the cases that expect 0 find one
        // event as well.
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_DOUBLE_EQ(hits[0].f64s[0], c.want) << c.distance << " " << c.guard;
        EXPECT_DOUBLE_EQ(sim.world().get<Health>(t.e)->current, 100.0 - c.want);
    }
}

// A hit that kills lays neither its buff nor its burning stacks on the body.
TEST(ProjectileHit, AKillingHitLeavesNoBuffOnTheBody) {
    for (const double health : {5.0, 100.0}) {
        Sim sim;
        auto owner = target(sim, {300, 0, 0});
        auto t = target(sim, {0, 0, 0}, Kind::Dummy, health);
        ProjectileSpec s = shot();
        s.buff = buff::Slow{0.5};
        s.buff_secs = 1.0f;
        Projectile r = hit_record(owner.id, s);
        r.stack_grant = StackGrant{1.0, 1.0f, 2};
        projectile_apply_hit(sim.world(), r, {}, t.id, t.e);
        const Buffs* b = sim.world().get<Buffs>(t.e);
        // The shot deals 10, so the target with 5 health dies and the one with 100 lives. The Slow
        // comes from the spec and the Burning from the stack grant, and both must depend on
        // survival.
        const bool survived = health > 10.0;
        // A body without buffs may have no Buffs component at all, so the pointer is tested before
        // the list is asked.
        EXPECT_EQ(b != nullptr && b->has(BuffKind::Slow), survived) << health;
        EXPECT_EQ(b != nullptr && b->has(BuffKind::Burning), survived) << health;
    }
}

}  // namespace
}  // namespace gs_sim
