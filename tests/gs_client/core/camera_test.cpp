/*
 * Checks how mouse motion, window size, clicks and the player's position become view angles,
 * interface scale, cursor grab and a camera transform. The small cases call one system on a bare
 * `World` that holds just the resources inserted for it, so no schedule or earlier frame plays a
 * part. The follow cases need a whole headless `Client`: it runs one frame, the player is spawned
 * through the command queue, and `camera_follow` is then called by hand. Simulation positions are
 * in centimetres with z up, while camera positions are in metres with y up, so expected values
 * swap the last two axes and scale by 0.01.
 */
#include "gs_client/core/camera.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "../client_fixture.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/query.hpp"
#include "gs_sim/core/movement.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "whorl/gfx/camera.hpp"

using namespace gs_client;
using gs_client::testing::Client;
namespace fs = std::filesystem;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Start angles in radians, a mouse motion, and the angles wanted after one `mouse_look`.
struct LookCase {
    float yaw, pitch, dx, dy;
    float want_yaw, want_pitch;
};

TEST(MouseLook, WrapsTheYawAndStopsThePitch) {
    // With default settings 100 units of motion turn the view 0.25 rad. From 6.2 that gives 6.45,
    // which wraps to about 0.167; from 0.1 it gives -0.15, which wraps to about 6.133. Pitch runs
    // against dy: -1000 would add 2.5 rad to 1.5, so the limit has to hold it.
    const LookCase cases[] = {
        {6.2f, 0.0f, 100.0f, 0.0f, std::fmod(6.2f + 0.25f, kTwoPi), 0.0f},  // past 2 pi to 0
        {0.1f, 0.0f, -100.0f, 0.0f, 0.1f - 0.25f + kTwoPi, 0.0f},           // below 0
        {0.0f, 1.5f, 0.0f, -1000.0f, 0.0f, kPitchLimit},                     // straight up
        {0.0f, -1.5f, 0.0f, 1000.0f, 0.0f, -kPitchLimit},                    // straight down
    };
    for (const auto& k : cases) {
        // A new world for each case, so neither angles nor motion carry over from the one before.
        whorl::World w;
        w.insert_resource(whorl::gfx::PrimaryWindow{});
        w.insert_resource(whorl::gfx::CursorOptions{whorl::gfx::CursorGrab::Locked, false});
        w.insert_resource(whorl::gfx::AccumulatedMouseMotion{{k.dx, k.dy}});
        w.insert_resource(Settings{});
        w.insert_resource(LookAngles{k.yaw, k.pitch});
        mouse_look(w);
        EXPECT_NEAR(w.resource<LookAngles>().yaw, k.want_yaw, 1e-5f) << k.yaw;
        EXPECT_NEAR(w.resource<LookAngles>().pitch, k.want_pitch, 1e-6f) << k.pitch;
    }
    // A free cursor does not turn the view.
    whorl::World w;
    w.insert_resource(whorl::gfx::PrimaryWindow{});
    // Default options leave the cursor ungrabbed, so the 100 units that would turn a locked view
    // must leave the yaw exactly as it was.
    w.insert_resource(whorl::gfx::CursorOptions{});
    w.insert_resource(whorl::gfx::AccumulatedMouseMotion{{100, 100}});
    w.insert_resource(Settings{});
    w.insert_resource(LookAngles{1.0f, 0.0f});
    mouse_look(w);
    EXPECT_EQ(w.resource<LookAngles>().yaw, 1.0f);
}

TEST(UiScale, FollowsTheLogicalHeight) {
    struct Case {
        std::uint32_t h;
        float factor;
        float want;
    };
    // The scale is the logical height over 1080, where logical means physical height divided by
    // the scale factor: 2160 / 2 = 1080 gives 1, and 720 / 1080 gives 0.667. A height of 200 would
    // give 0.185 and is raised to the floor of 0.25.
    const Case cases[] = {{2160, 2.0f, 1.0f}, {200, 1.0f, 0.25f}, {1080, 1.0f, 1.0f}, {720, 1.0f, 0.6666667f}};
    for (const auto& k : cases) {
        whorl::World w;
        whorl::gfx::PrimaryWindow win;
        win.settings.resolution.scale_factor = k.factor;
        win.physical_height = k.h;
        w.insert_resource(win);
        ui_scale_update(w);
        EXPECT_NEAR(w.resource<whorl::ui::UiScale>().value, k.want, 1e-6f) << k.h;
    }
}

// Both runs press the same button from the same ungrabbed state, so the inventory flag alone
// decides the result.
TEST(CursorGrab, AClickGrabsUnlessTheInventoryIsOpen) {
    for (bool inventory : {false, true}) {
        whorl::World w;
        w.insert_resource(whorl::gfx::CursorOptions{});
        w.insert_resource(whorl::gfx::ButtonInput<whorl::gfx::MouseButton>{});
        w.insert_resource(whorl::gfx::ButtonInput<whorl::gfx::KeyCode>{});
        w.insert_resource(InventoryOpen{inventory});
        w.insert_resource(Paused{});
        w.resource_mut<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>().press(
            whorl::gfx::MouseButton::Left);
        cursor_grab(w);
        EXPECT_EQ(w.resource<whorl::gfx::CursorOptions>().grab == whorl::gfx::CursorGrab::Locked,
                  !inventory);
    }
}

// A client on the Run screen with a player at a known place.
class Follow : public ::testing::Test {
protected:
    void SetUp() override {
        c.frames(1);
        c.push(gs_sim::cmd::SpawnActor{{100, 200, 300}, 0, gs_sim::Kind::Player});
        // Running the queue directly applies the spawn without a simulation tick, so the player
        // stays at exactly the position given.
        gs_sim::command_queue_system(c.world());
        // Takes the first index entry as the player, which relies on the spawn above being the
        // only actor.
        const auto [id, e] = *c.res<gs_sim::SimIndex>().begin();
        player = e;
        c.res<LocalPlayer>().id = gs_sim::SimId{id};
    }
    // Runs one follow step and returns the camera position in metres. Without a `PlayerCamera`
    // entity it would return zero.
    glm::vec3 camera() {
        camera_follow(c.world());
        glm::vec3 out{};
        whorl::query<const whorl::Transform&, whorl::With<PlayerCamera>>(c.world()).for_each(
            [&](const whorl::Transform& t) { out = t.translation; });
        return out;
    }
    Client c;
    whorl::Entity player;
};

TEST_F(Follow, TheEyeSitsAboveTheBodyAndADeadOneOnTheFloor) {
    c.world().get_mut<gs_sim::CharacterState>(player)->grounded = false;
    glm::vec3 at = camera();
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.y, (300.0f + kEyeHeight) * 0.01f, 1e-5f);
    EXPECT_NEAR(at.z, 2.0f, 1e-5f);
    // Zero health alone marks the body as dead. The camera then sits 60 cm below the actor's
    // position: (300 - 60) * 0.01 = 2.4 m.
    gs_sim::Health dead;
    dead.current = 0.0;
    c.world().insert(player, dead);
    EXPECT_NEAR(camera().y, (300.0f - 60.0f) * 0.01f, 1e-5f);
}

TEST_F(Follow, InterpolatesFromThePreviousPositionButJumpsATeleport) {
    c.world().get_mut<gs_sim::CharacterState>(player)->grounded = false;
    auto& fixed = c.res<whorl::FixedTime>();
    // Half a timestep of overstep puts the frame midway between two ticks, so x going from 0 to
    // 100 cm shows as 0.5 m.
    fixed.overstep = whorl::Duration::from_nanos(fixed.timestep.as_nanos() / 2);
    c.world().insert(player, PrevPosition{{0, 200, 300}});
    EXPECT_NEAR(camera().x, 0.5f, 1e-4f);
    // Blending this 600 cm step would give -2 m; the camera must go straight to the current 1 m.
    c.world().insert(player, PrevPosition{{-500, 200, 300}});
    EXPECT_NEAR(camera().x, 1.0f, 1e-5f) << "600 cm is a teleport";
}

TEST_F(Follow, TheTraceWritesOneRowPerRunFrameAndKeepsItsTailOnExit) {
    // The process id keeps test processes running at the same time from sharing one file.
    const fs::path path = fs::temp_directory_path() / ("gs_trace_" + std::to_string(::getpid()) + ".csv");
    fs::remove(path);
    {
        // A client of its own, because the rows reach the file when it is destroyed at the end of
        // this block. The fixture's client outlives the test body, too late for the read below.
        Client run;
        run.frames(1);
        run.push(gs_sim::cmd::SpawnActor{{100, 200, 300}, 0, gs_sim::Kind::Player});
        gs_sim::command_queue_system(run.world());
        run.res<LocalPlayer>().id = gs_sim::SimId{run.res<gs_sim::SimIndex>().begin()->first};
        run.res<CameraTrace>().path = path;
        run.world().insert_resource(whorl::State<Screen>{Screen::Run});
        for (int i = 0; i < 3; ++i) {
            camera_follow(run.world());
            camera_trace_write(run.world());
        }
        // Still in the buffer while the program runs.
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The frame length is the client's default 16,666,667 ns. Camera columns are in metres but
    // `sim_z` stays in centimetres. No simulation runs between the three writes, so the rows are
    // identical.
    const std::string row = "16.667,1.0000,3.8077,2.0000,300.000,false\n";
    EXPECT_EQ(text.str(), "dt_ms,cam_x,cam_y,cam_z,sim_z,ground\n" + row + row + row);
    fs::remove(path);
}

}  // namespace

namespace {

TEST(CameraSetup, PerspectiveFromTheFieldOfViewOrTopDownOverTheFloor) {
    {
        whorl::World w;
        w.insert_resource(PlaySpace{});
        w.insert_resource(TopDown{});
        w.insert_resource(FovSetting{});
        w.insert_resource(OcclusionCullingOn{});
        camera_setup(w);
        // Counts the cameras, since the checks inside the query would pass unnoticed if it matched
        // nothing.
        std::size_t n = 0;
        whorl::query<const whorl::gfx::Projection&, const whorl::Transform&, whorl::With<PlayerCamera>>(w)
            .for_each([&](const whorl::gfx::Projection& p, const whorl::Transform& t) {
                ++n;
                const auto* persp = std::get_if<whorl::gfx::Perspective>(&p.kind);
                ASSERT_NE(persp, nullptr);
                // 110 degrees across a 16:9 view without a window.
                EXPECT_NEAR(persp->fov_y, 2.0f * std::atan(std::tan(110.0f * 0.017453292f * 0.5f) / (16.0f / 9.0f)), 1e-6f);
                EXPECT_EQ(persp->near, 0.05f);
                EXPECT_EQ(t.translation, glm::vec3(-6.5f, 1.72773f, -4.0f));
            });
        EXPECT_EQ(n, 1u);
        whorl::query<const whorl::gfx::Camera3d&>(w).for_each([](const whorl::gfx::Camera3d& cam) {
            EXPECT_TRUE(cam.depth_copy) << "the depth prepass comes with occlusion culling on";
        });
        w.resource_mut<OcclusionCullingOn>().on = false;
        // The first camera has to go before the second setup, or the query below would still find
        // its depth copy on.
        for (whorl::Entity e : whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(w).entities()) w.despawn(e);
        camera_setup(w);
        whorl::query<const whorl::gfx::Camera3d&>(w).for_each([](const whorl::gfx::Camera3d& cam) {
            EXPECT_FALSE(cam.depth_copy);
        });
    }
    {
        whorl::World w;
        w.insert_resource(PlaySpace{7});
        w.insert_resource(TopDown{1});
        w.insert_resource(FovSetting{});
        w.insert_resource(OcclusionCullingOn{});
        camera_setup(w);
        whorl::query<const whorl::gfx::Projection&, const whorl::Transform&, whorl::With<PlayerCamera>>(w)
            .for_each([&](const whorl::gfx::Projection& p, const whorl::Transform& t) {
                const auto* ortho = std::get_if<whorl::gfx::Orthographic>(&p.kind);
                ASSERT_NE(ortho, nullptr);
                EXPECT_EQ(ortho->min_width, 72.8f);
                EXPECT_EQ(t.translation.y, 30.0f);
                // Looking straight down.
                const glm::vec3 forward = t.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
                EXPECT_NEAR(forward.y, -1.0f, 1e-5f);
            });
    }
}

}  // namespace
