/*
 * Picks the places a monster moves to and the point lists it circles or flies through. Tasks read
 * the AI context and the blackboard, and most of the geometry is worked out in the ground plane
 * with the height set apart. The begin tasks set up state that later steps read, so patrol_begin
 * has to run before patrol_advance, and find_flee_path before flee_begin. A task that lacks the
 * target, route or base it needs returns Failed. Random draws come from one shared stream, so
 * adding, dropping or reordering a draw shifts the results that follow.
 */
#include "gs_sim/monsters/ai_places.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gs_sim/maps/nav.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/monster_readers.hpp"

namespace gs_sim {

using R = BtResult;

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// Drops the height and scales to length 1. The negated test catches a NaN length as well as zero,
// so no division by either happens. Callers choose what a missing direction means: (1, 0) still
// gives a usable heading, while a zero vector gives no step or serves as a failure mark.
glm::vec2 flat_unit(glm::vec3 v, glm::vec2 fallback) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
    return glm::vec2(v.x / len, v.y / len);
}

// Turns counterclockwise for a positive angle in radians: (1, 0) turned by a quarter circle gives
// (0, 1). Angles in this code are kept in degrees until they are multiplied by kDeg for this call.
glm::vec2 rotate(glm::vec2 v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return glm::vec2(v.x * c - v.y * s, v.y * c + v.x * s);
}


// A unit draw from the top 24 bits of one word.
float unit_of(std::uint32_t word) { return static_cast<float>(word >> 8) * 0x1.0p-24f; }

// -1 when x >= 0.5, else +1.
float side_of(double x) { return x >= 0.5 ? -1.0f : 1.0f; }

// A count from data, saturated to [0, the cap].
std::uint32_t capped_count(double n) {
    // Zero, negative and NaN counts all fail this test and give 0. The cap is applied before the
    // cast, because converting a double too large for the integer type is undefined: 3.7 gives 3
    // and 1e9 gives 32.
    if (!(n > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min<double>(std::trunc(n), kAiMaxPatternPoints));
}

// Draws words until one is not the largest and takes it modulo 3.
std::uint32_t draw_0_to_2(SimRng& rng) {
    for (;;) {
        const std::uint32_t w = rng.next_u32();
        // Without the largest word 4294967295 values remain, which is 3 times 1431655765, so the
        // three remainders are equally likely. A rejected word still advances the stream.
        if (w != 0xFFFFFFFFu) return w % 3;
    }
}

const PatrolRoute* route_of(const AiContext& ctx) { return ctx.ai.patrol_route.get(); }


}  // namespace

float ai_flee_value(const MonsterKit& kit, std::size_t i, float fallback) {
    const MonsterBp* bp = ai_bp(kit);
    // An absent blueprint, a list that is too short and an empty entry are treated alike, so
    // callers can ask for an index without checking the list first.
    if (bp == nullptr || i >= bp->flee.size() || !bp->flee[i]) return fallback;
    return *bp->flee[i];
}

// ---------------------------------------------------------------- patrol

BtResult patrol_begin(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    const PatrolRoute* route = route_of(ctx);
    if (route == nullptr || route->points.empty()) return R::Failed;
    std::size_t best = 0;
    float best_d = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < route->points.size(); ++i) {
        const glm::vec3 d = route->points[i] - ctx.position;
        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The infinite start lets the first point with a comparable distance win. Distances 5, 3,
        // 3 choose index 2. If no comparison succeeds, as with NaN positions, index 0 stands,
        // which exists because empty routes were refused above.
        if (dist <= best_d) {  // on equal distances the later point
            best_d = dist;
            best = i;
        }
    }
    blackboard_set(bb, ai_key(node, "PatrolPointIndex"), static_cast<std::int64_t>(best));
    blackboard_set(bb, ai_key(node, "PatrolPoint"), route->points[best]);
    blackboard_set(bb, ai_key(node, "PatrolDirection"), std::int64_t{1});
    blackboard_set(bb, ai_key(node, "PatrolCompleted"), false);
    return R::Succeeded;
}

BtResult patrol_reach_point(AiContext& ctx, const BtNode& node, Blackboard& bb, BtTaskMemory& memory,
                            std::uint32_t now) {
    // A point with a wait holds the patroller there; the task's tick then
    // advances once the wait is over. A point without one advances at once.
    const PatrolRoute* route = route_of(ctx);
    // The clamp comes before the unsigned cast, since a negative index would otherwise wrap to a
    // huge one. The wait list may be shorter than the point list; a point beyond its end has no
    // wait.
    const auto i = static_cast<std::size_t>(std::max<std::int64_t>(blackboard_int(bb, ai_key(node, "PatrolPointIndex")), 0));
    if (route != nullptr && i < route->points.size() && i < route->waits.size() && route->waits[i] > 0.0f) {
        ai_stop(ctx);
        memory.wait_until = ai_after(now, route->waits[i]);
        return R::InProgress;
    }
    return patrol_advance(ctx, node, bb);
}

BtResult patrol_advance(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    const PatrolRoute* route = route_of(ctx);
    if (route == nullptr || route->points.empty()) return R::Failed;
    const std::string_view index_key = ai_key(node, "PatrolPointIndex");
    const std::string_view dir_key = ai_key(node, "PatrolDirection");
    const std::int64_t g = blackboard_int(bb, index_key), h = blackboard_int(bb, dir_key);
    const auto m = static_cast<std::int64_t>(route->points.size());
    // Steps one point in the stored direction. With 4 points, index 3 and direction 1 the result
    // is 4, which is off the end: mode 1 goes to 0, mode 2 turns round and goes to 2, and other
    // modes finish the route.
    std::int64_t o = g + h;
    if (o < 0 || o >= m) {
        if (route->mode == 1) {
            o = 0;
        } else if (route->mode == 2) {
            blackboard_set(bb, dir_key, -h);
            // Steps back from the current point, not from the one off the end, so the end point is
            // not visited twice running. The clamp matters for a route of one point, where 0 - 1
            // would be outside the list; it stays at 0.
            o = std::clamp<std::int64_t>(g - h, 0, m - 1);
        } else {
            // A walk once through: it ends at its last point and stays there.
            blackboard_set(bb, ai_key(node, "PatrolCompleted"), true);
            // The index and point keys keep their last values here. The result is the same as for
            // an ordinary step, so PatrolCompleted is what tells the two apart.
            return R::Succeeded;
        }
    }
    blackboard_set(bb, index_key, o);
    blackboard_set(bb, ai_key(node, "PatrolPoint"), route->points[static_cast<std::size_t>(o)]);
    return R::Succeeded;
}

// ---------------------------------------------------------------- wander

BtResult set_wander_base_location(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    blackboard_set(bb, ai_key(node, "WanderBaseLocation"), ctx.position);
    return R::Succeeded;
}

BtResult set_wander_interval(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    const MonsterBp* bp = ai_bp(ctx.kit);
    auto entry = [&](std::size_t i) {
        return bp != nullptr && i < bp->wander_interval.size() ? bp->wander_interval[i].value_or(0.0f) : 0.0f;
    };
    // Entry 0 is the middle of the interval and entry 1 the spread to either side. Entries 5 and 2
    // with a draw of 0.75 give 0.5 * 2 + 5 = 6. Missing entries count as 0, and a spread larger
    // than the middle cannot push the interval below 0.
    const float t = std::max((2.0f * sim_rng_f32(ctx.rng) - 1.0f) * entry(1) + entry(0), 0.0f);
    blackboard_set(bb, ai_key(node, "WanderInterval"), t);
    return R::Succeeded;
}

std::optional<glm::vec3> ai_nav_random_point(const NavMaps& maps, glm::vec3 base, float radius, SimRng& rng) {
    // Maps are tried in order and the first one that yields a start node near the base decides the
    // result. Later maps are then not looked at, even if the start node is the only choice there.
    for (std::size_t m = 0; m < maps.maps.size(); ++m) {
        const auto& [graph, origin] = maps.maps[m];
        if (!graph || graph->size() == 0) continue;
        const NavBlock* block = m < maps.blocked.size() && !maps.blocked[m].mask.empty() ? &maps.blocked[m] : nullptr;
        // Nodes are stored relative to their map's origin, so the base is moved into that frame
        // here and the origin is added back on return.
        const glm::vec3 local = base - origin;
        const auto start = ai_nav_nearest_node(*graph, local, 1.5f * graph->cell, 150.0f, block);
        if (!start) continue;
        // Blocking can split a region, so the overlay's own labels are preferred when it has them.
        // Comparing against the graph's labels then would allow nodes that are cut off from the
        // start.
        const std::vector<std::int32_t>& labels = block != nullptr && !block->component.empty() ? block->component
                                                                                              : graph->component;
        const auto label_of = [&](std::uint32_t n) { return n < labels.size() ? labels[n] : -1; };
        const std::int32_t region = label_of(*start);
        std::vector<std::uint32_t> candidates;
        // A negative, infinite or NaN radius skips the scan, which leaves the list empty and makes
        // the start node the answer.
        if (std::isfinite(radius) && radius >= 0.0f) {
            const auto [cx, cy] = graph->cell_of(local.x, local.y);
            // The ring in cells, saturated: a cell of any size (zero, NaN)
            // gives a count, and the scan visits only cells with nodes.
            const float steps = std::ceil(radius / graph->cell);
            const std::int64_t n = steps >= 0.0f ? static_cast<std::int64_t>(std::min(steps, 65536.0f)) : -1;
            nav_for_each_cell_near(*graph, cx, cy, n, [&](const std::vector<std::uint32_t>& nodes) {
                for (std::uint32_t i : nodes) {
                    if (block != nullptr && i < block->mask.size() && block->mask[i] != 0) continue;
                    if (label_of(i) != region) continue;
                    const glm::vec3 p = graph->nodes[i];
                    // The cell ring is only a coarse cover of the circle, so the exact distance is
                    // tested here, along with a height limit of 300 either way. The negated
                    // comparisons also drop nodes whose distance is NaN.
                    if (!(ai_flat_distance(p, local) <= radius) || !(std::fabs(p.z - local.z) <= 300.0f)) continue;
                    candidates.push_back(i);
                }
            });
        }
        // Sorting by node number makes the pick independent of the order in which the cells were
        // visited, so the same draw over the same candidates gives the same node.
        std::sort(candidates.begin(), candidates.end());
        std::uint32_t chosen = *start;
        if (!candidates.empty())
            chosen = candidates[sim_rng_range_u32(rng, 0, static_cast<std::uint32_t>(candidates.size())).value_or(0)];
        return graph->nodes[chosen] + origin;
    }
    return std::nullopt;
}

BtResult find_wander_location(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    const auto base = ai_bb_location(ctx, bb, ai_key(node, "WanderBaseLocation"));
    if (!base) return R::Failed;
    const float r = ctx.ai.wander_radius;
    glm::vec3 point;
    if (ai_has_nav(ctx)) {
        // Positions sit 90 above the nav nodes: the base is lowered by 90 for the search and a
        // walker's result is raised by 90 again. A flyer takes only x and y from the node and
        // keeps the height of its base.
        const auto p = ai_nav_random_point(*ctx.nav, *base - glm::vec3(0, 0, 90), r, ctx.rng);
        if (!p) return R::Failed;
        point = glm::vec3(p->x, p->y, ctx.kit.flyable ? base->z : p->z + 90.0f);
    } else {
        const float u1 = sim_rng_f32(ctx.rng), u2 = sim_rng_f32(ctx.rng);
        // The square root spreads points evenly over the disc. A draw of 0.25 gives half the
        // radius, and the inner circle of that size holds a quarter of the area; without the root,
        // points would crowd the centre.
        const float theta = u1 * 6.2831855f, rho = std::sqrt(u2) * r;
        point = *base + glm::vec3(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
    }
    blackboard_set(bb, ai_key(node, "WanderLocation"), point);
    return R::Succeeded;
}

// ---------------------------------------------------------------- flee

BtResult flee_begin(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    if (ctx.ai.flee_points.empty()) return R::Failed;
    blackboard_set(bb, ai_key(node, "FleePointIndex"), std::int64_t{0});
    blackboard_set(bb, ai_key(node, "FleePoint"), ctx.ai.flee_points.front());
    blackboard_set(bb, ai_key(node, "FleeCompleted"), false);
    return R::Succeeded;
}

BtResult find_flee_path(AiContext& ctx, const BtNode& node, Blackboard& bb) {
    // The old chain goes first, so a search that fails leaves nothing for flee_begin to start on.
    ctx.ai.flee_points.clear();
    const auto threat = ai_bb_location(ctx, bb, bt_prop_str(node, "TargetAgainst").value_or("ActionTarget"));
    if (!threat) return R::Failed;
    // Flee entries 2 to 6 are the half angle in degrees, the shortest and longest step, the snap
    // radius and the number of tries. Each falls back on its own when it is missing.
    const float half = ai_flee_value(ctx.kit, 2, 60.0f);
    const float lo = ai_flee_value(ctx.kit, 3, 500.0f), hi = ai_flee_value(ctx.kit, 4, 600.0f);
    const float snap = ai_flee_value(ctx.kit, 5, 50.0f);
    // The count from data is capped: a huge or endless count would hold the tick.
    const std::uint32_t count = capped_count(ai_flee_value(ctx.kit, 6, 3.0f));
    const bool snap_to_nav = !ctx.kit.flyable && ai_has_nav(ctx);
    glm::vec3 c = ctx.position;
    // The chain leads away from q, which is the threat for the first step and the previous point
    // afterwards. With a half angle of 60, a draw of 0.75 turns the step by 0.75 * 120 - 60 = 30
    // degrees.
    glm::vec2 q(threat->x, threat->y);
    for (std::uint32_t k = 0; k < count; ++k) {
        const glm::vec2 dir = flat_unit(glm::vec3(c.x - q.x, c.y - q.y, 0.0f), glm::vec2(0.0f));
        const float u1 = sim_rng_f32(ctx.rng), u2 = sim_rng_f32(ctx.rng);
        const float step = lo + u1 * (hi - lo);
        const float angle = (u2 * 2.0f * half - half) * kDeg;
        const glm::vec2 off = rotate(dir, angle) * step;
        glm::vec3 p(c.x + off.x, c.y + off.y, c.z);
        if (snap_to_nav) {
            const auto snapped = ai_nav_random_point(*ctx.nav, p - glm::vec3(0, 0, 90), snap, ctx.rng);
            // A failed snap uses up one try and leaves both c and q as they were, so the next try
            // starts from the same place with new draws. The chain can therefore be shorter than
            // the count.
            if (!snapped) continue;
            p = *snapped + glm::vec3(0, 0, 90);
        }
        ctx.ai.flee_points.push_back(p);
        // The old point has to be saved before c moves on. In the other order both would be equal
        // and the next direction would be zero.
        q = glm::vec2(c.x, c.y);
        c = p;
    }
    return ctx.ai.flee_points.empty() ? R::Failed : R::Succeeded;
}

// ---------------------------------------------------------------- retreat and run-away

BtResult find_retreat_location(AiContext& ctx, Blackboard& bb) {
    if (!ctx.target) return R::Failed;
    const MonsterBp* bp = ai_bp(ctx.kit);
    const std::int64_t raw = blackboard_int(bb, "RetreatIndex");
    // A negative index is read as 0. An index past the end of the retreat list keeps the defaults
    // above: up to 60 degrees to either side, 200 to 300 away, no jitter.
    const std::size_t i = raw > 0 ? static_cast<std::size_t>(raw) : 0;
    float half = 60.0f, jitter = 0.0f, lo = 200.0f, hi = 300.0f;
    if (bp != nullptr && i < bp->retreats.size()) {
        const Retreat& e = bp->retreats[i];
        half = e.angle;
        jitter = e.location_radius;
        lo = e.distance_min;
        hi = e.distance_max;
    }
    const glm::vec2 dir = flat_unit(ctx.position - ctx.target->position, glm::vec2(1.0f, 0.0f));
    const float u = unit_of(ctx.rng.next_u32()), w = unit_of(ctx.rng.next_u32());
    const float distance = lo + (hi - lo) * u;
    const float angle = half * (2.0f * w - 1.0f) * kDeg;
    glm::vec2 p = glm::vec2(ctx.position.x, ctx.position.y) + rotate(dir, angle) * distance;
    // Walkers with a location radius get a second random offset inside a disc around the point.
    // Its two draws are taken only in this case, so the stream advances by two or by four words
    // per call.
    if (jitter > 0.0f && !ctx.kit.flyable) {
        const float phi = unit_of(ctx.rng.next_u32()) * 6.2831855f;
        const float radius = jitter * std::sqrt(unit_of(ctx.rng.next_u32()));
        p += glm::vec2(radius * std::cos(phi), radius * std::sin(phi));
    }
    blackboard_set(bb, "RetreatLocation", glm::vec3(p.x, p.y, ctx.position.z));
    return R::Succeeded;
}

BtResult thief_find_run_away_location(AiContext& ctx, Blackboard& bb) {
    if (!ctx.kit.thief) return R::Failed;
    glm::vec2 dir(0.0f);
    const auto stored = blackboard_get(bb, "RunAwayDirection");
    const glm::vec3* v = stored ? std::get_if<glm::vec3>(&*stored) : nullptr;
    // A direction saved by an earlier call is about 1 long, so a length above 0.5 tells it from an
    // unset or zero vector. Reusing it keeps the thief on one course and works without a target.
    if (v != nullptr && std::sqrt(v->x * v->x + v->y * v->y) > 0.5f) {
        dir = flat_unit(*v, glm::vec2(0.0f));
    } else {
        if (!ctx.target) return R::Failed;
        dir = flat_unit(ctx.position - ctx.target->position, glm::vec2(0.0f));
    }
    if (dir == glm::vec2(0.0f)) return R::Failed;
    const float e = ctx.kit.thief->run_distance;
    for (int i = 1; i <= 12; ++i) {
        // Integer division fans the tries out from straight ahead: i = 1 gives 0 degrees, 2 gives
        // -30, 3 gives 30, 4 gives -60, and 12 gives -180. The first direction with enough room
        // wins.
        const float degrees = static_cast<float>(i / 2) * 30.0f * (i % 2 == 0 ? -1.0f : 1.0f);
        const glm::vec2 d = rotate(dir, degrees * kDeg);
        const float g = ai_ground_ray(ctx, ctx.position, d, e);
        if (!(g >= 0.5f * e)) continue;
        // At least half the run distance must be free. With a distance of 1000, a ray of 600 is
        // accepted and the goal is set at 530, 70 short of the obstruction; a ray of 400 moves on
        // to the next angle.
        const float reach = g >= e ? e : g - 70.0f;
        blackboard_set(bb, "RunAwayDirection", glm::vec3(d.x, d.y, 0.0f));
        blackboard_set(bb, "RunAwayLocation",
                       glm::vec3(ctx.position.x + d.x * reach, ctx.position.y + d.y * reach, ctx.position.z));
        return R::Succeeded;
    }
    return R::Failed;
}

// ---------------------------------------------------------------- flank patterns

BtResult flank_begin(AiContext& ctx, Blackboard& bb) {
    if (!ctx.target) return R::Failed;
    const glm::vec3 t = ctx.target->position;
    const MonsterBp* bp = ai_bp(ctx.kit);
    std::int64_t n = 0;
    if (bp != nullptr && bp->flank_point_count) {
        const std::int64_t c = *bp->flank_point_count, dev = bp->flank_point_deviation.value_or(0);
        // The deviation is applied in full one way or the other: a count of 3 with a deviation of
        // 1 gives 2 or 4 and not 3. Without a count in the data, the line in the else branch gives
        // 2 or 3.
        n = sim_rng_f64(ctx.rng) >= 0.5 ? c - dev : c + dev;
        if (n < 1) return R::Failed;
    } else {
        n = (ctx.rng.next_u32() & 1) | 2;
    }
    // Counts from data are capped, so a bad record cannot lay out a huge list.
    n = std::min<std::int64_t>(n, kAiMaxPatternPoints);
    float amin = 30.0f, amax = 60.0f, tmin = 2.0f, tmax = 4.0f;
    bool consistent = false;
    if (bp != nullptr) {
        amin = bp->flank_angle.first.value_or(30.0f);
        amax = bp->flank_angle.second.value_or(60.0f);
        tmin = bp->flank_time.first.value_or(2.0f);
        tmax = bp->flank_time.second.value_or(4.0f);
        consistent = bp->flank_direction_consistent.value_or(false);
    }
    // Drawn even when the direction may change from point to point, so this setting does not alter
    // the draws before the loop. When it is set, this one side holds for the whole path.
    const float fixed = side_of(sim_rng_f32(ctx.rng));
    glm::vec3 p = ctx.position;
    std::vector<glm::vec3> points;
    for (std::int64_t k = 1; k <= n; ++k) {
        const float side = consistent ? fixed : side_of(sim_rng_f64(ctx.rng));
        const float u = sim_rng_f32(ctx.rng);
        const float angle = side * (u * (amax - amin) + amin) * kDeg;
        // Turns the previous point around the target, which keeps the flat distance to the target
        // and makes the angles add up: three turns of 45 degrees to the same side end 135 degrees
        // round.
        const glm::vec2 off = rotate(glm::vec2(p.x - t.x, p.y - t.y), angle);
        p = glm::vec3(t.x + off.x, t.y + off.y, ctx.position.z);
        if (t.z < ctx.position.z) p.z = t.z;
        points.push_back(p);
    }
    // The list is replaced only here, after the checks that can fail, so a failed start leaves the
    // earlier points in place.
    ctx.ai.flank_points = std::move(points);
    const float u = sim_rng_f32(ctx.rng);
    blackboard_set(bb, "FlankTime", u * (tmax - tmin) + tmin);
    return R::Succeeded;
}

BtResult flyer_pattern_begin(AiContext& ctx, FlyerStyle style, Blackboard& bb) {
    if (!ctx.target) return R::Failed;
    const glm::vec3 t = ctx.target->position;
    const glm::vec2 d = flat_unit(ctx.position - t, glm::vec2(1.0f, 0.0f));
    const float z = ctx.position.z;
    const float s = side_of(sim_rng_f64(ctx.rng));
    const std::uint32_t b = ctx.rng.next_u32() & 1;
    const float u = sim_rng_f32(ctx.rng);
    std::uint32_t n = 0;
    float time = 0.0f;
    switch (style) {
        case FlyerStyle::Hover: n = 2 + b; time = 6.0f + 3.0f * u; break;
        case FlyerStyle::Rise: n = 8 + b; time = 6.0f + 3.0f * u; break;
        // Gives 3 or 5, which is odd on purpose of the loop below: odd steps go to the target and
        // even ones swing away, so the pattern both begins and ends at the target.
        case FlyerStyle::Feint: n = 2 * (1 + b) + 1; time = 3.0f + 2.0f * u; break;
        case FlyerStyle::Flank: n = 3 + b; time = 3.0f + 2.0f * u; break;
    }
    std::vector<glm::vec3> points;
    // Places a point around the monster's starting position, not around the target. The direction
    // d points away from the target, so small angles lead backwards, and the alternating side
    // makes the path zigzag.
    auto at = [&](float side, float degrees, float r, float h) {
        const glm::vec2 off = rotate(d, side * degrees * kDeg) * r;
        return glm::vec3(ctx.position.x + off.x, ctx.position.y + off.y, h);
    };
    for (std::uint32_t i = 1; i <= n; ++i) {
        const float si = i % 2 == 1 ? s : -s;
        const float fi = static_cast<float>(i);
        switch (style) {
            case FlyerStyle::Hover:
                // The distance grows by 30 per point, from 120. With three points the heights
                // above the start are 250, 300 and 200: the last one drops the climb and comes
                // back to the base height.
                points.push_back(at(si, -30.0f, (fi + 3.0f) * 30.0f, i == n ? z + 200.0f : z + 200.0f + 50.0f * fi));
                break;
            case FlyerStyle::Rise:
                if (i == 1) {
                    const std::uint32_t w = ctx.rng.next_u32();
                    points.push_back(at(si, -5.0f, (w & 1) != 0 ? 60.0f : 30.0f, z + 180.0f));
                } else if (i == 2) {
                    points.push_back(at(si, -10.0f, 300.0f, z + 200.0f));
                } else if (i <= 4) {
                    const float v = static_cast<float>(draw_0_to_2(ctx.rng));
                    points.push_back(at(si, -40.0f, (fi + 3.0f) * 50.0f, z + 150.0f + 50.0f * v));
                } else {
                    const float v = static_cast<float>(draw_0_to_2(ctx.rng));
                    points.push_back(at(si, -30.0f, (fi + 4.0f) * 60.0f, z + 90.0f + 40.0f * v));
                }
                break;
            case FlyerStyle::Feint:
                if (i % 2 == 1) {
                    points.push_back(t + glm::vec3(0, 0, 60));
                } else {
                    const float v = static_cast<float>(draw_0_to_2(ctx.rng));
                    // The angle widens with the step, 60 degrees at point 2 and 120 at point 4,
                    // while the distance stays 300. The height is 60, 110 or 160 above the start.
                    points.push_back(at(si, -30.0f * fi, 300.0f, z + 60.0f + 50.0f * v));
                }
                break;
            case FlyerStyle::Flank: {
                // Both draws are taken before the branch, so each point of this style uses the
                // same number. The first two points lie 120 and 160 out, the later ones 240 and
                // 280, at a wider angle.
                const float y = sim_rng_f32(ctx.rng);
                const double q = sim_rng_f64(ctx.rng);
                if (i <= 2) {
                    points.push_back(at(si, -30.0f, (fi + 2.0f) * 40.0f, z + 40.0f + 20.0f * y + (q < 0.5 ? 40.0f : 0.0f)));
                } else {
                    points.push_back(at(si, -60.0f, (fi + 3.0f) * 40.0f, z + 30.0f + 30.0f * y + (q < 0.5 ? 70.0f : 0.0f)));
                }
                break;
            }
        }
    }
    ctx.ai.flank_points = std::move(points);
    blackboard_set(bb, "FlankTime", time);
    return R::Succeeded;
}

}  // namespace gs_sim
