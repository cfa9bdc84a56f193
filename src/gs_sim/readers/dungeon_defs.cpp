/*
 * Holds the fixed table of the two dungeon maps and answers lookups by key, level name and floor.
 * The records view the level and offset arrays declared before them, which live as long as the
 * program, so copies of a record stay valid.
 */
#include "gs_sim/readers/dungeon_defs.hpp"

#include <fmt/core.h>

#include <array>

namespace gs_sim {

namespace {

constexpr std::array<std::string_view, 2> kCastleLevels{"L_GothicCastle_WP_Main",
                                                        "L_GothicCastle_WP_Main_SecondFloor"};
constexpr std::array<std::string_view, 2> kCryptLevels{"L_Dungeon_Official_01",
                                                       "L_Dungeon_Official_02"};
// Offsets pair with the level names by index: entry 0 places the first floor and entry 1 the
// second.
const std::array<glm::vec3, 2> kCastleOffsets{glm::vec3(-50000, 0, 0), glm::vec3(0, 0, 0)};
const std::array<glm::vec3, 2> kCryptOffsets{glm::vec3(-50000, 0, 0), glm::vec3(100000, 0, 0)};

const std::array<DungeonDef, 2> kDefs{
    DungeonDef{"castle", "Gothic Castle", "GothicCastle", kCastleLevels, "castle-run.json",
               kCastleOffsets, 10201},
    DungeonDef{"crypt", "The Crypt", "Dungeon", kCryptLevels, "crypt-run.json", kCryptOffsets, 1},
};

}  // namespace

std::span<const DungeonDef> dungeon_defs() { return kDefs; }

std::optional<DungeonDef> dungeon_def_lookup(std::string_view key) {
    for (const DungeonDef& d : kDefs) {
        if (d.key == key) return d;
    }
    return std::nullopt;
}

// The short names are matched whole, so "1" or "castle3" passes through as it is.
std::string level_name_alias(std::string_view name) {
    if (name == "castle1") return std::string(kCastleLevels[0]);
    if (name == "castle2") return std::string(kCastleLevels[1]);
    if (name == "01" || name == "02") return fmt::format("L_Dungeon_Official_{}", name);
    return std::string(name);
}

std::string_view level_family_name(std::string_view level) {
    return level.starts_with("L_GothicCastle") ? "GothicCastle" : "Dungeon";
}

// Floors count from 0: crypt floor 1 gives (100000, 0, 0) and floor 2 the origin. The castle's
// floor 1 also lies at the origin, so a zero result does not prove the floor was out of range.
glm::vec3 crypt_floor_offset_at(const DungeonDef& def, std::uint32_t floor) {
    return floor < def.floor_offsets.size() ? def.floor_offsets[floor] : glm::vec3(0.0f);
}

}  // namespace gs_sim
