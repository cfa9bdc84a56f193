/*
 * Reduces collider placements to distinct (mesh, scale) jobs and builds a scaled triangle mesh for
 * each job on named worker threads. The de-duplication step yields the jobs and, per placement, an
 * index into them. The spawner cuts a job list into consecutive chunks, and each worker scales and
 * builds its own chunk. Handles are joined in chunk order, so collider i belongs to job i, and the
 * placement indices also fit the finished list when the jobs are the de-duplicated ones. The
 * workers share only read-only views of the caller's jobs and meshes.
 */
#include "gs_sim/readers/colliders.hpp"

#include <fmt/core.h>

#include <cmath>
#include <limits>
#include <map>
#include <system_error>
#include <tuple>

#include "whorl/thread.hpp"

namespace gs_sim {

// The result is a bit mask with one bit set, 1 << layer, not a layer number: kind 0x0102 has low
// byte 2 and gives 0b100.
std::uint32_t piece_layer_membership(std::uint32_t kind) {
    // The layer is the kind word's low byte; the bits above it mark collapse
    // and throne pieces.
    switch (kind & 0xFF) {
        case 1:
            return 0b10;
        case 2:
            return 0b100;
        default:
            return 0b1;
    }
}

std::int32_t scale_key_thousandths(float component) {
    // In single precision, as the scale is stored: 0.5125f * 1000 rounds to
    // 513 in float arithmetic but to 512 when widened to double first.
    const float v = std::round(component * 1000.0f);
    // NaN fails both range tests below, so it has to be caught before the cast, where converting
    // it would be undefined.
    if (std::isnan(v)) return 0;
    // The bound is 2^31 because the largest int32, 2^31 - 1, has no exact float. Anything at or
    // above it would overflow the cast.
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

DedupedInstances map_piece_dedupe_key(std::span<const CollisionInstance> instances) {
    using Key = std::tuple<std::uint32_t, std::int32_t, std::int32_t, std::int32_t>;
    std::map<Key, std::uint32_t> seen;
    DedupedInstances out;
    out.index_of.reserve(instances.size());
    for (const auto& inst : instances) {
        // The scale in thousandths: float noise from the export must not
        // build a second copy of the same collider.
        const Key key{inst.mesh, scale_key_thousandths(inst.scale.x),
                      scale_key_thousandths(inst.scale.y), scale_key_thousandths(inst.scale.z)};
        // The size is read before the push below, so it is the position a new job will take. A
        // known key keeps its old number: placements A, B, A give jobs {A, B} and indices {0, 1,
        // 0}.
        auto [it, fresh] = seen.try_emplace(key, static_cast<std::uint32_t>(out.unique.size()));
        if (fresh) out.unique.push_back({inst.mesh, inst.scale});
        out.index_of.push_back(it->second);
    }
    return out;
}

std::size_t collider_chunk_size(std::size_t jobs, std::size_t threads) {
    if (jobs == 0) return 0;
    if (threads == 0) threads = 1;
    // Rounds up so the chunks never outnumber the threads: 10 jobs on 4 threads give chunks of 3,
    // 3, 3 and 1. Fewer threads may be used, as 5 jobs on 4 threads make chunks of 2, 2 and 1.
    return (jobs + threads - 1) / threads;
}

std::vector<std::pair<std::size_t, std::size_t>> collider_chunks(std::size_t jobs,
                                                                 std::size_t chunk) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // A zero chunk must stop here, since the loop below would not advance.
    if (jobs == 0 || chunk == 0) return out;
    for (std::size_t b = 0; b < jobs; b += chunk) out.emplace_back(b, std::min(jobs, b + chunk));
    return out;
}

std::size_t collider_thread_count(std::size_t reported) { return reported == 0 ? 4 : reported; }

whorl::Result<std::vector<TriMeshPtr>> collider_scaled_trimesh(
    std::span<const ColliderJob> jobs, std::span<const CollisionMesh> meshes) {
    std::vector<TriMeshPtr> out;
    out.reserve(jobs.size());
    for (const auto& job : jobs) {
        if (job.mesh >= meshes.size()) {
            return std::unexpected(whorl::Error(
                fmt::format("collision instance names mesh {} of {}", job.mesh, meshes.size())));
        }
        const auto& mesh = meshes[job.mesh];
        std::vector<glm::vec3> verts;
        verts.reserve(mesh.vertices.size());
        for (const auto& v : mesh.vertices) verts.push_back(v * job.scale);
        out.push_back(whorl::physics::TriMesh::build(verts, mesh.triangles));
    }
    return out;
}

whorl::Result<ColliderBuild> map_spawn_collider_workers(std::span<const ColliderJob> jobs,
                                                        std::span<const CollisionMesh> meshes,
                                                        std::size_t threads) {
    ColliderBuild build;
    const auto chunks = collider_chunks(jobs.size(), collider_chunk_size(jobs.size(), threads));
    using Handle = whorl::JoinHandle<whorl::Result<std::vector<TriMeshPtr>>>;
    std::vector<Handle> handles;
    handles.reserve(chunks.size());
    std::optional<whorl::Error> failure;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A view into the caller's jobs, not a copy, so the workers must be joined before this
        // function returns.
        const auto part = jobs.subspan(chunks[i].first, chunks[i].second - chunks[i].first);
        try {
            handles.push_back(whorl::spawn_named(fmt::format("colliders {}", i), [part, meshes] {
                return collider_scaled_trimesh(part, meshes);
            }));
        } catch (const std::system_error&) {
            // The workers already started are still joined below.
            failure = whorl::Error("failed to spawn thread");
            break;
        }
    }
    build.workers = handles.size();
    build.colliders.reserve(jobs.size());
    // Joins each started worker even after a failure, because they still read the caller's arrays.
    // The first failure in chunk order is reported, unless a failed thread start has already set
    // one.
    for (auto& h : handles) {
        auto joined = h.join();
        if (!joined) {
            if (!failure)
                failure = whorl::Error(fmt::format(
                    "thread {} panicked: {}", joined.error().thread_name, joined.error().message));
            continue;
        }
        if (!*joined) {
            if (!failure) failure = std::move(*joined).error();
            continue;
        }
        for (auto& c : **joined) build.colliders.push_back(std::move(c));
    }
    if (failure) return std::unexpected(std::move(*failure));
    return build;
}

}  // namespace gs_sim
