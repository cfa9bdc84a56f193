// The level features' per-tick cost and their navigation paths: one tick of
// the six feature systems on a busy floor (200 characters, 30 traps, 20 swing
// doors of which 5 move, 10 mechanisms of which 3 move with 2 parts each, 50
// props, a collapse with a fall trap), the navigation step with an unchanged
// key, the step with a changed key on two maps of 50,000 nodes, and one
// trigger over 200 mechanisms linked three ways. Targets: tick under 0.4 ms;
// unchanged step under 20 us; changed step under 5 ms; trigger under 50 us.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/floor_collapse.hpp"
#include "gs_sim/features/mechanisms.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/features/throne.hpp"
#include "gs_sim/maps/nav.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace {

using namespace gs_sim;
namespace phys = whorl::physics;

// A w × h lattice 100 cm apart with 8-neighbour edges.
std::shared_ptr<const NavGraph> lattice(int w, int h) {
    // Nodes are stored row by row, so node (x, y) has index y * w + x: with w = 3, node (2, 1) is
    // index 5. The edge lists use the same numbering.
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<std::uint32_t>> edges;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) nodes.push_back({x * 100.0f, y * 100.0f, 0.0f});
    }
    edges.resize(nodes.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Leaves out the node itself and neighbours beyond the border. An inner node
                    // gets 8 edges and a corner gets 3.
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h)
                        edges[static_cast<std::size_t>(y * w + x)].push_back(static_cast<std::uint32_t>(ny * w + nx));
                }
            }
        }
    }
    return std::make_shared<const NavGraph>(nav_graph_from_edges(std::move(nodes), edges, 100));
}

// Makes a mechanism of two parts that travels 200 along z. The bound list holds the indices of
// other mechanisms and is empty unless a caller links them.
std::shared_ptr<const MechanismDef> gate(std::uint32_t index, glm::vec3 pos, std::vector<std::uint32_t> bound = {}) {
    MechanismDef d;
    d.cls = "Gate";
    d.index = index;
    d.pos = pos;
    d.bound = std::move(bound);
    d.travel = {0, 0, 200};
    d.parts = {MechPart{{0, 0, 50}, {100, 20, 50}, 0, std::nullopt},
               MechPart{{0, 100, 50}, {100, 20, 50}, 0, std::nullopt}};
    return std::make_shared<const MechanismDef>(std::move(d));
}

// One busy floor shared by the tick and navigation cases. stir() sets the moving pieces and
// six_systems() runs the features, while the navigation cases call their own step.
struct Floor {
    whorl::App app;
    whorl::World& world() { return app.world(); }
    std::vector<whorl::Entity> moving_doors, moving_mechanisms;

    // The argument sets just the side of the navigation lattice; the rest of the floor is the same
    // in each case.
    explicit Floor(int nav_side) {
        // The plugin has to come first: the spawns below use the id index and the id allocator,
        // which this constructor does not insert itself.
        app.add_plugins(SimPlugin(0));
        whorl::World& w = world();
        auto def = std::make_shared<SwingDoorDef>();
        def->swing_angle = 90;
        def->move_duration = 1;
        def->base_interact_distance = 250;
        // The two leaves mirror each other about y = 0, with opposite signs for their turn.
        def->leaves = {LeafDef{{0, -150, 100}, {0, 75, 0}, {5, 75, 100}, -1, kLeafSolid},
                       LeafDef{{0, 150, 100}, {0, -75, 0}, {5, 75, 100}, 1, kLeafSolid}};
        std::shared_ptr<const SwingDoorDef> door = def;
        auto props = std::make_shared<DestroyableTable>();
        DestroyableDef barrel;
        barrel.half = {35, 35, 60};
        (*props)["barrel"] = std::make_shared<const DestroyableDef>(barrel);
        // The door lookup ignores the name and returns this one definition. The prop table does go
        // by name, so "barrel" must match the spawns below.
        w.insert_resource(FeatureDefs{[door](std::string_view) { return door; }, props});
        for (int i = 0; i < 200; ++i) {
            const SimId id = spawn_actor(w, Kind::Dummy, {(i % 20) * 150.0f, (i / 20) * 150.0f, 90}, 0);
            // The health is large enough that damage from the traps does not thin out the crowd
            // over a long run, which would make later ticks cheaper.
            w.insert(*w.resource<SimIndex>().get(id), Health{1e9, 1e9});
        }
        for (int i = 0; i < 30; ++i)
            features_spawn_trap(w, {(i % 10) * 300.0f, (i / 10) * 500.0f, 0}, 0, i * 0.1f, static_cast<std::uint8_t>(i % 3));
        for (int i = 0; i < 20; ++i) {
            swing_door_spawn(w, "door", {4000.0f + i * 400.0f, 500, 0}, 0, glm::vec3(1));
            // The new door is found through the last id handed out, so this line must directly
            // follow the spawn. Another spawn in between would put the wrong entity in the list.
            // The mechanisms below rely on the same order.
            if (i < 5) moving_doors.push_back(*w.resource<SimIndex>().get(SimId{w.resource<SimIdAllocator>().last}));
        }
        for (int i = 0; i < 10; ++i) {
            mechanism_spawn(w, gate(static_cast<std::uint32_t>(i), {i * 500.0f, 3000, 0}));
            if (i < 3) moving_mechanisms.push_back(*w.resource<SimIndex>().get(SimId{w.resource<SimIdAllocator>().last}));
        }
        for (int i = 0; i < 50; ++i) destroyable_spawn_by_name(w, "barrel", {i * 200.0f, -1000, 0}, 0, glm::vec3(1));
        CollapseDef collapse;
        collapse.warn_secs = 2;
        collapse.move_secs = 1;
        collapse.stages = {{1, 0}, {2, 1}};
        collapse.fall = CollapseFall{{{0, 0, -600}, {500, 500, 50}}, {{0, 0, -400}, {300, 300, 100}}};
        floor_collapse_spawn(w, std::make_shared<const CollapseDef>(collapse), 1, {});
        auto g = lattice(nav_side, nav_side);
        // Both maps share one graph and differ in their offset, 0 and 5000 along z. A side of 224
        // gives 50,176 nodes for each.
        NavMaps& maps = w.init_resource<NavMaps>();
        maps.maps.emplace_back(g, glm::vec3(0));
        maps.maps.emplace_back(g, glm::vec3(0, 0, 5000));
    }
    // Keeps the moving ones moving: mid-way towards their state.
    void stir() {
        // Without this reset the pieces would reach their end state after some ticks and come to
        // rest, and the loop would then measure a quieter floor.
        for (whorl::Entity e : moving_doors) {
            SwingDoor& d = *world().get_mut<SwingDoor>(e);
            d.open = true;
            d.opening = 0.5f;
        }
        for (whorl::Entity e : moving_mechanisms) {
            Mechanism& m = *world().get_mut<Mechanism>(e);
            m.on = true;
            m.progress = 0.5f;
        }
    }
    void six_systems() {
        features_system(world());
        swing_doors_system(world());
        mechanisms_system(world());
        destroyables_system(world());
        floor_collapse_system(world());
        throne_system(world());
    }
};

void BM_FeatureTick(benchmark::State& state) {
    Floor f(40);
    f.stir();
    f.six_systems();  // the first step builds the blockers
    for (auto _ : state) {
        // The reset is inside the timed loop; it is a few writes to eight entities.
        f.stir();
        f.six_systems();
    }
}
BENCHMARK(BM_FeatureTick)->Unit(benchmark::kMicrosecond);

void BM_NavStepUnchanged(benchmark::State& state) {
    Floor f(224);
    // The first step does the full work for the current set of blockers, so the timed calls meet a
    // key that stays the same.
    mechanisms_nav_step(f.world());
    for (auto _ : state) mechanisms_nav_step(f.world());
}
BENCHMARK(BM_NavStepUnchanged)->Unit(benchmark::kMicrosecond);

void BM_NavStepChanged(benchmark::State& state) {
    Floor f(224);  // 2 maps of 50,176 nodes
    mechanisms_nav_step(f.world());
    whorl::Entity flip = f.moving_mechanisms.back();
    bool on = false;
    for (auto _ : state) {
        // A lift at rest, on (no blocker) or off (a blocker): the set changes.
        on = !on;
        Mechanism& m = *f.world().get_mut<Mechanism>(flip);
        // State and progress change together, so the piece is at rest both times: 1 when on, 0
        // when off. Nothing else moves it, as the feature systems are not run here.
        m.on = on;
        m.progress = on ? 1.0f : 0.0f;
        mechanisms_nav_step(f.world());
    }
}
BENCHMARK(BM_NavStepChanged)->Unit(benchmark::kMillisecond);

// The 200 gates form a ring in which each is bound to the next three, so gate 199 is bound to 0, 1
// and 2. The links contain loops.
void BM_TriggerFanOut(benchmark::State& state) {
    whorl::App app;
    app.add_plugins(SimPlugin(0));
    for (std::uint32_t i = 0; i < 200; ++i)
        mechanism_spawn(app.world(), gate(i, {i * 10.0f, 0, 0}, {(i + 1) % 200, (i + 2) % 200, (i + 3) % 200}));
    std::uint32_t id = 0;
    for (auto _ : state) {
        mechanism_trigger(app.world(), id, 2, 0);
        // 7 and 200 share no factor, so the start visits all 200 gates before it repeats: 0, 7 and
        // so on to 196, then 3.
        id = (id + 7) % 200;
        // Takes the events out after each trigger. Left in place they would pile up over the
        // iterations and the queue would keep growing.
        app.world().resource_mut<SimEvents>().take_events();
    }
}
BENCHMARK(BM_TriggerFanOut)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
