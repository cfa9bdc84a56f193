/*
 * Tests crossbow_system in a small world with one player who wears a crossbow. BowWorld sets up
 * the weapon tables, the player and the bag; a test then typically writes a request into Melee,
 * sets the tick count with run and reads the outcome from CrossbowState, the event list or the
 * projectile. Timings follow from 30 ticks a second, so 0.2 s is 6 ticks and 0.5 s is 15. One test
 * sends a command through a full simulation tick instead, to cover how the aim button meets the
 * melee guard.
 */
#include "gs_sim/weapons/crossbow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/weapons/weapons.hpp"

namespace gs_sim {
namespace {

using testing::Sim;
using P = EnItemWearingPart;

constexpr std::int32_t kBow = 701;
constexpr std::uint32_t kBolt = 801;

struct BowWorld {
    Sim sim;
    SimId hero;
    whorl::Entity e;
    // tune runs after the defaults and before the spec is copied into the table, so its changes
    // win. The key HeavyCrossbow has to match between the table and the item entry, which links
    // the worn item to this spec.
    explicit BowWorld(std::uint16_t bolts, const std::function<void(CrossbowSpec&)>& tune = {}) {
        CrossbowSpec spec;
        spec.hip_fire_secs = 0.2f;
        spec.aim_fire_secs = 0.2f;
        spec.reload_secs = 1.0f;
        spec.reload_refill_secs = 0.5f;
        spec.max_ammo = 3;
        spec.ammo_item_id = kBolt;
        spec.draw_block_secs = 0.5f;
        if (tune) tune(spec);
        WeaponTable table;
        table.crossbows["HeavyCrossbow"] = std::make_shared<const CrossbowSpec>(spec);
        sim.world().insert_resource(std::move(table));
        WeaponItems items;
        items.by_item[kBow] = {"HeavyCrossbow", "WID_HeavyCrossbow_Base", 9};
        sim.world().insert_resource(std::move(items));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        Inventory inv;
        // The worn bow has uid 5, the key of its count in CrossbowState::loaded; the bolt stack
        // below has uid 6.
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = ItemInstance{5, {kBow, {}, {}}, 1};
        if (bolts > 0) inv.bag.push_back(BagEntry{ItemInstance{6, {static_cast<std::int32_t>(kBolt), {}, {}}, bolts}, 0, 0});
        sim.world().insert(e, std::move(inv));
        if (!sim.world().get<Melee>(e)) sim.world().insert(e, Melee{});
        if (!sim.world().get<Combatant>(e)) sim.world().insert(e, Combatant{});
    }
    whorl::World& w() { return sim.world(); }
    void run(std::uint64_t tick) {
        w().resource_mut<TickCount>().value = tick;
        crossbow_system(w());
    }
    void press() { w().get_mut<Melee>(e)->attack_request = 0; }
    // Keeps the order in which the events were logged. In these tests a shot gives 55, a reload 56
    // and then 57, and a press with no bolts left 58.
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const auto& ev : w().resource<SimEvents>().events()) {
            const auto k = static_cast<std::uint8_t>(ev.kind);
            if (k >= 55 && k <= 58) out.push_back(k);
        }
        return out;
    }
    const CrossbowState& state() { return *w().get<CrossbowState>(e); }
    // Replaces the whole state, so everything in it but the count of bow 5 returns to its default.
    void load(std::uint32_t n) {
        CrossbowState s;
        s.loaded[5] = n;
        w().insert(e, s);
    }
    // The one bolt in flight.
    const Projectile* bolt() {
        const Projectile* out = nullptr;
        for (const auto& [id, pe] : w().resource<SimIndex>().snapshot())
            if (const Projectile* p = w().get<Projectile>(pe)) {
                // Fails the test if a second projectile turns up. With none the result is null, so
                // callers check it before use.
                EXPECT_EQ(out, nullptr);
                out = p;
            }
        return out;
    }
};

TEST(Crossbow, ReloadLoadsAtTheRefillMomentThenShoots) {
    BowWorld t(2);
    t.press();  // empty magazine, bolts in the bag: a reload
    t.run(1);
    EXPECT_EQ(t.state().phase, 1);
    for (std::uint64_t k = 2; k <= 15; ++k) t.run(k);
    EXPECT_EQ(t.state().loaded.at(5), 0u);  // the refill moment is 15 ticks in: tick 16
    t.run(16);
    EXPECT_EQ(t.state().loaded.at(5), 2u);
    // The reload lasts 1.0 s, 30 ticks from tick 1, so it is over on tick 31. The magazine holds 3
    // but stays at 2, as the bag had no more.
    for (std::uint64_t k = 17; k <= 31; ++k) t.run(k);
    EXPECT_EQ(t.state().phase, 2);
    EXPECT_EQ(t.state().loaded.at(5), 2u);
    EXPECT_TRUE(t.w().get<Inventory>(t.e)->bag.empty());  // the emptied stack goes
    t.press();
    t.run(40);
    EXPECT_EQ(t.state().phase, 0);
    EXPECT_EQ(t.state().loaded.at(5), 1u);
    t.press();  // while firing: consumed, nothing happens
    t.run(41);
    EXPECT_EQ(t.state().loaded.at(5), 1u);
    EXPECT_EQ(t.kinds(), (std::vector<std::uint8_t>{56, 57, 55}));
    // Once the shot is over, the last bolt of the magazine shoots as well.
    for (std::uint64_t k = 42; k <= 60; ++k) t.run(k);
    // Had the press at tick 41 been kept, this bolt would have left when the shot ended at tick
    // 46, and the phase would no longer be 0 at tick 61.
    t.press();
    t.run(61);
    EXPECT_EQ(t.state().phase, 0);
    EXPECT_EQ(t.state().loaded.at(5), 0u);
}

// The next shot comes on the tick the shot ends, and on the tick its
// cooldown ends, not later; presses before that do nothing.
TEST(Crossbow, TheNextShotComesWhenTheShotAndItsCooldownEnd) {
    struct Case {
        const char* what;
        float fire_secs, cooldown_secs;
        std::uint64_t again;
    };
    // The first shot falls on tick 1, and 0.2 s is 6 ticks, which gives tick 7. In the second case
    // the shot takes 3 ticks, but the 15-tick cooldown also counts from tick 1 and gives 16;
    // counted from the shot's end it would give 19.
    for (const Case& c :
         {Case{"the end of the shot", 0.2f, 0.0f, 7}, Case{"the end of the cooldown", 0.1f, 0.5f, 16}}) {
        BowWorld t(0, [&](CrossbowSpec& s) {
            s.hip_fire_secs = c.fire_secs;
            s.shot_cooldown_secs = c.cooldown_secs;
        });
        t.load(3);
        t.press();
        t.run(1);
        EXPECT_EQ(t.state().loaded.at(5), 2u) << c.what;
        for (std::uint64_t k = 2; k < c.again; ++k) {
            t.press();
            t.run(k);
        }
        EXPECT_EQ(t.state().loaded.at(5), 2u) << c.what;
        t.press();
        t.run(c.again);
        EXPECT_EQ(t.state().loaded.at(5), 1u) << c.what;
    }
}

TEST(Crossbow, EmptyWithoutBolts) {
    BowWorld t(0);
    t.press();
    t.run(1);
    // Called for its effect, as the result is dropped: there is no second press, yet the next run
    // reports another 58.
    crossbow_get_state(t.w(), t.e);
    t.run(2);
    EXPECT_EQ(t.kinds(), (std::vector<std::uint8_t>{58, 58}));
    EXPECT_EQ(t.w().get<Melee>(t.e)->attack_request, kNoAttackRequest);
}

TEST(Crossbow, DrawBlockAfterASwitch) {
    BowWorld t(0);
    CrossbowState s;
    s.loaded[5] = 3;
    t.w().insert(t.e, s);
    WeaponSlots slots;
    // A draw block of 0.5 s from tick 100 is 15 ticks, so 114 is still blocked and 115 can shoot.
    slots.switch_start_tick = 100;
    t.w().insert(t.e, slots);
    t.press();
    t.run(114);
    EXPECT_TRUE(t.kinds().empty());
    t.press();
    t.run(115);
    EXPECT_EQ(t.kinds(), std::vector<std::uint8_t>{55});
}

TEST(Crossbow, PuttingItAwayGoesIdle) {
    BowWorld t(2);
    t.press();
    t.run(1);
    // The bow is taken away during the reload that began on tick 1; the next run must drop both
    // the reload phase and the spec.
    t.w().get_mut<Inventory>(t.e)->worn.clear();
    t.run(2);
    EXPECT_EQ(t.state().phase, 2);
    EXPECT_FALSE(t.state().spec);
}

// The crossbow takes the secondary button as its aim: holding it through a
// whole tick aims and leaves no raised guard behind, so hits land in full and
// the actor keeps its pace.
TEST(Crossbow, AimingIsNoRaisedGuard) {
    BowWorld t(0);
    t.load(3);
    // Uses a whole tick because run() calls crossbow_system alone and would not show what other
    // systems make of the held button.
    t.sim.push(cmd::Secondary{t.hero, 1});
    t.sim.tick();
    const Melee& m = *t.w().get<Melee>(t.e);
    EXPECT_EQ(m.secondary_held, 1);
    EXPECT_EQ(m.guard_up, 0);
    EXPECT_FALSE(melee_guard_stands(m));
    EXPECT_TRUE(t.state().aiming);
}

// The bolt is built from the crossbow's record: its flight, lifetime, slow and burn,
// the damage-over-distance keys, and a start 45 cm along the aim and 70 cm up.
TEST(Crossbow, BoltCarriesTheSpec) {
    BowWorld t(0, [](CrossbowSpec& s) {
        s.bolt.speed_keys = {{0.0f, 2000.0f}, {0.5f, 4000.0f}};
        s.bolt.lifetime_secs = 3.0f;
        s.bolt.buff = buff::Slow{0.4};
        s.bolt.buff_secs = 1.5f;
        s.burn = StackGrant{6.0, 0.5f, 2};
        s.damage_rate_keys = {{0.0f, 1.0f}, {1.0f, 0.25f}};
    });
    t.load(3);
    const glm::vec3 at = t.w().get<whorl::physics::Position>(t.e)->value;
    t.press();
    t.run(1);
    const Projectile* b = t.bolt();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->start, at + glm::vec3(45.0f, 0.0f, 70.0f));
    EXPECT_EQ(b->direction, glm::vec3(1.0f, 0.0f, 0.0f));
    // The burn and the damage keys sit on the projectile itself, while speed, lifetime and slow
    // sit in the spec it points to.
    ASSERT_TRUE(b->stack_grant);
    EXPECT_EQ(b->stack_grant->magnitude, 6.0);
    EXPECT_EQ(b->stack_grant->secs, 0.5f);
    EXPECT_EQ(b->stack_grant->stacks, 2u);
    EXPECT_EQ(b->falloff_keys, (std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {1.0f, 0.25f}}));
    EXPECT_EQ(b->spec->speed_keys, (std::vector<std::pair<float, float>>{{0.0f, 2000.0f}, {0.5f, 4000.0f}}));
    EXPECT_EQ(b->spec->lifetime_secs, 3.0f);
    ASSERT_TRUE(b->spec->buff);
    ASSERT_TRUE(std::holds_alternative<buff::Slow>(*b->spec->buff));
    EXPECT_EQ(std::get<buff::Slow>(*b->spec->buff).rate, 0.4);
    EXPECT_EQ(b->spec->buff_secs, 1.5f);
    EXPECT_EQ(b->spec->source, static_cast<std::uint8_t>(AttackSource::Crossbow));
}

// Only a shot from the hip scatters, and only it draws (two numbers); an aimed
// shot flies along the aim and leaves the stream alone.
TEST(Crossbow, ScattersOnlyFromTheHip) {
    for (const bool aimed : {false, true}) {
        SCOPED_TRACE(aimed);
        BowWorld t(0, [](CrossbowSpec& s) { s.max_scatter_deg = 10.0f; });
        t.load(3);
        t.w().insert(t.e, Aim{0.5f, 0.2f});
        if (aimed) t.w().get_mut<Melee>(t.e)->secondary_held = 1;
        // This copy has to be taken before the shot. Stepped twice for the hip shot and left alone
        // for the aimed one, it exposes a draw too many as well as one too few.
        SimRng expected = t.w().resource<SimRng>();
        if (!aimed) {
            (void)sim_rng_f32(expected);
            (void)sim_rng_f32(expected);
        }
        t.press();
        t.run(1);
        EXPECT_EQ(t.w().resource<SimRng>(), expected);
        const Projectile* b = t.bolt();
        ASSERT_NE(b, nullptr);
        const glm::vec3 f(std::cos(0.2f) * std::cos(0.5f), std::cos(0.2f) * std::sin(0.5f),
                          std::sin(0.2f));
        const float cosine = b->direction.x * f.x + b->direction.y * f.y + b->direction.z * f.z;
        if (aimed) {
            EXPECT_EQ(b->direction, f);
        } else {
            // A cosine below 0.99999 means more than about 0.26 degrees off the aim; the far limit
            // is the cosine of 10 degrees, about 0.985, less 1e-5 for rounding. A different seed
            // or draw order could land closer to the aim and fail the first check.
            EXPECT_LT(cosine, 0.99999f);
            EXPECT_GE(cosine, std::cos(10.0f * 3.14159265f / 180.0f) - 1e-5f);
        }
    }
}

}  // namespace
}  // namespace gs_sim
