#include <gtest/gtest.h>

#include "gs_client/core/lib.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/audio/audio.hpp"
#include "whorl/state.hpp"
#include "gs_client/audio/audio.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/settings.hpp"

using namespace gs_client;

namespace {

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
    EXPECT_EQ(w.resource<StartScreen>().screen, Screen::Title);
    EXPECT_TRUE(w.resource<OcclusionCullingOn>().on);
    EXPECT_FALSE(w.resource<AudioMuted>().on);
    EXPECT_FALSE(w.resource<BlockingDataLoad>().value);
    EXPECT_FALSE(w.resource<SavePath>().path);
    EXPECT_FALSE(w.resource<SettingsPath>().path);
    EXPECT_TRUE(w.resource<ShotRequests>().queue.empty());
    EXPECT_EQ(w.resource<SimTickTime>().ticks, 0u);
    EXPECT_FALSE(w.has_resource<VfxShots>());
    EXPECT_TRUE(app.is_plugin_added<whorl::audio::AudioPlugin>());
    EXPECT_FALSE(w.has_resource<whorl::audio::AudioOutput>()) << "no sound, no device";
}

}  // namespace
