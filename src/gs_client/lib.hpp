#pragma once
// The client's root plugin: the simulation, the 30 Hz fixed step that drives
// it, the client's resources with their defaults, and the `Screen` state.
#include "gs_client/resources.hpp"
#include "whorl/app.hpp"

namespace gs_client {

// Fixed steps per second; one simulation tick per step.
inline constexpr double kFixedStepHz = 30.0;

struct ClientPlugin : whorl::Plugin {
    void build(whorl::App& app) override;
};

}  // namespace gs_client
