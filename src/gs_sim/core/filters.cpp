/*
 * Narrows and orders the raw hits of spatial queries. Each test checks that the entity is alive
 * before reading its components, so stale hits simply fail. Survivors can be paired with their
 * position and then sorted by distance.
 */
#include "gs_sim/core/filters.hpp"

#include <cmath>

#include "gs_sim/core/components.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {
// Null covers both a dead entity and one without a position, so callers need a single check.
const glm::vec3* position_of(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e)) return nullptr;
    const auto* p = world.get<whorl::physics::Position>(e);
    return p ? &p->value : nullptr;
}
float length(glm::vec3 d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }
}  // namespace

bool is_projectile(const whorl::World& world, const QueryHit& hit) {
    return world.is_alive(hit.entity) && world.has<Projectile>(hit.entity);
}

bool within_reach(const whorl::World& world, const QueryHit& hit, glm::vec3 centre, float r,
                  bool cylinder) {
    const glm::vec3* p = position_of(world, hit.entity);
    if (p == nullptr) return false;
    glm::vec3 d = *p - centre;
    if (cylinder) {
        // Both bounds are inclusive and tested separately, with z as the vertical: r = 100 reaches
        // 135 sideways and 190 up or down.
        return std::sqrt(d.x * d.x + d.y * d.y) <= r + kBodyRadius &&
               std::abs(d.z) <= r + kBodyHalfHeight;
    }
    return length(d) <= r + kBodyRadius;
}

bool is_treant_of(const whorl::World& world, whorl::Entity e, SimId owner) {
    if (!world.is_alive(e)) return false;
    const Treant* t = world.get<Treant>(e);
    return t != nullptr && t->owner == owner;
}

std::optional<std::tuple<whorl::Entity, std::uint64_t, glm::vec3>> with_position(
    const whorl::World& world, const QueryHit& hit) {
    const glm::vec3* p = position_of(world, hit.entity);
    if (p == nullptr) return std::nullopt;
    return std::tuple{hit.entity, hit.data, *p};
}

// Equal distances fall back to the id, so the order of distinct targets does not depend on the
// order the query found them in.
bool ByDistanceThenId::operator()(const RankedTarget& a, const RankedTarget& b) const {
    float da = length(a.position - from);
    float db = length(b.position - from);
    if (da != db) return da < db;
    return a.id < b.id;
}

}  // namespace gs_sim
