#include "gs_client/core/tick.hpp"

#include <chrono>
#include <iterator>
#include <utility>

#include "gs_client/core/lib.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/panic.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_client {

namespace {

// Overwrites the previous position of bodies that have one; returns the
// bodies that have none yet, so they get it after the walk (inserting during
// the walk would disturb it).
std::vector<std::pair<whorl::Entity, PrevPosition>> record_previous_positions(whorl::World& world) {
    // The common case first: bodies that have one already, walked in the
    // store of the previous positions.
    whorl::query<PrevPosition&, const whorl::physics::Position&>(world).for_each(
        [](PrevPosition& prev, const whorl::physics::Position& p) { prev.value = p.value; });
    std::vector<std::pair<whorl::Entity, PrevPosition>> fresh;
    whorl::query<whorl::Entity, const whorl::physics::Position&, whorl::Without<PrevPosition>>(world)
        .for_each([&](whorl::Entity e, const whorl::physics::Position& p) {
            fresh.emplace_back(e, PrevPosition{p.value});
        });
    return fresh;
}

}  // namespace

void tick_driver(whorl::World& world) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& [e, prev] : record_previous_positions(world)) world.insert(e, prev);
    whorl::run_schedule(world, gs_sim::SimTick);
    const auto spent = std::chrono::steady_clock::now() - t0;
    auto* time = world.get_resource_mut<SimTickTime>();
    if (time == nullptr) whorl::panic("tick_driver: SimTickTime is missing");
    time->seconds += std::chrono::duration<double>(spent).count();
    time->ticks += 1;
}

void frame_events_transfer(whorl::ResMut<gs_sim::SimEvents> sim_events,
                           whorl::ResMut<FrameEvents> frame_events) {
    auto& out = frame_events->events;
    out.clear();
    std::vector<gs_sim::SimEvent> taken = sim_events->take_events();
    out.reserve(taken.size());
    out.insert(out.end(), std::make_move_iterator(taken.begin()),
               std::make_move_iterator(taken.end()));
}

}  // namespace gs_client
