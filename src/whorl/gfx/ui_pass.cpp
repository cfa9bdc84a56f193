/*
 * Turns the world's list of UI quads into instanced GL draws. The draw function first refreshes
 * the cached textures and glyph atlas, then flattens the layers into one instance array and a
 * parallel list of runs, uploads the array once and draws the runs in order. GL objects live in a
 * single lazily built state that persists between calls, so the GL context must be current for
 * drawing and for release. Two fragment programs share one vertex stage and one helper block: a
 * standard one for the built-in kinds, and one built per material around its text.
 */
#include "whorl/gfx/ui_pass.hpp"

#include <epoxy/gl.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "whorl/assets.hpp"
#include "whorl/gfx/gl_program.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/log.hpp"

namespace whorl::gfx {

namespace {

const Logger kLog{"whorl::ui_pass"};

// One quad is four corners of a strip; everything else comes per instance.
constexpr const char* kUiVertex = R"(#version 330 core
layout(location = 0) in vec4 a_origin_axis_x;
layout(location = 1) in vec4 a_axis_y_size;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_uv;
layout(location = 4) in vec4 a_radius;
layout(location = 5) in vec4 a_border;
layout(location = 6) in vec4 a_clip;
layout(location = 7) in vec4 a_kind_clip_t;  // kind, then the clip frame's offset
layout(location = 8) in vec4 a_clip_axes;    // the clip frame's x and y columns
uniform vec2 u_viewport;
out vec2 v_local;
out vec2 v_pos;  // in the clip's frame
out vec2 v_uv;
flat out vec4 v_color;
flat out vec2 v_size;
flat out vec4 v_radius;
flat out vec4 v_border;
flat out vec4 v_clip;
flat out int v_kind;
void main() {
    vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 pos = a_origin_axis_x.xy + c.x * a_origin_axis_x.zw + c.y * a_axis_y_size.xy;
    v_local = c * a_axis_y_size.zw;
    v_pos = a_kind_clip_t.yz + pos.x * a_clip_axes.xy + pos.y * a_clip_axes.zw;
    v_uv = mix(a_uv.xy, a_uv.zw, c);
    v_color = a_color;
    v_size = a_axis_y_size.zw;
    v_radius = a_radius;
    v_border = a_border;
    v_clip = a_clip;
    v_kind = int(a_kind_clip_t.x + 0.5);
    vec2 ndc = pos / u_viewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// Shared opening of both fragment programs, so the version line stays first whatever is appended.
// The radius is picked by the quadrant the point lies in and capped at half the shorter side: a 40
// by 20 box with radius 30 gets 10. Clip minima are inclusive and maxima exclusive, so two
// abutting clips never both keep the same pixel. The sRGB conversion happens here because colours
// are linear up to this point while blending works on encoded values.
constexpr const char* kUiFragmentHead = R"(#version 330 core
in vec2 v_local;
in vec2 v_pos;
in vec2 v_uv;
flat in vec4 v_color;
flat in vec2 v_size;
flat in vec4 v_radius;
flat in vec4 v_border;
flat in vec4 v_clip;
flat in int v_kind;
uniform sampler2D t_image;
uniform sampler2D t_atlas;
out vec4 o_color;
// Signed distance to a box from `lo` to `hi` with corner radii r (top left,
// top right, bottom right, bottom left; y grows down).
float box_distance(vec2 p, vec2 lo, vec2 hi, vec4 r) {
    vec2 centre = (lo + hi) * 0.5;
    vec2 half_size = max((hi - lo) * 0.5, vec2(0.0));
    vec2 d = p - centre;
    float rad = d.x < 0.0 ? (d.y < 0.0 ? r.x : r.w) : (d.y < 0.0 ? r.y : r.z);
    rad = min(rad, min(half_size.x, half_size.y));
    vec2 q = abs(d) - half_size + rad;
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - rad;
}
vec3 to_srgb_ui(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
bool clipped() {
    return v_pos.x < v_clip.x || v_pos.y < v_clip.y || v_pos.x >= v_clip.z || v_pos.y >= v_clip.w;
}
)";

// Coverage is 0.5 minus the signed distance, clamped: 1 from half a pixel inside the edge, 0.5 on
// it, 0 from half a pixel outside. A border is the outer shape times one minus the inner one,
// whose corner radii shrink by the wider of the two adjoining edges: radius 8 with edges 2 and 3
// leaves 5. If the edges meet, the inner box is empty and the whole shape is filled. The numbers
// 1, 2 and 3 are the positions of Border, Image and Glyph in UiQuadKind, so reordering that enum
// breaks this text.
constexpr const char* kUiFragmentMain = R"(
void main() {
    if (v_pos.x < v_clip.x || v_pos.y < v_clip.y || v_pos.x >= v_clip.z || v_pos.y >= v_clip.w) discard;
    vec4 color = v_color;
    float cover = 1.0;
    if (v_kind == 3) {
        cover = texture(t_atlas, v_uv).r;
    } else {
        float outer = clamp(0.5 - box_distance(v_local, vec2(0.0), v_size, v_radius), 0.0, 1.0);
        cover = outer;
        if (v_kind == 1) {
            // left, right, top, bottom
            vec2 lo = vec2(v_border.x, v_border.z);
            vec2 hi = v_size - vec2(v_border.y, v_border.w);
            float inner = 0.0;
            if (hi.x > lo.x && hi.y > lo.y) {
                vec4 r = max(v_radius - vec4(max(v_border.x, v_border.z), max(v_border.y, v_border.z),
                                             max(v_border.y, v_border.w), max(v_border.x, v_border.w)),
                             vec4(0.0));
                inner = clamp(0.5 - box_distance(v_local, lo, hi, r), 0.0, 1.0);
            }
            cover = outer * (1.0 - inner);
        } else if (v_kind == 2) {
            color *= texture(t_image, v_uv);
        }
    }
    float a = color.a * cover;
    if (a <= 0.0) discard;
    o_color = vec4(to_srgb_ui(color.rgb), a);
}
)";

// A material quad: the material's colour, cut round and clipped like a solid.
constexpr const char* kUiMaterialMain = R"(
void main() {
    if (clipped()) discard;
    vec4 color = ui_material(v_local / max(v_size, vec2(1e-6)), v_size);
    float cover = clamp(0.5 - box_distance(v_local, vec2(0.0), v_size, v_radius), 0.0, 1.0);
    float a = clamp(color.a, 0.0, 1.0) * cover;
    if (a <= 0.0) discard;
    o_color = vec4(to_srgb_ui(color.rgb), a);
}
)";

// Under std140 two vec4 are packed tightly into 32 bytes, which matches the quad's eight floats
// copied byte for byte. An array of eight single floats would be padded to 16 bytes each and would
// not match.
constexpr const char* kUiMaterialBlock = "layout(std140) uniform UiMaterialParams { vec4 ui_params[2]; };\n";

// One quad as the vertex shader reads it: nine groups of four floats, 144 bytes without padding.
// Group i must stay the input at location i, since the attribute offsets are computed as i * 16
// bytes rather than taken from the members.
struct Instance {
    float origin_axis_x[4];
    float axis_y_size[4];
    float color[4];
    float uv[4];
    float radius[4];
    float border[4];
    float clip[4];
    float kind_clip_t[4];
    float clip_axes[4];
};

// Must equal both the number of groups in Instance and the number of inputs in the vertex shader.
constexpr GLuint kAttributes = 9;

GLuint link_ui_program(const std::string& fragment) {
    return gfx::link_program("UI shader", kUiVertex, fragment.c_str());
}

// Rows are passed tightly packed, hence the unpack alignment of 1; with GL's default of 4, a
// one-channel image 5 wide would be read with 8-byte rows. The default is restored afterwards.
// Only level 0 exists, so the minifying filter must be one without mipmaps or the texture would be
// incomplete. The new texture stays bound to the active unit.
GLuint make_texture(GLint internal, GLsizei w, GLsizei h, GLenum format, const void* data) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// A failed build is kept as well: the stored text then still matches on the next frame, so the
// same broken source is neither compiled nor logged again until it changes.
struct MaterialProgram {
    std::string fragment;  // the material's text it was built from
    GLuint program = 0;     // 0: it does not compile
    GLint u_viewport = -1;
};

// Owns every GL name in it, including those in the two maps; they are freed explicitly by
// release_ui_pass_resources, not by a destructor. The atlas sizes start at 0 so that the first
// real upload replaces the one-pixel placeholder's storage.
struct UiState {
    GLuint program = 0, vao = 0, vbo = 0, white = 0, atlas = 0, params = 0;
    GLint u_viewport = -1;
    std::map<std::uint64_t, MaterialProgram> materials;  // by material asset index
    std::uint64_t atlas_revision = 0;
    std::uint32_t atlas_w = 0, atlas_h = 0;
    std::map<std::uint64_t, GLuint> images;  // by texture asset index
    // Kept between frames so that reading texture events resumes where the last call stopped.
    std::uint64_t texture_cursor = 0;
};

std::unique_ptr<UiState> g_ui;

// Builds everything on the first call and returns the same object afterwards. The sampler units
// are set just once because uniform values belong to the program and survive switching away from
// it.
UiState& ui_state() {
    if (g_ui) return *g_ui;
    g_ui = std::make_unique<UiState>();
    UiState& s = *g_ui;
    s.program = link_ui_program(std::string(kUiFragmentHead) + kUiFragmentMain);
    s.u_viewport = glGetUniformLocation(s.program, "u_viewport");
    glUseProgram(s.program);
    glUniform1i(glGetUniformLocation(s.program, "t_image"), 0);
    glUniform1i(glGetUniformLocation(s.program, "t_atlas"), 1);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Solid colours and glyphs need no image of their own, so this pixel gives them something
    // valid to bind; multiplying by it leaves an image quad's colour unchanged.
    s.white = make_texture(GL_RGBA8, 1, 1, GL_RGBA, white);
    const std::uint8_t empty = 0;
    s.atlas = make_texture(GL_R8, 1, 1, GL_RED, &empty);
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glGenBuffers(1, &s.params);
    glBindVertexArray(s.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    for (GLuint i = 0; i < kAttributes; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(i * 4 * sizeof(float))));
        // Advances the attribute once per instance instead of per vertex, so all four strip
        // corners see the same quad and differ only by gl_VertexID.
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return s;
}

// Drops copies of textures that changed or went since the last frame.
void sync_images(World& world, UiState& s) {
    const auto* ev = world.get_resource<Events<AssetEvent<Texture>>>();
    if (ev == nullptr) return;
    ev->read_from(s.texture_cursor, [&](const AssetEvent<Texture>& e) {
        // A newly added texture needs nothing dropped: a lookup that found no usable pixels was
        // never cached.
        if (e.kind == AssetEventKind::Added) return;
        auto it = s.images.find(e.id.index);
        if (it != s.images.end()) {
            glDeleteTextures(1, &it->second);
            s.images.erase(it);
        }
    });
}

// Gives the GL texture for an asset index, uploading it on first use. Index 0 means no image. The
// white fallback is returned without being stored, so the lookup is tried again next frame, and
// the white texture never enters the map, where release would delete it a second time.
GLuint image_texture(World& world, UiState& s, std::uint64_t index) {
    if (index == 0) return s.white;
    auto it = s.images.find(index);
    if (it != s.images.end()) return it->second;
    const auto* textures = world.get_resource<Assets<Texture>>();
    const Texture* t = textures ? textures->get(AssetId<Texture>{index}) : nullptr;
    // GL reads width * height * 4 bytes from the pointer, so a shorter buffer must be turned away
    // first. A longer one is fine: two 4 by 4 layers hold 128 bytes and only the first 64 are
    // read. The cast makes the product use size_t rather than 32-bit arithmetic.
    if (t == nullptr || t->width == 0 || t->height == 0 ||
        t->rgba.size() < static_cast<std::size_t>(t->width) * t->height * 4) {
        // Not loaded yet: white until it is.
        return s.white;
    }
    // A layered texture shows its first layer.
    GLuint id = make_texture(t->srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, static_cast<GLsizei>(t->width),
                             static_cast<GLsizei>(t->height), GL_RGBA, t->rgba.data());
    // The copy is reused until sync_images sees an event other than Added for this index.
    s.images.emplace(index, id);
    return id;
}

// The program of a material (built on first use, again when its text
// changed); 0 when the material is not there or does not compile.
const MaterialProgram* material_program(World& world, UiState& s, std::uint64_t index) {
    const auto* mats = world.get_resource<Assets<UiMaterial>>();
    const UiMaterial* m = mats ? mats->get(AssetId<UiMaterial>{index}) : nullptr;
    if (m == nullptr) return nullptr;
    auto it = s.materials.find(index);
    // Comparing the whole text catches edits without needing asset events, and also returns a
    // remembered failure.
    if (it != s.materials.end() && it->second.fragment == m->fragment) return &it->second;
    if (it != s.materials.end() && it->second.program != 0) glDeleteProgram(it->second.program);
    MaterialProgram mp;
    mp.fragment = m->fragment;
    // The order matters: the head carries the version line and helpers, the block must be declared
    // before the material text that may read it, and the closing main calls the function that text
    // defines.
    mp.program = link_ui_program(std::string(kUiFragmentHead) + kUiMaterialBlock + m->fragment + kUiMaterialMain);
    if (mp.program != 0) {
        mp.u_viewport = glGetUniformLocation(mp.program, "u_viewport");
        GLuint block = glGetUniformBlockIndex(mp.program, "UiMaterialParams");
        if (block != GL_INVALID_INDEX) glUniformBlockBinding(mp.program, block, 0);
    } else {
        kLog.error("UI material {} does not compile: its nodes are not drawn", index);
    }
    // The pointer is into a std::map node, so adding other materials does not move it; rebuilding
    // this same material overwrites what it points to.
    return &(s.materials[index] = std::move(mp));
}

// Works on unit 1, where the standard program samples the atlas, and returns to unit 0, which
// image uploads and draws expect to be active.
void upload_atlas(UiState& s, const UiDrawList& list) {
    if (!list.atlas_pixels || list.atlas_revision == s.atlas_revision || list.atlas_width == 0 ||
        list.atlas_height == 0 ||
        list.atlas_pixels->size() < static_cast<std::size_t>(list.atlas_width) * list.atlas_height) {
        return;
    }
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A changed size needs new storage; otherwise the pixels are overwritten in place. The texture
    // name stays the same in both cases.
    if (list.atlas_width != s.atlas_w || list.atlas_height != s.atlas_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, static_cast<GLsizei>(list.atlas_width),
                     static_cast<GLsizei>(list.atlas_height), 0, GL_RED, GL_UNSIGNED_BYTE, list.atlas_pixels->data());
        s.atlas_w = list.atlas_width;
        s.atlas_h = list.atlas_height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(list.atlas_width),
                        static_cast<GLsizei>(list.atlas_height), GL_RED, GL_UNSIGNED_BYTE, list.atlas_pixels->data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    // Recorded only after an upload, so a list turned away for missing or short pixels is tried
    // again on the next call.
    s.atlas_revision = list.atlas_revision;
}

// Packs a quad in the exact component order the vertex shader unpacks.
Instance instance_of(const UiQuad& q) {
    Instance in{};
    auto put = [](float* to, float a, float b, float c, float d) {
        to[0] = a;
        to[1] = b;
        to[2] = c;
        to[3] = d;
    };
    put(in.origin_axis_x, q.origin.x, q.origin.y, q.axis_x.x, q.axis_x.y);
    put(in.axis_y_size, q.axis_y.x, q.axis_y.y, q.size.x, q.size.y);
    put(in.color, q.color.r, q.color.g, q.color.b, q.color.a);
    put(in.uv, q.uv_min.x, q.uv_min.y, q.uv_max.x, q.uv_max.y);
    put(in.radius, q.radius.x, q.radius.y, q.radius.z, q.radius.w);
    put(in.border, q.border.x, q.border.y, q.border.z, q.border.w);
    put(in.clip, q.clip.x, q.clip.y, q.clip.z, q.clip.w);
    // The kind travels as a float and is rounded back to an integer in the vertex shader by adding
    // 0.5 before truncation. The last component is unused there.
    put(in.kind_clip_t, static_cast<float>(q.kind), q.clip_t.x, q.clip_t.y, 0.0f);
    put(in.clip_axes, q.clip_x.x, q.clip_x.y, q.clip_y.x, q.clip_y.y);
    return in;
}

}  // namespace

void draw_ui_pass(World& world, std::uint32_t width, std::uint32_t height) {
    const auto* list = world.get_resource<UiDrawList>();
    // Leaving before ui_state means a world that draws no UI never creates the GL objects.
    if (list == nullptr || width == 0 || height == 0 || list->quad_count() == 0) return;
    UiState& s = ui_state();
    // Has to come before the runs are built: they store raw texture names, and a name deleted
    // after that would still be bound during drawing.
    sync_images(world, s);
    upload_atlas(s, *list);

    // Each run of quads sharing one image is one instanced draw; a material
    // quad is a run of its own (its parameters are its program's block).
    struct Run {
        // Index of the run's first instance. A run stores no end: it reaches to the next run's
        // first, or to the end of the array for the last run.
        std::size_t first = 0;
        GLuint image = 0;
        // Points into a layer held by the list, so it is valid only while this call uses that
        // list.
        const UiQuad* material = nullptr;
    };
    std::vector<Instance> instances;
    std::vector<Run> runs;
    instances.reserve(list->quad_count());
    for (const auto& layer : list->layers) {
        if (!layer) continue;
        for (const UiQuad& q : *layer) {
            if (q.kind == UiQuadKind::Material) {
                runs.push_back({instances.size(), s.white, &q});
            } else {
                GLuint image = q.kind == UiQuadKind::Image ? image_texture(world, s, q.texture) : s.white;
                // Solids, borders and glyphs all carry the white texture, so they share runs;
                // glyphs read the atlas on the other unit. For Solid, Glyph, Image A, Image A,
                // Material, Solid the runs start at 0, 2, 4 and 5. The material test stops the
                // last solid from joining the material's run, which also carries white. Only
                // neighbours are merged, because reordering would change what covers what.
                if (runs.empty() || runs.back().image != image || runs.back().material != nullptr) {
                    runs.push_back({instances.size(), image, nullptr});
                }
            }
            // Appended after the run is opened, so the size taken above is this quad's own index.
            instances.push_back(instance_of(q));
        }
    }

    glm::uvec2 vp = list->viewport;
    // The shader divides by this size, so it must not be zero. When it differs from the target
    // size, the UI is stretched: placed for a width of 800 and drawn 1600 wide, x = 400 lands on
    // pixel 800.
    if (vp.x == 0 || vp.y == 0) vp = {width, height};
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha uses a source factor of one so that an opaque target stays opaque: a half-transparent
    // quad gives 0.5 + 1 * 0.5 = 1, whereas the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(s.program);
    glUniform2f(s.u_viewport, static_cast<float>(vp.x), static_cast<float>(vp.y));
    glBindVertexArray(s.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s.atlas);
    glActiveTexture(GL_TEXTURE0);
    bool standard = true;  // the standard program is current
    for (std::size_t r = 0; r < runs.size(); ++r) {
        std::size_t first = runs[r].first;
        std::size_t end = r + 1 < runs.size() ? runs[r + 1].first : instances.size();
        if (const UiQuad* q = runs[r].material) {
            const MaterialProgram* mp = material_program(world, s, q->texture);
            // Skipping leaves the current program and the flag untouched. The skipped instance
            // remains in the array, so the offsets of later runs still hold.
            if (mp == nullptr || mp->program == 0) continue;
            glUseProgram(mp->program);
            glUniform2f(mp->u_viewport, static_cast<float>(vp.x), static_cast<float>(vp.y));
            glBindBuffer(GL_UNIFORM_BUFFER, s.params);
            // Refilled for each material quad; GL applies commands in order, so earlier draws keep
            // the values they were issued with.
            glBufferData(GL_UNIFORM_BUFFER, sizeof(q->params), q->params.data(), GL_STREAM_DRAW);
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, s.params);
            standard = false;
        } else if (!standard) {
            // Switching back needs no new viewport upload, since the program kept the one set
            // before the loop.
            glUseProgram(s.program);
            standard = true;
        }
        glBindTexture(GL_TEXTURE_2D, runs[r].image);
        // Base instance is not in 3.3 core: point the attributes at the run.
        for (GLuint i = 0; i < kAttributes; ++i) {
            // Offsets the pointers to the run's first instance: for first = 10, attribute 2 starts
            // at 10 * 144 + 2 * 16 = 1472 bytes. The pointer takes its buffer from the current
            // GL_ARRAY_BUFFER binding, so the instance buffer must stay bound throughout the loop.
            glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<const void*>(
                                      static_cast<std::uintptr_t>(first * sizeof(Instance) + i * 4 * sizeof(float))));
        }
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(end - first));
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Depth testing and face culling are left disabled on return, so whatever draws next must set
    // them as it needs.
    glDisable(GL_BLEND);
    glUseProgram(0);
}

// Does nothing if the pass never drew or was already released.
void release_ui_pass_resources() {
    if (!g_ui) return;
    UiState& s = *g_ui;
    for (auto& [index, id] : s.images) glDeleteTextures(1, &id);
    GLuint texs[] = {s.white, s.atlas};
    glDeleteTextures(2, texs);
    for (auto& [index, mp] : s.materials) {
        if (mp.program != 0) glDeleteProgram(mp.program);
    }
    glDeleteBuffers(1, &s.params);
    glDeleteBuffers(1, &s.vbo);
    glDeleteVertexArrays(1, &s.vao);
    glDeleteProgram(s.program);
    // Clearing the pointer makes a later draw build fresh objects instead of using deleted names.
    g_ui.reset();
}

}  // namespace whorl::gfx
