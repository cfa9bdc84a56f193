// Particle batches and ribbons: each frame their particles and points move,
// age, raise their events and retire, and their meshes are rebuilt.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "gs_client/effects/effects.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

// Until a camera is found this holds the identity rotation and the origin, so sprites written
// without a camera lie along the world axes.
struct CameraView {
    bool present = false;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
};

// The query visits every camera, but only the first one fills the result; later visits return at
// once.
CameraView first_camera(whorl::World& world) {
    CameraView c;
    whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&>(world).for_each(
        [&](const whorl::gfx::Camera3d&, const whorl::GlobalTransform& g) {
            if (c.present) return;
            c.present = true;
            c.position = glm::vec3(g.matrix[3]);
            glm::mat3 r(g.matrix);
            // The transform may carry scale, and quat_cast needs a pure rotation, so each column
            // is divided by its length. A column of zero length is left alone to avoid dividing by
            // zero.
            for (int i = 0; i < 3; ++i) {
                const float len = glm::length(r[i]);
                if (len > 0.0f) r[i] /= len;
            }
            c.rotation = glm::normalize(glm::quat_cast(r));
        });
    return c;
}

// Gives the unit vector, or nothing when there is no usable direction: length below about 1e-12,
// or a squared length near or beyond the float limit. The comparisons are written negated so that
// a NaN fails them and is rejected too. Callers choose their own fallback.
std::optional<glm::vec3> normalized(glm::vec3 v) {
    const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(len2 > 1e-24f) || !(len2 < 3.0e38f)) return std::nullopt;
    return v * (1.0f / std::sqrt(len2));
}

std::array<glm::vec4, 4> dyn_at(const EmitterDef& em, float t) {
    std::array<glm::vec4, 4> d{};
    for (std::size_t k = 0; k < 4; ++k) d[k] = effects_sample_color_keys(em, t, k);
    return d;
}

// Builds the CPU copy from which mesh particles are stamped. Normals and uvs come out with one
// entry per position: when the source has a different number, the whole array is replaced by +Z
// normals or zero uvs. Normals are made unit length here, and write_mesh_particle relies on that
// when the scale is uniform. A mesh without indices gets 0, 1, 2 and so on.
std::shared_ptr<const ParticleShape> shape_of(const whorl::gfx::Mesh& m) {
    auto s = std::make_shared<ParticleShape>();
    s->positions = m.positions;
    s->normals = m.normals.size() == m.positions.size() ? m.normals
                                                        : std::vector<glm::vec3>(m.positions.size(), glm::vec3(0, 0, 1));
    for (auto& n : s->normals) n = normalized(n).value_or(glm::vec3(0, 0, 1));
    s->uvs = m.uvs.size() == m.positions.size() ? m.uvs : std::vector<glm::vec2>(m.positions.size(), glm::vec2(0.0f));
    s->indices = m.indices;
    if (s->indices.empty())
        for (std::uint32_t i = 0; i < m.positions.size(); ++i) s->indices.push_back(i);
    if (!m.positions.empty()) {
        glm::vec3 lo = m.positions.front(), hi = m.positions.front();
        for (const auto& p : m.positions) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        // Centre and half size of the bounding box, used later to tell whether the camera is
        // inside a particle.
        s->center = (lo + hi) * 0.5f;
        s->half_extents = (hi - lo) * 0.5f;
    }
    return s;
}

// The substeps of location events: 60 a second, 1 to 32 a frame.
std::uint32_t event_substeps(float dt) {
    // A frame of 0.05 s gives 3 substeps and one of 1 s gives 60, cut to 32. The lower bound
    // matters at dt 0, because the caller divides by the result.
    const float n = std::round(60.0f * dt);
    return static_cast<std::uint32_t>(std::clamp(n, 1.0f, 32.0f));
}

// The flipbook frame shown at life fraction t, the next one, and how far
// the blend between them has come (0 unless the emitter blends frames).
// Sprites pick their cells from the frames; both sprites and mesh
// particles hand the blend to the shader.
struct FlipbookFrame {
    std::uint32_t current;
    std::uint32_t next;
    float blend;
};
// With a 4 by 4 sheet and t = 0.33, f is 5.28: frame 5, next frame 6, blend 0.28. At t = 1, f is
// 16, and the clamp holds both frames at 15. A sheet size of 0 counts as 1, so there is at least
// one frame and frames - 1 cannot wrap.
FlipbookFrame flipbook_at(const EmitterDef& em, float t) {
    const std::uint32_t frames = std::max(em.subuv_cols, 1u) * std::max(em.subuv_rows, 1u);
    const float f = t * static_cast<float>(frames);
    const float ff = std::floor(f);
    const std::uint32_t current = std::min(static_cast<std::uint32_t>(std::max(ff, 0.0f)), frames - 1);
    return {current, std::min(current + 1, frames - 1), em.subuv_blend ? f - ff : 0.0f};
}

void write_sprite(ParticleMeshArrays& out, const EmitterDef& em, const Particle& p, float t, glm::vec3 centre,
                  const CameraView& cam, glm::vec3 velocity_world) {
    glm::vec2 size_cm;
    // The centimetre keys, when there are any, replace the size range and its curve. They hold two
    // curves, x and y, and the particle's random.x picks a fixed place between them, so a particle
    // keeps to its own mix for life.
    if (!em.size_over_life_cm.empty()) {
        std::vector<Pair2> a, b;
        for (const auto& k : em.size_over_life_cm) {
            a.emplace_back(k.t, k.x);
            b.emplace_back(k.t, k.y);
        }
        const float sa = effects_sample_pairs(a, t, 0.0f);
        const float sb = effects_sample_pairs(b, t, 0.0f);
        size_cm = glm::vec2(sa + (sb - sa) * p.random.x);
    } else {
        // Without those keys the size is a random pick from the range times the curve: a range of
        // 10 to 20 with random.x 0.25 and a curve value of 1 gives 12.5, which the 0.01 below
        // turns into 0.125 world units.
        size_cm = glm::vec2(effects_sample_pairs(em.size_over_life, t, 1.0f) *
                            (em.size.x + (em.size.y - em.size.x) * p.random.x));
    }
    const float s = size_cm.x * 0.01f * p.scale;
    float w = em.size_ratio.x * s;
    float h = em.size_ratio.y * s;
    // Neither side may exceed the distance to the camera, so a sprite coming close shrinks rather
    // than filling the view. The sides are capped separately, so a long sprite can lose its
    // proportions there.
    if (cam.present) {
        const float d = glm::length(cam.position - centre);
        w = std::min(w, d);
        h = std::min(h, d);
    }
    const float hw = std::max(w, 0.0001f) * 0.5f;
    const float hh = std::max(h, 0.0001f) * 0.5f;

    // The starting axes are the camera's own, which puts the quad parallel to the view plane.
    // Facing, alignment and spin then change them in that order: alignment needs the normal that
    // facing chose, and spin turns the finished axes.
    glm::vec3 x = cam.rotation * glm::vec3(1, 0, 0);
    glm::vec3 y = cam.rotation * glm::vec3(0, 1, 0);
    glm::vec3 n = cam.rotation * glm::vec3(0, 0, 1);
    // Turns the quad to a given normal, keeping its y axis as near to world up as it can. When the
    // normal is parallel to world up the cross product vanishes and the earlier axes stay. All
    // three are assigned together, after both checks, so old and new axes do not mix.
    auto around = [&](glm::vec3 normal) {
        auto xx = normalized(glm::cross(glm::vec3(0, 1, 0), normal));
        if (!xx) return;
        auto yy = normalized(glm::cross(normal, *xx));
        if (!yy) return;
        n = normal;
        x = *xx;
        y = *yy;
    };
    // Facing 3 looks at the camera's position, so sprites off to the side turn individually;
    // facing 2 uses a fixed direction carried by the particle's frame. Other values keep the
    // camera's axes.
    if (em.facing == 3) {
        if (auto d = normalized(cam.position - centre)) around(*d);
    } else if (em.facing == 2 && em.sprite_facing_set) {
        if (auto d = normalized(p.frame * em.sprite_facing)) around(*d);
    }
    // Locks the y axis to a direction and takes x perpendicular to both it and the normal, so the
    // quad swings about that direction towards the normal. The normal itself is unchanged and need
    // not be perpendicular to y afterwards. A direction parallel to the normal changes nothing.
    auto align = [&](glm::vec3 up) {
        auto xx = normalized(glm::cross(up, n));
        if (!xx) return;
        y = up;
        x = *xx;
    };
    if (em.alignment == 1) {
        if (auto v = normalized(velocity_world)) align(*v);
    } else if (em.alignment == 2 && em.sprite_alignment_set) {
        if (auto v = normalized(p.frame * em.sprite_alignment)) align(*v);
    }
    // Spin is in radians and turns x towards y within the quad's plane. Both new axes are computed
    // before either is stored, since each needs the two old ones.
    if (p.spin != 0.0f) {
        const float c = std::cos(p.spin), sn = std::sin(p.spin);
        const glm::vec3 x2 = x * c + y * sn;
        const glm::vec3 y2 = y * c - x * sn;
        x = x2;
        y = y2;
    }
    const std::uint32_t cols = std::max(em.subuv_cols, 1u), rows = std::max(em.subuv_rows, 1u);
    const auto [current, next, blend] = flipbook_at(em, t);
    // Maps a corner in -1 to 1 to its place in cell k, counting cells row by row. The v axis is
    // flipped, so the quad's upper edge gets the smaller v. On a 4 by 4 sheet, frame 5 is column
    // 1, row 1: its upper left corner gives (0.25, 0.25) and its lower right (0.5, 0.5).
    auto cell_uv = [&](std::uint32_t k, float cx, float cy) {
        return glm::vec2((static_cast<float>(k % cols) + (cx + 1.0f) * 0.5f) / static_cast<float>(cols),
                         (static_cast<float>(k / cols) + (1.0f - cy) * 0.5f) / static_cast<float>(rows));
    };
    const glm::vec4 colour = effects_sample_vec4(em.color_keys, t, glm::vec4(1.0f));
    const auto dyn = dyn_at(em, t);
    const glm::vec4 misc(blend, p.random.y, t, 0.0f);
    // Taken before the four vertices are pushed, because the indices must be offset by what
    // earlier particles already wrote.
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
        particle_mesh_push_vertex(out, centre + x * (hw * c[0]) + y * (hh * c[1]), cell_uv(current, c[0], c[1]),
                                  cell_uv(next, c[0], c[1]), colour, n, dyn, misc);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(base + i);
}

// False when the particle is left out (the camera is inside it).
void write_mesh_particle(ParticleMeshArrays& out, const EmitterDef& em, const emitter_renderer::Mesh& mesh,
                         const ParticleShape& shape, const Particle& p, float t, glm::vec3 centre,
                         const CameraView& cam) {
    glm::quat q = p.frame;
    // A facing mesh ignores the particle's own frame and follows the camera's rotation, after a
    // fixed turn between its Y and Z axes.
    if (mesh.facing) q = cam.rotation * effects_shortest_arc(glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    glm::vec3 sc(1.0f);
    const auto& keys = mesh.scale_keys;
    // The keys are expected in ascending time. Before the first and after the last the end values
    // hold; between two keys the scale is linear, so 1 at time 0 and 3 at time 1 give 1.5 at t =
    // 0.25.
    if (!keys.empty()) {
        auto v = [](const Vec3Key& k) { return glm::vec3(k.x, k.y, k.z); };
        sc = v(keys.back());
        if (t <= keys.front().t) {
            sc = v(keys.front());
        } else {
            for (std::size_t i = 1; i < keys.size(); ++i)
                if (t <= keys[i].t) {
                    const float f = (t - keys[i - 1].t) / std::max(keys[i].t - keys[i - 1].t, 0.000001f);
                    sc = v(keys[i - 1]) + (v(keys[i]) - v(keys[i - 1])) * f;
                    break;
                }
        }
    }
    // The floor keeps the divisions by sc below finite. A negative scale ends up at the floor too,
    // so it does not mirror the mesh.
    sc = glm::max(sc * p.scale, glm::vec3(0.0001f));
    // Brings the camera into the mesh's own space by undoing the offset, rotation and scale, then
    // tests it against the bounding box. With a half extent of 1 and a scale of 2, a camera 1.5
    // away along an axis lands at 0.75 and the particle is skipped; at 3 it lands at 1.5 and the
    // particle is drawn. The return comes before any array is touched, so nothing is left half
    // written.
    if (!em.material_def && cam.present) {
        const glm::vec3 l = (glm::inverse(q) * (cam.position - centre)) / sc;
        const glm::vec3 d = glm::abs(l - shape.center);
        if (d.x <= shape.half_extents.x && d.y <= shape.half_extents.y && d.z <= shape.half_extents.z) return;
    }
    const glm::vec4 colour = effects_sample_vec4(em.color_keys, t, glm::vec4(1.0f));
    const auto dyn = dyn_at(em, t);
    const glm::vec4 misc(flipbook_at(em, t).blend, p.random.y, t, 0.0f);
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    // One common count for all attributes, so that the parallel vertex arrays stay equally long.
    const std::size_t n = std::min({shape.positions.size(), shape.normals.size(), shape.uvs.size()});
    // The particle's values are the same at each of its vertices: one pass
    // per array, the normals through one matrix (the rotation after the
    // inverse scale; a rotation keeps lengths, so one normalisation after it
    // suffices).
    const glm::mat3 rot = glm::mat3_cast(q);
    const glm::mat3 place = rot * glm::mat3(glm::vec3(sc.x, 0, 0), glm::vec3(0, sc.y, 0), glm::vec3(0, 0, sc.z));
    for (std::size_t j = 0; j < n; ++j) out.positions.push_back(centre + place * shape.positions[j]);
    if (sc.x == sc.y && sc.y == sc.z) {
        // A uniform scale leaves the unit normals' directions alone.
        for (std::size_t j = 0; j < n; ++j) out.normals.push_back(rot * shape.normals[j]);
    } else {
        // For a scale of (2, 1, 1), a normal of (0.707, 0.707, 0) becomes (0.354, 0.707, 0) before
        // rotation, and (0.447, 0.894, 0) once normalised: it leans away from the stretched axis.
        const glm::mat3 to_normal =
            rot * glm::mat3(glm::vec3(1.0f / sc.x, 0, 0), glm::vec3(0, 1.0f / sc.y, 0), glm::vec3(0, 0, 1.0f / sc.z));
        for (std::size_t j = 0; j < n; ++j) {
            const glm::vec3 v = to_normal * shape.normals[j];
            const float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
            out.normals.push_back(len2 > 1e-24f && len2 < 3.0e38f ? v * (1.0f / std::sqrt(len2)) : glm::vec3(1, 0, 0));
        }
    }
    // A mesh particle has no flipbook cells to choose from, so both uv sets are the mesh's own.
    out.uv0.insert(out.uv0.end(), shape.uvs.begin(), shape.uvs.begin() + static_cast<std::ptrdiff_t>(n));
    out.uv1.insert(out.uv1.end(), shape.uvs.begin(), shape.uvs.begin() + static_cast<std::ptrdiff_t>(n));
    out.colors.insert(out.colors.end(), n, colour);
    out.dyn0.insert(out.dyn0.end(), n, dyn[0]);
    out.dyn1.insert(out.dyn1.end(), n, dyn[1]);
    out.dyn2.insert(out.dyn2.end(), n, dyn[2]);
    out.dyn3.insert(out.dyn3.end(), n, dyn[3]);
    out.misc.insert(out.misc.end(), n, misc);
    // An index of n or more would, once base is added, point at another particle's vertices or
    // past the end.
    for (std::uint32_t i : shape.indices)
        if (i < n) out.indices.push_back(base + i);
}

void reserve(ParticleMeshArrays& a, std::size_t vertices, std::size_t indices) {
    for (auto* v : {&a.positions, &a.normals}) v->reserve(vertices);
    for (auto* v : {&a.uv0, &a.uv1}) v->reserve(vertices);
    for (auto* v : {&a.colors, &a.dyn0, &a.dyn1, &a.dyn2, &a.dyn3, &a.misc}) v->reserve(vertices);
    a.indices.reserve(indices);
}

// A world resource that exists only to keep the arrays' storage; its contents mean nothing from
// one batch to the next.
struct BatchScratch {
    ParticleMeshArrays arrays;
};

// Batches and ribbons refer to their emitter by effect name and index, so it is looked up again
// each frame. The result is null without a library, for an unknown name or for an index past the
// list. The pointer refers into the library's list and is not owned.
const EmitterDef* emitter_of(const EffectLibrary* lib, std::string_view name, std::size_t i) {
    if (lib == nullptr) return nullptr;
    const auto* list = lib->find(name);
    if (list == nullptr || i >= list->size()) return nullptr;
    return &(*list)[i];
}

}  // namespace

// Each batch goes through fixed steps: move and age, raise events, drop the dead, rebuild the
// mesh. Events must come before the removal, since a death event needs the dead particle's last
// position. Without a Time resource dt is 0 and the particles stand still.
void effects_update_batches(whorl::World& world) {
    const auto* time = world.get_resource<whorl::Time>();
    const float dt = time != nullptr ? time->delta_secs() : 0.0f;
    auto* library = world.get_resource_mut<EffectLibrary>();
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    const CameraView cam = first_camera(world);
    if (library != nullptr && meshes != nullptr) {
        for (const auto& [path, handle] : library->meshes) {
            if (library->mesh_vertex_cache.contains(path)) continue;
            // Each mesh is converted once, in the first frame its asset is available, and tried
            // again next frame until then. A later change to the asset does not reach the cached
            // shape.
            if (const auto* m = meshes->get(handle.id())) library->mesh_vertex_cache.emplace(path, shape_of(*m));
        }
    }
    auto& events = world.get_resource_mut<FxEvents>() ? world.resource_mut<FxEvents>() : world.init_resource<FxEvents>();
    const std::uint32_t substeps = event_substeps(dt);

    // The entities are gathered first, and despawns are queued in the command buffer until after
    // the loop, so the set of batches does not change while it is being walked.
    std::vector<whorl::Entity> batches;
    whorl::query<whorl::Entity, const Batch&>(world).for_each([&](whorl::Entity e, const Batch&) { batches.push_back(e); });
    whorl::CommandBuffer cmd(world);
    // Kept between frames so that the arrays do not grow from nothing again.
    auto& arrays = world.get_resource_mut<BatchScratch>() ? world.resource_mut<BatchScratch>().arrays
                                                          : world.init_resource<BatchScratch>().arrays;
    arrays.clear();
    for (whorl::Entity be : batches) {
        auto* b = world.get_mut<Batch>(be);
        const auto* owner_g = world.is_alive(b->effect) ? world.get<whorl::GlobalTransform>(b->effect) : nullptr;
        // An orphan's effect entity is dead or has no transform. Local-space particles have no
        // meaning without that transform and are cleared at once; world-space ones live out their
        // time, after which the batch is despawned.
        const bool orphan = owner_g == nullptr;
        const glm::mat4 owner = orphan ? glm::mat4(1.0f) : owner_g->matrix;
        if (orphan && b->local_space) b->particles.clear();
        for (auto& p : b->particles) {
            p.age += dt;
            // Velocity is updated first and the position then uses the new value. A drag of 2 at
            // dt 0.1 keeps 0.8 of the velocity; the floor at 0 makes a large drag or a long frame
            // stop the particle instead of reversing it.
            const float damp = std::max(0.0f, 1.0f - p.drag * dt);
            p.velocity = (p.velocity + p.acceleration * dt) * damp;
            p.position += p.velocity * dt;
        }
        const EmitterDef* em = emitter_of(library, b->name, b->emitter);
        if (em != nullptr && !orphan && em->event_source_roles != 0) {
            for (const auto& p : b->particles) {
                const bool died = p.age >= p.lifetime;
                // Bit 1 of the roles asks for location events from living particles, bit 2 for one
                // event at death. A particle that dies this frame raises no location events.
                const std::uint32_t count = died ? ((em->event_source_roles & 2) ? 1 : 0)
                                                 : ((em->event_source_roles & 1) ? substeps : 0);
                for (std::uint32_t k = 0; k < count; ++k) {
                    // Steps back along this frame's movement so that events are spaced evenly:
                    // with 3 substeps they lie at the current position and at one and two thirds
                    // of the way back. A death has only k = 0, the final position.
                    glm::vec3 pos = p.position - p.velocity * dt * (static_cast<float>(k) / static_cast<float>(substeps));
                    if (b->local_space) pos = glm::vec3(owner * glm::vec4(pos, 1.0f));
                    events.list.push_back({b->effect, b->emitter, pos, died});
                }
            }
        }
        std::erase_if(b->particles, [](const Particle& p) { return p.age >= p.lifetime; });
        if (orphan && b->particles.empty()) {
            cmd.despawn(be);
            continue;
        }
        // A hidden emitter's particles still move and raise events, but its mesh is overwritten
        // with an empty one so that the last visible frame does not linger. In the other cases the
        // mesh is left alone.
        if (em == nullptr || em->is_hidden() || meshes == nullptr || meshes->get(b->mesh.id()) == nullptr) {
            if (em != nullptr && em->is_hidden() && meshes != nullptr && meshes->get(b->mesh.id()) != nullptr)
                *meshes->get_mut(b->mesh) = effects_build_particle_mesh(ParticleMeshArrays{});
            continue;
        }
        const auto* beam = !orphan && em->beam_end_bone ? world.get<Beam>(b->effect) : nullptr;
        const glm::vec3 owner_t(owner[3]);
        const glm::mat3 owner_r(owner);
        const auto* mesh = em->mesh();
        // Stays null for an emitter without a mesh and for a mesh not cached yet; both then take
        // the sprite path below.
        std::shared_ptr<const ParticleShape> shape;
        if (mesh != nullptr)
            if (auto it = library->mesh_vertex_cache.find(mesh->path); it != library->mesh_vertex_cache.end())
                shape = it->second;
        arrays.clear();
        // A sprite needs 4 vertices and 6 indices, so 100 sprites reserve 400 and 600. For meshes
        // this is an upper bound, as some particles may be skipped.
        reserve(arrays, b->particles.size() * (shape ? shape->positions.size() : 4),
                b->particles.size() * (shape ? shape->indices.size() : 6));
        for (const auto& p : b->particles) {
            // Particles at or past their lifetime are already gone, so for ages counted up from
            // zero t stays below 1 and the lifetime is not zero.
            const float t = p.age / p.lifetime;
            glm::vec3 centre = p.position;
            if (!orphan) {
                if (beam != nullptr) {
                    // On a beam the particle's own position is ignored and its age places it on
                    // the line: a quarter through its life it is a quarter of the way from the
                    // owner to the end.
                    centre = owner_t * (1.0f - t) + beam->end * t;
                } else if (b->local_space) {
                    centre = glm::vec3(owner * glm::vec4(p.position, 1.0f));
                }
            }
            if (shape) {
                write_mesh_particle(arrays, *em, *mesh, *shape, p, t, centre, cam);
            } else {
                // Only the direction matters, for alignment, so any scale in owner_r does no harm
                // to its length: write_sprite normalises it.
                const glm::vec3 v = b->local_space && !orphan ? owner_r * p.velocity : p.velocity;
                write_sprite(arrays, *em, p, t, centre, cam, v);
            }
        }
        effects_refill_particle_mesh(arrays, *meshes->get_mut(b->mesh));
    }
    cmd.apply(world);
}

// Follows the same order as the batches: move, raise events, drop the dead, rebuild. A ribbon is
// despawned as soon as it has no points, whether or not its effect still lives.
void effects_update_ribbons(whorl::World& world) {
    const auto* time = world.get_resource<whorl::Time>();
    const float dt = time != nullptr ? time->delta_secs() : 0.0f;
    const auto* library = world.get_resource<EffectLibrary>();
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    const CameraView cam = first_camera(world);
    auto& events = world.get_resource_mut<FxEvents>() ? world.resource_mut<FxEvents>() : world.init_resource<FxEvents>();
    std::vector<whorl::Entity> ribbons;
    whorl::query<whorl::Entity, const Ribbon&>(world).for_each([&](whorl::Entity e, const Ribbon&) { ribbons.push_back(e); });
    whorl::CommandBuffer cmd(world);
    ParticleMeshArrays arrays;
    for (whorl::Entity re : ribbons) {
        auto* r = world.get_mut<Ribbon>(re);
        // A beam ribbon depends on its beam entity: if that is dead, or lacks its transform or
        // Beam, the ribbon goes at once with all its points.
        if (r->beam) {
            const auto* g = world.is_alive(*r->beam) ? world.get<whorl::GlobalTransform>(*r->beam) : nullptr;
            const auto* beam = g != nullptr ? world.get<Beam>(*r->beam) : nullptr;
            if (beam == nullptr) {
                cmd.despawn(re);
                continue;
            }
            const glm::vec3 o(g->matrix[3]);
            // Points with a follow are put back on the current line before they move, so they
            // track both ends. With the origin at 0, the end at 10 and t = 0.3, a point lands at 3
            // plus its offset.
            for (auto& p : r->points)
                if (p.follow) p.position = beam->end * p.follow->t + o * (1.0f - p.follow->t) + p.follow->offset;
        }
        for (auto& p : r->points) {
            // Beam points move too: each frame starts them again from their
            // line, so what they drift is one frame's step of their velocity.
            p.age += dt;
            const float damp = std::max(0.0f, 1.0f - r->drag * dt);
            p.velocity = (p.velocity + r->acceleration * dt) * damp;
            p.position += p.velocity * dt;
        }
        const EmitterDef* em = emitter_of(library, r->name, r->emitter);
        if (em != nullptr && em->event_source_roles != 0) {
            for (const auto& p : r->points) {
                const bool died = p.age >= p.lifetime;
                // Ribbon points raise at most one event a frame, without the substeps that batches
                // use.
                if ((!died && (em->event_source_roles & 1)) || (died && (em->event_source_roles & 2)))
                    events.list.push_back({r->effect, r->emitter, p.position, died});
            }
        }
        std::erase_if(r->points, [](const RibbonPoint& p) { return p.age >= p.lifetime; });
        if (r->points.empty()) {
            cmd.despawn(re);
            continue;
        }
        if (em == nullptr || meshes == nullptr || meshes->get(r->mesh.id()) == nullptr) continue;
        // The arrays are moved from at the end of each rebuild, so they must be cleared before
        // they are used again.
        arrays.clear();
        const std::size_t n = r->points.size();
        // A strip needs two points, which also keeps the division by last below from being by
        // zero. With one point the arrays stay empty, and so does the rebuilt mesh.
        if (n >= 2) {
            const std::size_t last = n - 1;
            const auto* rib = std::get_if<emitter_renderer::Ribbon>(&em->renderer);
            for (std::size_t i = 0; i <= last; ++i) {
                const auto& p = r->points[i];
                // The direction at a point runs from its previous to its next neighbour, which
                // smooths the bends; at the two ends the point itself stands in for the missing
                // neighbour. Coinciding neighbours fall back to world up.
                const glm::vec3 d = normalized(r->points[std::min(i + 1, last)].position -
                                               r->points[i == 0 ? 0 : i - 1].position)
                                        .value_or(glm::vec3(0, 1, 0));
                glm::vec3 v = cam.position - p.position;
                const float dist = glm::length(v);
                v = normalized(v).value_or(glm::vec3(0, 0, 1));
                // Perpendicular to both the strip and the line of sight, so the ribbon turns its
                // flat side to the camera.
                const glm::vec3 side = normalized(glm::cross(d, v)).value_or(glm::vec3(1, 0, 0));
                const float t = p.age / p.lifetime;
                const float width = rib != nullptr ? effects_sample_pairs(rib->width_keys, t, 10.0f) : 0.0f;
                // Half the width, in world units: a width of 10 gives 0.05 to each side. The cap
                // at half the camera distance keeps the whole strip no wider than that distance.
                const float h = std::min(width * 0.005f, dist * 0.5f);
                glm::vec4 colour = effects_sample_vec4(em->color_keys, t, glm::vec4(1.0f));
                if (p.follow) colour *= effects_sample_vec4(em->color_along, p.follow->t, glm::vec4(1.0f));
                const auto dyn = dyn_at(*em, t);
                // Runs from 1 at the first point to 0 at the last; three points get 1, 0.5 and 0.
                const float u = static_cast<float>(last - i) / static_cast<float>(last);
                for (auto [k, vc] : {std::pair(-1.0f, 0.0f), std::pair(1.0f, 1.0f)})
                    particle_mesh_push_vertex(arrays, p.position + side * h * k, glm::vec2(u, vc), glm::vec2(u, vc),
                                              colour, v, dyn, glm::vec4(0.0f, 0.0f, t, 0.0f));
            }
            // Point i owns vertices 2i and 2i + 1, so each pair of neighbours forms a quad of two
            // triangles. For i = 1 they are 2, 3, 4 and 3, 5, 4, with the same winding.
            for (std::uint32_t i = 0; i < last; ++i)
                for (std::uint32_t o : {0u, 1u, 2u, 1u, 3u, 2u}) arrays.indices.push_back(2 * i + o);
        }
        *meshes->get_mut(r->mesh) = effects_build_particle_mesh(std::move(arrays));
    }
    cmd.apply(world);
}

// The order matters: whatever effects_update_particles leaves in the batches is moved and meshed
// in the same frame.
void particles(whorl::World& world) {
    effects_update_particles(world);
    effects_update_batches(world);
}

void ribbons(whorl::World& world) { effects_update_ribbons(world); }

}  // namespace gs_client
