// The demo data root's sounds load as the game will load them.
#include <gtest/gtest.h>

#include <filesystem>

#include "whorl/audio/sound_store.hpp"

namespace {

using namespace whorl::audio;

TEST(DemoSounds, EveryFileLoadsAndTheDroneStreams) {
    const auto dir = std::filesystem::path(GS_BINARY_DIR) / "demo_data" / "audio" / "ogg";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    SoundStore store;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SoundHandle h = store.load(entry.path());
        ASSERT_EQ(store.state(h), LoadState::Loaded) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 6u);
    auto drone = store.get(store.load(dir / "1006.ogg"));
    EXPECT_TRUE(drone->streamed());
    EXPECT_EQ(drone->channels, 2u);
    auto hum = store.get(store.load(dir / "1005.ogg"));
    EXPECT_FALSE(hum->streamed());
    EXPECT_NEAR(hum->duration_seconds(), 2.0, 1e-3);
}

}  // namespace
