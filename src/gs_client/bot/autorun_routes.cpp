// The bot's routes and its lookups over the simulation objects. Every walk
// over the objects goes through `SimIndex` in ascending id order, so ties go
// to the smaller id; an object whose entity or components are gone is skipped.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>

#include "gs_client/bot/autorun.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/world.hpp"

namespace gs_client {

using gs_sim::Kind;
using gs_sim::SimId;
namespace phys = whorl::physics;

namespace {

float flat_distance(glm::vec2 a, glm::vec2 b) { return glm::distance(a, b); }
glm::vec2 flat(glm::vec3 p) { return {p.x, p.y}; }

// The pointer leads into the component itself, not to a copy, and is null for an entity without a
// Position. The loops below rely on that null to skip such entities.
const glm::vec3* position_of(const whorl::World& world, whorl::Entity e) {
    const auto* p = world.get<phys::Position>(e);
    return p ? &p->value : nullptr;
}

// The live entity of an index entry, or none.
std::optional<whorl::Entity> live(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e)) return std::nullopt;
    return e;
}

// Heights play no part, and a point exactly on a disc's rim counts as outside.
bool in_any_disc(glm::vec2 p, Discs discs) {
    for (const auto& d : discs)
        if (flat_distance(p, flat(d.centre)) < d.radius) return true;
    return false;
}

// The first room whose box holds the point, edges included.
std::optional<std::uint32_t> room_of(const gs_sim::FloorPlan& plan, glm::vec2 p) {
    // Where two rooms share an edge, a point on it belongs to the one listed earlier in the plan.
    for (std::size_t i = 0; i < plan.rooms.size(); ++i) {
        const auto& r = plan.rooms[i];
        if (p.x >= r.min_x && p.x <= r.max_x && p.y >= r.min_y && p.y <= r.max_y)
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- paths

std::optional<BotPoints> autorun_find_path(const gs_sim::CryptMap* map, Discs discs,
                                           const gs_sim::FloorPlan& plan, glm::vec3 from,
                                           glm::vec3 to, float standoff) {
    // A plan without rooms is walked on the loaded map's graph, and only this branch takes the
    // discs into account. With rooms, the route comes from the plan and the map pointer is not
    // read.
    if (plan.rooms.empty()) {
        if (map == nullptr) return std::nullopt;
        // `from` is the player's position, well above the ground, while the search wants the feet.
        // `to` goes in unchanged, so a caller who passes a player-height target must lower it
        // first, as step_walk does when it lays its way again.
        const glm::vec3 feet{from.x, from.y, from.z - 92.0f};
        auto path = gs_sim::crypt_find_path(*map, plan.floor, feet, to, discs, 2000.0f);
        // The loop after this check drops trailing points closer to the target than the stand-off,
        // but never the last one left. With a stand-off of 90 and points 300, 120 and 60 cm away,
        // the 60 goes and the walk ends 120 cm off.
        if (!path) return std::nullopt;
        while (path->size() > 1 && flat_distance(path->back(), flat(to)) < standoff) path->pop_back();
        return path;
    }
    // Both ends must lie inside some room's box; a start or a target outside all of them gives no
    // path.
    const auto start_room = room_of(plan, flat(from));
    const auto goal_room = room_of(plan, flat(to));
    if (!start_room || !goal_room) return std::nullopt;
    auto route = gs_sim::dungeon_room_route(plan, *start_room, *goal_room);
    // An empty route counts as a failure too, because `path.back()` below needs at least one
    // point.
    if (!route || route->empty()) return std::nullopt;
    BotPoints path = std::move(*route);
    const std::vector<ObstacleBox> boxes = autorun_pillar_boxes(plan);
    const glm::vec2 last = path.back();
    const glm::vec2 target = flat(to);
    auto clear = [&](glm::vec2 a, glm::vec2 b) { return autorun_segment_clear(a, b, boxes); };
    // If the straight last leg is blocked, two right-angled detours are tried. From (0, 0) to
    // (300, 400) the first turns at (300, 0), the second at (0, 400), and each needs both of its
    // halves clear.
    const glm::vec2 corner_x{target.x, last.y};
    const glm::vec2 corner_y{last.x, target.y};
    if (clear(last, target)) {
        path.push_back(target);
    } else if (clear(last, corner_x) && clear(corner_x, target)) {
        path.push_back(corner_x);
        path.push_back(target);
    } else if (clear(last, corner_y) && clear(corner_y, target)) {
        path.push_back(corner_y);
        path.push_back(target);
    } else {
        // With all three ways blocked the target is still added, so the caller gets a path whose
        // last leg may run into a pillar; step_walk's stuck handling has to deal with that.
        path.push_back(target);
    }
    // Here the stand-off shortens the last leg instead of dropping points. It takes at most half
    // the leg, so the end never slides back past the point before it: a stand-off of 80 moves it
    // 80 cm on a 400 cm leg, but 50 cm on a 100 cm one.
    if (standoff > 0.0f && path.size() >= 2) {
        glm::vec2& end = path.back();
        const glm::vec2 before = path[path.size() - 2];
        const float len = flat_distance(end, before);
        // A last leg of no length has no direction, and dividing by it would put NaN into the
        // path.
        if (len > 0.0f) {
            const float back = std::min(standoff, len / 2.0f);
            end += (before - end) / len * back;
        }
    }
    return path;
}

// Walks the segment in steps of at most 10 cm and requires every sample to be more than 50 cm
// outside every box. It is a sampled test, so the result is only as fine as the step.
bool autorun_segment_clear(glm::vec2 a, glm::vec2 b, std::span<const ObstacleBox> boxes) {
    if (boxes.empty()) return true;
    const float len = glm::distance(a, b);
    // A segment of 95 cm gets 10 steps of 9.5 cm. The minimum of one keeps the division below
    // valid when both ends coincide.
    const std::uint32_t n = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(len / 10.0f)));
    auto outside = [&](glm::vec2 p) {
        for (const ObstacleBox& box : boxes) {
            const glm::vec2 c = (box.min + box.max) * 0.5f;
            const glm::vec2 h = (box.max - box.min) * 0.5f;
            // The larger overhang of the two axes, negative inside the box. For a pillar with half
            // size 40, a point 95 cm to the side of its centre gives 55 and passes, while one at
            // 90 gives exactly 50 and fails.
            const float by = std::max(std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y);
            if (by <= 50.0f) return false;
        }
        return true;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(n);
        if (!outside(a + (b - a) * f)) return false;
    }
    // The loop stops one step short, and the end is tested as given, free of the rounding of the
    // interpolation.
    return outside(b);
}

// Only boxes of kind 1 measuring exactly 40 by 40 in half size are taken, by exact comparison. A
// plan that builds them in another size would leave autorun_find_path with nothing to steer its
// last leg round.
std::vector<ObstacleBox> autorun_pillar_boxes(const gs_sim::FloorPlan& plan) {
    std::vector<ObstacleBox> out;
    for (const auto& b : plan.boxes) {
        if (b.kind != 1 || b.half.x != 40.0f || b.half.y != 40.0f) continue;
        const glm::vec2 c = flat(b.centre);
        out.push_back({c - glm::vec2(40.0f), c + glm::vec2(40.0f)});
    }
    return out;
}

// Picks the cheapest path among the first eight chests given, so the order of the input matters:
// step_start passes them nearest first. The cap bounds the number of path searches made in one
// call.
std::optional<std::pair<glm::vec3, BotPoints>> autorun_best_chest(
    std::span<const glm::vec3> chests, glm::vec3 offset, float standoff, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player) {
    std::optional<std::pair<glm::vec3, BotPoints>> best;
    std::size_t best_cost = 0;
    const std::size_t n = std::min<std::size_t>(chests.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        // The offset only moves the spot walked to. The chest's own position is what is returned,
        // since step_open_chest looks the chest up by it.
        auto path = autorun_find_path(map, discs, plan, player, chests[i] + offset, standoff);
        if (!path) continue;
        // The cost counts path points, not centimetres, and each point inside a disc adds 20. A
        // path of 12 points with one in a disc costs 32 and loses to an undisturbed one of 30.
        std::size_t cost = path->size();
        for (glm::vec2 p : *path)
            if (in_any_disc(p, discs)) cost += 20;
        // The strict comparison leaves a tie with the earlier chest, which is the nearer one when
        // the input is sorted by distance.
        if (!best || cost < best_cost) {
            best = std::pair{chests[i], std::move(*path)};
            best_cost = cost;
        }
    }
    return best;
}

// Finds the portal of the wanted kind whose path has the fewest points, ending about 80 cm short
// of it. None means no such portal or no path to one; step_seek_portal then stays in its goal and
// asks again on the next call.
std::optional<std::pair<glm::vec3, BotPoints>> autorun_portal_route(
    std::span<const gs_sim::PlannedPortal> portals, std::uint8_t kind, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player) {
    std::optional<std::pair<glm::vec3, BotPoints>> best;
    for (const auto& portal : portals) {
        if (portal.kind != kind) continue;
        auto path = autorun_find_path(map, discs, plan, player, portal.pos, 80.0f);
        if (!path) continue;
        if (!best || path->size() < best->second.size()) best = std::pair{portal.pos, std::move(*path)};
    }
    return best;
}

// Compares the levers by the number of points in their paths and skips those that are gone. The
// path leads towards `pos`, whereas autorun_lever_in_reach measures from the lever's offset point,
// so step_walk may end the walk before the last point.
std::optional<std::pair<SimId, BotPoints>> autorun_lever_route(
    std::span<const SimId> levers, const whorl::World& world, const gs_sim::SimIndex& index,
    const gs_sim::CryptMap* map, Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player) {
    std::optional<std::pair<SimId, BotPoints>> best;
    for (SimId id : levers) {
        const auto e = index.get(id);
        if (!e || !world.is_alive(*e)) continue;
        const auto* lever = world.get<gs_sim::Lever>(*e);
        if (lever == nullptr) continue;
        auto path = autorun_find_path(map, discs, plan, player, lever->pos, 100.0f);
        if (!path) continue;
        if (!best || path->size() < best->second.size()) best = std::pair{id, std::move(*path)};
    }
    return best;
}

// Looks for a shut gate across the start of the path and returns it with the levers that work it.
// Gates in `tried` are passed over; step_walk adds each one it is given before planning, so a gate
// whose levers can't be reached is not reported again.
std::optional<std::pair<SimId, std::vector<SimId>>> autorun_route_to(
    const whorl::World& world, const gs_sim::SimIndex& index, glm::vec3 player,
    std::span<const glm::vec2> path, std::span<const SimId> tried) {
    // Samples every 20 cm along the first 400 cm of the path.
    std::vector<glm::vec2> samples;
    glm::vec2 base = flat(player);
    float budget = 400.0f;
    for (glm::vec2 next : path) {
        const float f = glm::distance(base, next);
        // With legs of 50 and 1000 cm the first is sampled at 20, 40 and 50, leaving a budget of
        // 350. The second then gets 18 steps, up to 360, so the samples can run slightly past 400.
        // A doubled point has no length and adds none.
        const auto steps = static_cast<std::uint32_t>(std::ceil(std::min(f, budget) / 20.0f));
        for (std::uint32_t k = 1; k <= steps; ++k) {
            const float along = std::min(f, static_cast<float>(k) * 20.0f);
            samples.push_back(base + (next - base) * (along / std::max(f, 0.001f)));
        }
        budget -= f;
        base = next;
        if (budget <= 0.0f) break;
    }
    for (const auto& [id, e] : index) {
        const SimId sid{id};
        if (std::find(tried.begin(), tried.end(), sid) != tried.end()) continue;
        if (!world.is_alive(e)) continue;
        const auto* m = world.get<gs_sim::Mechanism>(e);
        if (m == nullptr || !m->def) continue;
        // Equal flags mean shut; step_pull_lever reads unequal ones as open. The progress is not
        // asked here, so a gate already told to open but still moving does not count as in the
        // way.
        if (m->on != gs_sim::mechanism_rises_when_open(*m->def)) continue;
        const glm::vec3 origin = gs_sim::feature_position_or_origin(world, e);
        bool blocks = false;
        for (const auto& part : m->def->parts) {
            if (part.kind == 2) continue;
            // The box is placed for the gate's present progress, so a part that is partway through
            // its movement is tested where it stands now.
            const gs_sim::MechBox box = gs_sim::mechanism_part_world_box(*m->def, origin, part, m->progress);
            // Parts far above or below the player can't bar the way. A part with a half height of
            // 150 counts while its centre is less than 250 cm from the player's height.
            if (!(box.half.z + 100.0f > std::fabs(box.centre.z - player.z))) continue;
            const float c = std::cos(-box.yaw), s = std::sin(-box.yaw);
            for (glm::vec2 p : samples) {
                const glm::vec2 d = p - flat(box.centre);
                // Turning the sample back by the box's yaw lets the test below run along the box's
                // own axes. With a yaw of 90 degrees, a sample at (0, 100) from the centre becomes
                // (100, 0).
                const glm::vec2 local{c * d.x - s * d.y, s * d.x + c * d.y};
                // The 35 cm added on each side also catch a path that merely brushes the gate:
                // with a half width of 100, a sample at 130 blocks and one at 140 does not.
                if (std::fabs(local.x) < box.half.x + 35.0f && std::fabs(local.y) < box.half.y + 35.0f) {
                    blocks = true;
                    break;
                }
            }
            if (blocks) break;
        }
        if (!blocks) continue;
        std::vector<SimId> levers;
        for (const auto& [lid, le] : index) {
            if (!world.is_alive(le)) continue;
            const auto* lever = world.get<gs_sim::Lever>(le);
            if (lever != nullptr && lever->mechanism == sid) levers.push_back(SimId{lid});
        }
        // A blocking gate that no lever works is no use to the bot, so the scan goes on to the
        // next. The order is by id, so the gate returned need not be the first one along the path.
        if (!levers.empty()) return std::pair{sid, std::move(levers)};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the floor

namespace {

// How far the floor test looks past the frame's travel, and the step of its
// samples (cm).
constexpr float kFloorMargin = 10.0f;
constexpr float kFloorSample = 10.0f;

// A zero or non-finite vector gives zero instead of NaN, which as a move wish means standing
// still.
glm::vec2 unit_or_zero(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec2(0.0f);
}

}  // namespace

// Tells whether the feet have floor under them: some graph node must lie within half a cell on
// both axes and at a fitting height. A floor without a graph has no floor anywhere by this test.
bool autorun_on_floor(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet) {
    if (floor >= map.nav.size() || !map.nav[floor]) return false;
    const gs_sim::NavGraph& g = *map.nav[floor];
    // The nodes are stored relative to their floor, so the floor's offset has to come off before
    // anything is compared.
    const glm::vec3 p = feet - gs_sim::crypt_map_floor_offset(map, floor);
    // This must come before the cell lookup, since NaN or infinity has no cell.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    const auto [cx, cy] = g.cell_of(p.x, p.y);
    // Outside the cells that hold nodes (and their ring) nothing is near;
    // inside, the neighbours below cannot overflow.
    if (cx < g.cell_lo.first - 1 || cx > g.cell_hi.first + 1 || cy < g.cell_lo.second - 1 ||
        cy > g.cell_hi.second + 1)
        return false;
    const float half = g.cell * 0.5f;
    // A node up to half a cell away may be filed under a neighbouring cell, so the eight cells
    // around are searched as well.
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            const auto* list = g.cell_nodes(cx + dx, cy + dy);
            if (list == nullptr) continue;
            for (std::uint32_t n : *list) {
                const glm::vec3 q = g.nodes[n];
                // The height window runs from 120 cm below the feet to 60 above. It allows for
                // steps and slopes, yet keeps a storey well above or below from counting as the
                // floor here.
                if (std::fabs(q.x - p.x) <= half && std::fabs(q.y - p.y) <= half &&
                    q.z >= p.z - 120.0f && q.z <= p.z + 60.0f)
                    return true;
            }
        }
    }
    return false;
}

// Returns how far along `dir` the floor holds without a gap, up to `length`. The feet's height
// stays fixed along the way, so ground that rises or drops out of the height window counts as an
// edge.
float autorun_floor_ahead(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet,
                          glm::vec2 dir, float length) {
    if (!(length > 0.0f)) return 0.0f;
    const auto n = static_cast<std::uint32_t>(std::min(std::ceil(length / kFloorSample), 1000.0f));
    float held = 0.0f;
    for (std::uint32_t i = 0; i <= n; ++i) {
        // The last sample is clamped to the exact end. For a length of 35 the samples are 0, 10,
        // 20, 30 and 35, and if the one at 30 fails the result is 20.
        const float at = std::min(static_cast<float>(i) * kFloorSample, length);
        if (!autorun_on_floor(map, floor, {feet.x + dir.x * at, feet.y + dir.y * at, feet.z})) break;
        held = at;
        // Returning `length` itself matters: callers compare the result with the length they asked
        // for to learn whether the whole stretch holds.
        if (at >= length) return length;
    }
    return held;
}

// Turns a wished direction into one that keeps to the floor: unchanged if the floor holds,
// shortened if only the overshoot would leave it, otherwise towards a point on a fresh path. The
// length of the result is the share of full speed, so zero means stand.
glm::vec2 autorun_floor_move(const gs_sim::CryptMap& map, std::uint32_t floor, glm::vec3 feet,
                             glm::vec2 dir, glm::vec2 target, float travel) {
    const glm::vec2 from = flat(feet);
    const bool on = autorun_on_floor(map, floor, feet);
    const float look = travel + kFloorMargin;
    // The part of the frame's travel that ends on the floor, as the wish's length.
    auto within = [&](glm::vec2 d) {
        // The margin is looked at but not walked. With a travel of 50 the look is 60; if the floor
        // holds for 40, then 30 may be used and the wish shrinks to 0.6.
        const float safe = autorun_floor_ahead(map, floor, feet, d, look) - kFloorMargin;
        return travel > 0.0f ? d * std::clamp(safe / travel, 0.0f, 1.0f) : d;
    };
    if (on) {
        const float safe = autorun_floor_ahead(map, floor, feet, dir, look);
        if (safe >= look) return dir;
        // The floor holds up to the target: only the overshoot would leave it.
        const float to_target = glm::dot(target - from, dir);
        // A target beside or behind the direction does not qualify. With a travel of 50, a floor
        // held for 40 and a target 25 ahead, 30 covers 25 and the shortened wish still gets there.
        if (to_target > 0.0f && safe - kFloorMargin >= to_target) return within(dir);
    }
    // No discs are passed, so this detour heeds the floor alone, not monsters or traps. The feet
    // go in as they are, already lowered by the caller. Without a path the bot stands rather than
    // step off.
    auto path = gs_sim::crypt_find_path(map, floor, feet, {target.x, target.y, feet.z}, {}, 0.0f);
    if (!path || path->empty()) return glm::vec2(0.0f);
    // The farthest of the leading points the straight line reaches on the
    // floor, up to the first past 40 cm; off the floor, the nearest node.
    glm::vec2 via = path->front();
    for (const glm::vec2 p : *path) {
        const float len = flat_distance(from, p);
        // If even the first point can't be reached in a straight line, `via` stays on it and
        // `within` cuts the step short of the edge.
        if (on && autorun_floor_ahead(map, floor, feet, unit_or_zero(p - from), len) < len) break;
        via = p;
        if (!on || len > 40.0f) break;
    }
    // A point the player already stands on gives no direction, so the next one is taken.
    if (flat_distance(from, via) < 1.0f && path->size() > 1) via = (*path)[1];
    const glm::vec2 d = unit_or_zero(via - from);
    // Off the floor `within` would find nothing ahead and cut the wish to zero, leaving the bot
    // stuck there; the full wish brings it back.
    return on ? within(d) : d;
}

// ---------------------------------------------------------------- perception

std::optional<Attacker> autorun_attacker_near(const whorl::World& world, const gs_sim::SimIndex& index,
                                              SimId player, glm::vec3 player_pos) {
    std::optional<Attacker> best;
    for (const auto& [id, e] : index) {
        if (!live(world, e)) continue;
        const auto* kind = world.get<Kind>(e);
        if (kind == nullptr || *kind != Kind::Monster) continue;
        const auto* ai = world.get<gs_sim::MonsterAi>(e);
        if (ai == nullptr || ai->target != player) continue;
        const auto* health = world.get<gs_sim::Health>(e);
        if (health == nullptr || !(health->current > 0.0)) continue;
        const glm::vec3* pos = position_of(world, e);
        if (pos == nullptr) continue;
        const float d = flat_distance(flat(*pos), flat(player_pos));
        if (!(d < 250.0f)) continue;
        if (!best || d < best->distance) best = Attacker{SimId{id}, flat(*pos), d};
    }
    return best;
}

// Returns the first shut door by id within 150 cm, not the nearest. Either door component can
// report it shut; a door with neither is passed over.
std::optional<SimId> autorun_shut_door_near(const whorl::World& world, const gs_sim::SimIndex& index,
                                            glm::vec3 player_pos) {
    for (const auto& [id, e] : index) {
        if (!live(world, e)) continue;
        const auto* kind = world.get<Kind>(e);
        if (kind == nullptr || *kind != Kind::Door) continue;
        const glm::vec3* pos = position_of(world, e);
        if (pos == nullptr || !(flat_distance(flat(*pos), flat(player_pos)) < 150.0f)) continue;
        const auto* door = world.get<gs_sim::Door>(e);
        const auto* swing = world.get<gs_sim::SwingDoor>(e);
        const bool shut = (door != nullptr && !door->open) || (swing != nullptr && !swing->open);
        if (shut) return SimId{id};
    }
    return std::nullopt;
}

// The smallest id within the radius wins, not the nearest object. The answer therefore stays the
// same while that object is in range, which lets step_walk count its swings at one prop.
std::optional<SimId> autorun_first_of_kind_near(const whorl::World& world, const gs_sim::SimIndex& index,
                                                Kind want, glm::vec2 point, float radius) {
    for (const auto& [id, e] : index) {
        if (!live(world, e)) continue;
        const auto* kind = world.get<Kind>(e);
        if (kind == nullptr || *kind != want) continue;
        const glm::vec3* pos = position_of(world, e);
        if (pos != nullptr && flat_distance(flat(*pos), point) < radius) return SimId{id};
    }
    return std::nullopt;
}

// The 40 cm taken off leave some slack, so the pull is not tried at the very limit. With a reach
// of 200, a distance of 159 is enough and 160 is not.
bool autorun_lever_in_reach(glm::vec3 point, const gs_sim::Lever& lever) {
    return glm::distance(point, gs_sim::yawed_offset_point(lever)) < lever.reach - 40.0f;
}

// Takes live portals from the world, unlike autorun_portal_route, which plans on the floor plan's
// list.
std::optional<SimId> autorun_nearest_portal(const whorl::World& world, const gs_sim::SimIndex& index,
                                            std::uint8_t want, glm::vec2 point) {
    std::optional<SimId> best;
    float best_d = 0.0f;
    for (const auto& [id, e] : index) {
        if (!live(world, e)) continue;
        const auto* portal = world.get<gs_sim::Portal>(e);
        if (portal == nullptr || portal->kind != want) continue;
        const glm::vec3* pos = position_of(world, e);
        // A portal without a position ranks behind those that have one but can still be returned;
        // step_use_portal then treats it as in reach.
        const float d = pos ? flat_distance(flat(*pos), point) : std::numeric_limits<float>::max();
        if (!best || d < best_d) {
            best = SimId{id};
            best_d = d;
        }
    }
    return best;
}

// Exact comparison works because the opened positions are copies of the plan's own. A position
// that had been recomputed or rounded would make its chest look unopened.
std::vector<glm::vec3> autorun_unopened_chests(std::span<const gs_sim::PlannedChest> chests,
                                               std::span<const glm::vec3> opened) {
    std::vector<glm::vec3> out;
    for (const auto& c : chests) {
        const bool done = std::any_of(opened.begin(), opened.end(), [&](glm::vec3 o) {
            return o.x == c.pos.x && o.y == c.pos.y && o.z == c.pos.z;
        });
        if (!done) out.push_back(c.pos);
    }
    return out;
}

// Takes the first chest with a path, without weighing costs, so the order given decides; step_loot
// passes the farthest first. There is no cap here: if none is reachable, every chest costs a
// search.
std::optional<std::pair<glm::vec3, BotPoints>> autorun_far_chest(
    std::span<const glm::vec3> chests, glm::vec3 offset, float standoff, const gs_sim::CryptMap* map,
    Discs discs, const gs_sim::FloorPlan& plan, glm::vec3 player) {
    for (glm::vec3 c : chests) {
        if (auto path = autorun_find_path(map, discs, plan, player, c + offset, standoff))
            return std::pair{c, std::move(*path)};
    }
    return std::nullopt;
}

std::string_view autorun_kind_name(Kind kind) {
    // Indexed by the enum's value, so the names must keep the order of Kind. A value past the end
    // reads "Unknown".
    static constexpr std::string_view kNames[] = {
        "Player", "Wanderer", "Dummy",  "Monster", "Chest",     "Item",      "Portal",      "Projectile",
        "Summon", "Door",     "Trap",   "Altar",   "Mechanism", "Lever",     "Destroyable",
    };
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : std::string_view("Unknown");
}

namespace {

template <class T, class F>
std::string some_or_none(const T* c, F&& show) {
    return c ? fmt::format("Some({})", show(*c)) : std::string("None");
}

}  // namespace

// One line of state for the stuck message. A missing component reads "None", which keeps it apart
// from a zero or false value: a Melee with no attack under way reads "Some(false)". A dead entity
// gives an empty line.
std::string autorun_actor_line(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e)) return {};
    const auto* ai = world.get<gs_sim::MonsterAi>(e);
    const auto* buffs = world.get<gs_sim::Buffs>(e);
    const auto* melee = world.get<gs_sim::Melee>(e);
    const auto* health = world.get<gs_sim::Health>(e);
    const auto* state = world.get<gs_sim::CharacterState>(e);
    const auto* input = world.get<gs_sim::MoveInput>(e);
    const auto* speed = world.get<gs_sim::MoveSpeed>(e);
    return fmt::format(
        "ai {} buffs {} swing {} hp {} on_ground {} input {} speed {}",
        some_or_none(ai, [](const gs_sim::MonsterAi& a) { return fmt::format("{}", a.mode); }),
        some_or_none(buffs,
                     [](const gs_sim::Buffs& b) {
                         std::vector<int> kinds;
                         for (const auto& entry : b.list) kinds.push_back(static_cast<int>(entry.kind()));
                         return fmt::format("{}", kinds);
                     }),
        some_or_none(melee, [](const gs_sim::Melee& m) { return fmt::format("{}", m.attack.has_value()); }),
        some_or_none(health, [](const gs_sim::Health& h) { return fmt::format("{}", h.current); }),
        some_or_none(state, [](const gs_sim::CharacterState& s) { return fmt::format("{}", s.grounded); }),
        some_or_none(input, [](const gs_sim::MoveInput& m) { return fmt::format("[{}, {}]", m.dir.x, m.dir.y); }),
        some_or_none(speed, [](const gs_sim::MoveSpeed& s) { return fmt::format("{}", s.speed); }));
}

// Lists what stands within 300 cm on the flat, in id order, for the stuck message. The `dz` is
// positive for things above the player.
std::vector<std::string> autorun_near_list(const whorl::World& world, const gs_sim::SimIndex& index,
                                           SimId player, glm::vec3 player_pos) {
    std::vector<std::string> out;
    for (const auto& [id, e] : index) {
        if (SimId{id} == player || !live(world, e)) continue;
        const auto* kind = world.get<Kind>(e);
        const glm::vec3* pos = position_of(world, e);
        if (kind == nullptr || pos == nullptr) continue;
        const float d = flat_distance(flat(*pos), flat(player_pos));
        if (!(d < 300.0f)) continue;
        out.push_back(fmt::format("{} SimId({}) {:.0f} cm dz {:.0f} {}", autorun_kind_name(*kind), id, d,
                                  pos->z - player_pos.z, autorun_actor_line(world, e)));
    }
    return out;
}

void autorun_obstacles(const whorl::World& world, std::vector<gs_sim::DangerDisc>& danger,
                       std::vector<gs_sim::DangerDisc>& traps) {
    // Cleared before the index is looked up, so a world without one leaves both lists empty
    // instead of holding the last call's discs.
    danger.clear();
    traps.clear();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    for (const auto& [id, e] : *index) {
        if (!live(world, e)) continue;
        const auto* ai = world.get<gs_sim::MonsterAi>(e);
        const auto* health = world.get<gs_sim::Health>(e);
        const glm::vec3* pos = position_of(world, e);
        if (ai == nullptr || health == nullptr || pos == nullptr) continue;
        // Monsters that already have a target get no disc, so paths may lead past them; those
        // after the player are met by the fight in step_walk.
        if (!(health->current > 0.0) || ai->target) continue;
        // A dormant monster is kept away from by its own sight radius and 100 cm more, so a radius
        // of 300 gives a disc of 400. The others get a fixed 600.
        danger.push_back({*pos, ai->dormant ? ai->dormant_sight_radius + 100.0f : 600.0f});
    }
    for (const auto& [id, e] : *index) {
        if (!live(world, e)) continue;
        const auto* trap = world.get<gs_sim::Trap>(e);
        const glm::vec3* pos = position_of(world, e);
        if (trap == nullptr || pos == nullptr) continue;
        // The disc is sized by the trap's longer side: half sizes of 100 and 50 give a radius of
        // 160.
        traps.push_back({*pos, std::max(trap->half_x, trap->half_y) + 60.0f});
    }
    // Traps end up in both lists: paths avoid them along with the monsters, while the separate
    // list still tells which discs are traps.
    danger.insert(danger.end(), traps.begin(), traps.end());
}

}  // namespace gs_client
