/*
 * Checks moving mechanisms from their JSON entry to their effect on navigation. An entry and the
 * lever list are read into a definition, and from it and a progress between 0 and 1 come the pose
 * and world box of each part. Those boxes decide whether a mechanism rises when open, which in
 * turn decides the state in which it blocks the way. The last tests cover the blocker list, the
 * node mask built from boxes and the state hash. Angles in definitions are degrees, while box yaws
 * are radians.
 */
#include "gs_sim/readers/mechanism_def.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace gs_sim {
namespace {

Json J(std::string_view text) { return Json::parse(text); }

void expect_vec(glm::vec3 got, glm::vec3 want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Records a failure when the entry is refused, then hands back a default definition so that the
// test goes on without dereferencing an empty optional.
MechanismDef def_of(std::string_view entry, std::uint32_t index = 0,
                    std::string_view levers = "[]") {
    auto d = read_mechanism_def(J(entry), index, J(levers));
    EXPECT_TRUE(d) << entry;
    return d.value_or(MechanismDef{});
}

TEST(MechanismRead, DefaultsAndRequiredKeys) {
    // Both parts and class are required, and class must be a string.
    EXPECT_FALSE(read_mechanism_def(J(R"({"class": "BP_Gate"})"), 0, J("[]")));
    EXPECT_FALSE(read_mechanism_def(J(R"({"parts": [], "class": 3})"), 0, J("[]")));

    const auto d =
        def_of(R"({"parts": [{"kind": -1}, {"kind": 2.0}, {"kind": 4294967298}], "class": "BP_Gate",
        "turn": 90, "bound": [2, -1, "x", 3.5, 4], "loop": {"loop": false}, "chain": {}, "baked": false,
        "ease": 1,
        "sounds": {"TurnOnSound": "on", "Bad": 1, "A": "a"}, "scale": [2, "x"]})");
    // A lone number as turn means a turn about Z; an array gives the angles about X, Y and Z.
    EXPECT_EQ(d.turn, glm::vec3(0, 0, 90));
    // Only non-negative integers stay, in input order; -1, "x" and 3.5 are skipped.
    EXPECT_EQ(d.bound, (std::vector<std::uint32_t>{2, 4}));
    // A negative kind becomes 0 here, not its low 32 bits, and so does the float 2.0.
    EXPECT_EQ(d.parts[0].kind, 0u);
    EXPECT_EQ(d.parts[1].kind, 0u);
    EXPECT_EQ(d.parts[2].kind, 2u);  // low 32 bits
    // An object with no timings still makes a loop, filled with defaults. Without the key there is
    // no loop at all, as checked below.
    EXPECT_EQ(d.loop, (MechLoop{false, 1, 1, 0}));
    EXPECT_FALSE(d.baked);  // a flag is a true boolean, nothing else
    EXPECT_FALSE(d.ease);
    EXPECT_EQ(d.chain, (MechChain{glm::vec3(0), glm::vec3(0), 25}));
    EXPECT_EQ(d.scale, glm::vec3(2, 1, 1));
    // The pairs come out sorted by name, and the entry whose value is not a string is left out.
    EXPECT_EQ(d.sounds, (SoundList{{"A", "a"}, {"TurnOnSound", "on"}}));
    EXPECT_EQ(sound_pair_lookup(d.sounds, "TurnOnSound"), "on");
    EXPECT_EQ(d.secs, 1.0f);
    EXPECT_FALSE(def_of(R"({"parts": [], "class": "B"})").loop);
    EXPECT_EQ(def_of(R"({"parts": [], "class": "B",
                         "chain": {"fix": [1, 2, 3], "fastener": [4, 5, 6], "unit": 10}})")
                  .chain,
              (MechChain{glm::vec3(1, 2, 3), glm::vec3(4, 5, 6), 10}));
    EXPECT_EQ(def_of(R"({"parts": [], "class": "B",
                         "loop": {"loop": true, "up": 2, "down": 3, "start": 0.5}})")
                  .loop,
              (MechLoop{true, 2, 3, 0.5f}));

    // In a part's own motion a lone number is no turn.
    const auto m = def_of(R"({"parts": [{"motion": {"turn": 90}},
        {"motion": {"travel": [1, 2, 3], "turn": [4, 5, 6], "pivot": [7, 8, 9]}}, {"motion": [1]}],
        "class": "B"})");
    ASSERT_TRUE(m.parts[0].motion);
    EXPECT_EQ(m.parts[0].motion->turn, glm::vec3(0));
    EXPECT_EQ(m.parts[1].motion,
              (MechMotion{glm::vec3(1, 2, 3), glm::vec3(4, 5, 6), glm::vec3(7, 8, 9)}));
    EXPECT_FALSE(m.parts[2].motion);  // a motion is an object
}

// Levers sit in one shared list and name their mechanism by its position, so a definition collects
// those that match its own index, here 1. The float 1.0 does not match, and the number is compared
// in full width, unlike a part's kind.
TEST(MechanismRead, LeversByExactPosition) {
    const auto d = def_of(R"({"parts": [], "class": "B"})", 1,
                          R"([{"mechanism": 1, "class": "L1"}, {"mechanism": 1.0, "class": "L2"},
                              {"mechanism": 0}, {"mechanism": 1, "class": "L3", "reach": "far", "hold_on": 2},
                              {"mechanism": 4294967297, "class": "L4"}])");
    ASSERT_EQ(d.levers.size(), 2u);  // 2^32 + 1 is not position 1
    EXPECT_EQ(d.levers[0].cls, "L1");
    // The unusable reach "far" and a missing reach both end in a default; the lever itself is
    // kept.
    EXPECT_EQ(d.levers[0].reach, 250.0f);
    EXPECT_EQ(d.levers[0].hold_on, 1.0f);
    EXPECT_EQ(d.levers[1].hold_on, 2.0f);
    EXPECT_EQ(d.levers[1].hold_off, 1.0f);
    EXPECT_EQ(d.levers[1].interval, 1.0f);
    // This lever has no class and is still accepted; only the position decides.
    const auto full = def_of(R"({"parts": [], "class": "B"})", 0,
                             R"([{"mechanism": 0, "pos": [1, 2, 3], "yaw": 45, "scale": [2, 3, 4],
                                  "hold_on": 5, "hold_off": 6, "reach": 7, "interval": 8,
                                  "handle": [9, 10, 11]}])");
    ASSERT_EQ(full.levers.size(), 1u);
    const LeverDef& lv = full.levers[0];
    EXPECT_EQ(lv.pos, glm::vec3(1, 2, 3));
    EXPECT_EQ(lv.yaw, 45.0f);
    EXPECT_EQ(lv.scale, glm::vec3(2, 3, 4));
    EXPECT_EQ(lv.hold_on, 5.0f);
    EXPECT_EQ(lv.hold_off, 6.0f);
    EXPECT_EQ(lv.reach, 7.0f);
    EXPECT_EQ(lv.interval, 8.0f);
    EXPECT_EQ(lv.handle, glm::vec3(9, 10, 11));
    // Placing a definition moves its levers too: one read without a position starts at the origin
    // and ends at the offset.
    const auto placed = place_mechanism_def(d, glm::vec3(10, 0, 0));
    EXPECT_EQ(placed.levers[1].pos, glm::vec3(10, 0, 0));
}

TEST(MechanismPose, EasingAppliesToPartsNotToTheMoverTranslation) {
    auto d = def_of(R"({"parts": [{"center": [100, 0, 0], "half": [10, 10, 10]}], "class": "B",
                        "travel": [0, 0, 100], "ease": true})");
    EXPECT_NEAR(mechanism_part_pose(d, glm::vec3(0), d.parts[0], 0.5f).centre.z, 50.0f, 1e-4f);
    // Easing follows t * t * (3 - 2t): 0.0625 * 2.5 gives 0.15625 of the 100 travelled. At 0.5 the
    // eased and linear values agree, so only this line tells them apart.
    EXPECT_NEAR(mechanism_part_pose(d, glm::vec3(0), d.parts[0], 0.25f).centre.z, 15.625f, 1e-4f);
    // The mover stays linear, so the same progress gives 25 and differs from the eased part
    // position.
    EXPECT_NEAR(mechanism_mover_position(d, glm::vec3(0), 0.25f).z, 25.0f, 1e-4f);
}

TEST(MechanismPose, TurnYawAndMirror) {
    auto d = def_of(R"({"parts": [{"center": [100, 0, 0], "half": [10, 20, 30]}], "class": "B",
                        "turn": 90, "yaw": 90, "pos": [0, 0, 0]})");
    // Turned 90 about Z, then yawed 90: the part ends at -x.
    auto p = mechanism_part_pose(d, glm::vec3(5, 0, 0), d.parts[0], 1.0f);
    // (100, 0, 0) turns to (0, 100, 0), the yaw takes it to (-100, 0, 0), and the origin adds 5.
    expect_vec(p.centre, glm::vec3(-95, 0, 0));
    // The half extents stay in the part's own frame; the pose carries the rotation separately.
    expect_vec(p.half, glm::vec3(10, 20, 30));

    auto m = def_of(R"({"parts": [{"center": [100, 0, 0], "half": [10, 10, 10]}], "class": "B",
                        "turn": [30, 0, 0], "scale": [-1, 1, 1]})");
    const glm::quat q = mech_part_turn_at(m.turn, 1.0f);
    const auto mp = mechanism_part_pose(m, glm::vec3(0), m.parts[0], 1.0f);
    expect_vec(mp.centre, glm::vec3(-100, 0, 0));
    EXPECT_NEAR(mp.rotation.x, q.x, 1e-6f);
    // Mirroring along X reverses the sense of turns about Y and Z but not about X, so y and z
    // change sign while x and w stay.
    EXPECT_NEAR(mp.rotation.y, -q.y, 1e-6f);
    EXPECT_NEAR(mp.rotation.z, -q.z, 1e-6f);
    EXPECT_NEAR(mp.rotation.w, q.w, 1e-6f);

    // A positive roll takes +Y down; a positive pitch takes +X up.
    auto roll = def_of(R"({"parts": [{"center": [0, 100, 0]}], "class": "B", "turn": [90, 0, 0]})");
    expect_vec(mechanism_part_pose(roll, glm::vec3(0), roll.parts[0], 1.0f).centre,
               glm::vec3(0, 0, -100));
    // The part is turned first and the whole yawed after: rolled, then yawed 90,
    // its own X points along +Y and its own Y down.
    auto yawed = def_of(R"({"parts": [{"center": [0, 100, 0]}], "class": "B", "turn": [90, 0, 0],
                            "yaw": 90})");
    const glm::quat r = mechanism_part_pose(yawed, glm::vec3(0), yawed.parts[0], 1.0f).rotation;
    expect_vec(r * glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
    expect_vec(r * glm::vec3(0, 1, 0), glm::vec3(0, 0, -1));
    auto pitch =
        def_of(R"({"parts": [{"center": [100, 0, 0]}], "class": "B", "turn": [0, 90, 0]})");
    expect_vec(mechanism_part_pose(pitch, glm::vec3(0), pitch.parts[0], 1.0f).centre,
               glm::vec3(0, 0, 100));
}

TEST(MechanismPose, TurnInterpolatesOverTheShorterArc) {
    const glm::quat half = mech_part_turn_at(glm::vec3(0, 0, 90), 0.5f);
    // For a turn about Z alone, twice atan2(z, w) is the angle in radians, and 0.017453292
    // converts the expected degrees.
    EXPECT_NEAR(2.0f * std::atan2(half.z, half.w), 45.0f * 0.017453292f, 1e-5f);
    // A small turn still moves evenly by angle: a quarter of 16 degrees is 4.
    const glm::quat small = mech_part_turn_at(glm::vec3(0, 0, 16), 0.25f);
    EXPECT_NEAR(2.0f * std::atan2(small.z, small.w), 4.0f * 0.017453292f, 1e-5f);
    const glm::quat none = mech_part_turn_at(glm::vec3(0, 0, 0), 0.7f);
    EXPECT_NEAR(none.w, 1.0f, 1e-6f);
    // 270 degrees goes the short way: -90.
    const glm::quat wide = mech_part_turn_at(glm::vec3(0, 0, 270), 1.0f);
    // A quaternion and its negation are the same rotation, but only the one with positive w reads
    // as -90 here; the other would read as 270.
    EXPECT_NEAR(2.0f * std::atan2(wide.z, wide.w), -90.0f * 0.017453292f, 1e-4f);
}

TEST(MechanismBox, YawWrapsAndSwingWidensHalfExtents) {
    auto d = def_of(R"({"parts": [{"half": [100, 20, 10]}], "class": "B", "yaw": 190})");
    const auto box = mechanism_part_world_box(d, glm::vec3(0), d.parts[0], 0.0f);
    // Yaw is brought into the half circle on either side of zero: 190 - 360 is -170.
    EXPECT_NEAR(box.yaw, -170.0f * 0.017453292f, 1e-4f);
    expect_vec(box.half, glm::vec3(100, 20, 10));

    // A gate that swings up from lying flat to standing stands taller.
    auto gate =
        def_of(R"({"parts": [{"half": [100, 100, 10]}], "class": "B", "turn": [90, 0, 0]})");
    const auto up = mechanism_part_world_box(gate, glm::vec3(0), gate.parts[0], 1.0f);
    // Rolling by 90 swaps the Y and Z extents, so the half height grows from 10 to 100 and the top
    // rises by 90, above the threshold of 50.
    expect_vec(up.half, glm::vec3(100, 10, 100));
    EXPECT_TRUE(mechanism_rises_when_open(gate));

    auto lift =
        def_of(R"({"parts": [{"half": [100, 100, 10]}], "class": "B", "travel": [0, 0, 500]})");
    // Travel does not count: a lift that moves up 500 keeps its shape and is not taken as rising.
    EXPECT_FALSE(mechanism_rises_when_open(lift));
    // Tilting 20 degrees raises the top by about 34: under the 50 that counts.
    auto tilt =
        def_of(R"({"parts": [{"half": [100, 100, 10]}], "class": "B", "turn": [20, 0, 0]})");
    EXPECT_FALSE(mechanism_rises_when_open(tilt));
    auto ignored = def_of(
        R"({"parts": [{"half": [100, 100, 10], "kind": 2}], "class": "B", "turn": [90, 0, 0]})");
    // The same swing as the gate above, but a part of kind 2 is left out of the decision.
    EXPECT_FALSE(mechanism_rises_when_open(ignored));
    EXPECT_FALSE(mechanism_rises_when_open(def_of(R"({"parts": [], "class": "B"})")));

    // A half turn about a horizontal axis has no twist about Z and stays finite.
    auto flip = def_of(R"({"parts": [{"half": [1, 2, 3]}], "class": "B", "turn": [180, 0, 0]})");
    const auto fb = mechanism_part_world_box(flip, glm::vec3(0), flip.parts[0], 1.0f);
    EXPECT_TRUE(std::isfinite(fb.yaw));
}

TEST(MechanismLever, HandlePointIsYawedAndScaled) {
    Lever l;
    l.pos = glm::vec3(100, 0, 0);
    l.yaw = 90;
    l.scale = glm::vec3(2, 1, 1);
    l.handle = glm::vec3(10, 0, 50);
    // The handle is scaled first, to (20, 0, 50), then yawed to (0, 20, 50), then moved by the
    // position. Yawing first would leave the length at 10, since the scale of 2 would then act on
    // a zero X.
    expect_vec(yawed_offset_point(l), glm::vec3(100, 20, 50));
}

TEST(MechanismHash, FoldsWholeWords) {
    // No words leave the starting value untouched, so an empty state still has a defined hash.
    EXPECT_EQ(mechanisms_state_hash({}), kFnvOffset64);
    const std::uint64_t words[] = {1, 0xFFFFFFFFFFFFFFFFull};
    std::uint64_t h = kFnvOffset64;
    // Each 64-bit word is folded in one step, xor before multiply, not byte by byte. Changing
    // this, or the order of the words, changes the hash.
    for (auto w : words) h = (h ^ w) * 0x100000001B3ull;
    EXPECT_EQ(mechanisms_state_hash(words), h);
    const std::uint64_t swapped[] = {0xFFFFFFFFFFFFFFFFull, 1};
    EXPECT_NE(mechanisms_state_hash(swapped), h);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// A mechanism that rises when open blocks while open, and one that does not rise blocks while
// closed. Between the two end states the gate blocks as well.
TEST(MechanismBlockers, BlockingPoseOrMoving) {
    auto gate =
        std::make_shared<MechanismDef>(def_of(R"({"parts": [{"half": [100, 100, 10]}], "class": "G",
                                                          "turn": [90, 0, 0]})"));
    auto lift = std::make_shared<MechanismDef>(
        def_of(R"({"parts": [{"half": [100, 100, 10]}], "class": "L"})"));
    auto looping =
        std::make_shared<MechanismDef>(def_of(R"({"parts": [], "class": "O", "loop": {}})"));
    const Mechanism gate_on{.def = gate, .progress = 1.0f, .on = true};
    const Mechanism gate_off{.def = gate, .progress = 0.0f, .on = false};
    const Mechanism gate_opening{.def = gate, .progress = 0.5f, .on = true};
    const Mechanism lift_off{.def = lift, .progress = 0.0f, .on = false};
    const Mechanism lift_on{.def = lift, .progress = 1.0f, .on = true};
    const Mechanism loop_on{.def = looping, .progress = 1.0f, .on = true};
    // The views point at the local mechanisms above, which must outlive the call.
    const MechanismView views[] = {{SimId{1}, {}, &gate_on},      {SimId{2}, {}, &gate_off},
                                   {SimId{3}, {}, &gate_opening}, {SimId{4}, {}, &lift_off},
                                   {SimId{5}, {}, &lift_on},      {SimId{6}, {}, &loop_on}};
    std::vector<std::pair<std::uint64_t, bool>> found;  // id, whether it rises when open
    for (const auto& b : mechanism_blockers(views)) found.emplace_back(b.id.value, b.rises);
    // The gate blocks at progress 1 and 0.5 but not at 0; the lift blocks at 0 but not at 1. The
    // looping one at full progress adds nothing. Results keep the order of the views.
    EXPECT_EQ(found, (std::vector<std::pair<std::uint64_t, bool>>{{1, true}, {3, true}, {4, false}}));
}

TEST(NavBlocking, MarksNodesAndLabelsOnlyWhenBlocked) {
    std::vector<glm::vec3> asked;
    // Stands in for the node search: it notes the centre it was asked about and returns nodes only
    // for a positive x, among them 99, which is beyond the four nodes of the graph.
    NodesInBox nodes = [&](glm::vec3 c, float, glm::vec3, float margin) {
        asked.push_back(c);
        EXPECT_EQ(margin, 50.0f);
        return c.x > 0 ? std::vector<std::uint32_t>{1, 3, 99} : std::vector<std::uint32_t>{};
    };
    int labelled = 0;
    LabelComponents labels = [&](const std::vector<std::uint8_t>& mask) {
        ++labelled;
        return std::vector<std::int32_t>(mask.size(), 0);
    };
    const MechBox boxes[] = {{glm::vec3(110, 0, 0), 0, glm::vec3(10)}};
    auto r = nav_blocking_step(4, 50.0f, glm::vec3(100, 0, 0), boxes, nodes, labels);
    // The box centre is made relative to the given origin before the search: 110 - 100 is 10.
    EXPECT_EQ(asked.at(0), glm::vec3(10, 0, 0));
    // The mask has one byte per node; 1 and 3 are marked and 99 is ignored.
    EXPECT_EQ(r.mask, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(labelled, 1);
    auto none = nav_blocking_step(4, 50.0f, glm::vec3(200, 0, 0), boxes, nodes, labels);
    // With the origin at 200 the centre falls at -90 and no node is found. The mask is then empty,
    // not four zeros, and the labelling is skipped, so callers must accept an empty mask as
    // nothing blocked.
    EXPECT_TRUE(none.mask.empty());
    EXPECT_EQ(labelled, 1);
    // A node just past the graph blocks nothing: no mask, no labelling.
    NodesInBox past = [](glm::vec3, float, glm::vec3, float) { return std::vector<std::uint32_t>{4}; };
    auto outside = nav_blocking_step(4, 50.0f, glm::vec3(100, 0, 0), boxes, past, labels);
    EXPECT_TRUE(outside.mask.empty());
    EXPECT_EQ(labelled, 1);
}

}  // namespace
}  // namespace gs_sim
