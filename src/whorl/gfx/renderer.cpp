#include "whorl/gfx/renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/render_plan.hpp"
#include "whorl/gfx/shader_library.hpp"
#include "whorl/gfx/ui_pass.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/time.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/log.hpp"

namespace whorl::gfx {

namespace {

const Logger kLog{"whorl::render"};

GLsizei gl_size(std::size_t n) { return static_cast<GLsizei>(n); }
GLint gl_int(std::uint32_t n) { return static_cast<GLint>(n); }

// ---- shaders ----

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
// the cut-out test) and loops over exactly its light set's size, so a
// software rasterizer runs only the terms that change the picture. Each left-out term is exactly its neutral value: a white
// texel is 1, an absent emissive term adds 0. A variant without the cut-out
// test also keeps the depth test ahead of shading.
constexpr const char* kSceneFragment = R"(#version 330 core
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
uniform int u_light_count;
uniform vec4 u_light_position[16];  // w: 0 point, 1 spot, 2 directional
uniform vec3 u_light_color[16];
uniform vec3 u_light_direction[16];
uniform vec3 u_light_params[16];  // range, cos inner, cos outer
uniform int u_light_shadow[16];   // -1 or the shadow cube 0 to 3
uniform samplerCube t_shadow0;
uniform samplerCube t_shadow1;
uniform samplerCube t_shadow2;
uniform samplerCube t_shadow3;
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
#ifdef SHADOWS
// 1 when lit, 0 in the shadow of the light's cube (stored depth is distance / range).
float shadow_of(int cube, vec3 from_light, float range) {
    float stored;
    if (cube == 0) stored = texture(t_shadow0, from_light).r;
    else if (cube == 1) stored = texture(t_shadow1, from_light).r;
    else if (cube == 2) stored = texture(t_shadow2, from_light).r;
    else stored = texture(t_shadow3, from_light).r;
    float d = length(from_light) / max(range, 1e-4);
    return d - 0.02 > stored ? 0.0 : 1.0;
}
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
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 l;
        vec3 radiance = u_light_color[i];
        if (u_light_position[i].w > 1.5) {
            l = -u_light_direction[i];
        } else {
            vec3 to = u_light_position[i].xyz - v_world;
            float d2 = max(dot(to, to), 1e-4);
            float range = u_light_params[i].x;
            // Past its range a light adds nothing: skip its shading.
            if (d2 >= range * range) continue;
            l = to * inversesqrt(d2);
            float q = d2 / max(range * range, 1e-4);
            float fall = clamp(1.0 - q * q, 0.0, 1.0);
            radiance *= fall * fall / d2;
#ifdef SHADOWS
            if (u_light_shadow[i] >= 0) radiance *= shadow_of(u_light_shadow[i], -to, range);
#endif
            if (u_light_position[i].w > 0.5) {
                float c = dot(-l, u_light_direction[i]);
                radiance *= smoothstep(u_light_params[i].z, max(u_light_params[i].y, u_light_params[i].z + 1e-4), c);
            }
        }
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
uniform sampler2D t_hdr;
uniform float u_exposure;
#import whorl::tonemap
void main() {
    vec3 hdr = texture(t_hdr, v_uv).rgb;
    o_color = vec4(to_srgb(tonemap(max(hdr, vec3(0.0)), u_exposure)), 1.0);
}
)";

GLuint compile(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        std::array<char, 4096> log{};
        glGetShaderInfoLog(s, gl_size(log.size()), nullptr, log.data());
        kLog.error("shader does not compile: {}", log.data());
    }
    return s;
}

std::string composed(const char* src) {
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    auto out = lib.compose(src);
    if (!out) {
        kLog.error("{:#}", out.error());
        return src;
    }
    return *out;
}

GLuint link_composed(const std::string& vs, const std::string& fs);

GLuint link(const char* vs_src, const char* fs_src) { return link_composed(composed(vs_src), composed(fs_src)); }

GLuint link_composed(const std::string& vs, const std::string& fs) {
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs.c_str()), f = compile(GL_FRAGMENT_SHADER, fs.c_str());
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::array<char, 4096> log{};
        glGetProgramInfoLog(p, gl_size(log.size()), nullptr, log.data());
        kLog.error("shader program does not link: {}", log.data());
    }
    return p;
}

// ---- GPU copies ----

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    bool indexed = false;
    GLenum mode = GL_TRIANGLES;
    bool has_uv = false;
    bool has_colors = false;
};

struct GpuTexture {
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
};

struct Target {
    std::uint32_t w = 0, h = 0;
    int samples = 0;
    GLuint fbo = 0, color = 0, depth = 0;            // drawn into (may be multisampled)
    GLuint resolve_fbo = 0, resolve_tex = 0;         // single-sample colour for the resolve
    GLuint depth_copy_fbo = 0, depth_copy_tex = 0;   // the opaque depth, when asked for
};

struct ShadowCube {
    GLuint tex = 0, fbo = 0;
    std::uint32_t size = 0;
};

// Uniform locations by program and name; looked up by a view of the name,
// so a lookup allocates nothing.
struct UniformKey {
    GLuint program = 0;
    std::string name;
};
struct UniformOrder {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return std::pair<GLuint, std::string_view>(a.program, a.name) <
               std::pair<GLuint, std::string_view>(b.program, b.name);
    }
};
struct UniformName {
    GLuint program = 0;
    std::string_view name;
};

struct State {
    GLuint shadow = 0, resolve = 0, empty_vao = 0, instance_vbo = 0, joint_buffer = 0, joint_tex = 0;
    GLuint program = 0;  // the one draws use now
    std::map<UniformKey, GLint, UniformOrder> uniforms;
    // Scratch lists a frame refills: kept, so a frame allocates nothing for
    // them once they have grown.
    std::vector<glm::mat4> models, joints;
    std::vector<DrawItem> seen;
    std::vector<DrawBatch> seen_batches;
    std::vector<GLuint> framed;  // programs whose frame uniforms are set
    std::vector<std::pair<GLuint, std::uint32_t>> light_set_of;  // the light set each program holds
    std::array<ShadowCube, kMaxShadowedPointLights> cubes{};
    struct CustomProgram {
        GLuint program = 0;
        bool failed = false;
    };
    std::map<std::string, CustomProgram> custom_programs;  // by sources and defines
    struct CustomVao {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei count = 0;
        bool indexed = false;
        bool missing = false;  // the mesh lacks an attribute
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, CustomVao> custom_vaos;  // (mesh, material)
    std::map<std::uint32_t, GLuint> scene_programs;  // by variant; 0: failed
    // By surface source, then variant; 0: failed.
    std::map<std::string, std::map<std::uint32_t, GLuint>> extended_programs;
    std::map<std::uint64_t, GpuMesh> meshes;
    std::map<std::uint64_t, GpuTexture> textures;
    std::map<std::uint64_t, GLuint> first_layers;  // 2D copies of layered images' first layer
    std::uint64_t mesh_cursor = 0, texture_cursor = 0;
    GLuint white_array = 0;  // one white layer, bound where an array image is missing
    Target target;
    bool anisotropy = false;

    GLint u(const char* name) {
        auto it = uniforms.find(UniformName{program, name});
        if (it != uniforms.end()) return it->second;
        GLint loc = glGetUniformLocation(program, name);
        uniforms.emplace(UniformKey{program, name}, loc);
        return loc;
    }
    void use(GLuint p) {
        program = p;
        glUseProgram(p);
    }
};

std::unique_ptr<State> g_state;

void free_mesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    m = {};
}

void free_target(Target& t) {
    GLuint fbos[] = {t.fbo, t.resolve_fbo, t.depth_copy_fbo};
    glDeleteFramebuffers(3, fbos);
    GLuint rbs[] = {t.color, t.depth};
    glDeleteRenderbuffers(2, rbs);
    GLuint texs[] = {t.resolve_tex, t.depth_copy_tex};
    glDeleteTextures(2, texs);
    t = {};
}

State& state() {
    if (g_state) return *g_state;
    g_state = std::make_unique<State>();
    State& s = *g_state;
    s.shadow = link(kSceneVertex, kShadowFragment);
    s.resolve = link(kResolveVertex, kResolveFragment);
    glGenVertexArrays(1, &s.empty_vao);
    glGenBuffers(1, &s.instance_vbo);
    glGenBuffers(1, &s.joint_buffer);
    glGenTextures(1, &s.joint_tex);
    glBindBuffer(GL_TEXTURE_BUFFER, s.joint_buffer);
    glBufferData(GL_TEXTURE_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);
    glBindTexture(GL_TEXTURE_BUFFER, s.joint_tex);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, s.joint_buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    s.anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    return s;
}

bool ensure_target(State& s, std::uint32_t w, std::uint32_t h, int samples) {
    Target& t = s.target;
    if (t.fbo && t.w == w && t.h == h && t.samples == samples) return true;
    free_target(t);
    t.w = w;
    t.h = h;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glGenRenderbuffers(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, gl_int(w), gl_int(h));
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, gl_int(w), gl_int(h));
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenTextures(1, &t.resolve_tex);
    glBindTexture(GL_TEXTURE_2D, t.resolve_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, gl_int(w), gl_int(h), 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &t.resolve_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.resolve_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.resolve_tex, 0);
    ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenTextures(1, &t.depth_copy_tex);
    glBindTexture(GL_TEXTURE_2D, t.depth_copy_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, gl_int(w), gl_int(h), 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &t.depth_copy_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.depth_copy_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth_copy_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!ok) kLog.error("cannot make a {}x{} render target with {} samples", w, h, samples);
    return ok;
}

std::uint64_t mesh_bytes(const Mesh& m) {
    return m.positions.size() * (3 + 3 + 2 + 4 + 4 + 4 + 4) * 4 + m.indices.size() * 4;
}

GpuMesh upload_mesh(const Mesh& m) {
    GpuMesh g;
    std::size_t n = m.positions.size();
    struct Stream {
        GLuint location;
        int components;
        const float* data;
        std::size_t bytes;
        std::array<float, 4> fallback;
    };
    std::vector<float> joints;
    if (!m.joints.empty()) {
        joints.reserve(n * 4);
        for (const auto& j : m.joints) joints.insert(joints.end(), {float(j.x), float(j.y), float(j.z), float(j.w)});
    }
    auto ptr = [](const auto& v) { return v.empty() ? nullptr : glm::value_ptr(v[0]); };
    std::vector<Stream> streams = {
        {0, 3, ptr(m.positions), m.positions.size() * 12, {0, 0, 0, 1}},
        {1, 3, m.normals.size() == n ? ptr(m.normals) : nullptr, n * 12, {0, 1, 0, 0}},
        {2, 2, m.uvs.size() == n ? ptr(m.uvs) : nullptr, n * 8, {0, 0, 0, 0}},
        {3, 4, m.tangents.size() == n ? ptr(m.tangents) : nullptr, n * 16, {1, 0, 0, 1}},
        {4, 4, m.colors.size() == n ? ptr(m.colors) : nullptr, n * 16, {1, 1, 1, 1}},
        {5, 4, joints.size() == n * 4 ? joints.data() : nullptr, n * 16, {0, 0, 0, 0}},
        {6, 4, m.weights.size() == n ? ptr(m.weights) : nullptr, n * 16, {1, 0, 0, 0}},
    };
    std::size_t total = 0;
    for (auto& s : streams) {
        if (s.data) total += s.bytes;
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STATIC_DRAW);
    std::size_t offset = 0;
    for (auto& s : streams) {
        if (!s.data) {
            glDisableVertexAttribArray(s.location);
            glVertexAttrib4fv(s.location, s.fallback.data());
            continue;
        }
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(s.bytes), s.data);
        glEnableVertexAttribArray(s.location);
        glVertexAttribPointer(s.location, s.components, GL_FLOAT, GL_FALSE, 0,
                              reinterpret_cast<const void*>(offset));
        offset += s.bytes;
    }
    if (!m.indices.empty()) {
        glGenBuffers(1, &g.ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
        g.indexed = true;
        g.count = gl_size(m.indices.size());
    } else {
        g.count = gl_size(n);
    }
    g.mode = m.topology == Topology::Lines ? GL_LINES : (m.topology == Topology::Points ? GL_POINTS : GL_TRIANGLES);
    g.has_uv = m.uvs.size() == n && n > 0;
    g.has_colors = m.colors.size() == n && n > 0;
    glBindVertexArray(0);
    return g;
}

GLint filter(ImageFilter f) { return f == ImageFilter::Nearest ? GL_NEAREST : GL_LINEAR; }
GLint address(ImageAddress a) {
    if (a == ImageAddress::ClampToEdge) return GL_CLAMP_TO_EDGE;
    if (a == ImageAddress::MirrorRepeat) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

// Bytes of one layer's chain of `levels` halvings from w x h.
std::size_t chain_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
    std::size_t bytes = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        bytes += static_cast<std::size_t>(w) * h * 4;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return bytes;
}

bool given_mips_fit(const Texture& t) {
    return t.width > 0 && t.height > 0 && t.mip_levels <= 32 &&
           t.rgba.size() >= chain_bytes(t.width, t.height, t.mip_levels) * t.layers;
}

// Levels that come with the image, stored layer after layer.
void upload_given_mips(const Texture& t, GLenum target) {
    const GLenum internal = t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    const std::size_t per_layer = chain_bytes(t.width, t.height, t.mip_levels);
    std::uint32_t w = t.width, h = t.height;
    std::size_t level_at = 0;
    for (std::uint32_t l = 0; l < t.mip_levels; ++l) {
        if (target == GL_TEXTURE_2D_ARRAY) {
            glTexImage3D(target, gl_int(l), internal, gl_int(w), gl_int(h), gl_int(t.layers), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            for (std::uint32_t layer = 0; layer < t.layers; ++layer)
                glTexSubImage3D(target, gl_int(l), 0, 0, gl_int(layer), gl_int(w), gl_int(h), 1, GL_RGBA,
                                GL_UNSIGNED_BYTE, t.rgba.data() + layer * per_layer + level_at);
        } else {
            glTexImage2D(target, gl_int(l), internal, gl_int(w), gl_int(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         t.rgba.data() + level_at);
        }
        level_at += static_cast<std::size_t>(w) * h * 4;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, gl_int(t.mip_levels - 1));
}

GpuTexture upload_texture(const State& s, const Texture& t) {
    GpuTexture g;
    glGenTextures(1, &g.id);
    // A layered image becomes a 2D array texture.
    const GLenum target = t.layers > 1 || t.array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    g.target = target;
    glBindTexture(target, g.id);
    if (t.mip_levels > 1 && given_mips_fit(t)) {
        upload_given_mips(t, target);
    } else if (target == GL_TEXTURE_2D_ARRAY) {
        glTexImage3D(target, 0, t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, gl_int(t.width), gl_int(t.height),
                     gl_int(t.layers), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    } else {
        glTexImage2D(target, 0, t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, gl_int(t.width), gl_int(t.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    }
    const auto& sm = t.sampler;
    GLint min = filter(sm.min);
    const bool given = t.mip_levels > 1 && given_mips_fit(t);
    if (given || t.mipmaps) {
        if (!given) glGenerateMipmap(target);
        min = sm.min == ImageFilter::Nearest
                  ? (sm.mipmap == ImageFilter::Nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                  : (sm.mipmap == ImageFilter::Nearest ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter(sm.mag));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, address(sm.address_u));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, address(sm.address_v));
    glTexParameterf(target, GL_TEXTURE_MIN_LOD, sm.lod_min);
    glTexParameterf(target, GL_TEXTURE_MAX_LOD, sm.lod_max);
    if (s.anisotropy && sm.anisotropy > 1) {
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(sm.anisotropy));
    }
    glBindTexture(target, 0);
    return g;
}

struct Frame {
    World& world;
    State& s;
    const Assets<Mesh>* meshes;
    const Assets<Texture>* textures;
    const Assets<StandardMaterial>* materials;
    std::uint64_t budget;
    std::uint64_t uploaded = 0;
    RenderStats stats;
    const Assets<ExtendedMaterial>* extendeds = nullptr;
    const FramePlan* plan = nullptr;

    // Drops GPU copies of meshes and textures that changed or went.
    void sync() {
        if (const auto* ev = world.get_resource<Events<AssetEvent<Mesh>>>()) {
            ev->read_from(s.mesh_cursor, [&](const AssetEvent<Mesh>& e) {
                if (e.kind == AssetEventKind::Added) return;
                auto it = s.meshes.find(e.id.index);
                if (it != s.meshes.end()) {
                    free_mesh(it->second);
                    s.meshes.erase(it);
                }
                for (auto cv = s.custom_vaos.begin(); cv != s.custom_vaos.end();) {
                    if (cv->first.first != e.id.index) {
                        ++cv;
                        continue;
                    }
                    glDeleteVertexArrays(1, &cv->second.vao);
                    glDeleteBuffers(1, &cv->second.vbo);
                    glDeleteBuffers(1, &cv->second.ebo);
                    cv = s.custom_vaos.erase(cv);
                }
            });
        }
        if (const auto* ev = world.get_resource<Events<AssetEvent<Texture>>>()) {
            ev->read_from(s.texture_cursor, [&](const AssetEvent<Texture>& e) {
                if (e.kind == AssetEventKind::Added) return;
                auto it = s.textures.find(e.id.index);
                if (it != s.textures.end()) {
                    glDeleteTextures(1, &it->second.id);
                    s.textures.erase(it);
                }
                auto fl = s.first_layers.find(e.id.index);
                if (fl != s.first_layers.end()) {
                    glDeleteTextures(1, &fl->second);
                    s.first_layers.erase(fl);
                }
            });
        }
    }

    const GpuMesh* mesh(AssetId<Mesh> id) {
        auto it = s.meshes.find(id.index);
        if (it != s.meshes.end()) return &it->second;
        const Mesh* m = meshes ? meshes->get(id) : nullptr;
        if (m == nullptr) return nullptr;
        std::uint64_t bytes = mesh_bytes(*m);
        if (uploaded > 0 && uploaded + bytes > budget) return nullptr;
        uploaded += bytes;
        return &s.meshes.emplace(id.index, upload_mesh(*m)).first->second;
    }

    // The 2D texture to bind: the image when it is there, else the default.
    // A layered image shows its first layer (2D samplers cannot read an array).
    GLuint texture(const Handle<Texture>& h, AssetId<Texture> fallback) {
        const Texture* t = textures && !h.is_null() ? textures->get(h.id()) : nullptr;
        if (t != nullptr && (t->layers > 1 || t->array) && t->width > 0 && t->height > 0) {
            auto it = s.first_layers.find(h.id().index);
            if (it != s.first_layers.end()) return it->second;
            std::size_t bytes = static_cast<std::size_t>(t->width) * t->height * 4;
            if (t->rgba.size() >= bytes && (uploaded == 0 || uploaded + bytes <= budget)) {
                Texture first = *t;
                first.layers = 1;
                first.array = false;
                first.mip_levels = 1;
                first.rgba.resize(bytes);
                uploaded += bytes;
                return s.first_layers.emplace(h.id().index, upload_texture(s, first).id).first->second;
            }
            return gpu_texture({}, fallback).id;
        }
        return gpu_texture(h, fallback).id;
    }
    GpuTexture gpu_texture(const Handle<Texture>& h, AssetId<Texture> fallback) {
        for (AssetId<Texture> id : {h.id(), fallback}) {
            if (id.is_null()) continue;
            auto it = s.textures.find(id.index);
            if (it != s.textures.end()) return it->second;
            const Texture* t = textures ? textures->get(id) : nullptr;
            if (t == nullptr || t->width == 0 || t->height == 0 ||
                t->rgba.size() < static_cast<std::size_t>(t->width) * t->height * 4) {
                continue;
            }
            std::uint64_t bytes = t->rgba.size();
            if (id != fallback && uploaded > 0 && uploaded + bytes > budget) continue;
            uploaded += bytes;
            return s.textures.emplace(id.index, upload_texture(s, *t)).first->second;
        }
        return {};
    }
};

void set_frame_uniforms(Frame& f, const FramePlan& plan);
void set_light_uniforms(Frame& f, const FramePlan& plan, std::uint32_t set);

// Makes `p` current, setting its per-frame uniforms on its first use and its
// lights when they differ from the ones it holds.
void use_program(Frame& f, GLuint p, std::uint32_t light_set) {
    f.s.use(p);
    if (f.plan == nullptr) return;
    auto& framed = f.s.framed;
    if (std::find(framed.begin(), framed.end(), p) == framed.end()) {
        framed.push_back(p);
        set_frame_uniforms(f, *f.plan);
    }
    auto& held = f.s.light_set_of;
    auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == p; });
    if (it != held.end() && it->second == light_set) return;
    if (it != held.end()) {
        it->second = light_set;
    } else {
        held.emplace_back(p, light_set);
    }
    set_light_uniforms(f, *f.plan, light_set);
}

// What a draw of the standard material uses, as the bits of its program
// variant; the alpha mode sits above the flags.
namespace variant {
constexpr std::uint32_t kBaseTex = 1u << 0, kEmissive = 1u << 1, kEmissiveTex = 1u << 2, kMrTex = 1u << 3,
                        kNormalMap = 1u << 4, kOcclusionTex = 1u << 5, kUnlit = 1u << 6, kVertexColors = 1u << 7,
                        kFog = 1u << 8, kLights = 1u << 9, kShadows = 1u << 10, kOcclusionInMr = 1u << 11;
constexpr int kAlphaShift = 12;  // three bits
constexpr int kLightCountShift = 16;
}  // namespace variant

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
    d.emplace("ALPHA_MODE", std::to_string((bits >> kAlphaShift) & 7u));
    d.emplace("LIGHT_COUNT", std::to_string(bits >> kLightCountShift));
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
    GLuint p = link_composed(*vs, *fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint scene_program(State& s, std::uint32_t bits) {
    auto it = s.scene_programs.find(bits);
    if (it != s.scene_programs.end()) return it->second;
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    const GLuint p = scene_variant_program(lib, variant_defines(bits), "scene shader");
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

GLuint white_array(State& s) {
    if (s.white_array) return s.white_array;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s.white_array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, s.white_array);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    return s.white_array;
}

// The GL textures of a material's five slots, in the order of `kSlotNames`
// (the white default where a slot is empty or its image not there yet).
constexpr std::array<const char*, 5> kSlotNames = {"t_base", "t_emissive", "t_metallic_roughness", "t_normal",
                                                   "t_occlusion"};
using SlotTextures = std::array<GLuint, 5>;

SlotTextures slot_textures(Frame& f, const StandardMaterial& m) {
    return {f.texture(m.base_color_texture, kWhiteTexture), f.texture(m.emissive_texture, kWhiteTexture),
            f.texture(m.metallic_roughness_texture, kWhiteTexture), f.texture(m.normal_map_texture, kWhiteTexture),
            f.texture(m.occlusion_texture, kWhiteTexture)};
}

bool has_normal_map(const Frame& f, const StandardMaterial& m) {
    return !m.normal_map_texture.is_null() && f.textures && f.textures->get(m.normal_map_texture);
}

// The variant a draw needs: a slot holding the white default is left out
// (its texel is exactly 1), as are the terms whose inputs are off.
std::uint32_t variant_of(Frame& f, const StandardMaterial& m, const SlotTextures& tex, const GpuMesh& mesh,
                         std::uint32_t light_set) {
    using namespace variant;
    const GLuint white = f.gpu_texture({}, kWhiteTexture).id;
    std::uint32_t bits = static_cast<std::uint32_t>(m.alpha_mode) << kAlphaShift;
    if (tex[0] != white) bits |= kBaseTex;
    if (m.emissive != glm::vec3(0.0f)) bits |= tex[1] != white ? kEmissiveTex : kEmissive;
    if (m.unlit) return bits | kUnlit | (m.vertex_colors && mesh.has_colors ? kVertexColors : 0u) |
                        (m.fog_enabled && f.plan != nullptr && f.plan->fog ? kFog : 0u);
    if (tex[2] != white) bits |= kMrTex;
    if (has_normal_map(f, m)) bits |= kNormalMap;
    if (tex[4] != white) bits |= kOcclusionTex;
    if (tex[4] != white && tex[4] == tex[2]) bits |= kOcclusionInMr;
    if (m.vertex_colors && mesh.has_colors) bits |= kVertexColors;
    if (m.fog_enabled && f.plan != nullptr && f.plan->fog) bits |= kFog;
    if (f.plan != nullptr && light_set < f.plan->light_sets.size()) {
        const auto& set = f.plan->light_sets[light_set];
        if (!set.empty()) bits |= kLights | static_cast<std::uint32_t>(set.size()) << kLightCountShift;
        for (std::uint32_t i : set) {
            if (f.plan->lights[i].shadow_cube >= 0) bits |= kShadows;
        }
    }
    return bits;
}

void bind_material(Frame& f, const StandardMaterial& m, const SlotTextures& tex) {
    State& s = f.s;
    glUniform4fv(s.u("u_base_color"), 1, glm::value_ptr(m.base_color));
    glUniform3fv(s.u("u_emissive"), 1, glm::value_ptr(m.emissive));
    glUniform1f(s.u("u_roughness"), m.perceptual_roughness);
    glUniform1f(s.u("u_metallic"), m.metallic);
    glUniform1f(s.u("u_reflectance"), m.reflectance);
    glUniform1f(s.u("u_alpha_cutoff"), m.alpha_cutoff);
    glUniform1i(s.u("u_flip_normal_y"), m.flip_normal_map_y);
    glUniformMatrix3fv(s.u("u_uv_transform"), 1, GL_FALSE, glm::value_ptr(m.uv_transform));
    for (std::size_t i = 0; i < tex.size(); ++i) {
        const GLint at = s.u(kSlotNames[i]);
        if (at < 0) continue;  // the variant does not sample this slot
        const int unit = 1 + static_cast<int>(i);
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glUniform1i(at, unit);
    }
    if (m.double_sided) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
}

void set_blend(AlphaMode mode) {
    switch (mode) {
        case AlphaMode::Blend:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case AlphaMode::Add:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case AlphaMode::Multiply:
            glEnable(GL_BLEND);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        default:
            glDisable(GL_BLEND);
    }
}

// Joint matrices of a skinned draw into `out`; a joint that is gone or scaled
// to nothing gives finite matrices (a collapsed vertex), never NaN.
void joint_matrices(World& w, Entity e, std::vector<glm::mat4>& out) {
    out.clear();
    const auto* sm = w.get<SkinnedMesh>(e);
    if (sm == nullptr) return;
    const auto* ibms = w.get_resource<Assets<SkinnedMeshInverseBindposes>>();
    const SkinnedMeshInverseBindposes* ibm = ibms ? ibms->get(sm->inverse_bindposes) : nullptr;
    for (std::size_t i = 0; i < sm->joints.size(); ++i) {
        glm::mat4 g(1.0f);
        if (const auto* gt = w.get<GlobalTransform>(sm->joints[i])) g = gt->matrix;
        glm::mat4 m = g * (ibm && i < ibm->matrices.size() ? ibm->matrices[i] : glm::mat4(1.0f));
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                if (!std::isfinite(m[c][r])) m[c][r] = 0.0f;
            }
        }
        out.push_back(m);
    }
}

void draw_items(Frame& f, const std::vector<DrawItem>& items, std::span<const DrawBatch> batches,
                bool depth_only = false) {
    State& s = f.s;
    std::vector<glm::mat4>& models = s.models;
    bool clipping = false;
    for (const auto& b : batches) {
        const DrawItem& first = items[b.first];
        const ExtendedMaterial* ext =
            first.extended.is_null() || f.extendeds == nullptr ? nullptr : f.extendeds->get(first.extended);
        if (!first.extended.is_null() && ext == nullptr) continue;
        const StandardMaterial* mat = ext ? &ext->base : f.materials->get(first.material);
        const GpuMesh* gm = f.mesh(first.mesh);
        if (mat == nullptr || gm == nullptr) continue;
        if (!depth_only) {
            const SlotTextures tex = slot_textures(f, *mat);
            const std::uint32_t bits = variant_of(f, *mat, tex, *gm, b.light_set);
            GLuint program = ext ? extended_program(s, ext->surface, bits) : scene_program(s, bits);
            if (program == 0) continue;
            use_program(f, program, b.light_set);
            bind_material(f, *mat, tex);
            set_blend(mat->alpha_mode);
            if (ext) {
                glUniform4fv(s.u("u_ext_params"), 8, glm::value_ptr(ext->params[0]));
                glUniform4iv(s.u("u_ext_iparams"), 4, glm::value_ptr(ext->iparams[0]));
                glUniform1i(s.u("u_has_uv0"), gm->has_uv);
                int unit = 11;
                for (const auto& [name, h] : ext->textures) {
                    if (unit > 15) break;
                    GpuTexture t = f.gpu_texture(h, kWhiteTexture);
                    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                    // White under both targets first: an array sampler whose
                    // image is missing reads the white layer, not black.
                    glBindTexture(GL_TEXTURE_2D_ARRAY, white_array(s));
                    glBindTexture(GL_TEXTURE_2D, f.gpu_texture({}, kWhiteTexture).id);
                    glBindTexture(t.target, t.id);
                    glUniform1i(s.u(name.c_str()), unit);
                    ++unit;
                }
            }
        }
        models.clear();
        for (std::size_t i = 0; i < b.count; ++i) models.push_back(items[b.first + i].model);
        glBindVertexArray(gm->vao);
        glBindBuffer(GL_ARRAY_BUFFER, s.instance_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(models.size() * sizeof(glm::mat4)), models.data(), GL_STREAM_DRAW);
        for (GLuint c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(8 + c);
            glVertexAttribPointer(8 + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                                  reinterpret_cast<const void*>(sizeof(glm::vec4) * c));
            glVertexAttribDivisor(8 + c, 1);
        }
        if (first.clipped != clipping) {
            clipping = first.clipped;
            for (GLenum c = 0; c < 6; ++c) {
                if (clipping) {
                    glEnable(GL_CLIP_DISTANCE0 + c);
                } else {
                    glDisable(GL_CLIP_DISTANCE0 + c);
                }
            }
        }
        {
            // Mesa's software rasterizer clips by the distances the vertex
            // stage writes even with the planes off: an unclipped draw passes
            // a box around everything.
            const glm::vec3 lo = clipping ? first.clip.min : glm::vec3(-1e30f);
            const glm::vec3 hi = clipping ? first.clip.max : glm::vec3(1e30f);
            glUniform3fv(s.u("u_clip_min"), 1, glm::value_ptr(lo));
            glUniform3fv(s.u("u_clip_max"), 1, glm::value_ptr(hi));
        }
        bool skinned = first.skinned && b.count == 1;
        glUniform1i(s.u("u_skinned"), skinned);
        if (skinned) {
            auto& joints = s.joints;
            joint_matrices(f.world, first.entity, joints);
            if (joints.empty()) joints.emplace_back(1.0f);
            glBindBuffer(GL_TEXTURE_BUFFER, s.joint_buffer);
            glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(joints.size() * sizeof(glm::mat4)), joints.data(), GL_STREAM_DRAW);
            glBindBuffer(GL_TEXTURE_BUFFER, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_BUFFER, s.joint_tex);
        glUniform1i(s.u("u_joint_matrices"), 0);
        if (depth_only) ++f.stats.shadow_draws;
        if (gm->indexed) {
            glDrawElementsInstanced(gm->mode, gm->count, GL_UNSIGNED_INT, nullptr, gl_size(b.count));
        } else {
            glDrawArraysInstanced(gm->mode, 0, gm->count, gl_size(b.count));
        }
        if (!depth_only) {
            ++f.stats.draw_calls;
            f.stats.instances += static_cast<std::uint32_t>(b.count);
        }
    }
    if (clipping) {
        for (GLenum c = 0; c < 6; ++c) glDisable(GL_CLIP_DISTANCE0 + c);
    }
    glBindVertexArray(0);
}

constexpr int kProgramsPerFrame = 4;

// The floats of one attribute of a mesh, found by id, then by name.
bool attribute_floats(const Mesh& m, const CustomAttribute3d& a, std::vector<float>& out, int& comps) {
    auto flat = [&](const auto& v, int c) {
        if (v.size() != m.positions.size()) return false;
        out.clear();
        for (const auto& x : v) {
            for (int i = 0; i < c; ++i) out.push_back(x[i]);
        }
        comps = c;
        return true;
    };
    switch (a.id) {
        case 0: return flat(m.positions, 3);
        case 1: return flat(m.normals, 3);
        case 2: return flat(m.uvs, 2);
        case 4: return flat(m.tangents, 4);
        case 5: return flat(m.colors, 4);
        default: break;
    }
    for (const auto& c : m.custom) {
        if (c.id == a.id || c.name == a.name) {
            if (c.data.size() != m.positions.size() * c.components) return false;
            out = c.data;
            comps = c.components;
            return true;
        }
    }
    return false;
}

struct CustomPass {
    Frame& f;
    const FramePlan& plan;
    const Assets<CustomMaterial>* materials;
    int compiled = 0;
    std::uint32_t backlog = 0;

    GLuint program(const CustomMaterial& m) {
        // A camera that keeps a depth copy compiles its programs with
        // DEPTH_PREPASS, so a material reads `t_depth` only where it exists.
        std::map<std::string, std::string> defines = m.defines;
        if (plan.camera.depth_copy) defines.emplace("DEPTH_PREPASS", "1");
        std::string key = m.vertex + '\0' + m.fragment;
        for (const auto& [k, v] : defines) key += '\0' + k + '=' + v;
        auto& cache = f.s.custom_programs;
        auto it = cache.find(key);
        if (it != cache.end()) return it->second.failed ? 0 : it->second.program;
        if (compiled >= kProgramsPerFrame) {
            ++backlog;
            return 0;
        }
        ++compiled;
        static const ShaderLibrary lib = ShaderLibrary::with_builtins();
        auto vs = lib.compose(m.vertex, defines);
        auto fs = lib.compose(m.fragment, defines);
        State::CustomProgram p;
        if (!vs || !fs) {
            kLog.error("custom material shader: {:#}", vs ? fs.error() : vs.error());
            p.failed = true;
        } else {
            p.program = glCreateProgram();
            GLuint v = compile(GL_VERTEX_SHADER, vs->c_str()), fr = compile(GL_FRAGMENT_SHADER, fs->c_str());
            glAttachShader(p.program, v);
            glAttachShader(p.program, fr);
            for (const auto& a : m.attributes) glBindAttribLocation(p.program, a.location, a.name.c_str());
            glLinkProgram(p.program);
            glDeleteShader(v);
            glDeleteShader(fr);
            GLint ok = 0;
            glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
            if (!ok) {
                std::array<char, 4096> log{};
                glGetProgramInfoLog(p.program, gl_size(log.size()), nullptr, log.data());
                kLog.error("custom material program does not link: {}", log.data());
                glDeleteProgram(p.program);
                p = {0, true};
            }
        }
        cache.emplace(std::move(key), p);
        return p.program;
    }

    const State::CustomVao* vao(const DrawItem& d, const CustomMaterial& m) {
        auto key = std::pair(d.mesh.index, d.custom.index);
        auto it = f.s.custom_vaos.find(key);
        if (it != f.s.custom_vaos.end()) return it->second.missing ? nullptr : &it->second;
        const Mesh* mesh = f.meshes ? f.meshes->get(d.mesh) : nullptr;
        if (mesh == nullptr) return nullptr;
        State::CustomVao cv;
        std::vector<std::pair<std::vector<float>, int>> streams;
        for (const auto& a : m.attributes) {
            std::vector<float> data;
            int comps = 0;
            if (!attribute_floats(*mesh, a, data, comps)) {
                kLog.warn("a mesh without the attribute {} ({}) is not drawn with its custom material", a.name, a.id);
                cv.missing = true;
                f.s.custom_vaos.emplace(key, cv);
                return nullptr;
            }
            streams.emplace_back(std::move(data), comps);
        }
        std::size_t total = 0;
        for (const auto& st : streams) total += st.first.size() * 4;
        glGenVertexArrays(1, &cv.vao);
        glBindVertexArray(cv.vao);
        glGenBuffers(1, &cv.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, cv.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STATIC_DRAW);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const auto& st = streams[i];
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(st.first.size() * 4), st.first.data());
            GLuint loc = m.attributes[i].location;
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, st.second, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(offset));
            offset += st.first.size() * 4;
        }
        if (!mesh->indices.empty()) {
            glGenBuffers(1, &cv.ebo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cv.ebo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * 4), mesh->indices.data(), GL_STATIC_DRAW);
            cv.indexed = true;
            cv.count = gl_size(mesh->indices.size());
        } else {
            cv.count = gl_size(mesh->positions.size());
        }
        glBindVertexArray(0);
        return &f.s.custom_vaos.emplace(key, cv).first->second;
    }

    void draw(const std::vector<DrawItem>& items) {
        for (const auto& d : items) draw_one(d);
    }

    void draw_one(const DrawItem& d) {
        if (materials == nullptr) return;
        State& s = f.s;
        {
            const CustomMaterial* m = materials->get(d.custom);
            if (m == nullptr) return;
            GLuint p = program(*m);
            if (p == 0) return;
            const State::CustomVao* cv = vao(d, *m);
            if (cv == nullptr) return;
            s.use(p);
            glUniformMatrix4fv(s.u("u_model"), 1, GL_FALSE, glm::value_ptr(d.model));
            glUniformMatrix4fv(s.u("u_view_projection"), 1, GL_FALSE, glm::value_ptr(plan.view.view_projection));
            glm::vec3 eye = plan.view.position();
            glUniform3fv(s.u("u_camera"), 1, glm::value_ptr(eye));
            float time = 0.0f;
            if (const auto* t = f.world.get_resource<Time>()) time = t->elapsed_secs_wrapped();
            glUniform1f(s.u("u_time"), time);
            glUniform4fv(s.u("u_params"), 8, glm::value_ptr(m->params[0]));
            // What screen-space materials need: the view's frames, the viewport
            // in physical pixels, the ambient light and the first light shown.
            glUniformMatrix4fv(s.u("u_world_from_view"), 1, GL_FALSE, glm::value_ptr(plan.view.world_from_view));
            const glm::mat4 clip_to_world = glm::inverse(plan.view.view_projection);
            glUniformMatrix4fv(s.u("u_clip_to_world"), 1, GL_FALSE, glm::value_ptr(clip_to_world));
            const glm::vec4 viewport(0.0f, 0.0f, plan.view.viewport_physical.x, plan.view.viewport_physical.y);
            glUniform4fv(s.u("u_viewport"), 1, glm::value_ptr(viewport));
            glUniform3fv(s.u("u_ambient"), 1, glm::value_ptr(plan.ambient));
            glm::vec4 light_dir(0.0f), light_color(0.0f);
            if (!plan.lights.empty()) {
                const auto& l = plan.lights.front();
                const bool directional = l.kind == LightItem::Kind::Directional;
                light_dir = glm::vec4(directional ? l.direction : l.position, directional ? 0.0f : 1.0f);
                light_color = glm::vec4(l.color, l.range);
            }
            glUniform4fv(s.u("u_light_a"), 1, glm::value_ptr(light_dir));
            glUniform4fv(s.u("u_light_b"), 1, glm::value_ptr(light_color));
            int unit = 1;
            for (const auto& [name, h] : m->textures) {
                if (unit > 9) break;
                glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                glBindTexture(GL_TEXTURE_2D, f.texture(h, kWhiteTexture));
                glUniform1i(s.u(name.c_str()), unit);
                ++unit;
            }
            if (plan.camera.depth_copy) {
                glActiveTexture(GL_TEXTURE10);
                glBindTexture(GL_TEXTURE_2D, s.target.depth_copy_tex);
                glUniform1i(s.u("t_depth"), 10);
            }
            switch (m->blend) {
                case CustomBlend::Opaque:
                    glDisable(GL_BLEND);
                    break;
                case CustomBlend::Alpha:
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                    break;
                case CustomBlend::Additive:
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
                    break;
                case CustomBlend::Modulate:
                    glEnable(GL_BLEND);
                    glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
                    break;
            }
            if (m->cull_back_faces) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
            glBindVertexArray(cv->vao);
            if (cv->indexed) {
                glDrawElements(GL_TRIANGLES, cv->count, GL_UNSIGNED_INT, nullptr);
            } else {
                glDrawArrays(GL_TRIANGLES, 0, cv->count);
            }
            ++f.stats.draw_calls;
            ++f.stats.instances;
        }
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
    }
};

bool ensure_cube(ShadowCube& c, std::uint32_t size) {
    if (c.tex && c.size == size) return true;
    if (c.tex) glDeleteTextures(1, &c.tex);
    if (c.fbo) glDeleteFramebuffers(1, &c.fbo);
    c.size = size;
    glGenTextures(1, &c.tex);
    glBindTexture(GL_TEXTURE_CUBE_MAP, c.tex);
    for (GLenum face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_DEPTH_COMPONENT24, gl_int(size), gl_int(size), 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, w, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glGenFramebuffers(1, &c.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    return true;
}

// Renders the distance from each shadowed point light (four at most) into its
// cube: each face draws only the casters of the light's range that stand in
// that face's view.
void shadow_pass(Frame& f, const FramePlan& plan) {
    State& s = f.s;
    std::uint32_t size = 512;
    if (const auto* ps = f.world.get_resource<PointShadowMapSize>()) size = std::clamp(ps->size, 16u, 4096u);
    std::vector<DrawItem>& seen = s.seen;
    std::vector<DrawBatch>& batches = s.seen_batches;
    for (const ShadowView& sv : plan.shadows) {
        const LightItem& l = plan.lights[sv.light];
        ShadowCube& c = s.cubes[static_cast<std::size_t>(l.shadow_cube)];
        ensure_cube(c, size);
        s.use(s.shadow);
        glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
        glViewport(0, 0, gl_int(size), gl_int(size));
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUniform3fv(s.u("u_light_origin"), 1, glm::value_ptr(l.position));
        glUniform1f(s.u("u_light_range"), l.range);
        glUniformMatrix3fv(s.u("u_uv_transform"), 1, GL_FALSE, glm::value_ptr(glm::mat3(1.0f)));
        struct Face {
            glm::vec3 dir, up;
        };
        const Face faces[] = {{{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                              {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}}};
        glm::mat4 proj = glm::perspective(glm::half_pi<float>(), 1.0f, 0.02f, std::max(l.range, 0.05f));
        for (GLenum face = 0; face < 6; ++face) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, c.tex, 0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glm::mat4 vp = proj * glm::lookAt(l.position, l.position + faces[face].dir, faces[face].up);
            Frustum view = Frustum::from_matrix(vp);
            seen.clear();
            batches.clear();
            for (const auto& b : sv.batches) {
                std::size_t start = seen.size();
                for (std::size_t i = 0; i < b.count; ++i) {
                    const DrawItem& d = sv.casters[b.first + i];
                    if (d.skinned || view.intersects(d.world_box, glm::mat4(1.0f))) seen.push_back(d);
                }
                if (seen.size() > start) batches.push_back({start, seen.size() - start, 0});
            }
            if (seen.empty()) continue;
            glUniformMatrix4fv(s.u("u_view_projection"), 1, GL_FALSE, glm::value_ptr(vp));
            draw_items(f, seen, batches, true);
        }
    }
}

void set_frame_uniforms(Frame& f, const FramePlan& plan) {
    State& s = f.s;
    glUniformMatrix4fv(s.u("u_view_projection"), 1, GL_FALSE, glm::value_ptr(plan.view.view_projection));
    glm::vec3 eye = plan.view.position();
    glUniform3fv(s.u("u_camera"), 1, glm::value_ptr(eye));
    float time = 0.0f;
    if (const auto* t = f.world.get_resource<Time>()) time = t->elapsed_secs_wrapped();
    glUniform1f(s.u("u_time"), time);
    glUniform3fv(s.u("u_ambient"), 1, glm::value_ptr(plan.ambient));
    const char* names[] = {"t_shadow0", "t_shadow1", "t_shadow2", "t_shadow3"};
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE6 + i));
        glBindTexture(GL_TEXTURE_CUBE_MAP, s.cubes[static_cast<std::size_t>(i)].tex);
        glUniform1i(s.u(names[i]), 6 + i);
    }
    glUniform1i(s.u("u_fog"), plan.fog.has_value());
    if (plan.fog) {
        glUniform4fv(s.u("u_fog_color"), 1, glm::value_ptr(plan.fog->color));
        glUniform2f(s.u("u_fog_range"), plan.fog->start, plan.fog->end);
    }
}

void set_light_uniforms(Frame& f, const FramePlan& plan, std::uint32_t set) {
    State& s = f.s;
    std::array<glm::vec4, kMaxLightsPerDraw> pos{};
    std::array<glm::vec3, kMaxLightsPerDraw> col{}, dir{}, par{};
    std::array<GLint, kMaxLightsPerDraw> cube{};
    cube.fill(-1);
    const auto& ids = plan.light_sets[set];
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& l = plan.lights[ids[i]];
        pos[i] = glm::vec4(l.position, static_cast<float>(l.kind));
        col[i] = l.color;
        dir[i] = l.direction;
        par[i] = glm::vec3(l.range, l.cos_inner, l.cos_outer);
        cube[i] = l.shadow_cube;
    }
    glUniform1i(s.u("u_light_count"), static_cast<GLint>(ids.size()));
    glUniform4fv(s.u("u_light_position"), kMaxLightsPerDraw, glm::value_ptr(pos[0]));
    glUniform3fv(s.u("u_light_color"), kMaxLightsPerDraw, glm::value_ptr(col[0]));
    glUniform3fv(s.u("u_light_direction"), kMaxLightsPerDraw, glm::value_ptr(dir[0]));
    glUniform3fv(s.u("u_light_params"), kMaxLightsPerDraw, glm::value_ptr(par[0]));
    glUniform1iv(s.u("u_light_shadow"), kMaxLightsPerDraw, cube.data());
    ++f.stats.light_uploads;
}

}  // namespace

std::optional<std::array<float, 4>> scene_target_pixel(std::uint32_t x, std::uint32_t y) {
    const Target& t = state().target;
    if (t.resolve_fbo == 0 || x >= t.w || y >= t.h) return std::nullopt;
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.resolve_fbo);
    std::array<float, 4> px{};
    glReadPixels(gl_int(x), gl_int(y), 1, 1, GL_RGBA, GL_FLOAT, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return px;
}

void render_frame(World& world, std::uint32_t width, std::uint32_t height) {
    std::array<float, 4> clear = WindowSettings{}.clear_color;
    float scale = 1.0f;
    if (const auto* pw = world.get_resource<PrimaryWindow>()) {
        clear = pw->settings.clear_color;
        scale = pw->settings.resolution.effective_scale_factor();
    }
    auto plan = plan_frame(world, glm::vec2(width, height), scale);
    if (!plan || width == 0 || height == 0) {
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_ui_pass(world, width, height);
        return;
    }
    if (plan->camera.clear_color) {
        const auto& c = *plan->camera.clear_color;
        clear = {c.r, c.g, c.b, c.a};
    }
    GLint out_fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &out_fbo);
    State& s = state();
    int samples = plan->camera.msaa_samples >= 4 ? 4 : 0;
    if (!ensure_target(s, width, height, samples)) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(out_fbo));
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_ui_pass(world, width, height);
        return;
    }
    std::uint64_t budget = 64ull << 20;
    if (const auto* b = world.get_resource<UploadBudget>()) budget = b->bytes;
    Frame f{world, s, world.get_resource<Assets<Mesh>>(), world.get_resource<Assets<Texture>>(),
            world.get_resource<Assets<StandardMaterial>>(), budget, 0, {}, nullptr, nullptr};
    f.sync();
    s.framed.clear();
    s.light_set_of.clear();
    f.stats.lights = static_cast<std::uint32_t>(plan->lights.size());

    f.extendeds = world.get_resource<Assets<ExtendedMaterial>>();
    if (f.materials != nullptr) shadow_pass(f, *plan);
    f.plan = &*plan;

    glBindFramebuffer(GL_FRAMEBUFFER, s.target.fbo);
    glViewport(0, 0, gl_int(width), gl_int(height));
    // The clear colour is given as the sRGB colour the window shows; the
    // target holds linear light that the resolve maps back.
    auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    glClearColor(lin(clear[0]), lin(clear[1]), lin(clear[2]), clear[3]);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    if (f.materials != nullptr) {
        draw_items(f, plan->opaque, plan->opaque_batches);
        CustomPass custom{f, *plan, world.get_resource<Assets<CustomMaterial>>()};
        custom.draw(plan->custom_opaque);
        if (plan->camera.depth_copy) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, s.target.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.target.depth_copy_fbo);
            // A multisampled depth cannot be resolved by averaging; the copy
            // takes one sample a pixel.
            glBlitFramebuffer(0, 0, gl_int(width), gl_int(height), 0, 0, gl_int(width), gl_int(height),
                              GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, s.target.fbo);
        }
        // Standard and custom blended draws in one farthest-first order.
        glDepthMask(GL_FALSE);
        for (std::size_t i = 0; i < plan->transparent.size(); ++i) {
            const DrawItem& d = plan->transparent[i];
            if (d.custom.is_null()) {
                const DrawBatch one{i, 1, d.light_set};
                draw_items(f, plan->transparent, {&one, 1});
            } else {
                custom.draw_one(d);
            }
        }
        f.stats.program_backlog = custom.backlog;
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    // Resolve: samples to one colour, then exposure, curve and sRGB.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.target.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.target.resolve_fbo);
    glBlitFramebuffer(0, 0, gl_int(width), gl_int(height), 0, 0, gl_int(width), gl_int(height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(out_fbo));
    s.use(s.resolve);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.target.resolve_tex);
    glUniform1i(glGetUniformLocation(s.resolve, "t_hdr"), 0);
    glUniform1f(glGetUniformLocation(s.resolve, "u_exposure"), kExposure);
    glBindVertexArray(s.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE6 + i));
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    draw_ui_pass(world, width, height);
    f.stats.uploaded_bytes = f.uploaded;
    world.insert_resource(f.stats);
}

void release_render_resources() {
    release_ui_pass_resources();
    if (!g_state) return;
    State& s = *g_state;
    for (auto& [id, m] : s.meshes) free_mesh(m);
    for (auto& [id, t] : s.textures) glDeleteTextures(1, &t.id);
    for (auto& [id, t] : s.first_layers) glDeleteTextures(1, &t);
    if (s.white_array) glDeleteTextures(1, &s.white_array);
    for (auto& [key, p] : s.custom_programs) {
        if (p.program) glDeleteProgram(p.program);
    }
    for (auto& [key, variants] : s.extended_programs) {
        for (auto& [bits, p] : variants) {
            if (p) glDeleteProgram(p);
        }
    }
    for (auto& [bits, p] : s.scene_programs) {
        if (p) glDeleteProgram(p);
    }
    for (auto& [key, cv] : s.custom_vaos) {
        glDeleteVertexArrays(1, &cv.vao);
        glDeleteBuffers(1, &cv.vbo);
        glDeleteBuffers(1, &cv.ebo);
    }
    free_target(s.target);
    for (auto& c : s.cubes) {
        if (c.tex) glDeleteTextures(1, &c.tex);
        if (c.fbo) glDeleteFramebuffers(1, &c.fbo);
    }
    glDeleteProgram(s.shadow);
    glDeleteProgram(s.resolve);
    glDeleteVertexArrays(1, &s.empty_vao);
    glDeleteBuffers(1, &s.instance_vbo);
    glDeleteBuffers(1, &s.joint_buffer);
    glDeleteTextures(1, &s.joint_tex);
    g_state.reset();
}

void RenderPlugin::build(App& app) {
    if (!app.world().has_resource<Assets<Texture>>()) init_images(app);
    if (!app.world().has_resource<Assets<Gltf>>()) app.add_plugins(GltfPlugin{});
    app.world().init_resource<AmbientLight>();
    app.world().init_resource<PointShadowMapSize>();
    app.world().init_resource<UploadBudget>();
    app.world().init_resource<RenderStats>();
    init_asset<CustomMaterial>(app);
    init_asset<ExtendedMaterial>(app);
    init_asset<UiMaterial>(app);
}

}  // namespace whorl::gfx
