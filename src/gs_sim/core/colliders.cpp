/*
 * Builds the shared shapes with the physics library's factories, taking the capsule's size from
 * the constants in command.hpp.
 */
#include "gs_sim/core/colliders.hpp"

#include "gs_sim/core/command.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

phys::Collider actor_capsule_collider() {
    return phys::Collider::capsule(kCharacterRadius, kCharacterHalfSegment);
}

OffsetCollider box_collider_with_offset(glm::vec3 half_extents, glm::vec3 offset) {
    return OffsetCollider{phys::Collider::box(half_extents), offset};
}

}  // namespace gs_sim
