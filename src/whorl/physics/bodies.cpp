// The bodies and the step: one Bullet body per entity with a Position, a
// Collider and a RigidBody, made, moved, refiltered, disabled and dropped by
// the sync as the components change; the simulation step; the write-back of
// dynamic bodies; and the plugin that runs them in order.
#include "whorl/physics/internal.hpp"

#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace whorl::physics {

using namespace internal;

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

namespace {

BodyStore::Ptr<btCollisionShape> make_convex(BodyStore& store, const Collider& c) {
    if (const auto* cap = std::get_if<Capsule>(&c.shape)) {
        return store.make<btCapsuleShapeZ>(capsule_radius(*cap), capsule_height(*cap));
    }
    if (const auto* box = std::get_if<Box>(&c.shape)) {
        const glm::vec3 h = box_half_extents(*box);
        auto shape = store.make<btBoxShape>(bt(h));
        shape->setMargin(box_margin(h));
        return shape;
    }
    return nullptr;
}

void attach_shape(PhysicsWorld::Impl& pw, Body& b, const Collider& c) {
    b.collider = c;
    b.mesh = nullptr;
    b.own_shape.reset();
    if (const auto* mesh = std::get_if<std::shared_ptr<const TriMesh>>(&c.shape)) {
        if (*mesh) {
            b.mesh = *mesh;
        } else {
            b.own_shape = pw.store.make<btEmptyShape>();
        }
    } else {
        b.own_shape = make_convex(pw.store, c);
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
    b.body = pw.store.make<btRigidBody>(info);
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
        attach_shape(pw, b, c);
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
        if (shape_changed) attach_shape(pw, b, c);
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

}  // namespace whorl::physics
