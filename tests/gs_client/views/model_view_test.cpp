/*
 * Checks how a monster's model files and clips are chosen and how its animation follows the
 * simulation. The plain tests call the table, path and montage helpers directly, while the
 * Animated fixture builds a ModelBody by hand and ties it to a simulated monster through a SimId
 * and the SimIndex. Its tests change simulation components, run model_view_update themselves and
 * read the result back from ModelBody, AnimationPlayer and Transform. Montage time comes from
 * simulation ticks at 30 per second, so the tests set tick values instead of waiting for frames.
 */
#include "gs_client/views/model_view.hpp"

#include "../client_fixture.hpp"
#include "whorl/anim.hpp"
#include "whorl/assets.hpp"
#include "whorl/query.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/transform.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include <glm/gtc/quaternion.hpp>
#include <cmath>

using namespace gs_client;
using gs_client::testing::Client;
using gs_client::testing::LogLines;

namespace {

// The prefix matches whatever its case, the underscores after it go too, and the rest is
// lowercased. A name that lacks the prefix is kept whole: "Mimic01_idle" does not begin with
// "M_Mimic01", so it is only lowercased.
TEST(ModelTable, ClipNames) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"M_Goblin_Axe_Attack1", "M_Goblin_Axe", "attack1"},
        {"m_goblin_axe__Idle", "M_GOBLIN_AXE", "idle"},
        {"Death", "M_Zombie", "death"},
        {"M_Zombie", "M_Zombie", ""},
        {"Mimic01_idle", "M_Mimic01", "mimic01_idle"},
    };
    for (auto [name, prefix, want] : cases) EXPECT_EQ(clip_name_strip_prefix(name, prefix), want) << name;
}

TEST(ModelTable, RowsAndPaths) {
    // Row names are case-sensitive: this spelling finds nothing, while "GoblinAxe" below has a
    // row.
    EXPECT_EQ(monster_model_row("goblinaxe"), nullptr);
    const MonsterModel* mimic = monster_model_row("Mimic03");
    ASSERT_NE(mimic, nullptr);
    EXPECT_EQ(monster_model_skeleton_path(*mimic),
              "models/Gloomspindle/Content/ZHQ/Character/Monster/M_Mimic03/SKM_M_Mimic03.glb");
    const auto clips = monster_model_clip_paths(*mimic);
    ASSERT_EQ(clips.size(), 7u);
    // Mimic03 has its own skeleton but takes its clips from the M_Mimic02 folder, so a clip path
    // cannot be derived from the skeleton's path.
    EXPECT_EQ(clips[0],
              "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Mimic02/Animation/M_Mimic02_attack1.glb");
    const MonsterModel* goblin = monster_model_row("GoblinAxe");
    ASSERT_NE(goblin, nullptr);
    EXPECT_EQ(monster_model_clip_paths(*goblin).size(), 16u);
    EXPECT_EQ(goblin->run_speed, 150.0f);
    EXPECT_EQ(monster_model_clip_paths(*monster_model_row("TotemLava")).back(),
              "animations/Gloomspindle/Content/ZHQ/Character/Monster/M_Totem/Animation/M_Totem06_Idle1.glb");
    EXPECT_EQ(monster_model_row("CuresdKing")->walk, "WalkFront");
    EXPECT_EQ(monster_model_row("Tentacle")->walk, "");
}

TEST(ModelTable, ViewerPaths) {
    // Two dots are refused only as a whole path component, so "a..b.glb" passes while "a/../b.glb"
    // fails even though it would resolve inside the folder. Backslashes count as separators as
    // well, and a leading slash or a drive letter is refused.
    const std::pair<const char*, bool> cases[] = {
        {"models/a.glb", true},     {"a/../b.glb", false}, {"../b.glb", false}, {"/etc/x.glb", false},
        {"C:/x.glb", false},        {"a\\..\\b.glb", false}, {"", false},       {"a..b.glb", true}};
    for (auto [path, ok] : cases) EXPECT_EQ(model_path_is_safe(path), ok) << path;
}

TEST(ModelTable, UnsafeViewerPathIsRefusedWithOneWarning) {
    Client c;
    c.frames(1);
    LogLines logs;
    // An unchanged count shows that the path is judged before anything is spawned.
    const std::size_t before = c.world().entity_count();
    EXPECT_FALSE(anim_graph_add_clip(c.world(), "../outside.glb", 0, {0, 0, 0}, 0.0f));
    EXPECT_EQ(c.world().entity_count(), before);
    EXPECT_EQ(logs.matching("--model").size(), 1u);
    EXPECT_EQ(logs.matching("WARN").size(), 1u);
}

TEST(ModelTable, TheViewerModelStandsAtItsSpotTurnedByItsYaw) {
    Client c;
    c.frames(1);
    c.world().init_resource<whorl::Assets<whorl::AnimationGraph>>();  // the headless client has no animation
    const auto e = anim_graph_add_clip(c.world(), "Models/Viewer/none.glb", 2, {1, 2, 3}, 1.5f);
    ASSERT_TRUE(e);
    ASSERT_TRUE(c.world().get<PlayClip>(*e));
    const auto& t = *c.world().get<whorl::Transform>(*e);
    EXPECT_EQ(t.translation, glm::vec3(1, 2, 3));
    // The axis is checked as well as the angle, because a turn of -1.5 about y also reports an
    // angle of 1.5, with its axis pointing down.
    EXPECT_NEAR(glm::angle(t.rotation), 1.5f, 1e-5f);
    EXPECT_NEAR(glm::axis(t.rotation).y, 1.0f, 1e-5f);
}

TEST(ModelTable, MissingFilesLoadNothing) {
    Client c;
    c.frames(1);
    whorl::CommandBuffer buffer(c.world());
    whorl::Commands cmd(buffer);
    // GoblinAxe has a row, so this load fails after the row lookup, while NoSuchKind fails at it.
    // In both cases no half-built model may be left in the command buffer.
    EXPECT_FALSE(monster_model_load(c.world(), cmd, gs_sim::SimId{1}, "GoblinAxe"));
    EXPECT_FALSE(monster_model_load(c.world(), cmd, gs_sim::SimId{1}, "NoSuchKind"));
    EXPECT_TRUE(buffer.empty());
}

TEST(ModelTable, MontageSegments) {
    // The fields are the clip, its start in the montage, the first and last second used of the
    // clip, and the play rate. At 1.25 s Swing2 has run for 0.25 s at rate 2 from 0.2 s, which
    // gives 0.7 s. At 3.0 s the same sum gives 4.2 s, so it is held at 1.2 s.
    const std::vector<gs_sim::AnimSegment> list{{"Swing1", 0.0f, 0.0f, 1.0f, 1.0f},
                                                {"Swing2", 1.0f, 0.2f, 1.2f, 2.0f}};
    EXPECT_EQ(montage_segment_at(list, 0.5f).first->anim, "Swing1");
    EXPECT_FLOAT_EQ(montage_segment_at(list, 0.5f).second, 0.5f);
    EXPECT_EQ(montage_segment_at(list, 1.25f).first->anim, "Swing2");
    EXPECT_FLOAT_EQ(montage_segment_at(list, 1.25f).second, 0.7f);
    // Held at the animation's end once the segment has run out.
    EXPECT_FLOAT_EQ(montage_segment_at(list, 3.0f).second, 1.2f);
    EXPECT_EQ(montage_segment_at({}, 1.0f).first, nullptr);
}

// A goblin model whose graph is built by hand, driven from a simulated goblin.
class Animated : public ::testing::Test {
protected:
    void SetUp() override {
        c.frames(1);
        auto& w = c.world();
        sim = w.spawn(gs_sim::SimId{5}, gs_sim::Kind::Monster, whorl::physics::Position{{100, 200, 90}},
                      gs_sim::Aim{0.0f, 0.0f}, gs_sim::Melee{}, gs_sim::Health{40.0, 40.0},
                      gs_sim::CharacterState{});
        // The view reaches the monster through this index, so spawning the entity is not enough.
        // Without the entry the next update would remove the model.
        c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{5}, sim);
        gs_sim::MonsterKit kit;
        gs_sim::KitAbility swing;
        swing.name = "AM_Goblin_Axe_Attack1";
        swing.duration = 2.0f;
        kit.abilities.push_back(swing);
        w.insert(sim, std::move(kit));
        player = w.spawn(whorl::AnimationPlayer{});
        ModelBody body;
        body.sim_id = gs_sim::SimId{5};
        body.row = monster_model_row("GoblinAxe");
        body.player = player;
        std::map<std::string, ModelBody::Clip, std::less<>> map;
        const char* names[] = {"idle1", "walkfront", "movefront", "hitreact_front", "death", "attack1"};
        // Nodes count from 1 and lengths grow with them: idle1 is node 1 and lasts 1 s, attack1 is
        // node 6 and lasts 6 s. The tests below expect these numbers, so reordering the names
        // changes their results.
        for (std::uint32_t i = 0; i < 6; ++i) map[names[i]] = ModelBody::Clip{i + 1, 1.0f + static_cast<float>(i)};
        body.clip_map = std::move(map);
        body.graph = whorl::Handle<whorl::AnimationGraph>{};
        model = w.spawn(std::move(body), whorl::Transform{}, whorl::Visibility::Inherited);
    }
    // Each call is a full view update, not just a read: it can start clips, use up hit time and
    // move the model. The client's clock stands still between calls, so each update sees the same
    // frame delta.
    std::optional<whorl::AnimationNodeIndex> playing() {
        model_view_update(c.world());
        return c.world().get<ModelBody>(model)->playing;
    }
    void speed(float v) { c.world().get_mut<gs_sim::CharacterState>(sim)->velocity = {v, 0.0f, 0.0f}; }
    Client c;
    whorl::Entity sim, player, model;
};

TEST_F(Animated, ClipsFromTheState) {
    EXPECT_EQ(playing(), 1u);  // idle
    speed(21.0f);
    EXPECT_EQ(playing(), 2u);  // walk
    speed(150.0f);
    EXPECT_EQ(playing(), 2u);  // exactly 150 is still walking
    // The run clip needs a speed strictly above the row's run_speed, which is 150 for GoblinAxe.
    speed(151.0f);
    EXPECT_EQ(playing(), 3u);  // run
    speed(0.0f);
    // The drop from 40 to 30 between two updates is what starts the reaction; the goblin is
    // standing still and would otherwise idle.
    c.world().get_mut<gs_sim::Health>(sim)->current = 30.0;
    EXPECT_EQ(playing(), 4u);  // hit reaction
    // The reaction lasts 0.6 s, and the update that starts it already takes one frame's delta off.
    EXPECT_NEAR(c.world().get<ModelBody>(model)->hit_time, 0.6f - c.world().resource<whorl::Time>().delta_secs(),
                1e-5f);
    const auto translation = c.world().get<whorl::Transform>(model)->translation;
    EXPECT_NEAR(translation.y, 0.0f, 1e-6f);  // the origin 90 cm below the body's centre
}

TEST_F(Animated, AttackFollowsTheSimulationClockAndDeathWins) {
    gs_sim::MeleeAttack a;
    a.source = 2;
    a.variant = 0;
    a.total_ticks = 60;
    a.tick = 30;
    c.world().get_mut<gs_sim::Melee>(sim)->attack = a;
    EXPECT_EQ(playing(), 6u);
    // Half the attack: half the montage, scaled to the clip's 6 s length.
    const auto* active = c.world().get<whorl::AnimationPlayer>(player)->animation(6);
    ASSERT_NE(active, nullptr);
    // The clip does not advance by itself. The view sets its position from the attack's tick, so
    // the animation cannot drift from the simulation.
    EXPECT_EQ(active->speed(), 0.0f);
    EXPECT_NEAR(active->seek_time(), 3.0f, 1e-4f);
    // The attack is still set and the health has just dropped, so death has to win over both the
    // swing and the hit reaction.
    c.world().get_mut<gs_sim::Health>(sim)->current = 0.0;
    EXPECT_EQ(playing(), 5u);
}

TEST(ModelTable, AChargeLoopsUntilItsRelease) {
    // The values are the loop's start, its end and the release time. At 1.3 s the time is 0.4 +
    // (0.9 mod 0.6) = 0.7. From the release at 2.5 s it goes on from the loop's end, so 3.0 s
    // gives 1.0 + 0.5 = 1.5. The last case has a loop of no length, where the time passes through
    // unchanged.
    const gs_sim::KitChargeLoop loop{0.4f, 1.0f, 2.5f};
    struct Case {
        float t;
        std::optional<gs_sim::KitChargeLoop> loop;
        float want;
    };
    const Case cases[] = {{0.2f, loop, 0.2f},  {0.7f, loop, 0.7f},  {1.3f, loop, 0.7f},
                          {2.5f, loop, 1.0f},  {3.0f, loop, 1.5f},  {1.3f, std::nullopt, 1.3f},
                          {1.5f, gs_sim::KitChargeLoop{1.0f, 1.0f, 2.0f}, 1.5f}};
    for (const Case& c : cases) EXPECT_NEAR(kit_attack_montage_time(c.t, c.loop), c.want, 1e-5f) << c.t;
}

TEST_F(Animated, AChargedAttackHoldsItsLoopOnTheSimulationClock) {
    auto* kit = c.world().get_mut<gs_sim::MonsterKit>(sim);
    kit->abilities[0].duration = 3.0f;
    kit->abilities[0].charge_loop = gs_sim::KitChargeLoop{0.4f, 1.0f, 2.5f};
    // This segment maps montage time straight onto clip time. Without it the 3 s montage would be
    // stretched over the 6 s clip, and 0.7 s would become 1.4 s.
    c.world().get_mut<ModelBody>(model)->attack_segments[0] = {{"M_Goblin_Axe_Attack1", 0.0f, 0.0f, 2.0f, 1.0f}};
    gs_sim::MeleeAttack a;
    a.source = 2;
    a.total_ticks = 90;
    a.tick = 39;  // 1.3 s: back in the loop at 0.7 s
    c.world().get_mut<gs_sim::Melee>(sim)->attack = a;
    EXPECT_EQ(playing(), 6u);
    EXPECT_NEAR(c.world().get<whorl::AnimationPlayer>(player)->animation(6)->seek_time(), 0.7f, 1e-4f);
}

TEST_F(Animated, ABehaviourTasksMontageFollowsTheTicksSinceItBegan) {
    auto& w = c.world();
    gs_sim::MonsterAi ai;
    ai.active = true;
    w.insert(sim, ai);
    EXPECT_EQ(playing(), 1u);  // idle
    // The pair holds an index into the kit's task_montages and the tick at which the task began,
    // so montage time is (current tick - 90) / 30.
    w.get_mut<gs_sim::MonsterAi>(sim)->task_montage = std::pair<std::uint8_t, std::uint32_t>{0, 90};
    w.get_mut<gs_sim::MonsterKit>(sim)->task_montages = {{"BTT_Goblin_Taunt_C", "AM_Goblin_Axe_Taunt", 2.0f}};
    // Segments as the montage reader gives them: nothing before 0.5 s.
    w.get_mut<ModelBody>(model)->task_segments[0] = {{"M_Goblin_Axe_Attack1", 0.5f, 0.0f, 6.0f, 1.0f}};
    c.res<gs_sim::TickCount>().value = 100;  // 0.33 s
    EXPECT_EQ(playing(), 1u);  // nothing started: still the idle
    // The mode changes as soon as the task begins, even while its montage has no clip to show yet.
    EXPECT_EQ(w.get<ModelBody>(model)->mode, 8);
    c.res<gs_sim::TickCount>().value = 120;  // 1.0 s: half a second into the segment
    EXPECT_EQ(playing(), 6u);
    const auto* active = w.get<whorl::AnimationPlayer>(player)->animation(6);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->speed(), 0.0f);
    EXPECT_NEAR(active->seek_time(), 0.5f, 1e-4f);
    // The mode's tick is the task's own start, not the tick at which the view first noticed it.
    EXPECT_EQ(w.get<ModelBody>(model)->mode_tick, 90u);
    // The task ends: the locomotion clip returns.
    w.get_mut<gs_sim::MonsterAi>(sim)->task_montage.reset();
    EXPECT_EQ(playing(), 1u);
    // An index outside the kit's list reads nothing and plays nothing.
    w.get_mut<gs_sim::MonsterAi>(sim)->task_montage = std::pair<std::uint8_t, std::uint32_t>{3, 120};
    EXPECT_EQ(playing(), 1u);
    // Entry 3 has to exist, since at() throws otherwise, and it holds no segments.
    EXPECT_TRUE(w.get<ModelBody>(model)->task_segments.at(3).empty());
    EXPECT_EQ(w.get<ModelBody>(model)->mode, 8);
}

TEST_F(Animated, GoneObjectsLoseTheirModel) {
    // The simulated entity itself stays alive here; losing its index entry is enough for the model
    // to go.
    c.res<gs_sim::SimIndex>().remove(gs_sim::SimId{5});
    model_view_update(c.world());
    EXPECT_FALSE(c.world().is_alive(model));
}

TEST_F(Animated, KitScaleAndTheDragonsRunLoop) {
    auto bp = std::make_shared<gs_sim::MonsterBp>();
    bp->mesh_scale = 1.5f;
    c.world().get_mut<gs_sim::MonsterKit>(sim)->bp = bp;
    playing();
    EXPECT_EQ(c.world().get<whorl::Transform>(model)->scale, glm::vec3(1.5f));
    // A dragon with nothing to show loops its run clip, whatever its state.
    c.world().insert(sim, gs_sim::ShadowDragon{});
    // At rest a goblin would idle on node 1, so node 3 comes from the dragon component alone. This
    // loop runs at normal speed, unlike attack clips, which are held at speed 0 and positioned by
    // tick.
    speed(0.0f);
    EXPECT_EQ(playing(), 3u);
    EXPECT_EQ(c.world().get<ModelBody>(model)->mode, 255);
    const auto* active = c.world().get<whorl::AnimationPlayer>(player)->animation(3);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->speed(), 1.0f);
}

TEST_F(Animated, TheTreantSwingsAgainAndFinishesBeforeIdling) {
    auto& w = c.world();
    gs_sim::Treant treant;
    treant.target = std::pair<gs_sim::SimId, std::uint32_t>{gs_sim::SimId{5}, 0};
    const auto tree = w.spawn(gs_sim::SimId{6}, whorl::physics::Position{{0, 0, 90}}, treant);
    c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{6}, tree);
    const auto tree_player = w.spawn(whorl::AnimationPlayer{});
    ModelBody body;
    body.sim_id = gs_sim::SimId{6};
    body.row = monster_model_row("GoblinAxe");
    body.player = tree_player;
    std::map<std::string, ModelBody::Clip, std::less<>> map;
    map["attack2"] = ModelBody::Clip{7, 1.0f};
    map["idle1"] = ModelBody::Clip{8, 2.0f};
    body.clip_map = std::move(map);
    body.graph = whorl::Handle<whorl::AnimationGraph>{};
    const auto m = w.spawn(std::move(body), whorl::Transform{}, whorl::Visibility::Inherited);
    auto& ticks = c.res<gs_sim::TickCount>().value;
    const std::uint64_t t0 = ticks;
    // Returns a copy of the body as it stands after an update at the given tick.
    auto step = [&](std::uint64_t at) {
        c.res<gs_sim::TickCount>().value = at;
        model_view_update(w);
        return *w.get<ModelBody>(m);
    };
    EXPECT_EQ(step(t0).mode_tick, t0);
    EXPECT_EQ(w.get<ModelBody>(m)->playing, 7u);
    // Facing the goblin at (100, 200): pi/2 - atan2(200, 100).
    const glm::quat want = glm::angleAxis(1.5707964f - std::atan2(200.0f, 100.0f), glm::vec3(0, 1, 0));
    // A quaternion and its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(w.get<whorl::Transform>(m)->rotation, want)), 1.0f, 1e-5f);
    // The swing lasts 30 ticks. After 26 it is at 0.87 and carries on; after 27 it reaches 0.9 and
    // a new one starts.
    EXPECT_EQ(step(t0 + 26).mode_tick, t0);
    EXPECT_EQ(step(t0 + 27).mode_tick, t0 + 27);  // 0.9 of the swing's second
    w.get_mut<gs_sim::Treant>(tree)->target.reset();
    // The second swing began at t0 + 27, so it is 23 ticks old here and keeps playing without a
    // target. At t0 + 57 its full 30 ticks are over and the idle may start.
    EXPECT_EQ(step(t0 + 50).mode, 3);  // the last swing runs out
    EXPECT_EQ(step(t0 + 57).mode, 0);
    EXPECT_EQ(w.get<ModelBody>(m)->playing, 8u);
}

}  // namespace
