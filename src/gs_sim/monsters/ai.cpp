/*
 * Holds the building blocks of monster AI: the state set at spawn, sight tests, turning, montage
 * windows and the loss of a target. Spawn options are weighed against the kit's blueprint record
 * and fixed defaults, and the outcome is written to the monster's AI component. Sight is split
 * into a cone test that is pure geometry and ray tests that ask the physics world, so a caller
 * needing both must combine them. Times are counted in ticks and converted at 30 per second.
 */
#include "gs_sim/monsters/ai.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gs_sim/core/lib.hpp"
#include "gs_sim/readers/monster_bp.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

// Without a blueprint record only the kit named "Bat" starts dormant.
bool monster_dormant_default(const MonsterKit& kit) {
    if (kit.bp) return kit.bp->dormantable;
    return kit.name == "Bat";
}

}  // namespace

bool monsters_in_invulnerable_phase(const whorl::World& world, whorl::Entity monster) {
    const MonsterAi* ai = world.get<MonsterAi>(monster);
    const MonsterKit* kit = world.get<MonsterKit>(monster);
    if (ai == nullptr || kit == nullptr || !kit->wake_montage || !kit->wake_no_damage) return false;
    if (ai->dormant_transition != 0) return false;  // not waking: the phase is over or never began
    const std::uint64_t now = world.resource<TickCount>().value;
    const std::uint64_t until = ai->dormant_transition_until;
    // Compared before subtracting because the ticks are unsigned and would wrap once the end has
    // passed.
    const float left = until > now ? static_cast<float>(until - now) : 0.0f;
    // The elapsed time is worked out backwards from the end of the transition. With a duration of
    // 2 s and 45 ticks left, t = 2 - 1.5 = 0.5 s. The window includes its start and excludes its
    // end.
    const float t = kit->wake_montage->duration - left / 30.0f;
    return t >= kit->wake_no_damage->first && t < kit->wake_no_damage->second;
}

// Applies the exclusion list and predicate of a query to a single entity. The query's mask is not
// consulted.
bool ai_query_has(const whorl::World& world, const phys::QueryFilter& query, whorl::Entity entity) {
    if (!world.is_alive(entity)) return false;
    if (std::find(query.excluded.begin(), query.excluded.end(), entity) != query.excluded.end())
        return false;
    return !query.predicate || query.predicate(entity);
}

bool sight_ray_blocked(whorl::World& world, const phys::QueryFilter& query, glm::vec3 from,
                       glm::vec3 to) {
    const glm::vec3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero or NaN length counts as not blocked, and leaving here keeps the division below from
    // running on zero.
    if (!(length > 0.0f)) return false;
    phys::QueryFilter ray;
    ray.mask = kAiRayMask;
    ray.excluded = query.excluded;
    // The world and the query are captured by reference, so this filter must not be kept beyond
    // the call.
    ray.predicate = [&world, &query](whorl::Entity e) { return ai_query_has(world, query, e); };
    return phys::ray_blocked(world, from, d / length, length, true, ray);
}

void apply_monster_spawn_options(MonsterAi& ai, const MonsterKit& kit,
                                 const MonsterSpawnOptions& options) {
    const MonsterBp* bp = kit.bp.get();
    const BpDormant* record = bp != nullptr && bp->dormant ? &*bp->dormant : nullptr;

    // 0 forces the monster awake, 1 forces it dormant, and a larger value leaves the choice to the
    // kit.
    const bool dormant = options.dormant <= 1 ? options.dormant == 1 : monster_dormant_default(kit);
    ai.dormant_at_spawn = dormant;
    ai.dormant = dormant;

    if (options.radius) {
        ai.dormant_sight_radius = *options.radius;
    } else if (record != nullptr && record->sight_radius) {
        ai.dormant_sight_radius = *record->sight_radius;
    } else {
        ai.dormant_sight_radius = 600.0f;
    }
    // True only when the record states false; an absent value does not match. It runs after the
    // radius was chosen, so it overrides even a radius given in the options.
    if (record != nullptr && record->senses == false) {
        // Without senses it lies in disguise until somebody provokes it.
        ai.dormant_sight_radius = 0.0f;
        ai.disguised = dormant;
    }
    ai.invisible = record != nullptr && record->invisible.value_or(false);

    ai.patrol_reversed = (options.flags & 1u) != 0;
    // A kind without its blueprint record may wander: nothing forbids it.
    ai.wanderable = bp == nullptr || bp->wanderable;
    // A layout entry may forbid (or allow) wandering for this one spawn.
    if (options.wander) ai.wanderable = *options.wander;

    // A second radius of 0 falls through to the record, whereas the sight radius above accepts 0
    // as given.
    if (options.second_radius && *options.second_radius > 0.0f) {
        ai.wander_radius = *options.second_radius;
    } else if (bp != nullptr && bp->wander_radius) {
        ai.wander_radius = *bp->wander_radius;
    } else {
        ai.wander_radius = 500.0f;
    }

    const auto& route = options.patrol_route;
    // A disabled or empty route is stored as null, so a stored route has at least one point.
    ai.patrol_route = route && route->enabled && !route->points.empty() ? route : nullptr;

    // The curve's senses replace the defaults only when they are usable
    // numbers: a negative or NaN range or rate keeps the default.
    const auto usable = [](const std::optional<float>& v) { return v && *v >= 0.0f && std::isfinite(*v); };
    // Zero is usable and replaces the default, while infinity is refused like NaN.
    if (usable(options.sight_range)) ai.sight_range = *options.sight_range;
    if (usable(options.hearing_range)) ai.hearing_range = *options.hearing_range;
    if (usable(options.turn_rate)) ai.turn_rate = *options.turn_rate;

    if (dormant) ai.mode = static_cast<std::uint8_t>(AiMode::Dormant);
}

bool sight_cone_test(glm::vec3 from, float yaw, glm::vec3 to, float sight_range,
                     std::optional<float> sight_angle) {
    const glm::vec3 d = to - from;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Comes before the range test, so a point at the monster's own position is seen even with a
    // range of 0.
    if (dist < 0.001f) return true;
    if (!(dist <= sight_range)) return false;
    const float flat = std::sqrt(d.x * d.x + d.y * d.y);
    // A target straight above or below has no horizontal direction to compare, so it counts as
    // inside the cone.
    if (!(flat > 0.0f)) return true;
    // The angle is measured to each side of the facing direction: 90 gives a threshold of 0, the
    // whole front half. The default is just under 0.5, about 60 degrees to each side.
    const float threshold =
        sight_angle ? std::cos(*sight_angle * std::numbers::pi_v<float> / 180.0f) : 0.49999997f;
    const float dot = std::cos(yaw) * (d.x / flat) + std::sin(yaw) * (d.y / flat);
    return !(dot < threshold);
}

bool ai_eye_line_clear(whorl::World& world, whorl::Entity monster, glm::vec3 from, glm::vec3 to,
                       std::optional<whorl::Entity> target) {
    // Only the start is raised, while direction and length still come from the unraised points, so
    // the ray runs parallel to the original line and ends 60 above the target point.
    const glm::vec3 a = from + glm::vec3(0, 0, 60);
    const glm::vec3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0f)) return true;
    phys::QueryFilter filter = phys::QueryFilter::from_mask(kAiRayMask);
    filter.exclude(monster);
    auto hit = phys::cast_ray(world, a, d / length, length, true, filter);
    // The first thing hit decides: the target itself does not block the view, anything else does.
    return !hit || (target && hit->entity == *target);
}

namespace {

// The angle wrapped into [-pi, pi).
float wrap_angle(float a) {
    constexpr float pi = std::numbers::pi_v<float>;
    float m = std::fmod(a + pi, 2.0f * pi);
    // fmod keeps the sign of its input. For a = -4, m is about -0.86, becomes 5.42 here, and the
    // result is 2.28, the same direction.
    if (m < 0.0f) m += 2.0f * pi;
    return m - pi;
}

}  // namespace

// Turns yaw towards the point by at most one tick's step, the shorter way round, and returns the
// angle still left in radians. A point closer than 0.001 horizontally leaves yaw alone and returns
// 0.
float ai_face_point(float& yaw, glm::vec3 position, glm::vec3 point, float turn_rate,
                    float turn_factor) {
    const float dx = point.x - position.x;
    const float dy = point.y - position.y;
    if (!(std::sqrt(dx * dx + dy * dy) >= 0.001f)) return 0.0f;
    const float desired = std::atan2(dy, dx);
    // 180 degrees per second with a factor of 1 gives 6 degrees, about 0.105 radians, per tick.
    float step = turn_rate * std::numbers::pi_v<float> / 180.0f * turn_factor / 30.0f;
    // std::clamp requires its lower bound not to exceed the upper one, so a negative or NaN step
    // is set to 0.
    if (!(step > 0.0f)) step = 0.0f;
    const float e = std::clamp(wrap_angle(desired - yaw), -step, step);
    // The sum is not wrapped, so yaw may leave [-pi, pi); differences taken from it need wrapping.
    yaw = yaw + e;
    return std::fabs(wrap_angle(desired - yaw));
}

bool montage_state_has_tag(const MeleeAttack* attack, std::uint32_t tag_hash) {
    if (attack == nullptr) return false;
    for (const TagWindow& w : attack->tag_windows) {
        // The end tick is excluded. The search goes on after a window that lacks the tag, since
        // windows may overlap.
        if (w.start <= attack->tick && attack->tick < w.end &&
            std::find(w.tag_hashes.begin(), w.tag_hashes.end(), tag_hash) != w.tag_hashes.end())
            return true;
    }
    return false;
}

// Clears the target together with the counters and blackboard keys that belong to it, so no later
// step acts on a stale one. last_seen is kept, because it becomes the alert location.
void ai_lose_target(MonsterAi& ai, Blackboard& bb) {
    ai.target.reset();
    ai.ignore_busy = false;
    ai.lost_ticks = 0;
    ai.turn_countdown = 0;
    ai.lost_ticks_far = 0;
    for (std::string_view key :
         {"AbilityTarget", "ActionTarget", "Ability", "Flank", "Retreat", "InAbilityRange"}) {
        blackboard_remove(bb, key);
    }
    blackboard_set(bb, "AlertState", std::int64_t{2});
    blackboard_set(bb, "AlertLocation", ai.last_seen);
}

}  // namespace gs_sim
