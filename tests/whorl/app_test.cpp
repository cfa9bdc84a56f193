/*
 * Runs small apps frame by frame and checks the order, timing and error handling of the schedule,
 * states, clocks, plugins and transform propagation. In most schedule tests, systems append a line
 * to a shared Trace resource and the test compares the whole list, so a missing, repeated or
 * misplaced run shows up. Frame time is set by hand through manual_time, which also creates the
 * Trace and so comes before any use of it. The clock tests mostly drive the time types directly,
 * without an app, and the last test measures real time.
 */
#include "whorl/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "whorl/system_timing.hpp"
#include "whorl/transform.hpp"

using namespace whorl;

namespace {

// What the systems did, in the order they did it.
struct Trace {
    std::vector<std::string> lines;
};
struct Marker {
    int n = 0;
};
// Serves as a resource in some tests and as a component in others.
struct Value {
    int v = 0;
};
struct Ping {
    int n;
};

// Frames advance real time by a fixed step, so tests do not depend on the wall clock.
void manual_time(App& app, Duration step) {
    // Every update then advances real time by exactly this step, however long the frame took.
    app.world().insert_resource(TimeUpdateStrategy{step});
    app.init_resource<Trace>();
}

std::vector<std::string>& trace(App& app) { return app.world().resource_mut<Trace>().lines; }

// The spawn is a deferred command: the marker exists only once the command has been applied.
void spawn_marker(Commands cmd) { cmd.spawn(Marker{1}); }
void count_markers(Query<const Marker&> q, ResMut<Trace> t) {
    t->lines.push_back(fmt::format("markers {}", q.count()));
}
void sys_a(ResMut<Trace> t) { t->lines.push_back("a"); }
void sys_b(ResMut<Trace> t) { t->lines.push_back("b"); }
void sys_c(ResMut<Trace> t) { t->lines.push_back("c"); }
void sys_d(ResMut<Trace> t) { t->lines.push_back("d"); }

enum class Screen { Boot, Title, Run };

}  // namespace

// The counter sees the marker spawned just before it in the same frame. If commands waited for the
// end of the schedule, the lines would read 0 and 1 instead of 1 and 2.
TEST(Schedule, ChainAppliesCommandsBetweenItsSystems) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.add_systems(Frame, chain(sys<&spawn_marker>(), sys<&count_markers>()));
    app.update();
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"markers 1", "markers 2"}));
}

// The constraints give b before c before d, and a is free. Since d was added first but has to
// wait, a is the earliest-added system that can start, and it goes first.
TEST(Schedule, OrderFollowsConstraintsThenInsertionOrder) {
    const SystemSet early{"early"}, late{"late"};
    App app;
    manual_time(app, Duration::from_millis(10));
    // Added in one order, constrained into another, partly from a "plugin".
    app.add_systems(Frame, sys<&sys_d>().in_set(late));
    app.add_systems(Frame, sys<&sys_a>());
    // The set is built again from its name here, and must be the same set as the `early` above.
    app.add_plugins([](App& a) { a.add_systems(Frame, sys<&sys_c>().in_set(SystemSet{"early"})); });
    app.add_systems(Frame, sys<&sys_b>().before(early));
    app.schedule(Frame).chain_sets({early, late});
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The names come in running order, not in the order of adding. Only a part is searched for, as
    // a name may carry more than the function's own.
    auto names = app.schedule(Frame).system_names();
    EXPECT_NE(names[0].find("sys_a"), std::string::npos);
}

TEST(Schedule, ASystemCanBeOrderedAgainstOneSystemOfAChain) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.add_systems(Frame, chain(sys<&sys_a>(), sys<&sys_b>(), sys<&sys_c>()));
    // A function's own set names that one system, so d can be placed between two links of a chain
    // it is not part of, though it was added after them.
    app.add_systems(Frame, sys<&sys_d>().after(system_set<&sys_a>()).before(system_set<&sys_b>()));
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"a", "d", "b", "c"}));
}

TEST(Schedule, NestedChainsAndCycles) {
    App app;
    manual_time(app, Duration::from_millis(10));
    // The inner group has its own chain, which puts c before b, and takes one place in the outer
    // one.
    app.add_systems(
        Frame, chain(sys<&sys_a>(), group(sys<&sys_c>(), sys<&sys_b>()).chain(), sys<&sys_d>()));
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"a", "c", "b", "d"}));

    App cyclic;
    cyclic.init_resource<Trace>();
    // Each set is asked to come before the other. Adding the systems is accepted; the
    // contradiction is reported when the schedule first runs. This app skips manual_time, so it
    // creates the Trace itself.
    cyclic.add_systems(Frame, sys<&sys_a>().in_set(SystemSet{"x"}).before(SystemSet{"y"}));
    cyclic.add_systems(Frame, sys<&sys_b>().in_set(SystemSet{"y"}).before(SystemSet{"x"}));
    EXPECT_THROW(cyclic.update(), Panic);
}

// The value is 1, 2, 3, 4 over the four frames, so a runs in the second and fourth only. That
// takes a condition asked after the bump of the same frame: asked at the start of the schedule, it
// would see 0, 1, 2, 3.
TEST(Schedule, ConditionsAreAskedJustBeforeTheSystemAndOncePerSetRun) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.init_resource<Value>();
    int set_asks = 0;
    // The condition reads what the system before it wrote in the same run.
    app.add_systems(Frame,
                    chain(SystemConfigs("bump", [](ResMut<Value> v) { v->v += 1; }),
                          sys<&sys_a>().run_if([](Res<Value> v) { return v->v % 2 == 0; }),
                          group(sys<&sys_b>(), sys<&sys_c>()).run_if([&set_asks](Res<Value>) {
                              ++set_asks;
                              return true;
                          })));
    for (int i = 0; i < 4; ++i) app.update();
    EXPECT_EQ(trace(app),
              (std::vector<std::string>{"b", "c", "a", "b", "c", "b", "c", "a", "b", "c"}));
    // One ask per frame for a group of two systems; asking for each system would give 8.
    EXPECT_EQ(set_asks, 4);
}

// A watcher lists what changed (c) and what was added (a) since its own last run, while a writer
// in a later schedule touches the data in one chosen frame.
TEST(Schedule, ChangedAndAddedAreRelativeToTheSystemsLastRun) {
    App app;
    manual_time(app, Duration::from_millis(10));
    std::vector<std::string> seen;
    app.world().spawn(Value{1});
    app.add_systems(Frame,
                    SystemConfigs("watch", [&seen](Query<const Value&, Changed<Value>> changed,
                                                   Query<const Value&, Added<Value>> added) {
                        std::string line;
                        for (const Value& v : changed) line += fmt::format("c{} ", v.v);
                        for (const Value& v : added) line += fmt::format("a{} ", v.v);
                        seen.push_back(line);
                    }));
    // A writer that runs only when asked to, after the watcher.
    int write_on_frame = -1;
    int frame = 0;
    app.add_systems(PostFrame, SystemConfigs("write", [&](Query<Value&> q, Commands cmd) {
                        if (frame == write_on_frame) {
                            // The existing value goes from 1 to 11, which makes it changed but not
                            // added. The value spawned next counts as both, hence c100 and a100 in
                            // the watcher's fourth line.
                            for (Value& v : q) v.v += 10;
                            cmd.spawn(Value{100});
                        }
                    }));
    app.update();  // first run sees everything as added and changed
    ++frame;
    app.update();  // nothing since
    write_on_frame = 2;
    ++frame;
    app.update();  // writer runs after the watcher this frame
    ++frame;
    app.update();  // watcher sees the write exactly once
    ++frame;
    app.update();
    EXPECT_EQ(seen, (std::vector<std::string>{"c1 a1 ", "", "", "c11 c100 a100 ", ""}));
}

// The sender's local counter starts at 0 and lasts between frames, so it sends 1, then 2. Each
// reader keeps its own place: the first does not use up the event for the second, and neither sees
// event 1 again in the second frame.
TEST(Schedule, LocalStateAndEventReadersAreKeptPerSystem) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.add_event<Ping>();
    app.add_systems(
        Frame,
        chain(SystemConfigs("send", [](EventWriter<Ping> w, Local<int> n) { w.send(Ping{++*n}); }),
              SystemConfigs("read1", [](EventReader<Ping> r, ResMut<Trace> t) {
                  r.for_each([&](const Ping& p) { t->lines.push_back(fmt::format("r1:{}", p.n)); });
              })));
    app.add_systems(
        Last, SystemConfigs("read2", [](EventReader<Ping> r, ResMut<Trace> t) {
            r.for_each([&](const Ping& p) { t->lines.push_back(fmt::format("r2:{}", p.n)); });
        }));
    app.update();
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"r1:1", "r2:1", "r1:2", "r2:2"}));
}

TEST(States, AChangeRunsExitThenEnterOnce) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.init_state(Screen::Boot);
    app.enable_state_scoped_entities<Screen>();
    // The text is captured by value because the system runs long after this call's argument is
    // gone.
    auto note = [](std::string text) {
        return SystemConfigs(text, [text](ResMut<Trace> t) { t->lines.push_back(text); });
    };
    app.add_systems(on_enter(Screen::Boot), note("enter boot"));
    app.add_systems(on_exit(Screen::Boot), note("exit boot"));
    app.add_systems(on_transition(Screen::Boot, Screen::Title), note("boot->title"));
    app.add_systems(on_enter(Screen::Title), note("enter title"));
    app.add_systems(Startup, note("startup"));
    app.add_systems(Frame, note("frame").run_if(in_state(Screen::Title)));
    // One entity belongs to the state being left and one to the state being entered; only the
    // first may be gone after the change.
    Entity scoped = app.world().spawn(StateScoped<Screen>{Screen::Boot});
    Entity kept = app.world().spawn(StateScoped<Screen>{Screen::Title});

    // The initial state is entered too, after the startup systems, and nothing is exited for it.
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"startup", "enter boot"}));
    trace(app).clear();

    // The request takes effect within the next update and before Frame, so the system conditioned
    // on the new state already runs in that update.
    app.world().resource_mut<NextState<Screen>>().set(Screen::Title);
    app.update();
    EXPECT_EQ(trace(app),
              (std::vector<std::string>{"exit boot", "boot->title", "enter title", "frame"}));
    EXPECT_FALSE(app.world().is_alive(scoped));
    EXPECT_TRUE(app.world().is_alive(kept));
    trace(app).clear();

    // Asking for the current state runs no exit, transition or enter system.
    app.world().resource_mut<NextState<Screen>>().set(Screen::Title);  // already there
    app.update();
    EXPECT_EQ(trace(app), (std::vector<std::string>{"frame"}));
}

// Fixed steps are paid for out of the virtual clock, so a pause must stop them without losing or
// piling up time.
TEST(Time, FixedStepRunsThirtyTimesPerSimulatedSecondAndStopsWhenPaused) {
    App app;
    manual_time(app, Duration::from_nanos(1'000'000'000 / 60));
    app.world().resource_mut<FixedTime>().set_timestep_hz(30.0);
    int steps = 0;
    Duration fixed_delta{};
    // The same Time resource reads as the fixed step inside FixedStep and as the frame's step in
    // Frame.
    app.add_systems(FixedStep, SystemConfigs("step", [&](Res<Time> t) {
                        ++steps;
                        fixed_delta = t->delta();
                    }));
    Duration frame_delta{};
    app.add_systems(Frame, SystemConfigs("frame", [&](Res<Time> t) { frame_delta = t->delta(); }));
    // Two frames make 33'333'332 ns, one short of a step. After 60 frames only 29 steps are paid
    // for, and the 61st frame brings the 30th.
    for (int i = 0; i < 61; ++i) app.update();  // a little over one second
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(fixed_delta, Duration::from_nanos(33'333'333));
    EXPECT_EQ(frame_delta, Duration::from_nanos(16'666'666));

    app.world().resource_mut<VirtualTime>().pause();
    for (int i = 0; i < 120; ++i) app.update();
    EXPECT_EQ(steps, 30);
    app.world().resource_mut<VirtualTime>().unpause();
    // The 16'666'636 ns left over before the pause still count: with 60 more frames they cover
    // exactly 30 further steps.
    for (int i = 0; i < 60; ++i) app.update();
    EXPECT_EQ(steps, 60);
}

// A frame of exactly one step runs it; less waits for the rest.
TEST(Time, FixedStepSpendsWhatWaitsInWholeSteps) {
    // The time waiting is spent one step per call of expend, which returns false and leaves the
    // rest when less than a step is there. So 19 ms waits until one more makes 20, and the clock
    // then stands at 40.
    FixedTime fixed;
    fixed.set_timestep(Duration::from_millis(20));
    fixed.accumulate(Duration::from_millis(20));
    EXPECT_TRUE(fixed.expend());
    EXPECT_EQ(fixed.overstep, Duration{});
    EXPECT_EQ(fixed.time.elapsed(), Duration::from_millis(20));
    EXPECT_FALSE(fixed.expend());
    fixed.accumulate(Duration::from_millis(19));
    EXPECT_FALSE(fixed.expend());
    fixed.accumulate(Duration::from_millis(1));
    EXPECT_TRUE(fixed.expend());
    EXPECT_EQ(fixed.time.elapsed(), Duration::from_millis(40));
}

TEST(Time, RecordArithmeticAndWrap) {
    Time t;
    const Duration step = Duration::from_nanos(33'333'333);
    // Thirty truncated steps fall 10 ns short of a second; the sum is kept in whole nanoseconds,
    // so the shortfall is exact.
    for (int i = 0; i < 30; ++i) t.advance_by(step);
    EXPECT_EQ(t.elapsed(), Duration::from_nanos(999'999'990));
    EXPECT_FLOAT_EQ(t.delta_secs(), 0.033333331f);
    EXPECT_DOUBLE_EQ(t.delta_secs_f64(), 0.033333333);
    // 108'000 steps come to 36'000 ns short of an hour, the last point where plain and wrapped
    // time agree. The next step crosses the hour, and only the wrapped time starts over.
    for (int i = 30; i < 108'000; ++i) t.advance_by(step);
    EXPECT_EQ(t.elapsed(), (Duration{3599, 999'964'000}));
    EXPECT_EQ(t.elapsed_wrapped(), t.elapsed());
    t.advance_by(step);
    EXPECT_EQ(t.elapsed(), (Duration{3600, 33'297'333}));
    EXPECT_EQ(t.elapsed_wrapped(), (Duration{0, 33'297'333}));
    EXPECT_DOUBLE_EQ(t.elapsed_secs_wrapped_f64(), 0.033297333);

    // Nanoseconds that add up to a whole second carry into the seconds.
    EXPECT_EQ(Duration::from_millis(500) + Duration::from_millis(500), Duration::from_secs(1));
    // Zero seconds is a duration; less is not.
    EXPECT_EQ(Duration::from_secs_f64(0.0), Duration{});

    VirtualTime v;
    v.advance_with_real_delta(Duration::from_secs(2));  // a long stall is clamped
    EXPECT_EQ(v.time.delta(), Duration::from_millis(250));
}

TEST(Time, ElapsedSecondsFollowTheElapsedAndWrappedDurations) {
    Time t;
    t.advance_by(Duration::from_secs(3599));
    // 3599 s and 1.5 s make 3600.5 s, which wraps to 0.5. The delta is the last advance alone.
    t.advance_by(Duration{1, 500'000'000});
    EXPECT_EQ(t.delta(), (Duration{1, 500'000'000}));
    EXPECT_FLOAT_EQ(t.elapsed_secs(), 3600.5f);
    EXPECT_DOUBLE_EQ(t.elapsed_secs_f64(), 3600.5);
    EXPECT_FLOAT_EQ(t.elapsed_secs_wrapped(), 0.5f);
    EXPECT_DOUBLE_EQ(t.elapsed_secs_wrapped_f64(), 0.5);
}

// Seconds as a double round to the nearest nanosecond, carrying into the seconds.
TEST(Time, DurationArithmeticRoundsSaturatesAndRefusesOverflow) {
    EXPECT_EQ(Duration::from_secs_f64(2.0000000007), (Duration{2, 1}));
    EXPECT_EQ(Duration::from_secs_f64(0.9999999999), Duration::from_secs(1));
    EXPECT_THROW(Duration::from_secs_f64(-0.001), Panic);
    EXPECT_THROW(Duration::from_secs_f64(std::numeric_limits<double>::infinity()), Panic);

    // A result below zero becomes zero. Where the nanoseconds alone would go below zero, one
    // second is borrowed: 3 s 100 ns less 1 s 200 ns is 1 s 999'999'900 ns.
    EXPECT_EQ(Duration::from_millis(10).saturating_sub(Duration::from_millis(20)), Duration{});
    EXPECT_EQ((Duration{3, 100}).saturating_sub(Duration{1, 200}), (Duration{1, 999'999'900}));

    ASSERT_EQ((Duration{5, 3}) % Duration::from_nanos(1), Duration{});
    EXPECT_EQ((Duration{5, 3}) % Duration::from_secs(2), (Duration{1, 3}));
    EXPECT_EQ((Duration{5, 3}) % Duration{}, (Duration{5, 3}));  // no period: unwrapped

    // The seconds can overflow directly or through the carry from the nanoseconds; both panic
    // instead of wrapping round. Without a carry the largest second count is still usable.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW((Duration{most, 0}) + Duration::from_secs(1), Panic);
    EXPECT_THROW((Duration{most, 500'000'000}) + Duration::from_millis(500), Panic);
    EXPECT_EQ((Duration{most, 0}) + Duration::from_millis(999), (Duration{most, 999'000'000}));
}

// The real clock measures from one update to the next; a clock that went
// backwards counts as no time.
TEST(Time, RealClockMeasuresBetweenUpdates) {
    using std::chrono::nanoseconds;
    // A made-up instant, so the test sets the gaps itself and never reads the machine's clock.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
    RealTime real;
    // A step given by hand adds to the elapsed time but records no instant, so the update after it
    // still has nothing to measure from.
    real.update_by(Duration::from_millis(10));
    real.update(t0);  // the first wall-clock update only records the instant
    EXPECT_EQ(real.time.delta(), Duration{});
    real.update(t0 + nanoseconds(500));
    EXPECT_EQ(real.time.delta(), Duration::from_nanos(500));
    real.update(t0 + nanoseconds(15'000'500));
    EXPECT_EQ(real.time.delta(), Duration::from_millis(15));
    real.update(t0);
    EXPECT_EQ(real.time.delta(), Duration{});
    // 10 ms by hand, then 500 ns and 15 ms measured. The step back takes nothing away.
    EXPECT_EQ(real.time.elapsed(), (Duration{0, 25'000'500}));
}

// Speed scales the clamped real step.
TEST(Time, VirtualClockScalesTheClampedStep) {
    VirtualTime v;
    v.relative_speed = 2.0;
    v.advance_with_real_delta(Duration::from_millis(100));
    EXPECT_EQ(v.time.delta(), Duration::from_millis(200));
    // One second is cut to 250 ms first and then doubled to 500. Clamping after the scaling would
    // give 250.
    v.advance_with_real_delta(Duration::from_secs(1));
    EXPECT_EQ(v.time.delta(), Duration::from_millis(500));
    v.pause();
    v.advance_with_real_delta(Duration::from_millis(100));
    EXPECT_EQ(v.time.delta(), Duration{});
    // 200 and 500 ms; the paused step adds nothing.
    EXPECT_EQ(v.time.elapsed(), Duration::from_millis(700));
}

TEST(Time, AFixedRateMustBePositiveAndFinite) {
    FixedTime fixed;
    for (const double hz : {0.0, -30.0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
        // Caught by hand rather than with EXPECT_THROW, so that the message can be checked too. A
        // rate that is accepted is reported and the loop goes on to the next one.
        try {
            fixed.set_timestep_hz(hz);
            ADD_FAILURE() << hz << " Hz was taken";
        } catch (const Panic& p) {
            EXPECT_NE(std::string(p.what()).find("must be positive and finite"), std::string::npos)
                << p.what();
        }
    }
    fixed.set_timestep_hz(64.0);
    // 64 Hz divides a second into a whole number of nanoseconds, so no rounding enters the
    // comparison.
    EXPECT_EQ(fixed.timestep, Duration::from_nanos(15'625'000));
}

// Both requests are sent in the third frame, so the first one sent decides the code.
TEST(App, ExitRequestCodeIsTheLoopsResult) {
    App app;
    manual_time(app, Duration::from_millis(10));
    int frames = 0;
    app.add_systems(Frame, SystemConfigs("quit", [&](EventWriter<AppExit> exit) {
                        ++frames;
                        if (frames == 3) exit.send(AppExit::error(7));
                        if (frames == 3)
                            exit.send(AppExit::success());  // later requests do not win
                    }));
    EXPECT_EQ(app.run(), 7);
    EXPECT_EQ(frames, 3);  // the loop ends after the frame of the request
}

// A plugin is known by its type: a second object of the same type is refused even though it is a
// new one.
TEST(App, UniquePluginAddedTwiceStops) {
    struct Once : Plugin {
        void build(App& app) override { app.init_resource<Value>(); }
    };
    App app;
    EXPECT_FALSE(app.is_plugin_added<Once>());
    app.add_plugins(Once{});
    EXPECT_TRUE(app.is_plugin_added<Once>());
    EXPECT_TRUE(app.world().has_resource<Value>());
    EXPECT_THROW(app.add_plugins(Once{}), Panic);

    // A panic inside the loop becomes the panic exit code.
    App failing;
    // This second app has no Value resource, so the system's parameter cannot be supplied. run()
    // turns the panic into its return code, where update() lets it through to the caller.
    failing.add_systems(Frame, SystemConfigs("need", [](Res<Value>) {}));
    EXPECT_EQ(failing.run(), kPanicExitCode);
}

namespace {
void late_function_plugin(App& app) { app.init_resource<Marker>(); }
}  // namespace

// The first update closes the set-up. After that both kinds of plugin, a class and a plain
// function, must be refused with a message that helps to find them.
TEST(App, PluginsAddedAfterTheSetUpStopNamingThePlugin) {
    struct Late : Plugin {
        void build(App& app) override { app.init_resource<Value>(); }
    };
    App app;
    manual_time(app, Duration::from_millis(10));
    app.update();
    // Gives the panic's text, or a text that matches none of the searches below if nothing was
    // thrown.
    auto message_of = [&](auto add) -> std::string {
        try {
            add();
        } catch (const Panic& p) {
            return p.what();
        }
        return "no panic";
    };
    std::string m = message_of([&] { app.add_plugins(Late{}); });
    EXPECT_NE(m.find("Late"), std::string::npos) << m;
    EXPECT_NE(m.find("Plugins cannot be added after App::cleanup() or App::finish() has been called."), std::string::npos) << m;
    // A function has no class name to show, so the message describes it as a function plugin
    // instead.
    std::string f = message_of([&] { app.add_plugins(&late_function_plugin); });
    EXPECT_NE(f.find("function plugin at"), std::string::npos) << f;
    // Refused plugins were neither built nor recorded.
    EXPECT_FALSE(app.world().has_resource<Value>());
    EXPECT_FALSE(app.world().has_resource<Marker>());
    EXPECT_FALSE(app.is_plugin_added<Late>());
    EXPECT_FALSE(app.is_plugin_added(&late_function_plugin));
}

// Calls the two propagation functions on a bare world, with no app. The translations add up along
// the chain to (1, 2, 3). Visibility::Inherited takes over the hidden root's state, while
// Visibility::Visible shows an entity even under hidden ancestors.
TEST(Transform, PropagatesThroughTheHierarchy) {
    World w;
    Entity root = w.spawn(Transform::from_translation({1, 0, 0}), Visibility::Hidden);
    Entity kid = w.spawn(Transform::from_translation({0, 2, 0}), Visibility::Inherited);
    Entity shown = w.spawn(Transform::from_translation({0, 0, 3}), Visibility::Visible);
    w.set_parent(kid, root);
    w.set_parent(shown, kid);
    propagate_transforms(w);
    propagate_visibility(w);
    EXPECT_EQ(w.get<GlobalTransform>(shown)->translation(), glm::vec3(1, 2, 3));
    EXPECT_FALSE(w.get<InheritedVisibility>(kid)->visible);
    EXPECT_TRUE(w.get<InheritedVisibility>(shown)->visible);
}

// The same propagation, this time run by the plugin within a single update.
TEST(Transform, PluginPropagatesAfterTheFrame) {
    App app;
    app.add_plugins(TransformPlugin{});
    Entity root = app.world().spawn(Transform::from_translation({1, 0, 0}));
    Entity kid = app.world().spawn(Transform::from_translation({0, 1, 0}));
    app.world().set_parent(kid, root);
    app.update();
    EXPECT_EQ(app.world().get<GlobalTransform>(kid)->translation(), glm::vec3(1, 1, 0));
}

namespace {
// Keeps the thread busy until at least this much time has passed, which lets the timing test state
// firm lower bounds.
void spin_for(std::chrono::microseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
    }
}
const ScheduleLabel Inner{"Inner"};
void slow_system() { spin_for(std::chrono::microseconds(2000)); }
// Takes the whole world because it runs another schedule from inside a system.
void runs_inner(World& w) { run_schedule(w, Inner); }
void slow_inner() { spin_for(std::chrono::microseconds(3000)); }
void never_runs() {}
bool never() { return false; }
}  // namespace

// Timings are gathered per schedule and system through free functions rather than through the app,
// so the test clears them before and after its use.
TEST(Schedule, TimingKeepsEachSystemsOwnTimeAndLeavesNestedSchedulesToTheirSystems) {
    App app;
    manual_time(app, Duration::from_millis(10));
    app.add_systems(Frame, chain(sys<&slow_system>(), sys<&runs_inner>(), sys<&never_runs>().run_if(cond<&never>())));
    app.add_systems(Inner, sys<&slow_inner>());
    clear_system_times();
    app.update();
    EXPECT_TRUE(system_times().empty()) << "off by default";
    set_system_timing(true);
    app.update();
    app.update();
    set_system_timing(false);
    app.update();  // not counted
    const auto times = system_times();
    clear_system_times();

    // The name is matched at its end, as it may have a prefix. A missing system is reported as a
    // failure and an empty record returned, so the later checks still run.
    auto find = [](const std::vector<SystemTime>& in, std::string_view schedule, std::string_view name) {
        for (const auto& t : in)
            if (t.schedule == schedule && t.name.ends_with(name)) return t;
        ADD_FAILURE() << "no system " << name << " in " << schedule;
        return SystemTime{};
    };
    const auto slow = find(times, "Frame", "slow_system");
    const auto outer = find(times, "Frame", "runs_inner");
    const auto inner = find(times, "Inner", "slow_inner");
    EXPECT_EQ(slow.runs, 2);
    // Two counted runs of at least 2 ms each; the inner system below has two of 3 ms. The updates
    // with timing off must add neither runs nor time.
    EXPECT_GE(slow.nanos, 4'000'000);
    EXPECT_EQ(inner.runs, 2);
    EXPECT_GE(inner.nanos, 6'000'000);
    EXPECT_EQ(outer.runs, 2);
    EXPECT_TRUE(std::none_of(times.begin(), times.end(),
                             [](const SystemTime& t) { return t.name.ends_with("never_runs"); }))
        << "a system whose condition failed did not run";

    // The outer system's own time is the few microseconds around the inner
    // schedule. A loaded machine may take the core from the thread within
    // them, once in a while, for longer than the inner schedule runs; the
    // inner schedule's time counted in would show in every frame. So one
    // frame of five clear of it shows it is not counted.
    std::vector<std::string> seen;
    // Goes on only while every frame so far has been bad: the first good one leaves the list
    // shorter than the frame count and ends the loop. Five bad frames fail the test.
    for (int frame = 0; frame < 5 && seen.size() == static_cast<std::size_t>(frame); ++frame) {
        set_system_timing(true);
        app.update();
        set_system_timing(false);
        const auto one = system_times();
        clear_system_times();
        const auto outer_own = find(one, "Frame", "runs_inner").nanos;
        const auto inner_own = find(one, "Inner", "slow_inner").nanos;
        // If the inner schedule were counted in, the outer time would be at least the inner time
        // and so always above half of it.
        if (outer_own >= inner_own / 2) seen.push_back(fmt::format("{} ns of {} ns", outer_own, inner_own));
    }
    EXPECT_LT(seen.size(), 5u) << "the inner schedule's time is not the outer system's: "
                               << fmt::format("{}", fmt::join(seen, ", "));
}
