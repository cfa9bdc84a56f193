#pragma once
// What the physics units share, private to them: Bullet's objects behind the
// public types, the conversions, and the seams between the body sync, the
// broad-phase shortcuts, the capsule narrow phase and the queries. Only the
// .cpp files of this folder include it, so Bullet's headers stay out of
// everything that includes physics.hpp.
//
// The upright pose constants are inline variables defined here in order, so
// they are made once, before any unit's statics that read them. A change to
// anything here that the queries read (a body's pose, a mesh's leaf arrays,
// the bodies' generation) must keep the answers bit for bit: the scripted
// fight's hash depends on them.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "whorl/physics/physics.hpp"

namespace whorl::physics {

namespace internal {

inline btVector3 bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 gl(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion bt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat gl(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }
// Whether a rotation is the upright one, bit for bit: characters never turn
// their shapes, so most poses have it.
inline bool is_upright(glm::quat r) {
    return std::bit_cast<std::uint32_t>(r.w) == std::bit_cast<std::uint32_t>(1.0f) &&
           std::bit_cast<std::uint32_t>(r.x) == 0 && std::bit_cast<std::uint32_t>(r.y) == 0 &&
           std::bit_cast<std::uint32_t>(r.z) == 0;
}
// The basis Bullet makes of the upright rotation, made once: building it is
// a deterministic function of the quaternion, so the copy has the same bits.
inline const btMatrix3x3 kUprightBasis(btQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
// And the rotation Bullet reads back from it.
inline const glm::quat kUprightRead = gl(btTransform(kUprightBasis, btVector3(0, 0, 0)).getRotation());

#if defined(__SSE2__)
// The upright basis's rows as four-lane words (the fourth lanes are ignored).
inline const __m128i kUprightRows[3] = {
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
inline constexpr CollisionLayers kDefaultLayers{};

// A shape within this distance of a body at the start of a query touches it.
// Well below the slide's skin, so a shape that a slide left a skin away from
// a surface does not count as touching it.
inline constexpr float kTouchTolerance = 0.0005f;  // length units

inline void set_entity(btCollisionObject& o, Entity e) {
    o.setUserIndex(static_cast<int>(e.index));
    o.setUserIndex2(static_cast<int>(e.generation));
}
inline Entity entity_of(const btCollisionObject* o) {
    return Entity{static_cast<std::uint32_t>(o->getUserIndex()),
                  static_cast<std::uint32_t>(o->getUserIndex2())};
}

// The unit normal of a triangle, (0, 0, 1) for a degenerate one.
inline glm::dvec3 triangle_normal(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    glm::dvec3 n = glm::cross(b - a, c - a);
    double nlen = glm::length(n);
    return nlen > 0 ? n / nlen : glm::dvec3(0, 0, 1);
}

// Whether the collision world's ray test of this body surely reports a hit
// for the ray from `from` to `to`: a capsule the ray's segment comes clearly
// into from a start clearly outside it. False for every other shape, and
// whenever the answer is not sure.
bool ray_surely_hits_capsule(const btCollisionObject* o, const btVector3& from, const btVector3& to);

inline float length_unit(const World& w) {
    const LengthUnit* u = w.get_resource<LengthUnit>();
    return u ? u->value : 1.0f;
}

}  // namespace internal

// ---------------------------------------------------------------- large arrays

namespace internal {

// Storage for the arrays the queries read all over: a large mesh's
// triangles, their bounds, tree and grid. A floor under thousands of
// walkers is read a few records per walker per query, each in another
// place, so with ordinary 4 KiB pages nearly every record costs a page
// translation that no longer fits the processor's table. Arrays of 2 MiB
// or more are put on 2 MiB boundaries and offered the kernel's large pages
// (a hint: without them they are ordinary memory); smaller ones are left
// to the ordinary allocator. Only where the records lie changes.
inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// Offers the kernel large pages for [p, p + bytes) (both multiples of kLargePage).
void advise_large_pages(void* p, std::size_t bytes);

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    static std::size_t rounded(std::size_t n) {
        return (n * sizeof(T) + kLargePage - 1) / kLargePage * kLargePage;
    }
    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kLargePage) return std::allocator<T>{}.allocate(n);
        if (n > std::size_t(-1) / sizeof(T) / 2) throw std::bad_array_new_length();
        void* p = std::aligned_alloc(kLargePage, rounded(n));
        if (p == nullptr) throw std::bad_alloc();
        advise_large_pages(p, rounded(n));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kLargePage) {
            std::allocator<T>{}.deallocate(p, n);
        } else {
            std::free(p);
        }
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeArray = std::vector<T, LargePageAllocator<T>>;

}  // namespace internal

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
    internal::LargeArray<Node> nodes;
    internal::LargeArray<LeafBounds> leaf_bounds;
    internal::LargeArray<Tri> leaf_tris;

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
        internal::LargeArray<std::uint32_t> starts;  // per cell (x fastest), where its places begin; and the end
        internal::LargeArray<std::uint32_t> places;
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

// ---------------------------------------------------------------- world

namespace internal {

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
    void updateAabbs() override;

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
    static bool box_held(const btCollisionObject& o, const btVector3& threshold);

    void saveKinematicState(btScalar dt) override;

private:
    // The angular velocity Bullet saves for a body upright before and after
    // a step of `dt`.
    btVector3 upright_turn(btScalar dt);
    std::uint64_t mark_sync_ = 0;
    bool marks_live_ = false;
    btEmptyShape probe_shape_;
    std::unique_ptr<btRigidBody> probe_;
    btScalar probe_dt_ = 0;
    std::optional<btVector3> probe_turn_;
};

// What the broad phase's box update does to a body in its moving set whose
// leaf holds the new box already: counts the call and moves the body out of
// its stage's list onto the front of the current stage's.
void restage(btDbvtBroadphase& bp, btDbvtProxy& proxy);

// A moved body's broad-phase box, as the collision world's own update makes
// it: the shape's bounds widened by the contact breaking threshold, then set
// in the broad phase when the body is static or the box is of a sane size.
// An upright capsule's bounds are worked out in place (shape_bounds); bodies
// whose box would also cover their last pose (dynamic ones) and boxes of no
// sane size are left to the collision world.
void update_box(PhysicsWorld::Impl& pw, btRigidBody& body, BoxMark& mark);

}  // namespace internal

namespace internal {

// Where a world's bodies and their own shapes are made: one after another in
// blocks, so that a shape lies just before its body, and the bodies made in
// entity order (a level's or a crowd's, as the first sync makes them) lie in
// that order. The step and the queries walk every moving body each tick;
// from the general heap each would be a few lines on a page of its own.
// Blocks grow from 64 KiB to 2 MiB, those on large pages; a released place
// is handed out again for an object of the same size.
class BodyStore {
public:
    BodyStore() = default;
    BodyStore(const BodyStore&) = delete;
    BodyStore& operator=(const BodyStore&) = delete;
    ~BodyStore() {
        for (void* b : blocks_) std::free(b);
    }

    void* allocate(std::size_t bytes) {
        bytes = round(bytes);
        if (auto it = free_.find(bytes); it != free_.end() && !it->second.empty()) {
            void* p = it->second.back();
            it->second.pop_back();
            return p;
        }
        if (static_cast<std::size_t>(end_ - next_) < bytes) grow(bytes);
        void* p = next_;
        next_ += bytes;
        return p;
    }
    void release(void* p, std::size_t bytes) noexcept {
        try {
            free_[round(bytes)].push_back(p);
        } catch (...) {
            // Out of memory for the list: the place is left unused.
        }
    }

    template <class T>
    struct Delete {
        BodyStore* store = nullptr;
        std::size_t bytes = 0;
        template <class U>
        void operator()(U* p) const noexcept {
            if (p == nullptr) return;
            p->~U();  // virtual: the made object's own destructor
            store->release(p, bytes);
        }
    };
    template <class T>
    using Ptr = std::unique_ptr<T, Delete<void>>;

    template <class T, class... A>
    Ptr<T> make(A&&... args) {
        void* place = allocate(sizeof(T));
        try {
            return Ptr<T>(new (place) T(std::forward<A>(args)...), Delete<void>{this, sizeof(T)});
        } catch (...) {
            release(place, sizeof(T));
            throw;
        }
    }

private:
    static constexpr std::size_t kAlign = 16;  // Bullet's objects ask for 16
    static std::size_t round(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
    void grow(std::size_t bytes) {
        const std::size_t size = std::max(
            bytes, blocks_.empty() ? std::size_t{64} << 10 : std::min(2 * block_size_, kLargePage));
        const std::size_t rounded = size >= kLargePage ? (size + kLargePage - 1) / kLargePage * kLargePage
                                                       : size;
        void* b = std::aligned_alloc(size >= kLargePage ? kLargePage : 4096, rounded);
        if (b == nullptr) throw std::bad_alloc();
        if (size >= kLargePage) advise_large_pages(b, rounded);
        blocks_.push_back(b);
        block_size_ = rounded;
        next_ = static_cast<char*>(b);
        end_ = next_ + rounded;
    }
    std::vector<void*> blocks_;
    std::size_t block_size_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::map<std::size_t, std::vector<void*>> free_;
};

}  // namespace internal

struct PhysicsWorld::Impl {
    // Bullet's default pools make 4,096 contact manifolds and as many pair
    // algorithms up front, some 3.5 MiB written through at once whether a
    // floor ever touches them or not. Smaller pools hold what a floor's
    // contacts use at a time; past a pool Bullet allocates one by one.
    static btDefaultCollisionConstructionInfo pool_sizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{pool_sizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    internal::StepWorld world{&dispatcher, &broadphase, &solver, &config};
    // Made before the bodies, so that it outlives them.
    internal::BodyStore store;

    struct Body {
        internal::BodyStore::Ptr<btCollisionShape> own_shape;  // convex shapes; meshes are shared
        std::shared_ptr<const TriMesh> mesh;
        internal::BodyStore::Ptr<btRigidBody> body;
        Collider collider;
        RigidBody kind = RigidBody::Static;
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        CollisionLayers layers;
        bool disabled = false;  // out of the collision world while `ColliderDisabled` is on
        internal::BoxMark box_mark;  // the body's user pointer points here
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

// ---------------------------------------------------------------- shapes

namespace internal {

using Body = PhysicsWorld::Impl::Body;

inline float capsule_radius(const Capsule& c) { return std::max(c.radius, 1e-4f); }
inline float capsule_height(const Capsule& c) { return std::max(0.0f, 2.0f * c.half_height); }
inline glm::vec3 box_half_extents(const Box& b) { return glm::max(b.half_extents, glm::vec3(1e-4f)); }
// Keep the rounding margin small against thin boxes.
inline float box_margin(glm::vec3 h) { return std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})); }

// The same shape for one query, held in place: casts and moves run often
// enough that a heap shape for each shows in a tick. A capsule is not even
// made anew: the last one of the same sizes (to the bit) is taken again, as
// nothing changes a query shape once it is made, and a made capsule depends
// on its sizes alone.
class QueryConvex {
public:
    explicit QueryConvex(const Collider& c);
    ~QueryConvex();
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
inline bool unit_in_value(const btMatrix3x3& m) {
    return m[0][0] == 1.0f && m[1][1] == 1.0f && m[2][2] == 1.0f && m[0][1] == 0.0f &&
           m[0][2] == 0.0f && m[1][0] == 0.0f && m[1][2] == 0.0f && m[2][0] == 0.0f &&
           m[2][1] == 0.0f;
}
inline const bool kUprightIsUnit = unit_in_value(kUprightBasis);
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
inline void shape_bounds(const btConvexShape& shape, const btTransform& t, btVector3& lo,
                         btVector3& hi) {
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
inline void shape_bounds(const btConvexShape& shape, glm::vec3 p, glm::quat r, btVector3& lo,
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

// ---------------------------------------------------------------- capsule narrow phase

using dvec3 = glm::dvec3;
using Tri = TriMesh::Impl::Tri;

// A capsule as its segment and radius.
struct Segment {
    dvec3 a, b;
    double r;
};

// For two upright capsules, one of them the segment `s` and the other at
// `pose` (its axis its frame's third column), the square of how far apart
// their axes lie across, and a slack many times the float rounding of the
// exact routines' frame change: no point of one axis comes nearer the other
// than the root, less the slack. None unless both are upright, nor for a
// number that is not one.
inline std::optional<std::pair<double, double>> upright_across(const Segment& s, const btTransform& pose) {
    const btMatrix3x3& m = pose.getBasis();
    if (!(m[0][2] == 0.0f && m[1][2] == 0.0f && m[2][2] == 1.0f) || !(s.a.x == s.b.x && s.a.y == s.b.y))
        return std::nullopt;
    const double ox = pose.getOrigin().x(), oy = pose.getOrigin().y();
    const double dx = s.a.x - ox, dy = s.a.y - oy;
    const double far = std::max({std::abs(s.a.x), std::abs(s.a.y), std::abs(ox), std::abs(oy)});
    const double across2 = dx * dx + dy * dy, slack = 1e-3 + 1e-6 * far;
    if (!std::isfinite(across2 + slack)) return std::nullopt;
    return std::pair{across2, slack};
}

struct Separation {
    double distance;  // between the capsule's surface and the feature; negative inside
    dvec3 normal;     // unit, from the feature toward the capsule
    dvec3 point;      // on the feature
};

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
    // A capsule's or a box's bounds in the world, worked out when a
    // neighbourhood gathers it (see `ClearOf`).
    bool boxed = false;
    dvec3 box_lo{0.0}, box_hi{0.0};
};

Segment capsule_segment(const Capsule& c, glm::vec3 pos, glm::quat rot);

Feature feature_of(const btCollisionObject* o);

// The places in the leaf arrays of the triangles whose bounds meet
// [qlo, qhi], appended ascending: the leaves lie in the order the tree walk
// takes them, and a triangle meets the box exactly when the walk reaches it
// (every node's bounds hold its triangles'), so these are the walk's finds
// in its order. Small finite boxes read the grid; others walk the tree.
void mesh_places(const TriMesh::Impl& mesh, glm::vec3 qlo, glm::vec3 qhi,
                 std::vector<std::uint32_t>& out);

// The smallest separation of the capsule from one body, when below `threshold`.
std::optional<Separation> capsule_separation(const Feature& ft, const Segment& s,
                                             double threshold);

// How near a sweep's capsule comes to a feature it is said to meet.
inline constexpr double kSweepHitGap = 1e-4;

// The first contact of the capsule moving along `dir` (unit) with one body,
// within `max_distance`: the distance travelled and the separation there.
std::optional<std::pair<double, Separation>> capsule_sweep_body(const Feature& ft, const Segment& s,
                                                                dvec3 dir, double max_distance);

// ---------------------------------------------------------------- queries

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

// The bodies whose broad-phase boxes meet [lo, hi], in entity order: the
// broad phase walks its trees in an order of its own, and results must not
// depend on it. The list lives in storage kept per thread and handed out one
// per live search, so that a search allocates nothing once warm and nested
// searches never share a list. Given the bodies' generation, a small search
// reads the leaf grid of that generation instead of walking the trees.
class ObjectsInBox {
public:
    ObjectsInBox(btCollisionWorld& cw, const btVector3& lo, const btVector3& hi,
                 std::uint64_t generation = 0);
    ~ObjectsInBox();
    ObjectsInBox(const ObjectsInBox&) = delete;
    ObjectsInBox& operator=(const ObjectsInBox&) = delete;

    auto begin() const { return list_->cbegin(); }
    auto end() const { return list_->cend(); }

    // The search on the leaf grid, when it can answer (a finite box over
    // few cells).
    bool from_grid(const btCollisionWorld& cw, const btDbvtVolume& box, std::uint64_t generation);
    // The tree's overlap test (its plain form, the one Bullet is built with
    // here): with SSE, two compares of four lanes with the same answers, NaN
    // included; the fourth lane is ignored.
    static bool meets(const btDbvtVolume& v, const btDbvtVolume& box);
    static void collect(const btDbvtNode* root, const btDbvtVolume& box,
                        std::vector<const btCollisionObject*>& out);

private:
    static thread_local std::vector<std::unique_ptr<std::vector<const btCollisionObject*>>> t_lists;
    static thread_local std::size_t t_live;
    std::vector<const btCollisionObject*>* list_;
};

// The leaves of the bodies' grid (see ObjectsInBox) handed to a ray's walk
// cell by cell, in the order the ray reaches the cells, for a walk that
// takes bodies nearest first without the trees.
struct RayLeaves {
    virtual ~RayLeaves() = default;
    // A leaf the ray may cross; the same leaf may come more than once.
    virtual void leaf(const btDbvtVolume& volume, const btCollisionObject* object) = 0;
    // Every leaf whose box the ray crosses and that was not given yet is
    // entered no sooner than `bound`, a fraction of the ray (at or beyond
    // the fraction where the ray enters the box, taken no sooner than its
    // start); false stops the walk.
    virtual bool until(double bound) = 0;
};
// Walks the grid of the generation along the ray from -> to: false, having
// given nothing, when the grid cannot answer (few bodies, a coordinate
// that is not a number, a ray across too many cells), and then the trees
// must be walked. `cells` is the walk's scratch.
bool ray_leaves_by_cell(const btCollisionWorld& cw, std::uint64_t generation, const btVector3& from,
                        const btVector3& to, std::vector<std::pair<double, std::uint32_t>>& cells,
                        RayLeaves& out);

inline btCollisionWorld& collision_world(World& w) { return w.resource_mut<PhysicsWorld>().impl().world; }

// What a capsule may meet within a region of the world: the bodies passing a
// filter, in entity order, and each mesh's triangles in the region. One
// character move makes several queries over nearly the same place (push-out,
// sweeps, push-out); gathering once spares each the broad phase and the tree
// walk. A query whose box the region does not cover makes its own search, so
// results never depend on the region: the bodies and triangles a query keeps
// are those its own search would find, in the same order.
struct Neighbourhood {
    const PhysicsWorld::Impl* owner = nullptr;
    const Neighbourhood* outer = nullptr;  // the region live when this one was made
    std::uint64_t generation = 0;
    btVector3 lo, hi;
    std::vector<Feature> features;  // every body there; queries apply their filters
    std::vector<std::uint32_t> tris;  // places in the meshes' leaf arrays
    // How many capsules and boxes have bounds (`Feature::box_lo`, `box_hi`),
    // and their largest coordinate.
    std::size_t boxed = 0;
    double boxed_reach = 0.0;

    // A query's box (world) may be widened in a body's rotated frame by up to
    // √3 times its padding; `slack` is that widening.
    bool covers(const btVector3& qlo, const btVector3& qhi, float slack) const {
        return qlo.x() - slack >= lo.x() && qlo.y() - slack >= lo.y() &&
               qlo.z() - slack >= lo.z() && qhi.x() + slack <= hi.x() &&
               qhi.y() + slack <= hi.y() && qhi.z() + slack <= hi.z();
    }
};

// The innermost live, current region that covers a query's box [lo, hi]
// with `slack` to spare (see `Neighbourhood::covers`), when one does: a
// region made inside another for a push that left it does not hide the
// outer one from the queries it does not hold.
const Neighbourhood* region_covering(World& world, const btVector3& lo, const btVector3& hi, float slack);

// A query's box in the world, grown so that a gathered capsule or box whose
// bounds lie wholly outside it, along any one axis, is surely farther than `pad`
// from every point of the box [lo, hi]. The capsule routines work in each
// capsule's or box's frame, through the rounding of its float pose, and so
// find no separation of `pad` or less, and no meeting within it, with such a
// body; nor do Bullet's closest points of a box, whose bounds (margin and
// all) hold every point it reports. The slack covers that rounding many
// times over. A query over a crowd's neighbourhood passes most of the crowd
// and the walls beyond it by with six compares each, without the move into
// each one's frame.
struct ClearOf {
    dvec3 lo{0.0}, hi{0.0};
    bool usable = false;
    ClearOf(const Neighbourhood& near, dvec3 box_lo, dvec3 box_hi, double pad) {
        // One body alone is most often the querying capsule itself, which
        // the filter leaves out: the test would spare nothing.
        if (near.boxed < 2) return;
        const dvec3 all = box_lo + box_hi;
        if (!std::isfinite(all.x + all.y + all.z + pad)) return;
        const dvec3 reach = glm::max(glm::abs(box_lo), glm::abs(box_hi));
        const double clear =
            pad + 1e-3 + 1e-5 * std::max({reach.x, reach.y, reach.z, near.boxed_reach});
        lo = box_lo - clear;
        hi = box_hi + clear;
        usable = true;
    }
    // Whether the capsule or box of `ft` is surely clear of the box.
    bool clear(const Feature& ft) const {
        return usable && ft.boxed &&
               (ft.box_lo.x > hi.x || ft.box_lo.y > hi.y || ft.box_lo.z > hi.z ||
                ft.box_hi.x < lo.x || ft.box_hi.y < lo.y || ft.box_hi.z < lo.z);
    }
};

struct Contact {
    const btCollisionObject* other;
    glm::vec3 normal;  // from the other body toward the query shape
    glm::vec3 point;   // on the other body
    float distance;    // negative when overlapping
};

// A list for one query's contacts, kept per thread and used again: a
// character's move makes a contact query or more in every tick, and a new
// list for each showed in a crowd. One for each query that holds one at a
// time (a callback may make queries of its own).
class ContactList {
public:
    ContactList();
    ~ContactList();
    ContactList(const ContactList&) = delete;
    ContactList& operator=(const ContactList&) = delete;
    std::vector<Contact>& operator*() const { return *list_; }

private:
    std::vector<Contact>* list_;
};

// Contacts of a convex shape at a pose with every passing body, closer than
// `threshold`, in entity order, into `out` (emptied first: a caller asking
// again and again keeps one list). A capsule gets one contact per body: its
// smallest separation. Asked only for the deepest (`deepest_only`), a
// capsule leaves out other capsules surely less deep than one it has, and
// the list is in no set order: `deepest` of it is the same contact.
void contacts(World& world, const Collider& collider, const btConvexShape& shape,
              const btTransform& at, float threshold, const QueryFilter& filter,
              std::vector<Contact>& out, bool deepest_only = false);

struct SweepHit {
    const btCollisionObject* other = nullptr;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// The first body that a convex shape meets moving from `from` by `dir * max_distance`.
std::optional<SweepHit> sweep(World& world, const Collider& collider, const btConvexShape& shape,
                              glm::vec3 from, glm::quat rot, glm::vec3 dir, float max_distance,
                              const QueryFilter& filter);

// The deepest contact; of equally deep ones, the first of the body first in
// entity order (the first in a list in entity order).
inline const Contact* deepest(const std::vector<Contact>& cs) {
    const Contact* best = nullptr;
    for (const Contact& c : cs) {
        if (best == nullptr || c.distance < best->distance ||
            (c.distance == best->distance && entity_of(c.other) < entity_of(best->other)))
            best = &c;
    }
    return best;
}

inline glm::vec3 unit_or_zero(glm::vec3 v) {
    float len = glm::length(v);
    return len > 0.0f && std::isfinite(len) ? v / len : glm::vec3(0.0f);
}

}  // namespace internal

}  // namespace whorl::physics
