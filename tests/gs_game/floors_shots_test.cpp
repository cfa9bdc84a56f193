// Each floor of the two demo maps as the program shows it on arrival, under
// the X server of the tests:
// - the first frame after the entry cover shows a lit floor below the
//   horizon, and the floor's portal: the same frame drawn without the portal
//   markers differs around the portal's point;
// - holding W for four seconds of the simulation's own clock (its ticks, so
//   that a slow frame rate on a loaded machine walks the same way) walks the
//   player along the floor and never below it: into the walls of the castle
//   rooms and the crypt's hall, and along the crypt's first floor through its
//   corridor;
// - on the crypt's second floor, whose walls close in after a pause and an
//   interval, the run clock counts down to the closing: one wait, never
//   jumping back up between the two.
//
// Each case runs the program in a process of its own (the data root resolves
// once per process); the pictures go to build/shots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "effect_shot_marks.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/ticks.hpp"
#include "shot_runner.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/screenshot.hpp"
#include "whorl/gfx/window.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;
using shot_runner::kShots;
using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

struct FloorCase {
    std::string name;
    std::vector<std::string> args;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const FloorCase& k, std::ostream* os) { *os << k.name; }

// The walk's length on the simulation's clock: four seconds of ticks.
const std::uint64_t kWalkTicks = gs_sim::ticks_div(4.0f);

struct Arrival {
    std::string name;
    std::uint32_t frame = 0;
    std::uint32_t ready_frames = 0;
    int step = 0;
    std::optional<whorl::gfx::Image> with, without;
    std::optional<glm::vec2> portal;  // the nearest portal's foot on the picture
    std::uint32_t hidden_at = 0;
    glm::vec3 start{0.0f};
    float lowest = 0.0f;
    std::uint64_t walk_from_tick = 0;  // the simulation's tick count when W went down
    std::uint32_t walk_from_frame = 0;
    std::uint32_t w_up_frames = 0;  // frames of the walk that W was up on
    std::string failures;
    bool done = false;
};

std::optional<glm::vec3> player_at(whorl::World& world) {
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
    return p ? std::optional<glm::vec3>(p->value) : std::nullopt;
}

void ask_picture(whorl::World& world, bool with_portal, const fs::path& file) {
    shot_runner::ask_picture(world, file, [with_portal](whorl::World& w, const whorl::gfx::Image& image) {
        auto& a = w.resource_mut<Arrival>();
        (with_portal ? a.with : a.without) = image;
    });
}

// The picture point of the nearest shown portal marker's foot, when one lies
// on the picture in front of the camera.
std::optional<glm::vec2> portal_on_picture(whorl::World& world, const glm::vec3& eye) {
    const auto vp = effect_shot_marks::view_projection(world);
    const auto* pw = world.get_resource<whorl::gfx::PrimaryWindow>();
    if (!vp || pw == nullptr) return std::nullopt;
    const float w = static_cast<float>(pw->settings.resolution.physical_width());
    const float h = static_cast<float>(pw->settings.resolution.physical_height());
    std::optional<glm::vec2> best;
    float nearest = 1e30f;
    whorl::query<const gs_client::PortalMarker&, const whorl::InheritedVisibility&>(world).for_each(
        [&](const gs_client::PortalMarker& m, const whorl::InheritedVisibility& v) {
            if (!v.visible) return;
            const float d = glm::distance(glm::vec2(m.position), glm::vec2(eye));
            const auto at = effect_shot_marks::to_pixel(*vp, gs_client::sim_to_view(m.position), w, h);
            if (!at || at->x < 0 || at->y < 0 || at->x >= w || at->y >= h || d >= nearest) return;
            nearest = d;
            best = at;
        });
    return best;
}

void floor_step(whorl::World& world) {
    auto& a = world.resource_mut<Arrival>();
    ++a.frame;
    if (a.done) return;
    auto fail = [&](const std::string& what) { a.failures += what + "\n"; };
    if (a.frame > 5000) {
        fail(fmt::format("gave up at step {}", a.step));
        a.done = true;
    }
    const auto at = player_at(world);
    switch (a.step) {
        case 0: {
            const auto* cover = world.get_resource<gs_client::EntryCover>();
            const bool covered = cover == nullptr || cover->cover || cover->waiting || cover->pending;
            if (world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::Run || covered ||
                !at || !effect_shot_marks::pipelines_ready(world)) {
                a.ready_frames = 0;
                break;
            }
            // A few frames after the cover lifts: the first frames a player sees.
            if (++a.ready_frames < 5) break;
            a.portal = portal_on_picture(world, *at);
            ask_picture(world, true, kShots / fmt::format("floor_{}.png", a.name));
            a.step = 1;
            break;
        }
        case 1:
            if (!a.with) break;
            // The same view without the portals' rings, discs, lights and
            // labels (gone, since the floor's own rules would show them again).
            for (const whorl::Entity e :
                 whorl::query<whorl::Entity, whorl::With<gs_client::PortalMarker>>(world).entities())
                world.despawn(e);
            a.hidden_at = a.frame;
            a.step = 2;
            break;
        case 2:
            if (a.frame == a.hidden_at + 2) ask_picture(world, false, kShots / fmt::format("floor_{}_bare.png", a.name));
            if (!a.without) break;
            a.start = at.value_or(glm::vec3(0.0f));
            a.lowest = a.start.z;
            a.walk_from_tick = world.resource<gs_sim::TickCount>().value;
            a.walk_from_frame = a.frame;
            shot_runner::hold(world, KeyCode::KeyW);
            a.step = 3;
            break;
        case 3: {
            if (at) a.lowest = std::min(a.lowest, at->z);
            // A frame without W: the window lost the focus to another's.
            if (!world.resource<whorl::gfx::ButtonInput<KeyCode>>().pressed(KeyCode::KeyW)) ++a.w_up_frames;
            const std::uint64_t walked = world.resource<gs_sim::TickCount>().value - a.walk_from_tick;
            if (walked < kWalkTicks) {
                shot_runner::hold(world, KeyCode::KeyW);
                break;
            }
            world.resource_mut<InjectedInput>().events.emplace_back(InjectedInput::Key{KeyCode::KeyW, false});
            const glm::vec3 end = at.value_or(a.start);
            const float moved = glm::length(glm::vec2(end - a.start));
            if (moved < 150.0f)
                fail(fmt::format("holding W for {} ticks moved the player only {:.0f} cm, from ({}, {}) to ({}, {}); W was "
                                 "up on {} of its frames",
                                 walked, moved, a.start.x, a.start.y, end.x, end.y, a.w_up_frames));
            std::cerr << fmt::format("{}: {:.0f} cm in {} ticks over {} frames, W up on {}\n", a.name, moved, walked,
                                     a.frame - a.walk_from_frame, a.w_up_frames);
            if (a.lowest < a.start.z - 150.0f)
                fail(fmt::format("walking on, the player fell to z = {} from {}", a.lowest, a.start.z));
            a.done = true;
            break;
        }
        default: break;
    }
    if (a.done) {
        child_run::report(a.failures);
        // The pictures are checked by the parent; the failures of the walk end the run.
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(a.failures.empty() ? whorl::AppExit::success()
                                                                                     : whorl::AppExit::error(3));
    }
}

// Share of the pixels of a box whose brightest channel reaches `at_least`
// (lit), or with `every_channel` whose darkest does too (washed out to a
// pale glow).
double lit_share(const whorl::gfx::Image& p, int x0, int y0, int x1, int y1, int at_least,
                 bool every_channel = false) {
    int n = 0, all = 0;
    const int w = static_cast<int>(p.width);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            ++all;
            const auto [lo, hi] = std::minmax({p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]});
            if ((every_channel ? lo : hi) >= at_least) ++n;
        }
    return all ? static_cast<double>(n) / all : 0.0;
}

int changed_in(const whorl::gfx::Image& a, const whorl::gfx::Image& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    const int w = static_cast<int>(a.width), h = static_cast<int>(a.height);
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            const int d = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                          std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
            if (d > 90) ++n;
        }
    return n;
}

class FloorShots : public shot_runner::ShotSuite<FloorCase> {};

TEST_P(FloorShots, ArrivalShowsALitFloorAndItsPortalAndWalkingStaysOnIt) {
    const FloorCase& c = GetParam();
    shot_runner::run_in_child([&c] {
        shot_runner::Program p("floor_" + c.name);
        std::vector<std::string> args = c.args;
        for (const std::string a : {"--peaceful", "--escape-delay", "0", "--run-seconds", "600", "--resolution",
                                    "1280x720"})
            args.push_back(a);
        args.push_back("--profile");
        args.push_back(p.profile().string());
        if (!p.build(args)) return 2;
        Arrival arrival;
        arrival.name = c.name;
        p.app.insert_resource(std::move(arrival));
        p.app.insert_resource(InjectedInput{});
        p.app.add_systems(whorl::PostFrame, whorl::sys<&floor_step>()
                                                .before(whorl::TransformPropagate)
                                                .before(whorl::VisibilityPropagate));
        const int rc = p.app.run();
        if (rc != 0) return rc;
        const auto& a = p.app.world().resource<Arrival>();
        child_run::Failures f;
        if (!f(a.with && a.without, "a picture did not arrive")) return (child_run::report(f.text), 4);
        const auto& with = *a.with;
        const auto& without = *a.without;
        const int w = static_cast<int>(with.width), h = static_cast<int>(with.height);
        // The floor: between the horizon and the HUD, most of the picture
        // shows something lit, the portals' own light left out.
        const double lit = lit_share(without, w / 10, h * 55 / 100, w * 9 / 10, h * 80 / 100, 40);
        f(lit > 0.5, fmt::format("only {:.0f} % of the floor below the horizon is lit", lit * 100));
        if (f(a.portal.has_value(), "no portal marker lies on the picture")) {
            const int x = static_cast<int>(a.portal->x), y = static_cast<int>(a.portal->y);
            const int near = changed_in(with, without, x - 80, y - 120, x + 80, y + 20);
            f(near >= 150, fmt::format("around the portal's foot ({}, {}) only {} pixels show it", x, y, near));
            std::cerr << fmt::format("{}: {:.0f} % lit, portal at ({}, {}) with {} pixels\n", a.name, lit * 100, x,
                                     y, near);
        }
        child_run::report(f.text);
        return f.text.empty() ? 0 : 5;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Floors, FloorShots,
    ::testing::Values(FloorCase{"castle_1", {"--play-map", "castle", "--start-at", "200,500,90,0"}},
                      FloorCase{"castle_2", {"--play-map", "castle", "--start-floor", "2"}},
                      FloorCase{"crypt_1", {"--play-map", "crypt", "--start-at", "300,500,92,0"}},
                      // The hall's wall is 2 m ahead of the arrival.
                      FloorCase{"crypt_2", {"--play-map", "crypt", "--start-floor", "2"}}),
    [](const ::testing::TestParamInfo<FloorCase>& param) { return param.param.name; });

// ---------------------------------------------------------------- standing in an extraction ring

struct RingStand {
    std::uint32_t frame = 0, ready_frames = 0;
    std::optional<whorl::gfx::Image> picture;
    std::optional<float> from_centre;  // cm from the nearest shown portal's centre when the picture was asked
    bool asked = false;
};

void ring_step(whorl::World& world) {
    auto& r = world.resource_mut<RingStand>();
    ++r.frame;
    auto finish = [&](int code) {
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(code == 0 ? whorl::AppExit::success()
                                                                           : whorl::AppExit::error(code));
    };
    if (r.frame > 5000) return finish(3);
    if (r.picture) return finish(0);
    if (r.asked) return;
    const auto* cover = world.get_resource<gs_client::EntryCover>();
    const bool covered = cover == nullptr || cover->cover || cover->waiting || cover->pending;
    const auto at = player_at(world);
    if (world.resource<whorl::State<gs_client::Screen>>().current != gs_client::Screen::Run || covered || !at ||
        !effect_shot_marks::pipelines_ready(world)) {
        r.ready_frames = 0;
        return;
    }
    if (++r.ready_frames < 5) return;
    whorl::query<const gs_client::PortalMarker&>(world).for_each([&](const gs_client::PortalMarker& m) {
        const float d = glm::distance(glm::vec2(m.position), glm::vec2(*at));
        if (!r.from_centre || d < *r.from_centre) r.from_centre = d;
    });
    shot_runner::ask_picture(world, kShots / "floor_crypt_1_in_ring.png",
                             [](whorl::World& w, const whorl::gfx::Image& image) { w.resource_mut<RingStand>().picture = image; });
    r.asked = true;
}

class RingStandShot : public shot_runner::ShotSuite<int> {};

// A player who walks into the crypt's open extraction ring, a little off its
// centre and facing along the hoop, still sees the room: the hoop that
// would stand at arm's length round the eye does not cover the view.
TEST_P(RingStandShot, StandingInTheExtractionRingLeavesTheRoomInView) {
    shot_runner::run_in_child([] {
        shot_runner::Program p("floor_in_ring");
        if (!p.build({"--play-map", "crypt", "--start-at", "60,800,92,90", "--peaceful", "--escape-delay", "0",
                      "--run-seconds", "600", "--resolution", "480x270", "--profile", p.profile().string()}))
            return 2;
        p.app.insert_resource(RingStand{});
        p.app.add_systems(whorl::PostFrame, whorl::sys<&ring_step>()
                                                .before(whorl::TransformPropagate)
                                                .before(whorl::VisibilityPropagate));
        const int rc = p.app.run();
        if (rc != 0) return rc;
        const auto& r = p.app.world().resource<RingStand>();
        child_run::Failures f;
        if (!f(r.picture.has_value(), "the picture did not arrive")) return (child_run::report(f.text), 4);
        f(r.from_centre && *r.from_centre < 100.0f,
          fmt::format("the player stands {:.0f} cm from the nearest portal, not in its ring",
                      r.from_centre.value_or(-1.0f)));
        const auto& pic = *r.picture;
        const int w = static_cast<int>(pic.width), h = static_cast<int>(pic.height);
        // Above the HUD: the room shows, lit, and little of it is the glow.
        const double washed = lit_share(pic, 0, 0, w, h * 80 / 100, 200, true);
        const double lit = lit_share(pic, 0, 0, w, h * 80 / 100, 40);
        f(washed < 0.1, fmt::format("{:.0f} % of the view is washed out by the ring's glow", washed * 100));
        f(lit > 0.5, fmt::format("only {:.0f} % of the view is lit", lit * 100));
        std::cerr << fmt::format("in the ring, {:.0f} cm from its centre: {:.0f} % washed, {:.0f} % lit\n",
                                 r.from_centre.value_or(-1.0f), washed * 100, lit * 100);
        child_run::report(f.text);
        return f.text.empty() ? 0 : 5;
    });
}

INSTANTIATE_TEST_SUITE_P(Floors, RingStandShot, ::testing::Values(0));

// ---------------------------------------------------------------- the clock of a closing floor

struct ClockWatch {
    std::uint32_t frames = 0;
    std::optional<std::uint32_t> last;  // seconds the clock showed last
    std::uint32_t first = 0;
    std::string failures;
    bool paused_seen = false, interval_seen = false;
    bool done = false;
};

// The clock's seconds: "Floor 2   01:00" -> 60.
std::optional<std::uint32_t> clock_seconds(const std::string& text) {
    unsigned floor = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str(), "Floor %u %u:%u", &floor, &m, &s) != 3) return std::nullopt;
    return m * 60 + s;
}

void clock_step(whorl::World& world) {
    auto& w = world.resource_mut<ClockWatch>();
    if (w.done) return;
    if (++w.frames > 20000) {
        w.failures += "the zone did not reach its interval\n";
        w.done = true;
    }
    std::optional<gs_sim::ZonePhase> phase;
    whorl::query<const gs_sim::DeathZone&>(world).for_each([&](const gs_sim::DeathZone& z) {
        if (z.floor == 1 && !phase) phase = z.phase;
    });
    std::string text;
    whorl::query<const whorl::ui::Text&, whorl::With<gs_client::RunHud>>(world).for_each(
        [&](const whorl::ui::Text& t) { text = t.value; });
    const auto seconds = clock_seconds(text);
    if (phase == gs_sim::ZonePhase::Pause && seconds) {
        if (!w.paused_seen) w.first = *seconds;
        w.paused_seen = true;
    }
    if (phase == gs_sim::ZonePhase::Interval) w.interval_seen = true;
    if (seconds && w.last && *seconds > *w.last)
        w.failures += fmt::format("the clock went up from {} s to {} s ({})\n", *w.last, *seconds, text);
    if (seconds) w.last = seconds;
    // A few seconds into the interval: past the pause's end.
    if (w.interval_seen && seconds && w.first > *seconds + 3) {
        // The floor's zone waits 30 s, then 30 s more before it closes.
        if (w.first < 50) w.failures += fmt::format("on arrival the clock showed {} s, not the wait to the closing\n", w.first);
        w.done = true;
    }
    if (w.done) {
        child_run::report(w.failures);
        world.resource_mut<whorl::Events<whorl::AppExit>>().send(w.failures.empty() ? whorl::AppExit::success()
                                                                                     : whorl::AppExit::error(3));
    }
}

class ClosingFloor : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the program's runs are the plain build's";
#endif
        if (!child_run::demo_root_built()) GTEST_SKIP() << "the demo data root is not built";
    }
};

TEST_F(ClosingFloor, TheClockCountsDownToTheClosingOnce) {
    shot_runner::run_in_child([] {
        shot_runner::Program p("floor_clock");
        if (!p.build({"--play-map", "crypt", "--start-floor", "2", "--peaceful", "--run-seconds", "600",
                      "--resolution", "1280x720", "--profile", p.profile().string()}))
            return 2;
        p.app.insert_resource(ClockWatch{});
        p.app.add_systems(whorl::PostFrame, whorl::sys<&clock_step>());
        const int rc = p.app.run();
        if (rc == 0 && !p.app.world().resource<ClockWatch>().done) return 6;
        return rc;
    });
}

}  // namespace
}  // namespace gs_game
