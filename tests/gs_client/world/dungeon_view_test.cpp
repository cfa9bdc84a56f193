/*
 * Checks which commands building a dungeon queues, which views runtime portals get and which
 * floor's entities show. The build tests set resources such as the seed on a headless client, run
 * a build and compare the queue it leaves with a plan generated from the same seed. The portal
 * test feeds in spawn and despawn events by hand and counts the parts carrying each id. The floor
 * tests use a bare world and call the visibility functions directly, the marker pass before the
 * floor pass. Simulation positions are centimetres with z up; view transforms are metres with y
 * up.
 */
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"

#include <filesystem>
#include <map>
#include <numbers>

#include "gs_client/client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

#include <gtest/gtest.h>

using namespace gs_client;
using gs_client::testing::Client;
using gs_client::testing::LogLines;

namespace {

// The asset stores the level's visuals go into, which the headless client lacks.
void add_stores(Client& c) {
    // Each store is added only when absent, because build() calls this every time and a test may
    // build twice on one client. Inserting again would replace a store whose handles the first
    // build's entities still hold.
    if (!c.world().has_resource<whorl::AssetServer>()) {
        whorl::AssetServerPlugin assets;
        assets.root = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "assets";
        c.app.add_plugins(assets);
    }
    if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(c.app);
    if (!c.world().has_resource<whorl::Assets<whorl::Texture>>()) whorl::init_images(c.app);
    if (!c.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
        c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
}

struct Built {
    std::vector<gs_sim::SimCommand> commands;
};

// Runs one build and takes the queue before any simulation tick can consume it. The resources that
// steer the build must be set before the call.
Built build(Client& c) {
    add_stores(c);
    // Drops what earlier frames queued, so index 0 is the build's own first command. It also puts
    // the vector, moved from at the end of a previous call, back into a known empty state.
    c.res<gs_sim::CommandQueue>().commands.clear();
    dungeon_view_build_crypt(c.world());
    return {std::move(c.res<gs_sim::CommandQueue>().commands)};
}

template <class T>
std::size_t count(const Built& b) {
    std::size_t n = 0;
    // holds_alternative gives a bool, which adds 0 or 1.
    for (const auto& c : b.commands) n += std::holds_alternative<T>(c);
    return n;
}

TEST(DungeonView, AGeneratedRunIsAskedForInOrder) {
    Client c;
    c.frames(1);
    c.res<PlaySpace>().seed = 7;
    c.res<RunLength>().seconds = 0;
    // The expected plan comes from a separate call with the same seed, so this test also relies on
    // the generator giving equal results for equal seeds.
    const auto plan = gs_sim::dungeon_generate(7);
    const Built b = build(c);
    std::size_t boxes = 0, monsters = 0, chests = 0, portals = 0;
    for (const auto& f : plan.floors) {
        boxes += f.boxes.size();
        chests += f.chests.size();
        portals += f.portals.size();
        monsters += f.monsters.size();
    }
    // With no boxes the loop below would check nothing and still pass.
    ASSERT_GT(boxes, 0u);
    // The boxes come first, then each floor's population, the player and the clock last.
    for (std::size_t i = 0; i < boxes; ++i)
        EXPECT_TRUE(std::holds_alternative<gs_sim::cmd::SpawnLevelBox>(b.commands[i])) << i;
    EXPECT_EQ(count<gs_sim::cmd::SpawnChest>(b), chests);
    EXPECT_EQ(count<gs_sim::cmd::SpawnPortal>(b), portals);
    // The next line subtracts 2 from an unsigned size, which would wrap round on a shorter queue,
    // so the test has to stop here instead of going on.
    ASSERT_GE(b.commands.size(), 2u);
    const auto& player = std::get<gs_sim::cmd::SpawnActor>(b.commands[b.commands.size() - 2]);
    EXPECT_EQ(player.kind, gs_sim::Kind::Player);
    EXPECT_EQ(player.position, plan.floors[0].start);
    EXPECT_EQ(std::get<gs_sim::cmd::StartRunClock>(b.commands.back()).seconds, 1u);  // length 0: 1 s
    std::size_t monster_spawns = 0;
    for (const auto& k : b.commands)
        if (auto* a = std::get_if<gs_sim::cmd::SpawnActor>(&k); a && a->kind == gs_sim::Kind::Monster) ++monster_spawns;
    EXPECT_EQ(c.res<MonsterSpawns>().entries.size(), monster_spawns);
    // The plan's monster count is only an upper bound; the exact check is the one above, one
    // MonsterSpawns entry for each monster command.
    EXPECT_LE(monster_spawns, monsters);
    EXPECT_EQ(c.res<CurrentDungeon>().seed, 7u);
    EXPECT_EQ(c.res<CurrentDungeon>().floors.size(), plan.floors.size());
    EXPECT_FLOAT_EQ(c.res<LookAngles>().yaw, wrap_yaw(plan.floors[0].start_yaw));

    // Emptied by hand so that the last check shows the peaceful build added no entries, rather
    // than finding those of the first build.
    c.res<MonsterSpawns>().entries.clear();
    c.res<Peaceful>().on = true;
    const Built quiet = build(c);
    for (const auto& k : quiet.commands) {
        if (auto* a = std::get_if<gs_sim::cmd::SpawnActor>(&k)) {
            EXPECT_EQ(a->kind, gs_sim::Kind::Player);
        }
    }
    EXPECT_TRUE(c.res<MonsterSpawns>().entries.empty());
}

TEST(DungeonView, WithoutALoadableMapTheProfilesSeedPlaysTheGeneratedDungeon) {
    Client c;
    c.frames(1);
    c.res<PlayMap>().key = "nowhere";  // names no map: the castle
    c.res<CryptLoader>() = CryptLoader{};
    LogLines logs;
    // The seed follows the profile's run count: 0 runs gives 1 and 1 run gives 7920, so successive
    // runs get different dungeons.
    for (std::uint32_t runs : {0u, 1u}) {
        // Each pass starts without a current map, so the second build can't pick up anything the
        // first one left there.
        c.res<CurrentCrypt>().map.reset();
        c.res<ProfileRes>().profile.runs = runs;
        build(c);
        EXPECT_EQ(c.res<CurrentDungeon>().seed, runs == 0 ? 1u : 7920u);
    }
    const auto seeds = logs.matching("dungeon seed ");
    // One line for each build. The assertion also guards the two indexed reads below.
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_NE(seeds[0].find("dungeon seed 1: floor 1: "), std::string::npos);
    EXPECT_NE(seeds[1].find("dungeon seed 7920: "), std::string::npos);
}

TEST(DungeonView, YawsWrapAndRuntimePortalsNameTheirWay) {
    // Wrapping adds or takes off a full turn: -pi/2 becomes 3pi/2, and 7 becomes about 0.717.
    EXPECT_NEAR(wrap_yaw(-std::numbers::pi_v<float> / 2), 3 * std::numbers::pi_v<float> / 2, 1e-5f);
    EXPECT_NEAR(wrap_yaw(7.0f), 7.0f - 6.2831855f, 1e-6f);
    // The last field chooses between the way down (0) and extraction (1). With extraction, a third
    // field of 3 instead of 0 changes the label to the device's.
    EXPECT_EQ(runtime_portal_look(gs_sim::Portal{std::nullopt, 0, 0.0f, 0}).second, "Portal down");
    EXPECT_EQ(runtime_portal_look(gs_sim::Portal{std::nullopt, 0, 0.0f, 1}).second, "Extraction");
    EXPECT_EQ(runtime_portal_look(gs_sim::Portal{std::nullopt, 0, 3.0f, 1}).second, "Extraction device");
}

// A portal the run opens gets its ring, disc, light and label at its base,
// 90 cm under its centre; one spawned where a placed marker stands already
// has its view, and a despawned one takes its view along.
TEST(DungeonView, ARuntimePortalGetsAViewAtItsBaseUnlessAMarkerStandsThere) {
    Client c;
    c.frames(1);
    add_stores(c);
    auto& w = c.world();
    // Puts a portal into the world and returns the event announcing it. The event holds just the
    // kind and the id, so the position is reachable only through the SimIndex entry, which must
    // exist before the view handles the event.
    auto portal = [&](std::uint64_t id, glm::vec3 at) {
        w.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{id},
                                                  w.spawn(gs_sim::Portal{}, whorl::physics::Position{at}));
        gs_sim::SimEvent e;
        e.kind = gs_sim::SimEventKind::Spawned;
        e.bytes[0] = static_cast<std::uint8_t>(gs_sim::Kind::Portal);
        e.ids[0] = gs_sim::SimId{id};
        return e;
    };
    // Half a centimetre off portal 78's base at (3000, 0, 0), so the match between marker and
    // portal has to allow a small distance.
    w.spawn(PortalMarker{{3000.5f, 0.0f, 0.0f}});
    w.insert_resource(FrameEvents{{portal(77, {1000, 2000, 590}), portal(78, {3000, 0, 90})}});
    dungeon_view_portals(w);
    std::map<std::uint64_t, std::size_t> parts;
    float ring = 0.0f;
    // The pointer terms are optional, so parts without a mesh are counted too. The height is the
    // largest among the mesh parts: z 590 less 90 is 500 cm, or 5 m, and the ring adds 1 m.
    whorl::query<const RuntimePortal&, const whorl::Transform*, const whorl::gfx::Mesh3d*>(w).for_each(
        [&](const RuntimePortal& r, const whorl::Transform* t, const whorl::gfx::Mesh3d* mesh) {
            ++parts[r.id.value];
            if (t && mesh) ring = std::max(ring, t->translation.y);
        });
    EXPECT_EQ(parts[77], 4u);
    EXPECT_EQ(parts[78], 0u);
    EXPECT_NEAR(ring, 6.0f, 1e-4f);  // base 500 cm, ring 1 m above it
    gs_sim::SimEvent gone;
    gone.kind = gs_sim::SimEventKind::Despawned;
    gone.ids[0] = gs_sim::SimId{77};
    // Replaces the earlier events, so the second call sees the despawn alone. That event names no
    // kind; the view's parts are found by id.
    w.insert_resource(FrameEvents{{gone}});
    dungeon_view_portals(w);
    std::size_t left = 0;
    whorl::query<const RuntimePortal&>(w).for_each([&](const RuntimePortal&) { ++left; });
    EXPECT_EQ(left, 0u);
}

class Floors : public ::testing::Test {
protected:
    void SetUp() override {
        world.init_resource<gs_sim::SimIndex>();
        world.init_resource<LocalPlayer>();
        world.init_resource<TopDown>();
    }
    whorl::Entity on(std::uint32_t floor) { return world.spawn(OnFloor{floor}, whorl::Visibility::Inherited); }
    // Dereferences the result, so the entity must have been spawned with a Visibility.
    whorl::Visibility vis(whorl::Entity e) { return *world.get<whorl::Visibility>(e); }
    // Makes the local player findable the way the view looks it up: LocalPlayer's id, then
    // SimIndex, then Position. Call it once in a test, since it registers id 1 each time.
    void player_at(float x) {
        auto e = world.spawn(whorl::physics::Position{{x, 0, 0}});
        world.resource_mut<gs_sim::SimIndex>().insert(gs_sim::SimId{1}, e);
        world.resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    }
    whorl::World world;
};

TEST_F(Floors, OneFloorIsShownByThePlayersXOrTheSelector) {
    const auto a = on(0), b = on(1);
    // The actor has no OnFloor; its floor comes from its transform, 210 m being the 21000 cm noted
    // below.
    const auto actor = world.spawn(ActorView{gs_sim::SimId{9}}, whorl::Transform::from_translation({210.0f, 0, 0}),
                                   whorl::Visibility::Inherited);
    dungeon_view_floor_visibility(world);  // no player: nothing changes
    EXPECT_EQ(vis(b), whorl::Visibility::Inherited);
    player_at(25000.0f);
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(a), whorl::Visibility::Hidden);
    EXPECT_EQ(vis(b), whorl::Visibility::Inherited);
    EXPECT_EQ(vis(actor), whorl::Visibility::Inherited);  // 21000 cm: floor 1
    // The selector counts floors from 1, so 1 shows floor index 0 although the player still stands
    // on index 1.
    world.resource_mut<TopDown>().floor = 1;
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(a), whorl::Visibility::Inherited);
    EXPECT_EQ(vis(actor), whorl::Visibility::Hidden);
    // Beyond the two floors present. Index 1 shows, which is both the last floor and the player's.
    world.resource_mut<TopDown>().floor = 3;
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(b), whorl::Visibility::Inherited);
}

TEST_F(Floors, AClosedPortalHidesItsMarkerOnAnyFloor) {
    const glm::vec3 at{100, 200, 0};
    const auto ring = world.spawn(OnFloor{0}, PortalMarker{at}, whorl::Visibility::Inherited);
    const auto label = world.spawn(PortalMarker{at}, WorldLabel{}, whorl::Visibility::Inherited);
    // Closed because open_in is 300. It sits 0.5 cm aside and 90 cm above the marker, the usual
    // height of a portal's centre over its base, and still has to match it.
    const auto portal = world.spawn(gs_sim::Portal{std::nullopt, 300, 0.0f, 0},
                                    whorl::physics::Position{at + glm::vec3(0.5f, 0, 90)});
    player_at(0.0f);
    // The marker pass goes first; the floor pass after it must not bring back a ring on the
    // current floor whose portal is closed.
    dungeon_view_marker_visibility(world);
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(ring), whorl::Visibility::Hidden);  // closed, on the current floor
    EXPECT_EQ(vis(label), whorl::Visibility::Hidden);
    world.insert(label, whorl::Visibility::Inherited);  // the label system shows it again each frame
    dungeon_view_marker_visibility(world);
    EXPECT_EQ(vis(label), whorl::Visibility::Hidden);  // and the closed portal takes it away
    world.get_mut<gs_sim::Portal>(portal)->open_in = 0;
    dungeon_view_marker_visibility(world);
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(ring), whorl::Visibility::Inherited);
    EXPECT_EQ(vis(label), whorl::Visibility::Hidden);  // open: where it shows is the label system's call
    world.insert(label, whorl::Visibility::Inherited);
    dungeon_view_marker_visibility(world);
    EXPECT_EQ(vis(label), whorl::Visibility::Inherited);
    world.spawn(OnFloor{1}, whorl::Visibility::Inherited);
    // Moves the existing player through the index instead of calling player_at, which would
    // register id 1 a second time.
    world.get_mut<whorl::physics::Position>(*world.resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->value.x =
        25000.0f;
    dungeon_view_marker_visibility(world);
    dungeon_view_floor_visibility(world);
    EXPECT_EQ(vis(ring), whorl::Visibility::Hidden);  // open, but another floor
    EXPECT_EQ(vis(label), whorl::Visibility::Inherited);  // labels carry no floor
}

}  // namespace
