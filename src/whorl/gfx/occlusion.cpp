#include "whorl/gfx/occlusion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace whorl::gfx {

namespace {

// How far in front of a cell's depth a box must start to count as behind it:
// many steps of a 24-bit depth buffer, so rounding in the rasterizer's own
// interpolation never lets a hidden sample through.
constexpr double kDepthMargin = 1e-6;

// At most this many cells across the longer side of the view.
constexpr float kCellsAcross = 128.0f;
constexpr float kSmallestCell = 8.0f;

// A polygon clipped against one plane of clip space, `side(v) >= 0` kept.
template <typename Side>
std::size_t clip_polygon(const std::array<glm::vec4, 8>& in, std::size_t n, std::array<glm::vec4, 8>& out,
                         Side side) {
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec4& p = in[i];
        const glm::vec4& q = in[(i + 1) % n];
        const float sp = side(p), sq = side(q);
        if (sp >= 0.0f && m < out.size()) out[m++] = p;
        if ((sp >= 0.0f) != (sq >= 0.0f) && m < out.size()) out[m++] = p + (q - p) * (sp / (sp - sq));
    }
    return m;
}

// The cells [first, last] that the span [lo, hi] (pixels) touches, clamped
// to the `count` cells of the axis before any conversion: a corner just in
// front of the camera projects far off screen. Empty (first > last) when the
// span misses them.
std::pair<std::int64_t, std::int64_t> cell_span(double lo, double hi, double cell, std::uint32_t count) {
    const double top = static_cast<double>(count) - 1.0;
    const double first = std::clamp(std::floor(lo / cell), 0.0, top + 1.0);
    const double last = std::clamp(std::floor(hi / cell), -1.0, top);
    return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace

void OcclusionBuffer::reset(const glm::mat4& view_projection, glm::vec2 viewport) {
    view_projection_ = view_projection;
    viewport_ = glm::max(viewport, glm::vec2(1.0f));
    cell_ = std::max(kSmallestCell, std::ceil(std::max(viewport_.x, viewport_.y) / kCellsAcross));
    columns_ = static_cast<std::uint32_t>(std::ceil(viewport_.x / cell_));
    rows_ = static_cast<std::uint32_t>(std::ceil(viewport_.y / cell_));
    depth_.assign(static_cast<std::size_t>(columns_) * rows_, 2.0f);
}

void OcclusionBuffer::add_occluder(const Mesh& mesh, const glm::mat4& model, bool double_sided) {
    if (mesh.topology != Topology::Triangles || depth_.empty()) return;
    const glm::mat4 mvp = view_projection_ * model;
    // Kept between calls: the occluders of a frame share it.
    thread_local std::vector<glm::vec4> clip;
    clip.clear();
    clip.reserve(mesh.positions.size());
    for (const glm::vec3& p : mesh.positions) clip.push_back(mvp * glm::vec4(p, 1.0f));
    const std::size_t n = mesh.indices.empty() ? clip.size() : mesh.indices.size();
    auto corner = [&](std::size_t i) {
        return mesh.indices.empty() ? static_cast<std::uint32_t>(i) : mesh.indices[i];
    };
    auto valid = [&](const std::array<std::uint32_t, 3>& t) {
        return t[0] < clip.size() && t[1] < clip.size() && t[2] < clip.size();
    };
    auto add_triangle = [&](const std::array<std::uint32_t, 3>& t) {
        DepthPlane plane;
        if (!depth_plane(clip[t[0]], clip[t[1]], clip[t[2]], plane)) return;
        const glm::vec4 corners[3] = {clip[t[0]], clip[t[1]], clip[t[2]]};
        add_polygon(corners, 3, &plane, 1, double_sided);
    };
    // A triangle and the next one across a shared edge (a quad, as meshes
    // store them) cover as one, so the cells on their seam count too.
    auto add_quad = [&](const std::array<std::uint32_t, 3>& t, const std::array<std::uint32_t, 3>& u) {
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t p = t[e], q = t[(e + 1) % 3];
            // Wound the same way, the second holds the edge as q to p.
            for (int k = 0; k < 3; ++k) {
                if (u[k] != q || u[(k + 1) % 3] != p) continue;
                const std::uint32_t extra = u[(k + 2) % 3];
                if (extra == t[0] || extra == t[1] || extra == t[2]) return false;
                DepthPlane planes[2];
                if (!depth_plane(clip[t[0]], clip[t[1]], clip[t[2]], planes[0]) ||
                    !depth_plane(clip[u[0]], clip[u[1]], clip[u[2]], planes[1])) {
                    return false;
                }
                const glm::vec4 quad[4] = {clip[p], clip[extra], clip[q], clip[t[(e + 2) % 3]]};
                return add_polygon(quad, 4, planes, 2, double_sided);
            }
        }
        return false;
    };
    for (std::size_t i = 0; i + 2 < n;) {
        const std::array<std::uint32_t, 3> t{corner(i), corner(i + 1), corner(i + 2)};
        if (valid(t) && i + 5 < n) {
            const std::array<std::uint32_t, 3> u{corner(i + 3), corner(i + 4), corner(i + 5)};
            if (valid(u) && add_quad(t, u)) {
                i += 6;
                continue;
            }
        }
        if (valid(t)) add_triangle(t);
        i += 3;
    }
}

bool OcclusionBuffer::depth_plane(const glm::vec4& a4, const glm::vec4& b4, const glm::vec4& c4,
                                  DepthPlane& out) const {
    // The triangle spans a three-dimensional subspace of clip space; its
    // normal n gives n.x X + n.y Y + n.z Z + n.w = 0 in normalized device
    // coordinates, whatever side of the camera the corners lie on.
    const glm::dvec4 a(a4), b(b4), c(c4);
    auto det = [](double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2, double c3) {
        return a1 * (b2 * c3 - b3 * c2) - a2 * (b1 * c3 - b3 * c1) + a3 * (b1 * c2 - b2 * c1);
    };
    const glm::dvec4 n(det(a.y, a.z, a.w, b.y, b.z, b.w, c.y, c.z, c.w), -det(a.x, a.z, a.w, b.x, b.z, b.w, c.x, c.z, c.w),
                       det(a.x, a.y, a.w, b.x, b.y, b.w, c.x, c.y, c.w), -det(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z));
    // Seen edge on, the plane gives no depth over the screen.
    if (!(std::abs(n.z) > 1e-9 * glm::length(n))) return false;
    const double w = viewport_.x, h = viewport_.y;
    out.gx = -n.x / (n.z * w);
    out.gy = -n.y / (n.z * h);
    out.g0 = 0.5 - 0.5 * (n.w - n.x - n.y) / n.z;
    return std::isfinite(out.gx) && std::isfinite(out.gy) && std::isfinite(out.g0);
}

bool OcclusionBuffer::add_polygon(const glm::vec4* corners, std::size_t count, const DepthPlane* planes,
                                  std::size_t plane_count, bool double_sided) {
    // Only the part between the near and far planes is drawn.
    std::array<glm::vec4, 8> poly{}, tmp{};
    for (std::size_t i = 0; i < count; ++i) poly[i] = corners[i];
    std::size_t n = clip_polygon(poly, count, tmp, [](const glm::vec4& v) { return v.z + v.w; });
    n = clip_polygon(tmp, n, poly, [](const glm::vec4& v) { return v.w - v.z; });
    if (n < 3) return true;
    std::array<glm::dvec2, 8> win{};
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec4& v = poly[i];
        if (!(v.w > 1e-6f)) return true;
        win[i] = {(static_cast<double>(v.x) / v.w * 0.5 + 0.5) * viewport_.x,
                  (static_cast<double>(v.y) / v.w * 0.5 + 0.5) * viewport_.y};
    }
    double area = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec2& p = win[i];
        const glm::dvec2& q = win[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
    }
    if (!std::isfinite(area) || area == 0.0) return true;
    // Counter-clockwise on screen is the front; the back of a one-sided
    // surface is culled, so it writes no depth.
    if (area < 0.0 && !double_sided) return true;
    if (area < 0.0) std::reverse(win.begin(), win.begin() + static_cast<std::ptrdiff_t>(n));
    auto edge = [&](std::size_t i, double x, double y) {
        const glm::dvec2& p = win[i];
        const glm::dvec2& q = win[(i + 1) % n];
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec2& r = win[(i + 2) % n];
        if (edge(i, r.x, r.y) < 0.0) return false;  // not convex
    }
    // The edges as a x + b y + c >= 0 inside.
    std::array<glm::dvec3, 8> edges{};
    for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec2& p = win[i];
        const glm::dvec2& q = win[(i + 1) % n];
        edges[i] = {-(q.y - p.y), q.x - p.x, (q.y - p.y) * p.x - (q.x - p.x) * p.y};
    }
    double lo_x = win[0].x, hi_x = win[0].x, lo_y = win[0].y, hi_y = win[0].y;
    for (std::size_t i = 1; i < n; ++i) {
        lo_x = std::min(lo_x, win[i].x);
        hi_x = std::max(hi_x, win[i].x);
        lo_y = std::min(lo_y, win[i].y);
        hi_y = std::max(hi_y, win[i].y);
    }
    const double cell = cell_;
    const auto [first_x, last_x] = cell_span(lo_x, hi_x, cell, columns_);
    const auto [first_y, last_y] = cell_span(lo_y, hi_y, cell, rows_);
    if (first_x > last_x || first_y > last_y) return true;
    // Which cell corners lie inside, a row of corners at a time (each corner
    // is shared by four cells); a cell whose four corners do is covered.
    const auto corners_across = static_cast<std::size_t>(last_x - first_x + 2);
    thread_local std::vector<std::uint8_t> below, above;
    thread_local std::vector<double> corner_x;
    below.assign(corners_across, 0);
    above.assign(corners_across, 0);
    corner_x.resize(corners_across);
    for (std::size_t i = 0; i < corners_across; ++i) {
        corner_x[i] = std::min(static_cast<double>(first_x + static_cast<std::int64_t>(i)) * cell,
                               static_cast<double>(viewport_.x));
    }
    auto corner_row = [&](double y, std::vector<std::uint8_t>& flags) {
        for (std::size_t i = 0; i < corners_across; ++i) {
            const double x = corner_x[i];
            bool in = true;
            for (std::size_t k = 0; k < n && in; ++k) in = edges[k].x * x + edges[k].y * y + edges[k].z >= 0.0;
            flags[i] = in ? 1 : 0;
        }
    };
    double y0 = static_cast<double>(first_y) * cell;
    corner_row(y0, below);
    for (std::int64_t cy = first_y; cy <= last_y; ++cy) {
        const double y1 = std::min(y0 + cell, static_cast<double>(viewport_.y));
        corner_row(y1, above);
        for (std::size_t i = 0; i + 1 < corners_across; ++i) {
            // Every sample of the cell lies inside the square, so the square
            // inside the polygon puts them all on the surface.
            if (!(below[i] && below[i + 1] && above[i] && above[i + 1])) continue;
            const double x0 = corner_x[i], x1 = corner_x[i + 1];
            // A plane's depth over the square is farthest at a corner.
            double far = -1e300;
            for (std::size_t k = 0; k < plane_count; ++k) {
                const DepthPlane& g = planes[k];
                far = std::max(far, g.gx * (g.gx > 0.0 ? x1 : x0) + g.gy * (g.gy > 0.0 ? y1 : y0) + g.g0);
            }
            float& d = depth_[static_cast<std::size_t>(cy) * columns_ + static_cast<std::size_t>(first_x) + i];
            d = std::min(d, static_cast<float>(far + kDepthMargin));
        }
        std::swap(below, above);
        y0 = y1;
    }
    return true;
}

bool OcclusionBuffer::hidden(const Aabb& box) const {
    if (depth_.empty()) return false;
    double lo_x = 1e300, hi_x = -1e300, lo_y = 1e300, hi_y = -1e300, nearest = 1e300;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 p((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                          (i & 4) ? box.max.z : box.min.z);
        const glm::vec4 c = view_projection_ * glm::vec4(p, 1.0f);
        // A box reaching the near plane may cover any pixel.
        if (!(c.w > 1e-6f) || c.z < -c.w) return false;
        const double x = (static_cast<double>(c.x) / c.w * 0.5 + 0.5) * viewport_.x;
        const double y = (static_cast<double>(c.y) / c.w * 0.5 + 0.5) * viewport_.y;
        const double z = static_cast<double>(c.z) / c.w * 0.5 + 0.5;
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y);
        hi_y = std::max(hi_y, y);
        nearest = std::min(nearest, z);
    }
    if (!std::isfinite(lo_x + hi_x + lo_y + hi_y + nearest)) return false;
    if (hi_x < 0.0 || hi_y < 0.0 || lo_x > viewport_.x || lo_y > viewport_.y) return false;
    const double cell = cell_;
    const auto [first_x, last_x] = cell_span(lo_x, hi_x, cell, columns_);
    const auto [first_y, last_y] = cell_span(lo_y, hi_y, cell, rows_);
    for (std::int64_t cy = first_y; cy <= last_y; ++cy) {
        for (std::int64_t cx = first_x; cx <= last_x; ++cx) {
            const float d = depth_[static_cast<std::size_t>(cy) * columns_ + static_cast<std::size_t>(cx)];
            if (!(static_cast<double>(d) < nearest)) return false;
        }
    }
    return true;
}

}  // namespace whorl::gfx
