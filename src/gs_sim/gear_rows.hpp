#pragma once
// Per-entity attribute rows that the gear-triggers system reads each tick.
#include <map>
#include <string>
#include <vector>

#include "gs_sim/components.hpp"
#include "whorl/query.hpp"

namespace gs_sim {

namespace interim {
// Worn affix attributes by key ("affix_" + attribute name); owned by the
// affix module, which is meant to replace this stand-in.
struct WornAttributes {
    std::map<std::string, double, std::less<>> values;
};
}  // namespace interim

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
    whorl::Query<whorl::Entity, const interim::WornAttributes&> q);
// Living entities only (health above 0).
std::vector<GearRegenRow> gear_regen_attribute_rows(
    whorl::Query<whorl::Entity, const interim::WornAttributes&, const Health&, const SimId&> q);

}  // namespace gs_sim
