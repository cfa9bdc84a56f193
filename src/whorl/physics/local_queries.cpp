// Shared gatherings for a character's queries: while a LocalQueries lives,
// capsule queries inside its box read the bodies and mesh triangles gathered
// there once instead of each searching the broad phase and the mesh trees.
#include "whorl/physics/internal.hpp"

namespace whorl::physics {

using namespace internal;

namespace internal {

namespace {

// A box's bounds in a body's frame.
void box_to_local(const btVector3& lo, const btVector3& hi, const btTransform& pose,
                  glm::vec3& llo, glm::vec3& lhi) {
    // Unturned (most meshes are), each corner only moves by the origin, and
    // rounding keeps their order: the corners' bounds are the moved box's.
    // The walk only compares with them, so a zero's sign does not matter.
    if (unit_basis(pose.getBasis())) {
        llo = gl(lo - pose.getOrigin());
        lhi = gl(hi - pose.getOrigin());
        return;
    }
    llo = lhi = gl(pose.invXform(lo));
    for (int i = 1; i < 8; ++i) {
        btVector3 c((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(),
                    (i & 4) ? hi.z() : lo.z());
        glm::vec3 l = gl(pose.invXform(c));
        llo = glm::min(llo, l);
        lhi = glm::max(lhi, l);
    }
}

void gather(World& world, const btVector3& lo, const btVector3& hi, Neighbourhood& out) {
    const auto& pw = world.resource<PhysicsWorld>().impl();
    out.owner = &pw;
    out.generation = pw.generation;
    out.lo = lo;
    out.hi = hi;
    out.features.clear();
    out.tris.clear();
    out.boxed = 0;
    out.boxed_reach = 0.0;
    thread_local std::vector<std::size_t> starts;
    starts.clear();
    for (const btCollisionObject* o : ObjectsInBox(collision_world(world), lo, hi, pw.generation)) {
        Feature ft = feature_of(o);
        starts.push_back(out.tris.size());
        if (ft.kind == Feature::OtherCapsule) {
            // The axis from the pose's (0, 0, -h) to (0, 0, h), widened by the radius.
            const auto* cap = static_cast<const btCapsuleShapeZ*>(o->getCollisionShape());
            const double h = z_half_height(*cap), r = z_radius(*cap);
            const btMatrix3x3& b = ft.pose.getBasis();
            const btVector3& at = ft.pose.getOrigin();
            const dvec3 o3(at.x(), at.y(), at.z());
            const dvec3 ext = dvec3(std::abs(h * b[0][2]), std::abs(h * b[1][2]), std::abs(h * b[2][2])) + r;
            ft.box_lo = o3 - ext;
            ft.box_hi = o3 + ext;
            const dvec3 all = ft.box_lo + ft.box_hi;
            ft.boxed = h >= 0.0 && r >= 0.0 && std::isfinite(all.x + all.y + all.z);
        }
        if (ft.kind == Feature::Box) {
            // The box's bounds as Bullet makes them, its margin included.
            btVector3 blo, bhi;
            o->getCollisionShape()->getAabb(ft.pose, blo, bhi);
            ft.box_lo = dvec3(blo.x(), blo.y(), blo.z());
            ft.box_hi = dvec3(bhi.x(), bhi.y(), bhi.z());
            const dvec3 all = ft.box_lo + ft.box_hi;
            ft.boxed = std::isfinite(all.x + all.y + all.z) && ft.box_lo.x <= ft.box_hi.x &&
                       ft.box_lo.y <= ft.box_hi.y && ft.box_lo.z <= ft.box_hi.z;
        }
        if (ft.boxed) {
            const dvec3 reach = glm::max(glm::abs(ft.box_lo), glm::abs(ft.box_hi));
            out.boxed_reach = std::max({out.boxed_reach, reach.x, reach.y, reach.z});
            ++out.boxed;
        }
        if (ft.kind == Feature::Triangles) {
            const auto* mesh = static_cast<const TriMesh::Impl*>(
                static_cast<const btBvhTriangleMeshShape*>(o->getCollisionShape())
                    ->getUserPointer());
            if (mesh != nullptr && !mesh->nodes.empty()) {
                glm::vec3 llo, lhi;
                box_to_local(lo, hi, ft.pose, llo, lhi);
                mesh_places(*mesh, llo, lhi, out.tris);
                ft.gathered = true;
                ft.mesh = mesh;
            }
        }
        out.features.push_back(ft);
    }
    // The list is complete: its addresses no longer move.
    for (std::size_t i = 0; i < out.features.size(); ++i) {
        Feature& ft = out.features[i];
        if (!ft.gathered) continue;
        const std::size_t end = i + 1 < out.features.size() ? starts[i + 1] : out.tris.size();
        ft.tris = out.tris.data() + starts[i];
        ft.tri_count = end - starts[i];
    }
}

// The innermost live `LocalQueries` region of this thread.
thread_local Neighbourhood* t_region = nullptr;

}  // namespace

const Neighbourhood* region_covering(World& world, const btVector3& lo, const btVector3& hi, float slack) {
    const auto& pw = world.resource<PhysicsWorld>().impl();
    for (const Neighbourhood* r = t_region; r != nullptr; r = r->outer) {
        if (r->owner == &pw && r->generation == pw.generation && r->covers(lo, hi, slack)) return r;
    }
    return nullptr;
}

}  // namespace internal

namespace {
// Regions of the live `LocalQueries` of this thread, innermost last; kept
// between uses so their lists keep their storage.
thread_local std::vector<std::unique_ptr<Neighbourhood>> t_regions;
thread_local std::size_t t_regions_live = 0;
}  // namespace

LocalQueries::LocalQueries(World& world, glm::vec3 lo, glm::vec3 hi)
    : previous_(t_region), own_(nullptr) {
    if (!world.has_resource<PhysicsWorld>()) return;
    if (t_regions.size() <= t_regions_live) t_regions.push_back(std::make_unique<Neighbourhood>());
    auto* region = t_regions[t_regions_live++].get();
    gather(world, bt(lo), bt(hi), *region);
    region->outer = t_region;
    t_region = region;
    own_ = region;
}

LocalQueries::~LocalQueries() {
    if (own_ == nullptr) return;
    --t_regions_live;
    t_region = static_cast<Neighbourhood*>(previous_);
}

}  // namespace whorl::physics
