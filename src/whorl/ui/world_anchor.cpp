/*
 * Turns a 3D world point into UI pixels through three overloads that feed one another: the entity
 * one builds a camera view from the world's components and window, the next looks up the UI scale,
 * and the last projects and divides.
 */
#include "whorl/ui/world_anchor.hpp"

#include <cmath>

#include "whorl/gfx/window.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace whorl::ui {

std::optional<glm::vec2> world_to_ui(const gfx::CameraView& camera, glm::vec3 point, float ui_scale) {
    auto at = gfx::world_to_viewport(camera, point);
    if (!at) return std::nullopt;
    // Written as a negated comparison so that NaN also falls back to 1; infinity needs its own
    // test, since dividing by it would collapse a finite point to 0.
    if (!(ui_scale > 0.0f) || !std::isfinite(ui_scale)) ui_scale = 1.0f;
    // A point at logical x 300 with a scale of 1.5 lands at UI x 200.
    return *at / ui_scale;
}

std::optional<glm::vec2> world_to_ui(const World& world, const gfx::CameraView& camera, glm::vec3 point) {
    const UiScale* s = world.get_resource<UiScale>();
    return world_to_ui(camera, point, s ? s->value : 1.0f);
}

std::optional<glm::vec2> world_to_ui(const World& world, Entity camera, glm::vec3 point) {
    const auto* pw = world.get_resource<gfx::PrimaryWindow>();
    if (pw == nullptr || !world.has<gfx::Camera3d>(camera)) return std::nullopt;
    const auto& res = pw->settings.resolution;
    const float factor = res.effective_scale_factor() > 0.0f ? res.effective_scale_factor() : 1.0f;
    glm::vec2 physical{static_cast<float>(res.physical_width()), static_cast<float>(res.physical_height())};
    // The resolution settings serve only until the window is open with a nonzero width.
    if (pw->open && pw->physical_width > 0) {
        physical = glm::vec2(static_cast<float>(pw->physical_width), static_cast<float>(pw->physical_height));
    }
    glm::mat4 global(1.0f);
    if (const auto* g = world.get<GlobalTransform>(camera)) {
        global = g->matrix;
    } else if (const auto* t = world.get<Transform>(camera)) {
        // Local matrix, used only when the camera has no GlobalTransform; with neither, the
        // identity stays.
        global = t->matrix();
    }
    gfx::Projection proj;
    if (const auto* p = world.get<gfx::Projection>(camera)) proj = *p;
    return world_to_ui(world, gfx::camera_view(global, proj, physical, factor), point);
}

}  // namespace whorl::ui
