#include "gs_sim/weapons/crossbow.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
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
    explicit BowWorld(std::uint16_t bolts) {
        CrossbowSpec spec;
        spec.hip_fire_secs = 0.2f;
        spec.aim_fire_secs = 0.2f;
        spec.reload_secs = 1.0f;
        spec.reload_refill_secs = 0.5f;
        spec.max_ammo = 3;
        spec.ammo_item_id = kBolt;
        spec.draw_block_secs = 0.5f;
        WeaponTable table;
        table.crossbows["HeavyCrossbow"] = std::make_shared<const CrossbowSpec>(spec);
        sim.world().insert_resource(std::move(table));
        WeaponItems items;
        items.by_item[kBow] = {"HeavyCrossbow", "WID_HeavyCrossbow_Base", 9};
        sim.world().insert_resource(std::move(items));
        hero = sim.spawn(Kind::Player, {0, 0, 100});
        e = sim.entity(hero);
        Inventory inv;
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
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const auto& ev : w().resource<SimEvents>().events()) {
            const auto k = static_cast<std::uint8_t>(ev.kind);
            if (k >= 55 && k <= 58) out.push_back(k);
        }
        return out;
    }
    const CrossbowState& state() { return *w().get<CrossbowState>(e); }
};

TEST(Crossbow, ReloadLoadsAtTheRefillMomentThenShoots) {
    BowWorld t(2);
    t.press();  // empty magazine, bolts in the bag: a reload
    t.run(1);
    EXPECT_EQ(t.state().phase, 1);
    for (std::uint64_t k = 2; k <= 31; ++k) t.run(k);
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
}

TEST(Crossbow, EmptyWithoutBolts) {
    BowWorld t(0);
    t.press();
    t.run(1);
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
    t.w().get_mut<Inventory>(t.e)->worn.clear();
    t.run(2);
    EXPECT_EQ(t.state().phase, 2);
    EXPECT_FALSE(t.state().spec);
}

}  // namespace
}  // namespace gs_sim
