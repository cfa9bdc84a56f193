// The map's placed effects and the effect pipelines' prewarm as the program
// runs them in the demo crypt: the nearest placed effects play around the
// camera, no more than 32 and none beyond 25 m, the escape points' own effects
// wait for their portal, and every prewarm draw is started once play begins.
// From the first floor and from the second: each floor's effects stand where
// that floor is, so the second floor's play around a camera there too.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gs_client/effects/effects.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/menus.hpp"
#include "gs_client/screens/pause.hpp"
#include "shot_runner.hpp"
#include "whorl/app.hpp"
#include "whorl/event.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"

namespace {

namespace gc = gs_client;

// What the run saw, frame by frame; the run ends once it has seen enough.
struct Seen {
    std::size_t frames_live = 0;
    std::size_t placed = 0, escape_points = 0;
    std::size_t live_most = 0, live_far = 0, live_wrong = 0, live_waiting = 0;
    std::size_t spawned_far = 0;  // a playing instance's own position beyond 25 m of the camera
    std::size_t prewarm_total = 0, prewarm_draws_most = 0;
    bool prewarm_done = false;
};

void watch(whorl::World& world) {
    auto& s = world.resource_mut<Seen>();
    if (const auto* m = world.get_resource<gc::MapVfx>()) {
        s.placed = std::max(s.placed, m->placed.size());
        s.escape_points = std::max(s.escape_points, m->escape_points.size());
        std::optional<glm::vec3> camera;
        whorl::query<const whorl::gfx::Camera3d&, const whorl::GlobalTransform&>(world).for_each(
            [&](const whorl::gfx::Camera3d&, const whorl::GlobalTransform& g) {
                if (!camera) camera = g.translation();
            });
        s.live_most = std::max(s.live_most, m->live.size());
        for (const auto& [i, e] : m->live) {
            const auto* fx = world.is_alive(e) ? world.get<gc::Effect>(e) : nullptr;
            if (fx == nullptr || i >= m->placed.size() || fx->name != m->placed[i].name) ++s.live_wrong;
            // Placed in an earlier frame, against that frame's camera: 1 m of slack.
            else if (camera && glm::length(m->placed[i].position - *camera) > gc::kMapVfxRange + 1.0f) ++s.live_far;
            // Spawned in an earlier frame, against that frame's camera: 1 m of slack.
            if (const auto* t = fx != nullptr ? world.get<whorl::Transform>(e) : nullptr;
                t != nullptr && camera && glm::length(t->translation - *camera) > gc::kMapVfxRange + 1.0f)
                ++s.spawned_far;
            // Told from the escape points themselves, not from the set built from them.
            for (const auto& ep : m->escape_points)
                if (std::find(ep.effects.begin(), ep.effects.end(), i) != ep.effects.end() && !m->started.contains(i))
                    ++s.live_waiting;
        }
    }
    if (const auto* q = world.get_resource<gc::FxPrewarmQueue>()) {
        s.prewarm_total = q->total;
        s.prewarm_done = s.prewarm_done || (q->total > 0 && q->pending.empty());
    }
    std::size_t draws = 0;
    whorl::query<const gc::FxPrewarm&>(world).for_each([&](const gc::FxPrewarm&) { ++draws; });
    s.prewarm_draws_most = std::max(s.prewarm_draws_most, draws);
    if (s.live_most > 0) ++s.frames_live;
    if (s.prewarm_done && s.frames_live >= 20)
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
}

struct Start {
    const char* name;
    std::vector<std::string> where;
};

class MapEffectsRun : public ::testing::TestWithParam<Start> {};

TEST_P(MapEffectsRun, InTheCryptTheNearestPlayAroundTheCameraAndThePipelinesPrewarm) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    const Start start = GetParam();
    child_run::expect_no_failures_on_demo([&] {
        shot_runner::Program p("map_effects");
        std::vector<std::string> args{"--play-map", "crypt"};
        args.insert(args.end(), start.where.begin(), start.where.end());
        for (std::string a : {"--peaceful", "--resolution", "1280x720", "--frames", "600", "--screenshot"})
            args.push_back(a);
        args.push_back((p.scratch.path / "end.png").string());
        args.push_back("--profile");
        args.push_back(p.profile().string());
        if (!p.build(args)) return std::string("the options do not parse\n");
        p.app.insert_resource(Seen{});
        p.app.add_systems(whorl::Last, whorl::sys<&watch>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const Seen s = p.app.world().resource<Seen>();
        child_run::Failures f;
        f(s.placed > gc::kMapVfxMax, "the map's placed effects are read: " + std::to_string(s.placed));
        f(s.escape_points > 0, "the map's escape points are read");
        f(s.live_most > 0, "placed effects play near the camera");
        f(s.live_most <= gc::kMapVfxMax, "at most 32 play: " + std::to_string(s.live_most));
        f(s.live_far == 0, "none beyond 25 m: " + std::to_string(s.live_far));
        f(s.spawned_far == 0, "no instance plays beyond 25 m: " + std::to_string(s.spawned_far));
        f(s.live_wrong == 0, "each playing instance is its placed effect: " + std::to_string(s.live_wrong));
        f(s.live_waiting == 0, "an escape point's effects wait for their portal");
        f(s.prewarm_total > 0, "pipelines are planned for prewarming");
        f(s.prewarm_done, "every prewarm draw is started");
        f(s.prewarm_draws_most == s.prewarm_total, "one draw a pipeline: " + std::to_string(s.prewarm_draws_most) +
                                                       " of " + std::to_string(s.prewarm_total));
        return f.text;
    });
}

INSTANTIATE_TEST_SUITE_P(Starts, MapEffectsRun,
                         ::testing::Values(Start{"first_floor", {"--start-at", "300,500,92,0"}},
                                           Start{"second_floor", {"--start-floor", "2"}}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace

namespace {

// A player's two runs in one program: the castle first (its floors place no
// effects), back to the title, then the crypt. The crypt's effects are read
// afresh for its run, none of the castle's state carries over.
struct TwoRuns {
    int run = 0;  // 1 in the castle, 2 in the crypt
    bool quit_asked = false, map_switched = false;
    std::optional<std::string> first_map, second_map;
    std::size_t first_placed = 0, second_placed = 0, second_live = 0, second_waiting = 0;
};

void two_runs(whorl::World& world) {
    using gc::MenuAction;
    auto& t = world.resource_mut<TwoRuns>();
    const auto screen = world.resource<whorl::State<gc::Screen>>().current;
    auto& pending = world.resource_mut<gc::PendingAction>();
    const auto& entry = world.resource<gc::EntryCover>();
    if (screen == gc::Screen::Title) pending.action = MenuAction::of(t.run == 0 ? MenuAction::PickClass : MenuAction::Play, 2);
    if (screen == gc::Screen::Stash && !entry.pending && !entry.waiting) {
        if (t.run == 1 && !t.map_switched) {
            pending.action = MenuAction::of(MenuAction::NextMap);
            t.map_switched = true;
        } else {
            pending.action = MenuAction::of(MenuAction::EnterCrypt);
        }
    }
    if (screen != gc::Screen::Run || entry.pending || entry.waiting) return;
    if (t.run == 0 || (t.run == 1 && t.quit_asked && t.map_switched)) ++t.run;
    const auto* m = world.get_resource<gc::MapVfx>();
    if (m == nullptr) return;
    if (t.run == 1 && !t.quit_asked) {
        t.first_map = m->map;
        t.first_placed = m->placed.size();
        world.resource_mut<gc::Paused>().on = true;
        pending.action = MenuAction::of(MenuAction::QuitToTitle);
        t.quit_asked = true;
    } else if (t.run == 2) {
        t.second_map = m->map;
        t.second_placed = m->placed.size();
        t.second_live = std::max(t.second_live, m->live.size());
        for (const auto& [i, e] : m->live)
            if (m->escape_effects.contains(i) && !m->started.contains(i)) ++t.second_waiting;
        if (t.second_live > 0) world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success());
    }
}

TEST(MapEffectsTwoRuns, ASecondRunOnAnotherMapReadsThatMapsEffects) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    child_run::expect_no_failures_on_demo([] {
        shot_runner::Program p("map_effects_two_runs");
        if (!p.build({"--title", "--peaceful", "--resolution", "320x180", "--frames", "4000", "--profile",
                      p.profile().string()}))
            return std::string("the options do not parse\n");
        p.app.insert_resource(TwoRuns{});
        p.app.add_systems(whorl::Last, whorl::sys<&two_runs>());
        if (p.app.run() != 0) return std::string("the program failed\n");
        const TwoRuns t = p.app.world().resource<TwoRuns>();
        child_run::Failures f;
        f(t.first_map == std::optional<std::string>("castle"), "the first run plays the castle");
        f(t.first_placed == 0, "the castle places no effects: " + std::to_string(t.first_placed));
        f(t.second_map == std::optional<std::string>("crypt"), "the second run plays the crypt");
        f(t.second_placed > gc::kMapVfxMax, "the crypt's effects are read: " + std::to_string(t.second_placed));
        f(t.second_live > 0, "the crypt's effects play");
        f(t.second_waiting == 0, "an escape point's effects wait for their portal");
        return f.text;
    });
}

}  // namespace
