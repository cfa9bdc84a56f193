/*
 * Checks the rules for monster AI state that hold outside the behaviour tree: how spawn options,
 * the kit's record and fixed defaults combine into a MonsterAi, when a waking monster takes no
 * damage, and how sight, target loss, turning and montage tags work. The option, cone, facing and
 * tag checks call plain functions on local values. The damage window, the sight ray and the eye
 * line need a Sim, whose world holds the bodies or components they look up. Times are in ticks, 30
 * to a second, and angles are in radians unless a rate or kit angle gives degrees.
 */
#include "gs_sim/monsters/ai.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

namespace phys = whorl::physics;
using testing::Sim;

// Wraps one record's JSON object under the key BP_X_C, because the parser takes a table of named
// records, then copies that single entry out. The argument must be a complete object: the lookup
// follows the EXPECT, which does not end the function on a failed parse.
std::shared_ptr<const MonsterBp> bp_of(std::string_view json) {
    auto t = parse_monster_bp(std::string(R"({"BP_X_C": )") + std::string(json) + "}");
    EXPECT_TRUE(t) << t.error().text();
    return std::make_shared<const MonsterBp>(t->at("BP_X_C"));
}

// The dormant option is 0 for no, 1 for yes and 2 for the default. The default takes the record's
// dormantable, and without a record it depends on the kit's name: Bat sleeps, Rat does not. A
// radius comes from the option first, then the record, then 600 for sight and 500 for wandering.
TEST(SpawnOptions, DormancyRadiiAndRoute) {
    struct Case {
        const char* what;
        std::string_view name;
        std::string_view bp;  // empty: no record
        std::uint8_t dormant;
        std::optional<float> radius, second;
        bool want_dormant;
        float want_sight, want_wander;
        bool want_disguised, want_invisible;
    };
    // Senses set to false outranks the sight radii: with 90 in the options and 700 in the record
    // the result is still 0, while the wander option of 40 is kept. The blindness applies to an
    // awake monster too, but the disguise needs dormancy as well.
    const Case cases[] = {
        {"default, no record, Bat", "Bat", "", 2, {}, {}, true, 600, 500, false, false},
        {"default, no record, Rat", "Rat", "", 2, {}, {}, false, 600, 500, false, false},
        {"default from the record", "Rat", R"({"folder": "M", "dormantable": true})", 2, {}, {},
         true, 600, 500, false, false},
        {"explicit no beats the record", "Bat", R"({"folder": "M", "dormantable": true})", 0, {},
         {}, false, 600, 500, false, false},
        {"record radii", "Rat",
         R"({"folder": "M", "wander_radius": 250, "dormant": {"sight_radius": 700}})", 1, {}, {},
         true, 700, 250, false, false},
        {"options win; a zero wander radius does not", "Rat",
         R"({"folder": "M", "wander_radius": 250, "dormant": {"sight_radius": 700}})", 1, 90.0f,
         0.0f, true, 90, 250, false, false},
        {"no senses: disguised, blind", "Rat",
         R"({"folder": "M", "dormant": {"sight_radius": 700, "senses": false, "invisible": true}})",
         1, 90.0f, 40.0f, true, 0, 40, true, true},
        {"no senses but awake: not disguised", "Rat",
         R"({"folder": "M", "dormant": {"senses": false}})", 0, {}, {}, false, 0, 500, false,
         false},
    };
    for (const auto& c : cases) {
        MonsterKit kit;
        kit.name = c.name;
        // An empty string leaves kit.bp unset, which is the no-record case and differs from a
        // record that lacks the fields.
        if (!c.bp.empty()) kit.bp = bp_of(c.bp);
        MonsterSpawnOptions o;
        o.dormant = c.dormant;
        o.radius = c.radius;
        o.second_radius = c.second;
        MonsterAi ai;
        apply_monster_spawn_options(ai, kit, o);
        EXPECT_EQ(ai.dormant, c.want_dormant) << c.what;
        EXPECT_EQ(ai.dormant_at_spawn, c.want_dormant) << c.what;
        EXPECT_EQ(ai.dormant_sight_radius, c.want_sight) << c.what;
        EXPECT_EQ(ai.wander_radius, c.want_wander) << c.what;
        EXPECT_EQ(ai.disguised, c.want_disguised) << c.what;
        EXPECT_EQ(ai.invisible, c.want_invisible) << c.what;
        // Mode has to agree with the dormant flag from the start: 8 when dormant, 0 when awake.
        EXPECT_EQ(ai.mode, c.want_dormant ? 8 : 0) << c.what;
    }
}

// One MonsterAi is reused through several calls, so values left by an earlier call show up if the
// next one fails to overwrite them.
TEST(SpawnOptions, RouteFlagAndAiValues) {
    MonsterKit kit;
    MonsterAi ai;
    // A route is put in place beforehand because the options below carry none; applying them must
    // clear it, not keep it.
    ai.patrol_route = std::make_shared<const PatrolRoute>(PatrolRoute{true, {{1, 2, 3}}, {}, 1});
    MonsterSpawnOptions o;
    o.dormant = 0;
    // Flag value 1 asks for the route to be walked in reverse.
    o.flags = 1;
    o.sight_range = 900.0f;
    o.turn_rate = 90.0f;
    apply_monster_spawn_options(ai, kit, o);
    EXPECT_EQ(ai.patrol_route, nullptr);  // the old route is released
    EXPECT_TRUE(ai.patrol_reversed);
    EXPECT_EQ(ai.sight_range, 900.0f);
    // No hearing range was given, so the default stays. Comparing with a fresh MonsterAi keeps the
    // check valid if that default changes.
    EXPECT_EQ(ai.hearing_range, MonsterAi{}.hearing_range);
    EXPECT_EQ(ai.turn_rate, 90.0f);
    {
        // A negative, NaN or infinite value is ignored and the default kept, as if the option had
        // not been given.
        MonsterAi fresh;
        MonsterSpawnOptions bad;
        bad.sight_range = -1.0f;
        bad.hearing_range = std::numeric_limits<float>::quiet_NaN();
        bad.turn_rate = std::numeric_limits<float>::infinity();
        apply_monster_spawn_options(fresh, kit, bad);
        EXPECT_EQ(fresh.sight_range, MonsterAi{}.sight_range);
        EXPECT_EQ(fresh.hearing_range, MonsterAi{}.hearing_range);
        EXPECT_EQ(fresh.turn_rate, MonsterAi{}.turn_rate);
    }

    // A route is taken only if it is enabled and has a point: the first fails on the flag, the
    // second on its empty list, the third passes. Flags of 0 must also undo the reversal set
    // above.
    for (auto route : {PatrolRoute{false, {{1, 2, 3}}, {}, 1}, PatrolRoute{true, {}, {}, 1},
                       PatrolRoute{true, {{4, 5, 6}}, {}, 1}}) {
        o.patrol_route = std::make_shared<const PatrolRoute>(route);
        o.flags = 0;
        apply_monster_spawn_options(ai, kit, o);
        EXPECT_EQ(ai.patrol_route != nullptr, route.enabled && !route.points.empty());
        EXPECT_FALSE(ai.patrol_reversed);
    }
}

// The wake-up lasts 2 s (60 ticks) and takes no damage from 0.5 s to 1.5 s
// into it; the waking ends at tick 160.
TEST(InvulnerablePhase, TheWakeUpsNoDamageWindow) {
    // The start is worked back from the end: 160 - 60 = tick 100. The window then opens at 100 +
    // 0.5 x 30 = 115 and closes at 100 + 1.5 x 30 = 145, with 115 inside and 145 outside.
    struct Row {
        std::uint64_t now;
        std::uint8_t transition;
        bool kit_window;
        bool protected_now;
    };
    const Row rows[] = {
        {114, 0, true, false},  // 0.47 s in
        {115, 0, true, true},   // 0.5 s in
        {144, 0, true, true},   // 1.47 s in
        {145, 0, true, false},  // 1.5 s in: the end is outside
        {130, 1, true, false},  // falling dormant, not waking
        {130, 2, true, false},  // no transition
        {130, 0, false, false}, // a wake-up without the window
    };
    for (const Row& r : rows) {
        testing::Sim sim;
        const SimId id = sim.spawn(Kind::Monster, {0, 0, 90});
        const whorl::Entity e = sim.entity(id);
        MonsterKit kit;
        kit.wake_montage = MontageRef{"AM_Wake", 2.0f};
        if (r.kit_window) kit.wake_no_damage = std::pair{0.5f, 1.5f};
        sim.world().insert(e, kit);
        MonsterAi ai;
        ai.dormant_transition = r.transition;
        ai.dormant_transition_until = 160;
        sim.world().insert(e, ai);
        // The clock is set directly, not ticked forward, so no simulation step can alter the
        // transition before the query.
        sim.world().resource_mut<TickCount>().value = r.now;
        EXPECT_EQ(monsters_in_invulnerable_phase(sim.world(), e), r.protected_now) << r.now;
    }
    // A monster given neither the kit nor the AI state by this test counts as unprotected.
    testing::Sim bare;
    const SimId id = bare.spawn(Kind::Monster, {0, 0, 90});
    EXPECT_FALSE(monsters_in_invulnerable_phase(bare.world(), bare.entity(id)));
}

TEST(SightRay, FloorWallLengthAndQuery) {
    Sim sim;
    sim.floor();
    sim.box({200, -100, 0}, {220, 100, 300});  // a wall across x = 200..220
    sim.tick();
    auto& w = sim.world();
    phys::QueryFilter all;
    EXPECT_TRUE(sight_ray_blocked(w, all, {0, 0, 100}, {400, 0, 100}));   // through the wall
    EXPECT_FALSE(sight_ray_blocked(w, all, {0, 0, 100}, {150, 0, 100}));  // short of it
    EXPECT_FALSE(sight_ray_blocked(w, all, {0, 0, 400}, {400, 0, 400}));  // over it
    EXPECT_TRUE(sight_ray_blocked(w, all, {0, 0, 50}, {0, 0, -50}));      // into the floor
    // This point lies inside the wall, yet a ray with no length is never blocked.
    EXPECT_FALSE(sight_ray_blocked(w, all, {210, 0, 100}, {210, 0, 100}));  // zero length
    phys::QueryFilter none;
    // A predicate that refuses all entities lets the ray from the first check pass through the
    // wall, so the filter decides what can block.
    none.predicate = [](whorl::Entity) { return false; };
    EXPECT_FALSE(sight_ray_blocked(w, none, {0, 0, 100}, {400, 0, 100}));
}

// The angle is measured to either side of the facing: without a kit angle the limit lies between
// 59 and 61 degrees, and a kit angle of 100 admits a target 90 degrees off. The range is
// inclusive, so 1000 is seen and 1001 is not. A target directly overhead has no horizontal bearing
// and is not rejected by the cone.
TEST(Perception, SightCone) {
    struct Case {
        const char* what;
        glm::vec3 to;
        float yaw;
        std::optional<float> angle;
        bool seen;
    };
    const Case cases[] = {
        {"ahead", {500, 0, 0}, 0.0f, {}, true},
        {"beyond the range", {1001, 0, 0}, 0.0f, {}, false},
        {"at the range", {1000, 0, 0}, 0.0f, {}, true},
        {"behind", {-500, 0, 0}, 0.0f, {}, false},
        {"59 degrees off", {500 * std::cos(1.0297f), 500 * std::sin(1.0297f), 0}, 0.0f, {}, true},
        {"61 degrees off", {500 * std::cos(1.0647f), 500 * std::sin(1.0647f), 0}, 0.0f, {}, false},
        {"wide kit angle", {0, 500, 0}, 0.0f, 100.0f, true},
        {"facing it", {0, 500, 0}, 1.5707964f, {}, true},
        {"on top", {0.0f, 0.0f, 0.0005f}, 3.0f, {}, true},
        {"straight above", {0, 0, 300}, 0.0f, {}, true},
        {"NaN place", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0.0f, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sight_cone_test({0, 0, 0}, c.yaw, c.to, 1000.0f, c.angle), c.seen) << c.what;
}

TEST(Perception, EyeLineAndLosingTheTarget) {
    Sim sim;
    sim.floor();
    sim.box({200, -100, 0}, {220, 100, 300});
    SimId m = sim.spawn(Kind::Monster, {0, 0, 90});
    SimId p = sim.spawn(Kind::Monster, {100, 0, 90});
    sim.tick();
    auto& w = sim.world();
    const whorl::Entity me = sim.entity(m), pe = sim.entity(p);
    // The ray starts within the monster's own body, which must not block it. The last argument
    // names the one entity allowed on the line; without it, the body at x = 100 blocks the view to
    // x = 150.
    EXPECT_TRUE(ai_eye_line_clear(w, me, {0, 0, 90}, {100, 0, 90}, pe));   // the target itself
    EXPECT_FALSE(ai_eye_line_clear(w, me, {0, 0, 90}, {150, 0, 90}, std::nullopt));  // someone
    EXPECT_FALSE(ai_eye_line_clear(w, me, {0, 0, 90}, {400, 0, 90}, std::nullopt));  // the wall
    EXPECT_TRUE(ai_eye_line_clear(w, me, {0, 0, 90}, {0, 0, 90}, std::nullopt));

    // Losing the target resets the chase counters and erases the ability keys but leaves unrelated
    // keys alone. The last seen place becomes the alert location, so the monster still has
    // somewhere to look.
    MonsterAi ai;
    ai.target = SimId{4};
    ai.lost_ticks = 150;
    ai.turn_countdown = 3;
    ai.ignore_busy = true;
    ai.last_seen = {1, 2, 3};
    Blackboard bb;
    blackboard_set(bb, "AbilityTarget", SimId{4});
    blackboard_set(bb, "Ability", std::int64_t{1});
    blackboard_set(bb, "Other", true);
    ai_lose_target(ai, bb);
    EXPECT_FALSE(ai.target);
    EXPECT_EQ(ai.lost_ticks, 0u);
    EXPECT_EQ(ai.turn_countdown, 0u);
    EXPECT_FALSE(ai.ignore_busy);
    EXPECT_FALSE(blackboard_get(bb, "AbilityTarget"));
    EXPECT_FALSE(blackboard_get(bb, "Ability"));
    EXPECT_TRUE(blackboard_bool(bb, "Other"));
    EXPECT_EQ(blackboard_int(bb, "AlertState"), 2);
    EXPECT_EQ(std::get<glm::vec3>(*blackboard_get(bb, "AlertLocation")), glm::vec3(1, 2, 3));
}

// A tick's step is rate x factor / 30 degrees: 180 x 0.5 / 30 = 3. It is cut to the angle
// remaining, as in the row where about 0.57 degrees are left and 6 are allowed. A negative or NaN
// step turns nothing, and neither does a point too close to give a bearing.
TEST(Facing, StepsClampAndNeverTurnAway) {
    constexpr float deg = 3.14159265f / 180.0f;
    struct Case {
        const char* what;
        float rate, factor;
        glm::vec3 point;
        float want_yaw;
    };
    const Case cases[] = {
        {"half speed: 3 degrees a tick", 180.0f, 0.5f, {0, 100, 0}, 3.0f * deg},
        {"full speed", 180.0f, 1.0f, {0, 100, 0}, 6.0f * deg},
        {"reaches without overshooting", 180.0f, 1.0f, {100, 1, 0}, std::atan2(1.0f, 100.0f)},
        {"negative rate", -180.0f, 1.0f, {0, 100, 0}, 0.0f},
        {"negative factor", 180.0f, -1.0f, {0, 100, 0}, 0.0f},
        {"NaN rate", std::numeric_limits<float>::quiet_NaN(), 1.0f, {0, 100, 0}, 0.0f},
        {"the other way round", 180.0f, 1.0f, {0, -100, 0}, -6.0f * deg},
        {"on the spot", 180.0f, 1.0f, {0.0f, 0.0005f, 0.0f}, 0.0f},
    };
    for (const auto& c : cases) {
        float yaw = 0.0f;
        ai_face_point(yaw, {0, 0, 0}, c.point, c.rate, c.factor);
        EXPECT_NEAR(yaw, c.want_yaw, 1e-6f) << c.what;
    }
    // The bearing is about -3.132, which is 3.151 once wrapped, so only 0.15 remains going up,
    // against more than 6 going down. One step of 0.105 raises the yaw to about 3.105.
    float yaw = 3.0f;  // across the wrap: the short way
    const float left = ai_face_point(yaw, {0, 0, 0}, {-100, -1, 0}, 180.0f, 1.0f);
    EXPECT_GT(yaw, 3.0f);
    EXPECT_LT(left, 0.2f);
}

// A tag window includes its first tick and excludes its last: with 10 to 20, ticks 10 and 19 match
// and 20 does not. The tag must also be listed, so 8 fails at tick 15, and having no current
// attack means no tag.
TEST(Facing, TagOfTheCurrentAction) {
    MeleeAttack a;
    a.tag_windows = {TagWindow{10, 20, {7, 9}}};
    const std::tuple<std::uint32_t, std::uint32_t, bool> cases[] = {
        {10, 7, true}, {19, 9, true}, {20, 7, false}, {9, 7, false}, {15, 8, false}};
    for (auto [tick, hash, want] : cases) {
        a.tick = tick;
        EXPECT_EQ(montage_state_has_tag(&a, hash), want) << tick << " " << hash;
    }
    EXPECT_FALSE(montage_state_has_tag(nullptr, 7));
}

}  // namespace
}  // namespace gs_sim
