#include "whorl/ui/world_anchor.hpp"

#include <cmath>

#include <glm/vec4.hpp>

#include "whorl/ui/node.hpp"

namespace whorl::ui {

std::optional<glm::vec2> world_to_viewport(const glm::mat4& view_projection, glm::vec2 viewport,
                                           glm::vec3 point) {
    const glm::vec4 clip = view_projection * glm::vec4(point, 1.0f);
    if (!(clip.w > 0.0f) || !std::isfinite(clip.w)) return std::nullopt;
    const glm::vec2 ndc{clip.x / clip.w, clip.y / clip.w};
    if (!std::isfinite(ndc.x) || !std::isfinite(ndc.y)) return std::nullopt;
    // NDC y runs up; window y runs down.
    return glm::vec2((ndc.x + 1.0f) * 0.5f * viewport.x, (1.0f - ndc.y) * 0.5f * viewport.y);
}

std::optional<glm::vec2> world_to_ui(const glm::mat4& view_projection, glm::vec2 viewport,
                                     glm::vec3 point, float ui_scale) {
    auto at = world_to_viewport(view_projection, viewport, point);
    if (!at) return std::nullopt;
    if (!(ui_scale > 0.0f) || !std::isfinite(ui_scale)) ui_scale = 1.0f;
    return *at / ui_scale;
}

std::optional<glm::vec2> world_to_ui(const World& world, const glm::mat4& view_projection,
                                     glm::vec2 viewport, glm::vec3 point) {
    const UiScale* s = world.get_resource<UiScale>();
    return world_to_ui(view_projection, viewport, point, s ? s->value : 1.0f);
}

}  // namespace whorl::ui
