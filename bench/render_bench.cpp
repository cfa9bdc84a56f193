// The renderer's CPU side for a busy frame: 5,000 props of 10 meshes and 40
// skinned actors of 30 joints each, with 8 point lights: the clips sampled,
// transforms propagated and the frame planned (culling, grouping, sorting).
// The anchor is the least such a frame needs: one pass over the same props
// multiplying each model matrix by the view-projection, in the same binary;
// the ratio of the two means is printed after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "whorl/anim.hpp"
#include "whorl/gfx/render_plan.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

using namespace whorl;
using namespace whorl::gfx;

namespace {

// Both benchmarks build this same scene. models keeps the props' matrices in a flat array for the
// anchor; the props have no parent, so their local matrix is also their world matrix.
struct Scene {
    App app;
    std::vector<glm::mat4> models;
    Scene() {
        app.insert_resource(TimeUpdateStrategy{Duration::from_millis(16)});
        app.add_plugins(TransformPlugin{});
        app.add_plugins(AnimationPlugin{});
        World& w = app.world();
        // The mesh and material stores are added by hand because no plugin here is a renderer; the
        // resource_mut calls below need them to exist.
        w.insert_resource(Assets<Mesh>());
        w.insert_resource(Assets<StandardMaterial>());
        std::vector<Handle<Mesh>> meshes;
        std::vector<Handle<StandardMaterial>> mats;
        for (int i = 0; i < 10; ++i) {
            meshes.push_back(w.resource_mut<Assets<Mesh>>().add(cuboid(glm::vec3(0.2f + 0.05f * float(i)))));
            mats.push_back(w.resource_mut<Assets<StandardMaterial>>().add(StandardMaterial{}));
        }
        for (int i = 0; i < 5000; ++i) {
            Transform t = Transform::from_translation({float(i % 100) - 50.0f, 0.0f, -float(i / 100)});
            // Mesh i % 10 and material (i / 10) % 10 run through all 100 pairings, 50 props each:
            // prop 37 takes mesh 7 and material 3. Grouping therefore has real work to do.
            w.spawn(t, GlobalTransform{}, InheritedVisibility{}, Mesh3d{meshes[static_cast<std::size_t>(i) % 10]},
                    MeshMaterial3d{mats[static_cast<std::size_t>(i / 10) % 10]});
            models.push_back(t.matrix());
        }
        AnimationClip clip;
        std::vector<std::string> names{"Actor"};
        for (int j = 0; j < 30; ++j) {
            names.push_back("J" + std::to_string(j));
            Keyframes<glm::quat> k;
            // The first and last keys are the same rotation, so the one-second clip loops without
            // a jump.
            k.times = {0.0f, 0.5f, 1.0f};
            k.values = {glm::quat(1, 0, 0, 0), glm::angleAxis(0.3f, glm::vec3(0, 0, 1)), glm::quat(1, 0, 0, 0)};
            // The id is made from the whole path so far, such as Actor, J0, J1 for the second
            // joint. The joints spawned below must build the same path, or the curves find no
            // target.
            clip.set_rotation(clip_binding_id(names), k);
        }
        auto ch = w.resource_mut<Assets<AnimationClip>>().add(std::move(clip));
        AnimationGraph g;
        auto node = g.add_clip(ch, 1.0f, g.root());
        auto gh = w.resource_mut<Assets<AnimationGraph>>().add(std::move(g));
        for (int a = 0; a < 40; ++a) {
            Entity actor = w.spawn(Transform::from_translation({float(a) - 20.0f, 0, -5}), GlobalTransform{},
                                   AnimationPlayer{}, AnimationGraphHandle{gh});
            // Without repeat the clip would end after a second of animation time, and the rest of
            // the run would measure idle players.
            w.get_mut<AnimationPlayer>(actor)->play(node).repeat();
            Entity parent = actor;
            std::vector<std::string> path{"Actor"};
            for (int j = 0; j < 30; ++j) {
                path.push_back("J" + std::to_string(j));
                Entity joint = w.spawn(Transform::from_translation({0, 0.1f, 0}), GlobalTransform{},
                                       ClipBinding{clip_binding_id(path), actor});
                // Each joint hangs from the one before it, giving chains 30 deep, so a joint's
                // world transform depends on all those above it.
                w.set_parent(joint, parent);
                parent = joint;
            }
        }
        for (int l = 0; l < 8; ++l) {
            w.spawn(Transform::from_translation({float(l) * 5.0f - 20.0f, 3, -10}), GlobalTransform{}, PointLight{});
        }
        w.spawn(Transform::from_translation({0, 2, 5}), GlobalTransform{}, Camera3d{}, Projection{});
        // One full update runs before any timing, which keeps first-time work out of the loops.
        app.update();
    }
};

// Totals in seconds and frames. The library may call a benchmark several times while it looks for
// an iteration count, and these add up over all those calls.
double g_ours = 0, g_anchor = 0;
std::int64_t g_ours_n = 0, g_anchor_n = 0;

void BM_FramePlanWithAnimation(benchmark::State& state) {
    Scene s;
    World& w = s.app.world();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The order matters: players advance, joints take their poses, world transforms follow
        // from the joints, and the plan reads the result. Planning earlier would use the last
        // frame's poses.
        advance_animations(w);
        animate_targets(w);
        propagate_transforms(w);
        auto plan = plan_frame(w, glm::vec2(1920, 1080), 1.0f);
        benchmark::DoNotOptimize(plan);
        // The clock stops before the plan is destroyed, so the printed mean leaves out that
        // release while the library's own figure includes it.
        auto end = std::chrono::steady_clock::now();
        g_ours += std::chrono::duration<double>(end - start).count();
        ++g_ours_n;
    }
}
BENCHMARK(BM_FramePlanWithAnimation)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_MatrixPassAnchor(benchmark::State& state) {
    Scene s;
    glm::mat4 vp = glm::perspective(0.8f, 16.0f / 9.0f, 0.1f, 1000.0f);
    // Sized ahead of the loop, so the anchor times 5,000 multiplications and no allocation.
    std::vector<glm::mat4> out(s.models.size());
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < s.models.size(); ++i) out[i] = vp * s.models[i];
        benchmark::DoNotOptimize(out.data());
        auto end = std::chrono::steady_clock::now();
        g_anchor += std::chrono::duration<double>(end - start).count();
        ++g_anchor_n;
    }
}
BENCHMARK(BM_MatrixPassAnchor)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line can leave one of the two out; the ratio is printed when both
    // have run, which also avoids dividing by zero.
    if (g_ours_n > 0 && g_anchor_n > 0) {
        double a = g_ours / double(g_ours_n) * 1e3, b = g_anchor / double(g_anchor_n) * 1e3;
        std::printf("frame plan %.3f ms, matrix pass %.3f ms, ratio %.1f\n", a, b, a / b);
    }
    return 0;
}
