/*
 * Shows breakable props and throws their pieces when they break. destroyable_view_spawn gives
 * newly added props a model, destroyable_view_break watches those models for props out of health
 * and spawns pieces, and destroyable_view_pieces_fall moves, shrinks and removes the pieces. Piece
 * shapes pass from JSON text through a strict reader and a consistency check into meshes, and the
 * result is cached by prop name, failures included. The steps are linked by the PropView and Piece
 * components and by a set of ids already broken, which keeps a prop from breaking again on the
 * next frame.
 */
#include "gs_client/world/destroyable_view.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/world/props_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/maps/crypt.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::destroyable_view"};
namespace json = whorl::json;
namespace gfx = whorl::gfx;
using whorl::Transform;
using whorl::Visibility;

// The change tick of the last spawn pass. Starting at 0 lets the first pass pick up props that
// were there before it.
struct DestroyableViewSeen {
    whorl::Tick tick = 0;
};
// The props whose break has been shown.
struct DestroyablesBroken {
    // Keyed by simulation id; an id is dropped when its prop leaves the simulation, so it can
    // break again if it is used anew.
    std::set<std::uint64_t> ids;
};

// An empty array gives an empty list; checking the count is left to the callers.
json::Result<std::vector<float>> read_floats(json::Reader& r) {
    std::vector<float> out;
    if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
    for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return out;
        auto v = r.read_f32();
        if (!v) return std::unexpected(v.error());
        out.push_back(*v);
    }
}

json::Result<std::vector<std::uint32_t>> read_indices(json::Reader& r) {
    std::vector<std::uint32_t> out;
    if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
    for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return out;
        auto v = r.read_u32();
        if (!v) return std::unexpected(v.error());
        out.push_back(*v);
    }
}

json::Result<glm::vec3> read_at(json::Reader& r) {
    // Kept so that a wrong count is reported at the start of the array rather than after it.
    const std::size_t start = r.offset();
    auto v = read_floats(r);
    if (!v) return std::unexpected(v.error());
    if (v->size() != 3) return std::unexpected(r.error_at(start, "\"at\" needs exactly 3 numbers"));
    return glm::vec3((*v)[0], (*v)[1], (*v)[2]);
}

// The order matters twice: it is the order of values in the array form, and the index is the
// selector that read_piece_value switches on.
constexpr std::string_view kPieceKeys[5] = {"at", "p", "n", "uv", "i"};

// The selector runs from 0 to 4, with 4, the indices, taken by the default case. On an error the
// field is left as it was.
json::Result<void> read_piece_value(json::Reader& r, PieceData& out, std::size_t which) {
    switch (which) {
        case 0: {
            auto v = read_at(r);
            if (!v) return std::unexpected(v.error());
            out.at = *v;
            return {};
        }
        case 1:
        case 2:
        case 3: {
            auto v = read_floats(r);
            if (!v) return std::unexpected(v.error());
            (which == 1 ? out.p : which == 2 ? out.n : out.uv) = std::move(*v);
            return {};
        }
        default: {
            auto v = read_indices(r);
            if (!v) return std::unexpected(v.error());
            out.i = std::move(*v);
            return {};
        }
    }
}

// Accepts a piece as an object with named fields in any order or as an array of exactly five
// values in kPieceKeys order. Both forms end in the same PieceData, and the first error stops the
// reading.
json::Result<PieceData> read_piece(json::Reader& r) {
    PieceData out;
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == json::Kind::Array) {
        if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
        for (std::size_t k = 0; k < 5; ++k) {
            auto more = r.next_element();
            if (!more) return std::unexpected(more.error());
            if (!*more) return std::unexpected(r.error(fmt::format("a piece array lacks \"{}\"", kPieceKeys[k])));
            if (auto ok = read_piece_value(r, out, k); !ok) return std::unexpected(ok.error());
        }
        // A sixth step is needed even for a good piece: it moves the reader past the closing
        // bracket.
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (*more) return std::unexpected(r.error("a piece array holds more than five values"));
        return out;
    }
    if (*kind != json::Kind::Object) return std::unexpected(r.type_error("a piece object or array"));
    if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
    bool seen[5] = {false, false, false, false, false};
    for (;;) {
        // Taken before the key is read, so a duplicate is reported where the key stands.
        const std::size_t at = r.offset();
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        // 5 is one past the last key and marks an unknown one.
        std::size_t which = 5;
        for (std::size_t k = 0; k < 5; ++k)
            if (**key == kPieceKeys[k]) which = k;
        if (which == 5) {
            // The value of an unknown key must still be consumed, or the next key would be read
            // from the middle of it.
            if (auto ok = r.skip_value_unbounded(); !ok) return std::unexpected(ok.error());
            continue;
        }
        if (seen[which]) return std::unexpected(r.error_at(at, fmt::format("duplicate field `{}`", kPieceKeys[which])));
        seen[which] = true;
        if (auto ok = read_piece_value(r, out, which); !ok) return std::unexpected(ok.error());
    }
    // The first absent field in kPieceKeys order is the one named in the error.
    for (std::size_t k = 0; k < 5; ++k)
        if (!seen[k]) return std::unexpected(r.error(fmt::format("missing field `{}`", kPieceKeys[k])));
    return out;
}

json::Result<std::vector<PieceData>> read_pieces(json::Reader& r) {
    std::vector<PieceData> out;
    if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
    for (;;) {
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return out;
        auto p = read_piece(r);
        if (!p) return std::unexpected(p.error());
        out.push_back(std::move(*p));
    }
}

// The top level is either an object with "pieces" or an array whose one value is the piece list,
// so {"pieces": []} and [[]] both give a file without pieces. Other object keys are skipped.
json::Result<PieceFile> read_file(json::Reader& r) {
    PieceFile file;
    auto kind = r.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind == json::Kind::Array) {
        if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
        auto more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return std::unexpected(r.error("the top-level array lacks \"pieces\""));
        auto pieces = read_pieces(r);
        if (!pieces) return std::unexpected(pieces.error());
        file.pieces = std::move(*pieces);
        // As in read_piece, this step also takes the reader past the closing bracket.
        more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (*more) return std::unexpected(r.error("the top-level array holds more than one value"));
    } else {
        if (*kind != json::Kind::Object) return std::unexpected(r.type_error("a piece file object or array"));
        if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
        bool seen = false;
        for (;;) {
            const std::size_t at = r.offset();
            auto key = r.next_key();
            if (!key) return std::unexpected(key.error());
            if (!*key) break;
            if (**key != "pieces") {
                if (auto ok = r.skip_value_unbounded(); !ok) return std::unexpected(ok.error());
                continue;
            }
            if (seen) return std::unexpected(r.error_at(at, "duplicate field `pieces`"));
            seen = true;
            auto pieces = read_pieces(r);
            if (!pieces) return std::unexpected(pieces.error());
            file.pieces = std::move(*pieces);
        }
        if (!seen) return std::unexpected(r.error("missing field `pieces`"));
    }
    // Reached by both forms, so text after the closing bracket or brace fails either way.
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error());
    return file;
}

// The file's pieces, or none when it is missing or unusable.
std::optional<std::vector<CachedPiece>> load_pieces(whorl::World& world, std::string_view name) {
    const std::string relative = fmt::format("recovered/destroyable_pieces/{}.json", name);
    // A name from the data that would leave the data root reads as missing.
    if (!model_path_is_safe(relative)) return std::nullopt;
    std::optional<std::string> text;
    // A source with a read function replaces the asset root entirely: if it finds nothing, the
    // root is not tried.
    if (const auto* source = world.get_resource<PieceFileSource>(); source && source->read) {
        text = source->read(relative);
    } else {
        text = gs_sim::process_asset_root().read(relative);
    }
    if (!text) return std::nullopt;
    auto file = piece_file_from_json(*text);
    // Indices are checked before a mesh is built from them; a parse error and a failed check both
    // end as no pieces, without the reason.
    if (!file || !piece_file_check(*file)) return std::nullopt;
    return destroyable_view_build_piece_mesh(file->pieces, whorl::detail::assets_in<gfx::Mesh>(world));
}

// Searches the view's tree depth first, parent before children, for an entity that has both a mesh
// and a material.
std::optional<gfx::MeshMaterial3d> first_material(const whorl::World& world, whorl::Entity root) {
    std::vector<whorl::Entity> stack{root};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        const auto* m = world.get<gfx::MeshMaterial3d>(e);
        if (m && world.has<gfx::Mesh3d>(e)) return *m;
        // Pushed in reverse because the stack hands back the last one first; this way the first
        // child is visited first.
        if (const auto* kids = world.get<whorl::Children>(e))
            for (auto it = kids->entities.rbegin(); it != kids->entities.rend(); ++it) stack.push_back(*it);
    }
    return std::nullopt;
}

}  // namespace

whorl::Result<PieceFile> piece_file_from_json(std::string_view text) {
    json::Reader r(text);
    auto file = read_file(r);
    if (!file) return std::unexpected(whorl::Error(file.error().text()));
    return std::move(*file);
}

// Counts are compared after whole division: 12 position floats are 4 vertices, which need 4
// normals, 4 texture coordinates and indices from 0 to 3. One or two floats left over are ignored
// here, as they are by the mesh builder.
whorl::Result<void> piece_file_check(const PieceFile& file) {
    for (std::size_t k = 0; k < file.pieces.size(); ++k) {
        const PieceData& p = file.pieces[k];
        const std::size_t vertices = p.p.size() / 3;
        if (p.n.size() / 3 != vertices || p.uv.size() / 2 != vertices)
            return std::unexpected(whorl::Error(fmt::format("piece {}: normals or texture coordinates for another "
                                                            "vertex count than its {} positions",
                                                            k, vertices)));
        for (std::uint32_t i : p.i)
            if (i >= vertices)
                return std::unexpected(
                    whorl::Error(fmt::format("piece {}: index {} past its {} vertices", k, i, vertices)));
    }
    return {};
}

// Indices are copied unchecked, so pieces from a file must pass piece_file_check first. A piece
// keeps its offset beside the mesh, as the vertices do not contain it.
std::vector<CachedPiece> destroyable_view_build_piece_mesh(const std::vector<PieceData>& pieces,
                                                           whorl::Assets<gfx::Mesh>& meshes) {
    std::vector<CachedPiece> out;
    out.reserve(pieces.size());
    for (const PieceData& d : pieces) {
        gfx::Mesh m;
        for (std::size_t v = 0; v + 3 <= d.p.size(); v += 3) m.positions.emplace_back(d.p[v], d.p[v + 1], d.p[v + 2]);
        for (std::size_t v = 0; v + 3 <= d.n.size(); v += 3) m.normals.emplace_back(d.n[v], d.n[v + 1], d.n[v + 2]);
        for (std::size_t v = 0; v + 2 <= d.uv.size(); v += 2) m.uvs.emplace_back(d.uv[v], d.uv[v + 1]);
        m.indices = d.i;
        out.push_back({d.at, meshes.add(std::move(m))});
    }
    return out;
}

// The wall's model, its 0.8 factor and the wall flag apply just when the definition names no model
// of its own; a wall with one is treated like any other prop.
std::optional<PropModel> destroyable_view_model(const gs_sim::DestroyableDef& def) {
    PropModel look;
    if (!def.model.empty()) {
        look.model = def.model;
    } else if (def.name == kDestructibleWall) {
        look = {std::string(kDestructibleWallModel), 0.8f, true};
    } else {
        return std::nullopt;
    }
    if (!model_path_is_safe(look.model)) return std::nullopt;
    return look;
}

// Goes through destroyable_view_model as the spawning does, so the path asked for here is the one
// used later. Names that are not in the table or have no definition are passed over.
void destroyable_view_preload(whorl::World& world, const gs_sim::FloorPlan& plan) {
    if (plan.destroyables.empty()) return;
    const gs_sim::DestroyableTable& table = gs_sim::feature_prop_table(world);
    for (const gs_sim::PlannedDestroyable& d : plan.destroyables) {
        const auto it = table.find(d.name);
        if (it == table.end() || !it->second) continue;
        if (const auto look = destroyable_view_model(*it->second)) props_view_preload_model(world, look->model);
    }
}

void destroyable_view_spawn(whorl::World& world) {
    auto& seen = world.init_resource<DestroyableViewSeen>();
    const whorl::Tick since = seen.tick;
    std::vector<std::pair<gs_sim::SimId, gs_sim::Destroyable>> fresh;
    whorl::query<const gs_sim::SimId&, const gs_sim::Destroyable&, whorl::Added<gs_sim::Destroyable>>(world, since)
        .for_each([&](const gs_sim::SimId& id, const gs_sim::Destroyable& d) { fresh.emplace_back(id, d); });
    // The tick is recorded and then advanced, so a prop added after this pass gets a later tick
    // and is found next time. It must happen before the early return, or the same range would be
    // searched again.
    world.resource_mut<DestroyableViewSeen>().tick = world.change_tick();
    world.increment_change_tick();
    if (fresh.empty()) return;
    auto& server = world.resource_mut<whorl::AssetServer>();
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (const auto& [id, d] : fresh) {
        if (!d.def) continue;
        const auto look = destroyable_view_model(*d.def);
        // A prop without a usable model gets no PropView, and so destroyable_view_break does not
        // throw pieces for it.
        if (!look) continue;
        const float f = look->scale;
        Transform t;
        t.translation = view_position(d.position);
        t.rotation = view_yaw_radians(d.yaw);
        const glm::vec3 q = d.def->scale;
        // Simulation height is z and view height is y, so the last two swap: a prop scale of (1,
        // 1, 2) with a definition scale of 1 and a factor of 0.8 gives (0.8, 1.6, 0.8).
        t.scale = glm::vec3(d.scale.x * q.x * f, d.scale.z * q.z * f, d.scale.y * q.y * f);
        auto e = cmd.spawn(PropView{id}, t, Visibility::Inherited, LevelScoped{},
                           gfx::SceneInstance{props_view_scene(server, look->model)});
        if (look->wall) e.insert(WallRise{0.0f, 0.8f});
    }
    // Nothing is spawned until this point; applying here lets the break step of the same frame see
    // the new views.
    buffer.apply(world);
}

// Walks the views rather than the simulation's props, and handles two cases: a prop that is gone
// takes its view with it, and a prop out of health hides its view and throws its pieces once.
void destroyable_view_break(whorl::World& world) {
    auto& broken = world.init_resource<DestroyablesBroken>();
    const auto* index = world.get_resource<gs_sim::SimIndex>();
    if (index == nullptr) return;
    std::vector<std::pair<whorl::Entity, gs_sim::SimId>> views;
    whorl::query<whorl::Entity, const PropView&>(world).for_each(
        [&](whorl::Entity e, const PropView& v) { views.emplace_back(e, v.prop); });
    if (views.empty()) return;
    whorl::CommandBuffer buffer(world);
    whorl::Commands cmd(buffer);
    for (const auto& [view, id] : views) {
        const auto sim = gs_sim::sim_index_get(*index, id);
        if (!sim || !world.is_alive(*sim)) {
            // Pieces are entities of their own, not children of the view, so they go on falling
            // after this.
            cmd.despawn_recursive(view);
            broken.ids.erase(id.value);
            continue;
        }
        const auto* health = world.get<gs_sim::Health>(*sim);
        const auto* d = world.get<gs_sim::Destroyable>(*sim);
        // Health stays at zero on later frames, so the id set is what makes the break happen once.
        // A prop without health or a definition is left standing.
        if (!health || !d || !d->def || health->current > 0.0 || broken.ids.contains(id.value)) continue;
        broken.ids.insert(id.value);
        // Hidden rather than despawned, because first_material still reads the view's tree below.
        if (auto* v = world.get_mut<Visibility>(view)) *v = Visibility::Hidden;
        const std::string& name = d->def->name;
        auto& cache = world.init_resource<PieceCache>();
        auto it = cache.by_name.find(name);
        if (it == cache.by_name.end()) {
            // An empty result is stored too, so a prop without usable pieces costs one file read
            // and not one per break.
            auto pieces = load_pieces(world, name);
            it = world.resource_mut<PieceCache>().by_name.emplace(name, std::move(pieces)).first;
        }
        if (!it->second) {
            log.info("prop {} broke: no pieces", name);
            continue;
        }
        const auto& pieces = *it->second;
        log.info("prop {} broke: {} pieces", name, pieces.size());
        gfx::MeshMaterial3d material;
        // The pieces all take the first material found in the model; if the tree holds none, they
        // share a plain default one.
        if (auto m = first_material(world, view)) {
            material = *m;
        } else {
            material.handle = whorl::detail::assets_in<gfx::StandardMaterial>(world).add(gfx::StandardMaterial{});
        }
        const glm::vec3 p = view_position(d->position);
        const glm::quat r = view_yaw_radians(d->yaw);
        const glm::vec3 s = d->scale;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const glm::vec3 at = pieces[k].at;
            // From centimetres to metres with y and z swapped: (50, 20, 100) at scale 1 becomes
            // (0.5, 1.0, 0.2).
            const glm::vec3 o = glm::vec3(at.x * s.x, at.z * s.z, at.y * s.y) * 0.01f;
            Transform t;
            t.translation = p + r * o;
            t.rotation = r;
            t.scale = view_scale(s);
            // The horizontal direction from the prop's origin to the piece, which is the way it
            // will fly.
            glm::vec2 radial(t.translation.x - p.x, t.translation.z - p.z);
            // A piece straight above the origin has length 0, so inv is infinite; the finite test
            // then sends it along +x instead of spreading NaN.
            const float inv = 1.0f / std::sqrt(radial.x * radial.x + radial.y * radial.y);
            radial = inv > 0.0f && std::isfinite(inv) ? radial * inv : glm::vec2(1.0f, 0.0f);
            // Varies the throw between -1 and 1 by piece index, without randomness, so a prop
            // breaks the same way each time.
            const float w = std::sin(2.399f * static_cast<float>(k));
            Piece piece;
            // A stronger outward throw comes with a weaker upward one. Piece 0 has w = 0 and gets
            // 1.6 m/s out and 1.2 up; piece 1 has w of about 0.68 and gets about 1.92 out and 0.96
            // up.
            piece.velocity = {1.6f * (1.0f + 0.3f * w) * radial.x, 1.2f * (1.0f - 0.3f * w),
                              1.6f * (1.0f + 0.3f * w) * radial.y};
            // A horizontal axis at right angles to the flight, so the piece tumbles along its
            // path.
            const glm::vec3 axis = view_normalized_or_zero({-radial.y, 0.0f, radial.x});
            piece.spin_axis = axis == glm::vec3(0.0f) ? glm::vec3(0.0f, 0.0f, 1.0f) : axis;
            piece.spin_speed = 4.0f * (1.0f + 0.5f * w);
            // The prop's base height in metres stands in for the ground; the pieces are not tested
            // against level geometry.
            piece.floor = d->position.z * 0.01f;
            piece.base_scale = t.scale;
            cmd.spawn(gfx::Mesh3d{pieces[k].piece_mesh}, material, t, Visibility::Inherited, piece, LevelScoped{});
        }
    }
    buffer.apply(world);
}

// Ages and moves the pieces by the frame's time step. Age runs on after a piece has come to rest,
// so resting pieces shrink and go too.
void destroyable_view_pieces_fall(whorl::World& world) {
    const float dt = view_clock(world).dt;
    std::vector<whorl::Entity> gone;
    whorl::query<whorl::Entity, Piece&, Transform&>(world).for_each([&](whorl::Entity e, Piece& p, Transform& t) {
        p.age += dt;
        if (p.age >= 4.5f) {
            // Removal waits until the query is done, since despawning would change what it walks
            // over.
            gone.push_back(e);
            return;
        }
        // A velocity of exactly zero marks a piece at rest, which gravity must no longer pull on.
        if (p.velocity != glm::vec3(0.0f)) {
            p.velocity.y -= 9.8f * dt;
            t.translation += p.velocity * dt;
            // Multiplied from the left, so the spin axis stays fixed in the world instead of
            // turning with the piece.
            t.rotation = view_axis_angle(p.spin_axis, p.spin_speed * dt) * t.rotation;
            if (t.translation.y <= p.floor + 0.03f) {
                t.translation.y = p.floor + 0.03f;
                // Gravity brings a landed piece back to this height each frame, so the damping
                // works per frame: a slide of 1.6 m/s drops to 0.56, 0.196, 0.069 and 0.024, and
                // the last is below 0.05 and stops it.
                p.velocity.x *= 0.35f;
                p.velocity.z *= 0.35f;
                p.spin_speed *= 0.35f;
                // Cleared before the length test, so that the slide alone decides whether the
                // piece has stopped.
                p.velocity.y = 0.0f;
                if (glm::length(p.velocity) < 0.05f) p.velocity = glm::vec3(0.0f);
            }
        }
        // Worked from the starting scale, since shrinking the current one would compound over
        // frames. At age 3.0 the factor is 1 - 1.5 / 3 = 0.5.
        if (p.age > 1.5f) t.scale = p.base_scale * (1.0f - std::min((p.age - 1.5f) / 3.0f, 1.0f));
    });
    for (whorl::Entity e : gone) world.despawn_recursive(e);
}

}  // namespace gs_client
