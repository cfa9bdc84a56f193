// One tick of the two item systems on a busy floor: `world_items_system`
// followed by `throwables_system` over 1,000 indexed objects (500 combatants
// standing in a grid, 400 ground items, 90 chests and 10 torch holders) with
// 10 flask areas that fire on every tick, each reaching about fifty of the
// combatants. There is no outside library doing the same work, so no anchor.
#include <benchmark/benchmark.h>

#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/app.hpp"

namespace {

using namespace gs_sim;

// Builds the whole scene in its constructor, outside the benchmarks' timed loops. The four groups
// of objects stand apart along y: ground items from -200 down to -1150, combatants from 0 to 760,
// chests at 2000, torch holders at 3000.
struct Floor {
    whorl::App app;
    Floor() {
        app.add_plugins(SimPlugin(0));
        whorl::World& w = app.world();
        ConfigTables tables;
        gs_demo::demo_item_tables(tables);
        w.insert_resource(GameData{*game_data_build(std::move(tables))});
        // Registered under the same item id the ten players hold further down, so their torches
        // have a spec to be looked up by.
        ThrowableSpec torch;
        torch.effect = throw_effect::Torch{};
        torch.min_hold_secs = 0.5f;
        ThrowableSpecs specs;
        specs.specs[gs_demo::kDemoTorch] = std::make_shared<const ThrowableSpec>(torch);
        w.insert_resource(std::move(specs));
        for (int i = 0; i < 500; ++i) {
            // 25 to a row, 40 apart, in 20 rows: i = 27 is column 2 of row 1, at (80, 40).
            const glm::vec3 at(static_cast<float>(i % 25) * 40.0f,
                               static_cast<float>(i / 25) * 40.0f, 90.0f);
            const SimId id = spawn_actor(w, Kind::Dummy, at, 300.0f);
            const whorl::Entity e = *w.resource<SimIndex>().get(id);
            // Health this large outlasts the areas' repeated hits, so the crowd stays the same
            // size however many iterations run.
            w.insert(e, Health{1e12, 1e12});
            w.insert(e, Combatant{});
        }
        for (int i = 0; i < 400; ++i) {
            const glm::vec3 at(static_cast<float>(i % 20) * 50.0f, -200.0f - static_cast<float>(i / 20) * 50.0f, 0.0f);
            // Uids run from 1 to 400, clear of the torches' 9000 to 9009.
            world_items_spawn_ground_item(w, at, ItemInstance{static_cast<std::uint32_t>(i + 1),
                                                              Item{kHealingPotion, EnItemRarity::EN_ITEM_RARITY_NORMAL, {}},
                                                              1});
        }
        for (int i = 0; i < 90; ++i)
            world_items_spawn_chest(w, {static_cast<float>(i) * 100.0f, 2000.0f, 0.0f}, gs_demo::kDemoTableChest);
        for (int i = 0; i < 10; ++i) {
            const SimId id = spawn_actor(w, Kind::Player, {static_cast<float>(i) * 100.0f, 3000.0f, 90.0f}, 300.0f);
            const whorl::Entity e = *w.resource<SimIndex>().get(id);
            Inventory inv{10, 5, {}, {}};
            inv.bag.push_back({ItemInstance{9000u + static_cast<std::uint32_t>(i),
                                            Item{gs_demo::kDemoTorch, EnItemRarity::EN_ITEM_RARITY_NORMAL, {}}, 1},
                               0, 0});
            w.insert(e, std::move(inv));
            w.insert(e, Health{100, 100});
            // Carries the uid and item id of the torch just put in the bag, so both name the same
            // item.
            w.insert(e, HeldTorch{std::uint64_t{0}, 0, 9000u + static_cast<std::uint32_t>(i), gs_demo::kDemoTorch, true});
        }
        FlaskAreas areas;
        for (int i = 0; i < 10; ++i) {
            FlaskArea a;
            a.effect = AreaEffect{1.0, 0.5f, 1.0f, WoundEffect{0.3, 2.0f}};
            a.thrower = SimId{1};
            // The largest tick number, which the counter never reaches, so all ten areas last the
            // whole run.
            a.end_tick = ~std::uint64_t{0};
            // Two rows of five over the combatants' grid: i = 7 gives (480, 500).
            a.center = glm::vec3(static_cast<float>(i % 5) * 200.0f + 80.0f,
                                 static_cast<float>(i / 5) * 400.0f + 100.0f, 90.0f);
            a.radius = 120.0f;
            a.period_ticks = 1;
            areas.list.push_back(a);
        }
        w.insert_resource(std::move(areas));
    }
};

// The schedule is never run here: the loop calls the two systems directly, on one world that
// carries over from iteration to iteration.
void BM_ItemSystemsTick(benchmark::State& state) {
    Floor floor;
    whorl::World& w = floor.app.world();
    for (auto _ : state) {
        // Nothing else moves the clock, and the areas' periods are counted in ticks.
        w.resource_mut<TickCount>().value += 1;
        world_items_system(w);
        throwables_system(w);
        // Drained each time, or the events of every iteration would pile up; the draining is part
        // of the measured time.
        w.resource_mut<SimEvents>().take_events();
    }
    // Read after the loop: 500 + 400 + 90 + 10 = 1000 if nothing left the index during the run.
    state.counters["objects"] = static_cast<double>(w.resource<SimIndex>().size());
}
BENCHMARK(BM_ItemSystemsTick)->Unit(benchmark::kMicrosecond);

// The two halves alone, to show where the tick goes.
void BM_WorldItemsOnly(benchmark::State& state) {
    Floor floor;
    whorl::World& w = floor.app.world();
    for (auto _ : state) {
        w.resource_mut<TickCount>().value += 1;
        world_items_system(w);
        w.resource_mut<SimEvents>().take_events();
    }
}
BENCHMARK(BM_WorldItemsOnly)->Unit(benchmark::kMicrosecond);

// Both halves pay for their own tick step and event draining, so their sum counts that overhead
// twice against the combined figure.
void BM_ThrowablesOnly(benchmark::State& state) {
    Floor floor;
    whorl::World& w = floor.app.world();
    for (auto _ : state) {
        w.resource_mut<TickCount>().value += 1;
        throwables_system(w);
        w.resource_mut<SimEvents>().take_events();
    }
}
BENCHMARK(BM_ThrowablesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
