#pragma once
// The developer switches of the client core: actions on one given frame,
// the pause after a number of playing frames, the map viewer's walk, and the
// run conditions of the observe, auto-shoot and auto-release switches. With
// no developer option each switch holds its inert default and nothing here
// acts. A frame-triggered action compares the frame counter for equality, so
// it fires at most once.
#include <cstdint>

#include "gs_client/core/lib.hpp"
#include "gs_client/effects/effects.hpp"
#include "whorl/system.hpp"

namespace gs_client {

void dev_switch_at_push(whorl::World& world);
void dev_interact_at_push(whorl::World& world);
// Counts frames on the Run and TestRoom screens; pauses on the asked one.
void pause_at_count(whorl::World& world);
void map_walk(whorl::World& world);

bool observe_on(whorl::OptRes<Observe> observe);
bool auto_shoot_on(whorl::OptRes<AutoShoot> shoot);
bool auto_release_on(whorl::OptRes<AutoRelease> release);

// The frames counted by `pause_at_count` so far.
struct PauseCounter {
    std::uint32_t frames = 0;
};

}  // namespace gs_client
