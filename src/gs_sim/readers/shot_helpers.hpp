#pragma once
// Random directions of a monster's burst of shots, the ground height under a
// row of points, and the snapping of generated points onto the navigation
// graph.
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <vector>

#include "gs_sim/readers/crypt_data.hpp"
#include "gs_sim/core/rng.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct Range {
    float min = 0, max = 0;
};
// (dx, dy, dz, magnitude) per shot; three draws per shot whatever the ranges.
// Elevation is measured from straight up, the turn about +Z from the base
// heading (cos a, sin a); both in degrees.
std::vector<glm::vec4> melee_random_points(std::uint32_t n, Range elevation, Range turn,
                                           Range magnitude, glm::vec2 base_heading, SimRng& rng);

// The body filter of the ground rays: an entity passes while it exists and
// belongs to the caller's query (built before the casts).
template <class Query>
bool query_contains_entity(Query& query, whorl::Entity e) {
    return query.contains(e);
}

// For each point, a solid ray straight down from (x, y, start) over at most
// `max_drop` against layers 0 and 1 and the bodies `accept` lets through: the
// hit height, else `fallback`.
std::vector<float> melee_ground_heights(whorl::World& world, std::span<const glm::vec3> points,
                                        float start, float max_drop, float fallback,
                                        const std::function<bool(whorl::Entity)>& accept);

}  // namespace gs_sim
