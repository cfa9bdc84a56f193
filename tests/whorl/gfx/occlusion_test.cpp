#include "whorl/gfx/occlusion.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "whorl/gfx/camera.hpp"
#include "whorl/transform.hpp"

using namespace whorl;
using namespace whorl::gfx;

namespace {

// A camera at the origin looking down -Z, 90 degrees across a square view.
OcclusionBuffer view_of(const std::vector<std::pair<Mesh, glm::mat4>>& walls, bool double_sided = false) {
    const Projection p{Perspective{.fov_y = 1.5707964f, .near = 0.05f, .far = 100.0f}};
    const CameraView v = camera_view(glm::mat4(1.0f), p, glm::vec2(200, 200), 1.0f);
    OcclusionBuffer b;
    b.reset(v.view_projection, v.viewport_physical);
    for (const auto& [mesh, model] : walls) b.add_occluder(mesh, model, double_sided);
    return b;
}

Aabb box(glm::vec3 lo, glm::vec3 hi) { return {lo, hi}; }

TEST(OcclusionBuffer, HidesOnlyBoxesWhollyBehindAWholeSurface) {
    // A 4 x 4 m wall 5 m ahead, facing the camera.
    const Mesh wall = plane(glm::vec2(2.0f));
    const glm::mat4 ahead = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)) *
                            glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1, 0, 0));
    // The same wall turned away: its back faces the camera.
    const glm::mat4 away = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)) *
                           glm::rotate(glm::mat4(1.0f), -1.5707964f, glm::vec3(1, 0, 0));
    // A side wall from behind the camera to far ahead, on the left, facing right.
    const Mesh side = plane(glm::vec2(2.0f, 30.0f));
    const glm::mat4 left = glm::translate(glm::mat4(1.0f), glm::vec3(-1, 0, -10)) *
                           glm::rotate(glm::mat4(1.0f), -1.5707964f, glm::vec3(0, 0, 1));
    struct Case {
        const char* what;
        std::vector<std::pair<Mesh, glm::mat4>> walls;
        bool double_sided;
        Aabb box;
        bool hidden;
    };
    const Case cases[] = {
        {"behind the middle of the wall", {{wall, ahead}}, false, box({-0.5f, -0.5f, -9}, {0.5f, 0.5f, -8}), true},
        {"in front of the wall", {{wall, ahead}}, false, box({-0.5f, -0.5f, -4}, {0.5f, 0.5f, -3}), false},
        {"behind, but peeking out past its edge", {{wall, ahead}}, false, box({1.0f, -0.5f, -9}, {4.0f, 0.5f, -8}), false},
        {"touching the wall's plane", {{wall, ahead}}, false, box({-0.5f, -0.5f, -6}, {0.5f, 0.5f, -5}), false},
        {"reaching behind the camera", {{wall, ahead}}, false, box({-0.5f, -0.5f, -9}, {0.5f, 0.5f, 1}), false},
        {"no occluder at all", {}, false, box({-0.5f, -0.5f, -9}, {0.5f, 0.5f, -8}), false},
        {"behind a wall seen from its back", {{wall, away}}, false, box({-0.5f, -0.5f, -9}, {0.5f, 0.5f, -8}), false},
        {"behind a double-sided wall seen from its back", {{wall, away}}, true,
         box({-0.5f, -0.5f, -9}, {0.5f, 0.5f, -8}), true},
        // The side wall starts behind the camera: only its part past the
        // near plane is drawn, and that part hides what lies beyond it.
        {"beyond a wall that crosses the near plane", {{side, left}}, false, box({-4, -0.5f, -6}, {-3, 0.5f, -5}), true},
        {"on the camera's side of that wall", {{side, left}}, false, box({-0.5f, -0.5f, -6}, {0.5f, 0.5f, -5}), false},
    };
    for (const Case& c : cases) {
        const OcclusionBuffer b = view_of(c.walls, c.double_sided);
        EXPECT_EQ(b.hidden(c.box), c.hidden) << c.what;
    }
}

TEST(OcclusionBuffer, TwoHalvesMeetingOnACellHideNothingThere) {
    // Two walls side by side hide together only where one of them covers a
    // cell whole: a box seen across their seam stays, one behind either
    // half goes.
    const Mesh half = plane(glm::vec2(1.0f, 2.0f));
    auto at = [](float x) {
        return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, -5)) *
               glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1, 0, 0));
    };
    const OcclusionBuffer b = view_of({{half, at(-1.0f)}, {half, at(1.0f)}});
    EXPECT_FALSE(b.hidden(box({-0.3f, -0.5f, -9}, {0.3f, 0.5f, -8}))) << "across the seam";
    EXPECT_TRUE(b.hidden(box({-1.5f, -0.5f, -9}, {-0.9f, 0.5f, -8}))) << "behind the left half";
    EXPECT_TRUE(b.hidden(box({0.9f, -0.5f, -9}, {1.5f, 0.5f, -8}))) << "behind the right half";
}

TEST(OcclusionBuffer, BrokenOrExtremeGeometryHidesNothingItShouldNot) {
    // A wall with a corner of no number, and a triangle whose corner sits
    // right at the camera (it projects far off screen): neither may hide a box
    // it does not cover, nor read or write outside the cells.
    Mesh broken = plane(glm::vec2(2.0f));
    broken.positions[0] = glm::vec3(std::numeric_limits<float>::quiet_NaN());
    const glm::mat4 ahead = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5)) *
                            glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(1, 0, 0));
    Mesh grazing;
    // A bit of floor below on the left, its near corner just past the near plane.
    grazing.positions = {{-3, -3, -5}, {-2.5f, -3, -0.0500001f}, {-2, -3, -5}};
    const OcclusionBuffer b = view_of({{broken, ahead}, {grazing, glm::mat4(1.0f)}});
    EXPECT_FALSE(b.hidden(box({1.5f, 1.5f, -9}, {3, 3, -8}))) << "outside the wall";
    EXPECT_FALSE(b.hidden(box(glm::vec3(std::numeric_limits<float>::quiet_NaN()), glm::vec3(1))));
    EXPECT_FALSE(b.hidden(box({-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, -1})));
}

}  // namespace
