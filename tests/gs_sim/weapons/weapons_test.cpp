/*
 * Checks combo chaining, guards and counters, thunder chains, the item index and effect list
 * comparison. Most tests build a fresh WeaponWorld, set the clock by hand, put input into Melee
 * and call weapons_system or a single weapons function, then read the outcome from Melee and
 * ComboState. Steps and guards are given in seconds, while the expectations are in ticks at 30 per
 * second, so 0.3 s is 9 ticks. An attack returned by weapons_begin_combo_attack is stored in Melee
 * by the test itself; one test near the end runs whole simulation ticks instead, so that the melee
 * system does this.
 */
#include "gs_sim/weapons/weapons.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

constexpr std::int32_t kSwordItem = 501;

// Builds a combo step whose first_window mirrors its first hit window. The hits list must not be
// empty, since front() is read without a check. The chain time is fixed at 1 s, which is where the
// 30 total ticks of an attack come from.
ComboStep step(bool first, std::uint8_t level, std::vector<QuickSideWindow> windows,
               std::vector<HitWindow> hits = {{0.2f, 0.3f, 1.0}}) {
    ComboStep s;
    s.is_first = first;
    s.quickside_level = level;
    s.quickside_windows = std::move(windows);
    s.hit_windows = std::move(hits);
    s.first_window = {{s.hit_windows.front().start, s.hit_windows.front().end},
                      s.hit_windows.front().damage_rate};
    s.chain_time = 1.0f;
    return s;
}

// A world with one player wearing a sword. The links must agree for a combo to be found: the worn
// item id 501 maps to the kind "Sword" in WeaponItems, and that kind is the key into the combo and
// guard tables.
struct WeaponWorld {
    Sim sim;
    SimId hero;
    whorl::Entity e;

    // Leaving out the guard gives the sword no guard entry at all, rather than one with zero
    // times.
    explicit WeaponWorld(std::vector<ComboStep> steps, std::optional<GuardSpec> guard = {}) {
        WeaponTable table;
        table.combos["Sword"] = std::make_shared<const std::vector<ComboStep>>(std::move(steps));
        if (guard) table.guards["Sword"] = *guard;
        table.hurt_interrupt_bound = 0.35f;
        sim.world().insert_resource(std::move(table));
        WeaponItems items;
        items.by_item[kSwordItem] = {"Sword", "WID_Sword_Base", 7};
        sim.world().insert_resource(std::move(items));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        Inventory inv;
        ItemInstance sword;
        sword.uid = 1;
        sword.item.item_id = kSwordItem;
        inv.worn[EnItemWearingPart{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
            sword;
        sim.world().insert(e, std::move(inv));
        // Adds Melee only where the spawn has not already provided one, so a component set up by
        // the spawn is kept.
        if (!sim.world().get<Melee>(e)) sim.world().insert(e, Melee{});
    }
    whorl::World& w() { return sim.world(); }
    // Moves the clock without running any system, so a test can jump straight to the tick it cares
    // about.
    void at(std::uint64_t tick) { w().resource_mut<TickCount>().value = tick; }
    Melee& melee() { return *w().get_mut<Melee>(e); }
    // Dereferences without a check, so the hero must already have a ComboState; the full-tick test
    // asserts that before calling this.
    const ComboState& combo() { return *w().get<ComboState>(e); }
};

// The list order is not the chain order. Step 0 opens a window for level 2, which is the level of
// step 2, and step 2 opens one for level 3, which is the level of step 1, so the combo runs 0, 2,
// 1.
std::vector<ComboStep> three_steps() {
    return {step(true, 1, {{0.35f, 2, 0.6f}}), step(false, 3, {}),
            step(false, 2, {{0.51f, 3, 0.6f}})};
}

// The late press comes 21 ticks, or 0.7 s, into the step, after the window closed at 0.6 s. The
// combo then stays on step 0 and the request is left pending, whereas a press that chains is
// consumed and reset to kNoAttackRequest.
TEST(WeaponsCombo, ChainsInsideTheWindowAndWaitsOutsideIt) {
    // 0.4 s into the first step (12 ticks) the level-2 window is open.
    for (const auto& [press, chains] : std::vector<std::pair<std::uint64_t, bool>>{{12, true}, {21, false}}) {
        WeaponWorld t(three_steps());
        t.at(100);
        auto first = weapons_begin_combo_attack(t.w(), t.e);
        ASSERT_TRUE(first);
        t.melee().attack = first;
        t.at(100 + press);
        t.melee().attack_request = 0;
        weapons_system(t.w());
        EXPECT_EQ(t.combo().step, chains ? 2 : 0) << press;
        EXPECT_EQ(t.melee().attack_request, chains ? kNoAttackRequest : 0) << press;
    }
}

// The window of step 2 opens at 0.51 s, or 15.3 ticks. With half a tick of leeway the bound is
// 14.8, so 15 ticks after the start at 100 is enough and 14 is not. The last call shows that a
// last step made with one weapon kind does not carry on into another.
TEST(WeaponsCombo, WindowOpensHalfATickEarly) {
    WeaponWorld t(three_steps());
    const auto& steps = **t.w().resource<WeaponTable>().combo_steps("Sword");
    const LastStep last{"Sword", 2, 100};
    EXPECT_EQ(weapons_next_combo_step(t.w(), "Sword", steps, last, std::nullopt, 115), 1u);
    EXPECT_FALSE(weapons_next_combo_step(t.w(), "Sword", steps, last, std::nullopt, 114));
    EXPECT_FALSE(weapons_next_combo_step(t.w(), "Other", steps, last, std::nullopt, 115));
}

TEST(WeaponsCombo, OnHitWindowsCountFromTheHit) {
    auto steps = three_steps();
    // The on-hit window opens 0.1 s after the hit and leads to level 2; the 0.3 s is the time that
    // weapons_combo_hit_landed hands back in ticks.
    steps[0].on_hit = OnHitMontage{{{0.1f, 2, 0.2f}}, {}, {}, 0.3f, 0.5f};
    WeaponWorld t(std::move(steps));
    t.at(100);
    t.melee().attack = weapons_begin_combo_attack(t.w(), t.e);
    t.at(103);
    EXPECT_EQ(weapons_combo_hit_landed(t.w(), t.e), 9u);  // ticks(0.3)
    EXPECT_EQ(t.combo().hit_at, 103u);
    EXPECT_FALSE(weapons_combo_hit_landed(t.w(), t.e));  // the second hit adds nothing
    const auto& list = **t.w().resource<WeaponTable>().combo_steps("Sword");
    const LastStep last{"Sword", 0, 100};
    // Tick 106 is 3 ticks, or 0.1 s, after the hit at 103, so the on-hit window is open. It is
    // only 6 ticks, or 0.2 s, after the step began, too early for the ordinary window at 0.35 s,
    // so the same call without a hit finds nothing.
    EXPECT_EQ(weapons_next_combo_step(t.w(), "Sword", list, last, 103u, 106), 2u);
    EXPECT_FALSE(weapons_next_combo_step(t.w(), "Sword", list, last, std::nullopt, 106));
}

// A hit window of no length still covers one tick: 0.2 s to 0.2 s becomes 6 to 7, with the end
// excluded. A single hit puts its rate in damage_factor and leaves window_factors empty; several
// hits give one factor per window, in order.
TEST(WeaponsCombo, AttackWindowsAndFactors) {
    const MeleeAttack one = weapons_combo_attack(step(true, 1, {}, {{0.2f, 0.2f, 1.5}}));
    EXPECT_EQ(one.windows, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{6, 7}}));
    EXPECT_TRUE(one.window_factors.empty());
    EXPECT_EQ(one.damage_factor, 1.5);
    EXPECT_EQ(one.total_ticks, 30u);
    const MeleeAttack two =
        weapons_combo_attack(step(true, 1, {}, {{0.1f, 0.2f, 1.0}, {0.5f, 0.6f, 2.0}}));
    EXPECT_EQ(two.window_factors, (std::vector<double>{1.0, 2.0}));
}

// The perfect block grants a heavy counter, but the only step marked with a counter is the light
// one at index 1. The attack starts there instead of at step 0, and starting it uses up the
// counter.
TEST(WeaponsCombo, CounterFallsBackToLight) {
    auto steps = three_steps();
    steps[1].counter = CounterKind::Light;
    WeaponWorld t(std::move(steps), GuardSpec{60, 60, 0.0f, 0.1f, 1.0f});
    t.at(50);
    t.melee().secondary_held = 1;
    weapons_system(t.w());  // guard raised at 50
    t.at(52);
    EXPECT_TRUE(weapons_guard_block(t.w(), t.e));  // perfect: heavy counter
    EXPECT_EQ(t.combo().counter, CounterKind::Heavy);
    auto a = weapons_begin_combo_attack(t.w(), t.e);
    ASSERT_TRUE(a);
    EXPECT_EQ(t.combo().step, 1);
    EXPECT_FALSE(t.combo().counter);
}

// The perfect time of 0.1 s is 3 ticks and its end is excluded: a guard raised at 10 blocks
// perfectly at 12 but no longer at 13. The return value of weapons_guard_block tells the two
// apart.
TEST(WeaponsGuard, PerfectAtTwoTicksNotThree) {
    for (const auto& [delay, perfect] : std::vector<std::pair<std::uint64_t, bool>>{{2, true}, {3, false}}) {
        WeaponWorld t(three_steps(), GuardSpec{60, 45, 0.0f, 0.1f, 0.0f});
        t.at(10);
        t.melee().secondary_held = 1;
        weapons_system(t.w());
        t.at(10 + delay);
        EXPECT_EQ(weapons_guard_block(t.w(), t.e), perfect) << delay;
        EXPECT_FALSE(t.combo().counter);  // no shine time: no counter window
    }
}

// Releasing the button does not drop the guard before its minimum time is over. Here 0.5 s is 15
// ticks, so a guard raised at 100 is still up at 114 and falls at 115, which also clears
// guard_since.
TEST(WeaponsGuard, StaysUpForTheMinimumTime) {
    WeaponWorld t(three_steps(), GuardSpec{60, 45, 0.5f, 0.0f, 0.0f});
    t.at(100);
    t.melee().secondary_held = 1;
    weapons_system(t.w());
    EXPECT_EQ(t.melee().guard_up, 1);
    EXPECT_EQ(t.melee().guard_arc, (std::pair{60.0f, 45.0f}));
    t.melee().secondary_held = 0;
    for (std::uint64_t k = 1; k <= 15; ++k) {
        t.at(100 + k);
        weapons_system(t.w());
        EXPECT_EQ(t.melee().guard_up, k < 15 ? 1 : 0) << k;
    }
    EXPECT_FALSE(t.combo().guard_since);
}

// The switch window of 0.1 s to 0.3 s covers attack ticks 3 to 8, with tick 9 already outside. At
// tick 3 again, an attack of variant 1 does not count as a combo step, so the step's window no
// longer applies.
TEST(WeaponsHooks, BoundAndSwitchWindow) {
    auto steps = three_steps();
    steps[0].switch_window = std::pair{0.1f, 0.3f};
    WeaponWorld t(std::move(steps));
    EXPECT_EQ(weapons_hurt_interrupt_bound(t.w()), 0.35f);
    t.at(5);
    t.melee().attack = weapons_begin_combo_attack(t.w(), t.e);
    t.melee().attack->tick = 3;
    EXPECT_TRUE(weapons_switch_window_open(t.w(), t.e));
    t.melee().attack->tick = 9;
    EXPECT_FALSE(weapons_switch_window_open(t.w(), t.e));
    t.melee().attack->tick = 3;
    t.melee().attack->variant = 1;
    EXPECT_FALSE(weapons_switch_window_open(t.w(), t.e));
}

// Without a weapon table or a worn weapon the lookups give empty results, and the hurt interrupt
// bound falls back to zero.
TEST(WeaponsLookup, NoTableNoWeapon) {
    Sim sim;
    const SimId id = sim.spawn(Kind::Player, {0, 0, 0});
    EXPECT_FALSE(weapons_actor_weapon(sim.world(), sim.entity(id)));
    EXPECT_FALSE(weapons_begin_combo_attack(sim.world(), sim.entity(id)));
    EXPECT_EQ(weapons_hurt_interrupt_bound(sim.world()), 0.0f);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// A step's thunder chain falls due ticks(time) after the step starts and
// flies at the nearest foe within its judge radius (body radius 35 granted;
// ties go to the lower id): a two-second homing bolt of source 1, variant 31,
// striking within its box's half length and jumping max_hits - 1 times. Out
// of reach, or once the attack is no combo step, nothing flies and the chain
// is used up all the same.
TEST(WeaponsCombo, ThunderChainFliesAtTheNearestFoeInReach) {
    struct Case {
        std::vector<glm::vec3> foes;
        std::optional<std::size_t> target;  // index into foes
        bool combo_step = true;
        std::vector<Kind> kinds = {};  // Dummy when not given
        std::vector<double> hp = {};   // 100 when not given
    };
    // The hero stands at (0, 0, 100). In the first case the third foe is about 283 away on the
    // ground but 346 with height counted, which is out of reach after the 35 is taken off; it
    // would win if height were ignored. The first two sit exactly on the edge, as 335 - 35 = 300,
    // so the radius is inclusive.
    const Case cases[] = {
        {{{0, -335, 100}, {335, 0, 100}, {200, 200, 300}}, 0},  // 335 and 335: the first spawned
        {{{336, 0, 100}}, std::nullopt},                         // 336 - 35 > 300
        {{{100, 0, 100}}, std::nullopt, false},
        // Nearer but no live opponent: a player, then a dead dummy.
        {{{100, 0, 100}, {150, 0, 100}, {200, 0, 100}}, 2, true,
         {Kind::Player, Kind::Dummy, Kind::Dummy}, {100.0, 0.0, 100.0}},
    };
    for (const Case& c : cases) {
        auto steps = three_steps();
        steps[0].thunder = ThunderChain{0.3f, 300.0f, 400.0f, 2500.0f, 15.0f, 3, 0.6, 3};
        WeaponWorld t(std::move(steps));
        execute_command(t.w(), cmd::MakeCombatant{Combatant{}, t.hero, 100.0});
        std::vector<SimId> foes;
        for (std::size_t i = 0; i < c.foes.size(); ++i) {
            // Foes are spawned in list order, so a foe listed earlier has the lower id and wins a
            // tie.
            foes.push_back(t.sim.spawn(i < c.kinds.size() ? c.kinds[i] : Kind::Dummy, c.foes[i]));
            execute_command(t.w(), cmd::MakeCombatant{Combatant{}, foes.back(),
                                                      i < c.hp.size() ? c.hp[i] : 100.0});
        }
        t.at(100);
        t.melee().attack = weapons_begin_combo_attack(t.w(), t.e);
        ASSERT_TRUE(t.combo().thunder);
        EXPECT_EQ(t.combo().thunder->due, 109u);
        // Changed only after the attack has begun, so the chain is already pending when the attack
        // stops being a combo step.
        if (!c.combo_step) t.melee().attack->variant = 1;
        // Walks the world anew on each call, because a bolt may have appeared since the last one.
        auto bolts = [&] {
            std::vector<const Projectile*> out;
            for (const auto& [id, e] : t.w().resource<SimIndex>().snapshot())
                if (const Projectile* p = t.w().get<Projectile>(e)) out.push_back(p);
            return out;
        };
        // One tick before the due tick of 100 + 9 nothing may fly yet.
        t.at(108);
        weapons_system(t.w());
        EXPECT_TRUE(bolts().empty());
        t.at(109);
        weapons_system(t.w());
        // Checked before the target, since the pending chain must be gone whether or not a bolt
        // was launched.
        EXPECT_FALSE(t.combo().thunder);
        const auto flying = bolts();
        ASSERT_EQ(flying.size(), c.target ? 1u : 0u);
        if (!c.target) continue;
        const Projectile& p = *flying[0];
        EXPECT_EQ(p.target, foes[*c.target]);
        EXPECT_EQ(p.owner, t.hero);
        const ProjectileSpec& spec = *p.spec;
        EXPECT_EQ(spec.speed_keys, (std::vector<std::pair<float, float>>{{0.0f, 2500.0f}}));
        EXPECT_FLOAT_EQ(spec.lifetime_secs, 2.0f);
        EXPECT_FLOAT_EQ(spec.radius, 15.0f);
        EXPECT_FLOAT_EQ(spec.turn_rate, 3600.0f);
        EXPECT_FLOAT_EQ(spec.chain_range, 400.0f);
        EXPECT_EQ(spec.chains, 2);
        EXPECT_EQ(spec.source, 1);    // a skill hit
        EXPECT_EQ(spec.variant, 31);  // of the item kind
        EXPECT_EQ(spec.damage_element, 3);
        EXPECT_DOUBLE_EQ(spec.damage_factor, 0.6);
        EXPECT_FALSE(spec.buff);
    }
}

// The press lands 11 + 1 = 12 ticks after the step started, the same 0.4 s as in the hand-driven
// chaining test.
TEST(WeaponsTick, TheMeleeSystemStartsAComboStepAndTheNextPressChains) {
    WeaponWorld t(three_steps());
    t.melee().attack_request = 0;
    t.sim.tick();
    ASSERT_TRUE(t.w().get<Melee>(t.e)->attack);
    ASSERT_TRUE(t.w().get<ComboState>(t.e));
    EXPECT_EQ(t.combo().step, 0);
    // Inside the first step's level-2 window the press chains at once.
    t.sim.tick(11);
    t.melee().attack_request = 0;
    t.sim.tick();
    EXPECT_EQ(t.combo().step, 2);
    EXPECT_EQ(t.w().get<Melee>(t.e)->attack_request, kNoAttackRequest);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// The kind is the subtype's name in joined words, so LONG_SWORD becomes LongSword. The blueprint
// is the last part of the path without the suffix after the dot. Item 10 has two rows, and its
// second, pointing at the relic, is ignored; item 12 names equipment 99, which has no row, so it
// is left out of the index.
TEST(WeaponItemsIndex, KindWordsAndBlueprintsByItem) {
    using S = EnGearEquipSubType;
    auto equipment = [](std::int32_t id, S sub, std::string path) {
        UeSourceEquipment row;
        row.equip_id = id;
        row.equip_subtype = sub;
        row.ue_path = std::move(path);
        return row;
    };
    auto item = [](std::int32_t type, std::int32_t equip) {
        UESourceItemType row;
        row.type_id = type;
        row.ue_source_equipment_equip_id = equip;
        return row;
    };
    const std::vector<UeSourceEquipment> eq{
        equipment(1, S{S::EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD}, "/Game/W/WID_LongSword_Fire.WID_C"),
        equipment(2, S{S::EN_GEAR_EQUIP_SUBTYPE_RELIC}, "/Game/W/WID_Relic_A")};
    const std::vector<UESourceItemType> items{item(10, 1), item(11, 2), item(12, 99), item(10, 2)};
    const WeaponItems index = weapon_items_index(items, eq);
    ASSERT_TRUE(index.find(10));
    EXPECT_EQ(index.find(10)->kind, "LongSword");  // the first row of an item wins
    EXPECT_EQ(index.find(10)->blueprint, "WID_LongSword_Fire");
    EXPECT_EQ(index.find(11)->kind, "Relic");
    EXPECT_FALSE(index.find(12));  // no equipment row
}

// Each unequal case changes a single thing in a copy of the base list, so a comparison that skips
// that field fails on its own line. Adding a hash of 0 to an empty list checks that the number of
// hashes counts, and dropping the last record checks the length of the whole list.
TEST(EffectLists, EqualOnlyWhenEveryRecordMatches) {
    const std::vector<TagWindow> base{{1, 5, {7, 8}}, {6, 9, {}}};
    auto with = [&](auto change) {
        auto copy = base;
        change(copy);
        return copy;
    };
    EXPECT_TRUE(same_effect_lists(base, base));
    EXPECT_TRUE(same_effect_lists({}, {}));
    EXPECT_FALSE(same_effect_lists(base, with([](auto& l) { l[1].start = 7; })));
    EXPECT_FALSE(same_effect_lists(base, with([](auto& l) { l[0].end = 4; })));
    EXPECT_FALSE(same_effect_lists(base, with([](auto& l) { l[0].tag_hashes[1] = 9; })));
    EXPECT_FALSE(same_effect_lists(base, with([](auto& l) { l[1].tag_hashes.push_back(0); })));
    EXPECT_FALSE(same_effect_lists(base, with([](auto& l) { l.pop_back(); })));
}

}  // namespace
}  // namespace gs_sim
