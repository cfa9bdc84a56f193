/*
 * Turns mouse motion into look angles and places the camera from them, with the cursor, the camera
 * trace and the UI scale handled alongside. cursor_grab decides when the mouse is taken,
 * mouse_look changes LookAngles only while it is held, and camera_follow combines those angles
 * with the local player's interpolated position to write the camera's Transform. State passes
 * between the functions through world resources, so the eye easing and the play edge last from
 * frame to frame. The camera entity must be spawned by camera_setup first; without it the follower
 * and the trace return early.
 */
#include "gs_client/core/camera.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/screens/settings.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "whorl/app.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"

namespace gs_client {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The up vector is +Y, so a direction straight up or down would leave the rotation undefined.
// kPitchLimit stops about 0.01 rad short of vertical and keeps player looks away from that case.
glm::quat look_rotation(glm::vec3 dir) {
    return glm::quatLookAtRH(glm::normalize(dir), glm::vec3(0.0f, 1.0f, 0.0f));
}

// Compares before it writes, so asking for the state the cursor already has leaves the resource
// untouched.
void set_cursor(whorl::World& world, whorl::gfx::CursorGrab grab, bool visible) {
    auto* cursor = world.get_resource_untracked<whorl::gfx::CursorOptions>();
    if (cursor == nullptr) return;
    whorl::gfx::CursorOptions wanted{grab, visible};
    if (*cursor == wanted) return;
    world.resource_mut<whorl::gfx::CursorOptions>() = wanted;
}

}  // namespace

std::optional<whorl::Entity> player_camera(whorl::World& world) {
    return whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(world).get_single();
}

// Takes ownership of the handle; the destructor closes it, and fclose writes out whatever is still
// buffered.
TraceFile::TraceFile(std::FILE* f) : file(f) {}
TraceFile::~TraceFile() {
    if (file != nullptr) std::fclose(file);
}

// Swaps Y and Z and scales: (100, 200, 300) cm becomes (1, 3, 2) m.
glm::vec3 sim_to_view(glm::vec3 cm) { return glm::vec3(cm.x, cm.z, cm.y) * 0.01f; }

glm::vec3 look_direction_view(const LookAngles& look) {
    const float cp = std::cos(look.pitch);
    // Scaling the horizontal parts by cos(pitch) keeps the result at unit length. It uses the same
    // axis swap as sim_to_view: yaw pi/2 at pitch 0 gives view +Z, which is simulation +Y.
    return {std::cos(look.yaw) * cp, std::sin(look.pitch), std::sin(look.yaw) * cp};
}

bool cursor_grabbed(const whorl::World& world) {
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    const auto* cursor = world.get_resource<whorl::gfx::CursorOptions>();
    return window != nullptr && cursor != nullptr && cursor->grab != whorl::gfx::CursorGrab::None;
}

void camera_setup(whorl::World& world) {
    const auto& space = world.resource<PlaySpace>();
    const auto& top = world.resource<TopDown>();
    if (space.seed && top.floor) {
        const gs_sim::RunPlan plan = gs_sim::dungeon_generate(*space.seed);
        std::size_t index = *top.floor <= 1 ? 0 : 1;
        // A dungeon with fewer floors shows its last.
        if (!plan.floors.empty()) index = std::min(index, plan.floors.size() - 1);
        // Floors lie 20000 cm apart along X. The camera's X below is the midpoint of off and off +
        // 7000, so floor value 0 gives 35 m and floor value 1 gives 235 m.
        const float off = plan.floors.empty() ? 0.0f
                                              : static_cast<float>(plan.floors[index].floor) * 20000.0f;
        whorl::Transform t = whorl::Transform::from_translation(
            {(7000.0f + 2.0f * off) * 0.5f * 0.01f, 30.0f, 28.0f});
        // Looking straight down rules out +Y as the up vector, so +Z is used: simulation +Y points
        // up the screen.
        t.rotation = glm::quatLookAtRH(glm::vec3(0.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        world.spawn(t, whorl::gfx::Camera3d{},
                    whorl::gfx::Projection{whorl::gfx::Orthographic{72.8f, 58.24f, 0.0f, 1000.0f}},
                    PlayerCamera{});
        return;
    }
    float aspect = 16.0f / 9.0f;
    if (const auto* w = world.get_resource<whorl::gfx::PrimaryWindow>()) {
        const auto& r = w->settings.resolution;
        // A height of zero is raised to 1 so that the division stays finite.
        aspect = static_cast<float>(r.width) / static_cast<float>(std::max<std::uint32_t>(r.height, 1));
    }
    const float fov = world.resource<FovSetting>().degrees;
    // The setting is a horizontal angle and the projection takes a vertical one. At 16:9, 90
    // degrees gives 2 * atan(1 / 1.778), about 58.7 degrees.
    const float fov_y =
        2.0f * std::atan(std::tan(fov * std::numbers::pi_v<float> / 180.0f * 0.5f) / aspect);
    // The renderer always draws the scene in high dynamic range and tone
    // maps it. Its depth prepass is the copy of the opaque depth that the
    // effect materials fade against.
    whorl::gfx::Camera3d camera;
    camera.occlusion_culling = world.resource<OcclusionCullingOn>().on;
    camera.depth_copy = camera.occlusion_culling;
    world.spawn(whorl::Transform::from_translation({-6.5f, 1.72773f, -4.0f}), camera,
                whorl::gfx::Projection{whorl::gfx::Perspective{fov_y, 0.05f, 1000.0f}},
                PlayerCamera{});
}

void cursor_grab(whorl::World& world) {
    const auto& mouse = world.resource<whorl::gfx::ButtonInput<whorl::gfx::MouseButton>>();
    const auto& keys = world.resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
    auto& edge = world.init_resource<CursorGrabEdge>();
    // Play begins (the cover lifts, Resume, the inventory closes): the mouse
    // is taken at once, so looking around needs no click nobody asked for.
    const bool open = play_input_open(world) && !world.resource<InventoryOpen>().on;
    const bool begins = open && !edge.was_open;
    // Stored before the cover check returns, so the edge follows play on every call.
    edge.was_open = open;
    if (entry_cover_up(world)) return;
    if (begins || (mouse.just_pressed(whorl::gfx::MouseButton::Left) && !world.resource<InventoryOpen>().on &&
                   !world.resource<Paused>().on)) {
        set_cursor(world, whorl::gfx::CursorGrab::Locked, false);
    }
    // Tested after the grab, so Escape wins when both happen in the same frame.
    if (keys.just_pressed(whorl::gfx::KeyCode::Escape)) {
        set_cursor(world, whorl::gfx::CursorGrab::None, true);
    }
}

void cursor_release(whorl::World& world) {
    // Without this reset, the next start of play could look like a continuation and would not take
    // the mouse.
    world.init_resource<CursorGrabEdge>().was_open = false;
    set_cursor(world, whorl::gfx::CursorGrab::None, true);
}

void mouse_look(whorl::World& world) {
    if (!cursor_grabbed(world)) return;
    const auto* motion = world.get_resource<whorl::gfx::AccumulatedMouseMotion>();
    if (motion == nullptr) return;
    const float e = world.resource<Settings>().sensitivity * 0.0025f;
    auto& look = world.resource_mut<LookAngles>();
    // fmod keeps the sign of its input, so a yaw of -0.1 stays negative here and becomes about
    // 6.183 on the next line.
    float yaw = std::fmod(look.yaw + motion->delta.x * e, kTwoPi);
    if (yaw < 0.0f) yaw += kTwoPi;
    // Rounding can land exactly on 2 pi.
    if (yaw >= kTwoPi) yaw = 0.0f;
    look.yaw = yaw;
    look.pitch = std::clamp(look.pitch - motion->delta.y * e, -kPitchLimit, kPitchLimit);
}

void camera_follow(whorl::World& world) {
    const auto cam = player_camera(world);
    // The top-down view keeps the fixed pose it was spawned with.
    if (!cam || world.resource<TopDown>().floor) return;
    const LookAngles look = world.resource<LookAngles>();
    const glm::vec3 dir = look_direction_view(look);
    auto* t = world.get_mut<whorl::Transform>(*cam);
    if (t == nullptr) return;
    const auto player = local_player_entity(world);
    const auto* pos = player ? world.get<whorl::physics::Position>(*player) : nullptr;
    const auto* state = player ? world.get<gs_sim::CharacterState>(*player) : nullptr;
    if (pos != nullptr && state != nullptr) {
        const auto* health = world.get<gs_sim::Health>(*player);
        float eye = kEyeHeight;
        // Death is tested before crouching, so a player who dies crouched still gets the low eye.
        if (health != nullptr && health->current <= 0.0) {
            eye = -60.0f;
        } else if (state->crouching) {
            eye = 30.0f;
        }
        glm::vec3 base = pos->value;
        if (const auto* prev = world.get<PrevPosition>(*player)) {
            const glm::vec3 d = pos->value - prev->value;
            // The limit is 300 cm squared. A longer move within one step is shown at its end point
            // at once instead of being swept through.
            if (glm::dot(d, d) < 90000.0f) {
                const auto& fixed = world.resource<whorl::FixedTime>();
                const double step = fixed.timestep.as_secs_f64();
                // The fraction of a fixed step that has built up since the last one: an overstep
                // of half a step puts the eye midway between the previous and current positions.
                const float a = step > 0.0
                                    ? static_cast<float>(std::min(1.0, fixed.overstep.as_secs_f64() / step))
                                    : 1.0f;
                base = prev->value + d * a;
            }
        }
        float z = base.z + eye;
        auto& last_eye = world.resource_mut<EyeFollowState>().last_eye;
        // Height changes under 60 cm on the ground are eased, such as the 50.773 cm drop into a
        // crouch. In the air, or on a larger jump such as standing to dead, the eye follows
        // exactly.
        if (last_eye && state->grounded && std::abs(z - *last_eye) < 60.0f) {
            const float dt = world.resource<whorl::Time>().delta_secs();
            // Exponential easing with a 0.05 s time constant, independent of frame rate. At 60
            // frames per second, a 20 cm step moves the eye about 5.7 cm in the first frame.
            z = *last_eye + (z - *last_eye) * (1.0f - std::exp(-dt / 0.05f));
        }
        // Saved before the observe offset, so pulling the camera back never feeds into the easing.
        last_eye = z;
        glm::vec3 at = glm::vec3(base.x, z, base.y) * 0.01f;
        // Observing moves the camera back along the look and up by a quarter of that distance: a
        // value of 4 gives 4 m back and 1 m up.
        if (const auto& observe = world.resource<Observe>().value) {
            at -= dir * *observe;
            at.y += 0.25f * *observe;
        }
        t->translation = at;
    }
    // Runs without a player too, so the view still turns while the position holds.
    t->rotation = look_rotation(dir);
}

void camera_trace_write(whorl::World& world) {
    const auto& trace = world.resource<CameraTrace>();
    if (!trace.path) return;
    const auto* screen = world.get_resource<whorl::State<Screen>>();
    if (screen == nullptr || screen->current != Screen::Run || world.resource<EntryCover>().waiting)
        return;
    const auto cam = player_camera(world);
    const auto player = local_player_entity(world);
    if (!cam || !player) return;
    const auto* pos = world.get<whorl::physics::Position>(*player);
    const auto* state = world.get<gs_sim::CharacterState>(*player);
    const auto* t = world.get<whorl::Transform>(*cam);
    if (pos == nullptr || state == nullptr || t == nullptr) return;
    auto& writer = world.resource_mut<CameraTraceWriter>();
    // Opened on the first row that can be written. A failed open leaves out empty, so the next
    // call tries again.
    if (!writer.out) {
        std::FILE* f = std::fopen(trace.path->c_str(), "wb");
        if (f == nullptr) return;
        // setvbuf has to come before any other operation on the stream, hence before the header
        // row.
        std::setvbuf(f, nullptr, _IOFBF, 8192);
        writer.out = std::make_shared<TraceFile>(f);
        std::fputs("dt_ms,cam_x,cam_y,cam_z,sim_z,ground\n", f);
    }
    const double dt_ms = world.has_resource<whorl::RealTime>()
                             ? world.resource<whorl::RealTime>().time.delta_secs_f64() * 1000.0
                             : 0.0;
    // The camera columns are in metres after interpolation and easing, while sim_z is the body's
    // raw height in cm. The order must match the header row.
    const std::string row = fmt::format("{:.3f},{:.4f},{:.4f},{:.4f},{:.3f},{}\n", dt_ms,
                                        t->translation.x, t->translation.y, t->translation.z,
                                        pos->value.z, state->grounded);
    std::fputs(row.c_str(), writer.out->file);
}

void ui_scale_update(whorl::World& world) {
    const auto* window = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (window == nullptr) return;
    const auto& r = window->settings.resolution;
    const float physical = static_cast<float>(window->physical_height != 0 ? window->physical_height
                                                                           : r.physical_height());
    // A logical height of 1080 gives scale 1, so 2160 physical pixels at a scale factor of 2 also
    // give 1. Small windows stop at 0.25.
    const float scale = std::max(physical / r.effective_scale_factor() / 1080.0f, 0.25f);
    auto* ui = world.get_resource_untracked<whorl::ui::UiScale>();
    if (ui == nullptr) {
        world.insert_resource(whorl::ui::UiScale{scale});
        return;
    }
    // The tolerance keeps float noise from rewriting the resource every frame.
    if (std::abs(ui->value - scale) > 0.0001f) world.resource_mut<whorl::ui::UiScale>().value = scale;
}

}  // namespace gs_client
