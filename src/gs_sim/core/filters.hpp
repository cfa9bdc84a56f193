#pragma once
// Tests and orders applied to the entities that spatial queries find. An
// entity that no longer exists fails every test.
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <tuple>

#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// A spatial-query hit: the entity and a value the query carries for it.
struct QueryHit {
    whorl::Entity entity;
    std::uint64_t data = 0;
};

struct RankedTarget {
    std::uint64_t id = 0;
    glm::vec3 position{0.0f};
};

// An actor's body radius and its half height to the feet, added to reaches.
inline constexpr float kBodyRadius = 35.0f;
inline constexpr float kBodyHalfHeight = 90.0f;

bool is_projectile(const whorl::World& world, const QueryHit& hit);
// Inside an upright cylinder (horizontal r + 35, vertical r + 90) or a sphere
// (r + 35) around `centre`.
bool within_reach(const whorl::World& world, const QueryHit& hit, glm::vec3 centre, float r,
                  bool cylinder);
bool is_treant_of(const whorl::World& world, whorl::Entity e, SimId owner);
std::optional<std::tuple<whorl::Entity, std::uint64_t, glm::vec3>> with_position(
    const whorl::World& world, const QueryHit& hit);

// Nearer to `from` first (3D, 32-bit), then the smaller id.
struct ByDistanceThenId {
    glm::vec3 from{0.0f};
    bool operator()(const RankedTarget& a, const RankedTarget& b) const;
};
inline ByDistanceThenId by_distance_then_id(glm::vec3 from) { return ByDistanceThenId{from}; }

}  // namespace gs_sim
