#pragma once
// The demo root's level pictures: the surface themes, the two-room level,
// each map level's scene with its collapse pieces, the crypt's streamed cells
// and landscape, and the material overrides' showcase.
#include <filesystem>

namespace gs_demo {

// Under the root's "assets" folder.
bool write_themes(const std::filesystem::path& assets);
bool write_level(const std::filesystem::path& assets);

// Under the data root.
bool write_demo_material_showcase(const std::filesystem::path& root);
bool write_demo_level_scenes(const std::filesystem::path& root);
bool write_demo_crypt_cells_and_landscape(const std::filesystem::path& root);

}  // namespace gs_demo
