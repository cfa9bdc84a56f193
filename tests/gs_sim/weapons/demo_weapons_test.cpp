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
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/tick/game_load.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "support/demo_run_data.hpp"
#include "demo_data/items.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace gs_sim {
namespace {

using Part = EnItemWearingPart;

constexpr std::int32_t kFireStaff = 1810101, kThunderStaff = 2200101, kRelic = 1810301;
constexpr std::int32_t kBolt = gs_demo::kDemoBolts;

using Trace = std::vector<std::tuple<int, std::uint64_t, int, std::uint32_t, double>>;

struct WeaponRun {
    Trace trace;
    std::map<SimEventKind, int> counts;
    int guarded_ticks = 0;       // ticks the sword's guard stood
    std::optional<int> guard_first;  // the first and last of them
    int guard_last = -1;
    int combo_steps_seen = 0;    // distinct combo steps started
    std::uint32_t frost_loaded = 0;  // the most bolts the frost crossbow held
    std::uint32_t relic_energy = 0;  // the relic's energy while the sword set was in hand
    bool relic_put_away = false;     // no relic held once the staff set was drawn
    std::set<std::uint8_t> combo_steps;     // the combo steps started with the sword
    std::uint32_t relic_lowest = 1000;      // the least energy the held relic had
    int chain_projectiles = 0;              // projectiles thrown while the combo chained
    int slowed_dummies = 0;                 // dummies slowed once the sword set was put away
    // The hero's hits on each dummy (nearest first) by source tag.
    std::map<std::pair<int, int>, std::map<std::size_t, int>> hits;
    int harmless_hits = 0;  // hits on dummies that dealt nothing
    bool ok = false;
};

int count(const WeaponRun& r, SimEventKind kind) {
    auto it = r.counts.find(kind);
    return it == r.counts.end() ? 0 : it->second;
}

using Demo = support::DemoRunData;

const Demo& demo() { return support::demo_run_data(); }

using support::bag_uid;

// A new Fighter on the demo crypt's first floor, among four dummies set
// before it, wears each weapon from its bag through the wear edit and uses
// it: the sword set (a sword and the relic) and the fire staff in the other
// set, then the thunder staff and the frost crossbow in the staff's place.
WeaponRun run(std::uint64_t seed, std::int32_t sword = gs_demo::kDemoSwordItem) {
    WeaponRun out;
    const Demo& d = demo();
    EXPECT_TRUE(d.map && d.data->weapons);
    if (!d.map || !d.data->weapons) return out;
    Scenario s(d.data, d.map, seed);
    const bool started =
        support::start_fighter_among(s, Kind::Dummy, {{150, 0}, {160, 80}, {400, 0}, {900, -30}});
    EXPECT_TRUE(started);
    if (!started) return out;
    const float yaw = s.plan.floors.front().start_yaw;
    for (std::int32_t item : {sword, kRelic, kFireStaff, kThunderStaff, gs_demo::kDemoFrostCrossbow})
        s.push(cmd::InventoryEdit{edit::GiveItem{s.hero, item, 1}});
    s.push(cmd::InventoryEdit{edit::GiveItem{s.hero, kBolt, 12}});
    s.tick();
    std::vector<SimId> dummies;
    for (const SimEvent& ev : s.log)
        if (ev.kind == SimEventKind::Spawned && ev.bytes[0] == static_cast<std::uint8_t>(Kind::Dummy))
            dummies.push_back(ev.ids[0]);
    EXPECT_EQ(dummies.size(), 4u);
    for (SimId dummy : dummies) s.push(cmd::MakeCombatant{Combatant{}, dummy, 1.0e7});
    auto wear = [&](Part::Kind slot, std::int32_t item) {
        const std::uint32_t uid = bag_uid(s, item);
        EXPECT_NE(uid, 0u) << item;
        s.push(cmd::InventoryEdit{edit::Wear{Part{slot}, s.hero, uid}});
    };
    const std::uint32_t relic = bag_uid(s, kRelic);
    wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, sword);
    wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1LEFTWEAPON, kRelic);
    wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, kFireStaff);
    s.tick();
    const std::size_t from = s.log.size();
    const whorl::Entity e = *s.world().resource<SimIndex>().get(s.hero);

    std::uint8_t last_step = 255;
    for (int t = 0; t < 600; ++t) {
        // Sword: a chain of presses, a held guard, a charge released early.
        if (t < 60 && t % 8 == 0) s.push(cmd::Attack{s.hero, 0});
        if (t == 70) s.push(cmd::Secondary{s.hero, 1});
        if (t == 100) s.push(cmd::Secondary{s.hero, 0});
        if (t == 110) s.push(cmd::Attack{s.hero, 1});
        if (t == 135) s.push(cmd::MeleeOneShot{s.hero});
        if (t == 170) s.push(cmd::Attack{s.hero, 0});  // a swing after the charge
        // The staff set: the fire staff's beam.
        if (t == 200) s.push(cmd::SwitchWeaponSet{s.hero});
        if (t == 230) s.push(cmd::StaffFirstInput{s.hero, 1});
        if (t == 290) s.push(cmd::StaffFirstInput{s.hero, 0});
        // The thunder staff in the fire staff's place, aimed at the floor
        // before the dummies.
        if (t == 340) {
            wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, kThunderStaff);
            s.push(cmd::SetAim{s.hero, yaw, -0.6f});
        }
        if (t == 350) s.push(cmd::StaffFirstInput{s.hero, 1});
        if (t == 372) s.push(cmd::StaffFirstInput{s.hero, 0});
        // The frost crossbow: empty, so the first press reloads; then shots.
        if (t == 430) {
            wear(Part::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, gs_demo::kDemoFrostCrossbow);
            s.push(cmd::SetAim{s.hero, yaw, 0.0f});
        }
        if (t >= 440 && t % 25 == 15) s.push(cmd::Attack{s.hero, 0});
        if (t == 560) s.push(cmd::CrossbowInput{s.hero});
        const std::size_t seen = s.log.size();
        s.tick();

        const whorl::World& w = s.world();
        if (const Melee* m = w.get<Melee>(e); m && melee_guard_stands(*m)) {
            out.guarded_ticks += 1;
            if (!out.guard_first) out.guard_first = t;
            out.guard_last = t;
        }
        if (const ComboState* cs = w.get<ComboState>(e); cs && cs->step != last_step) {
            last_step = cs->step;
            out.combo_steps_seen += 1;
            if (t < 200) out.combo_steps.insert(cs->step);
        }
        if (const RelicEnergy* r = w.get<RelicEnergy>(e)) {
            if (t == 150 && r->current) out.relic_energy = r->energy.count(relic) ? r->energy.at(relic) : 0;
            if (t < 200 && r->current && r->energy.count(relic))
                out.relic_lowest = std::min(out.relic_lowest, r->energy.at(relic));
            if (t == 250) out.relic_put_away = !r->current;
        }
        if (const CrossbowState* cb = w.get<CrossbowState>(e)) {
            for (const auto& [uid, n] : cb->loaded) out.frost_loaded = std::max(out.frost_loaded, n);
        }
        if (t == 199)
            for (SimId dummy : dummies)
                if (const Buffs* b = w.get<Buffs>(*w.resource<SimIndex>().get(dummy)))
                    out.slowed_dummies += std::any_of(b->list.begin(), b->list.end(),
                                                      [](const BuffEntry& x) { return x.as<buff::Slow>() != nullptr; });
        for (std::size_t i = seen; i < s.log.size(); ++i) {
            const SimEvent& ev = s.log[i];
            if (t < 100 && ev.kind == SimEventKind::Spawned &&
                ev.bytes[0] == static_cast<std::uint8_t>(Kind::Projectile))
                out.chain_projectiles += 1;
        }
    }
    for (std::size_t i = from; i < s.log.size(); ++i) {
        const SimEvent& ev = s.log[i];
        out.trace.emplace_back(int(ev.kind), ev.ids[0].value, ev.bytes[0], ev.u32s[0], ev.f64s[0]);
        out.counts[ev.kind] += 1;
        const auto struck = std::find(dummies.begin(), dummies.end(), ev.ids[1]);
        if (ev.kind == SimEventKind::Hit && ev.ids[0] == s.hero && struck != dummies.end()) {
            out.hits[{ev.bytes[2], ev.bytes[3]}][static_cast<std::size_t>(struck - dummies.begin())] += 1;
            out.harmless_hits += ev.f64s[0] > 0.0 ? 0 : 1;
        }
    }
    out.ok = true;
    return out;
}

constexpr std::uint8_t kNoComboStep = 255;  // between chains
using Hits = std::map<std::size_t, int>;  // dummy (nearest first) to hits

// What the staff set and the crossbow do in the script, with either sword:
// five beams from the fire staff's ten charges at two each, the last one
// its closing blast, all on the nearest dummy; the thunder staff's area
// strikes at once and every 0.5 s of its 2 s (four strikes), each on the two
// dummies inside its 200 cm; the empty frost crossbow's first press reloads
// (1.5 s), the next three presses shoot the nearest dummy, the reload key
// at tick 560 starts the second reload and the last two presses fall in it.
void expect_staffs_and_crossbow(const WeaponRun& r) {
    EXPECT_EQ(count(r, SimEventKind::WeaponSetSwitched), 1);
    EXPECT_EQ(count(r, SimEventKind::StaffBeam), 5);
    EXPECT_EQ(r.hits.at({kHitSourceStaff, 0}), (Hits{{0, 4}}));
    EXPECT_EQ(r.hits.at({kHitSourceStaff, 1}), (Hits{{0, 1}}));
    EXPECT_EQ(count(r, SimEventKind::StaffArea), 1);
    EXPECT_EQ(count(r, SimEventKind::StaffAreaStrike), 4);
    EXPECT_EQ(r.hits.at({kHitSourceStaff, 2}), (Hits{{0, 4}, {1, 4}}));
    EXPECT_EQ(count(r, SimEventKind::CrossbowReloadStarted), 2);
    EXPECT_EQ(count(r, SimEventKind::CrossbowShot), 3);
    EXPECT_EQ(r.hits.at({kHitSourceCrossbow, 0}), (Hits{{0, 3}}));
    // The frost crossbow loads to its own magazine, not the kind's three.
    EXPECT_EQ(r.frost_loaded, gs_demo::kDemoFrostMagazine);
    EXPECT_TRUE(r.relic_put_away);
    EXPECT_EQ(count(r, SimEventKind::Notice), 0);
    // Every strike on the unarmoured dummies hurts, the enchanted blade's
    // ice among them.
    EXPECT_EQ(r.harmless_hits, 0);
}

TEST(DemoWeapons, SwordGuardChargeRelicStaffsAndCrossbowFor600Ticks) {
    const WeaponRun first = run(11);
    ASSERT_TRUE(first.ok);
    // The presses chain step 1 into step 2; then the charge.
    EXPECT_EQ(first.combo_steps, (std::set<std::uint8_t>{0, 1, kNoComboStep}));
    // The guard stands only between its press at tick 70 and its release
    // at 100, without a break.
    EXPECT_EQ(first.guard_last, 99);
    EXPECT_EQ(first.guarded_ticks, first.guard_last - first.guard_first.value_or(0) + 1);
    EXPECT_EQ(first.relic_energy, 100u);  // the relic's full store
    expect_staffs_and_crossbow(first);
    // The base sword has no enchant: the relic's energy is never spent.
    EXPECT_EQ(first.relic_lowest, 100u);
    EXPECT_EQ(count(first, SimEventKind::WeaponCharge), 0);
    EXPECT_EQ(first.slowed_dummies, 0);
    EXPECT_EQ(first.chain_projectiles, 0);
    EXPECT_EQ(first.trace, run(11).trace);
}

TEST(DemoWeapons, TheFrostSwordChainsThreeStepsThrowsThunderAndEnchantsWithRelicEnergy) {
    const WeaponRun frost = run(11, gs_demo::kDemoFrostSword);
    ASSERT_TRUE(frost.ok);
    // Steps 0, 1 and 2 of the chain, then the charge release.
    EXPECT_EQ(frost.combo_steps, (std::set<std::uint8_t>{0, 1, 2, kNoComboStep}));
    EXPECT_EQ(frost.guard_last, 99);
    EXPECT_EQ(frost.guarded_ticks, frost.guard_last - frost.guard_first.value_or(0) + 1);
    // The charge paid its cost from the full store; the store refills after.
    EXPECT_EQ(frost.relic_lowest, 100u - gs_demo::kDemoFrostEnchantCost);
    EXPECT_GT(frost.relic_energy, frost.relic_lowest);
    EXPECT_EQ(count(frost, SimEventKind::WeaponCharge), 1);  // the enchant cast, once
    EXPECT_EQ(count(frost, SimEventKind::WeaponEffect), 1);  // the release's area strike
    // Each first step's thunder chain (its notify at 0.25 s, inside the
    // chained presses' first 100 ticks twice) strikes the nearest dummy and
    // jumps on to the other two, each within 400 cm of the last.
    EXPECT_EQ(frost.chain_projectiles, 2);
    EXPECT_EQ(frost.hits.at({kHitSourceSkill, 31}), (Hits{{0, 3}, {1, 3}, {2, 3}}));
    // The enchanted blade's swing slows the two dummies it reaches.
    EXPECT_EQ(frost.slowed_dummies, 2);
    expect_staffs_and_crossbow(frost);
    EXPECT_EQ(frost.trace, run(11, gs_demo::kDemoFrostSword).trace);
}

}  // namespace
}  // namespace gs_sim
