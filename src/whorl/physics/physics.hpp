#pragma once
// Collision and physics for the simulation, on Bullet.
//
// Units. Lengths are whatever the game uses (the simulation works in
// centimetres); `PhysicsPlugin::length_unit` says how many of them make a
// metre, and every tolerance below that is given "in length units" is scaled
// by it, so a skin of 0.01 length units is 1 cm at 100 units to the metre.
//
// Components. An entity takes part when it has a `Position`, a `Collider` and
// a `RigidBody`; `Rotation` and `CollisionLayers` are optional. The physics
// step keeps one body per such entity: it creates the body the first time it
// sees the entity, rebuilds its shape when the `Collider` changes, moves it
// when its `Position` or `Rotation` changes, and drops it when the entity
// loses one of the three components or goes away. After the step the positions
// of dynamic bodies are written back into `Position` (and into the translation
// of a `whorl::Transform` when the entity has one); static and kinematic
// bodies are only ever moved by their components.
//
// Layers. A body belongs to the layers set in `memberships` and makes contacts
// with bodies whose memberships meet its `filters` (both ways). Spatial
// queries look only at the hit body's memberships against the query's mask.
// Queries read the current `CollisionLayers` component, so a change is seen by
// the next query without waiting for a physics step and without re-creating
// the body.
//
// Queries see bodies where the last physics step left them.
//
// The folder src/whorl/physics/ (the library `whorl_physics`): collision and physics on Bullet, in
// centimetres; Bullet stays behind its headers (`physics.hpp` public, `internal.hpp` shared by the
// units: bodies and the step, the step world's shortcuts, the box search, the capsule narrow phase,
// contacts and sweeps, rays, local queries, move and slide, trimesh; the body store that lays a
// world's bodies and their shapes out in blocks in the order they are made, and the large-page
// arrays of big meshes).
#include <array>
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/entity.hpp"
#include "whorl/schedule.hpp"
#include "whorl/thread.hpp"
#include "whorl/world.hpp"

namespace whorl::physics {

// ---------------------------------------------------------------- components

struct Position {
    glm::vec3 value{0.0f};
    bool operator==(const Position&) const = default;
};

struct Rotation {
    glm::quat value{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    bool operator==(const Rotation&) const = default;
};

enum class RigidBody : std::uint8_t { Dynamic, Static, Kinematic };

struct CollisionLayers {
    std::uint32_t memberships = 1;
    std::uint32_t filters = UINT32_MAX;
    bool operator==(const CollisionLayers&) const = default;
};

// An upright capsule: a segment from (0, 0, -half_height) to (0, 0, half_height)
// around the body's position, swept by a sphere of `radius`.
struct Capsule {
    float radius = 0.5f;
    float half_height = 0.5f;
    bool operator==(const Capsule&) const = default;
};

struct Box {
    glm::vec3 half_extents{0.5f};
    bool operator==(const Box&) const = default;
};

// An immutable triangle mesh with its search tree, shared by every collider
// that uses it. Building the tree is the costly part; `build` may run on any
// thread.
class TriMesh {
public:
    struct Impl;
    // Degenerate triangles (repeated or collinear corners) and triangles
    // naming a vertex past the list are left out, so bad data never reaches
    // the collision code. Both inputs are copied.
    static std::shared_ptr<const TriMesh> build(
        std::span<const glm::vec3> vertices,
        std::span<const std::array<std::uint32_t, 3>> triangles);

    explicit TriMesh(std::unique_ptr<Impl> impl);
    ~TriMesh();
    TriMesh(const TriMesh&) = delete;
    TriMesh& operator=(const TriMesh&) = delete;

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Takes a body out of every contact and query while present; removing it puts
// the same body back (its shape and pose are kept meanwhile).
struct ColliderDisabled {
    bool operator==(const ColliderDisabled&) const = default;
};

struct Collider {
    std::variant<Capsule, Box, std::shared_ptr<const TriMesh>> shape;

    static Collider capsule(float radius, float half_height) {
        return Collider{Capsule{radius, half_height}};
    }
    static Collider box(glm::vec3 half_extents) { return Collider{Box{half_extents}}; }
    static Collider trimesh(std::shared_ptr<const TriMesh> mesh) {
        return Collider{std::move(mesh)};
    }
    bool is_convex() const {
        return !std::holds_alternative<std::shared_ptr<const TriMesh>>(shape);
    }
    bool operator==(const Collider&) const = default;
};

// ---------------------------------------------------------------- resources

struct Gravity {
    glm::vec3 value{0.0f, 0.0f, -9.81f};
};

// Maintenance of the broad phase's tree. Bullet's dynamic tree rebalances
// itself incrementally; the thresholds are kept for the record and for tests,
// and the settings that Bullet has (in-place optimisation, threads) are applied.
struct BroadPhaseSettings {
    bool adaptive = true;
    float reinsertion_threshold = 0.15f;
    float partial_rebuild_threshold = 0.45f;
    bool optimize_in_place = false;
    bool async_tasks = false;
};

// Which way positions flow between components and bodies.
struct SyncSettings {
    bool propagate_before_step = false;
    bool transform_to_position = false;
    bool position_to_transform = true;
    bool transform_to_collider_scale = false;
};

// The number of length units in one metre, as the plugin was told.
struct LengthUnit {
    float value = 1.0f;
};

// The collision world. Created by the plugin; bodies are kept by the step.
class PhysicsWorld {
public:
    struct Impl;
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(PhysicsWorld&&) noexcept;
    PhysicsWorld& operator=(PhysicsWorld&&) noexcept;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- schedule

// The step's system sets, in the order they run.
inline const SystemSet PhysicsFirst{"whorl::physics::First"};
inline const SystemSet PhysicsPrepare{"whorl::physics::Prepare"};
inline const SystemSet PhysicsStepSimulation{"whorl::physics::StepSimulation"};
inline const SystemSet PhysicsWriteback{"whorl::physics::Writeback"};
inline const SystemSet PhysicsLast{"whorl::physics::Last"};

// Adds the collision world and the step to `schedule`. The step integrates by
// the `Time` delta of the schedule run, in one step without substeps.
struct PhysicsPlugin : Plugin {
    ScheduleLabel schedule{"FixedStep"};
    float length_unit = 1.0f;
    PhysicsPlugin(ScheduleLabel s, float unit) : schedule(std::move(s)), length_unit(unit) {}
    void build(App& app) override;
};

// The step's parts, in the order the plugin's schedule runs them.
void sync_bodies(World& world);      // components -> bodies
void step_simulation(World& world);  // one step of Time's delta
void write_back(World& world);       // dynamic bodies -> Position

// ---------------------------------------------------------------- queries

struct QueryFilter {
    std::uint32_t mask = UINT32_MAX;
    std::vector<Entity> excluded;
    std::function<bool(Entity)> predicate;  // empty: every entity passes

    static QueryFilter from_mask(std::uint32_t m) {
        QueryFilter f;
        f.mask = m;
        return f;
    }
    QueryFilter& exclude(Entity e) {
        excluded.push_back(e);
        return *this;
    }
};

struct RayHit {
    Entity entity;
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

struct ShapeHit {
    Entity entity;
    float distance = 0.0f;  // along the cast direction; 0 when the shape starts inside or touching
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // outward from the hit body
};

// The first body along a ray. `direction` need not be unit length. A ray that
// starts inside a convex body hits it at distance 0 when `solid` is set; with
// `solid` clear it finds the body's boundary on the way out.
std::optional<RayHit> cast_ray(World& world, glm::vec3 origin, glm::vec3 direction,
                               float max_distance, bool solid, const QueryFilter& filter);

// Whether anything lies along a ray: the same answer as cast_ray's having a
// hit, found sooner when only that is asked (a body surely in the way is
// taken as it is met, nearest or not).
bool ray_blocked(World& world, glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                 const QueryFilter& filter);

// The first body met by a convex shape moved along `direction` (a zero
// direction only tests the start). A shape that starts inside or touching a
// body reports it at distance 0. Non-convex colliders are not cast.
std::optional<ShapeHit> cast_shape(World& world, const Collider& shape, glm::vec3 origin,
                                   glm::quat rotation, glm::vec3 direction, float max_distance,
                                   const QueryFilter& filter);

// Every body that a convex shape overlaps or touches, in ascending entity order.
std::vector<Entity> shape_intersections(World& world, const Collider& shape, glm::vec3 position,
                                        glm::quat rotation, const QueryFilter& filter);

// Every body whose shape contains the point, in ascending entity order.
std::vector<Entity> point_intersections(World& world, glm::vec3 point, const QueryFilter& filter);

// ---------------------------------------------------------------- move and slide

struct MoveAndSlideConfig {
    int max_sweeps = 4;
    int depenetration_iterations = 16;
    float penetration_tolerance = 0.0001f;  // length units: deeper overlaps are pushed out
    float max_correction = 0.5f;            // length units: the most one push-out iteration moves
    float skin = 0.01f;                     // length units kept between the shape and what it hits
    std::size_t max_planes = 20;
    float plane_merge_cos = 0.9961947f;  // cos 5 degrees
    std::vector<glm::vec3> planes;       // surfaces the motion must not enter from the start
};

// A surface met by the slide: a sweep's hit, or a contact the push-out resolved.
struct SlideContact {
    Entity entity;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // outward from the surface
    bool from_sweep = false;
};

struct MoveAndSlideResult {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};  // what is left of the velocity after the surfaces took their share
};

// Where a move's first push-out took its shape, kept for later moves of the
// same shape with the same filter and configuration, nothing in the world
// changing between (a walk, then the step up that tries it again from the
// same start and goes on from where it rose): a caller hands all of them
// one record. A move from the same start takes the push-out's end instead
// of working it out again (only without a callback, whose contacts it would
// miss); a push-out from a place one of them settled at, finding nothing to
// push there, ends there at once (nothing to report either way). The record
// also names the shape, the rotation and the bodies' generation, and is
// taken only where they match.
struct PushOutMemo {
    bool held = false;
    std::uint64_t generation = 0;
    Collider shape;
    glm::vec3 from{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 to{0.0f};
    bool settled_held = false;
    glm::vec3 settled{0.0f};
};

// Moves a convex shape by `velocity * dt` through the world: pushes it out of
// what it overlaps, sweeps it up to `max_sweeps` times, each time stopping a
// skin short of the first hit and removing from the velocity the part that
// points into the surfaces met so far, then pushes it out once more.
MoveAndSlideResult move_and_slide(World& world, const Collider& shape, glm::vec3 position,
                                  glm::quat rotation, glm::vec3 velocity, float dt,
                                  const MoveAndSlideConfig& config, const QueryFilter& filter,
                                  const std::function<void(const SlideContact&)>& on_contact = {},
                                  PushOutMemo* memo = nullptr);

// While one lives, the capsule queries this thread makes on `world` within
// the box [lo, hi] share one gathering of the bodies and mesh triangles
// there, instead of each searching the broad phase and the mesh trees
// anew: a character's move, step-up and ground probe all look at nearly
// the same place. Answers are the same as without it (a query reaching
// outside the box searches alone). The world must not step while it lives;
// a step in between makes it unused.
class LocalQueries {
public:
    LocalQueries(World& world, glm::vec3 lo, glm::vec3 hi);
    ~LocalQueries();
    LocalQueries(const LocalQueries&) = delete;
    LocalQueries& operator=(const LocalQueries&) = delete;

private:
    void* previous_;
    void* own_;
};

// ---------------------------------------------------------------- counts

// What this thread's queries have done since it started, summed: the work a
// crowd costs shows here in counts that a loaded machine does not blur (the
// run benchmark prints them per monster, tests bound them). Counting never
// changes an answer.
struct QueryCounts {
    std::uint64_t box_searches = 0;     // searches of the broad phase for the bodies in a box
    std::uint64_t box_tests = 0;        // boxes those searches tested (bodies' and tree nodes')
    std::uint64_t capsule_queries = 0;  // contact and sweep queries of a capsule
    std::uint64_t bodies_seen = 0;      // the bodies those queries looked at
    std::uint64_t capsule_pairs = 0;    // of those, capsules the narrow phase tested
    std::uint64_t rays = 0;             // ray casts and blocked-ray tests
    std::uint64_t ray_bodies = 0;       // bodies a ray was cast against
};
inline QueryCounts& query_counts() {
    static thread_local QueryCounts counts;
    return counts;
}

}  // namespace whorl::physics
