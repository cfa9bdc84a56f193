#pragma once
// Lights, ambient light and distance fog.
//
// Units: a point or spot light's `intensity` is its power; the light it sends
// each way is power / 4 pi, falling off with the square of the distance and
// smoothly to nothing at `range`. A directional light's `illuminance` lights
// every surface facing it alike. Each draw is lit by at most 16 lights: the
// directional ones, then the point and spot lights whose range reaches its
// bounds, nearest first.
#include <cstdint>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace whorl::gfx {

inline constexpr std::uint32_t kMaxLightsPerDraw = 16;
inline constexpr std::uint32_t kMaxShadowedPointLights = 4;

struct PointLight {
    glm::vec3 color{1.0f};
    float intensity = 800.0f;
    float range = 20.0f;
    // Casts cube-map shadows (at most four lights do).
    bool shadows_enabled = false;
};

struct SpotLight {
    glm::vec3 color{1.0f};
    float intensity = 800.0f;
    float range = 20.0f;
    float inner_angle = 0.0f;       // radians from the axis (local -Z), full light inside
    float outer_angle = 0.785398f;  // no light outside
    bool shadows_enabled = false;
};

struct DirectionalLight {
    glm::vec3 color{1.0f};
    float illuminance = 3.0f;  // shines along the entity's local -Z
};

// Light that reaches everything (a resource; a camera may carry its own).
struct AmbientLight {
    glm::vec3 color{1.0f};
    float brightness = 0.05f;
};

// Linear fog seen from one camera: none before `start`, full at `end`.
struct DistanceFog {
    glm::vec4 color{0.1f, 0.1f, 0.12f, 1.0f};
    float start = 10.0f;
    float end = 40.0f;
};

// The side of one point-light shadow cube face, in texels (a resource).
struct PointShadowMapSize {
    std::uint32_t size = 512;
};

// An entity that does not cast shadows.
enum class ShadowCasting : std::uint8_t { On, Off };

}  // namespace whorl::gfx
