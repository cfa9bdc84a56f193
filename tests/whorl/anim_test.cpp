/*
 * Checks the animation code from single curves up to a whole app. The first tests sample
 * keyframes, compare binding ids and drive play heads and fades by hand, with no app. The later
 * ones build a Rig, whose app advances a quarter second per update, and read the pose from a bone
 * entity that is tied to its player by a binding id. Expected poses are worked out from the same
 * ramp of 0, 10 and 20 at 0, 1 and 2 seconds.
 */
#include "whorl/anim.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "whorl/time.hpp"
#include "whorl/transform.hpp"

using namespace whorl;

namespace {

// The one-number vectors fill y and z as well as x, so at half a second the linear ramp gives (5,
// 5, 5). The blend test below counts on that y.
Keyframes<glm::vec3> ramp(Interpolation i) {
    Keyframes<glm::vec3> k;
    k.interpolation = i;
    k.times = {0.0f, 1.0f, 2.0f};
    if (i == Interpolation::CubicSpline) {
        // in-tangent, value, out-tangent per key; zero tangents ease in and out.
        k.values = {glm::vec3(0), glm::vec3(0), glm::vec3(0), glm::vec3(0), glm::vec3(10),
                    glm::vec3(0), glm::vec3(0), glm::vec3(20), glm::vec3(0)};
    } else {
        k.values = {glm::vec3(0), glm::vec3(10), glm::vec3(20)};
    }
    return k;
}

// Step keeps a key's value until the next key's time and takes the new value exactly on it: 10 at
// both 1.0 and 1.99. Times outside the keys give the first or last value, so -1 reads 0 and 9
// reads 20.
TEST(AnimSample, StepLinearCubicAndClamping) {
    struct Case {
        Interpolation interp;
        float t;
        float want;
    };
    // With zero tangents the cubic case is 10 * (3t^2 - 2t^3) in the first second: at 0.25 that is
    // 10 * (0.1875 - 0.03125) = 1.5625, where a straight line would give 2.5.
    const Case cases[] = {
        {Interpolation::Step, 0.5f, 0.0f},         {Interpolation::Step, 1.0f, 10.0f},
        {Interpolation::Step, 1.99f, 10.0f},       {Interpolation::Linear, 0.25f, 2.5f},
        {Interpolation::Linear, 1.5f, 15.0f},      {Interpolation::Linear, -1.0f, 0.0f},
        {Interpolation::Linear, 9.0f, 20.0f},      {Interpolation::CubicSpline, 0.5f, 5.0f},
        {Interpolation::CubicSpline, 0.25f, 1.5625f}, {Interpolation::CubicSpline, 2.0f, 20.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(sample(ramp(c.interp), c.t).x, c.want, 1e-4f)
            << static_cast<int>(c.interp) << " at " << c.t;
    }
    // Rotations go through the same sampler; halfway to a 90 degree turn is a 45 degree turn.
    Keyframes<glm::quat> q;
    q.times = {0.0f, 1.0f};
    q.values = {glm::quat(1, 0, 0, 0), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))};
    glm::quat half = sample(q, 0.5f);
    EXPECT_NEAR(glm::degrees(glm::angle(half)), 45.0f, 1e-3f);
}

// The id depends on where one name ends and the next begins: the first and third paths hold the
// same letters, yet must differ. An extra entry at the front changes the id too.
TEST(AnimBinding, IdsFollowTheNamePath) {
    std::vector<std::string> a{"Armature", "Hips", "Spine"};
    std::vector<std::string> b{"Armature", "Hips", "Spine"};
    std::vector<std::string> c{"Armature", "HipsSpine"};
    std::vector<std::string> unnamed{"", "Hips"};
    EXPECT_EQ(clip_binding_id(a), clip_binding_id(b));
    EXPECT_NE(clip_binding_id(a), clip_binding_id(c));
    EXPECT_NE(clip_binding_id(unnamed), clip_binding_id(std::vector<std::string>{"Hips"}));
}

// Each play head is advanced by hand against a clip one second long.
TEST(ActiveAnimation, OnceHoldsForeverWrapsSpeedZeroSeeks) {
    ActiveAnimation once;
    once.advance(0.6f, 1.0f);
    EXPECT_FALSE(once.is_finished());
    // Two steps of 0.6 make 1.2 seconds elapsed, while the seek time stops at the clip's end.
    once.advance(0.6f, 1.0f);
    EXPECT_FLOAT_EQ(once.seek_time(), 1.0f);
    EXPECT_TRUE(once.is_finished());
    EXPECT_NEAR(once.elapsed(), 1.2f, 1e-6f);

    ActiveAnimation loop;
    loop.repeat();
    // 2.5 seconds over a one-second clip is two whole passes and a head at 0.5.
    loop.advance(2.5f, 1.0f);
    EXPECT_NEAR(loop.seek_time(), 0.5f, 1e-6f);
    EXPECT_EQ(loop.completions(), 2u);
    EXPECT_FALSE(loop.is_finished());

    ActiveAnimation still;
    still.set_speed(0.0f).seek_to(0.75f);
    // The last seek time is where the head stood before the jump: 0 here, and 0.75 after the
    // second seek below.
    EXPECT_FLOAT_EQ(still.last_seek_time(), 0.0f);
    still.advance(0.5f, 1.0f);
    EXPECT_FLOAT_EQ(still.seek_time(), 0.75f);
    still.seek_to(0.25f);
    EXPECT_FLOAT_EQ(still.last_seek_time(), 0.75f);

    ActiveAnimation backwards;
    backwards.set_speed(-1.0f).seek_to(0.5f);
    // Running backwards from 0.5 for a second would reach -0.5; the head stops at 0, which counts
    // as the end for a negative speed.
    backwards.advance(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(backwards.seek_time(), 0.0f);
    EXPECT_TRUE(backwards.is_finished());
}

TEST(AnimationFades, CrossFadeLinearlyAndHardSwitch) {
    AnimationPlayer p;
    AnimationFades f;
    p.play(1).repeat();
    // The new clip starts at weight 0 and gains what the old one loses over one second, so a
    // quarter second in they stand at 0.25 and 0.75.
    f.play(p, 2, 1.0f);
    EXPECT_FLOAT_EQ(p.animation(2)->weight, 0.0f);
    f.advance(p, 0.25f);
    EXPECT_FLOAT_EQ(p.animation(1)->weight, 0.75f);
    EXPECT_FLOAT_EQ(p.animation(2)->weight, 0.25f);
    // This goes past the fade's end: the old clip is stopped, not left playing at weight 0.
    f.advance(p, 1.0f);
    EXPECT_FALSE(p.is_playing(1));
    EXPECT_FLOAT_EQ(p.animation(2)->weight, 1.0f);
    // Clip 3 is started on the player directly, without the fades, and a switch of zero length
    // still has to stop it along with clip 2.
    p.play(3);
    f.play(p, 1, 0.0f);
    EXPECT_TRUE(p.is_playing(1));
    EXPECT_FALSE(p.is_playing(2));
    EXPECT_FALSE(p.is_playing(3));
    EXPECT_FLOAT_EQ(p.animation(1)->weight, 1.0f);
}

// An app with one player and one bone under it, and a graph of two clips that both move that bone.
// The clips and the bone share a binding id made from the same path, and the bone's binding names
// the player that drives it.
struct Rig {
    App app;
    Entity player, bone;
    AnimationNodeIndex a = 0, b = 0;
    Rig() {
        app.insert_resource(TimeUpdateStrategy{Duration::from_millis(250)});
        app.add_plugins(TransformPlugin{});
        app.add_plugins(AnimationPlugin{});
        auto& clips = app.world().resource_mut<Assets<AnimationClip>>();
        std::vector<std::string> path{"Arm", "Bone"};
        AnimationClip ca, cb;
        ca.set_translation(clip_binding_id(path), ramp(Interpolation::Linear));
        // The second clip holds (0, 100, 0) at both keys, so its share of a blend is the same
        // wherever its head is.
        Keyframes<glm::vec3> flat;
        flat.times = {0.0f, 2.0f};
        flat.values = {glm::vec3(0, 100, 0), glm::vec3(0, 100, 0)};
        cb.set_translation(clip_binding_id(path), flat);
        auto ha = clips.add(std::move(ca));
        auto hb = clips.add(std::move(cb));
        AnimationGraph g;
        // Both clips hang from the root with weight 1, so playing together they average evenly.
        a = g.add_clip(ha, 1.0f, g.root());
        b = g.add_clip(hb, 1.0f, g.root());
        auto hg = app.world().resource_mut<Assets<AnimationGraph>>().add(std::move(g));
        player = app.world().spawn(Transform{}, AnimationPlayer{}, AnimationGraphHandle{hg});
        bone = app.world().spawn(Transform{}, ClipBinding{clip_binding_id(path), player});
        app.world().set_parent(bone, player);
    }
    AnimationPlayer& p() { return *app.world().get_mut<AnimationPlayer>(player); }
    glm::vec3 at() { return app.world().get<Transform>(bone)->translation; }
};

// The first update puts clip a at 0.25 s, x = 2.5. The second puts it at 0.5 s, where it is
// averaged with the flat clip that has just started.
TEST(AnimationPlayer, SamplesWeightedClipsIntoBoundTransforms) {
    Rig r;
    r.p().play(r.a);
    r.app.update();
    EXPECT_NEAR(r.at().x, 2.5f, 1e-4f);
    // The pose reached the global transform in the same frame.
    EXPECT_NEAR(r.app.world().get<GlobalTransform>(r.bone)->translation().x, 2.5f, 1e-4f);
    r.p().play(r.b);
    r.app.update();
    EXPECT_NEAR(r.at().x, 2.5f, 1e-4f);  // (5 + 0) / 2
    EXPECT_NEAR(r.at().y, 52.5f, 1e-4f);  // (5 + 100) / 2
    r.p().stop_all();
    r.app.update();
    EXPECT_NEAR(r.at().y, 52.5f, 1e-4f) << "nothing playing leaves the pose";
}

TEST(AnimationPlayer, WithoutGraphNotSampled) {
    Rig r;
    r.app.world().remove<AnimationGraphHandle>(r.player);
    // Had the clip been sampled, its head at one second would have put the bone at 10; the bone
    // must stay at the origin.
    r.p().play(r.a).seek_to(1.0f);
    r.app.update();
    r.app.update();
    EXPECT_EQ(r.at(), glm::vec3(0.0f));
}

}  // namespace

namespace {

// Several players may run one graph (a body and its gear, say): each keeps
// its own play heads, and the graph stays while any of them holds it.
TEST(AnimationPlayer, PlayersShareOneGraph) {
    Rig r;
    World& w = r.app.world();
    // Copied out of the component, so the handle can go to the second player and is still at hand
    // once the first is despawned.
    const AnimationGraphHandle shared = *w.get<AnimationGraphHandle>(r.player);
    const std::vector<std::string> path{"Arm", "Bone"};
    const Entity other = w.spawn(Transform{}, AnimationPlayer{}, shared);
    const Entity other_bone = w.spawn(Transform{}, ClipBinding{clip_binding_id(path), other});
    w.set_parent(other_bone, other);
    // Speed 0 pins each head where it is put, so the poses come from the seeks alone: 1.0 s gives
    // 10 and 2.0 s gives 20.
    r.p().play(r.a).set_speed(0.0f).seek_to(1.0f);
    w.get_mut<AnimationPlayer>(other)->play(r.a).set_speed(0.0f).seek_to(2.0f);
    r.app.update();
    EXPECT_NEAR(r.at().x, 10.0f, 1e-4f);
    EXPECT_NEAR(w.get<Transform>(other_bone)->translation.x, 20.0f, 1e-4f);
    // The first player lets go of the graph; the second still runs it.
    w.despawn_recursive(r.player);
    r.app.update();
    // Moves the head of the clip already playing. At 0.5 s the ramp gives 5, so a change from 20
    // shows the graph is still being sampled.
    w.get_mut<AnimationPlayer>(other)->animation_mut(r.a)->seek_to(0.5f);
    r.app.update();
    EXPECT_NE(w.resource<Assets<AnimationGraph>>().get(shared.handle), nullptr);
    EXPECT_NEAR(w.get<Transform>(other_bone)->translation.x, 5.0f, 1e-4f);
}

}  // namespace
