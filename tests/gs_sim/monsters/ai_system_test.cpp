/*
 * Runs whole simulation ticks and checks how a monster's AI takes and loses targets, changes mode
 * and starts, steps or aborts its behaviour tree. A `Scene` loads a small tree library, spawns
 * players and monsters through the simulation, and lets tests change components directly between
 * ticks. Results are read from `MonsterAi`, the tree's runner and the emitted events. Many checks
 * sit on the exact tick where a state flips, at 30 ticks a second, so the number and order of
 * ticks matter.
 */
#include "gs_sim/monsters/ai_system.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../sim_fixture.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "whorl/json_document.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {
namespace {

namespace phys = whorl::physics;

// The root holds one running task under a service that slows turning while
// it is active.
constexpr std::string_view kHoldTree = R"({"BT_Monster_Default": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "children": [{"node": 1}], "services": [2]},
  "1": {"class": "BTT_Hold_C"},
  "2": {"class": "BTS_TurnSlowly_C", "props": {"Interval": 10, "RandomDeviation": 0}}}}})";

// Wanders around its spawn point: a random point, a walk, an idle pause.
constexpr std::string_view kWanderTree = R"({"BT_Monster_Default": {"root": 0, "nodes": {
  "0": {"class": "BTComposite_Sequence", "children": [{"node": 1}, {"node": 2}, {"node": 3}]},
  "1": {"class": "BTT_FindWanderLocation_C", "props": {"WanderBaseLocation": "SpawnLocation"}},
  "2": {"class": "BTT_MoveTo_C", "props": {"Target": "WanderLocation"}},
  "3": {"class": "BTTask_Wait", "props": {"WaitTime": 0.5, "RandomDeviation": 0.4}}}}})";

// A world with a floor and one tree library. The library is inserted before the first tick, so the
// AI has its trees from the start. A monster's kit and spawn options go in as commands, so tick at
// least once after `monster()` before using `ai()`.
struct Scene {
    testing::Sim sim;

    explicit Scene(std::string_view trees, std::uint64_t seed = 0) : sim(seed) {
        auto doc = whorl::json::parse_document(trees);
        EXPECT_TRUE(doc);
        auto lib = bt_build_library(*doc);
        EXPECT_TRUE(lib) << lib.error().chain();
        sim.world().insert_resource(BtTreeSet{std::make_shared<const BtLibrary>(std::move(*lib))});
        sim.floor();
        sim.tick();
    }
    SimId player(glm::vec3 at) {
        const SimId id = sim.spawn(Kind::Player, at);
        sim.world().insert(sim.entity(id), Health{100, 100});
        return id;
    }
    SimId monster(glm::vec3 at, MonsterKit kit = {}, float yaw = 0.0f) {
        const SimId id = sim.spawn(Kind::Monster, at, 200.0f);
        sim.push(cmd::MakeCombatant{Combatant{}, id, 100.0});
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(std::move(kit)), id});
        MonsterSpawnOptions o;
        // Makes the monster awake from the start; the mimic test sets `dormant` by hand when it
        // needs a sleeper.
        o.dormant = 0;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 0, id});
        sim.push(cmd::SetAim{id, yaw, 0.0f});
        return id;
    }
    // Dereferences without a check, so the monster must still exist and be set up. `runner()`
    // returns a pointer instead, because a monster without a tree has none.
    MonsterAi& ai(SimId id) { return *sim.world().get_mut<MonsterAi>(sim.entity(id)); }
    const BtRunner* runner(SimId id) { return sim.world().get<BtRunner>(sim.entity(id)); }
    void place(SimId id, glm::vec3 at) { sim.world().get_mut<phys::Position>(sim.entity(id))->value = at; }
    // Lists the modes announced for one monster, oldest first. Events pile up over ticks until
    // `take_events` empties them, so a result covers the time since the last such call.
    std::vector<std::uint8_t> mode_events(SimId id) {
        std::vector<std::uint8_t> out;
        for (const SimEvent& e : sim.world().resource<SimEvents>().events())
            if (e.kind == SimEventKind::MonsterBehaviour && e.ids[0] == id) out.push_back(e.bytes[0]);
        return out;
    }
};

TEST(MonsterAiTick, UnseenHitTurnsFifteenTicksInAlertThenStartsTheTree) {
    Scene s(kHoldTree);
    const SimId player = s.player({-500, 0, 90});  // behind the monster
    const SimId m = s.monster({0, 0, 90});
    s.sim.tick(3);
    ASSERT_FALSE(s.ai(m).target);
    ASSERT_NE(s.runner(m), nullptr);
    // `now` holds the tick of the tree's last step, so a value that stays put means the tree was
    // not stepped.
    const std::uint32_t stepped = s.runner(m)->now;  // the tree's last step
    s.ai(m).hit_by = player;
    for (int i = 0; i < 15; ++i) {
        s.sim.tick();
        EXPECT_EQ(s.ai(m).target, player) << i;
        EXPECT_EQ(s.ai(m).mode, static_cast<std::uint8_t>(AiMode::Alert)) << i;
        EXPECT_EQ(s.runner(m)->now, stepped) << i;
    }
    // 15 ticks at 12 degrees turned it round to face the attacker.
    EXPECT_NEAR(std::fabs(s.sim.world().get<Aim>(s.sim.entity(m))->yaw), 3.14159f, 0.01f);
    s.sim.tick();
    // The jump is 16 and not 1 because `now` follows the simulation's ticks: 15 passed in alert
    // and the tree resumed on the next.
    EXPECT_EQ(s.runner(m)->now, stepped + 16);
    EXPECT_EQ(s.ai(m).mode, static_cast<std::uint8_t>(AiMode::Idle));
    EXPECT_EQ(s.mode_events(m), (std::vector<std::uint8_t>{1, 0}));  // one event per change
}

TEST(MonsterAiTick, InvisiblePlayerOutsideItsLeashBoxIsNotSeen) {
    // The two distances lie 1 cm either side of 300 cm, straight ahead of the monster, so facing
    // cannot explain the difference.
    for (auto [x, seen] : {std::pair{301.0f, false}, std::pair{299.0f, true}}) {
        Scene s(kHoldTree);
        const SimId player = s.player({x, 0, 90});
        // The buff goes on before the monster exists, so there is no tick in which the player
        // could be seen without it.
        Buffs b;
        b.list.push_back(BuffEntry{buff::Stealth{}, BuffEntry::kEndless});
        s.sim.world().insert(s.sim.entity(player), b);
        const SimId m = s.monster({0, 0, 90});
        s.sim.tick(3);
        EXPECT_EQ(s.ai(m).target.has_value(), seen) << x;
    }
}

TEST(MonsterAiTick, TargetUnseenFor150TicksIsLost) {
    Scene s(kHoldTree);
    const SimId player = s.player({500, 0, 90});
    const SimId m = s.monster({0, 0, 90});
    s.sim.tick(20);
    ASSERT_EQ(s.ai(m).target, player);
    // The distance stays 500 cm, so only the facing changes. The hold tree never turns the monster
    // back towards the player.
    s.place(player, {-500, 0, 90});  // now behind it, outside the cone
    s.sim.tick(149);
    // The count is exact: the target survives 149 unseen ticks and is gone on the 150th.
    EXPECT_EQ(s.ai(m).target, player);
    s.sim.tick();
    EXPECT_FALSE(s.ai(m).target);
    const BtRunner* r = s.runner(m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(blackboard_int(r->blackboard, "AlertState"), 2);
    // The alert points to where the player was last seen, not to its present place at x = -500.
    EXPECT_EQ(blackboard_get(r->blackboard, "AlertLocation"), BbValue(glm::vec3(500, 0, 90)));
}

TEST(MonsterAiTick, DeathAbortsTheTreeOnceAndModeEventsComeOnChange) {
    Scene s(kHoldTree);
    const SimId m = s.monster({0, 0, 90});
    s.sim.tick(2);
    // The slow-turning service sets 0.5 while active and its deactivation restores 1.0, which
    // makes this field a probe for whether the tree runs.
    EXPECT_EQ(s.ai(m).turn_factor, 0.5f);  // the root's service is active
    EXPECT_TRUE(s.mode_events(m).empty());  // idle from the start: no change
    s.sim.world().get_mut<Health>(s.sim.entity(m))->current = 0.0;
    s.sim.tick();
    EXPECT_EQ(s.ai(m).mode, static_cast<std::uint8_t>(AiMode::Dead));
    EXPECT_EQ(s.ai(m).turn_factor, 1.0f);  // deactivated by the abort
    EXPECT_TRUE(s.runner(m)->idle());
    EXPECT_EQ(s.mode_events(m), std::vector<std::uint8_t>{10});
    // Empties the events so that the check below sees only what comes after the death.
    s.sim.world().resource_mut<SimEvents>().take_events();
    // A marker value that neither the service's start (0.5) nor its end (1.0) would leave in
    // place, so a further step or a second abort would show.
    s.ai(m).turn_factor = 0.25f;
    s.sim.tick(5);
    EXPECT_TRUE(s.mode_events(m).empty());
    EXPECT_TRUE(s.runner(m)->idle());
    EXPECT_EQ(s.ai(m).turn_factor, 0.25f);  // never stepped again
}

TEST(MonsterAiTick, ActivityAndTreeChoice) {
    Scene s(kHoldTree);
    MonsterKit kit;
    // A name the library lacks falls back to BT_Monster_Default instead of leaving the monster
    // without a tree.
    kit.behavior_tree = "BT_NotInTheFile";
    const SimId alone = s.monster({0, 0, 90}, kit);
    s.sim.tick(2);
    // No living player at all: active, and the default tree runs.
    EXPECT_TRUE(s.ai(alone).active);
    ASSERT_NE(s.runner(alone), nullptr);
    ASSERT_TRUE(s.runner(alone)->running);
    EXPECT_EQ(s.sim.world().resource<BtTreeSet>().library->nodes[s.runner(alone)->running->node].tree,
              "BT_Monster_Default");
    // A player far away (beyond sight and hearing + 2000 cm): skipped and stopped.
    s.player({20000, 0, 90});
    // A leftover walking input; a monster that is skipped must have it cleared, or it would keep
    // walking with nobody steering it.
    s.sim.world().get_mut<MoveInput>(s.sim.entity(alone))->dir = {1, 0};
    s.sim.tick();
    EXPECT_FALSE(s.ai(alone).active);
    EXPECT_EQ(s.sim.world().get<MoveInput>(s.sim.entity(alone))->dir, glm::vec2(0, 0));
}

// A petrified or frozen monster is stunned for its tree; other buffs are not.
TEST(MonsterAiTick, PetrifiedOrFrozenMonstersAreStunned) {
    // The selector tries the stunned branch first, and its decorator lets it run only under a
    // stun. Both branches hold, so the name of the running node tells which one was chosen.
    constexpr std::string_view kStunTree = R"({"BT_Monster_Default": {"root": 0, "nodes": {
      "0": {"class": "BTComposite_Selector", "children": [{"node": 1, "decorators": [3]}, {"node": 2}]},
      "1": {"class": "BTT_Hold_C", "name": "stunned"},
      "2": {"class": "BTT_Hold_C", "name": "free"},
      "3": {"class": "BTD_IsStun_C", "props": {"FlowAbortMode": 1}}}}})";
    // Frozen carries 0.0 and still stuns, so it is the kind of buff that counts and not its
    // number. Slow has the same 0.5 as Petrified and does not stun.
    const std::pair<std::optional<BuffPayload>, std::string_view> cases[] = {
        {std::nullopt, "free"},
        {BuffPayload{buff::Slow{0.5}}, "free"},
        {BuffPayload{buff::Petrified{0.5}}, "stunned"},
        {BuffPayload{buff::Frozen{0.0}}, "stunned"},
    };
    for (const auto& [payload, want] : cases) {
        Scene s(kStunTree);
        const SimId m = s.monster({0, 0, 90});
        s.sim.tick();
        // Applied after a first tick, so the buff reaches a monster already in the world, and the
        // two ticks after it let the tree react.
        if (payload) add_buff(s.sim.world(), s.sim.entity(m), BuffEntry{*payload, 600, 0, kNoSkill});
        s.sim.tick(2);
        ASSERT_NE(s.runner(m), nullptr) << want;
        ASSERT_TRUE(s.runner(m)->running) << want;
        const auto& lib = *s.sim.world().resource<BtTreeSet>().library;
        EXPECT_EQ(lib.nodes[s.runner(m)->running->node].name, want);
    }
}

TEST(MonsterAiTick, WithoutTreesNoMonsterIsStepped) {
    // The library is valid but holds neither a tree for this monster nor the default one, so no
    // runner is ever attached.
    Scene s(R"({"BT_Other": {"root": 0, "nodes": {"0": {"class": "BTT_Hold_C"}}}})");
    const SimId m = s.monster({0, 0, 90});
    s.sim.tick(3);
    EXPECT_EQ(s.runner(m), nullptr);
}

// Records x, y and yaw of five wandering monsters after each of 300 ticks, 4500 floats in all.
// Each call builds its own scene, so two runs share nothing but the seed.
std::vector<float> trace(std::uint64_t seed) {
    Scene s(kWanderTree, seed);
    std::vector<SimId> ids;
    // Different places and yaws keep the five from being copies of one another, so a mix-up
    // between monsters would change the trace.
    for (int i = 0; i < 5; ++i) ids.push_back(s.monster({300.0f * i, 0, 90}, {}, 0.3f * i));
    std::vector<float> out;
    for (int t = 0; t < 300; ++t) {
        s.sim.tick();
        for (SimId id : ids) {
            const glm::vec3 p = s.sim.pos(id);
            out.insert(out.end(), {p.x, p.y, s.sim.world().get<Aim>(s.sim.entity(id))->yaw});
        }
    }
    return out;
}

TEST(MonsterAiTick, SameSeedSameTraces) {
    const auto a = trace(5), b = trace(5);
    // Exact float equality is intended: the same seed must repeat the wander points, the walks and
    // the random part of each wait bit for bit. One tick adds 5 x 3 = 15 floats, so the last
    // tick's x and y of the first monster sit 15 and 14 from the end.
    EXPECT_EQ(a, b);
    // They do wander: the first monster left its spawn point.
    EXPECT_GT(std::fabs(a[a.size() - 15]) + std::fabs(a[a.size() - 14]), 1.0f);
}

TEST(MonsterAiTick, OpeningAMimicProvokesIt) {
    Scene s(kHoldTree);
    // The player stands behind the monster, so sight does not explain the target it takes later.
    const SimId player = s.player({-300, 0, 90});
    const SimId m = s.monster({0, 0, 90});
    s.sim.tick();
    const whorl::Entity e = s.sim.entity(m);
    EXPECT_FALSE(monsters_wake_mimic(s.sim.world(), e, player));  // no mimic
    s.ai(m).disguised = true;
    s.ai(m).dormant = true;
    // Waking needs both flags, disguised and dormant. It works by writing the opener into
    // `hit_by`, the same path a hit takes, so the target follows on the next tick.
    EXPECT_EQ(monsters_wake_mimic(s.sim.world(), e, player), true);
    EXPECT_EQ(s.ai(m).hit_by, player);
    s.sim.tick();
    EXPECT_EQ(s.ai(m).target, player);
    // Still disguised but already awake: opening it again wakes nothing and returns false.
    s.ai(m).dormant = false;
    EXPECT_EQ(monsters_wake_mimic(s.sim.world(), e, player), false);
}

// Wraps one record as a file with a single entry, so the values pass through the real parser and
// not through fields set by hand.
std::shared_ptr<const MonsterBp> record(std::string_view json) {
    auto t = parse_monster_bp(std::string(R"({"BP_X_C": )") + std::string(json) + "}");
    EXPECT_TRUE(t) << t.error().text();
    return std::make_shared<const MonsterBp>(t->at("BP_X_C"));
}

TEST(MonsterAiTick, ThreatLostDistanceAndTheChanceRule) {
    Scene s(kHoldTree);
    const SimId player = s.player({200, 0, 90});
    MonsterKit kit;
    // One second is 30 ticks, far below the 150 unseen ticks of the default kit, so the loss below
    // can only come from this rule. In `flee`, the first number is the health share and the second
    // the chance.
    kit.bp = record(R"({"folder": "M", "threat_lost_time": 1, "threat_lost_distance": 300, "flee": [0.5, 1.0]})");
    const SimId m = s.monster({0, 0, 90}, kit);
    s.sim.tick(20);
    ASSERT_EQ(s.ai(m).target, player);
    // Beyond the threat-lost distance for one second, seen or not: lost (and
    // behind the monster, so it is not taken again at once).
    s.place(player, {-800, 0, 90});
    s.sim.tick(29);
    EXPECT_EQ(s.ai(m).target, player);
    s.sim.tick();
    EXPECT_FALSE(s.ai(m).target);
    // Below half health the chance rule draws once; with chance 1 it flees.
    EXPECT_EQ(s.ai(m).chance_flag, 0);
    // 40 of 100 is a share of 0.4, below the 0.5 in the record. With chance 1.0 the draw succeeds
    // whatever the seed.
    s.sim.world().get_mut<Health>(s.sim.entity(m))->current = 40.0;
    s.sim.tick();
    EXPECT_EQ(s.ai(m).chance_flag, 1);
}

// Each escape action waits for its notify's moment in the cast: the portal
// at 0.5 s (15 ticks), the shield at 0.2 s, the escape at 0.3 s.
TEST(MonsterAiTick, EscapePhaseActionsWaitForTheirNotifies) {
    Scene s(kHoldTree);
    MonsterKit kit;
    auto thief = std::make_shared<ThiefData>();
    ThiefAbility portal;
    portal.class_name = "GA_OpenPortal";
    // The three abilities each carry their moment in a different notify field, so the test covers
    // all three ways of reading it.
    portal.notify = 0.5f;
    portal.montage.duration = 1.0f;
    ThiefAbility shield;
    shield.class_name = "GA_Shield";
    shield.notify_touch = 0.2f;
    shield.montage.duration = 1.0f;
    ThiefAbility leave;
    leave.class_name = "GA_Leave";
    leave.notify_enter = 0.3f;
    leave.montage.duration = 1.0f;
    // The position in this list is the phase index: 0 the portal, 1 the shield, 2 the escape.
    thief->abilities = {portal, shield, leave};
    kit.thief = thief;
    const SimId m = s.monster({0, 0, 90}, kit);
    s.sim.tick(2);
    // Starts phase `index` now and counts the ticks until `done` holds.
    auto ticks_until = [&](std::int64_t index, const std::function<bool()>& done) {
        s.ai(m).escape_phase = index;
        s.ai(m).escape_phase_state = 0;
        // The phase's clock starts at the present tick, so the first tick counted has 0 s elapsed
        // and the nth has (n - 1) / 30. A notify at 0.2 s is 6 ticks in and therefore shows at the
        // 7th.
        s.ai(m).escape_phase_at = static_cast<std::uint32_t>(s.sim.world().resource<TickCount>().value);
        int n = 0;
        // The limit of 60 ends the loop when the action never comes; the count then fails the
        // comparison instead of hanging the test.
        while (!done() && n < 60) {
            s.sim.tick();
            ++n;
        }
        return n;
    };
    EXPECT_EQ(ticks_until(1, [&] { return s.ai(m).shielded; }), 7);  // e = 0.2 at the 7th
    // Lets the one-second cast run out before the next phase: 7 + 30 ticks is more than its 30.
    s.sim.tick(30);
    // 0.5 s is 15 ticks, so the portal opens at the 16th by the same count.
    EXPECT_EQ(ticks_until(0, [&] { return s.ai(m).portal.has_value(); }), 16);
    EXPECT_EQ(s.ai(m).escape_phase_state, 1);
    s.sim.tick(30);
    EXPECT_EQ(s.ai(m).escape_phase_state, 2);  // timed out after the cast
    // This phase comes last because it removes the monster from the index, after which `ai(m)` can
    // no longer be used. 0.3 s is 9 ticks, seen at the 10th.
    EXPECT_EQ(ticks_until(2, [&] { return !s.sim.world().resource<SimIndex>().contains(m); }), 10);
}

}  // namespace
}  // namespace gs_sim
