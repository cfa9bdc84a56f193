/*
 * Checks the ground-aim rings and the way projectile views get their model, trail and rotation.
 * Both fixtures extend a shared world fixture, whose helpers spawn simulation entities, step time
 * and list children. The ring tests change the aim, the player or the class kit, run the update
 * again and compare the visibility and place of the rings. The projectile tests spawn a simulation
 * projectile and a separate view entity joined by the SimId, then look at what hangs on the view
 * and how it is turned. Simulation lengths are in centimetres with Z up, view lengths in metres
 * with Y up.
 */
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/input.hpp"
#include "gs_client/effects/effects.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/ground_aim.hpp"
#include "gs_client/views/throwables_view.hpp"
#include "gs_client/world/projectile_view.hpp"
#include "gs_client/world/view_math.hpp"
#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/throwable_specs.hpp"
#include "gs_sim/skills/class_skills.hpp"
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
    // Lists the visibility by ring kind, whatever order the query yields. Slots start as Visible,
    // which no expectation here uses, so a missing ring fails the comparison. The kind is used as
    // an index unchecked and must stay below 3.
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
    // The rings are made on the first update even though no aim is active yet; later calls only
    // move, show or hide them.
    ground_aim_update(w());  // makes the rings
    ASSERT_EQ(with<AimRing>().size(), 3u);
    w().resource_mut<GroundAim>().active = true;
    ground_aim_update(w());
    EXPECT_EQ(shown(), (std::vector<V>{V::Hidden, V::Hidden, V::Hidden}));  // no player

    gs_sim::ClassKit kit;
    // The center {500, 600, 0} in centimetres puts ring 2 at x = 5 in the view, lifted by 0.08 so
    // that it lies just above the ground.
    kit.blizzard = gs_sim::BlizzardArea{{500, 600, 0}, 0, 10, 0};
    const auto p = sim(1, whorl::physics::Position{{0, 0, 0}}, gs_sim::Aim{0.0f, 0.0f}, kit);
    w().resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    ground_aim_update(w());
    // Ring 0 follows the aim, while ring 2 marks the placed area and stays on after aiming stops,
    // as the next check shows.
    EXPECT_EQ(shown(), (std::vector<V>{V::Inherited, V::Hidden, V::Inherited}));
    EXPECT_EQ(tf(ring(2)).scale, glm::vec3(4.0f, 0.3f, 4.0f));  // a count of 0
    EXPECT_NEAR(tf(ring(2)).translation.x, 5.0f, 1e-5f);
    EXPECT_NEAR(tf(ring(2)).translation.y, 0.08f, 1e-6f);
    w().get_mut<gs_sim::ClassKit>(p)->blizzard->pulses = 1;
    w().resource_mut<GroundAim>().active = false;
    ground_aim_update(w());
    EXPECT_EQ(shown(), (std::vector<V>{V::Hidden, V::Inherited, V::Inherited}));
    EXPECT_EQ(tf(ring(2)).scale, glm::vec3(0.8f, 0.3f, 0.8f));  // the ring-0 radius
    // Aiming reaches 12 m; holding Force of Nature without aiming, 10 m.
    const auto at = [](float reach) {
        // Works out the expected spot with the simulation's own targeting function, from the
        // player's position and aim set above, then adds the 8 cm lift before changing to view
        // axes.
        return view_position(gs_sim::class_skills_ground_target({0, 0, 0}, 0.0f, 0.0f, reach) + glm::vec3(0, 0, 8));
    };
    // Makes sure the two reaches end more than a metre apart. If they fell on the same spot, the
    // two distance checks below would pass whichever reach was used.
    ASSERT_GT(glm::distance(at(1200.0f), at(1000.0f)), 1.0f);
    w().resource_mut<GroundAim>().active = true;
    ground_aim_update(w());
    EXPECT_LT(glm::distance(tf(ring(0)).translation, at(1200.0f)), 1e-5f);
    w().resource_mut<GroundAim>().active = false;
    w().get_mut<gs_sim::ClassKit>(p)->charging.kind = gs_sim::skill::kForceOfNature;
    ground_aim_update(w());
    EXPECT_EQ(shown()[0], V::Inherited);
    EXPECT_LT(glm::distance(tf(ring(0)).translation, at(1000.0f)), 1e-5f);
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
    // A velocity of zero has no direction, and one with NaN has no usable one. Both must give the
    // identity, so that no NaN gets into a transform.
    EXPECT_EQ(projectile_view_flight_rotation({0, 0, 0}), glm::quat(1, 0, 0, 0));
    const glm::vec3 x = projectile_view_flight_rotation({0, 300, 0}) * glm::vec3(1, 0, 0);
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);  // simulation +Y is view +Z
    EXPECT_EQ(projectile_view_flight_rotation({NAN, 0, 0}), glm::quat(1, 0, 0, 0));
}

namespace {

// The library knows only the smoke and torch trails. Two of the spec names carry a number suffix,
// which has to be dropped before the lookup: "SmokePotion_1" uses the model and trail of
// "SmokePotion".
class ProjectileViews : public gs_client::testing::ObjectViews {
protected:
    void SetUp() override {
        ObjectViews::SetUp();
        EffectLibrary lib;
        for (const char* n : {"flask_smoke_trail", "sys:PS_Torch_Fire_FX_01"}) lib.effects[n] = {};
        w().insert_resource(std::move(lib));
        gs_sim::ThrowableSpecs specs;
        for (auto [id, name] : {std::pair{1, "SmokePotion_1"}, std::pair{2, "Torch"}, std::pair{3, "HealPotion_2"}}) {
            auto s = std::make_shared<gs_sim::ThrowableSpec>();
            s->name = name;
            specs.specs[id] = s;
        }
        w().insert_resource(std::move(specs));
    }
    // A projectile and its view.
    whorl::Entity shot(std::uint64_t id, gs_sim::Projectile p) {
        // The projectile itself lives on the simulation entity. What is returned is the view
        // entity, which knows it only through the shared id.
        sim(id, std::move(p));
        return w().spawn(ActorView{gs_sim::SimId{id}}, whorl::Transform{});
    }
    static gs_sim::Projectile thrown(std::uint32_t item) {
        gs_sim::Projectile p;
        p.thrown_item = item;
        return p;
    }
    // Builds a skill shot: the spec's source says that it is a skill and its variant says which
    // one. Thrown items leave the spec unset and are known by their item id instead.
    static gs_sim::Projectile skill(std::uint8_t kind, std::uint64_t owner, glm::vec3 velocity = {}) {
        gs_sim::Projectile p;
        auto spec = std::make_shared<gs_sim::ProjectileSpec>();
        spec->source = static_cast<std::uint8_t>(gs_sim::AttackSource::Skill);
        spec->variant = kind;
        p.spec = spec;
        p.owner = gs_sim::SimId{owner};
        p.velocity = velocity;
        return p;
    }
    // Children without an Effect, such as the model, are left out, so the count of all children is
    // checked separately.
    std::vector<std::string> effects_under(whorl::Entity e) {
        std::vector<std::string> out;
        for (auto c : children(e))
            if (const auto* fx = w().get<Effect>(c)) out.push_back(fx->name);
        return out;
    }
    glm::quat turn(whorl::Entity e) { return w().get<whorl::Transform>(e)->rotation; }
};

// The absolute value treats q and -q as the same turn. The cap at 1 is needed because rounding can
// push the dot product slightly higher, where acos returns NaN.
float angle_between(glm::quat a, glm::quat b) { return 2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b)))); }

}  // namespace

// A thrown item's view takes its model and its trail once and tumbles about
// its Z axis; skill shots fly by their kind: flying blades along their flight,
// the thrown shield flat and spinning; other shots are left as they are.
TEST_F(ProjectileViews, ThrownItemsTumbleWithTheirTrailAndSkillShotsFlyByKind) {
    // Puts a file at the smoke flask's model path, so that this view gets both a model and a
    // trail, while the torch gets its trail alone.
    touch(throwable_model_path("SmokePotion"));
    const auto smoke = shot(11, thrown(1));
    const auto torch = shot(12, thrown(2));  // its model is not on disk
    const auto heal = shot(13, thrown(3));   // a kind without a trail
    gs_sim::Inventory shield_hand;
    gs_sim::ItemInstance shield;
    shield.item.item_id = kDarkElfShield;
    // The owner, id 30, wears the shield in slot 2. The shot itself carries no item, only the
    // owner's id that leads to this inventory.
    shield_hand.worn[gs_sim::EnItemWearingPart::from_number(2)] = shield;
    sim(30, std::move(shield_hand));
    const auto thrown_shield = shot(14, skill(gs_sim::kSkillItem, 30));
    const auto blade = shot(15, skill(gs_sim::skill::kFlyingBlades, 30, {0, 300, 0}));
    const auto bolt = shot(16, skill(gs_sim::skill::kPyroblast, 30, {0, 300, 0}));
    // A half turn about Y that no flight rule would produce here, so any write to the bolt's
    // rotation would show.
    w().get_mut<whorl::Transform>(bolt)->rotation = glm::quat(0, 0, 1, 0);
    step(0.1f);
    projectile_view_trails(w());
    projectile_view_trails(w());  // once: no second model or trail
    EXPECT_TRUE(w().has<ThrownWeapon>(smoke));
    EXPECT_EQ(children(smoke).size(), 2u);  // the model and the trail
    EXPECT_EQ(effects_under(smoke), std::vector<std::string>{"flask_smoke_trail"});
    EXPECT_TRUE(w().has<ThrownWeapon>(torch));
    EXPECT_EQ(effects_under(torch), std::vector<std::string>{"sys:PS_Torch_Fire_FX_01"});
    EXPECT_EQ(children(torch).size(), 1u);
    EXPECT_TRUE(w().has<ThrownWeapon>(heal));
    EXPECT_TRUE(children(heal).empty());
    // 1.5 turns a second about Z: 0.15 of a turn at 0.1 s.
    const float a = 6.2831853f * 1.5f * 0.1f;
    // The angle is 0.942 radians, or 54 degrees. It covers a single step of 0.1 s although the
    // trail function ran twice, so running it again must not add to the turn.
    EXPECT_LT(angle_between(turn(smoke), glm::angleAxis(a, glm::vec3(0, 0, 1))), 1e-4f);
    // The shield lies flat (a quarter turn about X) and spins 3 turns a second about Y.
    const glm::quat flat_spin = glm::angleAxis(6.2831853f * 3.0f * 0.1f, glm::vec3(0, 1, 0)) *
                                glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0));
    EXPECT_LT(angle_between(turn(thrown_shield), flat_spin), 1e-4f);
    // Simulation +Y is view +Z.
    EXPECT_LT(glm::length(turn(blade) * glm::vec3(1, 0, 0) - glm::vec3(0, 0, 1)), 1e-5f);
    EXPECT_EQ(turn(bolt), glm::quat(0, 0, 1, 0));
    EXPECT_FALSE(w().has<ThrownWeapon>(bolt));
}
