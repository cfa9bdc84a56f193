#pragma once
// What the renderer's units share, private to them: the GPU copies and the
// renderer's state, a frame's context, and the seams between the shaders
// (render_shaders.cpp), the GPU copies (render_resources.cpp), the standard
// draws (render_draws.cpp), the custom materials (render_custom.cpp), the
// shadow pass (render_shadows.cpp) and the frame (renderer.cpp). Only those
// include it, so GL stays out of everything that includes renderer.hpp.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "whorl/gfx/gl_program.hpp"
#include "whorl/gfx/render_plan.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/shader_library.hpp"
#include "whorl/log.hpp"

namespace whorl::gfx::render_internal {

inline const Logger kLog{"whorl::render"};

inline GLsizei gl_size(std::size_t n) { return static_cast<GLsizei>(n); }
inline GLint gl_int(std::uint32_t n) { return static_cast<GLint>(n); }

// ---- GPU copies and the renderer's state (render_resources.cpp)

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
    GLuint fbo = 0, depth = 0;  // drawn into
    // The colour drawn into, which the tone map reads: a multisample texture
    // when there are samples, so that no resolved copy of the window's size
    // is kept beside it.
    GLuint color = 0;
    GLenum color_format = 0;  // the colour's internal format
    GLuint pixel_fbo = 0, pixel_rb = 0;              // one resolved pixel for reading back, made on first use
    GLuint depth_copy_fbo = 0, depth_copy_tex = 0;   // the opaque depth, made on first use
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

// Buffers that draws read and a frame writes once each: the instance
// matrices of a call of `draw_items`, the joints of a skinned draw. The
// software rasterizer lets a buffer be written only after every draw queued
// so far has been drawn (it cannot tell which part they read), so writing
// one buffer between draws would make the frame wait for the rasterizer at
// each draw. A frame takes the next unused one instead; they are written
// again the next frame, when the last one has been drawn.
struct StreamBuffers {
    std::vector<GLuint> buffers;
    std::vector<GLuint> textures;  // a texture-buffer view of each, for joints
    std::size_t next = 0;          // the first one this frame has not used
};

struct State {
    GLuint shadow = 0, depth = 0, resolve = 0, empty_vao = 0;
    // The tone map of a multisampled target, for `resolve_samples` samples.
    GLuint resolve_ms = 0;
    int resolve_samples = 0;
    GLuint program = 0;  // the one draws use now
    std::map<UniformKey, GLint, UniformOrder> uniforms;
    // Scratch lists a frame refills: kept, so a frame allocates nothing for
    // them once they have grown.
    std::vector<glm::mat4> models, joints;
    StreamBuffers instance_buffers, joint_buffers;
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
    bool blank_frame = false;  // the last frame had no world draw: its target is one pixel
    std::uint32_t blank_w = 0, blank_h = 0;  // that frame's window size
    bool anisotropy = false;
    // The context tests depth ahead of shading on request and tells a
    // fragment which of its samples passed (see the scene shader's
    // HIDDEN_SKIP).
    bool hidden_skip = false;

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

// The one state, made on first use with the context current.
extern std::unique_ptr<State> g_state;
State& state();

void free_mesh(GpuMesh& m);
void free_target(Target& t);
// The scene colour's format for a target of `samples` samples.
GLenum scene_color_format(int samples);
// A target of `format` colour (for a one-pixel stand-in of a multisampled
// target, the multisampled one's, so both store the clear alike).
bool ensure_target(State& s, std::uint32_t w, std::uint32_t h, int samples, GLenum format);
// The target's depth copy, made the first time a frame copies or reads it
// (a frame without effect materials never needs one).
GLuint depth_copy_texture(Target& t);
std::uint64_t mesh_bytes(const Mesh& m);
GpuMesh upload_mesh(const Mesh& m);
GpuTexture upload_texture(const State& s, const Texture& t);
GLuint white_array(State& s);
// The next buffer of `pool` this frame, holding `bytes` of `data` (made
// when the pool has none left; with a texture-buffer view of four floats a
// texel when `texture`); its index in the pool.
std::size_t stream_write(StreamBuffers& pool, GLenum target, const void* data, std::size_t bytes, bool texture);
void free_stream(StreamBuffers& pool);

// A frame's context: the assets, the upload budget left, the counts.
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
    void sync();
    // The GPU copy of a mesh, uploaded when the budget allows; null if not.
    const GpuMesh* mesh(AssetId<Mesh> id);
    // The 2D texture to bind: the image when it is there, else the default.
    // A layered image shows its first layer (2D samplers cannot read an array).
    GLuint texture(const Handle<Texture>& h, AssetId<Texture> fallback);
    GpuTexture gpu_texture(const Handle<Texture>& h, AssetId<Texture> fallback);
};

// ---- shaders (render_shaders.cpp)

GLuint shadow_program();
// The scene's vertex stage with no colour: the depth pre-pass.
GLuint depth_program();
// The tone map: of a single-sample colour texture with `samples` 0, else
// averaging the samples of a multisample one.
GLuint resolve_program(int samples = 0);

// What a draw of the standard material uses, as the bits of its program
// variant; the alpha mode sits above the flags.
namespace variant {
constexpr std::uint32_t kBaseTex = 1u << 0, kEmissive = 1u << 1, kEmissiveTex = 1u << 2, kMrTex = 1u << 3,
                        kNormalMap = 1u << 4, kOcclusionTex = 1u << 5, kUnlit = 1u << 6, kVertexColors = 1u << 7,
                        kFog = 1u << 8, kLights = 1u << 9, kShadows = 1u << 10, kOcclusionInMr = 1u << 11,
                        kSpotLights = 1u << 15, kDirectionalLights = 1u << 21;
constexpr int kAlphaShift = 12;  // three bits
constexpr int kLightCountShift = 16;  // five bits
constexpr AlphaMode alpha_mode(std::uint32_t bits) { return static_cast<AlphaMode>((bits >> kAlphaShift) & 7u); }
}  // namespace variant

std::map<std::string, std::string> variant_defines(std::uint32_t bits);
GLuint scene_program(State& s, std::uint32_t bits);
GLuint extended_program(State& s, const std::string& surface, std::uint32_t bits);

// ---- draws (render_draws.cpp, render_custom.cpp, render_shadows.cpp)

// How `draw_items` draws: shaded, into a shadow cube or into the scene's
// depth alone (these two: every batch, with the program current).
enum class DrawPass : std::uint8_t { Shaded, Shadow, Depth };
void draw_items(Frame& f, const std::vector<DrawItem>& items, std::span<const DrawBatch> batches,
                DrawPass pass = DrawPass::Shaded);
// Gives the current program `p` the lights of `light_set` (`u_light_count`
// and the `u_light_*` arrays of the standard shader), unless it holds them.
void use_light_set(Frame& f, const FramePlan& plan, GLuint p, std::uint32_t light_set);
// Gives the current program the view's projection, the camera and the clock
// (`u_view_projection`, `u_camera`, `u_time`).
void set_view_uniforms(Frame& f, const FramePlan& plan);

struct CustomPass {
    Frame& f;
    const FramePlan& plan;
    const Assets<CustomMaterial>* materials;
    int compiled = 0;
    std::uint32_t backlog = 0;

    GLuint program(const CustomMaterial& m);
    const State::CustomVao* vao(const DrawItem& d, const CustomMaterial& m);
    void draw(const std::vector<DrawItem>& items);
    void draw_one(const DrawItem& d);
};

void shadow_pass(Frame& f, const FramePlan& plan);

}  // namespace whorl::gfx::render_internal
