#pragma once
// The dragon boss's marks: one log line when it enters the world, and the
// burning patches its fire leaves, translucent squares that fade out on the
// virtual clock and go with the run.
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "whorl/world.hpp"

namespace gs_client {

struct FirePatchDecal {
    float born = 0.0f;
    float fade_after = 0.0f;
    float lifetime = 0.0f;
    float alpha = 0.5f;
};

// The patch's base colour: the event colour with its brightest channel at 1.
glm::vec4 dragon_view_patch_colour(glm::vec3 colour);
// The opacity of a patch of that age.
float dragon_view_patch_alpha(const FirePatchDecal& d, float age);

void dragon_view_summoned(whorl::World& world);
void dragon_view_fire_patches(whorl::World& world);

}  // namespace gs_client
