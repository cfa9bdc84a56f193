// What the effect pictures' cases read off the program's world in the frame
// of a picture (where a point of the scene falls on it, the effects'
// particles, whether the effect pipelines are built, the move of the picture
// to a chosen frame) and off the picture once written (its colours about
// those points).
#pragma once

#include <algorithm>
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
#include "shot_runner.hpp"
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

// ---- the picture once written

// The colour at (x, y), clamped to the picture's edges.
inline glm::ivec3 rgb(const shot_runner::Picture& p, int x, int y) {
    x = std::clamp(x, 0, p.w - 1);
    y = std::clamp(y, 0, p.h - 1);
    const auto* c = p.at(x, y);
    return {c[0], c[1], c[2]};
}

inline float luma(glm::ivec3 c) {
    return 0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) + 0.0722f * static_cast<float>(c.b);
}

// Pixels within `r` of a point (on the picture) for which `keep(x, y)` holds.
template <class F>
int count_near(const shot_runner::Picture& p, glm::vec2 at, int r, F keep) {
    int n = 0;
    for (int y = static_cast<int>(at.y) - r; y <= static_cast<int>(at.y) + r; ++y)
        for (int x = static_cast<int>(at.x) - r; x <= static_cast<int>(at.x) + r; ++x)
            if (x >= 0 && y >= 0 && x < p.w && y < p.h && keep(x, y)) ++n;
    return n;
}

// Neither black nor white nor one flat colour: the problem, if any.
inline std::optional<std::string> not_a_scene(const shot_runner::Picture& p) {
    double sum = 0.0, sq = 0.0, k = 0.0;
    for (int y = 0; y < p.h; y += 4)
        for (int x = 0; x < p.w; x += 4) {
            const double l = luma(rgb(p, x, y));
            sum += l;
            sq += l * l;
            k += 1.0;
        }
    const double mean = sum / std::max(k, 1.0), spread = std::sqrt(std::max(0.0, sq / std::max(k, 1.0) - mean * mean));
    if (mean < 15.0) return "black";
    if (mean > 235.0) return "white";
    if (spread < 10.0) return "flat";
    return std::nullopt;
}

}  // namespace effect_shot_marks
