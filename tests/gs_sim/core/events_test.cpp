/*
 * Pushes short runs of hits, deaths, spawns and despawns into a SimEvents and checks the lists
 * derived from them. A hit records its attacker as the target's last one, a death turns that
 * record into a kill, and a despawn drops it, so the order of pushes decides the outcome. Events,
 * hit pairs and kills are taken separately: emptying one list leaves the others as they were.
 */
#include "gs_sim/core/events.hpp"

#include <gtest/gtest.h>

using namespace gs_sim;

namespace {
const SimId A{1}, B{2}, T{3};
SimEvent hit(SimId attacker, SimId target) {
    return SimEvent::hit(false, false, 0, 0, attacker, target, 5.0, 1.0);
}
}  // namespace

TEST(SimEvents, LastAttackerGetsTheKill) {
    SimEvents ev;
    ev.push(hit(A, T));
    ev.push(hit(B, T));
    EXPECT_EQ(ev.last_attacker(T), B);
    ev.push(SimEvent::death(T));
    // The pairs run in opposite order: a kill is {killer, victim}, while the hit pairs below are
    // {target, attacker}.
    EXPECT_EQ(ev.kills(), (std::vector<KillPair>{{B, T}}));
    EXPECT_EQ(ev.last_attacker(T), std::nullopt);
    EXPECT_EQ(ev.first_hits(), (std::vector<HitPair>{{T, A}, {T, B}}));
    EXPECT_EQ(ev.second_hits(), ev.first_hits());
    // A second death of the same id credits nobody.
    ev.push(SimEvent::death(T));
    EXPECT_EQ(ev.kills().size(), 1u);
    EXPECT_EQ(ev.events().size(), 4u);
}

TEST(SimEvents, ADespawnedTargetIsForgotten) {
    SimEvents ev;
    ev.push(hit(A, T));
    ev.push(hit(T, B));
    ev.push(SimEvent::despawned(T));
    // T is gone as a target; B, hit by T, keeps T as its last attacker.
    EXPECT_EQ(ev.last_attacker(T), std::nullopt);
    EXPECT_EQ(ev.last_attacker(B), T);
    EXPECT_EQ(ev.last_attacker_count(), 1u);
    // A despawn of something never hit changes nothing; the event is still listed.
    ev.push(SimEvent::despawned(A));
    EXPECT_EQ(ev.last_attacker_count(), 1u);
    EXPECT_EQ(ev.events().size(), 4u);
    EXPECT_EQ(ev.first_hits().size(), 2u);
    EXPECT_TRUE(ev.kills().empty());
}

TEST(SimEvents, SelfHitsAndUnhitDeathsAddOnlyTheEvent) {
    SimEvents ev;
    ev.push(hit(T, T));
    ev.push(SimEvent::death(A));
    EXPECT_TRUE(ev.first_hits().empty());
    EXPECT_TRUE(ev.second_hits().empty());
    EXPECT_TRUE(ev.kills().empty());
    // Had the self-hit counted, T would show up here as its own last attacker.
    EXPECT_EQ(ev.last_attacker(T), std::nullopt);
    EXPECT_EQ(ev.events().size(), 2u);
}

TEST(SimEvents, TakingEventsLeavesTheListsAndEachListIsTakenAlone) {
    SimEvents ev;
    ev.push(SimEvent::spawned(3, A));
    ev.push(hit(A, T));
    ev.push(SimEvent::death(T));
    auto taken = ev.take_events();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, SimEventKind::Spawned);
    EXPECT_EQ(taken[0].bytes[0], 3);
    EXPECT_EQ(taken[1].hit_attacker(), A);
    EXPECT_EQ(taken[1].hit_target(), T);
    EXPECT_TRUE(ev.events().empty());
    EXPECT_EQ(ev.first_hits().size(), 1u);
    EXPECT_EQ(ev.take_first_hits().size(), 1u);
    // Still filled after take_first_hits, so the two hit lists do not share storage although they
    // held equal pairs.
    EXPECT_EQ(ev.second_hits().size(), 1u);
    EXPECT_EQ(ev.take_kills().size(), 1u);
    EXPECT_TRUE(ev.first_hits().empty());
    EXPECT_TRUE(ev.kills().empty());
}

TEST(SimEvents, KindNumbersAreFixed) {
    // Pinned as plain numbers, so that inserting or reordering a kind ahead of one of these fails
    // here.
    EXPECT_EQ(static_cast<int>(SimEventKind::Healed), 15);
    EXPECT_EQ(static_cast<int>(SimEventKind::Hit), 17);
    EXPECT_EQ(static_cast<int>(SimEventKind::Death), 18);
    EXPECT_EQ(static_cast<int>(SimEventKind::ThrowLanded), 42);
    EXPECT_EQ(static_cast<int>(SimEventKind::StaffStartRefused), 61);
}
