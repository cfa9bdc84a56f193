#pragma once
// The hand-made maps and the static geometry of their floors: the collision
// cache of each floor's level (triangle meshes and their placed instances)
// and the map pieces spawned from it.
//
// All floors of a map share one physics world, told apart by a per-floor
// offset added to every floor-local position. Colliders are built once per
// cache, in its one-time cell, and shared by every instance of the same mesh
// and scale (to the thousandth), so repeated pieces cost one mesh.
//
// When changing it: the cache reader is strict (the first inconsistency
// rejects the whole file, and every count is checked against the bytes
// present before anything is allocated); a failed collider build stays
// failed and the floor then places nothing.
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/colliders.hpp"
#include "gs_sim/readers/dungeon_defs.hpp"
#include "whorl/error.hpp"
#include "whorl/once.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// ---------------------------------------------------------------- collision cache

// The colliders of one floor: one per distinct shape, and per instance the
// index of its shape.
struct MapColliders {
    std::vector<TriMeshPtr> colliders;
    std::vector<std::uint32_t> shape_of;
};
using ColliderCell = whorl::Once<whorl::Result<MapColliders>>;

// One floor's static geometry. Instances keep their whole kind word (layer in
// bits 0-7, collapse piece in 8-23, throne flag in bit 24). Move-only: the
// collider cell belongs to this cache alone.
struct CollisionCache {
    std::vector<CollisionMesh> meshes;
    std::vector<CollisionInstance> instances;
    glm::vec3 offset{0.0f};  // the floor's world offset, set by map loading
    std::unique_ptr<ColliderCell> cell = std::make_unique<ColliderCell>();

    // The colliders, built by the first caller on any thread; later callers
    // wait for that build or find it done. A failure is kept.
    const whorl::Result<MapColliders>& force_colliders() const;
};

inline constexpr std::string_view kCollisionMagicV1{"GSCOL1\0\0", 8};
inline constexpr std::string_view kCollisionMagicV2{"GSCOL2\0\0", 8};

whorl::Result<CollisionCache> parse_collision_cache(std::string_view bytes);
// "collision/<alias of level>.bin": the cache's path under the data root.
std::string collision_cache_relative(std::string_view level);
// Reads collision/<alias of level>.bin under the root. The error is the
// reader's message alone; map loading puts it under the file's name.
whorl::Result<CollisionCache> load_collision_cache(const AssetRoot& root, std::string_view level);
// The file form of a cache (version 1 drops the kind words). For tests, the
// demo data and benchmarks.
std::string collision_cache_bytes(const CollisionCache& cache, int version = 2);

// ---------------------------------------------------------------- floor colliders

// The build the cell runs: de-duplicates shapes and builds them on one scoped
// worker per chunk (`threads` 0: the machine's parallelism). A worker's
// failure gives "collider build thread" with the worker's error as cause.
whorl::Result<MapColliders> map_build_colliders(const CollisionCache& cache,
                                                std::size_t threads = 0);

// ---------------------------------------------------------------- map pieces

// A static body of a map's geometry, with its collision mesh index.
struct MapPiece {
    std::uint32_t mesh = 0;
};

// Collision layer membership of a kind word: its low byte 0, 1, 2 -> 1, 2, 4.
std::uint32_t map_piece_memberships(std::uint32_t kind);

// `cmd::LoadMap`: one static body per instance of the floor, spawned in
// their final state; collapse pieces whose solid stage is set start with
// their collider disabled. A failed collider build spawns nothing (one warn
// line names the error).
void map_spawn_pieces(whorl::World& world, std::shared_ptr<const CollisionCache> cache);

}  // namespace gs_sim
