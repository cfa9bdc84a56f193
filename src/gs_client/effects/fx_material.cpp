/*
 * Turns effect material definitions into shader programs and bound textures that the renderer can
 * draw. fx_material_load_definitions reads a JSON table and a shader module, and
 * fx_material_definitions_from makes formulas and texture handles of them. For drawing, an
 * FxMaterial goes through fx_material_custom, which translates its formula, composes the program
 * and keeps both results in FxShaders. When a step fails, the draw falls back to a plain textured
 * look. FxShaders must hold the module before a formula is first asked for, because a failed
 * translation is remembered too.
 */
#include "gs_client/effects/fx_material.hpp"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "data_root/data_file.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/gfx/fx_translate.hpp"
#include "whorl/json_document.hpp"
#include "whorl/log.hpp"

namespace gs_client {
namespace {

constexpr whorl::Logger log{"gs_client::fx_material"};

// Transforms the position and hands the other attributes on unchanged. The input names must match
// those in fx_vertex_attributes, and the outputs must match the inputs of the fragment stage in
// name and type.
constexpr std::string_view kVertex = R"(#version 330 core
#import whorl::view
uniform mat4 u_model;
in vec3 Vertex_Position;
in vec2 Vertex_Uv;
in vec2 Vertex_Uv_1;
in vec4 Vertex_Color;
in vec4 FxDyn;
in vec4 FxMisc;
in vec3 Vertex_Normal;
in vec4 FxDyn1;
in vec4 FxDyn2;
in vec4 FxDyn3;
out vec3 v_world;
out vec2 v_uv_a;
out vec2 v_uv_b;
out vec4 v_color;
out vec4 v_dyn_a;
out vec4 v_dyn_b;
out vec4 v_dyn_c;
out vec4 v_dyn_d;
out vec4 v_misc;
out vec3 v_normal;
void main() {
    vec4 w = u_model * vec4(Vertex_Position, 1.0);
    v_world = w.xyz;
    gl_Position = u_view_projection * w;
    v_uv_a = Vertex_Uv;
    v_uv_b = Vertex_Uv_1;
    v_color = Vertex_Color;
    v_dyn_a = FxDyn;
    v_dyn_b = FxDyn1;
    v_dyn_c = FxDyn2;
    v_dyn_d = FxDyn3;
    v_misc = FxMisc;
    v_normal = Vertex_Normal;
}
)";

// The fragment stage. Depths: GL keeps 1 as far, the formulas 0, so
// `scene_z` and `frag.z` pass through `fx_depth_from_gl`, and the pixel
// matrix maps the formulas' depth back to GL's clip range. `depth_delta` is
// measured between the linearised GL depths. The renderer's HDR resolve
// tone-maps, so no tone mapping happens here.
constexpr std::string_view kFragment = R"(#version 330 core
#import whorl::view
#import whorl::pbr
#import gs_client::fx_common
uniform vec4 u_params[8];
uniform mat4 u_world_from_view;
uniform mat4 u_clip_to_world;
uniform vec4 u_viewport;
uniform vec3 u_ambient;
#ifdef FX_LIT
#import whorl::lights
#endif
#ifdef DEPTH_PREPASS
uniform sampler2D t_depth;
#endif
in vec3 v_world;
in vec2 v_uv_a;
in vec2 v_uv_b;
in vec4 v_color;
in vec4 v_dyn_a;
in vec4 v_dyn_b;
in vec4 v_dyn_c;
in vec4 v_dyn_d;
in vec4 v_misc;
in vec3 v_normal;
out vec4 frag_color;
#ifdef FX_EXACT
#import gs_client::fx_perm
float fx_linear_depth(vec2 px, float gl_depth, vec3 forward) {
    vec2 ndc = px / max(u_viewport.zw, vec2(1.0)) * 2.0 - 1.0;
    vec4 w = u_clip_to_world * vec4(ndc, gl_depth * 2.0 - 1.0, 1.0);
    return dot(w.xyz / w.w - u_camera, forward);
}
#endif
void main() {
    vec4 tint = u_params[0];
    uvec4 flags = uvec4(u_params[1] + 0.5);
    uint blend = flags.x;
    vec3 colour;
    float opacity;
#ifdef FX_EXACT
    FxIn i;
    i.uv_a = v_uv_a;
    i.uv_b = v_uv_b;
    i.color = v_color;
    i.dyn_a = v_dyn_a;
    i.dyn_b = v_dyn_b;
    i.dyn_c = v_dyn_c;
    i.dyn_d = v_dyn_d;
    i.misc = v_misc;
    i.normal = safe_normalize(v_normal, vec3(0.0, 1.0, 0.0));
    i.time = u_time;
    i.dyn_valid = flags.z;
    i.forward = -normalize(u_world_from_view[2].xyz);
    float d = dot(v_world - u_camera, i.forward);
    vec2 px = vec2(gl_FragCoord.x, u_viewport.w - gl_FragCoord.y);
    i.frag = vec4(px, fx_depth_from_gl(gl_FragCoord.z), d * 100.0);
    i.scene_z = 0.0;
    i.depth_delta = 1000000.0;
#ifdef DEPTH_PREPASS
    float scene_gl_depth = texture(t_depth, gl_FragCoord.xy / max(u_viewport.zw, vec2(1.0))).r;
    i.scene_z = fx_depth_from_gl(scene_gl_depth);
    if (scene_gl_depth < 1.0) i.depth_delta = (fx_linear_depth(gl_FragCoord.xy, scene_gl_depth, i.forward) - d) * 100.0;
#endif
    float w0 = u_viewport.z, h0 = u_viewport.w;
    mat4 p = mat4(vec4(2.0 / w0, 0.0, 0.0, 0.0), vec4(0.0, -2.0 / h0, 0.0, 0.0), vec4(0.0, 0.0, -2.0, 0.0),
                  vec4(-1.0 - 2.0 * u_viewport.x / w0, 1.0 + 2.0 * u_viewport.y / h0, 1.0, 1.0));
    mat4 t = mat4(1.0);
    t[3] = vec4(-u_camera, 1.0);
    mat4 m = t * u_clip_to_world * p;
    i.row_a = m[0];
    i.row_b = m[1];
    i.row_c = m[2];
    i.row_d = m[3];
    vec4 r = fx_material(i);
    if (flags.y == 3u) {
        frag_color = vec4(clamp(i.depth_delta / 50.0, 0.0, 1.0), clamp(i.frag.w / 1000.0, 0.0, 1.0), 0.0, 1.0);
        return;
    }
    if (flags.y == 1u) {
        frag_color = vec4(vec3(clamp(r.a, 0.0, 1.0)), 1.0);
        return;
    }
    if (flags.y == 2u) {
        frag_color = vec4(r.rgb / (1.0 + r.rgb), 1.0);
        return;
    }
    vec3 lit = max(r.rgb, vec3(0.0));
#ifdef FX_LIT
    vec3 base = fx_base_color(i);
    vec3 v = safe_normalize(u_camera - v_world, i.forward);
    // Every light that reaches the draw, on a surface facing the camera and
    // on one facing away: the average stands in for light through a volume.
    vec3 front = vec3(0.0), back = vec3(0.0);
    for (int k = 0; k < u_light_count; ++k) {
        vec3 l, radiance;
        if (!light_incidence(k, v_world, l, radiance)) continue;
        front += pbr_light(v, v, l, radiance, base, 1.0, 0.0, vec3(0.0));
        back += pbr_light(-v, v, l, radiance, base, 1.0, 0.0, vec3(0.0));
    }
    lit += 0.5 * (front + back) + base * u_ambient;
#endif
    colour = lit * tint.rgb;
    opacity = flags.y == 9u ? 1.0 : clamp(r.a * tint.a, 0.0, 1.0);
#else
    vec4 s = texture(fx_tex_a, v_uv_a);
    if (v_misc.x > 0.0) s = mix(s, texture(fx_tex_a, v_uv_b), v_misc.x);
    colour = s.rgb * v_color.rgb * tint.rgb;
    opacity = clamp(s.a * v_color.a * tint.a, 0.0, 1.0);
#endif
    vec4 o;
    if (blend == 1u) {
        o = vec4(colour * opacity, 0.0);
    } else if (blend == 2u) {
        o = vec4(colour, 1.0);
    } else {
        o = vec4(colour, opacity);
    }
    frag_color = o;
}
)";

// Sampler names by texture slot: slot i of a material is bound to entry i, so the order matters.
// The plain look samples fx_tex_a alone, which makes slot 0 its picture.
constexpr std::array<const char*, 6> kTexNames{"fx_tex_a", "fx_tex_b", "fx_tex_c",
                                               "fx_tex_d", "fx_tex_e", "fx_tex_f"};

// Numbers other than 1 and 2 become Alpha, so an unknown blend still draws.
FxBlend blend_of(std::uint8_t b) {
    return b == 1 ? FxBlend::Additive : b == 2 ? FxBlend::Modulate : FxBlend::Alpha;
}

// The environment is read anew on each call. An unset variable and unreadable text both give 0,
// the normal picture.
std::uint32_t debug_from_env() {
    const char* v = std::getenv("GS_FX_DEBUG");
    if (v == nullptr) return 0;
    return fx_debug_view_parse(std::string_view(v));
}

// Returns a pointer into the document, valid while the document lives, or null if the value is not
// an object or lacks the key. Callers can thus probe entries of the wrong shape without checking
// first.
const whorl::json::Document* member(const whorl::json::Document& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// A value of another type counts as absent: "lit": 1 is not a boolean and gives the fallback.
bool bool_or(const whorl::json::Document& v, std::string_view key, bool fallback) {
    const auto* m = member(v, key);
    return m != nullptr && m->is_boolean() ? m->get<bool>() : fallback;
}

// A non-negative JSON integer as its low 32 bits; none for anything else.
std::optional<std::uint32_t> perm_of(const whorl::json::Document* v) {
    if (v == nullptr) return std::nullopt;
    // Larger numbers wrap, so 4294967297 becomes 1. Negative numbers and fractions give none, and
    // the entry is then ignored by the caller.
    if (v->is_number_unsigned()) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i < 0) return std::nullopt;
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i));
    }
    return std::nullopt;
}

// A malformed entry still gives a texture, with an empty path. That keeps the later textures in
// their slots, and the empty path is turned down when loading.
FxTexture texture_of(const whorl::json::Document& v) {
    FxTexture t;
    if (!v.is_object()) return t;
    if (const auto* p = member(v, "path"); p != nullptr && p->is_string()) t.path = p->get<std::string>();
    t.srgb = bool_or(v, "srgb", true);
    t.clamp = bool_or(v, "clamp", false);
    return t;
}

void warn_unusable(const gs_sim::AssetRoot& root) {
    log.warn("no {} or {}; effects keep the stand-in look (EXTRACTION.md says how to prepare them)",
             (root.root / std::string(kFxMaterialsFile)).string(),
             (root.root / "assets" / std::string(kFxPermsAsset)).string());
}

// Built afresh for each program, because "gs_client::fx_perm" is registered with different text
// for each formula and must not carry over from one to the next.
whorl::gfx::ShaderLibrary base_library() {
    auto lib = whorl::gfx::ShaderLibrary::with_builtins();
    lib.add("gs_client::fx_common", std::string(whorl::gfx::fx_common_glsl()));
    return lib;
}

}  // namespace

// Only what decides the program goes into the key. Tint, textures, dynamic bits and debug view are
// left out, so materials that differ in those share one program.
FxMaterialKey fx_material_key(const FxMaterial& m) { return {m.blend, m.perm, m.lit}; }

// Accepts decimal digits with one optional leading plus, which from_chars would not take itself.
// "+2" gives 2, while "-1", "2x", an empty text and 4294967296, which overflows, all give 0.
std::uint32_t fx_debug_view_parse(std::optional<std::string_view> text) {
    if (!text) return 0;
    std::string_view t = *text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return 0;
    return v;
}

// Builds the material with no tint and unlit; a caller that wants the lit program sets `lit`
// afterwards, before the material goes to fx_material_custom.
FxMaterial fx_material_new_with_debug(std::uint8_t blend, std::uint32_t perm, std::uint32_t dyn_bits,
                                      std::span<const std::optional<whorl::Handle<whorl::Texture>>> textures,
                                      std::uint32_t debug_view) {
    FxMaterial m;
    m.blend = blend_of(blend);
    m.perm = perm;
    m.lit = false;
    m.params.tint = glm::vec4(1.0f);
    // The shader reads these as blend, debug view and dynamic bits. It compares the blend with 1
    // for additive and 2 for modulate, so the FxBlend values must keep to those numbers. The debug
    // view is dropped for permutation 0, whose plain branch has no debug output.
    m.params.flags = {static_cast<std::uint32_t>(m.blend), perm != 0 ? debug_view : 0u, dyn_bits, 0u};
    // Surplus textures are ignored, and a slot without a texture keeps its default handle, so the
    // remaining ones stay at their index.
    for (std::size_t i = 0; i < textures.size() && i < m.tex.size(); ++i) {
        if (textures[i]) m.tex[i] = *textures[i];
    }
    return m;
}

FxMaterial fx_material_new(std::uint8_t blend, std::uint32_t perm, std::uint32_t dyn_bits,
                           std::span<const std::optional<whorl::Handle<whorl::Texture>>> textures) {
    // Debug views work on formulas: 1 shows opacity as grey, 2 the compressed colour, 3 the
    // depths, and 9 draws the formula fully opaque.
    return fx_material_new_with_debug(blend, perm, dyn_bits, textures, perm != 0 ? debug_from_env() : 0u);
}

// The list is built on first use and shared from then on. Its names and order follow the inputs of
// kVertex, so a new vertex input has to be added in both places.
const std::vector<whorl::gfx::CustomAttribute3d>& fx_vertex_attributes() {
    static const std::vector<whorl::gfx::CustomAttribute3d> attrs{
        {"Vertex_Position", 0, 0}, {"Vertex_Uv", 2, 1},     {"Vertex_Uv_1", 3, 2},   {"Vertex_Color", 5, 3},
        {"FxDyn", kFxDynId, 4},    {"FxMisc", kFxMiscId, 5}, {"Vertex_Normal", 1, 6}, {"FxDyn1", kFxDyn1Id, 7},
        {"FxDyn2", kFxDyn2Id, 8},  {"FxDyn3", kFxDyn3Id, 9},
    };
    return attrs;
}

// An empty map selects the plain branch of the fragment stage. Lighting is part of the formula
// branch, so `lit` has no effect without a permutation.
std::map<std::string, std::string> fx_shader_defines(const FxMaterialKey& key) {
    std::map<std::string, std::string> d;
    if (key.perm == 0) return d;
    d["FX_EXACT"] = "1";
    d["FX_PERM"] = std::to_string(key.perm);
    if (key.lit) d["FX_LIT"] = "1";
    return d;
}

// Must agree with what the fragment stage writes for the same blend: additive puts out colour
// times opacity with alpha 0, modulate the colour with alpha 1, and alpha the colour with its
// opacity.
whorl::gfx::CustomBlend fx_custom_blend(FxBlend b) {
    switch (b) {
        case FxBlend::Additive: return whorl::gfx::CustomBlend::Additive;
        case FxBlend::Modulate: return whorl::gfx::CustomBlend::Modulate;
        case FxBlend::Alpha: break;
    }
    return whorl::gfx::CustomBlend::Alpha;
}


// Tells whether a permutation can be drawn, translating it on the first request. Permutation 0
// stands for the plain look and has no formula.
bool fx_shaders_has_formula(FxShaders& shaders, std::uint32_t perm) {
    if (perm == 0) return false;
    auto it = shaders.translated.find(perm);
    if (it == shaders.translated.end()) {
        std::optional<std::string> glsl;
        if (shaders.module) {
            auto r = whorl::gfx::translate_fx_permutation(*shaders.module, perm);
            if (r) {
                glsl = std::move(*r);
            } else {
                log.warn("{}", whorl::gfx::fx_untranslated_warning(perm, r.error()));
            }
        }
        // Failures are stored as well, as an empty value. The warning then appears once per
        // permutation, and the translation is not tried again for each material.
        it = shaders.translated.emplace(perm, std::move(glsl)).first;
    }
    return it->second.has_value();
}

namespace {

// The fragment stage composed here, where every conditional is decided, yet
// with the depth copy's left to the renderer: it alone knows whether the
// camera keeps a copy, and composes the program again with DEPTH_PREPASS
// defined when it does. Both variants are kept under that one conditional.
whorl::Result<std::string> fx_compose_fragment(const whorl::gfx::ShaderLibrary& lib,
                                               const std::map<std::string, std::string>& defines) {
    // Composes the stage twice, with and without DEPTH_PREPASS, and joins the two texts under that
    // one conditional. An error in either ends the attempt and is handed to the caller.
    auto with = defines;
    with["DEPTH_PREPASS"] = "1";
    auto copied = lib.compose(kFragment, with);
    if (!copied) return copied;
    auto plain = lib.compose(kFragment, defines);
    if (!plain) return plain;
    auto body = [](const std::string& s) {
        // GLSL wants #version once, as the first directive, so each text loses its own version
        // line before the join. If there is no newline at all, the min keeps the start at the end
        // of the text and the body is empty.
        return s.starts_with("#version") ? s.substr(std::min(s.find('\n'), s.size() - 1) + 1) : s;
    };
    // Relies on the bodies ending in a newline, as kFragment does, so that #else and #endif start
    // their own lines.
    return "#version 330 core\n#ifdef DEPTH_PREPASS\n" + body(*copied) + "#else\n" + body(*plain) + "#endif\n";
}

}  // namespace

// Finds or composes the program for the material's key, then fills in blend, textures and
// parameters for this one material. The sources are cached by key, so a second material with the
// same key costs no composition.
whorl::gfx::CustomMaterial fx_material_custom(FxShaders& shaders, const FxMaterial& m) {
    FxMaterialKey key = fx_material_key(m);
    // A formula that cannot be drawn keeps the plain look: its key loses the
    // permutation, so it shares the plain program of its blend.
    if (!fx_shaders_has_formula(shaders, key.perm)) key = {key.blend, 0, false};
    auto it = shaders.sources.find(key);
    if (it == shaders.sources.end()) {
        auto lib = base_library();
        // The stored text is known to be there: for a nonzero permutation the key gets this far
        // only if fx_shaders_has_formula returned true.
        if (key.perm != 0) lib.add("gs_client::fx_perm", *shaders.translated.at(key.perm));
        const auto defines = fx_shader_defines(key);
        auto vs = lib.compose(kVertex, defines);
        auto fs = fx_compose_fragment(lib, defines);
        if (!vs || !fs) {
            log.error("effect shader: {:#}", vs ? fs.error() : vs.error());
            // A program that does not compose is replaced by the plain one, and the key changes
            // with it so that the plain text is not filed under the formula. If the plain entry
            // exists already, emplace keeps that one.
            key = {key.blend, 0, false};
            vs = lib.compose(kVertex);
            fs = fx_compose_fragment(lib, {});
        }
        // Counts cache misses, not materials.
        ++shaders.compositions;
        it = shaders.sources.emplace(key, std::pair(vs.value_or(""), fs.value_or(""))).first;
    }
    whorl::gfx::CustomMaterial c;
    c.vertex = it->second.first;
    c.fragment = it->second.second;
    c.attributes = fx_vertex_attributes();
    c.blend = fx_custom_blend(m.blend);
    // Both sides of the particles are drawn, so a quad turned away from the camera stays visible.
    c.cull_back_faces = false;
    fx_material_bind_group(m, c);
    return c;
}

// Starts from an empty texture list, so it can also be run again on a material that is already
// filled. Unused slots are bound too, with their default handles.
void fx_material_bind_group(const FxMaterial& m, whorl::gfx::CustomMaterial& c) {
    c.textures.clear();
    for (std::size_t i = 0; i < m.tex.size(); ++i) c.textures.emplace_back(kTexNames[i], m.tex[i]);
    c.params[0] = m.params.tint;
    // The flags travel as floats, and the shader adds 0.5 before cutting them back to integers, so
    // a slightly low value still gives the right number.
    c.params[1] = glm::vec4(m.params.flags);
}

// ---- definitions

whorl::ImageLoaderSettings fx_texture_settings(const FxTexture& texture) {
    whorl::ImageLoaderSettings s;
    s.srgb = texture.srgb;
    s.mipmaps = true;
    // One flag decides both u and v, so a texture either repeats in both directions or is clamped
    // in both.
    const auto uv = texture.clamp ? whorl::ImageAddress::ClampToEdge : whorl::ImageAddress::Repeat;
    s.sampler.mag = s.sampler.min = s.sampler.mipmap = whorl::ImageFilter::Linear;
    s.sampler.address_u = s.sampler.address_v = uv;
    s.sampler.address_w = whorl::ImageAddress::ClampToEdge;
    s.sampler.lod_min = 0.0f;
    s.sampler.lod_max = 32.0f;
    s.sampler.anisotropy = 1;
    return s;
}

std::optional<whorl::Handle<whorl::Texture>> assets_load_image_if_exists(whorl::AssetServer* server,
                                                                         const gs_sim::AssetRoot& root,
                                                                         const FxTexture& texture) {
    // The check looks under "assets/", while the load below passes the path without that prefix.
    // Nullopt means there is no such file; an empty handle means the file exists but there is no
    // server to load it.
    if (texture.path.empty() || !data_file_if_exists(root, "assets/" + texture.path)) return std::nullopt;
    if (server == nullptr) return whorl::Handle<whorl::Texture>{};
    return server->load<whorl::Texture>(texture.path, fx_texture_settings(texture));
}

FxMaterialDefs fx_material_definitions_from(whorl::AssetServer* server, const gs_sim::AssetRoot& root,
                                            std::optional<std::string_view> json_text,
                                            std::optional<std::string> module_text) {
    // Works on texts already read, without opening the two files itself. The early returns below
    // give definitions with no formulas, which leaves effects with the plain look.
    FxMaterialDefs defs;
    defs.shaders.emplace_back("gs_client::fx_common");
    if (!json_text) {
        warn_unusable(root);
        return defs;
    }
    auto doc = whorl::json::parse_document(*json_text);
    if (!doc) {
        log.warn("{} is not valid JSON ({}); effects keep the stand-in look",
                 (root.root / std::string(kFxMaterialsFile)).string(), doc.error());
        return defs;
    }
    if (!module_text) {
        warn_unusable(root);
        return defs;
    }
    if (const auto* mats = member(*doc, "materials"); mats != nullptr && mats->is_object()) {
        for (const auto& [name, entry] : mats->items()) {
            // A string under "skip" keeps the entry out of the formulas. The reason is stored
            // because fx_material_needs_scene searches its wording later.
            if (const auto* skip = member(entry, "skip"); skip != nullptr && skip->is_string()) {
                defs.skipped[name] = skip->get<std::string>();
                continue;
            }
            auto perm = perm_of(member(entry, "perm"));
            // An entry without a usable permutation ends up neither among the formulas nor among
            // the skipped ones.
            if (!perm) continue;
            FxFormula f;
            f.perm = *perm;
            if (const auto* b = member(entry, "blend"); b != nullptr && b->is_string()) {
                const auto& s = b->get_ref<const std::string&>();
                // An absent or unknown blend name leads to Alpha, in line with blend_of.
                f.blend = s == "Additive" ? FxBlend::Additive : s == "Modulate" ? FxBlend::Modulate : FxBlend::Alpha;
            }
            if (const auto* t = member(entry, "textures"); t != nullptr && t->is_array()) {
                for (const auto& e : *t) f.textures.push_back(texture_of(e));
            }
            f.lit = bool_or(entry, "lit", false);
            defs.formulas[name] = std::move(f);
        }
    }
    // Listed only here, after both texts proved to be present and the JSON parsed, so the early
    // returns do not name the permutation module.
    defs.shaders.emplace_back(kFxPermsAsset);
    defs.module = std::move(module_text);
    std::set<std::string> seen;
    for (const auto& [name, f] : defs.formulas) {
        for (const auto& t : f.textures) {
            // Each path is loaded once. If two formulas use the same path with different settings,
            // the settings met first are the ones used here.
            if (!seen.insert(t.path).second) continue;
            if (auto h = assets_load_image_if_exists(server, root, t)) defs.texture_handles.push_back(*h);
        }
    }
    log.info("effect materials: {} formulas, {} left out", defs.formulas.size(), defs.skipped.size());
    return defs;
}

namespace {

// The file at `relative`, or nothing: quiet when it is missing, else with the
// file (under the data root) and the reason in `unusable`.
std::optional<std::string> read_effect_file(const gs_sim::AssetRoot& root, std::string_view relative,
                                            std::optional<std::string>& unusable) {
    // Two ways to be missing, not found under the root or reported as missing by the read, both
    // stay quiet. Any other read error is written to `unusable` for the caller to log.
    auto path = root.find(relative);
    if (!path) return std::nullopt;
    auto bytes = data_root::read_data_file(*path, data_root::kExportKind);
    if (bytes) return std::move(*bytes);
    if (!bytes.error().missing) unusable = fmt::format("_data/{}: {}", relative, bytes.error().reason);
    return std::nullopt;
}

}  // namespace

FxMaterialDefs fx_material_load_definitions(whorl::AssetServer* server, const gs_sim::AssetRoot& root) {
    std::optional<std::string> unusable;
    std::optional<std::string> json = read_effect_file(root, kFxMaterialsFile, unusable);
    std::optional<std::string> module;
    const std::string module_path = "assets/" + std::string(kFxPermsAsset);
    // The module is of no use without the JSON, so it is not even read when that is missing.
    if (json) module = read_effect_file(root, module_path, unusable);
    if (module) {
        // A truncated module counts as unusable even though it was read, so formulas are not
        // translated from half a text.
        if (auto cut = whorl::gfx::fx_module_cut_short(*module)) unusable = fmt::format("_data/{}: {}", module_path, *cut);
    }
    // A damaged file is reported here with its reason, and the definitions stay empty. A missing
    // file goes on to fx_material_definitions_from, which logs its own warning, so there is one
    // message in either case.
    if (unusable) {
        log.warn("{}; effects keep the stand-in look", *unusable);
        FxMaterialDefs defs;
        defs.shaders.emplace_back("gs_client::fx_common");
        return defs;
    }
    // The view points into `json`, which outlives the call; the module text is moved, as the
    // definitions keep it.
    return fx_material_definitions_from(server, root, json ? std::optional<std::string_view>(*json) : std::nullopt,
                                        std::move(module));
}

// Answers from the stored skip reason by looking for two phrases, case included. Rewording those
// reasons in the data changes the result. Materials that were not skipped give false.
bool fx_material_needs_scene(const FxMaterialDefs& defs, std::string_view material) {
    auto it = defs.skipped.find(material);
    if (it == defs.skipped.end()) return false;
    return it->second.find("refraction") != std::string::npos || it->second.find("scene colour") != std::string::npos;
}

// Sets up the shared cache that fx_material_custom needs. effects_prewarm, for one, drops its
// pairs when this resource is absent.
void fx_material_plugin(whorl::App& app) { app.init_resource<FxShaders>(); }

}  // namespace gs_client
