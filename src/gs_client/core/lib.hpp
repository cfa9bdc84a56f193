#pragma once
// The client's root plugin. Its build, in this order: the effects' prewarm
// counter, the simulation (seed 0), the 30 Hz fixed step, the client's
// resources with their defaults and the `Screen` state, the sub-plugins of
// the views, effects and audio, the look angles and the ambient light, and
// the client's systems in their schedules. The fixed step's pair comes last:
// it turns latched input into commands, then runs one simulation tick.
//
//   app.add_plugins(DefaultPlugins{...}).add_plugins(gs_client::ClientPlugin{});
//
// Most per-frame systems are gated on one screen; `in_play` holds on the Run
// and TestRoom screens.
#include "gs_client/resources.hpp"
#include "whorl/app.hpp"
#include "whorl/state.hpp"

namespace gs_client {

// Fixed steps per second; one simulation tick per step.
inline constexpr double kFixedStepHz = 30.0;

struct ClientPlugin : whorl::Plugin {
    void build(whorl::App& app) override;
};

// The Run or TestRoom screen.
bool in_play(whorl::Res<whorl::State<Screen>> screen);
// Any screen but Boot, also before the state exists.
bool not_boot(whorl::OptRes<whorl::State<Screen>> screen);

}  // namespace gs_client
