/*
 * Checks the bodies that the features view gives traps, doors and altars, and how they move. Each
 * test puts simulation features into the fixture's world under an id, calls features_view_spawn
 * once they are there, and finds the moving pieces through their Part component. A body is built
 * from a blueprint class when one of the expected name is registered at spawn time, and from
 * simple shapes otherwise. After that a test changes the feature's state or steps the clock, and
 * features_view_traps carries the change over to transforms and visibility. Simulation sizes are
 * half extents in centimetres, view sizes full extents in metres.
 */
#include "gs_client/world/features_view.hpp"

#include <cmath>

#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/light_power.hpp"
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
    // Results come in query order. Tests read index 0 as the body of the first feature added, so
    // they depend on that order following the order of spawning.
    std::vector<whorl::Entity> parts(Part::Kind k) {
        std::vector<whorl::Entity> out;
        whorl::query<whorl::Entity, const Part&>(w()).for_each([&](whorl::Entity e, const Part& p) {
            if (p.kind == k) out.push_back(e);
        });
        return out;
    }
    // Type 0 is spikes, 1 a swinging blade and 2 a flame statue. With 60 ticks up and 60 down,
    // counters 0 to 59 are active and 60 onwards inactive. The counter keeps its default until a
    // test sets it.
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
            // This tests whether a parent is given, not its value, so a node under index 0 gets a
            // model. Only a node without a parent, the class's root, goes without one here.
            if (parent) p.mesh = "models/" + n + ".glb";
            // The mover is a bare node: its children carry the models and it supplies just the
            // motion.
            if (n == "MoveNode") p.mesh.reset();
            // A bare node as well, placed 2.5 m up so that the altar test can tell an orb set by
            // this node from one at a default height.
            if (n == "VFX") {
                p.mesh.reset();
                p.translation = {0, 2.5f, 0};
            }
            if (p.mesh) touch(*p.mesh);
            l.push_back(std::move(p));
        }
        // The list is shared as const, so it must be complete before it is registered. A class
        // counts for later spawns only; clearing the registry makes the next ones simple.
        w().resource_mut<BlueprintParts>().classes.push_back(
            {std::move(name), std::make_shared<const BlueprintPartList>(std::move(l))});
    }
    // A record of a class: its node, parent, translation and, with a model, its box.
    struct Record {
        // Unlike add_class, nothing is derived from the node's name: a record has a model only if
        // it says so. The parent is an index into the same list, with the root record at 0.
        std::string node;
        std::optional<std::uint16_t> parent;
        glm::vec3 at{0.0f};
        bool model = false;
        glm::vec3 lo{0.0f}, hi{0.0f};
    };
    void add_records(std::string name, const std::vector<Record>& records) {
        BlueprintPartList l;
        for (const Record& r : records) {
            BlueprintPart p;
            p.node = r.node;
            p.parent = r.parent;
            p.translation = r.at;
            // The box is copied even for a record without a model, where it stays at zero unless
            // given.
            p.bounds_min = r.lo;
            p.bounds_max = r.hi;
            if (r.model) {
                p.mesh = "models/" + r.node + ".glb";
                touch(*p.mesh);
            }
            l.push_back(std::move(p));
        }
        w().resource_mut<BlueprintParts>().classes.push_back(
            {std::move(name), std::make_shared<const BlueprintPartList>(std::move(l))});
    }
    // The entity must have a Parent; the result is dereferenced unchecked.
    whorl::Entity parent_of(whorl::Entity e) { return w().get<whorl::Parent>(e)->entity; }
    glm::vec3 size_of(whorl::Entity e) {
        // Measures the mesh in its own space, so a scale on the entity or its parents is not
        // included.
        const auto& meshes = w().resource<whorl::Assets<whorl::gfx::Mesh>>();
        const auto box = meshes.get(w().get<whorl::gfx::Mesh3d>(e)->handle)->compute_aabb();
        return box.max - box.min;
    }
    const whorl::gfx::StandardMaterial& material_of(whorl::Entity e) {
        return *w().resource<whorl::Assets<whorl::gfx::StandardMaterial>>().get(
            w().get<whorl::gfx::MeshMaterial3d>(e)->handle);
    }
    // Materials and lights hold linear colour, so values written as sRGB have to be converted
    // before comparing. Alpha is dropped.
    static glm::vec3 linear(float r, float g, float b) { return glm::vec3(whorl::ui::Color::srgb(r, g, b).linear); }
    static void expect_near(glm::vec3 got, glm::vec3 want, const std::string& what) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " [" << i << "]";
    }
};

}  // namespace

TEST(FeatureParts, BladeAngleOverTheCycle) {
    // In the active span the blade goes from -0.6 to 0.6 at half time and is back at 60, passing 0
    // at 15. At 90, in the inactive span, it rests at -0.6.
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
    // Spikes stand 0.3 m apart: 1.5 m takes 5, 3.0 m takes 10, making 50, while 0.5 m has room for
    // one, which is centred. The five columns start at -0.75 + 0.15 = -0.6.
    ASSERT_EQ(carriers.size(), 2u);
    EXPECT_EQ(children(carriers[0]).size(), 50u);
    EXPECT_EQ(children(carriers[1]).size(), 1u);
    EXPECT_NEAR(tf(children(carriers[1])[0]).translation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(tf(children(carriers[0])[0]).translation.x, -0.6f, 1e-5f);  // 0.15 m in from the edge
    const Part& p = *w().get<Part>(carriers[0]);
    // The floor lies half the trap's height, 40 cm, below its centre, and the raised carrier rests
    // there.
    EXPECT_NEAR(p.base_y, -0.4f, 1e-6f);
    EXPECT_NEAR(p.drop, 0.58f, 1e-6f);

    // Active (counter 30): stays up; inactive (counter 60): sinks toward base - drop.
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->counter = 30;
    step(0.025f);
    features_view_traps(w());
    EXPECT_NEAR(tf(carriers[0]).translation.y, -0.4f, 1e-6f);
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}))->counter = 60;
    // No new step, so the same 0.025 s frame is applied again and covers half of the drop.
    features_view_traps(w());
    EXPECT_NEAR(tf(carriers[0]).translation.y, -0.4f - 0.58f * 0.5f, 1e-5f);
    // Half the way in 0.025 s is a rate of 20 a second, so 0.25 s would give five times the
    // distance. The carrier has to stop at -0.4 - 0.58 = -0.98 instead of overshooting.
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
    // The hinge sits at the edge of a 3 m doorway, not in its middle, so the leaf turns about its
    // side. The door's axis picks the edge: z when 0, x when 1.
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
    // Every frame closes 8/30 of the remaining angle, so after 60 frames a fraction of about 1e-8
    // is left and the door is at 1.6 within the tolerance.
    for (int i = 0; i < 60; ++i) {
        step(1.0f / 30.0f);
        features_view_traps(w());
    }
    const glm::quat r = tf(hinges[0]).rotation;
    // For a rotation about y alone, twice the arctangent of y over w gives the angle back with its
    // sign.
    EXPECT_NEAR(2.0f * std::atan2(r.y, r.w), 1.6f, 1e-3f);
    // Door 2 was never opened, so the identity rotation shows that each hinge follows its own
    // door.
    EXPECT_EQ(tf(hinges[1]).rotation, glm::quat(1, 0, 0, 0));
}

TEST_F(Features, DoorClassSwingsOnlyItsHinge) {
    // Both "Hinge" and "Hinge1" hang from the root, but the node name must match in full: just the
    // first becomes a moving part.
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
    // The simple body has a fixed orb height. With a class it comes from the "VFX" node, less the
    // 0.5 m by which the class root lies below the altar's centre; a class without that node falls
    // back to 1.5.
    EXPECT_NEAR(tf(orbs[0]).translation.y, 0.8f, 1e-6f);
    EXPECT_NEAR(tf(orbs[1]).translation.y, 2.0f, 1e-6f);  // "VFX" at 2.5, less 0.5
    EXPECT_NEAR(tf(orbs[2]).translation.y, 1.5f, 1e-6f);
    std::vector<std::string> labels;
    whorl::query<const WorldLabel&, const whorl::ui::Text&, whorl::With<LevelScoped>>(w()).for_each(
        [&](const WorldLabel& l, const whorl::ui::Text& t) {
            labels.push_back(t.value);
            EXPECT_EQ(l.offset, glm::vec3(0, 0, 130));
        });
    // Labels come back in the order the altars were added, for kinds 0, 2 and 4.
    EXPECT_EQ(labels, (std::vector<std::string>{"Attack blessing", "Healing blessing", "Speed blessing"}));

    step(0.5f);
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(orbs[0]), whorl::Visibility::Inherited);
    // The orb is not removed when the altar is spent; its visibility is set from the flag on each
    // call.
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
        // Spawning leaves the fire hidden whatever the counter says. It can show only after
        // features_view_traps has read the trap.
        EXPECT_EQ(*w().get<whorl::Visibility>(f), whorl::Visibility::Hidden);
        EXPECT_EQ(children(f).size(), 2u);
        EXPECT_TRUE(w().has<whorl::gfx::PointLight>(children(f)[1]));
    }
    auto& t1 = *w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{1}));
    // Past the 60 active ticks, so the fire stays hidden; a counter of 0 below is inside them.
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
    // Trap 1 already has its class body, so removing the class affects trap 2 alone. The second
    // spawn call must add a body for the new trap without building the first again, hence exactly
    // two pivots.
    w().resource_mut<BlueprintParts>().classes.clear();
    sim(2, trap(1, 25.0f, 150.0f, 90.0f, 0.0f));
    features_view_spawn(w());
    const auto pivots = parts(Part::Kind::Blade);
    ASSERT_EQ(pivots.size(), 2u);
    EXPECT_EQ(w().get<Part>(pivots[0])->axis, glm::vec3(1, 0, 0));  // the class's mover
    const glm::vec3 a = w().get<Part>(pivots[1])->axis;
    EXPECT_NEAR(a.x, 1.0f, 1e-6f);
    // The floor is 0.9 m below the trap's centre and the pivot 3.8 m above the floor.
    EXPECT_NEAR(tf(pivots[1]).translation.y, -0.9f + 3.8f, 1e-5f);
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{2}))->counter = 30;
    features_view_traps(w());
    const glm::quat r = tf(pivots[1]).rotation;
    // Counter 30 is half of the active span, where the swing reaches its far end at 0.6 about x.
    EXPECT_NEAR(2.0f * std::atan2(r.x, r.w), 0.6f, 1e-5f);
}

// What a player sees of each simple body: its pieces' sizes and places, their
// materials and the lights.
TEST_F(Features, SimpleBodiesHaveTheirShapesMaterialsAndLights) {
    // No class is registered in this test, so all five bodies are simple.
    sim(1, trap(0, 75.0f, 150.0f, 40.0f));
    sim(2, trap(1, 25.0f, 150.0f, 90.0f, 0.0f));
    sim(3, trap(2, 150.0f, 60.0f, 100.0f, 0.0f));
    sim(4, gs_sim::Altar{false, 1});
    sim(5, gs_sim::Door{false, 0});
    features_view_spawn(w());
    const glm::vec3 metal = linear(0.32f, 0.32f, 0.34f);

    // Spikes: a plate on the floor (f = -0.4) and cones 0.6 m high.
    const auto carrier = parts(Part::Kind::Spikes).at(0);
    // The plate is a child of the feature's root, next to the carrier, not under it, so it stays
    // put when the spikes sink.
    const auto plate = children(parent_of(carrier)).at(0);
    expect_near(size_of(plate), {1.5f, 0.04f, 3.0f}, "plate");
    // Half the plate's 0.04 m thickness above the floor: -0.4 + 0.02.
    expect_near(tf(plate).translation, {0.0f, -0.38f, 0.0f}, "plate");
    const auto& m = material_of(plate);
    expect_near(glm::vec3(m.base_color), metal, "trap metal");
    EXPECT_FLOAT_EQ(m.perceptual_roughness, 0.45f);
    EXPECT_FLOAT_EQ(m.metallic, 0.7f);
    const auto cone = children(carrier).at(0);
    EXPECT_NEAR(size_of(cone).x, 0.1f, 1e-4f);
    // Half the cone's height, which puts its base at the carrier's origin.
    EXPECT_NEAR(tf(cone).translation.y, 0.3f, 1e-6f);

    // The blade of a trap facing +X: rod 2.8 m, a 4 cm thin blade across it.
    const auto pivot = parts(Part::Kind::Blade).at(0);
    const auto rod = children(pivot).at(0), blade = children(pivot).at(1);
    EXPECT_NEAR(size_of(rod).y, 2.8f, 1e-4f);
    EXPECT_NEAR(size_of(rod).x, 0.06f, 1e-4f);
    // The rod's centre is half its length below the pivot, so its top is at the pivot and the
    // blade sits at its lower end. Turning the pivot swings both.
    expect_near(tf(rod).translation, {0.0f, -1.4f, 0.0f}, "rod");
    expect_near(size_of(blade), {0.04f, 0.32f, 1.2f}, "blade");
    expect_near(tf(blade).translation, {0.0f, -2.8f, 0.0f}, "blade");
    EXPECT_FLOAT_EQ(material_of(blade).perceptual_roughness, 0.25f);
    EXPECT_FLOAT_EQ(material_of(blade).metallic, 0.9f);

    // The statue stands 1.8 m behind the trap box (150 + 30 cm), facing +X.
    const auto fire = parts(Part::Kind::Fire).at(0);
    const auto statue = children(parent_of(fire));
    ASSERT_EQ(statue.size(), 3u);
    expect_near(size_of(statue[0]), {0.6f, 1.8f, 0.6f}, "column");
    // The floor is 1.0 m below the centre; half of the 1.8 m column above that gives -0.1.
    expect_near(tf(statue[0]).translation, {-1.8f, -0.1f, 0.0f}, "column");
    expect_near(tf(statue[1]).translation, {-1.5f, 0.65f, 0.0f}, "head");
    const auto flame = children(fire).at(0), light = children(fire).at(1);
    // A little smaller than the trap box of 3.0 by 2.0 by 1.2 m on each side.
    expect_near(size_of(flame), {2.7f, 1.4f, 1.08f}, "flame");
    const auto& fm = material_of(flame);
    EXPECT_FLOAT_EQ(fm.base_color.a, 0.55f);
    EXPECT_EQ(fm.alpha_mode, whorl::gfx::AlphaMode::Blend);
    expect_near(fm.emissive, linear(1.0f, 0.45f, 0.1f) * 8.0f, "fire emissive");
    const auto& fl = *w().get<whorl::gfx::PointLight>(light);
    EXPECT_FLOAT_EQ(fl.intensity, 120000.0f * kLightPowerScale);
    EXPECT_FLOAT_EQ(fl.range, 6.0f);
    EXPECT_FALSE(fl.shadows_enabled);
    expect_near(fl.color, linear(1.0f, 0.45f, 0.1f), "fire light");
    expect_near(tf(light).translation, {0.0f, 0.3f, 0.0f}, "fire light");

    // The altar: block, slab and a glowing orb with its light.
    const auto orb = parts(Part::Kind::AltarOrb).at(0);
    const auto altar = children(parent_of(orb));
    expect_near(size_of(altar[0]), {0.8f, 1.0f, 0.8f}, "block");
    expect_near(size_of(altar[1]), {1.04f, 0.08f, 1.04f}, "slab");
    // The block reaches 0.5 m above the centre, and half the slab's 0.08 m on top of that gives
    // 0.54.
    expect_near(tf(altar[1]).translation, {0.0f, 0.54f, 0.0f}, "slab");
    const glm::vec3 defend = linear(0.35f, 0.6f, 1.0f);
    const auto gem = children(orb).at(0), glow = children(orb).at(1);
    // The orb's glow and its light take their colour from the altar's kind, here 1, so the two
    // have to agree.
    expect_near(material_of(gem).emissive, defend * 6.0f, "altar glow");
    const auto& al = *w().get<whorl::gfx::PointLight>(glow);
    EXPECT_FLOAT_EQ(al.intensity, 40000.0f * kLightPowerScale);
    EXPECT_FLOAT_EQ(al.range, 3.0f);
    EXPECT_FALSE(al.shadows_enabled);
    expect_near(al.color, defend, "altar light");
    whorl::query<const WorldLabel&>(w()).for_each([&](const WorldLabel& l) {
        EXPECT_FLOAT_EQ(l.size, 16.0f);
        EXPECT_FLOAT_EQ(l.max_distance, 2500.0f);
    });

    // The door: a leaf of the door theme, metal bands 0.91 m above and below.
    const auto hinge = parts(Part::Kind::DoorHinge).at(0);
    const auto leaf = children(hinge).at(0), upper = children(hinge).at(2);
    auto& server = w().resource_mut<whorl::AssetServer>();
    // The expected materials come from the same theme function and asset server, so the textures
    // can be compared by handle.
    EXPECT_EQ(material_of(leaf).base_color_texture, dungeon_theme_material(6, 1.0f, 1.0f, server).base_color_texture);
    EXPECT_EQ(material_of(upper).base_color_texture,
              dungeon_theme_material(5, 1.0f, 1.0f, server).base_color_texture);
    EXPECT_FLOAT_EQ(material_of(upper).perceptual_roughness, 0.5f);
    EXPECT_FLOAT_EQ(material_of(upper).metallic, 0.6f);
    EXPECT_NEAR(tf(upper).translation.y, 0.91f, 1e-5f);
}

// Where each class is put under its feature's root, and what its moving
// record is driven by.
TEST_F(Features, ClassBodiesStandWhereTheirRecordsSay) {
    // The leaf is 1.5 m deep: scaled by 2 to fill the 3 m doorway.
    add_records("BP_FantasyDungeon_Door_07", {{"ObjectNode", {}},
                                              {"Hinge", 0, {0.0f, 0.0f, -0.55f}},
                                              {"Door", 1, {}, true, {-0.1f, 0.0f, -0.5f}, {0.1f, 2.6f, 1.0f}}});
    add_records("BP_Trap_FloorSpikes",
                {{"BoxTrigger", {}}, {"MoveNode", 0, {0.0f, -0.1f, 0.0f}}, {"Spikes", 1, {}, true}});
    add_records("BP_Trap_SwingBlade", {{"BoxTrigger", {}}, {"MoveNode", 0}, {"Axe", 1, {}, true}});
    add_records("BP_Trap_FireStatue_02", {{"DefaultSceneRoot", {}}, {"Gargoyle", 0, {}, true}});
    add_records("BP_Altar_Heal", {{"ObjectNode", {}}, {"Altar", 0, {}, true}});
    sim(1, gs_sim::Door{false, 1});
    sim(2, trap(0, 75.0f, 150.0f, 40.0f));
    sim(3, trap(1, 25.0f, 150.0f, 90.0f, 1.5707964f));
    sim(4, trap(2, 150.0f, 60.0f, 100.0f, 0.0f));
    sim(5, gs_sim::Altar{false, 2});
    features_view_spawn(w());
    // The class root: the parent of the record entities' root record.
    auto class_root = [&](whorl::Entity record) { return parent_of(parent_of(record)); };

    // class_root climbs two parents, so it fits only records directly under the class's root
    // record, as the hinge and both movers are.
    const auto door = tf(class_root(parts(Part::Kind::DoorHinge).at(0)));
    expect_near(door.translation, {0.0f, -1.3f, 0.0f}, "door");
    // Only the leaf's 1.5 m extent along z decides the factor, 3 / 1.5 = 2, and it applies to all
    // axes alike. A door with its axis set spans x, hence the quarter turn checked next.
    expect_near(door.scale, glm::vec3(2.0f), "door");
    expect_near(door.rotation * glm::vec3(1, 0, 0), {0.0f, 0.0f, -1.0f}, "a set axis turns the door a quarter");

    const auto mover = parts(Part::Kind::Spikes).at(0);
    expect_near(tf(class_root(mover)).translation, {0.0f, -0.4f, 0.0f}, "spikes on the floor");
    // The class root already stands on the floor at -0.4, so the base is the mover's own height in
    // its class. Adding the floor here as well would sink the spikes twice.
    EXPECT_NEAR(w().get<Part>(mover)->base_y, -0.1f, 1e-6f);
    EXPECT_NEAR(w().get<Part>(mover)->drop, 0.8f, 1e-6f);

    const auto blade = tf(class_root(parts(Part::Kind::Blade).at(0)));
    expect_near(blade.translation, {0.0f, 2.9f, 0.0f}, "blade 3.8 m above the floor");
    // A trap yaw of a quarter turn faces +Z in view space, so the simulation's +Y corresponds to
    // the view's +Z.
    expect_near(blade.rotation * glm::vec3(1, 0, 0), {0.0f, 0.0f, 1.0f}, "the class's +X along the facing");

    // The statue's class: on the floor behind the box, its +Z along the facing.
    const auto fire = parts(Part::Kind::Fire).at(0);
    // The fire hangs from the feature's root beside the class body, not inside it, and the class
    // root is the first child.
    const auto statue_root = children(parent_of(fire)).at(0);
    expect_near(tf(statue_root).translation, {-1.8f, -1.0f, 0.0f}, "statue");
    expect_near(tf(statue_root).rotation * glm::vec3(0, 0, 1), {1.0f, 0.0f, 0.0f}, "statue");

    const auto orb = parts(Part::Kind::AltarOrb).at(0);
    // The 0.5 m drop to the floor is the same amount taken off the orb's "VFX" height in the altar
    // test.
    expect_near(tf(children(parent_of(orb)).at(0)).translation, {0.0f, -0.5f, 0.0f}, "altar");
}

// The motion each frame: the door's swing rate, the flame's cycle and
// flicker, the orb's turn.
TEST_F(Features, MovingPiecesFollowTheClockAndTheCycle) {
    // The door is open from the start, yet its hinge still begins closed and swings, as the
    // partial angle below shows.
    sim(1, gs_sim::Door{true, 0});
    sim(2, trap(2, 150.0f, 60.0f, 100.0f));
    sim(3, gs_sim::Altar{false, 0});
    features_view_spawn(w());
    const auto hinge = parts(Part::Kind::DoorHinge).at(0), fire = parts(Part::Kind::Fire).at(0),
               orb = parts(Part::Kind::AltarOrb).at(0);
    auto& trap2 = *w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{2}));
    trap2.counter = 59;  // the last active tick
    // From a fresh clock, one step makes both the frame time and the elapsed time 0.05 s. The door
    // uses the first; flicker and orb turn match the second.
    step(0.05f);
    features_view_traps(w());
    const glm::quat r = tf(hinge).rotation;
    EXPECT_NEAR(2.0f * std::atan2(r.y, r.w), 1.6f * 0.4f, 1e-4f) << "8 dt of the way in one frame";
    EXPECT_EQ(*w().get<whorl::Visibility>(fire), whorl::Visibility::Inherited);
    // The flicker stretches the flame's height by up to 8 percent; here sin(1.15) is about 0.913,
    // giving about 1.073.
    EXPECT_NEAR(tf(fire).scale.y, 1.0f + 0.08f * std::sin(23.0f * 0.05f), 1e-5f);
    const glm::quat o = tf(orb).rotation;
    // The orb turns one radian a second.
    EXPECT_NEAR(2.0f * std::atan2(o.y, o.w), 0.05f, 1e-5f);
    // The clock isn't stepped again, so the change in visibility comes from the counter alone.
    w().get_mut<gs_sim::Trap>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{2}))->counter = 60;
    features_view_traps(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(fire), whorl::Visibility::Hidden) << "the first inactive tick";
}
