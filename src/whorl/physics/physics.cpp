#include "whorl/physics/physics.hpp"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <span>

#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace whorl::physics {

namespace {

btVector3 bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
btQuaternion bt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
// Whether a rotation is the upright one, bit for bit: characters never turn
// their shapes, so most poses have it.
bool is_upright(glm::quat r) {
    return std::bit_cast<std::uint32_t>(r.w) == std::bit_cast<std::uint32_t>(1.0f) &&
           std::bit_cast<std::uint32_t>(r.x) == 0 && std::bit_cast<std::uint32_t>(r.y) == 0 &&
           std::bit_cast<std::uint32_t>(r.z) == 0;
}
// The basis Bullet makes of the upright rotation, made once: building it is
// a deterministic function of the quaternion, so the copy has the same bits.
const btMatrix3x3 kUprightBasis(btQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
// And the rotation Bullet reads back from it.
const glm::quat kUprightRead = gl(btTransform(kUprightBasis, btVector3(0, 0, 0)).getRotation());

#if defined(__SSE2__)
// The upright basis's rows as four-lane words (the fourth lanes are ignored).
const __m128i kUprightRows[3] = {
    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kUprightBasis[0][0])),
    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kUprightBasis[1][0])),
    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kUprightBasis[2][0]))};
#endif

// Whether a basis is the upright one, bit for bit. With SSE the rows (each
// a four-lane vector) are compared word by word at once, the fourth lanes
// left out: the answer of the plain compares, without a branch per row.
inline bool is_upright_basis(const btMatrix3x3& b) {
#if defined(__SSE2__)
    const auto row = [&](int i) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&b[i][0])),
                               kUprightRows[i]);
    };
    const __m128i same = _mm_and_si128(row(0), _mm_and_si128(row(1), row(2)));
    return (_mm_movemask_ps(_mm_castsi128_ps(same)) & 7) == 7;
#else
    return std::memcmp(&b[0][0], &kUprightBasis[0][0], 3 * sizeof(btScalar)) == 0 &&
           std::memcmp(&b[1][0], &kUprightBasis[1][0], 3 * sizeof(btScalar)) == 0 &&
           std::memcmp(&b[2][0], &kUprightBasis[2][0], 3 * sizeof(btScalar)) == 0;
#endif
}
inline btTransform pose(glm::vec3 p, glm::quat r) {
    if (is_upright(r)) return btTransform(kUprightBasis, bt(p));
    return btTransform(bt(r), bt(p));
}
// The rotation Bullet reads back from a pose's basis.
inline glm::quat rotation_of(const btTransform& t) {
    return is_upright_basis(t.getBasis()) ? kUprightRead : gl(t.getRotation());
}

// Bodies without a layer component behave as the default layers.
constexpr CollisionLayers kDefaultLayers{};

// A shape within this distance of a body at the start of a query touches it.
// Well below the slide's skin, so a shape that a slide left a skin away from
// a surface does not count as touching it.
constexpr float kTouchTolerance = 0.0005f;  // length units

void set_entity(btCollisionObject& o, Entity e) {
    o.setUserIndex(static_cast<int>(e.index));
    o.setUserIndex2(static_cast<int>(e.generation));
}
Entity entity_of(const btCollisionObject* o) {
    return Entity{static_cast<std::uint32_t>(o->getUserIndex()),
                  static_cast<std::uint32_t>(o->getUserIndex2())};
}

// The unit normal of a triangle, (0, 0, 1) for a degenerate one.
glm::dvec3 triangle_normal(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    glm::dvec3 n = glm::cross(b - a, c - a);
    double nlen = glm::length(n);
    return nlen > 0 ? n / nlen : glm::dvec3(0, 0, 1);
}

float length_unit(const World& w) {
    const LengthUnit* u = w.get_resource<LengthUnit>();
    return u ? u->value : 1.0f;
}

}  // namespace

// ---------------------------------------------------------------- trimesh

struct TriMesh::Impl {
    std::vector<glm::vec3> vertices;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::unique_ptr<btTriangleIndexVertexArray> arrays;
    std::unique_ptr<btCollisionShape>
        shape;  // btBvhTriangleMeshShape, or btEmptyShape for no triangles
    glm::vec3 lo{0.0f}, hi{0.0f};
    // Unit normals of the triangles, in their order: the capsule routines
    // test each triangle many times per sweep, so its normal is made once.
    std::vector<glm::dvec3> normals;

    // The capsule routines' own bounding tree over the triangles, its nodes
    // in depth-first order (a node, its left subtree, its right one). Bullet's
    // tree serves Bullet's narrow phase; walking it from our queries costs a
    // mesh-interface lock and a vertex decode per triangle, which dominated
    // every character move. Leaves hold the triangles themselves, in leaf
    // order, so a walk reads them front to back.
    // Each corner is followed by four bytes, so that it loads as one group
    // of four floats (the box tests ignore the fourth).
    struct Node {
        glm::vec3 lo;
        std::uint32_t first;  // leaf: first entry of the leaf arrays; inner: the node past its subtree
        glm::vec3 hi;
        std::uint32_t count;  // leaf: how many triangles; inner: 0 (its left child follows it)
    };
    // A triangle as the capsule routines read it, in double precision, with
    // what they would otherwise work out from its corners on every test.
    // Each is made by the very expression the tests used, so it has the same
    // bits they had.
    struct Tri {
        glm::dvec3 a, b, c, n;
        glm::dvec3 lo, hi;          // min and max of the corners
        glm::dvec3 corner_reach;    // max of the corners' absolute values
        glm::dvec3 bound_reach;     // max of the bounds' absolute values
        glm::dvec3 ab, bc, ca;      // edges
        glm::dvec3 in_ab, in_bc, in_ca;  // n x edge: inward across the edge, in the plane
        double ee_ab, ee_bc, ee_ca;      // squared edge lengths
        static Tri of(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c, glm::dvec3 n) {
            Tri t;
            t.a = a;
            t.b = b;
            t.c = c;
            t.n = n;
            t.lo = glm::min(a, glm::min(b, c));
            t.hi = glm::max(a, glm::max(b, c));
            t.corner_reach = glm::max(glm::abs(a), glm::max(glm::abs(b), glm::abs(c)));
            t.bound_reach = glm::max(glm::abs(t.lo), glm::abs(t.hi));
            t.ab = b - a;
            t.bc = c - b;
            t.ca = a - c;
            t.in_ab = glm::cross(n, t.ab);
            t.in_bc = glm::cross(n, t.bc);
            t.in_ca = glm::cross(n, t.ca);
            t.ee_ab = glm::dot(t.ab, t.ab);
            t.ee_bc = glm::dot(t.bc, t.bc);
            t.ee_ca = glm::dot(t.ca, t.ca);
            return t;
        }
    };
    // The leaves' triangles in leaf order: their float bounds, which the
    // walks test (kept apart so a walk reads little), and their records.
    struct LeafBounds {
        glm::vec3 lo;
        float pad0 = 0.0f;
        glm::vec3 hi;
        float pad1 = 0.0f;
    };
    std::vector<Node> nodes;
    std::vector<LeafBounds> leaf_bounds;
    std::vector<Tri> leaf_tris;

    // The leaf places again, filed on a grid over x and y by the cell where
    // each triangle's bounds begin: a small query reads a few cells instead
    // of walking the tree from its root. A triangle reaches at most `reach`
    // past where it begins, so a query box looks from that far before its
    // low corner; triangles reaching farther than a few cells are listed
    // apart and always looked at. Within a cell, and among the wide ones,
    // places ascend.
    struct Grid {
        double ox = 0.0, oy = 0.0;  // the low corner
        double inv = 0.0;           // cells per length unit
        std::uint32_t nx = 0, ny = 0;
        double reach_x = 0.0, reach_y = 0.0;
        std::vector<std::uint32_t> starts;  // per cell (x fastest), where its places begin; and the end
        std::vector<std::uint32_t> places;
        std::vector<std::uint32_t> wide;
        static std::uint32_t cell(double v, double o, double inv, std::uint32_t n) {
            // Clamped before the conversion: far queries land on the edge.
            return static_cast<std::uint32_t>(
                std::clamp((v - o) * inv, 0.0, static_cast<double>(n - 1)));
        }
    };
    Grid grid;

    void build_tree();
    void build_grid();
};

namespace {

struct TreeBuilder {
    TriMesh::Impl& mesh;
    std::vector<std::uint32_t> order;
    std::vector<glm::vec3> centre;
    std::vector<glm::vec3> lo, hi;

    static constexpr std::uint32_t kLeafSize = 4;

    std::uint32_t build(std::uint32_t begin, std::uint32_t end) {
        const auto at = static_cast<std::uint32_t>(mesh.nodes.size());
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
        Node& nd = nodes[i];
        if (nd.count > 0) continue;
        const Node& right = nodes[nd.first];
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
    size = std::max({size, w / 1024.0, h / 1024.0, 1e-6});
    g.ox = lo.x;
    g.oy = lo.y;
    g.inv = 1.0 / size;
    g.nx = static_cast<std::uint32_t>(std::min(1024.0, std::floor(w * g.inv) + 1.0));
    g.ny = static_cast<std::uint32_t>(std::min(1024.0, std::floor(h * g.inv) + 1.0));
    const double wide_at = 8.0 * size;
    std::vector<std::uint32_t> home(n, UINT32_MAX);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(g.nx) * g.ny + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const LeafBounds& b = leaf_bounds[i];
        const double ex = static_cast<double>(b.hi.x) - static_cast<double>(b.lo.x);
        const double ey = static_cast<double>(b.hi.y) - static_cast<double>(b.lo.y);
        if (ex > wide_at || ey > wide_at) {
            g.wide.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        g.reach_x = std::max(g.reach_x, ex);
        g.reach_y = std::max(g.reach_y, ey);
        home[i] = Grid::cell(b.lo.y, g.oy, g.inv, g.ny) * g.nx + Grid::cell(b.lo.x, g.ox, g.inv, g.nx);
        ++counts[home[i]];
    }
    // Room for the rounding of the query's corner less the reach.
    g.reach_x = g.reach_x * (1.0 + 1e-6) + 1e-3 * size;
    g.reach_y = g.reach_y * (1.0 + 1e-6) + 1e-3 * size;
    g.starts.assign(counts.size(), 0);
    std::uint32_t sum = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        g.starts[c] = sum;
        sum += counts[c];
    }
    g.places.resize(sum);
    std::vector<std::uint32_t> fill(g.starts.begin(), g.starts.end());
    for (std::size_t i = 0; i < n; ++i) {
        if (home[i] != UINT32_MAX) g.places[fill[home[i]]++] = static_cast<std::uint32_t>(i);
    }
}

TriMesh::TriMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TriMesh::~TriMesh() = default;
std::size_t TriMesh::triangle_count() const { return impl_->triangles.size(); }
glm::vec3 TriMesh::aabb_min() const { return impl_->lo; }
glm::vec3 TriMesh::aabb_max() const { return impl_->hi; }

std::shared_ptr<const TriMesh> TriMesh::build(
    std::span<const glm::vec3> vertices, std::span<const std::array<std::uint32_t, 3>> triangles) {
    auto impl = std::make_unique<Impl>();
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
        if (!(area2 > 1e-12 * scale * scale) || area2 == 0.0) continue;
        impl->triangles.push_back({static_cast<std::int32_t>(t[0]), static_cast<std::int32_t>(t[1]),
                                   static_cast<std::int32_t>(t[2])});
        for (std::uint32_t k : t) {
            glm::vec3 v = vertices[k];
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
        impl->shape->setUserPointer(impl.get());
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

// ---------------------------------------------------------------- world

namespace {

void shape_bounds(const btConvexShape& shape, const btTransform& t, btVector3& lo, btVector3& hi);

// What the broad phase's box update does to a body in its moving set whose
// leaf holds the new box already: counts the call and moves the body out of
// its stage's list onto the front of the current stage's.
void restage(btDbvtBroadphase& bp, btDbvtProxy& proxy) {
    ++bp.m_updates_call;
    if (proxy.links[0] != nullptr) {
        proxy.links[0]->links[1] = proxy.links[1];
    } else {
        bp.m_stageRoots[proxy.stage] = proxy.links[1];
    }
    if (proxy.links[1] != nullptr) proxy.links[1]->links[0] = proxy.links[0];
    proxy.stage = bp.m_stageCurrent;
    btDbvtProxy*& front = bp.m_stageRoots[bp.m_stageCurrent];
    proxy.links[0] = nullptr;
    proxy.links[1] = front;
    if (front != nullptr) front->links[0] = &proxy;
    front = &proxy;
}

// What the sync leaves on a body whose broad-phase box it has just set by
// the capsule shortcut (update_box): the box update of the step that follows
// would make the same box from the same pose and find it held, so it only
// restages the body. Nothing but the sync moves a static or kinematic body
// (the step moves dynamic ones only, and after its box update), so the pose
// is the one the box was made from. The mark names the sync and the
// threshold the box was made with; taking the body out of the collision
// world clears it.
struct BoxMark {
    std::uint64_t sync = 0;
    btScalar threshold = 0;
};

// The dynamics world, with two of the step's chores made cheaper without
// changing what they leave behind: the box update (below) and the saving of
// kinematic motion for the bodies that are upright before and after: Bullet works out
// their turn from the two bases with a quaternion, an arc cosine and a
// division each, though with two upright bases it is the same for every
// body. That turn is taken once per step from Bullet's own routine, run on a
// stand-in body upright at both ends; the rest is what Bullet does, with its
// own expressions: the same velocities and poses, bit for bit.
class StepWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    // Bullet's box update of every body before the step, the same in effect:
    // an upright static or kinematic capsule whose box the sync already set
    // gets the same box again, which the broad phase holds already, so all
    // the update changes is where the body stands in the broad phase's list
    // of recently moved bodies (and a count); that is done here in place.
    // (The box's unused fourth lane is left as the sync wrote it.) Every
    // other body is left to Bullet.
    void updateAabbs() override {
        auto& bp = static_cast<btDbvtBroadphase&>(*getBroadphase());
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                  gContactBreakingThreshold);
        const std::uint64_t sync = box_marks();
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
            const auto* mark = static_cast<const BoxMark*>(o->getUserPointer());
            const bool marked = sync != 0 && mark != nullptr && mark->sync == sync &&
                                mark->threshold == gContactBreakingThreshold;
            if (marked || box_held(*o, threshold)) {
                restage(bp, *static_cast<btDbvtProxy*>(o->getBroadphaseHandle()));
            } else {
                updateSingleAabb(o);
            }
        }
        // Marks hold for this update only: a later step may find the body
        // moved to the broad phase's fixed set.
        marks_live_ = false;
    }

    // Box marks made from now on are of a new sync; they hold until the next
    // box update. 0 while no sync's marks hold.
    void open_box_marks() {
        ++mark_sync_;
        marks_live_ = true;
    }
    std::uint64_t box_marks() const { return marks_live_ ? mark_sync_ : 0; }

protected:
    // Whether the box Bullet would make for the body is the one the broad
    // phase holds for it, in a leaf that holds it (Bullet then leaves the
    // tree as it is).
    static bool box_held(const btCollisionObject& o, const btVector3& threshold) {
        const btCollisionShape* shape = o.getCollisionShape();
        if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE || !o.isStaticOrKinematicObject())
            return false;
        const auto* proxy = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
        if (proxy == nullptr || proxy->stage == btDbvtBroadphase::STAGECOUNT) return false;
        btVector3 lo, hi;
        shape_bounds(static_cast<const btConvexShape&>(*shape), o.getWorldTransform(), lo, hi);
        lo -= threshold;
        hi += threshold;
        // A kinematic body's box of no sane size is Bullet's to deal with.
        if (!o.isStaticObject() && !((hi - lo).length2() < btScalar(1e12))) return false;
        if (std::memcmp(&lo, &proxy->m_aabbMin, 3 * sizeof(btScalar)) != 0 ||
            std::memcmp(&hi, &proxy->m_aabbMax, 3 * sizeof(btScalar)) != 0)
            return false;
        return proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi));
    }

    void saveKinematicState(btScalar dt) override {
        if (dt == btScalar(0)) return;  // Bullet saves nothing then
        bool have_turn = false;
        btVector3 turn(0, 0, 0);
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
            if (body == nullptr || body->getActivationState() == ISLAND_SLEEPING ||
                !body->isKinematicObject())
                continue;
            const btTransform& from = body->getInterpolationWorldTransform();
            const btTransform& to = body->getWorldTransform();
            if (body->getMotionState() != nullptr || !is_upright_basis(from.getBasis()) ||
                !is_upright_basis(to.getBasis())) {
                body->saveKinematicState(dt);
                continue;
            }
            if (!have_turn) {
                turn = upright_turn(dt);
                have_turn = true;
            }
            const btVector3 lin = (to.getOrigin() - from.getOrigin()) / dt;
            body->setLinearVelocity(lin);
            body->setAngularVelocity(turn);
            body->setInterpolationLinearVelocity(lin);
            body->setInterpolationAngularVelocity(turn);
            body->setInterpolationWorldTransform(to);
        }
    }

private:
    // The angular velocity Bullet saves for a body upright before and after
    // a step of `dt`.
    btVector3 upright_turn(btScalar dt) {
        if (!probe_) {
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &probe_shape_);
            probe_ = std::make_unique<btRigidBody>(info);
            probe_->setCollisionFlags(probe_->getCollisionFlags() |
                                      btCollisionObject::CF_KINEMATIC_OBJECT);
        }
        if (probe_dt_ != dt || !probe_turn_) {
            const btTransform upright(kUprightBasis, btVector3(0, 0, 0));
            probe_->setWorldTransform(upright);
            probe_->setInterpolationWorldTransform(upright);
            probe_->saveKinematicState(dt);
            probe_turn_ = probe_->getAngularVelocity();
            probe_dt_ = dt;
        }
        return *probe_turn_;
    }
    std::uint64_t mark_sync_ = 0;
    bool marks_live_ = false;
    btEmptyShape probe_shape_;
    std::unique_ptr<btRigidBody> probe_;
    btScalar probe_dt_ = 0;
    std::optional<btVector3> probe_turn_;
};

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld world{&dispatcher, &broadphase, &solver, &config};

    struct Body {
        std::unique_ptr<btCollisionShape> own_shape;  // convex shapes; meshes are shared
        std::shared_ptr<const TriMesh> mesh;
        std::unique_ptr<btRigidBody> body;
        Collider collider;
        RigidBody kind = RigidBody::Static;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        CollisionLayers layers;
        bool disabled = false;  // out of the collision world while `ColliderDisabled` is on
        BoxMark box_mark;       // the body's user pointer points here
    };
    // Ordered by entity, so that every walk over the bodies is in a fixed order.
    std::map<Entity, Body> bodies;
    // How many of them move as dynamic bodies: the write-back walks the
    // bodies only when some do.
    std::size_t dynamic_bodies = 0;
    Tick synced = 0;  // the world's change tick at the last sync
    bool synced_once = false;
    // Changes whenever bodies may have moved, been made or been dropped:
    // gathered neighbourhoods of an older generation are stale.
    std::uint64_t generation = next_generation();
    // The removal counts of the body components at the last sync, in the
    // order of `body_removals`.
    std::array<std::uint64_t, 6> removals_seen{};
    // Each entity index's body in `bodies` (its end where there is none),
    // so that the sync finds a moved body without a search of the map. A
    // body left by an entity gone since keeps its place in the map only.
    std::vector<std::map<Entity, Body>::iterator> by_index;

    std::pair<std::map<Entity, Body>::iterator, bool> body_of(Entity e) {
        if (e.index < by_index.size()) {
            const auto it = by_index[e.index];
            if (it != bodies.end() && it->first == e) return {it, false};
        }
        auto made = bodies.try_emplace(e);
        if (by_index.size() <= e.index) by_index.resize(std::size_t{e.index} + 1, bodies.end());
        by_index[e.index] = made.first;
        return made;
    }
    std::map<Entity, Body>::iterator erase_body(std::map<Entity, Body>::iterator it) {
        const std::uint32_t index = it->first.index;
        if (index < by_index.size() && by_index[index] == it) by_index[index] = bodies.end();
        return bodies.erase(it);
    }

    static std::uint64_t next_generation() {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }

    Impl() {
        world.setGravity(btVector3(0, 0, 0));
        // A moved body's broad-phase box is stretched along its motion, so a
        // body walking on keeps its box (and its pairs) for several steps
        // instead of reinserting and searching for pairs on every one.
        // Queries test what they find against the shapes, so a wider box
        // only adds candidates.
        broadphase.setVelocityPrediction(1.0f);
    }
    ~Impl() {
        for (auto& [e, b] : bodies) {
            if (!b.disabled) world.removeRigidBody(b.body.get());
        }
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;
std::size_t PhysicsWorld::body_count() const { return impl_->bodies.size(); }
bool PhysicsWorld::has_body(Entity e) const { return impl_->bodies.contains(e); }

namespace {

using Body = PhysicsWorld::Impl::Body;

float capsule_radius(const Capsule& c) { return std::max(c.radius, 1e-4f); }
float capsule_height(const Capsule& c) { return std::max(0.0f, 2.0f * c.half_height); }
glm::vec3 box_half_extents(const Box& b) { return glm::max(b.half_extents, glm::vec3(1e-4f)); }
// Keep the rounding margin small against thin boxes.
float box_margin(glm::vec3 h) { return std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})); }

std::unique_ptr<btConvexShape> make_convex(const Collider& c) {
    if (const auto* cap = std::get_if<Capsule>(&c.shape)) {
        return std::make_unique<btCapsuleShapeZ>(capsule_radius(*cap), capsule_height(*cap));
    }
    if (const auto* box = std::get_if<Box>(&c.shape)) {
        const glm::vec3 h = box_half_extents(*box);
        auto shape = std::make_unique<btBoxShape>(bt(h));
        shape->setMargin(box_margin(h));
        return shape;
    }
    return nullptr;
}

// A capsule made for queries, kept per thread with the sizes it was made
// from, one for each query that holds one at a time (see QueryConvex).
struct KeptCapsule {
    std::uint32_t radius_bits = 0, height_bits = 0;
    std::optional<btCapsuleShapeZ> shape;
};
thread_local std::vector<std::unique_ptr<KeptCapsule>> t_capsules;
thread_local std::size_t t_capsules_held = 0;

// The same shape for one query, held in place: casts and moves run often
// enough that a heap shape for each shows in a tick. A capsule is not even
// made anew: the last one of the same sizes (to the bit) is taken again, as
// nothing changes a query shape once it is made, and a made capsule depends
// on its sizes alone.
class QueryConvex {
public:
    explicit QueryConvex(const Collider& c) {
        if (const auto* cap = std::get_if<Capsule>(&c.shape)) {
            const float radius = capsule_radius(*cap), height = capsule_height(*cap);
            if (t_capsules.size() <= t_capsules_held)
                t_capsules.push_back(std::make_unique<KeptCapsule>());
            KeptCapsule& kept = *t_capsules[t_capsules_held++];
            held_ = true;
            const auto rb = std::bit_cast<std::uint32_t>(radius);
            const auto hb = std::bit_cast<std::uint32_t>(height);
            if (!kept.shape || kept.radius_bits != rb || kept.height_bits != hb) {
                kept.shape.emplace(radius, height);
                kept.radius_bits = rb;
                kept.height_bits = hb;
            }
            shape_ = &*kept.shape;
        } else if (const auto* box = std::get_if<Box>(&c.shape)) {
            const glm::vec3 h = box_half_extents(*box);
            btBoxShape& b = box_.emplace(bt(h));
            b.setMargin(box_margin(h));
            shape_ = &b;
        }
    }
    ~QueryConvex() {
        if (held_) --t_capsules_held;
    }
    QueryConvex(const QueryConvex&) = delete;
    QueryConvex& operator=(const QueryConvex&) = delete;
    explicit operator bool() const { return shape_ != nullptr; }
    btConvexShape& operator*() const { return *shape_; }
    btConvexShape* operator->() const { return shape_; }

private:
    std::optional<btBoxShape> box_;
    btConvexShape* shape_ = nullptr;
    bool held_ = false;
};

// Whether a basis is the unit matrix in value. The upright one, bit for
// bit, is tested first: it is the one poses nearly always have.
bool unit_in_value(const btMatrix3x3& m) {
    return m[0][0] == 1.0f && m[1][1] == 1.0f && m[2][2] == 1.0f && m[0][1] == 0.0f &&
           m[0][2] == 0.0f && m[1][0] == 0.0f && m[1][2] == 0.0f && m[2][0] == 0.0f &&
           m[2][1] == 0.0f;
}
const bool kUprightIsUnit = unit_in_value(kUprightBasis);
inline bool unit_basis(const btMatrix3x3& m) {
    if (is_upright_basis(m)) return kUprightIsUnit;
    return unit_in_value(m);
}

// An upright (Z) capsule's radius and half height, read where Bullet's own
// getters read them (the radius's axis, (2 + 2) % 3, worked out here once).
inline btScalar z_radius(const btCapsuleShape& c) { return c.getImplicitShapeDimensions()[1]; }
inline btScalar z_half_height(const btCapsuleShape& c) { return c.getImplicitShapeDimensions()[2]; }

// A query shape's bounds at a pose. An upright capsule's are worked out here
// the way Bullet's capsule works them out: with the unit basis every term it
// adds to an extent is an exact zero, so the bounds are the same to the bit,
// without a virtual call and a matrix per query.
void shape_bounds(const btConvexShape& shape, const btTransform& t, btVector3& lo, btVector3& hi) {
    if (shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE && unit_basis(t.getBasis())) {
        const auto& cap = static_cast<const btCapsuleShape&>(shape);
        // Non-finite sizes are left to Bullet, whose sums then differ.
        if (cap.getUpAxis() == 2 && std::isfinite(z_radius(cap)) &&
            std::isfinite(z_radius(cap) + z_half_height(cap))) {
            const btScalar r = z_radius(cap);
            const btVector3 extent(r, r, r + z_half_height(cap));
            lo = t.getOrigin() - extent;
            hi = t.getOrigin() + extent;
            return;
        }
    }
    shape.getAabb(t, lo, hi);
}

// The same at a position and rotation, without making the pose for the
// upright rotation: its basis is then the upright one, bit for bit.
void shape_bounds(const btConvexShape& shape, glm::vec3 p, glm::quat r, btVector3& lo,
                  btVector3& hi) {
    if (kUprightIsUnit && is_upright(r) && shape.getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto& cap = static_cast<const btCapsuleShape&>(shape);
        if (cap.getUpAxis() == 2 && std::isfinite(z_radius(cap)) &&
            std::isfinite(z_radius(cap) + z_half_height(cap))) {
            const btScalar rad = z_radius(cap);
            const btVector3 extent(rad, rad, rad + z_half_height(cap));
            const btVector3 origin = bt(p);
            lo = origin - extent;
            hi = origin + extent;
            return;
        }
    }
    shape_bounds(shape, pose(p, r), lo, hi);
}

void attach_shape(Body& b, const Collider& c) {
    b.collider = c;
    b.mesh = nullptr;
    b.own_shape.reset();
    if (const auto* mesh = std::get_if<std::shared_ptr<const TriMesh>>(&c.shape)) {
        if (*mesh) {
            b.mesh = *mesh;
        } else {
            b.own_shape = std::make_unique<btEmptyShape>();
        }
    } else {
        b.own_shape = make_convex(c);
    }
}

btCollisionShape* shape_of(Body& b) {
    return b.mesh ? b.mesh->impl().shape.get() : b.own_shape.get();
}

void create_body(PhysicsWorld::Impl& pw, Entity e, Body& b, RigidBody kind) {
    // A mesh cannot move as a dynamic body; it stays where it is put.
    if (kind == RigidBody::Dynamic && b.mesh) kind = RigidBody::Static;
    b.kind = kind;
    btCollisionShape* shape = shape_of(b);
    btScalar mass = kind == RigidBody::Dynamic ? 1.0f : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = pose(b.position, b.rotation);
    b.body = std::make_unique<btRigidBody>(info);
    if (kind == RigidBody::Dynamic) ++pw.dynamic_bodies;
    set_entity(*b.body, e);
    b.box_mark = {};
    b.body->setUserPointer(&b.box_mark);
    if (kind == RigidBody::Kinematic) {
        b.body->setCollisionFlags(b.body->getCollisionFlags() |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
        b.body->setActivationState(DISABLE_DEACTIVATION);
    } else if (kind == RigidBody::Static) {
        b.body->setCollisionFlags(b.body->getCollisionFlags() |
                                  btCollisionObject::CF_STATIC_OBJECT);
    }
    if (!b.disabled) {
        pw.world.addRigidBody(b.body.get(), static_cast<int>(b.layers.memberships),
                              static_cast<int>(b.layers.filters));
    }
}

void destroy_body(PhysicsWorld::Impl& pw, Body& b) {
    if (b.body && !b.disabled) pw.world.removeRigidBody(b.body.get());
    if (b.body && b.kind == RigidBody::Dynamic) --pw.dynamic_bodies;
    b.body.reset();
}

// Takes the body out of the collision world or puts the same body back, so a
// disabled body makes no contacts and no query finds it.
void set_disabled(PhysicsWorld::Impl& pw, Body& b, bool disabled) {
    if (b.disabled == disabled) return;
    b.disabled = disabled;
    b.box_mark = {};
    if (disabled) {
        pw.world.removeRigidBody(b.body.get());
    } else {
        pw.world.addRigidBody(b.body.get(), static_cast<int>(b.layers.memberships),
                              static_cast<int>(b.layers.filters));
        if (b.kind == RigidBody::Dynamic) b.body->activate(true);
    }
}

}  // namespace

// ---------------------------------------------------------------- the step

namespace {

// A moved body's broad-phase box, as the collision world's own update makes
// it: the shape's bounds widened by the contact breaking threshold, then set
// in the broad phase when the body is static or the box is of a sane size.
// An upright capsule's bounds are worked out in place (shape_bounds); bodies
// whose box would also cover their last pose (dynamic ones) and boxes of no
// sane size are left to the collision world.
void update_box(PhysicsWorld::Impl& pw, btRigidBody& body, BoxMark& mark) {
    mark = {};
    const btCollisionShape* shape = body.getCollisionShape();
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE ||
        !body.isStaticOrKinematicObject()) {
        pw.world.updateSingleAabb(&body);
        return;
    }
    btVector3 lo, hi;
    shape_bounds(static_cast<const btConvexShape&>(*shape), body.getWorldTransform(), lo, hi);
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                              gContactBreakingThreshold);
    lo -= threshold;
    hi += threshold;
    if (!body.isStaticObject() && !((hi - lo).length2() < btScalar(1e12))) {
        pw.world.updateSingleAabb(&body);
        return;
    }
    // A body in the moving set whose leaf (fattened when it was last put in
    // the tree) holds the new box keeps its leaf and its pairs: the broad
    // phase then only stores the box and restages the body, done here in
    // place. Every other case is the broad phase's.
    auto& proxy = *static_cast<btDbvtProxy*>(body.getBroadphaseHandle());
    if (proxy.stage != btDbvtBroadphase::STAGECOUNT) {
        const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
        const btDbvtVolume& leaf = proxy.leaf->volume;
        if (leaf.Contain(box) && Intersect(leaf, box)) {
            proxy.m_aabbMin = lo;
            proxy.m_aabbMax = hi;
            restage(pw.broadphase, proxy);
            mark = {pw.world.box_marks(), gContactBreakingThreshold};
            return;
        }
    }
    pw.broadphase.setAabb(body.getBroadphaseHandle(), lo, hi, &pw.dispatcher);
    // Whatever the broad phase did, the leaf now holds the box, unless the
    // box is no box (NaN): the step's update then needs to look again.
    if (proxy.stage != btDbvtBroadphase::STAGECOUNT &&
        proxy.leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi)))
        mark = {pw.world.box_marks(), gContactBreakingThreshold};
}

// Brings one body in line with its entity's components.
void update_body(PhysicsWorld::Impl& pw, Entity e, const Position& p, const Collider& c,
                 const RigidBody& kind, const Rotation* r, const CollisionLayers* l,
                 const ColliderDisabled* off) {
    glm::quat rot = r ? r->value : glm::quat(1, 0, 0, 0);
    const bool disabled = off != nullptr;
    CollisionLayers layers = l ? *l : kDefaultLayers;
    auto [it, fresh] = pw.body_of(e);
    Body& b = it->second;
    if (fresh) {
        b.position = p.value;
        b.rotation = rot;
        b.layers = layers;
        b.disabled = disabled;
        attach_shape(b, c);
        create_body(pw, e, b, kind);
        return;
    }
    bool shape_changed = !(b.collider == c);
    if (shape_changed || b.kind != kind) {
        destroy_body(pw, b);
        b.position = p.value;
        b.rotation = rot;
        b.layers = layers;
        b.disabled = disabled;
        if (shape_changed) attach_shape(b, c);
        create_body(pw, e, b, kind);
        return;
    }
    if (b.position != p.value || b.rotation != rot) {
        b.position = p.value;
        b.rotation = rot;
        btTransform t = pose(p.value, rot);
        b.body->setWorldTransform(t);
        if (b.kind == RigidBody::Dynamic) {
            b.body->setInterpolationWorldTransform(t);
            b.body->activate(true);
        }
        // A disabled body is out of the collision world and has no box
        // there; putting it back makes its box at its pose then.
        if (!b.disabled) update_box(pw, *b.body, b.box_mark);
    }
    if (b.layers != layers) {
        // Same body, new filter: only its broad-phase entry is made again,
        // so pairs that the old filter kept out (or let in) are found anew.
        b.layers = layers;
        b.box_mark = {};
        if (!b.disabled) {
            pw.world.removeRigidBody(b.body.get());
            pw.world.addRigidBody(b.body.get(), static_cast<int>(layers.memberships),
                                  static_cast<int>(layers.filters));
            if (b.kind == RigidBody::Dynamic) b.body->activate(true);
        }
    }
    set_disabled(pw, b, disabled);
}

}  // namespace

// Only what changed since the last sync is visited: bodies at rest cost one
// presence check each. The first sync of a collision world visits everything.
void sync_bodies(World& world) {
    auto& pw = world.resource_mut<PhysicsWorld>().impl();
    pw.generation = PhysicsWorld::Impl::next_generation();
    pw.world.open_box_marks();
    // Bodies whose entity went away or lost a required component are dropped.
    // Losing an optional component is no change a query can see, so those
    // bodies are visited again by hand.
    std::vector<Entity> recheck;
    auto drop_or_recheck = [&](std::map<Entity, Body>::iterator it) {
        const Entity e = it->first;
        Body& b = it->second;
        if (!world.is_alive(e) || !world.has<Position>(e) || !world.has<Collider>(e) ||
            !world.has<RigidBody>(e)) {
            destroy_body(pw, b);
            return pw.erase_body(it);
        }
        if ((b.disabled && !world.has<ColliderDisabled>(e)) ||
            (b.rotation != glm::quat(1, 0, 0, 0) && !world.has<Rotation>(e)) ||
            (b.layers != kDefaultLayers && !world.has<CollisionLayers>(e)))
            recheck.push_back(e);
        return std::next(it);
    };
    // Only entities that lost a body component since the last sync can need
    // either; the world's removal lists name them, unless some of their
    // entries were forgotten already: then every body is looked at.
    const std::array<std::uint64_t, 6> removals = {
        world.removal_count<Position>(),        world.removal_count<Collider>(),
        world.removal_count<RigidBody>(),       world.removal_count<Rotation>(),
        world.removal_count<CollisionLayers>(), world.removal_count<ColliderDisabled>()};
    const std::array<std::span<const whorl::detail::RemovedEntry>, 6> lists = {
        world.removed<Position>(),        world.removed<Collider>(),
        world.removed<RigidBody>(),       world.removed<Rotation>(),
        world.removed<CollisionLayers>(), world.removed<ColliderDisabled>()};
    bool every_body = !pw.synced_once;
    std::vector<Entity> lost;
    for (std::size_t k = 0; k < removals.size() && !every_body; ++k) {
        const std::uint64_t fresh = removals[k] - pw.removals_seen[k];
        if (fresh > lists[k].size()) {
            every_body = true;
            break;
        }
        for (const auto& r : lists[k].last(static_cast<std::size_t>(fresh))) lost.push_back(r.entity);
    }
    pw.removals_seen = removals;
    if (every_body) {
        for (auto it = pw.bodies.begin(); it != pw.bodies.end();) it = drop_or_recheck(it);
    } else {
        // In body order, as the walk over every body would take them.
        std::sort(lost.begin(), lost.end());
        lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
        for (Entity e : lost)
            if (auto it = pw.bodies.find(e); it != pw.bodies.end()) drop_or_recheck(it);
    }
    auto visit = [&](Entity e, const Position& p, const Collider& c, const RigidBody& kind,
                     const Rotation* r, const CollisionLayers* l,
                     const ColliderDisabled* off) { update_body(pw, e, p, c, kind, r, l, off); };
    if (!pw.synced_once) {
        query<Entity, const Position&, const Collider&, const RigidBody&, const Rotation*,
              const CollisionLayers*, const ColliderDisabled*>(world)
            .for_each(visit);
    } else {
        query<Entity, const Position&, const Collider&, const RigidBody&, const Rotation*,
              const CollisionLayers*, const ColliderDisabled*,
              Or<Changed<Position>, Changed<Collider>, Changed<RigidBody>, Changed<Rotation>,
                 Changed<CollisionLayers>, Changed<ColliderDisabled>>>(world, pw.synced)
            .for_each(visit);
    }
    for (Entity e : recheck) {
        visit(e, *world.get<Position>(e), *world.get<Collider>(e), *world.get<RigidBody>(e),
              world.get<Rotation>(e), world.get<CollisionLayers>(e),
              world.get<ColliderDisabled>(e));
    }
    // Every later write is stamped after this sync.
    pw.synced = world.change_tick();
    pw.synced_once = true;
    world.increment_change_tick();
}

void step_simulation(World& world) {
    auto& pw = world.resource_mut<PhysicsWorld>().impl();
    pw.generation = PhysicsWorld::Impl::next_generation();
    if (const Gravity* g = world.get_resource<Gravity>()) pw.world.setGravity(bt(g->value));
    const Time* time = world.get_resource<Time>();
    float dt = time ? time->delta_secs() : 0.0f;
    if (dt > 0.0f) pw.world.stepSimulation(dt, 0, dt);
}

void write_back(World& world) {
    auto& pw = world.resource_mut<PhysicsWorld>().impl();
    pw.generation = PhysicsWorld::Impl::next_generation();
    if (pw.dynamic_bodies == 0) return;
    for (auto& [e, b] : pw.bodies) {
        if (b.kind != RigidBody::Dynamic || !b.body) continue;
        const btTransform& t = b.body->getWorldTransform();
        b.position = gl(t.getOrigin());
        b.rotation = gl(t.getRotation());
        if (Position* p = world.get_mut<Position>(e)) p->value = b.position;
        if (world.has<Rotation>(e)) world.get_mut<Rotation>(e)->value = b.rotation;
    }
}

namespace {

void apply_settings(World& world) {
    auto& pw = world.resource_mut<PhysicsWorld>().impl();
    if (world.has_resource<BroadPhaseSettings>()) {
        // Bullet's dynamic tree has no thresholds of its own to set: it
        // reinserts moved leaves and rebalances a little on every update, on
        // the calling thread. What it can be told is to find new pairs at
        // once rather than deferred, which keeps the step's order fixed.
        pw.broadphase.m_deferedcollide = false;
    }
}

void positions_to_transforms(World& world) {
    const SyncSettings* s = world.get_resource<SyncSettings>();
    if (s && !s->position_to_transform) return;
    auto q = query<const Position&, Mut<Transform>, With<RigidBody>>(world);
    q.for_each([](const Position& p, Mut<Transform> t) {
        if (t.read().translation != p.value) t->translation = p.value;
    });
}

}  // namespace

void step(World& world) {
    apply_settings(world);
    sync_bodies(world);
    step_simulation(world);
    write_back(world);
    positions_to_transforms(world);
}

void PhysicsPlugin::build(App& app) {
    World& w = app.world();
    w.init_resource<PhysicsWorld>();
    w.init_resource<Gravity>();
    w.init_resource<BroadPhaseSettings>();
    w.init_resource<SyncSettings>();
    w.insert_resource(LengthUnit{length_unit});
    Schedule& s = app.schedule(schedule);
    s.chain_sets(
        {PhysicsFirst, PhysicsPrepare, PhysicsStepSimulation, PhysicsWriteback, PhysicsLast});
    app.add_systems(schedule, sys<&apply_settings>().in_set(PhysicsFirst));
    app.add_systems(schedule, sys<&sync_bodies>().in_set(PhysicsPrepare));
    app.add_systems(schedule, sys<&step_simulation>().in_set(PhysicsStepSimulation));
    app.add_systems(schedule, sys<&write_back>().in_set(PhysicsWriteback));
    app.add_systems(schedule, sys<&positions_to_transforms>().in_set(PhysicsLast));
}

// ---------------------------------------------------------------- capsule narrow phase
//
// Characters are capsules, and most of what they meet is triangles; the
// exact closest-point routines below (in double precision, so triangles of
// any size stay accurate) replace the general convex machinery for those
// pairs. A capsule is a segment with a radius.

namespace {

using dvec3 = glm::dvec3;
using Tri = TriMesh::Impl::Tri;

struct Segment {
    dvec3 a, b;
    double r;
};

struct Closest {
    dvec3 on_a;  // on the capsule's segment
    dvec3 on_b;  // on the other feature
};

// Closest points of segments p1q1 and p2q2.
Closest segment_segment(const dvec3& p1, const dvec3& q1, const dvec3& p2, const dvec3& q2) {
    dvec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    double a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    double s = 0.0, t = 0.0;
    constexpr double eps = 1e-12;
    if (a <= eps && e <= eps) return {p1, p2};
    if (a <= eps) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        double c = glm::dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            double b = glm::dot(d1, d2);
            double denom = a * e - b * b;
            s = denom > eps * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    return {p1 + d1 * s, p2 + d2 * t};
}

dvec3 closest_on_triangle(const dvec3& p, const dvec3& a, const dvec3& b, const dvec3& c) {
    dvec3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    dvec3 bp = p - b;
    double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    dvec3 cp = p - c;
    double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

struct Separation {
    double distance;  // between the capsule's surface and the feature; negative inside
    dvec3 normal;     // unit, from the feature toward the capsule
    dvec3 point;      // on the feature
};

// `t.n` is the triangle's unit normal (triangle_normal).
Separation capsule_triangle(const Segment& s, const Tri& tri) {
    const dvec3 &a = tri.a, &b = tri.b, &c = tri.c, &n = tri.n;
    double dp = glm::dot(s.a - a, n), dq = glm::dot(s.b - a, n);
    // Well clear of the triangle's plane, the plane's distance is a lower
    // bound that serves both the contact threshold and the sweep's steps.
    if (dp > 0 && dq > 0 && std::min(dp, dq) - s.r > 0.5)
        return {std::min(dp, dq) - s.r, n, s.a - n * dp};
    if (dp < 0 && dq < 0 && std::min(-dp, -dq) - s.r > 0.5)
        return {std::min(-dp, -dq) - s.r, -n, s.a - n * dp};
    // The segment crosses the triangle's plane inside the triangle: deep.
    if ((dp <= 0 && dq >= 0) || (dp >= 0 && dq <= 0)) {
        double t = dp == dq ? 0.0 : dp / (dp - dq);
        dvec3 x = s.a + (s.b - s.a) * t;
        if (glm::distance(closest_on_triangle(x, a, b, c), x) <=
            1e-9 * (1.0 + glm::length(x - a))) {
            dvec3 side = glm::dot((s.a + s.b) * 0.5 - a, n) >= 0 ? n : -n;
            double below =
                std::max(0.0, -std::min(glm::dot(s.a - a, side), glm::dot(s.b - a, side)));
            return {-(s.r + below), side, x};
        }
    }
    // Both ends on one side: the segment comes no nearer the triangle than
    // its nearer end comes to the plane, so when that end stands over the
    // triangle its foot is the closest point (the common case of a capsule
    // over a floor).
    if ((dp > 0 && dq > 0) || (dp < 0 && dq < 0)) {
        const bool a_nearer = std::abs(dp) <= std::abs(dq);
        const double d = a_nearer ? dp : dq;
        const dvec3 foot = (a_nearer ? s.a : s.b) - n * d;
        if (glm::dot(glm::cross(tri.ab, foot - a), n) >= 0 &&
            glm::dot(glm::cross(tri.bc, foot - b), n) >= 0 &&
            glm::dot(glm::cross(tri.ca, foot - c), n) >= 0)
            return {std::abs(d) - s.r, d > 0 ? n : -n, foot};
    }
    Closest best{s.a, closest_on_triangle(s.a, a, b, c)};
    double best_d2 = glm::dot(best.on_a - best.on_b, best.on_a - best.on_b);
    // A candidate is kept only when strictly nearer than the best so far;
    // one whose bounds already lie farther than that is never kept, so it
    // is not worked out. Every point the candidates yield lies in its
    // feature's bounds up to rounding, which `slack` covers many times over.
    const dvec3 seg_lo = glm::min(s.a, s.b), seg_hi = glm::max(s.a, s.b);
    const dvec3 tri_lo = tri.lo, tri_hi = tri.hi;
    const dvec3 reach = glm::max(glm::max(glm::abs(seg_lo), glm::abs(seg_hi)), tri.bound_reach);
    const double slack = 1e-9 * (1.0 + std::max({reach.x, reach.y, reach.z}));
    auto surely_farther = [&](dvec3 lo1, dvec3 hi1, dvec3 lo2, dvec3 hi2) {
        const dvec3 gap = glm::max(dvec3(0.0), glm::max(lo2 - hi1, lo1 - hi2));
        const double gap2 = glm::dot(gap, gap);
        if (!(gap2 > best_d2)) return false;
        const double near = std::sqrt(best_d2) + slack;
        return gap2 > near * near * (1.0 + 1e-9);
    };
    auto consider = [&](Closest cand) {
        double d2 = glm::dot(cand.on_a - cand.on_b, cand.on_a - cand.on_b);
        if (d2 < best_d2) {
            best = cand;
            best_d2 = d2;
        }
    };
    if (!surely_farther(s.b, s.b, tri_lo, tri_hi)) consider({s.b, closest_on_triangle(s.b, a, b, c)});
    if (!surely_farther(seg_lo, seg_hi, glm::min(a, b), glm::max(a, b)))
        consider(segment_segment(s.a, s.b, a, b));
    if (!surely_farther(seg_lo, seg_hi, glm::min(b, c), glm::max(b, c)))
        consider(segment_segment(s.a, s.b, b, c));
    if (!surely_farther(seg_lo, seg_hi, glm::min(c, a), glm::max(c, a)))
        consider(segment_segment(s.a, s.b, c, a));
    double dist = std::sqrt(best_d2);
    dvec3 normal = dist > 1e-12 ? (best.on_a - best.on_b) / dist
                                : (glm::dot((s.a + s.b) * 0.5 - a, n) >= 0 ? n : -n);
    return {dist - s.r, normal, best.on_b};
}

Separation capsule_capsule(const Segment& s, const dvec3& a, const dvec3& b, double r) {
    Closest c = segment_segment(s.a, s.b, a, b);
    dvec3 d = c.on_a - c.on_b;
    double dist = glm::length(d);
    dvec3 normal = dist > 1e-12 ? d / dist : dvec3(1, 0, 0);
    return {dist - s.r - r, normal, c.on_b + normal * r};
}

Segment capsule_segment(const Capsule& c, glm::vec3 pos, glm::quat rot) {
    // Turning (0, 0, h) by the upright rotation adds and scales only zeros:
    // the same bits, without the two cross products.
    dvec3 axis = is_upright(rot) && std::isfinite(c.half_height) && !std::signbit(c.half_height)
                     ? dvec3(0.0, 0.0, static_cast<double>(c.half_height))
                     : dvec3(rot * glm::vec3(0, 0, c.half_height));
    return {dvec3(pos) - axis, dvec3(pos) + axis, static_cast<double>(c.radius)};
}

Segment shifted(const Segment& s, dvec3 by) { return {s.a + by, s.b + by, s.r}; }

// Where a body's shape is, as the capsule routines see it.
struct Feature {
    enum Kind { Triangles, OtherCapsule, Box, Other } kind = Other;
    const btCollisionObject* object = nullptr;
    btTransform pose;
    // A mesh's triangles gathered for a whole neighbourhood (see
    // `Neighbourhood`), in the order a walk of its tree gives them; when
    // set, they stand in for the walk.
    bool gathered = false;
    const TriMesh::Impl* mesh = nullptr;
    const std::uint32_t* tris = nullptr;  // places in the mesh's leaf arrays
    std::size_t tri_count = 0;
};

Feature feature_of(const btCollisionObject* o) {
    Feature f;
    f.object = o;
    f.pose = o->getWorldTransform();
    // By the shape's type tag, not a cast: this runs for every body every
    // query meets. The shapes made here are a triangle tree, an upright
    // (Z) capsule, a box or the empty shape.
    const btCollisionShape* s = o->getCollisionShape();
    switch (s->getShapeType()) {
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: f.kind = Feature::Triangles; break;
        case CAPSULE_SHAPE_PROXYTYPE:
            if (static_cast<const btCapsuleShape*>(s)->getUpAxis() == 2) f.kind = Feature::OtherCapsule;
            break;
        case BOX_SHAPE_PROXYTYPE: f.kind = Feature::Box; break;
        case EMPTY_SHAPE_PROXYTYPE:
            f.kind = Feature::Other;
            f.object = nullptr;
            break;
        default: break;
    }
    return f;
}

dvec3 to_d(const btVector3& v) { return dvec3(v.x(), v.y(), v.z()); }
btVector3 to_bt(dvec3 v) {
    return btVector3(static_cast<btScalar>(v.x), static_cast<btScalar>(v.y),
                     static_cast<btScalar>(v.z));
}

// A query box for the walks' float box tests, loaded once per query. With
// SSE each test is two compares of four lanes, the fourth ignored; the
// answers are those of the plain compares, NaN included (an ordered compare
// is false for NaN either way).
struct FloatBox {
    glm::vec3 lo, hi;
#if defined(__SSE2__)
    __m128 lo4, hi4;
#endif
    FloatBox(glm::vec3 l, glm::vec3 h) : lo(l), hi(h) {
#if defined(__SSE2__)
        lo4 = _mm_set_ps(0.0f, l.z, l.y, l.x);
        hi4 = _mm_set_ps(0.0f, h.z, h.y, h.x);
#endif
    }
};

// Whether a node's box meets the query box: every corner of the one on the
// near side of the other's (false where a coordinate is NaN).
inline bool node_meets(const TriMesh::Impl::Node& nd, const FloatBox& q) {
#if defined(__SSE2__)
    const __m128 below = _mm_cmple_ps(_mm_loadu_ps(&nd.lo.x), q.hi4);
    const __m128 above = _mm_cmpge_ps(_mm_loadu_ps(&nd.hi.x), q.lo4);
    return (_mm_movemask_ps(_mm_and_ps(below, above)) & 7) == 7;
#else
    return nd.lo.x <= q.hi.x && nd.hi.x >= q.lo.x && nd.lo.y <= q.hi.y && nd.hi.y >= q.lo.y &&
           nd.lo.z <= q.hi.z && nd.hi.z >= q.lo.z;
#endif
}

// Whether a triangle's box is not apart from the query box (true where a
// coordinate is NaN).
inline bool triangle_meets(const TriMesh::Impl::LeafBounds& t, const FloatBox& q) {
#if defined(__SSE2__)
    const __m128 past = _mm_cmpgt_ps(_mm_loadu_ps(&t.lo.x), q.hi4);
    const __m128 short_of = _mm_cmplt_ps(_mm_loadu_ps(&t.hi.x), q.lo4);
    return (_mm_movemask_ps(_mm_or_ps(past, short_of)) & 7) == 0;
#else
    return !(t.lo.x > q.hi.x || t.hi.x < q.lo.x || t.lo.y > q.hi.y || t.hi.y < q.lo.y ||
             t.lo.z > q.hi.z || t.hi.z < q.lo.z);
#endif
}

// Calls f(i) for every leaf triangle of the mesh's own tree whose bounds
// meet [qlo, qhi], in tree order, i being its place in the leaf arrays.
template <class F>
void walk_tree(const TriMesh::Impl& mesh, glm::vec3 qlo, glm::vec3 qhi, F&& f) {
    const FloatBox q(qlo, qhi);
    auto overlaps = [&](const TriMesh::Impl::Node& nd) { return node_meets(nd, q); };
    // Depth first without a stack: a node that meets the box is entered
    // (an inner one's left child is the next node, and its right child the
    // node after the left subtree), one that does not is skipped. The nodes
    // tested and the order of the leaves are those of a walk with a stack.
    const TriMesh::Impl::Node* nodes = mesh.nodes.data();
    const auto count = static_cast<std::uint32_t>(mesh.nodes.size());
    std::uint32_t here = 0;
    while (here < count) {
        const TriMesh::Impl::Node& nd = nodes[here];
        if (!overlaps(nd)) {
            here = nd.count > 0 ? here + 1 : nd.first;
            continue;
        }
        if (nd.count > 0) {
            for (std::uint32_t i = nd.first; i < nd.first + nd.count; ++i) {
                if (triangle_meets(mesh.leaf_bounds[i], q)) f(i);
            }
        }
        ++here;
    }
}

// The places in the leaf arrays of the triangles whose bounds meet
// [qlo, qhi], appended ascending: the leaves lie in the order the tree walk
// takes them, and a triangle meets the box exactly when the walk reaches it
// (every node's bounds hold its triangles'), so these are the walk's finds
// in its order. Small finite boxes read the grid; others walk the tree.
void mesh_places(const TriMesh::Impl& mesh, glm::vec3 qlo, glm::vec3 qhi,
                 std::vector<std::uint32_t>& out) {
    const TriMesh::Impl::Grid& g = mesh.grid;
    const bool finite = std::isfinite(qlo.x) && std::isfinite(qlo.y) && std::isfinite(qlo.z) &&
                        std::isfinite(qhi.x) && std::isfinite(qhi.y) && std::isfinite(qhi.z);
    if (finite && !g.starts.empty()) {
        using Grid = TriMesh::Impl::Grid;
        // A triangle meeting the box begins no later than the box ends, and
        // no earlier than its reach before the box begins.
        const std::uint32_t x0 = Grid::cell(static_cast<double>(qlo.x) - g.reach_x, g.ox, g.inv, g.nx);
        const std::uint32_t x1 = Grid::cell(qhi.x, g.ox, g.inv, g.nx);
        const std::uint32_t y0 = Grid::cell(static_cast<double>(qlo.y) - g.reach_y, g.oy, g.inv, g.ny);
        const std::uint32_t y1 = Grid::cell(qhi.y, g.oy, g.inv, g.ny);
        const bool none = x0 > x1 || y0 > y1;
        if (none || (x1 - x0 + 1) * (y1 - y0 + 1) <= 256) {
            const FloatBox q(qlo, qhi);
            const std::size_t base = out.size();
            const TriMesh::Impl::LeafBounds* bounds = mesh.leaf_bounds.data();
            if (!none) {
                for (std::uint32_t y = y0; y <= y1; ++y) {
                    // A row's cells lie side by side in the places.
                    const std::uint32_t* row = g.starts.data() + static_cast<std::size_t>(y) * g.nx;
                    for (std::uint32_t k = row[x0]; k < row[x1 + 1]; ++k) {
                        const std::uint32_t at = g.places[k];
                        if (triangle_meets(bounds[at], q)) out.push_back(at);
                    }
                }
            }
            for (const std::uint32_t at : g.wide) {
                if (triangle_meets(bounds[at], q)) out.push_back(at);
            }
            std::sort(out.begin() + static_cast<std::ptrdiff_t>(base), out.end());
            return;
        }
    }
    walk_tree(mesh, qlo, qhi, [&](std::uint32_t at) { out.push_back(at); });
}

// Calls f(t, lasting) in the body's local frame for each triangle whose
// bounds meet [lo, hi] (local); `lasting` says whether `t` outlives the call.
template <class F>
void for_triangles(const Feature& ft, const btVector3& lo, const btVector3& hi, F&& f) {
    if (ft.kind == Feature::Triangles && ft.gathered) {
        const FloatBox q(glm::vec3(lo.x(), lo.y(), lo.z()), glm::vec3(hi.x(), hi.y(), hi.z()));
        const TriMesh::Impl& mesh = *ft.mesh;
        for (std::size_t i = 0; i < ft.tri_count; ++i) {
            const std::uint32_t at = ft.tris[i];
            if (triangle_meets(mesh.leaf_bounds[at], q)) f(mesh.leaf_tris[at], true);
        }
        return;
    }
    if (ft.kind == Feature::Triangles) {
        const auto* shape =
            static_cast<const btBvhTriangleMeshShape*>(ft.object->getCollisionShape());
        if (const auto* mesh = static_cast<const TriMesh::Impl*>(shape->getUserPointer());
            mesh && !mesh->nodes.empty()) {
            const glm::vec3 qlo(lo.x(), lo.y(), lo.z()), qhi(hi.x(), hi.y(), hi.z());
            // `f` never searches a mesh itself, so one list per thread serves.
            thread_local std::vector<std::uint32_t> places;
            places.clear();
            mesh_places(*mesh, qlo, qhi, places);
            for (const std::uint32_t at : places) f(mesh->leaf_tris[at], true);
            return;
        }
        struct Cb : btTriangleCallback {
            F* f;
            const std::vector<glm::dvec3>* normals;
            void processTriangle(btVector3* t, int, int index) override {
                const dvec3 a = to_d(t[0]), b = to_d(t[1]), c = to_d(t[2]);
                const auto at = static_cast<std::size_t>(index);
                (*f)(Tri::of(a, b, c,
                             normals && at < normals->size() ? (*normals)[at]
                                                             : triangle_normal(a, b, c)),
                     false);
            }
        } cb;
        cb.f = &f;
        const auto* mesh = static_cast<const TriMesh::Impl*>(shape->getUserPointer());
        cb.normals = mesh ? &mesh->normals : nullptr;
        shape->processAllTriangles(&cb, lo, hi);
    } else if (ft.kind == Feature::Box) {
        btVector3 h = static_cast<const btBoxShape*>(ft.object->getCollisionShape())
                          ->getHalfExtentsWithMargin();
        dvec3 e(h.x(), h.y(), h.z());
        auto corner = [&](int i) {
            return dvec3((i & 1) ? e.x : -e.x, (i & 2) ? e.y : -e.y, (i & 4) ? e.z : -e.z);
        };
        static constexpr int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                            {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        for (const auto& q : faces) {
            const dvec3 p0 = corner(q[0]), p1 = corner(q[1]), p2 = corner(q[2]), p3 = corner(q[3]);
            f(Tri::of(p0, p1, p2, triangle_normal(p0, p1, p2)), false);
            f(Tri::of(p0, p2, p3, triangle_normal(p0, p2, p3)), false);
        }
    }
}

// A segment moved into a body's local frame.
Segment to_local(const Segment& s, const btTransform& pose) {
    return {to_d(pose.invXform(to_bt(s.a))), to_d(pose.invXform(to_bt(s.b))), s.r};
}
dvec3 dir_to_world(dvec3 v, const btTransform& pose) { return to_d(pose.getBasis() * to_bt(v)); }
dvec3 point_to_world(dvec3 p, const btTransform& pose) { return to_d(pose * to_bt(p)); }

void local_bounds(const Segment& local, double pad, btVector3& lo, btVector3& hi) {
    dvec3 l = glm::min(local.a, local.b) - dvec3(local.r + pad);
    dvec3 h = glm::max(local.a, local.b) + dvec3(local.r + pad);
    lo = to_bt(l);
    hi = to_bt(h);
}

// Whether every point lies more than `clear` from the plane through `a` with
// unit normal `n`, all on the same side.
template <class... P>
bool beyond_plane(dvec3 n, dvec3 a, double clear, P... points) {
    // Every compare is made, joined without branches: the same answer as
    // stopping at the first that fails.
    const bool above = ((glm::dot(points - a, n) > clear) & ...);
    const bool below = ((glm::dot(points - a, n) < -clear) & ...);
    return above | below;
}

// Whether the segment's bounds lie farther than `clear` from the triangle's
// bounds, surely: no point within `clear` of the segment then reaches the
// triangle, whatever rounding the exact routines make (slack covers it).
[[gnu::always_inline]] inline bool boxes_apart(dvec3 lo, dvec3 hi, const Tri& t, double clear) {
    const dvec3 tlo = t.lo, thi = t.hi;
    const dvec3 gap = glm::max(dvec3(0.0), glm::max(tlo - hi, lo - thi));
    if (!(glm::dot(gap, gap) > clear * clear)) return false;
    const dvec3 reach = glm::max(glm::max(glm::abs(lo), glm::abs(hi)), t.bound_reach);
    const double near = clear + 1e-9 * (1.0 + std::max({reach.x, reach.y, reach.z}));
    return glm::dot(gap, gap) > near * near * (1.0 + 1e-9);
}

// Whether the capsule is surely farther than `clear` from the triangle.
// The triangle lies in its plane on the inner side of each of its edges, so
// no point of the segment comes nearer it than the plane and the outer side
// of any one edge allow together (the root of the sum of their squares). The
// test is made on squares, with room for rounding many times over what the
// exact routines and this test make.
// `dp` and `dq` are the ends' heights over the triangle's plane,
// glm::dot(s.a - t.a, t.n) and glm::dot(s.b - t.a, t.n), which the callers
// have worked out already.
bool surely_apart(const Segment& s, const Tri& t, double clear, double dp, double dq) {
    const dvec3 reach = glm::max(glm::max(glm::abs(s.a), glm::abs(s.b)), t.corner_reach);
    const double need = clear + s.r + 1e-6 * (1.0 + std::max({reach.x, reach.y, reach.z}));
    const double h = (dp > 0 && dq > 0) || (dp < 0 && dq < 0) ? std::min(std::abs(dp), std::abs(dq)) : 0.0;
    if (h > need) return true;
    const double rest = need * need - h * h;  // what the edges' side must exceed, squared
    // `m` is inward across the edge from `e0`, in the plane, as long as the edge.
    auto outside = [&](dvec3 e0, dvec3 m, double ee) {
        const double out = -std::max(glm::dot(s.a - e0, m), glm::dot(s.b - e0, m));
        return out > 0 && out * out > rest * ee;
    };
    return outside(t.a, t.in_ab, t.ee_ab) || outside(t.b, t.in_bc, t.ee_bc) ||
           outside(t.c, t.in_ca, t.ee_ca);
}

// Whether the box [lo, hi] lies surely farther than `clear` from the segment
// from (0, 0, -h) to (0, 0, h): then so does every point within it. The
// closest points the capsule routines work out lie in their segments' boxes
// up to rounding, which the slack covers many times over.
bool apart_from_axis(dvec3 lo, dvec3 hi, double h, double clear) {
    const dvec3 olo(0.0, 0.0, -h), ohi(0.0, 0.0, h);
    const dvec3 gap = glm::max(dvec3(0.0), glm::max(olo - hi, lo - ohi));
    if (!(glm::dot(gap, gap) > clear * clear)) return false;
    const dvec3 reach = glm::max(glm::max(glm::abs(lo), glm::abs(hi)), glm::abs(ohi));
    const double near = clear + 1e-9 * (1.0 + std::max({reach.x, reach.y, reach.z}));
    return glm::dot(gap, gap) > near * near * (1.0 + 1e-9);
}

// The smallest separation of the capsule from one body, when below `threshold`.
std::optional<Separation> capsule_separation(const Feature& ft, const Segment& s,
                                             double threshold) {
    if (ft.object == nullptr || ft.kind == Feature::Other) return std::nullopt;
    Segment local = to_local(s, ft.pose);
    std::optional<Separation> best;
    auto keep = [&](Separation x) {
        if (x.distance <= threshold && (!best || x.distance < best->distance)) best = x;
    };
    if (ft.kind == Feature::OtherCapsule) {
        const auto* cap = static_cast<const btCapsuleShapeZ*>(ft.object->getCollisionShape());
        double h = z_half_height(*cap);
        const double r = z_radius(*cap);
        // A capsule farther than the threshold is not kept: when the boxes
        // of the two segments are that far apart, it is not worked out.
        if (!apart_from_axis(glm::min(local.a, local.b), glm::max(local.a, local.b), h,
                             local.r + r + threshold))
            keep(capsule_capsule(local, dvec3(0, 0, -h), dvec3(0, 0, h), r));
    } else {
        btVector3 lo, hi;
        local_bounds(local, threshold, lo, hi);
        const dvec3 seg_lo = glm::min(local.a, local.b), seg_hi = glm::max(local.a, local.b);
        // Below half a unit, a separation reported from the plane alone
        // (capsule_triangle's first answers) is past the threshold anyway, so
        // a triangle whose bounds are farther than the threshold is never kept.
        const bool by_bounds = threshold < 0.5;
        for_triangles(ft, lo, hi, [&](const Tri& t, bool) {
            // A triangle lies in its plane: a capsule farther than the
            // threshold from the plane is farther from the triangle.
            if (beyond_plane(t.n, t.a, local.r + threshold, local.a, local.b)) return;
            if (by_bounds && boxes_apart(seg_lo, seg_hi, t, local.r + threshold)) return;
            if (surely_apart(local, t, threshold, glm::dot(local.a - t.a, t.n),
                             glm::dot(local.b - t.a, t.n)))
                return;
            keep(capsule_triangle(local, t));
        });
    }
    if (!best) return std::nullopt;
    return Separation{best->distance, dir_to_world(best->normal, ft.pose),
                      point_to_world(best->point, ft.pose)};
}

// How near a sweep's capsule comes to a feature it is said to meet.
constexpr double kHitGap = 1e-4;

// The distance the capsule travels along `dir` before it meets one separation
// function: the distance between two convex shapes is convex along a straight
// motion, so stepping by distance over approach rate never passes the contact,
// and a feature that the motion does not approach is never met.
template <class Sep>
std::optional<std::pair<double, Separation>> advance(const Segment& s, dvec3 dir,
                                                     double max_distance, Sep&& sep) {
    double t = 0.0;
    for (int i = 0; i < 48; ++i) {
        Separation x = sep(shifted(s, dir * t));
        double rate = glm::dot(dir, x.normal);
        if (x.distance <= kHitGap) {
            if (rate < -1e-6) return std::pair{t, x};
            return std::nullopt;  // touching but moving along or away
        }
        if (rate >= -1e-9) return std::nullopt;
        t += x.distance / -rate;
        if (t > max_distance) return std::nullopt;
    }
    return std::nullopt;
}

// The triangle a sweep most likely meets first: the first, in the walk's
// order, that the motion approaches with the foot of the capsule's nearer end
// inside it. `size()` when there is none. Each candidate carries the heights
// of the capsule's ends over its triangle's plane.
template <class C>
std::size_t likely_first(const std::vector<C>& candidates, const Segment& s, dvec3 dir) {
    if (candidates.size() < 2) return candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Tri& t = *candidates[i].t;
        const double dp = candidates[i].dp, dq = candidates[i].dq;
        if (!((dp > 0 && dq > 0) || (dp < 0 && dq < 0))) continue;
        const double side = dp > 0 ? 1.0 : -1.0;
        if (!(side * glm::dot(dir, t.n) < 0)) continue;
        const bool a_nearer = std::abs(dp) <= std::abs(dq);
        const dvec3 foot = (a_nearer ? s.a : s.b) - t.n * (a_nearer ? dp : dq);
        if (glm::dot(glm::cross(t.ab, foot - t.a), t.n) >= 0 &&
            glm::dot(glm::cross(t.bc, foot - t.b), t.n) >= 0 &&
            glm::dot(glm::cross(t.ca, foot - t.c), t.n) >= 0)
            return i;
    }
    return candidates.size();
}

// The plain walk over a sweep's candidates (soonest first; each advanced up
// to the best so far; stopped at the first one met no sooner than the best)
// gives its answer here with the likely first triangle's hit known up front,
// at `ts`: every other advance may stop at `ts`, past which no triangle can
// win. Where such a stop hides a hit the plain walk would have kept for a
// while (later than `ts`, so never the answer once the likely one is reached),
// the walk keeps a mark; it says nothing when that mark could change where
// the plain walk stops or what it answers, and the plain walk runs instead.
template <class C, class Advance>
std::optional<std::optional<std::pair<double, Separation>>> guided_walk(
    const std::vector<C>& candidates, std::size_t k, const std::pair<double, Separation>& hk,
    double max_distance, Advance&& advance_on) {
    using Hit = std::optional<std::pair<double, Separation>>;
    const double ts = hk.first;
    Hit known;             // the plain walk's best, unless `hidden`
    bool hidden = false;   // the plain walk may hold a hit later than `ts` instead
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const C& t = candidates[i];
        // A hidden best is no later than `known`, so the plain walk stops here too.
        if (known && t.soonest >= known->first) break;
        // Whether the plain walk stops here depends on the hidden hit.
        if (hidden && t.soonest > ts) return std::nullopt;
        if (i == k) {
            // Hidden hits are later than `ts`.
            if (!known || ts < known->first) {
                known = hk;
                hidden = false;
            }
            continue;
        }
        const double full = known ? known->first : max_distance;
        const double bound = std::min(full, ts);
        Hit h = advance_on(t, bound);
        if (h) {
            if (!known || h->first < known->first) known = h;
        } else if (bound < full) {
            hidden = true;
        }
        if (known && known->first <= ts) hidden = false;
    }
    if (hidden) return std::nullopt;
    return known;
}

std::optional<std::pair<double, Separation>> capsule_sweep_body(const Feature& ft, const Segment& s,
                                                                dvec3 dir, double max_distance) {
    if (ft.object == nullptr || ft.kind == Feature::Other) return std::nullopt;
    Segment local = to_local(s, ft.pose);
    dvec3 ldir = to_d(ft.pose.getBasis().transpose() * to_bt(dir));
    std::optional<std::pair<double, Separation>> best;
    auto keep = [&](std::optional<std::pair<double, Separation>> h) {
        if (h && (!best || h->first < best->first)) best = h;
    };
    if (ft.kind == Feature::OtherCapsule) {
        const auto* cap = static_cast<const btCapsuleShapeZ*>(ft.object->getCollisionShape());
        double h = z_half_height(*cap);
        double r = z_radius(*cap);
        // Every segment the advance looks at lies in the box of the start's
        // and the end's ends (each coordinate moves one way as the distance
        // grows, rounding included): when that box is farther from the other
        // capsule's segment than both radii and the gap, nothing is met.
        const Segment end = shifted(local, ldir * max_distance);
        const dvec3 lo = glm::min(glm::min(local.a, local.b), glm::min(end.a, end.b));
        const dvec3 hi = glm::max(glm::max(local.a, local.b), glm::max(end.a, end.b));
        if (!apart_from_axis(lo, hi, h, local.r + r + kHitGap)) {
            keep(advance(local, ldir, max_distance, [&](const Segment& x) {
                return capsule_capsule(x, dvec3(0, 0, -h), dvec3(0, 0, h), r);
            }));
        }
    } else {
        Segment end = shifted(local, ldir * max_distance);
        btVector3 lo1, hi1, lo2, hi2;
        local_bounds(local, 0.01, lo1, hi1);
        local_bounds(end, 0.01, lo2, hi2);
        btVector3 lo = lo1, hi = hi1;
        lo.setMin(lo2);
        hi.setMax(hi2);
        // Each triangle the motion may meet, with the earliest distance at
        // which it could: no capsule point comes within the gap of the
        // triangle before it comes within the gap of its plane.
        struct Candidate {
            double soonest;
            std::size_t seq;
            const Tri* t;
            double dp, dq;  // the start's ends' heights over the triangle's plane
        };
        thread_local std::vector<Candidate> candidates;
        candidates.clear();
        // Triangles made for this sweep alone (a box's faces) are kept here
        // while their candidates live.
        thread_local std::deque<Tri> made;
        made.clear();
        const dvec3 swept_lo = glm::min(glm::min(local.a, local.b), glm::min(end.a, end.b));
        const dvec3 swept_hi = glm::max(glm::max(local.a, local.b), glm::max(end.a, end.b));
        for_triangles(ft, lo, hi, [&](const Tri& t, bool lasting) {
            const dvec3 a = t.a, n = t.n;
            // The swept capsule lies in the hull of its start and its end:
            // when all four segment ends are on one side of the triangle's
            // plane, beyond the radius and the gap, the motion never meets it.
            if (beyond_plane(n, a, local.r + kHitGap, local.a, local.b, end.a, end.b)) return;
            // Nor when the bounds of all of the motion stay farther than the
            // radius and the gap from the triangle's.
            if (boxes_apart(swept_lo, swept_hi, t, local.r + kHitGap)) return;
            const double dp = glm::dot(local.a - a, n), dq = glm::dot(local.b - a, n);
            double soonest = 0.0;
            if ((dp > 0.0) == (dq > 0.0)) {
                const double side = dp > 0.0 ? 1.0 : -1.0;
                const double clear = std::min(side * dp, side * dq) - local.r - kHitGap;
                const double rate = side * glm::dot(ldir, n);
                if (clear > 0.0) soonest = rate < 0.0 ? clear / -rate : max_distance;
            }
            candidates.push_back(
                {soonest, candidates.size(), lasting ? &t : &made.emplace_back(t), dp, dq});
        });
        // Soonest first, so the first hits found rule most of the rest out.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
            return x.soonest < y.soonest || (x.soonest == y.soonest && x.seq < y.seq);
        });
        using Hit = std::optional<std::pair<double, Separation>>;
        auto advance_on = [&](const Candidate& t, double limit) -> Hit {
            // Moving by at most about one unit per unit of the advance, the
            // capsule closes the distance it starts at no faster: a triangle
            // surely farther than the limit is not met within it.
            if (surely_apart(local, *t.t, (1.0 + 1e-6) * limit + kHitGap, t.dp, t.dq))
                return std::nullopt;
            return advance(local, ldir, limit,
                           [&](const Segment& x) { return capsule_triangle(x, *t.t); });
        };
        // The plain walk, soonest first.
        auto walk = [&] {
            Hit found;
            for (const Candidate& t : candidates) {
                const double limit = found ? found->first : max_distance;
                // Met no sooner than the best so far: neither this one nor the rest.
                if (t.soonest >= limit && found) break;
                // A triangle is only kept when met sooner than the best so far;
                // its advance only grows, so it may stop once past that.
                Hit h = advance_on(t, limit);
                if (h && (!found || h->first < found->first)) found = h;
            }
            return found;
        };
        const std::size_t first = likely_first(candidates, local, ldir);
        Hit guess;
        if (first < candidates.size()) guess = advance_on(candidates[first], max_distance);
        std::optional<Hit> answer;
        if (guess) answer = guided_walk(candidates, first, *guess, max_distance, advance_on);
        keep(answer ? *answer : walk());
    }
    if (!best) return std::nullopt;
    Separation& x = best->second;
    x.normal = dir_to_world(x.normal, ft.pose);
    x.point = point_to_world(x.point, ft.pose);
    return best;
}

}  // namespace

// ---------------------------------------------------------------- queries

namespace {

struct Filtering {
    World* world;
    const QueryFilter* filter;
    [[gnu::always_inline]] bool passes(const btCollisionObject* o) const {
        Entity e = entity_of(o);
        // The excluded (most often the querying body itself) first: it is
        // the cheapest test, and every test only ever says no. A list of
        // one, the common case, is one compare.
        const std::vector<Entity>& excluded = filter->excluded;
        if (excluded.size() == 1 ? excluded.front() == e
                                 : std::find(excluded.begin(), excluded.end(), e) != excluded.end())
            return false;
        // A body outlives its entity until the next step; queries never report it.
        if (!world->is_alive(e)) return false;
        const CollisionLayers* l = world->get<CollisionLayers>(e);
        std::uint32_t memberships = l ? l->memberships : kDefaultLayers.memberships;
        if ((memberships & filter->mask) == 0) return false;
        if (filter->predicate && !filter->predicate(e)) return false;
        return true;
    }
};

// The broad phase's leaves filed on a grid over x and y by the cell where
// each leaf's box begins, as the mesh grid files triangles, made afresh for
// each generation of the bodies (the leaves do not change within one): a
// search of a small box then reads a few cells instead of walking the
// trees. It finds the leaves the walk finds: every tree node's box holds
// its leaves', so the walk reaches exactly the leaves whose boxes meet the
// search's, and those are what the cells are tested for. Boxes far larger
// than most are listed apart and always tested. Kept per thread.
struct LeafGrid {
    struct Leaf {
        btDbvtVolume volume;
        const btCollisionObject* object;
    };
    const btCollisionWorld* owner = nullptr;
    std::uint64_t generation = 0;
    bool usable = false;
    double ox = 0.0, oy = 0.0, inv = 0.0, reach_x = 0.0, reach_y = 0.0;
    std::uint32_t nx = 0, ny = 0;
    std::vector<std::uint32_t> starts;  // per cell (x fastest), where its leaves begin; and the end
    std::vector<Leaf> leaves, wide;
    std::vector<Leaf> all;              // scratch of the build
    std::vector<std::uint32_t> home;    // scratch of the build
    std::vector<std::uint32_t> fill;    // scratch of the build
    std::vector<double> sizes;          // scratch of the build

    static std::uint32_t cell(double v, double o, double inv, std::uint32_t n) {
        return static_cast<std::uint32_t>(std::clamp((v - o) * inv, 0.0, static_cast<double>(n - 1)));
    }

    void build(const btCollisionWorld& cw, std::uint64_t gen) {
        owner = &cw;
        generation = gen;
        usable = false;
        const auto& objects = cw.getCollisionObjectArray();
        const int n = objects.size();
        // Few bodies: the walk is as quick.
        if (n < 64) return;
        all.clear();
        sizes.clear();
        for (int i = 0; i < n; ++i) {
            const btCollisionObject* o = objects[i];
            const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
            if (proxy == nullptr || proxy->leaf == nullptr) return;
            const btDbvtVolume& v = proxy->leaf->volume;
            for (int k = 0; k < 3; ++k) {
                if (!std::isfinite(v.Mins()[k]) || !std::isfinite(v.Maxs()[k])) return;
            }
            all.push_back({v, static_cast<const btCollisionObject*>(proxy->m_clientObject)});
            sizes.push_back(std::max(static_cast<double>(v.Maxs().x()) - v.Mins().x(),
                                     static_cast<double>(v.Maxs().y()) - v.Mins().y()));
        }
        auto mid = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
        std::nth_element(sizes.begin(), mid, sizes.end());
        const double wide_at = 4.0 * *mid + 1e-6;
        double lx = 0, ly = 0, hx = 0, hy = 0, size = 1e-6;
        bool first = true;
        wide.clear();
        for (const Leaf& l : all) {
            const double ex = static_cast<double>(l.volume.Maxs().x()) - l.volume.Mins().x();
            const double ey = static_cast<double>(l.volume.Maxs().y()) - l.volume.Mins().y();
            if (ex > wide_at || ey > wide_at) continue;
            size = std::max({size, ex, ey});
            lx = first ? l.volume.Mins().x() : std::min<double>(lx, l.volume.Mins().x());
            ly = first ? l.volume.Mins().y() : std::min<double>(ly, l.volume.Mins().y());
            hx = first ? l.volume.Maxs().x() : std::max<double>(hx, l.volume.Maxs().x());
            hy = first ? l.volume.Maxs().y() : std::max<double>(hy, l.volume.Maxs().y());
            first = false;
        }
        // Cells as large as the largest filed box, and no more of them than
        // about two to a body.
        size = std::max({size, std::sqrt((hx - lx) * (hy - ly) / (2.0 * n)), (hx - lx) / 1024.0,
                         (hy - ly) / 1024.0});
        ox = lx;
        oy = ly;
        inv = 1.0 / size;
        nx = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hx - lx) * inv) + 1.0));
        ny = static_cast<std::uint32_t>(std::min(1024.0, std::floor((hy - ly) * inv) + 1.0));
        reach_x = reach_y = 0.0;
        starts.assign(static_cast<std::size_t>(nx) * ny + 1, 0);
        home.assign(all.size(), UINT32_MAX);
        for (std::size_t i = 0; i < all.size(); ++i) {
            const btDbvtVolume& v = all[i].volume;
            const double ex = static_cast<double>(v.Maxs().x()) - v.Mins().x();
            const double ey = static_cast<double>(v.Maxs().y()) - v.Mins().y();
            if (ex > wide_at || ey > wide_at) {
                wide.push_back(all[i]);
                continue;
            }
            reach_x = std::max(reach_x, ex);
            reach_y = std::max(reach_y, ey);
            home[i] = cell(v.Mins().y(), oy, inv, ny) * nx + cell(v.Mins().x(), ox, inv, nx);
            ++starts[home[i]];
        }
        // Room for the rounding of the search's corner less the reach.
        reach_x = reach_x * (1.0 + 1e-6) + 1e-3 * size;
        reach_y = reach_y * (1.0 + 1e-6) + 1e-3 * size;
        std::uint32_t sum = 0;
        for (auto& c : starts) {
            const std::uint32_t count = c;
            c = sum;
            sum += count;
        }
        leaves.resize(sum);
        fill.assign(starts.begin(), starts.end());
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (home[i] != UINT32_MAX) leaves[fill[home[i]]++] = all[i];
        }
        usable = true;
    }
};
thread_local LeafGrid t_leaf_grid;

// The bodies whose broad-phase boxes meet [lo, hi], in entity order: the
// broad phase walks its trees in an order of its own, and results must not
// depend on it. The list lives in storage kept per thread and handed out one
// per live search, so that a search allocates nothing once warm and nested
// searches never share a list. Given the bodies' generation, a small search
// reads the leaf grid of that generation instead of walking the trees.
class ObjectsInBox {
public:
    ObjectsInBox(btCollisionWorld& cw, const btVector3& lo, const btVector3& hi,
                 std::uint64_t generation = 0) {
        if (t_lists.size() <= t_live) t_lists.push_back(std::make_unique<std::vector<const btCollisionObject*>>());
        list_ = t_lists[t_live++].get();
        list_->clear();
        const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
        if (generation == 0 || !from_grid(cw, box, generation)) {
            // The world's broad phase is always the dynamic tree the collision
            // world was made with. Its two trees are walked here as its own box
            // test walks them, with the same overlap test, but without the stack
            // it allocates and the two calls it makes per body found.
            const auto& bp = static_cast<const btDbvtBroadphase&>(*cw.getBroadphase());
            collect(bp.m_sets[0].m_root, box, *list_);
            collect(bp.m_sets[1].m_root, box, *list_);
        }
        // Entities are one to a body, so every sort gives the same order; the
        // few bodies of a small search are put in order in place.
        auto& l = *list_;
        if (l.size() <= 8) {
            for (std::size_t i = 1; i < l.size(); ++i) {
                const btCollisionObject* o = l[i];
                const Entity e = entity_of(o);
                std::size_t j = i;
                for (; j > 0 && e < entity_of(l[j - 1]); --j) l[j] = l[j - 1];
                l[j] = o;
            }
        } else {
            std::sort(l.begin(), l.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
                return entity_of(a) < entity_of(b);
            });
        }
    }

    // The search on the leaf grid, when it can answer (a finite box over
    // few cells).
    bool from_grid(const btCollisionWorld& cw, const btDbvtVolume& box, std::uint64_t generation) {
        LeafGrid& g = t_leaf_grid;
        if (g.owner != &cw || g.generation != generation) g.build(cw, generation);
        if (!g.usable) return false;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(box.Mins()[k]) || !std::isfinite(box.Maxs()[k])) return false;
        }
        const std::uint32_t x0 = LeafGrid::cell(static_cast<double>(box.Mins().x()) - g.reach_x, g.ox, g.inv, g.nx);
        const std::uint32_t x1 = LeafGrid::cell(box.Maxs().x(), g.ox, g.inv, g.nx);
        const std::uint32_t y0 = LeafGrid::cell(static_cast<double>(box.Mins().y()) - g.reach_y, g.oy, g.inv, g.ny);
        const std::uint32_t y1 = LeafGrid::cell(box.Maxs().y(), g.oy, g.inv, g.ny);
        const bool none = x0 > x1 || y0 > y1;
        if (!none && (x1 - x0 + 1) * (y1 - y0 + 1) > 64) return false;
        if (!none) {
            for (std::uint32_t y = y0; y <= y1; ++y) {
                const std::uint32_t* row = g.starts.data() + static_cast<std::size_t>(y) * g.nx;
                for (std::uint32_t k = row[x0]; k < row[x1 + 1]; ++k) {
                    if (meets(g.leaves[k].volume, box)) list_->push_back(g.leaves[k].object);
                }
            }
        }
        for (const LeafGrid::Leaf& l : g.wide) {
            if (meets(l.volume, box)) list_->push_back(l.object);
        }
        return true;
    }
    ~ObjectsInBox() { --t_live; }

    // The tree's overlap test (its plain form, the one Bullet is built with
    // here): with SSE, two compares of four lanes with the same answers, NaN
    // included; the fourth lane is ignored.
    static bool meets(const btDbvtVolume& v, const btDbvtVolume& box) {
#if defined(__SSE2__)
        const __m128 below = _mm_cmple_ps(_mm_loadu_ps(&v.Mins().x()), _mm_loadu_ps(&box.Maxs().x()));
        const __m128 above = _mm_cmpge_ps(_mm_loadu_ps(&v.Maxs().x()), _mm_loadu_ps(&box.Mins().x()));
        return (_mm_movemask_ps(_mm_and_ps(below, above)) & 7) == 7;
#else
        return Intersect(v, box);
#endif
    }

    static void collect(const btDbvtNode* root, const btDbvtVolume& box,
                        std::vector<const btCollisionObject*>& out) {
        // Only nodes that meet the box are stacked.
        if (root == nullptr || !meets(root->volume, box)) return;
        thread_local std::vector<const btDbvtNode*> stack;
        stack.clear();
        stack.push_back(root);
        while (!stack.empty()) {
            const btDbvtNode* n = stack.back();
            stack.pop_back();
            if (n->isinternal()) {
                if (meets(n->childs[0]->volume, box)) stack.push_back(n->childs[0]);
                if (meets(n->childs[1]->volume, box)) stack.push_back(n->childs[1]);
            } else {
                const auto* proxy = static_cast<const btDbvtProxy*>(n->data);
                out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            }
        }
    }
    ObjectsInBox(const ObjectsInBox&) = delete;
    ObjectsInBox& operator=(const ObjectsInBox&) = delete;

    auto begin() const { return list_->cbegin(); }
    auto end() const { return list_->cend(); }

private:
    static thread_local std::vector<std::unique_ptr<std::vector<const btCollisionObject*>>> t_lists;
    static thread_local std::size_t t_live;
    std::vector<const btCollisionObject*>* list_;
};
thread_local std::vector<std::unique_ptr<std::vector<const btCollisionObject*>>> ObjectsInBox::t_lists;
thread_local std::size_t ObjectsInBox::t_live = 0;

btCollisionWorld& collision_world(World& w) { return w.resource_mut<PhysicsWorld>().impl().world; }

// What a capsule may meet within a region of the world: the bodies passing a
// filter, in entity order, and each mesh's triangles in the region. One
// character move makes several queries over nearly the same place (push-out,
// sweeps, push-out); gathering once spares each the broad phase and the tree
// walk. A query whose box the region does not cover makes its own search, so
// results never depend on the region: the bodies and triangles a query keeps
// are those its own search would find, in the same order.
struct Neighbourhood {
    const PhysicsWorld::Impl* owner = nullptr;
    std::uint64_t generation = 0;
    btVector3 lo, hi;
    std::vector<Feature> features;  // every body there; queries apply their filters
    std::vector<std::uint32_t> tris;  // places in the meshes' leaf arrays

    // A query's box (world) may be widened in a body's rotated frame by up to
    // √3 times its padding; `slack` is that widening.
    bool covers(const btVector3& qlo, const btVector3& qhi, float slack) const {
        return qlo.x() - slack >= lo.x() && qlo.y() - slack >= lo.y() &&
               qlo.z() - slack >= lo.z() && qhi.x() + slack <= hi.x() &&
               qhi.y() + slack <= hi.y() && qhi.z() + slack <= hi.z();
    }
};

// A box's bounds in a body's frame.
void box_to_local(const btVector3& lo, const btVector3& hi, const btTransform& pose,
                  glm::vec3& llo, glm::vec3& lhi) {
    // Unturned (most meshes are), each corner only moves by the origin, and
    // rounding keeps their order: the corners' bounds are the moved box's.
    // The walk only compares with them, so a zero's sign does not matter.
    if (unit_basis(pose.getBasis())) {
        llo = gl(lo - pose.getOrigin());
        lhi = gl(hi - pose.getOrigin());
        return;
    }
    llo = lhi = gl(pose.invXform(lo));
    for (int i = 1; i < 8; ++i) {
        btVector3 c((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(),
                    (i & 4) ? hi.z() : lo.z());
        glm::vec3 l = gl(pose.invXform(c));
        llo = glm::min(llo, l);
        lhi = glm::max(lhi, l);
    }
}

void gather(World& world, const btVector3& lo, const btVector3& hi, Neighbourhood& out) {
    const auto& pw = world.resource<PhysicsWorld>().impl();
    out.owner = &pw;
    out.generation = pw.generation;
    out.lo = lo;
    out.hi = hi;
    out.features.clear();
    out.tris.clear();
    thread_local std::vector<std::size_t> starts;
    starts.clear();
    for (const btCollisionObject* o : ObjectsInBox(collision_world(world), lo, hi, pw.generation)) {
        Feature ft = feature_of(o);
        starts.push_back(out.tris.size());
        if (ft.kind == Feature::Triangles) {
            const auto* mesh = static_cast<const TriMesh::Impl*>(
                static_cast<const btBvhTriangleMeshShape*>(o->getCollisionShape())
                    ->getUserPointer());
            if (mesh != nullptr && !mesh->nodes.empty()) {
                glm::vec3 llo, lhi;
                box_to_local(lo, hi, ft.pose, llo, lhi);
                mesh_places(*mesh, llo, lhi, out.tris);
                ft.gathered = true;
                ft.mesh = mesh;
            }
        }
        out.features.push_back(ft);
    }
    // The list is complete: its addresses no longer move.
    for (std::size_t i = 0; i < out.features.size(); ++i) {
        Feature& ft = out.features[i];
        if (!ft.gathered) continue;
        const std::size_t end = i + 1 < out.features.size() ? starts[i + 1] : out.tris.size();
        ft.tris = out.tris.data() + starts[i];
        ft.tri_count = end - starts[i];
    }
}

// The innermost live `LocalQueries` region of this thread.
thread_local Neighbourhood* t_region = nullptr;

// The region to answer a query on `world` from, when one is live and
// still current.
const Neighbourhood* live_region(World& world) {
    if (t_region == nullptr) return nullptr;
    const auto& pw = world.resource<PhysicsWorld>().impl();
    if (t_region->owner != &pw || t_region->generation != pw.generation) return nullptr;
    return t_region;
}

struct Contact {
    const btCollisionObject* other;
    glm::vec3 normal;  // from the other body toward the query shape
    glm::vec3 point;   // on the other body
    float distance;    // negative when overlapping
};

class ContactCollector : public btManifoldResult {
public:
    ContactCollector(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                     float threshold, std::vector<Contact>& out)
        : btManifoldResult(a, b), out_(&out), other_(b->getCollisionObject()) {
        m_closestPointDistanceThreshold = threshold;
    }
    void addContactPoint(const btVector3& normal_on_b, const btVector3& point_on_b,
                         btScalar depth) override {
        if (depth > m_closestPointDistanceThreshold) return;
        bool swapped =
            m_manifoldPtr && m_manifoldPtr->getBody0() != m_body0Wrap->getCollisionObject();
        btVector3 n = swapped ? -normal_on_b : normal_on_b;
        btVector3 p = swapped ? point_on_b + normal_on_b * depth : point_on_b;
        out_->push_back(Contact{other_, gl(n), gl(p), depth});
    }

private:
    std::vector<Contact>* out_;
    const btCollisionObject* other_;
};

// Bullet's closest points of a convex shape at a pose and one body. The
// stand-in body for the shape is made here, where an algorithm runs: a
// capsule among triangles and capsules never needs one, and the body is big
// enough that making it for every query showed. (Bullet's algorithms only
// read it, so one per call is the same as one per query.)
[[gnu::noinline]] void convex_contacts(btCollisionWorld& cw, const btConvexShape& shape,
                                       const btTransform& at, const btCollisionObject* other,
                                       float threshold, std::vector<Contact>& out) {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(at);
    btCollisionObjectWrapper a(nullptr, &shape, &probe, at, -1, -1);
    btCollisionObjectWrapper b(nullptr, other->getCollisionShape(), other,
                               other->getWorldTransform(), -1, -1);
    btCollisionAlgorithm* algo =
        cw.getDispatcher()->findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algo == nullptr) return;
    ContactCollector result(&a, &b, threshold, out);
    algo->processCollision(&a, &b, cw.getDispatchInfo(), &result);
    algo->~btCollisionAlgorithm();
    cw.getDispatcher()->freeCollisionAlgorithm(algo);
}

// Contacts of a convex shape at a pose with every passing body, closer than
// `threshold`, in entity order. A capsule gets one contact per body: its
// smallest separation.
std::vector<Contact> contacts(World& world, const Collider& collider, const btConvexShape& shape,
                              const btTransform& at, float threshold, const QueryFilter& filter) {
    const Capsule* capsule = std::get_if<Capsule>(&collider.shape);
    btCollisionWorld& cw = collision_world(world);
    btVector3 lo, hi;
    shape_bounds(shape, at, lo, hi);
    btVector3 pad(threshold, threshold, threshold);
    lo -= pad;
    hi += pad;

    std::vector<Contact> out;
    const Neighbourhood* near = live_region(world);
    if (capsule != nullptr && near != nullptr && near->covers(lo, hi, 0.75f * threshold)) {
        Segment seg = capsule_segment(*capsule, gl(at.getOrigin()), rotation_of(at));
        Filtering pass{&world, &filter};
        for (const Feature& ft : near->features) {
            // An empty shape's feature has no object, and nothing to meet.
            if (ft.object == nullptr || !pass.passes(ft.object)) continue;
            if (ft.kind == Feature::Triangles || ft.kind == Feature::OtherCapsule) {
                if (auto x = capsule_separation(ft, seg, threshold)) {
                    out.push_back(Contact{ft.object, glm::vec3(x->normal), glm::vec3(x->point),
                                          static_cast<float>(x->distance)});
                }
                continue;
            }
            if (ft.object == nullptr) continue;
            convex_contacts(cw, shape, at, ft.object, threshold, out);
        }
        return out;
    }
    const ObjectsInBox found(cw, lo, hi, world.resource<PhysicsWorld>().impl().generation);
    Filtering pass{&world, &filter};
    for (const btCollisionObject* other : found) {
        if (!pass.passes(other)) continue;
        if (capsule != nullptr) {
            Feature ft = feature_of(other);
            if (ft.kind == Feature::Triangles || ft.kind == Feature::OtherCapsule) {
                Segment seg = capsule_segment(*capsule, gl(at.getOrigin()), rotation_of(at));
                if (auto x = capsule_separation(ft, seg, threshold)) {
                    out.push_back(Contact{other, glm::vec3(x->normal), glm::vec3(x->point),
                                          static_cast<float>(x->distance)});
                }
                continue;
            }
            if (ft.object == nullptr) continue;
        }
        convex_contacts(cw, shape, at, other, threshold, out);
    }
    return out;
}

struct SweepHit {
    const btCollisionObject* other = nullptr;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

std::optional<SweepHit> capsule_sweep(World& world, const Capsule& capsule,
                                      const btConvexShape& shape, glm::vec3 from, glm::quat rot,
                                      glm::vec3 dir, float max_distance,
                                      const QueryFilter& filter) {
    btVector3 lo1, hi1, lo2, hi2;
    shape_bounds(shape, from, rot, lo1, hi1);
    shape_bounds(shape, from + dir * max_distance, rot, lo2, hi2);
    lo1.setMin(lo2);
    hi1.setMax(hi2);
    Segment seg = capsule_segment(capsule, from, rot);
    std::optional<SweepHit> best;
    auto consider = [&](const Feature& ft) {
        auto hit = capsule_sweep_body(ft, seg, dvec3(dir), max_distance);
        if (!hit) return;
        auto d = static_cast<float>(hit->first);
        if (!best || d < best->distance) {
            best = SweepHit{ft.object, d, glm::vec3(hit->second.point),
                            glm::vec3(glm::normalize(hit->second.normal))};
        }
    };
    Filtering pass{&world, &filter};
    // The sweep pads its local bounds by 0.01 (capsule_sweep_body).
    const Neighbourhood* near = live_region(world);
    if (near != nullptr && near->covers(lo1, hi1, 0.02f)) {
        for (const Feature& ft : near->features) {
            // An empty shape's feature has no object, and nothing to meet.
            if (ft.object != nullptr && pass.passes(ft.object)) consider(ft);
        }
        return best;
    }
    const ObjectsInBox found(collision_world(world), lo1, hi1,
                             world.resource<PhysicsWorld>().impl().generation);
    for (const btCollisionObject* other : found) {
        if (pass.passes(other)) consider(feature_of(other));
    }
    return best;
}

// The first body that a convex shape meets moving from `from` by `dir * max_distance`.
std::optional<SweepHit> sweep(World& world, const Collider& collider, const btConvexShape& shape,
                              glm::vec3 from, glm::quat rot, glm::vec3 dir, float max_distance,
                              const QueryFilter& filter) {
    if (!(max_distance > 0.0f)) return std::nullopt;
    if (const auto* capsule = std::get_if<Capsule>(&collider.shape)) {
        return capsule_sweep(world, *capsule, shape, from, rot, dir, max_distance, filter);
    }
    struct Callback : btCollisionWorld::ClosestConvexResultCallback {
        Filtering pass;
        btVector3 motion;
        Callback(const btVector3& a, const btVector3& b, Filtering f)
            : ClosestConvexResultCallback(a, b), pass(f), motion(b - a) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return pass.passes(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool normal_in_world) override {
            btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                          : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                r.m_hitNormalLocal;
            // A surface that does not face against the motion does not stop it:
            // a shape touching the floor moves along it freely.
            if (n.dot(motion) >= -1e-4f * motion.length() * n.length()) return m_closestHitFraction;
            return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
        }
    };
    glm::vec3 to = from + dir * max_distance;
    Callback cb(bt(from), bt(to), Filtering{&world, &filter});
    collision_world(world).convexSweepTest(&shape, pose(from, rot), pose(to, rot), cb, 0.0f);
    if (!cb.hasHit()) return std::nullopt;
    SweepHit hit;
    hit.other = cb.m_hitCollisionObject;
    hit.distance = cb.m_closestHitFraction * max_distance;
    hit.point = gl(cb.m_hitPointWorld);
    glm::vec3 n = gl(cb.m_hitNormalWorld);
    float len = glm::length(n);
    hit.normal = len > 0.0f ? n / len : -dir;
    // The normal faces the moving shape.
    if (glm::dot(hit.normal, dir) > 0.0f) hit.normal = -hit.normal;
    return hit;
}

const Contact* deepest(const std::vector<Contact>& cs) {
    const Contact* best = nullptr;
    for (const Contact& c : cs) {
        if (best == nullptr || c.distance < best->distance) best = &c;
    }
    return best;
}

glm::vec3 unit_or_zero(glm::vec3 v) {
    float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

bool point_in(const btCollisionObject* o, glm::vec3 p) {
    const btCollisionShape* s = o->getCollisionShape();
    btVector3 local = o->getWorldTransform().invXform(bt(p));
    if (const auto* cap = dynamic_cast<const btCapsuleShapeZ*>(s)) {
        float h = cap->getHalfHeight();
        float z = std::clamp(local.z(), -h, h);
        btVector3 d = local - btVector3(0, 0, z);
        return d.length2() <= cap->getRadius() * cap->getRadius();
    }
    if (const auto* box = dynamic_cast<const btBoxShape*>(s)) {
        btVector3 h = box->getHalfExtentsWithMargin();
        return std::abs(local.x()) <= h.x() && std::abs(local.y()) <= h.y() &&
               std::abs(local.z()) <= h.z();
    }
    return false;  // meshes are surfaces, not solids
}

}  // namespace

std::vector<Entity> point_intersections(World& world, glm::vec3 point, const QueryFilter& filter) {
    btCollisionWorld& cw = collision_world(world);
    Filtering pass{&world, &filter};
    std::vector<Entity> out;
    for (const btCollisionObject* o :
         ObjectsInBox(cw, bt(point), bt(point), world.resource<PhysicsWorld>().impl().generation)) {
        if (pass.passes(o) && point_in(o, point)) out.push_back(entity_of(o));
    }
    return out;
}

namespace {

// Whether a ray surely passes a capsule by: the shortest distance between the
// ray's segment and the capsule's axis is more than its radius and a slack
// far above the convex cast's own tolerance. The broad phase finds every
// body whose box the ray crosses, and in a crowd the ray crosses many boxes
// it never reaches the body of; each would cost a convex cast that misses.
// Only sure misses are skipped, so the casts that remain find what all of
// them would, and the closest hit is the same.
bool ray_surely_misses_capsule(const btCollisionObject* o, const btVector3& from, const btVector3& to) {
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
    const auto* cap = static_cast<const btCapsuleShape*>(shape);
    const int up = cap->getUpAxis();
    const btTransform& t = o->getWorldTransform();
    btVector3 half(0, 0, 0);
    half[up] = cap->getHalfHeight();
    const btVector3 a0 = t * -half, a1 = t * half;
    // The closest points of two segments, in double precision.
    const auto d = [](const btVector3& v) { return std::array<double, 3>{v.x(), v.y(), v.z()}; };
    const auto p = d(from), q = d(to), c0 = d(a0), c1 = d(a1);
    std::array<double, 3> u{}, v{}, w{};
    for (int k = 0; k < 3; ++k) {
        u[k] = q[k] - p[k];
        v[k] = c1[k] - c0[k];
        w[k] = p[k] - c0[k];
    }
    const auto dot = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const double a = dot(u, u), b = dot(u, v), c = dot(v, v), dd = dot(u, w), e = dot(v, w);
    const double den = a * c - b * b;
    double sc = 0.0, tc = 0.0;
    if (a <= 1e-12) {
        tc = c > 1e-12 ? std::clamp(e / c, 0.0, 1.0) : 0.0;
    } else if (c <= 1e-12) {
        sc = std::clamp(-dd / a, 0.0, 1.0);
    } else {
        sc = den > 1e-12 * a * c ? std::clamp((b * e - c * dd) / den, 0.0, 1.0) : 0.0;
        tc = (b * sc + e) / c;
        if (tc < 0.0) {
            tc = 0.0;
            sc = std::clamp(-dd / a, 0.0, 1.0);
        } else if (tc > 1.0) {
            tc = 1.0;
            sc = std::clamp((b - dd) / a, 0.0, 1.0);
        }
    }
    double dist2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double x = w[k] + sc * u[k] - tc * v[k];
        dist2 += x * x;
    }
    const double radius = cap->getRadius();
    const double reach = radius * (1.0 + 1e-3) + 1.0;
    return dist2 > reach * reach;
}

// The collision world's ray test, with the bodies taken nearest first. The
// broad phase gives the bodies whose boxes the ray crosses (the same set as
// the collision world's own ray test, by the same walk), in an order of its
// trees; tested in that order, a ray into a crowd casts against every body
// in it. Tested in the order in which the ray enters their boxes, the test
// stops at the first box entered beyond the nearest hit so far: a body can
// be hit only inside its box. Each body's cast is the one the collision
// world makes and does not depend on the others, so the nearest hit is the
// same (two bodies hit at exactly the same distance aside, where the one
// first in entity order wins).
void ray_test_nearest_first(btCollisionWorld& cw, const btVector3& from, const btVector3& to,
                            btCollisionWorld::RayResultCallback& cb) {
    struct Candidate {
        double enter;
        Entity entity;
        btCollisionObject* object;
    };
    struct Gather : btBroadphaseRayCallback {
        std::vector<Candidate>* out;
        bool process(const btBroadphaseProxy* proxy) override {
            out->push_back({0.0, Entity{}, static_cast<btCollisionObject*>(proxy->m_clientObject)});
            return true;
        }
    };
    thread_local std::vector<std::unique_ptr<std::vector<Candidate>>> lists;
    thread_local std::size_t live = 0;
    if (lists.size() <= live) lists.push_back(std::make_unique<std::vector<Candidate>>());
    std::vector<Candidate>& found = *lists[live++];
    struct Release {
        std::size_t& live;
        ~Release() { --live; }
    } release{live};
    found.clear();
    Gather gather;
    gather.out = &found;
    // The ray's cached terms exactly as the collision world's ray test sets them.
    btVector3 dir = to - from;
    dir.normalize();
    gather.m_rayDirectionInverse[0] = dir[0] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[0];
    gather.m_rayDirectionInverse[1] = dir[1] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[1];
    gather.m_rayDirectionInverse[2] = dir[2] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[2];
    gather.m_signs[0] = gather.m_rayDirectionInverse[0] < 0.0;
    gather.m_signs[1] = gather.m_rayDirectionInverse[1] < 0.0;
    gather.m_signs[2] = gather.m_rayDirectionInverse[2] < 0.0;
    gather.m_lambda_max = dir.dot(to - from);
    cw.getBroadphase()->rayTest(from, to, gather);
    const double fx = from.x(), fy = from.y(), fz = from.z();
    const double dx = to.x() - fx, dy = to.y() - fy, dz = to.z() - fz;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    std::size_t kept = 0;
    for (Candidate& c : found) {
        if (!cb.needsCollision(c.object->getBroadphaseHandle())) continue;
        // Where the ray enters the body's box, as a fraction of the ray.
        const btBroadphaseProxy* proxy = c.object->getBroadphaseHandle();
        double enter = 0.0, leave = 1.0;
        const double o[3] = {fx, fy, fz}, d[3] = {dx, dy, dz};
        for (int k = 0; k < 3; ++k) {
            const double lo = proxy->m_aabbMin[k], hi = proxy->m_aabbMax[k];
            if (d[k] == 0.0) continue;
            double t0 = (lo - o[k]) / d[k], t1 = (hi - o[k]) / d[k];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        (void)leave;  // the broad phase already found the ray in the box
        c.enter = enter;
        c.entity = entity_of(c.object);
        found[kept++] = c;
    }
    found.resize(kept);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.enter < b.enter || (a.enter == b.enter && a.entity < b.entity);
    });
    // A cast may stop a hair before the surface it meets: a centimetre of
    // slack keeps every box that could still hold a nearer hit.
    const double slack = length > 0.0 ? 1.0 / length : 1.0;
    btTransform from_t, to_t;
    from_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setIdentity();
    to_t.setOrigin(to);
    for (const Candidate& c : found) {
        if (cb.hasHit() && c.enter - slack > static_cast<double>(cb.m_closestHitFraction)) break;
        btCollisionWorld::rayTestSingle(from_t, to_t, c.object, c.object->getCollisionShape(),
                                        c.object->getWorldTransform(), cb);
    }
}

}  // namespace

std::optional<RayHit> cast_ray(World& world, glm::vec3 origin, glm::vec3 direction,
                               float max_distance, bool solid, const QueryFilter& filter) {
    glm::vec3 dir = unit_or_zero(direction);
    if (solid) {
        auto inside = point_intersections(world, origin, filter);
        if (!inside.empty()) return RayHit{inside.front(), 0.0f, origin, glm::vec3(0.0f)};
    }
    if (dir == glm::vec3(0.0f) || !(max_distance > 0.0f)) return std::nullopt;
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Filtering pass;
        Callback(const btVector3& a, const btVector3& b, Filtering f)
            : ClosestRayResultCallback(a, b), pass(f) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return pass.passes(o) && !ray_surely_misses_capsule(o, m_rayFromWorld, m_rayToWorld);
        }
    };
    glm::vec3 to = origin + dir * max_distance;
    Callback cb(bt(origin), bt(to), Filtering{&world, &filter});
    ray_test_nearest_first(collision_world(world), bt(origin), bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    RayHit hit;
    hit.entity = entity_of(cb.m_collisionObject);
    hit.distance = cb.m_closestHitFraction * max_distance;
    hit.point = gl(cb.m_hitPointWorld);
    hit.normal = unit_or_zero(gl(cb.m_hitNormalWorld));
    if (glm::dot(hit.normal, dir) > 0.0f) hit.normal = -hit.normal;
    return hit;
}

std::optional<ShapeHit> cast_shape(World& world, const Collider& shape, glm::vec3 origin,
                                   glm::quat rotation, glm::vec3 direction, float max_distance,
                                   const QueryFilter& filter) {
    const QueryConvex convex(shape);
    if (!convex) return std::nullopt;
    float unit = length_unit(world);
    btTransform at = pose(origin, rotation);
    auto touching = contacts(world, shape, *convex, at, kTouchTolerance * unit, filter);
    if (const Contact* c = deepest(touching)) {
        return ShapeHit{entity_of(c->other), 0.0f, c->point, unit_or_zero(c->normal)};
    }
    glm::vec3 dir = unit_or_zero(direction);
    if (dir == glm::vec3(0.0f)) return std::nullopt;
    auto hit = sweep(world, shape, *convex, origin, rotation, dir, max_distance, filter);
    if (!hit) return std::nullopt;
    return ShapeHit{entity_of(hit->other), hit->distance, hit->point, hit->normal};
}

std::vector<Entity> shape_intersections(World& world, const Collider& shape, glm::vec3 position,
                                        glm::quat rotation, const QueryFilter& filter) {
    const QueryConvex convex(shape);
    if (!convex) return {};
    float unit = length_unit(world);
    auto cs =
        contacts(world, shape, *convex, pose(position, rotation), kTouchTolerance * unit, filter);
    std::vector<Entity> out;
    for (const Contact& c : cs) out.push_back(entity_of(c.other));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// ---------------------------------------------------------------- move and slide

namespace {

// Removes from `v` what points into any of the planes: along the one plane
// that leaves it clear of the others, else along the crease of two, else all.
glm::vec3 project_on_planes(glm::vec3 v, const std::vector<glm::vec3>& planes) {
    constexpr float eps = 1e-5f;
    auto clear_of_all = [&](glm::vec3 c) {
        for (glm::vec3 n : planes) {
            if (glm::dot(c, n) < -eps) return false;
        }
        return true;
    };
    if (clear_of_all(v)) return v;
    for (glm::vec3 n : planes) {
        float d = glm::dot(v, n);
        if (d >= 0.0f) continue;
        glm::vec3 c = v - d * n;
        if (clear_of_all(c)) return c;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
        for (std::size_t j = i + 1; j < planes.size(); ++j) {
            glm::vec3 crease = glm::cross(planes[i], planes[j]);
            float len = glm::length(crease);
            if (len < 1e-6f) continue;
            crease /= len;
            glm::vec3 c = crease * glm::dot(v, crease);
            if (clear_of_all(c)) return c;
        }
    }
    return glm::vec3(0.0f);
}

void remember_plane(std::vector<glm::vec3>& planes, glm::vec3 n, const MoveAndSlideConfig& cfg) {
    for (glm::vec3 p : planes) {
        if (glm::dot(p, n) >= cfg.plane_merge_cos) return;
    }
    if (planes.size() < cfg.max_planes) planes.push_back(n);
}

glm::vec3 push_out(World& world, const Collider& collider, const btConvexShape& shape,
                   glm::vec3 pos, glm::quat rot, const MoveAndSlideConfig& cfg, float unit,
                   const QueryFilter& filter,
                   const std::function<void(const SlideContact&)>& on_contact) {
    const float tolerance = cfg.penetration_tolerance * unit;
    const float max_step = cfg.max_correction * unit;
    for (int i = 0; i < cfg.depenetration_iterations; ++i) {
        auto cs = contacts(world, collider, shape, pose(pos, rot), 0.0f, filter);
        const Contact* c = deepest(cs);
        if (c == nullptr || -c->distance <= tolerance) break;
        glm::vec3 n = unit_or_zero(c->normal);
        if (n == glm::vec3(0.0f)) break;
        if (on_contact) on_contact(SlideContact{entity_of(c->other), c->point, n, false});
        pos += n * std::min(-c->distance, max_step);
    }
    return pos;
}

}  // namespace

MoveAndSlideResult move_and_slide(World& world, const Collider& shape, glm::vec3 position,
                                  glm::quat rotation, glm::vec3 velocity, float dt,
                                  const MoveAndSlideConfig& config, const QueryFilter& filter,
                                  const std::function<void(const SlideContact&)>& on_contact) {
    const QueryConvex convex(shape);
    if (!convex) return MoveAndSlideResult{position, velocity};
    const float unit = length_unit(world);
    const float skin = config.skin * unit;
    std::vector<glm::vec3> planes = config.planes;
    // A capsule's whole move is gathered once, unless a live region already
    // holds it: the place it may reach this step, with some room for the
    // push-outs (queries reaching farther search alone).
    std::optional<LocalQueries> local;
    if (const auto* capsule = std::get_if<Capsule>(&shape.shape)) {
        btVector3 lo, hi, lo2, hi2;
        shape_bounds(*convex, position, rotation, lo, hi);
        shape_bounds(*convex, position + velocity * dt, rotation, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        const float room = 2.0f * skin + 0.25f * capsule->radius;
        const btVector3 pad(room, room, room);
        lo -= pad;
        hi += pad;
        const Neighbourhood* live = live_region(world);
        if (std::isfinite(lo.x() + lo.y() + lo.z() + hi.x() + hi.y() + hi.z()) &&
            !(live != nullptr && live->covers(lo, hi, 0.0f)))
            local.emplace(world, gl(lo), gl(hi));
    }
    glm::vec3 pos =
        push_out(world, shape, *convex, position, rotation, config, unit, filter, on_contact);
    // When the start needed no push and no sweep met anything, the path was
    // clear all the way and the final push-out could only find nothing.
    bool touched = pos != position;
    glm::vec3 v = project_on_planes(velocity, planes);
    float remaining = dt;
    for (int k = 0; k < config.max_sweeps && remaining > 0.0f; ++k) {
        glm::vec3 disp = v * remaining;
        float len = glm::length(disp);
        if (!(len > 1e-6f)) break;
        glm::vec3 dir = disp / len;
        auto hit = sweep(world, shape, *convex, pos, rotation, dir, len, filter);
        if (!hit) {
            pos += disp;
            remaining = 0.0f;
            break;
        }
        touched = true;
        float moved = std::max(0.0f, hit->distance - skin);
        pos += dir * moved;
        remaining *= std::clamp(1.0f - moved / len, 0.0f, 1.0f);
        if (on_contact)
            on_contact(SlideContact{entity_of(hit->other), hit->point, hit->normal, true});
        remember_plane(planes, hit->normal, config);
        v = project_on_planes(v, planes);
    }
    if (touched)
        pos = push_out(world, shape, *convex, pos, rotation, config, unit, filter, on_contact);
    return MoveAndSlideResult{pos, v};
}

namespace {
// Regions of the live `LocalQueries` of this thread, innermost last; kept
// between uses so their lists keep their storage.
thread_local std::vector<std::unique_ptr<Neighbourhood>> t_regions;
thread_local std::size_t t_regions_live = 0;
}  // namespace

LocalQueries::LocalQueries(World& world, glm::vec3 lo, glm::vec3 hi)
    : previous_(t_region), own_(nullptr) {
    if (!world.has_resource<PhysicsWorld>()) return;
    if (t_regions.size() <= t_regions_live) t_regions.push_back(std::make_unique<Neighbourhood>());
    auto* region = t_regions[t_regions_live++].get();
    gather(world, bt(lo), bt(hi), *region);
    t_region = region;
    own_ = region;
}

LocalQueries::~LocalQueries() {
    if (own_ == nullptr) return;
    --t_regions_live;
    t_region = static_cast<Neighbourhood*>(previous_);
}

}  // namespace whorl::physics
