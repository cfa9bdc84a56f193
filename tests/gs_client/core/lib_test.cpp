/*
 * Pins what ClientPlugin puts into an app before anything has run. Each test builds a fresh
 * whorl::App, adds the plugin and reads resources straight from the world. No frame is run in
 * between, so a value checked here is the one present after the plugin is added, not one a later
 * system has worked out.
 */
#include <gtest/gtest.h>

#include "gs_client/core/lib.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "whorl/gfx/renderer.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/state.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"

using namespace gs_client;

namespace {

// The client plugin brings SimPlugin with it, so an app need not add it separately. One second
// divided by 30 is 33,333,333.3 ns, and the fraction is dropped.
TEST(ClientPlugin, SimulationFixedStepAndScreen) {
    whorl::App app;
    app.add_plugins(ClientPlugin{});
    EXPECT_TRUE(app.is_plugin_added<gs_sim::SimPlugin>());
    // 30 fixed steps a second, to the nanosecond the clock can hold.
    EXPECT_EQ(app.world().resource<whorl::FixedTime>().timestep,
              whorl::Duration::from_nanos(33'333'333));
    EXPECT_EQ(app.world().resource<whorl::State<Screen>>().current, Screen::Boot);
}

TEST(ClientPlugin, DefaultsOfAPlainRun) {
    whorl::App app;
    app.add_plugins(ClientPlugin{});
    auto& w = app.world();
    // StartScreen is held apart from the current state, which is still Boot at this point, as the
    // test above shows.
    EXPECT_EQ(w.resource<StartScreen>().screen, Screen::Title);
    EXPECT_TRUE(w.resource<OcclusionCullingOn>().on);
    EXPECT_FALSE(w.resource<AudioMuted>().on);
    EXPECT_FALSE(w.resource<BlockingDataLoad>().value);
    EXPECT_FALSE(w.resource<SavePath>().path);
    EXPECT_FALSE(w.resource<SettingsPath>().path);
    EXPECT_TRUE(w.resource<ShotRequests>().queue.empty());
    EXPECT_EQ(w.resource<SimTickTime>().ticks, 0u);
    // Absent and empty are different results: ShotRequests exists with an empty queue, while
    // VfxShots is not inserted at all.
    EXPECT_FALSE(w.has_resource<VfxShots>());
    EXPECT_TRUE(app.is_plugin_added<whorl::audio::AudioPlugin>());
    EXPECT_FALSE(w.has_resource<whorl::audio::AudioOutput>()) << "no sound, no device";
}

}  // namespace

namespace {

TEST(ClientPlugin, TheDefaultsThatTheCoreOwns) {
    whorl::App app;
    app.add_plugins(ClientPlugin{});
    auto& w = app.world();
    EXPECT_EQ(w.resource<gs_client::FovSetting>().degrees, 110.0f);
    EXPECT_EQ(w.resource<gs_client::LookAngles>().yaw, 0.55f);
    EXPECT_EQ(w.resource<gs_client::LookAngles>().pitch, -0.08f);
    EXPECT_EQ(w.resource<gs_client::PendingInput>(), gs_client::PendingInput{});
    // The comparison above follows the struct's own defaults wherever they go, so attack and staff
    // are also pinned by number.
    EXPECT_EQ(w.resource<gs_client::PendingInput>().attack, 2);
    EXPECT_EQ(w.resource<gs_client::PendingInput>().staff, 2);
    // This is the largest 64-bit value, so no byte count can exceed the default budget.
    EXPECT_EQ(w.resource<whorl::gfx::UploadBudget>().bytes, UINT64_MAX);
    EXPECT_EQ(w.resource<gs_client::Keys>().of(gs_client::KeyAction::Forward),
              whorl::gfx::KeyCode::KeyW);
    EXPECT_EQ(w.resource<gs_client::Keys>().of(gs_client::KeyAction::Torch),
              whorl::gfx::KeyCode::Digit7);
    EXPECT_EQ(w.resource<gs_client::Settings>().sensitivity, 1.0f);
    EXPECT_EQ(w.resource<gs_client::SettingsOpen>().capture, 255);
    const auto& profile = w.resource<gs_client::ProfileRes>();
    EXPECT_EQ(profile.revision, 0u);
    EXPECT_EQ(profile.profile.level, 1u);
    EXPECT_EQ(profile.profile.character.cols, 10);
    EXPECT_EQ(profile.profile.stash.rows, 10);
    EXPECT_FALSE(w.resource<gs_client::AfterRun>().screen);
    EXPECT_TRUE(w.resource<gs_client::MonsterSpawns>().entries.empty());
    EXPECT_FALSE(w.resource<gs_client::LocalPlayer>().id);
}

}  // namespace
