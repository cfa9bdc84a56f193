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

struct Demo {
    testing::FixtureRoot root{demo_root_path()};
    std::shared_ptr<const SimData> data;
    std::shared_ptr<const CryptMap> map;
    Demo() {
        data = std::make_shared<const SimData>(sim_data_load(root.root));
        auto m = load_crypt_map_complete(root.root, *dungeon_def_lookup("crypt"));
        if (m) map = std::make_shared<const CryptMap>(std::move(*m));
    }
};

const Demo& demo() {
    static const Demo d;
    return d;
}

// The uid of the hero's bag entry of the item (0 without one).
std::uint32_t bag_uid(const Scenario& s, std::int32_t item) {
    const Inventory* inv = s.carried();
    if (inv == nullptr) return 0;
    for (const BagEntry& b : inv->bag)
        if (b.item.item.item_id == item) return b.item.uid;
    return 0;
}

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
    Profile profile = profile_new();
    profile.career = EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    const auto started = s.start_run(profile, 600);
    EXPECT_TRUE(started);
    if (!started) return out;
    const glm::vec3 at = *s.position(s.hero);
    const float yaw = s.plan.floors.front().start_yaw;
    const glm::vec2 ahead{std::cos(yaw), std::sin(yaw)}, left{-ahead.y, ahead.x};
    for (glm::vec2 p : {glm::vec2{150, 0}, glm::vec2{160, 80}, glm::vec2{400, 0}, glm::vec2{900, -30}}) {
        const glm::vec2 q = glm::vec2{at.x, at.y} + ahead * p.x + left * p.y;
        s.push(cmd::SpawnActor{{q.x, q.y, at.z}, 0.0f, Kind::Dummy});
    }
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
        if (const Melee* m = w.get<Melee>(e); m && m->guard_arc) out.guarded_ticks += 1;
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
