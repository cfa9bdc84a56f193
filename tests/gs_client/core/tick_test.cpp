/*
 * Checks how frames drive the simulation: how many ticks a frame runs, which events it then sees,
 * and in what order the systems are placed. The driver tests push commands into the queue, run
 * frames of a fixed length and compare the tick counter with FrameEvents, which holds the events
 * of the ticks in the current frame. The wiring tests run no frames; they read system names from
 * the schedules and evaluate the in_play condition on a bare world.
 */
#include "gs_client/core/tick.hpp"

#include <algorithm>

#include "../client_fixture.hpp"
#include "gs_client/core/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/state.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"

using namespace gs_client;
using gs_client::testing::Client;

namespace {

// A name that is not found fails the test here and returns the size of the list, which sorts after
// each real index. The failure does not stop the test, so the remaining pairs are still compared.
std::size_t index_of(const std::vector<std::string>& names, std::string_view name) {
    auto it = std::find(names.begin(), names.end(), std::string(name));
    EXPECT_NE(it, names.end()) << name;
    return static_cast<std::size_t>(it - names.begin());
}

TEST(TickDriver, SixtyFramesASecondTickEverySecondFrame) {
    Client c;
    c.frames(2);  // start-up and the first steps
    const std::uint64_t start = c.ticks();
    int frames_with_tick = 0;
    for (int i = 0; i < 60; ++i) {
        const std::uint64_t before = c.ticks();
        // One spawn is pushed per frame so that each tick has an event to show. Without it a frame
        // whose tick produced nothing would look like a frame without a tick.
        c.push(gs_sim::cmd::SpawnActor{{0, 0, 100}, 0, gs_sim::Kind::Dummy});
        c.frames();
        const bool ticked = c.ticks() != before;
        frames_with_tick += ticked;
        // The tick's events reach this frame; a frame without a tick sees none.
        EXPECT_EQ(c.res<FrameEvents>().events.empty(), !ticked) << i;
    }
    // Sixty frames make one second, so about 30 ticks. The tolerance of one covers where in a step
    // the counted stretch begins.
    EXPECT_NEAR(static_cast<double>(c.ticks() - start), 30.0, 1.0);
    EXPECT_NEAR(frames_with_tick, 30, 1);
    EXPECT_EQ(c.res<SimTickTime>().ticks, c.ticks());
}

TEST(TickDriver, LongFrameRunsSeveralTicksWithEventsInOrder) {
    Client c(whorl::Duration::from_millis(100));
    c.frames(1);
    const std::uint64_t before = c.ticks();
    c.push(gs_sim::cmd::SpawnActor{{0, 0, 100}, 0, gs_sim::Kind::Player});
    c.push(gs_sim::cmd::SpawnActor{{200, 0, 100}, 0, gs_sim::Kind::Dummy});
    c.frames(1);
    // Three steps of 33,333,333 ns are 99,999,999 ns, which fits into 100 ms with 1 ns left over.
    // A step rounded up instead would fit twice.
    EXPECT_EQ(c.ticks() - before, 3u);
    const auto& events = c.res<FrameEvents>().events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, gs_sim::SimEventKind::Spawned);
    EXPECT_EQ(events[0].bytes[0], static_cast<std::uint8_t>(gs_sim::Kind::Player));
    EXPECT_EQ(events[1].bytes[0], static_cast<std::uint8_t>(gs_sim::Kind::Dummy));
    // The events have been moved on to FrameEvents, so the simulation's own buffer is empty and
    // the next frame does not see them twice.
    EXPECT_TRUE(c.res<gs_sim::SimEvents>().events().empty());
}

TEST(TickDriver, PreviousPositionIsThePreTickOneFromTheStepAfterTheSpawn) {
    Client c;
    c.frames(2);
    c.push(gs_sim::cmd::SpawnActor{{0, 0, 500}, 0, gs_sim::Kind::Dummy});
    // Run until the spawn's tick.
    const std::uint64_t t0 = c.ticks();
    while (c.ticks() == t0) c.frames();
    // The loop ends on the very frame of the tick, so its events are still in FrameEvents. One
    // more frame could have replaced them.
    const auto id = c.res<FrameEvents>().events.at(0).ids[0];
    const auto e = *c.res<gs_sim::SimIndex>().get(id);
    EXPECT_EQ(c.world().get<PrevPosition>(e), nullptr) << "spawned during a tick";
    // Kept as a copy, since the next tick may overwrite the component.
    const glm::vec3 before = c.world().get<whorl::physics::Position>(e)->value;
    const std::uint64_t t1 = c.ticks();
    while (c.ticks() == t1) c.frames();
    ASSERT_NE(c.world().get<PrevPosition>(e), nullptr);
    EXPECT_EQ(c.world().get<PrevPosition>(e)->value, before);
}

TEST(TickDriver, NothingRunsWhilePaused) {
    Client c;
    c.frames(3);
    c.res<whorl::VirtualTime>().pause();
    const std::uint64_t ticks = c.ticks();
    // A copy as well: a reference would compare the resource with itself.
    const SimTickTime time = c.res<SimTickTime>();
    c.push(gs_sim::cmd::SpawnActor{{0, 0, 100}, 0, gs_sim::Kind::Dummy});
    c.frames(10);
    EXPECT_EQ(c.ticks(), ticks);
    EXPECT_EQ(c.res<SimTickTime>().ticks, time.ticks);
    EXPECT_EQ(c.res<SimTickTime>().seconds, time.seconds);
    EXPECT_TRUE(c.res<FrameEvents>().events.empty());
    // Frames go on during a pause but fixed steps do not, so the command is neither run nor lost.
    EXPECT_EQ(c.res<gs_sim::CommandQueue>().commands.size(), 1u) << "waits for the next step";
}

TEST(Wiring, TheFrameRunsTheInputAndMenuChainsInOrderAndTheStepPushesBeforeTheTick) {
    Client c;
    auto names = c.app.schedule(whorl::Frame).system_names();
    const char* input_chain[] = {"gs_client::frame_events_transfer", "gs_client::combat_view_spawn_actor_views",
                                 "gs_client::pause_toggle_on_escape",                "gs_client::inventory_keys",
                                 "gs_client::cursor_grab",              "gs_client::mouse_look",
                                 "gs_client::input_latch",              "gs_client::camera_follow"};
    // Compares neighbours, which together fix the order of the whole chain. Other systems may
    // stand in between.
    for (std::size_t i = 1; i < std::size(input_chain); ++i)
        EXPECT_LT(index_of(names, input_chain[i - 1]), index_of(names, input_chain[i])) << input_chain[i];
    const char* menu_chain[] = {"gs_client::dispatch_menu_action", "gs_client::pause_at_count", "gs_client::settings_screen_update",
                                "gs_client::ui_scale_update"};
    for (std::size_t i = 1; i < std::size(menu_chain); ++i)
        EXPECT_LT(index_of(names, menu_chain[i - 1]), index_of(names, menu_chain[i])) << menu_chain[i];
    // Ties the two chains together: the first three menu systems run before Escape is handled, and
    // so before the rest of the input chain.
    EXPECT_LT(index_of(names, "gs_client::settings_screen_update"), index_of(names, "gs_client::pause_toggle_on_escape"));
    EXPECT_LT(index_of(names, "gs_client::camera_follow"), index_of(names, "gs_client::camera_trace_write"));
    // The staff views place their effects before the particles update, so an
    // effect shows in the frame of its moment.
    for (const char* staff : {"gs_client::staff_view::staff_view_relic_energy", "gs_client::staff_view::staff_view_beam",
                              "gs_client::staff_view::staff_view_cast_effects",
                              "gs_client::staff_view::staff_view_burn_effects"}) {
        EXPECT_LT(index_of(names, "gs_client::combat_view_spawn_actor_views"), index_of(names, staff)) << staff;
        EXPECT_LT(index_of(names, staff), index_of(names, "gs_client::particles")) << staff;
    }
    // Compares the full list, so adding a system to the fixed step fails here. Commands made from
    // input come first, so the tick of the same step already finds them in the queue.
    EXPECT_EQ(c.app.schedule(whorl::FixedStep).system_names(),
              (std::vector<std::string>{"gs_client::input_to_commands", "gs_client::tick_driver"}));
}

TEST(Wiring, InPlayHoldsOnRunAndTestRoomOnly) {
    whorl::World world;
    const std::pair<Screen, bool> cases[] = {
        {Screen::Boot, false},  {Screen::Title, false},   {Screen::Stash, false}, {Screen::Run, true},
        {Screen::Result, false}, {Screen::TestRoom, true}, {Screen::MapView, false}};
    for (auto [screen, want] : cases) {
        // Replaces the state of the previous round, so one world serves all the cases. The
        // condition is evaluated directly, without an app or a schedule.
        world.insert_resource(whorl::State<Screen>{screen});
        auto cond = whorl::cond<&in_play>();
        EXPECT_EQ(cond->evaluate(world), want) << static_cast<int>(screen);
    }
}

}  // namespace
