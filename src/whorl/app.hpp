#pragma once
// The application: a world, its schedules, and the plugins that fill them.
//
// One frame (App::update):
//   1. (first frame only) the Startup schedule
//   2. clocks advance; event buffers swap
//   3. PreFrame
//   4. StateTransition: pending state changes are applied
//   5. FixedStep, once per whole fixed timestep of virtual time accumulated;
//      its systems see the fixed clock as `Time`
//   6. Frame, then PostFrame, then Last
// The loop ends after the frame in which the first exit request was sent, and
// returns that request's code.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "whorl/event.hpp"
#include "whorl/schedule.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/world.hpp"

namespace whorl {

inline const ScheduleLabel Startup{"Startup"};
inline const ScheduleLabel PreFrame{"PreFrame"};
inline const ScheduleLabel StateTransition{"StateTransition"};
inline const ScheduleLabel FixedStep{"FixedStep"};
inline const ScheduleLabel Frame{"Frame"};
inline const ScheduleLabel PostFrame{"PostFrame"};
inline const ScheduleLabel Last{"Last"};

// A request to end the main loop with a process exit code.
struct AppExit {
    int code = 0;
    static AppExit success() { return AppExit{0}; }
    static AppExit error(int code = 1) { return AppExit{code}; }
};

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void build(App& app) = 0;
    // A unique plugin can be added once; adding it again stops the program.
    virtual bool is_unique() const { return true; }
};

// The exit code of a panic that reached the main loop.
inline constexpr int kPanicExitCode = 101;

class App {
public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    World& world() { return world_; }

    // Adds a plugin and runs its build at once. P is a Plugin, or a function
    // taking App& (a function plugin, unique per function). Plugins belong to
    // the set-up: once the first frame has run, adding one stops the program,
    // since the schedules and resources it would install are already in use.
    template <class P>
    App& add_plugins(P plugin) {
        if constexpr (std::is_base_of_v<Plugin, P>) {
            const std::string& name = type_name<P>();
            if (started_) refuse_late_plugin(name);
            if (plugin.is_unique() && !plugins_.insert(name).second) {
                panic(fmt::format("Error adding plugin {}: plugin was already added in application",
                                  name));
            }
            plugins_.insert(name);
            auto owned = std::make_unique<P>(std::move(plugin));
            P& ref = *owned;
            owned_plugins_.push_back(std::move(owned));
            ref.build(*this);
        } else {
            void (*fn)(App&) = plugin;
            std::string name = function_plugin_name(fn);
            if (started_) refuse_late_plugin(name);
            if (!plugins_.insert(name).second) {
                panic(fmt::format("Error adding plugin {}: plugin was already added in application",
                                  name));
            }
            fn(*this);
        }
        return *this;
    }
    template <class P>
    bool is_plugin_added() const {
        return plugins_.contains(type_name<P>());
    }
    bool is_plugin_added(void (*fn)(App&)) const {
        return plugins_.contains(function_plugin_name(fn));
    }

    App& add_systems(const ScheduleLabel& label, SystemConfigs systems);
    Schedule& schedule(const ScheduleLabel& label);

    template <class R>
    App& insert_resource(R value) {
        world_.insert_resource<R>(std::move(value));
        return *this;
    }
    template <class R>
    App& init_resource() {
        world_.init_resource<R>();
        return *this;
    }
    // Registers an event type: its buffer swaps once per frame.
    template <class E>
    App& add_event() {
        if (!world_.has_resource<Events<E>>()) {
            world_.insert_resource(Events<E>{});
            event_updaters_.push_back([](World& w) { w.resource_mut<Events<E>>().update(); });
        }
        return *this;
    }
    template <class S>
    App& init_state(S initial) {
        if (world_.has_resource<State<S>>()) return *this;
        world_.insert_resource(State<S>{initial});
        world_.insert_resource(NextState<S>{});
        world_.insert_resource(detail::StateNotEntered<S>{});
        add_systems(StateTransition,
                    SystemConfigs(type_name<State<S>>(), &apply_state_transition<S>));
        return *this;
    }
    template <class S>
    App& enable_state_scoped_entities() {
        world_.insert_resource(detail::ScopedEntitiesEnabled<S>{});
        return *this;
    }

    // Replaces the main loop (a window layer drives frames from its own loop).
    App& set_runner(std::function<int(App&)> runner);
    // Runs the main loop; returns the process exit code.
    int run();
    // Runs one frame.
    void update();
    // The code of the first exit request, once one was sent.
    std::optional<int> exit_code() const { return exit_code_; }

private:
    static std::string function_plugin_name(void (*fn)(App&));
    [[noreturn]] static void refuse_late_plugin(const std::string& name);
    void advance_clocks();
    void run_fixed_steps();

    World world_;
    std::set<std::string> plugins_;
    std::vector<std::unique_ptr<Plugin>> owned_plugins_;
    std::vector<std::function<void(World&)>> event_updaters_;
    std::function<int(App&)> runner_;
    std::uint64_t exit_cursor_ = 0;
    std::optional<int> exit_code_;
    bool started_ = false;
};

// The default runner: frames until an exit request.
int run_until_exit(App& app);

}  // namespace whorl
