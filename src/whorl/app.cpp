/*
 * Drives a world frame by frame. The constructor installs the clocks, the schedule table and the
 * exit event; each update then advances time, swaps the event buffers and runs the schedules in a
 * fixed order. `Time` changes meaning within a frame: it is a copy of virtual time, except while
 * FixedStep runs, when it is a copy of the fixed clock. The runner repeats updates until an exit
 * code is recorded.
 */
#include "whorl/app.hpp"

#include <cstdio>

namespace whorl {

App::App() : runner_(run_until_exit) {
    world_.insert_resource(Schedules{});
    world_.insert_resource(Time{});
    world_.insert_resource(RealTime{});
    world_.insert_resource(VirtualTime{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(TimeUpdateStrategy{});
    world_.insert_resource(FrameCount{});
    add_event<AppExit>();
    // The fixed steps come after state transitions and before the per-frame
    // schedules; make sure both schedules exist so the order is visible.
    schedule(StateTransition);
    schedule(FixedStep);
}

App::~App() {
    // Systems and resources may refer to plugins' state: drop the world's
    // contents before the plugins.
    world_.remove_resource<Schedules>();
}

std::string App::function_plugin_name(void (*fn)(App&)) {
    return fmt::format("function plugin at {}", reinterpret_cast<const void*>(fn));
}

void App::refuse_late_plugin(const std::string& name) {
    panic(fmt::format(
        "Error adding plugin {}: Plugins cannot be added after App::cleanup() or App::finish() "
        "has been called.",
        name));
}

Schedule& App::schedule(const ScheduleLabel& label) {
    return world_.resource_mut<Schedules>().entry(label);
}

App& App::add_systems(const ScheduleLabel& label, SystemConfigs systems) {
    schedule(label).add_systems(std::move(systems));
    return *this;
}

App& App::set_runner(std::function<int(App&)> runner) {
    runner_ = std::move(runner);
    return *this;
}

void App::advance_clocks() {
    auto& strategy = world_.resource<TimeUpdateStrategy>();
    auto& real = world_.resource_mut<RealTime>();
    if (strategy.manual_step) {
        real.update_by(*strategy.manual_step);
    } else {
        real.update(std::chrono::steady_clock::now());
    }
    Duration real_delta = real.time.delta();
    auto& virt = world_.resource_mut<VirtualTime>();
    virt.advance_with_real_delta(real_delta);
    world_.insert_resource<Time>(virt.time);
}

// Runs FixedStep once for each whole step that can be taken out of the accumulated time. With a
// step of 10 ms and 25 ms accumulated, that is two runs, and 5 ms stay for the next frame.
void App::run_fixed_steps() {
    auto& fixed = world_.resource_mut<FixedTime>();
    fixed.accumulate(world_.resource<VirtualTime>().time.delta());
    while (world_.resource_mut<FixedTime>().expend()) {
        world_.insert_resource<Time>(world_.resource<FixedTime>().time);
        run_schedule(world_, FixedStep);
    }
    // Without this, Frame and the later schedules would read the fixed clock's delta.
    world_.insert_resource<Time>(world_.resource<VirtualTime>().time);
}

void App::update() {
    if (!started_) {
        // Set before Startup runs, so a Startup system that adds a plugin is refused as well.
        started_ = true;
        run_schedule(world_, Startup);
    }
    advance_clocks();
    for (auto& update_events : event_updaters_) update_events(world_);
    run_schedule(world_, PreFrame);
    run_schedule(world_, StateTransition);
    run_fixed_steps();
    run_schedule(world_, Frame);
    run_schedule(world_, PostFrame);
    run_schedule(world_, Last);
    world_.resource_mut<FrameCount>().value += 1;
    world_.clear_trackers();

    if (!exit_code_) {
        // Read after Last, so the frame with the request still runs to its end. If codes 3 and 0
        // are sent in one frame, 3 is kept.
        world_.resource<Events<AppExit>>().read_from(exit_cursor_, [&](const AppExit& e) {
            if (!exit_code_) exit_code_ = e.code;
        });
    }
}

int run_until_exit(App& app) {
    while (!app.exit_code()) app.update();
    return *app.exit_code();
}

// Only a Panic becomes an exit code; an exception of another type passes on to the caller.
int App::run() {
    try {
        return runner_(*this);
    } catch (const Panic& p) {
        std::fprintf(stderr, "whorl: %s\n", p.what());
        return kPanicExitCode;
    }
}

}  // namespace whorl
