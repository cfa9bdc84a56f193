/*
 * Drives the development switches by hand on a test client: the test writes the frame count,
 * screen or look angles into the world's resources, calls one system and reads back what it left
 * there. Timed switches are checked on the frames around their own, and run conditions on a bare
 * world.
 */
#include "gs_client/core/dev_switches.hpp"

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "whorl/state.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/views/weapon_view.hpp"

using namespace gs_client;
using gs_client::testing::Client;

namespace {

void at_frame(Client& c, std::uint32_t frame) { c.res<whorl::FrameCount>().value = frame; }

TEST(DevSwitches, SwitchAndInteractFireOnTheirFrameOnly) {
    Client c;
    c.res<DevSwitchAt>().frame = 120;
    c.res<DevInteractAt>().frame = 50;
    c.res<LocalPlayer>().id = gs_sim::SimId{7};
    auto& q = c.res<gs_sim::CommandQueue>().commands;
    for (std::uint32_t f : {119u, 120u, 121u}) {
        at_frame(c, f);
        dev_switch_at_push(c.world());
    }
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].index(), 14u);
    q.clear();
    // Nothing in reach on its frame: no command, then or later.
    for (std::uint32_t f : {50u, 51u}) {
        at_frame(c, f);
        dev_interact_at_push(c.world());
    }
    c.res<InteractTarget>().id = gs_sim::SimId{9};
    // The target turned up after frame 50, and frame 52 still pushes nothing: a missed interact is
    // dropped, not put off. Setting the count back to 50 below then fires it, so the frame number
    // alone decides.
    at_frame(c, 52);
    dev_interact_at_push(c.world());
    EXPECT_TRUE(q.empty());
    at_frame(c, 50);
    dev_interact_at_push(c.world());
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(std::get<gs_sim::cmd::Interact>(q[0]).target, gs_sim::SimId{9});
}

TEST(DevSwitches, PauseCountsPlayingFramesOnly) {
    struct Case {
        std::uint32_t at, menu_frames, play_frames;
        bool paused;
    };
    // The third row plays 300 frames after 100 in the menu and pauses on the last one. The second
    // stops at 299 and must not pause, though 100 + 299 would be past 300 if menu frames counted.
    // A frame of 0 means no pause at all.
    const Case cases[] = {{1, 0, 1, true}, {300, 100, 299, false}, {300, 100, 300, true}, {0, 0, 50, false}};
    for (const auto& k : cases) {
        Client c;
        c.res<PauseAt>().frame = k.at;
        c.world().insert_resource(whorl::State<Screen>{Screen::Title});
        for (std::uint32_t i = 0; i < k.menu_frames; ++i) pause_at_count(c.world());
        c.world().insert_resource(whorl::State<Screen>{Screen::Run});
        for (std::uint32_t i = 0; i < k.play_frames; ++i) pause_at_count(c.world());
        EXPECT_EQ(c.res<Paused>().on, k.paused) << k.at << " " << k.play_frames;
    }
}

TEST(DevSwitches, MapWalkFollowsTheYaw) {
    Client c;
    c.res<MapViewer>().walked = true;
    c.res<LookAngles>().yaw = 0.0f;
    map_walk(c.world());
    EXPECT_EQ(*c.res<BotMove>().direction, glm::vec2(1.0f, 0.0f));
    // A quarter turn: the direction is (cos yaw, sin yaw), so it swings from +x to +y. The float
    // nearest to this angle leaves a tiny x, hence the tolerance.
    c.res<LookAngles>().yaw = 1.5707964f;
    map_walk(c.world());
    EXPECT_NEAR(c.res<BotMove>().direction->x, 0.0f, 1e-6f);
    EXPECT_NEAR(c.res<BotMove>().direction->y, 1.0f, 1e-6f);
}

TEST(DevSwitches, ConditionsAreWhetherTheSwitchIsSet) {
    whorl::World w;
    auto observe = whorl::cond<&observe_on>();
    EXPECT_FALSE(observe->evaluate(w));
    w.insert_resource(Observe{0.0f});
    EXPECT_TRUE(observe->evaluate(w)) << "0.0 counts as set";
    w.insert_resource(AutoShoot{true});
    EXPECT_TRUE(whorl::cond<&auto_shoot_on>()->evaluate(w));
    // This resource is present but holds its default, so unlike Observe its presence is not enough
    // to switch the condition on.
    w.insert_resource(AutoRelease{});
    EXPECT_FALSE(whorl::cond<&auto_release_on>()->evaluate(w));
}

}  // namespace
