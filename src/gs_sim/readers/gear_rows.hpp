#pragma once
// Per-entity attribute rows that the gear-triggers system reads each tick.
#include <map>
#include <string>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

struct GearSpeedRow {
    whorl::Entity entity;
    double move_speed_base = 0;
    double move_speed_with_hit_running = 0;
};
struct GearRegenRow {
    whorl::Entity entity;
    SimId id;
    double heal_over_time = 0;
    double magic_over_time = 0;
    double energy_over_time = 0;
};

// In query order; an absent key reads as 0.
std::vector<GearSpeedRow> gear_speed_attribute_rows(
    whorl::Query<whorl::Entity, const WornAttributes&> q);
// Living entities only (health above 0).
std::vector<GearRegenRow> gear_regen_attribute_rows(
    whorl::Query<whorl::Entity, const WornAttributes&, const Health&, const SimId&> q);

}  // namespace gs_sim
