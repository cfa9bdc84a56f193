#pragma once
// The pictures and fonts of the screens and the HUD.
#include <filesystem>

namespace gs_demo {

// The UI's fonts: free faces of the system's font package under the file
// names the program looks for (none is fatal: the program has a built-in font).
bool write_demo_fonts(const std::filesystem::path& root);
// The UI set: buttons, popups, backgrounds, the dashboard, bars and reticles.
bool write_demo_ui_textures(const std::filesystem::path& root);
// The rest the screens and the HUD name: title and result art, a role and a
// career icon per class, an icon for every item row, the skill, buff and
// potion icons, a flask per family, and the test room's chest source 174.
bool write_demo_screen_art(const std::filesystem::path& root);

}  // namespace gs_demo
