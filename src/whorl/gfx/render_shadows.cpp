// The shadow pass: the distance from each shadowed point light into its cube.
#include "whorl/gfx/renderer_internal.hpp"

namespace whorl::gfx::render_internal {

namespace {

// Keeps the cube as it is while its size matches; on a first call or a size change it makes the
// texture and framebuffer anew. The faces are attached later, one at a time, by `shadow_pass`.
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
    // Only level 0 has storage, so the minifying filter must be one without mipmaps: the default
    // would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, w, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glGenFramebuffers(1, &c.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
    // The framebuffer has depth alone. These settings belong to it, so setting them once at
    // creation is enough.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    return true;
}

}  // namespace

// Renders the distance from each shadowed point light (four at most) into its
// cube: each face draws only the casters of the light's range that stand in
// that face's view.
void shadow_pass(Frame& f, const FramePlan& plan) {
    State& s = f.s;
    std::uint32_t size = 512;
    if (const auto* ps = f.world.get_resource<PointShadowMapSize>()) size = std::clamp(ps->size, 16u, 4096u);
    if (!plan.shadows.empty()) f.stats.shadow_map_size = size;
    // Scratch lists kept in the state: clearing them for each face keeps their memory for the
    // next.
    std::vector<DrawItem>& seen = s.seen;
    std::vector<DrawBatch>& batches = s.seen_batches;
    for (const ShadowView& sv : plan.shadows) {
        const LightItem& l = plan.lights[sv.light];
        ShadowCube& c = s.cubes[static_cast<std::size_t>(l.shadow_cube)];
        ensure_cube(c, size);
        // Made for the first shadow drawn: a screen without one never
        // compiles it.
        if (s.shadow == 0) s.shadow = shadow_program();
        s.use(s.shadow);
        glBindFramebuffer(GL_FRAMEBUFFER, c.fbo);
        glViewport(0, 0, gl_int(size), gl_int(size));
        glEnable(GL_DEPTH_TEST);
        // Clearing depth obeys the depth mask, so this must come before the face clears below.
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUniform3fv(s.u("u_light_origin"), 1, glm::value_ptr(l.position));
        // The fragment stage divides by this range: with a range of 10, a surface 2.5 away stores
        // 0.25, on whichever face it falls.
        glUniform1f(s.u("u_light_range"), l.range);
        glUniformMatrix3fv(s.u("u_uv_transform"), 1, GL_FALSE, glm::value_ptr(glm::mat3(1.0f)));
        struct Face {
            glm::vec3 dir, up;
        };
        // In the order of GL's face constants, since `face` indexes both. The Y faces take a Z up
        // vector, as an up parallel to the view direction gives no basis.
        const Face faces[] = {{{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                              {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}}};
        // A square 90 degree view for each face, so six cover every direction. The floor of 0.05
        // keeps the far plane beyond the near one for a tiny range.
        glm::mat4 proj = glm::perspective(glm::half_pi<float>(), 1.0f, 0.02f, std::max(l.range, 0.05f));
        for (GLenum face = 0; face < 6; ++face) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, c.tex, 0);
            // Comes before the skip of empty faces, so a face that lost its last caster keeps no
            // old shadow.
            glClear(GL_DEPTH_BUFFER_BIT);
            glm::mat4 vp = proj * glm::lookAt(l.position, l.position + faces[face].dir, faces[face].up);
            Frustum view = Frustum::from_matrix(vp);
            seen.clear();
            batches.clear();
            for (const auto& b : sv.batches) {
                // Batches are renumbered for the filtered list: if batches of 3 and 2 keep 2 and 1
                // casters, they become {0, 2} and {2, 1}; one that keeps none is dropped.
                std::size_t start = seen.size();
                for (std::size_t i = 0; i < b.count; ++i) {
                    const DrawItem& d = sv.casters[b.first + i];
                    // Skinned casters bypass the box test, as joint matrices place their vertices.
                    // The other boxes are in world space already, hence the identity.
                    if (d.skinned || view.intersects(d.world_box, glm::mat4(1.0f))) seen.push_back(d);
                }
                if (seen.size() > start) batches.push_back({start, seen.size() - start, 0});
            }
            if (seen.empty()) continue;
            glUniformMatrix4fv(s.u("u_view_projection"), 1, GL_FALSE, glm::value_ptr(vp));
            draw_items(f, seen, batches, DrawPass::Shadow);
        }
    }
}

}  // namespace whorl::gfx::render_internal
