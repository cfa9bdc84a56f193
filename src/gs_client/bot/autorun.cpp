// The autorun driver: once per frame on every screen, it presses the menus'
// buttons on a fixed timeline through `PendingAction`, requests the
// walkthrough screenshots by name, and on the run screen hands over to the
// bot step. The frame clock is the virtual one, so a paused game stands still.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "gs_client/bot/autorun.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/command.hpp"
#include "whorl/log.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/world.hpp"

namespace gs_client {

namespace {

constexpr whorl::Logger log{"gs_client::bot::autorun"};
constexpr std::uint8_t kFighter = 2;

// There is a single slot, so a second press before the first is taken would replace it.
void press(whorl::World& world, MenuAction action) { world.resource_mut<PendingAction>().action = action; }

// The cycle's frame count and wall time, for the speed figures.
void report_frames(const whorl::World& world) {
    const auto* frames = world.get_resource<whorl::FrameCount>();
    const auto* real = world.get_resource<whorl::RealTime>();
    // A count of zero would divide by zero below. As an example, 6000 frames in 60 s are logged as
    // 10.0 ms a frame.
    if (frames == nullptr || real == nullptr || frames->value == 0) return;
    const double secs = real->time.elapsed_secs_f64();
    log.info("auto-run: cycle done: {} frames in {:.1f} s, {:.1f} ms a frame", frames->value, secs,
             1000.0 * secs / frames->value);
}

}  // namespace

// The names asked for stay in state.requested across screen changes, so a repeat visit gets false
// and its timeline runs on without waiting for a shot. Callers use true to hold back the next
// press for a frame.
bool autorun_request_shot(AutoRunState& state, ShotRequests& shots, std::string_view name) {
    if (std::find(state.requested.begin(), state.requested.end(), name) != state.requested.end()) return false;
    state.requested.emplace_back(name);
    shots.queue.emplace_back(std::string(name));
    return true;
}

void autorun_drive(whorl::World& world) {
    // Only while the bot is on.
    const auto* on = world.get_resource<AutoRun>();
    if (on == nullptr || !on->on) return;
    const auto* screen_state = world.get_resource<whorl::State<Screen>>();
    if (screen_state == nullptr || !world.has_resource<ShotRequests>() || !world.has_resource<PendingAction>())
        return;
    // The state is created before the reference to it is taken, and so is BotMove, which the
    // screen change and the pause below write without checking.
    if (!world.has_resource<AutoRunLocal>()) world.insert_resource(AutoRunLocal{});
    if (!world.has_resource<BotMove>()) world.insert_resource(BotMove{});
    AutoRunLocal& local = world.resource_mut<AutoRunLocal>();
    AutoRunState& st = local.state;
    const Screen screen = screen_state->current;
    const float dt = world.has_resource<whorl::Time>() ? world.resource<whorl::Time>().delta_secs() : 0.0f;
    ShotRequests& shots = world.resource_mut<ShotRequests>();

    // Periodic shots. An interval of 0 or below (or not a number) would
    // push a shot on every frame, faster than the taker saves them, and the
    // program would never end: such an interval takes no periodic shots.
    std::optional<float> every;
    if (const auto* se = world.get_resource<ShotEvery>(); se != nullptr && se->seconds) {
        if (*se->seconds > 0.0f) {
            every = se->seconds;
        } else if (!st.warned_interval) {
            log.warn("auto-run: --shot-every {} is not a positive number of seconds; no periodic shots",
                     *se->seconds);
            st.warned_interval = true;
        }
    }
    if (screen == Screen::Run && every) {
        if (!st.tour_budget) st.tour_budget = 4;
        // This timer is not cleared on a screen change, so a partial interval carries into the
        // next run. When it fires it restarts from zero and drops the overshoot: with an interval
        // of 1 s and frames of 0.3 s, the shots come 1.2 s apart.
        st.walk_shot_timer += dt;
        if (st.walk_shot_timer >= *every) {
            st.walk_shot_timer = 0.0f;
            st.walk_shots += 1;
            // Queued directly, past the once-only check, because the running number already makes
            // each name new: walk_01, walk_02 and so on.
            shots.queue.emplace_back(fmt::format("walk_{:02}", st.walk_shots));
        }
    }
    // A new screen starts its timeline afresh.
    if (local.previous != screen) {
        // On the first driven frame previous is unset, which also counts as a change. The
        // requested names, enter_count, play_pressed and skill_pressed are left alone here, so
        // those last over several screens.
        local.previous = screen;
        st.screen_time = 0.0f;
        st.goal_time = 0.0f;
        st.goal = BotGoal{};
        st.action_sent = false;
        world.resource_mut<BotMove>().direction.reset();
    }
    // A pause in a run: one shot, then abandon after 31 frames.
    const auto* paused = world.get_resource<Paused>();
    if (screen == Screen::Run && paused != nullptr && paused->on) {
        world.resource_mut<BotMove>().direction.reset();
        // Counted in frames because the virtual clock stands still during a pause and a timeline
        // in seconds would never advance. The branch returns before the screen's clocks are
        // touched.
        st.pause_frames += 1;
        if (autorun_request_shot(st, shots, "pause")) return;
        if (st.pause_frames < 31) return;
        if (!st.action_sent) {
            st.action_sent = true;
            press(world, MenuAction::of(MenuAction::Abandon));
        }
        return;
    }
    // The screen's and the goal's clocks.
    st.screen_time += dt;
    st.goal_time += dt;
    const float t = st.screen_time;
    switch (screen) {
        // The title shot is asked for on the first frame past 1.0 s, Play is pressed past 1.5 s,
        // the class pick shot follows past 2.5 s and the class itself past 3.2 s.
        case Screen::Title: {
            if (!(t > 1.0f)) return;
            if (autorun_request_shot(st, shots, "title")) return;
            if (t > 1.5f && !st.play_pressed) {
                st.play_pressed = true;
                press(world, MenuAction::of(MenuAction::Play));
                return;
            }
            if (t > 2.5f) {
                const bool fresh = autorun_request_shot(st, shots, "classpick");
                // The press waits for a frame on which the shot was not new. Even if one long
                // frame jumps from 2.4 s to 3.3 s, the shot is requested first and the class is
                // picked on a later frame.
                if (t > 3.2f && !fresh && !st.action_sent) {
                    st.action_sent = true;
                    press(world, MenuAction::of(MenuAction::PickClass, kFighter));
                }
            }
            return;
        }
        case Screen::Stash: {
            // skill_pressed outlives the screen, so the skill is changed on the first stash visit
            // only, while action_sent is fresh on each visit.
            if (t > 0.6f && !st.skill_pressed) {
                st.skill_pressed = true;
                press(world, MenuAction::of(MenuAction::NextSkill, 0));
                return;
            }
            if (!(t > 1.2f) || st.action_sent) return;
            // enter_count is still 0 on the first visit, which gives stash_before; the second
            // gives stash_after. From the third visit on that name is already taken, so the call
            // returns false and only the 1.8 s wait remains.
            if (autorun_request_shot(st, shots, st.enter_count == 0 ? "stash_before" : "stash_after")) return;
            if (t > 1.8f) {
                st.enter_count += 1;
                st.action_sent = true;
                press(world, MenuAction::of(MenuAction::EnterCrypt));
            }
            return;
        }
        case Screen::Run: {
            const auto* cover = world.get_resource<EntryCover>();
            // While the entry cover is up or awaited the bot takes no step, but the screen's
            // clocks have already advanced, so the time t handed to the first step includes the
            // wait.
            if (cover != nullptr && (cover->cover.has_value() || cover->pending || cover->waiting)) {
                (void)autorun_request_shot(st, shots, "entering");
                return;
            }
            // The step holds only spans over these two vectors, so they have to outlive the
            // autorun_bot_step call.
            std::vector<gs_sim::DangerDisc> danger, traps;
            autorun_obstacles(world, danger, traps);
            // Stands in when there is no FrameEvents resource, so step.events is never null.
            static const std::vector<gs_sim::SimEvent> kNoEvents;
            const auto* events = world.get_resource<FrameEvents>();
            const auto* player = world.get_resource<LocalPlayer>();
            const auto* crypt = world.get_resource<CurrentCrypt>();
            // Both resources are created on demand, because the step takes mutable references to
            // them below.
            if (!world.has_resource<LookAngles>()) world.insert_resource(LookAngles{});
            if (!world.has_resource<gs_sim::CommandQueue>()) world.insert_resource(gs_sim::CommandQueue{});
            BotStep step;
            step.t = t;
            step.dt = dt;
            step.events = events ? &events->events : &kNoEvents;
            step.player = player ? player->id : std::nullopt;
            step.world = &world;
            step.index = world.get_resource<gs_sim::SimIndex>();
            step.dungeon = world.get_resource<CurrentDungeon>();
            step.danger = danger;
            step.traps = traps;
            step.map = crypt && crypt->map ? crypt->map.get() : nullptr;
            step.look = &world.resource_mut<LookAngles>();
            step.move = &world.resource_mut<BotMove>();
            step.shots = &world.resource_mut<ShotRequests>();
            step.commands = &world.resource_mut<gs_sim::CommandQueue>();
            // Read before the step so that the frame figures are logged only on the frame where
            // done turns true, not on each frame after it.
            const bool was_done = world.resource<ShotRequests>().done;
            autorun_bot_step(world.resource_mut<AutoRunLocal>().state, step);
            if (!was_done && world.resource<ShotRequests>().done) report_frames(world);
            return;
        }
        case Screen::Result: {
            if (!(t > 1.2f)) return;
            // Same order as on the title screen: the shot goes first, and Continue is pressed
            // once, past 1.8 s, on a frame that requested nothing new.
            const bool fresh = autorun_request_shot(st, shots, "result");
            if (t > 1.8f && !fresh && !st.action_sent) {
                st.action_sent = true;
                press(world, MenuAction::of(MenuAction::Continue));
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace gs_client
