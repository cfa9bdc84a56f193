/*
 * Checks how monsters are drawn as placeholder figures and how the auto-fight steers the player
 * against them. The pose and the look table are tested on plain values; the rest runs in a client
 * world through the Figures fixture. There a figure and its simulation entity are separate and
 * meet through the SimId, so a test must index a monster before it animates the figure. Simulation
 * positions are in centimetres with Z up, figure transforms in metres with Y up.
 */
#include "gs_client/views/monster_view.hpp"

#include <cmath>

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/core/command.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

using namespace gs_client;
using gs_client::testing::Client;

namespace {

// Builds a Melee caught in the middle of an attack. Tick and total count from the attack's start,
// and a window is a begin and end tick in that same count.
gs_sim::Melee attacking(std::uint32_t tick, std::uint32_t total,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> windows) {
    gs_sim::Melee m;
    gs_sim::MeleeAttack a;
    a.tick = tick;
    a.total_ticks = total;
    a.windows = std::move(windows);
    m.attack = a;
    return m;
}

// The pose moves from rest to (0.25, 1.9) at the window's start, on to (-0.3, -1.5) at its end,
// then back to rest by the last tick. At tick 25 of a 20 to 30 window the lean is (0.25 - 0.3) / 2
// = -0.025 and the swing (1.9 - 1.5) / 2 = 0.2. Zero health overrides the attack and lays the body
// down.
TEST(MonsterBodyPose, ThroughAnAttack) {
    struct Case {
        const char* what;
        gs_sim::Melee melee;
        double health;
        float lean, swing;
    };
    const Case cases[] = {
        {"idle", gs_sim::Melee{}, 10.0, 0.0f, 0.0f},
        {"wind-up half way", attacking(10, 40, {{20, 30}}), 10.0, 0.125f, 0.95f},
        {"start of the window", attacking(20, 40, {{20, 30}}), 10.0, 0.25f, 1.9f},
        {"half the window", attacking(25, 40, {{20, 30}}), 10.0, -0.025f, 0.2f},
        {"end of the recovery", attacking(40, 40, {{20, 30}}), 10.0, 0.0f, 0.0f},
        {"dead mid-swing", attacking(25, 40, {{20, 30}}), 0.0, -1.45f, 0.0f},
        // Held at the wind-up's end pose, not turned by the tick count.
        {"no windows, start", attacking(0, 40, {}), 10.0, 0.0f, 0.0f},
        {"no windows, tick 30", attacking(30, 40, {}), 10.0, 0.25f, 1.9f},
        // A second window lies past the first: held at the first window's end.
        {"second window", attacking(37, 40, {{10, 20}, {35, 39}}), 10.0, -0.3f, -1.5f},
    };
    for (const Case& c : cases) {
        const BodyPose p = monster_body_pose(c.melee, {c.health, 10.0});
        EXPECT_NEAR(p.lean, c.lean, 1e-5f) << c.what;
        EXPECT_NEAR(p.swing, c.swing, 1e-5f) << c.what;
        // The limits are the table's own extremes, the fallen lean and the wound-up swing, so no
        // pose may overshoot them.
        EXPECT_TRUE(std::abs(p.lean) <= 1.45f && std::abs(p.swing) <= 1.9f) << c.what;
    }
}

// Names are matched with their case: lower-case rat gets the default look, which is also what
// GoblinAxe has.
TEST(MonsterLooks, TableDefaultsAndLabelHeights) {
    EXPECT_EQ(monster_placeholder_look("GoblinAxe"), MonsterLook{});
    EXPECT_EQ(monster_placeholder_look("Executioner").weapon, 0);
    const MonsterLook boar = monster_placeholder_look("Boar");
    EXPECT_TRUE(boar.four_legged);
    EXPECT_FLOAT_EQ(boar.height, 1.2f);
    EXPECT_FLOAT_EQ(boar.radius, 0.4f);
    EXPECT_EQ(monster_placeholder_look("rat"), MonsterLook{});
    EXPECT_NEAR(monster_label_offset(monster_placeholder_look("Rat")), 1.0f, 1e-4f);
    EXPECT_NEAR(monster_label_offset(monster_placeholder_look("Cyclop")), 305.0f, 1e-3f);
}

class Figures : public ::testing::Test {
protected:
    void SetUp() override {
        // Both stores must exist before figure() asks for them, and a store the client already has
        // is left alone.
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(c.app);
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
            c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        c.frames(1);
    }
    // Spawning goes through a command buffer, so the root's id is known at once, but the figure
    // can be read from the world after apply and not before.
    whorl::Entity figure(std::uint64_t id, std::string_view name) {
        PlaceholderAssets& shared = placeholder_assets(c.world());
        whorl::CommandBuffer buffer(c.world());
        whorl::Commands cmd(buffer);
        const auto root = monster_placeholder_spawn(
            cmd, gs_sim::SimId{id}, name, c.res<whorl::Assets<whorl::gfx::Mesh>>(),
            c.res<whorl::Assets<whorl::gfx::StandardMaterial>>(), c.res<whorl::AssetServer>(), shared);
        buffer.apply(c.world());
        return root;
    }
    // Counts the parts below e without e itself, so an entity without children gives 0 and parts
    // nested under other parts are included.
    std::size_t descendants(whorl::Entity e) {
        std::size_t n = 0;
        if (const auto* ch = c.world().get<whorl::Children>(e))
            for (auto k : ch->entities) n += 1 + descendants(k);
        return n;
    }
    // Makes the simulation side of a monster and indexes it; figure() with the same id makes the
    // visible side. Maximum health is 10.
    whorl::Entity monster(std::uint64_t id, glm::vec3 at, double health) {
        const auto e = c.world().spawn(gs_sim::SimId{id}, gs_sim::Kind::Monster, whorl::physics::Position{at},
                                       gs_sim::Aim{0.5f, 0.0f}, gs_sim::Melee{}, gs_sim::Health{health, 10.0});
        c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    }
    Client c;
};

TEST_F(Figures, PartsByLook) {
    // Body, head, two ears, the arm and the club's two parts.
    EXPECT_EQ(descendants(figure(1, "GoblinAxe")), 7u);
    // Body, four legs, the head pivot, the head and two tusks.
    EXPECT_EQ(descendants(figure(2, "Boar")), 9u);
    // Body, head, arm, the bow's two limbs and its string.
    EXPECT_EQ(descendants(figure(3, "SkeletonBow")), 6u);
}

TEST_F(Figures, PlacedLaidDownAndRemoved) {
    const auto sim = monster(5, {100.0f, 200.0f, 90.0f}, 10.0);
    const auto root = figure(5, "GoblinAxe");
    monster_view_animate(c.world());
    // (100, 200, 90) in centimetres becomes (1.0, 0.9, 2.0) in metres, with Y and Z changing
    // places.
    EXPECT_EQ(c.world().get<whorl::Transform>(root)->translation, glm::vec3(1.0f, 0.9f, 2.0f));
    c.world().get_mut<gs_sim::Health>(sim)->current = 0.0;
    monster_view_animate(c.world());
    EXPECT_NEAR(c.world().get<whorl::Transform>(root)->translation.y, 0.3f, 1e-5f);
    // Taking the id out of the index is enough to remove the figure, although the simulation
    // entity itself still lives.
    c.res<gs_sim::SimIndex>().remove(gs_sim::SimId{5});
    monster_view_animate(c.world());
    EXPECT_FALSE(c.world().is_alive(root));
}

TEST_F(Figures, AutoFightSteering) {
    const auto me = c.world().spawn(gs_sim::SimId{1}, gs_sim::Kind::Player,
                                    whorl::physics::Position{{0, 0, 90}}, gs_sim::Melee{},
                                    gs_sim::Health{50.0, 50.0});
    c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{1}, me);
    c.res<LookAngles>() = LookAngles{1.0f, 0.3f};
    // Without a monster there is no target, and the look angles must stay as they were set.
    AutoFightChoice none = auto_fight_aim(c.world(), gs_sim::SimId{1}, false);
    EXPECT_FALSE(none.target);
    EXPECT_EQ(c.res<LookAngles>().yaw, 1.0f);

    const auto goblin = monster(2, {150, 0, 90}, 10.0);
    monster(3, {-150, 0, 90}, 10.0);  // as near, later in id order
    // At 150 cm the choice is to stand still and strike. The tie in distance goes to the lower id,
    // and the aim is written straight into LookAngles: yaw 0 faces along +X, towards the goblin.
    AutoFightChoice strike = auto_fight_aim(c.world(), gs_sim::SimId{1}, false);
    EXPECT_EQ(strike.target, gs_sim::SimId{2});
    EXPECT_EQ(strike.move, glm::vec2(0.0f));
    EXPECT_EQ(strike.attack, 0);
    EXPECT_EQ(strike.guard, 0);
    EXPECT_FLOAT_EQ(c.res<LookAngles>().pitch, -0.12f);
    EXPECT_FLOAT_EQ(c.res<LookAngles>().yaw, 0.0f);

    *c.world().get_mut<gs_sim::Melee>(goblin) = attacking(3, 40, {{20, 30}});
    // The goblin is at tick 3, before its window opens at 20, and the answer changes from striking
    // to guarding.
    AutoFightChoice hold = auto_fight_aim(c.world(), gs_sim::SimId{1}, false);
    EXPECT_EQ(hold.attack, 2);
    EXPECT_EQ(hold.guard, 1);

    c.world().get_mut<whorl::physics::Position>(goblin)->value = {400, 0, 90};
    // Monster 3 must die here, or at 150 cm it would be nearer than the goblin at 400.
    c.world().get_mut<gs_sim::Health>(c.res<gs_sim::SimIndex>().get(gs_sim::SimId{3}).value())->current = 0;
    AutoFightChoice walk = auto_fight_aim(c.world(), gs_sim::SimId{1}, false);
    EXPECT_EQ(walk.move, glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(walk.attack, 2);
    EXPECT_EQ(walk.guard, 0);
}

}  // namespace
