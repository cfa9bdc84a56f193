// The custom materials' draws: their programs, compiled a few a frame, and
// their vertex arrays of the attributes they name.
#include "whorl/gfx/renderer_internal.hpp"

#include "whorl/time.hpp"

namespace whorl::gfx::render_internal {

namespace {

// Limits the compiling done in one pass; programs over the limit wait, and their draws are skipped
// until a later frame.
constexpr int kProgramsPerFrame = 4;

// The floats of one attribute of a mesh, found by id, then by name.
bool attribute_floats(const Mesh& m, const CustomAttribute3d& a, std::vector<float>& out, int& comps) {
    // Flattens a vector attribute into plain floats: 100 positions of 3 components give 300. An
    // array whose length differs from the positions' is refused, so each stream covers every
    // vertex the draw reads.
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
    // The first entry that matches by either id or name decides; if its length does not fit the
    // vertex count, the search ends there.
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

}  // namespace

GLuint CustomPass::program(const CustomMaterial& m) {
    // A camera that keeps a depth copy compiles its programs with
    // DEPTH_PREPASS, so a material reads `t_depth` only where it exists.
    std::map<std::string, std::string> defines = m.defines;
    // emplace keeps a DEPTH_PREPASS value that the material has set itself.
    if (plan.camera.depth_copy) defines.emplace("DEPTH_PREPASS", "1");
    // The key holds the full sources and defines, parted by zero characters so that "ab" with "c"
    // differs from "a" with "bc". The map is sorted, so equal defines give equal keys whatever
    // order they were added in.
    std::string key = m.vertex + '\0' + m.fragment;
    for (const auto& [k, v] : defines) key += '\0' + k + '=' + v;
    auto& cache = f.s.custom_programs;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.failed ? 0 : it->second.program;
    // Checked after the cache, so programs already built still draw once the limit is reached.
    // Nothing is stored here, so the next request tries again; `backlog` counts refused requests,
    // and one program asked for twice counts twice.
    if (compiled >= kProgramsPerFrame) {
        ++backlog;
        return 0;
    }
    // Counted before composing, so a failing shader uses up its share as well.
    ++compiled;
    static const ShaderLibrary lib = ShaderLibrary::with_builtins();
    auto vs = lib.compose(m.vertex, defines);
    auto fs = lib.compose(m.fragment, defines);
    State::CustomProgram p;
    if (!vs || !fs) {
        kLog.error("custom material shader: {:#}", vs ? fs.error() : vs.error());
        p.failed = true;
    } else {
        std::vector<AttributeLocation> locations;
        locations.reserve(m.attributes.size());
        // Holds pointers to the names inside the material, which must stay in place until linking
        // is done.
        for (const auto& a : m.attributes) locations.push_back({a.location, &a.name});
        p.program = link_program("custom material shader", vs->c_str(), fs->c_str(), locations);
        p.failed = p.program == 0;
    }
    // Failures are stored too, so a broken shader is compiled and reported once and not on each
    // draw.
    cache.emplace(std::move(key), p);
    return p.program;
}

// Caches one vertex array per pair of mesh and material, since the material decides which
// attributes are read and at which locations. A hit does not look at the mesh again. A mesh that
// cannot be found is not cached, so a later draw retries.
const State::CustomVao* CustomPass::vao(const DrawItem& d, const CustomMaterial& m) {
    auto key = std::pair(d.mesh.index, d.custom.index);
    auto it = f.s.custom_vaos.find(key);
    if (it != f.s.custom_vaos.end()) return it->second.missing ? nullptr : &it->second;
    const Mesh* mesh = f.meshes ? f.meshes->get(d.mesh) : nullptr;
    if (mesh == nullptr) return nullptr;
    State::CustomVao cv;
    std::vector<std::pair<std::vector<float>, int>> streams;
    // All streams are gathered before any GL object is made, so a missing attribute can return
    // early with nothing to delete. The stored `missing` mark keeps the warning from repeating.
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
    // The streams lie one after another in one buffer, not interleaved: 100 vertices with 3-float
    // positions and 2-float uvs take bytes 0 to 1199 and 1200 to 1999. Stride 0 tells GL that each
    // stream is tightly packed.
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
        // The element buffer binding is stored in the bound vertex array, so this must happen
        // before the array is unbound below.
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

void CustomPass::draw(const std::vector<DrawItem>& items) {
    for (const auto& d : items) draw_one(d);
}

void CustomPass::draw_one(const DrawItem& d) {
    if (materials == nullptr) return;
    State& s = f.s;
    {
        const CustomMaterial* m = materials->get(d.custom);
        if (m == nullptr) return;
        GLuint p = program(*m);
        // Zero means failed or still waiting for its turn; either way the item is skipped before
        // any draw state is set.
        if (p == 0) return;
        const State::CustomVao* cv = vao(d, *m);
        if (cv == nullptr) return;
        // glUniform calls act on the program in use, so this has to precede the uniforms.
        s.use(p);
        glUniformMatrix4fv(s.u("u_model"), 1, GL_FALSE, glm::value_ptr(d.model));
        set_view_uniforms(f, plan);
        // Uploads eight vec4 values in one go, so params must hold at least eight, one after
        // another.
        glUniform4fv(s.u("u_params"), 8, glm::value_ptr(m->params[0]));
        // What screen-space and lit materials need: the view's frames, the
        // viewport in physical pixels, the ambient light and the draw's lights.
        glUniformMatrix4fv(s.u("u_world_from_view"), 1, GL_FALSE, glm::value_ptr(plan.view.world_from_view));
        const glm::mat4 clip_to_world = glm::inverse(plan.view.view_projection);
        glUniformMatrix4fv(s.u("u_clip_to_world"), 1, GL_FALSE, glm::value_ptr(clip_to_world));
        const glm::vec4 viewport(0.0f, 0.0f, plan.view.viewport_physical.x, plan.view.viewport_physical.y);
        glUniform4fv(s.u("u_viewport"), 1, glm::value_ptr(viewport));
        glUniform3fv(s.u("u_ambient"), 1, glm::value_ptr(plan.ambient));
        use_light_set(f, plan, p, d.light_set);
        // Material textures take units 1 to 9 and unit 10 is kept for the depth copy, so textures
        // after the ninth are not bound.
        int unit = 1;
        for (const auto& [name, h] : m->textures) {
            if (unit > 9) break;
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, f.texture(h, kWhiteTexture));
            glUniform1i(s.u(name.c_str()), unit);
            ++unit;
        }
        // The same condition adds DEPTH_PREPASS in program(); the two must stay in step.
        if (plan.camera.depth_copy) {
            glActiveTexture(GL_TEXTURE10);
            glBindTexture(GL_TEXTURE_2D, depth_copy_texture(s.target));
            glUniform1i(s.u("t_depth"), 10);
        }
        switch (m->blend) {
            case CustomBlend::Opaque:
                glDisable(GL_BLEND);
                break;
            case CustomBlend::Alpha:
                glEnable(GL_BLEND);
                // Alpha has its own factors so that coverage builds up: 0.5 over 0.5 gives 0.5 +
                // 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case CustomBlend::Additive:
                glEnable(GL_BLEND);
                // Adds the colour unscaled by its alpha and keeps the target's alpha.
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
                break;
            case CustomBlend::Modulate:
                glEnable(GL_BLEND);
                // Multiplies the target's colour by the source's, so a source of 0.5 halves it;
                // the target's alpha stays.
                glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
                break;
        }
        // Set either way, because the state left by the previous draw still holds.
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

}  // namespace whorl::gfx::render_internal
