/*
 * Resolves dungeon keys to fixed map ids and accepts relic ammo recovery without effect.
 */
#include "gs_sim/core/pending.hpp"

#include <algorithm>
#include <cmath>

#include "whorl/physics/physics.hpp"

namespace gs_sim {

// Matching is exact and case-sensitive, so "Castle" yields nullopt.
std::optional<std::uint32_t> dungeon_def_map_id(std::string_view key) {
    if (key == "castle") return 10201;
    if (key == "crypt") return 1;
    return std::nullopt;
}
void relic_energy_recover_ammo(whorl::World&, whorl::Entity, std::uint32_t) {}
}  // namespace gs_sim
