// The standard and extended materials' draws: a draw's program variant and
// material, its light and frame uniforms, instancing, joints, the light
// cells' clip boxes and the light tiles' scissors.
#include "whorl/gfx/renderer_internal.hpp"

#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace whorl::gfx::render_internal {

namespace {

// Declared here because `use_program` comes before the bodies, which stand in the second unnamed
// namespace below. Both write to whichever program is current, so that program must be made
// current first.
void set_frame_uniforms(Frame& f, const FramePlan& plan);
void set_light_uniforms(Frame& f, const FramePlan& plan, std::uint32_t set);

// Makes `p` current, setting its per-frame uniforms on its first use and its
// lights when they differ from the ones it holds.
void use_program(Frame& f, GLuint p, std::uint32_t light_set) {
    f.s.use(p);
    // Without a plan there are no frame values or light sets to upload, so the program is only
    // made current.
    if (f.plan == nullptr) return;
    auto& framed = f.s.framed;
    // Uniform values stay with a GL program, so one upload per program serves all its later draws.
    // An entry in `framed` holds good only while the plan's values stay the same.
    if (std::find(framed.begin(), framed.end(), p) == framed.end()) {
        framed.push_back(p);
        set_frame_uniforms(f, *f.plan);
    }
    use_light_set(f, *f.plan, p, light_set);
}

// The GL textures of a material's five slots, in the order of `kSlotNames`
// (the white default where a slot is empty or its image not there yet).
constexpr std::array<const char*, 5> kSlotNames = {"t_base", "t_emissive", "t_metallic_roughness", "t_normal",
                                                   "t_occlusion"};
using SlotTextures = std::array<GLuint, 5>;

// `variant_of` and `bind_material` use these by position (2 is metallic-roughness, 4 is
// occlusion), so a new order here must be matched in `kSlotNames` and in both of them.
SlotTextures slot_textures(Frame& f, const StandardMaterial& m) {
    return {f.texture(m.base_color_texture, kWhiteTexture), f.texture(m.emissive_texture, kWhiteTexture),
            f.texture(m.metallic_roughness_texture, kWhiteTexture), f.texture(m.normal_map_texture, kWhiteTexture),
            f.texture(m.occlusion_texture, kWhiteTexture)};
}

// Asks for the image itself rather than comparing with the white default, since a white texel is
// not a flat normal: a missing map has to switch the term off.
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
    // An emissive factor of zero drops the term and its texture together. Otherwise exactly one of
    // the two bits is set.
    if (m.emissive != glm::vec3(0.0f)) bits |= tex[1] != white ? kEmissiveTex : kEmissive;
    // Unlit draws leave before the metallic-roughness, normal, occlusion and light bits, so unlit
    // materials that differ only in those share one program.
    if (m.unlit) return bits | kUnlit | (m.vertex_colors && mesh.has_colors ? kVertexColors : 0u) |
                        (m.fog_enabled && f.plan != nullptr && f.plan->fog ? kFog : 0u);
    if (tex[2] != white) bits |= kMrTex;
    if (has_normal_map(f, m)) bits |= kNormalMap;
    if (tex[4] != white) bits |= kOcclusionTex;
    // Both slots hold the same GL texture. This bit comes on top of `kOcclusionTex`, and the white
    // test keeps two empty slots from counting as a match.
    if (tex[4] != white && tex[4] == tex[2]) bits |= kOcclusionInMr;
    if (m.vertex_colors && mesh.has_colors) bits |= kVertexColors;
    if (m.fog_enabled && f.plan != nullptr && f.plan->fog) bits |= kFog;
    if (f.plan != nullptr && light_set < f.plan->light_sets.size()) {
        const auto& set = f.plan->light_sets[light_set];
        // The shift binds tighter than the `|`. The variant holds the loop length, not the light
        // count, so sets of different sizes with the same length can share a program; the exact
        // count goes in `u_light_count`.
        if (!set.empty()) bits |= kLights | light_loop_length(set.size()) << kLightCountShift;
        for (std::uint32_t i : set) {
            const LightItem& l = f.plan->lights[i];
            // One light of a kind is enough to set its bit for the whole set. A negative
            // `shadow_cube` means the light has none, and 0 is a real cube.
            if (l.shadow_cube >= 0) bits |= kShadows;
            if (l.kind == LightItem::Kind::Spot) bits |= kSpotLights;
            if (l.kind == LightItem::Kind::Directional) bits |= kDirectionalLights;
        }
    }
    return bits;
}

// Writes to the current program, so `use_program` must come first. Uniforms the variant lacks have
// a negative location, which GL ignores.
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
        // Material slots take units 1 to 5 (occlusion, slot 4, goes to unit 5). Unit 0 is for the
        // joint matrices, 6 to 9 for the shadow cubes and 11 to 15 for an extended material's
        // textures.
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
            // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 +
            // 0.5 * 0.5 = 0.75. With GL_SRC_ALPHA for alpha too it would give 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case AlphaMode::Add:
            glEnable(GL_BLEND);
            // The source colour is added whole; its alpha does not weigh it.
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case AlphaMode::Multiply:
            glEnable(GL_BLEND);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        default:
            // Blending stays on from an earlier draw until turned off, so the modes that do not
            // blend must do it here.
            glDisable(GL_BLEND);
    }
}

// Joint matrices of a skinned draw into `out`; a joint that is gone or scaled
// to nothing gives finite matrices (a collapsed vertex), never NaN.
void joint_matrices(World& w, Entity e, std::vector<glm::mat4>& out) {
    out.clear();
    const auto* sm = w.get<SkinnedMesh>(e);
    // Leaves `out` empty; `draw_items` then puts in a single identity matrix.
    if (sm == nullptr) return;
    const auto* ibms = w.get_resource<Assets<SkinnedMeshInverseBindposes>>();
    const SkinnedMeshInverseBindposes* ibm = ibms ? ibms->get(sm->inverse_bindposes) : nullptr;
    for (std::size_t i = 0; i < sm->joints.size(); ++i) {
        glm::mat4 g(1.0f);
        if (const auto* gt = w.get<GlobalTransform>(sm->joints[i])) g = gt->matrix;
        // Right to left: the inverse bind pose takes a vertex from the mesh's space to the
        // joint's, then `g` takes it to the world. A missing inverse bind pose counts as the
        // identity.
        glm::mat4 m = g * (ibm && i < ibm->matrices.size() ? ibm->matrices[i] : glm::mat4(1.0f));
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                if (!std::isfinite(m[c][r])) m[c][r] = 0.0f;
            }
        }
        // One matrix is added per joint, even for a joint that is gone, so the joint indices in
        // the vertices still match.
        out.push_back(m);
    }
}

}  // namespace

// The first item of a batch stands for all of it in mesh, material, clip box and skinning; only
// the model matrix differs per instance. Only the shaded pass chooses programs here: for the
// others the caller's current program receives the uniforms.
void draw_items(Frame& f, const std::vector<DrawItem>& items, std::span<const DrawBatch> batches, DrawPass pass) {
    const bool shaded = pass == DrawPass::Shaded;
    State& s = f.s;
    std::vector<glm::mat4>& models = s.models;
    // These mirror the GL state and start as off, so clip planes and scissor test must be off on
    // entry. The end of the function puts them back.
    bool clipping = false, scissoring = false;
    // Every batch's matrices in one buffer, written once before the draws.
    models.clear();
    for (const auto& b : batches) {
        // Matrices lie in batch order, not item order. Light tiles cut from one batch name the
        // same items, so those matrices are written once for each tile batch.
        for (std::size_t i = 0; i < b.count; ++i) models.push_back(items[b.first + i].model);
    }
    if (models.empty()) return;
    const GLuint instances =
        s.instance_buffers.buffers[stream_write(s.instance_buffers, GL_ARRAY_BUFFER, models.data(),
                                                models.size() * sizeof(glm::mat4), false)];
    std::size_t next_instance = 0;
    for (const auto& b : batches) {
        const std::size_t at = next_instance * sizeof(glm::mat4);
        // Advanced before any `continue`, so a skipped batch still passes over its matrices. After
        // a batch of 3 the next one starts at byte 3 * 64 = 192, whether or not the first was
        // drawn.
        next_instance += b.count;
        const DrawItem& first = items[b.first];
        const ExtendedMaterial* ext =
            first.extended.is_null() || f.extendeds == nullptr ? nullptr : f.extendeds->get(first.extended);
        // An extended material that is gone skips the batch instead of falling back to
        // `first.material`, which such items do not set.
        if (!first.extended.is_null() && ext == nullptr) continue;
        const StandardMaterial* mat = ext ? &ext->base : f.materials->get(first.material);
        const GpuMesh* gm = f.mesh(first.mesh);
        if (mat == nullptr || gm == nullptr) continue;
        if (pass == DrawPass::Depth) {
            // Culled as its shaded draw is, or a back face would hide what
            // the frame shows.
            if (mat->double_sided) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
            }
        }
        if (shaded) {
            const SlotTextures tex = slot_textures(f, *mat);
            const std::uint32_t bits = variant_of(f, *mat, tex, *gm, b.light_set);
            GLuint program = ext ? extended_program(s, ext->surface, bits) : scene_program(s, bits);
            // The variant has no program to draw with, so the batch is left out and not counted.
            if (program == 0) continue;
            use_program(f, program, b.light_set);
            bind_material(f, *mat, tex);
            set_blend(mat->alpha_mode);
            if (ext) {
                // Reads 8 vec4s, and below 4 ivec4s, from the first element on, so both arrays
                // must be contiguous and at least that long.
                glUniform4fv(s.u("u_ext_params"), 8, glm::value_ptr(ext->params[0]));
                glUniform4iv(s.u("u_ext_iparams"), 4, glm::value_ptr(ext->iparams[0]));
                glUniform1i(s.u("u_has_uv0"), gm->has_uv);
                int unit = 11;
                for (const auto& [name, h] : ext->textures) {
                    // Units 11 to 15 hold five textures; further ones are not bound.
                    if (unit > 15) break;
                    GpuTexture t = f.gpu_texture(h, kWhiteTexture);
                    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                    // White under both targets first: an array sampler whose
                    // image is missing reads the white layer, not black.
                    glBindTexture(GL_TEXTURE_2D_ARRAY, white_array(s));
                    glBindTexture(GL_TEXTURE_2D, f.gpu_texture({}, kWhiteTexture).id);
                    // A unit keeps one binding per target, so this replaces only the white texture
                    // of its own target.
                    glBindTexture(t.target, t.id);
                    glUniform1i(s.u(name.c_str()), unit);
                    ++unit;
                }
            }
        }
        glBindVertexArray(gm->vao);
        // glVertexAttribPointer records the buffer bound at this moment into the mesh's vertex
        // array. The offset differs per batch, so the pointers are set again for each one.
        glBindBuffer(GL_ARRAY_BUFFER, instances);
        // A mat4 attribute fills four locations, 8 to 11, one per column of 16 bytes. With `at` =
        // 192, column 2 is read from byte 224. The divisor of 1 steps it per instance instead of
        // per vertex.
        for (GLuint c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(8 + c);
            glVertexAttribPointer(8 + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                                  reinterpret_cast<const void*>(at + sizeof(glm::vec4) * c));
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
            // Sent for every batch, clipped or not, because the values belong to the program and
            // it may still hold another draw's box.
            glUniform3fv(s.u("u_clip_min"), 1, glm::value_ptr(lo));
            glUniform3fv(s.u("u_clip_max"), 1, glm::value_ptr(hi));
        }
        if (b.scissored) {
            if (!scissoring) glEnable(GL_SCISSOR_TEST);
            scissoring = true;
            glScissor(b.scissor.x, b.scissor.y, b.scissor.z, b.scissor.w);
        } else if (scissoring) {
            glDisable(GL_SCISSOR_TEST);
            scissoring = false;
        }
        // The joint buffer holds one entity's matrices, so only a batch of one can be skinned;
        // `batch_opaque` puts each skinned draw in its own batch.
        bool skinned = first.skinned && b.count == 1;
        glUniform1i(s.u("u_skinned"), skinned);
        if (skinned) {
            auto& joints = s.joints;
            joint_matrices(f.world, first.entity, joints);
            if (joints.empty()) joints.emplace_back(1.0f);
            const std::size_t j = stream_write(s.joint_buffers, GL_TEXTURE_BUFFER, joints.data(),
                                               joints.size() * sizeof(glm::mat4), true);
            glBindBuffer(GL_TEXTURE_BUFFER, 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_BUFFER, s.joint_buffers.textures[j]);
            glUniform1i(s.u("u_joint_matrices"), 0);
        }
        glActiveTexture(GL_TEXTURE0);
        if (pass == DrawPass::Shadow) ++f.stats.shadow_draws;
        if (pass == DrawPass::Depth) ++f.stats.depth_prepass_draws;
        if (gm->indexed) {
            // The null pointer is an offset of 0 into the index buffer that the vertex array
            // holds.
            glDrawElementsInstanced(gm->mode, gm->count, GL_UNSIGNED_INT, nullptr, gl_size(b.count));
        } else {
            glDrawArraysInstanced(gm->mode, 0, gm->count, gl_size(b.count));
        }
        if (shaded) {
            ++f.stats.draw_calls;
            // Counts what is submitted: an instance in a batch cut into three tile batches adds
            // three.
            f.stats.instances += static_cast<std::uint32_t>(b.count);
        }
    }
    if (clipping) {
        for (GLenum c = 0; c < 6; ++c) glDisable(GL_CLIP_DISTANCE0 + c);
    }
    if (scissoring) glDisable(GL_SCISSOR_TEST);
    // Keeps later index buffer bindings from changing the last mesh's vertex array.
    glBindVertexArray(0);
}

namespace {

void set_frame_uniforms(Frame& f, const FramePlan& plan) {
    State& s = f.s;
    set_view_uniforms(f, plan);
    glUniform3fv(s.u("u_ambient"), 1, glm::value_ptr(plan.ambient));
    const char* names[] = {"t_shadow0", "t_shadow1", "t_shadow2", "t_shadow3"};
    // All four samplers get a unit even when fewer cubes are in use. Left at the default 0, a cube
    // sampler would share a unit with the joint buffer's sampler, and GL refuses to draw with two
    // sampler types on one unit.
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
    // Unused slots must hold -1, since the zero from the initialiser would name the first cube.
    cube.fill(-1);
    const auto& ids = plan.light_sets[set];
    // The set must not exceed `kMaxLightsPerDraw`, the size of these arrays; `lights_reaching`
    // stops there when it builds one.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto& l = plan.lights[ids[i]];
        pos[i] = glm::vec4(l.position, static_cast<float>(l.kind));
        col[i] = l.color;
        dir[i] = l.direction;
        par[i] = glm::vec3(l.range, l.cos_inner, l.cos_outer);
        cube[i] = l.shadow_cube;
    }
    glUniform1i(s.u("u_light_count"), static_cast<GLint>(ids.size()));
    // Uploads whole arrays, so slots beyond the count hold zeros and not a longer set's lights.
    glUniform4fv(s.u("u_light_position"), kMaxLightsPerDraw, glm::value_ptr(pos[0]));
    glUniform3fv(s.u("u_light_color"), kMaxLightsPerDraw, glm::value_ptr(col[0]));
    glUniform3fv(s.u("u_light_direction"), kMaxLightsPerDraw, glm::value_ptr(dir[0]));
    glUniform3fv(s.u("u_light_params"), kMaxLightsPerDraw, glm::value_ptr(par[0]));
    glUniform1iv(s.u("u_light_shadow"), kMaxLightsPerDraw, cube.data());
    ++f.stats.light_uploads;
}

}  // namespace

void set_view_uniforms(Frame& f, const FramePlan& plan) {
    State& s = f.s;
    glUniformMatrix4fv(s.u("u_view_projection"), 1, GL_FALSE, glm::value_ptr(plan.view.view_projection));
    glm::vec3 eye = plan.view.position();
    glUniform3fv(s.u("u_camera"), 1, glm::value_ptr(eye));
    // Stays 0 in a world without a `Time` resource.
    float time = 0.0f;
    if (const auto* t = f.world.get_resource<Time>()) time = t->elapsed_secs_wrapped();
    glUniform1f(s.u("u_time"), time);
}

// `p` must be the current program: the record is kept under `p`, but the upload goes to whatever
// is current. `light_set` must be an index into `plan.light_sets`, and a record means something
// only for the plan it was made with.
void use_light_set(Frame& f, const FramePlan& plan, GLuint p, std::uint32_t light_set) {
    auto& held = f.s.light_set_of;
    auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == p; });
    // Three draws with one program and sets 2, 2, 5 upload twice. Each program has its own record,
    // so switching to another program and back costs no upload.
    if (it != held.end() && it->second == light_set) return;
    if (it != held.end()) {
        it->second = light_set;
    } else {
        held.emplace_back(p, light_set);
    }
    set_light_uniforms(f, plan, light_set);
}

}  // namespace whorl::gfx::render_internal
