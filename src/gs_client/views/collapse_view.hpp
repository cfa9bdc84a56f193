#pragma once
// The boss floor collapse as the player sees it: when a zone's warning begins,
// translucent decals mark the floor about to fall (12 cm above it, expiring
// on the engine's virtual clock); when a stage falls, the map meshes of that
// stage are hidden for good.
//
//   app.add_systems(Frame, sys<&collapse_view_update>());
#include <array>

#include <glm/vec4.hpp>

namespace whorl {
class World;
}

namespace gs_client {

// A warning decal and the engine time (seconds) at which it goes.
struct CollapseDecal {
    float expiry = 0.0f;
};

// The decals' base colour in sRGB with alpha: the brightest channel scaled to
// 1 (a channel that is not a number does not count; at least 0.001).
glm::vec4 collapse_decal_color(const std::array<float, 3>& rgb);

void collapse_view_update(whorl::World& world);

}  // namespace gs_client
