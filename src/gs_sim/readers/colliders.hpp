#pragma once
// Floor colliders of a map's collision cache: the collision layer of a piece
// by its kind word, the de-duplication of equal (mesh, scale) placements, the
// split of the distinct meshes across worker threads, and the scaled
// triangle meshes the workers build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "whorl/error.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

// One placement of a collision-cache mesh.
struct CollisionInstance {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::uint32_t mesh = 0;
    glm::vec3 position{0.0f};  // relative to the floor
    glm::vec3 scale{1.0f};
    std::uint32_t kind = 0;  // the kind word: layer in the low byte
};

struct CollisionMesh {
    std::vector<glm::vec3> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// One distinct (mesh, scale) pair: one collider is built for each.
struct ColliderJob {
    std::uint32_t mesh = 0;
    glm::vec3 scale{1.0f};
    bool operator==(const ColliderJob&) const = default;
};

// Layer membership by the kind word's low byte: 1 -> layer 1, 2 -> layer 2, else layer 0.
std::uint32_t piece_layer_membership(std::uint32_t kind);

// A scale component in thousandths, rounded half away from zero and saturated
// to 32 bits (NaN gives 0).
std::int32_t scale_key_thousandths(float component);

struct DedupedInstances {
    std::vector<ColliderJob> unique;      // in order of first appearance, exact first scale
    std::vector<std::uint32_t> index_of;  // per instance, its unique entry
};
DedupedInstances map_piece_dedupe_key(std::span<const CollisionInstance> instances);

// ceil(jobs / threads); 0 when there are no jobs.
std::size_t collider_chunk_size(std::size_t jobs, std::size_t threads);
// Consecutive [begin, end) chunks of `chunk` jobs, the last possibly shorter.
std::vector<std::pair<std::size_t, std::size_t>> collider_chunks(std::size_t jobs,
                                                                 std::size_t chunk);
// The platform's parallelism, or 4 when it reports nothing.
std::size_t collider_thread_count(std::size_t reported);

using TriMeshPtr = std::shared_ptr<const whorl::physics::TriMesh>;

// One triangle mesh per job, in job order: the job's mesh with every vertex
// scaled component-wise; triangles unchanged. A job naming a mesh past the
// list fails, naming the index.
whorl::Result<std::vector<TriMeshPtr>> collider_scaled_trimesh(
    std::span<const ColliderJob> jobs, std::span<const CollisionMesh> meshes);

struct ColliderBuild {
    std::vector<TriMeshPtr> colliders;  // in job order
    std::size_t workers = 0;            // threads started
};
// Starts one worker thread per chunk, collects their handles in order and
// joins them before returning the colliders they built.
// No jobs start no workers. A worker's failure or panic fails the build.
whorl::Result<ColliderBuild> map_spawn_collider_workers(std::span<const ColliderJob> jobs,
                                                        std::span<const CollisionMesh> meshes,
                                                        std::size_t threads);

}  // namespace gs_sim
