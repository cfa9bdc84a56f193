/*
 * Checks what the passives of worn items do in a running world when their wearer hits, guards or
 * throws a shield. A test registers passive lists by item id, spawns actors wearing those items,
 * calls the affix functions directly and reads back components, buffs, events and projectiles. No
 * test runs the whole tick schedule, so the tick count moves only where a test sets it, and timed
 * effects can be checked to the exact tick. Durations in seconds become ticks at 30 per second.
 */
#include "gs_sim/skills/affixes.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/weapons/weapons.hpp"

namespace {
// Item effects holding only a shield.
gs_sim::Effects with_shield(double amount, std::uint32_t ticks) {
    gs_sim::Effects fx;
    fx.shield = gs_sim::Shield{amount, ticks};
    return fx;
}
}  // namespace

namespace gs_sim {
namespace {

using testing::Sim;

constexpr std::int32_t kSword = 500;
constexpr std::int32_t kShield = 600;

// The affix functions take a SimId, an entity or both, so the helpers keep the two together.
struct Actor {
    SimId id;
    whorl::Entity e;
};
// Spawns a dummy at the origin with a maximum health of 100. Each worn pair is a slot number and
// an item id: 1 is the right hand and 2 the left hand of the first weapon pair, 3 and 4 are the
// second pair. The inventory is inserted even when nothing is worn.
Actor actor(Sim& sim, std::vector<std::pair<int, std::int32_t>> worn = {}, double health = 100.0) {
    SimId id = sim.spawn(Kind::Dummy, {});
    whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{health, 100.0});
    Inventory inv;
    for (auto [slot, item] : worn) {
        ItemInstance it;
        it.item.item_id = item;
        inv.worn[EnItemWearingPart::from_number(slot)] = it;
    }
    sim.world().insert(e, inv);
    return {id, e};
}
// Creates the resource on first use, then replaces the item's whole list. An item with several
// passives must therefore get them in one call, since a second call for the same item drops the
// first list.
void passives(Sim& sim, std::int32_t item, std::vector<PassiveEntry> list) {
    if (!sim.world().has_resource<LegendaryPassives>()) sim.world().insert_resource(LegendaryPassives{});
    sim.world().resource_mut<LegendaryPassives>().items[item] = std::move(list);
}
// Copies the affix stacks in the order of the buff list and skips other buffs. Being copies, they
// stay usable after a further hit changes the list. An actor without Buffs gives an empty result.
std::vector<buff::AffixStack> stacks_of(Sim& sim, whorl::Entity e) {
    std::vector<buff::AffixStack> out;
    if (const Buffs* b = sim.world().get<Buffs>(e)) {
        for (const auto& entry : b->list) {
            if (auto* s = std::get_if<buff::AffixStack>(&entry.payload)) out.push_back(*s);
        }
    }
    return out;
}

TEST(Affixes, WornPassivesComeFromWeaponPairOneOnly) {
    Sim sim;
    passives(sim, kSword, {{1, passive::AddShield{2.0f}}});
    passives(sim, kShield, {{2, passive::SucceedGuardRecoverAmmo{3}}});
    // The shield is given first on purpose: the result must follow the hands, not the order in
    // which the items were put on.
    auto a = actor(sim, {{2, kShield}, {1, kSword}});
    auto w = affixes_worn_passives(sim.world(), a.e);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].id, 1u);  // right hand first
    EXPECT_EQ(w[1].id, 2u);
    // The same two items in the second weapon pair give nothing, so only the slots differ between
    // the two checks.
    auto b = actor(sim, {{3, kSword}, {4, kShield}});
    EXPECT_TRUE(affixes_worn_passives(sim.world(), b.e).empty());
}

TEST(Affixes, LifeStealStacksToItsLimitAndSpeedUpCoolsDown) {
    Sim sim;
    // The speed passive has three steps, and each becomes a stack with its own id, counted up from
    // the passive's: 20 for the 300 step, up to 22 for the 100 step. Ids of passives on one actor
    // need that much room between them.
    passives(sim, kSword,
             {{10, passive::LifeStealWhileHit{0.05, 2.0f, 3}},
              {20, passive::SpeedUpOnHit{{{300.0f, 3.0f}, {200.0f, 2.0f}, {100.0f, 1.0f}}, 5.0f}}});
    auto a = actor(sim, {{1, kSword}});
    auto t = actor(sim);
    // A start tick other than 0 shows that the cooldown is stored as an absolute tick.
    sim.world().resource_mut<TickCount>().value = 100;
    affixes_on_hit(sim.world(), a.e, t.e, false);  // an indirect hit feeds nothing
    EXPECT_TRUE(stacks_of(sim, a.e).empty());
    std::vector<std::uint8_t> seen;
    for (int i = 0; i < 4; ++i) {
        affixes_on_hit(sim.world(), a.e, t.e, true);
        for (const auto& s : stacks_of(sim, a.e)) {
            if (s.id == 10) seen.push_back(s.stacks);
        }
    }
    // Four direct hits against a limit of 3: the count rises by one per hit and then stays at 3,
    // with no second entry for the same id.
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 2, 3, 3}));
    auto all = stacks_of(sim, a.e);
    ASSERT_EQ(all.size(), 4u);  // one leech stack and three speed steps, added once
    // The speed steps lead the list although the leech passive is registered first, so a stack is
    // to be found by its id and not by the order of the passives.
    EXPECT_EQ(all[0].id, 20u);
    EXPECT_EQ(all[0].flat_speed, 300.0f);
    EXPECT_EQ(all[2].id, 22u);
    // The first direct hit at tick 100 sets the cooldown to 100 + 5 * 30 = 250. The other three
    // hits come at the same tick, before it is ready, and add no further speed steps.
    EXPECT_EQ(sim.world().get<AffixCooldowns>(a.e)->ready.at(20), 250u);
}

TEST(Affixes, ManaBreakDrainsMagicPowerOnlyButAlwaysHurts) {
    // Kind 0 is magic power and kind 1 is not. The world is built anew for each, so health starts
    // at 100 both times.
    for (std::uint8_t kind : {0, 1}) {
        Sim sim;
        passives(sim, kSword, {{5, passive::ManaBreak{12.0, 30.0}}});
        auto a = actor(sim, {{1, kSword}});
        auto t = actor(sim);
        sim.world().insert(t.e, Power{20.0, 100.0, 0.0, kind});
        affixes_on_hit(sim.world(), a.e, t.e, true);
        // The drain of 30 is more than the 20 there is, so magic power stops at 0 instead of going
        // to -10. Other power keeps its 20.
        EXPECT_EQ(sim.world().get<Power>(t.e)->current, kind == 0 ? 0.0 : 20.0);
        // The damage of 12 is taken whatever the power kind: 100 - 12 = 88.
        EXPECT_EQ(sim.world().get<Health>(t.e)->current, 88.0);
        affixes_on_hit(sim.world(), a.e, a.e, true);  // on itself: nothing
        EXPECT_EQ(sim.world().get<Health>(a.e)->current, 100.0);
    }
}

TEST(Affixes, ShieldStealFromTheRightHandOnly) {
    Sim sim;
    // Wearing an AddShield passive is what enables the steal. Its own 2 seconds don't enter the
    // stolen amount.
    passives(sim, kSword, {{1, passive::AddShield{2.0f}}});
    auto left = actor(sim, {{2, kSword}});
    auto right = actor(sim, {{1, kSword}});
    auto t = actor(sim);
    sim.world().insert(t.e, with_shield(40.0, 0));
    // The left-hand wearer must try first, because a successful steal removes the target's shield
    // and would leave this check nothing to show.
    affixes_steal_shield_on_hit(sim.world(), left.e, t.e);
    EXPECT_TRUE(sim.world().get<Effects>(t.e)->shield);
    sim.world().insert(right.e, with_shield(5.0, 0));
    affixes_steal_shield_on_hit(sim.world(), right.e, t.e);
    // The stolen shield is gone altogether, not left behind with an amount of 0.
    EXPECT_FALSE(sim.world().get<Effects>(t.e)->shield);
    // The thief's own shield is added to, not replaced: 5 + 40 = 45.
    EXPECT_EQ(sim.world().get<Effects>(right.e)->shield->amount, 45.0);
    affixes_steal_shield_on_hit(sim.world(), right.e, t.e);  // nothing left to steal
    EXPECT_EQ(sim.world().get<Effects>(right.e)->shield->amount, 45.0);
}

TEST(Affixes, GuardPassivesAndDamageEvents) {
    Sim sim;
    passives(sim, kShield,
             {{7, passive::BounceSpeedDown{0.4, 1.0f, 15.0}},
              {8, passive::MoveSpeedBurstWhenGuardSucceed{0.3, 2.0f}}});
    auto d = actor(sim, {{2, kShield}});
    auto k = actor(sim);
    // Drops the events collected so far, so that the count below covers only what the guard
    // causes.
    sim.world().resource_mut<SimEvents>().take_events();
    // The defender comes first and the attacker second. The bounce passive hurts and slows the
    // attacker, while the speed burst goes to the defender.
    affixes_on_guard_success(sim.world(), d.id, d.e, k.id, k.e);
    EXPECT_EQ(sim.world().get<Health>(k.e)->current, 85.0);
    const auto& kb = sim.world().get<Buffs>(k.e)->list;
    ASSERT_EQ(kb.size(), 1u);
    EXPECT_EQ(std::get<buff::Slow>(kb[0].payload).rate, 0.4);
    // One second of slow is 30 ticks.
    EXPECT_EQ(kb[0].remaining, 30u);
    EXPECT_EQ(kb[0].source, kAffixBuffSource);
    EXPECT_EQ(stacks_of(sim, d.e).at(0).speed_rate, 0.3);
    const auto& ev = sim.world().resource<SimEvents>().events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, SimEventKind::Hit);
    // The second number of the hit event is the health left after the damage, 100 - 15 = 85, so
    // the damage has to be applied before the event is built.
    EXPECT_EQ(ev[0].f64s[1], 85.0);

    // A target already at 0 health gets no hit event.
    sim.world().insert(k.e, Health{0.0, 100.0});
    sim.world().resource_mut<SimEvents>().take_events();
    affixes_deal_damage(sim.world(), d.e, k.e, 10.0);
    EXPECT_TRUE(sim.world().resource<SimEvents>().events().empty());
}

TEST(Affixes, GuardRecoversTheHeldRelicsAmmo) {
    // (stored energy of the held relic, none: the relic has no entry yet) -> after one guard.
    struct Case {
        std::optional<std::uint32_t> stored;
        std::uint32_t want;
    };
    // Each guard adds 3, up to the relic's max_ammo of 6: 2 gives 5, 5 gives 6 and not 8, and a
    // full relic stays at 6. A relic without an entry counts from 0 and gets 3.
    for (const Case& c : {Case{2, 5}, Case{5, 6}, Case{6, 6}, Case{std::nullopt, 3}}) {
        Sim sim;
        passives(sim, kShield, {{2, passive::SucceedGuardRecoverAmmo{3}}});
        auto d = actor(sim, {{2, kShield}});
        auto k = actor(sim);
        RelicEnergy relic;
        // The uid of the held relic is the key into the energy map, so the guard must change entry
        // 40 and no other.
        relic.current = CurrentRelic{.uid = 40, .max_ammo = 6, .ammo_auto_recover = 1};
        relic.energy[41] = 1;  // another relic keeps its own energy
        if (c.stored) relic.energy[40] = *c.stored;
        sim.world().insert(d.e, relic);
        affixes_on_guard_success(sim.world(), d.id, d.e, k.id, k.e);
        const RelicEnergy& after = *sim.world().get<RelicEnergy>(d.e);
        // The 99 only labels the case without an entry if the check fails.
        EXPECT_EQ(after.energy.at(40), c.want) << c.stored.value_or(99);
        EXPECT_EQ(after.energy.at(41), 1u);
    }
    // No relic in hand: the stored energy stays as it is, and an actor
    // without relic energy gets none.
    Sim sim;
    passives(sim, kShield, {{2, passive::SucceedGuardRecoverAmmo{3}}});
    auto d = actor(sim, {{2, kShield}});
    auto k = actor(sim);
    affixes_on_guard_success(sim.world(), d.id, d.e, k.id, k.e);
    EXPECT_FALSE(sim.world().has<RelicEnergy>(d.e));
    RelicEnergy idle;
    idle.energy[40] = 2;
    sim.world().insert(d.e, idle);
    affixes_on_guard_success(sim.world(), d.id, d.e, k.id, k.e);
    // Compares the whole component, so neither a changed entry nor a newly added one would go
    // unnoticed.
    EXPECT_EQ(*sim.world().get<RelicEnergy>(d.e), idle);
}

TEST(ShieldThrow, NeedsAGuardAndRespectsItsCooldown) {
    Sim sim;
    passives(sim, kShield,
             {{9, passive::ShieldProjectile{.release_secs = 0.5f, .cooldown_secs = 4.0f,
                                            .element = 2}}});
    auto a = actor(sim, {{2, kShield}});
    sim.world().insert(a.e, Combatant{});
    sim.world().resource_mut<TickCount>().value = 10;
    sim.world().insert(a.e, Melee{});
    EXPECT_FALSE(affixes_use_active(sim.world(), a.id));  // not guarding
    Melee guard;
    guard.guard_up = 1;
    sim.world().insert(a.e, guard);
    ASSERT_TRUE(affixes_use_active(sim.world(), a.id));
    ASSERT_TRUE(sim.world().has<AffixShieldThrowing>(a.e));
    EXPECT_EQ(sim.world().get<AffixShieldThrowing>(a.e)->release_tick, 25u);
    EXPECT_EQ(sim.world().get<AffixCooldowns>(a.e)->ready.at(9), 130u);
    EXPECT_FALSE(affixes_use_active(sim.world(), a.id));  // one throw at a time
    // At tick 10 the throw isn't due, so the system must leave the pending component in place.
    affixes_system(sim.world());
    EXPECT_TRUE(sim.world().has<AffixShieldThrowing>(a.e));
    // The release tick itself counts as due: the throw leaves at 25, not at 26.
    sim.world().resource_mut<TickCount>().value = 25;
    affixes_system(sim.world());
    EXPECT_FALSE(sim.world().has<AffixShieldThrowing>(a.e));
    EXPECT_FALSE(affixes_use_active(sim.world(), a.id));  // still cooling down
    // An id that belongs to no actor is refused with false.
    EXPECT_FALSE(affixes_use_active(sim.world(), SimId{999}));
}

// The shield thrown by `a` after one affixes tick, with its target.
std::pair<const Projectile*, std::optional<SimId>> thrown(Sim& sim, Actor a) {
    // The pending throw must be on the actor before this call, as the system launches it. The
    // returned pointer leads into the world, so read it before changing the world again. Without a
    // projectile owned by the actor the pointer is null.
    affixes_system(sim.world());
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        const Projectile* p = sim.world().get<Projectile>(e);
        if (p && p->owner == a.id) return {p, p->target};
    }
    return {nullptr, std::nullopt};
}

TEST(ShieldThrow, NearestEnemyInTheConeAndTheShieldsValues) {
    // Distance and angle decide the target. The other values must reach the projectile's spec, and
    // they differ from each other so that a mix-up of two fields shows.
    const passive::ShieldProjectile shield{.slow_factor = 0.3,
                                           .slow_secs = 2.0f,
                                           .damage_rate = 1.5,
                                           .max_distance = 1000.0f,
                                           .unselect_angle = 30.0f,
                                           .initial_speed = 2400.0f,
                                           .half_width = 20.0f,
                                           .max_exist_secs = 1.5f,
                                           .query_radius = 600.0f,
                                           .max_hit_count = 3,
                                           .element = 4};
    struct Case {
        const char* name;
        std::vector<glm::vec3> enemies;
        int target;  // index into enemies, -1 none
    };
    // In the first case the enemy behind is closest at 200 but outside the cone, so (400, 100) at
    // about 412 wins over 800. The second has one enemy at 90 degrees and one beyond 1000. In the
    // third both are about 502 away. In the last the enemy is some 72 degrees above the level, so
    // height must not count towards the angle.
    const std::vector<Case> cases{
        {"nearest in the cone", {{800, 0, 0}, {400, 100, 0}, {-200, 0, 0}}, 1},
        {"outside the cone or too far", {{0, 500, 0}, {1100, 0, 0}}, -1},
        {"equal distances: the smaller id", {{500, 50, 0}, {500, -50, 0}}, 0},
        {"far above still counts", {{300, 0, 900}}, 0},
    };
    for (const Case& c : cases) {
        Sim sim;
        passives(sim, kShield, {{9, shield}});
        auto a = actor(sim, {{2, kShield}});
        sim.world().insert(a.e, Combatant{});
        std::vector<SimId> ids;
        for (glm::vec3 at : c.enemies) {
            SimId id = sim.spawn(Kind::Monster, at);
            sim.world().insert(sim.entity(id), Health{50.0, 50.0});
            sim.world().insert(sim.entity(id), Combatant{});
            ids.push_back(id);
        }
        // Release tick 0 makes the throw due at once, without going through the guard and cooldown
        // checks of affixes_use_active.
        sim.world().insert(a.e, AffixShieldThrowing{0, shield});
        auto [p, target] = thrown(sim, a);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(target, c.target < 0 ? std::nullopt : std::optional(ids[c.target])) << c.name;
        if (c.target < 0) {
            EXPECT_NEAR(p->direction.x, 1.0f, 1e-6f) << c.name;  // level, along the yaw
            // The thrower stands at the origin, so the start point is 50 ahead of it and 70 above
            // it.
            EXPECT_EQ(p->start, glm::vec3(50, 0, 70)) << c.name;
        }
        const ProjectileSpec& spec = *p->spec;
        // A single speed key at time 0: the initial speed is the only one given for the flight.
        EXPECT_EQ(spec.speed_keys, (std::vector<std::pair<float, float>>{{0.0f, 2400.0f}}));
        ASSERT_TRUE(spec.buff);
        EXPECT_EQ(std::get<buff::Slow>(*spec.buff).rate, 0.3);
        EXPECT_EQ(spec.buff_secs, 2.0f);
        EXPECT_EQ(spec.damage_factor, 1.5);
        EXPECT_EQ(spec.lifetime_secs, 1.5f);
        EXPECT_EQ(spec.radius, 20.0f);
        EXPECT_EQ(spec.chain_range, 600.0f);
        // Three hits in all are the first one plus two bounces, hence max_hit_count - 1.
        EXPECT_EQ(spec.chains, 2u);
        EXPECT_EQ(spec.damage_element, 4u);
        EXPECT_EQ(spec.variant, kSkillItem);
    }
}

TEST(ShieldThrow, DueThrowsLaunchInThrowerOrder) {
    // Two throwers due in one tick take their projectile ids in SimId order,
    // whatever order their components were added in.
    Sim sim;
    passives(sim, kShield, {{9, passive::ShieldProjectile{.initial_speed = 100.0f, .max_hit_count = 1}}});
    auto first = actor(sim, {{2, kShield}});
    auto second = actor(sim, {{2, kShield}});
    // Adds the components to the second actor first, so a launch in insertion order would swap the
    // owners below.
    for (auto* a : {&second, &first}) {
        sim.world().insert(a->e, Combatant{});
        sim.world().insert(a->e, AffixShieldThrowing{0, passive::ShieldProjectile{.max_hit_count = 1}});
    }
    affixes_system(sim.world());
    std::vector<SimId> owners;
    // Reads the projectiles in the order of the snapshot. The comparison below relies on that
    // order following the SimIds, so the earlier launch comes first.
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (const Projectile* p = sim.world().get<Projectile>(e)) {
            owners.push_back(p->owner);
            EXPECT_EQ(p->spec->chains, 0u);  // one hit: no bounce
        }
    }
    EXPECT_EQ(owners, (std::vector<SimId>{first.id, second.id}));
}

}  // namespace
}  // namespace gs_sim
