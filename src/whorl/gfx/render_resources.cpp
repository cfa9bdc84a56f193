// The GPU copies: the renderer's state, meshes and textures uploaded within
// the frame's budget and dropped when their assets change, the scene target,
// and the release of all of it.
#include "whorl/gfx/renderer_internal.hpp"

#include "whorl/gfx/ui_pass.hpp"

namespace whorl::gfx::render_internal {

namespace {

// Gives the filter within one level; `upload_texture` replaces it with a combined mode when the
// texture has mip levels.
GLint filter(ImageFilter f) { return f == ImageFilter::Nearest ? GL_NEAREST : GL_LINEAR; }
GLint address(ImageAddress a) {
    if (a == ImageAddress::ClampToEdge) return GL_CLAMP_TO_EDGE;
    if (a == ImageAddress::MirrorRepeat) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

// Bytes of one layer's chain of `levels` halvings from w x h.
std::size_t chain_bytes(std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
    // A 4x2 image of 3 levels takes 4*2*4 + 2*1*4 + 1*1*4 = 44 bytes.
    std::size_t bytes = 0;
    for (std::uint32_t l = 0; l < levels; ++l) {
        bytes += static_cast<std::size_t>(w) * h * 4;
        // A side that has reached 1 stays there while the other goes on halving, as GL sizes its
        // mip levels: 8x2, 4x1, 2x1, 1x1.
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return bytes;
}

// Must hold before `upload_given_mips` runs, which reads the data without further checks. Spare
// bytes at the end are accepted. When it fails, `upload_texture` uses level 0 alone and may
// generate the rest.
bool given_mips_fit(const Texture& t) {
    return t.width > 0 && t.height > 0 && t.mip_levels <= 32 &&
           t.rgba.size() >= chain_bytes(t.width, t.height, t.mip_levels) * t.layers;
}

// Levels that come with the image, stored layer after layer.
void upload_given_mips(const Texture& t, GLenum target) {
    const GLenum internal = t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    // The step from one layer's chain to the next. With 4x4 layers of 2 levels it is 64 + 16 = 80
    // bytes, so level 1 of layer 1 starts at 80 + 64 = 144.
    const std::size_t per_layer = chain_bytes(t.width, t.height, t.mip_levels);
    std::uint32_t w = t.width, h = t.height;
    std::size_t level_at = 0;
    for (std::uint32_t l = 0; l < t.mip_levels; ++l) {
        if (target == GL_TEXTURE_2D_ARRAY) {
            // One level's layers do not lie side by side in the data, so the level is allocated
            // empty and its layers are filled one at a time.
            glTexImage3D(target, gl_int(l), internal, gl_int(w), gl_int(h), gl_int(t.layers), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            for (std::uint32_t layer = 0; layer < t.layers; ++layer)
                glTexSubImage3D(target, gl_int(l), 0, 0, gl_int(layer), gl_int(w), gl_int(h), 1, GL_RGBA,
                                GL_UNSIGNED_BYTE, t.rgba.data() + layer * per_layer + level_at);
        } else {
            glTexImage2D(target, gl_int(l), internal, gl_int(w), gl_int(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         t.rgba.data() + level_at);
        }
        // Moves past this level within a layer, so it has to use the size before the halving
        // below.
        level_at += static_cast<std::size_t>(w) * h * 4;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    // A chain may stop before 1x1. Without this limit GL would expect the remaining levels and
    // treat the texture as incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, gl_int(t.mip_levels - 1));
}


}  // namespace

// Null until the first call of `state()` and again after `release_render_resources()`.
std::unique_ptr<State> g_state;

// Resets the struct after deleting, so a second call on the same mesh does nothing.
void free_mesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    m = {};
}

// GL ignores the name 0 in these deletes, so a target without a depth copy, or one never made, may
// be passed. The reset also clears the size, which makes `ensure_target` build again.
void free_target(Target& t) {
    GLuint fbos[] = {t.fbo, t.pixel_fbo, t.depth_copy_fbo};
    glDeleteFramebuffers(3, fbos);
    GLuint rbs[] = {t.depth, t.pixel_rb};
    glDeleteRenderbuffers(2, rbs);
    GLuint texs[] = {t.color, t.depth_copy_tex};
    glDeleteTextures(2, texs);
    t = {};
}

// Writes into the pool's next unused buffer, adding one when all are taken, and returns its index
// in `buffers` and `textures`. Earlier writes stay intact until `next` is set back. Pass the same
// `texture` for every write to one pool: a slot gets its texture name only when it is made. The
// buffer is left bound to `target`.
std::size_t stream_write(StreamBuffers& pool, GLenum target, const void* data, std::size_t bytes, bool texture) {
    if (pool.next == pool.buffers.size()) {
        GLuint b = 0;
        glGenBuffers(1, &b);
        pool.buffers.push_back(b);
        GLuint t = 0;
        if (texture) glGenTextures(1, &t);
        // Pushed even when it is 0, so that both lists keep the same indices.
        pool.textures.push_back(t);
    }
    const std::size_t at = pool.next++;
    glBindBuffer(target, pool.buffers[at]);
    // Asking for new storage lets the driver keep the old contents for draws still reading them,
    // instead of waiting. The floor of 64 bytes means an empty write still has a real store behind
    // it.
    glBufferData(target, static_cast<GLsizeiptr>(std::max<std::size_t>(bytes, 64)), nullptr, GL_STREAM_DRAW);
    if (bytes > 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    if (texture) {
        glBindTexture(GL_TEXTURE_BUFFER, pool.textures[at]);
        // Shaders see the buffer as texels of four floats, 16 bytes each, so a 4x4 float matrix
        // spans four texels.
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, pool.buffers[at]);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
    }
    return at;
}

// Pools written without textures hold zeros in `textures`. The reset puts `next` back to 0 along
// with the emptied lists.
void free_stream(StreamBuffers& pool) {
    if (!pool.buffers.empty()) glDeleteBuffers(gl_size(pool.buffers.size()), pool.buffers.data());
    for (GLuint t : pool.textures) {
        if (t) glDeleteTextures(1, &t);
    }
    pool = {};
}

// Makes the shared state on first use, so a GL context must be current by then. The reference is
// good until `release_render_resources()`.
State& state() {
    if (g_state) return *g_state;
    g_state = std::make_unique<State>();
    State& s = *g_state;
    s.resolve = resolve_program();
    // The core profile refuses to draw with no vertex array bound, even when a shader takes no
    // attributes.
    glGenVertexArrays(1, &s.empty_vao);
    // Either extension will do, as both use the same parameter name and value.
    s.anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // Needs all three extensions together; with one missing it stays off.
    s.hidden_skip = epoxy_has_gl_extension("GL_ARB_shader_image_load_store") &&
                    epoxy_has_gl_extension("GL_ARB_post_depth_coverage") &&
                    epoxy_has_gl_extension("GL_ARB_gpu_shader5");
    return s;
}

GLenum scene_color_format(int samples) {
    // Four samples of half floats are most of a large window's memory.
    // Nothing reads the scene's alpha once drawn (blends take the source's,
    // the tone map writes one), so multisampled colour keeps colour alone,
    // in packed floats of half the size. A single-sample target keeps
    // alpha, which tests of blend states read back through
    // `scene_target_pixel`.
    return samples > 0 ? GL_R11F_G11F_B10F : GL_RGBA16F;
}

// Keeps the target while size, sample count and format all match, and otherwise rebuilds it whole.
// A rebuild leaves the new framebuffer bound but the early return binds nothing, so callers cannot
// count on the binding.
bool ensure_target(State& s, std::uint32_t w, std::uint32_t h, int samples, GLenum format) {
    Target& t = s.target;
    if (t.fbo && t.w == w && t.h == h && t.samples == samples && t.color_format == format) return true;
    // The depth copy goes too, since it has the old size; `depth_copy_texture` makes it again when
    // asked.
    free_target(t);
    t.w = w;
    t.h = h;
    t.samples = samples;
    t.color_format = format;
    // The tone map reads the colour as it was drawn, the samples of a pixel
    // averaged in its own pass.
    const GLenum target = samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glGenTextures(1, &t.color);
    glBindTexture(target, t.color);
    if (samples > 0) {
        // Fixed sample positions: required beside the depth renderbuffer.
        glTexImage2DMultisample(target, samples, format, gl_int(w), gl_int(h), GL_TRUE);
    } else {
        // No pixels are passed, but GL still wants a layout that suits the format, and the packed
        // format has no alpha.
        const GLenum layout = format == GL_RGBA16F ? GL_RGBA : GL_RGB;
        glTexImage2D(target, 0, static_cast<GLint>(format), gl_int(w), gl_int(h), 0, layout, GL_FLOAT, nullptr);
        // GL's default minifying filter expects mip levels, and this texture has only level 0.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(target, 0);
    glGenFramebuffers(1, &t.fbo);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    // Zero samples gives plain single-sampled storage, so one call serves both cases and the count
    // agrees with the colour attachment.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, gl_int(w), gl_int(h));
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, t.color, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) kLog.error("cannot make a {}x{} render target with {} samples", w, h, samples);
    return ok;
}

// Made on first request and kept until `free_target`, so frames that never ask for it pay no
// memory. Returns 0 while there is no target to copy from.
GLuint depth_copy_texture(Target& t) {
    if (t.depth_copy_tex != 0 || t.fbo == 0) return t.depth_copy_tex;
    glGenTextures(1, &t.depth_copy_tex);
    glBindTexture(GL_TEXTURE_2D, t.depth_copy_tex);
    // The same format as the target's depth renderbuffer, which GL requires for a depth blit
    // between framebuffers.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, gl_int(t.w), gl_int(t.h), 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The caller's framebuffer binding is remembered here and restored at the end, so this can be
    // called between draws.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGenFramebuffers(1, &t.depth_copy_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.depth_copy_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.depth_copy_tex, 0);
    // There is no colour attachment; older GL calls such a framebuffer incomplete unless its draw
    // and read buffers are none.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        kLog.error("cannot make a {}x{} depth copy", t.w, t.h);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return t.depth_copy_tex;
}

// The size charged to the frame's budget, counted as if all seven streams were present: 24 floats,
// or 96 bytes, a vertex. With 24 vertices and 36 indices that is 2304 + 144 = 2448 bytes. A mesh
// with fewer streams uploads less than it is charged.
std::uint64_t mesh_bytes(const Mesh& m) {
    return m.positions.size() * (3 + 3 + 2 + 4 + 4 + 4 + 4) * 4 + m.indices.size() * 4;
}

// Puts the streams one after another in a single vertex buffer, not interleaved. An optional
// stream whose length differs from the positions' is left out and replaced by a constant. The
// caller owns the result and frees it with `free_mesh`.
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
        // All attributes are sent as floats, so the joint indices are converted; floats hold whole
        // numbers of this kind exactly up to 2^24.
        for (const auto& j : m.joints) joints.insert(joints.end(), {float(j.x), float(j.y), float(j.z), float(j.w)});
    }
    // Taking `v[0]` of an empty vector is undefined, hence the test.
    auto ptr = [](const auto& v) { return v.empty() ? nullptr : glm::value_ptr(v[0]); };
    // The first number is the attribute location the vertex shaders must use. The last four are
    // the value for a missing stream: a normal along +Y, a tangent along +X, white, and full
    // weight on joint 0.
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
        // Counts present streams only, matching how `offset` advances below. Ten vertices with
        // positions and uvs need 120 + 80 = 200 bytes, with the uvs at offset 120.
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
            // This constant belongs to the context, not to the vertex array. Meshes can share it
            // because each upload sets the same value for a given location; code that changes it
            // elsewhere would alter every mesh lacking that stream.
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
        // The vertex array records this binding, so it must happen while `g.vao` is bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * 4), m.indices.data(), GL_STATIC_DRAW);
        g.indexed = true;
        g.count = gl_size(m.indices.size());
    } else {
        g.count = gl_size(n);
    }
    g.mode = m.topology == Topology::Lines ? GL_LINES : (m.topology == Topology::Points ? GL_POINTS : GL_TRIANGLES);
    // Without the second test an empty mesh would claim to have uvs, since 0 equals 0.
    g.has_uv = m.uvs.size() == n && n > 0;
    g.has_colors = m.colors.size() == n && n > 0;
    glBindVertexArray(0);
    return g;
}

// The caller owns the returned texture name. Level 0 must be in place before the mip levels are
// generated, and the minifying filter depends on whether there are any.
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
        // The mipmap modes are chosen only when levels exist; on a texture with level 0 alone they
        // would make it incomplete.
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
    // Without the extension this parameter name is a GL error, and a value of 1 is the default
    // anyway.
    if (s.anisotropy && sm.anisotropy > 1) {
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(sm.anisotropy));
    }
    glBindTexture(target, 0);
    return g;
}

// Drops GPU copies of meshes and textures that changed or went.
void Frame::sync() {
    // The cursor lives in the shared state, so each frame reads on from where the last one
    // stopped. Nothing is uploaded here: a dropped copy comes back when `mesh` or `gpu_texture`
    // next asks for it.
    if (const auto* ev = world.get_resource<Events<AssetEvent<Mesh>>>()) {
        ev->read_from(s.mesh_cursor, [&](const AssetEvent<Mesh>& e) {
            if (e.kind == AssetEventKind::Added) return;
            // The caches find an asset by its index alone, so an entry left here would go on being
            // returned in place of the new data.
            auto it = s.meshes.find(e.id.index);
            if (it != s.meshes.end()) {
                free_mesh(it->second);
                s.meshes.erase(it);
            }
            // The key's first part is the mesh index, and one mesh may have several entries, so
            // the whole map is searched. `erase` returns the next entry, which is why the loop
            // header does not advance.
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
            // A layered texture can have two copies, the full array and a 2D one of its first
            // layer, and both are out of date.
            auto fl = s.first_layers.find(e.id.index);
            if (fl != s.first_layers.end()) {
                glDeleteTextures(1, &fl->second);
                s.first_layers.erase(fl);
            }
        });
    }
}

// Returns null when the mesh is not there or has to wait for a later frame's budget, so callers
// must be ready to skip the draw.
const GpuMesh* Frame::mesh(AssetId<Mesh> id) {
    auto it = s.meshes.find(id.index);
    if (it != s.meshes.end()) return &it->second;
    const Mesh* m = meshes ? meshes->get(id) : nullptr;
    if (m == nullptr) return nullptr;
    std::uint64_t bytes = mesh_bytes(*m);
    // The frame's first upload passes whatever its size, or a mesh larger than the budget would
    // never arrive. With a budget of 1000 bytes, a first mesh of 5000 is uploaded and everything
    // after it waits.
    if (uploaded > 0 && uploaded + bytes > budget) return nullptr;
    uploaded += bytes;
    return &s.meshes.emplace(id.index, upload_mesh(*m)).first->second;
}

// The 2D texture to bind: the image when it is there, else the default.
// A layered image shows its first layer (2D samplers cannot read an array).
GLuint Frame::texture(const Handle<Texture>& h, AssetId<Texture> fallback) {
    const Texture* t = textures && !h.is_null() ? textures->get(h.id()) : nullptr;
    if (t != nullptr && (t->layers > 1 || t->array) && t->width > 0 && t->height > 0) {
        auto it = s.first_layers.find(h.id().index);
        if (it != s.first_layers.end()) return it->second;
        std::size_t bytes = static_cast<std::size_t>(t->width) * t->height * 4;
        // The same budget rule as in `mesh`, and the same running total. A layer that must wait,
        // or whose data is too short, shows the fallback.
        if (t->rgba.size() >= bytes && (uploaded == 0 || uploaded + bytes <= budget)) {
            // Level 0 of the first layer leads the data; the other layers
            // and levels are not copied only to be cut off.
            Texture first;
            // The layer and level counts are not carried over, as only one layer's level 0 is
            // copied; with `mipmaps` set, smaller levels are generated from it.
            first.width = t->width;
            first.height = t->height;
            first.srgb = t->srgb;
            first.mipmaps = t->mipmaps;
            first.sampler = t->sampler;
            first.rgba.assign(t->rgba.begin(), t->rgba.begin() + static_cast<std::ptrdiff_t>(bytes));
            uploaded += bytes;
            return s.first_layers.emplace(h.id().index, upload_texture(s, first).id).first->second;
        }
        return gpu_texture({}, fallback).id;
    }
    return gpu_texture(h, fallback).id;
}
// Tries the wanted texture, then the fallback, and takes the first that is cached or can be
// uploaded now. With neither, the result is a default `GpuTexture`.
GpuTexture Frame::gpu_texture(const Handle<Texture>& h, AssetId<Texture> fallback) {
    for (AssetId<Texture> id : {h.id(), fallback}) {
        if (id.is_null()) continue;
        auto it = s.textures.find(id.index);
        if (it != s.textures.end()) return it->second;
        const Texture* t = textures ? textures->get(id) : nullptr;
        // GL reads width * height * 4 bytes for level 0 without knowing where the data ends, so
        // shorter data must not reach it.
        if (t == nullptr || t->width == 0 || t->height == 0 ||
            t->rgba.size() < static_cast<std::size_t>(t->width) * t->height * 4) {
            continue;
        }
        std::uint64_t bytes = t->rgba.size();
        // The fallback ignores the budget, so a surface has something to show while its own image
        // waits. Its bytes still count against later uploads.
        if (id != fallback && uploaded > 0 && uploaded + bytes > budget) continue;
        uploaded += bytes;
        return s.textures.emplace(id.index, upload_texture(s, *t)).first->second;
    }
    return {};
}

// One opaque white texel, which leaves a colour unchanged when multiplied. It is an array because
// array samplers cannot read a plain 2D texture. Made once and kept in the state.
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

}  // namespace whorl::gfx::render_internal

namespace whorl::gfx {

using namespace render_internal;

// Needs the GL context still current. The UI pass is released before the early return, so its
// resources go even if `state()` was never called.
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
    if (s.shadow) glDeleteProgram(s.shadow);
    if (s.depth) glDeleteProgram(s.depth);
    // Deleted without a test, since `state()` always sets it, unlike the programs around it.
    glDeleteProgram(s.resolve);
    if (s.resolve_ms) glDeleteProgram(s.resolve_ms);
    glDeleteVertexArrays(1, &s.empty_vao);
    free_stream(s.instance_buffers);
    free_stream(s.joint_buffers);
    // Comes last because `s` refers to this object. The next call of `state()` starts afresh, with
    // empty caches and new event cursors.
    g_state.reset();
}

}  // namespace whorl::gfx
