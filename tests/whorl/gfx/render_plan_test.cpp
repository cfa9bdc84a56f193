#include "whorl/gfx/render_plan.hpp"

#include <gtest/gtest.h>

#include "whorl/transform.hpp"

using namespace whorl;
using namespace whorl::gfx;

namespace {

TEST(WorldToViewport, PerspectiveAndOrthographicInLogicalPixels) {
    glm::mat4 cam = Transform::from_translation({0, 0, 10}).matrix();
    Projection persp{Perspective{.fov_y = 1.0f, .near = 0.1f, .far = 100.0f}};
    auto v = camera_view(cam, persp, glm::vec2(800, 600), 2.0f);
    auto centre = world_to_viewport(v, glm::vec3(0, 0, 0));
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 200.0f, 1e-3f);  // 800 physical px are 400 logical
    EXPECT_NEAR(centre->y, 150.0f, 1e-3f);
    auto up = world_to_viewport(v, glm::vec3(0, 1, 0));
    ASSERT_TRUE(up);
    EXPECT_LT(up->y, 150.0f) << "up in the world is up on screen";
    EXPECT_FALSE(world_to_viewport(v, glm::vec3(0, 0, 20))) << "behind the camera";
    EXPECT_FALSE(world_to_viewport(v, glm::vec3(0, 0, -200))) << "past the far plane";

    Projection ortho{Orthographic{.min_width = 4.0f, .min_height = 4.0f}};
    auto o = camera_view(cam, ortho, glm::vec2(800, 400), 1.0f);
    // 2:1 viewport: at least 4 x 4 means 8 x 4 units shown.
    auto right = world_to_viewport(o, glm::vec3(4, 0, 0));
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->x, 800.0f, 1e-2f);
    auto top = world_to_viewport(o, glm::vec3(0, 2, 0));
    EXPECT_NEAR(top->y, 0.0f, 1e-2f);
}

struct Scene {
    World w;
    Handle<Mesh> cube;
    Handle<StandardMaterial> opaque, glass;
    Scene() {
        w.insert_resource(Assets<Mesh>());
        w.insert_resource(Assets<StandardMaterial>());
        cube = w.resource_mut<Assets<Mesh>>().add(cuboid(glm::vec3(0.5f)));
        opaque = w.resource_mut<Assets<StandardMaterial>>().add(StandardMaterial{});
        StandardMaterial g;
        g.alpha_mode = AlphaMode::Blend;
        glass = w.resource_mut<Assets<StandardMaterial>>().add(g);
        w.spawn(Transform{}, GlobalTransform{}, Camera3d{}, Projection{});
    }
    Entity put(glm::vec3 at, const Handle<StandardMaterial>& m) {
        return w.spawn(Transform::from_translation(at), GlobalTransform{Transform::from_translation(at).matrix()},
                       Mesh3d{cube}, MeshMaterial3d{m});
    }
};

TEST(RenderPlan, OrdersCullsAndSkipsHidden) {
    Scene s;
    Entity far = s.put({0, 0, -20}, s.opaque);
    Entity near = s.put({0, 0, -5}, s.opaque);
    Entity behind = s.put({0, 0, 20}, s.opaque);
    Entity forced = s.put({0, 0, 20}, s.opaque);
    s.w.insert(forced, NoFrustumCulling{});
    Entity hidden = s.put({0, 0, -6}, s.opaque);
    s.w.insert(hidden, InheritedVisibility{false});
    Entity g_far = s.put({1, 0, -30}, s.glass);
    Entity g_near = s.put({1, 0, -8}, s.glass);
    Entity lamp = s.w.spawn(GlobalTransform{}, PointLight{}, InheritedVisibility{false});
    s.w.spawn(GlobalTransform{}, PointLight{});
    (void)behind;
    (void)lamp;
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_TRUE(plan);
    std::vector<Entity> opaque;
    for (const auto& d : plan->opaque) opaque.push_back(d.entity);
    EXPECT_EQ(opaque, (std::vector<Entity>{near, far, forced}));
    ASSERT_EQ(plan->opaque_batches.size(), 1u) << "one mesh and material: one instanced batch";
    EXPECT_EQ(plan->opaque_batches[0].count, 3u);
    ASSERT_EQ(plan->transparent.size(), 2u);
    EXPECT_EQ(plan->transparent[0].entity, g_far);
    EXPECT_EQ(plan->transparent[1].entity, g_near);
    EXPECT_EQ(plan->lights.size(), 1u) << "a hidden light lights nothing";
}

TEST(RenderPlan, AtMostSixteenLightsNearestFirstAndFourShadowed) {
    Scene s;
    for (int i = 0; i < 20; ++i) {
        PointLight l;
        l.shadows_enabled = true;
        glm::vec3 at(0, 0, -static_cast<float>(20 - i));
        s.w.spawn(GlobalTransform{Transform::from_translation(at).matrix()}, l);
    }
    auto plan = plan_frame(s.w, glm::vec2(100, 100), 1.0f);
    ASSERT_EQ(plan->lights.size(), kMaxLightsPerDraw);
    EXPECT_NEAR(plan->lights[0].position.z, -1.0f, 1e-5f);
    int shadowed = 0;
    for (const auto& l : plan->lights) shadowed += l.shadows;
    EXPECT_EQ(shadowed, 4);
    // Point intensity is power over 4 pi.
    EXPECT_NEAR(plan->lights[0].color.x, 800.0f / (4.0f * 3.14159265f), 1e-2f);
}

TEST(RenderPlan, NoCameraNoPlan) {
    World w;
    EXPECT_FALSE(plan_frame(w, glm::vec2(10, 10), 1.0f));
}

}  // namespace
