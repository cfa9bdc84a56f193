// The weapon systems of one tick (weapon slots, weapons, crossbow) over 200
// combatants: 20 sword heroes chaining, guarding and charging, 20 crossbow
// heroes shooting and reloading, and 160 monsters as targets.
// ms_per_tick is the three systems alone (the target is under 0.5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/weapons/crossbow.hpp"
#include "gs_sim/weapons/weapon_slots.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/app.hpp"

namespace {

using namespace gs_sim;
using P = EnItemWearingPart;

ComboStep bench_step(bool first, std::uint8_t level) {
    ComboStep s;
    s.is_first = first;
    s.quickside_level = level;
    s.quickside_windows = {{0.3f, static_cast<std::uint8_t>(level % 3 + 1), 0.6f}};
    s.hit_windows = {{0.2f, 0.3f, 1.0}};
    s.first_window = {{0.2f, 0.3f}, 1.0};
    s.chain_time = 0.7f;
    return s;
}

void WeaponSystems(benchmark::State& state) {
    whorl::App app;
    app.add_plugins(SimPlugin(1));
    whorl::World& w = app.world();
    WeaponTable table;
    table.combos["Sword"] = std::make_shared<const std::vector<ComboStep>>(
        std::vector{bench_step(true, 1), bench_step(false, 2), bench_step(false, 3)});
    table.guards["Sword"] = GuardSpec{60, 60, 0.3f, 0.1f, 0.5f};
    ChargeSpec charge;
    charge.release_windows = {{0.1f, 0.2f, 2.0}};
    charge.min_charge_secs = 0.3f;
    charge.charge_tag_offset = 0.5f;
    charge.aoe = ChargeAoe{1.0, 0.1f, 200.0f, 100.0f};
    table.charges["Sword"] = charge;
    CrossbowSpec bow;
    bow.hip_fire_secs = bow.aim_fire_secs = 0.3f;
    bow.reload_secs = 1.0f;
    bow.reload_refill_secs = 0.5f;
    bow.max_ammo = 3;
    bow.ammo_item_id = 801;
    bow.max_scatter_deg = 3.0f;
    table.crossbows["HeavyCrossbow"] = std::make_shared<const CrossbowSpec>(bow);
    w.insert_resource(std::move(table));
    WeaponItems items;
    items.by_item[501] = {"Sword", "WID_Sword_Base", 1};
    items.by_item[701] = {"HeavyCrossbow", "WID_HeavyCrossbow_Base", 2};
    w.insert_resource(std::move(items));

    std::vector<whorl::Entity> swords;
    std::vector<whorl::Entity> bows;
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 at(static_cast<float>(i % 20) * 150.0f, static_cast<float>(i / 20) * 150.0f, 100.0f);
        const SimId id = spawn_actor(w, i < 40 ? Kind::Player : Kind::Monster, at, 300.0f);
        const whorl::Entity e = *w.resource<SimIndex>().get(id);
        if (!w.get<Combatant>(e)) w.insert(e, Combatant{});
        if (!w.get<Melee>(e)) w.insert(e, Melee{});
        if (i >= 40) continue;
        Inventory inv;
        const bool sword = i < 20;
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
            ItemInstance{static_cast<std::uint32_t>(1000 + i), {sword ? 501 : 701, {}, {}}, 1};
        if (!sword) inv.bag.push_back(BagEntry{ItemInstance{static_cast<std::uint32_t>(2000 + i), {801, {}, {}}, 60000}, 0, 0});
        w.insert(e, std::move(inv));
        (sword ? swords : bows).push_back(e);
    }
    std::uint64_t tick = 0;
    double total = 0;
    for (auto _ : state) {
        ++tick;
        w.resource_mut<TickCount>().value = tick;
        for (std::size_t i = 0; i < swords.size(); ++i) {
            Melee* m = w.get_mut<Melee>(swords[i]);
            m->secondary_held = (tick / 40 + i) % 4 == 0 ? 1 : 0;
            if (tick % 7 == 0) m->attack_request = (tick / 7 + i) % 5 == 0 ? 1 : 0;
            if (tick % 11 == 0) m->extra_pressed = 1;
            if (m->attack && ++m->attack->tick >= m->attack->total_ticks) m->attack.reset();
            if (!m->attack && m->attack_request == 0) {
                m->attack = weapons_begin_combo_attack(w, swords[i]);
                m->attack_request = kNoAttackRequest;
            }
        }
        for (auto e : bows) w.get_mut<Melee>(e)->attack_request = tick % 5 == 0 ? 0 : kNoAttackRequest;
        {
            auto& ev = w.resource_mut<SimEvents>();
            ev.take_events();
            ev.take_first_hits();
            ev.take_second_hits();
            ev.take_kills();
        }
        const auto t0 = std::chrono::steady_clock::now();
        weapon_slots_system(w);
        weapons_system(w);
        crossbow_system(w);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms_per_tick"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(WeaponSystems)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
