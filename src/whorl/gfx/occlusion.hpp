#pragma once
// Occlusion culling on the CPU, exact: a draw is left out only when every
// sample it could cover already holds a nearer opaque surface, so the frame
// looks the same with or without it.
//
// The view is cut into square cells of a few pixels. A large opaque surface
// (an occluder) gives a cell a depth only where one of its triangles covers
// the whole cell, and that depth is the triangle's farthest over the cell:
// every sample of the cell is then at or in front of it once the surface is
// drawn. A box whose nearest point lies behind that depth in every cell its
// outline touches cannot show. Boxes that reach behind the near plane, cells
// no occluder covers whole, and triangles the rasterizer would cull (back
// faces of one-sided surfaces) never hide anything.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "whorl/gfx/mesh.hpp"

namespace whorl::gfx {

class OcclusionBuffer {
public:
    // Starts a view: `viewport` in physical pixels, the depth range 0 (near)
    // to 1 (far) as the window's depth buffer holds it.
    void reset(const glm::mat4& view_projection, glm::vec2 viewport);

    // Adds the triangles of `mesh` placed by `model`. A one-sided surface
    // occludes only with the triangles whose front faces the camera
    // (counter-clockwise on screen); `double_sided` takes both.
    void add_occluder(const Mesh& mesh, const glm::mat4& model, bool double_sided);

    // True when a box (world space) is behind the occluders wherever it
    // could show.
    bool hidden(const Aabb& world_box) const;

private:
    // The window depth over the screen of a triangle's plane, from its
    // corners in clip space: d = x * gx + y * gy + g0 (window pixels).
    struct DepthPlane {
        double gx = 0.0, gy = 0.0, g0 = 0.0;
    };
    // Adds a convex polygon (a triangle, or a quad of two triangles that
    // share an edge) whose depth lies under the farther of `planes`; false
    // when its outline on screen is not convex.
    bool add_polygon(const glm::vec4* corners, std::size_t n, const DepthPlane* planes, std::size_t plane_count,
                     bool double_sided);
    bool depth_plane(const glm::vec4& a, const glm::vec4& b, const glm::vec4& c, DepthPlane& out) const;

    glm::mat4 view_projection_{1.0f};
    glm::vec2 viewport_{1.0f};
    float cell_ = 8.0f;
    std::uint32_t columns_ = 0, rows_ = 0;
    std::vector<float> depth_;  // per cell; above 1 where nothing covers it whole
};

}  // namespace whorl::gfx
