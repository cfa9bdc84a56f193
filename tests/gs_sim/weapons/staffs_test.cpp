/*
 * Drives the staff rules tick by tick in a small simulated world: ammunition, thunder casts, basic
 * attacks, beams, lasting thunder areas and runs of areas. StaffWorld gives a hero a worn staff,
 * and tests then send button input or set the staff state directly, run chosen ticks and read back
 * the state and the events. Times in a spec are seconds, and 30 ticks make a second, so 0.1 s is 3
 * ticks. Events pile up until they are cleared, and the staff state exists only after a first run
 * or a first input for the hero.
 */
#include "gs_sim/weapons/staffs.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/weapons/weapons.hpp"

namespace gs_sim {
namespace {

using testing::Sim;
using P = EnItemWearingPart;

// Item ids and equipment ids are kept apart on purpose: specs are filed by equipment id, and
// WeaponItems leads from the worn item to it. Mixing them up makes the lookup find nothing.
constexpr std::int32_t kStaffItem = 501;  // its equipment row is 9001
constexpr std::uint32_t kStaffEquip = 9001;
constexpr std::int32_t kOtherItem = 502;  // equipment 9002
constexpr std::uint32_t kOtherEquip = 9002;

// Hits of 50 x rate: attack 100 against no defence, never critical.
Combatant hitter() {
    Combatant c;
    c.attack[12] = 100.0;
    return c;
}

// The times turn into the tick counts that the tests use: an aim of 45, an area landing after 3, a
// release of 15 and a failure of 9. One cast costs 3, the whole store, so a cast leaves the staff
// empty.
StaffSpec thunder_staff() {
    StaffSpec s;
    s.gear_id = kStaffEquip;
    s.element = StaffElement::Thunder;
    s.max_ammo = 3;
    s.ammo_auto_recover = 1;
    s.ammo_cost = 3;
    StaffThunder t;
    t.loop_start = 1.5f;
    t.max_distance = 1000.0f;
    t.cast_charge_time = 0.1f;
    t.release_charge_start = 0.5f;
    t.fail_charge_start = 0.3f;
    t.damage_rate = 1.0;
    t.capsule_radius = 100.0f;
    t.capsule_half_height = 100.0f;
    t.trigger_delta_secs = 0.5f;
    t.max_exist_secs = 1.0f;
    t.min_split_num = 10.0;
    s.thunder = t;
    return s;
}

// Both staffs are known to the world from the start, but only the first is worn, as weapon uid 5.
// spec keeps the shared pointer that was filed, so that tests can check for the very same object
// and not merely an equal one.
struct StaffWorld {
    Sim sim;
    SimId hero;
    whorl::Entity e;
    std::shared_ptr<const StaffSpec> spec;

    explicit StaffWorld(StaffSpec staff = thunder_staff(), StaffSpec other = StaffSpec{}) {
        spec = std::make_shared<const StaffSpec>(std::move(staff));
        StaffSpecs specs;
        specs.by_equip_id[kStaffEquip] = spec;
        other.gear_id = kOtherEquip;
        specs.by_equip_id[kOtherEquip] = std::make_shared<const StaffSpec>(std::move(other));
        w().insert_resource(std::move(specs));
        WeaponItems items;
        items.by_item[kStaffItem] = {"Staff", "WID_Staff_Thunder", static_cast<std::int32_t>(kStaffEquip)};
        items.by_item[kOtherItem] = {"Staff", "WID_Staff_Fire", static_cast<std::int32_t>(kOtherEquip)};
        w().insert_resource(std::move(items));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        // Has to come after the hero is spawned, since wear() inserts the inventory on e.
        wear(kStaffItem, 5);
        w().insert(e, Health{100, 100});
        w().insert(e, hitter());
        w().insert(e, Melee{});
    }
    whorl::World& w() { return sim.world(); }
    // Replaces the whole inventory, so wearing one staff takes off the other. The uid, not the
    // item id, is the key under which ammunition is stored.
    void wear(std::int32_t item, std::uint32_t uid) {
        Inventory inv;
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = ItemInstance{uid, {item, {}, {}}, 1};
        w().insert(e, std::move(inv));
    }
    // Sets the clock and runs the staffs system alone, once. The tick is simply written, so a test
    // that skips numbers skips those turns: countdowns and actions advance per call, which is why
    // the tests loop over every tick in between.
    void run(std::uint64_t tick) {
        w().resource_mut<TickCount>().value = tick;
        staffs_system(w());
    }
    // Dereferences without a check, so it must not be called before the state has been created.
    StaffState& state() { return *w().get_mut<StaffState>(e); }
    // A plain Combatant has no defence, so a hit of rate 1.0 from the hero takes exactly 50. A
    // health of 0 makes a body that is dead from the start.
    SimId target(glm::vec3 at, double health = 1000.0) {
        const SimId id = sim.spawn(Kind::Monster, at);
        w().insert(sim.entity(id), Health{health, health});
        w().insert(sim.entity(id), Combatant{});
        return id;
    }
    // Copies the matching events and leaves them in place, so counts include everything since the
    // last clear().
    std::vector<SimEvent> events(SimEventKind kind) {
        std::vector<SimEvent> out;
        for (const auto& ev : w().resource<SimEvents>().events())
            if (ev.kind == kind) out.push_back(ev);
        return out;
    }
    void clear() { w().resource_mut<SimEvents>().take_events(); }
};

TEST(StaffAmmo, HeldStaffPair) {
    StaffState s;
    EXPECT_FALSE(staff_current_entry_lookup(s));
    auto spec = std::make_shared<StaffSpec>();
    spec->max_ammo = 6;
    s.spec = spec;
    s.weapon_uid = 4;
    // A staff with no ammunition entry yet reads as 0 out of its maximum, not as full. Filling a
    // new staff is the work of the system, as the next test shows.
    EXPECT_EQ(staff_current_entry_lookup(s), (std::pair<std::uint32_t, std::uint32_t>{0, 6}));
    s.ammo[4] = 2;
    EXPECT_EQ(staff_current_entry_lookup(s), (std::pair<std::uint32_t, std::uint32_t>{2, 6}));
}

TEST(StaffSpecLookup, TheWornItemLeadsToItsEquipmentRow) {
    // A spec filed under the item's own id is never the one used.
    StaffWorld t;
    // A decoy: were the lookup to use the item id 501 directly, it would find this spec and the
    // pointer comparisons would fail.
    t.w().resource_mut<StaffSpecs>().by_equip_id[kStaffItem] =
        std::make_shared<const StaffSpec>(StaffSpec{});
    const auto [uid, spec] = staffs_actor_spec(t.w(), t.e);
    EXPECT_EQ(uid, 5u);
    EXPECT_EQ(spec, t.spec);
    EXPECT_EQ(staffs_spec_for_item(t.w(), kStaffItem), t.spec);
    EXPECT_EQ(staffs_spec_for_item(t.w(), 999), nullptr);
    t.run(1);
    ASSERT_NE(t.w().get<StaffState>(t.e), nullptr);
    EXPECT_EQ(t.state().spec, t.spec);
    EXPECT_EQ(t.state().ammo.at(5), 3u);  // a staff new to the actor starts full
}

TEST(StaffThunder, ReleaseNeedsTheHoldTimeAndSpendsExactly) {
    struct Case {
        std::uint32_t held;
        bool cast;
    };
    // 45 ticks is loop_start, 1.5 s, so the pair stands on both sides of the limit.
    for (const Case c : {Case{44, false}, Case{45, true}}) {
        StaffWorld t;
        t.run(1);
        t.clear();
        t.state().primary_held = true;
        // Puts the aim in mid-hold instead of running 45 ticks. In the input calls here 1 presses
        // a button, 0 releases it and 2 stands for the button that the call is not about.
        t.state().action = staff::ThunderAim{glm::vec3(10, 0, 0), c.held};
        staffs_handle_input(t.w(), t.hero, 0, 2);
        if (c.cast) {
            ASSERT_TRUE(std::holds_alternative<staff::ThunderRelease>(*t.state().action));
            // The ammunition is spent and both events are sent at the release itself, before the
            // system runs again. The area follows only later.
            EXPECT_EQ(t.state().ammo.at(5), 0u);
            const auto store = t.events(SimEventKind::StaffAmmoChanged);
            ASSERT_EQ(store.size(), 1u);
            EXPECT_EQ(store[0].u32s[0], 0u);
            EXPECT_EQ(store[0].u32s[1], 3u);
            ASSERT_EQ(t.events(SimEventKind::StaffArea).size(), 1u);
            // The area lands ticks(cast_charge_time) = 3 steps into the release.
            t.run(2);
            t.run(3);
            EXPECT_TRUE(t.w().resource<ThunderAreas>().list.empty());
            t.run(4);
            EXPECT_EQ(t.w().resource<ThunderAreas>().list.size(), 1u);
            // The release plays until release_charge_start, 15 ticks.
            for (std::uint64_t k = 5; k <= 15; ++k) t.run(k);
            EXPECT_TRUE(t.state().action);
            t.run(16);
            EXPECT_FALSE(t.state().action);
        } else {
            ASSERT_TRUE(std::holds_alternative<staff::ThunderFail>(*t.state().action)) << c.held;
            EXPECT_EQ(t.state().ammo.at(5), 3u);
            EXPECT_EQ(t.events(SimEventKind::StaffEmpty).size(), 1u);
            // The failed charge plays until fail_charge_start, 9 ticks.
            for (std::uint64_t k = 2; k <= 9; ++k) t.run(k);
            EXPECT_TRUE(t.state().action);
            t.run(10);
            EXPECT_FALSE(t.state().action);
        }
    }
}

TEST(StaffThunder, AnAimWhoseSpecLostItsThunderEndsInsteadOfStopping) {
    StaffSpec beam_only;
    beam_only.max_ammo = 3;
    beam_only.laser = StaffLaser{};
    StaffWorld t(beam_only);
    t.run(1);
    t.clear();
    t.state().primary_held = true;
    // 60 ticks would be enough hold for the thunder staff, so the cast is refused for the missing
    // thunder part and not for the time.
    t.state().action = staff::ThunderAim{glm::vec3(0.0f), 60};
    staffs_handle_input(t.w(), t.hero, 0, 2);
    EXPECT_FALSE(t.state().action);
    EXPECT_EQ(t.events(SimEventKind::StaffEmpty).size(), 1u);
    // The same disagreement met by the system's advance ends the action too.
    t.state().action = staff::ThunderRelease{3, glm::vec3(0.0f)};
    t.run(2);
    EXPECT_FALSE(t.state().action);
}

TEST(StaffInput, PressesReleasesAndTheSecondaryCancelsTheAim) {
    StaffWorld t;
    // Input for an id that is not in the world leaves a notice and changes nothing else.
    staffs_handle_input(t.w(), SimId{999}, 1, 2);
    ASSERT_EQ(t.sim.notices().size(), 1u);
    EXPECT_EQ(t.sim.notices()[0].text, "unknown id");
    staffs_handle_input(t.w(), t.hero, 1, 2);  // creates the state
    staffs_handle_input(t.w(), t.hero, 1, 2);
    EXPECT_TRUE(t.state().primary_pressed);
    EXPECT_TRUE(t.state().primary_held);
    // The system consumes the press, which is why primary_pressed is false afterwards while the
    // action goes on.
    t.run(1);  // the press starts the aim
    ASSERT_TRUE(t.state().action);
    EXPECT_EQ(t.state().phase(), 2);
    EXPECT_FALSE(t.state().primary_pressed);
    // The aim is far short of its 45 ticks here, and the secondary button ends it at once, while
    // the primary has not been released.
    staffs_handle_input(t.w(), t.hero, 2, 1);
    EXPECT_EQ(t.state().phase(), 4);
    EXPECT_TRUE(t.state().secondary_held);
}

TEST(StaffStore, RefillEveryThirtyTicksWithTheRechargeBonus) {
    StaffSpec s = thunder_staff();
    s.max_ammo = 20;
    s.ammo_auto_recover = 2;
    s.recharge = StaffRecharge{1.4, 0, 0, 10.0f, 1.0f};
    StaffWorld t(s);
    t.run(1);
    // Emptied after the first run, since that run fills a new staff. The timer is also counted
    // down on the tick that sets it, so 30 set at tick 1 reaches zero at tick 30, not 31.
    t.state().ammo[5] = 0;  // the new staff's timer was set to 30 at tick 1
    for (std::uint64_t k = 2; k <= 29; ++k) t.run(k);
    EXPECT_EQ(t.state().ammo.at(5), 0u);
    t.run(30);
    EXPECT_EQ(t.state().ammo.at(5), 2u);
    t.state().secondary_held = true;  // the recharge starts
    t.run(31);
    ASSERT_EQ(t.state().phase(), 5);
    for (std::uint64_t k = 32; k <= 60; ++k) t.run(k);
    EXPECT_EQ(t.state().ammo.at(5), 7u);  // 2 + 2 + ceil(2 x 1.4)
    // Tick 90 would bring 2 plus 3, that is 24, and the result has to stop at the maximum of 20.
    t.state().ammo[5] = 19;
    for (std::uint64_t k = 61; k <= 90; ++k) t.run(k);
    EXPECT_EQ(t.state().ammo.at(5), 20u);  // never above the store
}

TEST(StaffStore, EachStaffKeepsItsAmmoAcrossSwaps) {
    StaffSpec other = thunder_staff();
    other.max_ammo = 9;
    StaffWorld t(thunder_staff(), other);
    t.run(1);
    // A value that is neither full nor empty, so that a refill on the way back would show.
    t.state().ammo[5] = 1;
    // Uid 6 has no store yet, so it starts full at 9. Going back to uid 5 finds the 1 that was
    // left there.
    t.wear(kOtherItem, 6);
    t.run(2);
    EXPECT_EQ(t.state().weapon_uid, 6u);
    EXPECT_EQ(t.state().ammo.at(6), 9u);
    EXPECT_EQ(t.state().recover_countdown, 29u);  // restarted at 30, counted once
    t.wear(kStaffItem, 5);
    t.run(3);
    EXPECT_EQ(t.state().ammo.at(5), 1u);
    t.w().remove<Inventory>(t.e);
    t.run(4);
    EXPECT_FALSE(t.state().spec);
    EXPECT_EQ(t.state().ammo.size(), 2u);  // taken off: the stores stay
}

TEST(StaffBasicAttack, FollowUpInsideTheWindowWithItsTolerance) {
    StaffSpec s = thunder_staff();
    s.combo_steps[0].first_window = {{0.1f, 0.2f}, 1.0};
    s.combo_steps[0].next_window = std::pair{0.48f, 0.7f};
    s.combo_steps[0].chain_time = 0.9f;
    s.combo_steps[1].first_window = {{0.3f, 0.3f}, 2.0};
    struct Case {
        std::uint64_t after;  // ticks after the first attack
        bool follow;
    };
    // 14 ticks (0.4667 s) are inside 0.48 - 1/60; 13 are not; 22 (0.733 s) are past 0.7.
    for (const Case c : {Case{13, false}, Case{14, true}, Case{20, true}, Case{22, false}}) {
        StaffWorld t(s);
        // The first run creates the state and gives it the spec, which the attack needs.
        t.run(100);
        t.w().resource_mut<TickCount>().value = 100;
        auto first = staffs_begin_basic_attack(t.w(), t.e);
        ASSERT_TRUE(first);
        // Windows are tick spans counted from the attack's start: 0.1 to 0.2 s gives 3 to 6, and
        // the chain time of 0.9 s gives 27.
        EXPECT_EQ(first->windows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 6}}));
        EXPECT_EQ(first->total_ticks, 27u);
        t.w().resource_mut<TickCount>().value = 100 + c.after;
        auto second = staffs_begin_basic_attack(t.w(), t.e);
        ASSERT_TRUE(second);
        EXPECT_EQ(t.state().last_attack->follow_up, c.follow) << c.after;
        if (c.follow) {
            // An empty window still lasts a tick; the chain time is at least its end.
            EXPECT_EQ(second->windows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{9, 10}}));
            EXPECT_EQ(second->total_ticks, 10u);
            EXPECT_DOUBLE_EQ(second->damage_factor, 2.0);
            // A gap of 14 ticks earned a follow-up after the first attack, but the combo has two
            // steps, so after the second it starts over.
            t.w().resource_mut<TickCount>().value = 100 + c.after + 14;
            ASSERT_TRUE(staffs_begin_basic_attack(t.w(), t.e));
            EXPECT_FALSE(t.state().last_attack->follow_up);  // after a follow-up: a first again
        }
    }
}

TEST(StaffBeam, TheBodyAxisCountsWithinThirtyFiveCentimetres) {
    for (const float side : {35.0f, 36.0f}) {
        StaffWorld t;
        // The hero stands exactly where the beam starts. Neither case may report that body, so in
        // the miss the beam runs its full 1000.
        const SimId m = t.target({300, side, 100});
        const BeamHit hit = staffs_beam_first_hit(t.w(), {0, 0, 100}, {1, 0, 0}, 1000.0f, t.e);
        if (side <= 35.0f) {
            ASSERT_TRUE(hit.struck);
            EXPECT_EQ(hit.struck->first, m);
            EXPECT_NEAR(hit.distance, 300.0f, 0.01f);
        } else {
            EXPECT_FALSE(hit.struck);
            EXPECT_FLOAT_EQ(hit.distance, 1000.0f);
        }
    }
}

// A body at no health is no body to the beam: it passes on to the one behind.
TEST(StaffBeam, PassesOverTheDead) {
    StaffWorld t;
    t.target({200, 0, 100}, 0.0);
    const SimId behind = t.target({300, 0, 100});
    const BeamHit hit = staffs_beam_first_hit(t.w(), {0, 0, 100}, {1, 0, 0}, 1000.0f, t.e);
    ASSERT_TRUE(hit.struck);
    EXPECT_EQ(hit.struck->first, behind);
}

// A hit that takes the last of a target's health reports its death once.
TEST(StaffHits, AKillingHitReportsTheDeath) {
    for (const double health : {50.0, 51.0}) {
        StaffWorld t;
        const SimId m = t.target({100, 0, 100}, health);
        t.clear();
        // Rate 1.0 takes 50: a health of 50 falls to exactly 0 and counts as a death, while 51
        // leaves 1 and does not.
        staffs_apply_hit(t.w(), t.hero, t.e, m, t.sim.entity(m), 0, 1.0, {0, 0, 100}, 5, 0, nullptr);
        EXPECT_EQ(t.w().get<Health>(t.sim.entity(m))->current, health - 50.0) << health;
        EXPECT_EQ(t.events(SimEventKind::Death).size(), health <= 50.0 ? 1u : 0u) << health;
    }
}

TEST(StaffBeam, CurveOnlyLowersTheRate) {
    const std::vector<std::pair<float, float>> keys{{100, 0.0f}, {300, -0.5f}, {500, -2.0f}};
    struct Case {
        std::vector<std::pair<float, float>> keys;
        float x;
        double want;
    };
    // Between keys the value is interpolated and then held within -1 to 0. At 200, halfway from 0
    // to -0.5, it is -0.25; at 400 the line gives -1.25, held at -1; at 900 the last key's -2 is
    // held at -1 too. A positive key gives 0, as does an empty curve.
    for (const Case& c : {Case{{}, 50, 0.0}, Case{keys, 50, 0.0}, Case{keys, 200, -0.25},
                          Case{keys, 400, -1.0}, Case{keys, 900, -1.0},
                          Case{{{0, 0.5f}}, 10, 0.0}})
        EXPECT_DOUBLE_EQ(staffs_curve_eval(c.keys, c.x), c.want) << c.x;
}

TEST(StaffBeam, ReleaseBeforeTheFirstPulseStillFiresItThenStops) {
    StaffSpec s;
    s.max_ammo = 10;
    s.ammo_cost = 2;
    StaffLaser l;
    l.max_time = 3;
    l.cast_time = 0.1f;      // 3 ticks
    l.interval_secs = 0.1f;  // every 3 ticks
    l.end_time = 2.0f;
    l.charge_window_start = 3.0f;
    l.charge_cancel_start = 3.0f;
    l.cancel_length = 0.2f;  // 6 ticks
    l.max_distance = 500.0f;
    l.damage_rate = 1.0;
    s.laser = l;
    StaffWorld t(s);
    const SimId m = t.target({200, 0, 100});
    t.run(1);
    staffs_handle_input(t.w(), t.hero, 1, 2);
    // The cost of 2 is taken when the beam starts, not at a pulse, which is why 8 is left before
    // anything is struck.
    t.run(2);  // starts, tick 1 of the beam
    ASSERT_EQ(t.state().phase(), 0);
    EXPECT_EQ(t.state().ammo.at(5), 8u);
    // Released on beam tick 1, two ticks before the first pulse is due. The release is remembered
    // but not acted on until a pulse has been fired.
    staffs_handle_input(t.w(), t.hero, 0, 2);
    t.run(3);
    t.run(4);  // tick 3: the first pulse
    const auto pulses = t.events(SimEventKind::StaffBeam);
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].ids[1], m);
    EXPECT_EQ(t.events(SimEventKind::Hit).size(), 1u);
    t.run(5);
    t.run(6);
    t.run(7);  // tick 6: the second pulse tick stops it
    ASSERT_EQ(t.state().phase(), 1);
    const auto stops = t.events(SimEventKind::StaffCharge);
    ASSERT_EQ(stops.size(), 1u);
    // This byte tells an early stop, 1, from a beam that ran to its end time, 0.
    EXPECT_EQ(stops[0].bytes[0], 1);
    for (std::uint64_t k = 8; k <= 13; ++k) t.run(k);
    EXPECT_FALSE(t.state().action);  // the cancel part played its 6 ticks
}

// A beam held on pulses its max_time times, the last one the extra pulse,
// and no more; at its end time it reports the full charge.
TEST(StaffBeam, AHeldBeamPulsesItsMaxTimeWithTheExtraLast) {
    StaffSpec s;
    s.max_ammo = 10;
    s.ammo_cost = 2;
    StaffLaser l;
    l.max_time = 3;
    l.cast_time = 0.1f;      // 3 ticks
    l.interval_secs = 0.1f;  // every 3 ticks
    l.end_time = 2.0f;
    l.charge_window_start = 3.0f;
    l.charge_cancel_start = 3.0f;
    l.max_distance = 500.0f;
    l.damage_rate = 1.0;
    s.laser = l;
    StaffWorld t(s);
    t.target({200, 0, 100});
    t.run(1);
    staffs_handle_input(t.w(), t.hero, 1, 2);
    // These 21 beam ticks have room for seven pulses at one every 3, so exactly three shows that
    // max_time sets the limit.
    for (std::uint64_t k = 2; k <= 22; ++k) t.run(k);  // beam ticks 1 to 21
    const auto pulses = t.events(SimEventKind::StaffBeam);
    // They fall on beam ticks 3, 6 and 9, and the last carries the mark of the extra pulse.
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_EQ(pulses[0].bytes[0], 0);
    EXPECT_EQ(pulses[1].bytes[0], 0);
    EXPECT_EQ(pulses[2].bytes[0], 1);
    // After its last pulse the beam does not stop but stays on without striking until the end time
    // of 2.0 s, tick 60 of the beam.
    for (std::uint64_t k = 23; k <= 60; ++k) t.run(k);
    EXPECT_TRUE(t.events(SimEventKind::StaffCharge).empty());
    t.run(61);  // beam tick 60: the end time
    const auto charges = t.events(SimEventKind::StaffCharge);
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0].bytes[0], 0);
    EXPECT_EQ(t.events(SimEventKind::StaffBeam).size(), 3u);
}

TEST(StaffMoveScale, ByPhase) {
    StaffSpec spec;
    spec.recharge = StaffRecharge{.move_scale = 0.4f};
    spec.thunder = StaffThunder{.move_scale = 0.3f};
    // In ticks the window runs from 6 up to but not including 15. The release and failure cases
    // below use tick 6 as well, so they would show a scale if the beam's window were applied to
    // them by mistake.
    spec.laser = StaffLaser{.move_start = 0.2f, .move_end = 0.5f, .move_scale = 0.5f};
    const auto shared = std::make_shared<const StaffSpec>(spec);
    const auto bare = std::make_shared<const StaffSpec>(StaffSpec{});
    auto state = [](std::optional<StaffAction> a, std::shared_ptr<const StaffSpec> s) {
        StaffState out;
        out.action = std::move(a);
        out.spec = std::move(s);
        return out;
    };
    struct Case {
        const char* name;
        StaffState s;
        float want;
    };
    const std::vector<Case> cases{
        {"recharge", state(staff::Recharge{}, shared), 0.4f},
        {"recharge without its part", state(staff::Recharge{}, bare), 1.0f},
        {"thunder aim", state(staff::ThunderAim{}, shared), 0.3f},
        {"beam window opens", state(staff::Beam{.ticks = 6}, shared), 0.5f},
        {"beam ending inside", state(staff::Beam{.ending = true, .ticks = 14}, shared), 0.5f},
        {"before the window", state(staff::Beam{.ticks = 5}, shared), 1.0f},
        {"window end is out", state(staff::Beam{.ticks = 15}, shared), 1.0f},
        {"release has no scale", state(staff::ThunderRelease{.ticks = 6}, shared), 1.0f},
        {"fail has no scale", state(staff::ThunderFail{.ticks = 6}, shared), 1.0f},
        {"idle", state(std::nullopt, shared), 1.0f},
        {"no spec", state(staff::Recharge{}, nullptr), 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(staffs_move_scale(c.s), c.want) << c.name;
}

// ---- thunder areas and area runs

ThunderArea area_at(glm::vec3 point, SimId caster, bool immediately, float delta, float life) {
    ThunderArea a;
    a.caster = caster;
    a.stats = hitter().attack;
    a.point = point;
    a.area.damage_rate = 1.0;
    a.area.capsule_radius = 100.0f;
    a.area.capsule_half_height = 100.0f;
    a.area.trigger_delta_secs = delta;
    a.area.max_exist_secs = life;
    a.area.trigger_immediately = immediately;
    a.area.min_split_num = std::numeric_limits<double>::infinity();
    a.area.min_dph_rate = 1.0;
    a.source = 5;
    a.variant = 2;
    return a;
}

TEST(ThunderAreas, StrikeAgesAndLifetime) {
    struct Case {
        bool immediately;
        float delta, life;
        std::vector<std::uint32_t> strikes;
        std::uint32_t last_kept;
    };
    // An immediate area strikes at age 1 and then at every interval, so 1.0 s gives 1, 31, 61;
    // otherwise the strike at age 1 is left out. The area goes one tick before its full life: 3.0
    // s is 90 ticks, it is removed at age 89 and last kept at 88. In the last row the strike at
    // age 2 happens in the same call that removes the area.
    const std::vector<Case> cases{
        {true, 1.0f, 3.0f, {1, 31, 61}, 88},
        {false, 1.0f, 3.0f, {31, 61}, 88},
        {true, 0.5f, 1.0f, {1, 16}, 28},
        {false, 0.5f, 1.0f, {16}, 28},
        {true, 0.0f, 0.1f, {1, 2}, 1},  // an interval of 0 strikes every tick
    };
    for (const Case& c : cases) {
        StaffWorld t;
        t.target({0, 0, 100});
        std::vector<ThunderArea> areas{area_at({0, 0, 10}, t.hero, c.immediately, c.delta, c.life)};
        for (auto& a : areas) a.start_tick = 1000;
        std::vector<std::uint32_t> seen;
        std::uint32_t last_kept = 0;
        for (std::uint32_t age = 0; age < 200 && !areas.empty(); ++age) {
            // Events are never cleared here, so a strike shows as growth in the count.
            const std::size_t before = t.events(SimEventKind::StaffAreaStrike).size();
            areas = thunder_areas_advance(std::move(areas), 1000 + age, t.w(),
                                          t.w().resource<SimIndex>().snapshot());
            if (t.events(SimEventKind::StaffAreaStrike).size() > before) seen.push_back(age);
            if (!areas.empty()) last_kept = age;
        }
        EXPECT_EQ(seen, c.strikes) << c.delta << " " << c.immediately;
        EXPECT_EQ(last_kept, c.last_kept) << c.delta;
    }
}

TEST(ThunderAreas, SplitBoundsAndWhoIsSpared) {
    struct Case {
        double min_dph;
        double each;
    };
    // With five targets and a split number of 3 each gets 3/5, or 0.6, of the hit. min_dph_rate is
    // a floor under that share, so 0.8 raises it to 0.8.
    for (const Case c : {Case{0.5, 0.6}, Case{0.8, 0.8}}) {
        StaffWorld t;
        std::vector<SimId> five;
        for (int i = 0; i < 5; ++i) five.push_back(t.target({static_cast<float>(i * 10), 0, 100}));
        ThunderArea a = area_at({0, 0, 0}, t.hero, true, 1.0f, 3.0f);
        a.area.min_split_num = 3.0;
        a.area.min_dph_rate = c.min_dph;
        thunder_area_strike(t.w(), t.w().resource<SimIndex>().snapshot(), a);
        const auto hits = t.events(SimEventKind::Hit);
        ASSERT_EQ(hits.size(), 5u);  // the caster is never struck
        for (const auto& h : hits) EXPECT_NEAR(h.f64s[0], 50.0 * c.each, 1e-9);
        EXPECT_EQ(t.events(SimEventKind::StaffAreaStrike)[0].u32s[0], 5u);
    }
    // Bounds: radius + 35 horizontally, half height + 90 above the centre.
    StaffWorld t;
    // Each pair is one unit apart across a limit: 100 + 35 is 135 sideways. The centre lies a half
    // height above the area's point, so the top is at 100 + 100 + 90, or 290.
    const SimId edge = t.target({135, 0, 100});
    const SimId far = t.target({136, 0, 100});
    const SimId top = t.target({0, 30, 290});
    const SimId above = t.target({0, -30, 291});
    const SimId summon = t.target({0, 0, 100});
    Summoned owned;
    owned.owner = t.hero;
    // The summon stands in the middle of the area and would surely be struck if its owner were not
    // the caster.
    t.w().insert(t.sim.entity(summon), owned);
    thunder_area_strike(t.w(), t.w().resource<SimIndex>().snapshot(),
                        area_at({0, 0, 0}, t.hero, true, 1.0f, 3.0f));
    std::vector<SimId> struck;
    for (const auto& h : t.events(SimEventKind::Hit)) struck.push_back(h.hit_target());
    EXPECT_EQ(struck, (std::vector<SimId>{edge, top}));
    (void)far;
    (void)above;
}

TEST(ThunderAreas, AGoneCasterStillMeetsTheGuard) {
    for (const bool caster_present : {true, false}) {
        StaffWorld t;
        // Moves the hero far outside the area, leaving only the two targets inside.
        t.w().get_mut<whorl::physics::Position>(t.e)->value = {5000, 0, 100};
        const SimId open = t.target({50, 0, 100});
        const SimId guard = t.target({-50, 0, 100});
        Combatant g;
        g.guard_reduction = 0.5;
        t.w().insert(t.sim.entity(guard), g);
        Melee m;
        m.guard_up = 1;
        t.w().insert(t.sim.entity(guard), m);
        t.w().insert(t.sim.entity(guard), Aim{0.0f, 0.0f});  // facing the area's centre
        // No entity has this id. The area must still strike with its stored attack values, let the
        // guard halve 50 to 25, and name the absent caster as the attacker.
        const SimId caster = caster_present ? t.hero : SimId{12345};
        thunder_area_strike(t.w(), t.w().resource<SimIndex>().snapshot(),
                            area_at({0, 0, 0}, caster, true, 1.0f, 3.0f));
        std::map<std::uint64_t, SimEvent> hits;
        for (const auto& h : t.events(SimEventKind::Hit)) hits[h.hit_target().value] = h;
        ASSERT_EQ(hits.size(), 2u);
        EXPECT_DOUBLE_EQ(hits[open.value].f64s[0], 50.0);
        EXPECT_DOUBLE_EQ(hits[guard.value].f64s[0], 25.0) << caster_present;
        EXPECT_EQ(hits[guard.value].bytes[1], 1);  // blocked
        EXPECT_EQ(hits[guard.value].hit_attacker(), caster);
    }
}

TEST(AreaRuns, AtOnceCyclingAndACasterThatDies) {
    AoeRunSpec spec;
    // Only the area's values are taken over; the point and the empty caster of this helper call
    // are dropped.
    spec.area = area_at({0, 0, 0}, SimId{}, true, 1.0f, 3.0f).area;
    spec.max_targets = 3;
    spec.interval = 0.0f;
    spec.ground_check_depth = 500.0f;
    {
        StaffWorld t;
        // With an interval of 0 all three strikes are made inside this call, so no run is left in
        // AoeRuns for later ticks.
        staffs_start_aoe_run(t.w(), t.hero, t.e, 4, spec);
        EXPECT_EQ(t.w().resource<ThunderAreas>().list.size(), 3u);
        EXPECT_TRUE(t.w().resource<AoeRuns>().list.empty());
        EXPECT_EQ(t.w().resource<ThunderAreas>().list[0].source, 2);
        EXPECT_EQ(t.w().resource<ThunderAreas>().list[0].variant, 4);
    }
    StaffWorld t;
    const SimId a = t.target({100, 0, 100});
    const SimId b = t.target({-100, 0, 100});
    spec.max_targets = 5;
    spec.interval = 0.1f;
    // Lets the run go round its targets again once each has had its turn, so two targets can use
    // up five strikes.
    spec.overflow = 1;
    AoeRun run;
    run.targets = {a, b};
    run.spec = spec;
    run.caster = t.hero;
    for (int i = 0; i < 5; ++i) aoe_run_strike(t.w(), t.e, run);
    std::vector<float> xs;
    for (const auto& area : t.w().resource<ThunderAreas>().list) xs.push_back(area.point.x);
    EXPECT_EQ(xs, (std::vector<float>{100, -100, 100, -100, 100}));
    EXPECT_FLOAT_EQ(t.w().resource<ThunderAreas>().list[0].point.z, 10.0f);  // no ground: 90 lower
    // A sixth call after five strikes must add nothing, even with the targets still there.
    aoe_run_strike(t.w(), t.e, run);
    EXPECT_EQ(t.w().resource<ThunderAreas>().list.size(), 5u);  // strikes used up

    // Resets the count so that the run has strikes left. The step then returns true, meaning the
    // run goes on, and the later false can only come from the caster's death.
    run.strikes = 0;
    EXPECT_TRUE(aoe_run_step(0, t.w(), run));
    t.w().get_mut<Health>(t.e)->current = 0.0;
    EXPECT_FALSE(aoe_run_step(100, t.w(), run));
}

// A run with an interval strikes once at its start and then from the staffs
// system's turns, every max(1, ticks(interval)) ticks, until its strikes are
// used up.
TEST(AreaRuns, TheStaffsSystemStrikesTheRestOnTheirTicks) {
    AoeRunSpec spec;
    // A life of 30 s, or 900 ticks, keeps the areas from expiring during the test, so a growing
    // list is a reliable sign of a strike.
    spec.area = area_at({0, 0, 0}, SimId{}, true, 1.0f, 30.0f).area;
    spec.max_targets = 3;
    spec.interval = 0.1f;  // 3 ticks
    spec.ground_check_depth = 500.0f;
    StaffWorld t;
    // Sets the clock to 100 before the run is started, so its first strike belongs to that tick.
    t.run(100);
    staffs_start_aoe_run(t.w(), t.hero, t.e, 4, spec);
    std::vector<std::uint64_t> struck{100};
    // Goes on to tick 114, past 109 and 112, where further strikes would fall if the limit of
    // three did not hold.
    for (std::uint64_t now = 101; now < 115; ++now) {
        const std::size_t before = t.w().resource<ThunderAreas>().list.size();
        t.run(now);
        if (t.w().resource<ThunderAreas>().list.size() > before) struck.push_back(now);
    }
    EXPECT_EQ(struck, (std::vector<std::uint64_t>{100, 103, 106}));
    EXPECT_TRUE(t.w().resource<AoeRuns>().list.empty());
}

}  // namespace
}  // namespace gs_sim
