/*
 * Flies every projectile one tick at a time, finds what its path touches and applies the damage,
 * blasts, chains and side effects that follow. Spawning stores a shared, constant spec beside the
 * per-projectile state. `projectiles_system` then plans all moves from the same world state, and
 * resolves them one after another against a single cell grid of possible victims. The resolvers
 * work on a copy of the projectile held in the plan, and `keep_flying` is what stores that copy
 * back; the other endings remove the entity. Because resolving is sequential, a later projectile
 * sees the deaths and removals caused by an earlier one. Ballistic aiming and the speed curve
 * loader at the end only compute values for callers.
 */
#include "gs_sim/combat/projectiles.hpp"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <memory>
#include <numbers>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/ground_cells.hpp"
#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/filters.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/bp_lists.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/targeting.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

constexpr float kBody = 35.0f;          // added to every hit radius
constexpr float kHalfSegment = 55.0f;   // targets are upright segments of this half height
constexpr float kFeetBelow = 90.0f;     // feet under the body centre
constexpr float kDefaultHead = 160.0f;  // head height above the feet
constexpr float kDegPerRad = 57.29578f;
constexpr float kPullStop = 70.0f;  // a pull leaves this much room to the owner
constexpr float kPullSecs = 0.3f;
// At 30 ticks a second 0.3 s is 9 ticks; the tenth is the same extra tick that the blast knockback
// adds to its `k`.
constexpr std::uint32_t kPullTicks = 10;
constexpr double kSoulChainPower = 10.0;
constexpr std::uint32_t kWallMask = 5;  // level geometry on layers 0 and 2
constexpr std::uint8_t kSoulChain = 23;
constexpr std::uint8_t kFrostTorment = 16;

std::optional<glm::vec3> position_of(const World& world, Entity e) {
    if (!world.is_alive(e)) return std::nullopt;
    const phys::Position* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

std::optional<Entity> live_entity(const World& world, SimId id) {
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

// A combatant without a `Health` component, or with a NaN value in it, counts as not live.
bool live_combatant(const World& world, Entity e) {
    if (!world.is_alive(e) || !world.has<Combatant>(e)) return false;
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

bool contains(const std::vector<SimId>& ids, SimId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The unit vector, or none for a zero, infinite or NaN length.
std::optional<glm::vec3> normalised(glm::vec3 v) {
    const float len = std::sqrt(glm::dot(v, v));
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    return v / len;
}

double power_max(const Power& p) { return p.max; }

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

// Who granted a projectile's buffs: a skill names itself, anything else
// counts as the Charge.
SkillKind buff_source(const ProjectileSpec& spec) {
    return spec.source == static_cast<std::uint8_t>(AttackSource::Skill) ? spec.variant
                                                                         : SkillKind{1};
}

// Rotates unit `v` towards unit `to` by `angle` radians.
glm::vec3 turn_towards(glm::vec3 v, glm::vec3 to, float angle) {
    // The cross product also vanishes when `v` and `to` agree, so callers must only turn when a
    // real angle is left, as `plan_move` does. The helper axis switches from X to Y once `v` lies
    // close to X, because a cross product with a nearly parallel vector could not be normalised.
    glm::vec3 axis = glm::cross(v, to);
    if (glm::dot(axis, axis) < 1e-12f) {
        // Opposite directions: any axis across the flight will do.
        axis = std::fabs(v.x) < 0.9f ? glm::cross(v, glm::vec3(1, 0, 0))
                                     : glm::cross(v, glm::vec3(0, 1, 0));
    }
    axis = glm::normalize(axis);
    // Rodrigues' rotation about the unit axis; it keeps the length of `v`, so a unit direction
    // stays one apart from rounding.
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + glm::cross(axis, v) * s + axis * (glm::dot(axis, v) * (1.0f - c));
}

// The fallback is static so that the returned reference stays valid when the projectile has no
// spec.
const ProjectileSpec& spec_of(const Projectile& r) {
    static const ProjectileSpec kNone{};
    return r.spec ? *r.spec : kNone;
}

// One projectile's plan for the tick, made before anything changes.
struct Move {
    Entity entity;
    SimId id;
    Projectile r;
    glm::vec3 o{0.0f};
    glm::vec3 n{0.0f};
    bool wall = false;
    float f = 1.0f;
};

// `t` is the fraction of the move, 0 to 1, at which the path is closest to the body, not the
// moment of first contact.
struct Hit {
    SimId id;
    float t = 0.0f;
    Entity entity;
};

// Changes only the copy inside the plan, so planning one projectile cannot influence the plan of
// another. The steps are ordered: steer first, then move along the new direction, then look for a
// wall on that path.
Move plan_move(World& world, SimId id, Entity e) {
    Move m{e, id, *world.get<Projectile>(e)};
    Projectile& r = m.r;
    const ProjectileSpec& spec = spec_of(r);
    const glm::vec3 x = position_of(world, e).value_or(glm::vec3(0.0f));

    // When the target is gone, has no position or sits exactly on the projectile, the direction
    // stays as it was and the flight goes on straight.
    if (spec.turn_rate > 0.0f && r.target) {
        if (auto te = live_entity(world, *r.target)) {
            if (auto t = position_of(world, *te)) {
                if (auto to = normalised(*t - x)) {
                    const float dlen = std::sqrt(glm::dot(r.direction, r.direction));
                    // Dividing by the length and clamping keep rounding from pushing the cosine
                    // past 1, where `acos` would give NaN.
                    const float angle =
                        std::acos(std::clamp(glm::dot(r.direction, *to) / dlen, -1.0f, 1.0f));
                    // The rate is in degrees per second: 90 allows 3 degrees a tick at 30 ticks a
                    // second. A target 2 degrees off is faced at once, while one 10 degrees off is
                    // approached by 3.
                    const float limit =
                        spec.turn_rate * std::numbers::pi_v<float> / 180.0f * kTickSecs;
                    glm::vec3 dir = (limit < angle && angle >= 1e-6f)
                                        ? turn_towards(r.direction, *to, limit)
                                        : *to;
                    r.direction = normalised(dir).value_or(r.direction);
                }
            }
        }
    }

    // The age is still the one before this tick's increment, so the first move samples the curve
    // at time 0.
    const float v = speed_curve_at(spec.speed_keys, static_cast<float>(r.age_ticks) * kTickSecs);
    const glm::vec3 n = x + (r.direction * v - glm::vec3(0.0f, 0.0f, r.fall_speed)) * kTickSecs;
    // Gravity is added after the move, so it first shows on the following tick. With a gravity of
    // 900 and no fall speed at the start, the first tick drops 0 cm, leaves a fall speed of 30,
    // and the second drops 1 cm.
    r.fall_speed += spec.gravity * kTickSecs;
    m.o = x;
    m.n = n;

    const glm::vec3 delta = n - x;
    const float len = std::sqrt(glm::dot(delta, delta));
    // A move of zero length has no direction to cast along and therefore never meets a wall.
    if (auto dir = normalised(delta)) {
        phys::QueryFilter filter = phys::QueryFilter::from_mask(kWallMask);
        // The layer mask alone is not enough: a body on those layers stops the ray only if it also
        // carries a `LevelBox`.
        filter.predicate = [&world](Entity b) { return world.has<LevelBox>(b); };
        if (auto hit = phys::cast_ray(world, x, *dir, len, true, filter)) {
            m.wall = true;
            m.f = hit->distance / std::max(len, 1e-6f);
        }
    }
    return m;
}

// The bodies that may be struck this tick, with their positions at its
// start. Only projectiles move during the system, and they are no targets,
// so the positions serve for the rough test; the exact one reads them anew.
struct Body {
    SimId id;
    Entity entity;
    glm::vec3 at{0.0f};
};
// Health is left out on purpose of this list's test: an earlier projectile may kill a body within
// the tick, so `projectiles_hit_filter` asks for it at the time of the hit.
std::vector<Body> bodies_of(const World& world, const std::vector<Candidate>& list) {
    std::vector<Body> out;
    out.reserve(list.size());
    for (const auto& [id, e] : list) {
        if (!world.is_alive(e) || !world.has<Combatant>(e)) continue;
        if (const phys::Position* p = world.get<phys::Position>(e))
            out.push_back({id, e, p->value});
    }
    return out;
}

// The bodies by ground cell, so a move's sweep visits only those near its path.
struct BodyCells {
    // The cells store indices into `bodies`, so every query must be read against the very list the
    // grid was built from, and that list must not change meanwhile.
    explicit BodyCells(const std::vector<Body>& bodies) : cells(kBodyCell) {
        for (std::size_t i = 0; i < bodies.size(); ++i)
            cells.insert(static_cast<std::uint32_t>(i), bodies[i].at);
    }
    static constexpr float kBodyCell = 400.0f;  // cm
    GroundCells cells;
    // Scratch lists for the cell queries, kept here so that their storage can serve one move after
    // another. `picked` belongs to `sweep`; `chain_picked` serves blasts and chain jumps.
    std::vector<std::uint32_t> picked;
    std::vector<std::uint32_t> chain_picked;
};

// Returns the bodies touched up to `max_t`, nearest along the path first. The caller passes the
// wall fraction as `max_t`, which drops a body whose closest point lies behind the wall. Live
// positions and health are read here, so it has to run just before its move is resolved.
std::vector<Hit> sweep(const World& world, const std::vector<Body>& bodies, BodyCells& near,
                       const Move& m, float max_t) {
    const Projectile& r = m.r;
    const float reach = spec_of(r).radius + kBody;
    const SimIndex& index = world.resource<SimIndex>();
    const glm::vec3 up(0.0f, 0.0f, kHalfSegment);
    // The box around this move's path, grown by the reach with a margin of
    // 1 cm: a body outside it is farther than the reach, so the exact test
    // only runs where it could pass and the result is the same.
    const glm::vec3 lo = glm::min(m.o, m.n) - glm::vec3(reach + 1.0f, reach + 1.0f, reach + 1.0f);
    const glm::vec3 hi = glm::max(m.o, m.n) + glm::vec3(reach + 1.0f, reach + 1.0f, reach + 1.0f);
    std::vector<Hit> hits;
    // Every test must hold, so the cheap geometric ones go first; the cells
    // hand the bodies over in list order, so hits keep their order.
    near.cells.collect({lo.x, lo.y}, {hi.x, hi.y}, near.picked);
    for (std::uint32_t bi : near.picked) {
        const Body& b = bodies[bi];
        const glm::vec3 c = b.at;
        // Only the height test is widened by the half segment, because targets are upright lines
        // that extend in z alone.
        if (c.x < lo.x || c.x > hi.x || c.y < lo.y || c.y > hi.y || c.z + kHalfSegment < lo.z ||
            c.z - kHalfSegment > hi.z)
            continue;
        const SimId id = b.id;
        const Entity e = b.entity;
        if (!world.is_alive(e)) continue;
        const phys::Position* p = world.get<phys::Position>(e);
        if (p == nullptr) continue;
        const auto [d, t] = segment_segment_distance(m.o, m.n, p->value - up, p->value + up);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(d <= reach && t <= max_t)) continue;
        if (!projectiles_hit_filter(world, r, m.id, {id, e})) continue;
        if (projectiles_monster_vs_monster(world, index, r.owner, e)) continue;
        hits.push_back({id, t, e});
    }
    // The order matters beyond tidiness: it decides which bodies use up the pierces and where a
    // blast goes off. Equal fractions fall back to the smaller id, which keeps the result
    // repeatable.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (total_less(a.t, b.t)) return true;
        if (total_less(b.t, a.t)) return false;
        return a.id < b.id;
    });
    return hits;
}

// Stores the plan's copy and the new position. The copy is moved out, so `m.r` must not be read
// afterwards; the resolvers return straight after this call. An entity that vanished while its
// hits were applied is not written to.
void keep_flying(World& world, Move& m, glm::vec3 at) {
    if (!world.is_alive(m.entity)) return;
    // Turns the distance covered this tick into a speed per second, measured to where the
    // projectile really stopped, which after a chain jump is short of `n`.
    m.r.velocity = (at - m.o) * 30.0f;
    world.insert(m.entity, phys::Position{at});
    world.insert(m.entity, std::move(m.r));
}

// Requires `thrown_item` to be set, since it is dereferenced unchecked. The plan's copy is what
// makes the owner, item and age readable after the despawn.
void land(World& world, const Move& m, glm::vec3 point) {
    projectile_despawn(world, m.id, m.entity);
    throwables_land_projectile(world, m.r.owner, *m.r.thrown_item, point, m.r.age_ticks);
}

// Victims are live combatants with a position, so only bodies whose cells
// the blast reaches are asked, in list order.
void explode(World& world, const std::vector<Body>& bodies, BodyCells& near, const Move& m,
             glm::vec3 c) {
    const ProjectileSpec& spec = spec_of(m.r);
    // Grown by the body allowance and 1 cm, as in `sweep`, so the cells cannot miss a body that
    // the exact victim test would accept.
    const float box = spec.explode_radius + kBody + 1.0f;
    near.cells.collect({c.x - box, c.y - box}, {c.x + box, c.y + box}, near.chain_picked);
    std::vector<Candidate> nearby;
    nearby.reserve(near.chain_picked.size());
    for (std::uint32_t bi : near.chain_picked) nearby.emplace_back(bodies[bi].id, bodies[bi].entity);
    const auto victims =
        projectiles_live_hits(nearby, m.r.owner, m.id, world, world.resource<SimIndex>(),
                              {c, spec.explode_radius, spec.explode_at_end});
    // The blast is announced before any victim is hit, so its event precedes their hit and death
    // events. It is pushed even when there are no victims.
    sim_events_mut(world).push(
        SimEvent::explosion(spec.source, spec.variant, c, spec.explode_radius, m.r.owner));
    for (const auto& [id, e] : victims) {
        // The centre of the blast stands in for the point of impact, so the headshot height, the
        // damage falloff and the guard arc are all judged from `c`.
        projectile_apply_hit(world, m.r, c, id, e);
        // Checked again after the hit, as the blow may have killed the victim or removed it.
        if (!spec.knockback || !live_combatant(world, e)) continue;
        auto p = position_of(world, e);
        if (!p) continue;
        const auto [distance, secs] = *spec.knockback;
        const glm::vec2 flat(p->x - c.x, p->y - c.y);
        const float len = std::sqrt(glm::dot(flat, flat));
        const glm::vec2 dir = (len > 0.0f && std::isfinite(len)) ? flat / len : glm::vec2(0.0f);
        // At least one tick, which keeps the division below from being by zero. With a distance of
        // 300 and `k` of 6 the speed is 300 / 0.2 = 1500 a second, and the buff gets 7 ticks.
        const std::uint32_t k = std::max<std::uint32_t>(1, ticks_div(secs));
        const glm::vec2 velocity = distance * dir / (static_cast<float>(k) / 30.0f);
        add_buff(world, e,
                 BuffEntry{.payload = buff::Knockback{velocity},
                           .remaining = saturating_add(k, 1),
                           .elapsed = 0,
                           .source = buff_source(spec)});
    }
    projectile_despawn(world, m.id, m.entity);
}

// The nearest live combatant within the chain range of `point`, ties to the
// smaller id; the monster rule does not hold for jumps. Only bodies can be
// live combatants with a position; the cells give those near the point.
std::optional<std::pair<SimId, glm::vec3>> chain_target(const World& world,
                                                        const std::vector<Body>& bodies,
                                                        BodyCells& near, const Move& m,
                                                        glm::vec3 point) {
    const float range = spec_of(m.r).chain_range;
    std::optional<std::pair<SimId, glm::vec3>> best;
    float best_d = 0.0f;
    const float box = range + 1.0f;
    near.cells.collect({point.x - box, point.y - box}, {point.x + box, point.y + box}, near.chain_picked);
    for (std::uint32_t bi : near.chain_picked) {
        const SimId id = bodies[bi].id;
        const Entity e = bodies[bi].entity;
        // Rejects bodies already in `hit_ids`, so a chain cannot jump back to an earlier victim,
        // nor to the one just struck, which is added before this is called.
        if (!projectiles_hit_filter(world, m.r, m.id, {id, e})) continue;
        auto p = position_of(world, e);
        if (!p) continue;
        const float d = glm::distance(*p, point);
        if (!(d <= range)) continue;
        // Replaces the best only when strictly nearer, so among equal distances the body that
        // comes first in the list wins.
        if (!best || total_less(d, best_d)) {
            best = std::pair{id, *p};
            best_d = d;
        }
    }
    return best;
}

// Ends a projectile that has a blast radius, or lets it fly on. One that explodes at its end
// ignores bodies and walls until its life is over; any other goes off at the first body, then at a
// wall, then at the end of its life. Thrown items land at those places instead of exploding here.
void resolve_blast(World& world, const std::vector<Body>& bodies, BodyCells& near, Move& m,
                   const std::vector<Hit>& hits, std::uint32_t life) {
    const ProjectileSpec& spec = spec_of(m.r);
    const bool thrown = m.r.thrown_item.has_value();
    const std::uint32_t age = m.r.age_ticks;
    if (spec.explode_at_end) {
        if (age < life) return keep_flying(world, m, m.n);
        if (!thrown) return explode(world, bodies, near, m, m.o);
        // On its last tick a thrown item lands only if this very move touched a body or a wall;
        // otherwise it disappears without landing.
        if (!hits.empty() || m.wall) return land(world, m, m.o);
        return projectile_despawn(world, m.id, m.entity);
    }
    // Bodies may be tested before the wall because `sweep` was already cut off at the wall, so a
    // hit here comes no later than the wall does.
    if (!hits.empty()) {
        const glm::vec3 point = m.o + (m.n - m.o) * hits.front().t;
        return thrown ? land(world, m, point) : explode(world, bodies, near, m, point);
    }
    if (m.wall) {
        const glm::vec3 point = m.o + (m.n - m.o) * m.f;
        return thrown ? land(world, m, point) : explode(world, bodies, near, m, point);
    }
    if (age < life) return keep_flying(world, m, m.n);
    if (thrown) return projectile_despawn(world, m.id, m.entity);
    explode(world, bodies, near, m, m.n);
}

// Handles projectiles without a blast. Hits are worked off in path order, and each one either
// pierces, chains or ends the flight. Wall and lifetime are looked at only when every hit was
// pierced or there was none, so a hit on the last tick still counts.
void resolve_strikes(World& world, const std::vector<Candidate>& list,
                     const std::vector<Body>& bodies, BodyCells& near, Move& m,
                     const std::vector<Hit>& hits, std::uint32_t life) {
    const ProjectileSpec& spec = spec_of(m.r);
    Projectile& r = m.r;
    for (const Hit& h : hits) {
        const glm::vec3 point = m.o + (m.n - m.o) * h.t;
        projectile_apply_hit(world, r, point, h.id, h.entity);
        // Remembered for the rest of the flight, so a slow or homing projectile that overlaps a
        // body for several ticks strikes it once.
        r.hit_ids.push_back(h.id);
        // With `pierce` at 2 the first two victims are passed through, and the third makes the
        // projectile chain or vanish.
        if (r.pierced < spec.pierce) {
            ++r.pierced;
            continue;
        }
        if (r.chained < spec.chains && !list.empty()) {
            if (auto next = chain_target(world, bodies, near, m, point)) {
                ++r.chained;
                r.target = next->first;
                r.direction = normalised(next->second - point).value_or(r.direction);
                // The jump restores the full pierce count. Hits further along the old path are
                // dropped, because the projectile stops at `point` and starts its next move from
                // there in the new direction.
                r.pierced = 0;
                return keep_flying(world, m, point);
            }
        }
        return projectile_despawn(world, m.id, m.entity);
    }
    if (m.wall || r.age_ticks >= life) return projectile_despawn(world, m.id, m.entity);
    keep_flying(world, m, m.n);
}

}  // namespace

std::optional<SimId> projectile_spawn(World& world, SimId owner, ProjectileSpec spec,
                                      glm::vec3 position, glm::vec3 direction,
                                      std::optional<SimId> target,
                                      std::vector<std::pair<float, float>> falloff_keys,
                                      std::optional<StackGrant> stack_grant) {
    // Checked before an id is drawn, so a refused spawn uses up no id, creates no entity and
    // leaves only a notice.
    const auto dir = normalised(direction);
    if (!dir) {
        push_notice(world, kNoDirectionNotice);
        return std::nullopt;
    }
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    Projectile p;
    p.target = target;
    p.owner = owner;
    p.stack_grant = stack_grant;
    p.falloff_keys = std::move(falloff_keys);
    // Copies of the projectile, such as the one in each tick's plan, share this one constant spec
    // instead of duplicating it.
    p.spec = std::make_shared<const ProjectileSpec>(std::move(spec));
    p.direction = *dir;
    p.start = position;
    const Entity e = world.spawn(id, Kind::Projectile, phys::Position{position}, std::move(p));
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Projectile), id));
    return id;
}

// Finds the owner's projectile with the highest id by walking the whole index; empty when the
// owner has none.
std::optional<std::pair<SimId, Entity>> projectiles_fold_indexed(const World& world, SimId owner) {
    std::optional<std::pair<SimId, Entity>> newest;
    for (const auto& [value, e] : world.resource<SimIndex>()) {
        const Projectile* p = world.get<Projectile>(e);
        if (p == nullptr || p->owner != owner) continue;
        const SimId id{value};
        if (!newest || id >= newest->first) newest.emplace(id, e);
    }
    return newest;
}

std::optional<SimId> projectile_spawn_thrown(World& world, SimId owner, ProjectileSpec spec,
                                             glm::vec3 position, glm::vec3 direction,
                                             std::uint32_t item) {
    // Only a spawn that succeeded looks for its projectile: after a refused
    // one the thrower's newest projectile is an older flask, which keeps its
    // own item.
    if (!projectile_spawn(world, owner, std::move(spec), position, direction, std::nullopt, {},
                          std::nullopt))
        return std::nullopt;
    const auto newest = projectiles_fold_indexed(world, owner);
    if (!newest) return std::nullopt;
    if (Projectile* p = world.get_mut<Projectile>(newest->second)) p->thrown_item = item;
    return newest->first;
}

// The cheap id checks come first, before the health lookup. The owner is never a victim of its own
// projectile, and neither is the projectile itself.
bool projectiles_hit_filter(const World& world, const Projectile& r, SimId self,
                            const std::pair<SimId, Entity>& candidate) {
    const auto& [id, e] = candidate;
    if (id == r.owner || id == self || contains(r.hit_ids, id)) return false;
    return live_combatant(world, e);
}

// The id leaves the index before the entity dies, so no lookup can yield a dead entity for it. The
// event is pushed even if the entity was already gone.
void projectile_despawn(World& world, SimId id, Entity entity) {
    sim_index_mut(world).remove(id);
    if (world.is_alive(entity)) world.despawn(entity);
    sim_events_mut(world).push(SimEvent::despawned(id));
}

// Returns the smallest distance and the fraction along the first segment where it occurs. For a
// path from (0,0,0) to (100,0,0) and an upright body at (60,40,0) with half height 55, `s` is 6000
// * 12100 / (10000 * 12100) = 0.6, `u` is 0.5 and the distance is 40.
std::pair<float, float> segment_segment_distance(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2,
                                                 glm::vec3 q2) {
    const glm::vec3 d1 = q1 - p1;
    const glm::vec3 d2 = q2 - p2;
    const glm::vec3 r = p1 - p2;
    const float a = glm::dot(d1, d1);
    const float e = glm::dot(d2, d2);
    const float f = glm::dot(d2, r);
    float s = 0.0f;
    float u = 0.0f;
    // A point for a second segment: its one position is the closest.
    const auto along_second = [&](float x) { return e > 1e-9f ? x / e : 0.0f; };
    // The first segment is a point, as for a projectile that does not move; its fraction stays 0
    // and only the second one is solved for.
    if (a < 1e-9f) {
        u = std::clamp(along_second(f), 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        const float b = glm::dot(d1, d2);
        const float den = a * e - b * b;
        // Parallel segments have no unique closest pair and would divide by zero; the start of the
        // first one is taken.
        s = den > 1e-9f ? std::clamp((b * f - c * e) / den, 0.0f, 1.0f) : 0.0f;
        u = along_second(b * s + f);
        // When the best point falls off an end of the second segment, it is pinned to that end and
        // the first fraction is solved again for it, since the earlier `s` no longer fits.
        if (u < 0.0f) {
            u = 0.0f;
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else if (u > 1.0f) {
            u = 1.0f;
            s = std::clamp((b - c) / a, 0.0f, 1.0f);
        }
    }
    return {glm::distance(p1 + d1 * s, p2 + d2 * u), s};
}

// The one damage routine for direct hits and blasts alike. Later steps rely on earlier results:
// the effects on the target depend on the health left, and everything after the events needs a
// living owner entity. Damage itself is dealt even when the owner is gone.
void projectile_apply_hit(World& world, const Projectile& r, glm::vec3 hit, SimId target,
                          Entity te) {
    if (!world.is_alive(te)) return;
    const Combatant* cp = world.get<Combatant>(te);
    const auto pos = position_of(world, te);
    if (cp == nullptr || !pos) return;
    // Copied so that the hooks and buff calls further down cannot change the values this blow is
    // computed with.
    const Combatant combatant = *cp;
    const glm::vec3 p = *pos;
    const ProjectileSpec& spec = spec_of(r);
    const DefenceBlock defence = defence_with_buffs(world, te, combatant.defence);

    std::optional<float> head = kDefaultHead;
    if (const MonsterKit* kit = world.get<MonsterKit>(te)) head = monster_head_height(*kit);
    // The body position is its centre, so the feet are 90 lower. For a centre at z = 90 and the
    // default head of 160, a hit at 165 is a headshot and one at 150 is not; with no head height
    // there is none.
    const bool headshot = head && hit.z - (p.z - kFeetBelow) >= *head;

    const DamageRoll roll = roll_damage(spec.attacker_stats, defence, spec.damage_element, 0,
                                        headshot ? 1 : 0, world.resource_mut<SimRng>());
    double damage = roll.damage * spec.damage_factor;
    if (!r.falloff_keys.empty()) {
        const float b = float_curve_eval(r.falloff_keys, glm::distance(hit, r.start));
        // The curve holds an offset to the factor: -0.3 leaves 70 percent, and anything at or
        // below -1 gives no damage rather than a negative amount.
        damage *= std::max(static_cast<double>(b) + 1.0, 0.0);
    }

    const auto owner = live_entity(world, r.owner);
    bool guarding = false;
    const Melee* melee = world.get<Melee>(te);
    if (!spec.unblockable && melee != nullptr && melee_guard_stands(*melee)) {
        // Records the stance, not a successful block: it stays true for a hit outside the arc, and
        // the hit event and life leech receive it that way.
        guarding = true;
        const Aim* aim = world.get<Aim>(te);
        if (melee_in_guard_arc(aim ? aim->yaw : 0.0f, melee->guard_arc, p, hit)) {
            damage *= 1.0 - std::clamp(combatant.guard_reduction, 0.0, 1.0);
            // A blocking weapon cancels what the reduction left over. The guard success hook runs
            // after it, and only with a living owner.
            if (combat_hooks(world).weapons_guard_block(world, te)) damage = 0.0;
            if (owner)
                combat_hooks(world).affixes_on_guard_success(world, target, te, r.owner, *owner);
        }
    }

    damage = buffs_adjust_damage(world, te, damage, owner);
    const double remaining = world_items_apply_damage(world, target, te, damage);

    SimEvents& events = sim_events_mut(world);
    events.push(SimEvent::hit(roll.critical, guarding, spec.source, spec.variant, r.owner, target,
                              damage, remaining));
    if (headshot) events.push(SimEvent::headshot(r.owner, target));
    if (remaining <= 0.0) events.push(SimEvent::death(target));

    if (!owner) return;
    buffs_life_leech_on_hit(world, r.owner, *owner, damage, guarding ? 1 : 0);
    const auto source = static_cast<AttackSource>(spec.source);
    if (damage > 0.0 && (source == AttackSource::Staff || source == AttackSource::Crossbow))
        combat_hooks(world).gear_extra_damage_on_hit(world, {r.owner, *owner}, {target, te});
    if (spec.buff && remaining > 0.0) {
        add_buff(world, te,
                 BuffEntry{.payload = *spec.buff,
                           .remaining = saturating_add(ticks_mul(spec.buff_secs), 1),
                           .elapsed = 0,
                           .source = buff_source(spec)});
    }
    if (remaining > 0.0 && r.stack_grant) buffs_add_stacks(world, te, r.owner, *r.stack_grant);
    if (!(remaining > 0.0)) return;

    if (source == AttackSource::Skill && spec.variant == kSoulChain) {
        if (Power* power = world.get_mut<Power>(*owner)) {
            const double max = power_max(*power);
            power->current += kSoulChainPower;
            // A NaN maximum means no cap is applied, as comparing with it would not give a usable
            // limit.
            if (!std::isnan(max)) power->current = std::min(power->current, max);
        }
    } else if (source == AttackSource::Skill && spec.variant == kFrostTorment) {
        combat_hooks(world).class_skills_projectile_hit(world, r.owner, *owner, te);
    }

    if (spec.pull_distance > 0.0f) {
        const glm::vec3 o = position_of(world, *owner).value_or(p);
        const glm::vec2 v(o.x - p.x, o.y - p.y);
        const float len = std::sqrt(glm::dot(v, v));
        // The pull never carries the target past the gap kept before the owner. At a distance of
        // 300 a pull of 500 is cut to 230, and a target nearer than 70 is not moved.
        const float amount = std::min(spec.pull_distance, std::max(len - kPullStop, 0.0f));
        const float inv = 1.0f / len;
        // A target exactly on the owner makes `inv` infinite; the zero vector then avoids a NaN
        // velocity.
        const glm::vec2 n = std::isnormal(inv) ? v * inv : glm::vec2(0.0f);
        add_buff(world, te,
                 BuffEntry{.payload = buff::Knockback{amount * n / kPullSecs},
                           .remaining = kPullTicks,
                           .elapsed = 0,
                           .source = buff_source(spec)});
    }
}

void projectiles_system(World& world) {
    if (!any_holds<Projectile>(world)) return;
    const std::vector<Candidate> list = world.resource<SimIndex>().snapshot();
    // All plans are complete before the first one is resolved, so wall checks and homing do not
    // depend on which projectile is handled first.
    std::vector<Move> moves;
    for (const auto& [id, e] : list) {
        const Projectile* p = world.get<Projectile>(e);
        if (p == nullptr || !p->spec) continue;
        moves.push_back(plan_move(world, id, e));
    }
    const std::vector<Body> bodies = bodies_of(world, list);
    BodyCells near(bodies);
    for (Move& m : moves) {
        // Hits of an earlier move can have removed this projectile since it was planned.
        if (!is_projectile(world, QueryHit{m.entity, 0})) continue;
        const std::vector<Hit> hits = sweep(world, bodies, near, m, m.wall ? m.f : 1.0f);
        // Counted before the comparison with the lifetime: with a life of 3 ticks the ages are 1,
        // 2 and 3, so the projectile makes three moves and ends on the third.
        m.r.age_ticks = saturating_add(m.r.age_ticks, 1);
        const std::uint32_t life = ticks_div(spec_of(m.r).lifetime_secs);
        if (spec_of(m.r).explode_radius > 0.0f) {
            resolve_blast(world, bodies, near, m, hits, life);
        } else {
            resolve_strikes(world, list, bodies, near, m, hits, life);
        }
    }
}

// Reads the keys from the first element of the document's top array, as (time, value) pairs. An
// unreadable file, bad JSON, absent keys or a malformed key each return an error, never a partial
// curve.
whorl::Result<std::vector<std::pair<float, float>>> wizard_q_speed_curve_load(
    const AssetRoot& root) {
    auto text = root.read(kWizardQSpeedCurveFile);
    if (!text) return std::unexpected(whorl::Error("WizardQSpeedCurve.json not decoded"));
    auto doc = parse_json(*text);
    if (!doc) return std::unexpected(std::move(doc).error());
    const Json* first = doc->is_array() && !doc->empty() ? &(*doc)[0] : nullptr;
    static const Json kNull;
    const Json& keys =
        first != nullptr ? jpath(*first, {"Properties", "FloatCurve", "Keys"}) : kNull;
    if (!keys.is_array()) return std::unexpected(whorl::Error("no FloatCurve keys"));
    auto read = curve_keys_strict(keys);
    if (!read) return std::unexpected(std::move(read).error());
    std::vector<std::pair<float, float>> out;
    out.reserve(read->size());
    for (const CurveKey& k : *read) out.emplace_back(k.time, k.value);
    return out;
}

whorl::Result<std::vector<std::pair<float, float>>> wizard_q_speed_curve_load() {
    return wizard_q_speed_curve_load(process_asset_root());
}

// Returns the launch velocity, not a unit direction, that carries a shot from `from` to `to`. A
// target straight above or below, with under 0.001 of horizontal distance, gives none.
std::optional<glm::vec3> monster_aim_ballistic(glm::vec3 from, glm::vec3 to, float v, float g) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d >= 0.001f)) return std::nullopt;
    const float h = to.z - from.z;
    // Without gravity the shot is a straight line at speed `v`.
    if (!(g > 0.0f)) {
        const glm::vec3 dir = to - from;
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        return dir * (v / len);
    }
    // If `v` is too slow to reach the target, the speed is raised in steps of half of `v`, up to
    // six times `v`. For a level distance of 1000, `g` of 1000 and `v` of 800, `D` is negative at
    // 800 and positive at 1200, so the shot leaves at 1200.
    for (int k = 0; k <= 10; ++k) {
        const float s = v * (1.0f + 0.5f * static_cast<float>(k));
        const float s2 = s * s;
        const float D = s2 * s2 - g * (g * d * d + 2.0f * h * s2);
        if (!(D >= 0.0f)) continue;
        // Taking the smaller root chooses the flatter of the two arcs; in the example above that
        // is about 22 degrees.
        const float a = std::atan((s2 - std::sqrt(D)) / (g * d));
        return glm::vec3{s * std::cos(a) * dx / d, s * std::cos(a) * dy / d, s * std::sin(a)};
    }
    return std::nullopt;
}

}  // namespace gs_sim
