// Pixel tests of the renderer on a hidden window (Mesa's software renderer
// under a virtual display here).
#include "whorl/gfx/renderer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "support/gl_rig.hpp"
#include "support/rectangle.hpp"
#include "test_models.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/custom_material.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/fx_translate.hpp"
#include "fx_fixture.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/name.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace {

constexpr std::uint32_t kW = 160, kH = 120;

// A custom material's vertex stage that only places the mesh.
constexpr const char* kPositionOnlyVertex = R"(#version 330 core
#import whorl::view
uniform mat4 u_model;
layout(location = 0) in vec3 Vertex_Position;
void main() { gl_Position = u_view_projection * u_model * vec4(Vertex_Position, 1.0); }
)";

using gl_rig::px;
using gl_rig::Shot;
using test_meshes::rectangle;

struct Rig : gl_rig::Rig {
    explicit Rig(const char* name) : gl_rig::Rig("gs_render_tests", name, "whorl render test", kW, kH) {
        app.world().insert_resource(AmbientLight{glm::vec3(1.0f), 0.0f});
        add_shot(2, 600);
    }
    Handle<Mesh> mesh(Mesh m) { return w().resource_mut<Assets<Mesh>>().add(std::move(m)); }
    Handle<StandardMaterial> mat(StandardMaterial m) {
        return w().resource_mut<Assets<StandardMaterial>>().add(std::move(m));
    }
    Entity put(const Handle<Mesh>& m, const Handle<StandardMaterial>& mt, Transform t) {
        return w().spawn(t, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{}, Mesh3d{m},
                         MeshMaterial3d{mt});
    }
    Entity camera(Transform t, Projection p = Projection{}, Camera3d c = Camera3d{}) {
        return w().spawn(t, GlobalTransform{}, c, p);
    }
};

int luma(glm::ivec3 c) { return c.r + c.g + c.b; }

StandardMaterial unlit(glm::vec4 c, AlphaMode mode = AlphaMode::Opaque) {
    StandardMaterial m = StandardMaterial::from_color(c);
    m.unlit = true;
    m.alpha_mode = mode;
    return m;
}

Transform looking_from(glm::vec3 eye, glm::vec3 target) {
    Transform t;
    t.translation = eye;
    t.rotation = glm::quatLookAt(glm::normalize(target - eye), glm::vec3(0, 1, 0));
    return t;
}

TEST(Render, TheLitSideIsBrighter) {
    Rig r("lit");
    Transform box;
    box.rotation = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
    r.put(r.mesh(cuboid(glm::vec3(0.7f))), r.mat(StandardMaterial::from_color({0.8f, 0.8f, 0.8f, 1})), box);
    r.w().spawn(Transform::from_translation({4, 0.5f, 1}), GlobalTransform{}, PointLight{glm::vec3(1), 2000.0f, 30.0f});
    r.camera(looking_from({0, 0.5f, 4}, {0, 0, 0}));
    Image img = r.run();
    int left = luma(px(img, kW / 2 - 15, kH / 2)), right = luma(px(img, kW / 2 + 15, kH / 2));
    EXPECT_GT(right, left + 30) << left << " vs " << right;
    EXPECT_GT(right, 60);
    EXPECT_EQ(luma(px(img, 2, 2)), 0) << "the background is the clear colour";
}

// Two lit boxes, the nearer (drawn first) glowing red when `glow`; the
// left box's pixel and the right one's.
std::pair<glm::ivec3, glm::ivec3> glowing_beside_plain(bool glow) {
    Rig r(glow ? "glow_beside_plain" : "plain_alone");
    auto cube = r.mesh(cuboid(glm::vec3(0.5f)));
    StandardMaterial near = StandardMaterial::from_color({0.6f, 0.6f, 0.6f, 1});
    if (glow) near.emissive = {0.3f, 0.0f, 0.0f};
    r.put(cube, r.mat(near), Transform::from_translation({-0.8f, 0, 0.5f}));
    r.put(cube, r.mat(StandardMaterial::from_color({0.6f, 0.6f, 0.6f, 1})), Transform::from_translation({0.8f, 0, -0.5f}));
    r.w().spawn(Transform::from_translation({0, 2, 4}), GlobalTransform{}, PointLight{glm::vec3(1), 150.0f, 30.0f});
    r.camera(looking_from({0, 0.5f, 5}, {0, 0, 0}));
    Image img = r.run();
    const auto at = [&](float x) { return px(img, static_cast<std::uint32_t>(kW * (0.5f + x / 5.0f)), kH / 2); };
    return {at(-0.8f), at(0.8f)};
}

TEST(Render, AGlowAddsToItsOwnBoxAndNotToTheNextDrawn) {
    // The glow is the draw's own: the plain box drawn next, with the same
    // textures and lights, must not carry it.
    const auto [glowing, plain_next] = glowing_beside_plain(true);
    const auto [plain_left, plain_alone] = glowing_beside_plain(false);
    EXPECT_EQ(plain_next, plain_alone) << "the plain box looks as it does with no glowing box drawn before it";
    EXPECT_GT(glowing.r, plain_left.r + 20) << "the glow adds red";
    EXPECT_EQ(glowing.g, plain_left.g) << "and nothing else";
    EXPECT_EQ(glowing.b, plain_left.b);
    EXPECT_GT(plain_alone.g, 20) << "the light reaches the boxes";
    EXPECT_LT(plain_left.r, 150) << "with room for the glow";
}

// A tilted plane under a parent squashed along the view axis ends up almost
// facing the camera; its normal must follow the surface, not the squash, or
// the light straight from the camera barely reaches it.
int squashed_plane_luma(float squash) {
    Rig r(squash == 1.0f ? "squash_none" : "squash");
    Transform squashing;
    squashing.scale = {1, 1, squash};
    Entity parent = r.w().spawn(squashing, GlobalTransform{},
                                Visibility::Inherited, InheritedVisibility{});
    Transform tilt;
    tilt.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    Entity tilted = r.put(r.mesh(plane(glm::vec2(1.0f))), r.mat(StandardMaterial::from_color({0.8f, 0.8f, 0.8f, 1})), tilt);
    r.w().set_parent(tilted, parent);
    r.w().spawn(looking_from({0, 0, 3}, {0, 0, 0}), GlobalTransform{}, DirectionalLight{glm::vec3(1), 3.0f});
    r.camera(looking_from({0, 0, 3}, {0, 0, 0}));
    return luma(px(r.run(), kW / 2, kH / 2));
}

TEST(Render, NormalsFollowTheSurfaceUnderNonUniformScale) {
    int plain = squashed_plane_luma(1.0f), squashed = squashed_plane_luma(0.1f);
    // Unsquashed, the plane is 60 degrees off the light; squashed it faces it.
    EXPECT_GT(squashed, plain + 60) << plain << " vs " << squashed;
}

TEST(Render, BlendAddAndMultiplyOverGrey) {
    Rig r("blend");
    auto quad = r.mesh(rectangle(glm::vec2(0.5f)));
    r.put(r.mesh(rectangle(glm::vec2(3.0f, 2.0f))), r.mat(unlit({0.2f, 0.2f, 0.2f, 1})), Transform{});
    r.put(quad, r.mat(unlit({1, 0, 0, 0.5f}, AlphaMode::Blend)), Transform::from_translation({-1.2f, 0, 0.5f}));
    r.put(quad, r.mat(unlit({0.3f, 0, 0, 1}, AlphaMode::Add)), Transform::from_translation({0, 0, 0.5f}));
    r.put(quad, r.mat(unlit({0.25f, 1, 1, 1}, AlphaMode::Multiply)), Transform::from_translation({1.2f, 0, 0.5f}));
    r.camera(Transform::from_translation({0, 0, 5}),
             Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    glm::ivec3 grey = px(img, kW / 2, 10);
    glm::ivec3 blend = px(img, static_cast<std::uint32_t>(kW * (0.5f - 1.2f / 4.0f)), kH / 2);
    glm::ivec3 add = px(img, kW / 2, kH / 2);
    glm::ivec3 mul = px(img, static_cast<std::uint32_t>(kW * (0.5f + 1.2f / 4.0f)), kH / 2);
    EXPECT_NEAR(grey.r, grey.g, 2);
    EXPECT_GT(blend.r, grey.r + 20);
    EXPECT_LT(blend.g, grey.g - 10);
    EXPECT_GT(add.r, grey.r + 20);
    EXPECT_NEAR(add.g, grey.g, 3) << "adding red leaves green";
    EXPECT_LT(mul.r, grey.r - 20);
    EXPECT_NEAR(mul.g, grey.g, 3);
}

TEST(Render, FarBoxesFadeIntoTheFog) {
    Rig r("fog");
    auto cube = r.mesh(cuboid(glm::vec3(0.5f)));
    auto white = r.mat(unlit({1, 1, 1, 1}));
    r.put(cube, white, Transform::from_translation({-0.8f, 0, -3}));
    Transform far = Transform::from_translation({12, 0, -45});
    far.scale = glm::vec3(8.0f);
    r.put(cube, white, far);
    Entity cam = r.camera(Transform{});
    r.w().insert(cam, DistanceFog{glm::vec4(0, 0, 1, 1), 5.0f, 30.0f});
    Image img = r.run();
    glm::ivec3 near = px(img, kW / 2 - 30, kH / 2);
    glm::ivec3 fogged = px(img, kW / 2 + 30, kH / 2);
    EXPECT_GT(near.r, 200);
    EXPECT_LT(fogged.r, 30);
    EXPECT_GT(fogged.b, 150);
}

TEST(Render, OrthographicShowsAtLeastTheAskedSize) {
    Rig r("ortho");
    r.put(r.mesh(cuboid(glm::vec3(1.0f))), r.mat(unlit({0, 1, 0, 1})), Transform{});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 4.0f}});
    Image img = r.run();
    // 4:3 window: 5.33 x 4 units, so the 2-unit cube spans x 50..110 and y 30..90.
    EXPECT_GT(px(img, 55, 60).g, 200);
    EXPECT_LT(px(img, 45, 60).g, 20);
    EXPECT_GT(px(img, 80, 33).g, 200);
    EXPECT_LT(px(img, 80, 27).g, 20);
}

Image row_of_cubes(bool shared, RenderStats* stats) {
    Rig r(shared ? "instanced" : "separate");
    auto lit = r.mat(StandardMaterial::from_color({0.7f, 0.4f, 0.2f, 1}));
    auto one = r.mesh(cuboid(glm::vec3(0.3f)));
    for (int i = 0; i < 5; ++i) {
        auto m = shared ? one : r.mesh(cuboid(glm::vec3(0.3f)));
        Transform t = Transform::from_translation({static_cast<float>(i) - 2.0f, 0, -static_cast<float>(i)});
        t.rotation = glm::angleAxis(0.3f * static_cast<float>(i), glm::vec3(0, 1, 0));
        r.put(m, lit, t);
    }
    r.w().spawn(Transform::from_translation({1, 2, 3}), GlobalTransform{}, PointLight{glm::vec3(1), 3000.0f, 40.0f});
    r.camera(looking_from({0, 1, 4}, {0, 0, -2}));
    Image img = r.run();
    *stats = r.w().resource<Shot>().stats;
    return img;
}

TEST(Render, InstancedDrawsLookLikeSeparateOnes) {
    RenderStats a, b;
    Image inst = row_of_cubes(true, &a);
    Image sep = row_of_cubes(false, &b);
    EXPECT_EQ(a.draw_calls, 1u);
    EXPECT_EQ(b.draw_calls, 5u);
    EXPECT_EQ(a.instances, 5u);
    EXPECT_EQ(b.light_uploads, 1u) << "five draws under one light set: its lights go up once";
    ASSERT_EQ(inst.rgba.size(), sep.rgba.size());
    int differ = 0;
    for (std::size_t i = 0; i < inst.rgba.size(); ++i) differ += std::abs(inst.rgba[i] - sep.rgba[i]) > 2;
    EXPECT_EQ(differ, 0);
    int lit = 0;
    for (std::size_t i = 0; i < inst.rgba.size(); i += 4) lit += inst.rgba[i] > 20;
    EXPECT_GT(lit, 500);
}

// A 40 m slab under a row of eight lamps, seen from above: drawn as one
// mesh (the plan cuts it into light cells) or as five 8 m pieces side by
// side (each drawn whole).
Image lamp_lit_slab(bool whole, RenderStats* stats) {
    Rig r(whole ? "slab_cells" : "slab_pieces");
    auto stone = r.mat(StandardMaterial::from_color({0.6f, 0.6f, 0.6f, 1}));
    if (whole) {
        r.put(r.mesh(cuboid({20.0f, 0.25f, 4.0f})), stone, Transform{});
    } else {
        for (int i = 0; i < 5; ++i) {
            r.put(r.mesh(cuboid({4.0f, 0.25f, 4.0f})), stone,
                  Transform::from_translation({8.0f * static_cast<float>(i) - 16.0f, 0, 0}));
        }
    }
    for (int i = 0; i < 8; ++i) {
        r.w().spawn(Transform::from_translation({5.0f * static_cast<float>(i) - 17.5f, 1.5f, 0}), GlobalTransform{},
                    PointLight{glm::vec3(1), 20000.0f, 6.0f});
    }
    Transform above = Transform::from_translation({0, 30, 0});
    above.rotation = glm::angleAxis(-1.5707964f, glm::vec3(1, 0, 0));
    r.camera(above, Projection{Orthographic{.min_width = 44.0f, .min_height = 10.0f}});
    Image img = r.run();
    *stats = r.w().resource<Shot>().stats;
    return img;
}

TEST(Render, ASlabDrawnInLightCellsLooksLikeItsPiecesDrawnWhole) {
    RenderStats cells_stats, pieces_stats;
    const Image cells = lamp_lit_slab(true, &cells_stats);
    const Image pieces = lamp_lit_slab(false, &pieces_stats);
    EXPECT_GT(cells_stats.draw_calls, 1u) << "the slab is drawn in cells";
    ASSERT_EQ(cells.rgba.size(), pieces.rgba.size());
    // A pixel the cells missed on a seam would show the clear colour.
    int differ = 0, lit = 0;
    for (std::size_t i = 0; i < cells.rgba.size(); ++i) differ += std::abs(cells.rgba[i] - pieces.rgba[i]) > 2;
    for (std::size_t i = 0; i < cells.rgba.size(); i += 4) lit += cells.rgba[i] > 40;
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 2000);
}

// A hall under a row of lamps, seen from inside at eye height: a 40 m floor
// slab (the plan cuts it into light cells), walls standing on it on both
// sides and one across half of it midway, with `savings` (the walls' depth
// pre-pass, the light tiles) on or off.
//   Or seen `from_the_floor`, the floor edge on: the eye 0.6 mm over it, its
// horizon 0.2 px under the middle of a pixel row. On four samples a pixel of
// that row whose lowest sample meets the floor about a metre ahead is
// shaded at its centre, a point of the floor's plane a metre behind the eye,
// where a lamp set down behind the eye shines that reaches no part of the
// floor in view: light tiles there, with lights taken from where they reach
// the floor's box, would leave that lamp out.
Image lamp_lit_hall(bool savings, std::uint8_t samples, bool from_the_floor, RenderStats* stats) {
    gl_rig::Rig r("gs_render_tests", savings ? "hall_savings" : "hall_plain", "whorl render test", 480, 270);
    r.add_shot(2, 600);
    auto& meshes = r.w().resource_mut<Assets<Mesh>>();
    auto& materials = r.w().resource_mut<Assets<StandardMaterial>>();
    const auto stone = materials.add(StandardMaterial::from_color({0.6f, 0.6f, 0.6f, 1}));
    const auto brick = materials.add(StandardMaterial::from_color({0.7f, 0.4f, 0.3f, 1}));
    auto put = [&](glm::vec3 half, const Handle<StandardMaterial>& m, glm::vec3 at) {
        r.w().spawn(Transform::from_translation(at), GlobalTransform{}, Visibility::Inherited, InheritedVisibility{},
                    Mesh3d{meshes.add(cuboid(half))}, MeshMaterial3d{m});
    };
    put({20.0f, 0.25f, 3.0f}, stone, {0, -0.25f, 0});
    put({20.0f, 2.0f, 0.25f}, brick, {0, 2.0f, 3.25f});
    put({20.0f, 2.0f, 0.25f}, brick, {0, 2.0f, -3.25f});
    put({0.25f, 2.0f, 1.5f}, brick, {0, 2.0f, -1.5f});
    for (int i = 0; i < 8; ++i) {
        r.w().spawn(Transform::from_translation({5.0f * static_cast<float>(i) - 17.5f, 2.5f, 0.5f}),
                    GlobalTransform{}, PointLight{glm::vec3(1), from_the_floor ? 200.0f : 20000.0f, 6.0f});
    }
    r.w().spawn(Transform::from_translation({-20.5f, 0.3f, 0.5f}), GlobalTransform{},
                PointLight{glm::vec3(1), from_the_floor ? 20.0f : 20000.0f, 0.9f});
    Camera3d camera{.msaa_samples = samples};
    camera.depth_prepass = savings;
    camera.light_tiles = savings;
    r.w().spawn(from_the_floor ? looking_from({-19.5f, 0.0006f, 0.5f}, {20.0f, -0.0358f, 0.5f})
                               : looking_from({-19.0f, 1.7f, 0.5f}, {20.0f, 1.2f, 0.0f}),
                GlobalTransform{}, camera, Projection{});
    Image img = r.run();
    *stats = r.w().resource<Shot>().stats;
    return img;
}

// The walls' depth drawn ahead of the shaded draws and the light tiles save
// shading only: the picture stays the same to the bit, down the hall and
// from the floor, and on a multisampled target neither is drawn.
TEST(Render, TheDepthPrepassAndTheLightTilesLeaveTheHallsPictureAsItIs) {
    for (const std::uint8_t samples : {std::uint8_t{1}, std::uint8_t{4}}) {
        for (const bool from_the_floor : {false, true}) {
            SCOPED_TRACE(std::string(from_the_floor ? "from the floor, " : "down the hall, ") +
                         std::to_string(samples) + " samples");
            RenderStats plain_stats, saving_stats;
            const Image plain = lamp_lit_hall(false, samples, from_the_floor, &plain_stats);
            const Image saving = lamp_lit_hall(true, samples, from_the_floor, &saving_stats);
            ASSERT_EQ(plain.rgba.size(), saving.rgba.size());
            std::size_t differ = 0, lit = 0;
            for (std::size_t i = 0; i < plain.rgba.size(); ++i) differ += plain.rgba[i] != saving.rgba[i];
            for (std::size_t i = 0; i < plain.rgba.size(); i += 4) lit += plain.rgba[i] > 40;
            EXPECT_EQ(differ, 0u);
            EXPECT_GT(lit, 20000u);
            EXPECT_EQ(plain_stats.depth_prepass_draws, 0u);
            // The walls (in their light cells) go into depth first and the
            // lit floor in tiles, on one sample a pixel only.
            if (samples == 1) {
                EXPECT_GT(saving_stats.depth_prepass_draws, 2u);
                EXPECT_GT(saving_stats.draw_calls, plain_stats.draw_calls);
            } else {
                EXPECT_EQ(saving_stats.depth_prepass_draws, 0u);
                EXPECT_EQ(saving_stats.draw_calls, plain_stats.draw_calls);
            }
        }
    }
}

// A floor seen from above under any mix of a point light (left), a spot
// light pointing down (right, a narrow cone) and a directional light from
// above. The shader leaves out the terms of kinds a draw's lights lack, so
// each mix must still light exactly what its lights reach.
struct KindProbes {
    int under_point, under_spot, beside_spot;
};
// A shader of its own that lights a surface through the "whorl::lights"
// module as the standard material does (base colour, then roughness,
// metallic and reflectance in its parameters).
CustomMaterial lit_by_the_light_module(const StandardMaterial& like) {
    CustomMaterial m;
    m.vertex = R"(#version 330 core
#import whorl::view
uniform mat4 u_model;
layout(location = 0) in vec3 Vertex_Position;
out vec3 v_world;
void main() {
    vec4 world = u_model * vec4(Vertex_Position, 1.0);
    v_world = world.xyz;
    gl_Position = u_view_projection * world;
}
)";
    m.fragment = R"(#version 330 core
#import whorl::view
#import whorl::pbr
#import whorl::lights
uniform vec4 u_params[8];
uniform vec3 u_ambient;
in vec3 v_world;
out vec4 o_color;
void main() {
    vec3 n = vec3(0.0, 1.0, 0.0);
    vec3 base = u_params[0].rgb;
    float rough = clamp(u_params[1].x, 0.045, 1.0), metal = u_params[1].y, reflectance = u_params[1].z;
    vec3 f0 = mix(vec3(0.16 * reflectance * reflectance), base, metal);
    vec3 v = safe_normalize(u_camera - v_world, n);
    vec3 color = u_ambient * base;
    for (int i = 0; i < u_light_count; ++i) {
        vec3 l, radiance;
        if (!light_incidence(i, v_world, l, radiance)) continue;
        color += pbr_light(n, v, l, radiance, base, rough, metal, f0);
    }
    o_color = vec4(color, 1.0);
}
)";
    m.attributes = {{"Vertex_Position", 0, 0}};
    m.params[0] = like.base_color;
    m.params[1] = glm::vec4(like.perceptual_roughness, like.metallic, like.reflectance, 0.0f);
    return m;
}

KindProbes floor_under(bool point, bool spot, bool sun, bool own_shader = false) {
    Rig r(own_shader ? "kinds_own_shader" : point && spot && sun ? "kinds_all" : "kinds");
    const Handle<Mesh> floor = r.mesh(plane(glm::vec2(3.8f, 2.8f)));
    const StandardMaterial grey = StandardMaterial::from_color({0.5f, 0.5f, 0.5f, 1});
    if (own_shader) {
        r.w().spawn(Transform{}, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{}, Mesh3d{floor},
                    MeshCustomMaterial{r.w().resource_mut<Assets<CustomMaterial>>().add(lit_by_the_light_module(grey))});
    } else {
        r.put(floor, r.mat(grey), Transform{});
    }
    if (point) r.w().spawn(Transform::from_translation({-2, 1, 0}), GlobalTransform{}, PointLight{glm::vec3(1), 2000.0f, 3.0f});
    if (spot) {
        Transform t = Transform::from_translation({2, 1.5f, 0});
        t.rotation = glm::angleAxis(-1.5707964f, glm::vec3(1, 0, 0));
        r.w().spawn(t, GlobalTransform{}, SpotLight{glm::vec3(1), 4000.0f, 5.0f, 0.1f, 0.3f});
    }
    if (sun) {
        Transform t;
        t.rotation = glm::angleAxis(-1.5707964f, glm::vec3(1, 0, 0));
        r.w().spawn(t, GlobalTransform{}, DirectionalLight{glm::vec3(1), 1.0f});
    }
    Transform above = Transform::from_translation({0, 30, 0});
    above.rotation = glm::angleAxis(-1.5707964f, glm::vec3(1, 0, 0));
    r.camera(above, Projection{Orthographic{.min_width = 8.0f, .min_height = 6.0f}});
    const Image img = r.run();
    // 20 pixels a metre: x right, z down the picture.
    return {luma(px(img, 40, 60)), luma(px(img, 120, 60)), luma(px(img, 120, 90))};
}

TEST(Render, EachMixOfLightKindsLightsWhatItsLightsReach) {
    const KindProbes sun = floor_under(false, false, true);
    EXPECT_GT(sun.under_point, 20);
    EXPECT_NEAR(sun.under_point, sun.beside_spot, 3) << "a directional light is the same everywhere";
    struct Case {
        const char* what;
        bool point, spot, sun;
        KindProbes at_least, at_most;
    };
    const int dark = 2;
    const Case cases[] = {
        {"point alone", true, false, false, {100, 0, 0}, {765, dark, dark}},
        {"spot alone: its cone and nothing beside it", false, true, false, {0, 100, 0}, {dark, 765, dark}},
        {"point and spot", true, true, false, {100, 100, 0}, {765, 765, dark}},
        {"spot and sun", false, true, true, {0, 100, sun.beside_spot - 3}, {sun.under_point + 3, 765, sun.beside_spot + 3}},
        {"all three", true, true, true, {100, 100, sun.beside_spot - 3}, {765, 765, sun.beside_spot + 3}},
    };
    for (const Case& c : cases) {
        const KindProbes got = floor_under(c.point, c.spot, c.sun);
        EXPECT_GE(got.under_point, c.at_least.under_point) << c.what;
        EXPECT_LE(got.under_point, c.at_most.under_point) << c.what;
        EXPECT_GE(got.under_spot, c.at_least.under_spot) << c.what;
        EXPECT_LE(got.under_spot, c.at_most.under_spot) << c.what;
        EXPECT_GE(got.beside_spot, c.at_least.beside_spot) << c.what;
        EXPECT_LE(got.beside_spot, c.at_most.beside_spot) << c.what;
        // Shaders of their own get every kind of light from the same module.
        const KindProbes own = floor_under(c.point, c.spot, c.sun, true);
        EXPECT_NEAR(own.under_point, got.under_point, 2) << c.what << ", through the light module";
        EXPECT_NEAR(own.under_spot, got.under_spot, 2) << c.what << ", through the light module";
        EXPECT_NEAR(own.beside_spot, got.beside_spot, 2) << c.what << ", through the light module";
    }
}

// The opaque surfaces' depth is drawn before any is shaded; a surface the
// shaded pass leaves out (culled from behind, cut away) must not hide what
// is behind it, and one it draws must.
// What hides what, drawn with the camera's occlusion culling off and on: the
// culled draw is exactly the one the pane hides, and the picture is the same.
TEST(Render, APaneHidesOnlyWhatItDrawsOverAndCullingLeavesThePictureAlone) {
    struct Case {
        const char* what;
        bool facing_away, double_sided, cut_away;
        bool hides;
    };
    const Case cases[] = {
        {"a pane facing the camera", false, false, false, true},
        {"a pane seen from behind is culled", true, false, false, false},
        {"a double-sided pane seen from behind", true, true, false, true},
        {"a pane cut away by its alpha", false, false, true, false},
    };
    for (const Case& c : cases) {
        for (const bool culling : {false, true}) {
            Rig r(culling ? "occlusion_culled" : "occlusion_drawn");
            r.put(r.mesh(cuboid(glm::vec3(0.5f))), r.mat(unlit({0, 1, 0, 1})), Transform::from_translation({0, 0, -1}));
            StandardMaterial pane =
                unlit({1, 0, 0, c.cut_away ? 0.2f : 1.0f}, c.cut_away ? AlphaMode::Mask : AlphaMode::Opaque);
            pane.double_sided = c.double_sided;
            Transform at = Transform::from_translation({0, 0, 1});
            if (c.facing_away) at.rotation = glm::angleAxis(3.1415927f, glm::vec3(0, 1, 0));
            r.put(r.mesh(rectangle(glm::vec2(1.0f))), r.mat(pane), at);
            Camera3d cam;
            cam.occlusion_culling = culling;
            r.camera(looking_from({0, 0, 5}, {0, 0, 0}), Projection{}, cam);
            const glm::ivec3 centre = px(r.run(), kW / 2, kH / 2);
            const std::string what = std::string(c.what) + (culling ? ", culling" : "");
            if (c.hides) {
                EXPECT_GT(centre.r, 200) << what;
                EXPECT_LT(centre.g, 30) << what;
            } else {
                EXPECT_LT(centre.r, 30) << what;
                EXPECT_GT(centre.g, 200) << what;
            }
            EXPECT_EQ(r.w().resource<RenderStats>().occluded, culling && c.hides ? 1u : 0u) << what;
        }
    }
}

int edge_shades(std::uint8_t samples) {
    Rig r(samples > 1 ? "msaa4" : "msaa1");
    Transform t;
    t.rotation = glm::angleAxis(0.4f, glm::vec3(0, 0, 1));
    r.put(r.mesh(rectangle(glm::vec2(1.0f))), r.mat(unlit({1, 1, 1, 1})), t);
    Camera3d c;
    c.msaa_samples = samples;
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 4.0f}}, c);
    Image img = r.run();
    int top = 0;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) top = std::max<int>(top, img.rgba[i]);
    int between = 0;
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) between += img.rgba[i] > 10 && img.rgba[i] < top - 10;
    return between;
}

TEST(Render, MsaaSmoothsEdges) {
    EXPECT_EQ(edge_shades(1), 0);
    EXPECT_GT(edge_shades(4), 20);
}

// A square turned so its edges cross pixels at a slant, in front of a lit
// wall, on four samples a pixel: the square is nearer, so it is drawn first,
// and the wall's fragments behind it pass the depth test in none of their
// samples, those along its edges in some. The first skip their lights; the
// others must keep them, or the edges of a dark square come out darker than
// either surface. A lit square cut away by its alpha must not hide the wall
// (its depth cannot be written ahead of its cut-out test).
TEST(Render, AFragmentPartlyHiddenOnFourSamplesKeepsItsLights) {
    for (const bool cut_away : {false, true}) {
        Rig r(cut_away ? "partly_hidden_cut_away" : "partly_hidden");
        Transform turned = Transform::from_translation({0, 0, 0.5f});
        turned.rotation = glm::angleAxis(0.4f, glm::vec3(0, 0, 1));
        StandardMaterial square = unlit({0.15f, 0.15f, 0.15f, 1});
        if (cut_away) {
            square = StandardMaterial::from_color({0.15f, 0.15f, 0.15f, 0.2f});
            square.alpha_mode = AlphaMode::Mask;
        }
        r.put(r.mesh(rectangle(glm::vec2(0.8f))), r.mat(square), turned);
        r.put(r.mesh(rectangle(glm::vec2(20.0f))), r.mat(StandardMaterial::from_color({0.8f, 0.8f, 0.8f, 1})),
              Transform::from_translation({0, 0, -1}));
        r.w().spawn(looking_from({0, 0, 3}, {0, 0, 0}), GlobalTransform{}, DirectionalLight{glm::vec3(1), 3.0f});
        Camera3d c;
        c.msaa_samples = 4;
        r.camera(looking_from({0, 0, 5}, {0, 0, 0}), Projection{}, c);
        const Image img = r.run();
        const int middle = luma(px(img, kW / 2, kH / 2)), wall = luma(px(img, 2, 2));
        if (cut_away) {
            EXPECT_GT(middle, wall - 30) << "the wall shows through the cut-away square";
            continue;
        }
        ASSERT_GT(wall, middle + 150) << middle << " vs " << wall;
        int darker = 0, between = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const int l = luma(px(img, x, y));
                darker += l < middle - 3;
                between += l > middle + 10 && l < wall - 10;
            }
        }
        EXPECT_EQ(darker, 0);
        EXPECT_GT(between, 40);
    }
}

// The clear colour alone, or with a small square in the top right corner;
// `samples` a pixel. Also the scene target's linear colour at the middle.
struct ClearShot {
    Image image;
    std::optional<std::array<float, 4>> middle;
};
ClearShot clear_with(bool square, std::uint8_t samples) {
    Rig r(square ? "clear_square" : "clear_only");
    if (square) {
        r.put(r.mesh(rectangle(glm::vec2(0.1f))), r.mat(unlit({1, 1, 1, 1})),
              Transform::from_translation({1.8f, 1.3f, 0}));
    }
    Camera3d c;
    c.msaa_samples = samples;
    // Bright enough that the curve bends it: the tone map is in the picture.
    c.clear_color = glm::vec4(0.9f, 0.45f, 0.2f, 1.0f);
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}},
             c);
    std::optional<std::array<float, 4>> middle;
    r.app.add_systems(Last, SystemConfigs("read_middle", [&middle](World&) {
                          if (auto p = scene_target_pixel(kW / 2, kH / 2)) middle = p;
                      }));
    return {r.run(), middle};
}

// A frame with nothing in the world keeps a one-pixel target: it shows the
// same toned clear colour, pixel for pixel, as a full one, with and without
// multisampling, and the target reads as that colour anywhere in the window.
TEST(Render, AnEmptyWorldShowsTheSameClearAsAFullTarget) {
    for (std::uint8_t samples : {std::uint8_t{1}, std::uint8_t{4}}) {
        const ClearShot empty = clear_with(false, samples);
        const ClearShot full = clear_with(true, samples);
        ASSERT_EQ(empty.image.rgba.size(), full.image.rgba.size());
        int differ = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW / 2; ++x) differ += px(empty.image, x, y) != px(full.image, x, y);
        }
        EXPECT_EQ(differ, 0) << int(samples) << " samples";
        EXPECT_NE(px(full.image, 152, 8), px(empty.image, 152, 8)) << "the square is drawn";
        const glm::ivec3 c = px(empty.image, kW / 3, kH / 2);
        EXPECT_TRUE(c.r > c.g && c.g > c.b && c.r < 255) << c.r << " " << c.g << " " << c.b;
        ASSERT_TRUE(empty.middle && full.middle);
        for (int i = 0; i < 4; ++i) EXPECT_EQ((*empty.middle)[i], (*full.middle)[i]) << i;
    }
}

TEST(Render, AMaterialWithAFailedTextureDrawsWithTheDefault) {
    Rig r("fallback");
    StandardMaterial m = unlit({1, 0, 0, 1});
    m.base_color_texture = r.w().resource_mut<AssetServer>().load<Texture>("missing.png");
    r.put(r.mesh(cuboid(glm::vec3(1.0f))), r.mat(m), Transform{});
    r.camera(Transform::from_translation({0, 0, 5}));
    r.w().resource_mut<Shot>().ready = [](World& w) {
        auto& mats = w.resource<Assets<StandardMaterial>>();
        bool done = true;
        mats.for_each([&](AssetId<StandardMaterial>, const StandardMaterial& mt) {
            if (!mt.base_color_texture.is_null()) done = done && w.resource<AssetServer>().is_finished(mt.base_color_texture);
        });
        return done;
    };
    Image img = r.run();
    EXPECT_GT(px(img, kW / 2, kH / 2).r, 200);
}

// The arm's column seen from the front; returns (above the elbow, left of it).
std::pair<int, int> arm_probe(float lower_scale, std::optional<float> clip_time) {
    Rig r(clip_time ? "arm_bent" : "arm_straight");
    test_models::write_file(r.root / "arm.glb", test_models::arm(true).glb());
    auto& server = r.w().resource_mut<AssetServer>();
    auto scene = server.load<Scene>("arm.glb#Scene0");
    auto clip = server.load<AnimationClip>("arm.glb#Animation0");
    Entity root = r.w().spawn(Transform::from_translation({0, -1, 0}), GlobalTransform{}, Visibility::Inherited,
                              InheritedVisibility{}, SceneInstance{scene});
    AnimationGraph g;
    auto node = g.add_clip(clip, 1.0f, g.root());
    auto graph = r.w().resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    r.w().observe<SceneReady>(root, [=](World& w, const Trigger<SceneReady>&) {
        for (Entity e : query<Entity>(w).entities()) {
            if (!w.has<AnimationPlayer>(e)) continue;
            if (clip_time) {
                w.insert(e, AnimationGraphHandle{graph});
                w.get_mut<AnimationPlayer>(e)->play(node).seek_to(*clip_time).set_speed(0.0f);
            }
        }
        for (Entity e : query<Entity>(w).entities()) {
            const auto* n = w.get<EntityName>(e);
            if (n && n->value == "Lower" && lower_scale != 1.0f) w.get_mut<Transform>(e)->scale = glm::vec3(lower_scale);
        }
    });
    r.w().spawn(Transform::from_translation({0, 1, 4}), GlobalTransform{}, PointLight{glm::vec3(1), 3000.0f, 40.0f});
    r.w().insert_resource(AmbientLight{glm::vec3(1.0f), 0.3f});
    r.camera(Transform::from_translation({0, 0, 4}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    r.w().resource_mut<Shot>().ready = [root](World& w) {
        return w.has<SceneSpawned>(root) && w.resource<FrameCount>().value > 4;
    };
    Image img = r.run();
    // Ortho 4 x 3 over 160 x 120: 40 px a unit; the elbow (world y 0) is at row 60.
    int above = luma(px(img, kW / 2, 60 - 28));
    int left = luma(px(img, kW / 2 - 28, 60 - 2));
    for (std::size_t i = 0; i < img.rgba.size(); ++i) EXPECT_LE(img.rgba[i], 255);
    return {above, left};
}

TEST(Render, TheArmIsBentAtOneSecond) {
    auto [above_straight, left_straight] = arm_probe(1.0f, std::nullopt);
    EXPECT_GT(above_straight, 60);
    EXPECT_LT(left_straight, 10);
    auto [above_bent, left_bent] = arm_probe(1.0f, 1.0f);
    EXPECT_LT(above_bent, 10);
    EXPECT_GT(left_bent, 60);
}

TEST(Render, AZeroScaleJointCollapsesWithoutGarbage) {
    auto [above, left] = arm_probe(0.0f, std::nullopt);
    EXPECT_LT(above, 10);
    EXPECT_LT(left, 10);
}

// Two arms in one frame, the left one straight and the right one bent: each
// skinned draw reads its own joints, though the frame writes both before
// either is drawn.
TEST(Render, TwoArmsInOneFrameShowEachItsOwnPose) {
    Rig r("two_arms");
    test_models::write_file(r.root / "arm.glb", test_models::arm(true).glb());
    auto& server = r.w().resource_mut<AssetServer>();
    auto scene = server.load<Scene>("arm.glb#Scene0");
    auto clip = server.load<AnimationClip>("arm.glb#Animation0");
    AnimationGraph g;
    auto node = g.add_clip(clip, 1.0f, g.root());
    auto graph = r.w().resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    std::vector<Entity> roots;
    for (float x : {-1.0f, 1.0f}) {
        Entity root = r.w().spawn(Transform::from_translation({x, -1, 0}), GlobalTransform{}, Visibility::Inherited,
                                  InheritedVisibility{}, SceneInstance{scene});
        roots.push_back(root);
        if (x < 0) continue;
        r.w().observe<SceneReady>(root, [=](World& w, const Trigger<SceneReady>&) {
            for (Entity e : query<Entity>(w).entities()) {
                if (!w.has<AnimationPlayer>(e)) continue;
                // Only the player under this arm's root.
                Entity up = e;
                while (up != root && w.get<Parent>(up) != nullptr) up = w.get<Parent>(up)->entity;
                if (up != root) continue;
                w.insert(e, AnimationGraphHandle{graph});
                w.get_mut<AnimationPlayer>(e)->play(node).seek_to(1.0f).set_speed(0.0f);
            }
        });
    }
    r.w().spawn(Transform::from_translation({0, 1, 4}), GlobalTransform{}, PointLight{glm::vec3(1), 3000.0f, 40.0f});
    r.w().insert_resource(AmbientLight{glm::vec3(1.0f), 0.3f});
    r.camera(Transform::from_translation({0, 0, 4}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    r.w().resource_mut<Shot>().ready = [roots](World& w) {
        return w.has<SceneSpawned>(roots[0]) && w.has<SceneSpawned>(roots[1]) && w.resource<FrameCount>().value > 4;
    };
    const Image img = r.run();
    // 40 px a unit: the left arm's column at x 40, the right one's at 120;
    // the elbows at row 60.
    EXPECT_GT(luma(px(img, 40, 60 - 28)), 60) << "the left arm stands straight";
    EXPECT_LT(luma(px(img, 40 - 28, 60 - 2)), 10);
    EXPECT_LT(luma(px(img, 120, 60 - 28)), 10) << "the right arm is bent";
    EXPECT_GT(luma(px(img, 120 - 28, 60 - 2)), 60);
}

// Floor brightness under a floating box and beside it, lit from above.
std::pair<int, int> shadow_probe(bool shadows) {
    Rig r(shadows ? "shadow_on" : "shadow_off");
    auto grey = r.mat(StandardMaterial::from_color({0.7f, 0.7f, 0.7f, 1}));
    r.put(r.mesh(plane(glm::vec2(4.0f))), grey, Transform{});
    r.put(r.mesh(cuboid(glm::vec3(0.5f))), grey, Transform::from_translation({0, 1.0f, 0}));
    PointLight l{glm::vec3(1), 3000.0f, 20.0f, shadows};
    r.w().spawn(Transform::from_translation({0, 3.0f, 0}), GlobalTransform{}, l);
    r.camera(looking_from({0, 6, 3.5f}, {0, 0, 0.3f}));
    Image img = r.run();
    if (shadows) {
        EXPECT_GT(r.w().resource<Shot>().stats.shadow_draws, 0u);
    }
    // The floor just in front of the box (world z 0.75) and farther out (z 2).
    auto under = world_to_viewport(camera_view(looking_from({0, 6, 3.5f}, {0, 0, 0.3f}).matrix(), Projection{},
                                               glm::vec2(kW, kH), 1.0f),
                                   glm::vec3(0, 0, 0.75f));
    auto beside = world_to_viewport(camera_view(looking_from({0, 6, 3.5f}, {0, 0, 0.3f}).matrix(), Projection{},
                                                glm::vec2(kW, kH), 1.0f),
                                    glm::vec3(1.8f, 0, 0.75f));
    return {luma(px(img, static_cast<std::uint32_t>(under->x), static_cast<std::uint32_t>(under->y))),
            luma(px(img, static_cast<std::uint32_t>(beside->x), static_cast<std::uint32_t>(beside->y)))};
}

TEST(Render, AShadowedPointLightDarkensWhatIsBehindTheCaster) {
    auto [under_lit, beside_lit] = shadow_probe(false);
    auto [under_shadow, beside_shadow] = shadow_probe(true);
    EXPECT_GT(under_lit, 100);
    EXPECT_LT(under_shadow, under_lit / 3) << under_shadow << " vs " << under_lit;
    EXPECT_NEAR(beside_shadow, beside_lit, 12);
}

TEST(Render, CustomMaterialsUseTheirStagesAttributesAndBlend) {
    Rig r("custom");
    r.put(r.mesh(rectangle(glm::vec2(3.0f, 2.0f))), r.mat(unlit({0.2f, 0.2f, 0.2f, 1})), Transform{});
    Mesh with = rectangle(glm::vec2(0.5f));
    with.custom.push_back({"Fx_Shade", 0x2B922D35u, 3, 1, std::vector<float>(with.positions.size(), 1.0f)});
    Mesh without = rectangle(glm::vec2(0.5f));
    CustomMaterial m;
    m.vertex = R"(#version 330 core
#import whorl::view
uniform mat4 u_model;
layout(location = 0) in vec3 Vertex_Position;
layout(location = 3) in float Fx_Shade;
out float v_shade;
void main() {
    v_shade = Fx_Shade;
    gl_Position = u_view_projection * u_model * vec4(Vertex_Position, 1.0);
}
)";
    m.fragment = R"(#version 330 core
in float v_shade;
out vec4 o_color;
uniform vec4 u_params[8];
void main() {
#if BOOST == 2
    o_color = vec4(u_params[0].rgb * v_shade * 2.0, 1.0);
#else
    o_color = vec4(0.0, 1.0, 0.0, 1.0);
#endif
}
)";
    m.defines = {{"BOOST", "2"}};
    m.attributes = {{"Vertex_Position", 0, 0}, {"Fx_Shade", 0x2B922D35u, 3}};
    m.blend = CustomBlend::Additive;
    m.cull_back_faces = false;
    m.params[0] = glm::vec4(0.15f, 0, 0, 0);
    auto h = r.w().resource_mut<Assets<CustomMaterial>>().add(m);
    auto spawn_custom = [&](Mesh mesh, glm::vec3 at) {
        r.w().spawn(Transform::from_translation(at), GlobalTransform{}, Mesh3d{r.mesh(std::move(mesh))},
                    MeshCustomMaterial{h});
    };
    spawn_custom(with, {-1.0f, 0, 0.5f});
    spawn_custom(without, {1.0f, 0, 0.5f});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    glm::ivec3 grey = px(img, kW / 2, 10);
    glm::ivec3 added = px(img, kW / 4, kH / 2);
    glm::ivec3 skipped = px(img, kW * 3 / 4, kH / 2);
    EXPECT_GT(added.r, grey.r + 20) << "additive red over grey";
    EXPECT_NEAR(added.g, grey.g, 3);
    EXPECT_EQ(skipped, grey) << "a mesh without the attribute is not drawn";
    EXPECT_EQ(r.w().resource<Shot>().stats.program_backlog, 0u);
}

// A grey backdrop, and a custom material of `fragment` over the
// position-only vertex stage.
auto grey_backdrop_and_custom(Rig& r, const char* fragment) {
    r.put(r.mesh(rectangle(glm::vec2(3.0f, 2.0f))), r.mat(unlit({0.2f, 0.2f, 0.2f, 1})), Transform{});
    CustomMaterial m;
    m.vertex = kPositionOnlyVertex;
    m.fragment = fragment;
    m.attributes = {{"Vertex_Position", 0, 0}};
    return r.w().resource_mut<Assets<CustomMaterial>>().add(m);
}

TEST(Render, ACustomMaterialWhoseStageDoesNotCompileDrawsNothing) {
    Rig r("custom_broken");
    auto h =
        grey_backdrop_and_custom(r, "#version 330 core\nout vec4 o_color;\nvoid main() { o_color = not_declared; }\n");
    r.w().spawn(Transform::from_translation({0, 0, 0.5f}), GlobalTransform{},
                Mesh3d{r.mesh(rectangle(glm::vec2(0.5f)))}, MeshCustomMaterial{h});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    EXPECT_EQ(px(img, kW / 2, kH / 2), px(img, kW / 2, 10)) << "the broken material leaves the grey as it is";
    EXPECT_EQ(r.w().resource<Shot>().stats.program_backlog, 0u) << "a failed program is not waiting to be built";
}

// The window lets the GLSL compiler go after every frame that linked a
// program; one first needed frames later is built by a compiler set up again.
TEST(Render, AProgramFirstNeededAfterTheCompilerWasReleasedStillDraws) {
    Rig r("late_program");
    auto h = grey_backdrop_and_custom(
        r, "#version 330 core\nout vec4 o_color;\nvoid main() { o_color = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    auto quad = r.mesh(rectangle(glm::vec2(0.5f)));
    constexpr std::uint32_t kLateFrame = 5;
    r.app.add_systems(Last, SystemConfigs("spawn_late", [h, quad](World& w) {
        if (w.resource<FrameCount>().value != kLateFrame) return;
        w.spawn(Transform::from_translation({0, 0, 0.5f}), GlobalTransform{}, Mesh3d{quad}, MeshCustomMaterial{h});
    }));
    r.w().resource_mut<Shot>().ready = [](World& w) { return w.resource<FrameCount>().value > kLateFrame + 3; };
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    const glm::ivec3 late = px(img, kW / 2, kH / 2);
    const glm::ivec3 grey = px(img, kW / 2, 10);
    EXPECT_TRUE(late.r == 0 && late.g > 200 && late.b == 0) << "the late program draws green: " << late.g;
    EXPECT_TRUE(grey.r > 100 && grey.r == grey.g && grey.g == grey.b) << "the early one still draws grey: " << grey.r;
    EXPECT_EQ(r.w().resource<Shot>().stats.program_backlog, 0u);
}

TEST(Render, ATranslatedEffectFormulaCompilesAndDraws) {
    auto formula = translate_fx_permutation(fx_fixture::kModule, 1);
    ASSERT_TRUE(formula);
    Rig r("fx_formula");
    CustomMaterial m;
    m.vertex = R"(#version 330 core
#import whorl::view
uniform mat4 u_model;
layout(location = 0) in vec3 Vertex_Position;
layout(location = 1) in vec2 Vertex_Uv;
out vec2 v_uv;
void main() {
    v_uv = Vertex_Uv;
    gl_Position = u_view_projection * u_model * vec4(Vertex_Position, 1.0);
}
)";
    m.fragment = "#version 330 core\n" + std::string(fx_common_glsl()) + *formula + R"(
in vec2 v_uv;
out vec4 o_color;
void main() {
    FxIn i;
    i.uv_a = v_uv;
    i.uv_b = v_uv;
    i.color = vec4(1.0);
    i.dyn_a = i.dyn_b = i.dyn_c = i.dyn_d = i.misc = vec4(0.0);
    i.normal = vec3(0.0, 0.0, 1.0);
    i.frag = vec4(0.0);
    i.scene_z = 0.0;
    i.depth_delta = 1000000.0;
    i.time = 0.0;
    i.dyn_valid = 0u;
    i.row_a = i.row_b = i.row_c = i.row_d = vec4(0.0);
    i.forward = vec3(0.0, 0.0, -1.0);
    o_color = fx_material(i);
}
)";
    m.attributes = {{"Vertex_Position", 0, 0}, {"Vertex_Uv", 2, 1}};
    m.textures = {{"fx_tex_a", Handle<Texture>{}}};
    auto h = r.w().resource_mut<Assets<CustomMaterial>>().add(m);
    r.w().spawn(Transform{}, GlobalTransform{}, Mesh3d{r.mesh(rectangle(glm::vec2(1.0f)))}, MeshCustomMaterial{h});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    glm::ivec3 c = px(img, kW / 2, kH / 2);
    // The white default texture halved, then red set to one.
    EXPECT_GT(c.r, c.g + 20);
    EXPECT_NEAR(c.g, c.b, 3);
    EXPECT_GT(c.g, 60);
}

// A blended effect reads the opaque depth at its own fragments: through the
// depth copy of a multisampled target, tilted away from the middle of the
// view (a copy of the wrong part, upside down or short of its edges would
// show), every pixel it draws reads the wall's depth behind it.
TEST(Render, ABlendedEffectReadsTheOpaqueDepthWhereverItDraws) {
    Rig r("depth_copy");
    r.put(r.mesh(rectangle(glm::vec2(6.0f, 4.0f))), r.mat(unlit({0.0f, 0.0f, 0.3f, 1})), Transform{});
    CustomMaterial m;
    m.vertex = kPositionOnlyVertex;
    // Green where the copy holds the wall's depth, red elsewhere.
    m.fragment = R"(#version 330 core
out vec4 o_color;
uniform vec4 u_params[8];
uniform vec4 u_viewport;
uniform sampler2D t_depth;
void main() {
    float scene = texture(t_depth, gl_FragCoord.xy / u_viewport.zw).r;
    o_color = abs(scene - u_params[0].x) < 1e-4 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
}
)";
    m.attributes = {{"Vertex_Position", 0, 0}};
    m.blend = CustomBlend::Alpha;
    m.cull_back_faces = false;
    const Projection projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}};
    const Transform eye = Transform::from_translation({0, 0, 5});
    // The wall's depth: it faces the view, so one value over it.
    const glm::vec4 clip = projection.matrix(4.0f / 3.0f) * glm::inverse(eye.matrix()) * glm::vec4(0, 0, 0, 1);
    m.params[0].x = clip.z / clip.w * 0.5f + 0.5f;
    Transform at = Transform::from_translation({1.0f, 0.7f, 0.5f});
    at.rotation = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
    r.w().spawn(at, GlobalTransform{}, Mesh3d{r.mesh(rectangle(glm::vec2(1.0f)))},
                MeshCustomMaterial{r.w().resource_mut<Assets<CustomMaterial>>().add(m)});
    r.camera(eye, projection, Camera3d{.msaa_samples = 4, .depth_copy = true});
    Image img = r.run();
    int green = 0, red = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const glm::ivec3 c = px(img, x, y);
            green += c.g > 100 ? 1 : 0;
            red += c.r > 20 ? 1 : 0;
        }
    }
    // A unit square at 40 pixels a unit.
    EXPECT_GT(green, 1400);
    EXPECT_EQ(red, 0);
    EXPECT_GT(px(img, 120, 32).g, 100) << "the effect's middle, up and right of the view's";
}

TEST(Render, AnExtendedMaterialReplacesTheSurfaceFromAnArrayLayer) {
    Rig r("extended");
    // Two 2 x 2 layers stacked: green over red.
    Texture stack;
    stack.width = 2;
    stack.height = 2;
    stack.layers = 2;
    stack.srgb = false;
    stack.mipmaps = false;
    for (int layer = 0; layer < 2; ++layer) {
        for (int i = 0; i < 4; ++i) {
            stack.rgba.insert(stack.rgba.end(), {std::uint8_t(layer ? 255 : 0), std::uint8_t(layer ? 0 : 255), 0, 255});
        }
    }
    auto tex = r.w().resource_mut<Assets<Texture>>().add(std::move(stack));
    ExtendedMaterial m;
    m.base.unlit = false;
    m.surface = R"(uniform sampler2DArray base_tex;
void ext_surface(inout Surface s) {
    s.base_color = texture(base_tex, vec3(s.uv, float(u_ext_iparams[0].x))) * u_ext_params[0];
    s.roughness = 0.8;
})";
    m.iparams[0] = glm::ivec4(1, 0, 0, 0);
    m.params[0] = glm::vec4(1.0f);
    m.textures = {{"base_tex", tex}};
    auto h = r.w().resource_mut<Assets<ExtendedMaterial>>().add(m);
    r.w().spawn(Transform{}, GlobalTransform{}, Mesh3d{r.mesh(rectangle(glm::vec2(1.0f)))}, MeshExtendedMaterial{h});
    Entity plain = r.put(r.mesh(rectangle(glm::vec2(0.3f))), r.mat(StandardMaterial::from_color({0.2f, 0.2f, 1.0f, 1})),
                         Transform::from_translation({1.6f, 0, 0}));
    (void)plain;
    r.w().spawn(Transform::from_translation({0, 0, 3}), GlobalTransform{}, PointLight{glm::vec3(1), 200.0f, 20.0f});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    glm::ivec3 c = px(img, kW / 2, kH / 2);
    EXPECT_GT(c.r, 80);
    EXPECT_GT(c.r, c.g + 60) << "layer 1 is red";
    glm::ivec3 std_draw = px(img, static_cast<std::uint32_t>(kW * (0.5f + 1.6f / 4.0f)), kH / 2);
    EXPECT_GT(std_draw.b, std_draw.r + 20) << "standard draws go on beside it";
}

TEST(Render, AStandardMaterialShowsTheFirstLayerOfALayeredImage) {
    Rig r("first_layer");
    Texture stack;  // two 2 x 2 layers: green over red
    stack.width = 2;
    stack.height = 2;
    stack.layers = 2;
    stack.srgb = false;
    stack.mipmaps = false;
    for (int layer = 0; layer < 2; ++layer) {
        for (int i = 0; i < 4; ++i) {
            stack.rgba.insert(stack.rgba.end(), {std::uint8_t(layer ? 255 : 0), std::uint8_t(layer ? 0 : 255), 0, 255});
        }
    }
    StandardMaterial m = unlit({1, 1, 1, 1});
    m.base_color_texture = r.w().resource_mut<Assets<Texture>>().add(std::move(stack));
    r.put(r.mesh(rectangle(glm::vec2(1.0f))), r.mat(m), Transform{});
    r.camera(Transform::from_translation({0, 0, 5}), Projection{Orthographic{.min_width = 4.0f, .min_height = 3.0f}});
    Image img = r.run();
    glm::ivec3 c = px(img, kW / 2, kH / 2);
    EXPECT_GT(c.g, 150);
    EXPECT_LT(c.r, 40) << "layer 0 is green";
}

struct BudgetLog {
    std::vector<std::uint64_t> uploaded;
    std::vector<std::uint32_t> draws;
};

void log_budget(World& w) {
    auto& log = w.resource_mut<BudgetLog>();
    const auto& stats = w.resource<RenderStats>();
    log.uploaded.push_back(stats.uploaded_bytes);
    log.draws.push_back(stats.draw_calls);
    if (log.uploaded.size() >= 8) w.resource_mut<Events<AppExit>>().send(AppExit::success());
}

TEST(Render, TheUploadBudgetSpreadsNewMeshesOverFrames) {
    Rig r("budget");
    auto mat = r.mat(unlit({1, 1, 1, 1}));
    for (int i = 0; i < 4; ++i) {
        r.put(r.mesh(uv_sphere(0.2f, 32, 16)), mat, Transform::from_translation({float(i) - 1.5f, 0, 0}));
    }
    r.camera(Transform::from_translation({0, 0, 5}));
    // Room for one sphere a frame.
    r.w().insert_resource(UploadBudget{std::uint64_t{1} << 16});
    r.w().insert_resource(BudgetLog{});
    r.app.add_systems(Last, SystemConfigs("log_budget", &log_budget));
    r.w().resource_mut<Shot>().ready = [](World&) { return false; };
    r.app.run();
    const auto& log = r.w().resource<BudgetLog>();
    ASSERT_GE(log.draws.size(), 6u);
    // Stats are of the frame before; the first frame renders before any is logged.
    EXPECT_EQ(log.draws[1], 1u) << "one new mesh fits the first frame";
    EXPECT_EQ(log.draws[2], 2u);
    EXPECT_EQ(log.draws.back(), 4u) << "later frames draw the rest";
}

}  // namespace
