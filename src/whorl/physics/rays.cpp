// Ray casts: the collision world's ray test with bodies taken nearest
// first and capsules the ray surely passes skipped.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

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

}  // namespace whorl::physics
