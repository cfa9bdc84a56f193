/*
 * Checks how moving map objects are shown: mechanisms with their chains, levers and escape locks,
 * and then swing doors. The simulation entities carry the state, such as progress, on or opening,
 * and the view functions first spawn bodies for them and then pose those bodies anew from that
 * state. The bodies come from the part list of the object's class in BlueprintParts, or from plain
 * boxes if the class is not listed. Simulation data is in centimetres with z up, the view in
 * metres with y up, so expected values are divided by 100 and have y and z swapped.
 */
#include "gs_client/world/mechanism_view.hpp"

#include <cmath>
#include <memory>

#include "gs_client/world/swing_door_view.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/physics/physics.hpp"
#include "world_objects_fixture.hpp"

using namespace gs_client;

namespace {

// Makes a definition whose chain runs from the fastener to the fixed end fix, in links of length
// unit. The fastener moves with the travel, here 100 cm up, so the chain's length depends on the
// progress.
std::shared_ptr<gs_sim::MechanismDef> chained(glm::vec3 fix, glm::vec3 fastener, float unit) {
    auto d = std::make_shared<gs_sim::MechanismDef>();
    d->chain = gs_sim::MechChain{fix, fastener, unit};
    d->travel = {0.0f, 0.0f, 100.0f};
    return d;
}

// Fixture for mechanisms: helpers to define and spawn them, to reach their simulation state by id,
// and to run the view functions in a fixed order.
class Mechanisms : public gs_client::testing::ObjectViews {
protected:
    // Chains hang only from classes the table shows.
    std::shared_ptr<gs_sim::MechanismDef> with_class(std::shared_ptr<gs_sim::MechanismDef> d) {
        // Several definitions in one test may ask for the class; it is added only once, so the
        // table holds no duplicate.
        if (!props_view_find_exact(w().resource<BlueprintParts>(), "BP_Chained")) {
            BlueprintPartList l(2);
            l[0].node = "root";
            l[1].node = "Frame";
            // A parent is an index into the same list, so the root has to be entry 0.
            l[1].parent = 0;
            l[1].mesh = "models/frame.glb";
            touch(*l[1].mesh);
            w().resource_mut<BlueprintParts>().classes.push_back(
                {"BP_Chained", std::make_shared<const BlueprintPartList>(l)});
        }
        d->cls = "BP_Chained";
        return d;
    }
    // The simulation body stands at the origin whatever the definition's own pos says.
    whorl::Entity mechanism(std::uint64_t id, std::shared_ptr<const gs_sim::MechanismDef> def, float progress = 0.0f) {
        gs_sim::Mechanism m;
        m.def = std::move(def);
        m.progress = progress;
        return sim(id, std::move(m), whorl::physics::Position{{0.0f, 0.0f, 0.0f}});
    }
    // Looks the component up through the simulation's index. Neither step is checked, so the id
    // must belong to a mechanism spawned earlier.
    gs_sim::Mechanism& mech(std::uint64_t id) {
        return *w().get_mut<gs_sim::Mechanism>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{id}));
    }
    // One frame of the view. Spawning comes first because the other three work on the entities it
    // makes. Hiding baked chains is not part of it; the test that needs it calls it.
    void frame(float dt = 1.0f / 30.0f) {
        step(dt);
        mechanism_view_spawn(w());
        mechanism_view_lever_cranks(w());
        mechanism_view_escape_locks(w());
        mechanism_view_chain_links(w());
    }
};

}  // namespace

// The link count is the chain's length divided by the unit, rounded down: 100 / 25 = 4, 20 / 25 =
// 0. A unit from 0 up to 1 cm is raised to 1 cm, so a length of 5 gives 5 links for 0.5 as well,
// not 10. The upper limit keeps 10000 / 1 from making ten thousand links.
TEST(ChainLinks, CountsAndBounds) {
    const struct {
        glm::vec3 fix;
        float unit;
        std::size_t links;
    } cases[] = {
        {{0, 0, 100}, 25.0f, 4},
        {{0, 0, 20}, 25.0f, 0},     // nearer than one link
        {{0, 0, 5}, 0.0f, 5},       // a zero link reads 1 cm
        {{0, 0, 5}, 0.5f, 5},
        {{0, 0, 5}, -3.0f, 0},      // negative: none
        {{0, 0, 10000}, 0.0f, 256},  // never more than 256
        {{0, 0, 0}, 25.0f, 0},
    };
    for (const auto& c : cases) {
        auto def = chained(c.fix, {0, 0, 0}, c.unit);
        EXPECT_EQ(mechanism_chain_links_at(*def, 0.0f).positions.size(), c.links) << c.fix.z << " " << c.unit;
    }
    // Positions are still in centimetres here. The links start at 0, 25, 50 and 75; the last one
    // reaches to the fixed end at 100, so no link is placed there.
    auto def = chained({100, 0, 0}, {0, 0, 0}, 25.0f);
    const auto at0 = mechanism_chain_links_at(*def, 0.0f);
    ASSERT_EQ(at0.positions.size(), 4u);
    EXPECT_EQ(at0.positions[0], glm::vec3(0.0f));  // the first link at the fastener
    EXPECT_NEAR(at0.positions[3].x, 75.0f, 1e-4f);
    // The orientation turns +X onto the chain's direction.
    auto up = chained({0, 0, 100}, {0, 0, 0}, 25.0f);
    const glm::vec3 x = mechanism_chain_links_at(*up, 0.0f).orientation * glm::vec3(1, 0, 0);
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);
    // The fastener rises with the travel: the chain from z 0 to 200 shortens.
    auto lift = chained({0, 0, 200}, {0, 0, 0}, 25.0f);
    // At rest 200 / 25 = 8 links. At full travel the fastener stands at 100, and the remaining 100
    // cm need 4.
    EXPECT_EQ(mechanism_chain_links_at(*lift, 0.0f).positions.size(), 8u);
    EXPECT_EQ(mechanism_chain_links_at(*lift, 1.0f).positions.size(), 4u);
    // The second argument acts as a count already known, and the result is never below it. Given
    // 8, it stays 8. Given 2, the samples along the travel decide: at 0.1 the length is 190, and
    // 190 / 25 rounds down to 7.
    EXPECT_EQ(mechanism_chain_max_links(*lift, 8), 8u);
    EXPECT_EQ(mechanism_chain_max_links(*lift, 2), 7u);  // 0.1 .. 1.0 only
    // A chain hanging below lengthens with the travel: its longest is at the end.
    auto lower = chained({0, 0, -100}, {0, 0, 0}, 25.0f);
    // The fastener rises from 0 to 100 while the fixed end stays at -100, so the length ends at
    // 200 and 200 / 25 = 8.
    EXPECT_EQ(mechanism_chain_max_links(*lower, 0), 8u);
}

// The prefix includes the last underscore. The third name is one byte short of it, and the fourth
// differs within it.
TEST(EscapeClass, NamesByTheirFirstNineteenBytes) {
    EXPECT_TRUE(mechanism_view_is_escape_class("BP_EscapeMechanism_"));
    EXPECT_TRUE(mechanism_view_is_escape_class("BP_EscapeMechanism_Door_01"));
    EXPECT_FALSE(mechanism_view_is_escape_class("BP_EscapeMechanism"));
    EXPECT_FALSE(mechanism_view_is_escape_class("BP_EscapeMechanizm_Door"));
}

TEST_F(Mechanisms, FallbackBoxesMoveWithTheProgress) {
    auto def = std::make_shared<gs_sim::MechanismDef>();
    // This class is not in the table, so the body is built from the definition's own parts as
    // boxes.
    def->cls = "BP_Unlisted";
    gs_sim::MechPart part;
    part.center = {100, 0, 50};
    // Negative half sizes are given on purpose: the box must use their absolute values. In view
    // axes 20, 10, 30 cm become x 0.2, y 0.3, z 0.1.
    part.half = {-20, 10, -30};
    def->parts.push_back(part);
    def->travel = {0, 0, 200};
    def->ease = true;
    mechanism(1, def);
    frame();
    const auto movers = with<MechMover>();
    ASSERT_EQ(movers.size(), 1u);
    const auto box = w().resource<whorl::Assets<whorl::gfx::Mesh>>()
                         .get(w().get<whorl::gfx::Mesh3d>(movers[0])->handle)
                         ->compute_aabb();
    EXPECT_NEAR(box.max.x, 0.2f, 1e-6f);  // |half| in view axes
    EXPECT_NEAR(box.max.y, 0.3f, 1e-6f);
    EXPECT_NEAR(box.max.z, 0.1f, 1e-6f);
    EXPECT_EQ(tf(movers[0]).translation, glm::vec3(1.0f, 0.5f, 0.0f));
    // Pairs of progress and eased progress, by p * p * (3 - 2 * p): 0.25 gives 0.0625 * 2.5 =
    // 0.15625. The travel is 2 m, so the part then stands at 0.5 + 0.3125 = 0.8125.
    for (const auto& [p, e] : {std::pair{0.5f, 0.5f}, {0.25f, 0.15625f}, {1.0f, 1.0f}}) {
        mech(1).progress = p;
        frame();
        EXPECT_NEAR(tf(movers[0]).translation.y, 0.5f + 2.0f * e, 1e-5f) << p;
    }
    mech(1).progress = 0.0f;
    frame();
    // Compared exactly: the place is worked out from the rest position each time, so going up and
    // back leaves no drift.
    EXPECT_EQ(tf(movers[0]).translation, glm::vec3(1.0f, 0.5f, 0.0f));
}

TEST_F(Mechanisms, ClassMoversNodesFirstThenMoveBase) {
    // Adds a class to the table whose first node is the root and whose other nodes hang directly
    // below it, each with a mesh.
    auto add = [&](std::string name, std::vector<std::string> nodes) {
        BlueprintPartList l;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            BlueprintPart p;
            p.node = nodes[i];
            if (i) p.parent = 0;
            p.mesh = "models/" + nodes[i] + ".glb";
            touch(*p.mesh);
            l.push_back(std::move(p));
        }
        w().resource_mut<BlueprintParts>().classes.push_back({name, std::make_shared<const BlueprintPartList>(l)});
    };
    add("BP_Gate", {"root", "MoveBase", "Wing"});
    add("BP_Doors", {"root", "Door03_A", "Door03_B", "Door03"});
    add("BP_Still", {"root", "Frame"});
    auto nodes = std::make_shared<gs_sim::MechanismDef>();
    nodes->cls = "BP_Gate";
    nodes->nodes.push_back({"Wing", {0, 0, 100}, {0, 0, 90}});
    // A node the class does not have is passed over and makes no mover.
    nodes->nodes.push_back({"Missing", {}, {}});
    // The same class without a node list. It is copied from the first definition, so any
    // difference in the result comes from the list alone.
    auto base = std::make_shared<gs_sim::MechanismDef>(*nodes);
    base->nodes.clear();
    auto doors = std::make_shared<gs_sim::MechanismDef>();
    doors->cls = "BP_Doors";
    auto still = std::make_shared<gs_sim::MechanismDef>();
    still->cls = "BP_Still";
    mechanism(1, nodes);
    mechanism(2, base);
    mechanism(3, doors);
    mechanism(4, still);
    frame();
    std::map<std::uint64_t, int> per;
    whorl::query<const MechMover&>(w()).for_each([&](const MechMover& m) { ++per[m.mechanism.value]; });
    EXPECT_EQ(per[1], 1);  // only the node part
    EXPECT_EQ(per[2], 1);  // "MoveBase" alone
    // The two names that begin with "Door03_" move; "Door03" itself is only 6 bytes long and stays
    // still.
    EXPECT_EQ(per[3], 2);  // "Door03_" needs 7 bytes
    // Neither a node list nor a matching name: the mechanism gets a body but nothing on it moves.
    EXPECT_EQ(per.count(4), 0u);
}

TEST_F(Mechanisms, ChainsKeepTheirLinkEntitiesAndHideTheUnneeded) {
    auto short_chain = with_class(chained({0, 0, 20}, {0, 0, 0}, 25.0f));  // never a whole link
    // With the helper's travel the fastener would rise to 100, 80 cm past the fixed end, and the
    // chain would need 3 links on the way. Without travel the count stays 0.
    short_chain->travel = glm::vec3(0.0f);
    mechanism(1, short_chain);
    mechanism(2, with_class(chained({0, 0, 200}, {0, 0, 0}, 25.0f)));
    mechanism(3, chained({0, 0, 200}, {0, 0, 0}, 25.0f));  // a fallback body has no chain
    frame();
    std::map<std::uint64_t, const ChainLinks*> chains;
    whorl::query<const ChainLinks&>(w()).for_each([&](const ChainLinks& c) { chains[c.mechanism.value] = &c; });
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[1]->links.size(), 1u);  // N + 1 with N = 0
    // The longest state needs 8 links, plus one. They are made once for the whole travel, so later
    // frames only show, hide and move them.
    EXPECT_EQ(chains[2]->links.size(), 9u);
    EXPECT_EQ(*w().get<whorl::Visibility>(chains[1]->links[0]), whorl::Visibility::Hidden);
    int shown = 0;
    for (auto l : chains[2]->links) shown += *w().get<whorl::Visibility>(l) == whorl::Visibility::Inherited;
    EXPECT_EQ(shown, 8);
    EXPECT_NEAR(tf(chains[2]->links[1]).translation.y, 0.25f, 1e-5f);
    mech(2).progress = 1.0f;
    frame();
    shown = 0;
    for (auto l : chains[2]->links) shown += *w().get<whorl::Visibility>(l) == whorl::Visibility::Inherited;
    // The chain is now 100 cm long: 4 links are shown, the other 5 are hidden but kept.
    EXPECT_EQ(shown, 4);
    // The first link follows the fastener, which has risen by the full travel of 1 m.
    EXPECT_NEAR(tf(chains[2]->links[0]).translation.y, 1.0f, 1e-5f);
}

TEST_F(Mechanisms, BakedChainMeshesNearTheLinksAreHidden) {
    auto def = with_class(chained({0, 0, 100}, {0, 0, 0}, 25.0f));
    // The links are looked for at the definition's pos, 10 m along x, and not at the entity's
    // Position, which is the origin. The meshes below are therefore placed at x = 10.
    def->pos = {1000, 0, 0};
    mechanism(1, def);
    frame();
    // Runs once before any baked mesh exists. The meshes spawned afterwards must still be caught
    // by the second call, as map scenes can arrive later than the mechanism.
    mechanism_view_hide_baked_chains(w());
    auto mesh_at = [&](glm::vec3 at) {
        // The global transform is set by hand, since nothing propagates transforms to these
        // meshes.
        whorl::GlobalTransform g;
        g.matrix[3] = glm::vec4(at, 1.0f);
        return w().spawn(whorl::gfx::Mesh3d{}, g, whorl::Visibility::Inherited);
    };
    const auto near = mesh_at({10.0f, 0.25f + 0.01f, 0.0f});  // 1 cm off the second link
    // At 3 cm the mesh counts as something else and stays visible, so the tolerance lies between 1
    // and 3 cm.
    const auto far = mesh_at({10.0f, 0.25f + 0.03f, 0.0f});
    // 1 cm before and after a link along x.
    const auto before = mesh_at({10.0f - 0.01f, 0.5f, 0.0f});
    const auto after = mesh_at({10.0f + 0.01f, 0.5f, 0.0f});
    mechanism_view_hide_baked_chains(w());
    EXPECT_EQ(*w().get<whorl::Visibility>(near), whorl::Visibility::Hidden);
    EXPECT_EQ(*w().get<whorl::Visibility>(before), whorl::Visibility::Hidden);
    EXPECT_EQ(*w().get<whorl::Visibility>(after), whorl::Visibility::Hidden);
    EXPECT_EQ(*w().get<whorl::Visibility>(far), whorl::Visibility::Inherited);
}

TEST_F(Mechanisms, LeversCrankAndLocksGoOnce) {
    gs_sim::Lever lever;
    lever.cls = "BP_NoSuchLever";
    lever.pos = {100, 200, 0};
    sim(5, lever);
    frame();
    const auto cranks = with<LeverCrank>();
    ASSERT_EQ(cranks.size(), 1u);
    // The crank's place is relative to the lever: the lever's own pos does not show up in it.
    EXPECT_EQ(tf(cranks[0]).translation, glm::vec3(0, 0.3f, 0));
    w().get_mut<gs_sim::Lever>(*w().resource<gs_sim::SimIndex>().get(gs_sim::SimId{5}))->on = true;
    // The crank needs 0.25 s for its quarter turn, so this step brings it to -45 degrees.
    frame(0.125f);  // half way
    const glm::quat r = tf(cranks[0]).rotation;
    // For a turn about x alone, twice the arc tangent of x over w gives back the signed angle.
    EXPECT_NEAR(2.0f * std::atan2(r.x, r.w), -0.7853982f, 1e-4f);
    // The step is twice as long as the time left; the crank stops at -90 degrees and does not
    // overshoot.
    frame(0.25f);  // a long frame reaches the target
    EXPECT_NEAR(2.0f * std::atan2(tf(cranks[0]).rotation.x, tf(cranks[0]).rotation.w), -1.5707964f, 1e-4f);

    BlueprintPartList l;
    // Two names count as locks and one as a chain. The root has a mesh as well but is neither.
    for (const char* n : {"root", "SM_Lock_04", "SM_Lock_04_p", "SKM_Chain_01"}) {
        BlueprintPart p;
        p.node = n;
        if (std::string_view(n) != "root") p.parent = 0;
        p.mesh = std::string("models/") + n + ".glb";
        touch(*p.mesh);
        l.push_back(std::move(p));
    }
    touch("animations/ZhqMaps/SceneComp/Animation/A_Chain_01.glb");
    w().resource_mut<BlueprintParts>().classes.push_back(
        {"BP_EscapeMechanism_Door_09", std::make_shared<const BlueprintPartList>(l)});
    auto def = std::make_shared<gs_sim::MechanismDef>();
    def->cls = "BP_EscapeMechanism_Door_09";
    mechanism(6, def);
    frame();
    const auto locks = with<EscapeLock>();
    ASSERT_EQ(locks.size(), 2u);
    ASSERT_EQ(with<EscapeChain>().size(), 1u);
    for (auto e : locks) EXPECT_EQ(*w().get<whorl::Visibility>(e), whorl::Visibility::Inherited);
    // Any progress above 0 is enough to open the locks; the mechanism need not have finished.
    mech(6).progress = 0.1f;
    frame();
    for (auto e : locks) EXPECT_EQ(*w().get<whorl::Visibility>(e), whorl::Visibility::Hidden);
    EXPECT_FALSE(w().get<EscapeChain>(with<EscapeChain>()[0])->played);  // no player yet
    // Going back to the start does not restore the locks: they are spent once hidden.
    mech(6).progress = 0.0f;
    frame();
    for (auto e : locks) EXPECT_EQ(*w().get<whorl::Visibility>(e), whorl::Visibility::Hidden);  // never back
}

// ---------------------------------------------------------------- swing doors

TEST(SwingDoorAngle, SmoothstepAndSenses) {
    // The opening is eased like a mechanism's progress, and a positive angle with two positive
    // senses turns negative. Turning either sense round flips the sign.
    EXPECT_NEAR(swing_door_view_angle(90.0f, 0.5f, 1.0f, 1.0f), -0.7853982f, 1e-5f);
    EXPECT_NEAR(swing_door_view_angle(90.0f, 0.25f, 1.0f, 1.0f), -1.5707964f * 0.15625f, 1e-5f);
    EXPECT_NEAR(swing_door_view_angle(90.0f, 1.0f, -1.0f, 1.0f), 1.5707964f, 1e-5f);
    EXPECT_NEAR(swing_door_view_angle(90.0f, 1.0f, 1.0f, -1.0f), 1.5707964f, 1e-5f);
    EXPECT_EQ(swing_door_view_angle(90.0f, 0.0f, 1.0f, 1.0f), 0.0f);
}

class SwingDoors : public gs_client::testing::ObjectViews {};

// Door 1 takes its hinges from a listed class, door 2 builds them from the definition's leaves.
TEST_F(SwingDoors, BlueprintHingesTurnOppositeAndFallbackLeavesAreBoxes) {
    BlueprintPartList l;
    for (const char* n : {"root", "Hinge", "Hinge1", "Leaf"}) {
        BlueprintPart p;
        p.node = n;
        if (std::string_view(n) != "root") p.parent = 0;
        if (std::string_view(n) == "Leaf") {
            p.mesh = "models/leaf.glb";
            touch(*p.mesh);
        }
        l.push_back(std::move(p));
    }
    w().resource_mut<BlueprintParts>().classes.push_back({"BP_Double", std::make_shared<const BlueprintPartList>(l)});
    auto def = std::make_shared<gs_sim::SwingDoorDef>();
    // The table lists "BP_Double": the "_C" at the end must be dropped for the class to be found.
    def->name = "BP_Double_C";
    def->swing_angle = 90.0f;
    gs_sim::SwingDoor d;
    d.def = def;
    sim(1, d, whorl::physics::Position{{0, 0, 0}});
    // A copy, because door 1 shares def and must keep its name.
    auto plain = std::make_shared<gs_sim::SwingDoorDef>(*def);
    plain->name = "BP_Missing";
    gs_sim::LeafDef leaf_def;
    leaf_def.hinge = {0, 50, 0};
    // The hinge and the box have separate centres: the box hangs below the hinge entity as a
    // child, so the leaf swings about its edge and not about its middle.
    leaf_def.box = {0, 30, 0};
    leaf_def.half = {-5, -40, -100};
    leaf_def.side = -1.0f;
    plain->leaves.push_back(leaf_def);
    gs_sim::SwingDoor d2;
    d2.def = plain;
    sim(2, d2, whorl::physics::Position{{0, 0, 0}});
    swing_door_view_spawn(w());
    std::map<std::uint64_t, std::vector<whorl::Entity>> hinges;
    whorl::query<whorl::Entity, const SwingHinge&>(w()).for_each(
        [&](whorl::Entity e, const SwingHinge& h) { hinges[h.door.value].push_back(e); });
    ASSERT_EQ(hinges[1].size(), 2u);
    ASSERT_EQ(hinges[2].size(), 1u);
    // The two hinges get opposite sides, which makes the leaves part instead of turning the same
    // way.
    EXPECT_EQ(w().get<SwingHinge>(hinges[1][0])->side, -1.0f);
    EXPECT_EQ(w().get<SwingHinge>(hinges[1][1])->side, 1.0f);
    const auto leaf = children(hinges[2][0]);
    ASSERT_EQ(leaf.size(), 1u);
    const auto box = w().resource<whorl::Assets<whorl::gfx::Mesh>>().get(w().get<whorl::gfx::Mesh3d>(leaf[0])->handle)->compute_aabb();
    // The half sizes 5, 40, 100 cm lose their sign and swap axes: x 0.05, y 1.0, z 0.4.
    EXPECT_NEAR(box.max.x, 0.05f, 1e-6f);
    EXPECT_NEAR(box.max.y, 1.0f, 1e-6f);
    EXPECT_NEAR(box.max.z, 0.4f, 1e-6f);
    EXPECT_EQ(tf(hinges[2][0]).translation, glm::vec3(0, 0, 0.5f));

    auto& index = w().resource<gs_sim::SimIndex>();
    w().get_mut<gs_sim::SwingDoor>(*index.get(gs_sim::SimId{1}))->opening = 1.0f;
    // One call takes the hinges to the full angle with no time step in between: they follow the
    // opening directly.
    swing_door_view_update(w());
    const glm::quat a = tf(hinges[1][0]).rotation, b = tf(hinges[1][1]).rotation;
    // Read about y, the view's up axis. Side -1 gives +90 degrees and side 1 gives -90.
    EXPECT_NEAR(2.0f * std::atan2(a.y, a.w), 1.5707964f, 1e-5f);
    EXPECT_NEAR(2.0f * std::atan2(b.y, b.w), -1.5707964f, 1e-5f);
}
