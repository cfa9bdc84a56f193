#pragma once
// The monster AI's small physics services and its start state.
//
// Rays of the AI test layers 0 (living actors) and 2 (the level) and count a
// body only while its entity is alive and the caller's query matches it; a
// segment of length zero is never blocked. The spawn writes a monster's start
// settings once, from its spawn options, else its blueprint, else defaults.
//
//     phys::QueryFilter q;
//     q.exclude(self).exclude(target);
//     bool seen = !sight_ray_blocked(world, q, eye, target_eye);
#include <glm/vec3.hpp>

#include <optional>

#include "gs_sim/core/components.hpp"
#include "gs_sim/monsters/bt.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// Layers the AI rays test: living actors and the level.
inline constexpr std::uint32_t kAiRayMask = 5;

// The entity is alive and the query lets it through (its exclusions and its
// own predicate; the mask is the ray's).
bool ai_query_has(const whorl::World& world, const whorl::physics::QueryFilter& query,
                  whorl::Entity entity);

// Something that `ai_query_has` accepts lies on the segment from -> to.
// Whether the monster is inside the no-damage window of its wake-up: its kit
// has a wake-up montage with such a window, the AI is waking it now, and the
// time into the wake-up (its length less what is left of it) lies in
// [start, end). The damage entry asks it.
bool monsters_in_invulnerable_phase(const whorl::World& world, whorl::Entity monster);
bool sight_ray_blocked(whorl::World& world, const whorl::physics::QueryFilter& query,
                       glm::vec3 from, glm::vec3 to);

// Writes a spawned monster's start settings into its AI state.
void apply_monster_spawn_options(MonsterAi& ai, const MonsterKit& kit,
                                 const MonsterSpawnOptions& options);

// The sight test of an awake monster before its eye line: seen at once when
// nearer than 0.001 cm, never beyond `sight_range`, else only inside the cone
// of half angle `sight_angle` degrees around its facing (about 60 degrees
// when the kit gives none). A candidate straight above or below is inside.
bool sight_cone_test(glm::vec3 from, float yaw, glm::vec3 to, float sight_range,
                     std::optional<float> sight_angle);

// Both points raised by 60 cm, the line between them hits nothing but the
// target (the monster itself is not in the way); a zero-length line is clear.
bool ai_eye_line_clear(whorl::World& world, whorl::Entity monster, glm::vec3 from, glm::vec3 to,
                       std::optional<whorl::Entity> target);

// Turns `yaw` toward the point by at most turn_rate * turn_factor degrees
// per second (one tick's worth) and returns the angle left. A negative or NaN
// rate or factor does not turn at all rather than turning away.
float ai_face_point(float& yaw, glm::vec3 position, glm::vec3 point, float turn_rate,
                    float turn_factor);

// The current action is there and one of its windows holding the tag's hash
// covers its current tick.
bool montage_state_has_tag(const MeleeAttack* attack, std::uint32_t tag_hash);

// Forgets the target: clears it and its counters, removes the keys that
// named it and leaves "AlertState" 2 with the last seen place.
void ai_lose_target(MonsterAi& ai, Blackboard& bb);

}  // namespace gs_sim
