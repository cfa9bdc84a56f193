#pragma once
// Anchoring UI to the 3D world: where a world point shows, in UI pixels, for
// labels and damage numbers that follow things in the scene.
//
//   if (auto at = ui::world_to_ui(world, camera_entity, point))
//       node.left = ui::Val::px(at->x), node.top = ui::Val::px(at->y);
//
// The projection gives the point in the window's logical pixels (what the
// renderer's world-to-viewport answers); UI nodes are placed in UI pixels,
// which are logical pixels over `UiScale`, so the result is divided by it.
// Without that division a label drifts away from its target whenever the UI
// is scaled.
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "whorl/gfx/camera.hpp"
#include "whorl/world.hpp"

namespace whorl::ui {

// Where a world point shows through a camera's view, in UI pixels: the
// renderer's `world_to_viewport` over `ui_scale` (a scale that is not a
// positive number reads as 1); none behind the camera or past its range.
std::optional<glm::vec2> world_to_ui(const gfx::CameraView& camera, glm::vec3 point, float ui_scale);

// A camera's view: the renderer's `world_to_viewport` over the world's `UiScale`.
std::optional<glm::vec2> world_to_ui(const World& world, const gfx::CameraView& camera, glm::vec3 point);

// The view of the camera entity (its global transform and `Projection`) in
// the primary window as it is now; none without a window or a camera there.
std::optional<glm::vec2> world_to_ui(const World& world, Entity camera, glm::vec3 point);

}  // namespace whorl::ui
