#pragma once
// The collider shapes the spawns share. The actor body is the one shape every
// spawned character, and every free-spot test for one, uses; it lives in the
// core because the core's spawn needs it and the core cannot include the
// folders above it.
//
//     world.spawn(..., actor_capsule_collider(), ...);
#include <glm/vec3.hpp>

#include "whorl/physics/physics.hpp"

namespace gs_sim {

// A capsule of radius 35 cm around the segment from (0, 0, -55) to (0, 0, 55).
whorl::physics::Collider actor_capsule_collider();

// A box of full size twice `half_extents` whose centre sits `offset` from the
// body's position. The physics bodies have no local frame for a shape, so the
// offset comes back for the caller to add to the body's position.
struct OffsetCollider {
    whorl::physics::Collider collider;
    glm::vec3 offset{0.0f};
};
OffsetCollider box_collider_with_offset(glm::vec3 half_extents, glm::vec3 offset);

}  // namespace gs_sim
