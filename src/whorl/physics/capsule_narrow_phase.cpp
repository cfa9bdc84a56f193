// The capsule narrow phase.
// 
// Characters are capsules, and most of what they meet is triangles; the
// exact closest-point routines below (in double precision, so triangles of
// any size stay accurate) replace the general convex machinery for those
// pairs. A capsule is a segment with a radius.
#include "whorl/physics/internal.hpp"

#include <deque>

namespace whorl::physics {

using namespace internal;

namespace internal {

namespace {

struct Closest {
    dvec3 on_a;  // on the capsule's segment
    dvec3 on_b;  // on the other feature
};

// Closest points of segments p1q1 and p2q2.
[[gnu::always_inline]] inline Closest segment_segment(const dvec3& p1, const dvec3& q1, const dvec3& p2, const dvec3& q2) {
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

[[gnu::always_inline]] inline Separation capsule_capsule(const Segment& s, const dvec3& a, const dvec3& b,
                                                        double r) {
    Closest c = segment_segment(s.a, s.b, a, b);
    dvec3 d = c.on_a - c.on_b;
    double dist = glm::length(d);
    dvec3 normal = dist > 1e-12 ? d / dist : dvec3(1, 0, 0);
    return {dist - s.r - r, normal, c.on_b + normal * r};
}

}  // namespace

Segment capsule_segment(const Capsule& c, glm::vec3 pos, glm::quat rot) {
    // Turning (0, 0, h) by the upright rotation adds and scales only zeros:
    // the same bits, without the two cross products.
    dvec3 axis = is_upright(rot) && std::isfinite(c.half_height) && !std::signbit(c.half_height)
                     ? dvec3(0.0, 0.0, static_cast<double>(c.half_height))
                     : dvec3(rot * glm::vec3(0, 0, c.half_height));
    return {dvec3(pos) - axis, dvec3(pos) + axis, static_cast<double>(c.radius)};
}

namespace {

Segment shifted(const Segment& s, dvec3 by) { return {s.a + by, s.b + by, s.r}; }

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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
[[gnu::always_inline]] inline Segment to_local(const Segment& s, const btTransform& pose) {
    return {to_d(pose.invXform(to_bt(s.a))), to_d(pose.invXform(to_bt(s.b))), s.r};
}
[[gnu::always_inline]] inline dvec3 dir_to_world(dvec3 v, const btTransform& pose) { return to_d(pose.getBasis() * to_bt(v)); }
[[gnu::always_inline]] inline dvec3 point_to_world(dvec3 p, const btTransform& pose) { return to_d(pose * to_bt(p)); }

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
[[gnu::always_inline]] inline bool apart_from_axis(dvec3 lo, dvec3 hi, double h, double clear) {
    const dvec3 olo(0.0, 0.0, -h), ohi(0.0, 0.0, h);
    const dvec3 gap = glm::max(dvec3(0.0), glm::max(olo - hi, lo - ohi));
    if (!(glm::dot(gap, gap) > clear * clear)) return false;
    const dvec3 reach = glm::max(glm::max(glm::abs(lo), glm::abs(hi)), glm::abs(ohi));
    const double near = clear + 1e-9 * (1.0 + std::max({reach.x, reach.y, reach.z}));
    return glm::dot(gap, gap) > near * near * (1.0 + 1e-9);
}

// Whether two capsules, both upright, are surely farther apart than
// `threshold` (see `upright_across`). Packed in a crowd, most capsules near
// one another are a skin apart; this spares them the frame change and the
// closest points.
[[gnu::always_inline]] inline bool apart_across(const Segment& s, const btTransform& pose, double r, double threshold) {
    const auto across = upright_across(s, pose);
    if (!across) return false;
    const double reach = s.r + r + threshold + across->second;
    return across->first > reach * reach;
}

}  // namespace

// The smallest separation of the capsule from one body, when below `threshold`.
std::optional<Separation> capsule_separation(const Feature& ft, const Segment& s,
                                             double threshold) {
    if (ft.object == nullptr || ft.kind == Feature::Other) return std::nullopt;
    if (ft.kind == Feature::OtherCapsule) {
        // Most pairs in a crowd are two capsules, and there is one answer to
        // keep or not: worked out in place, without the list's bookkeeping.
        const auto* cap = static_cast<const btCapsuleShapeZ*>(ft.object->getCollisionShape());
        double h = z_half_height(*cap);
        const double r = z_radius(*cap);
        if (apart_across(s, ft.pose, r, threshold)) return std::nullopt;
        const Segment local = to_local(s, ft.pose);
        // A capsule farther than the threshold is not kept: when the boxes
        // of the two segments are that far apart, it is not worked out.
        if (apart_from_axis(glm::min(local.a, local.b), glm::max(local.a, local.b), h,
                            local.r + r + threshold))
            return std::nullopt;
        const Separation x = capsule_capsule(local, dvec3(0, 0, -h), dvec3(0, 0, h), r);
        if (!(x.distance <= threshold)) return std::nullopt;
        return Separation{x.distance, dir_to_world(x.normal, ft.pose), point_to_world(x.point, ft.pose)};
    }
    const Segment local = to_local(s, ft.pose);
    std::optional<Separation> best;
    auto keep = [&](Separation x) {
        if (x.distance <= threshold && (!best || x.distance < best->distance)) best = x;
    };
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
    if (!best) return std::nullopt;
    return Separation{best->distance, dir_to_world(best->normal, ft.pose),
                      point_to_world(best->point, ft.pose)};
}

namespace {

constexpr double kHitGap = kSweepHitGap;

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

}  // namespace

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


}  // namespace internal

}  // namespace whorl::physics
