// The world objects' pictures, drawn by the program on the demo data root
// under the X server of the tests and written to build/shots/: the test
// room's features, the escape door being opened, a wall breaking, the crypt's
// closing zone seen from outside and the whirlwind's third-person body.
//
// Where the moment of the picture depends on the play (a break, a zone
// stage, a whirl under way), a step of the case watches the world and moves
// the picture's frame to it. Each picture is taken in a process of its own
// (the data root resolves once per process).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "gs_client/core/input.hpp"
#include "gs_client/world/destroyable_view.hpp"
#include "gs_client/world/whirl_view.hpp"
#include "gs_client/world/zone_view.hpp"
#include "gs_game/devtools.hpp"
#include "gs_game/startup.hpp"
#include "shot_runner.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "whorl/name.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;

using shot_runner::kShots;

enum class Moment : std::uint8_t {
    AtLastFrame,   // the picture at the case's last frame
    DoorOpening,   // every mechanism triggered open at frame 30, seen half open
    PiecesFlying,  // the frame after the first pieces are thrown
    ZoneOutside,   // the zone's first stage shrunk to leave the player outside
    Whirling,      // the whirl body a second into its spin
};

struct WorldShot {
    Moment moment = Moment::AtLastFrame;
    std::uint32_t frame = 0;
    bool done = false;
};

void move_picture_to(whorl::World& world, std::uint32_t frames_from_now) {
    auto& job = world.resource_mut<ScreenshotJob>();
    job.target_frame = job.frame_counter + frames_from_now;
}

void world_shot_step(whorl::World& world) {
    auto& s = world.resource_mut<WorldShot>();
    ++s.frame;
    if (s.done) return;
    switch (s.moment) {
        case Moment::AtLastFrame:
            return;
        case Moment::DoorOpening: {
            std::vector<std::uint32_t> ids;
            float progress = 0.0f;
            whorl::query<const gs_sim::Mechanism&>(world).for_each([&](const gs_sim::Mechanism& m) {
                if (m.def) ids.push_back(m.def->index);
                progress = std::max(progress, m.progress);
            });
            if (s.frame == 30)
                for (auto id : ids) world.resource_mut<gs_sim::CommandQueue>().push(gs_sim::cmd::TriggerMechanism{id, 1});
            // Half open: the lock gone, the chain still hanging from the gate.
            if (progress < 0.5f) return;
            move_picture_to(world, 1);
            s.done = true;
            return;
        }
        case Moment::PiecesFlying: {
            // By the pieces' own clock, since frames here may be long.
            bool thrown = false;
            whorl::query<const gs_client::Piece&>(world).for_each(
                [&](const gs_client::Piece& p) { thrown = thrown || p.age > 0.0f; });
            if (!thrown) return;
            move_picture_to(world, 1);
            s.done = true;
            return;
        }
        case Moment::ZoneOutside: {
            const auto id = world.resource<gs_client::LocalPlayer>().id;
            const auto* index = world.get_resource<gs_sim::SimIndex>();
            const auto e = id && index ? index->get(*id) : std::nullopt;
            const auto* p = e ? world.get<whorl::physics::Position>(*e) : nullptr;
            if (p == nullptr) return;
            bool shrunk = false;
            whorl::query<gs_sim::DeathZone&>(world).for_each([&](gs_sim::DeathZone& z) {
                if (z.phase == gs_sim::ZonePhase::Waiting) return;
                // A disc whose rim passes 4 m in front of the player.
                const float d = glm::length(glm::vec2(p->value) - z.centre);
                const float r = std::max(d - 400.0f, 100.0f);
                z.from_radius = z.to_radius = z.radius = r;
                shrunk = true;
            });
            if (!shrunk) return;
            // Once the view has seen the player outside.
            bool tinted = false;
            whorl::query<const whorl::Visibility&, whorl::With<gs_client::ZoneTint>>(world).for_each(
                [&](const whorl::Visibility& v) { tinted = tinted || v != whorl::Visibility::Hidden; });
            if (!tinted) return;
            move_picture_to(world, 1);
            s.done = true;
            return;
        }
        case Moment::Whirling: {
            const auto* view = world.get_resource<gs_client::WhirlView>();
            if (view == nullptr || view->blend < 1.0f || view->time < 1.0f) return;
            move_picture_to(world, 1);
            s.done = true;
            return;
        }
    }
}

struct ShotCase {
    const char* file;
    std::vector<std::string> args;
    Moment moment = Moment::AtLastFrame;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const ShotCase& k, std::ostream* os) { *os << k.file; }

int take(const ShotCase& k) {
    shot_runner::Program p("world_shots");
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"--screenshot", (kShots / k.file).string()});
    // The profile is the case's own, so no run of the program changes the demo's.
    args.insert(args.end(), {"--profile", p.profile().string()});
    if (!p.build(args)) return 2;
    p.app.insert_resource(WorldShot{k.moment});
    p.app.add_systems(whorl::PreFrame, whorl::sys<&world_shot_step>());
    return p.app.run();
}

class WorldShots : public shot_runner::ShotSuite<ShotCase> {};

TEST_P(WorldShots, IsDrawn) {
    const ShotCase& k = GetParam();
    fs::remove(kShots / k.file);
    shot_runner::run_in_child([&] { return take(k); });
    EXPECT_TRUE(fs::exists(kShots / k.file)) << k.file;
}

INSTANTIATE_TEST_SUITE_P(
    World, WorldShots,
    ::testing::Values(
        ShotCase{"world_features.png",
                 {"--test-room", "--test-features", "--look", "10", "--resolution", "1280x720", "--frames", "100"}},
        ShotCase{"world_mechanism.png",
                 {"--test-room", "--look", "90", "--test-door", "BP_EscapeMechanism_Door_01", "--frames", "1500"},
                 Moment::DoorOpening},
        // The picture's frame is moved to the break; the last frame only bounds the wait.
        ShotCase{"world_props.png",
                 {"--test-room", "--look", "90", "--test-prop", "BP_Destructible_Wall", "--auto-attack", "--frames", "1500"},
                 Moment::PiecesFlying},
        ShotCase{"world_zone.png", {"--play-map", "crypt", "--start-floor", "2", "--frames", "1500"},
                 Moment::ZoneOutside},
        ShotCase{"world_whirl.png",
                 {"--arena", "--loadout", "Whirlwind,Charge", "--auto-skill", "--frames", "1500"},
                 Moment::Whirling}),
    [](const ::testing::TestParamInfo<ShotCase>& param) {
        std::string n = param.param.file;
        return n.substr(0, n.find('.'));
    });

// The whirl body in the suit the player wears: the starting kit's chest piece
// names two suit models in the worn-gear table, which the demo root holds. One
// run is on the demo root, the other on a copy without the suit's models;
// each writes what the body holds once it spins, and its picture.
struct Dressing {
    std::filesystem::path report;
    bool done = false;
};

void dressing_step(whorl::World& world) {
    auto& d = world.resource_mut<Dressing>();
    if (d.done) return;
    const auto* view = world.get_resource<gs_client::WhirlView>();
    if (view == nullptr || view->blend < 1.0f || view->time < 1.0f) return;
    const auto bodies = whorl::query<whorl::Entity, whorl::With<gs_client::WhirlBody>>(world).entities();
    if (bodies.size() != 1) return;
    const auto& body = *world.get<gs_client::WhirlBody>(bodies[0]);
    if (body.players.size() < body.expected_players) return;
    // The suit's meshes below the body, drawn when not hidden.
    int chest = 0, arms = 0;
    std::vector<whorl::Entity> stack{bodies[0]};
    while (!stack.empty()) {
        const whorl::Entity e = stack.back();
        stack.pop_back();
        if (const auto* k = world.get<whorl::Children>(e)) stack.insert(stack.end(), k->entities.begin(), k->entities.end());
        const auto* n = world.get<whorl::EntityName>(e);
        const auto* v = world.get<whorl::Visibility>(e);
        if (n == nullptr || (v != nullptr && *v == whorl::Visibility::Hidden)) continue;
        chest += n->value == "L002001_C";
        arms += n->value == "L002001_A";
    }
    std::ofstream(d.report) << "players " << body.players.size() << "\nchest " << chest << "\narms " << arms << "\n";
    move_picture_to(world, 1);
    d.done = true;
}

int take_dressing(const std::filesystem::path& shot, bool bare) {
    fs::remove(shot);
    fs::remove(shot.string() + ".txt");
    shot_runner::Program p("whirl_dressing");
    if (bare) {
        const fs::path root = p.scratch.path / "demo_data";
        fs::copy(shot_runner::kDemo, root, fs::copy_options::recursive);
        fs::remove_all(root / "assets/models/Gloomspindle/Content/Zhq/Character/Suit");
        child_run::use_data_root(root);
    }
    if (!p.build({"--arena", "--loadout", "Whirlwind,Charge", "--auto-skill", "--frames", "1500", "--screenshot",
                  shot.string(), "--profile", p.profile().string()}))
        return 2;
    p.app.insert_resource(Dressing{shot.string() + ".txt"});
    p.app.add_systems(whorl::PreFrame, whorl::sys<&dressing_step>());
    return p.app.run();
}

class WhirlBodyDressing : public shot_runner::ShotSuite<int> {};

TEST_F(WhirlBodyDressing, WearsTheSuitOfTheWornChest) {
    struct Run {
        bool bare;
        fs::path shot;
        std::string text;
        int blue = 0;
    };
    Run runs[] = {{false, kShots / "whirl_dressed.png", {}}, {true, kShots / "whirl_bare.png", {}}};
    // Each child clears its own outputs: a child re-runs this body up to its
    // own run, so nothing here may touch the files before both have run.
    for (const Run& r : runs) shot_runner::run_in_child([&] { return take_dressing(r.shot, r.bare); });
    for (Run& r : runs) {
        std::ifstream in(r.shot.string() + ".txt");
        r.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const auto picture = shot_runner::load_picture(r.shot);
        ASSERT_TRUE(picture) << r.shot;
        // The suit's deep blue, in the middle of the picture where the body
        // turns, above the HUD (whose mana flask is blue too).
        r.blue = picture->count(0.25f, 0.15f, 0.75f, 0.84f, [](const unsigned char* px) {
            return px[2] > 60 && px[2] > 2 * px[0] && px[2] > px[1] + px[1] / 2;
        });
    }
    // The body's own player and one for each suit model; both meshes shown.
    // Without the models the worn chest leaves the bare skeleton.
    EXPECT_EQ(runs[0].text, "players 3\nchest 1\narms 1\n");
    EXPECT_EQ(runs[1].text, "players 1\nchest 0\narms 0\n");
    EXPECT_GT(runs[0].blue, 400) << "the dressed body shows its suit";
    EXPECT_LT(runs[1].blue * 10, runs[0].blue) << "without the suit's models the blue is gone";
}

}  // namespace
}  // namespace gs_game
