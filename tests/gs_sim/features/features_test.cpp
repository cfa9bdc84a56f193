/*
 * Tests doors, altars and traps by spawning them into a fresh simulation, acting on them and
 * reading back components and events. Doors and altars are driven straight through
 * features_interact, so their tests run without a tick; traps are driven by sim.tick(), and their
 * tests count ticks against the trap's cycle. The feature spawn calls hand back no id, so the
 * tests ask last_id right after a spawn, before another one takes the next id. Events pile up
 * across ticks until they are cleared, which lets a test compare running totals.
 */
#include "gs_sim/features/features.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "feature_fixture.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/combat/buffs.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

// The id has to be read at once: last_id reports the most recent spawn, so a character created in
// between would be returned as the door.
SimId door_at(Sim& sim, glm::vec3 p, std::uint8_t axis = 0) {
    features_spawn_door(sim.world(), p, axis);
    return last_id(sim);
}

// Reach is 200 cm from the door's centre, bound included: 200 passes and 200.01 does not. Both
// characters stand at the centre's height, so only x decides.
TEST(FeatureDoors, ReachIsInclusiveAndTheDoorToggles) {
    Sim sim;
    const SimId door = door_at(sim, {0, 0, 0});  // centre (0, 0, 130)
    const SimId far = character(sim, Kind::Player, {200.01f, 0, 130});
    const SimId near = character(sim, Kind::Monster, {200, 0, 130});
    features_interact(sim.world(), far, door);
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"out of reach"}));
    features_interact(sim.world(), near, door);
    const Entity d = sim.entity(door);
    EXPECT_TRUE(sim.world().get<Door>(d)->open);
    // An open door is passable through this marker, so the open flag and the marker have to change
    // together in both directions.
    EXPECT_TRUE(sim.world().has<phys::ColliderDisabled>(d));
    auto toggled = events_of(sim, SimEventKind::SwingDoorMoved);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].bytes[0], 1);
    EXPECT_EQ(toggled[0].ids[0], near);  // a monster opens it for everyone
    EXPECT_EQ(toggled[0].ids[1], door);
    features_interact(sim.world(), near, door);  // nobody in the doorway: shuts
    EXPECT_FALSE(sim.world().get<Door>(d)->open);
    EXPECT_FALSE(sim.world().has<phys::ColliderDisabled>(d));
}

// Each case opens the door from x = 150, puts one body in or near the doorway and tries to shut
// it. The door then stays open only if the body blocks.
TEST(FeatureDoors, OnlyLivingCharactersInTheDoorwayBlockShutting) {
    struct Case {
        const char* what;
        Kind kind;
        glm::vec3 at;
        double hp;
        bool blocks;
    };
    const Case cases[] = {
        {"actor itself in the doorway", Kind::Player, {0, 0, 130}, 100, true},
        {"43 cm across the slab", Kind::Dummy, {43, 0, 130}, 100, true},
        {"43.01 cm across the slab", Kind::Dummy, {43.01f, 0, 130}, 100, false},
        {"a dead character", Kind::Dummy, {0, 0, 130}, 0, false},
        {"a chest", Kind::Chest, {0, 0, 130}, 100, false},
        {"a breakable prop", Kind::Destroyable, {0, 0, 130}, 100, false},
    };
    for (const Case& c : cases) {
        Sim sim;
        const SimId door = door_at(sim, {0, 0, 0});
        const SimId actor = character(sim, Kind::Player, {150, 0, 130});
        features_interact(sim.world(), actor, door);
        // The choice hangs on the text of `what`. If the string in the table were reworded and
        // this one not, the case would spawn a second player in the doorway and still pass,
        // without testing the actor itself.
        if (std::string_view(c.what) == "actor itself in the doorway") {
            sim.world().get_mut<phys::Position>(sim.entity(actor))->value = c.at;
        } else {
            character(sim, c.kind, c.at, c.hp);
        }
        features_interact(sim.world(), actor, door);
        EXPECT_EQ(sim.world().get<Door>(sim.entity(door))->open, c.blocks) << c.what;
        // Neither opening nor a successful shut leaves a notice, so a notice here can only come
        // from the refusal.
        EXPECT_EQ(!notice_texts(sim).empty(), c.blocks) << c.what;
        if (c.blocks) {
            EXPECT_EQ(notice_texts(sim).back(), "something is in the doorway");
        }
    }
}

// A dead actor within reach is told the same as one too far off, while an id that nobody holds
// gets its own text. A door that has lost its Position is passed over without any event.
TEST(FeatureDoors, RefusalsAndSilentCases) {
    Sim sim;
    const SimId door = door_at(sim, {0, 0, 0});
    const SimId dead = character(sim, Kind::Player, {100, 0, 130}, 0);
    features_interact(sim.world(), dead, door);
    features_interact(sim.world(), SimId{999}, door);
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"out of reach", "unknown id"}));
    const SimId actor = character(sim, Kind::Player, {100, 0, 130});
    // Emptied so that the last check sees only what the final interaction adds.
    clear_events(sim);
    sim.world().remove<phys::Position>(sim.entity(door));
    features_interact(sim.world(), actor, door);
    EXPECT_TRUE(sim.world().resource<SimEvents>().events().empty());
}

TEST(Altars, BlessOnceAndRenewInsteadOfStacking) {
    Sim sim;
    const SimId player = character(sim, Kind::Player, {0, 0, 90});
    features_spawn_altar(sim.world(), {0, 0, 0}, 0);
    const SimId first = last_id(sim);
    features_spawn_altar(sim.world(), {50, 0, 0}, 0);
    const SimId second = last_id(sim);
    features_interact(sim.world(), player, first);
    const Entity p = sim.entity(player);
    // No tick runs in this test, so the blessing would still stand at its full 3600. Cutting it to
    // 10 is what makes the renewal by the second altar visible.
    sim.world().get_mut<Buffs>(p)->list[0].remaining = 10;
    features_interact(sim.world(), player, first);
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"the altar is spent"}));
    features_interact(sim.world(), player, second);
    const Buffs& buffs = *sim.world().get<Buffs>(p);
    ASSERT_EQ(buffs.list.size(), 1u);
    EXPECT_EQ(buffs.list[0].remaining, 3600u);
    EXPECT_EQ(buffs.list[0].source, kSkillBlessing);
    ASSERT_TRUE(buffs.list[0].as<buff::StatBonus>());
    EXPECT_EQ(buffs.list[0].as<buff::StatBonus>()->attack_boost, 0.15);
    auto used = events_of(sim, SimEventKind::AltarUsed);
    // Three interactions but two events: the refused use of the spent altar is not announced.
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[1].ids[0], player);
    EXPECT_EQ(used[1].ids[1], second);
}

// Types 0 and 3 have tests of their own. At 30 ticks a second, 3600 ticks are two minutes and 600
// are twenty seconds.
TEST(Altars, EachTypeGivesItsBlessing) {
    struct Case {
        std::uint8_t type;
        BuffKind kind;
        std::uint32_t ticks;
    };
    const Case cases[] = {{1, BuffKind::DefenceUp, 3600},
                          {2, BuffKind::HealOverTime, 600},
                          {4, BuffKind::SpeedChange, 3600}};
    for (const Case& c : cases) {
        Sim sim;
        const SimId player = character(sim, Kind::Player, {0, 0, 90});
        features_spawn_altar(sim.world(), {0, 0, 0}, c.type);
        features_interact(sim.world(), player, last_id(sim));
        const Buffs& b = *sim.world().get<Buffs>(sim.entity(player));
        ASSERT_EQ(b.list.size(), 1u);
        EXPECT_EQ(b.list[0].kind(), c.kind);
        EXPECT_EQ(b.list[0].remaining, c.ticks);
    }
}

TEST(Altars, ClarityRestoresWhatTheActorHas) {
    Sim sim;
    const SimId bare = character(sim, Kind::Player, {0, 0, 90});
    features_spawn_altar(sim.world(), {0, 0, 0}, 3);
    const SimId altar = last_id(sim);
    // This actor was given nothing but health. The altar is spent on it all the same, and no Buffs
    // component appears, since type 3 acts at once instead of leaving a lasting effect.
    features_interact(sim.world(), bare, altar);
    EXPECT_TRUE(sim.world().get<Altar>(sim.entity(altar))->spent);
    EXPECT_FALSE(sim.world().has<Buffs>(sim.entity(bare)));

    const SimId caster = character(sim, Kind::Player, {0, 0, 90});
    const Entity c = sim.entity(caster);
    sim.world().insert(c, Power{10.0, 80.0, 0.0, 0});
    SkillKit kit;
    kit.whirl_cooldown = 50;
    kit.war_cry_cooldown = 40;
    kit.rend_cooldown = 30;
    kit.charge_recharge = 20;
    kit.inspire_recharge = 10;
    sim.world().insert(c, kit);
    ClassKit class_kit;
    class_kit.cooldowns[12] = 90;
    sim.world().insert(c, class_kit);
    // Applied directly by type number, because the altar above is already spent and would refuse.
    features_altar_blessing(sim.world(), c, 3);
    EXPECT_EQ(sim.world().get<Power>(c)->current, 80.0);
    // Class cooldowns are dropped from the container, not set to zero, so the check is for
    // emptiness.
    EXPECT_TRUE(sim.world().get<ClassKit>(c)->cooldowns.empty());
    // The three skill cooldowns are cleared; the charges keep regaining.
    const SkillKit& after = *sim.world().get<SkillKit>(c);
    EXPECT_EQ(after.whirl_cooldown, 0u);
    EXPECT_EQ(after.war_cry_cooldown, 0u);
    EXPECT_EQ(after.rend_cooldown, 0u);
    EXPECT_EQ(after.charge_recharge, 20u);
    EXPECT_EQ(after.inspire_recharge, 10u);
}

// ---------------------------------------------------------------- traps

const Trap& trap_of(Sim& sim, SimId id) { return *sim.world().get<Trap>(sim.entity(id)); }

// With yaw 0 the long side lies along y; a quarter turn swaps the two half extents. The values
// match exactly although a float quarter turn is not exact, because the extents are swapped and
// not rotated.
TEST(Traps, FootprintFollowsTheDominantAxisAndPhaseShiftsTheCycle) {
    Sim sim;
    features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 0.0f, 0);
    EXPECT_EQ(trap_of(sim, last_id(sim)).half_x, 75.0f);
    EXPECT_EQ(trap_of(sim, last_id(sim)).half_y, 150.0f);
    EXPECT_EQ(sim.pos(last_id(sim)), glm::vec3(0, 0, 40));
    features_spawn_trap(sim.world(), {0, 0, 0}, std::numbers::pi_v<float> / 2, 0.0f, 0);
    EXPECT_EQ(trap_of(sim, last_id(sim)).half_x, 150.0f);
    EXPECT_EQ(trap_of(sim, last_id(sim)).half_y, 75.0f);
    // The phase in seconds becomes a starting counter at 30 ticks a second, wrapped to the cycle
    // of 120 ticks: 5.0 gives 150, and 150 - 120 = 30, while 4.0 gives 120 and wraps to 0.
    // Negative and NaN phases fall back to 0.
    const std::pair<float, std::uint32_t> phases[] = {
        {1.0f, 30}, {-1.0f, 0}, {std::nanf(""), 0}, {4.0f, 0}, {5.0f, 30}};
    for (auto [phase, counter] : phases) {
        features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, phase, 0);
        EXPECT_EQ(trap_of(sim, last_id(sim)).counter, counter) << phase;
    }
    // The comma operator spawns first and looks the trap up afterwards. The reference points into
    // the world's component storage, so it is read before anything else is spawned.
    const Trap& fire = (features_spawn_trap(sim.world(), {}, 0, 0, 2), trap_of(sim, last_id(sim)));
    EXPECT_EQ(fire.up_ticks, 30u);
    EXPECT_EQ(fire.rehit_ticks, 6u);
}

// Phase 1.0 starts the counter at 30, in the middle of the raised half, without a rise event. The
// first tick handles counter 30 and the next 29 handle 31 to 59, so the fall at 60 comes on the
// 31st tick.
TEST(Traps, MidCycleTrapAnnouncesNothingUntilItsNextEdge) {
    Sim sim;
    features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 1.0f, 0);
    const SimId trap = last_id(sim);
    sim.tick();
    EXPECT_TRUE(events_of(sim, SimEventKind::FeatureEvent).empty());
    sim.tick(29);
    EXPECT_TRUE(events_of(sim, SimEventKind::FeatureEvent).empty());
    sim.tick();  // counter 60: it falls
    auto cycle = events_of(sim, SimEventKind::FeatureEvent);
    ASSERT_EQ(cycle.size(), 1u);
    EXPECT_EQ(cycle[0].bytes[0], 0);
    EXPECT_EQ(cycle[0].ids[0], trap);
}

// Adds up the Hit events still in the buffer for one victim: ids[0] is the trap, ids[1] the victim
// and f64s[0] the amount. Later calls therefore include earlier hits.
double damage_taken(Sim& sim, SimId target) {
    double total = 0;
    for (const auto& e : events_of(sim, SimEventKind::Hit)) {
        if (e.ids[1] == target) total += e.f64s[0];
    }
    return total;
}

TEST(Traps, SpikesHitOncePerRiseAndFireEverySixTicks) {
    Sim sim;
    features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 0.0f, 0);
    const SimId spikes = last_id(sim);
    features_spawn_trap(sim.world(), {5000, 0, 0}, 0.0f, 0.0f, 2);
    const SimId dummy = character(sim, Kind::Dummy, {0, 0, 90}, 1000);
    const SimId burnt = character(sim, Kind::Dummy, {5000, 0, 90}, 1000);
    // Sixty ticks run the counters 0 to 59. The spikes hit once, at the rise. The fire is up for
    // 30 ticks and hits again every 6, at 0, 6, 12, 18 and 24, so 5 x 6 = 30.
    sim.tick(60);  // one rise
    EXPECT_EQ(damage_taken(sim, dummy), 20.0);
    EXPECT_EQ(damage_taken(sim, burnt), 30.0);  // five hits of 6 in one rise of the statue
    // Ticks 61 to 120 are the lowered half and add nothing; the 121st wraps the counter to 0 and
    // brings the second hit.
    sim.tick(60);
    EXPECT_EQ(damage_taken(sim, dummy), 20.0);
    sim.tick(1);  // rises again
    EXPECT_EQ(damage_taken(sim, dummy), 40.0);
    // Both traps hit in the first tick, and the spikes come first because their id is lower.
    const auto hit = events_of(sim, SimEventKind::Hit).front();
    EXPECT_EQ(hit.ids[0], spikes);
    EXPECT_EQ(hit.bytes[2], kHitSourceFeature);
    EXPECT_EQ(hit.bytes[3], 0);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(dummy))->current, 960.0);
}

// The trap's box is widened by 35 cm sideways and by 90 cm above its top, bounds included: 75 + 35
// = 110 in x, and 40 + 40 + 90 = 170 in z.
TEST(Traps, OnlyLivingCharactersInsideTheWidenedBoxAreHit) {
    struct Case {
        const char* what;
        Kind kind;
        glm::vec3 at;
        double hp;
        bool hit;
    };
    // Floor spikes at the origin: box centre z 40, half extents (75, 150, 40).
    const Case cases[] = {
        {"within 35 cm of the edge", Kind::Dummy, {75 + 35, 0, 40}, 100, true},
        {"beyond 35 cm of the edge", Kind::Dummy, {75 + 35.01f, 0, 40}, 100, false},
        {"90 cm above the top", Kind::Dummy, {0, 0, 170}, 100, true},
        {"90.01 cm above the top", Kind::Dummy, {0, 0, 170.01f}, 100, false},
        {"a dead character", Kind::Dummy, {0, 0, 40}, 0, false},
        {"a chest", Kind::Chest, {0, 0, 40}, 100, false},
        {"a prop", Kind::Destroyable, {0, 0, 40}, 100, false},
        {"a summon", Kind::Summon, {0, 0, 40}, 100, true},
    };
    for (const Case& c : cases) {
        Sim sim;
        features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 0.0f, 0);
        const SimId v = sim.spawn(c.kind, c.at);
        sim.world().insert(sim.entity(v), Health{c.hp, c.hp});
        if (c.kind != Kind::Dummy) {
            // Keep non-static kinds where they are for this one tick.
            sim.world().remove<MoveInput>(sim.entity(v));
            sim.world().insert(sim.entity(v), phys::RigidBody::Static);
        }
        // One tick is enough, because a trap with phase 0 rises, and so hits, on its first.
        sim.tick();
        EXPECT_EQ(damage_taken(sim, v) > 0, c.hit) << c.what;
    }
}

// Health is up to date between traps: the blade takes the frail one from 25 to zero, so the spikes
// find one living target. The spawn order matters. With the spikes first, the frail one would
// survive them with 25 - 20 = 5 and be hit by both.
TEST(Traps, OverlappingTrapsHitInIdOrderAndTheDeadAreSpared) {
    Sim sim;
    features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 0.0f, 1);  // blade: 30
    const SimId blade = last_id(sim);
    features_spawn_trap(sim.world(), {0, 0, 0}, 0.0f, 0.0f, 0);  // spikes: 20
    const SimId spikes = last_id(sim);
    const SimId tough = character(sim, Kind::Dummy, {0, 0, 60}, 100);
    const SimId frail = character(sim, Kind::Dummy, {10, 0, 60}, 25);
    sim.tick();
    std::vector<std::pair<SimId, SimId>> hits;
    for (const auto& e : events_of(sim, SimEventKind::Hit)) hits.emplace_back(e.ids[0], e.ids[1]);
    // The frail one dies to the blade and the spikes pass it over.
    EXPECT_EQ(hits, (std::vector<std::pair<SimId, SimId>>{{blade, tough}, {blade, frail}, {spikes, tough}}));
    auto deaths = events_of(sim, SimEventKind::Death);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].ids[0], frail);
}

}  // namespace
}  // namespace gs_sim
