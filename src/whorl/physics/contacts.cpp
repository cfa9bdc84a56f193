// Contacts and sweeps of convex query shapes: capsules through the capsule
// narrow phase, everything else through Bullet's closest-point algorithms and
// convex casts; and the public shape and point queries built on them.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

namespace internal {

namespace {

// A capsule made for queries, kept per thread with the sizes it was made
// from, one for each query that holds one at a time (see QueryConvex).
struct KeptCapsule {
    std::uint32_t radius_bits = 0, height_bits = 0;
    std::optional<btCapsuleShapeZ> shape;
};
thread_local std::vector<std::unique_ptr<KeptCapsule>> t_capsules;
thread_local std::size_t t_capsules_held = 0;

}  // namespace

QueryConvex::QueryConvex(const Collider& c) {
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
QueryConvex::~QueryConvex() {
    if (held_) --t_capsules_held;
}

namespace {

thread_local std::vector<std::unique_ptr<std::vector<Contact>>> t_contact_lists;
thread_local std::size_t t_contact_lists_held = 0;

}  // namespace

ContactList::ContactList() {
    if (t_contact_lists.size() <= t_contact_lists_held)
        t_contact_lists.push_back(std::make_unique<std::vector<Contact>>());
    list_ = t_contact_lists[t_contact_lists_held++].get();
    list_->clear();
}
ContactList::~ContactList() { --t_contact_lists_held; }

namespace {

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

// Whether a capsule is surely farther than `threshold` from a box, so that
// Bullet's closest points of the two, which report only what is nearer,
// need not be worked out. The box of the capsule's axis, in the box's own
// frame, is measured to the box: every point of the axis lies at least that
// far from it, so the capsule's surface lies at least that less its radius.
// (Bullet's box has rounded edges inside the full one, so is no nearer.)
// The slack, a hundredth of the shapes' size and a part in 1e5 of the
// distance from the origin, is far above the closest points' own error and
// the float rounding of the poses.
bool surely_clear_of_box(const btCollisionObject* o, const Segment& s, double threshold) {
    const auto& box = static_cast<const btBoxShape&>(*o->getCollisionShape());
    const btVector3 half = box.getHalfExtentsWithMargin();
    const btTransform& t = o->getWorldTransform();
    const btMatrix3x3& basis = t.getBasis();
    const dvec3 c(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z());
    const dvec3 da = s.a - c, db = s.b - c;
    double gap2 = 0.0, size = 0.0;
    for (int k = 0; k < 3; ++k) {
        // The k-th column of the basis is the box's k-th axis in the world.
        const dvec3 axis(basis[0][k], basis[1][k], basis[2][k]);
        const double pa = glm::dot(da, axis), pb = glm::dot(db, axis);
        const double h = half[k];
        const double gap = std::max({0.0, std::min(pa, pb) - h, -h - std::max(pa, pb)});
        gap2 += gap * gap;
        size = std::max(size, h);
    }
    const double far = std::max({std::abs(c.x), std::abs(c.y), std::abs(c.z), std::abs(s.a.x), std::abs(s.a.y),
                                 std::abs(s.a.z)});
    const double reach = s.r + threshold + 1e-2 * (s.r + size) + 1e-5 * far;
    // Written so that a number that is not one says no.
    return gap2 > reach * reach;
}

}  // namespace


void contacts(World& world, const Collider& collider, const btConvexShape& shape,
              const btTransform& at, float threshold, const QueryFilter& filter,
              std::vector<Contact>& out, bool deepest_only) {
    out.clear();
    const Capsule* capsule = std::get_if<Capsule>(&collider.shape);
    btCollisionWorld& cw = collision_world(world);
    btVector3 lo, hi;
    shape_bounds(shape, at, lo, hi);
    btVector3 pad(threshold, threshold, threshold);
    lo -= pad;
    hi += pad;

    const Neighbourhood* near = capsule != nullptr ? region_covering(world, lo, hi, 0.75f * threshold) : nullptr;
    if (near != nullptr) {
        Segment seg = capsule_segment(*capsule, gl(at.getOrigin()), rotation_of(at));
        const ClearOf apart(*near, glm::min(seg.a, seg.b) - seg.r, glm::max(seg.a, seg.b) + seg.r,
                            threshold);
        Filtering pass{&world, &filter};
        QueryCounts& counts = query_counts();
        ++counts.capsule_queries;
        counts.bodies_seen += near->features.size();
        // Asked only for the deepest contact, an upright capsule among
        // upright capsules is as deep as they lie apart across, less the
        // radii, or less deep: they are worked out from the deepest so
        // placed on, and once the rest lie surely less deep than the
        // deepest contact found, they are left out. (Squeezed in a crowd, a
        // capsule overlaps a few others, one of them deepest.)
        struct Later {
            double across2, reach;  // no deeper than the root of `across2` less `reach`
            const Feature* ft;
        };
        std::array<Later, 32> later;
        std::size_t held = 0;
        for (const Feature& ft : near->features) {
            // An empty shape's feature has no object, and nothing to meet;
            // a capsule farther than the threshold is not kept.
            if (ft.object == nullptr || apart.clear(ft) || !pass.passes(ft.object)) continue;
            if (deepest_only && ft.kind == Feature::OtherCapsule && held < later.size()) {
                if (const auto across = upright_across(seg, ft.pose)) {
                    const auto& cap = static_cast<const btCapsuleShapeZ&>(*ft.object->getCollisionShape());
                    later[held++] = Later{across->first, seg.r + z_radius(cap) + across->second, &ft};
                    continue;
                }
            }
            if (ft.kind == Feature::OtherCapsule) ++counts.capsule_pairs;
            if (ft.kind == Feature::Triangles || ft.kind == Feature::OtherCapsule) {
                if (auto x = capsule_separation(ft, seg, threshold)) {
                    out.push_back(Contact{ft.object, glm::vec3(x->normal), glm::vec3(x->point),
                                          static_cast<float>(x->distance)});
                }
                continue;
            }
            if (ft.kind == Feature::Box && surely_clear_of_box(ft.object, seg, threshold)) continue;
            convex_contacts(cw, shape, at, ft.object, threshold, out);
        }
        if (held == 0) return;
        double deepest_yet = std::numeric_limits<double>::infinity();
        for (const Contact& c : out) deepest_yet = std::min(deepest_yet, static_cast<double>(c.distance));
        const auto work_out = [&](const Later& l) {
            // Surely less deep than the deepest so far: the root of
            // `across2` exceeds the deepest and `reach` together.
            const double past = deepest_yet + l.reach;
            if (past < 0.0 || l.across2 > past * past) return;
            ++counts.capsule_pairs;
            if (auto x = capsule_separation(*l.ft, seg, threshold)) {
                out.push_back(Contact{l.ft->object, glm::vec3(x->normal), glm::vec3(x->point),
                                      static_cast<float>(x->distance)});
                deepest_yet = std::min(deepest_yet, static_cast<double>(out.back().distance));
            }
        };
        // The nearest across first: most often the deepest.
        std::size_t first = 0;
        for (std::size_t k = 1; k < held; ++k) {
            if (later[k].across2 < later[first].across2) first = k;
        }
        work_out(later[first]);
        for (std::size_t k = 0; k < held; ++k) {
            if (k != first) work_out(later[k]);
        }
        return;
    }
    const ObjectsInBox found(cw, lo, hi, world.resource<PhysicsWorld>().impl().generation);
    Filtering pass{&world, &filter};
    QueryCounts& counts = query_counts();
    if (capsule != nullptr) {
        ++counts.capsule_queries;
        counts.bodies_seen += static_cast<std::uint64_t>(found.end() - found.begin());
    }
    for (const btCollisionObject* other : found) {
        if (!pass.passes(other)) continue;
        if (capsule != nullptr) {
            Feature ft = feature_of(other);
            if (ft.kind == Feature::OtherCapsule) ++counts.capsule_pairs;
            if (ft.kind == Feature::Triangles || ft.kind == Feature::OtherCapsule) {
                Segment seg = capsule_segment(*capsule, gl(at.getOrigin()), rotation_of(at));
                if (auto x = capsule_separation(ft, seg, threshold)) {
                    out.push_back(Contact{other, glm::vec3(x->normal), glm::vec3(x->point),
                                          static_cast<float>(x->distance)});
                }
                continue;
            }
            if (ft.object == nullptr) continue;
            if (ft.kind == Feature::Box &&
                surely_clear_of_box(other, capsule_segment(*capsule, gl(at.getOrigin()), rotation_of(at)), threshold))
                continue;
        }
        convex_contacts(cw, shape, at, other, threshold, out);
    }
}

namespace {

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
    QueryCounts& counts = query_counts();
    ++counts.capsule_queries;
    auto consider = [&](const Feature& ft) {
        if (ft.kind == Feature::OtherCapsule) ++counts.capsule_pairs;
        auto hit = capsule_sweep_body(ft, seg, dvec3(dir), max_distance);
        if (!hit) return;
        auto d = static_cast<float>(hit->first);
        // Of bodies met as soon, the first in entity order.
        if (!best || d < best->distance ||
            (d == best->distance && entity_of(ft.object) < entity_of(best->other))) {
            best = SweepHit{ft.object, d, glm::vec3(hit->second.point),
                            glm::vec3(glm::normalize(hit->second.normal))};
        }
    };
    Filtering pass{&world, &filter};
    // The sweep pads its local bounds by 0.01 (capsule_sweep_body).
    const Neighbourhood* near = region_covering(world, lo1, hi1, 0.02f);
    if (near != nullptr) {
        // The box of every place the capsule passes through.
        const dvec3 seg_lo = glm::min(seg.a, seg.b), seg_hi = glm::max(seg.a, seg.b);
        const dvec3 motion = dvec3(dir) * static_cast<double>(max_distance);
        const ClearOf apart(*near, glm::min(seg_lo, seg_lo + motion) - seg.r,
                            glm::max(seg_hi, seg_hi + motion) + seg.r, kSweepHitGap);
        counts.bodies_seen += near->features.size();
        // An upright capsule among upright capsules meets none of them
        // before it has moved as far as they lie apart across, less the
        // radii and the gap (the distance falls no faster than the capsule
        // moves): they are swept from the nearest across on, and those that
        // surely come later than the first hit found are left out.
        struct Later {
            double across2, reach;  // met no sooner than the root of `across2` less `reach`
            const Feature* ft;
        };
        std::array<Later, 32> later;
        std::size_t held = 0;
        for (const Feature& ft : near->features) {
            // An empty shape's feature has no object, and nothing to meet;
            // a capsule the whole motion stays clear of is not met.
            if (ft.object == nullptr || apart.clear(ft) || !pass.passes(ft.object)) continue;
            if (ft.kind == Feature::OtherCapsule && held < later.size()) {
                if (const auto across = upright_across(seg, ft.pose)) {
                    const auto& cap = static_cast<const btCapsuleShapeZ&>(*ft.object->getCollisionShape());
                    later[held++] = Later{across->first, seg.r + z_radius(cap) + kSweepHitGap + across->second, &ft};
                    continue;
                }
            }
            consider(ft);
        }
        const auto sweep_later = [&](const Later& l) {
            if (best) {
                const double past = static_cast<double>(best->distance) + l.reach;
                if (past < 0.0 || l.across2 > past * past) return;
            }
            consider(*l.ft);
        };
        std::size_t first = 0;
        for (std::size_t k = 1; k < held; ++k) {
            if (later[k].across2 < later[first].across2) first = k;
        }
        if (held > 0) sweep_later(later[first]);
        for (std::size_t k = 0; k < held; ++k) {
            if (k != first) sweep_later(later[k]);
        }
        return best;
    }
    const ObjectsInBox found(collision_world(world), lo1, hi1,
                             world.resource<PhysicsWorld>().impl().generation);
    counts.bodies_seen += static_cast<std::uint64_t>(found.end() - found.begin());
    for (const btCollisionObject* other : found) {
        if (pass.passes(other)) consider(feature_of(other));
    }
    return best;
}

}  // namespace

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

namespace {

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



}  // namespace internal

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

std::optional<ShapeHit> cast_shape(World& world, const Collider& shape, glm::vec3 origin,
                                   glm::quat rotation, glm::vec3 direction, float max_distance,
                                   const QueryFilter& filter) {
    const QueryConvex convex(shape);
    if (!convex) return std::nullopt;
    float unit = length_unit(world);
    btTransform at = pose(origin, rotation);
    const ContactList list;
    std::vector<Contact>& touching = *list;
    contacts(world, shape, *convex, at, kTouchTolerance * unit, filter, touching, true);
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
    const ContactList list;
    std::vector<Contact>& cs = *list;
    contacts(world, shape, *convex, pose(position, rotation), kTouchTolerance * unit, filter, cs);
    std::vector<Entity> out;
    for (const Contact& c : cs) out.push_back(entity_of(c.other));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace whorl::physics
