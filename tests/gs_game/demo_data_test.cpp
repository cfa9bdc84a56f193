// The demo data root that the build writes feeds the loaders that the game
// data build runs, without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gs_client/views/fp_body.hpp"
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

// The items a player meets in the demo data root: the starting kits, the
// drops and the merchant's goods.
std::set<std::int32_t> items_met(const ConfigTables& config) {
    std::set<std::int32_t> met;
    for (const auto& e : config.excel_role_default_equipment) met.insert(e.item_id);
    for (const auto& d : config.excel_item_drop_item) met.insert(d.item_id);
    for (const auto& row : config.excel_market_product_item)
        if (row.product)
            for (const auto& reward : row.product->reward_items) met.insert(reward.type_id);
    return met;
}

// Every item of the table, with those met.
std::set<std::int32_t> every_item(const ConfigTables& config) {
    std::set<std::int32_t> items = items_met(config);
    for (const auto& row : config.uesource_item_type) items.insert(row.type_id);
    for (const auto& row : config.excel_item_type) items.insert(row.type_id);
    return items;
}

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

// Every item of the demo data root reads by a name of its own: what a new
// player meets (the starting kits, the chests' and monsters' loot, the
// merchant's goods) and what only a developer option reaches (the armory's
// stock, the table weapons, the flask keys' flasks). None shares another's
// name, and none is the bare kind word the names fall back to ("Item",
// "None"), so a placeholder row added later fails here.
TEST(DemoData, EveryItemHasANameOfItsOwn) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    auto config = load_config_tables(demo);
    ASSERT_TRUE(config);
    std::set<std::int32_t> rows;
    for (const auto& row : config->uesource_item_type) rows.insert(row.type_id);
    for (const auto& row : config->excel_item_type) rows.insert(row.type_id);
    // What a player meets is an item of the table.
    for (const std::int32_t id : items_met(*config)) EXPECT_TRUE(rows.contains(id)) << id << " has no item row";
    const std::set<std::int32_t> items = every_item(*config);
    auto tables = game_data_build(std::move(*config));
    ASSERT_TRUE(tables) << tables.error().chain();
    std::vector<std::pair<std::string, std::int32_t>> named;
    for (const std::int32_t id : items) named.emplace_back(gs_client::item_display_info(**tables, id).name, id);
    std::ranges::sort(named);
    auto placeholder = [](const std::string& name) {
        return name == "Item" || name.ends_with(" Item") || name.starts_with("Item ") ||
               name.find("None") != std::string::npos;
    };
    for (std::size_t i = 0; i < named.size(); ++i) {
        const std::string& name = named[i].first;
        EXPECT_FALSE(placeholder(name)) << named[i].second << " is named " << name;
        if (i > 0) {
            EXPECT_NE(name, named[i - 1].first) << named[i].second << " and " << named[i - 1].second;
        }
    }
    EXPECT_GE(named.size(), 40u);
}

// Every weapon of the demo data root that the first-person view would hold
// has its model there: a kit weapon without one is held invisibly (the
// Rogue's crossbow was, behind the dashboard only the arms showed).
TEST(DemoData, EveryWeaponItHasIsDrawnInTheHand) {
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    auto config = load_config_tables(demo);
    ASSERT_TRUE(config);
    int weapons = 0;
    for (const std::int32_t id : every_item(*config)) {
        const auto model = gs_client::weapon_model_for_item(id);
        if (!model) continue;
        ++weapons;
        EXPECT_TRUE(fs::is_regular_file(demo / "assets" / model->path)) << id << ": no " << model->path;
    }
    EXPECT_GE(weapons, 8);
}

}  // namespace
}  // namespace gs_sim
