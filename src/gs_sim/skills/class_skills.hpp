#pragma once
// The class skills' resource and fixed tables: `Power` (magic power, soul
// energy or natural energy) that class skills cost and landed hits refill,
// and the slot each skill kind is equipped in.
//
// Power is kept between 0 and its maximum (the first of `Power::params`); a
// NaN maximum lets a gain through. Every change marks the component changed.
//
//   class_skills_spend_power(world, hero, 30.0);
//   class_skills_gain_power(world, hero);  // a landed hit of a power-gaining class
#include <cstdint>

#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// What one landed hit gives back to a class that gains power from hits.
inline constexpr double kPowerPerHit = 20.0;

// 0 without `Power`.
double class_skills_power_of(const whorl::World& world, whorl::Entity actor);
// Lowers power by a positive amount, not below 0.
void class_skills_spend_power(whorl::World& world, whorl::Entity actor, double amount);
// Adds `kPowerPerHit`, up to the maximum.
void class_skills_gain_power(whorl::World& world, whorl::Entity attacker);

// The equipment slot (0 or 1) of a skill kind; a kind is usable only while it
// is the one equipped in its slot.
std::uint8_t class_skill_slot(SkillKind kind);

}  // namespace gs_sim
