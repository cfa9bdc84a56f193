// The renderer on the demo data root: theme boxes, the torch prop with its
// light, a half-transparent pane, an additive glow, the figure mid-walk and
// far boxes in fog, written to build/shots/renderer_scene.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "support/rectangle.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/name.hpp"
#include "whorl/schedule.hpp"

namespace fs = std::filesystem;
using namespace whorl;
using namespace whorl::gfx;

namespace {

// Drives a hidden-window app until one frame can be captured, then checks the saved file and its
// pixels. The test body adds the plugins and the Capture resource before calling setup, which
// spawns the scene and requests its assets. From then on two systems poll each frame:
// animate_figure waits for the figure's scene and freezes a pose, and shoot waits for that and for
// textures before asking for a screenshot. Capture carries the progress between them, and the
// image back to the test.
const fs::path kAssets = fs::path(GS_BINARY_DIR) / "demo_data" / "assets";
const fs::path kShot = fs::path(GS_BINARY_DIR) / "shots" / "renderer_scene.png";

// Filled in stages: setup stores figure, walk_graph and walk, animate_figure sets animated, shoot
// sets asked, and the screenshot observer stores image, which tells shoot to end the run.
struct Capture {
    std::optional<Image> image;
    bool asked = false;
    Entity figure;
    Handle<AnimationGraph> walk_graph;
    AnimationNodeIndex walk = 0;
    bool animated = false;
};

StandardMaterial theme(AssetServer& server, const std::string& dir, const std::string& stem,
                       const char* colour, const char* packed, glm::vec2 repeat) {
    const std::string base = "textures_starter/Gloomspindle/Plugins/GameFeatures/ZhqMaps/Content/SceneAssets/" + dir + "/" + stem;
    ImageLoaderSettings srgb, linear;
    // Only the colour image is loaded as sRGB; packed channels and normals are plain numbers that
    // a gamma decode would distort.
    linear.srgb = false;
    StandardMaterial m;
    m.metallic_roughness_texture = server.load<Texture>(base + packed + ".png", linear);
    m.base_color_texture = server.load<Texture>(base + colour + ".png", srgb);
    m.normal_map_texture = server.load<Texture>(base + "_N.png", linear);
    m.flip_normal_map_y = true;
    // The _ORM images also serve as the occlusion map, through the same handle; with _SRM the
    // occlusion texture stays unset.
    if (std::string(packed) == "_ORM") m.occlusion_texture = m.metallic_roughness_texture;
    m.perceptual_roughness = 1.0f;
    m.metallic = 1.0f;
    m.uv_transform = uv_scale(repeat);
    return m;
}

void setup(World& w) {
    auto& server = w.resource_mut<AssetServer>();
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& mats = w.resource_mut<Assets<StandardMaterial>>();
    struct Theme {
        const char *dir, *stem, *colour, *packed;
    };
    const Theme themes[] = {{"FantasyDungeon2/Textures/Floor", "T_Floor01", "_D", "_SRM"},
                            {"Ft_Gothic_castle/Textures/InteriorBrickWall", "T_InWall", "_BC", "_ORM"},
                            {"FantasyDungeon/Textures/Wall", "brick2moss", "_D", "_SRM"},
                            {"Ft_Gothic_castle/Textures/basic_stone", "T_BaseStone", "_BC", "_ORM"},
                            {"Ft_Gothic_castle/Textures/Wood", "T_Wood", "_BC", "_ORM"},
                            {"Ft_Gothic_castle/Textures/Metal", "T_Metal", "_BC", "_ORM"},
                            {"FantasyDungeon/Textures/Door", "Door1", "_D", "_SRM"}};
    auto spawn = [&](Handle<Mesh> m, Handle<StandardMaterial> mt, Transform t) {
        return w.spawn(t, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{}, Mesh3d{m}, MeshMaterial3d{mt});
    };
    // The floor, then seven theme boxes in a row.
    spawn(meshes.add(cuboid(glm::vec3(8, 0.1f, 8))), mats.add(theme(server, themes[0].dir, themes[0].stem, "_D", "_SRM", glm::vec2(8))),
          Transform::from_translation({0, -0.1f, -4}));
    // cuboid takes half sizes, so each box is 0.8 wide and, centred at y 0.4, stands on the
    // floor's top at y 0. Centres run from x -3 to 3, leaving gaps of 0.2.
    for (int i = 0; i < 7; ++i) {
        const auto& t = themes[i];
        spawn(meshes.add(cuboid(glm::vec3(0.4f))), mats.add(theme(server, t.dir, t.stem, t.colour, t.packed, glm::vec2(1))),
              Transform::from_translation({-3.0f + static_cast<float>(i), 0.4f, -3.0f}));
    }
    // Far boxes in the fog.
    auto stone = mats.add(theme(server, themes[3].dir, themes[3].stem, "_BC", "_ORM", glm::vec2(2)));
    // Centres are at x -4.5, -1.5, 1.5 and 4.5. At z -22 they lie 24.5 units in depth from the
    // camera at z 2.5, between the fog distances of 8 and 30 set below.
    for (int i = 0; i < 4; ++i) {
        spawn(meshes.add(cuboid(glm::vec3(1.0f))), stone, Transform::from_translation({-4.5f + 3.0f * static_cast<float>(i), 1.0f, -22.0f}));
    }
    // The torch prop and its light.
    Entity torch = w.spawn(Transform::from_translation({1.5f, 0.8f, -1.5f}), GlobalTransform{}, Visibility::Inherited,
                           InheritedVisibility{},
                           SceneInstance{server.load<Scene>("models/Gloomspindle/Content/ZHQ/Equipment/Item/Torch/WP_Torch_0001/Mesh/SM_Torch_Handheld_01.glb#Scene0")});
    (void)torch;
    // The last field turns shadows on for the torch's light; the cooler light after it casts none.
    w.spawn(Transform::from_translation({1.5f, 1.1f, -1.5f}), GlobalTransform{}, PointLight{{1.0f, 0.7f, 0.4f}, 1500.0f, 12.0f, true});
    w.spawn(Transform::from_translation({-2.0f, 3.0f, 1.0f}), GlobalTransform{}, PointLight{{0.7f, 0.8f, 1.0f}, 1500.0f, 20.0f, false});
    // A half-transparent pane and an additive glow.
    StandardMaterial pane = StandardMaterial::from_color({0.3f, 0.6f, 1.0f, 0.5f});
    pane.alpha_mode = AlphaMode::Blend;
    pane.double_sided = true;
    spawn(meshes.add(test_meshes::rectangle(glm::vec2(0.6f, 0.5f))), mats.add(pane), Transform::from_translation({-1.5f, 0.9f, -1.2f}));
    StandardMaterial glow = StandardMaterial::from_color({1.0f, 0.5f, 0.1f, 1.0f});
    glow.alpha_mode = AlphaMode::Add;
    glow.unlit = true;
    // Shares its centre with the torch's point light, so the glow appears where the light comes
    // from.
    spawn(meshes.add(uv_sphere(0.12f, 16, 8)), mats.add(glow), Transform::from_translation({1.5f, 1.1f, -1.5f}));
    // The figure.
    auto& cap = w.resource_mut<Capture>();
    // Kept in Capture because the scene's entities appear only later; animate_figure watches this
    // entity for SceneSpawned.
    cap.figure = w.spawn(Transform::from_translation({0.0f, 0.0f, -1.8f}), GlobalTransform{}, Visibility::Inherited,
                         InheritedVisibility{},
                         SceneInstance{server.load<Scene>("models/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/SK_Virus.glb#Scene0")});
    AnimationGraph g;
    cap.walk = g.add_clip(server.load<AnimationClip>("animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Virus/Animation/M_Virus_Walk.glb#Animation0"),
                          1.0f, g.root());
    cap.walk_graph = w.resource_mut<Assets<AnimationGraph>>().add(std::move(g));
    Entity cam = w.spawn(Transform{}, GlobalTransform{}, Camera3d{.msaa_samples = 4}, Projection{});
    Transform ct;
    ct.translation = glm::vec3(0, 1.6f, 2.5f);
    // Looks along (0, -1, -6) before normalizing, about 9.5 degrees below the horizon.
    ct.rotation = glm::quatLookAt(glm::normalize(glm::vec3(0, 0.6f, -3.5f) - ct.translation), glm::vec3(0, 1, 0));
    *w.get_mut<Transform>(cam) = ct;
    w.insert(cam, DistanceFog{glm::vec4(0.08f, 0.08f, 0.1f, 1.0f), 8.0f, 30.0f});
    w.insert_resource(AmbientLight{glm::vec3(0.8f, 0.85f, 1.0f), 0.25f});
}

// Binds the walk clip by node names below the figure's armature, as a view
// does for files without clips of their own.
void animate_figure(World& w) {
    auto& cap = w.resource_mut<Capture>();
    // Runs every frame but acts once: it returns until the scene has spawned, and again after
    // animated is set.
    if (cap.animated || !w.has<SceneSpawned>(cap.figure)) return;
    std::vector<std::pair<Entity, std::vector<std::string>>> stack;
    // Relies on the spawned scene having at least one child, and on the first one being the named
    // armature.
    Entity armature = w.get<Children>(cap.figure)->entities[0];
    w.insert(armature, AnimationPlayer{});
    w.insert(armature, AnimationGraphHandle{cap.walk_graph});
    stack.push_back({armature, {w.get<EntityName>(armature)->value}});
    while (!stack.empty()) {
        // Copies the entry before pop_back destroys it. names is the path from the armature down
        // to e, both included.
        auto [e, names] = stack.back();
        stack.pop_back();
        // The id comes from the whole path, so equal names under different parents get different
        // paths. Each binding points back to the armature, which holds the player.
        w.insert(e, ClipBinding{clip_binding_id(names), armature});
        if (const auto* kids = w.get<Children>(e)) {
            for (Entity c : kids->entities) {
                auto n = names;
                const auto* nm = w.get<EntityName>(c);
                // An unnamed node still adds an empty entry, so the path keeps one element per
                // level.
                n.push_back(nm ? nm->value : "");
                stack.push_back({c, n});
            }
        }
    }
    // Speed zero holds the pose at 0.25 s, so the picture does not depend on how many frames
    // loading takes.
    w.get_mut<AnimationPlayer>(armature)->play(cap.walk).repeat().seek_to(0.25f).set_speed(0.0f);
    cap.animated = true;
}

void shoot(World& w) {
    auto& cap = w.resource_mut<Capture>();
    if (cap.image) {
        w.resource_mut<Events<AppExit>>().send(AppExit::success());
        return;
    }
    // Exit code 3 fails the test's check on run() instead of letting a stalled load wait forever.
    if (w.resource<FrameCount>().value > 900) w.resource_mut<Events<AppExit>>().send(AppExit::error(3));
    if (cap.asked || !cap.animated || w.resource<FrameCount>().value < 10) return;
    bool loading = false;
    w.resource<Assets<StandardMaterial>>().for_each([&](AssetId<StandardMaterial>, const StandardMaterial& m) {
        // Null handles are skipped, as there is nothing to wait for. A load that failed also
        // counts as finished, so a missing image does not block the shot.
        for (const auto* h : {&m.base_color_texture, &m.normal_map_texture}) {
            if (!h->is_null() && !w.resource<AssetServer>().is_finished(*h)) loading = true;
        }
    });
    if (loading) return;
    cap.asked = true;
    // Both observers are attached to the new screenshot entity in the same call that spawns it:
    // one writes the file, the other hands the image to Capture.
    Entity e = w.spawn(Screenshot::primary_window());
    w.observe<ScreenshotCaptured>(e, save_to_disk(kShot));
    w.observe<ScreenshotCaptured>(e, [](World& world, const Trigger<ScreenshotCaptured>& t) {
        world.resource_mut<Capture>().image = t.event.image;
    });
}

TEST(RenderScene, TheDemoSceneShot) {
    ASSERT_TRUE(fs::exists(kAssets)) << "the demo data root is built with the tests";
    fs::create_directories(kShot.parent_path());
    App app;
    WindowPlugin wp;
    WindowSettings s;
    s.title = "whorl scene";
    s.resolution.width = 640;
    s.resolution.height = 360;
    s.visible = false;
    s.vsync = false;
    wp.primary_window = s;
    app.add_plugins(wp);
    AssetServerPlugin ap;
    ap.root = kAssets;
    app.add_plugins(ap);
    app.add_plugins(TransformPlugin{});
    app.add_plugins(RenderPlugin{});
    app.insert_resource(Capture{});
    // Needs the plugins and Capture in place first, since it fetches the asset server, the asset
    // stores and Capture as existing resources.
    setup(app.world());
    app.add_systems(Frame, SystemConfigs("animate_figure", &animate_figure));
    app.add_systems(Last, SystemConfigs("shoot", &shoot));
    // shoot sends success only once the image is set, so a zero exit code also covers the
    // dereference below.
    ASSERT_EQ(app.run(), 0);
    const auto& img = *app.world().resource<Capture>().image;
    ASSERT_TRUE(fs::exists(kShot));
    // Not black, and the theme boxes show texture (not one flat colour).
    double sum = 0;
    // Steps over RGBA pixels and leaves alpha out. The mean of r + g + b must exceed 60 of 765, or
    // 20 a channel.
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) sum += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2];
    EXPECT_GT(sum / (img.width * img.height), 60.0);
    std::set<int> shades;
    // Samples the red byte of every third pixel on row 200, 80 samples from x 200 to 437; a flat
    // colour would give one shade.
    for (std::uint32_t x = 200; x < 440; x += 3) shades.insert(img.rgba[(200u * img.width + x) * 4]);
    EXPECT_GT(shades.size(), 10u);
}

}  // namespace
