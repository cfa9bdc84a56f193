/*
 * Checks how the attributes of worn gear act in a fight, first through single hooks called on an
 * entity, then through gear_triggers_system run over pushed events. The tests write components and
 * the tick counter by hand instead of ticking the world, so each time limit can be probed on the
 * exact tick. Hits and deaths go into SimEvents before the system runs, and the system uses up the
 * pending hits and kills. From the hits it keeps an Engagement on each geared fighter, and that
 * record decides the hit-running state on which the speed and critical bonuses depend.
 */
#include "gs_sim/skills/gear_triggers.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/sim_fixture.hpp"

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

// Events name an actor by its SimId while components hang on the entity, so tests carry both.
struct Actor {
    SimId id;
    whorl::Entity e;
};
// Gives a dummy full health by default and sets its worn attributes directly, bypassing the sum
// over an inventory. It adds no Combatant, Power, CharacterSheet or Engagement; a test that needs
// one inserts it.
Actor actor(Sim& sim, AttributeMap worn = {}, double health = 100.0, double max = 100.0) {
    SimId id = sim.spawn(Kind::Dummy, {});
    whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{health, max});
    sim.world().insert(e, WornAttributes{std::move(worn)});
    return {id, e};
}
// Moves the clock without running any system, so nothing else changes between two moments.
void set_now(Sim& sim, std::uint64_t t) { sim.world().resource_mut<TickCount>().value = t; }
// Returns copies, which stay valid after the log is cleared.
std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& ev : sim.world().resource<SimEvents>().events()) {
        if (ev.kind == kind) out.push_back(ev);
    }
    return out;
}
void clear_events(Sim& sim) { sim.world().resource_mut<SimEvents>().take_events(); }
// Logs a hit of 0 damage that leaves 1 health. The target's Health is untouched, so tests can mark
// a fight without wearing anyone down.
void hit(Sim& sim, const Actor& target, const Actor& attacker) {
    sim_events_push(sim.world().resource_mut<SimEvents>(),
                    SimEvent::hit(false, false, 0, 0, attacker.id, target.id, 0.0, 1.0));
}
// Names are given without the "affix_" prefix; the sum over worn slots adds it.
ItemInstance item_with(std::vector<std::pair<std::string, double>> affixes) {
    ItemInstance it;
    for (auto& [a, v] : affixes) it.item.affixes.push_back(Affix{a, {}, v, {}});
    return it;
}

// Sheet 1, helmet 2 and the second slot 3 add up to 6, while the 100s on weapon pair two leave no
// trace, not even a key. Guarded damage reduction goes another way: the largest value wins (0.35,
// not 0.55) and it stays out of the attribute map.
TEST(WornAttributes, SumsSheetAndWornSlotsButNotWeaponPairTwo) {
    EXPECT_TRUE(gear_worn_attributes(AttributeMap{}, Inventory{}).attributes.values.empty());
    EXPECT_EQ(gear_worn_attributes(AttributeMap{}, Inventory{}).guarded_damage_reduction, 0.0);

    Inventory inv;
    inv.worn[EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_HELMET] =
        item_with({{"magic_magic_on_hit", 2}, {"defend_guarded_damage_reduce_rate", 0.2}});
    inv.worn[EnItemWearingPart::from_number(1)] =
        item_with({{"magic_magic_on_hit", 3}, {"defend_guarded_damage_reduce_rate", 0.35}});
    inv.worn[EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON] =
        item_with({{"magic_magic_on_hit", 100}});
    inv.worn[EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON] =
        item_with({{"speed_move_speed_base", 100}});
    auto b = gear_worn_attributes(AttributeMap{{"affix_magic_magic_on_hit", 1.0}}, inv);
    EXPECT_EQ(b.attributes.values, (AttributeMap{{"affix_magic_magic_on_hit", 6.0}}));
    EXPECT_DOUBLE_EQ(b.guarded_damage_reduction, 0.35);

    // A negative reduction is floored at 0, the same result as wearing nothing.
    Inventory neg;
    neg.worn[EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_HELMET] =
        item_with({{"defend_guarded_damage_reduce_rate", -0.5}});
    EXPECT_EQ(gear_worn_attributes(AttributeMap{}, neg).guarded_damage_reduction, 0.0);
    EXPECT_TRUE(gear_worn_attributes(AttributeMap{}, neg).attributes.values.empty());
}

// Without an engagement the actor counts as hit-running. At tick 1000 a fight begun at 941 is 59
// ticks old and still counts, while one begun at 940 has reached 60 and does not. A last hit at
// 760 is 240 ticks past, so the fight has lapsed and the state returns; at 761 it has not. A first
// value of 2 counts whatever the age of the fight.
TEST(WornAttributes, HitRunningCondition) {
    Sim sim;
    auto a = actor(sim);
    set_now(sim, 1000);
    EXPECT_TRUE(gear_hit_running(sim.world(), a.e));  // no engagement
    struct Case {
        Engagement g;
        bool running;
    };
    for (const Case& c : {Case{{1, 1000, 941}, true}, Case{{1, 1000, 940}, false},
                          Case{{1, 760, 0}, true}, Case{{1, 761, 0}, false},
                          Case{{2, 1000, 0}, true}}) {
        sim.world().insert(a.e, c.g);
        EXPECT_EQ(gear_hit_running(sim.world(), a.e), c.running) << c.g.last_hit << " " << c.g.since;
    }
}

// The three names are the attributes for power kinds 0, 1 and anything above. Kind 1 reads a 0 and
// stays at 10, kind 0 gains 5, and kind 7 would reach 60 but stops at the maximum of 50.
TEST(WornAttributes, GainPowerByKindUpToMax) {
    Sim sim;
    auto a = actor(sim);
    WornAttributes w{{{"m", 5.0}, {"s", 0.0}, {"n", 30.0}}};
    sim.world().insert(a.e, Power{10.0, 50.0, 0.0, 1});
    gear_gain_power(sim.world(), a.e, w, "m", "s", "n");
    EXPECT_EQ(sim.world().get<Power>(a.e)->current, 10.0);
    sim.world().insert(a.e, Power{10.0, 50.0, 0.0, 0});
    gear_gain_power(sim.world(), a.e, w, "m", "s", "n");
    EXPECT_EQ(sim.world().get<Power>(a.e)->current, 15.0);
    sim.world().insert(a.e, Power{30.0, 50.0, 0.0, 7});  // any larger kind: natural
    gear_gain_power(sim.world(), a.e, w, "m", "s", "n");
    EXPECT_EQ(sim.world().get<Power>(a.e)->current, 50.0);
}

// A hit event carries the damage in f64s[0] and the health left in f64s[1]. A killing blow logs
// Hit before Death, the order in which the kill test below also pushes them.
TEST(GearHooks, DealDamagePushesHitAndDeath) {
    Sim sim;
    auto src = actor(sim);
    auto t = actor(sim);
    clear_events(sim);
    gear_deal_damage(sim.world(), {src.id, src.e}, {t.id, t.e}, 10.0);
    EXPECT_EQ(sim.world().get<Health>(t.e)->current, 90.0);
    auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].bytes[2], kHitSourceSkill);
    EXPECT_EQ(hits[0].bytes[3], kSkillItem);
    EXPECT_EQ(hits[0].hit_attacker(), src.id);
    EXPECT_EQ(hits[0].f64s[0], 10.0);
    EXPECT_EQ(hits[0].f64s[1], 90.0);
    EXPECT_TRUE(events_of(sim, SimEventKind::Death).empty());

    sim.world().insert(t.e, Health{10.0, 100.0});
    clear_events(sim);
    gear_deal_damage(sim.world(), {src.id, src.e}, {t.id, t.e}, 10.0);
    auto all = sim.world().resource<SimEvents>().events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].kind, SimEventKind::Hit);
    EXPECT_EQ(all[1].kind, SimEventKind::Death);
    clear_events(sim);
    // A target already at 0 gives neither a second hit nor a second death, and an amount of 0 logs
    // nothing either.
    gear_deal_damage(sim.world(), {src.id, src.e}, {t.id, t.e}, 10.0);  // already at 0
    gear_deal_damage(sim.world(), {src.id, src.e}, {src.id, src.e}, 0.0);
    EXPECT_TRUE(sim.world().resource<SimEvents>().events().empty());
}

// Fire 10 against a resistance of 0.25 deals 7.5. A negative element counts as 0, so -10 fire does
// not eat into the 4 fixed damage. A negative fixed amount does count against the sum, and a total
// below 0 deals nothing: 5 ice with -6 fixed leaves the target whole.
TEST(GearHooks, ExtraDamageOnHitAgainstResistance) {
    struct Case {
        AttributeMap worn;
        double expected;
    };
    const std::vector<Case> cases{
        {{{"affix_trigger_effect_additional_element_fire_damage_on_causing_hit", 10.0}}, 7.5},
        {{{"affix_trigger_effect_additional_element_fire_damage_on_causing_hit", -10.0},
          {"affix_trigger_effect_additional_fixed_damage_on_causing_hit", 4.0}},
         4.0},
        {{{"affix_trigger_effect_additional_element_ice_damage_on_causing_hit", 5.0},
          {"affix_trigger_effect_additional_fixed_damage_on_causing_hit", -6.0}},
         0.0},
    };
    for (const auto& c : cases) {
        // A new world for each case starts the target at 100 health, so the loss can be read
        // straight off.
        Sim sim;
        auto a = actor(sim, c.worn);
        auto t = actor(sim);
        Combatant comb;
        comb.defence[1] = 0.25;
        sim.world().insert(t.e, comb);
        gear_extra_damage_on_hit(sim.world(), {a.id, a.e}, {t.id, t.e});
        EXPECT_DOUBLE_EQ(100.0 - sim.world().get<Health>(t.e)->current, c.expected);
        gear_extra_damage_on_hit(sim.world(), {a.id, a.e}, {a.id, a.e});  // itself: nothing
        EXPECT_EQ(sim.world().get<Health>(a.e)->current, 100.0);
    }
}

// The first cast finds a shield of 50, larger than its own 30, and leaves it in place, yet still
// notes tick 1000. The wait therefore runs from that cast: 300 ticks later nothing is given, 301
// ticks later the 30 arrives.
TEST(GearHooks, CastShieldOncePer301Ticks) {
    Sim sim;
    auto a = actor(sim, {{"affix_trigger_effect_add_shield_on_cast_skill", 30.0}});
    sim.world().insert(a.e, with_shield(50.0, 7));
    set_now(sim, 1000);
    gear_add_shield_on_cast(sim.world(), a.e);
    EXPECT_EQ(sim.world().get<Effects>(a.e)->shield->amount, 50.0);
    EXPECT_EQ(sim.world().get<CastShield>(a.e)->last_tick, 1000u);
    // Empties the effects so that a shield found later can only come from a later cast.
    sim.world().insert(a.e, Effects{});
    set_now(sim, 1300);
    gear_add_shield_on_cast(sim.world(), a.e);
    EXPECT_FALSE(sim.world().get<Effects>(a.e)->shield);
    set_now(sim, 1301);
    gear_add_shield_on_cast(sim.world(), a.e);
    EXPECT_EQ(sim.world().get<Effects>(a.e)->shield->amount, 30.0);
}

// Without tuning a rate of 1.2 would give -0.2 and is held at 0. With the tuning's 0.5 the factor
// goes no lower than that: 0.3 gives 0.7, but 0.8 gives 0.5 instead of 0.2.
TEST(GearHooks, CooldownScaleInteractTimeAndMaxHealth) {
    Sim sim;
    auto a = actor(sim, {{"affix_recover_skill_cooldown_scale_rate", 1.2}});
    EXPECT_EQ(gear_skill_cooldown_scale(sim.world(), a.e), 0.0f);
    sim.world().insert_resource(GearTuning{0, 0, 0, 0.5});
    for (auto [rate, factor] : {std::pair{0.3, 0.7f}, std::pair{0.8, 0.5f}}) {
        sim.world().insert(a.e, WornAttributes{{{"affix_recover_skill_cooldown_scale_rate", rate}}});
        EXPECT_FLOAT_EQ(gear_skill_cooldown_scale(sim.world(), a.e), factor);
    }
    // The rate divides the time: 3 / 1.2 is 2.5. A rate of 0.9 is held to 2.0 seconds, as a rate
    // of 0.5 would give, and -1 counts as 0, which also avoids dividing by zero.
    for (auto [rate, secs] : {std::pair{0.9, 2.0f}, std::pair{-1.0, 3.0f}, std::pair{0.2, 2.5f}}) {
        sim.world().insert(a.e, WornAttributes{{{"affix_speed_level_interact_speed_rate", rate}}});
        EXPECT_FLOAT_EQ(gear_interact_time(sim.world(), a.e, 3.0f), secs);
    }
    // With no worn base the extra percentage has nothing to act on. Otherwise both percentages are
    // added before they multiply, and the flat extra comes last: 100 * (1 + 0.2 + 0.1) + 5 is 135.
    EXPECT_EQ(gear_max_health({}, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(gear_max_health({{"affix_defend_max_health_base", 100.0},
                                      {"affix_defend_max_health_percent", 0.2},
                                      {"affix_defend_max_health_extra", 5.0}},
                                     0.1),
                     135.0);
}

// One opening pays both the box and the chest amount, 10 + 5 + 3 = 18, but only to power kind 0.
// The heal of 4 does not look at the power kind.
TEST(GearHooks, OpenContainerMagicForMagicPowerOnly) {
    for (std::uint8_t kind : {0, 1, 2}) {
        Sim sim;
        auto a = actor(sim, {{"affix_trigger_effect_magic_on_open_box", 5.0},
                             {"affix_trigger_effect_magic_on_open_chest", 3.0},
                             {"affix_trigger_effect_heal_on_open_box", 4.0}},
                       50.0);
        sim.world().insert(a.e, Power{10.0, 100.0, 0.0, kind});
        gear_on_open_container(sim.world(), a.id, a.e);
        EXPECT_EQ(sim.world().get<Power>(a.e)->current, kind == 0 ? 18.0 : 10.0);
        EXPECT_EQ(sim.world().get<Health>(a.e)->current, 54.0);
    }
}

// Slot 14 takes the attack boost and slot 18 the critical rate. An actor with no engagement is
// hit-running, so at full health 0.2 and 0.05 add up to 0.25.
TEST(GearHooks, ConditionalHitStatsAtFullHealthOnly) {
    Sim sim;
    auto a = actor(sim, {{"affix_stat_effect_attack_boost_rate_with_full_health", 0.1},
                         {"affix_stat_effect_critical_rate_with_full_health", 0.2},
                         {"affix_stat_effect_critical_rate_with_hit_running", 0.05}});
    AttackBlock base{};
    auto full = gear_conditional_hit_stats(sim.world(), a.e, base);
    EXPECT_DOUBLE_EQ(full[14], 0.1);
    EXPECT_DOUBLE_EQ(full[18], 0.25);
    // 99.5 of 100 is not full, and neither is 0 of 0, although current equals maximum there. The
    // hit-running 0.05 stays in both cases.
    for (Health h : {Health{99.5, 100.0}, Health{0.0, 0.0}}) {
        sim.world().insert(a.e, h);
        auto out = gear_conditional_hit_stats(sim.world(), a.e, base);
        EXPECT_DOUBLE_EQ(out[14], 0.0);
        EXPECT_DOUBLE_EQ(out[18], 0.05);
    }
    // The health of 0 of 0 left by the loop already rules out the full-health bonus, so losing
    // hit-running takes the rate down to 0.
    sim.world().insert(a.e, Engagement{1, 0, 0});
    set_now(sim, 100);  // a fight older than 60 ticks with a recent hit
    EXPECT_DOUBLE_EQ(gear_conditional_hit_stats(sim.world(), a.e, base)[18], 0.0);
    sim.world().insert(a.e, Engagement{1, 100, 0});
    EXPECT_DOUBLE_EQ(gear_life_leech_rate(sim.world(), a.e), 0.0);
}

// The second hit comes 239 ticks after the first, so the fight keeps its start at 100. The third
// comes 241 ticks after the second and opens a new one at 580. Attacker and target are both
// tracked.
TEST(GearTriggersSystem, EngagementsKeepTheirStartWhileHitsGoOn) {
    Sim sim;
    auto a = actor(sim);
    auto b = actor(sim);
    // Spawned without the Health and WornAttributes that actor() adds; such an entity is hit here
    // but gets no Engagement.
    SimId bare_id = sim.spawn(Kind::Dummy, {});
    Actor bare{bare_id, sim.entity(bare_id)};
    for (auto [now, since] : {std::pair{100u, 100u}, std::pair{339u, 100u}, std::pair{580u, 580u}}) {
        set_now(sim, now);
        hit(sim, a, b);
        hit(sim, bare, b);
        gear_triggers_system(sim.world());
        EXPECT_EQ(sim.world().get<Engagement>(a.e)->since, since);
        EXPECT_EQ(sim.world().get<Engagement>(b.e)->last_hit, now);
    }
    EXPECT_FALSE(sim.world().has<Engagement>(bare.e));
    EXPECT_TRUE(sim.world().resource<SimEvents>().second_hits().empty());
}

TEST(GearTriggersSystem, GearSpeedFollowsHitRunning) {
    Sim sim;
    // Without a sheet the whole worn speed is the sheet's base.
    auto a = actor(sim, {{"affix_speed_move_speed_base", 330.0},
                         {"affix_stat_effect_move_speed_with_hit_running", 20.0}});
    auto foe = actor(sim);
    set_now(sim, 1);
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<GearSpeed>(a.e)->value, 20.0f);
    EXPECT_FALSE(sim.world().has<GearSpeed>(foe.e));  // 0 over an absent 0 is not written
    // Hits at ticks 10, 40 and 70 keep one fight going. At 70 it is 60 ticks old, so the bonus
    // ends and the stored 20 is overwritten with 0.
    for (std::uint64_t t = 0; t <= 60; t += 30) {
        set_now(sim, 10 + t);
        hit(sim, foe, a);
        gear_triggers_system(sim.world());
    }
    EXPECT_EQ(sim.world().get<GearSpeed>(a.e)->value, 0.0f);
}

TEST(GearTriggersSystem, GearSpeedIsTheWornTotalLessTheSheetsBase) {
    Sim sim;
    auto a = actor(sim, {{"affix_speed_move_speed_base", 330.0},
                         {"affix_stat_effect_move_speed_with_hit_running", 20.0}});
    // With a sheet present the base to subtract is the sheet's 300, not the worn total as in the
    // test above.
    sim.world().insert(a.e, CharacterSheet{{}, {{"affix_speed_move_speed_base", 300.0}}});
    set_now(sim, 1);
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<GearSpeed>(a.e)->value, 50.0f);  // 330 - 300, and 20 while hit-running
}

// Tick 7 is no multiple of 6 and pays nothing. Tick 12 pays 0.2 of each rate: 10 gives 2 health,
// and 2 magic raised by the 0.5 generate rate gives 0.6.
TEST(GearTriggersSystem, RegenerationEverySixthTick) {
    Sim sim;
    auto a = actor(sim, {{"affix_recover_heal_over_time_base", 10.0},
                         {"affix_magic_magic_over_time", 2.0},
                         {"affix_magic_magic_generate_rate", 0.5}},
                   50.0);
    sim.world().insert(a.e, Power{0.0, 100.0, 0.0, 0});
    set_now(sim, 7);
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<Health>(a.e)->current, 50.0);
    set_now(sim, 12);
    gear_triggers_system(sim.world());
    EXPECT_NEAR(sim.world().get<Health>(a.e)->current, 52.0, 1e-6);
    EXPECT_NEAR(sim.world().get<Power>(a.e)->current, 0.6, 1e-6);
    // At full health the heal stops at the maximum, and power kind 1 gains nothing from gear that
    // has no power attribute.
    auto full = actor(sim, {{"affix_recover_heal_over_time_base", 10.0}});
    sim.world().insert(full.e, Power{0.0, 100.0, 0.0, 1});
    set_now(sim, 18);
    clear_events(sim);
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<Health>(full.e)->current, 100.0);
    EXPECT_EQ(sim.world().get<Power>(full.e)->current, 0.0);
}

// Both actors differ in health alone. The living one gains 0.2 * 3 = 0.6 natural energy, and the
// magic rate adds nothing to power kind 2; the one at 0 health is passed over.
TEST(GearTriggersSystem, OnlyTheLivingRegenerate) {
    Sim sim;
    const AttributeMap worn{{"affix_magic_magic_over_time", 2.0},
                            {"affix_natural_energy_natural_energy_over_time", 3.0}};
    auto alive = actor(sim, worn, 1.0);
    auto dead = actor(sim, worn, 0.0);
    for (const Actor& a : {alive, dead}) sim.world().insert(a.e, Power{0.0, 100.0, 0.0, 2});
    set_now(sim, 12);
    gear_triggers_system(sim.world());
    EXPECT_NEAR(sim.world().get<Power>(alive.e)->current, 0.6, 1e-6);
    EXPECT_EQ(sim.world().get<Power>(dead.e)->current, 0.0);
}

TEST(GearTriggersSystem, KillsGrowLayersUpToTheirCaps) {
    Sim sim;
    auto k = actor(sim, {{"affix_buff_arg_killing_max_layer_max_health_percent", 3.0},
                         {"affix_buff_arg_killing_max_layer_critical_rate", 10.9},
                         {"affix_recover_heal_on_kill_base", 5.0}},
                   50.0);
    auto v = actor(sim);
    // The first layer already sits at its cap of 3 and stays. The second has no worn cap, which
    // counts as 0, so its 2 layers are lost. The third grows from 9 to 10, the whole part of 10.9.
    sim.world().insert(k.e, KillGrowth{{3, 2, 9}});
    auto& ev = sim.world().resource_mut<SimEvents>();
    sim_events_push(ev, SimEvent::hit(false, false, 0, 0, k.id, v.id, 100.0, 0.0));
    sim_events_push(ev, SimEvent::death(v.id));
    // A death pushed after a hit on the same target is booked as a kill, which is what the system
    // reads; the victim's own Health plays no part.
    ASSERT_EQ(ev.kills().size(), 1u);
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<KillGrowth>(k.e)->layers, (std::array<std::uint8_t, 3>{3, 0, 10}));
    EXPECT_EQ(sim.world().get<Health>(k.e)->current, 55.0);

    // A dead killer, and a killer id nobody holds, get nothing.
    sim.world().insert(k.e, Health{0.0, 100.0});
    sim.world().insert(k.e, KillGrowth{});
    auto& ev2 = sim.world().resource_mut<SimEvents>();
    sim_events_push(ev2, SimEvent::hit(false, false, 0, 0, k.id, v.id, 1.0, 0.0));
    sim_events_push(ev2, SimEvent::death(v.id));
    // No actor holds id 999, so this kill has no one to reward. It is still taken off the list, as
    // the last check shows.
    sim_events_push(ev2, SimEvent::hit(false, false, 0, 0, SimId{999}, k.id, 1.0, 0.0));
    sim_events_push(ev2, SimEvent::death(k.id));
    gear_triggers_system(sim.world());
    EXPECT_EQ(sim.world().get<KillGrowth>(k.e)->layers, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_TRUE(sim.world().resource<SimEvents>().kills().empty());
}

}  // namespace
}  // namespace gs_sim
