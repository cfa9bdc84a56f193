// The weapons of the demo data root through the whole tick, as the build
// writes them: a hero chains the sword, guards, charges while a relic fills
// its energy, switches to the staff set, beams, strikes with the thunder
// staff, then fires and reloads the frost crossbow; 600 ticks among dummies.
// With the frost sword the chain runs three steps and throws a thunder chain,
// and the charge spends relic energy on an enchant that slows what it hits.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace gs_sim {
namespace {

using Part = EnItemWearingPart;

constexpr std::int32_t kFireStaff = 1810101, kThunderStaff = 2200101, kRelic = 1810301;
constexpr std::int32_t kBolt = 100801;

std::filesystem::path demo_root_path() { return std::filesystem::path(GS_BINARY_DIR) / "demo_data"; }

using Trace = std::vector<std::tuple<int, std::uint64_t, int, std::uint32_t, double>>;

struct WeaponRun {
    Trace trace;
    std::map<SimEventKind, int> counts;
    int guarded_ticks = 0;       // ticks the sword's guard arc stood
    int combo_steps_seen = 0;    // distinct combo steps started
    std::uint32_t frost_loaded = 0;  // the most bolts the frost crossbow held
    std::uint32_t relic_energy = 0;  // the relic's energy while the sword set was in hand
    bool relic_put_away = false;     // no relic held once the staff set was drawn
    std::set<std::uint8_t> combo_steps;     // the combo steps started with the sword
    std::uint32_t relic_lowest = 1000;      // the least energy the held relic had
    int chain_projectiles = 0;              // projectiles thrown while the combo chained
    int slowed_dummies = 0;                 // dummies slowed once the sword set was put away
    bool ok = false;
};

int count(const WeaponRun& r, SimEventKind kind) {
    auto it = r.counts.find(kind);
    return it == r.counts.end() ? 0 : it->second;
}

ItemInstance item(std::uint32_t uid, std::int32_t id, std::uint16_t n = 1) {
    return ItemInstance{uid, {id, {}, {}}, n};
}

WeaponRun run(std::uint64_t seed, std::int32_t sword = gs_demo::kDemoSwordItem) {
    WeaponRun out;
    testing::FixtureRoot demo(demo_root_path());
    testing::Sim sim(seed);
    testing::CapturedWarnings warnings;
    const SimData data = sim_data_load(demo.root);
    EXPECT_TRUE(data.weapons);
    if (!data.weapons) return out;
    sim_data_insert(sim.world(), data);
    for (const auto& line : *warnings.lines) ADD_FAILURE() << line.message;
    sim.floor();
    sim.tick();

    const SimId hero = sim.spawn(Kind::Player, {0, 0, 90});
    Combatant c;
    c.attack[12] = 50.0;
    sim.push(cmd::MakeCombatant{c, hero, 2000.0});
    std::vector<SimId> dummies;
    for (glm::vec3 at : {glm::vec3{150, 0, 90}, glm::vec3{160, 80, 90}, glm::vec3{400, 0, 90},
                         glm::vec3{900, -30, 90}}) {
        const SimId d = sim.spawn(Kind::Dummy, at);
        sim.push(cmd::MakeCombatant{Combatant{}, d, 1.0e7});
        dummies.push_back(d);
    }
    sim.tick();
    const whorl::Entity e = sim.entity(hero);
    Inventory inv;
    inv.worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] = item(1, sword);
    inv.worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON}] = item(2, kRelic);
    inv.worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON}] = item(3, kFireStaff);
    inv.bag.push_back(BagEntry{item(6, kBolt, 12), 0, 0});
    sim.world().insert(e, std::move(inv));
    if (sim.world().get<Melee>(e) == nullptr) sim.world().insert(e, Melee{});

    auto wear_right = [&](std::uint32_t uid, std::int32_t id) {
        sim.world().get_mut<Inventory>(e)->worn[Part{Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
            item(uid, id);
    };
    std::uint8_t last_step = 255;
    for (int t = 0; t < 600; ++t) {
        // Sword: a chain of presses, a held guard, a charge released early.
        if (t < 60 && t % 8 == 0) sim.push(cmd::Attack{hero, 0});
        if (t == 70) sim.push(cmd::Secondary{hero, 1});
        if (t == 100) sim.push(cmd::Secondary{hero, 0});
        if (t == 110) sim.push(cmd::Attack{hero, 1});
        if (t == 135) sim.push(cmd::MeleeOneShot{hero});
        if (t == 170) sim.push(cmd::Attack{hero, 0});  // a swing after the charge
        // The staff set: the fire staff's beam.
        if (t == 200) sim.push(cmd::SwitchWeaponSet{hero});
        if (t == 230) sim.push(cmd::StaffFirstInput{hero, 1});
        if (t == 290) sim.push(cmd::StaffFirstInput{hero, 0});
        // The thunder staff, aimed at the floor before the dummies.
        if (t == 340) {
            wear_right(4, kThunderStaff);
            sim.world().get_mut<Aim>(e)->pitch = -0.6f;
        }
        if (t == 350) sim.push(cmd::StaffFirstInput{hero, 1});
        if (t == 372) sim.push(cmd::StaffFirstInput{hero, 0});
        // The frost crossbow: empty, so the first press reloads; then shots.
        if (t == 430) {
            wear_right(5, gs_demo::kDemoFrostCrossbow);
            sim.world().get_mut<Aim>(e)->pitch = 0.0f;
        }
        if (t >= 440 && t % 25 == 15) sim.push(cmd::Attack{hero, 0});
        if (t == 560) sim.push(cmd::CrossbowInput{hero});
        sim.tick();

        if (const Melee* m = sim.world().get<Melee>(e); m && m->guard_arc) out.guarded_ticks += 1;
        if (const ComboState* cs = sim.world().get<ComboState>(e); cs && cs->step != last_step) {
            last_step = cs->step;
            out.combo_steps_seen += 1;
            if (t < 200) out.combo_steps.insert(cs->step);
        }
        if (const RelicEnergy* r = sim.world().get<RelicEnergy>(e)) {
            if (t == 150 && r->current) out.relic_energy = r->energy.count(2) ? r->energy.at(2) : 0;
            if (t < 200 && r->current && r->energy.count(2))
                out.relic_lowest = std::min(out.relic_lowest, r->energy.at(2));
            if (t == 250) out.relic_put_away = !r->current;
        }
        if (const CrossbowState* cb = sim.world().get<CrossbowState>(e)) {
            auto it = cb->loaded.find(5);
            if (it != cb->loaded.end()) out.frost_loaded = std::max(out.frost_loaded, it->second);
        }
        if (t == 199)
            for (SimId d : dummies)
                if (const Buffs* b = sim.world().get<Buffs>(sim.entity(d)))
                    out.slowed_dummies += std::any_of(b->list.begin(), b->list.end(),
                                                      [](const BuffEntry& x) { return x.as<buff::Slow>() != nullptr; });
        for (const SimEvent& ev : sim.world().resource_mut<SimEvents>().take_events()) {
            if (t < 100 && ev.kind == SimEventKind::Spawned &&
                ev.bytes[0] == static_cast<std::uint8_t>(Kind::Projectile))
                out.chain_projectiles += 1;
            out.trace.emplace_back(int(ev.kind), ev.ids[0].value, ev.bytes[0], ev.u32s[0], ev.f64s[0]);
            out.counts[ev.kind] += 1;
        }
    }
    out.ok = true;
    return out;
}

TEST(DemoWeapons, SwordGuardChargeRelicStaffsAndCrossbowFor600Ticks) {
    const WeaponRun first = run(11);
    ASSERT_TRUE(first.ok);
    EXPECT_GE(first.combo_steps_seen, 2);                      // the chain went on to step 2
    EXPECT_GT(first.guarded_ticks, 10);                        // the guard stood while held
    EXPECT_GE(count(first, SimEventKind::CombatAction), 2);    // steps and the charge release
    EXPECT_EQ(first.relic_energy, 100u);                       // the relic's full store
    EXPECT_TRUE(first.relic_put_away);
    EXPECT_EQ(count(first, SimEventKind::WeaponSetSwitched), 1);
    EXPECT_GE(count(first, SimEventKind::StaffBeam), 1);
    EXPECT_GE(count(first, SimEventKind::StaffArea), 1);
    EXPECT_GE(count(first, SimEventKind::CrossbowReloadStarted), 1);    // a reload started
    EXPECT_GE(count(first, SimEventKind::CrossbowAmmo), 1);
    EXPECT_GE(count(first, SimEventKind::CrossbowShot), 2);   // shots
    EXPECT_GT(count(first, SimEventKind::Hit), 0);
    // The frost crossbow loads to its own magazine, not the kind's three.
    EXPECT_EQ(first.frost_loaded, gs_demo::kDemoFrostMagazine);
    EXPECT_EQ(count(first, SimEventKind::Notice), 0);
    const WeaponRun again = run(11);
    EXPECT_EQ(first.trace, again.trace);
    // The base sword has no enchant: the relic's energy is never spent.
    EXPECT_EQ(first.relic_lowest, 100u);
    EXPECT_EQ(count(first, SimEventKind::WeaponCharge), 0);
    EXPECT_EQ(first.slowed_dummies, 0);
    EXPECT_EQ(first.chain_projectiles, 0);
}

TEST(DemoWeapons, TheFrostSwordChainsThreeStepsThrowsThunderAndEnchantsWithRelicEnergy) {
    const WeaponRun frost = run(11, gs_demo::kDemoFrostSword);
    ASSERT_TRUE(frost.ok);
    // Steps 0, 1 and 2 of the chain, then the charge release.
    for (std::uint8_t step : {0, 1, 2}) EXPECT_TRUE(frost.combo_steps.contains(step)) << int(step);
    // The charge paid its cost from the full store; the store refills after.
    EXPECT_EQ(frost.relic_lowest, 100u - gs_demo::kDemoFrostEnchantCost);
    EXPECT_GT(frost.relic_energy, frost.relic_lowest);
    EXPECT_EQ(count(frost, SimEventKind::WeaponCharge), 1);  // the enchant cast, once
    EXPECT_GE(count(frost, SimEventKind::WeaponEffect), 1);  // the release's area strike
    // The first step's thunder chain flew before the charge.
    EXPECT_GE(frost.chain_projectiles, 1);
    // The enchanted blade's swing slows what it hits.
    EXPECT_GE(frost.slowed_dummies, 1);
    EXPECT_EQ(count(frost, SimEventKind::Notice), 0);
    EXPECT_EQ(count(frost, SimEventKind::WeaponSetSwitched), 1);
    EXPECT_GE(count(frost, SimEventKind::StaffBeam), 1);
    EXPECT_GE(count(frost, SimEventKind::CrossbowShot), 2);
    EXPECT_EQ(frost.trace, run(11, gs_demo::kDemoFrostSword).trace);
}

}  // namespace
}  // namespace gs_sim
