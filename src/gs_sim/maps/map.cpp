#include "gs_sim/maps/map.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <utility>

#include "data_root/data_file.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/maps/binary.hpp"
#include "whorl/log.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Error;

namespace {

constexpr whorl::Logger log{"gs_sim::map"};

constexpr std::uint32_t kKindLimit = 0x1FFFFFF;

// The largest coordinate a placed mesh may reach, in centimetres: far past
// any level (1e4 km), and small enough that the physics' squared lengths and
// sums of them stay finite floats.
constexpr double kGeometryLimit = 1e18;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---------------------------------------------------------------- collision cache

whorl::Result<CollisionCache> parse_collision_cache(std::string_view bytes) {
    const Error truncated("collision cache truncated");
    ByteReader in(bytes);
    auto magic = in.take(8);
    if (!magic) return std::unexpected(truncated);
    int version = 0;
    if (*magic == kCollisionMagicV1) version = 1;
    if (*magic == kCollisionMagicV2) version = 2;
    if (version == 0) return std::unexpected(Error("not a collision cache"));

    CollisionCache cache;
    auto mesh_count = in.u32();
    if (!mesh_count) return std::unexpected(truncated);
    // Counts are read as the file goes, so a bad index met before the end of
    // a short file is reported as what it is; room is reserved only for what
    // the bytes left can hold (a mesh takes at least its two counts, a
    // triangle 12 bytes).
    cache.meshes.reserve(std::min<std::uint64_t>(*mesh_count, in.left() / 8));
    std::vector<float> mesh_reach;  // the largest coordinate of each mesh
    mesh_reach.reserve(cache.meshes.capacity());
    for (std::uint32_t m = 0; m < *mesh_count; ++m) {
        auto v = in.u32();
        auto t = in.u32();
        if (!v || !t) return std::unexpected(truncated);
        if (!in.has(std::uint64_t{*v} * 12)) return std::unexpected(truncated);
        CollisionMesh mesh;
        mesh.vertices.resize(*v);
        float reach = 0.0f;
        for (auto& p : mesh.vertices) {
            p = *in.vec3();
            // NaN or infinite corners give NaN bounds, which corrupt the
            // broad phase's tree for every body of the world.
            if (!finite(p)) return std::unexpected(Error("bad number in collision cache"));
            reach = std::max({reach, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        mesh_reach.push_back(reach);
        mesh.triangles.reserve(std::min<std::uint64_t>(*t, in.left() / 12));
        for (std::uint32_t k = 0; k < *t; ++k) {
            if (!in.has(12)) return std::unexpected(truncated);
            const std::array<std::uint32_t, 3> tri{*in.u32(), *in.u32(), *in.u32()};
            if (tri[0] >= *v || tri[1] >= *v || tri[2] >= *v)
                return std::unexpected(Error("triangle index out of range"));
            mesh.triangles.push_back(tri);
        }
        cache.meshes.push_back(std::move(mesh));
    }

    auto instance_count = in.u32();
    if (!instance_count) return std::unexpected(truncated);
    const std::uint64_t instance_size = version == 2 ? 48 : 44;
    cache.instances.reserve(std::min<std::uint64_t>(*instance_count, in.left() / instance_size + 1));
    for (std::uint32_t i = 0; i < *instance_count; ++i) {
        auto mesh = in.u32();
        if (!mesh) return std::unexpected(truncated);
        if (*mesh >= *mesh_count) return std::unexpected(Error("instance of an unknown mesh"));
        if (!in.has(instance_size - 4)) return std::unexpected(truncated);
        CollisionInstance inst;
        inst.mesh = *mesh;
        inst.position = *in.vec3();
        const float qx = *in.f32(), qy = *in.f32(), qz = *in.f32(), qw = *in.f32();
        inst.scale = *in.vec3();
        inst.kind = version == 2 ? *in.u32() : 0;
        if (inst.kind > kKindLimit || (inst.kind & 0xFF) > 2)
            return std::unexpected(Error(fmt::format("unknown collision kind {}", inst.kind)));
        // A rotation of length zero or any non-finite number would reach the
        // broad phase as NaN bounds, which corrupts its tree for every body.
        const float len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
        if (!finite(inst.position) || !finite(inst.scale) || !std::isfinite(len) || len <= 0.0f)
            return std::unexpected(Error("bad number in collision cache"));
        // Placed, the mesh must stay where squared lengths are still finite.
        const float scale = std::max({std::fabs(inst.scale.x), std::fabs(inst.scale.y),
                                      std::fabs(inst.scale.z)});
        const float shift = std::max({std::fabs(inst.position.x), std::fabs(inst.position.y),
                                      std::fabs(inst.position.z)});
        if (!(static_cast<double>(mesh_reach[inst.mesh]) * scale + shift <= kGeometryLimit))
            return std::unexpected(Error("bad number in collision cache"));
        inst.rotation = glm::quat(qw / len, qx / len, qy / len, qz / len);
        cache.instances.push_back(inst);
    }
    if (in.left() != 0) return std::unexpected(Error("trailing bytes in collision cache"));
    return cache;
}

whorl::Result<std::string> read_data_file(const AssetRoot& root, const std::string& relative,
                                          std::string_view missing_message) {
    auto path = root.find(relative);
    if (!path) return std::unexpected(Error(std::string(missing_message)));
    // A folder, FIFO or device in the file's place is not "missing": the
    // message names the file under the data root and why it was refused.
    auto bytes = data_root::read_data_file(*path, data_root::kPreparedKind);
    if (!bytes) {
        if (bytes.error().missing) return std::unexpected(Error(std::string(missing_message)));
        return std::unexpected(Error(fmt::format("_data/{}: {}", relative, bytes.error().reason)));
    }
    return std::move(*bytes);
}

whorl::Result<std::string> read_map_binary(const AssetRoot& root, const std::string& relative,
                                           std::string_view missing_message) {
    auto path = root.find(relative);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec))
        return std::unexpected(Error(std::string(missing_message)));
    auto bytes = data_root::read_data_file(*path, data_root::kPreparedKind);
    if (!bytes) {
        if (bytes.error().missing) return std::unexpected(Error(std::string(missing_message)));
        return std::unexpected(Error(bytes.error().reason));
    }
    return std::move(*bytes);
}

Error map_binary_error(const std::string& relative, Error error) {
    const std::string named = fmt::format("_data/{}", relative);
    if (error.message().find(named) != std::string::npos) return error;
    return std::move(error).context(named);
}

std::string collision_cache_relative(std::string_view level) {
    return fmt::format("collision/{}.bin", level_name_alias(level));
}

whorl::Result<CollisionCache> load_collision_cache(const AssetRoot& root, std::string_view level) {
    const std::string relative = collision_cache_relative(level);
    auto bytes = read_map_binary(
        root, relative, fmt::format("no collision cache _data/{} (tools/recon/map_collision.py)",
                                    relative));
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return parse_collision_cache(*bytes);
}

std::string collision_cache_bytes(const CollisionCache& cache, int version) {
    ByteWriter out;
    out.bytes(version == 2 ? kCollisionMagicV2 : kCollisionMagicV1);
    out.u32(static_cast<std::uint32_t>(cache.meshes.size()));
    for (const auto& mesh : cache.meshes) {
        out.u32(static_cast<std::uint32_t>(mesh.vertices.size()));
        out.u32(static_cast<std::uint32_t>(mesh.triangles.size()));
        for (glm::vec3 v : mesh.vertices) out.vec3(v);
        for (const auto& t : mesh.triangles) {
            for (std::uint32_t i : t) out.u32(i);
        }
    }
    out.u32(static_cast<std::uint32_t>(cache.instances.size()));
    for (const auto& inst : cache.instances) {
        out.u32(inst.mesh);
        out.vec3(inst.position);
        out.f32(inst.rotation.x);
        out.f32(inst.rotation.y);
        out.f32(inst.rotation.z);
        out.f32(inst.rotation.w);
        out.vec3(inst.scale);
        if (version == 2) out.u32(inst.kind);
    }
    return std::move(out.data);
}

// ---------------------------------------------------------------- floor colliders

whorl::Result<MapColliders> map_build_colliders(const CollisionCache& cache, std::size_t threads) {
    DedupedInstances shapes = map_piece_dedupe_key(cache.instances);
    if (threads == 0) threads = collider_thread_count(std::thread::hardware_concurrency());
    auto built = map_spawn_collider_workers(shapes.unique, cache.meshes, threads);
    if (!built) {
        if (built.error().message() == "failed to spawn thread")
            return std::unexpected(std::move(built).error());
        return std::unexpected(Error("collider build thread", std::move(built).error()));
    }
    return MapColliders{std::move(built->colliders), std::move(shapes.index_of)};
}

const whorl::Result<MapColliders>& CollisionCache::force_colliders() const {
    return cell->get_or_init([this] { return map_build_colliders(*this); });
}

// ---------------------------------------------------------------- map pieces

std::uint32_t map_piece_memberships(std::uint32_t kind) { return piece_layer_membership(kind); }

namespace {

// What a map piece is spawned with: its shape shared with every piece of the
// same mesh and scale, its place in the world, its layers and its mesh.
using PieceSpawn = std::tuple<phys::RigidBody, phys::Collider, phys::Position, phys::Rotation,
                              LevelBox, phys::CollisionLayers, MapPiece>;

// One record per instance of the floor, in instance order.
std::vector<PieceSpawn> map_build_piece_spawns(const CollisionCache& cache,
                                               const MapColliders& colliders) {
    std::vector<PieceSpawn> out;
    const std::size_t n = std::min(cache.instances.size(), colliders.shape_of.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const CollisionInstance& inst = cache.instances[i];
        const std::uint32_t shape = colliders.shape_of[i];
        if (shape >= colliders.colliders.size()) continue;
        out.emplace_back(phys::RigidBody::Static,
                         phys::Collider::trimesh(colliders.colliders[shape]),
                         phys::Position{inst.position + cache.offset},
                         phys::Rotation{inst.rotation}, LevelBox{glm::vec3(0.0f)},
                         phys::CollisionLayers{map_piece_memberships(inst.kind), UINT32_MAX},
                         MapPiece{inst.mesh});
    }
    return out;
}

}  // namespace

void map_spawn_pieces(whorl::World& world, std::shared_ptr<const CollisionCache> cache) {
    if (!cache) return;
    const auto& built = cache->force_colliders();
    if (!built) {
        log.warn("map pieces not spawned: {}", built.error().chain());
        return;
    }
    const MapColliders& colliders = *built;
    std::vector<PieceSpawn> records = map_build_piece_spawns(*cache, colliders);
    std::vector<std::uint32_t> kinds;
    kinds.reserve(records.size());
    for (std::size_t i = 0; i < std::min(cache->instances.size(), colliders.shape_of.size()); ++i) {
        if (colliders.shape_of[i] < colliders.colliders.size())
            kinds.push_back(cache->instances[i].kind);
    }
    // Every marker is settled before the spawn, so the physics step sees
    // each piece once, in its final state; the floor's pieces are spawned in
    // one batch, their entities in instance order.
    std::vector<whorl::Entity> pieces(records.size());
    for (whorl::Entity& e : pieces) e = world.spawn();
    std::size_t filled = world.fill_fresh_run<phys::RigidBody, phys::Collider, phys::Position,
                                              phys::Rotation, LevelBox, phys::CollisionLayers,
                                              MapPiece>(
        pieces.size(), [&](std::size_t k) { return pieces[k]; },
        [&](std::size_t k) -> PieceSpawn& { return records[k]; });
    for (; filled < pieces.size(); ++filled) {
        std::apply([&](auto&&... c) { world.insert_bundle(pieces[filled], std::move(c)...); },
                   records[filled]);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const whorl::Entity e = pieces[i];
        const std::uint32_t k = kinds[i];
        if (((k >> 8) & 0xFFFF) != 0) {
            const CollapsePiece piece{cache->offset, static_cast<std::uint8_t>((k >> 8) & 0xFF),
                                      static_cast<std::uint8_t>((k >> 16) & 0xFF)};
            world.insert(e, piece);
            if (piece.solid_stage != 0) world.insert(e, phys::ColliderDisabled{});
        }
        if ((k & 0xFF000000u) == 0x01000000u) world.insert(e, ThronePiece{cache->offset});
    }
}

}  // namespace gs_sim
