#include <cmath>

#include "gs_client/core/input.hpp"
#include "gs_client/world/ground_aim.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/world/projectile_view.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "whorl/physics/physics.hpp"
#include "world_objects_fixture.hpp"

using namespace gs_client;

namespace {

class Aim : public gs_client::testing::ObjectViews {
protected:
    void SetUp() override {
        ObjectViews::SetUp();
        w().init_resource<LocalPlayer>();
        w().init_resource<GroundAim>();
    }
    std::vector<whorl::Visibility> shown() {
        std::vector<whorl::Visibility> out(3, whorl::Visibility::Visible);
        whorl::query<const AimRing&, const whorl::Visibility&>(w()).for_each(
            [&](const AimRing& r, const whorl::Visibility& v) { out[r.kind] = v; });
        return out;
    }
    whorl::Entity ring(std::uint8_t kind) {
        whorl::Entity found;
        whorl::query<whorl::Entity, const AimRing&>(w()).for_each([&](whorl::Entity e, const AimRing& r) {
            if (r.kind == kind) found = e;
        });
        return found;
    }
};

}  // namespace

TEST_F(Aim, RingsShowTheAimAndThePlacedArea) {
    using V = whorl::Visibility;
    ground_aim_update(w());  // makes the rings
    ASSERT_EQ(with<AimRing>().size(), 3u);
    w().resource_mut<GroundAim>().active = true;
    ground_aim_update(w());
    EXPECT_EQ(shown(), (std::vector<V>{V::Hidden, V::Hidden, V::Hidden}));  // no player

    gs_sim::ClassKit kit;
    kit.blizzard = gs_sim::BlizzardArea{{500, 600, 0}, 0, 10, 0};
    const auto p = sim(1, whorl::physics::Position{{0, 0, 0}}, gs_sim::Aim{0.0f, 0.0f}, kit);
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    ground_aim_update(w());
    EXPECT_EQ(shown(), (std::vector<V>{V::Inherited, V::Hidden, V::Inherited}));
    EXPECT_EQ(tf(ring(2)).scale, glm::vec3(4.0f, 0.3f, 4.0f));  // a count of 0
    EXPECT_NEAR(tf(ring(2)).translation.x, 5.0f, 1e-5f);
    EXPECT_NEAR(tf(ring(2)).translation.y, 0.08f, 1e-6f);
    w().get_mut<gs_sim::ClassKit>(p)->blizzard->pulses = 1;
    w().resource_mut<GroundAim>().active = false;
    ground_aim_update(w());
    EXPECT_EQ(shown(), (std::vector<V>{V::Hidden, V::Inherited, V::Inherited}));
    EXPECT_EQ(tf(ring(2)).scale, glm::vec3(0.8f, 0.3f, 0.8f));  // the ring-0 radius
}

TEST(ProjectileView, Tables) {
    EXPECT_EQ(projectile_view_slot(0), glm::vec3(0.42f, -0.32f, -0.85f));
    EXPECT_EQ(projectile_view_slot(3), glm::vec3(-0.72f, -0.38f, -0.95f));
    EXPECT_EQ(projectile_view_trail("Torch"), "sys:PS_Torch_Fire_FX_01");
    EXPECT_EQ(projectile_view_trail("ThunderPotion"), "flask_thunder_trail");
    EXPECT_EQ(projectile_view_trail("HealPotion"), std::nullopt);
    EXPECT_EQ(throwable_model_path("SmokePotion"),
              "models/Gloomspindle/Content/ZHQ/Equipment/Item/AlchemicalPotion/CSM_AlchemicalPotion/"
              "SM_AlchemicalPotion_SmokePotion.glb");
    EXPECT_EQ(projectile_view_flight_rotation({0, 0, 0}), glm::quat(1, 0, 0, 0));
    const glm::vec3 x = projectile_view_flight_rotation({0, 300, 0}) * glm::vec3(1, 0, 0);
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);  // simulation +Y is view +Z
    EXPECT_EQ(projectile_view_flight_rotation({NAN, 0, 0}), glm::quat(1, 0, 0, 0));
}
