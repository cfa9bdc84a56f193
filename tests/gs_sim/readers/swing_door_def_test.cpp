/*
 * Checks the way from a door's blueprint files to a placed door leaf. The reader follows a class
 * through its parents, merges their properties with the derived class first, and builds leaves
 * from hinge and box components that block. The first tests cover the merge and the leaves on
 * plain JSON, the next ones whole class chains written to scratch folders, including the failure
 * texts and the limit on chain length. The last two cover the table that keeps read results and
 * the pose of a leaf while the door swings.
 */
#include "gs_sim/readers/swing_door_def.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gs_sim/asset_fixture.hpp"

namespace gs_sim {
namespace {

Json J(std::string_view text) { return Json::parse(text); }

TEST(SwingDoorMerge, DerivedValuesWinAndResponsesMergeByChannel) {
    Json merged = Json::object();
    // Classes are merged from the derived one upwards. What is already in the target wins, so
    // swapping the two calls would let the parent override its child.
    swing_door_merge_inherited_props(merged,
                                     J(R"({"SwingAngle": 90, "BodyInstance": {"CollisionResponses":
        {"ResponseArray": [{"Channel": "Pawn", "Response": "Block"}]}, "Profile": "Derived"}})"));
    swing_door_merge_inherited_props(merged,
                                     J(R"({"SwingAngle": 110, "OnlyParent": 1, "BodyInstance": {
        "CollisionResponses": {"ResponseArray": [{"Channel": "Pawn", "Response": "Ignore"},
                                                 {"Channel": "Camera", "Response": "Ignore"}, {"Response": "X"}]},
        "Profile": "Parent", "Extra": true}})"));
    // "SwingAngle" keeps 90 and "OnlyParent" is added. Inside the body the same rule holds per
    // key: "Profile" stays, "Extra" is filled in. Responses are matched by channel: the parent's
    // "Pawn" entry is dropped because the child has one, and "Camera" is appended. An entry
    // without a channel matches nothing and is appended too.
    EXPECT_EQ(merged, J(R"({"SwingAngle": 90, "OnlyParent": 1, "BodyInstance": {
        "CollisionResponses": {"ResponseArray": [{"Channel": "Pawn", "Response": "Block"},
                                                 {"Channel": "Camera", "Response": "Ignore"}, {"Response": "X"}]},
        "Profile": "Derived", "Extra": true}})"));

    // Merging into an empty object must give an exact copy, nested values included.
    Json empty = Json::object();
    const Json parent = J(R"({"a": {"b": [1]}, "BodyInstance": {"x": 1}})");
    swing_door_merge_inherited_props(empty, parent);
    EXPECT_EQ(empty, parent);

    // A derived "CollisionResponses" of another kind holds no entries of its
    // own: the body gets the parent's list.
    Json odd = J(R"({"BodyInstance": {"CollisionResponses": 5}})");
    swing_door_merge_inherited_props(
        odd, J(R"({"BodyInstance": {"CollisionResponses": {"ResponseArray": [1]}}})"));
    EXPECT_EQ(odd, J(R"({"BodyInstance": {"CollisionResponses": {"ResponseArray": [1]}}})"));
}

TEST(SwingDoorLeaves, PairsThatExistAndBlockBecomeLeaves) {
    // A leaf needs a hinge and the box with the same suffix. "Hinge1" has no "TraceBox_Door1"
    // here, so it adds nothing.
    const Json comps = J(R"({"Hinge": {"RelativeLocation": {"X": 50}},
        "TraceBox_Door": {"RelativeLocation": {"X": -40}, "BoxExtent": {"X": 40, "Y": 5, "Z": 100},
                          "RelativeScale3D": {"X": 2, "Y": 1, "Z": 1},
                          "BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}},
        "Hinge1": {}})");
    const auto leaves = swing_door_leaves(comps);
    ASSERT_EQ(leaves.size(), 1u);
    // The half size is the extent times the scale: 40 * 2 = 80 along X. The unnumbered pair has
    // side -1.
    EXPECT_EQ(leaves[0], (LeafDef{glm::vec3(50, 0, 0), glm::vec3(-40, 0, 0), glm::vec3(80, 5, 100),
                                  -1.0f, kLeafSolid}));

    // Only the second pair: one leaf, turning the other way; "BoxExtent" parts
    // that are missing read as 0, a missing "BoxExtent" as 32.
    const auto second = swing_door_leaves(J(R"({"Hinge1": {}, "TraceBox_Door1": {
        "BoxExtent": {"X": 10}, "BodyInstance": {"CollisionProfileName": "InteractionBlockPawn"}},
        "TraceBox_Door": {"BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}}})"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].side, 1.0f);
    EXPECT_EQ(second[0].half, glm::vec3(10, 0, 0));
    const auto plain = swing_door_leaves(J(R"({"Hinge": {}, "TraceBox_Door": {
        "BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}}})"));
    ASSERT_EQ(plain.size(), 1u);
    // Neither a location nor an extent is given: the half size falls back to 32 on all three axes.
    EXPECT_EQ(plain[0].half, glm::vec3(32));
    // Components that are not an object give no leaves and no error.
    EXPECT_TRUE(swing_door_leaves(J("[]")).empty());
}

TEST(SwingDoorLeaves, ProfilesThatBlock) {
    // Doubled braces are literal braces to fmt; the one {} takes the response entries, separated
    // by commas.
    const auto custom = [](std::string_view responses) {
        return fmt::format(
            R"({{"BodyInstance": {{"CollisionProfileName": "Custom",
                "CollisionResponses": {{"ResponseArray": [{}]}}}}}})",
            responses);
    };
    // An empty result means that the box makes no leaf. Under "Custom", "Pawn" must block for a
    // leaf to exist, and a blocking "Projectile" or sight channel then turns it from hollow to
    // solid, in whichever order the entries come. The response is judged by its "::2": that alone
    // is enough, while the number 2 is not. A profile that is missing or not a string gives no
    // leaf.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {R"({"BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}})", kLeafSolid},
        {R"({"BodyInstance": {"CollisionProfileName": "InteractionBlockPawn"}})", kLeafSolid},
        {R"({"BodyInstance": {"CollisionProfileName": "ZhqInteractableHollowDoor"}})", kLeafHollow},
        {R"({"BodyInstance": {"CollisionProfileName": "BlockAll"}})", std::nullopt},
        {R"({"BodyInstance": {"CollisionProfileName": "BlockAll", "CollisionResponses":
            {"ResponseArray": [{"Channel": "Pawn", "Response": "ECR_Block::2"}]}}})",
         std::nullopt},  // responses count only under the "Custom" profile
        {R"({"BodyInstance": {"CollisionProfileName": 3}})", std::nullopt},
        {R"({"BodyInstance": {}})", std::nullopt},
        {R"({"RelativeLocation": {}})", std::nullopt},
        {"{}", std::nullopt},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Block::2"})"), kLeafHollow},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Block::2"},
                   {"Channel": "Projectile", "Response": "ECR_Block::2"})"),
         kLeafSolid},
        {custom(R"({"Channel": "Zhq_TraceChannel_Sight", "Response": "ECR_Block::2"},
                   {"Channel": "Pawn", "Response": "ECR_Block::2"})"),
         kLeafSolid},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Block::2"},
                   {"Channel": "Projectile", "Response": "ECR_Overlap::1"})"),
         kLeafHollow},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Overlap::1"})"), std::nullopt},
        // The first entry of each channel decides for that channel: the first
        // "Pawn" entry whether the leaf stands, the first "Projectile" or
        // sight entry whether it is solid.
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Overlap::1"},
                   {"Channel": "Pawn", "Response": "ECR_Block::2"})"),
         std::nullopt},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Block::2"},
                   {"Channel": "Projectile", "Response": "ECR_Overlap::1"},
                   {"Channel": "Projectile", "Response": "ECR_Block::2"})"),
         kLeafHollow},
        {custom(R"({"Channel": "Pawn", "Response": "ECR_Block::2"},
                   {"Channel": "Projectile", "Response": "ECR_Block::2"},
                   {"Channel": "Projectile", "Response": "ECR_Overlap::1"})"),
         kLeafSolid},
        {custom(R"({"Channel": "Pawn", "Response": "::2"})"), kLeafHollow},
        {custom(R"({"Channel": "Pawn", "Response": 2})"), std::nullopt},
        {custom(R"({"Channel": "Camera", "Response": "ECR_Block::2"})"), std::nullopt},
    };
    for (const auto& [box, profile] : cases)
        EXPECT_EQ(swing_door_leaf_profile(J(box)), profile) << box;
}

// A door class file: the generated class with its parent, the class defaults
// and component templates (name -> properties).
std::string door_class(std::string_view parent, std::string_view defaults,
                       std::string_view templates = "") {
    // The defaults are passed as bare members, without braces, because the format string puts them
    // inside "Properties". An empty string therefore gives an empty object.
    std::string out = fmt::format(
        R"([{{"Type": "BlueprintGeneratedClass", "Name": "C", "Super": {{"ObjectPath": "{}"}}}},
            {{"Name": "Default__C", "Properties": {{{}}}}})",
        parent, defaults);
    // The comma is added together with the templates, since one before the closing bracket would
    // make the JSON invalid.
    if (!templates.empty()) out += fmt::format(", {}", templates);
    return out + "]";
}

// Component templates carry the suffix "_GEN_VARIABLE", while the leaves are looked up as "Hinge"
// and "TraceBox_Door". One solid leaf results from this pair.
constexpr std::string_view kBlockingBox =
    R"({"Name": "Hinge_GEN_VARIABLE", "Properties": {}},
       {"Name": "TraceBox_Door_GEN_VARIABLE",
        "Properties": {"BodyInstance": {"CollisionProfileName": "ZhqInteractableDoor"}}})";
// These four values are enough for a door to read. If one of them is missing along the whole
// chain, the read fails.
constexpr std::string_view kDoorDefaults =
    R"("SwingAngle": 90, "MoveDuration": 2, "BaseInteractTime": 1, "BaseInteractDistance": 200)";

TEST(SwingDoorReader, ReadsTheFixtureDoorThroughItsChain) {
    testing::FixtureRoot fixture;
    auto def = swing_door_read_blueprint(
        fixture.root, "BlueprintGeneratedClass'/Game/Doors/BP_Door_Double.BP_Door_Double_C'");
    // The reference has a class prefix, quotes and an object name, all of which must be stripped
    // to find the file.
    ASSERT_TRUE(def) << def.error().message();
    // The name comes without the "_C" of the generated class.
    EXPECT_EQ(def->name, "BP_Door_Double");
    EXPECT_EQ(def->swing_angle, 120.0f);  // the door's own value over its parent's
    EXPECT_EQ(def->move_duration, 1.5f);
    EXPECT_EQ(def->open_base_interact_time, 0.5f);  // "BaseInteractTime" stands in
    EXPECT_EQ(def->close_base_interact_time, 0.0f);
    EXPECT_EQ(def->base_interact_distance, 250.0f);
    EXPECT_EQ(def->interaction_interval, 0.25f);
    // The first box is "Custom" in the door, its "Pawn" response the door's and
    // its "Projectile" response inherited, so it blocks shots too.
    ASSERT_EQ(def->leaves.size(), 2u);
    EXPECT_EQ(def->leaves[0], (LeafDef{glm::vec3(90, 0, 0), glm::vec3(-45, 0, 100),
                                       glm::vec3(45, 5, 100), -1.0f, kLeafSolid}));
    // The second leaf hangs on the opposite side and turns the other way. It is hollow while the
    // first is solid, so the profile is decided per leaf.
    EXPECT_EQ(def->leaves[1], (LeafDef{glm::vec3(-90, 0, 0), glm::vec3(45, 0, 100),
                                       glm::vec3(90, 5, 100), 1.0f, kLeafHollow}));
}

TEST(SwingDoorReader, FailuresAndDefaults) {
    testing::ScratchRoot scratch("swing_doors");
    // Files under Content/D are what references call /Game/D, in either the "assets" or the
    // "loose" folder.
    const auto put = [&](std::string_view folder, std::string_view file, std::string_view text) {
        scratch.write(fmt::format("json/{}/Gloomspindle/Content/D/{}.json", folder, file), text);
    };
    put("assets", "BP_SwingDoor", door_class("/Script/Engine.Actor", kDoorDefaults, kBlockingBox));
    // A class with the right name but no defaults and no components. The doors with a missing
    // value use it as parent, so nothing inherited can fill the gap.
    put("assets", "Bare/BP_SwingDoor", door_class("/Script/Engine.Actor", ""));
    put("loose", "BP_Open", door_class("/Game/D/BP_SwingDoor.0", R"("OpenBaseInteractTime": 3,
        "BaseInteractTime": 1, "CloseBaseInteractTime": 4, "InteractionInterval": 5)"));
    // This gate has all the defaults and a blocking box. It still fails, because no class in its
    // chain is called "BP_SwingDoor".
    put("assets", "BP_Gate", door_class("/Game/D/BP_GateBase.0", kDoorDefaults, kBlockingBox));
    put("assets", "BP_GateBase", door_class("/Script/Engine.Actor", ""));
    // The class itself reads, but its parent has no file.
    put("assets", "BP_Orphan", door_class("/Game/D/BP_Gone.0", ""));
    // Valid JSON, but an object where a list of exports is expected.
    put("assets", "BP_List", R"({"Name": "Default__C"})");
    // Text that breaks off, so it does not parse. A file that exists but cannot be parsed gives
    // the same "not decoded" text as a missing one.
    put("assets", "BP_Bad", "[1,");
    put("assets", "BP_ToBad", door_class("/Game/D/BP_Bad.BP_Bad_C", ""));
    put("assets", "BP_Plugin", door_class("/Mod/D/BP_SwingDoor.0", ""));
    // The class redefines the inherited box so that pawns pass through it. The parent's blocking
    // profile must not survive the merge, and without any leaf the door is refused.
    put("assets", "BP_Overlap",
        door_class("/Game/D/BP_SwingDoor.0", "", R"({"Name": "TraceBox_Door_GEN_VARIABLE",
        "Properties": {"BodyInstance": {"CollisionProfileName": "Custom", "CollisionResponses":
        {"ResponseArray": [{"Channel": "Pawn", "Response": "ECR_Overlap::1"}]}}}})"));
    // A root other than /Game names a plugin: "/Mod/D/..." is found under
    // Plugins/GameFeatures/Mod/Content.
    scratch.write("json/assets/Gloomspindle/Plugins/GameFeatures/Mod/Content/D/BP_SwingDoor.json",
                  door_class("", kDoorDefaults, kBlockingBox));
    const std::pair<std::string_view, std::string_view> missing_defaults[] = {
        {"BP_NoAngle", "SwingAngle not decoded"},
        {"BP_NoDuration", "MoveDuration not decoded"},
        {"BP_NoTime", "BaseInteractTime not decoded"},
        {"BP_NoReach", "BaseInteractDistance not decoded"},
    };
    // Entry i belongs to entry i of the names above, so the two lists must keep the same order. A
    // "MoveDuration" written as a string counts as missing. A null "OpenBaseInteractTime" without
    // a "BaseInteractTime" is reported under the latter name.
    const std::string_view defaults_of[] = {
        R"("MoveDuration": 2, "BaseInteractTime": 1, "BaseInteractDistance": 200)",
        R"("SwingAngle": 90, "MoveDuration": "2", "BaseInteractTime": 1,
           "BaseInteractDistance": 200)",
        R"("SwingAngle": 90, "MoveDuration": 2, "OpenBaseInteractTime": null,
           "BaseInteractDistance": 200)",
        R"("SwingAngle": 90, "MoveDuration": 2, "BaseInteractTime": 1)",
    };
    for (std::size_t i = 0; i < std::size(missing_defaults); ++i) {
        put("assets", missing_defaults[i].first,
            door_class("/Game/D/Bare/BP_SwingDoor.0", defaults_of[i], kBlockingBox));
    }

    struct Case {
        std::string reference;
        std::string error;  // empty: reads
    };
    // "bp_open" finds "BP_Open", so file names are matched without regard to case. When a parent
    // cannot be read, the error names the parent and not the class that was asked for. The message
    // for the gate repeats the reference as given and lists the classes visited.
    std::vector<Case> cases = {
        {"/Game/D/BP_SwingDoor", ""},
        {"/Game/D/bp_open.BP_Open_C", ""},
        {"/Game/D/BP_None", "/Game/D/BP_None not decoded"},
        // Cut at its first ".", a reference cannot climb out of the data root.
        {"/Game/D/../D/BP_SwingDoor", "/Game/D/ not decoded"},
        {"", " not decoded"},
        {"/Game/D/BP_List", "not an export list"},
        {"/Game/D/BP_Bad", "/Game/D/BP_Bad not decoded"},
        {"/Game/D/BP_ToBad", "/Game/D/BP_Bad not decoded"},
        {"/Game/D/BP_Orphan", "/Game/D/BP_Gone not decoded"},
        {"Class'/Game/D/BP_Gate.BP_Gate_C'",
         R"(Class'/Game/D/BP_Gate.BP_Gate_C' is not a swing door (["BP_Gate", "BP_GateBase"]))"},
        {"/Game/D/BP_Plugin", ""},
        {"/Game/D/BP_Overlap", "/Game/D/BP_Overlap: no blocking leaf"},
    };
    // The doors with a missing value are checked by the same loop, so their errors are compared as
    // whole texts too.
    for (const auto& [file, error] : missing_defaults)
        cases.push_back({fmt::format("/Game/D/{}", file), std::string(error)});
    for (const auto& c : cases) {
        auto def = swing_door_read_blueprint(scratch.root(), c.reference);
        if (c.error.empty()) {
            EXPECT_TRUE(def) << c.reference << ": " << def.error().message();
        } else {
            // Ends the test here if the read succeeded, since the next line needs an error to look
            // at.
            ASSERT_FALSE(def) << c.reference;
            EXPECT_EQ(def.error().message(), c.error) << c.reference;
        }
    }

    // The loose class overrides the opening time; the closing time and the
    // interval come from the door, the rest from its parent.
    auto open = swing_door_read_blueprint(scratch.root(), "/Game/D/BP_Open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->name, "BP_Open");
    // The class sets both keys: the specific "OpenBaseInteractTime" of 3 goes before the general
    // "BaseInteractTime" of 1.
    EXPECT_EQ(open->open_base_interact_time, 3.0f);
    EXPECT_EQ(open->close_base_interact_time, 4.0f);
    EXPECT_EQ(open->interaction_interval, 5.0f);
    EXPECT_EQ(open->base_interact_distance, 200.0f);
    // "BP_Open" has no components of its own, so this leaf is its parent's.
    ASSERT_EQ(open->leaves.size(), 1u);
    EXPECT_EQ(open->leaves[0].side, -1.0f);
}

// Classes BP_C0 -> BP_C1 -> ..., the one at `door` named BP_SwingDoor.
void write_chain(const testing::ScratchRoot& scratch, int length, int door) {
    // Giving the class at `door` its special name both in its own file and in its child's parent
    // path keeps the chain connected.
    const auto name = [&](int i) {
        return i == door ? std::string("BP_SwingDoor") : fmt::format("BP_C{}", i);
    };
    for (int i = 0; i < length; ++i) {
        // The last class derives from the engine's Actor, which ends the chain without a file for
        // it.
        const std::string parent =
            i + 1 < length ? fmt::format("/Game/L/{}.0", name(i + 1)) : "/Script/Engine.Actor";
        // The first class alone holds the defaults, so the result does not depend on how far up
        // the values are merged.
        scratch.write(fmt::format("json/assets/Gloomspindle/Content/L/{}.json", name(i)),
                      door_class(parent, i == 0 ? kDoorDefaults : "", kBlockingBox));
    }
}

TEST(SwingDoorReader, ReadsAtMostThirteenClasses) {
    testing::ScratchRoot within("swing_door_chain");
    // The door has index 12, which makes it the thirteenth class and the last one read. Seven more
    // classes follow, so stopping at the limit is not an error in itself.
    write_chain(within, 20, 12);
    auto found = swing_door_read_blueprint(within.root(), "/Game/L/BP_C0");
    EXPECT_TRUE(found) << found.error().message();

    testing::ScratchRoot beyond("swing_door_far");
    // One step further the door is the fourteenth class and stays unread. The error lists thirteen
    // names, BP_C0 to BP_C12.
    write_chain(beyond, 14, 13);
    auto far = swing_door_read_blueprint(beyond.root(), "/Game/L/BP_C0");
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().message(),
              R"(/Game/L/BP_C0 is not a swing door (["BP_C0", "BP_C1", "BP_C2", "BP_C3", )"
              R"("BP_C4", "BP_C5", "BP_C6", "BP_C7", "BP_C8", "BP_C9", "BP_C10", "BP_C11", )"
              R"("BP_C12"]))");

    // A class that names itself as its parent ends after thirteen reads.
    testing::ScratchRoot loop("swing_door_loop");
    loop.write("json/assets/Gloomspindle/Content/L/BP_SwingDoor.json",
               door_class("/Game/L/BP_SwingDoor.0", kDoorDefaults, kBlockingBox));
    // The class is found under its own name on the first read, so the repeats change nothing in
    // the outcome.
    EXPECT_TRUE(swing_door_read_blueprint(loop.root(), "/Game/L/BP_SwingDoor"));
}

TEST(SwingDoorDefs, OneEntryPerReferenceFailuresKept) {
    testing::ScratchRoot scratch("swing_door_table");
    SwingDoorDefs table;
    const std::string file = "json/loose/Gloomspindle/Content/D/BP_SwingDoor.json";
    // The file does not exist yet, so this first request fails, and that failure is stored.
    EXPECT_EQ(table.get(scratch.root(), "/Game/D/BP_SwingDoor"), nullptr);
    scratch.write(file, door_class("/Script/Engine.Actor", kDoorDefaults, kBlockingBox));
    // Read once and kept, also when it failed.
    EXPECT_EQ(table.get(scratch.root(), "/Game/D/BP_SwingDoor"), nullptr);
    // Entries are kept by the text of the reference. The longer form names the same file but is a
    // new entry, so it is read now and succeeds.
    auto with_suffix = table.get(scratch.root(), "/Game/D/BP_SwingDoor.BP_SwingDoor_C");
    ASSERT_NE(with_suffix, nullptr);
    EXPECT_EQ(with_suffix->swing_angle, 90.0f);
    // With the file gone, getting the same pointer again shows that the answer comes from the
    // table.
    std::filesystem::remove(scratch.path / file);
    EXPECT_EQ(table.get(scratch.root(), "/Game/D/BP_SwingDoor.BP_SwingDoor_C"), with_suffix);
}

TEST(SwingDoorPose, EasedAngleAndMirroredDoors) {
    auto def = std::make_shared<SwingDoorDef>();
    def->swing_angle = 90;
    // The leaf is its hinge, the box centre relative to the hinge, the half size, the side it
    // turns to and its profile.
    const LeafDef leaf{glm::vec3(50, 0, 0), glm::vec3(-40, 0, 0), glm::vec3(40, 5, 100), 1.0f, 0};
    struct Case {
        float open;
        glm::vec3 scale;
        float degrees;
    };
    // The angle is eased by 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625 of the full 90
    // degrees, and at 0.5 exactly half. A mirrored X scale turns the door the other way.
    const Case cases[] = {
        {0.0f, glm::vec3(1), 0.0f},
        {0.5f, glm::vec3(1), 45.0f},
        {0.25f, glm::vec3(1), 0.15625f * 90.0f},
        {1.0f, glm::vec3(-1, 1, 1), -90.0f},
    };
    for (const auto& c : cases) {
        SwingDoorState door{def, 0.0f, c.scale, 1.0f, c.open};
        // The cases are in degrees and the pose is in radians.
        EXPECT_NEAR(swing_door_leaf_pose(door, glm::vec3(0), leaf).angle, c.degrees * 0.017453292f,
                    1e-5f);
    }
    SwingDoorState open{def, 0.0f, glm::vec3(1), 1.0f, 1.0f};
    // At 90 degrees the offset (-40, 0) turns into (0, -40). Added to the hinge at 50 and the
    // door's height of 10, the centre is (50, -40, 10).
    const auto p = swing_door_leaf_pose(open, glm::vec3(0, 0, 10), leaf);
    EXPECT_NEAR(p.centre.x, 50.0f, 1e-3f);
    EXPECT_NEAR(p.centre.y, -40.0f, 1e-3f);
    EXPECT_NEAR(p.centre.z, 10.0f, 1e-3f);
    SwingDoorState mirrored{def, 0.0f, glm::vec3(-1, 1, 1), 1.0f, 0.0f};
    // Mirroring must not carry over into the size: the half extents stay positive.
    EXPECT_EQ(swing_door_leaf_pose(mirrored, glm::vec3(0), leaf).half, glm::vec3(40, 5, 100));

    def->leaves = {leaf, leaf};
    std::vector<LeafPose> out;
    // The open state holds the shared def, so it sees the two leaves set just above and yields one
    // pose for each.
    swing_door_leaf_transforms(open, glm::vec3(0), out);
    EXPECT_EQ(out.size(), 2u);
}

}  // namespace
}  // namespace gs_sim
