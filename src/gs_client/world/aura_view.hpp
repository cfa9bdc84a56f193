#pragma once
// Aura areas seen on the floor: one textured decal per (owner, centre) that
// grows with the area's radius and goes when the area does.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_client {

struct AuraDecal {
    gs_sim::SimId owner;
    glm::vec3 centre{0.0f};
};

// The first decal description of an ability's "SpawnActor" effect record.
struct AuraDecalSpec {
    std::optional<std::string> texture;
    glm::vec2 half{0.0f};  // cm
    glm::vec3 colour{1.0f};
};
// How the view finds that description: the effect library's monster actor
// records answer it; without one no aura shows a decal.
struct AuraDecalSource {
    std::function<std::optional<AuraDecalSpec>(const whorl::World&, std::string_view ability)> find;
};

// The decal's scale (x, 1, z) in view metres at an area radius (cm).
glm::vec3 aura_view_decal_scale(const AuraDecalSpec& spec, float radius_cm);

void aura_view_decals(whorl::World& world);

}  // namespace gs_client
