#pragma once
// Small readers shared by the class skills' activation and their upkeep.
// Missing components read as zero values: the origin, yaw and pitch 0, no
// attributes, not alive.
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "whorl/world.hpp"

namespace gs_sim::class_skills_detail {

std::optional<whorl::Entity> live(const whorl::World& world, SimId id);
glm::vec3 pos(const whorl::World& world, whorl::Entity e);
Aim aim(const whorl::World& world, whorl::Entity e);
bool alive(const whorl::World& world, whorl::Entity e);
// Petrified or frozen: no class skill acts.
bool stopped(const Buffs& buffs);
bool stopped(const whorl::World& world, whorl::Entity e);
float flat_distance(glm::vec3 a, glm::vec3 b);
// The actor's effective attack record; zeros without `Combatant`.
AttackBlock effective(const whorl::World& world, whorl::Entity e);
void buff(whorl::World& world, whorl::Entity e, BuffPayload payload, std::uint32_t ticks,
          SkillKind source);
// `SkillUsed`, `SkillState` and `SkillRefused`: the skill kind and the actor.
void push_skill(whorl::World& world, SimEventKind kind, SkillKind skill, SimId actor);
// `ClassSkillCast` and `ClassSkillState`: a level or stage byte, then the skill kind.
void push_level(whorl::World& world, SimEventKind kind, std::uint8_t level, SkillKind skill,
                SimId actor);

}  // namespace gs_sim::class_skills_detail
