/*
 * Drives the melee system from an attack request to its hits, and through the monster kit attacks
 * that throw shots, lay areas or give buffs instead. Many tests set a request on an actor's
 * `Melee`, run the system pass by pass and read what it leaves in the world; the guard, poison and
 * kill tests hand an attack straight to `melee_apply_hit`. Time runs at 30 ticks a second. The
 * pass that starts an attack also runs its tick 0, so a loop counter from 0 can be compared with
 * window bounds directly.
 */
#include "gs_sim/combat/melee.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/shot_helpers.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// Copies the matching events in the order they were pushed and leaves the world's list as it is.
// Counts therefore add up over passes, and a test finds the tick of a new hit by comparing the
// size before and after one pass.
std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& ev : sim.world().resource<SimEvents>().events()) {
        if (ev.kind == kind) out.push_back(ev);
    }
    return out;
}

// A fighter with a plain attack record that rolls 100 against no defence
// (slot 12 is the weapon attack); `yaw` is its aim.
SimId fighter(Sim& sim, glm::vec3 at, float yaw = 0.0f, double hp = 1000.0) {
    SimId id = sim.spawn(Kind::Dummy, at);
    whorl::Entity e = sim.entity(id);
    Combatant c;
    // The damage must come out the same on every roll: the guard tests compare a blow in one world
    // with the same blow in a second world, to within 1e-9.
    c.attack[12] = 100.0;
    c.attack[19] = 1.0;
    sim.world().insert(e, c);
    sim.world().insert(e, Health{hp, hp});
    sim.world().insert(e, Melee{});
    // Relies on the spawn having given the actor an `Aim`; the pointer is not checked.
    sim.world().get_mut<Aim>(e)->yaw = yaw;
    return id;
}

// Runs the melee system alone, not a whole simulation tick. Shots therefore stay where they were
// spawned: one that leaves on pass 10 is still at its starting point when a test reads it after
// pass 24.
void run_melee(Sim& sim, int n = 1) {
    for (int i = 0; i < n; ++i) melee_system(sim.world());
}

// Seconds become ticks at 30 a second. A hit window always covers at least one tick: 0.5 to 0.5 s
// becomes 15 to 16, and one lying wholly before the start becomes 0 to 1. A duration of 0 likewise
// gives one tick. The guard window is not widened: 0.2 to 0.2 s stays 6 to 6.
TEST(MeleeAttackRecord, MonsterAttackInTicks) {
    KitAbility r;
    r.windows = {{0.5f, 0.5f}, {1.0f, 2.0f}, {-1.0f, -0.5f}};
    r.duration = 0.0f;
    r.guard_time = std::pair{0.2f, 0.2f};
    r.tags = {KitTag{0.1f, 0.4f, "A.B"}};
    r.damage_factor = 1.25;
    MeleeAttack a = melee_build_monster_attack(3, r);
    EXPECT_EQ(a.windows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{15, 16}, {30, 60}, {0, 1}}));
    EXPECT_EQ(a.total_ticks, 1u);
    EXPECT_EQ(a.guard_window, (std::pair<std::uint32_t, std::uint32_t>{6, 6}));
    ASSERT_EQ(a.tag_windows.size(), 1u);
    EXPECT_EQ(a.tag_windows[0].start, 3u);
    EXPECT_EQ(a.tag_windows[0].end, 12u);
    EXPECT_EQ(a.tag_windows[0].tag_hashes, tags_collect_hashes("A.B"));
    EXPECT_EQ(a.source, 2);
    EXPECT_EQ(a.variant, 3);
    EXPECT_EQ(a.damage_factor, 1.25);
    // The factor of an area hit takes the place of the ability's own, so 2.5 is expected here and
    // not 1.25 or their product.
    r.area_hit = KitAreaHit{2.5, 300, 100};
    EXPECT_EQ(melee_build_monster_attack(0, r).damage_factor, 2.5);
}

// The phase is 0 before the first window or with no windows, 1 inside a window and 2 when a window
// has passed and none is open. Ends are exclusive: tick 12 is already outside 10 to 12 and gives
// 2, although the window at 20 is still to come and brings the phase back to 1 at tick 22.
TEST(MeleeAttackRecord, WindowPhase) {
    MeleeAttack a;
    EXPECT_EQ(melee_hit_window_phase(a), 0);
    a.windows = {{10, 12}, {20, 25}};
    const std::pair<std::uint32_t, int> rows[] = {{5, 0}, {10, 1}, {11, 1}, {12, 2}, {22, 1}, {30, 2}};
    for (auto [tick, phase] : rows) {
        a.tick = tick;
        EXPECT_EQ(melee_hit_window_phase(a), phase) << tick;
    }
}

// Three separate limits, with the attacker at the origin facing +x. The ground reach of 170 and
// the height of 150 both grow with the scale, while the 35 for the target's body does not. Height
// is tested by itself: a target at (100, 0, 151) is only about 181 away, inside the reach of 205,
// and is still missed.
TEST(MeleeReach, DistanceConeAndScale) {
    struct Row {
        float scale;
        glm::vec3 target;
        bool hit;
    };
    // The target 60 degrees off lies 100 away, well within reach, so only the cone can rule it
    // out.
    const float c60 = std::cos(60.0f * 3.14159265f / 180.0f);
    const float s60 = std::sin(60.0f * 3.14159265f / 180.0f);
    const Row rows[] = {
        {1, {200, 0, 0}, true},           // 200 - 35 <= 170
        {1, {206, 0, 0}, false},
        {1, {100 * c60, 100 * s60, 0}, false},  // 60 degrees off the aim
        {1, {0.0005f, 0, 0}, true},       // standing on the attacker
        {1, {100, 0, 151}, false},
        {2, {375, 0, 0}, true},           // 340 + 35
        {2, {376, 0, 0}, false},
        {2, {100, 0, 300}, true},
        {2, {100, 0, 301}, false},
    };
    // `melee_cone_filter` takes the scale and returns the test itself, the same kind of callable
    // that `melee_apply_hit` is given further down.
    for (const auto& r : rows) {
        EXPECT_EQ(melee_cone_filter(r.scale)(SimId{1}, {0, 0, 0}, Aim{0, 0}, r.target), r.hit)
            << r.scale << " " << r.target.x << "," << r.target.y << "," << r.target.z;
    }
}

// Request 0 is the light attack. The target at 150 is within the reach of 170 plus 35, so the one
// hit shows when the default window opens. The loop runs on past the end of the swing to show that
// a single request neither strikes twice nor starts a second swing.
TEST(MeleeSystem, DefaultLightAttackTimeline) {
    Sim sim;
    SimId a = fighter(sim, {0, 0, 0});
    SimId t = fighter(sim, {150, 0, 0});
    sim.world().get_mut<Melee>(sim.entity(a))->attack_request = 0;
    std::vector<int> hit_ticks;
    for (int tick = 0; tick < 30; ++tick) {
        const auto before = events_of(sim, SimEventKind::Hit).size();
        run_melee(sim);
        if (events_of(sim, SimEventKind::Hit).size() > before) hit_ticks.push_back(tick);
        // A finished swing clears itself: once tick 27 has been handled, the attack is empty again
        // and the actor is free for its next request.
        if (tick == 27) {
            EXPECT_FALSE(sim.world().get<Melee>(sim.entity(a))->attack);
        }
    }
    // Struck once in the window: no window factors, so the struck list stays.
    EXPECT_EQ(hit_ticks, std::vector<int>{12});
    auto started = events_of(sim, SimEventKind::CombatAction);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].bytes[0], 0);
    auto hit = events_of(sim, SimEventKind::Hit)[0];
    EXPECT_EQ(hit.hit_attacker(), a);
    EXPECT_EQ(hit.hit_target(), t);
    EXPECT_LT(sim.world().get<Health>(sim.entity(t))->current, 1000.0);
}

// Request 1 is the heavy attack, with a later window, a longer run and a factor of 1.5. The tick
// reads 1 after a single pass because that pass both started the attack and ran its tick 0.
TEST(MeleeSystem, HeavyRequestGivesTheHeavyDefault) {
    Sim sim;
    SimId a = fighter(sim, {0, 0, 0});
    sim.world().get_mut<Melee>(sim.entity(a))->attack_request = 1;
    run_melee(sim);
    const auto& atk = *sim.world().get<Melee>(sim.entity(a))->attack;
    EXPECT_EQ(atk.windows.front(), (std::pair<std::uint32_t, std::uint32_t>{24, 31}));
    EXPECT_EQ(atk.total_ticks, 48u);
    EXPECT_EQ(atk.damage_factor, 1.5);
    EXPECT_EQ(atk.tick, 1u);
}

// Neither a dead nor a frozen actor may act, and its pending request is dropped rather than kept
// for later. A dead one also lowers its guard. The cleared value must be `kNoAttackRequest`, since
// 0 would ask for a light attack.
TEST(MeleeSystem, DeadAndDisabledActors) {
    Sim sim;
    SimId dead = fighter(sim, {0, 0, 0});
    SimId frozen = fighter(sim, {1000, 0, 0});
    whorl::World& w = sim.world();
    w.get_mut<Health>(sim.entity(dead))->current = 0;
    w.get_mut<Melee>(sim.entity(dead))->attack_request = 0;
    w.get_mut<Melee>(sim.entity(dead))->guard_up = 1;
    w.get_mut<Melee>(sim.entity(frozen))->attack_request = 0;
    add_buff(w, sim.entity(frozen), BuffEntry{.payload = buff::Frozen{}, .remaining = 5});
    run_melee(sim);
    const Melee& d = *w.get<Melee>(sim.entity(dead));
    EXPECT_EQ(d.attack_request, kNoAttackRequest);
    EXPECT_EQ(d.guard_up, 0);
    EXPECT_FALSE(w.get<Melee>(sim.entity(frozen))->attack);
    EXPECT_EQ(w.get<Melee>(sim.entity(frozen))->attack_request, kNoAttackRequest);
    // Thaws the actor. Had the request only been held back by the buff, the next pass would start
    // the swing.
    w.get_mut<Buffs>(sim.entity(frozen))->list.clear();
    run_melee(sim);  // the request was thrown away
    EXPECT_FALSE(w.get<Melee>(sim.entity(frozen))->attack);
    EXPECT_TRUE(events_of(sim, SimEventKind::CombatAction).empty());
}

// A monster's area blow strikes, on its window's first tick, every living
// non-monster within its radius plus the body's 35 cm (in three dimensions)
// and within its height above or below, once.
TEST(MeleeSystem, AnAreaBlowStrikesWithinItsRadiusAndHeightAndSparesMonsters) {
    Sim sim;
    const SimId m = fighter(sim, {0, 0, 0});
    const SimId inside = fighter(sim, {234, 0, 0});     // 200 + 35, less 1
    const SimId outside = fighter(sim, {0, -236, 0});   // 200 + 35, and 1 more
    const SimId level = fighter(sim, {0, 100, 100});    // at the height's edge
    const SimId high = fighter(sim, {-100, 0, 101});    // just above it
    const SimId kin = fighter(sim, {50, 50, 0});
    whorl::World& w = sim.world();
    // The other bodies are dummies, so this kind is all that spares `kin`: at (50, 50, 0) it is
    // about 71 away and level with the blow.
    w.insert(sim.entity(kin), Kind::Monster);
    MonsterKit kit;
    KitAbility slam;
    // Windows are given in seconds; writing them as n / 30 puts the bounds on ticks 10 and 14
    // exactly.
    slam.windows = {{10.0f / 30, 14.0f / 30}};
    slam.duration = 1.0f;
    slam.area_hit = KitAreaHit{1.0, 200.0f, 100.0f};
    kit.abilities = {slam};
    w.insert(sim.entity(m), kit);
    Melee& req = *w.get_mut<Melee>(sim.entity(m));
    req.monster_request = true;
    req.monster_request_index = 0;
    for (int tick = 0; tick < 30; ++tick) run_melee(sim);
    std::vector<SimId> struck;
    for (const SimEvent& ev : events_of(sim, SimEventKind::Hit)) struck.push_back(ev.ids[1]);
    // Hits come in ascending `SimId` order, here the order of spawning. `level` is about 141 away
    // and exactly 100 up, so the height limit includes its edge; `high` is about 142 away and
    // fails on height alone. The attacker is not in the list either, though its own kind is not
    // monster.
    EXPECT_EQ(struck, (std::vector<SimId>{inside, level}));
    (void)outside;
    (void)high;
}

// A request names an attack by its index in the kit. Index 7 of a kit of five starts nothing and
// leaves a notice; index 2 starts and is reported in the event's first byte.
TEST(MeleeSystem, MonsterRequestsAndWindowFactors) {
    Sim sim;
    SimId m = fighter(sim, {0, 0, 0});
    SimId t = fighter(sim, {100, 0, 0});
    whorl::World& w = sim.world();
    MonsterKit kit;
    KitAbility two_windows;
    two_windows.windows = {{10.0f / 30, 14.0f / 30}, {20.0f / 30, 24.0f / 30}};
    two_windows.duration = 1.0f;
    kit.abilities.assign(5, two_windows);
    w.insert(sim.entity(m), kit);
    Melee& req = *w.get_mut<Melee>(sim.entity(m));
    req.monster_request = true;
    req.monster_request_index = 7;
    run_melee(sim);
    ASSERT_EQ(sim.notices().size(), 1u);
    EXPECT_EQ(sim.notices()[0].text, "no such monster attack");
    EXPECT_FALSE(w.get<Melee>(sim.entity(m))->attack);

    w.get_mut<Melee>(sim.entity(m))->monster_request = true;
    w.get_mut<Melee>(sim.entity(m))->monster_request_index = 2;
    run_melee(sim);  // tick 0 ran in the start tick
    ASSERT_TRUE(w.get<Melee>(sim.entity(m))->attack);
    // With a factor for each window, the list of struck targets starts afresh as the next window
    // opens, so the same target is hit at ticks 10 and 20, with factors 1 and 3. Without them it
    // would be hit once, as in the default light attack.
    w.get_mut<Melee>(sim.entity(m))->attack->window_factors = {1.0, 3.0};
    std::vector<std::pair<int, double>> hits;  // (tick, factor)
    // Starts at 1 because the pass above already ran tick 0, which keeps the counter equal to the
    // attack's own tick.
    for (int tick = 1; tick < 30; ++tick) {
        const auto before = events_of(sim, SimEventKind::Hit).size();
        run_melee(sim);
        if (events_of(sim, SimEventKind::Hit).size() > before)
            hits.emplace_back(tick, w.get<Melee>(sim.entity(m))->attack->damage_factor);
    }
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (std::pair<int, double>{10, 1.0}));
    EXPECT_EQ(hits[1], (std::pair<int, double>{20, 3.0}));
    auto started = events_of(sim, SimEventKind::MonsterAbilityStarted);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].bytes[0], 2);
    EXPECT_EQ(events_of(sim, SimEventKind::Hit)[0].bytes[2], 2);  // monster source
    (void)t;
}

// A monster on a floor asked for its kit attack 0 (two windows, at ticks 10
// and 20), a fighter in reach in front of it.
SimId payload_attacker(Sim& sim, KitAbility a) {
    // The floor goes in and a full tick runs before anything else, because the rays that place a
    // ring of hazards need ground to meet. Bodies stand at z = 90, which puts their feet on the
    // floor at 0.
    sim.floor();
    sim.tick();
    const SimId m = fighter(sim, {0, 0, 90});
    // Stands well within plain reach, so an attack that also ran the ordinary hit pass would leave
    // a `Hit` event. The tests that expect no hits depend on this body.
    fighter(sim, {100, 0, 90});
    // Replaces any windows the caller set, so all payload tests share the same two openings.
    a.windows = {{10.0f / 30, 14.0f / 30}, {20.0f / 30, 24.0f / 30}};
    a.duration = 1.0f;
    MonsterKit kit;
    kit.abilities = {std::move(a)};
    sim.world().insert(sim.entity(m), kit);
    // Overwrites the dummy kind that `fighter` gave it.
    sim.world().insert(sim.entity(m), Kind::Monster);
    Melee& req = *sim.world().get_mut<Melee>(sim.entity(m));
    req.monster_request = true;
    req.monster_request_index = 0;
    return m;
}

// Kit attacks that act through their payloads: area runs start as their
// windows open, an aura and area buffs at the first opening; none of them
// also strikes with the plain hit-window pass.
TEST(MeleeSystem, PayloadAttacksActInsteadOfThePlainPass) {
    {
        // Two run entries, one for each window. `runs` gets one entry a pass, so its index is the
        // tick: the list is empty after tick 9, holds one run after 10 and two after 20. Each
        // opening also lays one thunder area at once, which makes two by the end.
        Sim sim;
        KitAbility a;
        AoeRunSpec run;
        run.area.capsule_radius = 100.0f;
        run.area.capsule_half_height = 100.0f;
        run.area.max_exist_secs = 5.0f;
        run.max_targets = 3;
        run.interval = 1.0f;
        a.aoe_configs = {run, run};
        payload_attacker(sim, a);
        std::vector<std::size_t> runs;
        for (int tick = 0; tick < 25; ++tick) {
            run_melee(sim);
            runs.push_back(sim.world().resource<AoeRuns>().list.size());
        }
        EXPECT_EQ(runs[9], 0u);   // before the first window
        EXPECT_EQ(runs[10], 1u);  // window 0 opens: the first strike now, the rest kept
        EXPECT_EQ(runs[20], 2u);  // window 1 opens
        EXPECT_EQ(sim.world().resource<ThunderAreas>().list.size(), 2u);
        EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
    }
    {
        // Unlike the area runs, an aura is not tied to one window: the second opening at tick 20
        // passes without laying another.
        Sim sim;
        KitAbility a;
        auto aura = std::make_shared<MonsterAura>();
        aura->radius_keys = {{0.0f, 200.0f}};
        aura->max_exist = 5.0f;
        a.aura = aura;
        payload_attacker(sim, a);
        for (int tick = 0; tick < 25; ++tick) run_melee(sim);
        EXPECT_EQ(sim.world().resource<AuraAreas>().list.size(), 1u);  // once, at the first opening
        EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
    }
    {
        Sim sim;
        KitAbility a;
        KitAreaBuffs buffs;
        // The `Self` rule puts the buff on the monster that attacks, so it is looked up on `m` and
        // not on the fighter in front of it.
        buffs.rule = KitAreaBuffs::Rule::Self;
        buffs.duration = 2.0f;
        buffs.magnitude = 50.0f;
        a.area_buffs = buffs;
        const SimId m = payload_attacker(sim, a);
        for (int tick = 0; tick < 25; ++tick) run_melee(sim);
        const Buffs* b = sim.world().get<Buffs>(sim.entity(m));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->has(BuffKind::SpeedChange));
        EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
    }
}

// The projectiles in the world, in ascending `SimId` order.
std::vector<std::pair<glm::vec3, Projectile>> projectiles_of(Sim& sim) {
    // Positions and projectiles are copied out, so a result can be kept while more passes run. As
    // ids rise with spawning, entry i is the i-th shot thrown, which the tests use to match shots
    // with their spawn entries or draws.
    std::vector<std::pair<glm::vec3, Projectile>> out;
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (const Projectile* p = sim.world().get<Projectile>(e))
            out.emplace_back(sim.world().get<whorl::physics::Position>(e)->value, *p);
    }
    return out;
}

void expect_near(glm::vec3 got, glm::vec3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

constexpr float kPi = 3.14159265f;

// Spawn entry i leaves when window i opens: one shot from tick 10, two from tick 20. The two
// entries cover both ways of filling in a shot, the first with acceleration, delay and slow, the
// second with a life time of its own.
TEST(MonsterShots, PerWindowShotsLeaveAsTheirWindowsOpen) {
    Sim sim;
    KitAbility a;
    a.range = 1500.0f;
    ProjectileSpawn first;
    first.projectile.speed = 1000.0f;
    first.projectile.acceleration = 2000.0f;
    // The speed climbs from 1000 to 3000 at 2000 a second, which takes 1 s. With the launch delay
    // of 0.5 s in front, the cap is reached at 1.5 s, the last speed key expected below.
    first.projectile.max_speed = 3000.0f;
    first.projectile.launch_delay = 0.5f;
    first.projectile.radius = 12.0f;
    first.projectile.damage_rate = 1.5;
    first.projectile.slow = std::pair{0.7, 2.0};
    first.forward = 100.0f;
    first.right = 20.0f;
    first.up = 30.0f;
    first.yaw = 90.0f;
    ProjectileSpawn second;
    second.projectile.speed = 600.0f;
    // A life time given here is used as it stands. The first shot has none, so its life comes from
    // the ability's range with a fifth added, plus the delay: 0.5 + 1500 * 1.2 / 1000 = 2.3 s.
    second.projectile.life_time = 2.0f;
    second.pitch = 30.0f;
    a.projectile_spawns = {first, second};
    const SimId m = payload_attacker(sim, a);
    // Turned before the first pass, so both shots leave along this aim; their yaw and pitch are
    // added to it.
    sim.world().get_mut<Aim>(sim.entity(m))->yaw = kPi / 2;  // facing +y
    std::vector<std::size_t> counts;
    for (int tick = 0; tick < 25; ++tick) {
        run_melee(sim);
        counts.push_back(projectiles_of(sim).size());
    }
    EXPECT_EQ(counts[9], 0u);
    EXPECT_EQ(counts[10], 1u);
    EXPECT_EQ(counts[19], 1u);
    EXPECT_EQ(counts[20], 2u);
    const auto shots = projectiles_of(sim);
    ASSERT_EQ(shots.size(), 2u);
    // Forward 100 along +y, right 20 towards -x, up 30; turned a further 90 degrees.
    expect_near(shots[0].first, {-20.0f, 100.0f, 120.0f});
    expect_near(shots[0].second.direction, {-1.0f, 0.0f, 0.0f});
    const ProjectileSpec& one = *shots[0].second.spec;
    // Held still for the launch delay, then rising to the cap.
    EXPECT_EQ(one.speed_keys, (std::vector<std::pair<float, float>>{
                                  {0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1000.0f}, {1.5f, 3000.0f}}));
    EXPECT_FLOAT_EQ(one.lifetime_secs, 0.5f + 1500.0f * 1.2f / 1000.0f);
    ASSERT_TRUE(one.buff);
    // The slow is given as the share of speed kept, while the buff holds the share lost: 0.7
    // becomes a rate of 0.3, for 2 s.
    EXPECT_NEAR(std::get<buff::Slow>(*one.buff).rate, 0.3, 1e-9);
    EXPECT_FLOAT_EQ(one.buff_secs, 2.0f);
    EXPECT_EQ(one.radius, 12.0f);
    EXPECT_EQ(one.damage_factor, 1.5);
    EXPECT_EQ(one.source, 2);
    EXPECT_EQ(one.variant, 0);
    // The shot carries its attacker's stats with it, here the weapon attack of 100 that `fighter`
    // sets.
    EXPECT_EQ(one.attacker_stats[12], 100.0);
    EXPECT_EQ(shots[0].second.owner, m);
    const ProjectileSpec& two = *shots[1].second.spec;
    expect_near(shots[1].second.direction, {0.0f, std::cos(kPi / 6), std::sin(kPi / 6)});
    EXPECT_EQ(two.speed_keys, (std::vector<std::pair<float, float>>{{0.0f, 600.0f}}));
    EXPECT_EQ(two.lifetime_secs, 2.0f);
    EXPECT_FALSE(two.buff);
    EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
}

// The number of shots is drawn first, then the points, all from the world's generator. The order
// matters because a run must repeat exactly: one draw more, fewer or out of place would shift
// everything drawn afterwards.
TEST(MonsterShots, VolleyDrawsTheCountThenEachPointInOrder) {
    struct Row {
        std::uint32_t min, max;
        std::size_t thrown;  // 99: between min and max
    };
    // The count is drawn from min up to max + 1, exclusive. 5..2 is empty, and with `UINT32_MAX`
    // the + 1 wraps to 0, so that range is empty too; neither draws nor throws. 0..0 is a proper
    // range whose only value is 0, so the check for an untouched generator leaves it out.
    const Row rows[] = {{3, 3, 3}, {1, 4, 99}, {5, 2, 0}, {0, UINT32_MAX, 0}, {0, 0, 0}};
    for (const Row& r : rows) {
        Sim sim;
        KitAbility a;
        SpawnConfig v;
        v.min_count = r.min;
        v.max_count = r.max;
        v.vertical = {30.0f, 60.0f};
        v.horizontal = {-20.0f, 20.0f};
        v.velocity = {800.0f, 1200.0f};
        v.center_offset = {50.0f, 0.0f, 40.0f};
        v.projectile.gravity = 980.0f;
        a.spawn_config = v;
        payload_attacker(sim, a);
        for (int tick = 0; tick < 10; ++tick) run_melee(sim);
        // Both are copies, taken after tick 9 and just before the window opens. `expected` is
        // stepped by hand below, while `before` stays as the mark for the rows that must draw
        // nothing.
        SimRng expected = sim.world().resource<SimRng>();
        const SimRng before = expected;
        run_melee(sim);  // the first window opens
        const auto shots = projectiles_of(sim);
        if (r.thrown == 0) {
            EXPECT_TRUE(shots.empty()) << r.min << ".." << r.max;
            if (r.max < r.min || r.max == UINT32_MAX) {
                EXPECT_TRUE(sim.world().resource<SimRng>() == before) << "an empty range draws nothing";
            }
            continue;
        }
        // Repeats the system's draws on the copy. The result can be dereferenced because rows with
        // an empty range have already left through `continue`.
        const std::uint32_t n = *sim_rng_range_u32(expected, r.min, r.max + 1);
        const auto points = melee_random_points(n, {30.0f, 60.0f}, {-20.0f, 20.0f},
                                                {800.0f, 1200.0f}, {1.0f, 0.0f}, expected);
        if (r.thrown != 99) {
            EXPECT_EQ(n, r.thrown);
        }
        ASSERT_EQ(shots.size(), n);
        // Equal states mean the system drew exactly the count and the points, and nothing besides.
        EXPECT_TRUE(sim.world().resource<SimRng>() == expected);
        for (std::size_t i = 0; i < n; ++i) {
            const glm::vec4& pt = points[i];
            // The first three parts of a point give the direction, not of unit length, and the
            // fourth gives the speed; the shot stores them apart as a unit direction and a single
            // speed key.
            const float len = std::sqrt(pt.x * pt.x + pt.y * pt.y + pt.z * pt.z);
            // The centre offset of 50 forward and 40 up, added to the monster at (0, 0, 90).
            expect_near(shots[i].first, {50.0f, 0.0f, 130.0f});
            expect_near(shots[i].second.direction, glm::vec3(pt.x, pt.y, pt.z) / len);
            const ProjectileSpec& spec = *shots[i].second.spec;
            EXPECT_EQ(spec.speed_keys, (std::vector<std::pair<float, float>>{{0.0f, pt.w}}));
            EXPECT_EQ(spec.lifetime_secs, 5.0f);
            EXPECT_EQ(spec.gravity, 980.0f);
        }
        for (int tick = 11; tick < 25; ++tick) run_melee(sim);
        EXPECT_EQ(projectiles_of(sim).size(), n) << "the volley is thrown once";
    }
}

// One shot leaves at the first opening and none at the second. With no target, or one too far off
// the aim, it flies straight ahead; otherwise it is turned towards the target. The aim only sets
// the direction: the shot remembers its target in either case.
TEST(MonsterShots, RangedShotAimsAtTheTarget) {
    struct Row {
        const char* name;
        std::optional<glm::vec3> target;
        std::optional<float> tolerance;
        float gravity;
        bool lobbed;
        std::optional<std::pair<float, float>> offset;
    };
    // The two bearings lie on either side of the actual cut for a tolerance of 30. They are
    // measured at the monster and not at the muzzle: seen from the muzzle 45 ahead, the target at
    // 30.4 would stand at about 32 degrees and be dropped.
    const float off304 = 30.4f * kPi / 180.0f, off306 = 30.6f * kPi / 180.0f;
    const Row rows[] = {
        {"no target", std::nullopt, std::nullopt, 0.0f, false, std::nullopt},
        {"30.4 of 30 kept", glm::vec3(800 * std::cos(off304), 800 * std::sin(off304), 90), 30.0f,
         0.0f, false, std::nullopt},
        {"30.6 of 30 dropped", glm::vec3(800 * std::cos(off306), 800 * std::sin(off306), 90), 30.0f,
         0.0f, false, std::pair{80.0f, 20.0f}},
        {"straight under gravity", glm::vec3(1000, 0, 90), std::nullopt, 980.0f, false, std::nullopt},
        {"lobbed", glm::vec3(600, 0, 90), std::nullopt, 980.0f, true, std::nullopt},
        {"straight above", glm::vec3(0, 0, 400), 10.0f, 0.0f, false, std::nullopt},
    };
    for (const Row& r : rows) {
        Sim sim;
        KitAbility a;
        KitProjectileSpec p;
        p.speed = 1000.0f;
        p.range = 1200.0f;
        p.gravity = r.gravity;
        p.lobbed = r.lobbed;
        p.lob_speed = 800.0f;
        p.aim_degree = r.tolerance;
        p.spawn_offset = r.offset;
        p.disc = r.lobbed;  // the flag rides along to the live shot
        a.projectile = p;
        const SimId m = payload_attacker(sim, a);
        MonsterAi ai;
        std::optional<SimId> target;
        if (r.target) target = fighter(sim, *r.target);
        ai.target = target;
        sim.world().insert(sim.entity(m), ai);
        for (int tick = 0; tick < 25; ++tick) run_melee(sim);
        const auto shots = projectiles_of(sim);
        ASSERT_EQ(shots.size(), 1u) << r.name;
        // Without an offset the shot starts 45 ahead of the monster and 50 above it. The offset of
        // 80 and 20 replaces both numbers.
        const glm::vec3 from = r.offset ? glm::vec3(80, 0, 110) : glm::vec3(45, 0, 140);
        expect_near(shots[0].first, from);
        const Projectile& shot = shots[0].second;
        EXPECT_EQ(shot.target, target) << r.name;  // also when the aim dropped it
        glm::vec3 dir(1, 0, 0);
        float speed = 1000.0f;
        float life = 1200.0f * 1.2f / 1000.0f;
        const bool aimed = r.target && std::string(r.name) != "30.6 of 30 dropped";
        if (aimed && r.lobbed) {
            // A lob takes its direction and speed from the computed launch, so neither the speed
            // of 1000 nor the life drawn from the range applies; it lives 5 s instead.
            const auto launch = monster_aim_ballistic(from, *r.target, 800.0f, 980.0f);
            ASSERT_TRUE(launch);
            speed = std::sqrt(glm::dot(*launch, *launch));
            dir = *launch / speed;
            life = 5.0f;
        } else if (aimed) {
            const glm::vec3 d = *r.target - from;
            // A straight shot under gravity is aimed above its target by the drop over the flight.
            // For the target at 1000 the distance is about 956, so t is about 0.956 s and the lift
            // 0.5 * 980 * t * t, about 448. With no gravity the term is 0.
            const float t = std::sqrt(glm::dot(d, d)) / 1000.0f;
            dir = glm::normalize(glm::vec3(d.x, d.y, d.z + 0.5f * r.gravity * t * t));
        }
        expect_near(shot.direction, dir);
        EXPECT_NEAR(shot.spec->speed_keys.at(0).second, speed, 1e-2) << r.name;
        EXPECT_EQ(shot.spec->speed_keys.size(), 1u);
        EXPECT_FLOAT_EQ(shot.spec->lifetime_secs, life) << r.name;
        EXPECT_EQ(shot.spec->gravity, r.gravity);
        EXPECT_EQ(shot.spec->disc, r.lobbed) << r.name;
        EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
    }
}

TEST(MonsterShots, RingOfHazardsOnTheGroundAroundTheTarget) {
    struct Row {
        std::uint32_t count, min, max;
        std::size_t hazards;
    };
    // Seven hazards, none, a reversed radius range that lays none, and equal bounds, which are
    // valid and fix the distance at 150.
    const Row rows[] = {{7, 100, 200, 7}, {0, 100, 200, 0}, {3, 200, 100, 0}, {1, 150, 150, 1}};
    for (const Row& r : rows) {
        Sim sim;
        KitAbility a;
        SpawnActorsSpec ring;
        ring.count = r.count;
        ring.radius_min = r.min;
        ring.radius_max = r.max;
        ring.collision_delay = 1.5f;
        ring.damage_rate = 2.0;
        a.spawn_actors = ring;
        const SimId m = payload_attacker(sim, a);
        const SimId t = fighter(sim, {500, 0, 90});
        MonsterAi ai;
        ai.target = t;
        sim.world().insert(sim.entity(m), ai);
        for (int tick = 0; tick < 10; ++tick) run_melee(sim);
        // Taken after tick 9, before the first opening. The passes that follow cover both windows,
        // so the counts also show that the ring is laid only once.
        const SimRng before = sim.world().resource<SimRng>();
        for (int tick = 10; tick < 25; ++tick) run_melee(sim);
        const auto shots = projectiles_of(sim);
        ASSERT_EQ(shots.size(), r.hazards) << r.count;
        if (r.hazards == 0 && r.count > 0) {
            EXPECT_TRUE(sim.world().resource<SimRng>() == before) << "an empty range draws nothing";
        }
        // Each hazard has a sector of its own, in whole degrees: 360 / 7 gives 51, so the seventh
        // covers 306 to 357 and the last 3 degrees stay empty. A single hazard may lie anywhere
        // around the target.
        const float sector = r.count == 7 ? 51.0f : 360.0f;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const glm::vec3 at = shots[i].first;
            EXPECT_NEAR(at.z, 50.0f, 0.5f) << "on the floor's top (to the ray's precision), 50 up";
            const float dx = at.x - 500.0f, dy = at.y;
            const float dist = std::sqrt(dx * dx + dy * dy);
            EXPECT_GE(dist, static_cast<float>(r.min) - 0.01f);
            EXPECT_LE(dist, static_cast<float>(r.max) + 0.01f);
            float deg = std::atan2(dy, dx) * 180.0f / kPi;
            // `atan2` answers between -180 and 180, while sectors count from 0 to 360. The small
            // margin keeps an angle that rounding puts just below 0 in the first sector instead of
            // sending it to 360.
            if (deg < -0.01f) deg += 360.0f;
            EXPECT_GE(deg, i * sector - 0.01f) << i;
            EXPECT_LE(deg, i * sector + sector + 0.01f) << i;
            const ProjectileSpec& spec = *shots[i].second.spec;
            EXPECT_EQ(spec.speed_keys, (std::vector<std::pair<float, float>>{{0.0f, 0.0f}}));
            // A hazard does not move, and its collision delay serves as its life time.
            EXPECT_EQ(spec.lifetime_secs, 1.5f);
            EXPECT_EQ(spec.damage_factor, 2.0);
            EXPECT_FALSE(spec.buff);
            EXPECT_FALSE(shots[i].second.target);
        }
    }
}

// The ground rays of a ring see level geometry only: a static body that is
// not a level box (a prop standing over the ring) is passed through, and the
// hazards lie on the floor under it.
TEST(MonsterShots, RingGroundIgnoresBodiesThatAreNotLevelGeometry) {
    Sim sim;
    KitAbility a;
    SpawnActorsSpec ring;
    ring.count = 4;
    // Equal bounds put all four hazards 150 from the target, well inside the prop, which reaches
    // 400 from its centre along each axis. A ray stopped by the prop would leave a hazard at 95
    // instead of 50.
    ring.radius_min = 150;
    ring.radius_max = 150;
    ring.collision_delay = 1.5f;
    a.spawn_actors = ring;
    const SimId m = payload_attacker(sim, a);
    const SimId t = fighter(sim, {500, 0, 90});
    MonsterAi ai;
    ai.target = t;
    sim.world().insert(sim.entity(m), ai);
    // Top at z = 45 under the whole ring, between the ray's start and the floor.
    sim.world().spawn(whorl::physics::RigidBody::Static,
                      whorl::physics::Collider::box({400, 400, 5}),
                      whorl::physics::Position{{500, 0, 40}});
    // Hands the new body to the physics before the passes. Without it the rays might miss the prop
    // for the wrong reason and the test would show nothing.
    whorl::physics::sync_bodies(sim.world());
    for (int tick = 0; tick < 25; ++tick) run_melee(sim);
    const auto shots = projectiles_of(sim);
    ASSERT_EQ(shots.size(), 4u);
    for (const auto& [at, shot] : shots) EXPECT_NEAR(at.z, 50.0f, 0.5f) << "the floor's top, 50 up";
}

// An area at the feet comes before a ranged shot in the dispatch: one
// thunder area 90 cm under the monster at the first opening, no shot.
TEST(MonsterShots, AreaAtFeetComesBeforeTheRangedShot) {
    Sim sim;
    KitAbility a;
    ThunderAreaBp area;
    area.capsule_radius = 150.0f;
    area.capsule_half_height = 100.0f;
    area.max_exist_secs = 3.0f;
    // Both payloads are filled in, so the lack of a projectile can only come from the order in
    // which they are tried.
    a.thunder_area = area;
    KitProjectileSpec shot;
    shot.speed = 1000.0f;
    shot.range = 1000.0f;
    a.projectile = shot;
    const SimId m = payload_attacker(sim, a);
    for (int tick = 0; tick < 25; ++tick) run_melee(sim);
    const auto& areas = sim.world().resource<ThunderAreas>().list;
    ASSERT_EQ(areas.size(), 1u);
    expect_near(areas[0].point, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(areas[0].caster, m);
    EXPECT_EQ(areas[0].source, 2);
    EXPECT_TRUE(projectiles_of(sim).empty());
    EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
}

// A follow-up replaces the running attack within the same pass: two start events, and the second
// attack's tick 0 has already run. Nobody asked for the chained attack, so its start sets the
// cooldown itself: 2 s from tick 0 makes 60, while the first attack has none and stays at 0.
TEST(MeleeSystem, FollowUpChainsAndCoolsDown) {
    Sim sim;
    SimId m = fighter(sim, {0, 0, 0});
    whorl::World& w = sim.world();
    MonsterKit kit;
    KitAbility first;
    first.duration = 2.0f;
    // With no weight to choose by, the first entry wins. The second names index 2, which this kit
    // of two does not have.
    first.follow_up = KitFollowUp{{{1, 0.0}, {2, 0.0}}, 100.0, 0.0f};  // all weights 0: the first
    KitAbility second;
    second.duration = 1.0f;
    second.cooldown = 2.0f;
    kit.abilities = {first, second};
    w.insert(sim.entity(m), kit);
    w.insert(sim.entity(m), MonsterAi{});
    w.get_mut<Melee>(sim.entity(m))->monster_request = true;
    run_melee(sim);
    const Melee& after = *w.get<Melee>(sim.entity(m));
    ASSERT_TRUE(after.attack);
    EXPECT_EQ(after.attack->variant, 1);  // chained at tick 0 of the first
    EXPECT_EQ(after.attack->tick, 1u);
    EXPECT_EQ(events_of(sim, SimEventKind::MonsterAbilityStarted).size(), 2u);
    EXPECT_EQ(w.get<MonsterAi>(sim.entity(m))->ability_ready_at, (std::vector<std::uint32_t>{0, 60}));
}

// The AI starts a kit attack's cooldown when it asks for the attack; the
// attack's start, however late, leaves that cooldown alone.
TEST(MeleeSystem, ARequestedKitAttackKeepsTheAisCooldown) {
    Sim sim;
    SimId m = fighter(sim, {0, 0, 0});
    whorl::World& w = sim.world();
    MonsterKit kit;
    KitAbility slam;
    slam.duration = 1.0f;
    slam.cooldown = 2.0f;
    kit.abilities = {slam};
    w.insert(sim.entity(m), kit);
    MonsterAi ai;
    ai.ability_ready_at = {45};  // asked at tick -15 with its 60-tick cooldown
    w.insert(sim.entity(m), ai);
    // The attack starts at tick 10 although the ready time is 45, so readiness is not asked again
    // here. A cooldown set at the start would read 10 + 60 = 70.
    w.resource_mut<TickCount>().value = 10;
    w.get_mut<Melee>(sim.entity(m))->monster_request = true;
    run_melee(sim);
    ASSERT_TRUE(w.get<Melee>(sim.entity(m))->attack);
    EXPECT_EQ(events_of(sim, SimEventKind::MonsterAbilityStarted).size(), 1u);
    EXPECT_EQ(w.get<MonsterAi>(sim.entity(m))->ability_ready_at, std::vector<std::uint32_t>{45});
}

// The arc only decides the reduction, not the flag. A raised guard marks the hit as guarded from
// any side, even at 180 degrees, where the full damage goes through. The sides differ, 30 to the
// left and 100 to the right, so a mix-up of signs shows at 80 and -80.
TEST(MeleeHit, GuardArcTable) {
    // Defender at the origin facing +x with arc (30, 100); an attacker 100 cm
    // away at `angle` degrees (positive: to its left).
    struct Row {
        float angle;
        bool guarding;
        bool reduced;
    };
    // Half a degree inside and outside each side's limit.
    const Row rows[] = {{0, true, true},      {80, true, false},    {-80, true, true},
                        {180, true, false},   {0, false, false},    {29.5f, true, true},
                        {30.5f, true, false}, {-99.5f, true, true}, {-100.5f, true, false}};
    for (const auto& r : rows) {
        Sim sim;
        const float rad = r.angle * 3.14159265f / 180.0f;
        SimId d = fighter(sim, {0, 0, 0});
        // Placed on a circle of 100 around the defender and turned by half a circle to face it.
        SimId a = fighter(sim, {100 * std::cos(rad), 100 * std::sin(rad), 0}, rad + 3.14159265f);
        whorl::World& w = sim.world();
        Melee& dm = *w.get_mut<Melee>(sim.entity(d));
        dm.guard_up = r.guarding ? 1 : 0;
        dm.guard_arc = std::pair{30.0f, 100.0f};
        w.get_mut<Combatant>(sim.entity(d))->guard_reduction = 0.75;
        Melee am;
        am.attack = melee_default_attack(0);
        // The attack lives in a local `Melee`, not in the attacker's component, and the list
        // filter names its target outright. Reach and timing play no part, which leaves the guard
        // as the only variable.
        melee_apply_hit(w, a, sim.entity(a), am, w.resource<SimIndex>().snapshot(),
                        melee_list_filter({d}));
        auto hits = events_of(sim, SimEventKind::Hit);
        ASSERT_EQ(hits.size(), 1u) << r.angle;
        EXPECT_EQ(hits[0].bytes[1], r.guarding ? 1 : 0) << r.angle;
        // The unguarded blow of this record rolls to a fixed amount.
        Sim plain;
        SimId pd = fighter(plain, {0, 0, 0});
        SimId pa = fighter(plain, {100, 0, 0}, 3.14159265f);
        Melee pm;
        pm.attack = melee_default_attack(0);
        melee_apply_hit(plain.world(), pa, plain.entity(pa), pm,
                        plain.world().resource<SimIndex>().snapshot(), melee_list_filter({pd}));
        const double full = events_of(plain, SimEventKind::Hit)[0].f64s[0];
        // A reduction of 0.75 lets a quarter through.
        EXPECT_NEAR(hits[0].f64s[0], r.reduced ? full * 0.25 : full, 1e-9) << r.angle;
        EXPECT_EQ(am.attack->struck, std::vector<SimId>{d});
    }
}

// A defender facing +x with its guard up, wearing a sword that guards (arc
// 75 each side, reduction 0.5), struck head-on with the given weapon value;
// the guard-break bound is 5. Returns (guard flag, damage) of the hit, and
// the unguarded damage as the third value.
struct GuardedBlow {
    int guard;
    double damage;
    double full;
};
GuardedBlow guarded_blow(float weapon_value, std::optional<std::uint64_t> raised_at) {
    Sim sim;
    whorl::World& w = sim.world();
    WeaponTable table;
    table.guards["Sword"] = GuardSpec{75.0f, 75.0f, 0.0f, 0.1f, 0.0f};
    ComboStep step;
    step.is_first = true;
    step.hit_windows = {{0.2f, 0.3f, 1.0}};
    table.combos["Sword"] = std::make_shared<const std::vector<ComboStep>>(std::vector{step});
    table.hurt_interrupt_bound = 5.0f;
    w.insert_resource(std::move(table));
    WeaponItems items;
    // Ties item 501 to the sword. The guard's numbers are found from the item worn in the right
    // hand, through this table, to the `Sword` entry in the weapon table, so all three must agree.
    items.by_item[501] = {"Sword", "WID_Sword_Base", 7};
    w.insert_resource(std::move(items));
    // The present tick, from which the age of the guard is counted: raised at 8 it is 2 ticks old,
    // raised at 7 it is 3.
    w.resource_mut<TickCount>().value = 10;
    SimId d = fighter(sim, {0, 0, 0});
    SimId a = fighter(sim, {100, 0, 0}, 3.14159265f);
    Inventory inv;
    using P = EnItemWearingPart;
    inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = ItemInstance{1, {501, {}, {}}, 1};
    w.insert(sim.entity(d), std::move(inv));
    w.get_mut<Melee>(sim.entity(d))->guard_up = 1;
    w.get_mut<Combatant>(sim.entity(d))->guard_reduction = 0.5;
    // Without a start tick the guard is simply up and cannot count as perfect; the first two cases
    // of the test use this.
    if (raised_at) {
        ComboState c;
        c.guard_since = *raised_at;
        w.insert(sim.entity(d), c);
    }
    Melee am;
    am.attack = melee_default_attack(0);
    am.attack->weapon_value = weapon_value;
    melee_apply_hit(w, a, sim.entity(a), am, w.resource<SimIndex>().snapshot(), melee_list_filter({d}));
    Sim plain;
    SimId pd = fighter(plain, {0, 0, 0});
    SimId pa = fighter(plain, {100, 0, 0}, 3.14159265f);
    Melee pm;
    pm.attack = melee_default_attack(0);
    melee_apply_hit(plain.world(), pa, plain.entity(pa), pm, plain.world().resource<SimIndex>().snapshot(),
                    melee_list_filter({pd}));
    const auto hits = events_of(sim, SimEventKind::Hit);
    EXPECT_EQ(hits.size(), 1u);
    // Values no real blow gives, so that a missing hit fails the caller's checks instead of
    // reading an empty list.
    if (hits.empty()) return {-1, -1.0, -1.0};
    return {hits[0].bytes[1], hits[0].f64s[0], events_of(plain, SimEventKind::Hit)[0].f64s[0]};
}

// A blow whose weapon value reaches the guard-break bound cannot be guarded:
// no guard flag, full damage. Below the bound the guard halves it; a guard
// raised within its perfect delay (0.1 s: 3 ticks) takes nothing.
TEST(MeleeHit, GuardBreakAndPerfectGuard) {
    const GuardedBlow broken = guarded_blow(5.0f, std::nullopt);
    EXPECT_EQ(broken.guard, 0);
    EXPECT_DOUBLE_EQ(broken.damage, broken.full);
    const GuardedBlow held = guarded_blow(4.99f, std::nullopt);
    EXPECT_EQ(held.guard, 1);
    EXPECT_DOUBLE_EQ(held.damage, held.full * 0.5);
    const GuardedBlow perfect = guarded_blow(0.0f, 8);  // raised 2 ticks ago
    EXPECT_EQ(perfect.guard, 1);
    EXPECT_EQ(perfect.damage, 0.0);
    const GuardedBlow late = guarded_blow(0.0f, 7);  // 3 ticks: 0.10000001 s, too late
    EXPECT_DOUBLE_EQ(late.damage, late.full * 0.5);
    // The bound comes before the perfect delay: this guard is as fresh as the perfect one above,
    // but 6 is over the bound of 5 and the blow lands in full.
    const GuardedBlow breaks_perfect = guarded_blow(6.0f, 8);
    EXPECT_EQ(breaks_perfect.guard, 0);
    EXPECT_DOUBLE_EQ(breaks_perfect.damage, breaks_perfect.full);
}

// The first target has 1 health and dies at once. Its death is pushed straight after its own hit,
// before the next target is struck, so a reader of the events meets the two together.
TEST(MeleeHit, KillsPushHitThenDeathAndStruckListHolds) {
    Sim sim;
    SimId a = fighter(sim, {0, 0, 0});
    SimId t1 = fighter(sim, {50, 0, 0}, 0, 1.0);
    SimId t2 = fighter(sim, {60, 10, 0});
    whorl::World& w = sim.world();
    Melee m;
    m.attack = melee_default_attack(0);
    const auto list = w.resource<SimIndex>().snapshot();
    melee_apply_hit(w, a, sim.entity(a), m, list, melee_cone_filter(1));
    EXPECT_EQ(m.attack->struck, (std::vector<SimId>{t1, t2}));
    const auto& all = w.resource<SimEvents>().events();
    std::vector<SimEventKind> kinds;
    for (const auto& e : all) {
        if (e.kind == SimEventKind::Hit || e.kind == SimEventKind::Death) kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<SimEventKind>{SimEventKind::Hit, SimEventKind::Death, SimEventKind::Hit}));
    // The same attack and the same list of ids again: the struck list belongs to the attack and
    // lasts from one call to the next, which is what keeps a window several ticks long from
    // hitting a target on each of them.
    melee_apply_hit(w, a, sim.entity(a), m, list, melee_cone_filter(1));
    EXPECT_EQ(events_of(sim, SimEventKind::Hit).size(), 2u);  // both already struck
}

TEST(MeleeHit, PetrifyingPoisonOnAnUnguardedSurvivor) {
    Sim sim;
    SimId a = fighter(sim, {0, 0, 0});
    SimId t = fighter(sim, {50, 0, 0});
    whorl::World& w = sim.world();
    // The 0.6 given to the class comes back below as the damage reduction of the petrified target.
    // The first number of `poison_blade` is its `on` flag, which the hit spends.
    ClassKit kit = class_kit_new(class_params::Rogue{.q_damage_res = 0.6});
    kit.poison_blade = {1, 450, 0};
    w.insert(sim.entity(a), kit);
    Melee m;
    m.attack = melee_default_attack(0);
    melee_apply_hit(w, a, sim.entity(a), m, w.resource<SimIndex>().snapshot(), melee_list_filter({t}));
    EXPECT_EQ(w.get<ClassKit>(sim.entity(a))->poison_blade.on, 0u);
    const Buffs* b = w.get<Buffs>(sim.entity(t));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->list.size(), 1u);
    EXPECT_EQ(b->list[0].remaining, kPetrifyTicks);
    EXPECT_DOUBLE_EQ(b->list[0].as<buff::Petrified>()->damage_reduction, 0.6);
}

// A guarding target struck from behind takes the whole blow, but the blow
// counts as guarded: the armed poison is neither spent nor laid on it.
TEST(MeleeHit, AGuardFromBehindStillSparesThePoison) {
    Sim sim;
    SimId a = fighter(sim, {0, 0, 0});
    SimId t = fighter(sim, {50, 0, 0});  // facing +x, away from the attacker
    whorl::World& w = sim.world();
    w.get_mut<Melee>(sim.entity(t))->guard_up = 1;
    ClassKit kit = class_kit_new(class_params::Rogue{.q_damage_res = 0.6});
    kit.poison_blade = {1, 450, 0};
    w.insert(sim.entity(a), kit);
    Melee m;
    m.attack = melee_default_attack(0);
    melee_apply_hit(w, a, sim.entity(a), m, w.resource<SimIndex>().snapshot(), melee_list_filter({t}));
    const auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].bytes[1], 1);  // guarded
    // The blow is guarded yet still does damage, which sets this case apart from a perfect guard.
    EXPECT_GT(hits[0].f64s[0], 0.0);
    EXPECT_EQ(w.get<ClassKit>(sim.entity(a))->poison_blade.on, 1u);
    const Buffs* b = w.get<Buffs>(sim.entity(t));
    EXPECT_TRUE(b == nullptr || !b->has(BuffKind::Petrified));
}

// Defender at the origin facing +x, no arc given, so the default one applies. The clamp matters at
// 1.5: unclamped, 10 * (1 - 1.5) would give -5. An attacker on the very same spot has no direction
// and counts as inside the arc, so 10 becomes 5.
TEST(MeleeGuardScale, InAndOutOfTheArc) {
    Combatant c;
    c.guard_reduction = 1.5;  // clamped to 1
    EXPECT_DOUBLE_EQ(melee_guard_scale_damage(10, c, 0, std::nullopt, {0, 0, 0}, {100, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(melee_guard_scale_damage(10, c, 0, std::nullopt, {0, 0, 0}, {-100, 0, 0}), 10.0);
    c.guard_reduction = 0.5;
    EXPECT_DOUBLE_EQ(melee_guard_scale_damage(10, c, 0, std::nullopt, {0, 0, 0}, {0, 0, 0}), 5.0);
}

}  // namespace
}  // namespace gs_sim
