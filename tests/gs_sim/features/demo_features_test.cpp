#include "demo_data/features.hpp"

#include <gtest/gtest.h>

#include "../asset_fixture.hpp"
#include "feature_fixture.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

// The first indexed object that `pick` accepts.
template <class F>
std::optional<SimId> find_id(Sim& sim, F&& pick) {
    for (const auto& [id, e] : sim.world().resource<SimIndex>()) {
        if (sim.world().is_alive(e) && pick(e)) return SimId{id};
    }
    return std::nullopt;
}

void place(Sim& sim, SimId id, glm::vec3 at) {
    sim.world().get_mut<phys::Position>(sim.entity(id))->value = at;
}

TEST(DemoFeatures, TheDemoCryptPlaysItsFeatures) {
    ScratchRoot dir("demo_features");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    ASSERT_TRUE(gs_demo::write_demo_features(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    ASSERT_EQ(map->floors[0].doors.size(), 2u);
    ASSERT_EQ(map->floors[0].mechanisms.size(), 2u);
    ASSERT_TRUE(map->floors[1].collapse);
    const RunPlan plan = crypt_roll_floors(*map, 5, monster_flies_by_table(dir.root()));
    bool trigger_monster = false;
    for (const auto& m : plan.floors[0].monsters) trigger_monster |= m.mechanism == 0u;
    EXPECT_TRUE(trigger_monster);

    Sim sim;
    sim.world().insert_resource(feature_defs_for_root(dir.root()));
    for (SimCommand& c : crypt_plan_commands(&*map, plan.floors, {}).commands) sim.push(std::move(c));
    sim.push(cmd::StartRunClock{600});
    sim.tick();
    EXPECT_TRUE(notice_texts(sim).empty());
    auto& w = sim.world();

    // Open the two-leaf door by holding the interact key for half a second.
    const auto door = find_id(sim, [&](Entity e) {
        const SwingDoor* d = w.get<SwingDoor>(e);
        return d && d->def->name == "BP_DemoDoubleDoor" && d->leaves.size() == 2;
    });
    ASSERT_TRUE(door);
    const SimId player = character(sim, Kind::Player, sim.pos(*door) + glm::vec3(-100, 0, 92));
    sim.push(cmd::Interact{player, *door});
    sim.tick(16);
    ASSERT_EQ(events_of(sim, SimEventKind::SwingDoorMoved).size(), 1u);
    EXPECT_TRUE(w.get<SwingDoor>(sim.entity(*door))->open);
    sim.tick(40);  // swung open and at rest

    // Pull the lever: the gate starts 30 ticks after the hold and is up 30 ticks later.
    const auto lever = find_id(sim, [&](Entity e) { return w.has<Lever>(e); });
    ASSERT_TRUE(lever);
    const Lever lever_rec = *w.get<Lever>(sim.entity(*lever));
    const Entity gate = sim.entity(lever_rec.mechanism);
    place(sim, player, lever_rec.pos + glm::vec3(0, 100, 92));
    sim.push(cmd::Interact{player, *lever});
    sim.tick(31);
    EXPECT_TRUE(w.get<Lever>(sim.entity(*lever))->on);
    std::uint64_t key = w.resource<NavMaps>().key;
    int key_changes = 0;
    int moving_ticks = 0;
    for (int t = 0; t < 70; ++t) {
        sim.tick();
        if (w.resource<NavMaps>().key != key) ++key_changes;
        key = w.resource<NavMaps>().key;
        const float p = w.get<Mechanism>(gate)->progress;
        if (p > 0.0f && p < 1.0f) ++moving_ticks;
    }
    EXPECT_EQ(w.get<Mechanism>(gate)->progress, 1.0f);
    EXPECT_EQ(moving_ticks, 29);  // the 30th step reaches the full pose
    EXPECT_EQ(key_changes, 1);
    bool blocked = false;
    for (std::uint8_t m : w.resource<NavMaps>().blocked.at(0).mask) blocked |= m != 0;
    EXPECT_TRUE(blocked);

    // Break the barrel: its body goes at once.
    const auto barrel = find_id(sim, [&](Entity e) {
        const Destroyable* d = w.get<Destroyable>(e);
        return d && d->def->name == "DemoBarrel";
    });
    ASSERT_TRUE(barrel);
    EXPECT_EQ(w.get<LootSource>(sim.entity(*barrel))->source, 155u);
    const Entity body = *w.get<Destroyable>(sim.entity(*barrel))->body;
    w.get_mut<Health>(sim.entity(*barrel))->current = 0;
    sim.tick();
    EXPECT_FALSE(w.is_alive(body));

    // Stand on the trap until it rises.
    const auto trap = find_id(sim, [&](Entity e) { return w.has<Trap>(e); });
    ASSERT_TRUE(trap);
    const SimId victim = character(sim, Kind::Dummy, sim.pos(*trap) + glm::vec3(0, 0, 50));
    bool hurt = false;
    for (int t = 0; t < 121 && !hurt; ++t) {
        sim.tick();
        for (const auto& e : events_of(sim, SimEventKind::Hit)) hurt |= e.ids[1] == victim;
    }
    EXPECT_TRUE(hurt);

    // A phased boss dies on floor 1: its throne goes down.
    const glm::vec3 floor1 = crypt_map_floor_offset(*map, 1);
    const SimId boss = character(sim, Kind::Dummy, floor1 + glm::vec3(1800, 1800, 140), 0);
    MonsterKit kit;
    kit.boss_phases = BossPhaseTimings{};
    w.insert(sim.entity(boss), kit);
    sim.tick();
    ASSERT_EQ(events_of(sim, SimEventKind::ThroneEvent).size(), 1u);
    std::size_t thrones = 0;
    whorl::query<Entity, const ThronePiece&>(w).for_each([&](Entity e, const ThronePiece&) {
        ++thrones;
        EXPECT_TRUE(w.has<phys::ColliderDisabled>(e));
    });
    EXPECT_EQ(thrones, 1u);

    // Start the collapse by id: a player over the pit falls and dies.
    const SimId faller = character(sim, Kind::Player, floor1 + glm::vec3(900, 1000, 92));
    sim.tick(10);
    EXPECT_NEAR(sim.pos(faller).z, 90.0f, 5.0f);  // standing on the pit's piece
    sim.push(cmd::StartFloorCollapse{1});
    bool died = false;
    for (int t = 0; t < 300 && !died; ++t) {
        sim.tick();
        for (const auto& e : events_of(sim, SimEventKind::Death)) died |= e.ids[0] == faller;
    }
    EXPECT_TRUE(died);
    EXPECT_LT(sim.pos(faller).z, -200.0f);
    EXPECT_GE(events_of(sim, SimEventKind::CollapseStage).size(), 1u);
}

TEST(DemoFeatures, DoorReferencesThatClimbOutReadAsMissing) {
    ScratchRoot dir("demo_door_paths");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    ASSERT_TRUE(gs_demo::write_demo_features(dir.path));
    SwingDoorDefs defs;
    EXPECT_TRUE(defs.get(dir.root(), gs_demo::kDemoHollowDoor));
    // The same file, named through a climb out of the content folder and back.
    EXPECT_FALSE(defs.get(dir.root(),
                          "/Game/../Content/Demo/Doors/BP_DemoHollowDoor.BP_DemoHollowDoor_C"));
    EXPECT_FALSE(defs.get(dir.root(), "/Game/Demo/Doors/../Doors/BP_DemoHollowDoor.X"));
    auto read = swing_door_read_blueprint(dir.root(), "/Game/Demo/Doors/../Doors/BP_DemoHollowDoor.X");
    ASSERT_FALSE(read);
    // The package path ends before the first dot, so the climb never reaches
    // the file system: what is left names no file.
    EXPECT_EQ(read.error().message(), "/Game/Demo/Doors/ not decoded");
    // The lookup under the reader holds on its own: a package path with a
    // climb reads as missing, even where the climb would land on the file.
    EXPECT_TRUE(asset_json_loose_then_assets(dir.root(), "/Game/Demo/Doors/BP_DemoHollowDoor"));
    EXPECT_FALSE(asset_json_loose_then_assets(dir.root(), "/Game/../Content/Demo/Doors/BP_DemoHollowDoor"));
    EXPECT_FALSE(asset_json_loose_then_assets(dir.root(), "/Game/Demo/Doors/../Doors/BP_DemoHollowDoor"));
}

}  // namespace
}  // namespace gs_sim
