#pragma once
// Whole-plan equality for the tests that check a roll is repeatable: two
// plans are equal when every field is, a monster's patrol and a zone's
// settings compared by what they hold rather than by where they are. The
// program never compares plans, so this lives with the tests.
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/maps/death_zone.hpp"

namespace gs_sim {

inline bool operator==(const PlannedMonster& a, const PlannedMonster& b) {
    const bool same_patrol = (!a.patrol && !b.patrol) || (a.patrol && b.patrol && *a.patrol == *b.patrol);
    return a.name == b.name && a.pos == b.pos && a.yaw == b.yaw && a.dormant_sight == b.dormant_sight &&
           a.wander_radius == b.wander_radius && same_patrol && a.mechanism == b.mechanism &&
           a.trigger == b.trigger && a.dormant == b.dormant && a.wander == b.wander;
}

inline bool operator==(const FloorPlan& a, const FloorPlan& b) {
    auto same_zone = [](const std::optional<ZonePlan>& x, const std::optional<ZonePlan>& y) {
        if (!x || !y) return !x && !y;
        return x->centres == y->centres && x->offset == y->offset &&
               (x->config == y->config || (x->config && y->config && *x->config == *y->config));
    };
    return a.boss_room == b.boss_room && a.boxes == b.boxes && a.rooms == b.rooms &&
           a.corridors == b.corridors && a.door_pairs == b.door_pairs && a.monsters == b.monsters &&
           a.chests == b.chests && a.portals == b.portals && a.feature_doors == b.feature_doors &&
           a.doors == b.doors && a.mechanisms == b.mechanisms && a.traps == b.traps &&
           a.altars == b.altars && a.destroyables == b.destroyables && same_zone(a.zone, b.zone) &&
           a.collapse == b.collapse && a.floor == b.floor && a.start == b.start &&
           a.start_yaw == b.start_yaw;
}

inline bool operator==(const RunPlan& a, const RunPlan& b) { return a.floors == b.floors && a.seed == b.seed; }

}  // namespace gs_sim
