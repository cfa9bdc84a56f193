// The demo data root's sounds load as the game will load them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/assets.hpp"
#include "whorl/audio/audio.hpp"

namespace {

using namespace whorl;
using namespace whorl::audio;

TEST(DemoSounds, EveryFileLoadsAndTheDroneStreams) {
    const auto dir = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "audio" / "ogg";
    // Stops the test here, as the directory iterator below would throw on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    App app;
    app.add_plugins(AudioPlugin{});
    auto& server = app.world().resource_mut<AssetServer>();
    server.add_source("audio", dir);
    // The path is kept beside its handle so that a failure names the file.
    std::vector<std::pair<std::string, Handle<Sound>>> loads;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string path = "audio://" + entry.path().filename().string();
        loads.emplace_back(path, server.load<Sound>(path));
    }
    server.wait_idle();
    // wait_idle() finishes the reading and decoding; this frame then hands the results over, and
    // the states read Loaded.
    app.update();
    for (const auto& [path, h] : loads) EXPECT_EQ(server.load_state(h), LoadState::Loaded) << path;
    // The drone set of six and the cues the game adds beside them.
    EXPECT_GE(loads.size(), 6u);
    const auto& sounds = app.world().resource<Assets<Sound>>();
    // The path was requested in the loop above, so this returns the same handle, already loaded,
    // and needs no further wait.
    const Sound* drone = sounds.get(server.load<Sound>("audio://1006.ogg"));
    ASSERT_NE(drone, nullptr);
    EXPECT_TRUE(drone->streamed());
    EXPECT_EQ(drone->channels, 2u);
    const Sound* hum = sounds.get(server.load<Sound>("audio://1005.ogg"));
    ASSERT_NE(hum, nullptr);
    // The 2 s sound is decoded whole, in contrast to the drone, so both ways of loading are
    // covered by real files.
    EXPECT_FALSE(hum->streamed());
    EXPECT_NEAR(hum->duration_seconds(), 2.0, 1e-3);
}

}  // namespace
