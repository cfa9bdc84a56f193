#pragma once
// How weapons, affixes, projectiles and class skills choose their targets:
// they walk a snapshot of the index in ascending id order and keep the
// entries that pass a fixed test of live opponents. Which one a system finally
// picks is the caller's.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

using Candidate = std::pair<SimId, whorl::Entity>;

// Every (id, entity) of the index, ascending id.
std::vector<Candidate> sim_index_snapshot(const SimIndex& index);

// Not the caller, still alive as an entity, a combatant with health above 0,
// and not a player (an entity without a kind passes).
bool weapons_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c);
bool affixes_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c);

// The projectile's area test around its impact point: with the upright
// cylinder, horizontal distance <= radius + 35 and height difference <=
// radius + 90; otherwise 3D distance <= radius + 35.
struct ProjectileArea {
    glm::vec3 impact{0.0f};
    float radius = 0;
    bool upright_cylinder = false;
};
// Monsters' shots pass through monsters: true when `candidate` is a monster and
// the shooter is in the index as a monster too (a shooter gone from the world,
// or without a kind, stops nothing).
bool projectiles_monster_vs_monster(const whorl::World& world, const SimIndex& index,
                                    SimId shooter, whorl::Entity candidate);

// From `pos`, the next candidate a striking projectile hits: never its owner
// or itself, a live combatant, inside the area; a monster's projectile passes
// through other monsters. `pos` moves past it; nothing once the list is done.
std::optional<Candidate> projectiles_next_live_hit(const std::vector<Candidate>& snapshot,
                                                   std::size_t& pos, SimId owner,
                                                   SimId projectile, const whorl::World& world,
                                                   const SimIndex& index,
                                                   const ProjectileArea& area);
// Every candidate the projectile hits, in snapshot order.
std::vector<Candidate> projectiles_live_hits(const std::vector<Candidate>& snapshot, SimId owner,
                                             SimId projectile, const whorl::World& world,
                                             const SimIndex& index, const ProjectileArea& area);

struct PositionedCandidate {
    whorl::Entity entity;
    SimId id;
    glm::vec3 pos{0.0f};
};
// Live combatants other than the caster that have a body position.
std::vector<PositionedCandidate> class_skills_filter_query_hits(const SimIndex& index,
                                                                const whorl::World& world,
                                                                SimId self);

struct ConeHit {
    SimId id;
    glm::vec3 pos{0.0f};
};
// Within 2000 cm horizontally and within 45 degrees of the aim yaw (radians);
// a candidate standing on the caster never passes.
std::vector<ConeHit> class_skills_collect_in_cone(const std::vector<PositionedCandidate>& list,
                                                  glm::vec2 caster, float aim_yaw);

}  // namespace gs_sim
