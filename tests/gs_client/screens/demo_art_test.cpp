// The screens' and the HUD's pictures and rows on the demo data root: every
// item row's icon, each class's role and career icons, the skill, buff and
// potion icons, a flask per family, and the test room's chest source.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "data_root/data_root.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/rng.hpp"
#include "demo_data/items.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/loot.hpp"

namespace gs_client {
namespace {

namespace fs = std::filesystem;

// The root lies in the build tree, its path fixed at compile time by GS_BINARY_DIR.
const fs::path kDemo = fs::path(GS_BINARY_DIR) / "demo_data";

// The index must stay declared before the build: members are constructed in declaration order and
// the build's initializer takes the index's address. Destruction runs in reverse, so the index
// also outlives the build.
struct DemoData {
    data_root::FolderIndex index;
    ClientBuild build;
    DemoData() : build(client_game_data_build(gs_sim::AssetRoot{kDemo, &index})) {}
};

// Takes a path relative to the root's assets folder. A missing file or a directory gives false.
bool asset(std::string_view path) { return fs::is_regular_file(kDemo / "assets" / std::string(path)); }

// Asks the client's own path helpers for most names and then looks for the file on disk, so a
// change in a helper's naming shows up here as well as a missing picture. Without the stamp file
// the test is skipped, not failed.
TEST(DemoArt, EveryPictureTheScreensNameIsThere) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    DemoData demo;
    ASSERT_TRUE(demo.build.sim.game.tables && demo.build.sim.game.tables->config);
    const gs_sim::GameData& data = demo.build.sim.game;
    const auto& config = *data.tables->config;
    // A row without an icon path ends the test, as the path is dereferenced next; a path whose
    // file is missing is only noted, and the loop goes on to report the others.
    for (const auto& row : config.uesource_item_type) {
        SCOPED_TRACE(row.type_id);
        auto icon = item_icon_path(data, row.type_id);
        ASSERT_TRUE(icon);
        EXPECT_TRUE(asset(*icon)) << *icon;
    }
    // Class ids run from 1 to 8. The trace casts to int because a std::uint8_t would print as a
    // character.
    for (std::uint8_t c = 1; c <= 8; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        auto art = class_art_paths(*data.tables, c);
        ASSERT_TRUE(art);
        EXPECT_TRUE(asset(ui_texture_path(art->first))) << art->first;
        EXPECT_TRUE(asset(ui_texture_path(art->second))) << art->second;
    }
    // Every skill kind with an icon id has its picture, except Charge, whose slot shows its name.
    for (gs_sim::SkillKind k = 0; k < 32; ++k) {
        auto id = skill_icon_id(k);
        if (!id) continue;
        // The comparison works both ways: kind 1 must have an icon id whose picture is absent, so
        // adding that file fails the test just as removing another kind's does.
        EXPECT_EQ(asset(ui_texture_path(fmt::format("Textures/Icon/SkillIcon/D_Icon_Skill_{}", *id))), k != 1) << *id;
    }
    for (const char* b : {"SpdUp", "SpdDown", "Bleed", "HealReceiveDown", "Petrochemical", "DefUp", "Lich_Curse",
                          "Lich_Fridge", "Enchant_Ice", "Invincible", "HealOnTime", "Burning", "Floating"})
        EXPECT_TRUE(asset(buff_icon_path(b))) << b;
    for (const char* p : {"Icon_1300001skin_HealingPotion64", "Icon_1300001skin_ShieldPotion64"})
        EXPECT_TRUE(asset(ui_texture_path(fmt::format("Textures/Icon/EquipIcon/{}", p)))) << p;
    for (const char* t : {"Textures/Login/T_Login_Background_05", "Game/PostGame/T_PostGame_Extraction_BG",
                          "Game/PostGame/T_PostGame_Extraction_Mid1"})
        EXPECT_TRUE(asset(ui_texture_path(t))) << t;
    // A flask per family, found as the HUD finds it.
    const auto& rows = hud_item_table(data);
    for (std::string_view family : kFlaskNames) {
        SCOPED_TRACE(family);
        // Counting instead of stopping at the first match makes a duplicate fail like a missing
        // flask. A row counts only if its name stem is the family, its key ends in _0101 and it
        // has an icon path.
        int found = 0;
        for (const auto& r : rows)
            if (name_stem(r.name) == family && r.key.ends_with("_0101") && item_icon_path(data, r.id)) ++found;
        EXPECT_EQ(found, 1);
    }
}

TEST(DemoArt, TheTestRoomChestHoldsASwordAndAPotionStack) {
    if (!fs::exists(kDemo / ".stamp")) GTEST_SKIP() << "the demo data root is not built";
    DemoData demo;
    ASSERT_TRUE(demo.build.sim.game.tables);
    // Each seed gets a fresh generator, so the sword and the potions must turn up whatever the
    // roll, not by one lucky seed.
    for (std::uint64_t seed : {1u, 2u, 99u}) {
        gs_sim::SimRng rng(seed);
        auto drops = gs_sim::roll_loot_source(demo.build.sim.game.tables->loot, 174, rng);
        ASSERT_TRUE(drops.has_value()) << drops.error().chain();
        bool sword = false, potions = false;
        for (const auto& d : *drops) {
            // A drop may be a single item or a stack, and the sword is accepted as either. The
            // potions must come as one stack of exactly 3, so stacks of 2 and 1 would not do.
            // Other drops are ignored.
            if (const auto* item = std::get_if<gs_sim::Item>(&d)) sword = sword || item->item_id == gs_demo::kDemoSword;
            if (const auto* s = std::get_if<gs_sim::LootStack>(&d)) {
                sword = sword || s->item_id == gs_demo::kDemoSword;
                potions = potions || (s->item_id == 100013 && s->count == 3);
            }
        }
        EXPECT_TRUE(sword);
        EXPECT_TRUE(potions);
    }
}

}  // namespace
}  // namespace gs_client
