// The effect update: instances age, follow their movement and spawn
// particles into their emitters' batches and points into their ribbons; the
// emitter materials and meshes are made here on first use, and the shared
// particle mesh writer lives here too.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "gs_client/effects/effects.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::effects"};

// Data vector (cm, Z up) to view metres (Y up).
glm::vec3 convert(glm::vec3 v) { return glm::vec3(v.x, v.z, v.y) * 0.01f; }

// Zero, negative and NaN inputs all fail the first test and give 0. Above 4294967040 the result
// saturates, since converting an out-of-range double to an integer is undefined in C++. A fraction
// is cut: 2.9 gives 2.
std::uint32_t saturate_count(double v) {
    if (!(v > 0.0)) return 0;
    if (v > 4294967040.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// An instance's world matrix taken apart for spawning. The rotation has scale and mirroring
// removed, while the inverse is that of the full matrix, scale included.
struct Split {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::mat4 inverse{1.0f};
};

Split split(const glm::mat4& m) {
    Split s;
    s.translation = glm::vec3(m[3]);
    glm::mat3 r(m);
    for (int i = 0; i < 3; ++i) {
        const float len = glm::length(r[i]);
        // Dividing each axis by its length removes the scale, which quat_cast can't represent. A
        // zero-length axis is left alone to avoid dividing by zero.
        if (len > 0.0f) r[i] /= len;
    }
    // A mirrored matrix has a negative determinant and no quaternion can express it, so one axis
    // is flipped to get a proper rotation.
    if (glm::determinant(r) < 0.0f) r[0] = -r[0];
    s.rotation = glm::normalize(glm::quat_cast(r));
    s.inverse = glm::inverse(m);
    return s;
}

}  // namespace

// A xorshift step on the caller's state, scaled by 2^-32. A state of zero stays zero and returns 0
// for good, so seeds must be non-zero. The largest states round up on conversion to float, so the
// result can be exactly 1.0 and callers that pick an index must clamp.
float effects_rng_next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) * 2.3283064e-10f;
}

// Builds the half-angle quaternion without trigonometry: (1 + dot, cross) normalised. From Z to X
// the dot is 0 and the cross is Y, so (1, 0, 1, 0) normalises to 90 degrees about Y. Both inputs
// must have a non-zero length.
glm::quat effects_shortest_arc(glm::vec3 a, glm::vec3 b) {
    a = glm::normalize(a);
    b = glm::normalize(b);
    const float d = glm::dot(a, b);
    // For opposite vectors both 1 + d and the cross product vanish, so a half turn about any
    // perpendicular axis is used instead.
    if (d < -0.999999f) {
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        // When a lies along X its cross product with X is near zero, and Y serves as the helper
        // axis.
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
        return glm::angleAxis(3.14159265f, glm::normalize(axis));
    }
    const glm::vec3 c = glm::cross(a, b);
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

// Interpolates linearly between the two keys around t and holds the first or last value outside
// them. Keys must be in ascending time. Two keys at the same time make a step: the earlier one
// holds at that time, the later one just after it.
glm::vec4 effects_sample_vec4(const std::vector<Vec4Key>& keys, float t, glm::vec4 none) {
    if (keys.empty()) return none;
    if (t <= keys.front().t) return keys.front().value();
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].t) {
            // With keys at 0.2 and 0.6, t = 0.3 gives f = 0.25. The lower bound keeps the divisor
            // from shrinking towards zero for keys almost on top of each other.
            const float f = (t - keys[i - 1].t) / std::max(keys[i].t - keys[i - 1].t, 0.000001f);
            return keys[i - 1].value() + (keys[i].value() - keys[i - 1].value()) * f;
        }
    }
    return keys.back().value();
}

glm::vec4 effects_sample_color_keys(const EmitterDef& em, float t, std::size_t index) {
    // An index past the parameter list and a parameter without keys both read as zeros.
    return index < em.dynamic_params.size() ? effects_sample_vec4(em.dynamic_params[index], t, glm::vec4(0.0f))
                                            : glm::vec4(0.0f);
}

// The scalar twin of effects_sample_vec4, with the same need for ascending times and the same held
// ends. Keys (0, 1) and (2, 5) sampled at 0.5 give f = 0.25 and the value 2.
float effects_sample_pairs(const std::vector<Pair2>& keys, float t, float none) {
    if (keys.empty()) return none;
    if (t <= keys.front().first) return keys.front().second;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].first) {
            const float f = (t - keys[i - 1].first) / std::max(keys[i].first - keys[i - 1].first, 0.000001f);
            return keys[i - 1].second + (keys[i].second - keys[i - 1].second) * f;
        }
    }
    return keys.back().second;
}

// ---- the mesh writer

void ParticleMeshArrays::clear() {
    // All arrays are emptied together because a vertex is one entry at the same index in each of
    // them, indices aside. Clearing a vector keeps its capacity for the next fill.
    positions.clear();
    uv0.clear();
    uv1.clear();
    colors.clear();
    normals.clear();
    dyn0.clear();
    dyn1.clear();
    dyn2.clear();
    dyn3.clear();
    misc.clear();
    indices.clear();
}

// Adds one entry to every vertex array, so they stay equally long. Indices are left to the caller;
// the new vertex has index positions.size() - 1.
void particle_mesh_push_vertex(ParticleMeshArrays& a, glm::vec3 position, glm::vec2 uv0, glm::vec2 uv1,
                               glm::vec4 color, glm::vec3 normal, const std::array<glm::vec4, 4>& dyn, glm::vec4 misc) {
    a.positions.push_back(position);
    a.uv0.push_back(uv0);
    a.uv1.push_back(uv1);
    a.colors.push_back(color);
    a.normals.push_back(normal);
    a.dyn0.push_back(dyn[0]);
    a.dyn1.push_back(dyn[1]);
    a.dyn2.push_back(dyn[2]);
    a.dyn3.push_back(dyn[3]);
    a.misc.push_back(misc);
}

namespace {

// Copies the values into the attribute's own storage, keeping its capacity.
template <int N, class V>
void fill_attribute(whorl::gfx::CustomAttribute& a, std::string_view name, std::uint32_t id, std::uint32_t location,
                    const std::vector<V>& values) {
    // The copy below reads the values as one flat run of floats, so the element type must be
    // exactly N floats with no padding. Three vec2 values become six floats.
    static_assert(sizeof(V) == N * sizeof(float));
    // The name is compared first so that a refill of the same attribute doesn't build a new
    // string.
    if (a.name != name) a.name = std::string(name);
    a.id = id;
    a.location = location;
    a.components = static_cast<std::uint8_t>(N);
    const auto* first = reinterpret_cast<const float*>(values.data());
    a.data.assign(first, first + values.size() * N);
}

// Moves the arrays into the mesh by swapping, so the mesh's former buffers land in the caller's
// arrays and their capacity is used again. The second UV set, the dynamic parameters and the misc
// values are copied instead, because custom attributes store plain floats.
void fill_mesh(ParticleMeshArrays& a, whorl::gfx::Mesh& m) {
    // Without indices, any leftover vertices are dropped and one triangle with all corners at the
    // origin is written. It covers no area, so nothing shows, yet the mesh still has vertices and
    // every attribute filled.
    if (a.indices.empty()) {
        a.clear();
        const std::array<glm::vec4, 4> zero{};
        for (int i = 0; i < 3; ++i)
            particle_mesh_push_vertex(a, glm::vec3(0.0f), glm::vec2(0.0f), glm::vec2(0.0f), glm::vec4(0.0f),
                                      glm::vec3(0, 1, 0), zero, glm::vec4(0.0f));
        a.indices = {0, 1, 2};
    }
    m.topology = whorl::gfx::Topology::Triangles;
    m.positions.swap(a.positions);
    m.uvs.swap(a.uv0);
    m.colors.swap(a.colors);
    m.normals.swap(a.normals);
    m.indices.swap(a.indices);
    // A refilled mesh could still hold these arrays at an older vertex count, so they are emptied.
    m.tangents.clear();
    m.joints.clear();
    m.weights.clear();
    // On a refill the six entries already exist and keep their storage, which fill_attribute then
    // overwrites.
    m.custom.resize(6);
    fill_attribute<2>(m.custom[0], "Vertex_Uv_1", 3, 2, a.uv1);
    fill_attribute<4>(m.custom[1], "FxDyn", kFxDynId, 4, a.dyn0);
    fill_attribute<4>(m.custom[2], "FxDyn1", kFxDyn1Id, 7, a.dyn1);
    fill_attribute<4>(m.custom[3], "FxDyn2", kFxDyn2Id, 8, a.dyn2);
    fill_attribute<4>(m.custom[4], "FxDyn3", kFxDyn3Id, 9, a.dyn3);
    fill_attribute<4>(m.custom[5], "FxMisc", kFxMiscId, 5, a.misc);
    // This has to come after the attribute copies, which still read from these arrays. It also
    // discards the mesh's previous data that the swaps brought in.
    a.clear();
}

}  // namespace

// Empty arrays are valid input and give the one-triangle placeholder; spawn_drawn relies on that
// for a mesh that has no particles yet.
whorl::gfx::Mesh effects_build_particle_mesh(ParticleMeshArrays&& a) {
    whorl::gfx::Mesh m;
    fill_mesh(a, m);
    return m;
}

// Rewrites an existing mesh in place. The arrays come back empty but with the old mesh's capacity,
// ready for the next fill.
void effects_refill_particle_mesh(ParticleMeshArrays& a, whorl::gfx::Mesh& mesh) {
    fill_mesh(a, mesh);
}

// ---- emitter materials and meshes

std::uint32_t effects_dyn_mask(const EmitterDef& emitter) {
    // Bit i is set when dynamic parameter i has keys: curves in slots 0 and 2 give 1 | 4 = 5.
    std::uint32_t mask = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (!emitter.dynamic_params[i].empty()) mask |= 1u << i;
    return mask;
}

std::optional<std::string> effects_emitter_texture_path(const gs_sim::AssetRoot& root, const EmitterDef& emitter) {
    if (!emitter.texture) return std::nullopt;
    const std::string& p = *emitter.texture;
    const auto slash = p.rfind('/');
    // Only the last path component goes into the variant name. A sprite without alpha blending
    // that uses fx/smoke.png looks for generated/effects/add_smoke.png; with any other renderer it
    // would be geo_add_smoke.png.
    const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const bool sprite = std::holds_alternative<emitter_renderer::Sprite>(emitter.renderer);
    const char* prefix = sprite ? (emitter.alpha_blend ? "" : "add_") : (emitter.alpha_blend ? "geo_" : "geo_add_");
    const std::string variant = "generated/effects/" + std::string(prefix) + file;
    // The generated variant wins over the original texture. Both are looked up below assets/, and
    // the returned path is relative to that folder.
    if (assets_file_exists_str(root, EffectJson(variant))) return variant;
    if (assets_file_exists_str(root, EffectJson(p))) return p;
    return std::nullopt;
}

whorl::Handle<whorl::gfx::CustomMaterial> effects_emitter_material(whorl::World& world, EffectLibrary& library,
                                                                   std::string_view effect, std::size_t index,
                                                                   const EmitterDef& emitter) {
    // Materials are cached per effect name and emitter index, so all instances of an effect share
    // them.
    const auto key = std::pair(std::string(effect), index);
    if (auto it = library.materials.find(key); it != library.materials.end()) return it->second;
    auto* store = world.get_resource_mut<whorl::Assets<whorl::gfx::CustomMaterial>>();
    auto* shaders = world.get_resource_mut<FxShaders>();
    // Nothing is cached on this path, so a later call tries again once both resources exist.
    if (store == nullptr || shaders == nullptr) return {};
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    const auto root = gs_sim::process_asset_root();
    std::vector<std::optional<whorl::Handle<whorl::Texture>>> slots;
    FxMaterial m;
    // Without a material definition, one is put together from the emitter's own texture and blend
    // flag. Otherwise the definition supplies textures, blend, permutation and lighting, and the
    // emitter adds the mask of the dynamic parameters it animates.
    if (!emitter.material_def) {
        if (auto path = effects_emitter_texture_path(root, emitter)) {
            slots.push_back(assets_load_image_if_exists(server, root, FxTexture{*path, true, false}));
        } else {
            // A missing texture still takes up a slot, so the list has one entry either way.
            slots.emplace_back();
        }
        m = fx_debug_mode(emitter.alpha_blend ? 0 : 1, 0, 0, slots);
    } else {
        const auto& def = *emitter.material_def;
        for (const auto& t : def.textures) slots.push_back(assets_load_image_if_exists(server, root, t));
        m = fx_debug_mode(static_cast<std::uint8_t>(def.blend), def.perm, effects_dyn_mask(emitter), slots);
        m.lit = def.lit;
    }
    auto h = store->add(fx_material_custom(*shaders, m));
    library.materials.emplace(key, h);
    return h;
}

void effects_emitter_mesh(whorl::World& world, EffectLibrary& library, const EmitterDef& emitter) {
    const auto* m = emitter.mesh();
    // Meshes are cached by path, so emitters that name the same file share one handle.
    if (m == nullptr || library.meshes.contains(m->path)) return;
    whorl::Handle<whorl::gfx::Mesh> h;
    if (auto* server = world.get_resource_mut<whorl::AssetServer>())
        h = server->load<whorl::gfx::Mesh>(m->path + "#Mesh0/Primitive0");
    library.meshes.emplace(m->path, std::move(h));
}

// ---- the update

namespace {

// A copy of what the update needs from each instance, taken before anything is spawned, so that
// the main loop doesn't walk component storage while changing it.
struct Instance {
    whorl::Entity entity;
    glm::mat4 world{1.0f};
    bool visible = true;
    std::optional<Beam> beam;
};

// Creates the entity that draws a batch or ribbon. It starts with the placeholder mesh and an
// identity transform. The mesh handle goes back through mesh_out so the caller can keep it in its
// component; without mesh assets mesh_out stays as passed in.
whorl::Entity spawn_drawn(whorl::CommandBuffer& cmd, whorl::World& world,
                          const whorl::Handle<whorl::gfx::CustomMaterial>& material,
                          whorl::Handle<whorl::gfx::Mesh>& mesh_out) {
    if (auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>())
        mesh_out = meshes->add(effects_build_particle_mesh(ParticleMeshArrays{}));
    return cmd
        .spawn(whorl::Transform{}, whorl::GlobalTransform{}, whorl::Visibility::Inherited, whorl::InheritedVisibility{},
               whorl::gfx::Mesh3d{mesh_out}, whorl::gfx::MeshCustomMaterial{material}, whorl::gfx::NoFrustumCulling{},
               whorl::gfx::ShadowCasting::Off)
        .id();
}

}  // namespace

// Snapshots the instances, then for each one advances its age, works out how many particles every
// emitter owes for the elapsed interval and writes them to a batch or ribbon. Spawns and despawns
// are collected in a command buffer and applied after the loop, before the lights are dimmed.
void effects_update_particles(whorl::World& world) {
    auto* library = world.get_resource_mut<EffectLibrary>();
    if (library == nullptr) return;
    const auto* time = world.get_resource<whorl::Time>();
    // Without a time resource the step is zero and ages stand still.
    const float dt = time != nullptr ? time->delta_secs() : 0.0f;
    auto& state = world.get_resource_mut<FxUpdateState>() ? world.resource_mut<FxUpdateState>()
                                                           : world.init_resource<FxUpdateState>();
    // Starts from the particles already in batches and grows with each birth below, so the cap
    // covers all instances and emitters of this update together. Ribbon points aren't counted.
    std::size_t live = 0;
    whorl::query<const Batch&>(world).for_each([&](const Batch& b) { live += b.particles.size(); });
    std::vector<FxEvent> events;
    // The events are taken out of the resource, so each one can trigger spawns in a single update
    // only. The clear leaves the moved-from list in a known state.
    if (auto* fe = world.get_resource_mut<FxEvents>()) events = std::move(fe->list), fe->list.clear();

    std::vector<Instance> instances;
    whorl::query<whorl::Entity, const Effect&, const whorl::GlobalTransform*, const whorl::Transform*,
                 const whorl::InheritedVisibility*, const Beam*>(world)
        .for_each([&](whorl::Entity e, const Effect&, const whorl::GlobalTransform* g, const whorl::Transform* t,
                      const whorl::InheritedVisibility* v, const Beam* b) {
            // Before the first propagation an instance stands where it was put.
            const glm::mat4 m = g != nullptr ? g->matrix : t != nullptr ? t->matrix() : glm::mat4(1.0f);
            // An instance without a visibility component counts as visible.
            Instance in{e, m, v == nullptr || v->visible, std::nullopt};
            if (b != nullptr) in.beam = *b;
            instances.push_back(in);
        });

    whorl::CommandBuffer cmd(world);
    for (const auto& in : instances) {
        auto* fx = world.get_mut<Effect>(in.entity);
        if (fx == nullptr) continue;
        const auto* emitters = library->find(fx->name);
        if (emitters == nullptr) {
            // An effect name the library doesn't know can never spawn anything, so its instance is
            // removed.
            cmd.despawn_recursive(in.entity);
            continue;
        }
        const glm::vec3 p_cur(in.world[3]);
        // The first update only records the position and leaves the age alone. Spawning starts on
        // the next one, with movement measured from a real earlier position.
        if (!fx->started) {
            fx->started = true;
            fx->last_position = p_cur;
            continue;
        }
        const std::size_t n_em = emitters->size();
        // Resizing keeps the entries already there; new emitters start with nothing carried over
        // and no entity.
        fx->rate_carry.resize(n_em, 0.0f);
        fx->distance_carry.resize(n_em, 0.0f);
        fx->ribbons.resize(n_em);
        fx->batches.resize(n_em);
        // A negative age acts as a start delay. Clamping the previous age keeps the delay out of
        // the emission: from -0.1 with a step of 0.25, only the 0.15 seconds after zero count.
        const float prev_age = std::max(0.0f, fx->age);
        fx->age += dt;
        const float new_age = fx->age;
        glm::vec3 p_prev = fx->last_position.value_or(p_cur);
        // Stored before the early exit below, so an instance that moves while hidden doesn't leave
        // a trail across the gap when it shows again.
        fx->last_position = p_cur;
        // A hidden instance goes on ageing but spawns nothing, and the missed time isn't made up
        // later. The end-of-life check at the bottom of the loop is skipped as well.
        if (new_age <= 0.0f || !in.visible) continue;

        // In centimetres, to match per_cm. More than 1000 in one update is treated as a jump: no
        // distance spawns, no spreading along the path, and ribbons start afresh. Beams aren't
        // continuous either, because their points are replaced whole.
        float moved = glm::length(p_cur - p_prev) * 100.0f;
        const bool continuous = moved <= 1000.0f && !in.beam;
        if (moved > 1000.0f) {
            moved = 0.0f;
            p_prev = p_cur;
        }
        const Split tr = split(in.world);
        const glm::quat& r = fx->rotation;
        // Swapping Y and Z mirrors the axes, which reverses the sense of rotation, hence the
        // negated vector part. A turn of 90 degrees about data Z becomes -90 degrees about view Y.
        const glm::quat q_view(r.w, -r.x, -r.z, -r.y);
        const glm::quat frame = tr.rotation * q_view;
        // Random draws advance this local copy, which is written back after the emitter loop.
        // Adding, removing or reordering draws changes everything that follows for the same seed.
        std::uint32_t s = fx->rng;
        const float scale = fx->scale;

        for (std::size_t i = 0; i < n_em; ++i) {
            const EmitterDef& em = (*emitters)[i];
            // When emission stops: the instance's own duration comes first, a looping emitter
            // otherwise never stops, and any other runs for its loop_duration.
            const float end = fx->duration ? *fx->duration
                              : em.loops   ? std::numeric_limits<float>::infinity()
                                           : std::max(0.0f, em.loop_duration);
            std::uint64_t n = 0;
            if (prev_age < end && !em.light) {
                if (em.rate > 0.0f) {
                    // The fraction is carried so that low rates add up exactly across frames. At
                    // 30 per second and a step of 0.05, y is 1.5: one spawns and 0.5 stays, and
                    // the next update reaches 2.0 and spawns two. Time past the end isn't counted.
                    const double y = static_cast<double>(fx->rate_carry[i]) +
                                     static_cast<double>(em.rate) * (std::min(new_age, end) - prev_age);
                    n += saturate_count(std::floor(y));
                    fx->rate_carry[i] = static_cast<float>(y - std::trunc(y));
                }
                if (em.per_cm > 0.0f) {
                    const double y = static_cast<double>(fx->distance_carry[i]) + static_cast<double>(em.per_cm) * moved;
                    // At most 64 distance spawns per update; the surplus is dropped and only the
                    // fraction is carried.
                    n += std::min<std::uint64_t>(saturate_count(std::floor(y)), 64);
                    fx->distance_carry[i] = static_cast<float>(y - std::trunc(y));
                }
                const float period = em.loop_duration;
                for (const auto& b : em.bursts) {
                    if (em.loops && period > 0.0f) {
                        // Counts how many repeats of the burst fall after prev_age and up to
                        // new_age. With time 0.2, period 1 and ages 1.1 to 1.3, the floors are 1
                        // and 0, so it fires once. A long step can cover several repeats.
                        double k = std::floor((new_age - b.time) / period) - std::floor((prev_age - b.time) / period);
                        // A burst at time zero has floor 0 at both ages of the first step and
                        // would be missed, so the repeat at the start is added here.
                        if (prev_age == 0.0f && b.time <= 0.0f) k = std::floor((new_age - b.time) / period) + 1.0;
                        n += static_cast<std::uint64_t>(b.count) * saturate_count(std::max(0.0, k));
                    } else if ((prev_age < b.time && b.time <= new_age) || (prev_age == 0.0f && b.time <= new_age)) {
                        // The interval excludes prev_age and includes new_age, so a burst on a
                        // frame boundary isn't fired twice. The second condition lets in bursts at
                        // time zero, when prev_age is still 0.
                        n += b.count;
                    }
                }
            }
            std::vector<glm::vec3> at_events;
            for (const auto& es : em.event_spawns) {
                std::uint32_t matched = 0;
                for (const auto& ev : events) {
                    // The limit is on matched events, not on the particles they produce.
                    if (matched >= es.max_per_frame) break;
                    if (ev.effect != in.entity || ev.emitter != es.source_index || ev.died != es.on_death) continue;
                    ++matched;
                    const float u = effects_rng_next(s);
                    // Picks a count from min_count to count with equal chances. For 2 to 5 the
                    // span is 3, and u = 0.5 gives floor(2.0) = 2 extra, so 4. Since u can reach
                    // 1.0, the result is clamped to the span. A min_count above count gives a span
                    // of 0 and exactly min_count.
                    const std::uint32_t span = es.count - std::min(es.count, es.min_count);
                    const std::uint32_t extra =
                        std::min(span, saturate_count(std::floor(static_cast<double>(u) * (static_cast<double>(span) + 1.0))));
                    for (std::uint32_t c = 0; c < es.min_count + extra; ++c) at_events.push_back(ev.position);
                }
            }
            // Leaving here means that materials and draw entities are made only once an emitter
            // has something to spawn.
            if (n == 0 && at_events.empty()) continue;
            const auto material = effects_emitter_material(world, *library, fx->name, i, em);
            // The cone, in data axes turned by the instance rotation.
            glm::vec3 axis = r * em.cone_axis;
            const float al = glm::length(axis);
            // A zero or non-finite axis can't be normalised and falls back to data Z.
            axis = std::isfinite(al) && al > 0.0f ? axis / al : glm::vec3(0, 0, 1);
            const glm::quat cone = effects_shortest_arc(glm::vec3(0, 0, 1), axis);
            const float cos_max = std::cos(std::min(180.0f, std::max(0.0f, em.cone_max_angle_deg)) * 0.017453292f);
            auto direction = [&]() {
                const float u1 = effects_rng_next(s);
                const float u2 = effects_rng_next(s);
                // Drawing the cosine evenly between cos_max and 1 spreads directions evenly over
                // the cone's solid angle; an even draw of the angle would crowd the centre. At 60
                // degrees cos_max is 0.5, so u1 = 0.5 gives 0.75. An angle of 180 covers the whole
                // sphere.
                const float cos_t = cos_max + (1.0f - cos_max) * u1;
                const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
                const float phi = u2 * 6.2831855f;
                return cone * glm::vec3(std::cos(phi) * sin_t, std::sin(phi) * sin_t, cos_t);
            };

            if (em.is_ribbon()) {
                std::vector<RibbonPoint> points;
                const std::uint64_t count = std::min<std::uint64_t>(n, 100000);
                for (std::uint64_t k = 0; k < count; ++k) {
                    const glm::vec3 d = direction();
                    const float speed = em.speed.x + (em.speed.y - em.speed.x) * effects_rng_next(s);
                    const float u4 = effects_rng_next(s);
                    RibbonPoint p;
                    if (!in.beam) {
                        // Spreads the points evenly over the path since the last update, ending at
                        // the current position: four points land at 0.25, 0.5, 0.75 and 1.
                        p.position = p_prev + (p_cur - p_prev) * (static_cast<float>(k + 1) / static_cast<float>(count));
                        p.velocity = convert(d * speed);
                        p.lifetime = std::max(0.02f, em.lifetime.x + (em.lifetime.y - em.lifetime.x) * u4);
                    } else {
                        // The point's share of the way from the instance (0) to the beam's end
                        // (1). A lone point sits at 0, which avoids dividing by count - 1 = 0.
                        const float t = count < 2 ? 0.0f : static_cast<float>(k) / static_cast<float>(count - 1);
                        const float u5 = effects_rng_next(s);
                        const float u6 = effects_rng_next(s);
                        const float u7 = effects_rng_next(s);
                        // The sine pins both ends of the beam and is widest in the middle, where a
                        // is twice the jitter and each axis strays by up to plus or minus the
                        // jitter.
                        const float a = std::sin(t * 3.1415927f) * 2.0f * in.beam->jitter;
                        const glm::vec3 o((u5 - 0.5f) * a, (u6 - 0.5f) * a, (u7 - 0.5f) * a);
                        p.follow = RibbonFollow{t, o};
                        p.position = p_cur * (1.0f - t) + in.beam->end * t + o;
                        p.lifetime = std::max(0.02f, em.lifetime.y);
                    }
                    points.push_back(p);
                }
                auto slot = fx->ribbons[i];
                // The remembered entity may have been removed since, in which case a new ribbon is
                // made.
                Ribbon* rb = slot && world.is_alive(*slot) ? world.get_mut<Ribbon>(*slot) : nullptr;
                if (rb != nullptr) {
                    // After a jump, or for a beam, the old points go first so that they aren't
                    // joined to the new ones.
                    if (!continuous) rb->points.clear();
                    rb->points.insert(rb->points.end(), points.begin(), points.end());
                    // New points are appended, so the oldest are at the front and are the ones
                    // trimmed.
                    if (rb->points.size() > kRibbonMaxPoints)
                        rb->points.erase(rb->points.begin(),
                                         rb->points.begin() + static_cast<std::ptrdiff_t>(rb->points.size() - kRibbonMaxPoints));
                } else {
                    Ribbon nr;
                    nr.name = fx->name;
                    nr.emitter = i;
                    nr.points = std::move(points);
                    nr.effect = in.entity;
                    if (in.beam) nr.beam = in.entity;
                    nr.acceleration = convert(em.gravity);
                    nr.drag = em.drag;
                    const whorl::Entity e = spawn_drawn(cmd, world, material, nr.mesh);
                    cmd.insert(e, std::move(nr));
                    // Re-fetch: spawning may have moved the instance's storage.
                    world.get_mut<Effect>(in.entity)->ribbons[i] = e;
                }
                fx = world.get_mut<Effect>(in.entity);
                continue;
            }
            if (em.mesh()) effects_emitter_mesh(world, *library, em);
            std::vector<Particle> born;
            // The first n come from rate, distance and bursts, the rest from events, so index j -
            // n picks the event position.
            const std::uint64_t total = n + at_events.size();
            for (std::uint64_t j = 0; j < total; ++j) {
                // Stops this emitter only; particles already born in this loop are still added to
                // the batch. The warning is logged once, as the flag lives in a resource that
                // outlasts the update.
                if (live >= kMaxLiveParticles) {
                    if (!state.warned) {
                        state.warned = true;
                        log.warn("effects: {} live particles, new ones dropped (first at {})", kMaxLiveParticles,
                                 fx->name);
                    }
                    break;
                }
                const glm::vec3 d = direction();
                const float speed = em.speed.x + (em.speed.y - em.speed.x) * effects_rng_next(s);
                const float u4 = effects_rng_next(s);
                Particle p;
                p.random.x = effects_rng_next(s);
                p.random.y = effects_rng_next(s);
                glm::vec3 offset(0.0f);
                if (em.spawn_radius_cm > 0.0f) {
                    const float a = effects_rng_next(s) * 6.2831855f;
                    // The square root makes the spread even over the disc's area: with a radius of
                    // 100 and a draw of 0.25, the distance is 50. The disc lies in the data XY
                    // plane before the instance rotation is applied.
                    const float rho = em.spawn_radius_cm * std::sqrt(effects_rng_next(s)) * scale;
                    offset = convert(r * glm::vec3(rho * std::cos(a), rho * std::sin(a), 0.0f));
                }
                if (j >= n) {
                    const glm::vec3 e = at_events[static_cast<std::size_t>(j - n)];
                    // Event positions are in world space, so a local-space emitter needs them
                    // brought into the instance's own space by the inverse matrix.
                    p.position = offset + (em.local_space ? glm::vec3(tr.inverse * glm::vec4(e, 1.0f)) : e);
                } else if (!em.local_space) {
                    p.position = offset + p_prev + (p_cur - p_prev) * (static_cast<float>(j + 1) / static_cast<float>(n));
                } else {
                    p.position = offset;
                }
                // A random spin is drawn only for a real range; equal or reversed bounds use the
                // first value and consume no random number.
                float spin = em.rotation_deg.x;
                if (em.rotation_deg.x < em.rotation_deg.y)
                    spin = em.rotation_deg.x + (em.rotation_deg.y - em.rotation_deg.x) * effects_rng_next(s);
                p.frame = frame;
                // The direction is in data axes and the speed in centimetres, so 300 becomes 3
                // metres per second before scaling. Gravity is treated alike, while lifetime isn't
                // scaled.
                p.velocity = convert(d * speed) * scale;
                p.acceleration = convert(em.gravity) * scale;
                p.drag = em.drag;
                p.lifetime = std::max(0.02f, em.lifetime.x + (em.lifetime.y - em.lifetime.x) * u4);
                p.scale = scale;
                p.spin = spin * 0.017453292f;
                born.push_back(p);
                ++live;
            }
            auto slot = fx->batches[i];
            Batch* b = slot && world.is_alive(*slot) ? world.get_mut<Batch>(*slot) : nullptr;
            if (b != nullptr) {
                b->particles.insert(b->particles.end(), born.begin(), born.end());
            } else {
                Batch nb;
                nb.name = fx->name;
                nb.emitter = i;
                nb.particles = std::move(born);
                nb.effect = in.entity;
                nb.local_space = em.local_space;
                const whorl::Entity e = spawn_drawn(cmd, world, material, nb.mesh);
                cmd.insert(e, std::move(nb));
                world.get_mut<Effect>(in.entity)->batches[i] = e;
            }
            fx = world.get_mut<Effect>(in.entity);
        }
        fx->rng = s;

        // The end of the instance.
        float end = 0.0f;
        bool endless = false;
        // Finds the latest moment at which a particle could still be alive: the last possible
        // spawn plus the longest lifetime, over all emitters. One looping emitter without an
        // instance duration keeps the instance for good. With a burst at 0.5, loop_duration 1 and
        // lifetime 2, the end is 3.
        for (const auto& em : *emitters) {
            const float life = std::max(0.0f, em.lifetime.y);
            if (fx->duration) {
                end = std::max(end, *fx->duration + life);
            } else if (em.loops) {
                endless = true;
            } else {
                float latest = 0.0f;
                for (const auto& b : em.bursts) latest = std::max(latest, b.time);
                end = std::max(end, std::max(latest, em.loop_duration) + life);
            }
        }
        if (!endless && new_age > end) cmd.despawn_recursive(in.entity);
    }
    cmd.apply(world);

    // The lights fade over their parent's age.
    whorl::query<const EffectLight&, const whorl::Parent&, whorl::gfx::PointLight&>(world).for_each(
        [&](const EffectLight& l, const whorl::Parent& parent, whorl::gfx::PointLight& pl) {
            // The parent may have been despawned when the commands were applied just above, so it
            // is checked before its age is read.
            const auto* fx = world.is_alive(parent.entity) ? world.get<Effect>(parent.entity) : nullptr;
            if (fx == nullptr) return;
            // Fades linearly with the effect's age: a value of 100 with a fade of 0.5 gives 60 at
            // age 0.2. The clamp holds full intensity at negative ages and zero after the fade.
            pl.intensity = l.steady ? l.value : l.value * std::min(1.0f, std::max(0.0f, 1.0f - fx->age / l.fade));
        });
}

}  // namespace gs_client
