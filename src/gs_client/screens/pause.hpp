#pragma once
// The pause: whether the game is paused, the overlay that shows it, and the
// developer switch that pauses after a number of playing frames.
//
// `Paused` takes effect through one per-frame system, `update_pause_overlay`:
// it stops the virtual clock (and with it the fixed step and the
// simulation), frees the cursor once when a pause starts, shows the overlay
// and its run or room group, and holds the clock behind the entry cover
// three ticks after the switch to Run. It writes a value only when it
// differs, so change detection sees real transitions only.
#include <cstdint>
#include <optional>

#include "whorl/world.hpp"

namespace gs_client {

struct PauseAt {
    std::optional<std::uint32_t> frame;
};

struct Paused {
    bool on = false;
};

// The overlay's root, and its groups shown only in a run or only elsewhere.
struct PauseMenu {};
struct RunOnly {};
struct RoomOnly {};

// The hidden overlay root, filled by `build_pause_overlay`: the panel with
// its title, Resume, Settings and the run's or the room's buttons.
void spawn_pause_overlay(whorl::World& world);
void build_pause_overlay(whorl::World& world, whorl::Entity root);
void update_pause_overlay(whorl::World& world);

}  // namespace gs_client
