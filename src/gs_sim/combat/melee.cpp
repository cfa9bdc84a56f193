#include "gs_sim/combat/melee.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <optional>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/ground_cells.hpp"
#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/skills.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/readers/shot_helpers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kCoincident = 0.001f;
constexpr float kBodyRadius = 35.0f;
constexpr float kReachVertical = 150.0f;
constexpr float kReachHorizontal = 170.0f;
constexpr float kCos55 = 0.5735764f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

using Candidates = std::vector<std::pair<SimId, whorl::Entity>>;

bool contains(const std::vector<SimId>& ids, SimId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool is_idle(const Melee& m) {
    return !m.attack && !m.guard_arc && !m.monster_request && m.guard_up == 0 &&
           m.secondary_held == 0 && m.extra_pressed == 0 && m.attack_request == kNoAttackRequest;
}

bool disabled(const Buffs* b) {
    return b != nullptr && (b->has(BuffKind::Petrified) || b->has(BuffKind::Frozen) ||
                            b->has(BuffKind::CastLock));
}

}  // namespace

bool melee_in_guard_arc(float yaw, const std::optional<std::pair<float, float>>& arc, glm::vec3 t,
                  glm::vec3 a) {
    const glm::vec2 d(a.x - t.x, a.y - t.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len < kCoincident) return true;
    const glm::vec2 f(std::cos(yaw), std::sin(yaw));
    const glm::vec2 n = d / len;
    const float angle = std::acos(std::clamp(f.x * n.x + f.y * n.y, -1.0f, 1.0f)) * kDegreesPerRadian;
    const float cross = f.x * n.y - f.y * n.x;
    float limit = kDefaultGuardArc;
    if (arc) limit = cross >= 0.0f ? arc->first : arc->second;
    return limit >= angle;
}

namespace {

double guard_factor(const Combatant& c) { return 1.0 - std::clamp(c.guard_reduction, 0.0, 1.0); }

bool guards(const Melee* m) { return m != nullptr && melee_guard_stands(*m); }

std::optional<glm::vec3> position_of(const whorl::World& world, whorl::Entity e) {
    const phys::Position* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// The tick's candidates bucketed by ground cell, built on the first swing
// that needs them. A swing looks only at the cells its reach touches, taking
// their members in the snapshot's order, so a crowded floor costs each
// attacker its neighbourhood rather than the whole list. Positions do not
// change while the melee system runs (movement and portals come later), so
// the buckets stay true for the whole pass.
class CandidateCells {
public:
    CandidateCells(const whorl::World& world, const Candidates& all) : all_(&all), cells_(400.0f) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Without a position a candidate can never be struck.
            if (const phys::Position* p = world.get<phys::Position>(all[i].second))
                cells_.insert(static_cast<std::uint32_t>(i), p->value);
        }
    }

    // Every candidate within `radius` horizontally of `at` (and some more), in
    // snapshot order.
    Candidates near(glm::vec3 at, float radius) {
        cells_.collect({at.x - radius, at.y - radius}, {at.x + radius, at.y + radius}, picked_);
        Candidates out;
        out.reserve(picked_.size());
        for (std::uint32_t i : picked_) out.push_back((*all_)[i]);
        return out;
    }

private:
    const Candidates* all_;
    GroundCells cells_;
    std::vector<std::uint32_t> picked_;
};

// The plain hit-window pass: the first window holding the tick sets the
// factor (and clears the struck list as it opens), then the blows land.
void hit_window_pass(whorl::World& world, SimId id, whorl::Entity e, Melee& m,
                     const Candidates& candidates, std::optional<CandidateCells>& cells) {
    MeleeAttack& a = *m.attack;
    std::optional<std::size_t> open;
    for (std::size_t i = 0; i < a.windows.size(); ++i) {
        if (a.windows[i].first <= a.tick && a.tick < a.windows[i].second) {
            open = i;
            break;
        }
    }
    if (!open) return;
    if (*open < a.window_factors.size()) {
        a.damage_factor = a.window_factors[*open];
        if (a.tick == a.windows[*open].first) a.struck.clear();
    }
    float scale = 1.0f;
    if (const MonsterKit* kit = world.get<MonsterKit>(e)) scale = monster_reach_scale(kit->name);
    const auto from = position_of(world, e);
    if (!from) return;  // the blow needs the attacker's position
    if (!cells) cells.emplace(world, candidates);
    // A little more than the reach test's bound, so rounding never drops one.
    const float bound = kReachHorizontal * scale + kBodyRadius + 1.0f;
    melee_apply_hit(world, id, e, m, cells->near(*from, bound), melee_cone_filter(scale));
}

// Starts kit attack `index` for a monster, unless it is cooling down.
// Starts kit attack `index`. A requested attack's cooldown was started by
// the AI when it asked; only a follow-up (`cool_down`) starts it here.
void start_kit_attack(whorl::World& world, SimId id, whorl::Entity e, Melee& m, std::uint8_t index,
                      const KitAbility& record, bool cool_down) {
    m.attack = melee_build_monster_attack(index, record);
    auto& events = world.resource_mut<SimEvents>();
    SimEvent ev = SimEvent::of(SimEventKind::MonsterAbilityStarted, id);
    ev.bytes[0] = index;
    events.push(ev);
    if (cool_down && record.cooldown > 0.0f) {
        if (MonsterAi* ai = world.get_mut<MonsterAi>(e)) {
            if (ai->ability_ready_at.size() < std::size_t{index} + 1) ai->ability_ready_at.resize(index + 1, 0);
            const auto now = world.resource<TickCount>().value;
            ai->ability_ready_at[index] = saturate_cast<std::uint32_t>(
                static_cast<double>(now) + static_cast<double>(ticks_div(record.cooldown)));
        }
    }
}

// A copy of the monster's kit attack `index`: the calls that follow may
// spawn monsters and move the kit's storage.
std::optional<KitAbility> kit_attack(const whorl::World& world, whorl::Entity e, std::size_t index) {
    const MonsterKit* kit = world.get<MonsterKit>(e);
    if (kit == nullptr || index >= kit->abilities.size()) return std::nullopt;
    return kit->abilities[index];
}

// The follow-up roll of a monster attack at its rule's time.
void follow_up(whorl::World& world, SimId id, whorl::Entity e, Melee& m, const KitAbility& record) {
    const auto& rule = record.follow_up;
    if (!rule || m.attack->tick != ticks_div(rule->time)) return;
    SimRng& rng = world.resource_mut<SimRng>();
    const double roll = sim_rng_f64(rng) * 100.0;
    if (rule->chance < roll) return;
    double total = 0.0;
    for (const auto& [_, w] : rule->choices) total += w;
    double x = sim_rng_f64(rng) * total;
    std::optional<std::uint8_t> chosen;
    for (const auto& [i, w] : rule->choices) {
        if (w >= x) {
            chosen = i;
            break;
        }
        x -= w;
    }
    m.attack.reset();
    if (!chosen) return;
    const auto next = kit_attack(world, e, *chosen);
    if (!next) return;
    if (const MonsterAi* ai = world.get<MonsterAi>(e)) {
        if (*chosen < ai->ability_ready_at.size() &&
            world.resource<TickCount>().value < ai->ability_ready_at[*chosen])
            return;
    }
    start_kit_attack(world, id, e, m, *chosen, *next, true);
}

// ---- the shots of monster attacks
constexpr float kVolleyLifetime = 5.0f;     // s, when the volley's projectile names none
constexpr float kBallisticMinLife = 5.0f;   // s, a lobbed launch lives at least this long
constexpr float kRangeSlack = 1.2f;         // a shot flies a little past its range
constexpr float kAimSlack = 0.5f;           // degrees beyond the aim tolerance
constexpr float kRangedForward = 45.0f;     // default muzzle of a ranged shot, cm
constexpr float kRangedUp = 50.0f;
constexpr float kRingDrop = 590.0f;         // longest ground ray under a ring hazard, cm
constexpr float kNoGroundDrop = 90.0f;

// Where a monster shoots from: its position, facing and effective stats at
// the shot. None without a position, an `Aim` or a `Combatant`.
struct Shooter {
    glm::vec3 at;
    float yaw;
    AttackBlock stats;
};

std::optional<Shooter> shooter_of(const whorl::World& world, whorl::Entity e) {
    const auto at = position_of(world, e);
    const Aim* aim = world.get<Aim>(e);
    const Combatant* c = world.get<Combatant>(e);
    if (!at || aim == nullptr || c == nullptr) return std::nullopt;
    return Shooter{*at, aim->yaw, buffs_effective_stats(world, e, c->attack)};
}

// An offset (forward, right, up) of the shooter's frame, turned by its yaw.
glm::vec3 turned_offset(const Shooter& s, float forward, float right, float up) {
    const float c = std::cos(s.yaw), n = std::sin(s.yaw);
    return {s.at.x + forward * c - right * n, s.at.y + forward * n + right * c, s.at.z + up};
}

// The speed over a shot's life: its start speed, rising to its cap when it
// accelerates towards one.
std::vector<std::pair<float, float>> shot_speed_keys(const KitProjectileSpec& shot) {
    std::vector<std::pair<float, float>> keys{{0.0f, shot.speed}};
    if (shot.acceleration > 0.0f && shot.max_speed > shot.speed)
        keys.emplace_back((shot.max_speed - shot.speed) / shot.acceleration, shot.max_speed);
    return keys;
}

// The range a shot is made for: its own, else the attack's activation range.
float shot_range(const KitProjectileSpec& shot, const KitAbility& record) {
    if (shot.range > 0.0f) return shot.range;
    return record.range.value_or(0.0f);
}

// The live projectile of a kit shot: the kit's description with the
// shooter's stats; a slow on the shot becomes its buff (a slow buff holds the
// share of speed taken away, the kit the share left).
ProjectileSpec kit_shot_spec(const KitProjectileSpec& shot, const AttackBlock& stats,
                             std::uint8_t variant) {
    ProjectileSpec spec;
    if (shot.slow) {
        spec.buff = buff::Slow{.rate = std::clamp(1.0 - shot.slow->first, 0.0, 1.0)};
        spec.buff_secs = static_cast<float>(shot.slow->second);
    }
    spec.attacker_stats = stats;
    spec.damage_factor = shot.damage_rate;
    spec.radius = shot.radius;
    spec.gravity = shot.gravity;
    spec.explode_radius = shot.explode_radius;
    spec.unblockable = shot.ignore_guard;
    spec.disc = shot.disc;
    spec.source = static_cast<std::uint8_t>(AttackSource::Monster);
    spec.variant = variant;
    return spec;
}

void shoot(whorl::World& world, SimId id, ProjectileSpec spec, glm::vec3 from, glm::vec3 dir,
           std::optional<SimId> target) {
    projectile_spawn(world, id, std::move(spec), from, dir, target, {}, std::nullopt);
}

// The shot of each window opening now, as the window's own yaw and pitch
// turn it; a launch delay holds the projectile still first.
void per_window_shots(whorl::World& world, SimId id, whorl::Entity e, const MeleeAttack& a,
                      const KitAbility& record) {
    const std::size_t n = std::min(record.projectile_spawns.size(), a.windows.size());
    for (std::size_t w = 0; w < n; ++w) {
        if (a.windows[w].first != a.tick) continue;
        const auto s = shooter_of(world, e);
        if (!s) return;
        const ProjectileSpawn& shot = record.projectile_spawns[w];
        const KitProjectileSpec& p = shot.projectile;
        const float yaw = s->yaw + shot.yaw * kDegToRad;
        const float pitch = shot.pitch * kDegToRad;
        const glm::vec3 dir(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw),
                            std::sin(pitch));
        ProjectileSpec spec = kit_shot_spec(p, s->stats, a.variant);
        spec.speed_keys = shot_speed_keys(p);
        const float d = p.launch_delay;
        if (d > 0.0f) {
            std::vector<std::pair<float, float>> held{{0.0f, 0.0f}, {d, 0.0f}};
            for (const auto& [t, v] : spec.speed_keys) held.emplace_back(t + d, v);
            spec.speed_keys = std::move(held);
        }
        spec.lifetime_secs = p.life_time.value_or(
            std::max(d, 0.0f) + shot_range(p, record) * kRangeSlack / std::max(p.speed, 1.0f));
        shoot(world, id, std::move(spec), turned_offset(*s, shot.forward, shot.right, shot.up), dir,
              std::nullopt);
    }
}

// A scattered volley: the count, then per projectile its polar angle, yaw
// offset and speed, all from the simulation's stream. An empty count range
// throws nothing and draws nothing.
void volley(whorl::World& world, SimId id, whorl::Entity e, const MeleeAttack& a,
            const SpawnConfig& v) {
    const auto s = shooter_of(world, e);
    if (!s || v.max_count < v.min_count || v.max_count == UINT32_MAX) return;
    SimRng& rng = world.resource_mut<SimRng>();
    const auto n = sim_rng_range_u32(rng, v.min_count, v.max_count + 1);
    if (!n) return;
    const auto points = melee_random_points(
        *n, Range{v.vertical.first, v.vertical.second}, Range{v.horizontal.first, v.horizontal.second},
        Range{v.velocity.first, v.velocity.second}, {std::cos(s->yaw), std::sin(s->yaw)}, rng);
    const glm::vec3 from = turned_offset(*s, v.center_offset[0], v.center_offset[1], v.center_offset[2]);
    for (const glm::vec4& pt : points) {
        ProjectileSpec spec = kit_shot_spec(v.projectile, s->stats, a.variant);
        spec.speed_keys = {{0.0f, pt.w}};
        spec.lifetime_secs = v.projectile.life_time.value_or(kVolleyLifetime);
        shoot(world, id, std::move(spec), from, {pt.x, pt.y, pt.z}, std::nullopt);
    }
}

// The position of the monster's AI target, with its id, when it resolves.
std::optional<std::pair<SimId, std::optional<glm::vec3>>> ai_target_of(const whorl::World& world,
                                                                       whorl::Entity e) {
    const MonsterAi* ai = world.get<MonsterAi>(e);
    if (ai == nullptr || !ai->target) return std::nullopt;
    std::optional<glm::vec3> at;
    if (auto te = world.resource<SimIndex>().get(*ai->target); te && world.is_alive(*te))
        at = position_of(world, *te);
    return std::pair{*ai->target, at};
}

// Whether a target at `to` lies within `tolerance` degrees of the facing; one
// straight above or below is within any tolerance.
bool within_aim(const Shooter& s, glm::vec3 to, float tolerance) {
    const glm::vec2 d(to.x - s.at.x, to.y - s.at.y);
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len < kCoincident) return true;
    const float cosine = (d.x * std::cos(s.yaw) + d.y * std::sin(s.yaw)) / len;
    const float angle = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kDegreesPerRadian;
    return angle <= tolerance + kAimSlack;
}

// The aimed shot at the AI target: lobbed on a ballistic arc when the shot is
// lobbed and the arc reaches, else straight, rising to meet its gravity.
void ranged_shot(whorl::World& world, SimId id, whorl::Entity e, const MeleeAttack& a,
                 const KitAbility& record) {
    const KitProjectileSpec& p = *record.projectile;
    const auto s = shooter_of(world, e);
    if (!s) return;
    const glm::vec3 from = p.spawn_offset ? turned_offset(*s, p.spawn_offset->first, 0.0f,
                                                          p.spawn_offset->second)
                                          : turned_offset(*s, kRangedForward, 0.0f, kRangedUp);
    const auto target = ai_target_of(world, e);
    std::optional<glm::vec3> aim_at = target ? target->second : std::nullopt;
    if (aim_at && p.aim_degree && !within_aim(*s, *aim_at, *p.aim_degree)) aim_at.reset();
    const float range = shot_range(p, record);

    ProjectileSpec spec = kit_shot_spec(p, s->stats, a.variant);
    std::optional<glm::vec3> launch;
    if (p.lobbed) {
        const glm::vec3 point = aim_at ? *aim_at
                                       : glm::vec3(s->at.x + range * std::cos(s->yaw),
                                                   s->at.y + range * std::sin(s->yaw), s->at.z);
        launch = monster_aim_ballistic(from, point, p.lob_speed, p.gravity);
    }
    glm::vec3 dir;
    if (launch) {
        const float speed = std::sqrt(glm::dot(*launch, *launch));
        dir = *launch;
        spec.speed_keys = {{0.0f, speed}};
        spec.lifetime_secs =
            std::max(p.life_time.value_or(range * kRangeSlack / std::max(p.speed, 1.0f)),
                     kBallisticMinLife);
    } else {
        if (aim_at) {
            const glm::vec3 d = *aim_at - from;
            const float t = std::sqrt(glm::dot(d, d)) / std::max(p.speed, 1.0f);
            dir = {d.x, d.y, d.z + 0.5f * p.gravity * t * t};
        } else {
            dir = {std::cos(s->yaw), std::sin(s->yaw), 0.0f};
        }
        spec.speed_keys = shot_speed_keys(p);
        spec.lifetime_secs = p.life_time.value_or(range * kRangeSlack / std::max(p.speed, 1.0f));
    }
    shoot(world, id, std::move(spec), from, dir,
          target ? std::optional<SimId>(target->first) : std::nullopt);
}

// A ring of still hazards on the ground around the AI target (else the
// monster), one per sector at a random angle and radius in it. The ground
// rays see only level geometry: actors share its layer. An empty radius range
// drops no ring and draws nothing.
void hazard_ring(whorl::World& world, SimId id, whorl::Entity e, const MeleeAttack& a,
                 const SpawnActorsSpec& ring) {
    const auto own = position_of(world, e);
    if (!own || ring.radius_max < ring.radius_min || ring.radius_max == UINT32_MAX) return;
    const auto target = ai_target_of(world, e);
    const glm::vec3 c = target && target->second ? *target->second : *own;
    const std::uint32_t sector = 360u / std::max<std::uint32_t>(ring.count, 1u);
    SimRng& rng = world.resource_mut<SimRng>();
    std::vector<glm::vec3> points;
    for (std::uint32_t i = 0; i < ring.count; ++i) {
        const auto turn = sim_rng_range_u32(rng, 0, sector + 1);
        const auto r = sim_rng_range_u32(rng, ring.radius_min, ring.radius_max + 1);
        const float deg = static_cast<float>(static_cast<double>(turn.value_or(0)) +
                                             static_cast<double>(i) * sector);
        const float rad = deg * kDegToRad;
        const float dist = static_cast<float>(r.value_or(ring.radius_min));
        points.emplace_back(c.x + dist * std::cos(rad), c.y + dist * std::sin(rad), c.z);
    }
    auto level = whorl::query<whorl::Entity, whorl::With<LevelBox>>(world);
    const auto ground = melee_ground_heights(world, points, c.z, kRingDrop, c.z - kNoGroundDrop,
                                             [&level](whorl::Entity b) { return query_contains_entity(level, b); });
    const Combatant* com = world.get<Combatant>(e);
    const AttackBlock stats = com != nullptr ? buffs_effective_stats(world, e, com->attack) : AttackBlock{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        ProjectileSpec spec;
        spec.speed_keys = {{0.0f, 0.0f}};
        spec.lifetime_secs = ring.collision_delay;
        spec.attacker_stats = stats;
        spec.damage_factor = ring.damage_rate;
        spec.source = static_cast<std::uint8_t>(AttackSource::Monster);
        spec.variant = a.variant;
        shoot(world, id, std::move(spec), {points[i].x, points[i].y, ground[i] + ring.fixed_value},
              {1.0f, 0.0f, 0.0f}, std::nullopt);
    }
}

// The actions of a monster attack; true when the plain pass should follow.
bool monster_actions(whorl::World& world, SimId id, whorl::Entity e, Melee& m,
                     const KitAbility& record, const Candidates& candidates) {
    const MeleeAttack& a = *m.attack;
    for (const auto& [time, name] : record.gameplay_events) {
        if (ticks_div(time) == a.tick)
            combat_hooks(world).floor_collapse_on_gameplay_event(world, id, e, name);
    }
    const bool first_opening = !a.windows.empty() && a.windows.front().first == a.tick;
    // An attack with per-window payloads (shots, area runs), a volley or an
    // aura does those and nothing else: shots and area runs as their windows
    // open, the volley and the aura at the first opening.
    if (!record.projectile_spawns.empty() || !record.aoe_configs.empty() || record.spawn_config ||
        record.aura) {
        per_window_shots(world, id, e, a, record);
        for (std::size_t w = 0; w < record.aoe_configs.size() && w < a.windows.size(); ++w) {
            if (a.windows[w].first == a.tick)
                combat_hooks(world).staffs_start_aoe_run(world, id, e, a.variant,
                                                         record.aoe_configs[w]);
        }
        if (first_opening && record.spawn_config) volley(world, id, e, a, *record.spawn_config);
        if (first_opening && record.aura) aura_areas_spawn(world, id, e, *record.aura);
        return false;
    }
    if (record.area_buffs) {
        if (first_opening) combat_hooks(world).weapon_slots_apply_area_buffs(world, e, a.variant);
        return false;
    }
    if (record.area_hit) {
        if (!first_opening) return false;
        const auto from = position_of(world, e);
        if (!from) return false;
        std::vector<SimId> kept;
        for (const auto& [cid, ce] : candidates) {
            if (cid == id || !world.is_alive(ce)) continue;
            const Kind* kind = world.get<Kind>(ce);
            if (kind != nullptr && *kind == Kind::Monster) continue;
            const auto to = position_of(world, ce);
            if (!to) continue;
            if (std::fabs(to->z - from->z) > record.area_hit->height) continue;
            const glm::vec3 d = *to - *from;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > record.area_hit->radius + kBodyRadius)
                continue;
            phys::QueryFilter between;
            between.exclude(e).exclude(ce);  // the ray starts and ends inside the two bodies
            if (!combat_hooks(world).sight_ray_blocked(world, between, *from, *to))
                kept.push_back(cid);
        }
        melee_apply_hit(world, id, e, m, candidates, melee_list_filter(std::move(kept)));
        return false;
    }
    if (record.thunder_area) {
        if (first_opening)
            combat_hooks(world).staffs_area_hit_at_feet(world, id, e, a.variant,
                                                        *record.thunder_area);
        return false;
    }
    if (record.summons) {
        // The attack's own summon data, else the kit's default.
        std::shared_ptr<const SummonSpec> spec = record.summon;
        if (!spec) {
            if (const MonsterKit* kit = world.get<MonsterKit>(e)) spec = kit->summon;
        }
        if (first_opening && spec) summon_cast_all(world, id, e, *spec);
        return false;
    }
    if (record.projectile) {
        if (first_opening) ranged_shot(world, id, e, a, record);
        return false;
    }
    if (record.spawn_actors) {
        if (first_opening) hazard_ring(world, id, e, a, *record.spawn_actors);
        return false;
    }
    return true;
}

}  // namespace

MeleeAttack melee_default_attack(std::uint8_t kind) {
    MeleeAttack a;
    const bool heavy = kind == 1;
    a.windows = {heavy ? std::pair<std::uint32_t, std::uint32_t>{24, 31}
                       : std::pair<std::uint32_t, std::uint32_t>{12, 18}};
    a.total_ticks = heavy ? 48 : 28;
    a.damage_factor = heavy ? 1.5 : 1.0;
    a.source = static_cast<std::uint8_t>(AttackSource::Weapon);
    a.variant = kind;
    a.heavy = heavy;
    return a;
}

std::vector<TagWindow> melee_tag_windows_from_secs(const std::vector<KitTag>& tags) {
    std::vector<TagWindow> out;
    out.reserve(tags.size());
    for (const KitTag& t : tags)
        out.push_back(TagWindow{ticks_div(t.start), ticks_div(t.end), tags_collect_hashes(t.tag)});
    return out;
}

MeleeAttack melee_build_monster_attack(std::uint8_t index, const KitAbility& record) {
    MeleeAttack a;
    for (const auto& [start, end] : record.windows) {
        const std::uint32_t s = ticks_div(start);
        std::uint32_t e = ticks_div(end);
        // A window is at least one tick long (the sum wraps as the counters do).
        if (e < s + 1u) e = s + 1u;
        a.windows.emplace_back(s, e);
    }
    a.pairs = record.pairs;
    a.tag_windows = melee_tag_windows_from_secs(record.tags);
    a.damage_factor = record.area_hit ? record.area_hit->damage_factor : record.damage_factor;
    if (record.guard_time)
        a.guard_window = std::pair{ticks_div(record.guard_time->first), ticks_div(record.guard_time->second)};
    a.total_ticks = std::max<std::uint32_t>(ticks_div(record.duration), 1);
    a.source = static_cast<std::uint8_t>(AttackSource::Monster);
    a.variant = index;
    return a;
}

std::uint8_t melee_hit_window_phase(const MeleeAttack& a) {
    if (a.windows.empty()) return 0;
    for (const auto& [s, e] : a.windows) {
        if (s <= a.tick && a.tick < e) return 1;
    }
    return a.tick >= a.windows.front().first ? 2 : 0;
}

ReachPredicate melee_cone_filter(float s) {
    return [s](SimId, glm::vec3 a, const Aim& aim, glm::vec3 t) {
        const float dz = t.z - a.z;
        if (std::fabs(dz) > kReachVertical * s) return false;
        const float dx = t.x - a.x;
        const float dy = t.y - a.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d - kBodyRadius > kReachHorizontal * s) return false;
        if (d < kCoincident) return true;
        return (dx * std::cos(aim.yaw) + dy * std::sin(aim.yaw)) / d >= kCos55;
    };
}

ReachPredicate melee_list_filter(std::vector<SimId> ids) {
    return [ids = std::move(ids)](SimId id, glm::vec3, const Aim&, glm::vec3) {
        return contains(ids, id);
    };
}

double melee_guard_scale_damage(double damage, const Combatant& target, float yaw,
                                const std::optional<std::pair<float, float>>& guard_arc,
                                glm::vec3 target_pos, glm::vec3 attacker_pos) {
    if (!melee_in_guard_arc(yaw, guard_arc, target_pos, attacker_pos)) return damage;
    return damage * guard_factor(target);
}

void melee_apply_hit(whorl::World& world, SimId attacker, whorl::Entity ae, Melee& melee,
                     const Candidates& candidates, const ReachPredicate& reaches) {
    if (!melee.attack) return;
    const auto a_pos = position_of(world, ae);
    const Aim* a_aim = world.get<Aim>(ae);
    const Combatant* a_com = world.get<Combatant>(ae);
    if (!a_pos || a_aim == nullptr || a_com == nullptr) return;
    const Aim aim = *a_aim;
    const AttackBlock base = a_com->attack;
    MeleeAttack& atk = *melee.attack;

    for (const auto& [id, e] : candidates) {
        if (id == attacker || contains(atk.struck, id) || !world.is_alive(e)) continue;
        const auto t_pos = position_of(world, e);
        const Combatant* t_com = world.get<Combatant>(e);
        const Health* t_health = world.get<Health>(e);
        if (!t_pos || t_com == nullptr || t_health == nullptr || !(t_health->current > 0.0))
            continue;
        if (!reaches(id, *a_pos, aim, *t_pos)) continue;
        atk.struck.push_back(id);

        const AttackBlock stats = buffs_effective_stats(world, ae, base);
        const DefenceBlock def = defence_with_buffs(world, e, t_com->defence);
        const DamageRoll roll = roll_damage(stats, def, 0, 0, 0, world.resource_mut<SimRng>());
        double damage = roll.damage * atk.damage_factor;

        bool guard = false;
        bool in_arc = false;
        const float bound = combat_hooks(world).weapons_hurt_interrupt_bound(world);
        const bool breaks = bound > 0.0f && atk.weapon_value >= bound;
        const Melee* t_melee = world.get<Melee>(e);
        if (!breaks && guards(t_melee)) {
            guard = true;
            const Aim* t_aim = world.get<Aim>(e);
            const float yaw = t_aim != nullptr ? t_aim->yaw : 0.0f;
            if (melee_in_guard_arc(yaw, t_melee->guard_arc, *t_pos, *a_pos)) {
                damage *= guard_factor(*world.get<Combatant>(e));
                in_arc = true;
                if (combat_hooks(world).weapons_guard_block(world, e)) damage = 0.0;
            }
        }

        damage = buffs_adjust_damage(world, e, damage, ae);
        const double remaining = world_items_apply_damage(world, id, e, damage);
        {
            auto& events = world.resource_mut<SimEvents>();
            events.push(SimEvent::hit(roll.critical, guard, atk.source, atk.variant, attacker, id,
                                      damage, remaining));
            if (remaining <= 0.0) events.push(SimEvent::death(id));
        }
        buffs_life_leech_on_hit(world, attacker, ae, damage, guard ? 1 : 0);
        const bool player_side = atk.source == static_cast<std::uint8_t>(AttackSource::Weapon);
        if (damage > 0.0 && player_side) {
            combat_hooks(world).affixes_on_hit(world, ae, e, true);
            if (atk.variant == 1) combat_hooks(world).affixes_steal_shield_on_hit(world, ae, e);
            combat_hooks(world).gear_extra_damage_on_hit(world, {attacker, ae}, {id, e});
        }
        if (in_arc) combat_hooks(world).affixes_on_guard_success(world, id, e, attacker, ae);
        if (player_side && atk.variant == 0) {
            if (auto delay = combat_hooks(world).weapons_combo_hit_landed(world, ae)) {
                const std::uint32_t now = atk.tick;
                std::erase_if(atk.windows, [now](const auto& w) { return w.first > now; });
                atk.total_ticks = saturate_cast<std::uint32_t>(static_cast<double>(now) + *delay);
            }
        }
        if (damage > 0.0 && combat_hooks(world).class_skills_gains_power_from_hits(world, ae))
            combat_hooks(world).class_skills_gain_power(world, ae);
        if (remaining > 0.0 && !guard && player_side) {
            skills_on_melee_hit(world, attacker, ae, id, e, damage);
            if (const auto m =
                    combat_hooks(world).class_skills_take_armed_poison(world, attacker, ae)) {
                add_buff(world, e,
                         BuffEntry{.payload = buff::Petrified{.damage_reduction = *m},
                                   .remaining = kPetrifyTicks,
                                   .elapsed = 0,
                                   .source = kSkillPetrifyingPoison});
            }
            combat_hooks(world).weapons_enchant_hit(world, attacker, ae, id, e, atk.source,
                                                    atk.variant);
        }
    }
}

void melee_system(whorl::World& world) {
    if (!any_holds<Melee>(world)) return;
    const Candidates candidates = world.resource<SimIndex>().snapshot();
    std::optional<CandidateCells> cells;
    for (const auto& [id, e] : candidates) {
        if (!world.is_alive(e)) continue;
        const Melee* seen = world.get<Melee>(e);
        if (seen == nullptr) continue;
        Melee m = *seen;

        const Health* h = world.get<Health>(e);
        if (h != nullptr && h->current <= 0.0) {
            if (!is_idle(m)) *world.get_mut<Melee>(e) = Melee{};
            continue;
        }
        if (disabled(world.get<Buffs>(e))) {
            if (m.attack || m.attack_request != kNoAttackRequest || m.monster_request) {
                m.attack.reset();
                m.attack_request = kNoAttackRequest;
                m.monster_request = false;
                *world.get_mut<Melee>(e) = std::move(m);
            }
            continue;
        }
        const SkillKit* skills = world.get<SkillKit>(e);
        const bool whirling = skills != nullptr && skills->whirling;

        if (!whirling && !m.attack) {
            const std::uint8_t r = m.attack_request;
            m.attack_request = kNoAttackRequest;
            if (r != kNoAttackRequest) {
                std::optional<MeleeAttack> a =
                    combat_hooks(world).staffs_begin_basic_attack(world, e);
                if (!a && r == 0) a = combat_hooks(world).weapons_begin_combo_attack(world, e);
                if (!a) a = melee_default_attack(r);
                m.attack = std::move(a);
                SimEvent ev = SimEvent::of(SimEventKind::CombatAction, id);
                ev.bytes[0] = r;
                world.resource_mut<SimEvents>().push(ev);
            } else if (m.monster_request) {
                m.monster_request = false;
                const std::uint8_t i = m.monster_request_index;
                if (const auto record = kit_attack(world, e, i)) {
                    start_kit_attack(world, id, e, m, i, *record, false);
                } else {
                    world.resource_mut<SimEvents>().push(SimEvent::notice("no such monster attack"));
                }
            }
        }

        auto is_monster_attack = [&] {
            return m.attack && m.attack->source == static_cast<std::uint8_t>(AttackSource::Monster);
        };
        if (is_monster_attack()) {
            if (auto record = kit_attack(world, e, m.attack->variant)) follow_up(world, id, e, m, *record);
        }
        if (m.attack) {
            bool plain = true;
            if (is_monster_attack()) {
                // Without its kit record a monster attack only runs its course.
                const auto record = kit_attack(world, e, m.attack->variant);
                plain = record && monster_actions(world, id, e, m, *record, candidates);
            }
            if (plain) hit_window_pass(world, id, e, m, candidates, cells);
            if (const Aim* aim = world.get<Aim>(e))
                m.attack->facing = {std::cos(aim->yaw), std::sin(aim->yaw)};
            m.attack->tick += 1;
            if (m.attack->tick >= m.attack->total_ticks) m.attack.reset();
        }
        if (Melee* out = world.get_mut<Melee>(e)) *out = std::move(m);
    }
}

}  // namespace gs_sim
