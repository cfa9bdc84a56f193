/*
 * Turns developer options into the state and commands that play itself uses: queued simulation
 * commands, the pause flag and the bot's movement direction. The two command pushes need a local
 * player and a matching frame number in the same call, while the pause keeps its own count of
 * playing frames. The predicates at the end read optional resources and change nothing.
 */
#include "gs_client/core/dev_switches.hpp"

#include <cmath>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_sim/core/command.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/world/items_view.hpp"
#include "gs_client/world/map_view.hpp"
#include "gs_client/views/weapon_view.hpp"

namespace gs_client {

namespace {

std::uint32_t frame_of(const whorl::World& world) {
    const auto* f = world.get_resource<whorl::FrameCount>();
    return f == nullptr ? 0 : f->value;
}

bool playing(const whorl::World& world) {
    const auto* s = world.get_resource<whorl::State<Screen>>();
    return s != nullptr && (s->current == Screen::Run || s->current == Screen::TestRoom);
}

}  // namespace

void dev_switch_at_push(whorl::World& world) {
    const auto& at = world.resource<DevSwitchAt>().frame;
    const auto& local = world.resource<LocalPlayer>().id;
    if (!at || !local || frame_of(world) != *at) return;
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                               gs_sim::cmd::SwitchWeaponSet{*local});
}

void dev_interact_at_push(whorl::World& world) {
    const auto& at = world.resource<DevInteractAt>().frame;
    const auto& local = world.resource<LocalPlayer>().id;
    const auto& target = world.resource<InteractTarget>().id;
    // The interact target must exist on the chosen frame itself. A later frame no longer equals
    // the number, so a target that appears late gets no command.
    if (!at || !local || !target || frame_of(world) != *at) return;
    gs_sim::command_queue_push(world.resource_mut<gs_sim::CommandQueue>(),
                               gs_sim::cmd::Interact{*local, *target});
}

void pause_at_count(whorl::World& world) {
    const auto& at = world.resource<PauseAt>().frame;
    if (!at || !playing(world)) return;
    auto& counter = world.resource_mut<PauseCounter>();
    // Counted before the comparison, so a value of 1 pauses on the first playing frame and 3 on
    // the third. The count runs on past the match, so a resumed game is not paused again.
    counter.frames += 1;
    if (counter.frames == *at) world.resource_mut<Paused>().on = true;
}

void map_walk(whorl::World& world) {
    if (!world.resource<MapViewer>().walked) return;
    const float yaw = world.resource<LookAngles>().yaw;
    // At yaw 0 this is (1, 0), the same direction the forward key gives in input_to_commands.
    world.resource_mut<BotMove>().direction = glm::vec2(std::cos(yaw), std::sin(yaw));
}

bool observe_on(whorl::OptRes<Observe> observe) { return observe && observe->value.has_value(); }
bool auto_shoot_on(whorl::OptRes<AutoShoot> shoot) { return shoot && shoot->on; }
bool auto_release_on(whorl::OptRes<AutoRelease> release) {
    return release && release->seconds.has_value();
}

}  // namespace gs_client
