#pragma once
// Lookups on a monster kit (the records are in core/monster_kit.hpp, which
// combat reads too). Trees and the AI name abilities by text: the source
// ability's class name, or an alias that stands for a montage name.
//
//     if (auto i = monster_kit_ability_index(kit, "GA_Bite_C")) use(kit.abilities[*i]);
#include <cstdint>
#include <optional>
#include <string_view>

#include "gs_sim/core/monster_kit.hpp"

namespace gs_sim {

// The index of the ability whose class name is `name`, else of the ability
// whose montage an alias `name` points at; only indices below 256.
std::optional<std::uint8_t> monster_kit_ability_index(const MonsterKit& kit, std::string_view name);

}  // namespace gs_sim
