// The fighter's whirlwind as the program plays it on the demo data root, cast
// with the Q key: while the view is fully third person the camera never looks
// out from within the spinning body. Where it can pull back (the crypt's
// start, looking ahead, up or down) the body stays shown; where a wall close
// behind the player stops the camera inside the body's bounds, the body is
// hidden for those frames, and shown again once the camera is clear of it.
//
// Each case runs the program in a process of its own (the data root resolves
// once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/world/whirl_view.hpp"
#include "gs_sim/core/components.hpp"
#include "shot_runner.hpp"
#include "whorl/event.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"

namespace {

namespace gc = gs_client;
using whorl::gfx::InjectedInput;
using whorl::gfx::KeyCode;

void finish(whorl::World& world) { world.resource_mut<whorl::Events<whorl::AppExit>>().send(whorl::AppExit::success()); }

struct WhirlWatch {
    std::optional<float> pitch;  // the look held while the run lasts
    bool back_to_wall = false;   // put 60 cm before the start room's -x wall, facing +x
    bool placed = false;
    bool q_down = false;
    std::size_t casts = 0;  // whirls seen fully third person
    bool in_whirl = false;
    std::size_t frames = 0;          // frames fully third person with a body measured
    std::size_t inside = 0;          // of those, frames with the camera within the body's bounds
    std::size_t seen_from_inside = 0;  // ... and the body drawn
    std::size_t clear = 0;           // frames with the camera clear of the body by more than its margin
    std::size_t hidden_when_clear = 0;
    std::string first_fault;
};

void watch_whirl(whorl::World& world) {
    auto& w = world.resource_mut<WhirlWatch>();
    // Two casts (the cooldown is 20 s) by the run's own clock.
    if (world.resource<whorl::Time>().elapsed_secs_f64() > 120.0 || (w.casts >= 2 && !w.in_whirl))
        return finish(world);
    const auto player = gc::local_player_entity(world);
    auto* pos = player ? world.get_mut<whorl::physics::Position>(*player) : nullptr;
    if (pos == nullptr) return;
    auto& look = world.resource_mut<gc::LookAngles>();
    if (w.pitch) look.pitch = *w.pitch;
    if (w.back_to_wall) {
        if (!w.placed) {
            const auto* dungeon = world.get_resource<gc::CurrentDungeon>();
            if (dungeon == nullptr || dungeon->floors.empty() || dungeon->floors[0].rooms.empty()) return;
            const auto& room = dungeon->floors[0].rooms[0];
            pos->value = glm::vec3(room.min_x + 60.0f, room.min_y + 100.0f, pos->value.z);
            w.placed = true;
        }
        look.yaw = 0.0f;
        look.pitch = 0.0f;
    }
    // Q whenever the whirlwind is ready, as a player presses it.
    const auto* kit = world.get<gs_sim::SkillKit>(*player);
    auto& events = world.resource_mut<InjectedInput>().events;
    if (w.q_down) {
        events.emplace_back(InjectedInput::Key{KeyCode::KeyQ, false});
        w.q_down = false;
    } else if (kit != nullptr && !kit->whirling && kit->whirl_cooldown == 0) {
        events.emplace_back(InjectedInput::Key{KeyCode::KeyQ, true});
        w.q_down = true;
    }
    const auto* view = world.get_resource<gc::WhirlView>();
    if (view == nullptr || view->blend < 1.0f || !gc::whirl_local_state(world)) {
        w.in_whirl = false;
        return;
    }
    const auto bodies = whorl::query<whorl::Entity, whorl::With<gc::WhirlBody>>(world).entities();
    const auto cam = gc::player_camera(world);
    if (bodies.size() != 1 || !cam) return;
    const auto bounds = gc::whirl_body_bounds(world, bodies[0]);
    const auto* root = world.get<whorl::GlobalTransform>(bodies[0]);
    const auto* shown = world.get<whorl::InheritedVisibility>(bodies[0]);
    if (!bounds || root == nullptr || shown == nullptr) return;
    if (!w.in_whirl) ++w.casts;
    w.in_whirl = true;
    ++w.frames;
    // The camera where this frame drew from, in the body's own space.
    const glm::vec3 c = world.get<whorl::GlobalTransform>(*cam)->translation();
    const glm::vec3 local = glm::vec3(glm::inverse(root->matrix) * glm::vec4(c, 1.0f));
    const auto describe = [&] {
        return fmt::format("camera ({:.2f}, {:.2f}, {:.2f}) against the body ({:.2f}, {:.2f}, {:.2f})..({:.2f}, {:.2f}, "
                           "{:.2f}), {}",
                           local.x, local.y, local.z, bounds->min.x, bounds->min.y, bounds->min.z, bounds->max.x,
                           bounds->max.y, bounds->max.z, shown->visible ? "drawn" : "hidden");
    };
    if (gc::whirl_body_holds(*bounds, local, 0.0f)) {
        ++w.inside;
        if (shown->visible && w.seen_from_inside++ == 0) w.first_fault = describe();
    } else if (!gc::whirl_body_holds(*bounds, local, gc::kWhirlBodyCameraMargin + 0.01f)) {
        ++w.clear;
        if (!shown->visible && w.hidden_when_clear++ == 0) w.first_fault = describe();
    }
}

struct Expect {
    bool wall = false;  // the camera meets the body
};

std::string whirl_seen(std::vector<std::string> args, WhirlWatch watch, Expect expect) {
    shot_runner::Program p("whirl_camera");
    // The camera and the body's bounds are what is checked, not the picture:
    // the smallest window with the cheapest drawing.
    args.insert(args.end(), {"--loadout", "Whirlwind,Charge", "--peaceful", "--resolution", "1280x720", "--quality",
                             "low", "--profile", p.profile().string()});
    if (!p.build(args)) return "the options do not parse\n";
    p.app.insert_resource(std::move(watch));
    p.app.insert_resource(InjectedInput{});
    p.app.add_systems(whorl::Last, whorl::sys<&watch_whirl>());
    if (p.app.run() != 0) return "the program failed\n";
    const WhirlWatch w = p.app.world().resource<WhirlWatch>();
    child_run::Failures f;
    if (!f(w.casts >= 2 && w.frames > 0, fmt::format("two whirls are seen in third person ({})", w.casts))) return f.text;
    f(w.seen_from_inside == 0,
      fmt::format("{} of {} frames look out from within the drawn body: {}", w.seen_from_inside, w.frames, w.first_fault));
    f(w.hidden_when_clear == 0, fmt::format("{} of {} frames hide the body with the camera clear of it: {}",
                                            w.hidden_when_clear, w.clear, w.first_fault));
    if (expect.wall) {
        f(w.inside > 0, fmt::format("the wall stops the camera within the body ({} of {} frames)", w.inside, w.frames));
    } else {
        f(w.inside == 0, fmt::format("{} of {} frames pull back into the body", w.inside, w.frames));
        f(w.clear > 0, "no frame sees the body from clear of it");
    }
    return f.text;
}

WhirlWatch looking(std::optional<float> pitch) {
    WhirlWatch w;
    w.pitch = pitch;
    return w;
}

const std::vector<std::string> kCryptStart{"--play-map", "crypt", "--start-at", "250,450,91,0"};

class WhirlCamera : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the program's long runs are the plain build's";
#endif
    }
};

// A look held through the run at the crypt's start; each is a test of its own,
// as two whirls take 20 s of the run's clock.
struct Look {
    const char* name;
    std::optional<float> pitch;
};
void PrintTo(const Look& k, std::ostream* os) { *os << k.name; }

class WhirlCameraLooks : public WhirlCamera, public ::testing::WithParamInterface<Look> {};

TEST_P(WhirlCameraLooks, PullsBackClearOfTheBodyAtTheCryptsStart) {
    // Ahead, well up and well down: the pulled-back camera clears the body.
    const std::optional<float> pitch = GetParam().pitch;
    child_run::expect_no_failures_on_demo([pitch] { return whirl_seen(kCryptStart, looking(pitch), {}); });
}

INSTANTIATE_TEST_SUITE_P(Crypt, WhirlCameraLooks,
                         ::testing::Values(Look{"ahead", std::nullopt}, Look{"up", 1.2f}, Look{"down", -0.8f}),
                         [](const ::testing::TestParamInfo<Look>& i) { return std::string(i.param.name); });

TEST_F(WhirlCamera, AWallCloseBehindHidesTheBodyInsteadOfLookingOutOfIt) {
    child_run::expect_no_failures_on_demo([] {
        WhirlWatch w;
        w.back_to_wall = true;
        return whirl_seen({"--dungeon", "5"}, w, {.wall = true});
    });
}

}  // namespace
