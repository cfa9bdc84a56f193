// The demo data root that the build writes feeds the loaders that the game
// data build runs, without a warning.
#include <gtest/gtest.h>

#include <filesystem>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/skills.hpp"

namespace gs_sim {
namespace {

namespace fs = std::filesystem;

TEST(DemoData, FighterSkillsAndTheWizardCurveRead) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    ASSERT_TRUE(fs::is_directory(demo / "json")) << "build the demo_data target first";
    testing::FixtureRoot root(demo);
    testing::CapturedWarnings warnings;
    auto fighter = fighter_skills_load(root.root);
    ASSERT_TRUE(fighter) << fighter.error().chain();
    EXPECT_TRUE(warnings.lines->empty());
    EXPECT_EQ(fighter->charge_max, 2);
    EXPECT_EQ(fighter->inspire_max, 2);
    EXPECT_EQ(fighter->charge_distance, 600.0f);
    EXPECT_EQ(fighter->whirl_curve.back().first, 1.5f);
    auto curve = wizard_q_speed_curve_load(root.root);
    ASSERT_TRUE(curve) << curve.error().chain();
    EXPECT_EQ(curve->size(), 3u);
}

}  // namespace
}  // namespace gs_sim
