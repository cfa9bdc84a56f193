#include "gs_client/world/features_view.hpp"

#include <cmath>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_sim/features/features.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/gfx/light.hpp"
#include "whorl/ui/text.hpp"
#include "world_objects_fixture.hpp"

using namespace gs_client;

namespace {

class Features : public gs_client::testing::ObjectViews {
protected:
    std::vector<whorl::Entity> parts(Part::Kind k) {
        std::vector<whorl::Entity> out;
        whorl::query<whorl::Entity, const Part&>(w()).for_each([&](whorl::Entity e, const Part& p) {
            if (p.kind == k) out.push_back(e);
        });
        return out;
    }
    gs_sim::Trap trap(std::uint8_t type, float hx, float hy, float hz, float yaw = 0.0f) {
        gs_sim::Trap t;
        t.trap_type = type;
        t.half_x = hx;
        t.half_y = hy;
        t.half_z = hz;
        t.yaw = yaw;
        t.up_ticks = 60;
        t.down_ticks = 60;
        return t;
    }
    // A class of one model at each named node.
    void add_class(std::string name, std::vector<std::pair<std::string, std::optional<std::uint16_t>>> nodes) {
        BlueprintPartList l;
        for (auto& [n, parent] : nodes) {
            BlueprintPart p;
            p.node = n;
            p.parent = parent;
            if (parent) p.mesh = "models/" + n + ".glb";
            if (n == "MoveNode") p.mesh.reset();
            if (n == "VFX") {
                p.mesh.reset();
                p.translation = {0, 2.5f, 0};
            }
            if (p.mesh) touch(*p.mesh);
            l.push_back(std::move(p));
        }
        w().resource_mut<BlueprintParts>().classes.push_back(
            {std::move(name), std::make_shared<const BlueprintPartList>(std::move(l))});
    }
};

}  // namespace

TEST(FeatureParts, BladeAngleOverTheCycle) {
    const struct {
        std::uint32_t counter, active;
        float angle;
    } cases[] = {{0, 60, -0.6f}, {30, 60, 0.6f}, {15, 60, 0.0f}, {60, 60, -0.6f}, {90, 60, -0.6f}};
    for (const auto& c : cases)
        EXPECT_NEAR(features_view_blade_angle(c.counter, c.active), c.angle, 1e-5f) << c.counter;
}

TEST_F(Features, SimpleSpikesFormAGridAndFollowTheCycle) {
    // 1.5 m x 3.0 m: 5 by 10; 0.5 m x 0.5 m: one.
    sim(1, trap(0, 75.0f, 150.0f, 40.0f));
    sim(2, trap(0, 25.0f, 25.0f, 40.0f));
    features_view_spawn(w());
    const auto carriers = parts(Part::Kind::Spikes);
    ASSERT_EQ(carriers.size(), 2u);
    EXPECT_EQ(children(carriers[0]).size(), 50u);
    EXPECT_EQ(children(carriers[1]).size(), 1u);
    EXPECT_NEAR(tf(children(carriers[1])[0]).translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tf(children(carriers[0])[0]).translation.x, -0.6f, 1e-5f);  // 0.15 m in from the edge
    const Part& p = *w().get<Part>(carriers[0]);
    EXPECT_NEAR(p.base_y, -0.4f, 1e-6f);
    EXPECT_NEAR(p.drop, 0.58f, 1e-6f);

    // Active (counter 30): stays up; inactive (counter 60): sinks toward base - drop.
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->counter = 30;
    step(0.025f);
    features_view_traps(w());
    EXPECT_NEAR(tf(carriers[0]).translation.y, -0.4f, 1e-6f);
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->counter = 60;
    features_view_traps(w());
    EXPECT_NEAR(tf(carriers[0]).translation.y, -0.4f - 0.58f * 0.5f, 1e-5f);
    step(0.25f);
    features_view_traps(w());
    EXPECT_NEAR(tf(carriers[0]).translation.y, -0.98f, 1e-5f);
}

TEST_F(Features, SimpleDoorHingesByAxisAndSwingsOpen) {
    sim(1, gs_sim::Door{false, 0});
    sim(2, gs_sim::Door{false, 1});
    features_view_spawn(w());
    const auto hinges = parts(Part::Kind::DoorHinge);
    ASSERT_EQ(hinges.size(), 2u);
    EXPECT_EQ(tf(hinges[0]).translation, glm::vec3(0, 0, -1.5f));
    EXPECT_EQ(tf(hinges[1]).translation, glm::vec3(-1.5f, 0, 0));
    ASSERT_EQ(children(hinges[1]).size(), 3u);  // leaf and two bands
    const auto& meshes = w().resource<whorl::Assets<whorl::gfx::Mesh>>();
    auto size_of = [&](whorl::Entity e) {
        const auto box = meshes.get(w().get<whorl::gfx::Mesh3d>(e)->handle)->compute_aabb();
        return box.max - box.min;
    };
    const glm::vec3 leaf = size_of(children(hinges[1])[0]), band = size_of(children(hinges[1])[1]);
    EXPECT_NEAR(leaf.x, 3.0f, 1e-5f);
    EXPECT_NEAR(band.z, 0.18f, 1e-5f);  // 2 cm deeper than the leaf with the axis set
    EXPECT_NEAR(size_of(children(hinges[0])[1]).x, 0.18f, 1e-5f);  // 2 cm wider without it
    EXPECT_NEAR(tf(children(hinges[1])[1]).translation.y, -0.91f, 1e-5f);

    w().get_mut<gs_sim::Door>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->open = true;
    for (int i = 0; i < 60; ++i) {
        step(1.0f / 30.0f);
        features_view_traps(w());
    }
    const glm::quat r = tf(hinges[0]).rotation;
    EXPECT_NEAR(2.0f * std::atan2(r.y, r.w), 1.6f, 1e-3f);
    EXPECT_EQ(tf(hinges[1]).rotation, glm::quat(1, 0, 0, 0));
}

TEST_F(Features, DoorClassSwingsOnlyItsHinge) {
    add_class("BP_FantasyDungeon_Door_07", {{"ObjectNode", {}}, {"Hinge", 0}, {"Door", 1}, {"Hinge1", 0}});
    sim(1, gs_sim::Door{false, 1});
    features_view_spawn(w());
    const auto hinges = parts(Part::Kind::DoorHinge);
    ASSERT_EQ(hinges.size(), 1u);
    EXPECT_FALSE(w().has<whorl::gfx::Mesh3d>(hinges[0]));  // the class's node, not a box hinge
    EXPECT_TRUE(w().has<whorl::gfx::SceneInstance>(children(hinges[0])[0]));
}

TEST_F(Features, AltarOrbsHideWhenSpentAndSitByTheirClass) {
    add_class("BP_Altar_Heal", {{"ObjectNode", {}}, {"Altar", 0}, {"VFX", 0}});
    add_class("BP_Altar_Speed", {{"ObjectNode", {}}, {"Altar", 0}});
    sim(1, gs_sim::Altar{false, 0});  // no class: the simple body
    sim(2, gs_sim::Altar{false, 2});
    sim(3, gs_sim::Altar{false, 4});
    features_view_spawn(w());
    const auto orbs = parts(Part::Kind::AltarOrb);
    ASSERT_EQ(orbs.size(), 3u);
    EXPECT_NEAR(tf(orbs[0]).translation.y, 0.8f, 1e-6f);
    EXPECT_NEAR(tf(orbs[1]).translation.y, 2.0f, 1e-6f);  // "VFX" at 2.5, less 0.5
    EXPECT_NEAR(tf(orbs[2]).translation.y, 1.5f, 1e-6f);
    std::vector<std::string> labels;
    whorl::query<const WorldLabel&, const whorl::ui::Text&, whorl::With<LevelScoped>>(w()).for_each(
        [&](const WorldLabel& l, const whorl::ui::Text& t) {
            labels.push_back(t.value);
            EXPECT_EQ(l.offset, glm::vec3(0, 0, 130));
        });
    EXPECT_EQ(labels, (std::vector<std::string>{"Attack blessing", "Healing blessing", "Speed blessing"}));

    step(0.5f);
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(orbs[0]), whorl::Visibility::Inherited);
    w().get_mut<gs_sim::Altar>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->spent = true;
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(orbs[0]), whorl::Visibility::Hidden);
    EXPECT_EQ(labels.size(), 3u);
}

TEST_F(Features, FlameStartsHiddenAndBurnsWhileActive) {
    add_class("BP_Trap_FireStatue_02", {{"DefaultSceneRoot", {}}, {"SM_Gargoyle_2", 0}});
    sim(1, trap(2, 150.0f, 60.0f, 100.0f));
    sim(2, trap(2, 150.0f, 60.0f, 100.0f));
    w().resource_mut<BlueprintParts>().classes.clear();  // the second statue is simple
    features_view_spawn(w());
    const auto fires = parts(Part::Kind::Fire);
    ASSERT_EQ(fires.size(), 2u);
    for (auto f : fires) {
        EXPECT_EQ(*w().get<whorl::Visibility>(f), whorl::Visibility::Hidden);
        EXPECT_EQ(children(f).size(), 2u);
        EXPECT_TRUE(w().has<whorl::gfx::PointLight>(children(f)[1]));
    }
    auto& t1 = *w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}));
    t1.counter = 70;
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(fires[0]), whorl::Visibility::Hidden);
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->counter = 0;
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(fires[0]), whorl::Visibility::Inherited);
}

TEST_F(Features, BladesSwingAboutTheirAxis) {
    add_class("BP_Trap_SwingBlade", {{"BoxTrigger", {}}, {"MoveNode", 0}, {"Axe", 1}});
    sim(1, trap(1, 25.0f, 150.0f, 90.0f, 1.5707964f));
    features_view_spawn(w());
    w().resource_mut<BlueprintParts>().classes.clear();
    sim(2, trap(1, 25.0f, 150.0f, 90.0f, 0.0f));
    features_view_spawn(w());
    const auto pivots = parts(Part::Kind::Blade);
    ASSERT_EQ(pivots.size(), 2u);
    EXPECT_EQ(w().get<Part>(pivots[0])->axis, glm::vec3(1, 0, 0));  // the class's mover
    const glm::vec3 a = w().get<Part>(pivots[1])->axis;
    EXPECT_NEAR(a.x, 1.0f, 1e-6f);
    EXPECT_NEAR(tf(pivots[1]).translation.y, -0.9f + 3.8f, 1e-5f);
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{2}))->counter = 30;
    features_view_traps(w());
    const glm::quat r = tf(pivots[1]).rotation;
    EXPECT_NEAR(2.0f * std::atan2(r.x, r.w), 0.6f, 1e-5f);
}
