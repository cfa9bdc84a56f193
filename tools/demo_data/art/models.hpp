#pragma once
// The demo root's models and clips: the torch, the small skinned figure, the
// first-person arms and held items, the axe goblin, the Shadow King, two
// dormant sleepers, and the world objects the feature, chest, mechanism and
// door views look up.
#include <filesystem>

namespace gs_demo {

// Under the root's "assets" folder.
bool write_torch(const std::filesystem::path& assets);
bool write_figure(const std::filesystem::path& assets);

// Under the data root.
bool write_demo_first_person(const std::filesystem::path& root);
bool write_demo_goblin_model(const std::filesystem::path& root);
bool write_demo_shadow_king_model(const std::filesystem::path& root);
// The living armour and the tentacle, the test room's two dormant sleepers.
bool write_demo_sleeper_models(const std::filesystem::path& root);
bool write_demo_world_objects(const std::filesystem::path& root);
// The breakable props' models, the whirl body, the rune-sword rig, the waltz
// sword, the aura decal and the escape door.
bool write_demo_world_objects_2(const std::filesystem::path& root);
// The worn suit's chest item and its two models, worn from the start.
bool write_demo_suit(const std::filesystem::path& root);

}  // namespace gs_demo
