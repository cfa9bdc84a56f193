// Ray casts: the collision world's ray test with bodies taken nearest
// first and capsules the ray surely passes skipped; when only whether
// anything is in the way is asked, a capsule the ray surely hits answers it.
#include "whorl/physics/internal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace whorl::physics {

using namespace internal;

namespace {

// The square of the shortest distance between two segments, in double precision.
double segment_gap2(const btVector3& from, const btVector3& to, const btVector3& a0, const btVector3& a1) {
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
    return dist2;
}

// The ends of a capsule's axis in the world.
std::pair<btVector3, btVector3> capsule_axis(const btCollisionObject* o, const btCapsuleShape& cap) {
    btVector3 half(0, 0, 0);
    half[cap.getUpAxis()] = cap.getHalfHeight();
    const btTransform& t = o->getWorldTransform();
    return {t * -half, t * half};
}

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
    const auto& cap = static_cast<const btCapsuleShape&>(*shape);
    const auto [a0, a1] = capsule_axis(o, cap);
    const double radius = cap.getRadius();
    const double reach = radius * (1.0 + 1e-3) + 1.0;
    return segment_gap2(from, to, a0, a1) > reach * reach;
}

}  // namespace

namespace internal {

// The collision world's ray test of a capsule is a convex cast of a point
// along the ray against the capsule's support, radius and all. It reports a
// hit when the point starts outside (one that starts inside never advances,
// leaves its normal zero and is dropped), reaches the surface before the
// ray's end (the callback takes only hits short of it) and comes in against
// the surface. So a ray is surely hit when its start is clearly outside and
// its segment comes clearly inside: the point of the segment nearest the axis
// lies at least a depth within the surface, so (the capsule being convex) the
// ray enters at least that depth before that point and so before its end.
// The depth is 2 cm, two hundred times the cast's own tolerance (a hundredth
// of a centimetre). The start is kept 5 cm clear: the cast's simplex is less
// exact than its tolerance, and from a start a few millimetres outside a long
// capsule it can miss (random rays found misses from up to half a centimetre
// out, none from a centimetre or more). Both grow by a part in 1e5 of the
// distance from the origin, far above the float rounding of coordinates tens
// of thousands of centimetres out (a few thousandths).
bool ray_surely_hits_capsule(const btCollisionObject* o, const btVector3& from, const btVector3& to) {
    constexpr double kSureHitDepth = 2.0, kSureHitClearStart = 5.0;
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() != CAPSULE_SHAPE_PROXYTYPE) return false;
    const auto& cap = static_cast<const btCapsuleShape&>(*shape);
    const auto [a0, a1] = capsule_axis(o, cap);
    const double radius = cap.getRadius();
    // Rounding grows with the distance from the origin.
    const btVector3& c = o->getWorldTransform().getOrigin();
    const double far = std::max({std::abs(static_cast<double>(from.x())), std::abs(static_cast<double>(from.y())),
                                 std::abs(static_cast<double>(from.z())), std::abs(static_cast<double>(c.x())),
                                 std::abs(static_cast<double>(c.y())), std::abs(static_cast<double>(c.z()))});
    const double rounding = 1e-5 * far;
    const double inner = radius - (kSureHitDepth + rounding);
    // Written so that a number that is not one says no.
    if (!(inner > 0.0)) return false;
    if (!(segment_gap2(from, to, a0, a1) <= inner * inner)) return false;
    const double outer = radius + kSureHitClearStart + rounding;
    return segment_gap2(from, from, a0, a1) >= outer * outer;
}

}  // namespace internal

namespace {

// Where a ray from `o` along `d` enters a box, as a fraction of the ray and
// no sooner than its start.
double ray_enters_box(const double o[3], const double d[3], const btVector3& lo, const btVector3& hi) {
    double enter = 0.0;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0.0) continue;
        double t0 = (static_cast<double>(lo[k]) - o[k]) / d[k], t1 = (static_cast<double>(hi[k]) - o[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
    }
    return enter;
}

// The ray test's callback: the nearest hit among the bodies the filter lets
// through, capsules the ray surely passes skipped. When only whether
// anything is in the way is asked, a body that the ray surely hits answers
// it with no cast, and the walk stops there.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    Filtering pass;
    bool any_hit;
    mutable bool sure_hit = false;
    RayCallback(const btVector3& a, const btVector3& b, Filtering f, bool any)
        : ClosestRayResultCallback(a, b), pass(f), any_hit(any) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!pass.passes(o) || ray_surely_misses_capsule(o, m_rayFromWorld, m_rayToWorld)) return false;
        if (any_hit && ray_surely_hits_capsule(o, m_rayFromWorld, m_rayToWorld)) sure_hit = true;
        return true;
    }
    bool blocked() const { return sure_hit || hasHit(); }
};

// The collision world's ray test, with the bodies taken nearest first. The
// bodies tested are those whose boxes the ray crosses, by the broad phase's
// own box test, as in the collision world's ray test; tested in the order in
// which the ray enters their boxes, the test stops at the first box entered
// beyond the nearest hit so far, since a body can be hit only inside its box.
// The bodies come from the leaf grid of the bodies' generation, cell by cell
// along the ray, or where it cannot serve from the broad phase's two trees,
// walked nearest node first: a node's box holds all of its leaves', so no
// leaf below it is entered before it. Either way the walk stops with the
// casts, and a ray into a crowd reads only up to its first hit instead of
// along its whole length. In a packed crowd the trees' boxes overlap so much
// that a ray crosses some tens of nodes for every body it reaches; the few
// cells before its first hit hold little more than the bodies round it.
// Each body's cast is the one the collision world makes and does not depend
// on the others, and the casts are made in the order of the boxes' entry
// whichever way the bodies come, so the nearest hit is the same (two bodies
// hit at exactly the same distance aside, where the one whose box is entered
// first, then the one first in entity order, wins).
void ray_test_nearest_first(btCollisionWorld& cw, std::uint64_t generation, const btVector3& from,
                            const btVector3& to, RayCallback& cb) {
    struct Candidate {
        double enter;
        Entity entity;
        btCollisionObject* object;
    };
    struct Node {
        double enter;
        const btDbvtNode* node;
    };
    // Lists kept per thread, one per live test: a filter may cast rays of its own.
    struct Lists {
        std::vector<Candidate> found;
        std::vector<Node> nodes;
        std::vector<std::pair<double, std::uint32_t>> cells;
        std::vector<const btCollisionObject*> crossed;  // the bodies crossed so far, by cell
    };
    thread_local std::vector<std::unique_ptr<Lists>> lists;
    thread_local std::size_t live = 0;
    if (lists.size() <= live) lists.push_back(std::make_unique<Lists>());
    Lists& mine = *lists[live++];
    struct Release {
        std::size_t& live;
        ~Release() { --live; }
    } release{live};
    ++query_counts().rays;
    std::vector<Candidate>& found = mine.found;
    std::vector<Node>& nodes = mine.nodes;
    found.clear();
    nodes.clear();
    // The ray's cached terms exactly as the collision world's ray test sets them.
    btVector3 dir = to - from;
    dir.normalize();
    btVector3 inverse;
    inverse[0] = dir[0] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[0];
    inverse[1] = dir[1] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[1];
    inverse[2] = dir[2] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[2];
    unsigned int signs[3] = {inverse[0] < 0.0, inverse[1] < 0.0, inverse[2] < 0.0};
    const btScalar lambda_max = dir.dot(to - from);
    // The broad phase's test of a box, as its tree walk makes it.
    const auto crossed = [&](const btDbvtVolume& v, btScalar& tmin) {
        const btVector3 bounds[2] = {v.Mins(), v.Maxs()};
        tmin = 1.0f;
        return btRayAabb2(from, inverse, signs, bounds, tmin, 0.0f, lambda_max);
    };
    const double o[3] = {from.x(), from.y(), from.z()};
    const double d[3] = {to.x() - o[0], to.y() - o[1], to.z() - o[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double per_length = length > 0.0 ? 1.0 / length : 0.0;
    const auto later_node = [](const Node& a, const Node& b) { return a.enter > b.enter; };
    const auto later = [](const Candidate& a, const Candidate& b) {
        return a.enter > b.enter || (a.enter == b.enter && b.entity < a.entity);
    };
    // A body whose box the ray crosses, when the filter lets it through.
    const auto take = [&](btCollisionObject* object) {
        if (!cb.needsCollision(object->getBroadphaseHandle())) return;
        const btBroadphaseProxy* handle = object->getBroadphaseHandle();
        found.push_back({ray_enters_box(o, d, handle->m_aabbMin, handle->m_aabbMax), entity_of(object), object});
        std::push_heap(found.begin(), found.end(), later);
    };
    // Asked only whether anything is in the way, any hit answers it.
    const auto answered = [&] { return cb.any_hit && cb.blocked(); };
    // A cast may stop a hair before the surface it meets: a centimetre of
    // slack keeps every box that could still hold a nearer hit.
    const double slack = length > 0.0 ? 1.0 / length : 1.0;
    const auto beyond = [&](double enter) {
        return cb.hasHit() && enter - slack > static_cast<double>(cb.m_closestHitFraction);
    };
    btTransform from_t, to_t;
    from_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setIdentity();
    to_t.setOrigin(to);
    // Casts at the bodies found that are entered before `bound`, nearest
    // first: true when the walk is over.
    const auto cast_before = [&](double bound) {
        while (!found.empty() && found.front().enter < bound) {
            std::pop_heap(found.begin(), found.end(), later);
            const Candidate c = found.back();
            found.pop_back();
            if (beyond(c.enter)) return true;
            ++query_counts().ray_bodies;
            btCollisionWorld::rayTestSingle(from_t, to_t, c.object, c.object->getCollisionShape(),
                                            c.object->getWorldTransform(), cb);
            if (answered()) return true;
        }
        return false;
    };

    struct ByCell : RayLeaves {
        const decltype(crossed)& crossed_;
        const decltype(take)& take_;
        const decltype(cast_before)& cast_before_;
        const decltype(answered)& answered_;
        const decltype(beyond)& beyond_;
        std::vector<const btCollisionObject*>& seen_;
        bool over = false;
        ByCell(const decltype(crossed)& c, const decltype(take)& t, const decltype(cast_before)& cb,
               const decltype(answered)& a, const decltype(beyond)& b, std::vector<const btCollisionObject*>& s)
            : crossed_(c), take_(t), cast_before_(cb), answered_(a), beyond_(b), seen_(s) {}
        void leaf(const btDbvtVolume& volume, const btCollisionObject* object) override {
            btScalar tmin = 0.0f;
            if (over || !crossed_(volume, tmin)) return;
            // A leaf filed in several cells comes once for each.
            if (std::find(seen_.begin(), seen_.end(), object) != seen_.end()) return;
            seen_.push_back(object);
            take_(const_cast<btCollisionObject*>(object));
            over = answered_();
        }
        bool until(double bound) override {
            if (over || cast_before_(bound) || beyond_(bound)) over = true;
            return !over;
        }
    };
    mine.crossed.clear();
    ByCell by_cell(crossed, take, cast_before, answered, beyond, mine.crossed);
    if (ray_leaves_by_cell(cw, generation, from, to, mine.cells, by_cell)) return;

    const auto visit = [&](const btDbvtNode* n) {
        btScalar tmin = 0.0f;
        if (n == nullptr || !crossed(n->volume, tmin)) return;
        if (n->isleaf()) {
            const auto* proxy = static_cast<const btBroadphaseProxy*>(n->data);
            take(static_cast<btCollisionObject*>(proxy->m_clientObject));
            return;
        }
        // The box test's own distance to the node's box, a little short of
        // it: its rounding is far below a hundredth of a centimetre and a
        // hundred-thousandth of the distance, so no leaf below is entered
        // sooner (nor does a product by the length's inverse in place of a
        // quotient, a part in 1e16 off). A box with no number for its entry
        // is taken at once.
        const double enter = length > 0.0 ? (static_cast<double>(tmin) * (1.0 - 1e-5) - 0.01) * per_length : -1.0;
        nodes.push_back({enter == enter ? enter : -1.0, n});
        std::push_heap(nodes.begin(), nodes.end(), later_node);
    };
    const auto& broadphase = static_cast<const btDbvtBroadphase&>(*cw.getBroadphase());
    visit(broadphase.m_sets[0].m_root);
    if (answered()) return;
    visit(broadphase.m_sets[1].m_root);
    if (answered()) return;
    for (;;) {
        // Every body not yet found is entered at or after the nearest open node.
        const double bound = nodes.empty() ? std::numeric_limits<double>::infinity() : nodes.front().enter;
        if (cast_before(bound)) return;
        if (nodes.empty() || beyond(bound)) return;
        std::pop_heap(nodes.begin(), nodes.end(), later_node);
        const btDbvtNode* n = nodes.back().node;
        nodes.pop_back();
        visit(n->childs[0]);
        if (answered()) return;
        visit(n->childs[1]);
        if (answered()) return;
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
    glm::vec3 to = origin + dir * max_distance;
    RayCallback cb(bt(origin), bt(to), Filtering{&world, &filter}, false);
    ray_test_nearest_first(collision_world(world), world.resource<PhysicsWorld>().impl().generation, bt(origin),
                           bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    RayHit hit;
    hit.entity = entity_of(cb.m_collisionObject);
    hit.distance = cb.m_closestHitFraction * max_distance;
    hit.point = gl(cb.m_hitPointWorld);
    hit.normal = unit_or_zero(gl(cb.m_hitNormalWorld));
    if (glm::dot(hit.normal, dir) > 0.0f) hit.normal = -hit.normal;
    return hit;
}

bool ray_blocked(World& world, glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                 const QueryFilter& filter) {
    glm::vec3 dir = unit_or_zero(direction);
    if (solid && !point_intersections(world, origin, filter).empty()) return true;
    if (dir == glm::vec3(0.0f) || !(max_distance > 0.0f)) return false;
    glm::vec3 to = origin + dir * max_distance;
    RayCallback cb(bt(origin), bt(to), Filtering{&world, &filter}, true);
    ray_test_nearest_first(collision_world(world), world.resource<PhysicsWorld>().impl().generation, bt(origin),
                           bt(to), cb);
    return cb.blocked();
}

}  // namespace whorl::physics
