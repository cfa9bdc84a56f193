// Shortcuts past Bullet's general paths that leave the same state behind:
// the sync's broad-phase box update of an upright static or kinematic capsule
// (which, while no body is dynamic, leaves out the pairs only dynamic bodies
// use), the step's box update of bodies the sync already boxed, and the
// saving of kinematic motion for bodies upright before and after a step.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

namespace internal {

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

namespace {

// What the broad phase's box update does to a body in its moving set, but
// for the search for the pairs of bodies whose boxes meet the new one: the
// leaf is moved, widened and counted as the broad phase moves it, so the
// trees, and every query and ray that reads them, stay as they would be.
// The pairs are only ever read by the step's contacts between bodies, which
// only a dynamic body makes; and a dynamic body put in later finds its own
// pairs with everything its box meets. In a packed crowd that search walks
// the crowd's boxes for every body that moves out of its leaf, for nothing.
void move_leaf(btDbvtBroadphase& bp, btDbvtProxy& proxy, const btVector3& lo, const btVector3& hi) {
    btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
    bool moved = true;
    if (Intersect(proxy.leaf->volume, box)) {
        const btVector3 delta = lo - proxy.m_aabbMin;
        btVector3 velocity(((proxy.m_aabbMax - proxy.m_aabbMin) / 2) * bp.m_prediction);
        for (int k = 0; k < 3; ++k) {
            if (delta[k] < 0) velocity[k] = -velocity[k];
        }
        moved = bp.m_sets[0].update(proxy.leaf, box, velocity, gDbvtMargin);
    } else {
        bp.m_sets[0].update(proxy.leaf, box);
    }
    if (moved) {
        ++bp.m_updates_done;
        bp.m_needcleanup = true;
    }
    proxy.m_aabbMin = lo;
    proxy.m_aabbMax = hi;
    restage(bp, proxy);
}

}  // namespace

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
    if (proxy.stage != btDbvtBroadphase::STAGECOUNT && pw.dynamic_bodies == 0) {
        move_leaf(pw.broadphase, proxy, lo, hi);
    } else {
        pw.broadphase.setAabb(body.getBroadphaseHandle(), lo, hi, &pw.dispatcher);
    }
    // Whatever the broad phase did, the leaf now holds the box, unless the
    // box is no box (NaN): the step's update then needs to look again.
    if (proxy.stage != btDbvtBroadphase::STAGECOUNT &&
        proxy.leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi)))
        mark = {pw.world.box_marks(), gContactBreakingThreshold};
}

void StepWorld::updateAabbs() {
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

bool StepWorld::box_held(const btCollisionObject& o, const btVector3& threshold) {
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

void StepWorld::saveKinematicState(btScalar dt) {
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

btVector3 StepWorld::upright_turn(btScalar dt) {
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

}  // namespace internal

}  // namespace whorl::physics
