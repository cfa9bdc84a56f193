#pragma once
// Summoned monsters: a caster spawns a monster of a template at a free spot
// near it (or, for the boss's dragon, at a fixed point from its home), the
// summon carries `Summoned` naming its owner, and an upkeep system kills the
// summons whose owner died, when their data asks for it, after a delay.
//
// Before each entry of a summon attack the caster's living summons are
// counted against the summon data's limit (`summon_cast_all`), so the summons just
// made count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct SummonEntry {
    std::string monster_key;
    MonsterTemplate monster;
    glm::vec3 relative{0.0f};  // cm
};

struct SummonSpec {
    std::vector<SummonEntry> entries;  // the first, then the others
    std::uint32_t limit = 0;
    float radius = 0.0f;        // outer distance of the random spots
    float min_distance = 0.0f;  // their inner distance
    std::uint32_t searches = 0;
    float destroy_delay = 0.0f;  // seconds
    bool destroy_when_summoner_died = false;
    bool transform = false;
};

struct Summoned {
    SimId owner;
    std::string monster_key;
    float destroy_delay = 0.0f;
    bool destroy_when_summoner_died = false;
    std::optional<std::uint64_t> owner_gone_at;
};

// The caster's living summons.
std::uint32_t summon_live_count(whorl::World& world, SimId caster);
// Every entry in order while the caster's living summons stay below the limit.
void summon_cast_all(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                     const SummonSpec& spec);
// Spawns at most one monster of `entry` for the caster.
void summon_cast(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                 const SummonSpec& spec, const SummonEntry& entry);
// The first candidate at which the actor capsule overlaps nothing.
std::optional<glm::vec3> summon_first_free_spot(whorl::World& world,
                                                const std::vector<glm::vec3>& candidates);
// True for the owner itself and for what it summoned.
bool aura_is_self_or_owned(const whorl::World& world, SimId owner, SimId target,
                           whorl::Entity target_entity);

void summon_upkeep_system(whorl::World& world);

}  // namespace gs_sim
