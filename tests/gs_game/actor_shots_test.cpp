// Pictures of the actor views, drawn by the program on the demo data root
// under the X server of the tests and written to build/shots/: the death
// screen of the test room, the single-model viewer, the test room's fight
// and the arena's roster. Each is taken in a
// process of its own (the data root resolves once per process) and checked
// with a few tolerant pixel tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gs_client/core/input.hpp"
#include "gs_game/startup.hpp"
#include "shot_runner.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/app.hpp"
#include "whorl/schedule.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;

using shot_runner::kShots;

// From this frame on the local character's health is held at zero.
struct KillAt {
    std::optional<std::uint32_t> frame;
    std::uint32_t now = 0;
};

void kill_step(whorl::World& world) {
    auto& k = world.resource_mut<KillAt>();
    ++k.now;
    if (!k.frame || k.now < *k.frame) return;
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    if (!e || !world.is_alive(*e)) return;
    if (auto* h = world.get_mut<gs_sim::Health>(*e)) h->current = 0.0;
}

struct ActorShot {
    const char* file;
    std::vector<std::string> args;
    std::optional<std::uint32_t> kill_at = std::nullopt;
};

int take(const ActorShot& k) {
    shot_runner::Program p("actor_shots");
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"--screenshot", (kShots / k.file).string(), "--profile", p.profile().string()});
    if (!p.build(args)) return 2;
    p.app.insert_resource(KillAt{k.kill_at, 0});
    p.app.add_systems(whorl::PostFrame, whorl::sys<&kill_step>());
    return p.app.run();
}

// The death texts red, not the brick walls orange.
bool reddish(const unsigned char* c) { return c[0] > 170 && c[1] < 60 && c[2] < 60; }
bool bright(const unsigned char* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; }

class ActorShots : public shot_runner::ShotSuite<ActorShot> {};

TEST_P(ActorShots, IsDrawn) {
    const ActorShot& k = GetParam();
    fs::remove(kShots / k.file);
    shot_runner::run_in_child([&] { return take(k); });
    auto pic = shot_runner::load_picture(kShots / k.file);
    ASSERT_TRUE(pic) << k.file;
    const std::string name = k.file;
    if (name == "death_screen.png") {
        // The red death text centred in the upper half (more of it in the
        // middle third than on either side), the pale class panel top left.
        const int middle = pic->count(0.33f, 0.18f, 0.67f, 0.4f, reddish);
        EXPECT_GT(middle, 2000) << "no red text in the middle";
        EXPECT_GT(middle, 4 * pic->count(0.0f, 0.18f, 0.33f, 0.4f, reddish));
        EXPECT_GT(middle, 4 * pic->count(0.67f, 0.18f, 1.0f, 0.4f, reddish));
        EXPECT_GT(pic->count(0.0f, 0.0f, 0.1f, 0.18f, bright), 300) << "no class panel top left";
    } else if (name == "model_viewer.png") {
        // The goblin's green skin just below the middle, where it stands
        // 2.6 m ahead (the far goblin of the room is a few pixels only).
        const auto green = [](const unsigned char* c) { return c[1] >= c[0] && c[1] > c[2] + 60; };
        EXPECT_GT(pic->count(0.38f, 0.5f, 0.56f, 0.85f, green), 1500) << "no figure in front";
    } else {
        // Figures and labels stand in the middle: the centre differs from the corners.
        const auto* corner = pic->at(2, 2);
        const auto differs = [&](const unsigned char* c) {
            return std::abs(c[0] - corner[0]) + std::abs(c[1] - corner[1]) + std::abs(c[2] - corner[2]) > 60;
        };
        EXPECT_GT(pic->count(0.35f, 0.25f, 0.65f, 0.85f, differs), 500) << "nothing in the middle";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actors, ActorShots,
    ::testing::Values(
        ActorShot{"death_screen.png", {"--test-room", "--frames", "40"}, 10},
        ActorShot{"model_viewer.png",
                  {"--model",
                   "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Goblin_Axe/Animation/"
                   "M_Goblin_Axe_Attack1.glb",
                   "--look", "11.5,-8", "--frames", "40"}},
        ActorShot{"actor_views.png", {"--test-room", "--auto-fight", "--frames", "150"}},
        ActorShot{"arena_roster.png", {"--arena", "--peaceful", "--start-at", "0,-2400,92", "--frames", "60"}}),
    [](const ::testing::TestParamInfo<ActorShot>& param) {
        std::string n = param.param.file;
        return n.substr(0, n.find('.'));
    });

}  // namespace
}  // namespace gs_game
