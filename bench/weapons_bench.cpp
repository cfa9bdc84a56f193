// The weapon systems of one tick (staffs, weapon slots, weapons, crossbow)
// over 200 combatants: 20 sword heroes chaining, guarding and charging, 20
// crossbow heroes shooting and reloading, 10 staff heroes holding beams, 10
// thunder areas and 5 monster area runs, the other monsters as targets.
// ms_per_tick is the four systems alone (the target is under 0.5 ms).
//
// WeaponDataLoad builds the weapon data of a generated tree: the demo data
// root (written by make_demo_data beside this program) with 200 sword
// variants, 20 staffs and 20 relics on top. ms_per_load is one load with the
// parse cache (the target is under 250 ms); uncached_ms the same load without
// it, whose output must be equal; files_parsed counts the files the cached
// load parsed, each once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "data_root/data_root.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/weapons/staffs_load.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/weapons/crossbow.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_slots.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/app.hpp"

namespace {

using namespace gs_sim;
using P = EnItemWearingPart;

// Builds one step of the sword combo. The steps share their hit window and chain time and differ
// only in the first flag and the level.
ComboStep bench_step(bool first, std::uint8_t level) {
    ComboStep s;
    s.is_first = first;
    s.quickside_level = level;
    // The middle value is level % 3 + 1, so levels 1, 2 and 3 give 2, 3 and 1, and the three steps
    // refer to each other in a ring.
    s.quickside_windows = {{0.3f, static_cast<std::uint8_t>(level % 3 + 1), 0.6f}};
    s.hit_windows = {{0.2f, 0.3f, 1.0}};
    s.first_window = {{0.2f, 0.3f}, 1.0};
    s.chain_time = 0.7f;
    return s;
}

// Builds one world by hand, then plays ticks in it. Before t0 each pass does what the rest of a
// game would do: it sets the inputs, ends attacks, empties the events and removes bolts. Only the
// four systems lie between the two clock reads, so ms_per_tick leaves out work that the library's
// own time for the loop includes.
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
    // The table is moved into the world here, so every combo, guard, charge and crossbow entry has
    // to be in it before this line.
    w.insert_resource(std::move(table));
    WeaponItems items;
    // The item numbers are the ones worn further down: 501 by the sword heroes, 701 by the
    // crossbow heroes, 601 by the staff heroes. A change here must be made there too.
    items.by_item[501] = {"Sword", "WID_Sword_Base", 1};
    items.by_item[701] = {"HeavyCrossbow", "WID_HeavyCrossbow_Base", 2};
    items.by_item[601] = {"Staff", "BP_Staff_Fire", 3};
    w.insert_resource(std::move(items));
    StaffSpec staff;
    staff.max_ammo = 1000;
    staff.ammo_auto_recover = 10;
    StaffLaser beam;
    beam.max_time = 100000;
    // The times for casting and for the beam's interval are fractions of a second, while the
    // maximum, end, charge window and cancel times are all 100000, far beyond them.
    beam.cast_time = 0.1f;
    beam.interval_secs = 0.2f;
    beam.end_time = beam.charge_window_start = beam.charge_cancel_start = 100000.0f;
    beam.max_distance = 1500.0f;
    beam.damage_rate = 0.1;
    staff.laser = beam;
    StaffSpecs specs;
    // The key 3 is the last value of the row for item 601 above; the two must agree for the staff
    // to find its specification.
    specs.by_equip_id[3] = std::make_shared<const StaffSpec>(staff);
    w.insert_resource(std::move(specs));

    std::vector<whorl::Entity> swords;
    std::vector<whorl::Entity> bows;
    std::vector<SimId> staff_heroes, monsters;
    // Places the combatants in 20 columns and 10 rows, 150 apart. Number 45 stands at x = 5 * 150
    // = 750 and y = 2 * 150 = 300. Numbers 0 to 19 get swords, 20 to 39 crossbows, 40 to 49
    // staffs, and 50 to 199 are monsters.
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 at(static_cast<float>(i % 20) * 150.0f, static_cast<float>(i / 20) * 150.0f, 100.0f);
        const SimId id = spawn_actor(w, i < 50 ? Kind::Player : Kind::Monster, at, 300.0f);
        // The lookup is dereferenced unchecked, so spawn_actor must have entered the new id in the
        // index by the time it returns.
        const whorl::Entity e = *w.resource<SimIndex>().get(id);
        if (!w.get<Combatant>(e)) w.insert(e, Combatant{});
        if (!w.get<Melee>(e)) w.insert(e, Melee{});
        // Health this large keeps the targets alive however many ticks the run takes; with deaths
        // the load would shrink as the run goes on.
        w.insert(e, Health{1e12, 1e12});
        if (i >= 50) monsters.push_back(id);
        if (i >= 40 && i < 50) {
            Inventory inv;
            // Instance ids must not clash. Staffs take 3040 to 3049, swords 1000 to 1019,
            // crossbows 1020 to 1039 and the stacks of bolts 2020 to 2039.
            inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
                ItemInstance{static_cast<std::uint32_t>(3000 + i), {601, {}, {}}, 1};
            w.insert(e, std::move(inv));
            w.insert(e, Aim{static_cast<float>(i), 0.0f});
            staff_heroes.push_back(id);
        }
        // Staff heroes are already equipped and monsters carry nothing, so only numbers 0 to 39 go
        // on to the sword and crossbow part.
        if (i >= 40) continue;
        Inventory inv;
        const bool sword = i < 20;
        inv.worn[P{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON}] =
            ItemInstance{static_cast<std::uint32_t>(1000 + i), {sword ? 501 : 701, {}, {}}, 1};
        // Item 801 is the ammo_item_id of the crossbow specification. The stack of 60000 gives
        // each hero 20000 refills of a magazine of 3.
        if (!sword) inv.bag.push_back(BagEntry{ItemInstance{static_cast<std::uint32_t>(2000 + i), {801, {}, {}}, 60000}, 0, 0});
        w.insert(e, std::move(inv));
        (sword ? swords : bows).push_back(e);
    }
    ThunderAreaBp area;
    area.capsule_radius = 200.0f;
    area.capsule_half_height = 150.0f;
    area.trigger_delta_secs = 0.5f;
    // The areas must outlast the run, since they are added once here and the loop does not renew
    // them.
    area.max_exist_secs = 1.0e6f;
    area.min_split_num = 3.0;
    area.min_dph_rate = 0.5;
    area.damage_rate = 0.1;
    // The casters are the first ten monsters. The areas lie at x = 0, 300, up to 2700 on y = 600,
    // which is row 4 of the grid, at every second column, so each one starts with monsters inside
    // its radius of 200.
    for (int i = 0; i < 10; ++i) {
        ThunderArea a;
        a.caster = monsters[static_cast<std::size_t>(i)];
        a.area = area;
        a.point = {static_cast<float>(i) * 300.0f, 600.0f, 10.0f};
        a.source = 2;
        w.resource_mut<ThunderAreas>().list.push_back(a);
    }
    AoeRunSpec run_spec;
    run_spec.area = area;
    // Shortens the life in the copy only; the ten areas pushed above keep their own value.
    run_spec.area.max_exist_secs = 1.0f;
    run_spec.max_targets = 1000000000;
    run_spec.radius = 300.0f;
    run_spec.interval = 1.0f;
    run_spec.ground_check_depth = 300.0f;
    run_spec.overflow = 0;
    for (int i = 0; i < 5; ++i) {
        AoeRun r;
        r.spec = run_spec;
        r.caster = monsters[static_cast<std::size_t>(20 + i)];
        // Staggers the first strikes at ticks 0, 6, 12, 18 and 24, so the five runs do not all
        // start striking in the same tick.
        r.next_strike_tick = static_cast<std::uint64_t>(i) * 6;
        w.resource_mut<AoeRuns>().list.push_back(r);
    }
    std::uint64_t tick = 0;
    double total = 0;
    for (auto _ : state) {
        ++tick;
        // The tick count is written by hand because no schedule runs here. It has to come before
        // the inputs and the systems, so that they work in the same tick.
        w.resource_mut<TickCount>().value = tick;
        for (std::size_t i = 0; i < swords.size(); ++i) {
            Melee* m = w.get_mut<Melee>(swords[i]);
            // Each hero holds for 40 ticks out of 160, and 5 of the 20 hold at any time. Hero 2
            // holds from tick 80 to 119, as 80 / 40 + 2 = 4.
            m->secondary_held = (tick / 40 + i) % 4 == 0 ? 1 : 0;
            // Every seventh tick each hero gets a new request: 1 for four of the 20, 0 for the
            // others. A request of 0 starts a combo attack below, while a 1 is left in place by
            // this loop.
            if (tick % 7 == 0) m->attack_request = (tick / 7 + i) % 5 == 0 ? 1 : 0;
            if (tick % 11 == 0) m->extra_pressed = 1;
            // Advances the running attack and drops it once its tick reaches total_ticks. This
            // comes before the check below, so a hero can end one attack and begin the next in the
            // same tick.
            if (m->attack && ++m->attack->tick >= m->attack->total_ticks) m->attack.reset();
            if (!m->attack && m->attack_request == 0) {
                m->attack = weapons_begin_combo_attack(w, swords[i]);
                // The request is used up whether or not an attack came back, so one request gives
                // at most one try.
                m->attack_request = kNoAttackRequest;
            }
        }
        for (auto e : bows) w.get_mut<Melee>(e)->attack_request = tick % 5 == 0 ? 0 : kNoAttackRequest;
        {
            auto& ev = w.resource_mut<SimEvents>();
            // Nothing else in the loop takes the events. Left alone they would pile up over the
            // ticks and change what the systems have to handle.
            ev.take_events();
            ev.take_first_hits();
            ev.take_second_hits();
            ev.take_kills();
        }
        // Bolts fly in the projectiles system, which is not measured here:
        // they leave at once so the index holds the 200 combatants.
        std::vector<std::pair<SimId, whorl::Entity>> bolts;
        for (const auto& [id, e] : w.resource<SimIndex>().snapshot())
            if (w.has<Projectile>(e)) bolts.emplace_back(id, e);
        // Removal waits until the scan is over, so the index is not changed while it is being
        // walked.
        for (const auto& [id, e] : bolts) projectile_despawn(w, id, e);
        for (SimId id : staff_heroes) {
            const StaffState* st = w.get<StaffState>(*w.resource<SimIndex>().get(id));
            // A hero without a StaffState counts as idle too. The two inputs are sent again only
            // when no action is running, which keeps all ten staffs busy without restarting a beam
            // in progress.
            if (st == nullptr || !st->action) {
                staffs_handle_input(w, id, 0, 2);
                staffs_handle_input(w, id, 1, 2);
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        staffs_system(w);
        weapon_slots_system(w);
        weapons_system(w);
        crossbow_system(w);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    // The sum covers this call only: the library may call the function several times with growing
    // iteration counts, and each call builds a new world and starts from tick 1.
    state.counters["ms_per_tick"] = total / static_cast<double>(state.iterations());
    state.counters["thunder_areas"] = static_cast<double>(w.resource<ThunderAreas>().list.size());
}
BENCHMARK(WeaponSystems)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The generated tree; empty when make_demo_data cannot be run.
std::filesystem::path generated_tree(std::vector<UeSourceEquipment>& equipment) {
    namespace fs = std::filesystem;
    // The helper program is looked up beside the running binary, not in the working directory, so
    // the benchmark can be started from anywhere. The link in /proc exists on Linux.
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path root = fs::temp_directory_path() / fmt::format("gs_weapons_bench_{}", ::getpid());
    // A folder left by an earlier process with the same id would mix its files into the new tree.
    fs::remove_all(root);
    if (std::system(fmt::format("'{}' '{}' >/dev/null", (here / "make_demo_data").string(),
                                root.string()).c_str()) != 0)
        return {};
    {
        // Opened for appending, since the rows written by make_demo_data must stay. The block
        // closes the file before anyone reads it.
        std::ofstream tsv(root / "recovered/weapon_imports.tsv", std::ios::app);
        for (int i = 0; i < 200; ++i) {
            // Two rows form a chain for each variant: WID_Sword_V7 refers to WAID_Sword_V7_Base,
            // and that one to the demo's AbilitySet_Sword, so all 200 variants end at one shared
            // set.
            tsv << fmt::format("Gloomspindle/Content/W/WID_Sword_V{0}.uasset\t/Game/W/WAID_Sword_V{0}_Base\n", i);
            tsv << fmt::format("Gloomspindle/Content/W/WAID_Sword_V{}_Base.uasset\t/Game/Demo/Sword/AbilitySet_Sword\n", i);
        }
    }
    const UeSourceEquipment* fire = nullptr;
    const UeSourceEquipment* thunder = nullptr;
    const UeSourceEquipment* relic = nullptr;
    for (const auto& row : equipment) {
        if (row.equip_id == 1810101) fire = &row;
        if (row.equip_id == 2200101) thunder = &row;
        if (row.equip_id == 1810301) relic = &row;
    }
    if (!fire || !thunder || !relic) return {};
    // Copies are needed: the push_back calls below may move the vector's storage, and the three
    // pointers would then dangle.
    const UeSourceEquipment f = *fire, t = *thunder, r = *relic;
    for (int i = 0; i < 20; ++i) {
        UeSourceEquipment staff = i % 2 ? t : f;
        // Each row needs an equip id of its own, because the loaded specifications are keyed by
        // it. Even numbers copy the fire staff and odd ones the thunder staff, ten of each.
        staff.equip_id = 3000000 + i;
        equipment.push_back(staff);
        UeSourceEquipment more = r;
        more.equip_id = 4000000 + i;
        equipment.push_back(more);
    }
    return root;
}

// Runs make_demo_data twice: first into a probe folder, just to read the equipment rows, then into
// the tree that is measured. Any step that fails skips the benchmark with a message before the
// loop starts.
void WeaponDataLoad(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path probe = fs::temp_directory_path() / fmt::format("gs_weapons_probe_{}", ::getpid());
    std::vector<UeSourceEquipment> equipment;
    {
        // The demo rows first, to copy the staffs and the relic from.
        const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
        if (std::system(fmt::format("'{}' '{}' >/dev/null", (here / "make_demo_data").string(),
                                    probe.string()).c_str()) != 0) {
            state.SkipWithError("make_demo_data did not run");
            return;
        }
        auto tables = load_config_tables(probe);
        fs::remove_all(probe);
        if (!tables) {
            state.SkipWithError("the demo configuration did not load");
            return;
        }
        equipment = tables->ue_source_equipment;
    }
    // Besides writing the tree this appends 40 rows to equipment, which the loads below read, so
    // it has to run before them.
    const fs::path root = generated_tree(equipment);
    if (root.empty()) {
        state.SkipWithError("no generated tree");
        return;
    }
    data_root::FolderIndex index;
    const AssetRoot asset_root{root, &index};
    // The weapon parts of the game-data load: staffs, relics, the table.
    struct Parts {
        // An empty member means that its loader failed; the comparison after the loop relies on
        // this.
        std::optional<StaffSpecs> staffs;
        std::optional<RelicSpecs> relics;
        std::optional<WeaponTable> table;
    };
    auto load = [&](const AssetRoot& r) {
        Parts out;
        if (auto s = staffs_load_specs(r, StaffRows{equipment})) out.staffs = std::move(*s);
        if (auto relics = weapons_load_relic_specs(r, equipment)) out.relics = std::move(*relics);
        if (auto t = weapons_load_table(r)) out.table = std::move(t->table);
        return out;
    };
    double total = 0;
    Parts cached;
    std::size_t files_parsed = 0, cache_hits = 0;
    for (auto _ : state) {
        // A new cache for each pass: with one kept across passes, every load after the first would
        // find its files already parsed.
        ParseCache cache;
        // The copy gets the cache and asset_root stays without one, which is what makes the later
        // load uncached.
        AssetRoot with_cache = asset_root;
        with_cache.parses = &cache;
        const auto t0 = std::chrono::steady_clock::now();
        cached = load(with_cache);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        files_parsed = cache.parses;
        cache_hits = cache.hits;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const Parts uncached = load(asset_root);
    const double uncached_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Staffs and relics may be absent as long as both loads agree, but the table must be there in
    // both.
    bool equal = cached.staffs.has_value() == uncached.staffs.has_value() &&
                 cached.relics.has_value() == uncached.relics.has_value() &&
                 cached.table.has_value() && uncached.table.has_value() &&
                 cached.table->combos.size() == uncached.table->combos.size();
    if (equal && cached.staffs) {
        for (const auto& [id, spec] : cached.staffs->by_equip_id) {
            auto it = uncached.staffs->by_equip_id.find(id);
            // The order of the tests matters: the iterator is followed only after it is known to
            // be valid. The specifications are compared by value, as the two loads own separate
            // objects.
            equal = equal && it != uncached.staffs->by_equip_id.end() && *it->second == *spec;
        }
    }
    if (equal) {
        // The sizes are already equal, so finding every cached name on the other side proves that
        // both have the same names.
        for (const auto& [name, steps] : cached.table->combos)
            equal = equal && uncached.table->combos.contains(name) &&
                    *uncached.table->combos.at(name) == *steps;
    }
    fs::remove_all(root);
    if (!equal) state.SkipWithError("the cached load differs from the uncached one");
    state.counters["ms_per_load"] = total / static_cast<double>(state.iterations());
    state.counters["uncached_ms"] = uncached_ms;
    state.counters["files_parsed"] = static_cast<double>(files_parsed);
    state.counters["cache_hits"] = static_cast<double>(cache_hits);
    state.counters["weapons"] = static_cast<double>(cached.table ? cached.table->combos.size() : 0);
    state.counters["staffs"] = static_cast<double>(cached.staffs ? cached.staffs->by_equip_id.size() : 0);
    state.counters["relics"] = static_cast<double>(cached.relics ? cached.relics->by_equip_id.size() : 0);
}
// A fixed count of five, so ms_per_load is the mean of five loads.
BENCHMARK(WeaponDataLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
