// Pixel tests of the effect material on a hidden window (Mesa's software
// renderer under a virtual display here).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "gs_client/effects/effects.hpp"
#include "support/gl_rig.hpp"
#include "support/rectangle.hpp"
#include "gs_client/effects/fx_material.hpp"
#include "whorl/commands.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace gs_client {
namespace {

constexpr std::uint32_t kW = 64, kH = 64;

// The scene target's linear colour at the middle, before the resolve.
struct FxTarget {
    std::optional<std::array<float, 4>> target;
};

// Runs every frame: what the previous frame left in the scene target.
void fx_read_target(World& w) {
    if (w.resource<FrameCount>().value < 2) return;
    if (auto px = scene_target_pixel(kW / 2, kH / 2)) w.resource_mut<FxTarget>().target = px;
}

struct FxRig : gl_rig::Rig {
    FxShaders shaders;
    // `backdrop` false: no grey quad and a fully transparent clear, so the
    // scene target's alpha shows what a blend does to the destination's.
    explicit FxRig(const char* name, bool backdrop = true)
        : gl_rig::Rig("gs_fx_render_tests", name, "fx render test", kW, kH,
                      {0.0f, 0.0f, 0.0f, backdrop ? 1.0f : 0.0f}) {
        app.world().insert_resource(AmbientLight{glm::vec3(1.0f), 0.0f});
        add_shot(4, 600);
        app.insert_resource(FxTarget{});
        app.add_systems(Last, SystemConfigs("fx_read_target", &fx_read_target));
        w().spawn(Transform::from_translation({0, 0, 5}), GlobalTransform{}, Camera3d{},
                  Projection{Orthographic{.min_width = 4.0f, .min_height = 4.0f}});
        if (!backdrop) return;
        // A grey backdrop filling the view.
        StandardMaterial grey = StandardMaterial::from_color({0.5f, 0.5f, 0.5f, 1.0f});
        grey.unlit = true;
        auto mat = w().resource_mut<Assets<StandardMaterial>>().add(grey);
        w().spawn(Transform{}, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{},
                  Mesh3d{mesh(test_meshes::rectangle(glm::vec2(3.0f)))}, MeshMaterial3d{mat});
    }
    Handle<Mesh> mesh(Mesh m) { return w().resource_mut<Assets<Mesh>>().add(std::move(m)); }
    // A quad over the middle with all ten attributes (or without FxDyn3).
    void quad(const FxMaterial& m, glm::vec4 colour, glm::vec4 misc = glm::vec4(0.0f), bool all = true,
              glm::vec2 uv1 = glm::vec2(0.0f)) {
        Mesh q = test_meshes::rectangle(glm::vec2(1.0f));
        const std::size_t n = q.positions.size();
        q.colors.assign(n, colour);
        auto add = [&](const char* name, std::uint32_t id, std::uint32_t loc, std::uint8_t comps, glm::vec4 v) {
            std::vector<float> data;
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < comps; ++c) data.push_back(v[c]);
            q.custom.push_back({name, id, loc, comps, data});
        };
        add("Vertex_Uv_1", 3, 2, 2, glm::vec4(uv1, 0.0f, 0.0f));
        add("FxDyn", kFxDynId, 4, 4, glm::vec4(0.0f));
        add("FxMisc", kFxMiscId, 5, 4, misc);
        add("FxDyn1", kFxDyn1Id, 7, 4, glm::vec4(0.0f));
        add("FxDyn2", kFxDyn2Id, 8, 4, glm::vec4(0.0f));
        if (all) add("FxDyn3", kFxDyn3Id, 9, 4, glm::vec4(0.0f));
        auto h = w().resource_mut<Assets<CustomMaterial>>().add(fx_material_custom(shaders, m));
        w().spawn(Transform::from_translation({0, 0, 0.5f}), GlobalTransform{}, Mesh3d{mesh(std::move(q))},
                  MeshCustomMaterial{h});
    }
    glm::ivec4 centre() {
        EXPECT_EQ(app.run(), 0);
        const auto& img = w().resource<gl_rig::Shot>().image;
        if (!img) return glm::ivec4(-1);
        const auto* p = &img->rgba[(static_cast<std::size_t>(kH / 2) * img->width + kW / 2) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

glm::ivec4 backdrop() {
    FxRig r("grey");
    return r.centre();
}

TEST(FxRender, BlendModesOfThePlainLook) {
    const glm::ivec4 grey = backdrop();
    ASSERT_GT(grey.r, 20);
    {
        FxRig r("additive");
        r.quad(fx_material_new_with_debug(1, 0, 0, {}, 0), {0.5f, 0.0f, 0.0f, 0.5f});
        const auto c = r.centre();
        EXPECT_GT(c.r, grey.r + 10) << "additive adds colour x opacity";
        EXPECT_NEAR(c.g, grey.g, 3);
    }
    {
        FxRig r("modulate");
        r.quad(fx_material_new_with_debug(2, 0, 0, {}, 0), {1.0f, 0.0f, 0.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_NEAR(c.r, grey.r, 3);
        EXPECT_LT(c.g, 5) << "modulate multiplies";
    }
    {
        FxRig r("alpha");
        r.quad(fx_material_new_with_debug(0, 0, 0, {}, 0), {0.0f, 0.0f, 1.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_LT(c.r, 5);
        EXPECT_GT(c.b, 100);
    }
    {
        FxRig r("no_dyn3");
        r.quad(fx_material_new_with_debug(0, 0, 0, {}, 0), {0.0f, 0.0f, 1.0f, 1.0f}, glm::vec4(0.0f), false);
        const auto c = r.centre();
        EXPECT_NEAR(c.b, grey.b, 3) << "a mesh without FxDyn3 is not drawn";
    }
}

// Over a transparent clear the destination's alpha shows the blend table's
// alpha half: additive and modulate keep it (0 stays 0) while adding or
// multiplying colour; alpha blending covers it by the source's opacity.
TEST(FxRender, BlendsKeepOrCoverTheDestinationAlpha) {
    struct Row {
        const char* name;
        std::uint8_t blend;
        glm::vec4 colour;
        float alpha;  // the destination's alpha after the draw
        bool red;     // red light reached the target
    };
    const Row rows[] = {
        {"additive_alpha", 1, {0.5f, 0.0f, 0.0f, 0.5f}, 0.0f, true},
        {"modulate_alpha", 2, {1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, false},  // black times red stays black
        {"alpha_alpha", 0, {1.0f, 0.0f, 0.0f, 0.5f}, 0.5f, true},
    };
    for (const Row& row : rows) {
        FxRig r(row.name, false);
        r.quad(fx_material_new_with_debug(row.blend, 0, 0, {}, 0), row.colour);
        EXPECT_EQ(r.app.run(), 0) << row.name;
        const auto& px = r.w().resource<FxTarget>().target;
        ASSERT_TRUE(px.has_value()) << row.name;
        EXPECT_NEAR((*px)[3], row.alpha, 0.02f) << row.name;
        if (row.red) {
            EXPECT_GT((*px)[0], 0.05f) << row.name;
        } else {
            EXPECT_LT((*px)[0], 0.01f) << row.name;
        }
        EXPECT_LT((*px)[1], 0.01f) << row.name;
    }
}

TEST(FxRender, FormulaDebugViewAndUntranslatedPermutation) {
    const char* module = "#if FX_PERM == 1\n"
                         "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                         "    return vec4<f32>(0.0, i.color.g, 0.0, 1.0);\n"
                         "}\n"
                         "#endif\n"
                         "#if FX_PERM == 2\n"
                         "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                         "    switch (1) { default: {} }\n"
                         "    return vec4f(1.0);\n"
                         "}\n"
                         "#endif\n"
                         "#if FX_PERM == 3\n"
                         "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                         "    var g = 0.0;\n"
                         "    for (var k = 0; k < 4; k++) { g += 0.25; }\n"
                         "    return vec4<f32>(0.0, g, 0.0, 1.0);\n"
                         "}\n"
                         "#endif\n";
    {
        FxRig r("formula");
        r.shaders.module = module;
        r.quad(fx_material_new_with_debug(0, 1, 0, {}, 0), {1.0f, 1.0f, 0.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_LT(c.r, 5);
        EXPECT_GT(c.g, 100) << "the formula's colour, not the plain look's";
    }
    {
        // Without a depth copy the depth delta is as good as infinite: red.
        FxRig r("debug3");
        r.shaders.module = module;
        r.quad(fx_material_new_with_debug(0, 1, 0, {}, 3), {1.0f, 1.0f, 0.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_GT(c.r, 200);
        EXPECT_LT(c.b, 5);
    }
    {
        // A loop translates and runs: four quarters make full green.
        FxRig r("loop");
        r.shaders.module = module;
        r.quad(fx_material_new_with_debug(0, 3, 0, {}, 0), {1.0f, 0.0f, 1.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_LT(c.r, 5) << "the formula's colour, not the plain look's";
        EXPECT_GT(c.g, 200);
    }
    {
        FxRig r("untranslated");
        r.shaders.module = module;
        r.quad(fx_material_new_with_debug(0, 2, 0, {}, 0), {1.0f, 0.0f, 1.0f, 1.0f});
        const auto c = r.centre();
        EXPECT_GT(c.r, 100) << "the plain look: white fallback times the colour";
        EXPECT_LT(c.g, 5);
        EXPECT_GT(c.b, 100);
    }
}

// The plain look reads the second UV only when misc.x is above 0: a 4 x 1
// image, red but for its last texel, seen through the quad's middle (first
// UV about 0.5) and a second UV on the last texel.
TEST(FxRender, PlainLookTakesTheSecondUvOnlyWithMiscX) {
    for (float x : {0.0f, 1.0f}) {
        FxRig r(x > 0.0f ? "misc_x_1" : "misc_x_0");
        Texture t;
        t.width = 4;
        t.height = 1;
        t.srgb = false;
        t.mipmaps = false;
        t.sampler.min = t.sampler.mag = ImageFilter::Nearest;
        t.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
        const std::optional<Handle<Texture>> tex[] = {r.w().resource_mut<Assets<Texture>>().add(std::move(t))};
        r.quad(fx_material_new_with_debug(0, 0, 0, tex, 0), glm::vec4(1.0f), glm::vec4(x, 0, 0, 0), true,
               glm::vec2(0.9f, 0.5f));
        const auto c = r.centre();
        if (x > 0.0f) {
            EXPECT_LT(c.r, 5) << "misc.x 1: the second UV's texel";
            EXPECT_GT(c.g, 200);
        } else {
            EXPECT_GT(c.r, 200) << "misc.x 0: the first UV's texel";
            EXPECT_LT(c.g, 5);
        }
        EXPECT_EQ(c.a, 255);
    }
}

// A library sprite effect through the particle and batch updates: its batch
// mesh, refilled in place every frame, is uploaded again and drawn.
TEST(FxRender, LibrarySpriteDrawsThroughTheBatchUpdate) {
    const glm::ivec4 grey = backdrop();
    FxRig r("library_sprite");
    EmitterDef e;
    e.name = "s";
    e.renderer = emitter_renderer::Sprite{};
    e.lifetime = {100.0f, 100.0f};
    e.loops = false;
    e.loop_duration = 0.2f;
    e.speed = {0, 0};
    e.size = {200, 200};
    e.bursts = {{1, 0.0f}};
    e.color_keys = {{0, 1, 0, 0, 1}, {1, 1, 0, 0, 1}};
    EffectLibrary lib;
    lib.effects["fx"] = {e};
    r.w().insert_resource(std::move(lib));
    r.w().insert_resource(r.shaders);
    {
        CommandBuffer cmd(r.w());
        effects_spawn_named(cmd, r.w().resource<EffectLibrary>(), "fx", glm::vec3(0, 0, 1), glm::quat(1, 0, 0, 0), {},
                            1.0f);
        cmd.apply(r.w());
    }
    r.app.add_systems(Frame, SystemConfigs("fx_particles", &effects_update_particles));
    r.app.add_systems(PostFrame, SystemConfigs("fx_batches", &effects_update_batches));
    const auto c = r.centre();
    EXPECT_GT(c.r, grey.r + 10) << "the additive red sprite";
    EXPECT_NEAR(c.g, grey.g, 3);
}

// A mesh drawn with its vertex colours, then stripped of them (as the
// material overrides do to a shared converted mesh) after it was uploaded:
// the renderer uploads it again and the colours go.
struct DroppedColours {
    Handle<Mesh> mesh;
};
void drop_colours_at_frame_2(World& w) {
    if (w.resource<FrameCount>().value != 2) return;
    const auto h = w.resource<DroppedColours>().mesh;
    w.resource_mut<Assets<Mesh>>().get_mut(h)->colors.clear();
}

TEST(FxRender, DroppingAMeshsColoursUploadsItAgain) {
    for (bool drop : {false, true}) {
        FxRig r(drop ? "colours_dropped" : "colours_kept");
        Mesh q = test_meshes::rectangle(glm::vec2(1.0f));
        q.colors.assign(q.positions.size(), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
        const auto mesh = r.mesh(std::move(q));
        StandardMaterial white = StandardMaterial::from_color(glm::vec4(1.0f));
        white.unlit = true;
        const auto mat = r.w().resource_mut<Assets<StandardMaterial>>().add(white);
        for (float x : {-0.5f, 0.5f})  // two draws share the mesh
            r.w().spawn(Transform::from_translation({x, 0, 0.5f}), GlobalTransform{}, Visibility::Inherited,
                        InheritedVisibility{}, Mesh3d{mesh}, MeshMaterial3d{mat});
        if (drop) {
            r.w().insert_resource(DroppedColours{mesh});
            r.app.add_systems(Frame, SystemConfigs("drop_colours", &drop_colours_at_frame_2));
        }
        const auto c = r.centre();
        EXPECT_GT(c.r, 200) << drop;
        if (drop) {
            EXPECT_GT(c.g, 200) << "white once the colours went";
        } else {
            EXPECT_LT(c.g, 5) << "red while the mesh has its colours";
        }
    }
}


// A lit formula takes every light that reaches the draw: a quad lit by a red
// light on its left and a blue one on its right shows both, each as strong as
// when it shines alone.
TEST(FxRender, ALitFormulaTakesEveryLightOfTheDraw) {
    const char* module = "#if FX_PERM == 1\n"
                         "fn fx_material(i: FxIn) -> vec4<f32> {\n"
                         "    return vec4<f32>(0.0, 0.0, 0.0, 1.0);\n"
                         "}\n"
                         "fn fx_base_color(i: FxIn) -> vec3<f32> {\n"
                         "    return vec3<f32>(1.0);\n"
                         "}\n"
                         "#endif\n";
    struct Lights {
        const char* name;
        bool red, blue;
    };
    std::vector<glm::ivec4> seen;
    for (const Lights& l : {Lights{"lit_red", true, false}, Lights{"lit_blue", false, true}, Lights{"lit_both", true, true}}) {
        FxRig r(l.name, false);
        r.shaders.module = module;
        if (l.red)
            r.w().spawn(Transform::from_translation({-0.6f, 0.0f, 1.2f}), GlobalTransform{},
                        PointLight{{1.0f, 0.0f, 0.0f}, 600.0f, 5.0f});
        if (l.blue)
            r.w().spawn(Transform::from_translation({0.6f, 0.0f, 1.2f}), GlobalTransform{},
                        PointLight{{0.0f, 0.0f, 1.0f}, 600.0f, 5.0f});
        FxMaterial m = fx_material_new_with_debug(0, 1, 0, {}, 0);
        m.lit = true;
        r.quad(m, glm::vec4(1.0f));
        seen.push_back(r.centre());
    }
    const glm::ivec4 red = seen[0], blue = seen[1], both = seen[2];
    ASSERT_GT(red.r, 40) << "the red light alone lights the quad";
    ASSERT_GT(blue.b, 40) << "the blue light alone lights the quad";
    EXPECT_LT(red.b, 5);
    EXPECT_LT(blue.r, 5);
    EXPECT_NEAR(both.r, red.r, 4) << "the red light's share with both";
    EXPECT_NEAR(both.b, blue.b, 4) << "the blue light's share with both";
}

}  // namespace
}  // namespace gs_client
