#pragma once
// The first-person camera: look angles and the mouse look, the cursor grab,
// the camera at the interpolated eye, the camera trace, and the UI scale.
//
// Axis rule: a simulation point (x, y, z) in cm, Z up, is shown at
// (x, z, y) * 0.01 m in the engine's Y-up space; a look (yaw, pitch) is the
// simulation direction (cos yaw cos pitch, sin yaw cos pitch, sin pitch).
// The simulation never sees the camera: it gets the angles as a command.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <glm/vec3.hpp>

#include "whorl/system.hpp"

namespace gs_client {

// Yaw in [0, 2 pi) from +X toward +Y, pitch within +-kPitchLimit, radians.
struct LookAngles {
    float yaw = 0.0f;
    float pitch = 0.0f;
};
inline constexpr float kPitchLimit = 1.5607964f;

// Marks the one first-person camera.
struct PlayerCamera {};

// The first-person camera; none when there is none or more than one.
std::optional<whorl::Entity> player_camera(whorl::World& world);

// The camera trace of --trace-camera: its path and, from the first row, the
// open file. The file is flushed when its buffer is full and closed when the
// resource is dropped with the world, which every way out of the main loop
// (quit, window close, the end of an automated run) does, so no tail is lost.
struct TraceFile {
    std::FILE* file = nullptr;
    explicit TraceFile(std::FILE* f);
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile();
};
struct CameraTraceWriter {
    std::shared_ptr<TraceFile> out;
};

// The eye follower's last eye height (cm), kept across runs.
struct EyeFollowState {
    std::optional<float> last_eye;
};

// Whether play took keys and buttons in the last frame of `cursor_grab`; the
// step from closed to open takes the mouse. Leaving play (`cursor_release`)
// clears it.
struct CursorGrabEdge {
    bool was_open = false;
};

// Simulation centimetres to engine metres.
glm::vec3 sim_to_view(glm::vec3 cm);
glm::vec3 look_direction_view(const LookAngles& look);

// True only with exactly one primary window whose cursor is grabbed.
bool cursor_grabbed(const whorl::World& world);

void camera_setup(whorl::World& world);
// A left click takes the mouse (not over the inventory or the pause overlay),
// and so does the start of play: the cover lifting, Resume, the inventory
// closing. Escape frees it.
void cursor_grab(whorl::World& world);
void cursor_release(whorl::World& world);
void mouse_look(whorl::World& world);
void camera_follow(whorl::World& world);
void camera_trace_write(whorl::World& world);
void ui_scale_update(whorl::World& world);

// The eye's height above the body's position, cm.
inline constexpr float kEyeHeight = 80.773f;

}  // namespace gs_client
