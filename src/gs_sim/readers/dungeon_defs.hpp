#pragma once
// The two hand-made dungeon maps, the crypt and the castle: one static,
// read-only `DungeonDef` each, compiled into the program. A record names the
// map's key, the name shown to the player, the family of its scene assets,
// its floors' levels with their offsets in the shared world, its run-layout
// file and the key of its run-experience rows in the game data.
//
// The table sits below the gameplay folders because the lowest of them reads
// it too: the profile's run-end accounting finds the map's experience rows by
// `config_id`. Callers that need a map when the lookup fails use the castle's.
//
//     const DungeonDef def = dungeon_def_lookup(key).value_or(dungeon_defs().front());
//     load_collision_cache(root, level_name_alias("01"));   // L_Dungeon_Official_01
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gs_sim {

struct DungeonDef {
    std::string_view key;
    std::string_view display_name;
    std::string_view family;
    std::span<const std::string_view> floor_levels;
    std::string_view layout_file;
    std::span<const glm::vec3> floor_offsets;
    std::uint64_t config_id = 0;
};

// The two maps, castle first.
std::span<const DungeonDef> dungeon_defs();
// Exact, case-sensitive match of the key; none for anything else.
std::optional<DungeonDef> dungeon_def_lookup(std::string_view key);
// "castle1", "castle2", "01" and "02" become full level names; every other
// text is returned unchanged.
std::string level_name_alias(std::string_view name);
// "GothicCastle" for names beginning "L_GothicCastle", else "Dungeon".
std::string_view level_family_name(std::string_view level);
// The floor's offset, (0, 0, 0) past the list.
glm::vec3 crypt_floor_offset_at(const DungeonDef& def, std::uint32_t floor);

}  // namespace gs_sim
