// The world objects' per-frame cost: one frame of the feature, mechanism,
// swing door, piece and decal systems over 200 features, 50 mechanisms (10
// chained), 50 swing doors, 100 props (64 pieces in the air) and 30 fire
// patches; the baked-chain search over 2,000 changed meshes; a 64-piece
// break. Targets: frame under 1 ms; search under 0.2 ms; break under 0.5 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gs_client/core/tick.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/dragon_view.hpp"
#include "gs_client/world/features_view.hpp"
#include "gs_client/world/mechanism_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/swing_door_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

using namespace gs_client;

// A world with all the objects of the frame benchmark, which the other two benchmarks build on as
// well. It adds only the plugins and resources set up here, and time moves only through step.
struct Scene {
    whorl::App app;
    std::uint64_t next = 1;
    whorl::World& w() { return app.world(); }
    template <class... C>
    whorl::Entity sim(C&&... c) {
        // Ids count up from 1 and are never reused within a scene. The entity also goes into the
        // index, as it would otherwise exist without being found by its id.
        const gs_sim::SimId id{next++};
        auto e = w().spawn(id, std::forward<C>(c)...);
        w().resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    Scene() {
        // One model file, so that the chained mechanisms' class is usable.
        const auto root = std::filesystem::temp_directory_path() / ("world_objects_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "models");
        // The content is a single letter and no real model, so nothing here may depend on the file
        // being parsed.
        std::ofstream(root / "models" / "frame.glb") << "x";
        whorl::AssetServerPlugin assets;
        assets.root = root;
        app.add_plugins(assets);
        whorl::gfx::init_meshes(app);
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        w().init_resource<gs_sim::SimIndex>();
        w().init_resource<whorl::VirtualTime>();
        w().init_resource<FrameEvents>();
        BlueprintPartList chained(2);
        chained[0].node = "root";
        chained[1].node = "Frame";
        // Parent 0 is the index of the root part in the same list, so the root has to stay first.
        chained[1].parent = 0;
        chained[1].mesh = "models/frame.glb";
        // The key must equal the cls of the first ten mechanisms below. The name BP_Unlisted has
        // no entry here.
        w().insert_resource(BlueprintParts{{{"BP_Chained", std::make_shared<const BlueprintPartList>(chained)}}});
        // Splits the 200 features by i % 3 into 67 doors, 67 traps and 66 altars.
        for (int i = 0; i < 200; ++i) {
            if (i % 3 == 0) {
                sim(gs_sim::Door{i % 2 == 0, static_cast<std::uint8_t>(i % 2)});
            } else if (i % 3 == 1) {
                gs_sim::Trap t;
                // Runs through the types in turn: i = 1, 4, 7 and 10 give 0, 1, 2 and 0.
                t.trap_type = static_cast<std::uint8_t>(i % 3 == 1 ? (i / 3) % 3 : 0);
                t.half_x = 75;
                t.half_y = 150;
                t.half_z = 40;
                t.up_ticks = 60;
                // Different counters put the traps at different points of their cycle.
                t.counter = static_cast<std::uint32_t>(i);
                sim(std::move(t));
            } else {
                sim(gs_sim::Altar{false, static_cast<std::uint8_t>(i % 5)});
            }
        }
        for (int i = 0; i < 50; ++i) {
            // Each mechanism has a definition of its own, because the first ten are changed below;
            // the swing doors and props share one each.
            auto def = std::make_shared<gs_sim::MechanismDef>();
            def->cls = "BP_Unlisted";
            def->travel = {0, 0, 300};
            gs_sim::MechPart p;
            p.half = {100, 10, 150};
            def->parts = {p, p};
            if (i < 10) {
                def->cls = "BP_Chained";
                def->chain = gs_sim::MechChain{{0, 0, 500}, {0, 0, 0}, 25};
            }
            gs_sim::Mechanism m;
            m.def = def;
            m.progress = 0.5f;
            // Mechanisms stand 100 apart on x, so the chained ones are at 0 to 900. The search
            // benchmark places its meshes by these positions.
            sim(std::move(m), whorl::physics::Position{{i * 100.0f, 0, 0}});
        }
        auto door_def = std::make_shared<gs_sim::SwingDoorDef>();
        door_def->name = "BP_Unlisted";
        door_def->swing_angle = 90;
        door_def->leaves.resize(2);
        for (int i = 0; i < 50; ++i) {
            gs_sim::SwingDoor d;
            d.def = door_def;
            d.opening = 0.3f;
            sim(std::move(d), whorl::physics::Position{{0, i * 100.0f, 0}});
        }
        auto prop = std::make_shared<gs_sim::DestroyableDef>();
        prop->name = "Bench";
        prop->model = "models/bench.glb";
        prop->scale = {1, 1, 1};
        for (int i = 0; i < 100; ++i) {
            gs_sim::Destroyable d;
            d.def = prop;
            // Full health, so that the break function finds no broken prop among these 100.
            sim(std::move(d), gs_sim::Health{10, 10});
        }
        step(0.016f);
        // The views are made here, after all objects exist. The spawn calls in the measured frames
        // then look for new objects and find none.
        features_view_spawn(w());
        mechanism_view_spawn(w());
        swing_door_view_spawn(w());
        destroyable_view_spawn(w());
        auto& meshes = w().resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
        const auto mesh = meshes.add(whorl::gfx::cuboid(glm::vec3(0.1f)));
        for (int i = 0; i < 64; ++i) w().spawn(mesh_piece(mesh), whorl::Transform{});
        auto& events = w().resource_mut<FrameEvents>().events;
        for (int i = 0; i < 30; ++i) {
            // The id 999 belongs to none of the objects spawned so far, which use 1 to 400.
            auto e = gs_sim::SimEvent::of(gs_sim::SimEventKind::DragonFire, gs_sim::SimId{999});
            e.f32s = {200.0f, 0.0f, 1e6f, 0.0f};
            e.vectors[2] = {0.0f, 0, 0};
            events.push_back(e);
        }
        dragon_view_fire_patches(w());
        // The patches have been made from the events by now. Left in place, the events would be
        // read again in every measured frame.
        events.clear();
    }
    static Piece mesh_piece(whorl::Handle<whorl::gfx::Mesh>) {
        Piece p;
        p.velocity = {1, 2, 0};
        p.spin_speed = 2;
        // A floor this deep keeps the pieces falling for the whole run, so none comes to rest and
        // drops out of the work.
        p.floor = -1e6f;
        return p;
    }
    void step(float s) {
        // Seconds become whole nanoseconds by cutting off the fraction: 0.016f gives 16,000,000.
        // The value must not be negative, as the target type is unsigned.
        w().resource_mut<whorl::VirtualTime>().time.advance_by(
            whorl::Duration::from_nanos(static_cast<std::uint64_t>(s * 1e9)));
    }
};

// Runs the functions in the order of a frame: within each group the new views are spawned first
// and updated after.
void BM_WorldObjectsFrame(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.step(0.016f);
        features_view_spawn(s.w());
        features_view_traps(s.w());
        mechanism_view_spawn(s.w());
        mechanism_view_lever_cranks(s.w());
        mechanism_view_escape_locks(s.w());
        mechanism_view_chain_links(s.w());
        swing_door_view_spawn(s.w());
        swing_door_view_update(s.w());
        destroyable_view_spawn(s.w());
        destroyable_view_break(s.w());
        destroyable_view_pieces_fall(s.w());
        dragon_view_fire_patches(s.w());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorldObjectsFrame)->Unit(benchmark::kMicrosecond);

void BM_HideBakedChains(benchmark::State& state) {
    Scene s;
    std::vector<whorl::Entity> meshes;
    for (int i = 0; i < 2000; ++i) {
        // Every tenth near a closed-pose link, the rest far from any.
        whorl::GlobalTransform g;
        // Every tenth mesh gets x = i / 200, a whole number from 0 to 9, which puts 20 meshes at
        // each chained mechanism, at 100 simulation units to the metre. Mesh 450 is at 2, beside
        // the mechanism at 200. The others start at 501.
        g.matrix[3] = glm::vec4(i % 10 == 0 ? static_cast<float>(i / 200) : 500.0f + static_cast<float>(i), 0.0f,
                                0.0f, 1.0f);
        meshes.push_back(s.w().spawn(whorl::gfx::Mesh3d{}, g, whorl::Visibility::Inherited));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Writing to the transforms makes all 2,000 meshes count as changed again; without this a
        // later pass would have nothing to search.
        for (auto e : meshes) s.w().get_mut<whorl::GlobalTransform>(e)->matrix[3].y += 1e-3f;
        state.ResumeTiming();
        mechanism_view_hide_baked_chains(s.w());
    }
}
BENCHMARK(BM_HideBakedChains)->Unit(benchmark::kMicrosecond);

void BM_Break64Pieces(benchmark::State& state) {
    Scene s;
    // Builds the text of a piece file with 64 equal pieces. Each is one triangle: nine numbers for
    // three corners, as many for the normals, two texture coordinates per corner and three
    // indices.
    std::string file = "{\"pieces\": [";
    for (int k = 0; k < 64; ++k)
        file += std::string(k ? "," : "") +
                R"({"at": [10, 20, 30], "p": [0,0,0, 1,0,0, 0,1,0], "n": [0,0,1, 0,0,1, 0,0,1], "uv": [0,0, 1,0, 0,1], "i": [0,1,2]})";
    file += "]}";
    // Answers every request with the same text, whatever name is asked for, so no file is read.
    // The function holds its own copy of the text.
    s.w().insert_resource(PieceFileSource{[file](std::string_view) { return std::optional<std::string>(file); }});
    auto prop = std::make_shared<gs_sim::DestroyableDef>();
    prop->name = "Break";
    prop->model = "models/break.glb";
    prop->scale = {1, 1, 1};
    destroyable_view_break(s.w());  // the cache fills once; breaks reuse it
    for (auto _ : state) {
        state.PauseTiming();
        gs_sim::Destroyable d;
        d.def = prop;
        // Health 0 is what marks this prop as broken, in contrast to the scene's props with 10.
        const auto e = s.sim(std::move(d), gs_sim::Health{0, 10});
        // The view is spawned by hand with the prop's id, which ties the two together without
        // running the spawn function.
        s.w().spawn(PropView{*s.w().get<gs_sim::SimId>(e)}, whorl::Transform{}, whorl::Visibility::Inherited);
        state.ResumeTiming();
        destroyable_view_break(s.w());
        state.PauseTiming();
        // Removes the pieces of this break, and on the first pass also the 64 of the scene.
        // Otherwise each pass would run in a world with more pieces than the last.
        for (auto p : whorl::query<whorl::Entity, whorl::With<Piece>>(s.w()).entities()) s.w().despawn(p);
        for (auto v : whorl::query<whorl::Entity, whorl::With<PropView>>(s.w()).entities()) s.w().despawn(v);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Break64Pieces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
