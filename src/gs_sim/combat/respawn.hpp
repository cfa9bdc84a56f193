#pragma once
// Monsters that come back after death. A marked monster carries a snapshot
// of itself; on death the snapshot waits in `PendingRespawns` until its tick.
//
// The copy is placed through the same command the presentation uses to place
// a monster, so a respawned monster is made exactly like a new one, under a
// new id, and is marked again to keep coming back.
//
// When changing it: what the snapshot leaves out comes back at its default,
// and pending entries are handled in the order they were added, which the
// replays depend on.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// What a respawn places again.
struct RespawnSnapshot {
    MonsterKit kit;
    Combatant combatant;
    double max_health = 0.0;
    glm::vec3 home{0.0f};
    std::uint64_t ai_value = 0;  // the template values the monster's AI keeps
    std::uint32_t ai_u32 = 0;
    float yaw = 0.0f;
    float move_speed = 0.0f;
    MonsterSpawnOptions options;
    std::uint64_t options_value = 0;
    std::optional<std::uint32_t> loot_source;
    float delay = 0.0f;  // seconds
};

// On a living monster that is to come back.
struct Respawn {
    std::shared_ptr<const RespawnSnapshot> snapshot;
};

// Snapshots of dead monsters with the tick they are due, in the order added.
struct PendingRespawns {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const RespawnSnapshot>>> list;
};

// Marks a monster (it must have health, a combat record, a kit and an AI);
// unknown ids and incomplete monsters are passed over without a notice.
void respawn_schedule(whorl::World& world, SimId actor, float delay, MonsterSpawnOptions options,
                      std::uint64_t value);

using PendingList = std::vector<std::pair<std::uint64_t, std::shared_ptr<const RespawnSnapshot>>>;
// (due, waiting), both in list order: an entry is due at or after its tick.
std::pair<PendingList, PendingList> respawn_split_due(PendingList list, std::uint64_t now);

void respawn_system(whorl::World& world);

}  // namespace gs_sim
