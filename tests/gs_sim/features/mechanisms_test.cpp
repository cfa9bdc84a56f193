/*
 * Tests mechanisms, the levers that work them, the navigation areas that they and swing doors
 * block, and how moving parts meet characters. A trigger finds a mechanism by the index in its
 * definition, not by its SimId, switches it and passes the trigger on along `bound`; the following
 * ticks carry the parts to the new pose. A lever puts two delays before that trigger, the player's
 * hold and its own pending time. Timing is checked to the tick at 30 ticks a second, so several
 * tests stop one tick short, look, and then take the last one.
 */
#include "gs_sim/features/mechanisms.hpp"

#include <gtest/gtest.h>

#include "feature_fixture.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/maps/nav.hpp"
#include "whorl/panic.hpp"

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;
using whorl::Entity;

// `bound` lists the indexes of the mechanisms that a trigger is passed on to. The single part is
// 400 by 200 by 20 cm and lies flat; the navigation test relies on those sizes when it turns the
// part upright.
MechanismDef slab(std::uint32_t index, std::vector<std::uint32_t> bound = {}) {
    MechanismDef d;
    d.cls = "Slab";
    d.index = index;
    d.bound = std::move(bound);
    d.parts = {MechPart{{0, 0, 10}, {200, 100, 10}, 0, std::nullopt}};
    return d;
}

SimId spawn(Sim& sim, MechanismDef d) {
    mechanism_spawn(sim.world(), std::make_shared<const MechanismDef>(std::move(d)));
    SimId id = last_id(sim);
    // The mechanism's own id comes before its levers'.
    for (const auto& [sid, e] : sim.world().resource<SimIndex>()) {
        // The last match wins, so with several mechanisms in the world this gives the newest one
        // only as long as the walk over SimIndex goes upwards in id.
        if (sim.world().has<Mechanism>(e)) id = SimId{sid};
    }
    return id;
}

const Mechanism& mech(Sim& sim, SimId id) { return *sim.world().get<Mechanism>(sim.entity(id)); }

TEST(Mechanisms, SpawnTakesConsecutiveIdsAndPlacesPartsAtRest) {
    Sim sim;
    MechanismDef d = slab(4);
    d.pos = {100, 0, 0};
    d.parts.push_back(MechPart{{0, 0, 0}, {1, 1, 1}, 2, std::nullopt});
    d.parts.push_back(MechPart{{0, 0, 0}, {1, 1, 1}, 7, std::nullopt});  // as kind 0
    d.levers = {LeverDef{}, LeverDef{}};
    d.loop = MechLoop{true, 1, 1, 0.5f};
    d.secs = 2;
    d.turn = {0, 90, 0};
    const SimId m = spawn(sim, d);
    EXPECT_EQ(m, SimId{1});
    EXPECT_EQ(last_id(sim), SimId{3});
    const Mechanism& rec = mech(sim, m);
    // Half a second into a movement of 2 seconds is 0.5 / 2 = 0.25. The first reversal at tick 90
    // is made up of 60 ticks of movement and 30 of waiting.
    EXPECT_EQ(rec.progress, 0.25f);
    EXPECT_TRUE(rec.on);
    EXPECT_EQ(rec.next_flip, 90u);
    ASSERT_EQ(rec.parts.size(), 3u);
    EXPECT_FALSE(sim.world().has<phys::CollisionLayers>(rec.parts[2]));
    // The part is put in its rest pose, the mechanism's x of 100 and its own z of 10, although
    // progress already stands at 0.25.
    EXPECT_EQ(sim.world().get<phys::Position>(rec.parts[0])->value, glm::vec3(100, 0, 10));
    EXPECT_EQ(sim.world().get<phys::CollisionLayers>(rec.parts[1])->memberships, 4u);
    EXPECT_EQ(sim.world().get<Lever>(sim.entity(SimId{2}))->mechanism, m);
    d.baked = true;
    d.index = 5;
    // A baked definition gets its mechanism but no parts.
    EXPECT_TRUE(mech(sim, spawn(sim, d)).parts.empty());
}

TEST(Mechanisms, LinksAreFollowedToDepthFour) {
    Sim sim;
    const SimId a = spawn(sim, slab(1, {2}));
    const SimId b = spawn(sim, slab(2, {3}));
    const SimId c = spawn(sim, slab(3, {1}));
    clear_events(sim);
    // The links form a ring, and the depth limit is what ends the walk round it: depths 0 to 4
    // reach 1, 2, 3, 1, 2, which makes five toggles. The first two are toggled twice and end off,
    // the third once and ends on.
    sim.push(cmd::TriggerMechanism{1, 5});  // 5 toggles
    sim.tick();
    EXPECT_EQ(events_of(sim, SimEventKind::MechanismState).size(), 5u);
    EXPECT_FALSE(mech(sim, a).on);
    EXPECT_FALSE(mech(sim, b).on);
    EXPECT_TRUE(mech(sim, c).on);
    clear_events(sim);
    mechanism_trigger(sim.world(), 3, 1, 0);  // on already: no event, but passed on
    EXPECT_TRUE(mech(sim, a).on);
    EXPECT_EQ(events_of(sim, SimEventKind::MechanismState).size(), 2u);  // a and b switch on
    mechanism_trigger(sim.world(), 42, 1, 0);                            // unknown: nothing
}

TEST(Mechanisms, LoopingMechanismsReverseByThemselves) {
    Sim sim;
    MechanismDef d = slab(1);
    d.loop = MechLoop{true, 2, 3, 0};
    const SimId m = spawn(sim, d);
    std::vector<std::uint64_t> flips;
    for (int t = 0; t < 320; ++t) {
        const std::uint64_t now = sim.world().resource<TickCount>().value;
        const std::size_t before = events_of(sim, SimEventKind::MechanismState).size();
        sim.tick();
        if (events_of(sim, SimEventKind::MechanismState).size() > before) flips.push_back(now);
    }
    // Each interval is the 30 ticks of movement plus the wait in that state: 30 + 60 = 90 while
    // on, then 30 + 90 = 120 while off, which gives 210, then 90 again, which gives 300. Three
    // reversals from on leave it off.
    EXPECT_EQ(flips, (std::vector<std::uint64_t>{90, 210, 300}));
    EXPECT_FALSE(mech(sim, m).on);
    mechanism_trigger(sim.world(), 1, 1, 0);  // mode 1 reverses a looping one
    EXPECT_TRUE(mech(sim, m).on);
    // Mode 0 also clears the next reversal, so the mechanism no longer turns round by itself.
    mechanism_trigger(sim.world(), 1, 0, 0);
    EXPECT_FALSE(mech(sim, m).next_flip);
}

// A reversal time on a mechanism that does not loop is a broken invariant:
// it stops with a message instead of being dropped unseen.
TEST(Mechanisms, AReversalWithoutLoopSettingsStops) {
    Sim sim;
    const SimId m = spawn(sim, slab(1));
    // A reversal due at tick 0 is planted by hand, and the system is then called directly instead
    // of through a whole tick.
    sim.world().get_mut<Mechanism>(sim.entity(m))->next_flip = 0;
    try {
        mechanisms_system(sim.world());
        ADD_FAILURE() << "no stop";
    } catch (const whorl::Panic& p) {
        EXPECT_STREQ(p.what(), "a loop");
    }
}

TEST(Mechanisms, PartsMoveOneFullMovementPerSecs) {
    // A duration of 0 still takes one tick to complete the movement; the wait before it is then
    // tick(0).
    for (auto [secs, ticks] : {std::pair{1.0f, 30}, std::pair{3.0f, 90}, std::pair{0.0f, 1}}) {
        Sim sim;
        MechanismDef d = slab(1);
        d.secs = secs;
        d.travel = {0, 0, 100};
        const SimId m = spawn(sim, d);
        mechanism_trigger(sim.world(), 1, 1, 0);
        sim.tick(ticks - 1);
        EXPECT_LT(mech(sim, m).progress, 1.0f) << secs;
        sim.tick();
        // The comparison is exact, so steps of a thirtieth or a ninetieth must end on 1 and not
        // just near it. The part then stands at 10 + 100 = 110.
        EXPECT_EQ(mech(sim, m).progress, 1.0f) << secs;
        EXPECT_EQ(sim.world().get<phys::Position>(mech(sim, m).parts[0])->value, glm::vec3(0, 0, 110));
    }
}

TEST(Mechanisms, DeathTriggersFireOnce) {
    Sim sim;
    const SimId m = spawn(sim, slab(7));
    const SimId monster = character(sim, Kind::Dummy, {0, 0, 500});
    sim.world().insert(sim.entity(monster), DeathTrigger{7, 2});
    sim.tick();
    EXPECT_FALSE(mech(sim, m).on);
    sim.world().get_mut<Health>(sim.entity(monster))->current = 0;
    // The monster stays dead over several ticks. The trigger is removed once it has fired, so
    // those ticks cannot fire it again.
    sim.tick(3);
    EXPECT_TRUE(mech(sim, m).on);
    EXPECT_FALSE(sim.world().has<DeathTrigger>(sim.entity(monster)));
}

struct LeverScene {
    Sim sim;
    SimId mechanism, lever, player;
    LeverScene() {
        MechanismDef d = slab(1);
        LeverDef l;
        l.pos = {1000, 0, 0};
        l.handle = {0, 0, 100};
        d.levers = {l};
        mechanism = spawn(sim, d);
        // Relies on the levers taking the ids directly after that of their mechanism.
        lever = SimId{mechanism.value + 1};
        // Spawned as a Dummy so that it is static and stays exactly 250 cm from the handle at
        // (1000, 0, 100). Its Kind is changed afterwards, because only players may pull.
        player = character(sim, Kind::Dummy, {1000, 250, 100});
        *sim.world().get_mut<Kind>(sim.entity(player)) = Kind::Player;
    }
};

TEST(Levers, ReachRefusalsAndTheBusyInterval) {
    LeverScene s;
    Sim& sim = s.sim;
    const SimId far = character(sim, Kind::Player, {1000, 250.01f, 100});
    const SimId monster = character(sim, Kind::Monster, {1000, 0, 100});
    const SimId dead = character(sim, Kind::Player, {1000, 0, 100}, 0);
    // The monster and the dead player stand right at the handle, so distance is not what refuses
    // them; the dead one is given the distance text all the same.
    lever_pull(sim.world(), far, s.lever);
    lever_pull(sim.world(), monster, s.lever);
    lever_pull(sim.world(), dead, s.lever);
    EXPECT_EQ(notice_texts(sim), (std::vector<std::string_view>{"out of reach", "only players pull levers",
                                                                "out of reach"}));
    lever_pull(sim.world(), s.player, s.lever);  // exactly 250 cm from the handle
    const std::uint64_t t = sim.world().resource<TickCount>().value;
    EXPECT_EQ(sim.world().get<Interacting>(sim.entity(s.player))->end, t + 30);
    // Runs the ticks t to t + 29, one short of the end of the hold.
    sim.tick(30);
    EXPECT_FALSE(sim.world().get<Lever>(sim.entity(s.lever))->on);
    sim.tick();  // the tick of t + 30 completes the hold
    const Lever& l = *sim.world().get<Lever>(sim.entity(s.lever));
    EXPECT_TRUE(l.on);
    // The lever itself flips at t + 30 but reaches the mechanism only at t + 60. While that is
    // pending it refuses further pulls as busy.
    EXPECT_EQ(l.pending, t + 60);
    EXPECT_EQ(events_of(sim, SimEventKind::MechanismEvent).size(), 1u);
    lever_pull(sim.world(), s.player, s.lever);
    EXPECT_EQ(notice_texts(sim).back(), "the lever is busy");
    while (sim.world().resource<TickCount>().value < t + 60) sim.tick();
    EXPECT_FALSE(mech(sim, s.mechanism).on);
    sim.tick();  // the lever acts 30 ticks after the hold
    EXPECT_TRUE(mech(sim, s.mechanism).on);
    lever_pull(sim.world(), s.player, s.lever);  // on now: the off hold
    // Still the three refusals and the busy notice, so this last pull was accepted.
    EXPECT_EQ(notice_texts(sim).size(), 4u);
}

TEST(Levers, HoldsEndWhenTheHolderLeavesAndReplaceOtherHolds) {
    LeverScene s;
    Sim& sim = s.sim;
    const Entity p = sim.entity(s.player);
    // An older hold on some other target. The pull overwrites it without reporting an end for it.
    sim.world().insert(p, Interacting{SimId{999}, 0, 100});
    lever_pull(sim.world(), s.player, s.lever);
    EXPECT_EQ(sim.world().get<Interacting>(p)->target, s.lever);
    EXPECT_TRUE(events_of(sim, SimEventKind::InteractionEnded).empty());
    sim.tick(5);
    // This is 50 cm past the reach. The hold is checked again on the next tick, not just when it
    // begins.
    sim.world().get_mut<phys::Position>(p)->value.y = 300;
    sim.tick();
    EXPECT_FALSE(sim.world().has<Interacting>(p));
    EXPECT_EQ(events_of(sim, SimEventKind::InteractionEnded).size(), 1u);
    EXPECT_FALSE(sim.world().get<Lever>(sim.entity(s.lever))->on);
    // A holder who dies loses the hold the same way.
    sim.world().get_mut<phys::Position>(p)->value.y = 250;
    // The player is back within reach, so the death alone must end this second hold.
    lever_pull(sim.world(), s.player, s.lever);
    sim.world().insert(p, Health{0, 100});
    sim.tick();
    EXPECT_FALSE(sim.world().has<Interacting>(p));
    EXPECT_EQ(events_of(sim, SimEventKind::InteractionEnded).size(), 2u);
}

// ---------------------------------------------------------------- navigation blockers

TEST(NavBlockers, RisingAndLyingMechanismsBlockInTheirPoses) {
    Sim sim;
    MechanismDef gate = slab(1);
    gate.turn = {0, 90, 0};  // lies flat, stands up when on: it rises
    const SimId g = spawn(sim, gate);
    const SimId lift = spawn(sim, slab(2));  // only ever translates
    auto ids = [&] { return mechanisms_nav_blockers(sim.world()).mechanisms; };
    // At rest the two differ: a mechanism that rises blocks once it stands up, while one that does
    // not rise blocks as long as it lies in its rest pose. In motion both block.
    EXPECT_EQ(ids(), (std::vector<SimId>{lift}));
    mechanism_trigger(sim.world(), 1, 1, 0);
    mechanism_trigger(sim.world(), 2, 1, 0);
    sim.tick();
    EXPECT_EQ(ids(), (std::vector<SimId>{g, lift}));  // both moving
    const NavBlockers moving = mechanisms_nav_blockers(sim.world());
    const auto boxes = mechanisms_nav_boxes(sim.world(), moving);
    ASSERT_EQ(boxes.size(), 2u);
    // The quarter turn puts the half length of 200 into z. After one tick the gate has barely
    // moved, yet its box is already the final one, so the blocked area stays the same throughout
    // the move.
    EXPECT_NEAR(boxes[0].half.z, 200, 1e-3);  // the gate at its full pose
    EXPECT_NEAR(boxes[1].half.z, 10, 1e-3);   // the lift at its rest pose
    sim.tick(5);
    EXPECT_EQ(mechanisms_nav_blockers(sim.world()).key, moving.key);  // moved, same set
    sim.tick(30);
    // Now 36 ticks after the trigger, the movement is over: the gate stands and blocks, and the
    // lift, switched on and at rest, no longer does.
    EXPECT_EQ(ids(), (std::vector<SimId>{g}));
}

TEST(NavBlockers, TheKeyChangesOnlyWithTheSetAndShutDoorsBlockWhereTheyStand) {
    Sim sim;
    SwingDoorDef def;
    def.swing_angle = 90;
    def.move_duration = 1;
    def.base_interact_distance = 200;
    def.leaves = {LeafDef{{0, 0, 0}, {50, 0, 0}, {50, 5, 100}, -1, kLeafSolid}};
    auto shared = std::make_shared<const SwingDoorDef>(def);
    // The lookup answers with the same definition whatever name it is given. The resource is put
    // in place before the door is spawned by name.
    sim.world().insert_resource(FeatureDefs{[shared](std::string_view) { return shared; }, nullptr});
    swing_door_spawn(sim.world(), "door", {0, 0, 0}, 0, glm::vec3(1));
    const SimId door = last_id(sim);
    // A graph of two nodes: one under the shut leaf, one where it stands open.
    std::vector<glm::vec3> nodes{{50, 0, 0}, {0, 50, 0}};
    auto graph = std::make_shared<const NavGraph>(nav_graph_from_edges(nodes, {{1}, {0}}, 10.0f));
    sim.push(cmd::AddNavMap{graph, {0, 0, 0}});
    sim.tick();
    auto blocked = [&] { return sim.world().resource<NavMaps>().blocked.at(0).mask; };
    // One byte per node of the graph: the node under the shut leaf is blocked and the other is
    // free.
    EXPECT_EQ(blocked(), (std::vector<std::uint8_t>{1, 0}));
    SwingDoor& d = *sim.world().get_mut<SwingDoor>(sim.entity(door));
    d.open = true;
    d.direction = -1.0f;  // the leaf swings round to +Y
    const std::uint64_t shut_key = sim.world().resource<NavMaps>().key;
    // The door takes 30 ticks to swing, so this looks halfway through and the 20 ticks after it
    // pass the end.
    sim.tick(15);
    EXPECT_EQ(sim.world().resource<NavMaps>().key, shut_key);  // still moving: same set
    sim.tick(20);
    EXPECT_TRUE(blocked().empty());  // open at rest: no longer blocks
    // Closing: back in the set, boxed where it stands shut, not where it stood open.
    sim.world().get_mut<SwingDoor>(sim.entity(door))->open = false;
    sim.tick();
    // One tick of closing takes the opening from 1 to about 0.97. The leaf still stands almost
    // over the second node, but the first one is blocked already.
    EXPECT_EQ(blocked(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_LT(sim.world().get<SwingDoor>(sim.entity(door))->opening, 1.0f);
    EXPECT_GT(sim.world().get<SwingDoor>(sim.entity(door))->opening, 0.9f);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

using namespace gs_sim::testing;
namespace phys = whorl::physics;

// Parts are static bodies moved by writing their pose: the next tick's
// queries and movement meet them where they now stand.
TEST(MechanismPhysics, QueriesAndMovementSeeTheMovedPose) {
    Sim sim;
    sim.floor();
    MechanismDef wall;
    wall.cls = "Wall";
    wall.index = 1;
    wall.pos = {300, 0, 0};
    wall.travel = {0, 1000, 0};  // slides aside
    wall.parts = {MechPart{{0, 0, 100}, {10, 200, 100}, 0, std::nullopt}};
    mechanism_spawn(sim.world(), std::make_shared<const MechanismDef>(wall));
    const SimId player = sim.spawn(Kind::Player, {0, 0, 92});
    // Set once and left in force: when the wall has gone, the character walks on without a new
    // input.
    sim.input(player).dir = {1, 0};
    sim.tick(60);
    EXPECT_LT(sim.pos(player).x, 300.0f - 10.0f);  // stopped by the wall
    auto ray = [&] {
        return phys::cast_ray(sim.world(), {0, 0, 100}, {1, 0, 0}, 1000, true, phys::QueryFilter{});
    };
    ASSERT_TRUE(ray());
    mechanism_trigger(sim.world(), 1, 1, 0);
    // The wall has slid 1000 cm along y by now, and with a half width of 200 it is well clear of
    // the ray at y = 0.
    sim.tick(31);
    const auto hit = ray();
    EXPECT_TRUE(!hit || hit->point.x > 400.0f);  // nothing where the wall stood
    sim.tick(30);
    EXPECT_GT(sim.pos(player).x, 400.0f);  // it walked on through
}

// A part that moves onto a character pushes it out of its box instead of
// closing around it.
TEST(MechanismPhysics, MovingPartsPushCharactersOut) {
    Sim sim;
    sim.floor();
    MechanismDef slab;
    slab.cls = "Slab";
    slab.index = 1;
    slab.pos = {0, 0, 0};
    slab.secs = 1.0f;
    // 300 cm in 30 ticks is 10 cm a tick, on a path that leads through the character at x = 150.
    slab.travel = {300, 0, 0};
    slab.parts = {MechPart{{0, 0, 100}, {10, 200, 100}, 0, std::nullopt}};
    mechanism_spawn(sim.world(), std::make_shared<const MechanismDef>(slab));
    const SimId player = sim.spawn(Kind::Player, {150, 0, 92});
    sim.tick(10);
    const float before = sim.pos(player).x;
    mechanism_trigger(sim.world(), 1, 1, 0);
    sim.tick(40);
    // The slab ends at x = 300; the character stands clear of its box.
    EXPECT_GT(sim.pos(player).x, before);
    // The front face ends at 300 + 10 = 310. A character that the slab had passed through instead
    // of pushing would still stand near 150.
    EXPECT_GE(sim.pos(player).x, 300.0f + 10.0f) << sim.pos(player).x;
}

}  // namespace
}  // namespace gs_sim
