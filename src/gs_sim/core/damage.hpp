#pragma once
// The damage of one hit, the defence in effect, and piecewise-linear curves:
// the shared arithmetic of every hit path.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/rng.hpp"
#include "whorl/entity.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct DamageRoll {
    bool critical = false;
    double damage = 0.0;
};

// One hit of `kind` (0 weapon, 1 attributes, 2 fixed, 3 scaled; any other is
// computed as 1 but may be critical) with element `element` (0-5) against the
// defence slot `slot` (0 body, 1 head). Always draws one 64-bit value.
DamageRoll roll_damage(const AttackBlock& attack, const DefenceBlock& defence, std::size_t element,
                       std::uint8_t kind, std::size_t slot, SimRng& rng);

// The defence in effect: the base with the resistance of every stat bonus
// buff of the defender added to its first slot (element none).
DefenceBlock defence_with_buffs(const whorl::World& world, whorl::Entity defender,
                                const DefenceBlock& base);

// Keys (time, value) sorted by time: the first value before the curve, the
// last from the last key on (and for NaN), linear between; 0 when empty.
float float_curve_eval(const std::vector<std::pair<float, float>>& curve, float x);

}  // namespace gs_sim
