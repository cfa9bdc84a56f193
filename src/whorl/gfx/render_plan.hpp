#pragma once
// What one frame draws, worked out on the CPU from the world: the camera's
// view, the draws of each pass in their order, the lights and the fog. The
// GL side (renderer.cpp) only executes a plan, so all choices of what and in
// which order are testable headless.
//
// Order. Opaque and cut-out draws are grouped by mesh and material (a group
// is drawn instanced), groups nearest first, members nearest first, so the
// depth test rejects most hidden pixels early. Transparent draws go farthest
// first by the distance of their bounds' centre. Entities whose inherited
// visibility is off are neither drawn nor light anything; a box outside the
// view is skipped unless the entity has `NoFrustumCulling`.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/world.hpp"

namespace whorl::gfx {

struct DrawItem {
    Entity entity;
    AssetId<Mesh> mesh;
    AssetId<StandardMaterial> material;
    AssetId<CustomMaterial> custom;  // set for draws of a custom material
    AssetId<ExtendedMaterial> extended;  // set for draws of an extended material
    glm::mat4 model{1.0f};
    float distance = 0.0f;  // from the camera to the bounds' centre
    bool skinned = false;
    bool casts_shadows = true;
};

// Consecutive draws sharing mesh and material.
struct DrawBatch {
    std::size_t first = 0;
    std::size_t count = 0;
};

struct LightItem {
    enum class Kind : std::uint8_t { Point, Spot, Directional };
    Kind kind = Kind::Point;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    glm::vec3 color{1.0f};  // times the intensity the shader needs
    float range = 0.0f;
    float cos_inner = 1.0f;
    float cos_outer = 0.0f;
    bool shadows = false;
};

struct FramePlan {
    Entity camera_entity;
    Camera3d camera;
    CameraView view;
    std::optional<DistanceFog> fog;
    glm::vec3 ambient{0.0f};
    std::vector<DrawItem> opaque;
    std::vector<DrawBatch> opaque_batches;
    std::vector<DrawItem> transparent;
    // Custom materials: opaque ones after the standard opaque draws, blended
    // ones after the standard transparent draws, farthest first.
    std::vector<DrawItem> custom_opaque;
    std::vector<DrawItem> custom_transparent;
    std::vector<LightItem> lights;  // nearest the camera first, at most 16
};

// None when no active camera exists.
std::optional<FramePlan> plan_frame(World& world, glm::vec2 viewport_physical, float scale_factor);

}  // namespace whorl::gfx
