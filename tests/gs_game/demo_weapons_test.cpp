// The demo data root carries a sword kind that the weapon table build reads
// without leaving anything out.
#include <gtest/gtest.h>

#include <filesystem>

#include "data_root/data_root.hpp"
#include "gs_sim/weapons/weapons_load.hpp"

namespace {

namespace fs = std::filesystem;

// The demo data root is a build product, so a missing folder stops the test with a hint to build
// it rather than with a loader's error.
TEST(DemoWeapons, TheSwordLoadsWithoutWarnings) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "recovered")) << "build the demo_data target first";
    data_root::FolderIndex index;
    const gs_sim::AssetRoot root{demo, &index};
    auto loaded = gs_sim::weapons_load_table(root);
    ASSERT_TRUE(loaded) << loaded.error().chain();
    // The streamed `front()` is evaluated only when the expectation fails, which is when the list
    // has an entry; on an empty list it would be undefined.
    EXPECT_TRUE(loaded->warnings.empty()) << loaded->warnings.front();
    const auto* steps = loaded->table.combo_steps("Sword");
    // This must be an ASSERT, since the next lines look through the pointer.
    ASSERT_TRUE(steps);
    EXPECT_EQ((*steps)->size(), 2u);
    EXPECT_TRUE((*steps)->front().next_window);
    ASSERT_TRUE(loaded->table.guard("Sword"));
    ASSERT_TRUE(loaded->table.charge("Sword"));
    EXPECT_TRUE(loaded->table.charge("Sword")->aoe);
    EXPECT_EQ(loaded->table.switch_secs, 0.5f);
    EXPECT_EQ(loaded->table.hurt_interrupt_bound, 0.3f);
}

}  // namespace
