// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data. The content is in
// tools/demo_data/, one unit per subsystem; this driver makes the folders,
// generates the configuration cache and runs the writers in their order
// (later writers read back and extend what earlier ones wrote).
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "demo_data/art/audio.hpp"
#include "demo_data/art/effects.hpp"
#include "demo_data/art/models.hpp"
#include "demo_data/art/scenes.hpp"
#include "demo_data/art/screens.hpp"
#include "demo_data/features.hpp"
#include "demo_data/items.hpp"
#include "demo_data/maps.hpp"
#include "demo_data/monsters.hpp"
#include "demo_data/skills.hpp"
#include "demo_data/weapons.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    // An option is never taken for the folder (a folder whose name begins
    // with a dash is given as ./-name).
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return std::string_view(argv[argc - 1]) == "--help" ? 0 : 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    if (auto written = whorl::write_file_atomic(cache, tables); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return 1;
    }
    // The maps: collision caches, navigation files and run layouts.
    if (!gs_demo::write_demo_maps(root)) {
        std::fprintf(stderr, "make_demo_data: cannot write the demo maps\n");
        return 1;
    }
    if (!gs_demo::write_demo_level_features(root)) return 1;
    if (!gs_demo::write_demo_fonts(root) || !gs_demo::write_demo_ui_textures(root)) return 1;
    if (!gs_demo::write_demo_audio(root)) return 1;
    if (!gs_demo::write_demo_audio_cues(root)) return 1;
    const fs::path assets = root / "assets";
    if (!gs_demo::write_themes(assets) || !gs_demo::write_torch(assets) || !gs_demo::write_figure(assets) || !gs_demo::write_level(assets)) {
        return 1;
    }
    if (!gs_demo::write_demo_hero_files(root)) return 1;
    if (!gs_demo::write_demo_gear_tuning(root)) return 1;
    if (!gs_demo::write_demo_items(root)) return 1;
    if (!gs_demo::write_demo_monster_vfx(root)) return 1;
    if (!gs_demo::write_demo_monsters_data(root)) return 1;
    if (!gs_demo::write_demo_monster_loot(root)) return 1;
    if (!gs_demo::write_demo_sword_files(root)) return 1;
    if (!gs_demo::write_demo_class_skills(root)) return 1;
    if (!gs_demo::write_demo_staffs_and_crossbow(root)) return 1;
    if (!gs_demo::write_demo_weapon_items(root)) return 1;
    if (!gs_demo::write_demo_affix_items(root)) return 1;
    if (!gs_demo::write_demo_other_monsters(root)) return 1;
    if (!gs_demo::write_demo_effect_library(root)) return 1;
    if (!gs_demo::write_demo_effects(root)) return 1;
    if (!gs_demo::write_demo_pyroblast_effects(root)) return 1;
    if (!gs_demo::write_demo_material_showcase(root)) return 1;
    if (!gs_demo::write_demo_first_person(root)) return 1;
    if (!gs_demo::write_demo_table_weapon_items(root) || !gs_demo::write_demo_burning_potion(root)) return 1;
    if (!gs_demo::write_demo_armory_stock(root)) return 1;
    if (!gs_demo::write_demo_suit(root)) return 1;
    if (!gs_demo::write_demo_screen_art(root)) return 1;
    if (!gs_demo::write_demo_goblin_model(root) || !gs_demo::write_demo_shadow_king_model(root) ||
        !gs_demo::write_demo_sleeper_models(root))
        return 1;
    if (!gs_demo::write_demo_goblin_taunt(root)) return 1;
    if (!gs_demo::write_demo_bot_cycle(root)) return 1;
    if (!gs_demo::write_demo_level_scenes(root)) return 1;
    if (!gs_demo::write_demo_world_objects(root)) return 1;
    if (!gs_demo::write_demo_crypt_cells_and_landscape(root)) return 1;
    if (!gs_demo::write_demo_world_objects_2(root)) return 1;
    if (!gs_demo::write_demo_monster_sounds(root)) return 1;
    return 0;
}
