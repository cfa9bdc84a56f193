/*
 * Exercises the fighter's skills from request to upkeep, and the loading of their numbers from
 * JSON. A test builds an actor, asks for a skill with skills_use, then calls skills_system once
 * per tick to run cooldowns, recharge timers and active skills; skills_on_melee_hit spends an
 * armed Rend. Outcomes are read from the SkillKit, the Buffs and the event list, which keeps
 * growing through a test, so event counts are running totals. Durations are given in seconds and
 * checked in ticks, at 30 a second. The load tests write a small asset tree into a scratch folder
 * and vary the files in it.
 */
#include "gs_sim/combat/skills.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::CapturedWarnings;
using testing::ScratchRoot;
using testing::Sim;

// Numbers of two rogue skills, used to offer the loadout check something from another class's
// lists.
constexpr SkillKind kFlyingBlades = 9, kShadowVeil = 11;

// The numbers behind the expectations below, chosen to give whole ticks: the 1.5 s curve is 45
// ticks, the 4 s Charge recharge 120, the 3 s Inspire recharge 90 and the 8 s War Cry 240. The
// 600-tick cooldowns and Rend's 450 ticks do not come from here.
FighterSkillData fighter_data() {
    FighterSkillData d;
    d.whirl_curve = {{0.0f, 0.0f}, {1.5f, 100.0f}};
    d.whirl_damage_rate = 2.0;
    d.war_cry_attack_boost = 0.2;
    d.war_cry_resistance = 0.1;
    d.war_cry_leech = 0.05;
    d.war_cry_secs = 8.0f;
    d.rend_damage_factor = 2.0;
    d.charge_distance = 600.0f;
    d.charge_secs = 0.5f;
    d.charge_start_slope = 1200.0f;
    d.charge_recharge_secs = 4.0f;
    d.inspire_speed = 150.0f;
    d.inspire_secs = 5.0f;
    d.inspire_recharge_secs = 3.0f;
    d.rend_interval_secs = 0.5f;
    d.charge_max = 2;
    d.inspire_max = 2;
    return d;
}

struct Actor {
    SimId id;
    whorl::Entity e;
};
// A fighter with its kit from command 15 and a combatant record: a weapon
// roll deals 10 before the skill's factor.
Actor fighter(Sim& sim, glm::vec3 at = {}, std::array<SkillKind, 2> slots = {kWhirlwind, kCharge}) {
    const SimId id = sim.spawn(Kind::Player, at);
    execute_command(sim.world(),
                    cmd::SetSkillKit{std::make_unique<FighterSkillData>(fighter_data()), id});
    Combatant c;
    c.attack[12] = 10.0;
    c.attack[16] = 20.0;
    execute_command(sim.world(), cmd::MakeCombatant{c, id, 100.0});
    const whorl::Entity e = sim.entity(id);
    // Written straight into the kit, so a test gets its slots without going through
    // skills_set_loadout.
    sim.world().get_mut<SkillKit>(e)->slots = slots;
    return {id, e};
}
// A target with a default combatant record, on which a Whirlwind lands at its full 10 * 2.0 = 20.
Actor dummy(Sim& sim, glm::vec3 at, Kind kind = Kind::Dummy, double health = 100.0) {
    const SimId id = sim.spawn(kind, at);
    execute_command(sim.world(), cmd::MakeCombatant{Combatant{}, id, health});
    return {id, sim.entity(id)};
}

// Copies the events of one kind in order of arrival. Nothing is removed, so a later call returns
// the earlier ones again.
std::vector<SimEvent> events_of(Sim& sim, SimEventKind kind) {
    std::vector<SimEvent> out;
    for (const auto& ev : sim.world().resource<SimEvents>().events())
        if (ev.kind == kind) out.push_back(ev);
    return out;
}
// Fetches the kit anew on each call, so a reading shows the state after the latest step. The actor
// must have a SkillKit, as the pointer is not checked.
const SkillKit& kit_of(Sim& sim, const Actor& a) { return *sim.world().get<SkillKit>(a.e); }

// ---------------------------------------------------------------- loadout and use

TEST(SkillLoadout, EachClassPicksFromItsOwnLists) {
    struct Case {
        std::optional<std::uint8_t> class_variant;  // none: the fighter
        SkillKind q, e;
        bool accepted;
    };
    // Order within a pair matters: Rend and Charge are accepted as Q and E but refused the other
    // way round, because each slot has its own list.
    const Case cases[] = {
        {std::nullopt, kRend, kCharge, true},
        {std::nullopt, kCharge, kRend, false},
        {std::nullopt, kWarCry, kInspire, true},
        {1, kFlyingBlades, kShadowVeil, true},
        {1, kWhirlwind, kShadowVeil, false},
        {9, kFlyingBlades, kShadowVeil, false},  // a class without lists
        {8, kFlyingBlades, kShadowVeil, true},   // the lists go by the class, not its tables
    };
    // Each case gets its own world, so an empty notice list means that this very loadout was
    // accepted.
    for (const Case& c : cases) {
        Sim sim;
        const SimId id = sim.spawn(Kind::Player, {});
        const whorl::Entity e = sim.entity(id);
        if (c.class_variant) {
            // 9 stands for a class the skill tables had no entry for, 8 for
            // a rogue whose tables were missing.
            ClassKit kit = class_kit_new(*c.class_variant != 9 ? ClassParams{class_params::Rogue{}}
                                                               : ClassParams{});
            kit.usable = *c.class_variant == 1;
            sim.world().insert(e, std::move(kit));
        } else {
            sim.world().insert(e, skill_kit_from(fighter_data()));
        }
        skills_set_loadout(sim.world(), id, c.q, c.e);
        EXPECT_EQ(sim.notices().empty(), c.accepted) << int(c.q) << " " << int(c.e);
        if (c.accepted && c.class_variant) {
            EXPECT_EQ(sim.world().get<ClassKit>(e)->slots, (std::array<SkillKind, 2>{c.q, c.e}));
        } else if (c.accepted) {
            EXPECT_EQ(sim.world().get<SkillKit>(e)->slots, (std::array<SkillKind, 2>{c.q, c.e}));
        }
    }
    // A player with neither kind of kit is refused just like an id that names nothing, with one
    // notice each.
    Sim sim;
    const SimId bare = sim.spawn(Kind::Player, {});
    skills_set_loadout(sim.world(), bare, kRend, kCharge);
    skills_set_loadout(sim.world(), SimId{99}, kRend, kCharge);
    ASSERT_EQ(sim.notices().size(), 2u);
    EXPECT_EQ(sim.notices()[1].text, kBadLoadoutNotice);
}

TEST(SkillUse, RefusalsAreEventsAndUnknownIdsANotice) {
    Sim sim;
    auto a = fighter(sim);
    skills_use(sim.world(), a.id, kInspire);  // charges left, but not in a slot
    // The count runs on through the test: 1 here, 3 after the next two refusals and 4 after the
    // dead actor's.
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 1u);

    // A Whirlwind during a swing is refused, and so is anything while frozen.
    sim.world().get_mut<Melee>(a.e)->attack = MeleeAttack{};
    skills_use(sim.world(), a.id, kWhirlwind);
    sim.world().get_mut<Melee>(a.e)->attack.reset();
    sim.world().insert(a.e, Buffs{{BuffEntry{.payload = buff::Frozen{}, .remaining = 5}}});
    skills_use(sim.world(), a.id, kWhirlwind);
    // Without this the actor would stay frozen and the use below would be refused too.
    sim.world().remove<Buffs>(a.e);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 3u);
    EXPECT_FALSE(kit_of(sim, a).whirling);

    skills_use(sim.world(), a.id, kWhirlwind);
    EXPECT_TRUE(kit_of(sim, a).whirling);
    // The cooldown starts with the use, not with the end of the whirl. The refused tries before it
    // started none, or this use would have failed.
    EXPECT_EQ(kit_of(sim, a).whirl_cooldown, 600u);
    EXPECT_EQ(kit_of(sim, a).curve_ticks, 0u);
    const auto used = events_of(sim, SimEventKind::SkillUsed);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].bytes[0], kWhirlwind);
    EXPECT_EQ(used[0].ids[0], a.id);

    // A dead actor is refused with the event; an unknown one gets the notice.
    sim.world().get_mut<Health>(a.e)->current = 0.0;
    skills_use(sim.world(), a.id, kCharge);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 4u);
    EXPECT_TRUE(sim.notices().empty());
    skills_use(sim.world(), SimId{99}, kCharge);
    ASSERT_EQ(sim.notices().size(), 1u);
    EXPECT_EQ(sim.notices()[0].text, "unknown id");
}

TEST(SkillUse, ClassKitsTakeTheirOwnRequests) {
    Sim sim;
    auto a = fighter(sim);
    // The actor now holds both kits, and the class kit takes the request, so the fighter's
    // Whirlwind does not start although it is in a slot and off cooldown.
    sim.world().insert(a.e, class_kit_new(class_params::Wizard{}));
    skills_use(sim.world(), a.id, kWhirlwind);  // the class skills answer (and refuse)
    EXPECT_FALSE(kit_of(sim, a).whirling);
    EXPECT_TRUE(events_of(sim, SimEventKind::SkillUsed).empty());
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 1u);
    // Death is checked first.
    sim.world().get_mut<Health>(a.e)->current = -1.0;
    skills_use(sim.world(), a.id, kWhirlwind);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 2u);
}

TEST(SkillUse, StoredChargesStartTheTimerOnce) {
    Sim sim;
    auto a = fighter(sim);
    // A yaw of a quarter turn points along +y, so the check on charge_dir shows that the direction
    // comes from the aim.
    sim.world().insert(a.e, Aim{1.5707964f, 0.0f});
    skills_use(sim.world(), a.id, kCharge);
    EXPECT_EQ(kit_of(sim, a).charge_recharge, 120u);
    EXPECT_TRUE(kit_of(sim, a).dash.active);
    EXPECT_NEAR(kit_of(sim, a).charge_dir.y, 1.0f, 1e-6f);
    EXPECT_EQ(kit_of(sim, a).dash.distance, 600.0f);
    sim.world().get_mut<SkillKit>(a.e)->charging = false;  // the first one is over
    // A value other than 120 reveals whether the second use restarts the timer; it has to stay at
    // 50.
    sim.world().get_mut<SkillKit>(a.e)->charge_recharge = 50;
    skills_use(sim.world(), a.id, kCharge);
    EXPECT_EQ(kit_of(sim, a).charge_recharge, 50u);  // left running
    EXPECT_EQ(kit_of(sim, a).charge_charges, 0u);
    sim.world().get_mut<SkillKit>(a.e)->charging = false;
    // Both stored charges are spent, so this third request is refused and the count of used skills
    // stays at 2.
    skills_use(sim.world(), a.id, kCharge);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillUsed).size(), 2u);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 1u);
    // The fifty ticks left on the timer run out and give one charge back. One of the two is still
    // missing, so the timer starts again at 120 instead of stopping.
    for (int i = 0; i < 50; ++i) skills_system(sim.world());
    EXPECT_EQ(kit_of(sim, a).charge_charges, 1u);
    EXPECT_EQ(kit_of(sim, a).charge_recharge, 120u);  // the next one is on its way
    skills_use(sim.world(), a.id, kCharge);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillUsed).size(), 3u);
}

TEST(SkillUse, WarCryAndInspireGrantTheirBuffs) {
    Sim sim;
    auto a = fighter(sim, {}, {kWarCry, kInspire});
    skills_use(sim.world(), a.id, kWarCry);
    skills_use(sim.world(), a.id, kInspire);
    // Buffs are listed in the order of use, War Cry at index 0 and Inspire at index 1. No tick has
    // run yet, so War Cry still has its whole 8 * 30 = 240 ticks.
    const Buffs* b = sim.world().get<Buffs>(a.e);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->list.size(), 2u);
    const auto* bonus = b->list[0].as<buff::StatBonus>();
    ASSERT_TRUE(bonus);
    EXPECT_EQ(bonus->attack_boost, 0.2);
    EXPECT_EQ(bonus->resistance, 0.1);
    EXPECT_EQ(b->list[0].remaining, 240u);
    EXPECT_EQ(b->list[0].source, kWarCry);
    EXPECT_EQ(b->list[1].as<buff::SpeedChange>()->speed, 150.0f);
    EXPECT_EQ(b->list[1].source, kInspire);
    EXPECT_EQ(kit_of(sim, a).war_cry_cooldown, 600u);
    // War Cry works by a cooldown instead of stored charges, so a second use straight away is
    // refused.
    skills_use(sim.world(), a.id, kWarCry);
    EXPECT_EQ(events_of(sim, SimEventKind::SkillRefused).size(), 1u);

    // With two stores and one used, the use returns after 90 ticks and the timer stops.
    EXPECT_EQ(kit_of(sim, a).inspire_recharge, 90u);
    for (int i = 0; i < 89; ++i) skills_system(sim.world());
    EXPECT_EQ(kit_of(sim, a).inspire_charges, 1u);
    skills_system(sim.world());
    EXPECT_EQ(kit_of(sim, a).inspire_charges, 2u);
    EXPECT_EQ(kit_of(sim, a).inspire_recharge, 0u);
}

// ---------------------------------------------------------------- upkeep

TEST(SkillUpkeep, WhirlwindPulsesThriceAndEndsAfterItsCurve) {
    Sim sim;
    auto a = fighter(sim);
    // The targets stand on both sides of the limits: 205 along the ground is in reach and 206 is
    // not, while 150 in height is in reach and 151 is not. The one at 151 is closer than the one
    // at 205, so height has a limit of its own.
    auto near = dummy(sim, {205, 0, 0}, Kind::Monster);
    auto far = dummy(sim, {206, 0, 0});
    auto high = dummy(sim, {0, 0, 151});
    auto player = dummy(sim, {0, 100, 150}, Kind::Player);
    skills_use(sim.world(), a.id, kWhirlwind);
    std::vector<int> pulse_ticks;
    int ended_at = -1;
    for (int t = 0; t < 60; ++t) {
        // Comparing the hit count before and after the call makes one pulse out of several hits in
        // the same tick. Note the two bases: pulse_ticks stores the loop index, while ended_at
        // stores the number of calls made, one more than the index.
        const std::size_t hits = events_of(sim, SimEventKind::Hit).size();
        skills_system(sim.world());
        if (events_of(sim, SimEventKind::Hit).size() > hits) pulse_ticks.push_back(t);
        if (ended_at < 0 && !events_of(sim, SimEventKind::SkillState).empty()) ended_at = t + 1;
        // The counter goes up by one per call as far as 44. The 45th call, 1.5 s * 30, ends the
        // skill and clears it.
        if (t < 44) {
            EXPECT_EQ(kit_of(sim, a).curve_ticks, std::optional<std::uint32_t>(t + 1));
        }
    }
    // Pulses are 15 ticks apart, on the 8th, 23rd and 38th call. A fourth would fall at index 52,
    // after the skill has ended.
    EXPECT_EQ(pulse_ticks, (std::vector<int>{7, 22, 37}));
    EXPECT_EQ(ended_at, 45);
    EXPECT_FALSE(kit_of(sim, a).curve_ticks);
    const auto ended = events_of(sim, SimEventKind::SkillState);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes[0], kWhirlwind);
    // Everyone in reach, monsters and players alike, never the whirling actor.
    std::map<std::uint64_t, int> struck;
    for (const auto& h : events_of(sim, SimEventKind::Hit)) {
        ++struck[h.hit_target().value];
        EXPECT_EQ(h.bytes[2], kHitSourceSkill);
        EXPECT_EQ(h.bytes[3], kWhirlwind);
        // The weapon roll of 10 times whirl_damage_rate, 2.0.
        EXPECT_EQ(h.f64s[0], 20.0);
    }
    EXPECT_EQ(struck, (std::map<std::uint64_t, int>{{near.id.value, 3}, {player.id.value, 3}}));
    (void)far;
    (void)high;
}

TEST(SkillUpkeep, AChargeDrivesTheDashForItsCurveTime) {
    Sim sim;
    auto a = fighter(sim);
    skills_use(sim.world(), a.id, kCharge);
    // The charge lasts 0.5 s * 30 = 15 calls, so after fourteen both the flag and the dash are
    // still on. The dash counts the same calls, and its start speed is charge_start_slope.
    for (int i = 0; i < 14; ++i) skills_system(sim.world());
    EXPECT_TRUE(kit_of(sim, a).charging);
    EXPECT_TRUE(kit_of(sim, a).dash.active);
    EXPECT_EQ(kit_of(sim, a).dash.ticks, 14u);
    EXPECT_EQ(kit_of(sim, a).dash.start_speed, 1200.0f);
    skills_system(sim.world());  // 0.5 s: 15 ticks
    EXPECT_FALSE(kit_of(sim, a).charging);
    EXPECT_FALSE(kit_of(sim, a).dash.active);
    const auto ended = events_of(sim, SimEventKind::SkillState);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes[0], kCharge);
}

TEST(SkillUpkeep, GuardingTargetsTakeTheFrontArcShare) {
    Sim sim;
    auto a = fighter(sim);
    auto t = dummy(sim, {100, 0, 0});
    Combatant g;
    g.guard_reduction = 0.5;
    // Replaces the default record that dummy() made, so that the target has a guard share to
    // apply; Health is a separate component.
    sim.world().insert(t.e, g);
    sim.world().get_mut<Melee>(t.e)->guard_up = 1;
    sim.world().insert(t.e, Aim{3.1415927f, 0.0f});  // facing the fighter
    skills_use(sim.world(), a.id, kWhirlwind);
    // Eight calls reach the first pulse, at index 7, but not the second, which leaves exactly one
    // hit to look at.
    for (int i = 0; i < 8; ++i) skills_system(sim.world());
    const auto hits = events_of(sim, SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].bytes[1], 1);
    // Of the usual 10 * 2.0 = 20, a guard_reduction of 0.5 leaves 10.
    EXPECT_DOUBLE_EQ(hits[0].f64s[0], 10.0);
}

TEST(SkillUpkeep, AnUnspentRendEndsAfter450Ticks) {
    Sim sim;
    auto a = fighter(sim, {}, {kRend, kCharge});
    skills_use(sim.world(), a.id, kRend);
    EXPECT_TRUE(kit_of(sim, a).rend_armed);
    // The armed state is counted down by skills_system calls. After 449 it still holds; the 450th
    // drops it and reports the end with a SkillState event, as the end of a whirl or a charge
    // does.
    for (int i = 0; i < 449; ++i) skills_system(sim.world());
    EXPECT_TRUE(kit_of(sim, a).rend_armed);
    EXPECT_TRUE(events_of(sim, SimEventKind::SkillState).empty());
    skills_system(sim.world());
    EXPECT_FALSE(kit_of(sim, a).rend_armed);
    const auto ended = events_of(sim, SimEventKind::SkillState);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes[0], kRend);
}

TEST(SkillUpkeep, RendHitsATenthAndBleedsByKind) {
    struct Case {
        Kind kind;
        std::uint32_t lasts;
    };
    // Both kinds go through the same steps and differ in how long the effects last: 300 ticks on a
    // monster, 180 on a player.
    for (const Case& c : {Case{Kind::Monster, 300}, Case{Kind::Player, 180}}) {
        Sim sim;
        auto a = fighter(sim, {}, {kRend, kCharge});
        auto t = dummy(sim, {50, 0, 0}, c.kind, 500.0);
        skills_on_melee_hit(sim.world(), a.id, a.e, t.id, t.e, 40.0);  // not armed: nothing
        EXPECT_TRUE(events_of(sim, SimEventKind::Hit).empty());
        // Arming affects one melee hit. The next hook call adds the Rend hit and two debuffs and
        // clears rend_armed, so the call after that adds nothing, and the hit count of 1 below
        // would show it if it did.
        skills_use(sim.world(), a.id, kRend);
        skills_on_melee_hit(sim.world(), a.id, a.e, t.id, t.e, 40.0);
        skills_on_melee_hit(sim.world(), a.id, a.e, t.id, t.e, 40.0);  // spent
        const auto hits = events_of(sim, SimEventKind::Hit);
        ASSERT_EQ(hits.size(), 1u);
        // A tenth of the target's 500 health; the 40 of the melee hit plays no part in this
        // number.
        EXPECT_EQ(hits[0].f64s[0], 50.0);
        EXPECT_EQ(hits[0].bytes[3], kRend);
        EXPECT_FALSE(kit_of(sim, a).rend_armed);
        const Buffs* b = sim.world().get<Buffs>(t.e);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->list.size(), 2u);
        const auto* bleed = b->list[0].as<buff::Bleed>();
        ASSERT_TRUE(bleed);
        // The interval is 0.5 s * 30 = 15 ticks. The bleed, unlike the hit, is built on the melee
        // damage: 40 times rend_damage_factor 2.0 times 0.25 gives 20.
        EXPECT_EQ(bleed->interval, 15u);
        EXPECT_EQ(bleed->damage_per_metre, 40.0 * 2.0 * 0.25);
        EXPECT_EQ(bleed->attacker, a.id);
        EXPECT_EQ(b->list[0].remaining, c.lasts);
        EXPECT_EQ(b->list[1].as<buff::HealReceiveDown>()->rate, 0.3);
        EXPECT_EQ(b->list[1].remaining, c.lasts);
    }
}

// A fighter whirling and shooting among dummies through whole ticks: the
// same seed gives the same events, and the rolls do draw from the stream.
std::vector<std::tuple<int, std::uint64_t, std::uint64_t, double, int>> skirmish(
    std::uint64_t seed) {
    Sim sim(seed);
    sim.floor();
    sim.tick();
    auto a = fighter(sim, {0, 0, 90});
    Combatant c = *sim.world().get<Combatant>(a.e);
    // With these two stats set, the run has both critical and plain hits, which the test below
    // requires; that makes the seeded rolls visible in the events.
    c.attack[18] = 0.5;
    c.attack[19] = 2.0;
    sim.world().insert(a.e, c);
    std::vector<Actor> dummies;
    // The dummies stand at 150, 250, 350 and 450, so the first is within the Whirlwind's reach and
    // the second already beyond it. Their health is high so that they can take the whole run of
    // bolts.
    for (int i = 0; i < 4; ++i)
        dummies.push_back(
            dummy(sim, {150.0f + 100.0f * static_cast<float>(i), 0, 90}, Kind::Dummy, 5000.0));
    for (int t = 0; t < 600; ++t) {
        if (t % 200 == 0) sim.push(cmd::UseSkill{a.id, kWhirlwind});
        if (t % 10 == 0) {
            auto spec = std::make_unique<ProjectileSpec>();
            // At 1500 units a second a bolt covers 50 a tick and gets to the second dummy at 250
            // in about five ticks. Even the one pushed at tick 590 therefore lands before the loop
            // ends at 600. A pierce of 1 lets it pass through one target.
            spec->speed_keys = {{0.0f, 1500.0f}};
            spec->lifetime_secs = 1.0f;
            spec->radius = 10.0f;
            spec->pierce = 1;
            spec->attacker_stats = c.attack;
            spec->source = 6;
            sim.push(cmd::SpawnProjectile{std::move(spec), a.id, {0, 0, 90}, {1, 0, 0}, {}});
        }
        sim.tick();
    }
    // Flattens the events into tuples that can be compared with ==. For a hit the last field packs
    // two bytes: byte 0 in the lowest bit and the source from byte 2 above it, so a source of 6
    // with byte 0 set gives 1 + 2 * 6 = 13.
    std::vector<std::tuple<int, std::uint64_t, std::uint64_t, double, int>> out;
    for (const auto& e : sim.world().resource<SimEvents>().events())
        out.emplace_back(int(e.kind), e.ids[0].value, e.ids[1].value, e.f64s[0],
                         e.kind == SimEventKind::Hit ? e.bytes[0] + 2 * e.bytes[2] : e.bytes[0]);
    return out;
}

TEST(SkillUpkeep, OneSeedGivesTheSameSkirmishTwice) {
    const auto first = skirmish(7);
    EXPECT_EQ(first, skirmish(7));
    int crits = 0, plain = 0, whirl = 0, bolts = 0;
    for (const auto& [kind, a, b, damage, tag] : first) {
        // Other kinds store a plain byte 0 in the tag, so they must be skipped before it is
        // unpacked. For a hit, tag & 1 gives back the critical flag and tag / 2 the source, which
        // holds as long as byte 0 is 0 or 1.
        if (kind != int(SimEventKind::Hit)) continue;
        ((tag & 1) ? crits : plain) += 1;
        whirl += tag / 2 == kHitSourceSkill;
        bolts += tag / 2 == kHitSourceCrossbow;
    }
    EXPECT_GT(crits, 0);
    EXPECT_GT(plain, 0);
    // One Whirlwind of three pulses on the one dummy in reach: the uses at
    // 200 and 400 ticks meet the 600-tick cooldown.
    EXPECT_EQ(whirl, 3);
    EXPECT_EQ(std::count_if(
                  first.begin(), first.end(),
                  [](const auto& e) { return std::get<0>(e) == int(SimEventKind::SkillRefused); }),
              2);
    // One launch every 10 of the 600 ticks makes 60 bolts.
    EXPECT_EQ(bolts, 60 * 2);  // every bolt passes the first dummy and stops in the second
    // Rolls that ignored the seed would pass the equality check above but fail here.
    EXPECT_NE(first, skirmish(8));
}

// ---------------------------------------------------------------- fighter data

const std::map<std::string, std::string>& fighter_files() {
    // A small asset tree that loads without error, keyed by path below kHeroFolder. It is built
    // once and shared as const, so tests lay their changes over it through write_fighter.
    static const std::map<std::string, std::string> files = {
        {"CareerSkillDamageCurveTable.json", R"([{"Rows": {
            "GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate": {"Keys": [{"Value": 0.6}]},
            "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.AttackBoostRate": {"Keys": [{"Value": 0.2}]},
            "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ElementResistanceRateNone": {"Keys": [{"Value": 0.1}]},
            "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.LifeLeachRate": {"Keys": [{"Value": 0.05}]},
            "GE_ZHQ_Buff_AtkDef_Add_Fighter_Q_BattleCry.ScalableFloatMagnitude": {"Keys": [{"Value": 8}]},
            "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.MoveSpeedBase": {"Keys": [{"Value": 150}]},
            "GE_ZHQ_Buff_MoveSpeed_Add_Fighter_E_Inspire.ScalableFloatMagnitude": {"Keys": [{"Value": 5}]}
        }}])"},
        {"Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json",
         R"([{"Name": "Default__GA_C", "Properties": {"BaseCoolDown": 12, "CountTagConfig": [1, 2, 3]}}])"},
        {"Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json",
         R"([{"Name": "Default__GA_C", "Properties": {"Trigger Interval": 0.5, "Dist Factor": 2.5}}])"},
        {"Fighter/GameAbility/Fighter_Q_WhirlWind/CV_ZHQ_Fighter_QWhirlWind.json",
         R"([{"Properties": {"FloatCurves": {"Keys": [{"Time": 0, "Value": 0}, {"Time": 1.5, "Value": 200}]}}}])"},
        {"Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json",
         R"([{"Properties": {"FloatCurves": {"Keys": [{"Time": 0.1, "Value": 0, "LeaveTangent": 1800},
             {"Time": 0.6, "Value": 650}]}}}])"},
        {"Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json",
         R"([{"Name": "GA", "Properties": {}}, {"Name": "Default__GA_C", "Properties": {"BaseCoolDown": 7, "CountTagConfig": 4}}])"},
    };
    return files;
}

// Writes the tree with a test's changes applied: new text replaces a file, and empty text leaves
// it out. The loop goes over the base files, so a change under a path that fighter_files() does
// not have is silently ignored.
void write_fighter(const ScratchRoot& root, const std::map<std::string, std::string>& changes) {
    for (const auto& [file, text] : fighter_files()) {
        auto it = changes.find(file);
        if (it != changes.end() && it->second.empty()) continue;  // left out
        root.write(std::string(kHeroFolder) + "/" + file, it != changes.end() ? it->second : text);
    }
}

TEST(FighterSkillLoad, ReadsEveryParameter) {
    ScratchRoot root("fighter_ReadsEveryParameter");
    write_fighter(root, {});
    auto d = fighter_skills_load(root.root());
    ASSERT_TRUE(d) << d.error().chain();
    EXPECT_EQ(d->whirl_damage_rate, 0.6);
    EXPECT_EQ(d->war_cry_leech, 0.05);
    EXPECT_EQ(d->war_cry_secs, 8.0f);
    EXPECT_EQ(d->inspire_speed, 150.0f);
    EXPECT_EQ(d->inspire_recharge_secs, 12.0f);
    EXPECT_EQ(d->inspire_max, 2);  // three entries
    EXPECT_EQ(d->rend_interval_secs, 0.5f);
    EXPECT_EQ(d->rend_damage_factor, 2.5);
    EXPECT_EQ(d->whirl_curve.back(), (std::pair<float, float>{1.5f, 200.0f}));
    // The last key's value is 650, from a first value of 0. The time is the span between the keys,
    // 0.6 - 0.1 = 0.5, not the time of the last key; the tolerant comparison allows for rounding
    // in the subtraction.
    EXPECT_EQ(d->charge_distance, 650.0f);
    EXPECT_FLOAT_EQ(d->charge_secs, 0.5f);
    // Taken from the LeaveTangent of the first key.
    EXPECT_EQ(d->charge_start_slope, 1800.0f);
    // The first object in that file has no BaseCoolDown, so the 7 comes from the second one.
    EXPECT_EQ(d->charge_recharge_secs, 7.0f);
    EXPECT_EQ(d->charge_max, 1);  // a plain number
}

TEST(FighterSkillLoad, NamesTheFirstFailure) {
    const std::string rend =
        "Fighter/GameAbility/Fighter_Q_Rupture/GA_ZHQ_Fighter_Q_Rupture_To_Target.json";
    const std::string charge = "Fighter/GameAbility/Fighter_E2/GA_ZHQ_Fighter_DoubleE.json";
    const std::string curve = "Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json";
    const std::string inspire =
        "Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json";
    struct Case {
        std::map<std::string, std::string> changes;
        std::string error;
    };
    // Each case breaks one file and expects the exact message. Rend needs the Default__ object, so
    // a lone GA object counts as missing defaults, whereas Charge also reads the key from a plain
    // GA object: without the key it says so, and with a null value it names the key. An absent key
    // list and an empty one give different errors. The table without rows reports the Whirlwind
    // row, the first to be looked up.
    const Case cases[] = {
        {{{rend, R"([{"Name": "Default__GA_C", "Properties": {"Trigger Interval": 0.5}}])"}},
         "Rend Dist Factor"},
        {{{rend, R"([{"Name": "GA", "Properties": {}}])"}}, "Rend GA defaults"},
        {{{inspire, R"([{"Name": "Default__GA_C", "Properties": {"BaseCoolDown": "x"}}])"}},
         "Inspire BaseCoolDown"},
        {{{charge, R"([{"Name": "GA", "Properties": {}}])"}},
         "GA_ZHQ_Fighter_DoubleE has no BaseCoolDown"},
        {{{charge, R"([{"Name": "GA", "Properties": {"BaseCoolDown": null}}])"}}, "BaseCoolDown"},
        {{{curve, R"([{"Properties": {"FloatCurves": {"Keys": []}}}])"}}, "charge curve empty"},
        {{{curve, R"([{"Properties": {}}])"}}, "curve has no FloatCurves keys"},
        {{{"CareerSkillDamageCurveTable.json", R"([{"Rows": {}}])"}},
         "curve row GE_ZHQ_Damage_Instant_Fighter_QWhirlWind.MoveFactorRate"},
    };
    for (const Case& c : cases) {
        ScratchRoot root("fighter_NamesTheFirstFailure");
        write_fighter(root, c.changes);
        auto d = fighter_skills_load(root.root());
        ASSERT_FALSE(d) << c.error;
        EXPECT_EQ(d.error().message(), c.error);
    }
    // A missing file names its path; an unparsable one keeps the reader's error as cause.
    ScratchRoot missing("fighter_NamesTheFirstFailure");
    write_fighter(missing, {{curve, ""}});
    auto d = fighter_skills_load(missing.root());
    ASSERT_FALSE(d);
    EXPECT_NE(d.error().message().find("CV_ZHQ_Fighter_E3.json"), std::string::npos);
    ScratchRoot broken("fighter_NamesTheFirstFailure");
    write_fighter(broken, {{curve, "[{"}});
    d = fighter_skills_load(broken.root());
    ASSERT_FALSE(d);
    EXPECT_NE(d.error().message().find("CV_ZHQ_Fighter_E3.json"), std::string::npos);
    EXPECT_TRUE(d.error().cause());
}

TEST(FighterSkillLoad, AOneKeyChargeCurveAndTheCountRule) {
    // A single key is a valid curve, unlike an empty list: first and last key are the same, so the
    // span is 0, and a missing LeaveTangent reads as 0. For the stores, a list of one entry gives
    // 1, where three entries gave 2.
    ScratchRoot root("fighter_AOneKeyChargeCurveAndTheCountRule");
    write_fighter(
        root,
        {{"Fighter/GameAbility/Fighter_E2/CV_ZHQ_Fighter_E3.json",
          R"([{"Properties": {"FloatCurves": {"Keys": [{"Time": 0, "Value": 0}]}}}])"},
         {"Fighter/GameAbility/Fighter_E_Inspire/GA_ZHQ_Fighter_DoubleE_Inspire.json",
          R"([{"Name": "Default__GA_C", "Properties": {"BaseCoolDown": 1, "CountTagConfig": [1]}}])"}});
    auto d = fighter_skills_load(root.root());
    ASSERT_TRUE(d) << d.error().chain();
    EXPECT_EQ(d->charge_distance, 0.0f);
    EXPECT_EQ(d->charge_secs, 0.0f);
    EXPECT_EQ(d->charge_start_slope, 0.0f);
    EXPECT_EQ(d->inspire_max, 1);
}

TEST(FighterSkillLoad, AFailedLoadSaysItsCausesAndTheRootInUse) {
    ScratchRoot empty("fighter_AFailedLoadIsWarnedWithItsCausesAndTheRootInUse");
    // Nothing has been written, so the error speaks of the asset folder as a whole and gives the
    // path that was searched, instead of naming a first missing file.
    auto d = fighter_skills_load(empty.root());
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(),
              "decoded hero assets not found under " + (empty.path / "json").string());

    ScratchRoot broken("fighter_AFailedLoadIsWarnedWithItsCausesAndTheRootInUse");
    write_fighter(broken, {{"CareerSkillDamageCurveTable.json", "[{"}});
    d = fighter_skills_load(broken.root());
    ASSERT_FALSE(d);
    // The chain() text joins the message with its causes, so it holds both the failed step and the
    // position that the JSON reader reported.
    const std::string line = d.error().chain();
    EXPECT_NE(line.find("parsing "), std::string::npos) << line;
    EXPECT_NE(line.find("line 1"), std::string::npos) << line;  // the reader's cause
}

}  // namespace
}  // namespace gs_sim
