// What the effect pictures' cases read off the program's world in the frame
// of a picture: where a point of the scene falls on it, the effects'
// particles, whether the effect pipelines are built, and the move of the
// picture to a chosen frame.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "gs_client/effects/effects.hpp"
#include "gs_game/devtools.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace effect_shot_marks {

// A point of the picture: where a named part of the scene fell, in pixels
// from the top left (none when off the picture).
struct Mark {
    std::string name;
    std::optional<glm::vec2> px;
};

// The active 3D camera's view-projection for the primary window's size.
inline std::optional<glm::mat4> view_projection(whorl::World& world) {
    std::optional<glm::mat4> vp;
    const auto* pw = world.get_resource<whorl::gfx::PrimaryWindow>();
    const float w = pw != nullptr ? static_cast<float>(pw->settings.resolution.physical_width()) : 1.0f;
    const float h = pw != nullptr ? static_cast<float>(pw->settings.resolution.physical_height()) : 1.0f;
    whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&, const whorl::gfx::Projection&>(world)
        .for_each([&](const whorl::gfx::Camera3d& c, const whorl::GlobalTransform& g, const whorl::gfx::Projection& p) {
            if (vp || !c.active) return;
            vp = whorl::gfx::camera_view(g.matrix, p, glm::vec2(w, h), 1.0f).view_projection;
        });
    return vp;
}

// Where a view point falls on a `w` x `h` picture drawn through `vp`.
inline std::optional<glm::vec2> to_pixel(const glm::mat4& vp, glm::vec3 p, float w, float h) {
    const glm::vec4 c = vp * glm::vec4(p, 1.0f);
    if (c.w <= 0.01f) return std::nullopt;
    const glm::vec3 n = glm::vec3(c) / c.w;
    if (std::abs(n.x) > 1.0f || std::abs(n.y) > 1.0f) return std::nullopt;
    return glm::vec2((n.x * 0.5f + 0.5f) * w, (0.5f - n.y * 0.5f) * h);
}

// Notes where the view point `at` falls on this frame's picture; nothing
// while there is no camera or window yet.
inline void mark(whorl::World& world, std::vector<Mark>& marks, std::string name, glm::vec3 at) {
    const auto vp = view_projection(world);
    const auto* pw = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (!vp || pw == nullptr) return;
    marks.push_back({std::move(name), to_pixel(*vp, at, static_cast<float>(pw->settings.resolution.physical_width()),
                                               static_cast<float>(pw->settings.resolution.physical_height()))});
}

inline const Mark* find_mark(const std::vector<Mark>& marks, std::string_view name) {
    for (const auto& m : marks)
        if (m.name == name && m.px) return &m;
    return nullptr;
}

// The program's picture is taken `frames_from_now` frames from now.
inline void move_picture_to(whorl::World& world, std::uint32_t frames_from_now) {
    auto& job = world.resource_mut<gs_game::ScreenshotJob>();
    job.target_frame = job.frame_counter + frames_from_now;
}

// Live particles of the effects whose name holds `effect_part`.
inline std::size_t particles_of(whorl::World& world, std::string_view effect_part) {
    std::size_t n = 0;
    whorl::query<const gs_client::Batch&>(world).for_each([&](const gs_client::Batch& b) {
        if (b.name.find(effect_part) != std::string::npos) n += b.particles.size();
    });
    return n;
}

// The effect pipelines are planned and built (a first draw of a new program
// is skipped, so a picture before then may lack an effect).
inline bool pipelines_ready(whorl::World& world) {
    const auto* q = world.get_resource<gs_client::FxPrewarmQueue>();
    const auto* stats = world.get_resource<whorl::gfx::RenderStats>();
    if (q != nullptr && (!q->planned || !q->pending.empty())) return false;
    return stats == nullptr || stats->program_backlog == 0;
}

}  // namespace effect_shot_marks
