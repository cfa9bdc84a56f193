#include "gs_client/world/whirl_view.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/views/fp_body.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_client/world/waltz_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "world_objects_fixture.hpp"

using namespace gs_client;
namespace phys = whorl::physics;

TEST(WhirlSchedule, SegmentsSpeedUpThenRepeatTheLast) {
    const struct {
        float x;
        std::uint8_t clip;
        float t;
    } cases[] = {
        {-1.0f, 0, 0.833f},
        {0.0f, 0, 0.833f},
        {0.1f, 0, 0.833f + 0.1125f},
        {0.3f, 0, 1.133f + (0.3f - 0.26666668f)},
        {0.6f, 1, (0.6f - 0.60066668f + 0.58375f) - 0.58375f + 0.0f},
        {2.0f, 1, 0.0f},
    };
    // Clip 0 from 0.833 s for the first 0.6 s of wall time.
    EXPECT_EQ(whirl_clip_schedule(cases[0].x).first, 0);
    EXPECT_NEAR(whirl_clip_schedule(0.0f).second, 0.833f, 1e-6f);
    // The first segment plays at 1.125 times speed, so 0.1 s of wall time moves the clip by 0.1125
    // s.
    EXPECT_NEAR(whirl_clip_schedule(0.1f).second, 0.833f + 0.1125f, 1e-5f);
    // The first segment lasts 0.26666668 s and covers 0.3 s of clip, from 0.833 to 1.133; from
    // there the clip runs at normal speed.
    EXPECT_NEAR(whirl_clip_schedule(0.3f).second, 1.133f + (0.3f - 0.26666668f), 1e-5f);
    EXPECT_EQ(whirl_clip_schedule(0.6f).first, 0);
    EXPECT_EQ(whirl_clip_schedule(0.61f).first, 1);
    EXPECT_EQ(whirl_clip_schedule(0.26666668f + 0.334f).first, 1) << "the loop starts where the start clip ends";
    EXPECT_NEAR(whirl_clip_schedule(0.60066668f + 0.1f).second, 0.08f, 1e-4f);  // the loop at 0.8
    // After the twelfth segment the last one repeats at 1.5.
    float end = 0.26666668f + 0.334f + 0.58375f + 0.467f + 0.3736f + 4 * 0.34592593f + 3 * 0.31133333f;
    // The segment lengths are one 0.467 s loop played at 0.8, 1, 1.25, 1.35 and 1.5 times speed,
    // for example 0.467 / 0.8 = 0.58375. The twelve together end at about 4.343 s, and 0.1 s later
    // the clip stands at 0.1 * 1.5 = 0.15.
    EXPECT_NEAR(whirl_clip_schedule(end + 0.1f).second, 0.15f, 1e-3f);
    EXPECT_NEAR(whirl_clip_schedule(end + 0.31133333f + 0.1f).second, 0.15f, 1e-3f);
    (void)cases;
}

TEST(WaltzRig, ClipTimeWrapsAtItsPeriod) {
    // At 30 ticks a second, 90 ticks are 3 s, one period of 2.7333 s and 0.2667 s into the next;
    // 30 ticks stay inside the first.
    EXPECT_NEAR(waltz_view_clip_time(90), 3.0f - 2.7333333f, 1e-5f);
    EXPECT_NEAR(waltz_view_clip_time(30), 1.0f, 1e-6f);
}

class Whirl : public gs_client::testing::ObjectViews {
protected:
    void SetUp() override {
        ObjectViews::SetUp();
        w().insert_resource(phys::PhysicsWorld{});
        // The length unit of 100 stands for the centimetres in a metre.
        w().insert_resource(phys::LengthUnit{100.0f});
        w().init_resource<LocalPlayer>();
    }
};

TEST_F(Whirl, PullInStopsTwentyCentimetresBeforeAWall) {
    // A wall 1 m behind the camera (view +Z is simulation +Y), 10 cm thick.
    const auto wall = w().spawn(phys::Position{{0.0f, 105.0f, 0.0f}}, phys::Collider::box({500.0f, 5.0f, 500.0f}),
                                phys::RigidBody::Static, gs_sim::LevelBox{{500.0f, 5.0f, 500.0f}});
    w().spawn(phys::Position{{0.0f, 50.0f, 0.0f}}, phys::Collider::box({5.0f, 5.0f, 5.0f}), phys::RigidBody::Static);
    // Bodies spawned or despawned count for the pull-in once they are synced into the physics
    // world, so a sync follows each change.
    phys::sync_bodies(w());
    // The wall's near face is at y 105 - 5 = 100, which is 1 m behind the eye; less 20 cm that
    // leaves 0.8. The unmarked body's face is at 0.45 m, so stopping there would give 0.25.
    const glm::vec3 got = camera_pull_in(w(), {0, 0, 0}, {0, 0, 3});
    EXPECT_NEAR(got.z, 0.8f, 1e-3f);  // not stopped by the body without a level marker
    w().despawn(wall);
    phys::sync_bodies(w());
    EXPECT_EQ(camera_pull_in(w(), {0, 0, 0}, {0, 0, 3}), glm::vec3(0, 0, 3));
    // With the wanted point on the eye itself there is no direction to cast along, and normalising
    // the zero vector would give NaN.
    EXPECT_EQ(camera_pull_in(w(), {1, 1, 1}, {1, 1, 1}), glm::vec3(1, 1, 1));
}

TEST_F(Whirl, BlendFadesAndTheFirstPersonChildrenComeBack) {
    gs_sim::SkillKit kit;
    kit.whirling = true;
    const auto p = sim(1, kit, phys::Position{{0, 0, 0}});
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    const auto cam = w().spawn(PlayerCamera{}, whorl::Transform{});
    const auto child = w().spawn(whorl::Transform{}, whorl::Visibility::Visible);
    w().set_parent(child, cam);
    // The blend crosses its range in 0.2 s, so 0.1 s brings it to 0.5. The later 0.095 s takes
    // away 0.475 and leaves 0.025.
    step(0.1f);
    whirl_view_update(w());
    whirl_view_hide_first_person(w());
    EXPECT_NEAR(w().resource<WhirlView>().blend, 0.5f, 1e-5f);
    EXPECT_EQ(w().resource<WhirlView>().state, 0);
    EXPECT_EQ(*w().get<whorl::Visibility>(child), whorl::Visibility::Hidden);
    EXPECT_NEAR(tf(cam).translation.z, 3.0f * 0.5f, 1e-5f);  // k = smoothstep(0.5); no walls
    w().get_mut<gs_sim::SkillKit>(p)->whirling = false;
    step(0.095f);  // the blend at 0.025: the first-person view is back before the fade ends
    whirl_view_update(w());
    whirl_view_hide_first_person(w());
    EXPECT_GT(w().resource<WhirlView>().blend, 0.0f);
    EXPECT_EQ(*w().get<whorl::Visibility>(child), whorl::Visibility::Visible);
    // The remaining 0.025 is gone within the first of these steps; the others show that the blend
    // stays at exactly 0 and the children stay visible.
    for (int i = 0; i < 3; ++i) {
        step(0.1f);
        whirl_view_update(w());
        whirl_view_hide_first_person(w());
    }
    EXPECT_EQ(w().resource<WhirlView>().blend, 0.0f);
    EXPECT_EQ(*w().get<whorl::Visibility>(child), whorl::Visibility::Visible);
    EXPECT_EQ(w().resource<WhirlView>().state, 0);  // kept through the fade
    // The update alone leaves the last state standing. It is whirl_view_spawn_body that sets it to
    // 255 once the fade is over.
    whirl_view_spawn_body(w());
    EXPECT_EQ(w().resource<WhirlView>().state, 255);
}

TEST_F(Whirl, TheWhirlComesFirstAndTheWaltzShowsForItsFirstSecondAndAHalf) {
    EXPECT_FALSE(whirl_local_state(w()));  // no local player
    gs_sim::ClassKit kit;
    kit.blade_waltz.on = 1;
    kit.blade_waltz.elapsed = 44;
    const auto p = sim(1, kit);
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    EXPECT_EQ(whirl_local_state(w()), std::optional<std::uint8_t>(1));
    // The limit is exclusive: tick 44 still shows the waltz, and tick 45 at 30 ticks a second does
    // not.
    w().get_mut<gs_sim::ClassKit>(p)->blade_waltz.elapsed = 45;  // 1.5 s
    EXPECT_FALSE(whirl_local_state(w()));
    // Back at 0 the waltz alone would answer 1 again, so the 0 below can only come from the whirl
    // taking precedence.
    w().get_mut<gs_sim::ClassKit>(p)->blade_waltz.elapsed = 0;
    gs_sim::SkillKit whirl;
    whirl.whirling = true;
    w().insert(p, whirl);
    EXPECT_EQ(whirl_local_state(w()), std::optional<std::uint8_t>(0));
}

TEST_F(Whirl, AWaltzRigTurnsWithTheCameraOnlyForTheLocalPlayer) {
    gs_sim::ClassKit kit;
    kit.blade_waltz.on = 1;
    const auto mine = sim(1, kit, phys::Position{{0.0f, 0.0f, 100.0f}});
    sim(2, kit, phys::Position{{300.0f, 0.0f, 100.0f}});
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    w().spawn(PlayerCamera{}, whorl::Transform{});
    // The first call only makes the rigs; a single call would leave them without the rotation and
    // height checked below.
    waltz_view_update(w());  // one rig per dancer
    waltz_view_update(w());  // placed
    const auto rigs = with<WaltzRig>();
    ASSERT_EQ(rigs.size(), 2u);
    for (auto r : rigs) {
        const bool local = w().get<WaltzRig>(r)->owner == mine;
        const glm::quat want = local ? view_ry(3.14159265f) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        // The dot product of two unit quaternions is 1 only when they are equal, so this compares
        // the whole rotation at once. The camera has no rotation of its own, which leaves the
        // local rig at a half turn.
        EXPECT_NEAR(glm::dot(tf(r).rotation, want), 1.0f, 1e-6f) << local;
        EXPECT_NEAR(tf(r).translation.y, 0.1f, 1e-6f);  // the feet 90 cm below the position
    }
}

TEST_F(Whirl, PantherBlendTakesItsTimeBack) {
    gs_sim::ClassKit kit;
    kit.wild_form = true;
    const auto p = sim(1, kit);
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    const auto cam = w().spawn(PlayerCamera{}, whorl::Transform{});
    w().insert_resource(PantherView{});
    // The panther blend takes 0.3 s, so 0.15 s reaches one half and the same time back must land
    // on exactly 0, with no remainder left in the offset.
    step(0.15f);
    panther_view_update(w());
    EXPECT_NEAR(w().resource<PantherView>().blend, 0.5f, 1e-5f);
    EXPECT_NEAR(w().resource<PantherView>().offset.z, 1.0f, 1e-5f);
    EXPECT_NEAR(tf(cam).translation.x, 0.375f, 1e-5f);
    w().get_mut<gs_sim::ClassKit>(p)->wild_form = false;
    step(0.15f);
    panther_view_update(w());
    EXPECT_EQ(w().resource<PantherView>().blend, 0.0f);
    EXPECT_EQ(w().resource<PantherView>().offset, glm::vec3(0.0f));
}

TEST_F(Whirl, TheSwordsReachIsNoPartOfTheBodyTheCameraKeepsOutOf) {
    // The body 60 cm wide at the origin; its sword held out 1.2 m to the side.
    const auto at = [](glm::vec3 p) { return whorl::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; };
    const auto body = w().spawn(WhirlBody{}, at({0, 0, 0}), whorl::Visibility::Inherited);
    const auto mesh = w().spawn(whorl::gfx::Aabb{{-0.3f, 0.0f, -0.3f}, {0.3f, 1.8f, 0.3f}}, at({0, 0, 0}));
    // The blade's bounds hang below an FpWeapon, and that branch of the body's children is what
    // the camera check has to leave out.
    const auto sword = w().spawn(FpWeapon{}, at({1.2f, 1.0f, 0.0f}));
    const auto blade = w().spawn(whorl::gfx::Aabb{{-0.1f, -0.1f, -0.6f}, {0.1f, 0.1f, 0.6f}}, at({1.2f, 1.0f, 0.0f}));
    w().set_parent(mesh, body);
    w().set_parent(sword, body);
    w().set_parent(blade, sword);
    const auto cam = w().spawn(PlayerCamera{}, at({1.2f, 1.0f, 0.0f}));
    const auto shown = [&](glm::vec3 eye) {
        *w().get_mut<whorl::GlobalTransform>(cam) = at(eye);
        // The eye goes straight into the camera's GlobalTransform, because no transform
        // propagation runs between these calls.
        whirl_view_hide_body_at_camera(w());
        return *w().get<whorl::Visibility>(body) == whorl::Visibility::Inherited;
    };
    EXPECT_TRUE(shown({1.2f, 1.0f, 0.0f}));   // inside the blade's bounds
    // The body's side is at x 0.3, so this eye is 5 cm away and the next one 15 cm.
    EXPECT_FALSE(shown({0.35f, 1.0f, 0.0f}));  // within 10 cm of the body
    EXPECT_TRUE(shown({0.45f, 1.0f, 0.0f}));   // clear of it again
}
