#include "whorl/physics/physics.hpp"

#include "whorl/physics/internal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "whorl/app.hpp"
#include "whorl/query.hpp"

using namespace whorl;
using namespace whorl::physics;

namespace {

// A seeded stream of floats in [0, 1): the same draws on every run.
struct SeededFloats {
    std::uint32_t seed;
    float operator()() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
};

const ScheduleLabel kTick{"Tick"};

// A world in centimetres with the physics plugin on its own schedule: tests
// sync by hand before queries, and step the way the program does.
struct Fixture {
    App app;
    World& world = app.world();
    Fixture() {
        app.add_plugins(PhysicsPlugin(kTick, 100.0f));
        world.insert_resource(Gravity{glm::vec3(0, 0, -980)});
        world.insert_resource(Time{});
    }
    Entity box(glm::vec3 pos, glm::vec3 half, std::uint32_t layers = 1) {
        return world.spawn(Position{pos}, Collider::box(half), RigidBody::Static,
                           CollisionLayers{layers, UINT32_MAX});
    }
    Entity capsule(glm::vec3 pos, RigidBody kind = RigidBody::Kinematic) {
        return world.spawn(Position{pos}, Collider::capsule(35, 55), kind, CollisionLayers{1, 0});
    }
    // A square floor of 2 * n * n triangles, `size` cm on a side, centred on the origin at height
    // z.
    Entity floor(float size, int n, float z = 0.0f) {
        std::vector<glm::vec3> v;
        std::vector<std::array<std::uint32_t, 3>> t;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i)
                v.push_back({-size / 2 + size * i / n, -size / 2 + size * j / n, z});
        }
        auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
        return world.spawn(Position{}, Collider::trimesh(TriMesh::build(v, t)), RigidBody::Static,
                           CollisionLayers{1, UINT32_MAX});
    }
    void sync() { sync_bodies(world); }
    // Runs the physics schedule once per tick, a thirtieth of a second each.
    void run(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            world.resource_mut<Time>().advance_by(Duration::from_nanos(33'333'333));
            app.schedule(kTick).run(world);
        }
    }
    float z(Entity e) const { return world.get<Position>(e)->value.z; }
};

const Collider kCapsule = Collider::capsule(35, 55);

}  // namespace

TEST(PhysicsBodies, FollowTheirComponents) {
    Fixture f;
    Entity a = f.box({0, 0, 0}, {50, 50, 50});
    Entity b = f.box({500, 0, 0}, {50, 50, 50});
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {500, 0, 0}, {}), std::vector<Entity>{b});
    // Moving a body moves what queries find.
    f.world.get_mut<Position>(a)->value = {0, 300, 0};
    f.world.remove<Collider>(b);
    f.sync();
    auto hit = cast_ray(f.world, {0, 300, 200}, {0, 0, -1}, 500, true, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, a);
    EXPECT_NEAR(hit->distance, 150, 0.1);
    EXPECT_FALSE(cast_ray(f.world, {500, 0, 200}, {0, 0, -1}, 500, true, {}));
    // A new shape is picked up without a new entity.
    *f.world.get_mut<Collider>(a) = Collider::box({50, 50, 100});
    f.sync();
    EXPECT_NEAR(cast_ray(f.world, {0, 300, 200}, {0, 0, -1}, 500, true, {})->distance, 100, 0.1);
    // A despawned entity's body is gone for queries at once (and from the
    // simulation at the next sync: WhatRestedOnAGoneBodyFalls).
    f.world.despawn(a);
    EXPECT_FALSE(cast_ray(f.world, {0, 300, 200}, {0, 0, -1}, 500, true, {}));
}

// However a body's entity stops having one, the next sync takes the body out
// of the simulation, not only out of the queries: what rested on it falls.
TEST(PhysicsStep, WhatRestedOnAGoneBodyFalls) {
    const std::vector<std::pair<const char*, std::function<void(World&, Entity)>>> ways{
        {"despawned", [](World& w, Entity e) { w.despawn(e); }},
        {"despawned, its place taken",
         [](World& w, Entity e) {
             w.despawn(e);
             w.spawn(Position{{0, 5000, 0}}, Collider::box({50, 50, 50}), RigidBody::Static);
         }},
        {"collider removed", [](World& w, Entity e) { w.remove<Collider>(e); }},
        {"body kind removed", [](World& w, Entity e) { w.remove<RigidBody>(e); }},
        {"collider disabled", [](World& w, Entity e) { w.insert(e, ColliderDisabled{}); }},
        {"disabled, then despawned",
         [](World& w, Entity e) {
             w.insert(e, ColliderDisabled{});
             sync_bodies(w);
             w.despawn(e);
         }},
    };
    for (const auto& [name, go] : ways) {
        Fixture f;
        const Entity floor = f.box({0, 0, -50}, {500, 500, 50});
        const Entity crate =
            f.world.spawn(Position{{0, 0, 100}}, Collider::box({10, 10, 10}), RigidBody::Dynamic);
        f.run(30);
        EXPECT_NEAR(f.z(crate), 10.0f, 1.0f) << name;
        go(f.world, floor);
        f.run(30);
        EXPECT_LT(f.z(crate), -50.0f) << name;
    }
}

// Bodies at rest are not walked at every sync: the removal lists name the
// entities to look at. When a list has forgotten entries the sync has not
// seen (trackers cleared twice in between), every body is looked at again.
TEST(PhysicsBodies, RemovalsAreFoundAfterTheTrackersForgetThem) {
    Fixture f;
    Entity a = f.box({0, 0, 0}, {50, 50, 50});
    Entity b = f.box({500, 0, 0}, {50, 50, 50});
    Entity c = f.box({1000, 0, 0}, {50, 50, 50});
    f.sync();
    EXPECT_EQ(f.world.removal_count<Collider>(), 0u);
    f.world.remove<Collider>(a);
    EXPECT_EQ(f.world.removal_count<Collider>(), 1u);
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {0, 0, 0}, {}).empty());
    // b stays alive, so a body left behind would still be found.
    f.world.remove<Position>(b);
    f.world.remove<Rotation>(c);  // nothing to remove: no count
    f.world.increment_change_tick();
    f.world.clear_trackers();
    f.world.increment_change_tick();
    f.world.clear_trackers();
    EXPECT_TRUE(f.world.removed<Position>().empty());
    EXPECT_EQ(f.world.removal_count<Position>(), 1u);
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {500, 0, 0}, {}).empty());
    EXPECT_EQ(point_intersections(f.world, {1000, 0, 0}, {}), std::vector<Entity>{c});
}

TEST(PhysicsStep, DynamicBodiesFallAndWriteBack) {
    Fixture f;
    Entity e =
        f.world.spawn(Position{{0, 0, 1000}}, Collider::box({10, 10, 10}), RigidBody::Dynamic);
    Entity k = f.capsule({100, 0, 1000});
    f.run();
    float z = f.world.get<Position>(e)->value.z;
    // One step of 1/30 s from rest under 980 cm/s^2 (semi-implicit Euler).
    EXPECT_NEAR(z, 1000.0f - 980.0f / 900.0f, 0.01f);
    EXPECT_EQ(f.world.get<Position>(k)->value.z, 1000.0f);

    // Made kinematic, it stays where it is put; dynamic again, it falls
    // again, and a despawned dynamic body leaves the others falling.
    *f.world.get_mut<RigidBody>(e) = RigidBody::Kinematic;
    f.world.get_mut<Position>(e)->value.z = 500.0f;
    f.run();
    EXPECT_EQ(f.world.get<Position>(e)->value.z, 500.0f);
    Entity other =
        f.world.spawn(Position{{300, 0, 1000}}, Collider::box({10, 10, 10}), RigidBody::Dynamic);
    *f.world.get_mut<RigidBody>(e) = RigidBody::Dynamic;
    f.run();
    EXPECT_LT(f.world.get<Position>(e)->value.z, 500.0f);
    f.world.despawn(e);
    f.run();
    const float before = f.world.get<Position>(other)->value.z;
    f.run();
    EXPECT_LT(f.world.get<Position>(other)->value.z, before);
}

TEST(PhysicsQueries, RaysAndCastsStartingInsideReportZero) {
    Fixture f;
    Entity b = f.box({0, 0, 0}, {100, 100, 100});
    f.sync();
    auto ray = cast_ray(f.world, {0, 0, 0}, {1, 0, 0}, 1000, true, {});
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->entity, b);
    EXPECT_EQ(ray->distance, 0.0f);
    auto cast = cast_shape(f.world, kCapsule, {0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0}, 1000, {});
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->distance, 0.0f);
    // Touching counts as inside: the capsule's side rests on the box's face.
    auto touch = cast_shape(f.world, kCapsule, {135, 0, 0}, {1, 0, 0, 0}, {1, 0, 0}, 1000, {});
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->distance, 0.0f);
    EXPECT_NEAR(touch->normal.x, 1.0f, 1e-3);
    // A capsule 1 cm away hits at 1 cm.
    auto near = cast_shape(f.world, kCapsule, {-136, 0, 0}, {1, 0, 0, 0}, {1, 0, 0}, 1000, {});
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->distance, 1.0f, 0.02f);
    EXPECT_NEAR(near->normal.x, -1.0f, 1e-3);
}

TEST(PhysicsQueries, FilterByMembershipExclusionAndPredicate) {
    Fixture f;
    Entity low = f.box({0, 0, 0}, {50, 50, 50}, 0b100);
    Entity high = f.box({0, 0, 200}, {50, 50, 50}, 0b001);
    f.sync();
    struct Case {
        QueryFilter filter;
        Entity expect;
    };
    QueryFilter by_pred;
    by_pred.predicate = [&](Entity e) { return e != high; };
    std::vector<Case> cases{
        {QueryFilter{}, high},
        {QueryFilter::from_mask(0b100), low},
        {QueryFilter{}.exclude(high), low},
        {by_pred, low},
        {QueryFilter::from_mask(0b010), Entity::null()},
    };
    for (const auto& c : cases) {
        auto hit = cast_ray(f.world, {0, 0, 1000}, {0, 0, -1}, 2000, true, c.filter);
        EXPECT_EQ(hit ? hit->entity : Entity::null(), c.expect);
    }
    // A membership change is seen at once, with the same body.
    f.world.get_mut<CollisionLayers>(high)->memberships = 0;
    auto hit = cast_ray(f.world, {0, 0, 1000}, {0, 0, -1}, 2000, true, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, low);
}

TEST(PhysicsQueries, OverlapsAndPoints) {
    Fixture f;
    Entity a = f.box({0, 0, 0}, {50, 50, 50});
    Entity b = f.box({200, 0, 0}, {50, 50, 50});
    f.box({1000, 0, 0}, {50, 50, 50});
    f.sync();
    auto both =
        shape_intersections(f.world, Collider::box({100, 10, 10}), {100, 0, 0}, {1, 0, 0, 0}, {});
    EXPECT_EQ(both, (std::vector<Entity>{a, b}));
    EXPECT_EQ(point_intersections(f.world, {210, 0, 40}, {}), (std::vector<Entity>{b}));
    EXPECT_TRUE(point_intersections(f.world, {100, 0, 0}, {}).empty());
}

// Floors of two triangles from 4 m to 20 km across, and floors of many
// triangles, whose records fill several megabytes (the storage kept on
// large pages): each is met where it is, at every place asked.
TEST(PhysicsTriMesh, HugeAndLargeFloorsWork) {
    struct Case {
        float size;
        int n;  // squares on a side
    };
    for (const Case c : {Case{400.0f, 1}, Case{100'000.0f, 1}, Case{2'000'000.0f, 1},
                         Case{12'000.0f, 120}, Case{30'000.0f, 300}}) {
        Fixture f;
        Entity floor = f.floor(c.size, c.n);
        f.sync();
        const std::string name = std::to_string(c.size) + " by " + std::to_string(c.n);
        for (glm::vec2 at : {glm::vec2(123, -77), glm::vec2(-0.45f, 0.4f) * glm::min(c.size, 12'000.0f),
                             glm::vec2(0.49f, -0.3f) * glm::min(c.size, 12'000.0f)}) {
            const glm::vec3 from(at, 300);
            auto ray = cast_ray(f.world, from, {0, 0, -1}, 1000, true, {});
            ASSERT_TRUE(ray) << name;
            EXPECT_EQ(ray->entity, floor);
            EXPECT_NEAR(ray->distance, 300, 0.05) << name;
            auto cast = cast_shape(f.world, kCapsule, from, {1, 0, 0, 0}, {0, 0, -1}, 1000, {});
            ASSERT_TRUE(cast) << name;
            EXPECT_NEAR(cast->distance, 210, 0.1) << name;
            EXPECT_GT(cast->normal.z, 0.99f) << name;
        }
    }
}

// Square tiles `size` on a side, `n` by `n` from `corner`, two triangles each.
void add_tiles(std::vector<glm::vec3>& v, std::vector<std::array<std::uint32_t, 3>>& t,
               glm::vec3 corner, float size, int n) {
    const auto first = static_cast<std::uint32_t>(v.size());
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i)
            v.push_back(corner + glm::vec3(size * static_cast<float>(i), size * static_cast<float>(j), 0));
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const auto a = first + static_cast<std::uint32_t>(j * (n + 1) + i);
            t.push_back({a, a + 1, a + static_cast<std::uint32_t>(n) + 2});
            t.push_back({a, a + static_cast<std::uint32_t>(n) + 2, a + static_cast<std::uint32_t>(n) + 1});
        }
    }
}

// Meshes mixing triangles of very different sizes, turned or not: every
// triangle is found where it is, whether a query is small or spans the
// whole mesh, in a region or alone.
TEST(PhysicsTriMesh, SmallAndLargeTrianglesAreFoundAlike) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> starts;
        float expected;  // distance down to the surface; negative: nothing below
    };
    std::vector<glm::vec3> v;
    std::vector<std::array<std::uint32_t, 3>> t;
    // Fine tiles of 10 beside coarse ones of 100, all at height 40.
    add_tiles(v, t, {0, 0, 40}, 10, 24);
    add_tiles(v, t, {300, 0, 40}, 100, 10);
    std::vector<glm::vec3> coarse;
    for (float x = 310; x < 1290; x += 37) coarse.push_back({x, 50 + 0.9f * (x - 310), 200});
    const auto mixed = TriMesh::build(v, t);
    // A small patch beside two triangles a hundred times its size, at 0.
    v.clear();
    t.clear();
    add_tiles(v, t, {0, 0, 40}, 20, 12);
    add_tiles(v, t, {-30000, -30000, 0}, 60000, 1);
    const auto vast = TriMesh::build(v, t);
    const std::pair<std::shared_ptr<const TriMesh>, std::vector<Case>> meshes[] = {
        {mixed,
         {{"fine", {{120, 120, 200}, {5, 235, 200}}, 70},
          {"coarse", coarse, 70},
          {"past the edge", {{1400, 500, 200}, {-100, 500, 200}}, -1}}},
        {vast,
         {{"patch", {{120, 120, 200}, {60, 40, 200}}, 70},
          {"vast", {{-25000, 20000, 200}, {20000, -5, 200}}, 110},
          {"past the edge", {{40000, 0, 200}}, -1}}},
    };
    for (const glm::quat turn : {glm::quat(1, 0, 0, 0), glm::angleAxis(0.3f, glm::vec3(0, 0, 1))}) {
        for (const auto& [mesh, cases] : meshes) {
            Fixture f;
            f.world.spawn(Position{}, Rotation{turn}, Collider::trimesh(mesh), RigidBody::Static,
                          CollisionLayers{1, UINT32_MAX});
            f.sync();
            for (const Case& c : cases) {
                for (const glm::vec3 at : c.starts) {
                    const glm::vec3 start = turn * at;
                    const auto alone =
                        cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, {0, 0, -1}, 300, {});
                    const LocalQueries near(f.world, start - glm::vec3(100, 100, 300),
                                            start + glm::vec3(100));
                    const auto in_region =
                        cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, {0, 0, -1}, 300, {});
                    // A probe reaching past the whole mesh searches it alone.
                    const auto long_probe =
                        cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, {0, 0, -1}, 100000, {});
                    if (c.expected < 0) {
                        EXPECT_FALSE(alone || in_region || long_probe) << c.name << " " << at.x;
                        continue;
                    }
                    ASSERT_TRUE(alone && in_region && long_probe) << c.name << " " << at.x;
                    EXPECT_NEAR(alone->distance, c.expected, 0.1f) << c.name << " " << at.x;
                    EXPECT_EQ(in_region->distance, alone->distance) << c.name << " " << at.x;
                    EXPECT_EQ(in_region->point, alone->point) << c.name << " " << at.x;
                    EXPECT_EQ(long_probe->distance, alone->distance) << c.name << " " << at.x;
                }
            }
        }
    }
}

// Bodies and their shapes share a world's store, block after block: in a
// crowd large enough to fill several blocks, some despawned, some turned
// into boxes, shapeless ones given capsules and new ones made in the freed
// places, every body keeps its own shape where it is.
TEST(PhysicsBodies, ACrowdMadeDroppedAndRemadeKeepsItsShapes) {
    Fixture f;
    struct Made {
        Entity e;
        glm::vec3 at;
        bool box = false;
        bool gone = false;
    };
    std::vector<Made> crowd;
    auto place = [](int k) {
        return glm::vec3(150.0f * static_cast<float>(k % 60), 150.0f * static_cast<float>(k / 60), 90.0f);
    };
    constexpr int kFirst = 3000;
    for (int k = 0; k < kFirst; ++k) crowd.push_back({f.capsule(place(k)), place(k)});
    f.sync();
    for (int k = 0; k < kFirst; k += 3) {
        f.world.despawn(crowd[k].e);
        crowd[k].gone = true;
    }
    for (int k = 1; k < kFirst; k += 3) {
        f.world.insert(crowd[k].e, Collider::box(glm::vec3(20, 20, 90)));
        crowd[k].box = true;
    }
    // Bodies without a shape of their own size (an empty mesh) given
    // capsules, which are larger, and new capsules beside them.
    for (int k = kFirst; k < kFirst + 600; ++k) {
        const Entity e = f.world.spawn(Position{place(k)}, Collider::trimesh(nullptr),
                                       RigidBody::Kinematic, CollisionLayers{1, 0});
        crowd.push_back({e, place(k)});
    }
    f.sync();
    for (int k = kFirst; k < kFirst + 600; ++k) f.world.insert(crowd[k].e, Collider::capsule(35, 55));
    for (int k = kFirst + 600; k < kFirst + 1200; ++k) crowd.push_back({f.capsule(place(k)), place(k)});
    f.sync();
    for (const Made& m : crowd) {
        // 30 cm out from the middle: inside a capsule (radius 35), outside a
        // box (half width 20), at the corner height a box still fills.
        const auto inside = point_intersections(f.world, m.at + glm::vec3(30, 0, 0), {});
        const auto corner = point_intersections(f.world, m.at + glm::vec3(19, 19, 85), {});
        if (m.gone) {
            EXPECT_TRUE(inside.empty() && corner.empty()) << m.at.x << " " << m.at.y;
        } else if (m.box) {
            EXPECT_TRUE(inside.empty()) << m.at.x << " " << m.at.y;
            EXPECT_EQ(corner, std::vector<Entity>{m.e}) << m.at.x << " " << m.at.y;
        } else {
            EXPECT_EQ(inside, std::vector<Entity>{m.e}) << m.at.x << " " << m.at.y;
            EXPECT_TRUE(corner.empty()) << m.at.x << " " << m.at.y;
        }
    }
}

// A world of many bodies, small and very large, is searched as a few are:
// each body is found where it is, before and after some move, and a
// disabled one is not found.
TEST(PhysicsQueries, ManyBodiesAreFoundWhereTheyAre) {
    Fixture f;
    const Entity ground = f.floor(20000, 4, -200);
    const Entity bar = f.box({0, 0, 600}, {3000, 20, 20});
    std::vector<Entity> caps;
    std::vector<glm::vec3> at;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            at.push_back({-900.0f + 200.0f * static_cast<float>(i), -900.0f + 230.0f * static_cast<float>(j), 90.0f});
            caps.push_back(f.capsule(at.back()));
        }
    }
    f.sync();
    auto check = [&](const char* when, std::size_t off) {
        for (std::size_t k = 0; k < caps.size(); ++k) {
            const bool gone = k == off;
            const auto inside = point_intersections(f.world, at[k], {});
            EXPECT_EQ(inside, gone ? std::vector<Entity>{} : std::vector<Entity>{caps[k]}) << when << " " << k;
            const auto down = cast_shape(f.world, kCapsule, at[k] + glm::vec3(0, 0, 300), {1, 0, 0, 0},
                                         {0, 0, -1}, 1000, {});
            ASSERT_TRUE(down) << when << " " << k;
            EXPECT_EQ(down->entity, gone ? ground : caps[k]) << when << " " << k;
            EXPECT_NEAR(down->distance, gone ? 300.0f + 90.0f + 200.0f - 90.0f : 120.0f, 0.1f)
                << when << " " << k;
        }
        EXPECT_EQ(point_intersections(f.world, {2900, 0, 600}, {}), std::vector<Entity>{bar}) << when;
        EXPECT_EQ(point_intersections(f.world, {-2900, 10, 590}, {}), std::vector<Entity>{bar}) << when;
    };
    check("at first", caps.size());
    // Every third one steps aside; one is taken out.
    for (std::size_t k = 0; k < caps.size(); k += 3) {
        at[k] += glm::vec3(60, -45, 0);
        f.world.get_mut<Position>(caps[k])->value = at[k];
    }
    f.world.insert(caps[41], ColliderDisabled{});
    f.sync();
    check("after the moves", 41);
    for (std::size_t k = 0; k < caps.size(); k += 3)
        EXPECT_TRUE(point_intersections(f.world, at[k] - glm::vec3(60, -45, 0), {}).empty()) << k;
}

TEST(PhysicsTriMesh, BadTrianglesAreLeftOut) {
    std::vector<glm::vec3> v{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {200, 0, 0}, {NAN, 0, 0}};
    std::vector<std::array<std::uint32_t, 3>> t{
        {0, 1, 2}, {0, 1, 3}, {0, 0, 2}, {0, 1, 9}, {0, 1, 4}};
    // The good triangle is there, and the bad ones (a NaN corner among them)
    // leave the mesh's trees sound for every query.
    Fixture f;
    const Entity mesh =
        f.world.spawn(Position{}, Collider::trimesh(TriMesh::build(v, t)), RigidBody::Static);
    f.sync();
    const auto hit = cast_ray(f.world, {10, 10, 10}, {0, 0, -1}, 100, true, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, mesh);
    EXPECT_NEAR(hit->distance, 10.0f, 1e-3f);
    EXPECT_FALSE(cast_ray(f.world, {60, 60, 10}, {0, 0, -1}, 100, true, {}));
    EXPECT_FALSE(cast_ray(f.world, {150, 0.5f, 10}, {0, 0, -1}, 100, true, {}));
    const auto landed =
        cast_shape(f.world, kCapsule, {20, 20, 200}, {1, 0, 0, 0}, {0, 0, -1}, 500, {});
    ASSERT_TRUE(landed);
    EXPECT_NEAR(landed->distance, 200.0f - 90.0f, 0.05f);
    f.world.despawn(mesh);
    auto empty = TriMesh::build(v, {});
    f.world.spawn(Position{}, Collider::trimesh(empty), RigidBody::Static);
    f.sync();
    EXPECT_FALSE(cast_ray(f.world, {10, 10, 10}, {0, 0, -1}, 100, true, {}));
}

TEST(MoveAndSlide, SlidesAlongAWallAtAnAngle) {
    Fixture f;
    Entity wall = f.box({0, 200, 0}, {1000, 50, 200});
    f.sync();
    MoveAndSlideConfig cfg;
    std::vector<SlideContact> met;
    // 300 cm/s at 45 degrees into a wall whose face is at y = 150; the capsule's side is 5 cm from
    // it.
    glm::vec3 v(300 * std::sqrt(0.5f), 300 * std::sqrt(0.5f), 0);
    glm::vec3 start(0, 110, 0);
    auto r = move_and_slide(f.world, kCapsule, start, {1, 0, 0, 0}, v, 1.0f / 30, cfg, {},
                            [&](const SlideContact& c) { met.push_back(c); });
    ASSERT_FALSE(met.empty());
    EXPECT_EQ(met.front().entity, wall);
    EXPECT_NEAR(met.front().normal.y, -1.0f, 1e-3);
    // Stopped a skin (measured along the motion) short of the wall, then slid along it.
    EXPECT_GT(r.position.y, 150 - 35 - 1 - 0.05);
    EXPECT_LT(r.position.y, 150 - 35 - 1 * std::sqrt(0.5f) + 0.05);
    EXPECT_NEAR(r.position.x, v.x / 30, 0.05);
    EXPECT_NEAR(r.velocity.y, 0.0f, 1e-3);
    EXPECT_NEAR(r.velocity.x, v.x, 1e-3);
}

TEST(MoveAndSlide, PushesOutOfOverlaps) {
    Fixture f;
    f.box({0, 0, -50}, {500, 500, 50});
    f.sync();
    MoveAndSlideConfig cfg;
    // The capsule's bottom is 10 cm into the floor.
    auto r =
        move_and_slide(f.world, kCapsule, {0, 0, 80}, {1, 0, 0, 0}, {0, 0, 0}, 1.0f / 30, cfg, {});
    EXPECT_NEAR(r.position.z, 90.0f, 0.05f);
}

TEST(MoveAndSlide, StopsInACorner) {
    Fixture f;
    f.box({0, 200, 0}, {1000, 50, 200});
    f.box({200, 0, 0}, {50, 1000, 200});
    f.sync();
    MoveAndSlideConfig cfg;
    auto r = move_and_slide(f.world, kCapsule, {110, 110, 0}, {1, 0, 0, 0}, {300, 300, 0},
                            1.0f / 30, cfg, {});
    for (float c : {r.position.x, r.position.y}) {
        EXPECT_GT(c, 150 - 35 - 1 - 0.05);
        EXPECT_LT(c, 150 - 35 - 1 * std::sqrt(0.5f) + 0.05);
    }
    EXPECT_NEAR(glm::length(r.velocity), 0.0f, 1e-3);
}

// Query shapes are kept between queries: each size must still meet the
// floor (a box, which Bullet's own algorithms test against the query shape)
// as its own size does, taken in any order and while a slide holds another
// size (the cast inside its contact callback).
TEST(PhysicsQueries, CapsulesOfDifferentSizesInTurnMeetTheFloorAsTheirOwnSize) {
    Fixture f;
    f.box({0, 0, -50}, {500, 500, 50});
    f.sync();
    struct Case {
        float radius, half_height;
        float distance;  // down from 50 cm above the floor; 0 when it starts in it
    };
    const Case cases[] = {{35, 55, 0}, {10, 20, 20}, {35, 55, 0}, {5, 10, 35}, {10, 20, 20}, {20, 25, 5}};
    for (const Case& c : cases) {
        auto hit = cast_shape(f.world, Collider::capsule(c.radius, c.half_height), {0, 0, 50},
                              {1, 0, 0, 0}, {0, 0, -1}, 1000, {});
        ASSERT_TRUE(hit);
        EXPECT_NEAR(hit->distance, c.distance, 0.05f) << c.radius << " " << c.half_height;
    }
    MoveAndSlideConfig cfg;
    std::vector<float> inner;
    // The slide's capsule starts 70 cm into the floor: its push-out moves it
    // at most 50 cm a step, calling back after each, and the second step
    // needs its own size.
    auto r = move_and_slide(f.world, kCapsule, {0, 0, 20}, {1, 0, 0, 0}, {0, 0, 0}, 1.0f / 30, cfg,
                            {}, [&](const SlideContact&) {
                                auto hit = cast_shape(f.world, Collider::capsule(10, 20),
                                                      {100, 0, 50}, {1, 0, 0, 0}, {0, 0, -1}, 1000,
                                                      {});
                                inner.push_back(hit ? hit->distance : -1.0f);
                            });
    EXPECT_NEAR(r.position.z, 90.0f, 0.05f);
    ASSERT_EQ(inner.size(), 2u);
    for (float d : inner) EXPECT_NEAR(d, 20.0f, 0.05f);
}

TEST(PhysicsPlugin, StepRunsInItsScheduleInSetOrder) {
    App app;
    ScheduleLabel tick{"Tick"};
    app.add_plugins(PhysicsPlugin(tick, 100.0f));
    auto names = app.schedule(tick).system_names();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_NE(names[1].find("sync_bodies"), std::string::npos);
    EXPECT_NE(names[2].find("step_simulation"), std::string::npos);
    EXPECT_NE(names[3].find("write_back"), std::string::npos);
    EXPECT_EQ(app.world().resource<LengthUnit>().value, 100.0f);
}

namespace {

// The collision world's body of an entity, or none.
const btCollisionObject* body_of(World& world, Entity e) {
    const auto& objects = internal::collision_world(world).getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        if (internal::entity_of(objects[i]) == e) return objects[i];
    }
    return nullptr;
}

// The smallest distance Bullet's own contact test of a shape at a pose and
// one body reports within `threshold`; infinity when it reports none.
double bullet_closest(World& world, btConvexShape& shape, const btTransform& at, const btCollisionObject* body,
                      float threshold) {
    struct Closest : btCollisionWorld::ContactResultCallback {
        double best = std::numeric_limits<double>::infinity();
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            best = std::min(best, static_cast<double>(cp.getDistance()));
            return 0;
        }
    } want;
    want.m_closestDistanceThreshold = threshold;
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(at);
    internal::collision_world(world).contactPairTest(&probe, const_cast<btCollisionObject*>(body), want);
    return want.best;
}

}  // namespace

// A capsule's contacts with boxes, upright and turned, near the origin and
// far out, are those Bullet's own closest points of the capsule and each
// box report: a box is left out unworked only where it is surely farther
// than the threshold, never where Bullet finds it nearer.
TEST(PhysicsQueries, ACapsulesContactsWithBoxesAreBulletsOwn) {
    struct Layout {
        const char* name;
        glm::vec3 at;
        glm::quat turn;
    };
    const Layout layouts[] = {
        {"upright", {0, 0, 0}, {1, 0, 0, 0}},
        {"turned about z", {0, 0, 0}, glm::angleAxis(0.6f, glm::vec3(0, 0, 1))},
        {"tipped", {0, 0, 0}, glm::angleAxis(0.9f, glm::normalize(glm::vec3(1, 2, 0.5f)))},
        {"turned far out", {-47700, 300, 0}, glm::angleAxis(2.2f, glm::vec3(0, 0, 1))},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        const glm::vec3 half(60, 25, 40);
        const Entity box = f.world.spawn(Position{l.at + glm::vec3(0, 0, 50)}, Rotation{l.turn}, Collider::box(half),
                                         RigidBody::Static, CollisionLayers{1, UINT32_MAX});
        f.sync();
        const btCollisionObject* box_body = body_of(f.world, box);
        ASSERT_NE(box_body, nullptr);
        const internal::QueryConvex convex(kCapsule);
        SeededFloats next{3};
        int near = 0, met = 0;
        for (int k = 0; k < 3000; ++k) {
            // Round the box at every side, most within its bounds' reach.
            const glm::vec3 p = l.at + glm::vec3((next() - 0.5f) * 2.0f * (half.x + 90.0f),
                                                 (next() - 0.5f) * 2.0f * (half.y + 90.0f),
                                                 50.0f + (next() - 0.5f) * 2.0f * (half.z + 110.0f));
            const float threshold = k % 3 == 0 ? 0.0f : (k % 3 == 1 ? 1.0f : 20.0f);
            const double want = bullet_closest(f.world, *convex, internal::pose(p, {1, 0, 0, 0}), box_body, threshold);
            // Every other one with the bodies round it gathered first.
            std::optional<LocalQueries> region;
            if (k % 2 == 1) region.emplace(f.world, p - glm::vec3(150), p + glm::vec3(150));
            std::vector<internal::Contact> got;
            internal::contacts(f.world, kCapsule, *convex, internal::pose(p, {1, 0, 0, 0}), threshold, QueryFilter{}, got);
            // Within a hair of the threshold, either answer stands.
            if (std::abs(want - threshold) < 0.01) continue;
            const bool wanted = want <= threshold;
            EXPECT_EQ(!got.empty(), wanted) << "at " << p.x << " " << p.y << " " << p.z << ", Bullet's distance "
                                            << want << ", threshold " << threshold;
            near += std::isfinite(want) ? 1 : 0;
            met += wanted;
        }
        EXPECT_GT(met, 300);
        EXPECT_GT(near, met);
    }
}

// A capsule's contacts with other capsules, upright, turned about the
// upright and leaning, a hair apart and a hair deep, near the origin and
// far out, are those Bullet's own closest points of the two report.
TEST(PhysicsQueries, ACapsulesContactsWithCapsulesAreBulletsOwn) {
    struct Layout {
        const char* name;
        glm::vec3 at;
        glm::quat other_turn, own_turn;
    };
    const glm::quat upright{1, 0, 0, 0};
    const Layout layouts[] = {
        {"upright", {0, 0, 0}, upright, upright},
        {"turned about the upright", {0, 0, 0}, glm::angleAxis(0.8f, glm::vec3(0, 0, 1)), upright},
        {"the other leaning", {0, 0, 0}, glm::angleAxis(0.7f, glm::vec3(1, 0, 0)), upright},
        {"this one leaning", {0, 0, 0}, upright, glm::angleAxis(0.9f, glm::normalize(glm::vec3(1, 1, 0)))},
        {"turned far out", {-48000, 500, 0}, glm::angleAxis(2.5f, glm::vec3(0, 0, 1)), upright},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        const Entity other = f.world.spawn(Position{l.at + glm::vec3(0, 0, 90)}, Rotation{l.other_turn},
                                           Collider::capsule(30, 40), RigidBody::Kinematic, CollisionLayers{1, 0});
        f.sync();
        const btCollisionObject* body = body_of(f.world, other);
        ASSERT_NE(body, nullptr);
        const internal::QueryConvex convex(kCapsule);
        SeededFloats next{9};
        int met = 0, missed = 0;
        for (int k = 0; k < 2000; ++k) {
            // Round the other one, its surface within a few centimetres.
            const float a = 6.2831853f * next();
            const float across = 65.0f + (next() - 0.5f) * 12.0f;
            const glm::vec3 p = l.at + glm::vec3(across * std::cos(a), across * std::sin(a), 90.0f + (next() - 0.5f) * 260.0f);
            const float threshold = k % 2 == 0 ? 0.0f : 1.0f;
            const double want = bullet_closest(f.world, *convex, internal::pose(p, l.own_turn), body, threshold);
            std::vector<internal::Contact> got;
            internal::contacts(f.world, kCapsule, *convex, internal::pose(p, l.own_turn), threshold, QueryFilter{}, got);
            if (std::abs(want - threshold) < 0.01) continue;
            const bool wanted = want <= threshold;
            EXPECT_EQ(!got.empty(), wanted) << "at " << p.x << " " << p.y << " " << p.z << ", Bullet's distance "
                                            << want << ", threshold " << threshold;
            met += wanted;
            missed += !wanted;
        }
        EXPECT_GT(met, 200);
        EXPECT_GT(missed, 200);
    }
}

TEST(PhysicsQueries, CapsuleCastsMeetCapsulesAndTurnedBoxes) {
    Fixture f;
    Entity other = f.capsule({300, 0, 0});
    // A box turned 45 degrees about Z: its corner points at the caster.
    Entity turned = f.world.spawn(Position{{0, 300, 0}},
                                  Rotation{glm::angleAxis(0.7853982f, glm::vec3(0, 0, 1))},
                                  Collider::box({50, 50, 50}), RigidBody::Static);
    f.sync();
    auto hit = cast_shape(f.world, kCapsule, {0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0}, 1000, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, other);
    EXPECT_NEAR(hit->distance, 300 - 70, 0.01);
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4);
    auto corner = cast_shape(f.world, kCapsule, {0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0}, 1000, {});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->entity, turned);
    EXPECT_NEAR(corner->distance, 300 - 50 * std::sqrt(2.0f) - 35, 0.05);
    // A capsule moving past the other one, 1 cm clear of it, meets nothing.
    EXPECT_FALSE(
        cast_shape(f.world, kCapsule, {300, 71, 0}, {1, 0, 0, 0}, {1, 0, 0}, 500, QueryFilter{}));
}

TEST(PhysicsStep, LayerFiltersDecideContactsAndCanChangeInPlace) {
    Fixture f;
    f.box({0, 0, -50}, {500, 500, 50});
    Entity falling = f.world.spawn(Position{{0, 0, 100}}, Collider::box({10, 10, 10}),
                                   RigidBody::Dynamic, CollisionLayers{2, 0});
    auto run = [&](int ticks) { f.run(ticks); };
    run(5);
    ASSERT_EQ(point_intersections(f.world, f.world.get<Position>(falling)->value, {}),
              std::vector<Entity>{falling});
    // Filters that meet the floor's membership: it lands and stays on it.
    f.world.get_mut<CollisionLayers>(falling)->filters = 1;
    run(60);
    EXPECT_NEAR(f.world.get<Position>(falling)->value.z, 10.0f, 1.0f);
    // Without filters it falls through.
    f.world.get_mut<CollisionLayers>(falling)->filters = 0;
    run(30);
    EXPECT_LT(f.world.get<Position>(falling)->value.z, -50.0f);
}

// A kinematic capsule's move puts its broad-phase leaf where the broad
// phase's own update would, whether or not any body is dynamic (only then
// does it look for the new pairs, which only the contacts of dynamic bodies
// use). A dynamic body asleep on the floor is still met and pushed by a
// kinematic one moving into it.
TEST(PhysicsStep, AKinematicMoveLeavesTheLeafAsTheBroadPhaseDoesAndStillMeetsDynamicBodies) {
    const auto crowd_world = [](Fixture& f, bool with_dynamic) {
        f.box({0, 0, -50}, {2000, 2000, 50});
        // Out of the broad phase, but dynamic: the broad phase makes its own
        // updates, on the same trees.
        if (with_dynamic)
            f.world.spawn(Position{{1500, 1500, 100}}, Collider::box({10, 10, 10}), RigidBody::Dynamic, ColliderDisabled{});
        std::vector<Entity> crowd;
        for (int k = 0; k < 40; ++k)
            crowd.push_back(f.world.spawn(Position{{60.0f * static_cast<float>(k % 8), 60.0f * static_cast<float>(k / 8), 90.0f}},
                                          Collider::capsule(35, 55), RigidBody::Kinematic, CollisionLayers{1, UINT32_MAX}));
        return crowd;
    };
    Fixture plain, mixed;
    const std::vector<Entity> a = crowd_world(plain, false), b = crowd_world(mixed, true);
    plain.run();
    mixed.run();
    btCollisionWorld& cw = internal::collision_world(plain.world);
    const int pairs_made = cw.getPairCache()->getNumOverlappingPairs();
    const auto leaf_of = [](World& w, Entity e) {
        const btCollisionObject* body = body_of(w, e);
        return body != nullptr ? static_cast<const btDbvtProxy*>(body->getBroadphaseHandle()) : nullptr;
    };
    SeededFloats next{11};
    for (int tick = 0; tick < 40; ++tick) {
        for (std::size_t k = 0; k < a.size(); ++k) {
            // Steps within the leaf's margin, steps out of it, now and then a leap.
            const float reach = tick % 13 == 12 ? 400.0f : (k % 3 == 0 ? 0.01f : 12.0f);
            const glm::vec3 step((next() - 0.5f) * reach, (next() - 0.5f) * reach, 0.0f);
            plain.world.get_mut<Position>(a[k])->value += step;
            mixed.world.get_mut<Position>(b[k])->value += step;
        }
        plain.run();
        mixed.run();
        for (std::size_t k = 0; k < a.size(); ++k) {
            const btDbvtProxy* pa = leaf_of(plain.world, a[k]);
            const btDbvtProxy* pb = leaf_of(mixed.world, b[k]);
            ASSERT_NE(pa, nullptr);
            ASSERT_NE(pb, nullptr);
            EXPECT_EQ(pa->stage, pb->stage) << "tick " << tick << ", body " << k;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(pa->leaf->volume.Mins()[i], pb->leaf->volume.Mins()[i]) << "tick " << tick << ", body " << k;
                EXPECT_EQ(pa->leaf->volume.Maxs()[i], pb->leaf->volume.Maxs()[i]) << "tick " << tick << ", body " << k;
                EXPECT_EQ(pa->m_aabbMin[i], pb->m_aabbMin[i]);
                EXPECT_EQ(pa->m_aabbMax[i], pb->m_aabbMax[i]);
            }
        }
        const auto& bp = static_cast<const btDbvtBroadphase&>(*cw.getBroadphase());
        const auto& bq = static_cast<const btDbvtBroadphase&>(*internal::collision_world(mixed.world).getBroadphase());
        EXPECT_EQ(bp.m_updates_call, bq.m_updates_call) << "tick " << tick;
        EXPECT_EQ(bp.m_updates_done, bq.m_updates_done) << "tick " << tick;
        EXPECT_EQ(bp.m_sets[0].m_leaves, bq.m_sets[0].m_leaves) << "tick " << tick;
    }
    EXPECT_LE(cw.getPairCache()->getNumOverlappingPairs(), pairs_made) << "no pair search while nothing is dynamic";
    EXPECT_GT(internal::collision_world(mixed.world).getPairCache()->getNumOverlappingPairs(),
              cw.getPairCache()->getNumOverlappingPairs())
        << "the broad phase's own update finds the pairs";

    // A crate left to fall asleep on the floor, and a capsule walking into it.
    Fixture f;
    f.box({0, 0, -50}, {2000, 2000, 50});
    const Entity crate = f.world.spawn(Position{{0, 0, 10}}, Collider::box({10, 10, 10}), RigidBody::Dynamic,
                                       CollisionLayers{1, UINT32_MAX});
    const Entity walker = f.world.spawn(Position{{-300, 0, 90}}, Collider::capsule(35, 55), RigidBody::Kinematic,
                                        CollisionLayers{1, UINT32_MAX});
    f.run(150);
    const glm::vec3 rest = f.world.get<Position>(crate)->value;
    for (int tick = 0; tick < 60; ++tick) {
        f.world.get_mut<Position>(walker)->value.x += 8.0f;
        f.run();
    }
    EXPECT_GT(f.world.get<Position>(crate)->value.x - rest.x, 50.0f) << "the walker pushes the crate ahead of it";
}

// An entity made in a gone entity's place before a sync gets its own body,
// which follows it from then on; the gone one's body is dropped.
TEST(PhysicsBodies, AnEntityInAGoneOnesPlaceGetsItsOwnBody) {
    Fixture f;
    Entity first = f.box({0, 0, 0}, {50, 50, 50});
    f.sync();
    f.world.despawn(first);
    Entity second = f.box({0, 500, 0}, {50, 50, 50});
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {0, 500, 0}, {}), std::vector<Entity>{second});
    f.world.get_mut<Position>(second)->value = {0, 900, 0};
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {0, 900, 0}, {}), std::vector<Entity>{second});
    EXPECT_TRUE(point_intersections(f.world, {0, 500, 0}, {}).empty());
    EXPECT_TRUE(point_intersections(f.world, {0, 0, 0}, {}).empty());
    // And again, with the sync seeing the new entity before it moves.
    f.world.despawn(second);
    Entity third = f.box({0, -500, 0}, {50, 50, 50});
    f.world.get_mut<Position>(third)->value = {0, -900, 0};
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {0, -900, 0}, {}), std::vector<Entity>{third});
    EXPECT_TRUE(point_intersections(f.world, {0, 900, 0}, {}).empty());
}

TEST(PhysicsBodies, DisabledColliderLeavesQueriesAndComesBackAsTheSameBody) {
    Fixture f;
    Entity wall = f.box({0, 0, 0}, {50, 50, 50});
    f.world.insert(wall, ColliderDisabled{});
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {0, 0, 0}, {}).empty());
    EXPECT_FALSE(cast_ray(f.world, {-200, 0, 0}, {1, 0, 0}, 400, true, {}));
    f.world.remove<ColliderDisabled>(wall);
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {0, 0, 0}, {}), std::vector<Entity>{wall});
    f.world.insert(wall, ColliderDisabled{});
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {0, 0, 0}, {}).empty());
    f.world.despawn(wall);
    f.sync();  // a disabled body goes away cleanly (and WhatRestedOnAGoneBodyFalls)
}

TEST(PhysicsBodies, ADisabledBodyMovesAndComesBackWhereItWasMoved) {
    // Moved while out of the collision world (a box and a capsule, each
    // shape's own way of updating its bounds), a body comes back at its new
    // place.
    Fixture f;
    const Entity wall = f.box({0, 0, 0}, {50, 50, 50});
    const Entity post = f.capsule({0, 1000, 0}, RigidBody::Kinematic);
    f.world.insert(wall, ColliderDisabled{});
    f.world.insert(post, ColliderDisabled{});
    f.sync();
    f.world.get_mut<Position>(wall)->value = glm::vec3(500, 0, 0);
    f.world.get_mut<Position>(post)->value = glm::vec3(500, 1000, 0);
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {500, 0, 0}, {}).empty());
    f.world.remove<ColliderDisabled>(wall);
    f.world.remove<ColliderDisabled>(post);
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {500, 0, 0}, {}), std::vector<Entity>{wall});
    EXPECT_EQ(point_intersections(f.world, {500, 1000, 0}, {}), std::vector<Entity>{post});
    EXPECT_TRUE(point_intersections(f.world, {0, 0, 0}, {}).empty());
}

TEST(PhysicsBodies, SyncSeesWritesAndRemovalsBetweenSyncs) {
    Fixture f;
    Entity wall = f.box({0, 0, 0}, {50, 50, 50}, 2);
    f.world.insert(wall, Rotation{glm::angleAxis(0.5f, glm::vec3(0, 0, 1))});
    f.sync();
    f.sync();  // nothing changed
    f.world.get_mut<Position>(wall)->value = {500, 0, 0};
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {500, 0, 0}, {}), std::vector<Entity>{wall});
    // Removing optional components falls back to their defaults.
    f.world.remove<CollisionLayers>(wall);
    f.world.remove<Rotation>(wall);
    f.sync();
    EXPECT_EQ(point_intersections(f.world, {500, 0, 0}, QueryFilter::from_mask(1)),
              std::vector<Entity>{wall});
    EXPECT_EQ(point_intersections(f.world, {549, 49, 0}, {}), std::vector<Entity>{wall});
    f.world.remove<Collider>(wall);
    f.sync();
    EXPECT_TRUE(point_intersections(f.world, {500, 0, 0}, {}).empty());
}

namespace {

// A tilted, bumpy floor turned about two axes, a turned box and other
// capsules: what a capsule query answers must not depend on whether a
// region was gathered for it, nor on which.
struct Crowded : Fixture {
    Crowded() {
        std::vector<glm::vec3> v;
        std::vector<std::array<std::uint32_t, 3>> t;
        const int n = 40;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const float x = -2000.0f + 100.0f * static_cast<float>(i);
                const float y = -2000.0f + 100.0f * static_cast<float>(j);
                v.push_back({x, y, 30.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f)});
            }
        }
        auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
        const glm::quat tilt = glm::angleAxis(0.2f, glm::normalize(glm::vec3(1, 2, 0)));
        world.spawn(Position{{40, -30, -20}}, Rotation{tilt}, Collider::trimesh(TriMesh::build(v, t)),
                    RigidBody::Static, CollisionLayers{1, UINT32_MAX});
        world.spawn(Position{{150, 80, 60}}, Rotation{glm::angleAxis(0.7f, glm::vec3(0, 0, 1))},
                    Collider::box({60, 20, 80}), RigidBody::Static, CollisionLayers{1, UINT32_MAX});
        for (int k = 0; k < 6; ++k)
            capsule({-200.0f + 90.0f * static_cast<float>(k), 40.0f * static_cast<float>(k % 3), 110.0f});
        sync();
    }
};

bool same(const std::optional<ShapeHit>& a, const std::optional<ShapeHit>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->entity == b->entity && a->distance == b->distance && a->point == b->point &&
                  a->normal == b->normal);
}

}  // namespace

TEST(LocalQueries, AnswersAreTheSameWithAndWithoutARegion) {
    Crowded f;
    SeededFloats next{12345};
    const MoveAndSlideConfig cfg;
    int hits = 0;
    for (int k = 0; k < 300; ++k) {
        const glm::vec3 start(-400.0f + 800.0f * next(), -400.0f + 800.0f * next(), 60.0f + 120.0f * next());
        const glm::vec3 dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, next() - 0.7f));
        const float reach = 10.0f + 60.0f * next();
        const QueryFilter filter;
        const auto alone = cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, dir, reach, filter);
        const auto slid = move_and_slide(f.world, kCapsule, start, {1, 0, 0, 0}, dir * reach * 30.0f,
                                         1.0f / 30, cfg, filter);
        hits += alone.has_value();
        {
            // A region about the whole query, and one too small to cover it.
            const LocalQueries near(f.world, start - glm::vec3(200), start + glm::vec3(200));
            EXPECT_TRUE(same(alone, cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, dir, reach, filter)))
                << "query " << k;
            const auto again = move_and_slide(f.world, kCapsule, start, {1, 0, 0, 0}, dir * reach * 30.0f,
                                              1.0f / 30, cfg, filter);
            EXPECT_EQ(again.position, slid.position) << "query " << k;
            EXPECT_EQ(again.velocity, slid.velocity) << "query " << k;
        }
        const LocalQueries tiny(f.world, start - glm::vec3(1), start + glm::vec3(1));
        EXPECT_TRUE(same(alone, cast_shape(f.world, kCapsule, start, {1, 0, 0, 0}, dir, reach, filter)))
            << "query " << k;
    }
    EXPECT_GT(hits, 50) << "the queries meet things often enough to mean something";
}

// Inside a region, a capsule query passes by the gathered capsules whose
// bounds lie clear of its own; out of one it looks at each. Over packed
// crowds, upright and leaning, near the origin and far out (where the
// rounding of poses is coarse), the answers are the same, bit for bit, and
// so is every move.
TEST(LocalQueries, ACrowdAnswersTheSameWithAndWithoutARegion) {
    struct Layout {
        const char* name;
        glm::vec3 at;
        float spacing;  // between capsule centres; a capsule is 70 across
        float lean;     // radians, about a turning axis; 0 stands upright
        bool walls = false;  // boxes, upright and turned, among the crowd
    };
    const Layout layouts[] = {
        {"packed upright", {0, 0, 0}, 72.0f, 0.0f},
        {"touching upright far out", {-48000, 31000, 0}, 70.0f, 0.0f},
        {"packed leaning", {300, -200, 0}, 78.0f, 0.4f},
        {"loose", {0, 0, 0}, 160.0f, 0.0f},
        {"packed among walls", {0, 0, 0}, 74.0f, 0.0f, true},
        {"loose among walls far out", {-48000, 31000, 0}, 120.0f, 0.0f, true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        const Entity ground = f.floor(4000, 8, l.at.z - 1.0f);
        f.world.get_mut<Position>(ground)->value = l.at;
        SeededFloats next{2024};
        std::vector<glm::vec3> centres;
        for (int j = 0; j < 9; ++j) {
            for (int i = 0; i < 9; ++i) {
                const glm::vec3 p = l.at + glm::vec3(l.spacing * (static_cast<float>(i) - 4.0f),
                                                     l.spacing * (static_cast<float>(j) - 4.0f), 90.0f);
                const Entity e = f.capsule(p);
                if (l.lean != 0.0f) {
                    const glm::vec3 axis = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, 0.0f));
                    f.world.insert(e, Rotation{glm::angleAxis(l.lean * next(), axis)});
                }
                centres.push_back(p);
            }
        }
        if (l.walls) {
            // Walls between rows of the crowd, some turned, some in among it.
            for (int k = 0; k < 6; ++k) {
                const glm::vec3 p = l.at + glm::vec3(l.spacing * (static_cast<float>(k) - 2.5f),
                                                     l.spacing * (static_cast<float>(k % 3) - 1.0f) + 0.5f * l.spacing, 100.0f);
                const Entity w = f.box(p, {20.0f + 10.0f * static_cast<float>(k), 8.0f, 100.0f});
                if (k % 2 == 1) f.world.insert(w, Rotation{glm::angleAxis(0.3f * static_cast<float>(k), glm::vec3(0, 0, 1))});
            }
        }
        f.sync();
        const MoveAndSlideConfig cfg;
        const QueryFilter filter;
        const glm::quat up{1, 0, 0, 0};
        int met = 0;
        for (int k = 0; k < 200; ++k) {
            // From beside a crowd member, towards and past its neighbours.
            const glm::vec3 start = centres[static_cast<std::size_t>(next() * 81.0f) % 81] +
                                    glm::vec3((next() - 0.5f) * l.spacing, (next() - 0.5f) * l.spacing,
                                              (next() - 0.5f) * 40.0f);
            const glm::vec3 dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.2f));
            const float reach = 5.0f + 80.0f * next();
            const auto alone = cast_shape(f.world, kCapsule, start, up, dir, reach, filter);
            const auto touching = shape_intersections(f.world, kCapsule, start, up, filter);
            const auto slid = move_and_slide(f.world, kCapsule, start, up, dir * reach * 30.0f, 1.0f / 30, cfg, filter);
            met += alone.has_value() + !touching.empty();
            const LocalQueries near(f.world, start - glm::vec3(250), start + glm::vec3(250));
            EXPECT_TRUE(same(alone, cast_shape(f.world, kCapsule, start, up, dir, reach, filter))) << "query " << k;
            EXPECT_EQ(touching, shape_intersections(f.world, kCapsule, start, up, filter)) << "query " << k;
            const auto again = move_and_slide(f.world, kCapsule, start, up, dir * reach * 30.0f, 1.0f / 30, cfg, filter);
            EXPECT_EQ(again.position, slid.position) << "query " << k;
            EXPECT_EQ(again.velocity, slid.velocity) << "query " << k;
        }
        EXPECT_GT(met, 60) << "the queries meet the crowd often enough to mean something";
    }
}

TEST(LocalQueries, AStepMakesALiveRegionStale) {
    Fixture f;
    Entity wall = f.box({0, 200, 0}, {1000, 50, 200});
    f.sync();
    const LocalQueries near(f.world, glm::vec3(-500), glm::vec3(500));
    auto hit = cast_shape(f.world, kCapsule, {0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0}, 500, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->entity, wall);
    // The wall moves away; the region gathered before must not answer for it.
    f.world.get_mut<Position>(wall)->value = glm::vec3(0, 2000, 0);
    f.sync();
    EXPECT_FALSE(cast_shape(f.world, kCapsule, {0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0}, 500, {}));
}

TEST(LocalQueries, AnEmptyMeshInTheRegionIsPassedOver) {
    // A mesh collider without a mesh has an empty shape: it stands in the
    // broad phase but has nothing to meet, with or without a region.
    Fixture f;
    const Entity wall = f.box({0, 200, 0}, {1000, 50, 200});
    f.world.spawn(Position{{0, 0, 0}}, Collider::trimesh(nullptr), RigidBody::Static);
    f.sync();
    const glm::quat up{1, 0, 0, 0};
    for (bool region : {false, true}) {
        SCOPED_TRACE(region ? "in a region" : "alone");
        std::optional<LocalQueries> near;
        if (region) near.emplace(f.world, glm::vec3(-500), glm::vec3(500));
        auto hit = cast_shape(f.world, kCapsule, {0, 0, 0}, up, {0, 1, 0}, 500, {});
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->entity, wall);
        EXPECT_TRUE(shape_intersections(f.world, kCapsule, {0, 0, 0}, up, {}).empty());
        const auto slid =
            move_and_slide(f.world, kCapsule, {0, 0, 0}, up, {0, 300, 0}, 1.0f, {}, {});
        EXPECT_LT(slid.position.y, 200.0f - 50.0f - 35.0f + 0.5f);
    }
}

namespace {

// A fold of the bits of every answer in a run of capsule queries, so that a
// change meant only to make them cheaper shows at once when it moved one.
struct AnswerFold {
    std::uint64_t value = 1469598103934665603ull;
    void add(float x) { value = (value ^ std::bit_cast<std::uint32_t>(x)) * 1099511628211ull; }
    void add(glm::vec3 v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const std::optional<ShapeHit>& h) {
        add(h ? 1.0f : 0.0f);
        if (!h) return;
        add(static_cast<float>(h->entity.index));
        add(h->distance);
        add(h->point);
        add(h->normal);
    }
};

// An upright floor with a swell and a few capsules standing on it, the shape
// of the simulation's own worlds.
struct Swell : Fixture {
    Swell() {
        std::vector<glm::vec3> v;
        std::vector<std::array<std::uint32_t, 3>> t;
        const int n = 30;
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                const float x = -1500.0f + 100.0f * static_cast<float>(i);
                const float y = -1500.0f + 100.0f * static_cast<float>(j);
                v.push_back({x, y, 20.0f * std::sin(x * 0.004f) * std::cos(y * 0.003f)});
            }
        }
        auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
        world.spawn(Position{}, Collider::trimesh(TriMesh::build(v, t)), RigidBody::Static,
                    CollisionLayers{1, UINT32_MAX});
        for (int k = 0; k < 5; ++k)
            capsule({-300.0f + 150.0f * static_cast<float>(k), 50.0f * static_cast<float>(k % 2), 95.0f});
        sync();
    }
};

// Casts down, along and into the surfaces, and moves, each alone and inside
// a region, from seeded starts.
std::uint64_t fold_answers(World& world, std::uint32_t seed) {
    SeededFloats next{seed};
    const MoveAndSlideConfig cfg;
    const QueryFilter filter;
    AnswerFold fold;
    for (int k = 0; k < 400; ++k) {
        const glm::vec3 start(-500.0f + 1000.0f * next(), -500.0f + 1000.0f * next(),
                              92.0f + 40.0f * next());
        const glm::vec3 dir =
            k % 3 == 0 ? glm::vec3(0, 0, -1)
                       : glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, next() - 0.7f));
        const float reach = 5.0f + 50.0f * next();
        fold.add(cast_shape(world, kCapsule, start, {1, 0, 0, 0}, dir, reach, filter));
        const auto slid = move_and_slide(world, kCapsule, start, {1, 0, 0, 0}, dir * reach * 30.0f,
                                         1.0f / 30, cfg, filter);
        fold.add(slid.position);
        fold.add(slid.velocity);
        const LocalQueries near(world, start - glm::vec3(150), start + glm::vec3(150));
        fold.add(cast_shape(world, kCapsule, start, {1, 0, 0, 0}, glm::vec3(0, 0, -1), 45.0f, filter));
    }
    return fold.value;
}

}  // namespace

// The capsule routines' rejects and orderings only ever spare work: the
// answers keep every bit. A deliberate change of what they answer changes
// these figures with it.
TEST(LocalQueries, CapsuleAnswersKeepTheirBits) {
    Swell swell;
    Crowded crowded;
    EXPECT_EQ(fold_answers(swell.world, 777u), 16585745394007435883ull);
    EXPECT_EQ(fold_answers(crowded.world, 4242u), 17669735638737172274ull);
}

namespace {

// Bodies for the ray comparisons: a floor, walls, a crowd of upright
// capsules whose boxes overlap, and turned boxes, around `at`.
struct RayLayout {
    const char* name;
    glm::vec3 at;
    int rows, cols;
    float spacing;  // between capsule centres; below 70 their boxes overlap
    bool walls;
    int boxes;
    bool column;    // capsules stacked one above another as well
};

// The bodies of a layout in `f`: the floor first, then the crowd's
// capsules in rows (each with the one above it in a column), the walls and
// the loose boxes, drawing from `next` in that order. Eyes sit 60 above
// each capsule's centre, or at a random height up to that; the loose boxes
// are turned about the vertical at random or stand square.
struct RayCrowd {
    std::vector<Entity> bodies;
    std::vector<glm::vec3> eyes;
};
RayCrowd ray_crowd(Fixture& f, const RayLayout& l, SeededFloats& next, bool random_eye_heights,
                   bool turned_boxes) {
    RayCrowd crowd;
    std::vector<Entity>& bodies = crowd.bodies;
    bodies.push_back(f.floor(8000, 8, l.at.z - 5.0f));
    f.world.get_mut<Position>(bodies.back())->value = l.at;
    const glm::vec3 corner = l.at - glm::vec3(l.spacing * static_cast<float>(l.cols) / 2,
                                              l.spacing * static_cast<float>(l.rows) / 2, 0);
    for (int j = 0; j < l.rows; ++j) {
        for (int i = 0; i < l.cols; ++i) {
            const glm::vec3 p = corner + glm::vec3(l.spacing * (static_cast<float>(i) + next() * 0.3f),
                                                   l.spacing * (static_cast<float>(j) + next() * 0.3f), 90.0f);
            bodies.push_back(f.capsule(p));
            crowd.eyes.push_back(p + glm::vec3(0, 0, random_eye_heights ? next() * 60.0f : 60.0f));
            if (l.column) bodies.push_back(f.capsule(p + glm::vec3(0, 0, 250)));
        }
    }
    const float span = l.spacing * static_cast<float>(std::max(l.rows, l.cols));
    if (l.walls) {
        for (int s = -1; s <= 1; s += 2) {
            bodies.push_back(f.box(l.at + glm::vec3(span * 0.6f * static_cast<float>(s), 0, 150), {2, span, 150}));
            bodies.push_back(f.box(l.at + glm::vec3(0, span * 0.6f * static_cast<float>(s), 150), {span, 2, 150}));
        }
    }
    for (int k = 0; k < l.boxes; ++k) {
        const glm::vec3 p = l.at + glm::vec3((next() - 0.5f) * span, (next() - 0.5f) * span, 60.0f);
        if (turned_boxes) {
            bodies.push_back(f.world.spawn(Position{p}, Rotation{glm::angleAxis(next() * 3.0f, glm::vec3(0, 0, 1))},
                                           Collider::box({40, 15, 60}), RigidBody::Static,
                                           CollisionLayers{1, UINT32_MAX}));
        } else {
            bodies.push_back(f.box(p, {40, 15, 60}));
        }
    }
    return crowd;
}

// The reference ray: the collision world's own ray test of each body that
// `take` lets through, the nearest hit kept (its fraction of the ray, and
// whose). The ray's end is made exactly as the queries make it.
std::optional<std::pair<float, Entity>> nearest_by_each_body(btCollisionWorld& cw, glm::vec3 origin, glm::vec3 dir,
                                                             float reach, const std::function<bool(Entity)>& take) {
    const btVector3 from = internal::bt(origin), to = internal::bt(origin + internal::unit_or_zero(dir) * reach);
    btTransform from_t, to_t;
    from_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setIdentity();
    to_t.setOrigin(to);
    std::optional<std::pair<float, Entity>> nearest;
    for (int b = 0; b < cw.getNumCollisionObjects(); ++b) {
        btCollisionObject* o = cw.getCollisionObjectArray()[b];
        const Entity e = internal::entity_of(o);
        if (!take(e)) continue;
        btCollisionWorld::ClosestRayResultCallback one(from, to);
        btCollisionWorld::rayTestSingle(from_t, to_t, o, o->getCollisionShape(), o->getWorldTransform(), one);
        if (one.hasHit() && (!nearest || one.m_closestHitFraction < nearest->first))
            nearest = std::pair{one.m_closestHitFraction, e};
    }
    return nearest;
}

}  // namespace

// A ray finds exactly what the collision world's own ray test of every body
// finds, capsules it passes by skipped or not: the skip must only ever drop
// casts that miss. Rays graze capsules (upright and leaning, near the origin
// and far out) at a hair inside and outside their surface, where the convex
// cast's own tolerance reports hits a little beyond it; a skip that trusted
// the exact surface would lose those hits. The reference casts the ray at
// each body with the collision world's ray test and keeps the nearest.
TEST(PhysicsQueries, SkippingCapsulesARayPassesLosesNoHit) {
    struct Layout {
        const char* name;
        glm::vec3 at;
        float lean;  // radians off upright
    };
    const Layout layouts[] = {
        {"upright crowd", {0, 0, 0}, 0.0f},
        {"leaning crowd", {300, -100, 0}, 0.5f},
        {"upright crowd far out", {-48000, 31000, 900}, 0.0f},
        {"leaning crowd far out", {52000, -17000, -600}, 1.2f},
    };
    int grazing_hits = 0, grazing_misses = 0;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        SeededFloats next{7};
        std::vector<Entity> bodies;
        for (int j = 0; j < 8; ++j) {
            for (int i = 0; i < 8; ++i) {
                const glm::vec3 p = l.at + glm::vec3(60.0f * static_cast<float>(i) + next() * 10.0f,
                                                     60.0f * static_cast<float>(j) + next() * 10.0f, 90.0f);
                const glm::quat q = glm::angleAxis(l.lean * next(), glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, 0.0f)));
                bodies.push_back(f.world.spawn(Position{p}, Rotation{q}, Collider::capsule(35, 55),
                                               RigidBody::Kinematic, CollisionLayers{1, 0}));
            }
        }
        f.sync();
        btCollisionWorld& cw = internal::collision_world(f.world);
        const auto objects = cw.getCollisionObjectArray();
        for (int k = 0; k < 400; ++k) {
            // Aim past a capsule's axis at its radius plus a few hundredths
            // of a centimetre either way, or through the crowd at random.
            const auto* o = objects[static_cast<int>(next() * static_cast<float>(objects.size())) % objects.size()];
            const auto* cap = static_cast<const btCapsuleShape*>(o->getCollisionShape());
            const btTransform& t = o->getWorldTransform();
            btVector3 up(0, 0, 0);
            up[cap->getUpAxis()] = 1;
            const glm::vec3 axis = internal::gl(t.getBasis() * up);
            const glm::vec3 on_axis = internal::gl(t.getOrigin()) + axis * (cap->getHalfHeight() * (next() * 2.4f - 1.2f));
            glm::vec3 dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.6f));
            const glm::vec3 side = glm::normalize(glm::cross(dir, axis));
            const float offsets[] = {-0.02f, -0.005f, 0.0f, 0.002f, 0.005f, 0.008f, 0.012f, 0.03f, 2.0f};
            const bool grazing = k % 4 != 3;
            const float past = cap->getRadius() + offsets[static_cast<std::size_t>(k) % std::size(offsets)];
            glm::vec3 origin = on_axis + side * past - dir * (200.0f + 300.0f * next());
            if (!grazing) {
                origin = l.at + glm::vec3(next() * 480.0f, next() * 480.0f, 90.0f + (next() - 0.5f) * 200.0f);
                dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.5f));
            }
            const float reach = 150.0f + 600.0f * next();
            const auto hit = cast_ray(f.world, origin, dir, reach, false, QueryFilter{});
            // The ray's end exactly as the query makes it.
            const auto nearest = nearest_by_each_body(cw, origin, dir, reach, [](Entity) { return true; });
            ASSERT_EQ(hit.has_value(), nearest.has_value()) << k;
            if (grazing && std::abs(past - cap->getRadius()) < 0.1f) ++(nearest ? grazing_hits : grazing_misses);
            if (!hit) continue;
            EXPECT_EQ(hit->entity, nearest->second) << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->distance),
                      std::bit_cast<std::uint32_t>(nearest->first * reach)) << k;
        }
    }
    // The grazing rays do fall on both sides of what the convex cast reports.
    EXPECT_GT(grazing_hits, 50);
    EXPECT_GT(grazing_misses, 50);
}

// A ray meets the nearest body it crosses: the same hit, bit for bit, as
// the nearest of the rays cast at each body alone, over crowds dense and
// sparse, near and far from the origin, with walls and turned boxes, along
// the axes and straight down, with bodies left out by the filter.
TEST(PhysicsQueries, ARayMeetsTheNearestOfTheBodiesItCrosses) {
    const RayLayout layouts[] = {
        {"dense crowd with walls", {0, 0, 0}, 14, 14, 55.0f, true, 3, false},
        {"dense crowd far out", {-48000, 300, 0}, 14, 14, 55.0f, true, 3, false},
        {"sparse crowd", {0, 0, 0}, 8, 8, 240.0f, false, 6, false},
        {"few bodies", {500, -200, 0}, 2, 3, 150.0f, true, 1, false},
        {"columns", {0, 0, 0}, 5, 5, 80.0f, false, 0, true},
    };
    for (const RayLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        SeededFloats next{99};
        RayCrowd crowd = ray_crowd(f, l, next, false, true);
        std::vector<Entity>& bodies = crowd.bodies;
        std::vector<glm::vec3>& eyes = crowd.eyes;
        f.sync();
        for (int k = 0; k < 300; ++k) {
            const std::size_t from_body = static_cast<std::size_t>(next() * static_cast<float>(eyes.size())) % eyes.size();
            const glm::vec3 origin = eyes[from_body] + glm::vec3(0, 0, k % 7 == 0 ? 400.0f : 0.0f);
            glm::vec3 dir;
            switch (k % 5) {
                case 0: dir = {1, 0, 0}; break;
                case 1: dir = {0, -1, 0}; break;
                case 2: dir = {0, 0, -1}; break;
                default: dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.3f));
            }
            const float reach = 20.0f + 3000.0f * next() * next();
            // Left out: the capsule the ray starts in, and every third body by a predicate.
            QueryFilter filter;
            filter.exclude(bodies[1 + from_body * (l.column ? 2 : 1)]);
            const std::uint32_t skip = k % 3 == 0 ? 3u : 0u;
            filter.predicate = [skip](Entity e) { return skip == 0 || e.index % skip != 0; };
            const auto hit = cast_ray(f.world, origin, dir, reach, false, filter);
            std::optional<RayHit> nearest;
            for (const Entity b : bodies) {
                QueryFilter alone = filter;
                const auto keep = filter.predicate;
                alone.predicate = [keep, b](Entity e) { return e == b && keep(e); };
                const auto one = cast_ray(f.world, origin, dir, reach, false, alone);
                if (one && (!nearest || one->distance < nearest->distance)) nearest = one;
            }
            ASSERT_EQ(hit.has_value(), nearest.has_value()) << k;
            if (!hit) continue;
            EXPECT_EQ(hit->entity, nearest->entity) << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->distance), std::bit_cast<std::uint32_t>(nearest->distance)) << k;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->point[c]), std::bit_cast<std::uint32_t>(nearest->point[c])) << k;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->normal[c]), std::bit_cast<std::uint32_t>(nearest->normal[c])) << k;
            }
        }
    }
}

// Whether a ray is blocked and what it meets first agree with the collision
// world's own ray test of every body the filter lets through, over crowds
// big enough that rays take their bodies from the leaf grid: with the floor
// and the walls, whose boxes cover too many cells to be filed and are
// always tested, rays along every axis both ways, straight down, from
// outside the crowd in, and long enough to leave the grid.
TEST(PhysicsQueries, RaysThroughACrowdFindWhatEachBodysOwnTestFinds) {
    const RayLayout layouts[] = {
        {"dense crowd within walls", {0, 0, 0}, 12, 12, 60.0f, true, 4, false},
        {"dense crowd within walls far out", {41000, -38000, 300}, 12, 12, 60.0f, true, 4, false},
        {"columns", {-200, 700, 0}, 9, 9, 75.0f, true, 0, true},
    };
    int hits = 0, walls = 0, misses = 0;
    for (const RayLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        SeededFloats next{57};
        RayCrowd crowd = ray_crowd(f, l, next, true, true);
        f.sync();
        btCollisionWorld& cw = internal::collision_world(f.world);
        const float span = l.spacing * static_cast<float>(l.rows);
        for (int k = 0; k < 400; ++k) {
            const std::size_t from_body = static_cast<std::size_t>(next() * static_cast<float>(crowd.eyes.size())) % crowd.eyes.size();
            glm::vec3 origin = crowd.eyes[from_body];
            glm::vec3 dir;
            switch (k % 8) {
                case 0: dir = {1, 0, 0}; break;
                case 1: dir = {-1, 0, 0}; break;
                case 2: dir = {0, 1, 0}; break;
                case 3: dir = {0, -1, 0}; break;
                case 4: dir = {0, 0, -1}; break;
                case 5:  // from outside the walls, in
                    origin = l.at + glm::vec3((next() - 0.5f) * 4.0f * span, (next() - 0.5f) * 4.0f * span, 100.0f);
                    dir = glm::normalize(l.at + glm::vec3(0, 0, 100) - origin + glm::vec3(next() - 0.5f, next() - 0.5f, 0) * span);
                    break;
                default: dir = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.3f));
            }
            const float reach = 10.0f + 4000.0f * next() * next();
            QueryFilter filter;
            if (k % 8 != 5) filter.exclude(crowd.bodies[1 + from_body * (l.column ? 2 : 1)]);
            const std::uint32_t skip = k % 3 == 0 ? 4u : 0u;
            filter.predicate = [skip](Entity e) { return skip == 0 || e.index % skip != 1; };
            const auto nearest = nearest_by_each_body(cw, origin, dir, reach, [&](Entity e) {
                return filter.predicate(e) &&
                       std::find(filter.excluded.begin(), filter.excluded.end(), e) == filter.excluded.end();
            });
            const auto hit = cast_ray(f.world, origin, dir, reach, false, filter);
            ASSERT_EQ(hit.has_value(), nearest.has_value()) << k;
            EXPECT_EQ(ray_blocked(f.world, origin, dir, reach, false, filter), nearest.has_value()) << k;
            if (!hit) {
                ++misses;
                continue;
            }
            ++hits;
            if (!f.world.has<RigidBody>(hit->entity) || *f.world.get<RigidBody>(hit->entity) == RigidBody::Static) ++walls;
            EXPECT_EQ(hit->entity, nearest->second) << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(hit->distance), std::bit_cast<std::uint32_t>(nearest->first * reach)) << k;
        }
    }
    // Rays end on the crowd, on the floor and walls, and on nothing.
    EXPECT_GT(hits - walls, 300);
    EXPECT_GT(walls, 150);
    EXPECT_GT(misses, 50);
}

namespace {

// Whether the collision world's own ray test of one body reports a hit, the
// ray's callback as a ray query makes it.
bool bullet_ray_hits(btCollisionObject& o, const btVector3& from, const btVector3& to) {
    btTransform from_t, to_t;
    from_t.setIdentity();
    from_t.setOrigin(from);
    to_t.setIdentity();
    to_t.setOrigin(to);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btCollisionWorld::rayTestSingle(from_t, to_t, &o, o.getCollisionShape(), o.getWorldTransform(), cb);
    return cb.hasHit();
}

}  // namespace

// A capsule that a ray is called sure to hit is hit by the collision world's
// own ray test, over random capsules (upright and leaning, thin and wide, on
// any axis, near the origin and tens of thousands of centimetres out) and
// rays aimed at and past them from starts just outside, just inside and far
// away, ending short of, at and beyond the surface. WHORL_RAY_SAMPLES sets
// the number of rays for a longer run.
TEST(PhysicsQueries, ARayCalledSureToHitACapsuleHitsIt) {
    long samples = 200000;
    if (const char* n = std::getenv("WHORL_RAY_SAMPLES")) samples = std::atol(n);
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) * 0x1.0p-53;
    };
    const auto unit = [&] {
        for (;;) {
            const glm::dvec3 v(next() * 2 - 1, next() * 2 - 1, next() * 2 - 1);
            const double l = glm::length(v);
            if (l > 0.1 && l <= 1.0) return v / l;
        }
    };
    long sure = 0, sure_far = 0, sure_near_margin = 0, disagreements = 0;
    for (long k = 0; k < samples; ++k) {
        const double radius = std::exp(std::log(1.0) + next() * std::log(150.0));
        const double half = next() < 0.1 ? 0.0 : next() * 150.0;
        const int axis = static_cast<int>(next() * 3.0) % 3;
        std::optional<btCapsuleShape> y;
        std::optional<btCapsuleShapeX> x;
        std::optional<btCapsuleShapeZ> z;
        btCapsuleShape* shape = nullptr;
        const auto r = static_cast<btScalar>(radius), h = static_cast<btScalar>(2.0 * half);
        if (axis == 0) shape = &x.emplace(r, h);
        else if (axis == 1) shape = &y.emplace(r, h);
        else shape = &z.emplace(r, h);
        const bool far = k % 2 == 1;
        glm::dvec3 centre(next() * 400 - 200, next() * 400 - 200, next() * 400 - 200);
        if (far) centre += glm::dvec3(next() < 0.5 ? -50000 : 50000, next() * 100000 - 50000, next() < 0.5 ? -30000 : 30000);
        // Upright, leaning a little, or any way at all.
        const double pick = next();
        glm::dquat q(1, 0, 0, 0);
        if (pick > 0.33) q = glm::angleAxis((pick > 0.66 ? 3.2 : 0.6) * next(), unit());
        btCollisionObject o;
        o.setCollisionShape(shape);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(static_cast<btScalar>(centre.x), static_cast<btScalar>(centre.y), static_cast<btScalar>(centre.z)));
        t.setRotation(btQuaternion(static_cast<btScalar>(q.x), static_cast<btScalar>(q.y), static_cast<btScalar>(q.z), static_cast<btScalar>(q.w)));
        o.setWorldTransform(t);
        btVector3 up(0, 0, 0);
        up[axis] = 1;
        const btVector3 a = t.getBasis() * up;
        const glm::dvec3 dir_axis(a.x(), a.y(), a.z());
        // A target near the axis, in or a little out of the capsule; the
        // ray comes at it from a start near or far, and ends near its surface.
        const glm::dvec3 dir = unit();
        glm::dvec3 side = glm::cross(dir, dir_axis);
        side = glm::length(side) > 1e-6 ? glm::normalize(side) : glm::dvec3(0);
        const glm::dvec3 target = centre + dir_axis * (half * (next() * 2.4 - 1.2)) + side * (radius * next() * 1.2);
        const double back = next() < 0.5 ? radius * next() * 2.0 : next() * 3000.0;
        const double on = next() < 0.5 ? (next() - 0.5) * radius * 2.0 : next() * 2000.0;
        const glm::dvec3 start = target - dir * back, end = target + dir * on;
        const btVector3 from(static_cast<btScalar>(start.x), static_cast<btScalar>(start.y), static_cast<btScalar>(start.z));
        const btVector3 to(static_cast<btScalar>(end.x), static_cast<btScalar>(end.y), static_cast<btScalar>(end.z));
        if (!internal::ray_surely_hits_capsule(&o, from, to)) continue;
        ++sure;
        if (far) ++sure_far;
        if (back < radius * 2.0) ++sure_near_margin;
        if (!bullet_ray_hits(o, from, to)) {
            ++disagreements;
            ADD_FAILURE() << "ray " << k << " radius " << radius << " half height " << half << " axis " << axis
                          << " centre " << centre.x << " " << centre.y << " " << centre.z << " back " << back
                          << " on " << on << " off axis " << glm::length(target - centre);
        }
    }
    std::printf("rays %ld, called sure hits %ld (far out %ld, from starts near the surface %ld), disagreements %ld\n",
                samples, sure, sure_far, sure_near_margin, disagreements);
    EXPECT_EQ(disagreements, 0);
    // The draw does reach the sure hits, far out and from near starts too.
    EXPECT_GT(sure, samples / 20);
    EXPECT_GT(sure_far, samples / 50);
    EXPECT_GT(sure_near_margin, samples / 200);
}

// The sure hit's edges: a ray just inside each bound is called sure and is
// hit, one just outside is left to the cast; near the origin and far out,
// where the bounds widen with the rounding. Shapes and rays that are not
// sure never are.
TEST(PhysicsQueries, ASureHitNeedsAClearStartADeepPassAndACapsule) {
    constexpr float kAxis = -1e9f;  // through the axis
    constexpr float kShort = -1e9f;
    struct Case {
        const char* name;
        float radius;
        float gap;       // the start's distance outside the surface, less its bound
        float pass;      // the segment's distance from the axis, less the radius minus the depth
        float end;       // the end past the axis; kShort: short of it
        float short_of;  // with kShort, the end's distance short of the axis, less the radius minus the depth
        bool sure;
    };
    // The start kept 5 cm outside the surface, the segment coming 2 cm
    // inside; both and a part in 1e5 of the distance from the origin.
    const Case cases[] = {
        {"through the axis", 35, 100, kAxis, 100, 0, true},
        {"just deep enough", 35, 100, -0.1f, 100, 0, true},
        {"just not deep enough", 35, 100, 0.1f, 100, 0, false},
        {"grazing", 35, 100, 1.9f, 100, 0, false},
        {"start just clear", 35, 0.1f, kAxis, 100, 0, true},
        {"start too close", 35, -0.1f, kAxis, 100, 0, false},
        {"start inside", 35, -45, kAxis, 100, 0, false},
        {"ends at the deepest point", 35, 100, kAxis, 0, 0, true},
        {"ends just deep enough in", 35, 100, kAxis, kShort, -0.1f, true},
        {"ends too shallow", 35, 100, kAxis, kShort, 0.1f, false},
        {"ends before the surface", 35, 100, kAxis, kShort, 20, false},
        {"thin", 3, 100, -0.1f, 100, 0, true},
        {"thin, not deep enough", 3, 100, 0.1f, 100, 0, false},
        {"too thin to be sure", 2, 100, kAxis, 100, 0, false},
    };
    for (const float out : {0.0f, 50000.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (out > 0 ? " far out" : ""));
            btCapsuleShapeZ shape(c.radius, 110);
            btCollisionObject o;
            o.setCollisionShape(&shape);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(out, -out, 90));
            o.setWorldTransform(t);
            const float rounding = 1e-5f * out;
            const float inner = c.radius - (2.0f + rounding);
            // Across the capsule along x at the middle of its axis, passing it by `pass` in y.
            const float pass = c.pass == kAxis ? 0.0f : std::max(0.0f, inner + c.pass);
            const float start = c.radius + 5.0f + rounding + c.gap;
            const float end = c.end == kShort ? -(inner + c.short_of) : c.end;
            const btVector3 centre = t.getOrigin();
            const btVector3 from = centre + btVector3(-std::sqrt(start * start - pass * pass), pass, 0);
            const btVector3 to = centre + btVector3(end, pass, 0);
            EXPECT_EQ(internal::ray_surely_hits_capsule(&o, from, to), c.sure);
            if (c.sure) {
                EXPECT_TRUE(bullet_ray_hits(o, from, to));
            }
        }
    }
    // Only capsules, and only rays with numbers.
    btBoxShape box(btVector3(50, 50, 50));
    btCollisionObject o;
    o.setCollisionShape(&box);
    o.setWorldTransform(btTransform::getIdentity());
    EXPECT_FALSE(internal::ray_surely_hits_capsule(&o, btVector3(-200, 0, 0), btVector3(200, 0, 0)));
    btCapsuleShapeZ cap(35, 110);
    o.setCollisionShape(&cap);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(internal::ray_surely_hits_capsule(&o, btVector3(-200, 0, 0), btVector3(200, 0, 0)));
    EXPECT_FALSE(internal::ray_surely_hits_capsule(&o, btVector3(nan, 0, 0), btVector3(200, 0, 0)));
    EXPECT_FALSE(internal::ray_surely_hits_capsule(&o, btVector3(-200, 0, 0), btVector3(nan, 0, 0)));
}

// Whether a ray is blocked is whether the ray query has a hit, over crowds
// near and far with walls and boxes, rays from eyes inside the crowd along
// and across it, solid or not, with bodies left out by the filter; and the
// sure hits do decide many of them.
TEST(PhysicsQueries, ARayIsBlockedExactlyWhenItHasAHit) {
    const RayLayout layouts[] = {
        {"dense crowd with walls", {0, 0, 0}, 14, 14, 55.0f, true, 3, false},
        {"dense crowd far out", {-48000, 300, 0}, 14, 14, 55.0f, true, 3, false},
        {"sparse crowd", {0, 0, 0}, 8, 8, 240.0f, false, 6, false},
        {"columns", {0, 0, 0}, 5, 5, 80.0f, false, 0, true},
    };
    int blocked = 0, clear = 0, surely = 0;
    for (const RayLayout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        SeededFloats next{31};
        RayCrowd crowd = ray_crowd(f, l, next, true, false);
        std::vector<Entity>& bodies = crowd.bodies;
        std::vector<glm::vec3>& eyes = crowd.eyes;
        f.sync();
        btCollisionWorld& cw = internal::collision_world(f.world);
        for (int k = 0; k < 600; ++k) {
            const std::size_t from_body = static_cast<std::size_t>(next() * static_cast<float>(eyes.size())) % eyes.size();
            const glm::vec3 origin = eyes[from_body];
            glm::vec3 to = eyes[static_cast<std::size_t>(next() * static_cast<float>(eyes.size())) % eyes.size()];
            if (k % 4 == 0) to = origin + glm::vec3(next() - 0.5f, next() - 0.5f, (next() - 0.5f) * 0.3f) * 2000.0f;
            const glm::vec3 d = to - origin;
            const float reach = glm::length(d);
            if (!(reach > 0.0f)) continue;
            QueryFilter filter;
            if (k % 5 != 0) filter.exclude(bodies[1 + from_body * (l.column ? 2 : 1)]);
            const std::uint32_t skip = k % 3 == 0 ? 3u : 0u;
            filter.predicate = [skip](Entity e) { return skip == 0 || e.index % skip != 0; };
            const bool solid = k % 2 == 0;
            const bool has = cast_ray(f.world, origin, d / reach, reach, solid, filter).has_value();
            ASSERT_EQ(ray_blocked(f.world, origin, d / reach, reach, solid, filter), has) << k;
            ++(has ? blocked : clear);
            const btVector3 from = internal::bt(origin), end = internal::bt(origin + internal::unit_or_zero(d / reach) * reach);
            for (int b = 0; b < cw.getNumCollisionObjects(); ++b) {
                const btCollisionObject* o = cw.getCollisionObjectArray()[b];
                if (filter.predicate(internal::entity_of(o)) &&
                    std::find(filter.excluded.begin(), filter.excluded.end(), internal::entity_of(o)) == filter.excluded.end() &&
                    internal::ray_surely_hits_capsule(o, from, end)) {
                    ++surely;
                    break;
                }
            }
        }
    }
    EXPECT_GT(blocked, 300);
    EXPECT_GT(clear, 100);
    EXPECT_GT(surely, 300);
}

namespace {

// The bodies a search of the broad phase finds for a box: by the leaf grid
// of the bodies' generation, or by the walk of the trees.
std::vector<const btCollisionObject*> found_in(World& world, const btVector3& lo, const btVector3& hi, bool grid) {
    const internal::ObjectsInBox found(internal::collision_world(world), lo, hi,
                                       grid ? world.resource<PhysicsWorld>().impl().generation : 0);
    return {found.begin(), found.end()};
}

}  // namespace

// The leaf grid prunes only bodies whose boxes cannot meet the search's: on
// crowded and spread layouts, with boxes touching edge to edge (so edges lie
// on cell edges), boxes spanning many cells and a floor under everything,
// and two places far apart (a run's floors), every search finds what the
// walk of the trees finds, in the same order: a search of each body's own
// box, of points at its corners, of boxes that only touch it, of boxes
// whose edges lie on the grid's cell edges, and of random boxes.
TEST(PhysicsQueries, TheLeafGridFindsWhatTheTreeWalkFinds) {
    struct Layout {
        const char* name;
        int rows;
        float spacing;        // between capsule centres; a capsule is 70 across
        bool touching_boxes;  // a row of equal boxes edge to edge
        bool spanning;        // boxes across many cells, and a floor under all
        bool far_group;       // a second crowd 150,000 across
    };
    const Layout layouts[] = {
        {"crowded", 12, 60.0f, false, false, false},
        {"spread", 12, 400.0f, false, false, false},
        {"touching boxes", 9, 90.0f, true, false, false},
        {"spanning boxes and a floor", 9, 70.0f, false, true, false},
        {"two far places", 9, 75.0f, true, true, true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        for (int j = 0; j < l.rows; ++j)
            for (int i = 0; i < l.rows; ++i)
                f.capsule({l.spacing * static_cast<float>(i), l.spacing * static_cast<float>(j), 90.0f});
        if (l.far_group)
            for (int k = 0; k < 40; ++k) f.capsule({150000.0f + 75.0f * static_cast<float>(k % 8), 75.0f * static_cast<float>(k / 8), 90.0f});
        if (l.touching_boxes)
            for (int k = 0; k < 30; ++k) f.box({-500.0f + 64.0f * static_cast<float>(k), -300.0f, 50.0f}, {32, 32, 50});
        if (l.spanning) {
            f.floor(100000, 4, -1.0f);
            f.box({400, 400, 100}, {900, 15, 100});
            f.box({-200, 700, 100}, {15, 1200, 100});
            f.world.insert(f.box({500, -400, 100}, {600, 20, 100}), Rotation{glm::angleAxis(0.7f, glm::vec3(0, 0, 1))});
        }
        f.sync();
        // The boxes the grid is made of, and the edges its cells would have.
        std::vector<btDbvtVolume> volumes;
        for (int i = 0; i < internal::collision_world(f.world).getCollisionObjectArray().size(); ++i) {
            const auto* o = internal::collision_world(f.world).getCollisionObjectArray()[i];
            volumes.push_back(static_cast<const btDbvtProxy*>(o->getBroadphaseHandle())->leaf->volume);
        }
        ASSERT_GE(volumes.size(), 64u) << "enough bodies for the grid";
        std::vector<btVector3> los, his;
        for (const btDbvtVolume& v : volumes) {
            const btVector3 lo = v.Mins(), hi = v.Maxs(), size = hi - lo;
            los.push_back(lo), his.push_back(hi);                        // its own box
            los.push_back(lo), his.push_back(lo);                        // its low corner
            los.push_back(hi), his.push_back(hi);                        // its high corner
            los.push_back(hi), his.push_back(hi + size);                 // touching it from above
            los.push_back(lo - size), his.push_back(lo);                 // touching it from below
            los.push_back(btVector3(hi.x(), lo.y(), lo.z())), his.push_back(btVector3(hi.x() + 1, hi.y(), hi.z()));
        }
        SeededFloats next{99};
        for (int k = 0; k < 400; ++k) {
            const btVector3 lo(-800 + 2500 * next(), -800 + 2500 * next(), -50 + 300 * next());
            const btVector3 size(400 * next() * next(), 400 * next() * next(), 200 * next());
            los.push_back(lo), his.push_back(lo + size);
        }
        std::size_t found = 0;
        for (std::size_t q = 0; q < los.size(); ++q) {
            const auto by_grid = found_in(f.world, los[q], his[q], true);
            EXPECT_EQ(by_grid, found_in(f.world, los[q], his[q], false)) << "search " << q;
            found += by_grid.size();
        }
        EXPECT_GT(found, volumes.size()) << "the searches find bodies";
    }
}

// What a search of the broad phase tests is bounded by what lies around it,
// however many bodies there are and however far apart their places: a
// crowd of 100 and one of 900, each at the same spacing and beside another
// crowd 150,000 across (as a run's floors lie), test alike per search; and
// a move through a spread crowd looks at a bounded number of its members.
TEST(PhysicsQueries, ACrowdsSearchesAndPairsAreBoundedByWhatIsNear) {
    for (int side : {10, 30}) {
        SCOPED_TRACE(side);
        Fixture f;
        f.floor(400000, 2, -1.0f);
        std::vector<glm::vec3> at;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) at.push_back({-60000.0f + 80.0f * static_cast<float>(i), 160.0f * static_cast<float>(j), 90.0f});
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i) f.capsule({90000.0f + 300.0f * static_cast<float>(i), 300.0f * static_cast<float>(j), 90.0f});
        std::vector<Entity> crowd;
        for (glm::vec3 p : at) crowd.push_back(f.capsule(p));
        f.sync();
        QueryCounts& counts = query_counts();
        const QueryCounts before = counts;
        std::vector<const btCollisionObject*> found;
        for (glm::vec3 p : at) {
            const auto near = found_in(f.world, internal::bt(p - glm::vec3(60)), internal::bt(p + glm::vec3(60)), true);
            found.insert(found.end(), near.begin(), near.end());
        }
        const double searches = static_cast<double>(counts.box_searches - before.box_searches);
        const double per_search = static_cast<double>(counts.box_tests - before.box_tests) / searches;
        EXPECT_GT(found.size(), at.size()) << "each search finds its own member and its neighbours";
        EXPECT_LE(per_search, 40.0) << "boxes tested per search";
        // A move of each member toward the next, as a walking crowd makes it.
        const QueryCounts moving = counts;
        const MoveAndSlideConfig cfg;
        for (std::size_t k = 0; k < crowd.size(); ++k) {
            QueryFilter filter;
            filter.exclude(crowd[k]);
            const LocalQueries region(f.world, at[k] - glm::vec3(60, 60, 110), at[k] + glm::vec3(60, 60, 110));
            move_and_slide(f.world, kCapsule, at[k], {1, 0, 0, 0}, {300, 0, 0}, 1.0f / 30, cfg, filter);
        }
        const double moves = static_cast<double>(crowd.size());
        EXPECT_LE(static_cast<double>(counts.capsule_pairs - moving.capsule_pairs) / moves, 8.0) << "capsule pairs per move";
        EXPECT_LE(static_cast<double>(counts.bodies_seen - moving.bodies_seen) / moves, 40.0) << "bodies looked at per move";
    }
}

// The plain push-out: every pass asks for the contacts where the capsule
// stands and steps out of the deepest, as far as the step allows.
glm::vec3 plain_push_out(World& world, glm::vec3 pos, const QueryFilter& filter,
                         std::vector<SlideContact>& met, glm::quat rot = {1, 0, 0, 0}) {
    const MoveAndSlideConfig cfg;
    const internal::QueryConvex convex(kCapsule);
    std::vector<internal::Contact> cs;
    for (int i = 0; i < cfg.depenetration_iterations; ++i) {
        internal::contacts(world, kCapsule, *convex, internal::pose(pos, rot), 0.0f, filter, cs);
        const internal::Contact* c = internal::deepest(cs);
        if (c == nullptr || -c->distance <= cfg.penetration_tolerance * 100.0f) break;
        const glm::vec3 n = internal::unit_or_zero(c->normal);
        if (n == glm::vec3(0.0f)) break;
        met.push_back(SlideContact{internal::entity_of(c->other), c->point, n, false});
        pos += n * std::min(-c->distance, cfg.max_correction * 100.0f);
    }
    return pos;
}

// A push-out ends where its plain passes end, whatever regions it gathers
// for itself on the way: in crowds packed so deep that pushes run many
// passes and carry a capsule out of the region it began in, upright and
// leaning, near the origin and far out, among walls, with and without a
// region of the caller's, it ends where the plain passes end and meets what
// they meet, bit for bit.
TEST(MoveAndSlide, APushOutEndsWhereItsPlainPassesEnd) {
    struct Layout {
        const char* name;
        glm::vec3 at;
        float spacing;  // between capsule centres; a capsule is 70 across
        float lean;
        bool walls = false;
        glm::quat own{1, 0, 0, 0};  // the pushed capsule's own turn
    };
    const Layout layouts[] = {
        {"deep upright", {0, 0, 0}, 45.0f, 0.0f},
        {"deeper upright far out", {-48000, 151000, 0}, 30.0f, 0.0f},
        {"deep leaning", {300, -200, 0}, 50.0f, 0.5f},
        {"touching", {0, 0, 0}, 69.0f, 0.0f},
        {"deep among walls", {0, 0, 0}, 50.0f, 0.0f, true},
        {"leaning among upright ones", {0, 0, 0}, 55.0f, 0.0f, false, glm::angleAxis(0.6f, glm::vec3(0, 1, 0))},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        const Entity ground = f.floor(4000, 8, l.at.z - 1.0f);
        f.world.get_mut<Position>(ground)->value = l.at;
        SeededFloats next{77};
        std::vector<glm::vec3> centres;
        for (int j = 0; j < 9; ++j) {
            for (int i = 0; i < 9; ++i) {
                const glm::vec3 p = l.at + glm::vec3(l.spacing * (static_cast<float>(i) - 4.0f) + 5.0f * next(),
                                                     l.spacing * (static_cast<float>(j) - 4.0f) + 5.0f * next(), 90.0f);
                const Entity e = f.capsule(p);
                if (l.lean != 0.0f) {
                    const glm::vec3 axis = glm::normalize(glm::vec3(next() - 0.5f, next() - 0.5f, 0.0f));
                    f.world.insert(e, Rotation{glm::angleAxis(l.lean * next(), axis)});
                }
                centres.push_back(p);
            }
        }
        if (l.walls) {
            for (int k = 0; k < 6; ++k) {
                const glm::vec3 p = l.at + glm::vec3(l.spacing * (static_cast<float>(k) - 2.5f),
                                                     l.spacing * (static_cast<float>(k % 3) - 1.0f), 100.0f);
                const Entity w = f.box(p, {20.0f + 10.0f * static_cast<float>(k), 8.0f, 100.0f});
                if (k % 2 == 1) f.world.insert(w, Rotation{glm::angleAxis(0.3f * static_cast<float>(k), glm::vec3(0, 0, 1))});
            }
        }
        f.sync();
        const MoveAndSlideConfig cfg;
        const QueryFilter filter;
        int far_pushes = 0;
        for (int k = 0; k < 120; ++k) {
            const glm::vec3 start = centres[static_cast<std::size_t>(next() * 81.0f) % 81] +
                                    glm::vec3((next() - 0.5f) * l.spacing, (next() - 0.5f) * l.spacing, 0.0f);
            std::vector<SlideContact> want_met;
            const glm::vec3 once = plain_push_out(f.world, start, filter, want_met, l.own);
            // No velocity: a push-out, and a second one where the first moved.
            const glm::vec3 want = once != start ? plain_push_out(f.world, once, filter, want_met, l.own) : once;
            far_pushes += glm::length(once - start) > 10.0f;
            for (bool region : {false, true}) {
                std::optional<LocalQueries> near;
                if (region) near.emplace(f.world, start - glm::vec3(120), start + glm::vec3(120));
                std::vector<SlideContact> met;
                const auto slid = move_and_slide(f.world, kCapsule, start, l.own, glm::vec3(0.0f), 1.0f / 30,
                                                 cfg, filter, [&](const SlideContact& c) { met.push_back(c); });
                ASSERT_EQ(slid.position, want) << "start " << k << (region ? " in a region" : "");
                ASSERT_EQ(met.size(), want_met.size()) << "start " << k;
                for (std::size_t i = 0; i < met.size(); ++i) {
                    EXPECT_EQ(met[i].entity, want_met[i].entity);
                    EXPECT_EQ(met[i].point, want_met[i].point);
                    EXPECT_EQ(met[i].normal, want_met[i].normal);
                }
            }
        }
        if (l.spacing < 60.0f) {
            EXPECT_GT(far_pushes, 10) << "pushes carry capsules out of where they began";
        }
    }
}

// A capsule squeezed among neighbours that leave it no room is pushed out of
// one into another pass after pass, and its positions come round again bit
// for bit; the passes after the first return are played back instead of
// worked out. It still ends where its plain passes end, having met what they
// meet in the same order, and with fewer contact queries.
TEST(MoveAndSlide, APushOutThatComesRoundAgainEndsWhereItsPlainPassesEnd) {
    struct Layout {
        const char* name;
        std::vector<glm::vec2> around;  // the neighbours' centres; a capsule is 70 across
    };
    const auto ring = [](int n, float r, float wobble) {
        std::vector<glm::vec2> out;
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            const float ri = r + wobble * static_cast<float>(i % 3);
            out.push_back({ri * std::cos(a), ri * std::sin(a)});
        }
        return out;
    };
    const Layout layouts[] = {
        {"in a ring of six", ring(6, 69.98f, 0.0f)},
        {"in a ring of five", ring(5, 69.97f, 0.01f)},
        {"in a ring of seven", ring(7, 69.95f, 0.02f)},
        {"in a tight ring of six", ring(6, 69.5f, 0.1f)},
    };
    int looped = 0, starts = 0;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Fixture f;
        const glm::vec3 far_out(-48000.0f, 1000.0f, 0.0f);
        const Entity ground = f.floor(4000, 8, -1.0f);
        f.world.get_mut<Position>(ground)->value = far_out;
        for (glm::vec2 c : l.around) f.capsule(far_out + glm::vec3(c, 90.0f));
        f.sync();
        const MoveAndSlideConfig cfg;
        const QueryFilter filter;
        SeededFloats next{5};
        for (int k = 0; k < 60; ++k, ++starts) {
            const glm::vec3 start = far_out + glm::vec3((next() - 0.5f) * 0.2f, (next() - 0.5f) * 0.2f, 90.0f);
            std::vector<SlideContact> want_met;
            const QueryCounts& counts = query_counts();
            const std::uint64_t q0 = counts.capsule_queries;
            const glm::vec3 once = plain_push_out(f.world, start, filter, want_met);
            const glm::vec3 want = once != start ? plain_push_out(f.world, once, filter, want_met) : once;
            const std::uint64_t plain_queries = counts.capsule_queries - q0;
            std::vector<SlideContact> met;
            const std::uint64_t q1 = counts.capsule_queries;
            const auto slid = move_and_slide(f.world, kCapsule, start, {1, 0, 0, 0}, glm::vec3(0.0f), 1.0f / 30, cfg,
                                             filter, [&](const SlideContact& c) { met.push_back(c); });
            looped += counts.capsule_queries - q1 < plain_queries;
            ASSERT_EQ(slid.position, want) << "start " << k;
            ASSERT_EQ(met.size(), want_met.size()) << "start " << k;
            for (std::size_t i = 0; i < met.size(); ++i) {
                EXPECT_EQ(met[i].entity, want_met[i].entity) << "start " << k << ", contact " << i;
                EXPECT_EQ(met[i].point, want_met[i].point) << "start " << k << ", contact " << i;
                EXPECT_EQ(met[i].normal, want_met[i].normal) << "start " << k << ", contact " << i;
            }
        }
    }
    std::printf("%d of %d squeezed push-outs came round again\n", looped, starts);
    EXPECT_GT(looped, starts / 4) << "squeezed capsules go round in loops";
}

// Squeezed between two neighbours of different sizes that it overlaps
// exactly as deep, far out, a push-out goes out of the one first in entity
// order, as the plain passes do, whichever lies nearer across.
TEST(MoveAndSlide, OfTwoEquallyDeepOverlapsThePushOutTakesTheFirstBody) {
    for (bool wide_first : {true, false}) {
        SCOPED_TRACE(wide_first ? "the wider one made first" : "the narrower one made first");
        Fixture f;
        const glm::vec3 far_out(-48000.0f, 1000.0f, 90.0f);
        const auto wide = [&] {
            return f.world.spawn(Position{far_out + glm::vec3(-70, 0, 0)}, Collider::capsule(45, 55), RigidBody::Kinematic,
                                 CollisionLayers{1, 0});
        };
        const auto narrow = [&] { return f.capsule(far_out + glm::vec3(60, 0, 0)); };
        Entity first, second;
        if (wide_first) {
            first = wide();
            second = narrow();
        } else {
            first = narrow();
            second = wide();
        }
        f.sync();
        std::vector<SlideContact> want_met;
        const glm::vec3 want = plain_push_out(f.world, far_out, {}, want_met);
        ASSERT_FALSE(want_met.empty());
        EXPECT_EQ(want_met.front().entity, first) << "both are 10 deep: the first body is pushed out of";
        std::vector<SlideContact> met;
        const auto slid = move_and_slide(f.world, kCapsule, far_out, {1, 0, 0, 0}, glm::vec3(0.0f), 1.0f / 30,
                                         MoveAndSlideConfig{}, {}, [&](const SlideContact& c) { met.push_back(c); });
        ASSERT_FALSE(met.empty());
        EXPECT_EQ(met.front().entity, first);
        EXPECT_EQ(met.front().normal, want_met.front().normal);
        const glm::vec3 again = want != far_out ? plain_push_out(f.world, want, {}, want_met) : want;
        EXPECT_EQ(slid.position, again);
        (void)second;
    }
}

// A crowd of 900 packed round one point, every member stepping toward it
// each tick as a chasing crowd does: the push-outs' work per move is
// bounded, however deep the pile (queries are the push-out passes and the
// sweeps; pairs the capsules the narrow phase works out).
TEST(MoveAndSlide, APackedCrowdsPushOutsAreBounded) {
    Fixture f;
    f.floor(20000, 4, -1.0f);
    std::vector<Entity> crowd;
    std::vector<glm::vec3> at;
    for (int j = 0; j < 30; ++j) {
        for (int i = 0; i < 30; ++i) {
            at.push_back({60.0f * (static_cast<float>(i) - 14.5f), 60.0f * (static_cast<float>(j) - 14.5f), 90.0f});
            crowd.push_back(f.capsule(at.back()));
        }
    }
    f.sync();
    const MoveAndSlideConfig cfg;
    QueryCounts& counts = query_counts();
    const QueryCounts before = counts;
    int moves = 0;
    for (int tick = 0; tick < 10; ++tick) {
        for (std::size_t k = 0; k < crowd.size(); ++k) {
            QueryFilter filter;
            filter.exclude(crowd[k]);
            const glm::vec3 towards = -glm::vec3(at[k].x, at[k].y, 0.0f);
            const glm::vec3 v = glm::length(towards) > 1.0f ? glm::normalize(towards) * 300.0f : glm::vec3(0.0f);
            const LocalQueries region(f.world, at[k] - glm::vec3(60, 60, 110), at[k] + glm::vec3(60, 60, 110));
            at[k] = move_and_slide(f.world, kCapsule, at[k], {1, 0, 0, 0}, v, 1.0f / 30, cfg, filter).position;
            f.world.get_mut<Position>(crowd[k])->value = at[k];
            ++moves;
        }
        f.sync();
    }
    const double per_move = 1.0 / static_cast<double>(moves);
    const double queries = static_cast<double>(counts.capsule_queries - before.capsule_queries) * per_move;
    const double pairs = static_cast<double>(counts.capsule_pairs - before.capsule_pairs) * per_move;
    std::printf("packed crowd of 900: %.2f queries, %.2f capsule pairs a move\n", queries, pairs);
    EXPECT_GT(queries, 4.0) << "the crowd piles up: pushes run several passes";
    EXPECT_LE(queries, 32.0) << "queries per move";
    EXPECT_LE(pairs, 215.0) << "capsule pairs per move";
}

// Five capsules in a staggered row on a floor, each overlapping the next;
// the middle one is moved, its own body left out of the queries.
struct FiveInARow : Fixture {
    std::vector<Entity> crowd;
    QueryFilter filter;
    glm::vec3 start{0.0f};
    FiveInARow() {
        floor(4000, 8, 0.0f);
        for (int k = 0; k < 5; ++k)
            crowd.push_back(capsule({50.0f * static_cast<float>(k), 30.0f * static_cast<float>(k % 2), 91.0f}));
        sync();
        filter.exclude(crowd[2]);
        start = world.get<Position>(crowd[2])->value;
    }
};

// A second move from the same start takes the first one's push-out only
// when the start, the shape and the bodies' generation are the same, and
// ends where working it out again would; it makes fewer queries when it
// does. A memo from another start, or from before the bodies moved, is not
// taken.
TEST(MoveAndSlide, ASecondMoveTakesTheFirstsPushOutOnlyFromTheSameStartAndBodies) {
    FiveInARow f;
    std::vector<Entity>& crowd = f.crowd;
    const QueryFilter& filter = f.filter;
    const glm::vec3 start = f.start;
    const MoveAndSlideConfig cfg;
    const glm::quat up{1, 0, 0, 0};
    const glm::vec3 lift(0, 0, 900), walk(300, 0, 0);
    const auto fresh = move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter);
    ASSERT_NE(move_and_slide(f.world, kCapsule, start, up, {}, 1.0f / 30, cfg, filter).position, start)
        << "the start overlaps its neighbours";
    PushOutMemo memo;
    bool contacted = false;
    move_and_slide(f.world, kCapsule, start, up, walk, 1.0f / 30, cfg, filter,
                   [&](const SlideContact&) { contacted = true; }, &memo);
    EXPECT_TRUE(contacted);
    EXPECT_TRUE(memo.held);
    const std::uint64_t queries = query_counts().capsule_queries;
    const auto taken = move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter, {}, &memo);
    const std::uint64_t taken_queries = query_counts().capsule_queries - queries;
    EXPECT_EQ(taken.position, fresh.position);
    EXPECT_EQ(taken.velocity, fresh.velocity);
    const std::uint64_t again = query_counts().capsule_queries;
    move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter);
    EXPECT_LT(taken_queries, query_counts().capsule_queries - again) << "the push-out was taken, not made";
    // From elsewhere: worked out anew.
    const glm::vec3 beside = start + glm::vec3(0, 5, 0);
    PushOutMemo other = memo;
    EXPECT_EQ(move_and_slide(f.world, kCapsule, beside, up, lift, 1.0f / 30, cfg, filter, {}, &other).position,
              move_and_slide(f.world, kCapsule, beside, up, lift, 1.0f / 30, cfg, filter).position);
    // After a neighbour moved away: worked out anew.
    f.world.get_mut<Position>(crowd[1])->value += glm::vec3(0, -400, 0);
    f.world.get_mut<Position>(crowd[3])->value += glm::vec3(0, 400, 0);
    f.sync();
    PushOutMemo stale = memo;
    const auto moved = move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter, {}, &stale);
    EXPECT_EQ(moved.position, move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter).position);
    EXPECT_NE(moved.position, fresh.position) << "the neighbours' move changes the push-out";
}

// A move from where another move with the same record settled ends its
// push-out there at once, callback or not, and goes on as a move worked out
// afresh does; from anywhere else, or with another shape, it works the
// push-out out.
TEST(MoveAndSlide, AMoveFromWhereAnotherSettledTakesThatPlaceAsClear) {
    FiveInARow f;
    const QueryFilter& filter = f.filter;
    const glm::vec3 start = f.start;
    const MoveAndSlideConfig cfg;
    const glm::quat up{1, 0, 0, 0};
    const glm::vec3 lift(0, 0, 900), walk(300, 40, 0);
    PushOutMemo memo;
    const auto rose = move_and_slide(f.world, kCapsule, start, up, lift, 1.0f / 30, cfg, filter, {}, &memo);
    ASSERT_TRUE(memo.settled_held) << "the rise's last push-out settles";
    EXPECT_EQ(memo.settled, rose.position);
    const auto fresh = move_and_slide(f.world, kCapsule, rose.position, up, walk, 1.0f / 30, cfg, filter);
    for (bool callback : {false, true}) {
        PushOutMemo kept = memo;
        int met = 0;
        const std::uint64_t queries = query_counts().capsule_queries;
        const auto taken = move_and_slide(f.world, kCapsule, rose.position, up, walk, 1.0f / 30, cfg, filter,
                                          callback ? [&](const SlideContact&) { ++met; }
                                                   : std::function<void(const SlideContact&)>{},
                                          &kept);
        const std::uint64_t taken_queries = query_counts().capsule_queries - queries;
        EXPECT_EQ(taken.position, fresh.position);
        EXPECT_EQ(taken.velocity, fresh.velocity);
        const std::uint64_t again = query_counts().capsule_queries;
        move_and_slide(f.world, kCapsule, rose.position, up, walk, 1.0f / 30, cfg, filter);
        EXPECT_EQ(taken_queries + 1, query_counts().capsule_queries - again) << "the first push-out was not made";
    }
    // Another start, or another shape: the push-out is worked out.
    const glm::vec3 other = rose.position + glm::vec3(0, 0, 0.5f);
    for (const Collider& shape : {kCapsule, Collider::capsule(36, 55)}) {
        const glm::vec3 from = shape == kCapsule ? other : rose.position;
        PushOutMemo kept = memo;
        const std::uint64_t queries = query_counts().capsule_queries;
        const auto made = move_and_slide(f.world, shape, from, up, walk, 1.0f / 30, cfg, filter, {}, &kept);
        const std::uint64_t made_queries = query_counts().capsule_queries - queries;
        const std::uint64_t again = query_counts().capsule_queries;
        EXPECT_EQ(made.position, move_and_slide(f.world, shape, from, up, walk, 1.0f / 30, cfg, filter).position);
        EXPECT_EQ(made_queries, query_counts().capsule_queries - again);
    }
    // Squeezed in a ring of tall neighbours, neither push-out of a rise
    // finds a clear place: none is kept, and the move from where it ended
    // works its push-out out.
    Fixture g;
    const glm::vec3 far_out(-48000.0f, 1000.0f, 0.0f);
    const Entity ground = g.floor(4000, 8, -1.0f);
    g.world.get_mut<Position>(ground)->value = far_out;
    for (int i = 0; i < 6; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 6.0f;
        g.capsule(far_out + glm::vec3(69.5f * std::cos(a), 69.5f * std::sin(a), 90.0f));
    }
    g.sync();
    const glm::vec3 squeezed = far_out + glm::vec3(0.03f, -0.02f, 90.0f);
    PushOutMemo tight;
    const auto lifted = move_and_slide(g.world, kCapsule, squeezed, up, lift, 1.0f / 30, cfg, {}, {}, &tight);
    EXPECT_FALSE(tight.settled_held) << "no push-out settles in the squeeze";
    const auto onward = move_and_slide(g.world, kCapsule, lifted.position, up, walk, 1.0f / 30, cfg, {}, {}, &tight);
    EXPECT_EQ(onward.position, move_and_slide(g.world, kCapsule, lifted.position, up, walk, 1.0f / 30, cfg, {}).position);
}
