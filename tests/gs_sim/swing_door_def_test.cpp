/*
 * Checks the steps from door asset data to moving leaves: merging inherited properties, pairing
 * hinges with boxes, and posing the leaves for a given opening. The merge starts from the most
 * derived object and takes each parent after it, filling in only what is still absent, so the
 * order of the calls decides which value wins. A pose comes from the door's state together with
 * the definition that state points to.
 */
#include "gs_sim/swing_door_def.hpp"

#include <gtest/gtest.h>

namespace gs_sim {
namespace {

Json J(std::string_view text) { return Json::parse(text); }

TEST(SwingDoorMerge, DerivedValuesWinAndResponsesMergeByChannel) {
    Json merged = Json::object();
    swing_door_merge_inherited_props(merged,
                                     J(R"({"SwingAngle": 90, "BodyInstance": {"CollisionResponses":
        {"ResponseArray": [{"Channel": "Pawn", "Response": "Block"}]}, "Profile": "Derived"}})"));
    // Pawn stays Block although the parent says Ignore, and Camera is appended. The entry without
    // a Channel has nothing to be matched by and is appended too.
    swing_door_merge_inherited_props(merged,
                                     J(R"({"SwingAngle": 110, "OnlyParent": 1, "BodyInstance": {
        "CollisionResponses": {"ResponseArray": [{"Channel": "Pawn", "Response": "Ignore"},
                                                 {"Channel": "Camera", "Response": "Ignore"}, {"Response": "X"}]},
        "Profile": "Parent", "Extra": true}})"));
    EXPECT_EQ(merged, J(R"({"SwingAngle": 90, "OnlyParent": 1, "BodyInstance": {
        "CollisionResponses": {"ResponseArray": [{"Channel": "Pawn", "Response": "Block"},
                                                 {"Channel": "Camera", "Response": "Ignore"}, {"Response": "X"}]},
        "Profile": "Derived", "Extra": true}})"));

    Json empty = Json::object();
    const Json parent = J(R"({"a": {"b": [1]}, "BodyInstance": {"x": 1}})");
    swing_door_merge_inherited_props(empty, parent);
    EXPECT_EQ(empty, parent);

    // A derived "CollisionResponses" of another kind is kept, not a reason to stop.
    Json odd = J(R"({"BodyInstance": {"CollisionResponses": 5}})");
    swing_door_merge_inherited_props(
        odd, J(R"({"BodyInstance": {"CollisionResponses": {"ResponseArray": [1]}}})"));
    EXPECT_EQ(odd, J(R"({"BodyInstance": {"CollisionResponses": 5}})"));
}

TEST(SwingDoorLeaves, PairsThatExistBecomeLeaves) {
    const Json comps = J(R"({"Hinge": {"RelativeLocation": {"X": 50}},
        "TraceBox_Door": {"RelativeLocation": {"X": -40}, "BoxExtent": {"X": 40, "Y": 5, "Z": 100},
                          "RelativeScale3D": {"X": 2, "Y": 1, "Z": 1}},
        "Hinge1": {}})");
    // Hinge pairs with TraceBox_Door; Hinge1 has no box and gives no leaf. The half size is extent
    // times scale, so X is 40 * 2 = 80.
    const auto leaves = swing_door_leaves(comps, nullptr, nullptr);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].side, -1.0f);
    EXPECT_EQ(leaves[0].half, glm::vec3(80, 5, 100));
    EXPECT_EQ(leaves[0].hinge, glm::vec3(50, 0, 0));
}

TEST(SwingDoorPose, EasedAngleAndMirroredDoors) {
    auto def = std::make_shared<SwingDoorDef>();
    def->swing_angle = 90;
    const LeafDef leaf{glm::vec3(50, 0, 0), glm::vec3(-40, 0, 0), glm::vec3(40, 5, 100), 1.0f, 0};
    struct Case {
        float open;
        glm::vec3 scale;
        float degrees;
    };
    // The angle is eased by t * t * (3 - 2t): at 0.25 that is 0.1875 - 0.03125 = 0.15625 of the 90
    // degrees. A negative X scale reverses the swing.
    const Case cases[] = {
        {0.0f, glm::vec3(1), 0.0f},
        {0.5f, glm::vec3(1), 45.0f},
        {0.25f, glm::vec3(1), 0.15625f * 90.0f},
        {1.0f, glm::vec3(-1, 1, 1), -90.0f},
    };
    for (const auto& c : cases) {
        SwingDoorState door{def, 0.0f, c.scale, 1.0f, c.open};
        EXPECT_NEAR(swing_door_leaf_pose(door, glm::vec3(0), leaf).angle, c.degrees * 0.017453292f,
                    1e-5f);
    }
    SwingDoorState open{def, 0.0f, glm::vec3(1), 1.0f, 1.0f};
    // The leaf's second vector is an offset from its hinge. Turned by 90 degrees, (-40, 0, 0)
    // becomes (0, -40, 0); the hinge adds 50 in X and the door's position 10 in Z.
    const auto p = swing_door_leaf_pose(open, glm::vec3(0, 0, 10), leaf);
    EXPECT_NEAR(p.centre.x, 50.0f, 1e-3f);
    EXPECT_NEAR(p.centre.y, -40.0f, 1e-3f);
    EXPECT_NEAR(p.centre.z, 10.0f, 1e-3f);
    SwingDoorState mirrored{def, 0.0f, glm::vec3(-1, 1, 1), 1.0f, 0.0f};
    // The half size stays positive under a negative scale.
    EXPECT_EQ(swing_door_leaf_pose(mirrored, glm::vec3(0), leaf).half, glm::vec3(40, 5, 100));

    // The state made earlier points to this same definition, so it sees leaves set only now.
    def->leaves = {leaf, leaf};
    std::vector<LeafPose> out;
    swing_door_leaf_transforms(open, glm::vec3(0), out);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace gs_sim
