// Pixel checks of the landscape material on a hidden window (Mesa's software
// renderer under a virtual display here): a ground painted half by each of
// two layers, and a ground whose stacks are all missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/world/landscape.hpp"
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

struct LandShot {
    std::optional<Image> image;
    std::uint32_t asked_at = 0;
};

void land_shoot(World& w) {
    auto& shot = w.resource_mut<LandShot>();
    auto frame = w.resource<FrameCount>().value;
    if (shot.image || frame > 600) {
        w.resource_mut<Events<AppExit>>().send(shot.image ? AppExit::success() : AppExit::error(3));
        return;
    }
    if (shot.asked_at != 0 || frame < 4) return;
    shot.asked_at = frame;
    Entity e = w.spawn(Screenshot::primary_window());
    w.observe<ScreenshotCaptured>(e, [](World& world, const Trigger<ScreenshotCaptured>& t) {
        world.resource_mut<LandShot>().image = t.event.image;
    });
}

Texture stack_of(std::initializer_list<std::array<std::uint8_t, 4>> layers, bool srgb) {
    Texture t;
    t.width = t.height = 4;
    t.layers = static_cast<std::uint32_t>(layers.size());
    t.array = true;
    t.srgb = srgb;
    t.mipmaps = false;
    for (const auto& px : layers)
        for (int i = 0; i < 16; ++i) t.rgba.insert(t.rgba.end(), px.begin(), px.end());
    landscape_generate_mips(t);
    return t;
}

struct LandRig {
    App app;
    explicit LandRig(const char* name) {
        const fs::path root = fs::temp_directory_path() / "gs_landscape_render" / (std::string(name) + std::to_string(::getpid()));
        fs::create_directories(root);
        WindowPlugin wp;
        WindowSettings s;
        s.title = "landscape render test";
        s.resolution.width = kW;
        s.resolution.height = kH;
        s.visible = false;
        s.vsync = false;
        s.clear_color = {0.0f, 0.0f, 0.0f, 1.0f};
        wp.primary_window = s;
        app.add_plugins(wp);
        AssetServerPlugin ap;
        ap.root = root;
        app.add_plugins(ap);
        app.add_plugins(TransformPlugin{});
        app.add_plugins(RenderPlugin{});
        app.world().insert_resource(AmbientLight{glm::vec3(1.0f), 1.0f});
        app.insert_resource(LandShot{});
        app.add_systems(Last, SystemConfigs("land_shoot", &land_shoot));
        // Looking straight down at the ground, +X to the right.
        Transform cam = Transform::from_translation({0, 5, 0});
        cam.rotation = glm::quatLookAt(glm::vec3(0, -1, 0), glm::vec3(0, 0, -1));
        w().spawn(cam, GlobalTransform{}, Camera3d{}, Projection{Orthographic{.min_width = 4.0f, .min_height = 2.0f}});
    }
    World& w() { return app.world(); }
    Handle<Texture> tex(Texture t) { return w().resource_mut<Assets<Texture>>().add(std::move(t)); }
    void ground(const ExtendedMaterial& m) {
        auto h = w().resource_mut<Assets<ExtendedMaterial>>().add(m);
        w().spawn(Transform{}, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{},
                  Mesh3d{w().resource_mut<Assets<Mesh>>().add(plane(glm::vec2(2.0f, 1.0f)))}, MeshExtendedMaterial{h});
    }
    Image run() {
        EXPECT_EQ(app.run(), 0);
        const auto& img = w().resource<LandShot>().image;
        return img ? *img : Image{kW, kH, std::vector<std::uint8_t>(kW * kH * 4, 0)};
    }
};

glm::ivec3 px(const Image& img, std::uint32_t x, std::uint32_t y) {
    const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}

ExtendedMaterial landscape(LandRig& r, std::array<Handle<Texture>, 4> textures) {
    ExtendedMaterial m;
    m.base.perceptual_roughness = 0.9f;
    m.base.reflectance = 0.3f;
    m.surface = std::string(landscape_shader_source());
    m.iparams[0] = {0, 1, -1, -1};
    m.iparams[1] = {0, 1, -1, -1};
    m.params[0] = {1, 1, 0, 0};
    m.params[1] = {0.1f, 0.1f, 0.1f, 0.125f};
    m.params[2] = glm::vec4(1.0f);
    m.textures = {{"base_tex", textures[0]}, {"normal_tex", textures[1]}, {"rough_tex", textures[2]},
                  {"weight_tex", textures[3]}};
    (void)r;
    return m;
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
    r.ground(landscape(r, {base, normal, rough, r.tex(std::move(weights))}));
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
    r.ground(landscape(r, {Handle<Texture>{}, Handle<Texture>{}, Handle<Texture>{}, Handle<Texture>{}}));
    const Image img = r.run();
    const glm::ivec3 c = px(img, kW / 2, kH / 2);
    EXPECT_GT(c.r + c.g + c.b, 200) << "the white image stands in for the stacks and the weightmap";
}

}  // namespace
}  // namespace gs_client
