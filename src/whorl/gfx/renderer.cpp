// One frame: the plan, the shadow pass, the opaque, custom and blended
// draws into the scene target, the resolve and the UI pass. The units beside
// this one (render_*.cpp, sharing renderer_internal.hpp) hold the shaders,
// the GPU copies, the draws, the custom materials and the shadows.
#include "whorl/gfx/renderer.hpp"

#include "whorl/gfx/renderer_internal.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/ui_pass.hpp"
#include "whorl/gfx/ui_render.hpp"
#include "whorl/gfx/window.hpp"

namespace whorl::gfx {

using namespace render_internal;

std::optional<std::array<float, 4>> scene_target_pixel(std::uint32_t x, std::uint32_t y) {
    State& s = state();
    Target& t = s.target;
    if (t.fbo == 0) return std::nullopt;
    // A frame with nothing in the world is one cleared pixel, shown over the
    // whole window.
    if (s.blank_frame) {
        if (x >= s.blank_w || y >= s.blank_h) return std::nullopt;
        x = y = 0;
    }
    if (x >= t.w || y >= t.h) return std::nullopt;
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    if (t.samples > 0) {
        // Samples cannot be read back: the pixel is resolved into one of its
        // own, of the same format (a resolving blit does not convert).
        if (t.pixel_fbo == 0) {
            glGenRenderbuffers(1, &t.pixel_rb);
            glBindRenderbuffer(GL_RENDERBUFFER, t.pixel_rb);
            glRenderbufferStorage(GL_RENDERBUFFER, t.color_format, 1, 1);
            glGenFramebuffers(1, &t.pixel_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.pixel_fbo);
            glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.pixel_rb);
        }
        GLint draw = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.pixel_fbo);
        glBlitFramebuffer(gl_int(x), gl_int(y), gl_int(x) + 1, gl_int(y) + 1, 0, 0, 1, 1, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.pixel_fbo);
        x = y = 0;
    }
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
    // With no draw in the world the target holds the clear colour alone: one
    // pixel of it tone maps to the same colour as a window's worth, so a
    // screen of only interface (the menus) keeps no window-sized
    // multisampled target.
    s.blank_frame = plan->opaque.empty() && plan->custom_opaque.empty() && plan->transparent.empty();
    s.blank_w = width;
    s.blank_h = height;
    const GLenum format = scene_color_format(samples);
    const bool made = s.blank_frame ? ensure_target(s, 1, 1, 0, format)
                                    : ensure_target(s, width, height, samples, format);
    if (!made) {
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
    f.stats.msaa_samples = static_cast<std::uint32_t>(samples);
    f.sync();
    s.framed.clear();
    s.light_set_of.clear();
    s.instance_buffers.next = 0;
    s.joint_buffers.next = 0;
    f.stats.lights = static_cast<std::uint32_t>(plan->lights.size());
    f.stats.occluded = plan->occluded;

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
        // The walls' depth first (see `FramePlan::depth_prepass`): the opaque
        // draws come nearest first by their centres, which leaves a floor
        // slab ahead of the walls standing on it. Only the walls: a pass of
        // every opaque draw runs every vertex twice, which a software
        // rasterizer does on one thread (it cost about an eighth of a
        // dungeon frame there); a wall is twelve triangles.
        if (!plan->depth_prepass.empty()) {
            if (s.depth == 0) s.depth = depth_program();
            s.use(s.depth);
            set_view_uniforms(f, *plan);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            draw_items(f, plan->opaque, plan->depth_prepass, DrawPass::Depth);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        draw_items(f, plan->opaque, plan->opaque_batches);
        CustomPass custom{f, *plan, world.get_resource<Assets<CustomMaterial>>()};
        custom.draw(plan->custom_opaque);
        // Only blended custom materials read the copy, each where it shows
        // (see `FramePlan::depth_copy_rect`): without one in view the copy
        // is skipped, else made of the part they may read.
        if (plan->camera.depth_copy && plan->depth_copy_rect) {
            depth_copy_texture(s.target);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, s.target.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.target.depth_copy_fbo);
            // A multisampled depth cannot be resolved by averaging; the copy
            // takes one sample a pixel.
            const glm::ivec4 r = *plan->depth_copy_rect;
            glBlitFramebuffer(r.x, r.y, r.x + r.z, r.y + r.w, r.x, r.y, r.x + r.z, r.y + r.w, GL_DEPTH_BUFFER_BIT,
                              GL_NEAREST);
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
    const int target_samples = s.target.samples;
    if (target_samples > 0 && s.resolve_samples != target_samples) {
        if (s.resolve_ms) glDeleteProgram(s.resolve_ms);
        s.resolve_ms = resolve_program(target_samples);
        s.resolve_samples = target_samples;
    }
    const GLuint tone_map = target_samples > 0 ? s.resolve_ms : s.resolve;
    const GLenum hdr_target = target_samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(out_fbo));
    s.use(tone_map);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(hdr_target, s.target.color);
    glUniform1i(glGetUniformLocation(tone_map, "t_hdr"), 0);
    glUniform1f(glGetUniformLocation(tone_map, "u_exposure"), kExposure);
    glBindVertexArray(s.empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(hdr_target, 0);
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
