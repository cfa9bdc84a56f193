/*
 * Computes mesh bounds and builds the primitive shapes as indexed triangle lists. The plane and
 * the curved sides come from `grid`, which samples a callback over u and v in 0 to 1, and `disc`
 * adds flat caps; the cuboid and the ico sphere write their own vertices and indices. Parts are
 * appended to one mesh, so each takes its index offset before adding vertices. Tangents are filled
 * last where they are sized from the finished position list.
 */
#include "whorl/gfx/mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace whorl::gfx {

Aabb Mesh::compute_aabb() const {
    if (positions.empty()) return {};
    // Seeded with a real vertex, because starting from the default box would pull the origin into
    // the bounds. Indices are not consulted, so a vertex that no triangle uses still counts.
    Aabb b{positions[0], positions[0]};
    for (const auto& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

namespace {

void add_vertex(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
}

// A grid of (cols + 1) x (rows + 1) vertices made by `at(u, v)`, two
// triangles a cell, front faces counter-clockwise seen from the normal side.
template <class At>
void grid(Mesh& m, std::uint32_t cols, std::uint32_t rows, At&& at, bool flip = false) {
    auto base = static_cast<std::uint32_t>(m.positions.size());
    for (std::uint32_t r = 0; r <= rows; ++r) {
        for (std::uint32_t c = 0; c <= cols; ++c) {
            // Both counts must be at least 1, or this divides by zero; the callers clamp theirs.
            // The last column has u = 1, so on a closed shape it repeats the place of column 0 and
            // the texture can run to its edge instead of jumping back.
            float u = static_cast<float>(c) / static_cast<float>(cols);
            float v = static_cast<float>(r) / static_cast<float>(rows);
            auto [p, n] = at(u, v);
            add_vertex(m, p, n, glm::vec2(u, v));
        }
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
            // b is the next vertex along u, d the next along v and e the one diagonal to a. With
            // one column and one row they are 0, 1, 2, 3, giving the triangles 0 2 1 and 1 2 3.
            std::uint32_t a = base + r * (cols + 1) + c, b = a + 1, d = a + cols + 1, e = d + 1;
            if (!flip) {
                m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
            } else {
                m.indices.insert(m.indices.end(), {a, b, d, b, e, d});
            }
        }
    }
}

void tangents_from_uvs(Mesh& m) {
    // The same tangent for every vertex, counted from the positions, so this must run after the
    // last vertex is added.
    m.tangents.assign(m.positions.size(), glm::vec4(1, 0, 0, 1));
}

}  // namespace

Mesh cuboid(glm::vec3 h) {
    Mesh m;
    struct Face {
        glm::vec3 n, u, v;
    };
    // Each face has its own four vertices, 24 in all, so normals stay flat across the edges. u
    // cross v equals n in every row, which is what makes the corner order below counter-clockwise
    // from outside.
    const Face faces[] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                          {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const auto& f : faces) {
        auto base = static_cast<std::uint32_t>(m.positions.size());
        const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto c : corners) {
            // A corner of the cube from -1 to 1, then scaled. For h = (1, 2, 3), corner (-1, -1)
            // of the +X face is (1, -1, 1) and becomes (1, -2, 3).
            glm::vec3 p = (f.n + f.u * c.x + f.v * c.y) * h;
            add_vertex(m, p, f.n, glm::vec2((c.x + 1) * 0.5f, 1.0f - (c.y + 1) * 0.5f));
        }
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        for (int i = 0; i < 4; ++i) m.tangents.emplace_back(f.u, 1.0f);
    }
    return m;
}

Mesh plane(glm::vec2 h) {
    Mesh m;
    grid(m, 1, 1, [&](float u, float v) {
        return std::pair{glm::vec3((u * 2 - 1) * h.x, 0, (v * 2 - 1) * h.y), glm::vec3(0, 1, 0)};
    });
    tangents_from_uvs(m);
    return m;
}

Mesh uv_sphere(float radius, std::uint32_t sectors, std::uint32_t stacks) {
    Mesh m;
    // Fewer sectors or stacks would enclose no volume.
    sectors = std::max(sectors, 3u);
    stacks = std::max(stacks, 2u);
    grid(m, sectors, stacks, [&](float u, float v) {
        float theta = u * glm::two_pi<float>();
        float phi = v * glm::pi<float>();
        // v runs from the +Y pole down to -Y. The minus on z turns u counter-clockwise seen from
        // above, which the winding in `grid` needs to face outwards; `cylinder`, `cone` and
        // `capsule` do the same.
        glm::vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta));
        return std::pair{n * radius, n};
    });
    tangents_from_uvs(m);
    return m;
}

Mesh ico_sphere(float radius, std::uint32_t subdivisions) {
    // The golden ratio: with it, these twelve points are the corners of a regular icosahedron.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::uint32_t> f = {0, 11, 5, 0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11,
                                    1, 5,  9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
                                    3, 9,  4, 3, 4,  2, 3, 2, 6, 3, 6,  8, 3, 8,  9,
                                    4, 9,  5, 2, 4,  11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
    for (auto& p : v) p = glm::normalize(p);
    // Each pass makes four triangles of one, so the cap of 6 bounds the mesh at 20 * 4^6 = 81920
    // triangles; the default of 2 gives 320.
    for (std::uint32_t s = 0; s < std::min(subdivisions, 6u); ++s) {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
        auto middle = [&](std::uint32_t a, std::uint32_t b) {
            // Ordered, so the two triangles that share an edge, one seeing it as a-b and the other
            // as b-a, reuse one midpoint rather than adding it twice.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(glm::normalize(v[a] + v[b]));
            auto i = static_cast<std::uint32_t>(v.size() - 1);
            mid.emplace(key, i);
            return i;
        };
        std::vector<std::uint32_t> next;
        for (std::size_t i = 0; i < f.size(); i += 3) {
            std::uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
            std::uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            // Three corner triangles and the middle one, all wound like the parent.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = std::move(next);
    }
    Mesh m;
    for (auto& p : v) {
        float u = 0.5f + std::atan2(p.z, p.x) / glm::two_pi<float>();
        // p is still of unit length here, so it serves as the normal and as the input to asin; the
        // radius enters only the position. The point (1, 0, 0) gets uv (0.5, 0.5).
        add_vertex(m, p * radius, p, glm::vec2(u, 0.5f - std::asin(p.y) / glm::pi<float>()));
    }
    m.indices = std::move(f);
    tangents_from_uvs(m);
    return m;
}

namespace {
// A disc at height y facing up (or down).
void disc(Mesh& m, float radius, float y, bool up, std::uint32_t res) {
    auto centre = static_cast<std::uint32_t>(m.positions.size());
    glm::vec3 n(0, up ? 1 : -1, 0);
    add_vertex(m, glm::vec3(0, y, 0), n, glm::vec2(0.5f));
    // The rim has res + 1 vertices, the last on top of the first, so the fan below needs no
    // wrap-around index.
    for (std::uint32_t i = 0; i <= res; ++i) {
        float a = static_cast<float>(i) / static_cast<float>(res) * glm::two_pi<float>();
        add_vertex(m, glm::vec3(std::cos(a) * radius, y, -std::sin(a) * radius), n,
                   glm::vec2(0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f));
    }
    for (std::uint32_t i = 0; i < res; ++i) {
        std::uint32_t a = centre + 1 + i, b = a + 1;
        if (up) {
            m.indices.insert(m.indices.end(), {centre, a, b});
        } else {
            m.indices.insert(m.indices.end(), {centre, b, a});
        }
    }
}
}  // namespace

Mesh cylinder(float radius, float half_height, std::uint32_t res) {
    Mesh m;
    res = std::max(res, 3u);
    grid(m, res, 1, [&](float u, float v) {
        float a = u * glm::two_pi<float>();
        glm::vec3 n(std::cos(a), 0, -std::sin(a));
        return std::pair{glm::vec3(n.x * radius, half_height - v * 2 * half_height, n.z * radius), n};
    });
    // The caps bring their own rim vertices with vertical normals, which keeps the edge to the
    // side sharp.
    disc(m, radius, half_height, true, res);
    disc(m, radius, -half_height, false, res);
    tangents_from_uvs(m);
    return m;
}

Mesh cone(float radius, float height, std::uint32_t res) {
    Mesh m;
    res = std::max(res, 3u);
    // The y part of the side normal before normalizing, so height must not be zero. For radius 3
    // and height 4 the side falls along (3, -4), and (1, 0.75) is perpendicular to it.
    float slope = radius / height;
    grid(m, res, 1, [&](float u, float v) {
        float a = u * glm::two_pi<float>();
        glm::vec3 n = glm::normalize(glm::vec3(std::cos(a), slope, -std::sin(a)));
        float r = v * radius;
        return std::pair{glm::vec3(std::cos(a) * r, height * 0.5f - v * height, -std::sin(a) * r), n};
    });
    disc(m, radius, -height * 0.5f, false, res);
    tangents_from_uvs(m);
    return m;
}

Mesh capsule(float radius, float half_length, std::uint32_t res) {
    Mesh m;
    res = std::max(res, 3u);
    std::uint32_t rings = std::max(res / 2, 2u);
    // Two hemispheres of `rings` rows each and one row for the straight part. With res = 16 that
    // is 8 + 1 + 8 = 17 rows, rows 8 and 9 being the two equators.
    std::uint32_t rows = rings * 2 + 1;
    grid(m, res * 2, rows, [&](float u, float v) {
        float a = u * glm::two_pi<float>();
        float row = v * static_cast<float>(rows);
        float phi;
        float y_off;
        if (row <= static_cast<float>(rings)) {
            phi = row / static_cast<float>(rings) * glm::half_pi<float>();
            y_off = half_length;
        } else if (row >= static_cast<float>(rings + 1)) {
            phi = glm::half_pi<float>() +
                  (row - static_cast<float>(rings + 1)) / static_cast<float>(rings) * glm::half_pi<float>();
            y_off = -half_length;
        } else {
            // No row is meant to lie between the equators, but v * rows can round to just past one
            // or just short of the other; interpolating keeps such a vertex beside the equator it
            // belongs to.
            phi = glm::half_pi<float>();
            y_off = half_length - (row - static_cast<float>(rings)) * 2 * half_length;
        }
        glm::vec3 n(std::sin(phi) * std::cos(a), std::cos(phi), -std::sin(phi) * std::sin(a));
        return std::pair{n * radius + glm::vec3(0, y_off, 0), n};
    });
    tangents_from_uvs(m);
    return m;
}

Mesh torus(float minor, float major, std::uint32_t minor_res, std::uint32_t major_res) {
    Mesh m;
    // Columns go round the ring and rows round the tube, so major_res is passed first.
    grid(m, std::max(major_res, 3u), std::max(minor_res, 3u), [&](float u, float v) {
        float a = u * glm::two_pi<float>();
        float b = v * glm::two_pi<float>();
        glm::vec3 ring(std::cos(a), 0, -std::sin(a));
        // b starts at the outer side and climbs towards +Y, against the downward v of the other
        // round shapes, hence the flipped winding passed to `grid`.
        glm::vec3 n = ring * std::cos(b) + glm::vec3(0, std::sin(b), 0);
        return std::pair{ring * major + n * minor, n};
    }, true);
    tangents_from_uvs(m);
    return m;
}

void init_meshes(App& app) {
    init_asset<Mesh>(app);
    init_asset<SkinnedMeshInverseBindposes>(app);
}

}  // namespace whorl::gfx
