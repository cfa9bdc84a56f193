/*
 * Resolves a text to an ability's position by linear scans: ability names first, then the first
 * alias equal to the text, whose montage name is matched against the abilities.
 */
#include "gs_sim/monsters/monster_kit.hpp"

namespace gs_sim {

namespace {

std::optional<std::uint8_t> small_index(std::size_t i) {
    // Position 255 still fits the byte; 256 gives none.
    if (i >= 256) return std::nullopt;
    return static_cast<std::uint8_t>(i);
}

}  // namespace

std::optional<std::uint8_t> monster_kit_ability_index(const MonsterKit& kit, std::string_view name) {
    for (std::size_t i = 0; i < kit.abilities.size(); ++i) {
        if (kit.abilities[i].ability == name) return small_index(i);
    }
    for (const auto& [alias, montage] : kit.aliases) {
        if (alias != name) continue;
        for (std::size_t i = 0; i < kit.abilities.size(); ++i) {
            if (kit.abilities[i].name == montage) return small_index(i);
        }
        // The first matching alias decides, so a later duplicate is not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace gs_sim
