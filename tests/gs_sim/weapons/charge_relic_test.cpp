/*
 * Drives weapons_system by hand through charged attacks, relic energy and the weapon enchant.
 * ChargeWorld sets up the weapon tables and a hero; a test then sets the tick, writes input into
 * Melee, calls the system and reads back components and events. Time moves only when a test calls
 * at(), so the tick must be set before each system call that is meant to see a new one. The last
 * two tests skip the input path and call the enchant's hit and cast functions directly.
 */
#include <gtest/gtest.h>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/weapons/weapons.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// These ids join the worn items to their rows in WeaponItems and RelicSpecs, so both sides must
// use the same constant.
constexpr std::int32_t kSword = 501;
constexpr std::int32_t kRelic = 601;

// A simulation with one hero holding a sword, and a relic in the other hand if asked for. The
// tests step it without Sim::tick, so nothing but weapons_system and the test itself changes the
// attack between two steps.
struct ChargeWorld {
    Sim sim;
    SimId hero;
    whorl::Entity e;

    explicit ChargeWorld(ChargeSpec charge, bool relic = false) {
        WeaponTable table;
        ComboStep s;
        s.is_first = true;
        s.hit_windows = {{0.2f, 0.3f, 1.0}};
        s.chain_time = 1.0f;
        table.combos["Sword"] = std::make_shared<const std::vector<ComboStep>>(std::vector{s});
        table.charges["Sword"] = std::move(charge);
        sim.world().insert_resource(std::move(table));
        WeaponItems items;
        // Links the item id to the name Sword, the key under which the combo and the charge are
        // stored above. A different name here would leave the hero's sword without either.
        items.by_item[kSword] = {"Sword", "WID_Sword_Base", 7};
        sim.world().insert_resource(std::move(items));
        RelicSpecs relics;
        // Capacity 100, 10 energy per refill and a display count of 4, as the relic tests below
        // read them back.
        relics.by_equip_id[kRelic] = {100, 10, 4};
        sim.world().insert_resource(std::move(relics));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        Inventory inv;
        using P = EnItemWearingPart;
        // Sword and relic share the first weapon pair. Their uids, 1 and 2, matter too: relic
        // energy is stored by uid.
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = ItemInstance{1, {kSword, {}, {}}, 1};
        if (relic)
            inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}] = ItemInstance{2, {kRelic, {}, {}}, 1};
        sim.world().insert(e, std::move(inv));
        // Inserted only when the spawn has not already supplied them, so that existing values are
        // not overwritten.
        if (!sim.world().get<Melee>(e)) sim.world().insert(e, Melee{});
        if (!sim.world().get<Combatant>(e)) sim.world().insert(e, Combatant{});
    }
    whorl::World& w() { return sim.world(); }
    // Changes the counter alone and runs no system.
    void at(std::uint64_t tick) { w().resource_mut<TickCount>().value = tick; }
    Melee& melee() { return *w().get_mut<Melee>(e); }
    const ComboState* combo() { return w().get<ComboState>(e); }
    // Returns copies of the events of one kind. The tests never clear the list between steps, so
    // the counts add up over a whole test.
    std::vector<SimEvent> events(SimEventKind k) {
        std::vector<SimEvent> out;
        for (const auto& ev : w().resource<SimEvents>().events())
            if (ev.kind == k) out.push_back(ev);
        return out;
    }
    // True for any AffixStack buff, the kind under which the charge's movement penalty shows up.
    bool slowed() {
        const Buffs* b = w().get<Buffs>(e);
        return b && b->has(BuffKind::AffixStack);
    }
};

ChargeSpec plain_charge() {
    ChargeSpec c;
    c.release_windows = {{0.1f, 0.2f, 2.0}};
    c.first_window = {{0.1f, 0.2f}, 2.0};
    // Chosen to fall between two ticks: the charge test expects 14 elapsed ticks to be too few and
    // 15 to be enough.
    c.min_charge_secs = 0.51f;
    c.charge_tag_offset = 0.5f;
    c.move_speed_debuff = -0.4;
    c.aoe = ChargeAoe{1.5, 0.1f, 200.0f, 100.0f};
    return c;
}

TEST(WeaponsCharge, ReleasesAfterTheMinimumAndStrikesOnce) {
    ChargeWorld t(plain_charge());
    t.at(10);
    t.melee().attack_request = 1;
    weapons_system(t.w());
    ASSERT_TRUE(t.combo() && t.combo()->charge);
    EXPECT_EQ(t.melee().attack->variant, 1);
    // At 30 ticks a second this lasts more than a year, so a held charge does not run out by
    // itself; the release replaces it with a short length.
    EXPECT_EQ(t.melee().attack->total_ticks, 1073741823u);
    EXPECT_TRUE(t.slowed());
    // Set once, long before the minimum is reached. The request has to be remembered until the
    // charge may be released.
    t.melee().extra_pressed = 1;  // released early
    // The charge began at tick 10, so tick 24 is 14 ticks in. The times noted below include half a
    // tick more: 14.5 / 30 = 0.4833 s is under 0.51 s and 15.5 / 30 = 0.5167 s is over it.
    // Counting whole ticks alone, 15 / 30 = 0.5 s would still be too short.
    for (std::uint64_t k = 11; k <= 24; ++k) {
        t.at(k);
        weapons_system(t.w());
    }
    EXPECT_FALSE(t.combo()->charge->released_at);  // 14 ticks: 0.4833 s
    t.at(25);
    weapons_system(t.w());
    ASSERT_TRUE(t.combo()->charge->released_at);  // 15 ticks: 0.5167 s
    EXPECT_EQ(t.combo()->step, kChargeReleaseStep);
    EXPECT_EQ(t.melee().attack->total_ticks, 15u);
    // Tick 30 is 5 / 30 = 0.167 s after the release, past the 0.1 s at which the strike is due, so
    // later calls get a chance to repeat it wrongly.
    for (std::uint64_t k = 26; k <= 30; ++k) {
        t.at(k);
        weapons_system(t.w());
    }
    EXPECT_EQ(t.events(SimEventKind::WeaponEffect).size(), 1u);  // area strike once
    EXPECT_TRUE(t.combo()->charge->effects_done);
    // Nothing in this test runs the attack out, so it is removed by hand. The next call finds a
    // released charge with no attack and must drop both the charge and its slowdown.
    t.melee().attack.reset();  // the release ends
    t.at(31);
    weapons_system(t.w());
    EXPECT_FALSE(t.combo()->charge);
    EXPECT_FALSE(t.slowed());
}

ChargeSpec enchant_charge() {
    ChargeSpec c = plain_charge();
    c.aoe.reset();
    EnchantSpec e;
    // More than half of the relic's 100, so a full relic pays for one charge but not for two.
    e.energy_cost = 54;
    e.cast_time = 0.05f;
    e.duration_secs = 5.0f;
    e.speed_secs = 1.0f;
    e.speed_factor = 0.7;
    e.ice_damage_rate = 0.5;
    c.enchant = e;
    return c;
}

TEST(WeaponsCharge, EnchantPaysRelicEnergyOrIsRefused) {
    ChargeWorld t(enchant_charge(), true);
    t.at(1);
    weapons_system(t.w());  // the relic starts full at 100
    ASSERT_TRUE(relic_energy_of(t.w(), t.e));
    EXPECT_EQ(relic_energy_of(t.w(), t.e)->second, 100u);
    t.melee().attack_request = 1;
    t.at(2);
    weapons_system(t.w());
    // 100 - 54 = 46, paid when the charge starts and not when the shot is cast.
    EXPECT_EQ(relic_energy_of(t.w(), t.e)->second, 46u);
    ASSERT_EQ(t.events(SimEventKind::RelicEnergyChanged).size(), 1u);
    EXPECT_EQ(t.events(SimEventKind::RelicEnergyChanged)[0].u32s[0], 46u);
    // The secondary input cancels: 54 with 1, the energy stays spent.
    t.melee().secondary_held = 1;
    t.at(3);
    weapons_system(t.w());
    EXPECT_FALSE(t.combo()->charge);
    EXPECT_FALSE(t.melee().attack);
    ASSERT_EQ(t.events(SimEventKind::EnchantChargeStopped).size(), 1u);
    EXPECT_EQ(t.events(SimEventKind::EnchantChargeStopped)[0].bytes[0], 1);
    // 46 left is too little: 54 with 0, the request is used up.
    t.melee().secondary_held = 0;
    t.melee().attack_request = 1;
    t.at(4);
    weapons_system(t.w());
    EXPECT_FALSE(t.combo()->charge);
    // Were the request left standing, later calls would try the refused charge again.
    EXPECT_EQ(t.melee().attack_request, kNoAttackRequest);
    ASSERT_EQ(t.events(SimEventKind::EnchantChargeStopped).size(), 2u);
    EXPECT_EQ(t.events(SimEventKind::EnchantChargeStopped)[1].bytes[0], 0);
}

TEST(WeaponsRelic, RefillsAfter29TicksThenEvery30) {
    ChargeWorld t(plain_charge(), true);
    t.at(1);
    weapons_system(t.w());
    // Key 2 is the relic's uid. Starting at half leaves room below the capacity of 100 for the
    // refills to be seen.
    t.w().get_mut<RelicEnergy>(t.e)->energy[2] = 50;
    std::vector<std::uint64_t> refills;
    for (std::uint64_t k = 2; k <= 70; ++k) {
        t.at(k);
        const auto before = relic_energy_of(t.w(), t.e)->second;
        weapons_system(t.w());
        // Stores the ticks passed since tick 1, when the relic was first seen: changes at ticks 30
        // and 60 are noted as 29 and 59. The next one, 30 ticks later, lies beyond the loop.
        if (relic_energy_of(t.w(), t.e)->second != before) refills.push_back(k - 1);
    }
    EXPECT_EQ(refills, (std::vector<std::uint64_t>{29, 59}));
    const auto reading = relic_energy_current(*t.w().get<RelicEnergy>(t.e));
    ASSERT_TRUE(reading);
    // Two refills of 10 on top of 50.
    EXPECT_EQ(reading->energy, 70u);
    EXPECT_EQ(reading->display_count, 4);
}

TEST(WeaponsRelic, NoSpecNoComponent) {
    ChargeWorld t(plain_charge(), false);
    t.at(1);
    weapons_system(t.w());
    EXPECT_EQ(t.w().get<RelicEnergy>(t.e), nullptr);
}

TEST(WeaponsEnchant, HitSlowsAndDealsIce) {
    ChargeWorld t(plain_charge());
    const SimId foe = t.sim.spawn(Kind::Monster, {100, 0, 100});
    const whorl::Entity fe = t.sim.entity(foe);
    if (!t.w().get<Combatant>(fe)) t.w().insert(fe, Combatant{});
    if (!t.w().get<Health>(fe)) t.w().insert(fe, Health{100, 100});
    // Without an enchant nothing happens.
    weapons_enchant_hit(t.w(), t.hero, t.e, foe, fe, 0, 0);
    EXPECT_TRUE(t.events(SimEventKind::Hit).empty());
    // The payload holds the slow's length of 1 s, its rate 0.7 and the ice damage rate 0.5; the
    // checks below find each of them again on the foe.
    add_buff(t.w(), t.e,
             BuffEntry{.payload = buff::WeaponEnchant{1.0f, 0.7, 0.5}, .remaining = 100,
                       .source = kSkillItem});
    // 10 weapon damage, +100 % ice, no defence: an ice roll gives
    // (1 + 1) x 20 / 40 x 10 = 10 where another element would give 5; the
    // enchant's rate 0.5 leaves 5.
    Combatant& hero = *t.w().get_mut<Combatant>(t.e);
    // All stats are cleared first so that only the two set here enter the damage worked out above.
    hero.attack = {};
    hero.attack[12] = 10.0;
    hero.attack[2] = 1.0;
    t.w().get_mut<Combatant>(fe)->defence = {};
    weapons_enchant_hit(t.w(), t.hero, t.e, foe, fe, 0, 1);
    const auto hits = t.events(SimEventKind::Hit);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].f64s[0], 5.0);
    // The second number is the health left after the hit, 100 - 5, and must agree with the foe's
    // Health.
    EXPECT_DOUBLE_EQ(hits[0].f64s[1], 95.0);
    EXPECT_EQ(hits[0].hit_target(), foe);
    EXPECT_DOUBLE_EQ(t.w().get<Health>(fe)->current, 95.0);
    const Buffs* b = t.w().get<Buffs>(fe);
    ASSERT_TRUE(b && b->has(BuffKind::Slow));
    const BuffEntry* slow = nullptr;
    for (const auto& x : b->list)
        if (x.as<buff::Slow>()) slow = &x;
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->as<buff::Slow>()->rate, 0.7);
    EXPECT_EQ(slow->remaining, 31u);  // 1 s is 30 ticks, plus the tick it is given in
}

// The enchant's shot is built from its projectile data: flight keys from the
// speeds and the acceleration, the lifetime (2.5 s when the data has none),
// its size, the weapon's damage rate and element, and the caster's stats.
TEST(WeaponsEnchant, CastLaunchesTheShotOfItsData) {
    struct Case {
        std::optional<float> life;
        float accel, initial, max;
        float expected_life;
        std::vector<std::pair<float, float>> keys;
    };
    // Speed climbs from 1000 to 3000 at 1000 per second, so the second key is at 2 s, within the 3
    // s life. Slowing by 200 over the default 2.5 s leaves 500. Slowing by 2000 over 1 s would
    // give -1000 and is held at 0, with the key at the end of the life. A maximum below the
    // starting speed, or no acceleration, leaves one key and a constant speed.
    const Case cases[] = {
        {3.0f, 1000.0f, 1000.0f, 3000.0f, 3.0f, {{0.0f, 1000.0f}, {2.0f, 3000.0f}}},
        {std::nullopt, -200.0f, 1000.0f, 0.0f, 2.5f, {{0.0f, 1000.0f}, {2.5f, 500.0f}}},
        {1.0f, -2000.0f, 1000.0f, 0.0f, 1.0f, {{0.0f, 1000.0f}, {1.0f, 0.0f}}},
        {1.0f, 1000.0f, 1000.0f, 500.0f, 1.0f, {{0.0f, 1000.0f}}},
        {1.0f, 0.0f, 800.0f, 3000.0f, 1.0f, {{0.0f, 800.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accel);
        ChargeWorld t(plain_charge());
        // A value set only here, so finding it in the shot's attacker_stats shows that the
        // caster's own stats went along.
        t.w().get_mut<Combatant>(t.e)->attack[12] = 42.0;
        EnchantSpec e = enchant_charge().enchant.value();
        e.projectile.max_exist_secs = c.life;
        e.projectile.acceleration = c.accel;
        e.projectile.initial_speed = c.initial;
        e.projectile.max_speed = c.max;
        e.projectile.radius = 12.0f;
        e.projectile.explode_radius = 150.0f;
        e.projectile_damage_rate = 1.75;
        e.projectile_element = 2;
        weapons_cast_enchant(t.w(), t.hero, t.e, e);
        const Projectile* shot = nullptr;
        // The shot is found by searching the indexed entities for a Projectile; the world is new
        // for each case, so one from an earlier case cannot be picked up.
        for (const auto& [id, pe] : t.w().resource<SimIndex>().snapshot())
            if (const Projectile* p = t.w().get<Projectile>(pe)) shot = p;
        ASSERT_NE(shot, nullptr);
        const ProjectileSpec& s = *shot->spec;
        EXPECT_EQ(s.speed_keys, c.keys);
        EXPECT_EQ(s.lifetime_secs, c.expected_life);
        EXPECT_EQ(s.radius, 12.0f);
        EXPECT_EQ(s.explode_radius, 150.0f);
        EXPECT_EQ(s.damage_factor, 1.75);
        EXPECT_EQ(s.damage_element, 2);
        EXPECT_EQ(s.attacker_stats[12], 42.0);
        EXPECT_EQ(s.gravity, 0.0f);
        EXPECT_FALSE(s.buff);
        EXPECT_EQ(s.source, static_cast<std::uint8_t>(AttackSource::Weapon));
        EXPECT_EQ(s.variant, 1);
        EXPECT_FALSE(shot->stack_grant);
        EXPECT_TRUE(shot->falloff_keys.empty());
        EXPECT_EQ(t.events(SimEventKind::WeaponCharge).size(), 1u);
    }
}

}  // namespace
}  // namespace gs_sim
