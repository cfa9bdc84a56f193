// The scene's shaders: the GLSL sources of the scene, shadow and resolve
// stages, their compile and link, and the scene programs' variants (what a
// draw leaves out, as defines), made once per variant and kept.
#include "whorl/gfx/renderer_internal.hpp"

namespace whorl::gfx::render_internal {

namespace {


constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_tangent;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_joints;
layout(location = 6) in vec4 a_weights;
layout(location = 8) in mat4 a_model;
#import whorl::view
uniform mat3 u_uv_transform;
uniform bool u_skinned;
uniform samplerBuffer u_joint_matrices;
// The box a draw is clipped to (world space): the cell of a split draw, a
// box around everything for the others.
uniform vec3 u_clip_min;
uniform vec3 u_clip_max;
out float gl_ClipDistance[6];
// Every program built on this stage puts a vertex at the same depth to the
// bit, so a surface drawn again by another variant (a blended layer over its
// opaque base) passes the depth test where it lies.
invariant gl_Position;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_tangent;
out vec2 v_uv;
out vec4 v_color;
mat4 joint(float i) {
    int at = int(i) * 4;
    return mat4(texelFetch(u_joint_matrices, at), texelFetch(u_joint_matrices, at + 1),
                texelFetch(u_joint_matrices, at + 2), texelFetch(u_joint_matrices, at + 3));
}
void main() {
    mat4 model = a_model;
    if (u_skinned) {
        model = a_weights.x * joint(a_joints.x) + a_weights.y * joint(a_joints.y) +
                a_weights.z * joint(a_joints.z) + a_weights.w * joint(a_joints.w);
    }
    vec4 world = model * vec4(a_position, 1.0);
    mat3 nm = mat3(model);
    // Normals take the inverse transpose, so non-uniform scale keeps them
    // perpendicular to the surface; the cofactor matrix is that up to a
    // positive factor once the determinant's sign is put back (mirrored
    // models), and normalising removes the factor.
    mat3 cof = mat3(cross(nm[1], nm[2]), cross(nm[2], nm[0]), cross(nm[0], nm[1]));
    float handed = dot(nm[0], cof[0]) < 0.0 ? -1.0 : 1.0;
    v_world = world.xyz;
    v_normal = handed * (cof * a_normal);
    v_tangent = vec4(nm * a_tangent.xyz, a_tangent.w);
    v_uv = (u_uv_transform * vec3(a_uv, 1.0)).xy;
    v_color = a_color;
    gl_Position = u_view_projection * world;
    vec3 above = world.xyz - u_clip_min, below = u_clip_max - world.xyz;
    gl_ClipDistance[0] = above.x;
    gl_ClipDistance[1] = above.y;
    gl_ClipDistance[2] = above.z;
    gl_ClipDistance[3] = below.x;
    gl_ClipDistance[4] = below.y;
    gl_ClipDistance[5] = below.z;
}
)";

// The scene's fragment stage is compiled in variants (see `Variant`): a
// variant leaves out what its draw does not use (a texture slot holding the
// white default, the light loop of a draw no light reaches, shadows, fog,
// the cut-out test) and loops over its light set's size (see
// `light_loop_length`), so a software rasterizer runs only the terms that
// change the picture. The lights themselves are the "whorl::lights"
// module's, which custom shaders share. Each left-out term is exactly its
// neutral value: a white texel is 1, an absent emissive term adds 0. A
// variant without the cut-out test also keeps the depth test ahead of
// shading.
//
// On a multisampled target the software rasterizer tests depth sample by
// sample and shades a fragment whose samples all fail as fully as one in
// view. HIDDEN_SKIP, where the context offers it, asks for the depth test
// ahead of shading (a variant that neither discards nor writes depth gives
// the same picture either way; extended materials, whose surface code may
// discard, keep theirs) and for the samples that passed it: a fragment none
// passed writes nothing, so it skips its light loop, the costly part. The
// material's textures are read outside that branch, where their derivatives
// stay defined.
constexpr const char* kSceneFragment = R"(#version 330 core
#ifdef HIDDEN_SKIP
#extension GL_ARB_shader_image_load_store : require
#extension GL_ARB_post_depth_coverage : require
#extension GL_ARB_gpu_shader5 : require
layout(early_fragment_tests) in;
layout(post_depth_coverage) in;
#endif
in vec3 v_world;
in vec3 v_normal;
in vec4 v_tangent;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
uniform vec4 u_base_color;
uniform vec3 u_emissive;
uniform float u_roughness;
uniform float u_metallic;
uniform float u_reflectance;
uniform float u_alpha_cutoff;
uniform bool u_flip_normal_y;
uniform sampler2D t_base;
uniform sampler2D t_emissive;
uniform sampler2D t_metallic_roughness;
uniform sampler2D t_normal;
uniform sampler2D t_occlusion;
#import whorl::view
uniform vec3 u_ambient;
#ifdef LIGHTS
#import whorl::lights
#endif
uniform vec4 u_fog_color;
uniform vec2 u_fog_range;
#import whorl::pbr
#ifdef EXTENDED
struct Surface {
    vec4 base_color;
    float roughness;
    float metallic;
    float occlusion;
    vec3 normal;
    vec3 world;
    vec2 uv;
};
uniform vec4 u_ext_params[8];
uniform ivec4 u_ext_iparams[4];
uniform bool u_has_uv0;  // the mesh has texture coordinates
#import material::extension
#endif
void main() {
#ifdef BASE_TEX
    vec4 base = u_base_color * texture(t_base, v_uv);
#else
    vec4 base = u_base_color;
#endif
#ifdef VERTEX_COLORS
    base *= v_color;
#endif
#if ALPHA_MODE == 1
    if (base.a < u_alpha_cutoff) discard;
#endif
    vec3 color;
#ifdef UNLIT
    color = base.rgb;
#else
    vec3 n = safe_normalize(v_normal, vec3(0.0, 1.0, 0.0));
    if (!gl_FrontFacing) n = -n;
#ifdef NORMAL_MAP
    vec3 t = safe_normalize(v_tangent.xyz - n * dot(n, v_tangent.xyz), vec3(1.0, 0.0, 0.0));
    vec3 b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
    vec3 m = texture(t_normal, v_uv).xyz * 2.0 - 1.0;
    if (u_flip_normal_y) m.y = -m.y;
    n = safe_normalize(mat3(t, b, n) * m, n);
#endif
#ifdef MR_TEX
    vec4 mr = texture(t_metallic_roughness, v_uv);
    float rough = clamp(u_roughness * mr.g, 0.045, 1.0);
    float metal = clamp(u_metallic * mr.b, 0.0, 1.0);
#else
    float rough = clamp(u_roughness, 0.045, 1.0);
    float metal = clamp(u_metallic, 0.0, 1.0);
#endif
#ifdef OCCLUSION_TEX
#ifdef OCCLUSION_IN_MR
    float ao = mr.r;  // one image packs both: one sample
#else
    float ao = texture(t_occlusion, v_uv).r;
#endif
#else
    float ao = 1.0;
#endif
#ifdef EXTENDED
    Surface surf = Surface(base, rough, metal, ao, n, v_world, v_uv);
    ext_surface(surf);
    base = surf.base_color;
    rough = clamp(surf.roughness, 0.045, 1.0);
    metal = clamp(surf.metallic, 0.0, 1.0);
    ao = surf.occlusion;
    n = safe_normalize(surf.normal, n);
#endif
    color = vec3(0.0);
#ifdef LIGHTS
    vec3 f0 = mix(vec3(0.16 * u_reflectance * u_reflectance), base.rgb, metal);
    vec3 v = safe_normalize(u_camera - v_world, n);
    // The set's size is the variant's: the loop's bound is a constant.
#ifdef HIDDEN_SKIP
    if (gl_SampleMaskIn[0] != 0)
#endif
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 l, radiance;
        if (!light_incidence(i, v_world, l, radiance)) continue;
        color += pbr_light(n, v, l, radiance, base.rgb, rough, metal, f0);
    }
#endif
    color += u_ambient * base.rgb * ao;
#endif
#ifdef EMISSIVE_TEX
    color += u_emissive * texture(t_emissive, v_uv).rgb;
#else
#ifdef EMISSIVE
    color += u_emissive;
#endif
#endif
    float alpha = base.a;
#ifdef FOG
    float d = length(u_camera - v_world);
    float f = clamp((d - u_fog_range.x) / max(u_fog_range.y - u_fog_range.x, 1e-4), 0.0, 1.0) * u_fog_color.a;
#if ALPHA_MODE == 3
    color = mix(color, vec3(0.0), f);
#else
#if ALPHA_MODE == 4
    color = mix(color, vec3(1.0), f);
#else
    color = mix(color, u_fog_color.rgb, f);
#endif
#endif
#endif
#if ALPHA_MODE == 3
    o_color = vec4(color * alpha, 1.0);
#else
#if ALPHA_MODE == 4
    o_color = vec4(mix(vec3(1.0), color, alpha), 1.0);
#else
#if ALPHA_MODE == 2
    o_color = vec4(color, alpha);
#else
    o_color = vec4(color, 1.0);
#endif
#endif
#endif
}
)";

// The shadow pass: the scene's vertex stage, writing distance / range as depth.
constexpr const char* kShadowFragment = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec4 v_tangent;
in vec2 v_uv;
in vec4 v_color;
uniform vec3 u_light_origin;
uniform float u_light_range;
void main() {
    gl_FragDepth = clamp(length(v_world - u_light_origin) / max(u_light_range, 1e-4), 0.0, 1.0);
}
)";

// The depth pre-pass: the scene's vertex stage puts every vertex where the
// shaded draws put it, to the bit.
constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

constexpr const char* kResolveVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The filmic curve: a fitted ACES approximation, then the sRGB transfer.
constexpr const char* kResolveFragment = R"(#version 330 core
in vec2 v_uv;
out vec4 o_color;
#ifdef SAMPLES
// The target's own samples, one texel of it a window pixel: their mean is
// the resolved colour.
uniform sampler2DMS t_hdr;
#else
uniform sampler2D t_hdr;
#endif
uniform float u_exposure;
#import whorl::tonemap
void main() {
#ifdef SAMPLES
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec3 hdr = vec3(0.0);
    for (int i = 0; i < SAMPLES; ++i) hdr += texelFetch(t_hdr, at, i).rgb / float(SAMPLES);
    // The mean at the target's packed-float precision (six mantissa bits
    // for red and green, five for blue), cut toward zero as the
    // rasterizer's own resolve stores it: the picture is the one a resolved
    // copy of the target gives.
    hdr = uintBitsToFloat(floatBitsToUint(hdr) & ~uvec3(0x1FFFFu, 0x1FFFFu, 0x3FFFFu));
#else
    vec3 hdr = texture(t_hdr, v_uv).rgb;
#endif
    o_color = vec4(to_srgb(tonemap(max(hdr, vec3(0.0)), u_exposure)), 1.0);
}
)";


std::string composed(const char* src) {
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    auto out = lib.compose(src);
    if (!out) {
        kLog.error("{:#}", out.error());
        return src;
    }
    return *out;
}


GLuint link(const char* vs_src, const char* fs_src) {
    return link_program("shader", composed(vs_src).c_str(), composed(fs_src).c_str());
}

}  // namespace

GLuint shadow_program() { return link(kSceneVertex, kShadowFragment); }

GLuint depth_program() { return link(kSceneVertex, kDepthFragment); }

GLuint resolve_program(int samples) {
    if (samples == 0) return link(kResolveVertex, kResolveFragment);
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    auto fs = lib.compose(kResolveFragment, {{"SAMPLES", std::to_string(samples)}});
    if (!fs) {
        kLog.error("{:#}", fs.error());
        return 0;
    }
    return link_program("resolve shader", composed(kResolveVertex).c_str(), fs->c_str());
}

std::map<std::string, std::string> variant_defines(std::uint32_t bits) {
    using namespace variant;
    std::map<std::string, std::string> d;
    const std::pair<std::uint32_t, const char*> names[] = {
        {kBaseTex, "BASE_TEX"},         {kEmissive, "EMISSIVE"},   {kEmissiveTex, "EMISSIVE_TEX"},
        {kMrTex, "MR_TEX"},             {kNormalMap, "NORMAL_MAP"}, {kOcclusionTex, "OCCLUSION_TEX"},
        {kUnlit, "UNLIT"},              {kVertexColors, "VERTEX_COLORS"}, {kFog, "FOG"},
        {kLights, "LIGHTS"},            {kShadows, "SHADOWS"},     {kOcclusionInMr, "OCCLUSION_IN_MR"}};
    for (const auto& [bit, name] : names) {
        if ((bits & bit) != 0) d.emplace(name, "1");
    }
    // The light module shades every kind unless told which are absent.
    if ((bits & kSpotLights) == 0) d.emplace("NO_SPOT_LIGHTS", "1");
    if ((bits & kDirectionalLights) == 0) d.emplace("NO_DIRECTIONAL_LIGHTS", "1");
    d.emplace("ALPHA_MODE", std::to_string(static_cast<int>(alpha_mode(bits))));
    d.emplace("LIGHT_COUNT", std::to_string((bits >> kLightCountShift) & 31u));
    return d;
}

// The scene shader's stages composed with `defines` and linked; 0 when a
// stage does not compose (logged under `what`) or the program does not link.
GLuint scene_variant_program(const ShaderLibrary& lib, const auto& defines, std::string_view what) {
    auto vs = lib.compose(kSceneVertex, defines);
    auto fs = lib.compose(kSceneFragment, defines);
    if (!vs || !fs) {
        kLog.error("{}: {:#}", what, vs ? fs.error() : vs.error());
        return 0;
    }
    return link_program(what, vs->c_str(), fs->c_str());
}

GLuint scene_program(State& s, std::uint32_t bits) {
    auto it = s.scene_programs.find(bits);
    if (it != s.scene_programs.end()) return it->second;
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    auto defines = variant_defines(bits);
    // Only a variant with a light loop has anything to skip; the cut-out
    // test discards after shading began, so its depth must wait.
    if (s.hidden_skip && (bits & variant::kLights) != 0 && variant::alpha_mode(bits) != AlphaMode::Mask) {
        defines.emplace("HIDDEN_SKIP", "1");
    }
    const GLuint p = scene_variant_program(lib, defines, "scene shader");
    s.scene_programs.emplace(bits, p);
    return p;
}

GLuint extended_program(State& s, const std::string& surface, std::uint32_t bits) {
    auto& variants = s.extended_programs[surface];
    auto it = variants.find(bits);
    if (it != variants.end()) return it->second;
    ShaderLibrary lib = ShaderLibrary::with_builtins();
    lib.add("material::extension", surface);
    auto defines = variant_defines(bits);
    defines.emplace("EXTENDED", "1");
    const GLuint p = scene_variant_program(lib, defines, "extended material");
    variants.emplace(bits, p);
    return p;
}

}  // namespace whorl::gfx::render_internal
