/*
 * Copies selected worn-gear attributes out of entity queries into plain rows, one pass per query,
 * with the entity kept in each row so a caller can match it back.
 */
#include "gs_sim/readers/gear_rows.hpp"

namespace gs_sim {

namespace {
// Uses find because the map is const and an absent key must read as 0 without being added.
double value_of(const WornAttributes& w, std::string_view key) {
    auto it = w.values.find(key);
    return it == w.values.end() ? 0.0 : it->second;
}
}  // namespace

std::vector<GearSpeedRow> gear_speed_attribute_rows(
    whorl::Query<whorl::Entity, const WornAttributes&> q) {
    std::vector<GearSpeedRow> out;
    for (auto [e, w] : q) {
        out.push_back({e, value_of(w, "affix_speed_move_speed_base"),
                       value_of(w, "affix_stat_effect_move_speed_with_hit_running")});
    }
    return out;
}

std::vector<GearRegenRow> gear_regen_attribute_rows(
    whorl::Query<whorl::Entity, const WornAttributes&, const Health&, const SimId&> q) {
    std::vector<GearRegenRow> out;
    for (auto [e, w, h, id] : q) {
        // Written as a negated comparison so that a NaN health is skipped as well as zero and
        // below.
        if (!(h.current > 0.0)) continue;
        out.push_back({e, id, value_of(w, "affix_recover_heal_over_time_base"),
                       value_of(w, "affix_magic_magic_over_time"),
                       value_of(w, "affix_natural_energy_natural_energy_over_time")});
    }
    return out;
}

}  // namespace gs_sim
