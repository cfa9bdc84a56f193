/*
 * Checks the class skills end to end: pressing, holding, releasing and cancelling them, and the
 * upkeep that runs them tick by tick. Tests build a small Sim, put a hero with a ClassKit and some
 * dummies in it, then either press a skill through class_skills_begin or write the kit's state
 * directly to start in the middle of one. Release, cancel or upkeep calls follow, and the results
 * are read from the kit, from components and from the event queue. That queue keeps growing until
 * it is emptied, so an expected event list covers everything since the last clear. Durations given
 * in seconds turn into ticks at 30 per second.
 */
#include "gs_sim/skills/class_skills.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {
namespace {

using testing::Sim;
using namespace skill;

// Both handles of one player: the skill functions and events name actors by SimId, while
// components are reached through the Entity. Some calls, such as class_skills_begin, take the two
// together, and they must belong to the same actor.
struct Hero {
    SimId id;
    whorl::Entity e;
};

// Builds a player with the components the tests need: health, attack values, a kit made from the
// class parameters, and power. The power maximum is 100 and its regeneration 0, so a change in
// power comes from a cost, a refund or a gain and not from time passing. Tests of classes with
// another power kind pass it explicitly.
Hero hero(Sim& sim, ClassParams params, glm::vec3 at = {}, double power = 100.0,
          std::uint8_t power_kind = 0) {
    const SimId id = sim.spawn(Kind::Player, at);
    const whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{100.0, 100.0});
    Combatant c;
    c.attack[12] = 50.0;
    sim.world().insert(e, c);
    sim.world().insert(e, class_kit_new(params));
    sim.world().insert(e, Power{power, 100.0, 0.0, power_kind});
    return {id, e};
}
// The default health is large enough that repeated hits leave the dummy alive. Passing 0 makes a
// corpse instead, which SoulEnergyFromDeathsInRange relies on. A dummy gets no ClassKit and no
// Power.
SimId dummy(Sim& sim, glm::vec3 at, double health = 1e6) {
    const SimId id = sim.spawn(Kind::Dummy, at);
    sim.world().insert(sim.entity(id), Health{health, health});
    sim.world().insert(sim.entity(id), Combatant{});
    return id;
}
// The pointer is dereferenced unchecked, so the hero must carry a ClassKit. Being a reference to
// the stored component, it lets a test write cooldowns, holds and channels straight into the
// world.
ClassKit& kit_of(Sim& sim, Hero h) { return *sim.world().get_mut<ClassKit>(h.e); }
double power_of(Sim& sim, Hero h) { return sim.world().get<Power>(h.e)->current; }
// The events of a kind, with their first byte (the skill, or the level) and
// second byte.
std::vector<std::pair<int, int>> events(Sim& sim, SimEventKind kind) {
    // The order of the two bytes depends on the kind: SkillState puts the skill first,
    // ClassSkillCast and ClassSkillState put the level first. So {20, 0} is skill 20 ending, while
    // {4, 5} is skill 5 cast at level 4. The events are read without being removed.
    std::vector<std::pair<int, int>> out;
    for (const SimEvent& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == kind) out.emplace_back(e.bytes[0], e.bytes[1]);
    }
    return out;
}
// A hit event keeps its skill in the fourth byte, unlike the kinds read through events(). Hits on
// different targets are added together, so one pulse that strikes two actors counts 2.
std::size_t hits_by(Sim& sim, SkillKind kind) {
    std::size_t n = 0;
    for (const SimEvent& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == SimEventKind::Hit && e.bytes[3] == kind) ++n;
    }
    return n;
}
void clear_events(Sim& sim) { sim.world().resource_mut<SimEvents>().take_events(); }
// Steps the class skills alone, not the whole simulation. Projectiles, for example, don't fly
// during these ticks; a test that needs them must call projectiles_system itself.
void upkeep(Sim& sim, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) class_skills_system(sim.world());
}

TEST(ClassSkillPower, SpendAndGainStayInRange) {
    Sim sim;
    whorl::Entity e = sim.entity(sim.spawn(Kind::Dummy, {}));
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    class_skills_gain_power(sim.world(), e);  // no power: nothing
    EXPECT_FALSE(sim.world().has<Power>(e));

    sim.world().insert(e, Power{30.0, 100.0, 0.0, 0});
    class_skills_spend_power(sim.world(), e, 50.0);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    // A negative cost must not work as a gain: power stays at 0 instead of rising to 5.
    class_skills_spend_power(sim.world(), e, -5.0);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    // Each gain adds 20, and the sixth one meets the maximum of 100 and changes nothing.
    for (double expected : {20.0, 40.0, 60.0, 80.0, 100.0, 100.0}) {
        class_skills_gain_power(sim.world(), e);
        EXPECT_EQ(class_skills_power_of(sim.world(), e), expected);
    }
    // A maximum that is not a number sets no cap, because comparisons with NaN are false: 95 + 20
    // gives 115. The result must be a plain number and not NaN itself, or it would spoil later
    // sums.
    sim.world().insert(e, Power{95.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 1});
    class_skills_gain_power(sim.world(), e);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 115.0);
}

TEST(ClassSkillPower, SlotsOfTheKinds) {
    struct Case {
        SkillKind kind;
        std::uint8_t slot;
    };
    // The slot doesn't follow from the number's parity: 27 and 28 share slot 1, and 5 and 12 share
    // slot 0. A new kind therefore needs its own entry in the mapping.
    for (const Case& c : {Case{5, 0}, Case{6, 1}, Case{7, 0}, Case{11, 1}, Case{12, 0},
                          Case{27, 1}, Case{28, 1}, Case{24, 0}, Case{31, 1}, Case{2, 0}}) {
        EXPECT_EQ(class_skill_slot(c.kind), c.slot) << int(c.kind);
    }
}

TEST(ClassSkillState, ChargesAndStoring) {
    ClassKit kit = class_kit_new(class_params::DruidPanther{.double_seeds_recharge = 2.0f});
    // The first use takes the count from 2 to 1 and starts the recharge timer: 2.0 s at 30 ticks
    // per second is 60.
    class_kit_use_charge(kit, kForceOfNature);
    EXPECT_EQ(kit.charges[kForceOfNature], (SkillCharges{1, 60}));
    // A timer value that no fresh start would give shows whether later uses restart it. Of the two
    // uses that follow, the first empties the count and the second finds it at 0, where it must
    // stay instead of wrapping around.
    kit.charges[kForceOfNature].recharge = 7;
    class_kit_use_charge(kit, kForceOfNature);
    class_kit_use_charge(kit, kForceOfNature);
    EXPECT_EQ(kit.charges[kForceOfNature], (SkillCharges{0, 7}));  // running timer kept

    Sim sim;
    const SimId id = sim.spawn(Kind::Player, {});
    // Storing writes back to a kit that is already there and never adds one, so an actor without a
    // kit doesn't gain one by this route.
    class_skills_store_kit(sim.world(), sim.entity(id), kit);  // no kit: dropped
    EXPECT_FALSE(sim.world().has<ClassKit>(sim.entity(id)));
}

// Each row changes one condition on a fresh hero and then presses a skill once. A press must
// answer with exactly one event, SkillUsed or SkillRefused, so both counts are checked in every
// row.
TEST(ClassSkillActivation, RefusalsAndStarts) {
    // The setup callback runs after the hero exists and before the press, so it can alter the kit,
    // the power or the buffs that class_skills_begin will look at.
    struct Case {
        const char* name;
        ClassParams params;
        SkillKind kind;
        std::function<void(Sim&, Hero)> setup;
        bool started;
    };
    const auto none = [](Sim&, Hero) {};
    const std::vector<Case> cases{
        {"equipped", class_params::Swordmaster{}, kBladeWaltz, none, true},
        {"not equipped", class_params::Rogue{}, kFlyingBlades, none, false},
        {"cooling down", class_params::Swordmaster{}, kBladeWaltz,
         [](Sim& s, Hero h) { kit_of(s, h).cooldowns[kBladeWaltz] = 3; }, false},
        {"another held", class_params::Swordmaster{}, kFlyingSwords,
         [](Sim& s, Hero h) { kit_of(s, h).charging = {kFlyingSwords, 3}; }, false},
        {"flame shock while held", class_params::Wizard{}, kFlameShock,
         [](Sim& s, Hero h) { kit_of(s, h).charging = {kPyroblast, 3}; }, true},
        {"slot 0 while a channel runs", class_params::Deathknight{}, kWraithRing,
         [](Sim& s, Hero h) { kit_of(s, h).channel = {kSoulStorm, 5, 0}; }, false},
        {"petrified", class_params::Swordmaster{}, kBladeWaltz,
         [](Sim& s, Hero h) {
             s.world().insert(h.e, Buffs{{BuffEntry{.payload = buff::Petrified{}, .remaining = 9}}});
         },
         false},
        {"too little power", class_params::Lich{}, kBlizzard,
         [](Sim& s, Hero h) { s.world().get_mut<Power>(h.e)->current = 29.0; }, false},
        {"exactly enough power", class_params::Lich{}, kBlizzard,
         [](Sim& s, Hero h) { s.world().get_mut<Power>(h.e)->current = 30.0; }, true},
        {"a charge left overrides the cooldown", class_params::Priest{.invincible_charges = 1},
         kDivineProtection, [](Sim& s, Hero h) { kit_of(s, h).cooldowns[kDivineProtection] = 9; },
         true},
        {"no charge left", class_params::Priest{}, kDivineProtection, none, false},
        {"pounce out of wild form", class_params::DruidPanther{}, kShadowPounce, none, false},
        {"unusable kit", class_params::Swordmaster{}, kBladeWaltz,
         [](Sim& s, Hero h) { kit_of(s, h).usable = false; }, false},
    };
    // A new Sim for each row keeps cooldowns and events of one press from reaching the next, which
    // is what lets the counts be compared with 0 and 1.
    for (const Case& c : cases) {
        Sim sim;
        Hero h = hero(sim, c.params);
        c.setup(sim, h);
        const double before = power_of(sim, h);
        class_skills_begin(sim.world(), h.id, h.e, c.kind);
        EXPECT_EQ(events(sim, SimEventKind::SkillUsed).size(), c.started ? 1u : 0u) << c.name;
        EXPECT_EQ(events(sim, SimEventKind::SkillRefused).size(), c.started ? 0u : 1u) << c.name;
        // Only refusals are compared, as a started skill may have paid its cost. Blizzard costs
        // 30, for instance: at 29 it is refused and the 29 must remain.
        if (!c.started) {
            EXPECT_EQ(power_of(sim, h), before) << c.name;
        }
    }
}

TEST(ClassSkillActivation, ChargeCountsCostsAndRepresses) {
    Sim sim;
    Hero priest = hero(sim, class_params::Priest{.invincible_charges = 1, .invincible_recharge = 4});
    kit_of(sim, priest).cooldowns[kDivineProtection] = 9;
    class_skills_begin(sim.world(), priest.id, priest.e, kDivineProtection);
    // The press goes through despite the cooldown of 9 because a charge is left. It uses that
    // charge and starts the recharge at 4 s x 30 = 120 ticks.
    EXPECT_EQ(kit_of(sim, priest).charges[kDivineProtection], (SkillCharges{0, 120}));
    EXPECT_EQ(power_of(sim, priest), 75.0);

    // A druid in wild form pounces from any slot-1 press; exactly 40 power is enough.
    Hero druid = hero(sim, class_params::DruidPanther{}, {0, 0, 0}, 40.0, 2);
    kit_of(sim, druid).wild_form = true;
    // The pressed kind is Rejuvenation, yet the wild form turns it into a pounce. The pounce's own
    // cost of 40 is paid, which leaves 0.
    class_skills_begin(sim.world(), druid.id, druid.e, kRejuvenation);
    EXPECT_EQ(power_of(sim, druid), 0.0);
    EXPECT_EQ(kit_of(sim, druid).pounce.on, 1u);
    // The cooldown is stored under the skill that really ran, not under the one pressed; 90 ticks
    // are 3 s.
    EXPECT_EQ(kit_of(sim, druid).cooldowns[kShadowPounce], 90u);
    // Wild Awakening again ends the form, even while something is held.
    kit_of(sim, druid).charging = {kForceOfNature, 3};
    class_skills_begin(sim.world(), druid.id, druid.e, kWildAwakening);
    EXPECT_FALSE(kit_of(sim, druid).wild_form);

    // Re-pressing a running Blizzard stops it: level 2, no cost.
    Hero lich = hero(sim, class_params::Lich{.snow_storm_duration = 2.0f});
    class_skills_begin(sim.world(), lich.id, lich.e, kBlizzard);
    EXPECT_EQ(power_of(sim, lich), 70.0);
    ASSERT_TRUE(kit_of(sim, lich).blizzard);
    EXPECT_EQ(kit_of(sim, lich).blizzard->ticks_left, 60u);
    // The first cast's cooldown must not decide the second press, so it is removed and only the
    // running storm can.
    kit_of(sim, lich).cooldowns.clear();
    clear_events(sim);
    class_skills_begin(sim.world(), lich.id, lich.e, kBlizzard);
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{2, 14}}));
    EXPECT_EQ(power_of(sim, lich), 70.0);
    // Stopping doesn't remove the storm at once: it lingers for 120 ticks, or 4 s, and the kit
    // keeps it until then. BlizzardPulsesStopsAndLingers follows that phase to its end.
    EXPECT_EQ(kit_of(sim, lich).blizzard->linger, 120u);
}

TEST(ClassSkillActivation, PyroblastWeaponTestFoldsCaseAndUnderscores) {
    // The blueprint names the sub-type "HeavyCrossbow"; the worn item's is
    // "HEAVY_CROSSBOW". With no game data the test passes; here the folding
    // is what matters, through the sub-type table of the configuration. The
    // sub-types are found by name, as their numbers are sparse (a staff is
    // 101, a sword 62); a number no sub-type carries allows nothing.
    struct Row {
        std::int32_t subtype;
        std::vector<std::string> names;
        bool allowed;
    };
    const Row rows[] = {
        {81, {"HeavyCrossbow"}, true}, {81, {"Staff"}, false},
        {101, {"Staff", "Sword"}, true}, {62, {"Staff", "Sword"}, true},
        {27, {"HeavyCrossbow", "Staff"}, false},
    };
    for (const Row& r : rows) {
        Sim sim;
        // The sub-type is found through a chain of lookups: the worn item's id 77 selects the item
        // type row, that row's equip id 5 selects the equipment row, and its sub-type number leads
        // to the name compared with the wizard's list. Break one link and the row no longer tests
        // the name folding.
        auto config = std::make_shared<ConfigTables>();
        UESourceItemType row;
        row.type_id = 77;
        row.ue_source_equipment_equip_id = 5;
        config->uesource_item_type.push_back(row);
        UeSourceEquipment eq;
        eq.equip_id = 5;
        eq.equip_subtype = EnGearEquipSubType::from_number(r.subtype);
        config->ue_source_equipment.push_back(eq);
        auto tables = std::make_shared<GameTables>();
        tables->config = config;
        // The tables have to be in the world before the press. Without them the restriction lets
        // everything through, and the rows that expect a refusal would fail.
        sim.world().insert_resource(GameData{tables});
        Hero w = hero(sim, class_params::Wizard{.q_restrict_weapons = r.names});
        Inventory inv;
        ItemInstance it;
        it.item.item_id = 77;
        inv.worn[EnItemWearingPart::from_number(1)] = it;
        sim.world().insert(w.e, inv);
        class_skills_begin(sim.world(), w.id, w.e, kPyroblast);
        // An allowed press starts the hold, so an active charge is the sign that the weapon
        // passed; a refused press leaves the charge inactive.
        EXPECT_EQ(kit_of(sim, w).charging.active(), r.allowed) << r.subtype;
    }
}

TEST(ClassSkillRelease, ChargeLevels) {
    struct Case {
        std::uint32_t ticks;
        std::uint8_t max, level;
    };
    // A level is gained every 21 ticks, starting from level 1: 21 gives 2, 42 gives 3, 63 gives 4.
    // The result is then limited by the skill's own maximum and by 4 overall, so 1000 ticks with a
    // maximum of 9 is still 4. A maximum of 0 gives 1, never 0.
    for (const Case& c : {Case{20, 4, 1}, Case{21, 4, 2}, Case{42, 4, 3}, Case{63, 4, 4},
                          Case{63, 2, 2}, Case{500, 0, 1}, Case{1000, 9, 4}, Case{0, 4, 1}}) {
        EXPECT_EQ(class_skills_charge_level(c.ticks, c.max), c.level) << c.ticks;
    }
}

TEST(ClassSkillRelease, FlyingSwordsAlternateBetweenTwoTargets) {
    Sim sim;
    Hero h = hero(sim, class_params::Swordmaster{.q_sub_damage_rate = 2.0, .q_sword_count = 4});
    // The farther dummy is spawned first on purpose: the first sword must go to the nearer one, so
    // targets are ranked by distance and not by spawn order.
    const SimId far = dummy(sim, {800, 0, 0});
    const SimId near = dummy(sim, {400, 0, 0});
    kit_of(sim, h).charging = {kFlyingSwords, 63};
    class_skills_release(sim.world(), h.id, kFlyingSwords);
    const ClassKit& kit = kit_of(sim, h);
    ASSERT_EQ(kit.shots.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The swords leave one after another, 4 ticks apart: 0, 4, 8 and 12. The release only
        // queues them in the kit, and they are launched when their delay is over.
        EXPECT_EQ(kit.shots[i].delay, 4 * i);
        EXPECT_EQ(kit.shots[i].target, i % 2 == 0 ? near : far);
        EXPECT_EQ(kit.shots[i].spec.variant, kFlyingSwords);
    }
    EXPECT_EQ(kit.cooldowns.at(kFlyingSwords), 900u);
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{4, 5}}));
    EXPECT_FALSE(kit.charging.active());
}

TEST(ClassSkillRelease, HeldSkillsLevelsCostsAndCancels) {
    Sim sim;
    // A tap of Heal: only the end event, no cost, no cooldown.
    Hero priest = hero(sim, class_params::Priest{});
    // Held for 10 ticks, the heal counts as a tap. The hold still has to be reported as ended, so
    // that whoever follows the events doesn't see it going on.
    kit_of(sim, priest).charging = {kHealSingle, 10};
    class_skills_release(sim.world(), priest.id, kHealSingle);
    EXPECT_EQ(events(sim, SimEventKind::SkillState), (std::vector<std::pair<int, int>>{{20, 0}}));
    EXPECT_EQ(power_of(sim, priest), 100.0);
    EXPECT_TRUE(kit_of(sim, priest).cooldowns.empty());

    // A level-2 Frost Torment without a target costs c1 and reports level 1.
    clear_events(sim);
    Hero lich = hero(sim, class_params::Lich{});
    kit_of(sim, lich).charging = {kFrostTorment, 50};
    class_skills_release(sim.world(), lich.id, kFrostTorment);
    EXPECT_EQ(power_of(sim, lich), 85.0);
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{1, 16}}));
    // The missing target lowers the cost and the level but doesn't spare the cooldown: 180 ticks,
    // or 6 s, still apply.
    EXPECT_EQ(kit_of(sim, lich).cooldowns.at(kFrostTorment), 180u);

    // An early Pyroblast stays held; a release of another kind does nothing.
    Hero wizard = hero(sim, class_params::Wizard{.q_magic_cost = 40.0, .q_return_energy_rate = 0.5});
    kit_of(sim, wizard).charging = {kPyroblast, 14};
    class_skills_release(sim.world(), wizard.id, kPyroblast);
    // This cancel names a skill that isn't the one held, so it must leave the Pyroblast alone.
    class_skills_cancel(sim.world(), wizard.id, kFlameShock);
    EXPECT_EQ(kit_of(sim, wizard).charging.kind, kPyroblast);
    // Cancelling it returns cost x rate, capped at the maximum.
    sim.world().get_mut<Power>(wizard.e)->current = 90.0;
    class_skills_cancel(sim.world(), wizard.id, kPyroblast);
    // The refund is 40 x 0.5 = 20. From 90 that would make 110, so the cap holds it at 100; from
    // 10, further down, the full 20 arrives and gives 30.
    EXPECT_EQ(power_of(sim, wizard), 100.0);
    sim.world().get_mut<Power>(wizard.e)->current = 10.0;
    kit_of(sim, wizard).charging = {kPyroblast, 3};
    class_skills_cancel(sim.world(), wizard.id, kPyroblast);
    EXPECT_EQ(power_of(sim, wizard), 30.0);
    // A cancelled Frost Torment returns 15.
    sim.world().get_mut<Power>(lich.e)->current = 0.0;
    kit_of(sim, lich).charging = {kFrostTorment, 3};
    class_skills_cancel(sim.world(), lich.id, kFrostTorment);
    EXPECT_EQ(power_of(sim, lich), 15.0);
}

TEST(ClassSkillRelease, ForceOfNatureOfADeadDruidMakesNoTree) {
    Sim sim;
    Hero druid = hero(sim, class_params::DruidPanther{.e_time = 10.0f}, {}, 100.0, 2);
    kit_of(sim, druid).charging = {kForceOfNature, 30};
    sim.world().get_mut<Health>(druid.e)->current = 0.0;
    class_skills_release(sim.world(), druid.id, kForceOfNature);
    EXPECT_TRUE(events(sim, SimEventKind::ClassSkillCast).empty());
    // The hold is closed with its end event even though the dead druid casts nothing.
    EXPECT_EQ(events(sim, SimEventKind::SkillState).size(), 1u);

    sim.world().get_mut<Health>(druid.e)->current = 100.0;
    kit_of(sim, druid).charging = {kForceOfNature, 30};
    class_skills_release(sim.world(), druid.id, kForceOfNature);
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{1, 26}}));
    // With two charges at the start, as in ChargesAndStoring, a count of 1 means that only the
    // living druid's release used one.
    EXPECT_EQ(kit_of(sim, druid).charges[kForceOfNature].count, 1u);
    std::size_t trees = 0;
    for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
        if (const Treant* t = sim.world().get<Treant>(e)) {
            ++trees;
            EXPECT_EQ(t->owner, druid.id);
            // The tree's lifetime comes from e_time: 10 s x 30 = 300 ticks. Upkeep counts it down,
            // and this test runs none, so the full value is seen.
            EXPECT_EQ(t->life, 300u);
        }
    }
    EXPECT_EQ(trees, 1u);
}

TEST(ClassSkillHits, GroundPointAndDueShots) {
    // The angle is 45 degrees downwards, so the aim line moves forward as far as it falls. Ending
    // at x 160 and z 10 fits a start at height 170, which is 70 above the given position, and a
    // ground plane 90 below it. The limit of 1200 isn't reached here.
    const glm::vec3 p = class_skills_ground_target({0, 0, 100}, 0.0f, -0.7853982f, 1200.0f);
    EXPECT_NEAR(p.x, 160.0f, 1e-3f);
    EXPECT_EQ(p.z, 10.0f);

    Sim sim;
    Hero h = hero(sim, class_params::Swordmaster{});
    std::vector<PendingShot> shots(2);
    shots[0].delay = 3;
    shots[1].spec.speed_keys = {{0.0f, 100.0f}};
    // Shots with a delay left are handed back unchanged, still at 3, so the countdown isn't done
    // by this function. The second shot has no delay, is launched, and drops out of the list.
    auto left = class_skills_launch_due_shots(sim.world(), h.id, h.e, std::move(shots));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].delay, 3u);
}

// The Soul Chain's shot pulls what it strikes towards the caster: up to
// 20 m, stopping 70 cm short, over 0.3 s. The caster may step back while the
// chain flies; the pull is measured from where the caster stands at the hit,
// so a target 25 m away is pulled the 20 m of the cap and no further.
TEST(ClassSkillHits, SoulChainPullsItsTargetIn) {
    struct Case {
        float foe_x;
        float caster_x_at_hit;  // where the caster stands when the chain strikes
        float pull;             // cm towards the caster
    };
    const Case cases[] = {
        {400, 0, 400 - 70},
        {1500, -500, 2000 - 70},  // just inside the cap
        {1500, -1000, 2000},      // 25 m away: the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caster_x_at_hit);
        Sim sim;
        Hero h = hero(sim, class_params::Deathknight{});
        const SimId foe = dummy(sim, {c.foe_x, 0, 0});
        const whorl::Entity fe = sim.entity(foe);
        class_skills_begin(sim.world(), h.id, h.e, kSoulChain);
        ASSERT_EQ(events(sim, SimEventKind::SkillUsed).size(), 1u);
        // The caster is moved after the press and before the hit, which separates the two possible
        // origins of the pull. In the second row the distance at launch is 1500, but at the hit it
        // is 2000.
        sim.world().get_mut<whorl::physics::Position>(h.e)->value.x = c.caster_x_at_hit;
        const Buffs* b = nullptr;
        // Only projectiles are stepped, so the knockback doesn't move the target before it is
        // inspected. The buffs are fetched again on each pass because the target may have none
        // until it is struck; 30 ticks bound the wait if the chain misses.
        for (int i = 0; i < 30 && !(b && b->has(BuffKind::Knockback)); ++i) {
            projectiles_system(sim.world());
            b = sim.world().get<Buffs>(fe);
        }
        ASSERT_EQ(hits_by(sim, kSoulChain), 1u);
        ASSERT_TRUE(b && b->has(BuffKind::Knockback));
        const BuffEntry* pull = nullptr;
        for (const auto& x : b->list)
            if (x.as<buff::Knockback>()) pull = &x;
        ASSERT_NE(pull, nullptr);
        const glm::vec2 v = pull->as<buff::Knockback>()->velocity;
        // The buff stores a speed, so the distance is divided by the duration: 330 cm in 0.3 s is
        // 1100 cm/s. The sign is negative because the caster stands on the lower x side.
        EXPECT_NEAR(v.x, -c.pull / 0.3f, 1e-2f);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        // 0.3 s is 9 ticks, and the entry holds one more; the wizard's slow further down, 61 for 2
        // s, has the same extra tick.
        EXPECT_EQ(pull->remaining, 10u);
    }
}

TEST(ClassSkillUpkeep, StagesAndAutomaticRelease) {
    Sim sim;
    Hero lich = hero(sim, class_params::Lich{});
    Hero sword = hero(sim, class_params::Swordmaster{.q_sword_count = 2});
    kit_of(sim, lich).charging = {kFrostTorment, 0};
    kit_of(sim, sword).charging = {kFlyingSwords, 0};
    upkeep(sim, 134);
    // Two swords limit the hold to stage 2, so no stage 3 or 4 appears although the swordmaster
    // has held far longer than 63 ticks. The order of the list is the order in which the stages
    // were reached.
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillState),
              (std::vector<std::pair<int, int>>{{1, 16}, {2, 5}, {2, 16}}));
    EXPECT_TRUE(kit_of(sim, lich).charging.active());
    upkeep(sim);  // held 135 ticks: 4.5 s
    EXPECT_FALSE(kit_of(sim, lich).charging.active());
    upkeep(sim, 300);
    EXPECT_TRUE(kit_of(sim, sword).charging.active());  // never times out
}

// Held to its second stage, a Pyroblast lifts the wizard. Releasing the great
// shot ends the float, and the next upkeep slows the wizard for the float's
// slow; a cancelled hold ends the float without a slow.
TEST(ClassSkillUpkeep, OverchargeFloatEndsWithTheRelease) {
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release);
        Sim sim;
        Hero w = hero(sim, class_params::Wizard{.q_max_charge_time = 10.0f,
                                                .floating_slow_magnitude = 0.4,
                                                .floating_slow_duration = 2.0f});
        class_skills_begin(sim.world(), w.id, w.e, kPyroblast);
        ASSERT_TRUE(kit_of(sim, w).charging.active());
        // The second stage begins at 45 ticks, or 1.5 s. Checking at 44 and again one tick later
        // pins that limit exactly.
        upkeep(sim, 44);
        EXPECT_FALSE(kit_of(sim, w).overcharged);
        upkeep(sim);
        EXPECT_TRUE(kit_of(sim, w).overcharged);
        EXPECT_EQ(sim.state(w.id).floating, 1);
        if (release) {
            class_skills_release(sim.world(), w.id, kPyroblast);
            EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{2, 12}}));
        } else {
            class_skills_cancel(sim.world(), w.id, kPyroblast);
        }
        // One upkeep after the hold ends is needed before the state is checked, as that is where
        // the slow is applied. Both ways of ending the hold must leave the wizard grounded.
        upkeep(sim);
        EXPECT_FALSE(kit_of(sim, w).overcharged);
        EXPECT_EQ(sim.state(w.id).floating, 0);
        const Buffs* b = sim.world().get<Buffs>(w.e);
        const BuffEntry* slow = nullptr;
        if (b)
            for (const auto& x : b->list)
                if (x.as<buff::Slow>() && x.source == kPyroblast) slow = &x;
        if (!release) {
            EXPECT_EQ(slow, nullptr);
            continue;
        }
        ASSERT_NE(slow, nullptr);
        EXPECT_EQ(slow->as<buff::Slow>()->rate, 0.4);
        EXPECT_EQ(slow->remaining, 61u);
    }
}

TEST(ClassSkillUpkeep, BlizzardPulsesStopsAndLingers) {
    Sim sim;
    Hero lich = hero(sim, class_params::Lich{.snow_storm_radius = 300.0f,
                                             .snow_storm_move_speed_factor = 0.0f,
                                             .snow_storm_duration = 2.0f});
    // The lich looks straight ahead, so the aim point lies at the full range of 1200 on the
    // ground, 90 below the caster. The dummy stands exactly there, and a move factor of 0 keeps
    // the storm over it, so every pulse hits.
    dummy(sim, {1200, 0, -90});
    class_skills_begin(sim.world(), lich.id, lich.e, kBlizzard);
    upkeep(sim, 60);
    EXPECT_EQ(hits_by(sim, kBlizzard), 4u);  // pulse counts 15, 30, 45, 60
    // Running out of time is reported with level 2, just like stopping the storm by a second
    // press.
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{2, 14}}));
    upkeep(sim, 119);
    EXPECT_EQ(hits_by(sim, kBlizzard), 11u);  // and 75 ... 165 lingering
    EXPECT_TRUE(kit_of(sim, lich).blizzard);
    upkeep(sim);
    EXPECT_EQ(hits_by(sim, kBlizzard), 12u);
    EXPECT_FALSE(kit_of(sim, lich).blizzard);
    // The end event waits until the lingering is over: 60 + 120 = 180 ticks after the start, on
    // the same tick as the last pulse at 180 / 15 = 12.
    EXPECT_EQ(events(sim, SimEventKind::SkillState), (std::vector<std::pair<int, int>>{{14, 0}}));
}

// A level-2 torment holds its target for the hold time; on the tick the hold
// runs out it bursts: every living actor within the burst radius of the held
// target, measured flat, gets the frost curse: not the target, not the caster,
// not one a centimetre past the radius.
TEST(ClassSkillUpkeep, FrostTormentBurstsWhenItsHoldEnds) {
    Sim sim;
    const class_params::Lich params{.q_ice_dot_duration = 1.0f,
                                    .q_dot_damage_rate = 0.1,
                                    .q_dot_damage_interval = 0.5f,
                                    .q_dot_explode_damage_rate = 1.0,
                                    .q_dot_explode_radius = 300.0f};
    Hero lich = hero(sim, params);
    sim.world().get_mut<Combatant>(lich.e)->attack[0] = 3.0;  // the first element's attack
    const SimId held = dummy(sim, {250, 0, 0});
    struct Near {
        const char* what;
        glm::vec3 at;
        bool cursed;
    };
    const Near near[] = {{"200 cm off", {450, 0, 0}, true},
                         {"at the radius", {550, 0, 0}, true},
                         {"900 cm above, 100 cm off", {250, 100, 900}, true},
                         {"past the radius", {250, 301, 0}, false},
                         {"far away", {2000, 0, 0}, false}};
    std::vector<SimId> ids;
    // The dummies are created in the order of the table, so index i means the same actor in ids
    // and in near.
    for (const auto& n : near) ids.push_back(dummy(sim, n.at));
    // The returned pointer leads into the target's buff list, so it should be used before anything
    // alters that list.
    auto curse_of = [&](SimId id) -> const BuffEntry* {
        const Buffs* b = sim.world().get<Buffs>(sim.entity(id));
        if (b == nullptr) return nullptr;
        for (const auto& x : b->list)
            if (x.as<buff::FrostCurse>()) return &x;
        return nullptr;
    };
    auto cursed = [&](whorl::Entity e) {
        const Buffs* b = sim.world().get<Buffs>(e);
        return b != nullptr && b->has(BuffKind::FrostCurse);
    };

    kit_of(sim, lich).charging = {kFrostTorment, 50};
    class_skills_release(sim.world(), lich.id, kFrostTorment);
    ASSERT_EQ(kit_of(sim, lich).torments,
              (std::vector<std::pair<SimId, std::uint32_t>>{{held, 30u}}));
    ASSERT_NE(curse_of(held), nullptr) << "the release strikes the held target";
    for (const SimId id : ids) EXPECT_EQ(curse_of(id), nullptr);

    // After 29 of the 30 ticks the hold has 1 left and nothing has burst, which leaves the burst
    // to the very next upkeep.
    upkeep(sim, 29);
    EXPECT_EQ(kit_of(sim, lich).torments,
              (std::vector<std::pair<SimId, std::uint32_t>>{{held, 1u}}));
    for (const SimId id : ids) EXPECT_EQ(curse_of(id), nullptr) << "no burst before the hold ends";

    upkeep(sim);
    EXPECT_TRUE(kit_of(sim, lich).torments.empty());
    EXPECT_FALSE(cursed(lich.e)) << "the caster stands within the radius";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const BuffEntry* c = curse_of(ids[i]);
        ASSERT_EQ(c != nullptr, near[i].cursed) << near[i].what;
        if (c == nullptr) continue;
        const auto& curse = *c->as<buff::FrostCurse>();
        EXPECT_EQ(c->source, kFrostTorment) << near[i].what;
        EXPECT_EQ(c->remaining, 30u) << near[i].what;
        EXPECT_EQ(curse.interval, 15u) << near[i].what;
        EXPECT_EQ(curse.attacker, lich.id) << near[i].what;
        // The frost factor of the rolled damage, roll kind 2 against no
        // defence: (element attack 3 + 1) x 20 / 40.
        EXPECT_DOUBLE_EQ(curse.damage, 0.1 * 4.0 * 20.0 / 40.0) << near[i].what;
    }
    // One burst per hold: later ticks add no second curse.
    upkeep(sim, 5);
    const auto& after = sim.world().get<Buffs>(sim.entity(ids[0]))->list;
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const BuffEntry& x) { return x.as<buff::FrostCurse>() != nullptr; }),
              1);
}

TEST(ClassSkillUpkeep, ChannelsPulseAndDrain) {
    Sim sim;
    Hero knight = hero(sim, class_params::Deathknight{.q_radius = 300.0f, .q_damage_interval = 0.5f},
                       {}, 100.0, 1);
    dummy(sim, {100, 0, 0});
    kit_of(sim, knight).channel = {kWraithRing, 240, 0};
    upkeep(sim, 240);
    // The ring pulses every 0.5 s, or 15 ticks, so 240 ticks give 240 / 15 = 16 pulses. The
    // channel then clears itself.
    EXPECT_EQ(hits_by(sim, kWraithRing), 16u);
    EXPECT_EQ(kit_of(sim, knight).channel.kind, kNoSkill);

    // This drops the events of the ring, so the list at the end holds only the end of the Soul
    // Storm.
    clear_events(sim);
    sim.world().get_mut<Power>(knight.e)->current = 1.0;
    // The tick count is the largest a 32-bit value can hold, so time can't end this channel within
    // the test; lack of power has to. The dummy in range stays alive, so no death refills the
    // knight.
    kit_of(sim, knight).channel = {kSoulStorm, 4294967295u, 0};
    upkeep(sim, 2);
    EXPECT_EQ(kit_of(sim, knight).channel.kind, kSoulStorm);
    upkeep(sim);
    EXPECT_EQ(kit_of(sim, knight).channel.kind, kNoSkill);
    EXPECT_EQ(power_of(sim, knight), 0.0);
    EXPECT_EQ(events(sim, SimEventKind::SkillState), (std::vector<std::pair<int, int>>{{24, 0}}));
}

TEST(ClassSkillUpkeep, OracleBounds) {
    Sim sim;
    Hero priest = hero(sim, class_params::Priest{.q_aoe_heal_base = 10.0});
    sim.world().get_mut<Health>(priest.e)->current = 50.0;
    // Both dummies are 180 from the mark in the plane, so only height separates them: 200 above it
    // is still struck, 201 is not.
    const SimId high = dummy(sim, {500, 0, 200});
    const SimId higher = dummy(sim, {500, 0, 201});
    kit_of(sim, priest).oracle = OracleMark{{320, 0, 0}, 30};
    upkeep(sim, 29);
    EXPECT_EQ(hits_by(sim, kOracle), 0u);
    upkeep(sim);
    std::vector<SimId> struck;
    for (const SimEvent& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == SimEventKind::Hit) struck.push_back(e.hit_target());
    }
    EXPECT_EQ(struck, std::vector<SimId>{high});
    EXPECT_NE(struck.front(), higher);
    EXPECT_GT(sim.world().get<Health>(priest.e)->current, 50.0);  // 320 - 35 = 285: healed
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{1, 18}}));
}

TEST(ClassSkillUpkeep, BladeWaltzPulsesOnceIn31Ticks) {
    Sim sim;
    Hero sword = hero(sim, class_params::Swordmaster{.e_damage_rate = 1.0});
    // A target's body counts for 35 cm: 235 - 35 = 200 is in reach, 236 - 35 = 201 is not. A total
    // of one hit therefore shows both that the waltz pulsed once and that the second dummy was
    // left out.
    dummy(sim, {235, 0, 0});
    dummy(sim, {236, 0, 0});
    kit_of(sim, sword).blade_waltz = {1, 31, 0};
    sim.world().get_mut<Health>(sword.e)->current = 0.0;  // the waltz goes on
    upkeep(sim, 31);
    EXPECT_EQ(hits_by(sim, kBladeWaltz), 1u);
    EXPECT_EQ(events(sim, SimEventKind::SkillState), (std::vector<std::pair<int, int>>{{6, 0}}));
}

TEST(ClassSkillUpkeep, SoulEnergyFromDeathsInRange) {
    Sim sim;
    Hero knight = hero(sim, class_params::Deathknight{}, {}, 0.0, 1);
    dummy(sim, {1500, 0, 0}, 0.0);
    dummy(sim, {0, 1500, 0}, 0.0);
    // The range is 2000 to the corpse's position, without the 35 cm of body used elsewhere; with
    // it, this one at 2000.5 would count too. The two nearer corpses give 20 each, which makes 40.
    dummy(sim, {2000.5f, 0, 0}, 0.0);
    upkeep(sim);
    EXPECT_EQ(power_of(sim, knight), 40.0);
    upkeep(sim);
    EXPECT_EQ(power_of(sim, knight), 40.0);  // each corpse counts once
}

TEST(ClassSkillUpkeep, TreantLifeAndPounce) {
    Sim sim;
    Hero druid = hero(sim, class_params::DruidPanther{.treant_sight_distance = 500.0f}, {}, 50.0, 2);
    auto tree = [&](std::uint32_t life, SimId owner) {
        // A treant set up by hand has to be entered in the SimIndex as well, since the test later
        // tells a removed tree from a living one by asking that index.
        const SimId id = sim.world().resource_mut<SimIdAllocator>().next();
        const whorl::Entity e = sim.world().spawn(id, whorl::physics::Position{{0, 0, 0}},
                                                  Kind::Summon,
                                                  Treant{std::nullopt, std::nullopt, owner, life, 0});
        sim.world().resource_mut<SimIndex>().insert(id, e);
        return id;
    };
    const SimId one = tree(1, druid.id);
    const SimId two = tree(2, druid.id);
    // No actor has the id 999, so this tree is removed on the first upkeep although it has 50
    // ticks to live.
    const SimId orphan = tree(50, SimId{999});
    upkeep(sim);
    const SimIndex& index = sim.world().resource<SimIndex>();
    EXPECT_FALSE(index.contains(one));
    EXPECT_TRUE(index.contains(two));
    EXPECT_FALSE(index.contains(orphan));
    upkeep(sim);
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(two));

    // A pounce that strikes nobody: event 23 but no power.
    clear_events(sim);
    kit_of(sim, druid).pounce = {1, 1, 0};
    upkeep(sim);
    EXPECT_EQ(events(sim, SimEventKind::ClassSkillCast), (std::vector<std::pair<int, int>>{{1, 27}}));
    EXPECT_EQ(power_of(sim, druid), 50.0);
}

TEST(ClassSkillUpkeep, TreantSeeksTheNearestNonPlayerInReach) {
    Sim sim;
    Hero druid = hero(sim, class_params::DruidPanther{.treant_sight_distance = 500.0f}, {}, 50.0, 2);
    hero(sim, class_params::DruidPanther{}, {60, 0, 0});  // a player: never a target
    const SimId far = dummy(sim, {520, 0, 0});              // 520 - 35 <= 500: in reach
    dummy(sim, {0, 300, 900});                              // nearer in the plane, farther in 3D
    const SimId nearest = dummy(sim, {-400, 0, 0});
    dummy(sim, {536, 0, 0});                                // 536 - 35 > 500: out of reach
    const SimId id = sim.world().resource_mut<SimIdAllocator>().next();
    const whorl::Entity tree = sim.world().spawn(id, whorl::physics::Position{{0, 0, 0}},
                                                 Kind::Summon,
                                                 Treant{std::nullopt, std::nullopt, druid.id, 50, 0});
    sim.world().resource_mut<SimIndex>().insert(id, tree);
    upkeep(sim);
    // Distance is measured in space: the dummy at height 900 is about 949 away, so it loses to the
    // one at 400 even though it is only 300 away in the plane.
    ASSERT_TRUE(sim.world().get<Treant>(tree)->target);
    EXPECT_EQ(sim.world().get<Treant>(tree)->target->first, nearest);

    // The candidate's position is taken from the struct and not from the entity, which really
    // stands at 520. That allows the limit to be tried on both sides: 535 - 35 = 500 is in, 536 -
    // 35 = 501 is out.
    const PositionedCandidate out{sim.entity(far), far, {536, 0, 0}};
    const PositionedCandidate edge{sim.entity(far), far, {535, 0, 0}};
    EXPECT_FALSE(class_skills_candidate_in_reach(sim.world(), SimId{}, {}, 500.0f, out));
    EXPECT_TRUE(class_skills_candidate_in_reach(sim.world(), SimId{}, {}, 500.0f, edge));
    // The same candidate fails once its own id is passed as the one to leave out, so a seeker
    // can't choose itself.
    EXPECT_FALSE(class_skills_candidate_in_reach(sim.world(), far, {}, 500.0f, edge));
    EXPECT_FALSE(class_skills_candidate_in_reach(
        sim.world(), SimId{}, {}, 500.0f, PositionedCandidate{druid.e, druid.id, {10, 0, 0}}));
}

TEST(ClassSkillUpkeep, PounceThatLandsOrdersOnlyTheCastersTreants) {
    Sim sim;
    // Both druids get the same parameters, so ownership is what tells their trees apart.
    const ClassParams druid_params = class_params::DruidPanther{.e_panther_damage_rate = 1.0,
                                                                .treant_sight_distance = 50.0f};
    Hero druid = hero(sim, druid_params, {}, 50.0, 2);
    Hero other = hero(sim, druid_params, {3000, 0, 0}, 50.0, 2);
    const SimId prey = dummy(sim, {100, 0, 0});
    auto tree = [&](SimId owner, glm::vec3 at) {
        const SimId id = sim.world().resource_mut<SimIdAllocator>().next();
        const whorl::Entity e = sim.world().spawn(id, whorl::physics::Position{at}, Kind::Summon,
                                                  Treant{std::nullopt, std::nullopt, owner, 50, 5});
        sim.world().resource_mut<SimIndex>().insert(id, e);
        return e;
    };
    // Both trees stand out of sight of the prey, so only an order can send them.
    const whorl::Entity mine = tree(druid.id, {-2000, 0, 0});
    const whorl::Entity theirs = tree(other.id, {5000, 0, 0});
    kit_of(sim, druid).pounce = {1, 1, 0};
    upkeep(sim);
    ASSERT_EQ(hits_by(sim, kShadowPounce), 1u);
    const Treant& ordered = *sim.world().get<Treant>(mine);
    EXPECT_EQ(ordered.ordered, prey);
    // The order resets the timer to 0 so that the tree can act at once. The other druid's tree
    // shows the ordinary course: 5 counts down to 4.
    EXPECT_EQ(ordered.timer, 0u);
    EXPECT_FALSE(sim.world().get<Treant>(theirs)->ordered.has_value());
    EXPECT_EQ(sim.world().get<Treant>(theirs)->timer, 4u);
}

TEST(ClassSkillUpkeep, ArmedPoisonIsUsedUpByTheHit) {
    Sim sim;
    Hero rogue = hero(sim, class_params::Rogue{.q_damage_res = 0.4});
    EXPECT_FALSE(class_skills_take_armed_poison(sim.world(), rogue.id, rogue.e));
    class_skills_begin(sim.world(), rogue.id, rogue.e, kPetrifyingPoison);
    // Taking the poison returns its value and disarms it in one step. The next take must come back
    // empty, or one use of the skill would strengthen every later hit.
    EXPECT_EQ(class_skills_take_armed_poison(sim.world(), rogue.id, rogue.e), 0.4);
    EXPECT_FALSE(class_skills_take_armed_poison(sim.world(), rogue.id, rogue.e));
    EXPECT_TRUE(class_skills_gains_power_from_hits(sim.world(), rogue.e));
}

// Unlike the tests above, this one goes through queued commands and whole simulation ticks. Both
// runs start from seed 7, so a difference between them would come from something the seed doesn't
// control.
TEST(ClassSkills, SameSeedAndCommandsGiveTheSameEvents) {
    auto run = [] {
        Sim sim(7);
        sim.floor();
        Hero lich = hero(sim, class_params::Lich{.snow_storm_radius = 400.0f,
                                                 .snow_storm_move_speed_factor = 100.0f,
                                                 .snow_storm_duration = 3.0f,
                                                 .q_ice_damage_rate = 1.0});
        sim.world().get_mut<Combatant>(lich.e)->attack[18] = 0.5;
        sim.world().get_mut<Power>(lich.e)->regen = 5.0;
        for (int i = 0; i < 5; ++i) dummy(sim, {600.0f + 100.0f * i, 50.0f * i, 0});
        std::vector<SimEvent> all;
        std::size_t used = 0;
        for (int t = 0; t < 300; ++t) {
            // Presses come at ticks 0, 140 and 280.
            if (t % 140 == 0) sim.push(cmd::UseSkill{lich.id, kBlizzard});
            sim.tick();
            // Taking the events every tick empties the queue and keeps their order, so the
            // collected list is the full record of the run.
            for (SimEvent& e : sim.world().resource_mut<SimEvents>().take_events()) {
                if (e.kind == SimEventKind::SkillUsed) ++used;
                all.push_back(std::move(e));
            }
        }
        EXPECT_EQ(used, 1u);  // the later presses stop it, then meet its cooldown
        return all;
    };
    const auto a = run(), b = run();
    // The sizes have to match before the loop, since it indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    std::size_t blizzard_hits = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].bytes, b[i].bytes);
        // The numbers are compared exactly and not within a tolerance: even a changed order of
        // additions could show up here.
        EXPECT_EQ(a[i].f64s, b[i].f64s);
        if (a[i].kind == SimEventKind::Hit && a[i].bytes[3] == kBlizzard) ++blizzard_hits;
    }
    // Two runs without hits would also be equal, so this makes sure that the storm really struck
    // something.
    EXPECT_GT(blizzard_hits, 0u);
}

}  // namespace
}  // namespace gs_sim
