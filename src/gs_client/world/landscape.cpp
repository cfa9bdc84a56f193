/*
 * Turns a level's landscape JSON into one extended material per component and hangs it on the
 * scene meshes of the same name. A newly added LandscapeLevel starts landscape_build_materials,
 * which parses the file, requests the images and fills the shared Landscapes resource.
 * landscape_assign_materials then looks up new mesh names in that map, while
 * landscape_finish_stacks works off its pending list as images arrive. Materials have to be in the
 * map before the mesh names appear, since names are looked up once. The shader text and
 * landscape_blend_weights hold the same blend twice and must change together.
 */
#include "gs_client/world/landscape.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gs_client/world/map_view.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"

namespace gs_client {

namespace {

using Json = nlohmann::json;
constexpr whorl::Logger log{"gs_client::landscape"};
// Has to equal HEIGHT_BAND in the shader text below, or landscape_blend_weights gives other
// weights than the ones drawn.
constexpr float kHeightBand = 0.2f;
// Stands in when "repeat_quads" is missing or unusable; it ends up in color.w as 1 / 8 = 0.125.
constexpr float kDefaultRepeat = 8.0f;

// The surface function: weights from the weightmap, four slots sampled from
// the three stacks with explicit gradients, then the height blend.
constexpr std::string_view kLandscapeGlsl = R"(uniform sampler2DArray base_tex;
uniform sampler2DArray normal_tex;
uniform sampler2DArray rough_tex;
uniform sampler2D weight_tex;
const float HEIGHT_BAND = 0.2;
float landscape_channel(vec4 w, int c) {
    if (c == 0) return w.r;
    if (c == 1) return w.g;
    if (c == 2) return w.b;
    if (c == 3) return w.a;
    return 0.0;
}
void ext_surface(inout Surface s) {
    ivec4 channels = u_ext_iparams[0];
    ivec4 stack = u_ext_iparams[1];
    vec4 scale_bias = u_ext_params[0];
    vec4 color = u_ext_params[1];
    vec4 tiling = u_ext_params[2];
    vec2 wuv = u_has_uv0 ? s.uv * scale_bias.xy + scale_bias.zw : vec2(0.5);
    vec4 wm = texture(weight_tex, wuv);
    float w[4];
    float total = 0.0;
    for (int i = 0; i < 4; ++i) {
        w[i] = landscape_channel(wm, channels[i]);
        total += w[i];
    }
    for (int i = 0; i < 4; ++i) w[i] = total < 0.001 ? (i == 0 ? 1.0 : 0.0) : w[i] / total;
    vec2 uv0 = s.world.xz * color.w;
    vec2 gx = dFdx(uv0);
    vec2 gy = dFdy(uv0);
    vec3 base[4];
    vec3 nrm[4];
    vec4 rmah[4];
    for (int i = 0; i < 4; ++i) {
        if (stack[i] < 0) {
            base[i] = color.rgb;
            nrm[i] = vec3(0.0, 0.0, 1.0);
            rmah[i] = vec4(0.15, 0.15, 1.0, 0.5);
        } else {
            float t = tiling[i];
            vec3 at = vec3(uv0 * t, float(stack[i]));
            base[i] = textureGrad(base_tex, at, gx * t, gy * t).rgb;
            nrm[i] = textureGrad(normal_tex, at, gx * t, gy * t).rgb * 2.0 - 1.0;
            rmah[i] = textureGrad(rough_tex, at, gx * t, gy * t);
        }
    }
    float h[4];
    float top = -1.0;
    for (int i = 0; i < 4; ++i) {
        h[i] = w[i] > 0.0 ? rmah[i].a + w[i] : -1.0;
        top = max(top, h[i]);
    }
    float hw[4];
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        hw[i] = w[i] > 0.0 ? max(h[i] - (top - HEIGHT_BAND), 0.0) : 0.0;
        sum += hw[i];
    }
    if (sum > 0.0) {
        for (int i = 0; i < 4; ++i) w[i] = hw[i] / sum;
    }
    vec3 colour = vec3(0.0);
    vec3 nt = vec3(0.0);
    float rough = 0.0;
    float ao = 0.0;
    for (int i = 0; i < 4; ++i) {
        colour += w[i] * base[i];
        nt += w[i] * nrm[i];
        rough += w[i] * rmah[i].r;
        ao += w[i] * rmah[i].b;
    }
    s.base_color = vec4(colour, 1.0);
    s.roughness = clamp(rough, 0.05, 1.0);
    s.metallic = 0.0;
    s.occlusion = ao;
    // The texture's +u runs along world X and its up along -Z.
    vec3 N = normalize(s.normal);
    vec3 T = normalize(vec3(1.0, 0.0, 0.0) - N * N.x);
    vec3 B = cross(N, T);
    vec3 n = normalize(vec3(nt.x, nt.y, max(nt.z, 0.05)));
    s.normal = normalize(n.x * T + n.y * B + n.z * N);
}
)";

// Yields null both for a missing key and for a value that is no object, so lookups can be chained
// without a throw on malformed files. The pointer aims into `obj` and lives only as long as it
// does.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

bool is_text(const Json* j) { return j != nullptr && j->is_string(); }

float number_or(const Json* j, float fallback) {
    return j != nullptr && j->is_number() ? j->get<float>() : fallback;
}

// An absent "stacks", an absent key and a value that is no string all come out as the empty
// string, which landscape_safe_path refuses.
std::string stack_path(const Json& file, std::string_view key) {
    const Json* stacks = member(file, "stacks");
    const Json* p = stacks ? member(*stacks, key) : nullptr;
    return is_text(p) ? p->get<std::string>() : std::string();
}

whorl::ImageLoaderSettings stack_settings(std::uint32_t layers, bool srgb) {
    whorl::ImageLoaderSettings s;
    s.srgb = srgb;
    // The chain is made here once the pixels are in, not by the renderer.
    s.mipmaps = false;
    // A file without textured layers still needs one array layer, so zero is raised to 1.
    s.array_layers = std::max<std::uint32_t>(layers, 1);
    s.sampler.mag = s.sampler.min = s.sampler.mipmap = whorl::ImageFilter::Linear;
    // The shader's coordinates are world positions times a factor and run far outside 0..1, so the
    // stacks must wrap.
    s.sampler.address_u = s.sampler.address_v = whorl::ImageAddress::Repeat;
    s.sampler.anisotropy = 8;
    s.sampler.lod_min = 0.0f;
    s.sampler.lod_max = 32.0f;
    return s;
}

// Weights are plain data, hence no sRGB decoding. Clamping keeps the linear filter from mixing in
// texels of the opposite edge along a component's border. Unlike the stacks, these maps never
// enter the pending list, so their mips are requested here.
whorl::ImageLoaderSettings weightmap_settings() {
    whorl::ImageLoaderSettings s;
    s.srgb = false;
    s.mipmaps = true;
    s.sampler.mag = s.sampler.min = s.sampler.mipmap = whorl::ImageFilter::Linear;
    s.sampler.address_u = s.sampler.address_v = s.sampler.address_w = whorl::ImageAddress::ClampToEdge;
    s.sampler.anisotropy = 1;
    return s;
}

// The tick a system saw last, one per system.
template <int N>
struct SeenTick {
    whorl::Tick tick = 0;
};

// Hands back the tick stored by the previous call with the same N and stores a new one; the first
// call gives 0. N makes a separate resource type, so the build system (0) and the assign system
// (1) don't move each other's mark and miss additions.
template <int N>
whorl::Tick advance(whorl::World& world) {
    auto& seen = world.init_resource<SeenTick<N>>();
    const whorl::Tick since = seen.tick;
    seen.tick = world.increment_change_tick();
    return since;
}

}  // namespace

bool landscape_safe_path(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos ||
        p.find(':') != std::string_view::npos)
        return false;
    // Compares whole segments, so "maps/../x" is refused while "maps/a..b" passes. At the last
    // segment find gives npos, min turns that into the size, and the next start of size + 1 ends
    // the loop.
    std::size_t at = 0;
    while (at <= p.size()) {
        const std::size_t end = std::min(p.find('/', at), p.size());
        if (p.substr(at, end - at) == "..") return false;
        at = end + 1;
    }
    return true;
}

// Members of the wrong type read as missing. The layers must be read before the components,
// because each component starts from a copy of the finished slots.
LandscapeFile landscape_read(const Json& file) {
    LandscapeFile out;
    for (int k = 0; k < 3; ++k) out.stacks[k] = stack_path(file, std::array{"base", "normal", "rough"}[k]);
    const Json* layers = member(file, "layers");
    std::uint32_t textured = 0;
    if (layers != nullptr && layers->is_array()) {
        out.layer_entries = layers->size();
        for (const Json& l : *layers) {
            if (is_text(member(l, "base"))) ++textured;
        }
        // Array rows are numbered over textured layers alone, while slots follow the list. With
        // layers textured, colour, textured, textured, textured the slots get rows 0, -1, 1, 2 and
        // `rows` becomes 4: the fifth layer has no slot but still takes up a row of the image, so
        // it must count for the cut.
        std::int32_t k = 0;
        for (std::size_t i = 0; i < layers->size() && i < 4; ++i) {
            const Json& l = (*layers)[i];
            const int slot = static_cast<int>(i);
            // All slots share one colour, so among the first four entries the last colour layer
            // sets it for every colour-only slot.
            if (is_text(member(l, "base"))) {
                out.slots.stack[slot] = k++;
            } else if (const Json* c = member(l, "color"); c != nullptr && c->is_array()) {
                // Entries missing or not numbers read 0.1.
                for (int ch = 0; ch < 3; ++ch)
                    out.slots.color[ch] =
                        static_cast<std::size_t>(ch) < c->size() ? number_or(&(*c)[static_cast<std::size_t>(ch)], 0.1f)
                                                                 : 0.1f;
            }
            out.slots.tiling[slot] = number_or(member(l, "tiling"), 1.0f);
        }
    }
    out.rows = std::max<std::uint32_t>(textured, 1);
    // Zero, negative or endless repeats would make the coordinates infinite.
    float repeat = number_or(member(file, "repeat_quads"), kDefaultRepeat);
    // The negated comparison also catches NaN, which a plain `repeat <= 0` would let through.
    if (!(repeat > 0.0f) || !std::isfinite(repeat)) repeat = kDefaultRepeat;
    // Stored as the reciprocal because the shader multiplies: 8 becomes 0.125, and world x from 0
    // to 8 covers one repeat at tiling 1.
    out.slots.color.w = 1.0f / repeat;
    const Json* components = member(file, "components");
    if (components != nullptr && components->is_object()) {
        out.component_entries = components->size();
        // nlohmann's object keeps its keys sorted: ascending names.
        for (const auto& [name, c] : components->items()) {
            const Json* maps = member(c, "weightmaps");
            // A component needs a first weightmap path to be usable. Skipped ones still count in
            // component_entries, so that number can exceed components.size().
            if (maps == nullptr || !maps->is_array() || maps->empty() || !(*maps)[0].is_string()) continue;
            LandscapeComponent comp;
            comp.name = name;
            comp.weightmap = (*maps)[0].get<std::string>();
            comp.params = out.slots;
            const Json* ch = member(c, "channels");
            for (std::size_t i = 0; i < 4; ++i) {
                // Starts at -1, which paints nothing; each `continue` below leaves the slot that
                // way.
                comp.params.channels[static_cast<int>(i)] = -1;
                if (ch == nullptr || !ch->is_array() || i >= ch->size()) continue;
                const Json& pair = (*ch)[i];
                // A pair is (weightmap index, channel). Only the first weightmap is bound, so
                // pairs that name another one are dropped: [[0, 0], [0, 2], [1, 0]] gives channels
                // 0, 2, -1, -1.
                if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number_integer() || pair[0].get<std::int64_t>() != 0 ||
                    !pair[1].is_number_integer())
                    continue;
                const auto v = pair[1].get<std::int64_t>();
                // Clamped instead of cut to 32 bits: 4294967296 would wrap to 0 and wrongly paint
                // with the red channel, whereas INT32_MAX matches no channel.
                comp.params.channels[static_cast<int>(i)] =
                    static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
            }
            const Json* sb = member(c, "scale_bias");
            for (std::size_t i = 0; i < 4; ++i)
                comp.params.scale_bias[static_cast<int>(i)] =
                    sb != nullptr && sb->is_array() && i < sb->size() ? number_or(&(*sb)[i], 0.0f) : 0.0f;
            out.components.push_back(std::move(comp));
        }
    }
    return out;
}

// Takes the path from the JSON itself, not from LandscapeFile::stacks. `layers` must be the `rows`
// of the same file, or the row numbers in the slots point at the wrong textures.
whorl::Handle<whorl::Texture> landscape_load_stack(whorl::AssetServer& server, std::string_view key, const Json& file,
                                                   std::uint32_t layers, bool srgb) {
    const std::string path = stack_path(file, key);
    if (!landscape_safe_path(path)) return {};
    return server.load<whorl::Texture>(path, stack_settings(layers, srgb));
}

// Worked through for two textured slots with weights 0.6 and 0.4 and heights 0.5 and 0.6: the sums
// are 1.1 and 1.0, the band starts at 0.9, what rises above it is 0.2 and 0.1, and the result is
// about 0.67 and 0.33. With both heights at 0.5 the second slot only reaches 0.9 and drops out.
std::array<float, 4> landscape_blend_weights(const LandscapeParams& p, glm::vec4 wm, const std::array<float, 4>& heights) {
    std::array<float, 4> w{};
    float total = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const int c = p.channels[i];
        w[static_cast<std::size_t>(i)] = c >= 0 && c <= 3 ? wm[c] : 0.0f;
        total += w[static_cast<std::size_t>(i)];
    }
    // An unpainted spot would divide by nearly zero; it goes wholly to slot 0 instead.
    for (std::size_t i = 0; i < 4; ++i) w[i] = total < 0.001f ? (i == 0 ? 1.0f : 0.0f) : w[i] / total;
    std::array<float, 4> h{};
    float top = -1.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        // A colour-only slot has the flat height 0.5.
        const float tex = p.stack[static_cast<int>(i)] < 0 ? 0.5f : heights[i];
        // The -1 keeps a slot without weight out of `top`; otherwise a tall but unpainted texture
        // would push the painted ones below the band.
        h[i] = w[i] > 0.0f ? tex + w[i] : -1.0f;
        top = std::max(top, h[i]);
    }
    std::array<float, 4> hw{};
    float sum = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        hw[i] = w[i] > 0.0f ? std::max(h[i] - (top - kHeightBand), 0.0f) : 0.0f;
        sum += hw[i];
    }
    // With finite input the highest slot keeps the whole band, so the sum is above zero; NaN
    // weights fail the test and skip the division.
    if (sum > 0.0f)
        for (std::size_t i = 0; i < 4; ++i) w[i] = hw[i] / sum;
    return w;
}

whorl::gfx::ExtendedMaterial landscape_material(const LandscapeParams& p,
                                                const std::array<whorl::Handle<whorl::Texture>, 3>& stacks,
                                                whorl::Handle<whorl::Texture> weightmap) {
    whorl::gfx::ExtendedMaterial m;
    // The surface function overwrites roughness, metallic and occlusion per fragment; it leaves
    // reflectance alone.
    m.base.perceptual_roughness = 0.9f;
    m.base.reflectance = 0.3f;
    m.surface = std::string(kLandscapeGlsl);
    landscape_bind_group(p, stacks, std::move(weightmap), m);
    return m;
}

void landscape_bind_group(const LandscapeParams& p, const std::array<whorl::Handle<whorl::Texture>, 3>& stacks,
                          whorl::Handle<whorl::Texture> weightmap, whorl::gfx::ExtendedMaterial& m) {
    // The indexes here are the ones ext_surface reads from u_ext_iparams and u_ext_params, and the
    // names below must match its sampler uniforms.
    m.iparams[0] = p.channels;
    m.iparams[1] = p.stack;
    m.params[0] = p.scale_bias;
    m.params[1] = p.color;
    m.params[2] = p.tiling;
    m.textures = {{"base_tex", stacks[0]}, {"normal_tex", stacks[1]}, {"rough_tex", stacks[2]},
                  {"weight_tex", std::move(weightmap)}};
}

void landscape_build_materials(whorl::World& world) {
    const whorl::Tick since = advance<0>(world);
    // Names are copied out first, because the loop below adds resources and assets to the world.
    std::vector<std::string> levels;
    whorl::query<const LandscapeLevel&, whorl::Added<LandscapeLevel>>(world, since).for_each(
        [&](const LandscapeLevel& l) { levels.push_back(l.name); });
    // The tick has already moved on, so the asset server must exist before a LandscapeLevel is
    // spawned.
    if (levels.empty() || !world.has_resource<whorl::AssetServer>()) return;
    for (const std::string& level : levels) {
        auto text = gs_sim::process_asset_root().read(fmt::format("recovered/maps/{}-landscape.json", level));
        // A level without a readable file is passed over and its meshes keep their standard
        // materials.
        if (!text) continue;
        auto doc = whorl::json::parse_document(*text);
        if (!doc) continue;
        const Json& file = *doc;
        const LandscapeFile read = landscape_read(file);
        auto& server = world.resource_mut<whorl::AssetServer>();
        const std::array<whorl::Handle<whorl::Texture>, 3> stacks = {
            landscape_load_stack(server, "base", file, read.rows, true),
            landscape_load_stack(server, "normal", file, read.rows, false),
            landscape_load_stack(server, "rough", file, read.rows, false)};
        auto& landscapes = world.init_resource<Landscapes>();
        // A null handle has no load to wait for, so it stays out of the pending list.
        for (const auto& s : stacks)
            if (!s.is_null()) landscapes.pending.push_back(s);
        auto& materials = whorl::detail::assets_in<whorl::gfx::ExtendedMaterial>(world);
        for (const LandscapeComponent& c : read.components) {
            whorl::Handle<whorl::Texture> weightmap =
                landscape_safe_path(c.weightmap)
                    ? world.resource_mut<whorl::AssetServer>().load<whorl::Texture>(c.weightmap, weightmap_settings())
                    : whorl::Handle<whorl::Texture>{};
            // Keyed by component name across levels: a later level with the same name replaces the
            // entry, while meshes already swapped hold on to their own handle.
            landscapes.materials.insert_or_assign(
                c.name, materials.add(landscape_material(c.params, stacks, std::move(weightmap))));
        }
        log.info("landscape of {}: {} components, {} layers", level, read.component_entries, read.layer_entries);
    }
}

void landscape_assign_materials(whorl::World& world) {
    const whorl::Tick since = advance<1>(world);
    const auto* landscapes = world.get_resource<Landscapes>();
    if (landscapes == nullptr || landscapes->materials.empty()) return;
    // Swaps are gathered first and applied afterwards, so components aren't added or removed while
    // the query walks them.
    std::vector<std::pair<whorl::Entity, whorl::Handle<whorl::gfx::ExtendedMaterial>>> swaps;
    whorl::query<whorl::Entity, const whorl::gfx::GltfMeshName&, whorl::Added<whorl::gfx::GltfMeshName>>(world, since)
        .for_each([&](whorl::Entity e, const whorl::gfx::GltfMeshName& n) {
            auto it = landscapes->materials.find(n.value);
            if (it != landscapes->materials.end()) swaps.emplace_back(e, it->second);
        });
    for (auto& [e, h] : swaps) {
        // The standard material is taken off so the mesh isn't left with two.
        world.remove<whorl::gfx::MeshMaterial3d>(e);
        world.insert(e, whorl::gfx::MeshExtendedMaterial{std::move(h)});
    }
}

void landscape_finish_stacks(whorl::World& world) {
    auto* landscapes = world.get_resource_mut<Landscapes>();
    if (landscapes == nullptr || landscapes->pending.empty()) return;
    auto* images = world.get_resource_mut<whorl::Assets<whorl::Texture>>();
    if (images == nullptr) return;
    const auto* server = world.get_resource<whorl::AssetServer>();
    // Returning true takes a stack off the list. One that is neither loaded nor failed stays and
    // is looked at again next time.
    std::erase_if(landscapes->pending, [&](const whorl::Handle<whorl::Texture>& h) {
        if (!images->contains(h.id())) {
            // A stack that failed will never come: the white image stands in.
            return server != nullptr && server->load_state(h) == whorl::LoadState::Failed;
        }
        // Taken for writing: the renderer uploads it again, with the chain.
        whorl::generate_mips(*images->get_mut(h.id()));
        // Leaving the list here is what makes the chain once only; a stack that stayed would be
        // rebuilt and uploaded again on every run.
        return true;
    });
}

void landscape_plugin(whorl::App& app) {
    app.init_resource<Landscapes>();
    whorl::init_asset<whorl::gfx::ExtendedMaterial>(app);
    // Listed in the order of their data: the build fills the map that the assignment searches and
    // the list that the last one empties.
    app.add_systems(whorl::Frame, whorl::sys<&landscape_build_materials>());
    app.add_systems(whorl::Frame, whorl::sys<&landscape_assign_materials>());
    app.add_systems(whorl::Frame, whorl::sys<&landscape_finish_stacks>());
}

}  // namespace gs_client
