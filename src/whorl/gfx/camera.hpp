#pragma once
// 3D cameras, their projections, and mapping world points to the viewport.
//
//   world.spawn(Transform::from_translation({0, 2, 6}), gfx::Camera3d{},
//               gfx::Projection{gfx::Perspective{.fov_y = 1.0f}});
//
// A camera looks down its local -Z with +Y up. The active camera of highest
// `order` draws the window; the viewport is the whole window.
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "whorl/gfx/mesh.hpp"

namespace whorl::gfx {

struct Camera3d {
    bool active = true;
    int order = 0;
    // 1 or 4 samples a pixel.
    std::uint8_t msaa_samples = 1;
    // Keeps a copy of the opaque scene's depth for transparent materials to read.
    bool depth_copy = false;
    // Leaves out the draws that large opaque surfaces hide (see
    // occlusion.hpp); the picture is the same either way.
    bool occlusion_culling = false;
    // On a single-sampled target: draws the walls' depth ahead of the shaded
    // draws (see `FramePlan::depth_prepass`), and cuts an opaque batch into
    // screen tiles with the lights that may reach each (see
    // `kLightTileSize`); the picture is the same to the bit either way.
    bool depth_prepass = true;
    bool light_tiles = true;
    // None: the window's clear colour.
    std::optional<glm::vec4> clear_color{};
};

struct Perspective {
    float fov_y = 0.785398f;  // radians, vertical
    float near = 0.1f;
    float far = 1000.0f;
};

// Shows at least `min_width` x `min_height` world units about the camera,
// more along one axis when the viewport's shape asks for it.
struct Orthographic {
    float min_width = 10.0f;
    float min_height = 10.0f;
    float near = -1000.0f;
    float far = 1000.0f;
};

struct Projection {
    std::variant<Perspective, Orthographic> kind = Perspective{};
    glm::mat4 matrix(float aspect) const;
};

// Planes of a view frustum (inward normals, xyz·p + w >= 0 inside).
struct Frustum {
    std::array<glm::vec4, 6> planes;
    static Frustum from_matrix(const glm::mat4& view_projection);
    // True when the box, placed by `model`, may be seen.
    bool intersects(const Aabb& box, const glm::mat4& model) const;
};

// A camera's view of the world in one frame.
struct CameraView {
    glm::mat4 world_from_view{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 view_projection{1.0f};
    glm::vec2 viewport_physical{1.0f};
    float scale_factor = 1.0f;
    glm::vec3 position() const { return glm::vec3(world_from_view[3]); }
};

CameraView camera_view(const glm::mat4& camera_global, const Projection& p,
                       glm::vec2 viewport_physical, float scale_factor);

// The logical-pixel position (from the top left) of a world point, or none
// when it is behind the camera or outside the depth range.
std::optional<glm::vec2> world_to_viewport(const CameraView& view, glm::vec3 world);

}  // namespace whorl::gfx
