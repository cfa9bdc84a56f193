/*
 * Drives swinging doors through a headless simulation: a door is spawned from a definition, a
 * player's use starts a timed hold, and later ticks finish that hold, turn the leaves and push
 * characters out of their way. Definitions reach the spawn code through a world resource, so each
 * test that spawns a door installs one first. Refusals are read back as notice texts, and progress
 * as events or components. Times are written in seconds but counted in ticks at 30 a second, so
 * many checks stop one tick before a change and then step over it.
 */
#include "gs_sim/features/swing_doors.hpp"

#include <gtest/gtest.h>

#include "feature_fixture.hpp"
#include "gs_sim/features/features.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

// One leaf 100 cm wide hinged at the door's position: shut, its centre lies
// 50 cm along +X.
SwingDoorDef door_def(float open_secs = 0.5f, float close_secs = 0.0f, float interval = 0.0f) {
    // The defaults give a 90 degree swing over 1 s (30 ticks), a reach of 200 cm, no close time
    // and no wait between uses. Tests pass only the times they are about.
    SwingDoorDef d;
    d.name = "BP_TestDoor";
    d.swing_angle = 90;
    d.move_duration = 1;
    d.open_base_interact_time = open_secs;
    d.close_base_interact_time = close_secs;
    d.base_interact_distance = 200;
    d.interaction_interval = interval;
    d.leaves = {LeafDef{{0, 0, 0}, {50, 0, 0}, {50, 5, 100}, -1, kLeafSolid}};
    return d;
}

// The definition moves into one shared, immutable object that the lookup captures, so it outlives
// this call. Only the package name "door" resolves; another name gets null, which the spawn
// refuses.
void use_defs(Sim& sim, SwingDoorDef def) {
    auto shared = std::make_shared<const SwingDoorDef>(std::move(def));
    sim.world().insert_resource(FeatureDefs{
        [shared](std::string_view p) { return p == "door" ? shared : nullptr; }, nullptr});
}

// The spawn call's result is not used here, so the id is taken from the newest one handed out. It
// must be read straight after the spawn, before anything else gets an id.
SimId door_at(Sim& sim, glm::vec3 at, float yaw = 0, glm::vec3 scale = glm::vec3(1)) {
    swing_door_spawn(sim.world(), "door", at, yaw, scale);
    return last_id(sim);
}

// The id must name a live door, since both lookups are dereferenced unchecked. Tests call this
// again after a tick to see the new state.
const SwingDoor& door_of(Sim& sim, SimId id) { return *sim.world().get<SwingDoor>(sim.entity(id)); }

TEST(SwingDoors, SpawnPlacesLeavesAndRefusesUnknownPackages) {
    Sim sim;
    SwingDoorDef def = door_def();
    // The hinge lies 50 cm along the door's X and the leaf's centre 40 cm along Y from that hinge,
    // so a mix-up of axes or of the rotation shows in the result.
    def.leaves[0] = LeafDef{{50, 0, 0}, {0, 40, 0}, {10, 10, 10}, -1, kLeafHollow};
    use_defs(sim, def);
    swing_door_spawn(sim.world(), "nope", {}, 0, glm::vec3(1));
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"not a swing door"}));
    // Id 0 means that no id was handed out: the refused spawn leaves only its notice behind.
    EXPECT_EQ(last_id(sim), SimId{0});
    const SimId door = door_at(sim, {1000, 0, 0}, 90);
    const SwingDoor& d = door_of(sim, door);
    ASSERT_EQ(d.leaves.size(), 1u);
    const glm::vec3 c = sim.world().get<phys::Position>(d.leaves[0])->value;
    // Hinge plus offset is (50, 40). Turned by the door's yaw of 90 degrees it becomes (-40, 50),
    // and adding the door's x of 1000 gives (960, 50).
    EXPECT_NEAR(c.x, 1000 - 40, 1e-3);
    EXPECT_NEAR(c.y, 50, 1e-3);
    EXPECT_EQ(sim.world().get<phys::CollisionLayers>(d.leaves[0])->memberships, 2u);
    // A leaf is an entity of its own with its own position and collision layers, and it links back
    // to its door.
    EXPECT_EQ(sim.world().get<DoorLeaf>(d.leaves[0])->door, sim.entity(door));
}

TEST(SwingDoors, HoldTimesAffixesAndRefusals) {
    Sim sim;
    use_defs(sim, door_def());
    const SimId door = door_at(sim, {0, 0, 0});
    // 150 cm from the shut leaf's centre at (50, 0), so inside the reach of 200.
    const SimId player = character(sim, Kind::Player, {50, 150, 0});
    const SimId monster = character(sim, Kind::Monster, {50, 150, 0});
    const SimId far = character(sim, Kind::Player, {50, 300, 0});
    // The last argument is the health. At 0 the character counts as dead, and its use gets the
    // same "out of reach" text as one from too far away, even at 100 cm.
    const SimId dead = character(sim, Kind::Player, {50, 100, 0}, 0);
    swing_door_use(sim.world(), monster, door);
    swing_door_use(sim.world(), far, door);  // 300 from the leaf centre, 250 from the door
    swing_door_use(sim.world(), dead, door);
    swing_door_use(sim.world(), player, SimId{77});
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"only players use doors", "out of reach",
                                                                "out of reach", "unknown id"}));
    swing_door_use(sim.world(), player, door);
    const Interacting hold = *sim.world().get<Interacting>(sim.entity(player));
    // 0.5 s at 30 ticks a second is 15 ticks.
    EXPECT_EQ(hold.end - hold.start, 15u);
    swing_door_use(sim.world(), player, door);  // again: nothing new
    auto started = events_of(sim, SimEventKind::InteractionStarted);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].f32s[0], 0.5f);
    // The repeated use must not restart the hold either: its end tick stays where the first use
    // put it.
    EXPECT_EQ(sim.world().get<Interacting>(sim.entity(player))->end, hold.end);

    WornAttributes worn;
    worn.values["affix_speed_level_interact_speed_rate"] = 0.8;
    const SimId quick = character(sim, Kind::Player, {50, 100, 0});
    sim.world().insert(sim.entity(quick), worn);
    swing_door_use(sim.world(), quick, door);
    // The speed rate divides the hold time, and 0.8 counts only as 0.5 here: 0.5 / 1.5 = 0.3333 s,
    // which is 10 ticks, where 0.5 / 1.8 would give about 0.278 s.
    EXPECT_EQ(events_of(sim, SimEventKind::InteractionStarted).back().f32s[0], 0.33333334f);
    const Interacting q = *sim.world().get<Interacting>(sim.entity(quick));
    EXPECT_EQ(q.end - q.start, 10u);
}

// Follows one door through a full cycle on the tick counter: hold, opening swing, refusal while
// moving, refusal while waiting, then a close without a hold time.
TEST(SwingDoors, AHoldOpensTheDoorOnItsEndTickAndItSwingsIn30Ticks) {
    Sim sim;
    use_defs(sim, door_def(0.5f, 0.0f, 2.0f));
    const SimId door = door_at(sim, {0, 0, 0});
    const SimId player = character(sim, Kind::Dummy, {50, 100, 0});
    *sim.world().get_mut<Kind>(sim.entity(player)) = Kind::Player;
    swing_door_use(sim.world(), player, door);
    // Read after the use and before the first tick, so it is the tick on which the hold began. The
    // later tick numbers are counted from it.
    const std::uint64_t start = sim.world().resource<TickCount>().value;
    sim.tick(15);  // ticks start .. start + 14
    EXPECT_FALSE(door_of(sim, door).open);
    // This runs tick start + 15, the end tick of the hold. The door opens in it and the leaf
    // already takes its first step.
    sim.tick();
    ASSERT_TRUE(door_of(sim, door).open);
    EXPECT_EQ(door_of(sim, door).direction, 1.0f);  // facing yaw 0 along the door's yaw
    auto toggled = events_of(sim, SimEventKind::SwingDoorMoved);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0].bytes[0], 1);
    // The 2 s interval is 60 ticks and counts from the tick the door opened, not from the use or
    // the end of the swing.
    EXPECT_EQ(door_of(sim, door).ready_at, start + 15 + 60);
    // With the opening tick that makes 29 of the 30 steps, so the leaf is still moving and a use
    // is refused as busy.
    sim.tick(28);
    EXPECT_LT(door_of(sim, door).opening, 1.0f);
    swing_door_use(sim.world(), player, door);
    EXPECT_EQ(notice_texts(sim).back(), "the door is busy");
    sim.tick();
    EXPECT_EQ(door_of(sim, door).opening, 1.0f);
    swing_door_use(sim.world(), player, door);  // at rest but within the interval
    // A second notice shows that this use was refused too, although the leaf is fully open. The
    // count must still be 2 at the end, which proves the closing use was accepted.
    EXPECT_EQ(notice_texts(sim).size(), 2u);
    while (sim.world().resource<TickCount>().value < start + 75) sim.tick();
    // No close time: the hold ends at once and completes in the same tick.
    swing_door_use(sim.world(), player, door);
    sim.tick();
    EXPECT_FALSE(door_of(sim, door).open);
    EXPECT_EQ(notice_texts(sim).size(), 2u);
}

// The sign of the number passed in picks the side. Zero of either sign means the player looks
// across the door and gives no side, so the caller gets nullopt.
TEST(SwingDoors, FacingChoosesTheSideAndARightAngleNone) {
    EXPECT_EQ(swing_door_open_direction(0.3f), 1.0f);
    EXPECT_EQ(swing_door_open_direction(-0.3f), -1.0f);
    EXPECT_EQ(swing_door_open_direction(0.0f), std::nullopt);
    EXPECT_EQ(swing_door_open_direction(-0.0f), std::nullopt);
    // An actor without an aim faces yaw 0.
    for (auto [yaw, want] : {std::pair{0.0f, 1.0f}, std::pair{180.0f, -1.0f}}) {
        // Each yaw gets a fresh simulation. The door has no open time, so one tick completes the
        // hold. The player is about 112 cm from the leaf's centre in both cases, because turning
        // the door by 180 degrees moves that centre from x 50 to x -50.
        Sim sim;
        use_defs(sim, door_def(0.0f));
        const SimId door = door_at(sim, {0, 0, 0}, yaw);
        const SimId player = character(sim, Kind::Player, {0, 100, 0});
        sim.world().remove<Aim>(sim.entity(player));
        swing_door_use(sim.world(), player, door);
        sim.world().remove<MoveInput>(sim.entity(player));
        sim.tick();
        EXPECT_EQ(door_of(sim, door).direction, want) << yaw;
    }
}

TEST(SwingDoors, AMirroredDoorOpensTheOtherWayAndReachIsToTheLeaves) {
    // The pose is worked out from the door's state alone, so a bare SwingDoor with a definition
    // and a full opening will do, without a world.
    SwingDoor door;
    door.def = std::make_shared<const SwingDoorDef>(door_def());
    door.opening = 1.0f;
    const LeafDef& leaf = door.def->leaves[0];
    const float plain = swing_door_leaf_pose(door, {}, leaf).angle;
    door.scale = {-1, 1, 1};
    EXPECT_FLOAT_EQ(swing_door_leaf_pose(door, {}, leaf).angle, -plain);
    // A wide leaf: near its hinge at the door's position, far from its centre.
    Sim sim;
    SwingDoorDef wide = door_def();
    wide.leaves[0] = LeafDef{{0, 0, 0}, {400, 0, 0}, {400, 5, 100}, -1, kLeafSolid};
    use_defs(sim, wide);
    const SimId d = door_at(sim, {0, 0, 0});
    const SimId player = character(sim, Kind::Player, {0, 100, 0});
    // The distance is taken to the leaf's centre at (400, 0): the root of 400² + 100² is 412.3.
    // The player is only 100 cm from the hinge, yet beyond the reach of 200.
    EXPECT_NEAR(swing_door_distance(sim.world(), sim.entity(d), sim.pos(player)), 412.3f, 0.1f);
    swing_door_use(sim.world(), player, d);
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"out of reach"}));
}

TEST(SwingDoors, HoldsEndWhenTheHolderDiesLeavesOrLetsGo) {
    Sim sim;
    // A 5 s hold is 150 ticks, so none of these can complete in the single tick below; a hold that
    // ends there was cancelled.
    use_defs(sim, door_def(5.0f));
    const SimId door = door_at(sim, {0, 0, 0});
    const SimId a = character(sim, Kind::Dummy, {50, 100, 0});
    const SimId b = character(sim, Kind::Dummy, {50, 100, 0});
    const SimId c = character(sim, Kind::Dummy, {50, 100, 0});
    for (SimId id : {a, b, c}) {
        *sim.world().get_mut<Kind>(sim.entity(id)) = Kind::Player;
        swing_door_use(sim.world(), id, door);
    }
    const SimId lever_holder = character(sim, Kind::Dummy, {0, 0, 0});
    // The lever is put into the index so that its id resolves. Doors must leave a hold on
    // something else alone, even one whose end tick is long reached.
    const Entity lever = sim.world().spawn(SimId{500}, Lever{});
    sim.world().resource_mut<SimIndex>().insert(SimId{500}, lever);
    sim.world().insert(sim.entity(lever_holder), Interacting{SimId{500}, 0, 1});
    sim.world().get_mut<Health>(sim.entity(a))->current = 0;
    // 260 cm from the leaf's centre, so the holder has left the reach of 200 while holding.
    sim.world().get_mut<phys::Position>(sim.entity(b))->value = {50, 260, 0};
    swing_doors_cancel_interaction(sim.world(), c);
    swing_doors_cancel_interaction(sim.world(), c);  // holding nothing: no event
    sim.tick();
    std::vector<SimId> cancelled;
    for (const auto& e : events_of(sim, SimEventKind::InteractionEnded)) cancelled.push_back(e.ids[0]);
    // The order shows when each hold ends: c's event is written at once by the cancel call, those
    // of a and b by the pass in the next tick.
    EXPECT_EQ(cancelled, (std::vector<SimId>{c, a, b}));
    EXPECT_TRUE(sim.world().has<Interacting>(sim.entity(lever_holder)));
    // A hold on a door that is gone ends without an event.
    const SimId d = character(sim, Kind::Dummy, {50, 100, 0});
    *sim.world().get_mut<Kind>(sim.entity(d)) = Kind::Player;
    swing_door_use(sim.world(), d, door);
    // Drops the three cancel events above, so that the empty list at the end speaks for this hold
    // alone.
    clear_events(sim);
    sim.world().despawn(sim.entity(door));
    sim.tick();
    EXPECT_FALSE(sim.world().has<Interacting>(sim.entity(d)));
    EXPECT_TRUE(events_of(sim, SimEventKind::InteractionEnded).empty());
}

TEST(SwingDoors, MovingLeavesPushCharactersAlongTheirOwnX) {
    Sim sim;
    use_defs(sim, door_def());
    const SimId door = door_at(sim, {0, 0, 0});
    // Shut, the leaf box spans x 0..100 and y -5..5; opening turns it.
    const SimId centred = character(sim, Kind::Dummy, {50, 0, 0});
    const SimId chest = sim.spawn(Kind::Chest, {60, 0, 0});
    sim.world().remove<MoveInput>(sim.entity(chest));
    // The chest also stands inside the leaf, but being static and without move input it must keep
    // its exact position.
    sim.world().insert(sim.entity(chest), phys::RigidBody::Static);
    // Setting the state directly skips the use and its hold, so the very next tick moves the leaf.
    SwingDoor& d = *sim.world().get_mut<SwingDoor>(sim.entity(door));
    d.open = true;
    d.direction = -1.0f;
    sim.tick();
    const glm::vec3 p = sim.pos(centred);
    const LeafPose pose = swing_door_leaf_pose(door_of(sim, door), {0, 0, 0}, door_def().leaves[0]);
    // Out along the leaf's X axis: 36 cm beyond its face on the default side.
    const glm::vec3 local(std::cos(-pose.angle) * (p.x - pose.centre.x) - std::sin(-pose.angle) * (p.y - pose.centre.y),
                          std::sin(-pose.angle) * (p.x - pose.centre.x) + std::cos(-pose.angle) * (p.y - pose.centre.y), 0);
    EXPECT_NEAR(std::fabs(local.x), 50 + 36, 1e-2);
    EXPECT_EQ(sim.pos(chest), glm::vec3(60, 0, 0));
}

}  // namespace
}  // namespace gs_sim
