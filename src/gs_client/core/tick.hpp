#pragma once
// The fixed step that drives the simulation, and the hand-over of its events.
//
// The simulation has no clock of its own here: it advances only when the
// 30 Hz fixed step runs `tick_driver`, which first records where every body
// was (`PrevPosition`, for the camera's interpolation), then runs `SimTick`
// once on the main world and accounts the wall time in `SimTickTime`. Each
// frame `frame_events_transfer` empties `FrameEvents` and moves into it, in
// push order, every event the frame's ticks left in `SimEvents`; a frame
// without a tick therefore sees no events.
//
//   app.add_systems(whorl::FixedStep, whorl::chain(sys<&input_to_commands>(),
//                                                  sys<&tick_driver>()));
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/events.hpp"
#include "whorl/system.hpp"

namespace gs_client {

// A body's physics position (cm, Z up) as it was before the latest tick.
struct PrevPosition {
    glm::vec3 value{0.0f};
    bool operator==(const PrevPosition&) const = default;
};

// The events of the current frame, in the order the ticks pushed them.
struct FrameEvents {
    std::vector<gs_sim::SimEvent> events;
};

// Exclusive fixed-step system: previous positions, one `SimTick`, the time.
void tick_driver(whorl::World& world);

void frame_events_transfer(whorl::ResMut<gs_sim::SimEvents> sim_events,
                           whorl::ResMut<FrameEvents> frame_events);

}  // namespace gs_client
