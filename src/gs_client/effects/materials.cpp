// Material overrides for converted glTF materials and unresolved meshes.
#include "gs_client/effects/materials.hpp"

#include <filesystem>

#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::materials"};

using Json = nlohmann::json;

// Looks up a key without throwing: a value that is not an object, or a missing key, yields a
// shared static null, so callers can go straight to a type test. Otherwise the reference points
// into v and lives no longer than v does.
const Json& at(const Json& v, std::string_view key) {
    static const Json null;
    if (!v.is_object()) return null;
    auto it = v.find(key);
    return it == v.end() ? null : *it;
}

// Reads the first three elements as a colour and ignores further ones. An element that is not a
// number becomes bad, so [0.5, "x", 1] with bad 1.0 gives (0.5, 1, 1). A value that is not an
// array, or a shorter array, gives nullopt.
std::optional<glm::vec3> rgb(const Json& v, float bad) {
    if (!v.is_array() || v.size() < 3) return std::nullopt;
    glm::vec3 c(bad);
    for (int i = 0; i < 3; ++i)
        if (v[static_cast<std::size_t>(i)].is_number()) c[i] = v[static_cast<std::size_t>(i)].get<float>();
    return c;
}

std::optional<Json> read_json(const gs_sim::AssetRoot& root, std::string_view rel) {
    return fx_json::read_file(root, rel);
}

}  // namespace

// Paths from data stay inside the asset root.
bool materials_safe_asset_path(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos || p.find(':') != std::string_view::npos)
        return false;
    // Whole segments between slashes are compared, so "a/.." is refused at its second segment
    // while "a..b/c" passes. The last segment has no slash after it, so j is capped at the length.
    for (std::size_t i = 0; i <= p.size();) {
        const auto j = std::min(p.find('/', i), p.size());
        if (p.substr(i, j - i) == "..") return false;
        i = j + 1;
    }
    return true;
}

namespace {

// An empty handle means no server or a refused path. Requested handles are also appended to
// textures, from where materials_apply_overrides reports the new ones as loading.
whorl::Handle<whorl::Texture> load_texture(whorl::AssetServer* server, const std::string& path,
                                           std::vector<whorl::Handle<whorl::Texture>>& textures) {
    if (server == nullptr || !materials_safe_asset_path(path)) return {};
    auto h = server->load<whorl::Texture>(path);
    textures.push_back(h);
    return h;
}

}  // namespace

// Fields are tested one by one, so a value of the wrong type or an unknown alpha word leaves just
// that field at its default and the rest of the entry still counts.
MaterialOverride materials_read_override(const Json& v) {
    MaterialOverride o;
    if (const auto& a = at(v, "alpha"); a.is_string()) {
        const auto& s = a.get_ref<const std::string&>();
        if (s == "mask") o.alpha = whorl::gfx::AlphaMode::Mask;
        if (s == "blend") o.alpha = whorl::gfx::AlphaMode::Blend;
        if (s == "add") o.alpha = whorl::gfx::AlphaMode::Add;
        if (s == "multiply") o.alpha = whorl::gfx::AlphaMode::Multiply;
    }
    if (const auto& c = at(v, "clip"); c.is_number()) o.clip = c.get<float>();
    if (const auto& d = at(v, "double_sided"); d.is_boolean()) o.double_sided = d.get<bool>();
    if (const auto& t = at(v, "base_texture"); t.is_string()) o.base_texture = t.get<std::string>();
    if (const auto& t = at(v, "emissive_texture"); t.is_string()) o.emissive_texture = t.get<std::string>();
    o.tint = rgb(at(v, "tint"), 1.0f);
    if (const auto& op = at(v, "opacity"); op.is_number()) o.opacity = op.get<float>();
    o.emissive = rgb(at(v, "emissive"), 1.0f);
    return o;
}

// The result decides what materials_apply_overrides does with the mesh: a colour means a water
// material, nullopt means the entity is hidden. Colour components that are not numbers become 0.1.
std::optional<glm::vec3> materials_read_unresolved_mesh(const Json& v) {
    const auto& look = at(v, "look");
    if (!look.is_string() || look.get_ref<const std::string&>() != "water") return std::nullopt;
    return rgb(at(v, "color"), 0.1f);
}

std::map<std::string, MaterialOverride, std::less<>> materials_build_override_map(const Json& doc) {
    std::map<std::string, MaterialOverride, std::less<>> out;
    if (doc.is_object())
        for (const auto& [k, v] : doc.items()) out.emplace(k, materials_read_override(v));
    return out;
}

std::map<std::string, std::optional<glm::vec3>, std::less<>> materials_build_unresolved_map(const Json& doc) {
    std::map<std::string, std::optional<glm::vec3>, std::less<>> out;
    if (doc.is_object())
        for (const auto& [k, v] : doc.items()) out.emplace(k, materials_read_unresolved_mesh(v));
    return out;
}

whorl::gfx::StandardMaterial materials_build_override(const whorl::gfx::StandardMaterial& m, const MaterialOverride& o,
                                                      whorl::AssetServer* server,
                                                      std::vector<whorl::Handle<whorl::Texture>>& textures) {
    // The converted material is copied, not edited, because entities that were not switched over
    // may still use it.
    auto out = m;
    if (o.alpha) {
        out.alpha_mode = *o.alpha;
        if (*o.alpha == whorl::gfx::AlphaMode::Mask) out.alpha_cutoff = o.clip;
        // Alpha starts over at 1 here, then the tint keeps it and opacity has the last word. From
        // a converted alpha of 0.4, a blend override with a tint ends at 1.0, the same with
        // opacity 0.5 ends at 0.5, and a tint alone keeps 0.4.
        out.base_color.a = 1.0f;
    }
    // An override can switch this on but not off: false leaves the converted value in place.
    if (o.double_sided) out.double_sided = true;
    if (o.base_texture) out.base_color_texture = load_texture(server, *o.base_texture, textures);
    if (o.tint) out.base_color = glm::vec4(*o.tint, out.base_color.a);
    if (o.opacity) out.base_color.a = *o.opacity;
    if (o.emissive) {
        out.emissive = *o.emissive;
        // The emissive texture counts only together with an emissive colour. A colour without a
        // texture drops the converted one.
        out.emissive_texture = o.emissive_texture ? load_texture(server, *o.emissive_texture, textures)
                                                  : whorl::Handle<whorl::Texture>{};
    }
    return out;
}

whorl::gfx::StandardMaterial materials_water(glm::vec3 colour) {
    whorl::gfx::StandardMaterial m;
    m.base_color = glm::vec4(colour, 0.75f);
    m.alpha_mode = whorl::gfx::AlphaMode::Blend;
    m.perceptual_roughness = 0.08f;
    m.metallic = 0.0f;
    m.reflectance = 0.6f;
    m.double_sided = true;
    return m;
}

// Each way out inserts a MaterialOverrides resource, if only an empty one. An empty override map
// makes materials_apply_overrides return early, which is how --raw-materials and a missing
// overrides file leave the glTF materials as converted.
void materials_load_overrides(whorl::World& world) {
    MaterialOverrides mo;
    if (const auto* raw = world.get_resource<RawMaterials>(); raw != nullptr && raw->on) {
        log.info("--raw-materials: material overrides off");
        world.insert_resource(std::move(mo));
        return;
    }
    const auto root = gs_sim::process_asset_root();
    constexpr std::string_view kOverrides = "recovered/materials/overrides.json";
    auto doc = read_json(root, kOverrides);
    if (!doc) {
        log.warn("no {} (EXTRACTION.md says how to prepare it); glTF materials as converted",
                 (root.root / std::string(kOverrides)).string());
        world.insert_resource(std::move(mo));
        return;
    }
    mo.overrides = materials_build_override_map(*doc);
    log.info("{} material overrides", mo.overrides.size());
    if (auto un = read_json(root, "recovered/materials/unresolved_meshes.json")) mo.unresolved = materials_build_unresolved_map(*un);
    world.insert_resource(std::move(mo));
}

void materials_apply_overrides(whorl::World& world) {
    auto* mo = world.get_resource_mut<MaterialOverrides>();
    if (mo == nullptr) return;
    // The previous tick is taken before it is overwritten, so the Added filter below finds just
    // the entities that got their material extras since the last run.
    const whorl::Tick since = mo->seen;
    mo->seen = world.change_tick();
    if (mo->overrides.empty()) return;
    auto* materials = world.get_resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>();
    if (materials == nullptr) return;
    auto* meshes = world.get_resource_mut<whorl::Assets<whorl::gfx::Mesh>>();
    auto* server = world.get_resource_mut<whorl::AssetServer>();
    struct Fresh {
        whorl::Entity e;
        std::string extras;
        whorl::Handle<whorl::gfx::StandardMaterial> material;
        std::optional<whorl::AssetId<whorl::gfx::Mesh>> mesh;
        std::optional<std::string> mesh_name;
    };
    // The matches are copied out first, so that meshes and materials are changed only after the
    // query has finished.
    std::vector<Fresh> fresh;
    whorl::Query<whorl::Entity, const whorl::gfx::GltfMaterialExtras&, const whorl::gfx::MeshMaterial3d&,
                 const whorl::gfx::Mesh3d*, const whorl::gfx::GltfMeshName*, whorl::Added<whorl::gfx::GltfMaterialExtras>>(
        world, since)
        .for_each([&](whorl::Entity e, const whorl::gfx::GltfMaterialExtras& x, const whorl::gfx::MeshMaterial3d& m,
                      const whorl::gfx::Mesh3d* mesh, const whorl::gfx::GltfMeshName* name) {
            Fresh f{e, x.value, m.handle, std::nullopt, std::nullopt};
            if (mesh != nullptr) f.mesh = mesh->handle.id();
            if (name != nullptr) f.mesh_name = name->value;
            fresh.push_back(std::move(f));
        });
    const std::size_t textures_before = mo->textures.size();
    whorl::CommandBuffer cmd(world);
    for (const auto& f : fresh) {
        std::optional<std::string> source;
        if (auto doc = whorl::json::parse_document(f.extras)) {
            if (const auto& s = at(*doc, "unrealMaterial"); s.is_string()) source = s.get<std::string>();
        }
        if (source) {
            // The insert succeeds only the first time a mesh index turns up, so vertex colours are
            // cleared once per mesh however many entities share it. This happens for a mesh with a
            // source material even if that material has no override.
            if (f.mesh && mo->stripped.insert(f.mesh->index).second && meshes != nullptr) {
                if (const auto* m = meshes->get(*f.mesh); m != nullptr && !m->colors.empty())
                    meshes->get_mut(*f.mesh)->colors.clear();
            }
            auto it = mo->overrides.find(*source);
            if (it == mo->overrides.end()) continue;
            whorl::Handle<whorl::gfx::StandardMaterial> next;
            // Replacements are keyed by the index of the converted material, so entities that
            // share a converted material also share one override material.
            if (auto r = mo->replaced.find(f.material.id().index); r != mo->replaced.end()) {
                next = r->second;
            } else if (const auto* m = materials->get(f.material.id())) {
                // The override is built in full before add changes the collection that m points
                // into.
                next = materials->add(materials_build_override(*m, it->second, server, mo->textures));
                mo->replaced.emplace(f.material.id().index, next);
            } else {
                continue;
            }
            cmd.insert(f.e, whorl::gfx::MeshMaterial3d{next});
            ++mo->changed;
            continue;
        }
        if (!f.mesh_name) continue;
        auto u = mo->unresolved.find(*f.mesh_name);
        if (u == mo->unresolved.end()) continue;
        // A colour in the entry means water, with one material shared by the entities of that mesh
        // name. An entry without a colour hides the entity.
        if (u->second) {
            auto w = mo->water.find(*f.mesh_name);
            if (w == mo->water.end()) w = mo->water.emplace(*f.mesh_name, materials->add(materials_water(*u->second))).first;
            cmd.insert(f.e, whorl::gfx::MeshMaterial3d{w->second});
        } else {
            cmd.insert(f.e, whorl::Visibility::Hidden);
        }
        ++mo->changed;
    }
    // Only the handles appended during this run are reported, hence the count taken before the
    // loop.
    if (mo->textures.size() > textures_before)
        if (auto* loading = world.get_resource_mut<OverrideTexturesLoading>())
            for (std::size_t i = textures_before; i < mo->textures.size(); ++i)
                loading->ids.push_back(mo->textures[i].id().untyped());
    cmd.apply(world);
}

}  // namespace gs_client
