// The demo data root that the build writes feeds the loaders that the game
// data build runs, without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gs_client/world/items_view.hpp"
#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/items/inventory.hpp"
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

// What a new player meets (every class's starting kit, every chest's and
// monster's loot, the merchant's goods) reads by a name of its own: none
// shares another's, and none is the bare kind word the names fall back to.
TEST(DemoData, TheItemsAPlayerMeetsHaveNamesOfTheirOwn) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    auto config = load_config_tables(demo);
    ASSERT_TRUE(config);
    std::set<std::int32_t> met;
    for (const auto& e : config->excel_role_default_equipment) met.insert(e.item_id);
    for (const auto& d : config->excel_item_drop_item) met.insert(d.item_id);
    for (const auto& row : config->excel_market_product_item)
        if (row.product)
            for (const auto& reward : row.product->reward_items) met.insert(reward.type_id);
    auto tables = game_data_build(std::move(*config));
    ASSERT_TRUE(tables) << tables.error().chain();
    std::vector<std::pair<std::string, std::int32_t>> named;
    for (const std::int32_t id : met) named.emplace_back(gs_client::item_display_info(**tables, id).name, id);
    std::ranges::sort(named);
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string& name = named[i].first;
        EXPECT_FALSE(name == "Item" || name.ends_with(" Item") || name.starts_with("Item ") ||
                     name.find("None") != std::string::npos)
            << named[i].second << " is named " << name;
        if (i > 0) {
            EXPECT_NE(name, named[i - 1].first) << named[i].second << " and " << named[i - 1].second;
        }
    }
    EXPECT_GE(named.size(), 12u);
}

}  // namespace
}  // namespace gs_sim
