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
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/model_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_client/views/weapon_view.hpp"
#include "gs_game/devtools.hpp"
#include "gs_game/startup.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "shot_runner.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/schedule.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

namespace gs_game {
namespace {

namespace fs = std::filesystem;

using shot_runner::kShots;

// From this frame on the local character's health is held at zero.
struct KillAt {
    std::optional<std::uint32_t> frame;
    std::uint32_t now = 0;
};

// A run that fights by itself holds its picture back until the fight shows
// what it is taken for: the goblin's model mid-swing (an ability attack
// between a fifth and four fifths through, the model playing it), a damage
// number hanging over the goblin, at most half a second old (barely faded), the
// dummy's health label shown and the view sword's placeholder blade under the
// camera, hung right of the middle. The moment is printed; a run that reaches
// none within 120 s of simulated time stops with code 3.
void hold_shot_for_the_fight(whorl::World& world) {
    const auto* fight = world.get_resource<gs_client::AutoFight>();
    auto* job = world.get_resource_mut<ScreenshotJob>();
    if (fight == nullptr || !fight->on || job == nullptr || job->taken) return;
    job->target_frame = job->frame_counter + 2;  // not this frame
    const auto* ticks = world.get_resource<gs_sim::TickCount>();
    const std::uint64_t tick = ticks != nullptr ? ticks->value : 0;
    if (tick > 120 * 30) {
        child_run::report("the fight showed no swing with a number over the goblin by tick " + std::to_string(tick) + "\n");
        std::_Exit(3);
    }
    const auto& index = world.resource<gs_sim::SimIndex>();
    std::optional<glm::vec3> goblin;
    float through = 0.0f;
    whorl::query<const gs_client::ModelBody&>(world).for_each([&](const gs_client::ModelBody& body) {
        if (body.row == nullptr || body.row->key != "GoblinAxe" || body.mode != 3) return;
        const auto e = index.get(body.sim_id);
        if (!e || !world.is_alive(*e)) return;
        const auto* melee = world.get<gs_sim::Melee>(*e);
        const auto* pos = world.get<whorl::physics::Position>(*e);
        if (melee == nullptr || pos == nullptr || !melee->attack || melee->attack->source != 2) return;
        const float f = static_cast<float>(melee->attack->tick) /
                        static_cast<float>(std::max<std::uint32_t>(melee->attack->total_ticks, 1));
        if (f < 0.2f || f > 0.8f) return;
        goblin = pos->value;
        through = f;
    });
    if (!goblin) return;
    std::optional<std::string> number;
    whorl::query<const gs_client::WorldLabel&, const whorl::ui::Text&>(world).for_each(
        [&](const gs_client::WorldLabel& label, const whorl::ui::Text& text) {
            if (!label.lifetime || label.follow || label.age > 0.5f) return;
            const glm::vec2 d(label.offset.x - goblin->x, label.offset.y - goblin->y);
            if (glm::length(d) < 100.0f) number = text.value;
        });
    std::size_t swords = 0;
    whorl::query<whorl::Entity, whorl::With<gs_client::PlaceholderSword>>(world).for_each([&](whorl::Entity) { ++swords; });
    bool dummy = false;
    whorl::query<const gs_client::HealthLabel&, const whorl::Visibility&>(world).for_each(
        [&](const gs_client::HealthLabel& label, const whorl::Visibility& v) {
            dummy = dummy || (label.name == "Training Dummy" && v == whorl::Visibility::Inherited);
        });
    // The view sword hung right of the middle (at rest or winding up, not
    // across the view mid-swing or raised in guard), so that its blade shows
    // lower right.
    bool right = false;
    whorl::query<const whorl::Transform&, whorl::With<gs_client::ViewSword>>(world).for_each(
        [&](const whorl::Transform& t) { right = t.translation.x > 0.2f; });
    if (!number || swords == 0 || !dummy || !right) return;
    std::cerr << "the shot: tick " << tick << ", the goblin's swing " << through << " through, number " << *number
              << "\n";
    job->target_frame = job->frame_counter + 1;
}

// Carries the hero to a spot of the test room once it stands in it (the
// room's own start is fixed; the developer's start point is the arena's).
struct PlaceAt {
    std::optional<glm::vec3> at;
};

void place_step(whorl::World& world) {
    auto& place = world.resource_mut<PlaceAt>();
    if (!place.at) return;
    const auto id = world.resource<gs_client::LocalPlayer>().id;
    const auto e = id ? world.resource<gs_sim::SimIndex>().get(*id) : std::nullopt;
    auto* p = e ? world.get_mut<whorl::physics::Position>(*e) : nullptr;
    if (p == nullptr) return;
    p->value = *place.at;
    place.at.reset();
}

void kill_step(whorl::World& world) {
    place_step(world);
    hold_shot_for_the_fight(world);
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
    std::optional<glm::vec3> place_at = std::nullopt;
};

// The case's name where a test list shows its parameter, not its bytes.
void PrintTo(const ActorShot& k, std::ostream* os) { *os << k.file; }

int take(const ActorShot& k) {
    shot_runner::Program p("actor_shots");
    std::vector<std::string> args = k.args;
    args.insert(args.end(), {"--screenshot", (kShots / k.file).string(), "--profile", p.profile().string()});
    if (!p.build(args)) return 2;
    // One simulation tick a frame whatever a frame takes to draw: on a loaded
    // machine the wall clock would play more of the fight (and of the hits
    // on the player) before a case's frame count is reached. Each frame waits
    // for the loads it started, so the models are in by a case's frame there
    // as on an idle machine.
    p.fixed_clock(whorl::Duration::from_nanos(33'333'333));
    p.app.insert_resource(KillAt{k.kill_at, 0});
    p.app.insert_resource(PlaceAt{k.place_at});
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
    } else if (name == "actor_views.png") {
        // The fight seen past the goblin: its white damage number above the
        // middle, its green skin below it, the sword's grey blade right of
        // the middle, the dummy's pale label off to a side, the reticle in
        // the centre and the skill texts lower left.
        // The number's white, barely faded over the wall: no brick is that blue.
        const auto white = [](const unsigned char* c) { return c[0] >= 215 && c[1] >= 200 && c[2] >= 190; };
        const auto green = [](const unsigned char* c) { return c[1] >= c[0] && c[1] > c[2] + 60; };
        const auto grey = [](const unsigned char* c) {
            return c[0] >= 25 && c[0] <= 140 && std::abs(c[0] - c[1]) < 14 && std::abs(c[1] - c[2]) < 14;
        };
        const auto pale = [](const unsigned char* c) { return c[0] > 200 && c[1] > 200 && c[2] > 170; };
        EXPECT_GT(pic->count(0.42f, 0.15f, 0.58f, 0.47f, white), 40) << "no number over the goblin";
        EXPECT_GT(pic->count(0.3f, 0.55f, 0.7f, 1.0f, green), 1500) << "no goblin below the number";
        EXPECT_GT(pic->count(0.55f, 0.3f, 0.85f, 0.84f, grey), 2000) << "no sword lower right";
        EXPECT_GT(pic->count(0.0f, 0.3f, 0.4f, 0.5f, pale) + pic->count(0.6f, 0.3f, 1.0f, 0.5f, pale), 150)
            << "no dummy label beside the fight";
        EXPECT_GT(pic->count(0.49f, 0.48f, 0.51f, 0.52f, bright), 10) << "no reticle in the centre";
        EXPECT_GT(pic->count(0.0f, 0.9f, 0.2f, 1.0f, bright), 200) << "no skill text lower left";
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
        // From the far side of the goblin the fight has the dummy beyond it, in view.
        ActorShot{"actor_views.png", {"--test-room", "--auto-fight"}, std::nullopt, glm::vec3(650, 150, 92)},
        ActorShot{"arena_roster.png", {"--arena", "--peaceful", "--start-at", "0,-2400,92", "--frames", "60"}}),
    [](const ::testing::TestParamInfo<ActorShot>& param) {
        std::string n = param.param.file;
        return n.substr(0, n.find('.'));
    });

}  // namespace
}  // namespace gs_game
