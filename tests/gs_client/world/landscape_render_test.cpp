// Pixel checks of the landscape material on a hidden window (Mesa's software
// renderer under a virtual display here): a ground painted half by each of
// two layers, and a ground whose stacks are all missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/world/landscape.hpp"
#include "support/gl_rig.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/extended_material.hpp"
#include "whorl/gfx/light.hpp"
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

constexpr std::uint32_t kW = 64, kH = 32;

Texture stack_of(std::initializer_list<std::array<std::uint8_t, 4>> layers, bool srgb) {
    Texture t;
    t.width = t.height = 4;
    t.layers = static_cast<std::uint32_t>(layers.size());
    t.array = true;
    t.srgb = srgb;
    t.mipmaps = false;
    for (const auto& px : layers)
        for (int i = 0; i < 16; ++i) t.rgba.insert(t.rgba.end(), px.begin(), px.end());
    whorl::generate_mips(t);
    return t;
}

struct LandRig : gl_rig::Rig {
    explicit LandRig(const char* name) : gl_rig::Rig("gs_landscape_render", name, "landscape render test", kW, kH) {
        app.world().insert_resource(AmbientLight{glm::vec3(1.0f), 1.0f});
        add_shot(4, 600);
        // Looking straight down at the ground, +X to the right.
        Transform cam = Transform::from_translation({0, 5, 0});
        cam.rotation = glm::quatLookAt(glm::vec3(0, -1, 0), glm::vec3(0, 0, -1));
        w().spawn(cam, GlobalTransform{}, Camera3d{}, Projection{Orthographic{.min_width = 4.0f, .min_height = 2.0f}});
    }
    Handle<Texture> tex(Texture t) { return w().resource_mut<Assets<Texture>>().add(std::move(t)); }
    void ground(const ExtendedMaterial& m) {
        auto h = w().resource_mut<Assets<ExtendedMaterial>>().add(m);
        w().spawn(Transform{}, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{},
                  Mesh3d{w().resource_mut<Assets<Mesh>>().add(plane(glm::vec2(2.0f, 1.0f)))}, MeshExtendedMaterial{h});
    }
};

using gl_rig::px;

// Two painted slots on layers 0 and 1, the weightmap over the whole mesh.
ExtendedMaterial landscape(std::array<Handle<Texture>, 4> textures) {
    LandscapeParams p;
    p.channels = {0, 1, -1, -1};
    p.stack = {0, 1, -1, -1};
    p.scale_bias = {1, 1, 0, 0};
    return landscape_material(p, {textures[0], textures[1], textures[2]}, textures[3]);
}

TEST(LandscapeRender, TwoLayersMeetAtASharpEdge) {
    LandRig r("two");
    // Red over blue; flat normals; rough, unoccluded, equal heights.
    auto base = r.tex(stack_of({{{255, 0, 0, 255}}, {{0, 0, 255, 255}}}, true));
    auto normal = r.tex(stack_of({{{128, 128, 255, 255}}, {{128, 128, 255, 255}}}, false));
    auto rough = r.tex(stack_of({{{230, 0, 255, 128}}, {{230, 0, 255, 128}}}, false));
    // The left texel paints channel R (slot 0), the right one channel G (slot 1).
    Texture weights;
    weights.width = 2;
    weights.height = 1;
    weights.srgb = false;
    weights.rgba = {255, 0, 0, 0, 0, 255, 0, 0};
    weights.sampler.address_u = weights.sampler.address_v = ImageAddress::ClampToEdge;
    r.ground(landscape({base, normal, rough, r.tex(std::move(weights))}));
    const Image img = r.run();
    const glm::ivec3 left = px(img, kW / 8, kH / 2), right = px(img, kW - kW / 8, kH / 2);
    EXPECT_GT(left.r, 100);
    EXPECT_GT(left.r, left.b + 80) << "layer 0 on the left";
    EXPECT_GT(right.b, 100);
    EXPECT_GT(right.b, right.r + 80) << "layer 1 on the right";
    // Between the quarters the weights move linearly; the height band keeps
    // the mixed strip narrow: a few columns, not the whole half.
    int mixed = 0;
    for (std::uint32_t x = kW / 8; x < kW - kW / 8; ++x) {
        const glm::ivec3 c = px(img, x, kH / 2);
        if (c.r > 40 && c.b > 40) ++mixed;
    }
    EXPECT_LT(mixed, static_cast<int>(kW) / 6) << "a sharp blend edge";
}

TEST(LandscapeRender, MissingStacksStillShowTheGround) {
    LandRig r("missing");
    r.ground(landscape({Handle<Texture>{}, Handle<Texture>{}, Handle<Texture>{}, Handle<Texture>{}}));
    const Image img = r.run();
    const glm::ivec3 c = px(img, kW / 2, kH / 2);
    EXPECT_GT(c.r + c.g + c.b, 200) << "the white image stands in for the stacks and the weightmap";
}


// The height blend as the GPU draws it: both layers painted half and half
// everywhere, the one whose height map stands higher by more than the band
// covers the other; at equal heights they mix.
TEST(LandscapeRender, TheHigherLayerCoversAnEvenPaint) {
    struct Case {
        const char* name;
        std::uint8_t red_height, blue_height;
        bool red, blue;  // which shows
    };
    for (const Case& c : {Case{"red_higher", 230, 50, true, false}, Case{"blue_higher", 50, 230, false, true},
                          Case{"even", 128, 128, true, true}}) {
        SCOPED_TRACE(c.name);
        LandRig r(c.name);
        auto base = r.tex(stack_of({{{255, 0, 0, 255}}, {{0, 0, 255, 255}}}, true));
        auto normal = r.tex(stack_of({{{128, 128, 255, 255}}, {{128, 128, 255, 255}}}, false));
        auto rough = r.tex(stack_of({{{230, 0, 255, c.red_height}}, {{230, 0, 255, c.blue_height}}}, false));
        Texture weights;
        weights.width = weights.height = 1;
        weights.srgb = false;
        weights.rgba = {128, 128, 0, 0};
        r.ground(landscape({base, normal, rough, r.tex(std::move(weights))}));
        const Image img = r.run();
        const glm::ivec3 px_mid = px(img, kW / 2, kH / 2);
        if (c.red) {
            EXPECT_GT(px_mid.r, 60);
        } else {
            EXPECT_LT(px_mid.r, 10);
        }
        if (c.blue) {
            EXPECT_GT(px_mid.b, 60);
        } else {
            EXPECT_LT(px_mid.b, 10);
        }
    }
}

// A colour-only layer stands at height 0.5 in the blend: a textured layer
// 0.3 higher covers it, one level with it mixes.
TEST(LandscapeRender, AColourOnlyLayerStandsAtHalfHeight) {
    struct Case {
        const char* name;
        std::uint8_t red_height;
        bool blue;  // whether the colour-only layer shows
    };
    for (const Case& c : {Case{"colour_covered", 204, false}, Case{"colour_level", 128, true}}) {
        SCOPED_TRACE(c.name);
        LandRig r(c.name);
        auto base = r.tex(stack_of({{{255, 0, 0, 255}}}, true));
        auto normal = r.tex(stack_of({{{128, 128, 255, 255}}}, false));
        auto rough = r.tex(stack_of({{{230, 0, 255, c.red_height}}}, false));
        Texture weights;
        weights.width = weights.height = 1;
        weights.srgb = false;
        weights.rgba = {128, 128, 0, 0};
        LandscapeParams p;
        p.channels = {0, 1, -1, -1};
        p.stack = {0, -1, -1, -1};
        p.scale_bias = {1, 1, 0, 0};
        p.color = {0.0f, 0.0f, 1.0f, 0.125f};
        r.ground(landscape_material(p, {base, normal, rough}, r.tex(std::move(weights))));
        const glm::ivec3 mid = px(r.run(), kW / 2, kH / 2);
        EXPECT_GT(mid.r, 60) << "the textured layer shows";
        if (c.blue) {
            EXPECT_GT(mid.b, 60);
        } else {
            EXPECT_LT(mid.b, 10);
        }
    }
}

}  // namespace
}  // namespace gs_client
