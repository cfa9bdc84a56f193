#pragma once
// Keyboard and mouse to simulation commands, in two stages.
//
// `input_latch` runs every frame (after the mouse look, before the camera)
// and records one-shot presses and the attack hold in `PendingInput`; a
// press made in a frame without a tick waits there. `input_to_commands` runs
// in the fixed step right before the tick: it reads the held keys and the
// look angles, takes what was latched, and pushes the local player's
// commands in one fixed order. Keys are looked up in `Keys` only.
//
//   frame:      ... mouse_look -> input_latch -> camera_follow
//   fixed step: input_to_commands -> tick_driver
#include <cstdint>
#include <optional>

#include "gs_sim/core/id.hpp"
#include "whorl/system.hpp"

namespace gs_client {

// Input latched between fixed steps.
struct PendingInput {
    std::optional<std::uint64_t> use_slot;      // 0 the SkillQ slot, 1 the SkillE slot
    std::optional<std::uint64_t> release_slot;
    std::optional<std::uint64_t> cancel_slot;
    bool jump = false;
    bool heavy_release = false;
    bool reload = false;
    bool swap_weapons = false;
    std::uint8_t attack = 2;  // 0 tap, 1 hold begun, 2 nothing
    std::uint8_t staff = 2;   // 0 released, 1 held, 2 nothing
    bool operator==(const PendingInput&) const = default;
};

// The locally controlled character.
struct LocalPlayer {
    std::optional<gs_sim::SimId> id;
};
// The local player's entity while it is alive; none without a local player.
std::optional<whorl::Entity> local_player_entity(const whorl::World& world);

// The ground-target aim of a SkillQ skill, drawn by the world views.
struct GroundAim {
    bool active = false;
};

// The latch's own state between frames.
struct InputLatchState {
    bool was_grabbed = false;
    float timer = 0.0f;
    std::uint8_t phase = 2;  // 0 pressed, 1 holding, 2 idle
};
// The step's own state: the tick at which the auto-cast started.
struct InputStepState {
    std::optional<std::uint64_t> auto_cast_start;
};

// The automatic test shots' countdown (seconds) and their count.
struct AutoShootState {
    float countdown = 0.0f;
    std::uint32_t counter = 0;
};

// How long the attack button must be held before the hold begins, seconds.
inline constexpr float kHoldSeconds = 0.35f;

// Whether the entry cover is up (raised, or waiting for the map to be ready).
bool entry_cover_up(const whorl::World& world);
// Whether keys and buttons reach the game: a play screen is up, no entry
// cover over it, and neither the pause overlay nor the settings are open.
// Presses made otherwise (while a map loads, in a menu) are dropped, never
// kept for later: a key pressed on the loading cover must not drink a potion
// when the player finally resumes.
bool play_input_open(const whorl::World& world);

void input_latch(whorl::World& world);
void input_to_commands(whorl::World& world);
// The automatic test shots of --auto-shoot, one every 1.2 s.
void auto_shoot_fire(whorl::World& world);

}  // namespace gs_client
