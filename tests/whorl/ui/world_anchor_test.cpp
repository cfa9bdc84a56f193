/*
 * Checks world_to_ui, which projects a world point through a camera to a position in UI pixels, or
 * gives no value when the point is behind the camera. One form takes a ready CameraView and a
 * scale; the other takes a World and an entity, with the window and UiScale set as resources.
 */
#include "whorl/ui/world_anchor.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "whorl/gfx/window.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

using namespace whorl::ui;

TEST(WorldAnchor, UiPixelsAreViewportPixelsOverTheUiScale) {
    // A camera at the origin looking down -Z with a 90 degree field of view.
    whorl::gfx::CameraView view;
    // The aspect ratio matches the 1280 x 720 viewport set below.
    view.view_projection = glm::perspective(glm::radians(90.0f), 16.0f / 9.0f, 0.1f, 100.0f) *
                           glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    view.viewport_physical = {1280, 720};
    struct Case {
        glm::vec3 point;
        float scale;
        std::optional<glm::vec2> want;
    } cases[] = {
        {{0, 0, -5}, 1.0f, glm::vec2(640, 360)},  // straight ahead: the centre
        {{0, 0, -5}, 2.0f, glm::vec2(320, 180)},  // the centre of a UI scaled by 2
        {{0, 5, -5}, 1.0f, glm::vec2(640, 0)},    // 45 degrees up: the top edge
        {{0, 0, 5}, 1.0f, std::nullopt},          // behind the camera
        {{0, 0, -5}, 0.0f, glm::vec2(640, 360)},  // a broken scale reads as 1
    };
    for (const auto& c : cases) {
        auto got = world_to_ui(view, c.point, c.scale);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        // The assertion above makes both sides agree, so past this line both hold a value.
        if (!got) continue;
        EXPECT_NEAR(got->x, c.want->x, 1e-2);
        EXPECT_NEAR(got->y, c.want->y, 1e-2);
    }
}

TEST(WorldAnchor, ACameraEntityAnchorsInUiPixelsOfTheWindow) {
    using namespace whorl;
    World w;
    gfx::PrimaryWindow pw;
    pw.settings.resolution.width = 800;
    pw.settings.resolution.height = 600;
    pw.settings.resolution.scale_factor_override = 2.0f;  // 1600 x 1200 physical, 800 x 600 logical
    w.insert_resource(pw);
    w.insert_resource(UiScale{2.0f});
    Entity cam = w.spawn(GlobalTransform{Transform::from_translation({0, 0, 10}).matrix()}, gfx::Camera3d{},
                         gfx::Projection{});
    // The window's centre is (400, 300) in logical pixels, and the UI scale of 2 halves it to
    // (200, 150).
    auto centre = world_to_ui(w, cam, glm::vec3(0));
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 200.0f, 1e-2f) << "800 logical px over a UI scale of 2";
    EXPECT_NEAR(centre->y, 150.0f, 1e-2f);
    auto up = world_to_ui(w, cam, glm::vec3(0, 1, 0));
    ASSERT_TRUE(up);
    // UI y grows downwards, so a higher point has a smaller y.
    EXPECT_LT(up->y, 150.0f);
    EXPECT_FALSE(world_to_ui(w, cam, glm::vec3(0, 0, 20))) << "behind the camera";
    // Has a transform but neither Camera3d nor Projection.
    Entity not_a_camera = w.spawn(GlobalTransform{});
    EXPECT_FALSE(world_to_ui(w, not_a_camera, glm::vec3(0)));
}
