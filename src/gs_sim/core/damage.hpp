#pragma once
// The damage of one hit, the defence in effect, and piecewise-linear curves:
// the shared arithmetic of every hit path.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "gs_sim/core/rng.hpp"
#include "whorl/entity.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The attack part of a character sheet, one total per slot:
//   0-5   element boost (none, fire, ice, thunder, light, dark)
//   6-11  penetration of the defender's resistance, same order
//   12    right-weapon attack       13  attack bonus
//   14    attack boost rate         15  defence ignored
//   16    right gear level          17  extra gear level
//   18    critical rate             19  critical multiplier
//   20    skill damage              21-23  strength, intelligence, will
//   24-25 heal and shield boosts (not used here)
using AttackBlock = std::array<double, 26>;
// Resistances in element order, then the body and head defence levels.
using DefenceBlock = std::array<double, 8>;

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
