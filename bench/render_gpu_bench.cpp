// Frames per second at 1920 x 1080 on the machine's GL (Mesa's llvmpipe
// here, LP_NUM_THREADS as set): 1,000 props of 10 meshes, 20 skinned actors
// (30 joints, about 2,000 triangles each, animated), 8 point lights of which
// one casts shadows, and fog. The anchor is the same window clearing only,
// in the same binary; both rates and their ratio are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/gfx/renderer.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/schedule.hpp"
#include "whorl/transform.hpp"

using namespace whorl;
using namespace whorl::gfx;

namespace {

constexpr std::uint32_t kFrames = 40;

struct Clock {
    std::chrono::steady_clock::time_point start;
    double seconds = 0;
};

void count_frames(World& w) {
    auto frame = w.resource<FrameCount>().value;
    auto& c = w.resource_mut<Clock>();
    // The first frames upload and compile; the rate is taken after them.
    if (frame == 5) c.start = std::chrono::steady_clock::now();
    if (frame == 5 + kFrames) {
        c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
        w.resource_mut<Events<AppExit>>().send(AppExit::success());
    }
}

Mesh actor_mesh() {
    // A column of 30 rings, one joint each: about 2,000 triangles.
    Mesh m = cylinder(0.15f, 1.5f, 34);
    for (const auto& p : m.positions) {
        int j = std::clamp(static_cast<int>((p.y + 1.5f) / 3.0f * 30.0f), 0, 29);
        m.joints.emplace_back(j, 0, 0, 0);
        m.weights.emplace_back(1, 0, 0, 0);
    }
    return m;
}

Transform looking() {
    Transform t = Transform::from_translation({0, 4, 8});
    t.rotation = glm::quatLookAt(glm::normalize(glm::vec3(0, -3.5f, -12)), glm::vec3(0, 1, 0));
    return t;
}

double run(bool scene) {
    App app;
    WindowPlugin wp;
    WindowSettings s;
    s.title = "whorl gpu bench";
    s.resolution.width = 1920;
    s.resolution.height = 1080;
    s.visible = false;
    s.vsync = false;
    wp.primary_window = s;
    app.add_plugins(wp);
    app.add_plugins(TransformPlugin{});
    app.add_plugins(AssetServerPlugin{});
    app.add_plugins(RenderPlugin{});
    app.insert_resource(Clock{});
    app.add_systems(Last, SystemConfigs("count_frames", &count_frames));
    World& w = app.world();
    w.spawn(looking(), GlobalTransform{}, Camera3d{}, Projection{}, DistanceFog{glm::vec4(0.1f, 0.1f, 0.12f, 1), 10, 60});
    if (scene) {
        auto& meshes = w.resource_mut<Assets<Mesh>>();
        auto& mats = w.resource_mut<Assets<StandardMaterial>>();
        std::vector<Handle<Mesh>> ms;
        for (int i = 0; i < 10; ++i) ms.push_back(meshes.add(i % 2 ? cuboid(glm::vec3(0.3f)) : uv_sphere(0.3f, 16, 8)));
        auto stone = mats.add(StandardMaterial::from_color({0.6f, 0.55f, 0.5f, 1}));
        for (int i = 0; i < 1000; ++i) {
            Transform t = Transform::from_translation({float(i % 40) - 20.0f, 0.3f, -float(i / 40) * 1.5f});
            w.spawn(t, GlobalTransform{}, InheritedVisibility{}, Mesh3d{ms[static_cast<std::size_t>(i) % 10]}, MeshMaterial3d{stone});
        }
        auto body = meshes.add(actor_mesh());
        auto skin = mats.add(StandardMaterial::from_color({0.3f, 0.6f, 0.3f, 1}));
        SkinnedMeshInverseBindposes ibm;
        for (int j = 0; j < 30; ++j) ibm.matrices.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(0, 1.5f - 0.1f * float(j), 0)));
        auto ibh = w.resource_mut<Assets<SkinnedMeshInverseBindposes>>().add(ibm);
        AnimationClip clip;
        std::vector<std::string> names{"A"};
        for (int j = 0; j < 30; ++j) {
            names.push_back("J" + std::to_string(j));
            Keyframes<glm::quat> k{Interpolation::Linear, {0, 0.5f, 1}, {glm::quat(1, 0, 0, 0), glm::angleAxis(0.05f, glm::vec3(0, 0, 1)), glm::quat(1, 0, 0, 0)}};
            clip.set_rotation(clip_binding_id(names), k);
        }
        AnimationGraph g;
        auto node = g.add_clip(w.resource_mut<Assets<AnimationClip>>().add(std::move(clip)), 1.0f, g.root());
        auto gh = w.resource_mut<Assets<AnimationGraph>>().add(std::move(g));
        for (int a = 0; a < 20; ++a) {
            Entity actor = w.spawn(Transform::from_translation({float(a) * 1.5f - 15.0f, 0, -4}), GlobalTransform{},
                                   AnimationPlayer{}, AnimationGraphHandle{gh});
            w.get_mut<AnimationPlayer>(actor)->play(node).repeat();
            SkinnedMesh sm{ibh, {}};
            Entity parent = actor;
            std::vector<std::string> path{"A"};
            for (int j = 0; j < 30; ++j) {
                path.push_back("J" + std::to_string(j));
                Entity joint = w.spawn(Transform::from_translation({0, j == 0 ? 0.0f : 0.1f, 0}), GlobalTransform{},
                                       ClipBinding{clip_binding_id(path), actor});
                w.set_parent(joint, parent);
                parent = joint;
                sm.joints.push_back(joint);
            }
            Entity e = w.spawn(Transform{}, GlobalTransform{}, InheritedVisibility{}, Mesh3d{body}, MeshMaterial3d{skin}, sm);
            w.set_parent(e, actor);
        }
        for (int l = 0; l < 8; ++l) {
            w.spawn(Transform::from_translation({float(l) * 5.0f - 17.5f, 2.5f, -8}), GlobalTransform{},
                    PointLight{glm::vec3(1), 1500.0f, 15.0f, l == 0});
        }
    }
    app.run();
    double secs = app.world().resource<Clock>().seconds;
    return secs > 0 ? kFrames / secs : 0.0;
}

double g_scene = 0, g_clear = 0;

void BM_SceneFrames(benchmark::State& state) {
    for (auto _ : state) g_scene = run(true);
    state.counters["fps"] = g_scene;
}
BENCHMARK(BM_SceneFrames)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ClearOnlyFrames(benchmark::State& state) {
    for (auto _ : state) g_clear = run(false);
    state.counters["fps"] = g_clear;
}
BENCHMARK(BM_ClearOnlyFrames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_scene > 0 && g_clear > 0) std::printf("scene %.1f fps, clear only %.1f fps, ratio %.2f\n", g_scene, g_clear, g_scene / g_clear);
    return 0;
}
