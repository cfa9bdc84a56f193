/*
 * Checks how placed collision meshes become triangle-mesh colliders. Instances are reduced to
 * unique pairs of mesh and scale, jobs are cut into chunks, and workers build one collider per job
 * in job order. The stages are tested separately, and finished shapes are probed with rays through
 * a physics world instead of by reading vertices back.
 */
#include "gs_sim/readers/colliders.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "whorl/physics/physics.hpp"

namespace gs_sim {
namespace {

CollisionInstance inst(std::uint32_t mesh, glm::vec3 scale, glm::vec3 pos = glm::vec3(0),
                       std::uint32_t kind = 0) {
    CollisionInstance i;
    i.mesh = mesh;
    i.scale = scale;
    i.position = pos;
    i.kind = kind;
    return i;
}

CollisionMesh triangle() {
    return CollisionMesh{{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}};
}

// Whether a ray straight down at (x, y) meets the collider placed at the origin.
bool covers(const TriMeshPtr& mesh, float x, float y) {
    namespace phys = whorl::physics;
    whorl::World w;
    w.insert_resource(phys::PhysicsWorld{});
    // The body is spawned first and then synced, before the ray is cast against the physics world.
    w.spawn(phys::Position{}, phys::Collider::trimesh(mesh), phys::RigidBody::Static);
    phys::sync_bodies(w);
    return phys::cast_ray(w, {x, y, 1000}, {0, 0, -1}, 2000, true, {}).has_value();
}

TEST(ColliderDedupe, ScalesCompareInThousandths) {
    const CollisionInstance list[] = {
        inst(0, {1.0004f, 1, 1}, {0, 0, 0}),
        inst(0, {1.0001f, 1, 1}, {500, 0, 0}),  // rounds to the same key
        inst(0, {1.0006f, 1, 1}),               // does not
        inst(1, {1.0004f, 1, 1}),               // another mesh
        inst(0, {1.0004f, 1, 1}, {9, 9, 9}),
    };
    // Position is no part of the key, so instances 0, 1 and 4 share one entry. 1.0004 and 1.0001
    // both round to 1000 thousandths, 1.0006 to 1001.
    const auto d = map_piece_dedupe_key(list);
    EXPECT_EQ(d.index_of, (std::vector<std::uint32_t>{0, 0, 1, 2, 0}));
    ASSERT_EQ(d.unique.size(), 3u);
    EXPECT_EQ(d.unique[0].scale.x, 1.0004f);  // the first instance's exact scale is kept

    // Halves round away from zero, on both sides.
    EXPECT_EQ(scale_key_thousandths(0.0005f), 1);
    EXPECT_EQ(scale_key_thousandths(-0.0005f), -1);
    EXPECT_EQ(scale_key_thousandths(std::nanf("")), 0);
    // Single-precision products: these round up in float arithmetic.
    EXPECT_EQ(scale_key_thousandths(0.5125f), 513);
    // The nearest float lies just below 1.5005. Scaled in double it would be about 1500.49996 and
    // give 1500; the float product is 1500.5.
    EXPECT_EQ(scale_key_thousandths(1.5005f), 1501);
    EXPECT_EQ(scale_key_thousandths(0.0025f), 3);
    // Values beyond the int32 range saturate, since a plain cast of them is undefined in C++.
    EXPECT_EQ(scale_key_thousandths(1e30f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(scale_key_thousandths(-1e30f), std::numeric_limits<std::int32_t>::min());
}

TEST(ColliderSplit, ChunksRoundUp) {
    EXPECT_EQ(collider_chunk_size(10, 4), 3u);
    EXPECT_EQ(collider_chunks(10, 3),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {3, 6}, {6, 9}, {9, 10}}));
    EXPECT_EQ(collider_chunk_size(0, 4), 0u);
    EXPECT_TRUE(collider_chunks(0, 0).empty());
    EXPECT_EQ(collider_chunk_size(3, 8), 1u);
    EXPECT_EQ(collider_thread_count(0), 4u);
    EXPECT_EQ(collider_thread_count(12), 12u);
}

TEST(ColliderBuildTest, OneWorkerPerChunkInJobOrder) {
    const std::vector<CollisionMesh> meshes{triangle(), triangle()};
    std::vector<ColliderJob> jobs;
    for (int i = 0; i < 10; ++i)
        jobs.push_back({static_cast<std::uint32_t>(i % 2), glm::vec3(1.0f + i, 1, 1)});
    // Ten jobs over four threads make chunks of three, hence four workers, the last with a single
    // job.
    auto build = map_spawn_collider_workers(jobs, meshes, 4);
    ASSERT_TRUE(build) << build.error().message();
    EXPECT_EQ(build->workers, 4u);
    ASSERT_EQ(build->colliders.size(), 10u);
    // Job i's triangle reaches 100 (1 + i) along x.
    for (int i = 0; i < 10; ++i) {
        // At y = 0.1 the slanted edge lies reach / 1000 inside the corner, at most 1 for the last
        // job, so a margin of 2 separates hit from miss.
        const float reach = 100.0f * (1.0f + static_cast<float>(i));
        EXPECT_TRUE(covers(build->colliders[i], reach - 2.0f, 0.1f)) << i;
        EXPECT_FALSE(covers(build->colliders[i], reach + 2.0f, 0.1f)) << i;
    }

    auto none = map_spawn_collider_workers({}, meshes, 4);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->workers, 0u);
    EXPECT_TRUE(none->colliders.empty());

    // Each job gets its own worker here; one bad mesh index fails the whole build, although the
    // other job is valid.
    const ColliderJob bad[] = {{0, glm::vec3(1)}, {7, glm::vec3(1)}};
    auto failed = map_spawn_collider_workers(bad, meshes, 2);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "collision instance names mesh 7 of 2");
}

TEST(ColliderMesh, NegativeScaleMirrorsVertices) {
    const std::vector<CollisionMesh> meshes{triangle()};
    // Mirroring one axis also reverses the triangle's winding, and rays from above must still hit
    // it.
    const ColliderJob jobs[] = {{0, glm::vec3(-1, 2, 1)}};
    auto built = collider_scaled_trimesh(jobs, meshes);
    ASSERT_TRUE(built);
    ASSERT_EQ(built->size(), 1u);
    // The triangle now spans x in [-100, 0] and y in [0, 200].
    EXPECT_TRUE(covers((*built)[0], -98.0f, 0.1f));
    EXPECT_TRUE(covers((*built)[0], -0.1f, 198.0f));
    EXPECT_FALSE(covers((*built)[0], 2.0f, 0.1f));
    EXPECT_FALSE(covers((*built)[0], -0.1f, 202.0f));
}

}  // namespace
}  // namespace gs_sim
