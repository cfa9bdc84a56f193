/*
 * Turns a camera's transform and projection settings into one frame's matrices, and tests boxes
 * and points against them. camera_view calls Projection::matrix and stores projection times view,
 * in that order. world_to_viewport reads the stored product, while Frustum::from_matrix takes a
 * combined matrix of the same kind and gives intersects its six planes.
 */
#include "whorl/gfx/camera.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace whorl::gfx {

glm::mat4 Projection::matrix(float aspect) const {
    aspect = std::max(aspect, 1e-6f);
    if (const auto* p = std::get_if<Perspective>(&kind)) {
        return glm::perspective(p->fov_y, aspect, p->near, p->far);
    }
    const auto& o = std::get<Orthographic>(kind);
    float w = o.min_width, h = o.min_height;
    // The axis that falls short of the aspect grows, so neither minimum shrinks: 10 x 10 at aspect
    // 2 becomes 20 x 10, and at aspect 0.5 it becomes 10 x 20.
    if (w / h < aspect) {
        w = h * aspect;
    } else {
        h = w / aspect;
    }
    return glm::ortho(-w * 0.5f, w * 0.5f, -h * 0.5f, h * 0.5f, o.near, o.far);
}

Frustum Frustum::from_matrix(const glm::mat4& m) {
    Frustum f;
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    // A point is inside when x, y and z each lie between -w and w in clip space, and each bound
    // gives one plane.
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (auto& p : f.planes) {
        float len = glm::length(glm::vec3(p));
        if (len > 0.0f) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Aabb& box, const glm::mat4& model) const {
    glm::vec3 c = glm::vec3(model * glm::vec4(box.center(), 1.0f));
    glm::vec3 h = box.half_extents();
    // The box's half extents along each plane normal, through the model's axes.
    glm::vec3 ax = glm::vec3(model[0]) * h.x, ay = glm::vec3(model[1]) * h.y,
              az = glm::vec3(model[2]) * h.z;
    for (const auto& p : planes) {
        glm::vec3 n(p);
        float r = std::abs(glm::dot(n, ax)) + std::abs(glm::dot(n, ay)) + std::abs(glm::dot(n, az));
        // One plane with the whole box behind it settles the test; a box outside near a frustum
        // corner can still pass.
        if (glm::dot(n, c) + p.w < -r) return false;
    }
    return true;
}

CameraView camera_view(const glm::mat4& camera_global, const Projection& p,
                       glm::vec2 viewport_physical, float scale_factor) {
    CameraView v;
    v.world_from_view = camera_global;
    v.view = glm::inverse(camera_global);
    v.viewport_physical = glm::max(viewport_physical, glm::vec2(1.0f));
    v.scale_factor = scale_factor > 0.0f ? scale_factor : 1.0f;
    v.projection = p.matrix(v.viewport_physical.x / v.viewport_physical.y);
    v.view_projection = v.projection * v.view;
    return v;
}

std::optional<glm::vec2> world_to_viewport(const CameraView& view, glm::vec3 world) {
    glm::vec4 clip = view.view_projection * glm::vec4(world, 1.0f);
    // Dividing by a negative w would mirror a point behind the camera onto the screen.
    if (clip.w <= 0.0f) return std::nullopt;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    if (ndc.z < -1.0f || ndc.z > 1.0f) return std::nullopt;
    glm::vec2 logical = view.viewport_physical / view.scale_factor;
    return glm::vec2((ndc.x + 1.0f) * 0.5f * logical.x, (1.0f - ndc.y) * 0.5f * logical.y);
}

}  // namespace whorl::gfx
