#pragma once
// The demo root's effects: the effect materials and their formula module,
// the skill effect table, the effect library with its textures, and the
// monster effect tables.
#include <filesystem>

namespace gs_demo {

bool write_demo_monster_vfx(const std::filesystem::path& root);
bool write_demo_effects(const std::filesystem::path& root);
// The wizard's Pyroblast, moment by moment, in the library file.
bool write_demo_pyroblast_effects(const std::filesystem::path& root);
bool write_demo_effect_library(const std::filesystem::path& root);

}  // namespace gs_demo
