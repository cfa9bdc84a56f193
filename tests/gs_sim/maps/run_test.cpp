/*
 * Drives the commands and portal calls of a run on a small simulated world and reads the results
 * back as components, notices and events. Run commands are either executed at once on the world or
 * pushed and worked off by the next tick, and several tests depend on that difference. An
 * abandoned, timed out or killed player is settled by a tick, while leaving through an open portal
 * settles inside the call itself. Since the event list grows over a whole test, checks on order or
 * count either clear it first or filter it by kind. The last test needs no world and compares pure
 * functions with values worked by hand.
 */
#include "gs_sim/maps/run.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "../sim_fixture.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

namespace phys = whorl::physics;

// The three values set are the ones the tests tell items apart by. The rest of the entry keeps its
// defaults, so items given different x values lie next to each other on the grid.
BagEntry bag_item(std::uint32_t uid, std::int32_t item_id, std::uint8_t x) {
    BagEntry e;
    e.item.uid = uid;
    e.item.item.item_id = item_id;
    e.x = x;
    return e;
}

// Adds run helpers to the shared fixture. They look an entity up by its id on every call, so they
// see the world as it is at that moment and hold no state of their own.
struct RunSim : testing::Sim {
    // Current and maximum health start equal. The default height of 90 puts the feet at z 0, which
    // the check on dropped items relies on when it subtracts 90.
    SimId player(glm::vec3 at = {0, 0, 90}, double hp = 100) {
        SimId id = spawn(Kind::Player, at);
        world().insert(entity(id), Health{hp, hp});
        return id;
    }
    // Returns copies in the order the events were sent, so a result stays usable after later ticks
    // or after clear_events.
    std::vector<SimEvent> events_of(SimEventKind k) {
        std::vector<SimEvent> out;
        for (const auto& e : world().resource<SimEvents>().events()) {
            if (e.kind == k) out.push_back(e);
        }
        return out;
    }
    // The last event of the kind. With none, a failure and an empty event:
    // a check on a missing event fails instead of reading past the list.
    SimEvent last_of(SimEventKind k) {
        std::vector<SimEvent> all = events_of(k);
        if (all.empty()) {
            ADD_FAILURE() << "no event of kind " << static_cast<int>(k);
            return SimEvent{};
        }
        return all.back();
    }
    // The argument is an index into the whole event list, so 0 means everything since the last
    // clear. An index at or past the end gives an empty list.
    std::vector<SimEventKind> kinds_after(std::size_t from) {
        std::vector<SimEventKind> out;
        const auto& ev = world().resource<SimEvents>().events();
        for (std::size_t i = from; i < ev.size(); ++i) out.push_back(ev[i].kind);
        return out;
    }
    std::size_t event_count() { return world().resource<SimEvents>().events().size(); }
    // The component pointer is followed without a test, so the player must have a RunStatus. Where
    // that is in question, the tests ask has<RunStatus> instead.
    RunStatus status(SimId id) { return *world().get<RunStatus>(entity(id)); }
    Portal portal(SimId id) { return *world().get<Portal>(entity(id)); }
    // Taking the events out empties the resource, and the taken list is dropped here. Indexes and
    // counts start again at 0 afterwards.
    void clear_events() { world().resource_mut<SimEvents>().take_events(); }
};

TEST(RunCommands, ClockTicksAndTimeouts) {
    // A second is 30 ticks, so 600 s are 18000. Negative and not-a-number input give 0, and a
    // value too large for 32 bits stops at the maximum instead of wrapping.
    EXPECT_EQ(secs_to_ticks_u32(1), 30u);
    EXPECT_EQ(secs_to_ticks_u32(600), 18000u);
    EXPECT_EQ(secs_to_ticks_u32(0.5f), 15u);
    EXPECT_EQ(secs_to_ticks_u32(-1), 0u);
    EXPECT_EQ(secs_to_ticks_u32(NAN), 0u);
    EXPECT_EQ(secs_to_ticks_u32(1e30f), UINT32_MAX);

    RunSim sim;
    const SimId p = sim.player();
    // Before a clock has been started the player is in no run, so setting the floor neither
    // creates a RunStatus nor sends an event.
    execute_command(sim.world(), cmd::SetRunFloor{3});
    EXPECT_FALSE(sim.world().has<RunStatus>(sim.entity(p)));
    EXPECT_TRUE(sim.events_of(SimEventKind::FloorChanged).empty());
    // Starting the clock is what puts the player into the run. The status reads below depend on
    // it.
    execute_command(sim.world(), cmd::StartRunClock{1});
    EXPECT_EQ(sim.world().resource<RunClock>().limit, 30u);
    // Shortens the wait to three ticks. Two ticks leave 1 and the player still in the run, and the
    // third reaches 0 and ends it.
    sim.world().resource_mut<RunClock>().remaining = 3;
    sim.clear_events();
    sim.tick(2);
    EXPECT_EQ(sim.status(p).outcome, kInRun);
    sim.tick();
    EXPECT_EQ(sim.world().resource<RunClock>().remaining, 0u);
    EXPECT_EQ(sim.status(p).outcome, kOutcomeTimedOut);
    EXPECT_EQ(sim.world().get<Health>(sim.entity(p))->current, 0.0);
    // The list was cleared just before, so this fixes both the exact events and their order: the
    // player dies first and then the run ends.
    EXPECT_EQ(sim.kinds_after(0), (std::vector<SimEventKind>{SimEventKind::Death, SimEventKind::RunEnded}));
    EXPECT_EQ(sim.last_of(SimEventKind::RunEnded).bytes[0], kOutcomeTimedOut);
    // The clock stays at 0 in these ticks, so this shows that a player whose run has ended is not
    // timed out a second time.
    sim.tick(3);
    EXPECT_EQ(sim.events_of(SimEventKind::RunEnded).size(), 1u);

    // Zero seconds: the clock stands at 0 and never times out.
    RunSim zero;
    const SimId q = zero.player();
    execute_command(zero.world(), cmd::StartRunClock{0});
    zero.tick(3);
    EXPECT_EQ(zero.status(q).outcome, kInRun);
    // Killed in the tick the clock runs out: died, not timed out.
    execute_command(zero.world(), cmd::StartRunClock{1});
    // One tick left and health already at 0 bring both endings into the same tick. The death has
    // to be settled first, or the outcome would read as a timeout.
    zero.world().resource_mut<RunClock>().remaining = 1;
    zero.world().get_mut<Health>(zero.entity(q))->current = 0;
    zero.tick();
    EXPECT_EQ(zero.status(q).outcome, kOutcomeDied);
}

TEST(RunCommands, FloorsAbandonAndDeathDrops) {
    RunSim sim;
    const SimId p = sim.player();
    const SimId monster = sim.spawn(Kind::Monster, {500, 0, 90});
    execute_command(sim.world(), cmd::StartRunClock{600});
    // The monster was there when the clock started, yet only players are entered into the run.
    EXPECT_FALSE(sim.world().has<RunStatus>(sim.entity(monster)));
    execute_command(sim.world(), cmd::SetRunFloor{1});
    EXPECT_EQ(sim.status(p).floor, 1u);
    EXPECT_EQ(sim.last_of(SimEventKind::FloorChanged).u32s[0], 1u);

    sim.clear_events();
    // An id that belongs to nobody is passed over without a notice, since there is no player to
    // tell.
    execute_command(sim.world(), cmd::AbandonRun{SimId{999}});
    EXPECT_TRUE(sim.notices().empty());
    // Two bag items and two worn ones let the test check both the contents of the drop and the
    // order between the two groups.
    Inventory inv{10, 5, {}, {}};
    inv.bag.push_back(bag_item(7, 1, 0));
    inv.bag.push_back(bag_item(8, 2, 1));
    ItemInstance helmet, sword;
    helmet.uid = 9;
    sword.uid = 10;
    inv.worn.emplace(EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_HELMET, helmet);
    inv.worn.emplace(EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, sword);
    // What falls, in order: the worn items in the worn map's order, then the bag's.
    std::vector<std::uint32_t> falls;
    // The worn part is read from the map itself because its order need not be the order of
    // insertion above. The bag's uids 7 and 8 follow by hand.
    for (const auto& [slot, item] : inv.worn) falls.push_back(item.uid);
    falls.insert(falls.end(), {7u, 8u});
    sim.world().insert(sim.entity(p), inv);
    // Abandoning takes the health to 0 and sends the Death event at once. The outcome, the drop
    // and the end of the run wait for the next tick.
    execute_command(sim.world(), cmd::AbandonRun{p});
    EXPECT_EQ(sim.events_of(SimEventKind::Death).size(), 1u);
    execute_command(sim.world(), cmd::AbandonRun{p});  // already at 0, not yet settled
    EXPECT_EQ(sim.events_of(SimEventKind::Death).size(), 1u);
    EXPECT_TRUE(sim.notices().empty());
    sim.tick();
    EXPECT_EQ(sim.status(p).outcome, kOutcomeDied);
    const auto dropped = sim.events_of(SimEventKind::ItemsDropped);
    ASSERT_EQ(dropped.size(), 1u);
    std::vector<std::uint32_t> fell;
    // The event lists the ids of the new ground entities, not the items, so each uid is fetched
    // through its GroundItem.
    for (SimId id : dropped[0].id_list) fell.push_back(sim.world().get<GroundItem>(sim.entity(id))->item.uid);
    EXPECT_EQ(fell, falls);
    // The drop empties the bag and the worn map but keeps the Inventory component and its grid
    // size.
    const Inventory& left = *sim.world().get<Inventory>(sim.entity(p));
    EXPECT_TRUE(left.bag.empty());
    EXPECT_TRUE(left.worn.empty());
    EXPECT_EQ(left.cols, 10);
    // Ground items rest 5 cm above the feet.
    EXPECT_NEAR(sim.pos(dropped[0].id_list[0]).z, sim.pos(p).z - 90.0f + 5.0f, 1e-3f);
    // Checks that RunEnded is the last event sent, so a listener has heard of the death and the
    // dropped items before the run closes.
    EXPECT_EQ(sim.kinds_after(sim.event_count() - 4).back(), SimEventKind::RunEnded);
    // Now the outcome is settled, so the same command that was silently ignored before the tick is
    // answered with a notice.
    execute_command(sim.world(), cmd::AbandonRun{p});
    ASSERT_EQ(sim.notices().size(), 1u);
    EXPECT_EQ(sim.notices()[0].text, notice::kNotInRun);
}

TEST(RunCommands, TeardownClearsTheRunAndIdsGoOn) {
    RunSim sim;
    const SimId p = sim.player();
    const SimId gone = sim.spawn(Kind::Monster, {0, 0, 0});
    // Removes the entity directly in the world, which leaves its id in the index. The teardown
    // must cope with an indexed id whose entity is already gone.
    sim.world().despawn(sim.entity(gone));
    sim.box({-100, -100, -10}, {100, 100, 0});
    auto graph = std::make_shared<const NavGraph>(nav_graph_from_edges({{0, 0, 0}}, {}, 100));
    // These two are queued and take effect in the tick below. The zone and the door leaf are then
    // added directly, so the teardown has one of each sort of thing to remove.
    sim.push(cmd::AddNavMap{graph, {}});
    sim.push(cmd::StartRunClock{60});
    sim.tick();
    auto cfg = std::make_shared<ZoneConfig>();
    cfg->stages.push_back(ZoneStage{});
    death_zone_start(sim.world(), 0, ZonePlanBox(new ZonePlan{{{0, 0}}, cfg, {}}));
    sim.world().spawn(DoorLeaf{});
    sim.clear_events();
    execute_command(sim.world(), cmd::TeardownRun{});
    EXPECT_TRUE(sim.world().resource<SimIndex>().empty());
    const auto despawned = sim.events_of(SimEventKind::Despawned);
    // Both indexed ids are reported, in the order they were handed out, and that includes the one
    // whose entity had vanished before.
    ASSERT_EQ(despawned.size(), 2u);
    EXPECT_EQ(despawned[0].ids[0], p);
    EXPECT_EQ(despawned[1].ids[0], gone);
    EXPECT_EQ(whorl::query<const LevelBox&>(sim.world()).count(), 0u);
    EXPECT_EQ(whorl::query<const DeathZone&>(sim.world()).count(), 0u);
    EXPECT_EQ(whorl::query<const DoorLeaf&>(sim.world()).count(), 0u);
    EXPECT_TRUE(sim.world().resource<NavMaps>().maps.empty());
    // The remaining time becomes empty, which is not the same as 0: a clock at 0 has run out, an
    // empty one is not running. The limit of 60 s, 1800 ticks, is left as it was.
    EXPECT_FALSE(sim.world().resource<RunClock>().remaining);
    EXPECT_EQ(sim.world().resource<RunClock>().limit, 1800u);
    // Clearing the index does not restart the id counter. A player spawned after the teardown gets
    // a higher id, so an old id held elsewhere cannot come to mean the new player.
    EXPECT_GT(sim.player().value, gone.value);
}

TEST(Portals, PlacementUseAndRefusals) {
    RunSim sim;
    const SimId p = sim.player({0, 0, 90});
    const SimId outsider = sim.player({0, 0, 90});
    execute_command(sim.world(), cmd::StartRunClock{600});
    // The clock start entered both players into the run, so the outsider has to be taken out again
    // afterwards.
    sim.world().remove<RunStatus>(sim.entity(outsider));
    // The numbers after the position are the kind, where 0 leads down a floor and 1 leads out, and
    // the opening delay. Here 0.5 s become 15 ticks, and the portal stands 90 above the given
    // ground point.
    const SimId closed = run_spawn_portal(sim.world(), {0, 0, 0}, 0, glm::vec3(5000, 0, 90), 0.5f);
    EXPECT_EQ(sim.portal(closed).open_in, 15u);
    EXPECT_EQ(sim.pos(closed), glm::vec3(0, 0, 90));
    // A negative delay counts as none, so the portal is open from the start.
    EXPECT_EQ(sim.portal(run_spawn_portal(sim.world(), {}, 1, std::nullopt, -3)).open_in, 0u);
    // Hands over a copy of the Portal component as it is now, so each use sees the current opening
    // time and target.
    auto use = [&](SimId who, SimId portal) {
        run_use_portal(sim.world(), who, sim.entity(who), true, portal, sim.portal(portal));
    };
    // The outsider tries a portal that is also still closed and is told only that he is not in the
    // run, so membership is tested before the opening time.
    use(outsider, closed);
    use(p, closed);
    // Open at once but without a target. A portal of kind 0 needs one, and the refusal leaves the
    // player in the run for the uses below.
    const SimId nowhere = run_spawn_portal(sim.world(), {}, 0, std::nullopt, 0);
    use(p, nowhere);
    auto notes = sim.notices();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].text, notice::kNotInRun);
    EXPECT_EQ(notes[1].text, notice::kPortalNotOpen);
    EXPECT_EQ(notes[2].text, notice::kPortalNowhere);

    const SimId down = run_spawn_portal(sim.world(), {}, 0, glm::vec3(100000, 0, 92), 0);
    // A velocity is set so that the check for zero means something: the player must not carry his
    // old motion to the new place.
    sim.state(p).velocity = {5, 5, 5};
    use(p, down);
    EXPECT_EQ(sim.pos(p), glm::vec3(100000, 0, 92));
    EXPECT_EQ(sim.state(p).velocity, glm::vec3(0));
    EXPECT_EQ(sim.status(p).floor, 1u);
    EXPECT_EQ(sim.last_of(SimEventKind::FloorChanged).u32s[0], 1u);
    // A portal that leads down stays after it was used, so others can follow.
    EXPECT_TRUE(sim.world().resource<SimIndex>().contains(down));

    // For a portal of kind 1 the target plays no part in the checks: the player leaves the world
    // and the run ends as extracted.
    const SimId out = run_spawn_portal(sim.world(), {}, 1, glm::vec3(1, 2, 3), 0);
    use(p, out);
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(p));
    const auto ended = sim.events_of(SimEventKind::RunEnded);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].bytes[0], kOutcomeExtracted);
    // The test gave this player no Inventory, yet the event carries one with the 10 by 5 grid, so
    // a receiver can read it without a special case.
    ASSERT_TRUE(ended[0].inventory);
    EXPECT_EQ(ended[0].inventory->cols, 10);
    EXPECT_EQ(ended[0].inventory->rows, 5);
    EXPECT_EQ(sim.last_of(SimEventKind::Despawned).ids[0], p);
}

TEST(Portals, TimedUsesHoldCancelAndComplete) {
    RunSim sim;
    sim.floor();
    const SimId p = sim.player({0, 0, 90});
    execute_command(sim.world(), cmd::StartRunClock{600});
    Inventory inv{10, 5, {}, {}};
    // The two scrolls differ only in uid and place, so the check at the end can tell which of them
    // was spent.
    inv.bag.push_back(bag_item(1, kTeleportScroll, 0));
    inv.bag.push_back(bag_item(2, kTeleportScroll, 1));
    sim.world().insert(sim.entity(p), inv);
    WornAttributes worn;
    worn.values["affix_speed_level_interact_speed_rate"] = 0.9;  // clamped to 0.5
    sim.world().insert(sim.entity(p), worn);
    const SimId zp = run_spawn_zone_portal(sim.world(), {0, 0, 0}, 3.0f);
    EXPECT_EQ(sim.portal(zp).use_secs, 3.0f);
    sim.push(cmd::Interact{p, zp});
    sim.world().insert_resource(GameData{});
    sim.tick();
    auto held = sim.events_of(SimEventKind::InteractionStarted);
    ASSERT_EQ(held.size(), 1u);
    // The clamped rate of 0.5 shortens the hold to 3 / (1 + 0.5) = 2 s, which are the 60 ticks
    // checked below. Unclamped, 0.9 would give about 1.58 s.
    EXPECT_FLOAT_EQ(held[0].f32s[0], 2.0f);
    const Interacting hold = *sim.world().get<Interacting>(sim.entity(p));
    EXPECT_EQ(hold.end - hold.start, 60u);
    // Using the same portal again during the hold must not restart it, or repeated input would
    // push the end further away.
    run_use_portal(sim.world(), p, sim.entity(p), true, zp, sim.portal(zp));  // the same use goes on
    EXPECT_EQ(sim.events_of(SimEventKind::InteractionStarted).size(), 1u);
    // At a distance of 200 the hold still goes on, while 201 breaks it in the second half of this
    // test, so the limit itself belongs to the reach.
    sim.world().get_mut<phys::Position>(sim.entity(p))->value = {200, 0, 90};  // exactly at reach
    sim.tick(60);
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(p));  // extracted
    // A zone portal is used up by the extraction, unlike the portal that leads down in the test
    // before.
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(zp));
    const auto ended = sim.events_of(SimEventKind::RunEnded);
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_TRUE(ended[0].inventory);
    ASSERT_EQ(ended[0].inventory->bag.size(), 1u);  // one scroll spent
    // The scroll with uid 1, the first in the bag, was taken.
    EXPECT_EQ(ended[0].inventory->bag[0].item.uid, 2u);

    // Walking away cancels.
    const SimId q = sim.player({0, 0, 90});
    execute_command(sim.world(), cmd::StartRunClock{600});
    const SimId zq = run_spawn_zone_portal(sim.world(), {0, 0, 0}, 1.0f);
    run_use_portal(sim.world(), q, sim.entity(q), true, zq, sim.portal(zq));
    sim.world().get_mut<phys::Position>(sim.entity(q))->value = {201, 0, 90};
    sim.tick();
    EXPECT_FALSE(sim.world().has<Interacting>(sim.entity(q)));
    // The last such event has to name q, which also proves that the hold had begun before the step
    // away ended it.
    EXPECT_EQ(sim.last_of(SimEventKind::InteractionEnded).ids[0], q);
}

TEST(Portals, ARefusedTimedUseSpendsNothing) {
    RunSim sim;
    const SimId p = sim.player({0, 0, 90});
    execute_command(sim.world(), cmd::StartRunClock{600});
    Inventory inv{10, 5, {}, {}};
    inv.bag.push_back(bag_item(1, kTeleportScroll, 0));
    sim.world().insert(sim.entity(p), inv);
    // A timed down portal that leads nowhere would be refused at its end.
    const SimId portal = run_spawn_portal(sim.world(), {}, 0, std::nullopt, 0);
    // Turns a plain portal into a timed one. A hold of 0.1 s is 3 ticks, so the 4 ticks below run
    // past its end.
    sim.world().get_mut<Portal>(sim.entity(portal))->use_secs = 0.1f;
    run_use_portal(sim.world(), p, sim.entity(p), true, portal, sim.portal(portal));
    sim.tick(4);
    // The refusal comes at the end of the hold. The hold is closed and the player gets one notice,
    // but the portal and the scroll both remain.
    EXPECT_TRUE(sim.world().resource<SimIndex>().contains(portal));
    EXPECT_EQ(sim.world().get<Inventory>(sim.entity(p))->bag.size(), 1u);
    EXPECT_EQ(sim.events_of(SimEventKind::InteractionEnded).size(), 1u);
    ASSERT_EQ(sim.notices().size(), 1u);
    EXPECT_EQ(sim.notices()[0].text, notice::kPortalNowhere);
    EXPECT_FALSE(sim.world().has<Interacting>(sim.entity(p)));
}

TEST(Portals, OpeningFiresMechanismsOnce) {
    RunSim sim;
    // Two portals, one with mechanisms 4 and 5 and a delay of 0.5 s, the other with an empty list
    // and no delay.
    sim.push(cmd::SpawnPortal{{4, 5}, std::nullopt, {}, 0.5f, 1});
    sim.push(cmd::SpawnPortal{{}, std::nullopt, {}, 0.0f, 1});
    sim.tick();
    std::vector<whorl::Entity> with;
    whorl::query<whorl::Entity, const OpensMechanisms&>(sim.world()).for_each(
        [&](whorl::Entity e, const OpensMechanisms&) { with.push_back(e); });
    ASSERT_EQ(with.size(), 1u);  // the empty list is dropped
    // The delay is 15 ticks and the tick that spawned the portal already counts as one. After 13
    // more a single tick is left, and the next one opens the portal.
    sim.tick(13);
    EXPECT_TRUE(sim.world().has<OpensMechanisms>(with[0]));
    sim.tick();
    // Opening takes the component away, which is what keeps the mechanisms from being fired again
    // on later ticks.
    EXPECT_FALSE(sim.world().has<OpensMechanisms>(with[0]));
    EXPECT_EQ(sim.world().get<Portal>(with[0])->open_in, 0u);
}

// Montage positions worked by hand: the loop section wraps what lies past
// its start, and a section shorter than a tick (or not a number) loops with
// the length of one tick, 0.033333335 s.
TEST(RunHelpers, SmallPureFunctions) {
    // One montage question: the loop bounds are positions in the montage, elapsed is play time in
    // seconds, and want is the position expected.
    struct Case {
        const char* what;
        std::vector<RateSegment> segments;
        float loop_start, loop_end, elapsed;
        bool released;
        float want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<RateSegment> half_speed{{0.0f, 1.0f, 0.5f}};  // the first second at half rate
    // Without a rate, position equals elapsed time. Past the end only the part beyond the loop
    // start wraps: 3.25 - 1 = 2.25, which leaves 0.25 after two rounds of length 1, so the
    // position is 1.25.
    const Case cases[] = {
        {"before the loop", {}, 1.0f, 2.0f, 0.5f, false, 0.5f},
        {"at the loop start", {}, 1.0f, 2.0f, 1.0f, false, 1.0f},
        {"inside the loop", {}, 1.0f, 2.0f, 1.75f, false, 1.75f},
        {"at the loop end: back to its start", {}, 1.0f, 2.0f, 2.0f, false, 1.0f},
        {"past the loop end", {}, 1.0f, 2.0f, 3.25f, false, 1.25f},
        {"released: elapsed plus the loop end", {}, 1.0f, 2.0f, 0.4f, true, 2.4f},
        {"released ignores the rate", half_speed, 1.0f, 2.0f, 0.4f, true, 2.4f},
        // 2 s of play reach position 1 at half rate; 1.25 s more reach 2.25.
        {"half rate, then past the loop end", half_speed, 1.0f, 2.0f, 3.25f, false, 1.25f},
        {"half rate, before the loop", half_speed, 1.0f, 2.0f, 1.0f, false, 0.5f},
        // 0.05 s past the start is one tick and 0.016666665 s.
        {"an empty loop loops by a tick", {}, 1.0f, 1.0f, 1.05f, false, 1.0166667f},
        {"a reversed loop loops by a tick", {}, 2.0f, 1.0f, 2.05f, false, 2.0166667f},
        {"a loop end that is not a number loops by a tick", {}, 1.0f, nan, 1.05f, false, 1.0166667f},
    };
    for (const Case& c : cases) {
        MontageLoop m;
        m.segments = c.segments;
        m.loop_start = c.loop_start;
        m.loop_end = c.loop_end;
        // The tolerance covers the rounding of 32-bit floats, which would make an exact comparison
        // fail for the positions that were wrapped by a tick.
        EXPECT_NEAR(montage_loop_position(m, c.elapsed, c.released), c.want, 2e-6f) << c.what;
    }
    // The stem ends at the first underscore, not the last. A name without one is its own stem, and
    // a leading underscore leaves nothing.
    EXPECT_EQ(row_name_stem("Goblin_Axe"), "Goblin");
    EXPECT_EQ(row_name_stem("Goblin_Axe_Big"), "Goblin");
    EXPECT_EQ(row_name_stem("Torch"), "Torch");
    EXPECT_EQ(row_name_stem("_x"), "");
    EXPECT_EQ(row_name_stem(""), "");
    ConfigTables tables;
    // Map 1 has two rows with different timeouts, so the result shows which row is taken. Map 2
    // has none and must give no value instead of 0.
    tables.excel_map_detail.resize(3);
    tables.excel_map_detail[0].map_id = 1;
    tables.excel_map_detail[0].timeout = 5;
    tables.excel_map_detail[1].map_id = 1;
    tables.excel_map_detail[1].timeout = 9;
    tables.excel_map_detail[2].map_id = 3;
    tables.excel_map_detail[2].timeout = 7;
    EXPECT_EQ(game_data_row_value(tables, 1), 5);  // the first of two rows
    EXPECT_EQ(game_data_row_value(tables, 3), 7);
    EXPECT_FALSE(game_data_row_value(tables, 2));
    // Time played: 0 before a clock runs and when the clock reads past its limit.
    EXPECT_EQ(ticks_to_seconds(RunClock{}), 0.0f);
    EXPECT_EQ(ticks_to_seconds(RunClock{10, std::nullopt}), 0.0f);
    // The first number is the time left and the second the limit. With 901 left of 900 the
    // difference would be negative, and it is held at 0 instead of wrapping.
    EXPECT_EQ(ticks_to_seconds(RunClock{901, 900}), 0.0f);
    EXPECT_EQ(ticks_to_seconds(RunClock{100, 1000}), 30.000002f);  // the f32 product of 900 ticks
}

}  // namespace
}  // namespace gs_sim
