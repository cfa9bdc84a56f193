// Building a triangle mesh for collision: the triangles that survive the
// checks, Bullet's tree over them for Bullet's own narrow phase, and our tree
// and grid over the same triangles for the capsule routines' walks.
#include <sys/mman.h>

#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

// Turns vertices and index triples into an immutable collision mesh, and holds a helper that asks
// the kernel to back a memory range with large pages. TriMesh::build filters the triangles, hands
// the kept ones to Bullet, computes their normals, then runs build_tree and build_grid in that
// order. The tree is a binary box hierarchy stored depth first, and its leaves lay the triangles
// out in leaf order. The grid files positions in that leaf order by x and y, so it can only be
// built from a finished tree.
void internal::advise_large_pages(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Refused (no large pages in this kernel) is the same as not asked.
    (void)::madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

namespace {

// Scratch state for one build. The vectors lo, hi and centre are indexed by triangle and stay
// fixed, while order is the permutation that the recursion partitions in place.
struct TreeBuilder {
    TriMesh::Impl& mesh;
    std::vector<std::uint32_t> order;
    std::vector<glm::vec3> centre;
    std::vector<glm::vec3> lo, hi;

    static constexpr std::uint32_t kLeafSize = 4;

    // Builds the subtree over order[begin, end) and returns its node index. The range must not be
    // empty, since its first entry seeds the boxes. A split range has at least five entries, so
    // neither half is ever empty.
    std::uint32_t build(std::uint32_t begin, std::uint32_t end) {
        const auto at = static_cast<std::uint32_t>(mesh.nodes.size());
        // The node is addressed by index from here on, because the recursive calls push more nodes
        // and may move the vector's storage.
        mesh.nodes.push_back({});
        glm::vec3 blo = lo[order[begin]], bhi = hi[order[begin]];
        glm::vec3 clo = centre[order[begin]], chi = clo;
        for (std::uint32_t i = begin + 1; i < end; ++i) {
            blo = glm::min(blo, lo[order[i]]);
            bhi = glm::max(bhi, hi[order[i]]);
            clo = glm::min(clo, centre[order[i]]);
            chi = glm::max(chi, centre[order[i]]);
        }
        mesh.nodes[at].lo = blo;
        mesh.nodes[at].hi = bhi;
        if (end - begin <= kLeafSize) {
            // Leaves index leaf_bounds and leaf_tris, not triangles. Both arrays grow together, so
            // one position serves for both.
            mesh.nodes[at].first = static_cast<std::uint32_t>(mesh.leaf_bounds.size());
            mesh.nodes[at].count = end - begin;
            for (std::uint32_t i = begin; i < end; ++i) {
                const auto& t = mesh.triangles[order[i]];
                mesh.leaf_bounds.push_back({lo[order[i]], 0.0f, hi[order[i]], 0.0f});
                mesh.leaf_tris.push_back(TriMesh::Impl::Tri::of(
                    glm::dvec3(mesh.vertices[static_cast<std::size_t>(t[0])]),
                    glm::dvec3(mesh.vertices[static_cast<std::size_t>(t[1])]),
                    glm::dvec3(mesh.vertices[static_cast<std::size_t>(t[2])]),
                    mesh.normals[order[i]]));
            }
            return at;
        }
        // The split axis follows the spread of the centres rather than of the boxes, so one long
        // triangle does not decide it. Equal spreads prefer x, then y.
        glm::vec3 extent = chi - clo;
        int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
        std::uint32_t mid = begin + (end - begin) / 2;
        // Ties broken by triangle index, so the tree (and the order of a
        // walk) depends on the mesh alone.
        std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                         [&](std::uint32_t x, std::uint32_t y) {
                             float cx = centre[x][axis], cy = centre[y][axis];
                             return cx < cy || (cx == cy && x < y);
                         });
        // The left child needs no link: it is pushed right after its parent, at index at + 1.
        build(begin, mid);
        mesh.nodes[at].first = build(mid, end);
        mesh.nodes[at].count = 0;
        return at;
    }
};

}  // namespace

void TriMesh::Impl::build_tree() {
    const std::size_t n = triangles.size();
    if (n == 0) return;
    TreeBuilder b{*this, {}, {}, {}, {}};
    b.order.resize(n);
    b.centre.resize(n);
    b.lo.resize(n);
    b.hi.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& t = triangles[i];
        glm::vec3 p = vertices[static_cast<std::size_t>(t[0])];
        glm::vec3 q = vertices[static_cast<std::size_t>(t[1])];
        glm::vec3 r = vertices[static_cast<std::size_t>(t[2])];
        b.order[i] = static_cast<std::uint32_t>(i);
        b.lo[i] = glm::min(p, glm::min(q, r));
        b.hi[i] = glm::max(p, glm::max(q, r));
        b.centre[i] = (b.lo[i] + b.hi[i]) * 0.5f;
    }
    nodes.reserve(2 * n / TreeBuilder::kLeafSize + 1);
    leaf_bounds.reserve(n);
    leaf_tris.reserve(n);
    b.build(0, static_cast<std::uint32_t>(n));
    // The builder left each inner node its right child; a walk wants where to
    // go on when it skips the node: past the right child's subtree, which
    // ends where the tree's last node is (a leaf, past which is the next node).
    for (std::size_t i = nodes.size(); i-- > 0;) {
        // Going backwards converts a right child before its parent, as children have higher
        // indices. The parent can then copy the child's finished link.
        Node& nd = nodes[i];
        if (nd.count > 0) continue;
        const Node& right = nodes[nd.first];
        // With 10 triangles, node 0 has children 1 and 4, node 1 has leaves 2 and 3, and node 4
        // has leaves 5 and 6. Node 4 gets 7, node 1 gets 4, and node 0 copies 7 from node 4, which
        // is the node count and so the end of a walk.
        nd.first = right.count > 0 ? nd.first + 1 : right.first;
    }
}

void TriMesh::Impl::build_grid() {
    const std::size_t n = leaf_bounds.size();
    if (n == 0) return;
    Grid& g = grid;
    const double w = static_cast<double>(hi.x) - static_cast<double>(lo.x);
    const double h = static_cast<double>(hi.y) - static_cast<double>(lo.y);
    // About two cells to a triangle on an even floor (fewer places read for
    // a small box than with larger cells); at most 1024 cells a side.
    double size = std::sqrt(std::max(w * h, 1e-12) * 0.5 / static_cast<double>(n));
    // The lower limits also handle flat meshes. A wall 10 long in x with no depth in y has almost
    // no area, so w / 1024 sets the size.
    size = std::max({size, w / 1024.0, h / 1024.0, 1e-6});
    g.ox = lo.x;
    g.oy = lo.y;
    g.inv = 1.0 / size;
    // The extra cell takes points on the upper edge. A 10 by 10 floor of 200 triangles gets cells
    // of 0.5 and 21 cells a side, as x = 10 falls in cell 20.
    g.nx = static_cast<std::uint32_t>(std::min(1024.0, std::floor(w * g.inv) + 1.0));
    g.ny = static_cast<std::uint32_t>(std::min(1024.0, std::floor(h * g.inv) + 1.0));
    const double wide_at = 8.0 * size;
    std::vector<std::uint32_t> home(n, UINT32_MAX);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(g.nx) * g.ny + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const LeafBounds& b = leaf_bounds[i];
        const double ex = static_cast<double>(b.hi.x) - static_cast<double>(b.lo.x);
        const double ey = static_cast<double>(b.hi.y) - static_cast<double>(b.lo.y);
        // Wide triangles are listed apart because the reach is a maximum over all filed ones, so a
        // single huge triangle would stretch it for the whole grid.
        if (ex > wide_at || ey > wide_at) {
            g.wide.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        g.reach_x = std::max(g.reach_x, ex);
        g.reach_y = std::max(g.reach_y, ey);
        // A triangle is filed once, under the cell of its box's low corner, however many cells it
        // overlaps. The reach records how far it may extend beyond that corner.
        home[i] = Grid::cell(b.lo.y, g.oy, g.inv, g.ny) * g.nx + Grid::cell(b.lo.x, g.ox, g.inv, g.nx);
        ++counts[home[i]];
    }
    // Room for the rounding of the query's corner less the reach.
    g.reach_x = g.reach_x * (1.0 + 1e-6) + 1e-3 * size;
    g.reach_y = g.reach_y * (1.0 + 1e-6) + 1e-3 * size;
    // The additional last count stays zero, so cell c owns places from starts[c] up to starts[c +
    // 1], even for the last cell. Counts 2, 0, 3, 0 give starts 0, 2, 2, 5.
    g.starts.assign(counts.size(), 0);
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        g.starts[c] = sum;
        sum += counts[c];
    }
    g.places.resize(sum);
    // A copy, because filling advances each cell's position while starts must keep the beginnings.
    std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (home[i] != UINT32_MAX) g.places[fill[home[i]]++] = static_cast<std::uint32_t>(i);
    }
}

TriMesh::TriMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TriMesh::~TriMesh() = default;

std::shared_ptr<const TriMesh> TriMesh::build(
    std::span<const glm::vec3> vertices, std::span<const std::array<std::uint32_t, 3>> triangles) {
    auto impl = std::make_unique<Impl>();
    // All vertices are copied, even unused ones, so the caller's indices stay valid.
    impl->vertices.assign(vertices.begin(), vertices.end());
    auto finite = [](glm::vec3 v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    bool first = true;
    for (const auto& t : triangles) {
        if (t[0] >= vertices.size() || t[1] >= vertices.size() || t[2] >= vertices.size()) continue;
        if (t[0] > INT32_MAX || t[1] > INT32_MAX || t[2] > INT32_MAX) continue;
        glm::dvec3 a(vertices[t[0]]), b(vertices[t[1]]), c(vertices[t[2]]);
        if (!finite(vertices[t[0]]) || !finite(vertices[t[1]]) || !finite(vertices[t[2]])) continue;
        glm::dvec3 n = glm::cross(b - a, c - a);
        double area2 = glm::dot(n, n);
        double scale =
            std::max({glm::dot(b - a, b - a), glm::dot(c - a, c - a), glm::dot(c - b, c - b)});
        // Compares squared cross product length with the longest edge to the fourth power, so the
        // limit does not depend on scale. A longest edge of 10 needs a height above about 1e-5.
        // The negated form also rejects NaN.
        if (!(area2 > 1e-12 * scale * scale) || area2 == 0.0) continue;
        impl->triangles.push_back({static_cast<std::int32_t>(t[0]), static_cast<std::int32_t>(t[1]),
                                   static_cast<std::int32_t>(t[2])});
        for (std::uint32_t k : t) {
            glm::vec3 v = vertices[k];
            // The bounds cover only corners of kept triangles, so stray vertices do not enlarge
            // the grid.
            impl->lo = first ? v : glm::min(impl->lo, v);
            impl->hi = first ? v : glm::max(impl->hi, v);
            first = false;
        }
    }
    if (impl->triangles.empty()) {
        impl->shape = std::make_unique<btEmptyShape>();
    } else {
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(impl->triangles.size());
        // Bullet keeps these pointers instead of copying the data, so triangles and vertices must
        // not be resized once the shape exists.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(impl->triangles.data());
        part.m_triangleIndexStride = 3 * sizeof(std::int32_t);
        part.m_numVertices = static_cast<int>(impl->vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(impl->vertices.data());
        part.m_vertexStride = sizeof(glm::vec3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        impl->arrays = std::make_unique<btTriangleIndexVertexArray>();
        impl->arrays->addIndexedMesh(part, PHY_INTEGER);
        // The quantised tree packs the triangle index into 21 bits; larger
        // meshes use the plain tree, which has no such limit.
        bool quantized = impl->triangles.size() < (1u << 21) - 1;
        impl->shape = std::make_unique<btBvhTriangleMeshShape>(impl->arrays.get(), quantized, true);
        // The Impl stays at the same heap address when its unique_ptr is moved into the TriMesh,
        // so this pointer remains valid.
        impl->shape->setUserPointer(impl.get());
        // Normals run parallel to triangles and must be complete before build_tree, which copies
        // them into the leaves.
        impl->normals.reserve(impl->triangles.size());
        for (const auto& t : impl->triangles) {
            impl->normals.push_back(triangle_normal(glm::dvec3(impl->vertices[t[0]]),
                                                    glm::dvec3(impl->vertices[t[1]]),
                                                    glm::dvec3(impl->vertices[t[2]])));
        }
        impl->build_tree();
        impl->build_grid();
    }
    return std::make_shared<const TriMesh>(std::move(impl));
}

}  // namespace whorl::physics
