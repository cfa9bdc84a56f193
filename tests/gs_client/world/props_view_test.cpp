/*
 * Checks the path from blueprint class data to dressed entities. Built-in classes are merged with
 * those read from JSON into one table, a class is looked up by name and accepted only if its
 * models exist, and its records are then spawned as a tree of entities. Each list is ordered so
 * that a record's parent, an index into the same list, comes before the record itself. Lists are
 * held by shared pointer, so many checks compare pointers to show that two names lead to one list.
 * The plain tests work on tables alone, while the fixture tests also need a world, an asset folder
 * and simulated actors.
 */
#include "gs_client/world/props_view.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "gs_client/world/items_view.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/gfx/gltf.hpp"
#include "whorl/physics/physics.hpp"
#include "world_objects_fixture.hpp"
#include "../client_fixture.hpp"

using namespace gs_client;

namespace {

// The parent is an index into the list the part will be placed in, and leaving it empty marks a
// root. Transform and bounds keep their defaults, so a test sets only the ones it is about.
BlueprintPart part(std::string node, std::optional<std::uint16_t> parent, std::optional<std::string> mesh = {}) {
    BlueprintPart p;
    p.node = std::move(node);
    p.parent = parent;
    p.mesh = std::move(mesh);
    return p;
}

// Wraps the records in the shared, read-only form a class holds. Calling it once and reusing the
// result gives several classes the same pointer, whereas two calls with equal records give two
// different pointers.
std::shared_ptr<const BlueprintPartList> list_of(std::vector<BlueprintPart> parts) {
    return std::make_shared<const BlueprintPartList>(std::move(parts));
}

BlueprintParts lookup_table() {
    // Merging with an empty second list turns the built-in classes into a table, to which the odd
    // cases are then added.
    auto t = props_view_merge_classes(props_view_builtin_classes(), {});
    auto handle = list_of({part("root", {}), part("Handle", 0, "models/handle.glb")});
    t.classes.push_back({"BP_Handle_02", handle});
    t.classes.push_back({"BP_Handle_02_DistantLoad", handle});
    t.classes.push_back({"_C", handle});  // the name "_C" is all suffix: it looks up ""
    t.classes.push_back({"BP_FD_Door_01", list_of({part("root", {}), part("Door", 0, "models/door.glb")})});
    // This class and the next are in the table, yet lookup must answer null for both: one has no
    // records, the other has a record but no mesh, so neither has anything to show.
    t.classes.push_back({"BP_Empty", list_of({})});
    t.classes.push_back({"BP_NoModel", list_of({part("root", {})})});
    return t;
}

}  // namespace

TEST(BlueprintTable, LookupRules) {
    const auto table = lookup_table();
    // Stands in for the asset check and accepts any path, so that only the names and the contents
    // of the lists decide these cases.
    const AssetExists all = [](std::string_view) { return true; };
    // The suffix "_DistantLoad" comes off before "_C". "BP_FD_Door_01_C_DistantLoad" loses both in
    // turn and reaches the door. "BP_FD_Door_01_DistantLoad_C" loses only "_C", and what is left
    // is not in the table. The bare "_C" is cut down to an empty name even though an entry is
    // spelled exactly so, which means "_C" is removed before the table is searched.
    const struct {
        std::string_view name;
        std::optional<std::string_view> found;  // the class whose list comes back
    } cases[] = {
        {"BP_Trap_SwingBlade_C", "BP_Trap_SwingBlade"},
        {"BP_Trap_SwingBlade", "BP_Trap_SwingBlade"},
        {"BP_Handle_02_DistantLoad", "BP_Handle_02_DistantLoad"},
        {"BP_FD_Door_01_DistantLoad", "BP_FD_Door_01"},
        {"BP_FD_Door_01_DistantLoad_C", std::nullopt},
        {"BP_FD_Door_01_C_DistantLoad", "BP_FD_Door_01"},
        {"BP_Empty", std::nullopt},
        {"BP_NoModel", std::nullopt},
        {"_C", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = props_view_find_class(table, all, c.name);
        if (!c.found) {
            EXPECT_EQ(got, nullptr) << c.name;
        } else {
            // Both sides are list pointers, so this asks for the very list the table holds and not
            // for an equal copy.
            EXPECT_EQ(got, props_view_find_exact(table, *c.found)) << c.name;
        }
    }
    // One chest model missing hides the whole class.
    const AssetExists no_lid = [](std::string_view p) { return !p.ends_with("SM_Chest_01d.glb"); };
    EXPECT_EQ(props_view_find_class(table, no_lid, "BP_TreasureChest_Wood_01"), nullptr);
    EXPECT_NE(props_view_find_class(table, all, "BP_TreasureChest_Wood_01"), nullptr);
}

TEST(BlueprintTable, BuiltInClassesShareTheAltarList) {
    const auto table = props_view_merge_classes(props_view_builtin_classes(), {});
    const auto attack = props_view_find_exact(table, "BP_Altar_Attack");
    // The loop below compares against this pointer, and without this stop a missing class would
    // let null equal null.
    ASSERT_NE(attack, nullptr);
    for (const char* n : {"BP_Altar_Clarity", "BP_Altar_Defend", "BP_Altar_Heal", "BP_Altar_Speed"})
        EXPECT_EQ(props_view_find_exact(table, n), attack) << n;
    EXPECT_EQ(props_view_find_exact(table, "BP_Trap_FloorSpikes")->size(), 84u);
    for (const auto& c : table.classes) {
        const auto& l = *c.parts;
        ASSERT_FALSE(l.empty());
        EXPECT_FALSE(l[0].parent) << c.name;
        // A parent index below the record's own lets one forward pass find every parent already
        // handled, and it rules out cycles. It also means each later record must have a parent,
        // since the optional is read without a check.
        for (std::size_t i = 1; i < l.size(); ++i) EXPECT_LT(*l[i].parent, i) << c.name;
    }
}

TEST(BlueprintTable, TransformsAndBoxesRelativeToTheRoot) {
    const auto table = props_view_merge_classes(props_view_builtin_classes(), {});
    const auto& blade = *props_view_find_exact(table, "BP_Trap_SwingBlade");
    const auto axe = props_view_node_world_transform(blade, 4);
    EXPECT_EQ(axe.rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(axe.translation, glm::vec3(0.0f));
    const auto t2 = props_view_node_world_transform(blade, 2);
    // A quaternion and its negative are the same rotation, so the sign is dropped. Half a turn has
    // a half-angle of 90 degrees, whose sine puts 1 in the axis component.
    EXPECT_NEAR(std::fabs(t2.rotation.z), 1.0f, 1e-6f);  // half a turn about Z
    EXPECT_NEAR(std::fabs(props_view_node_world_transform(blade, 3).rotation.x), 1.0f, 1e-6f);

    const auto& altar = *props_view_find_exact(table, "BP_Altar_Attack");
    const auto box = props_view_node_aabb(altar, 1);
    const glm::vec3 lo(-0.67068f, 0.0f, -0.75588f), hi(0.50106f, 2.45247f, 0.5118f);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(box.min[a], lo[a], 1e-4f);
        EXPECT_NEAR(box.max[a], hi[a], 1e-4f);
    }
    const auto vfx = props_view_node_aabb(altar, 2);  // no model: its point
    EXPECT_EQ(vfx.min, glm::vec3(0, 2, 0));
    EXPECT_EQ(vfx.max, glm::vec3(0, 2, 0));

    // A child of a turned, scaled parent: scale, then rotation, then translation.
    BlueprintPartList chain = {part("root", {}), part("a", 0), part("b", 1)};
    chain[1].translation = {1, 0, 0};
    // glm::quat takes w first, and its parts use half the angle: 0.7853982 is 45 degrees, for a
    // turn of 90. The child's (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved to
    // (1, 0, -2). Moving before turning would give another point.
    chain[1].rotation = glm::quat(std::cos(0.7853982f), 0, std::sin(0.7853982f), 0);  // 90 deg about Y
    chain[1].scale = {2, 2, 2};
    chain[2].translation = {1, 0, 0};
    const auto b = props_view_node_world_transform(chain, 2);
    EXPECT_NEAR(b.translation.x, 1.0f, 1e-5f);
    EXPECT_NEAR(b.translation.z, -2.0f, 1e-5f);
    EXPECT_EQ(b.scale, glm::vec3(2.0f));
}

TEST(BlueprintTable, ThePartsFileAddsAndReplacesClasses) {
    // Must exist before the text is read, because the lines checked below are written during that
    // read.
    gs_client::testing::LogLines logs;
    const char* text = R"({"classes": [
        {"name": "BP_Lever_A", "parts": [
            {"node": "root", "rotation": [0,0,0,2], "translation": [0,0,0], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]},
            {"node": "Handle", "mesh": "models/h.glb", "rotation": [0,0,0,1], "translation": [0,1,0], "scale": [1,1,1],
             "bounds": [[-1,-1,-1],[1,1,1]], "parent": 0}]},
        {"name": "BP_Lever_B", "same_as": "BP_Lever_A"},
        {"name": "BP_Broken", "parts": [
            {"node": "root", "rotation": [0,0,0,1], "translation": [0,0,0], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]},
            {"node": "self", "rotation": [0,0,0,1], "translation": [0,0,0], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]], "parent": 1}]},
        {"name": "BP_Trap_SwingBlade", "parts": [
            {"node": "BoxTrigger", "rotation": [0,0,0,1], "translation": [0,0,0], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]}]},
        {"name": "BP_Lost", "same_as": "BP_Nowhere"},
        {"name": "BP_Short", "parts": [{"node": "root", "rotation": [0,0,1], "translation": [0,0,0], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]}]}
    ]})";
    // One bad class costs only itself. "BP_Broken" names its own index as parent, "BP_Lost" points
    // at a class that is not there, and "BP_Short" has a rotation of three numbers. Each is logged
    // and skipped, and the other three come back in file order.
    auto read = props_view_read_class_parts(text);
    ASSERT_TRUE(read) << read.error().message();
    std::vector<std::string> names;
    for (const auto& c : *read) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BP_Lever_A", "BP_Lever_B", "BP_Trap_SwingBlade"}));
    EXPECT_EQ((*read)[0].parts, (*read)[1].parts);  // one shared list
    EXPECT_EQ(logs.matching("BP_Broken left out").size(), 1u);
    EXPECT_EQ(logs.matching("BP_Lost").size(), 1u);
    EXPECT_EQ(logs.matching("BP_Short left out").size(), 1u);
    EXPECT_EQ((*(*read)[0].parts)[1].parent, 0u);
    EXPECT_EQ((*(*read)[0].parts)[1].mesh, "models/h.glb");

    const auto builtin = props_view_builtin_classes();
    const auto merged = props_view_merge_classes(builtin, *read);
    // Three classes were read but only the two levers are new names. The third replaces a built-in
    // entry, so it adds nothing to the count and keeps that entry's position, index 7.
    EXPECT_EQ(merged.classes.size(), builtin.size() + 2);
    EXPECT_EQ(props_view_find_exact(merged, "BP_Trap_SwingBlade")->size(), 1u);  // replaced in place
    EXPECT_EQ(merged.classes[7].name, "BP_Trap_SwingBlade");

    // Here the text as a whole is unusable: the top level is not an object, "classes" is not an
    // array, or the JSON does not parse. The read itself then fails, unlike the bad single classes
    // above, which leave a successful result.
    EXPECT_FALSE(props_view_read_class_parts("[1]"));
    EXPECT_FALSE(props_view_read_class_parts("{\"classes\": 3}"));
    EXPECT_FALSE(props_view_read_class_parts("{oops"));
}

// Adds nothing to its base. The separate name gives these tests a suite of their own.
class Props : public gs_client::testing::ObjectViews {};

TEST_F(Props, DressingSpawnsOneEntityPerRecordInTreeOrder) {
    const auto table = props_view_merge_classes(props_view_builtin_classes(), {});
    const auto& spikes = *props_view_find_exact(table, "BP_Trap_FloorSpikes");
    whorl::CommandBuffer buffer(w());
    whorl::Commands cmd(buffer);
    const auto parent = w().spawn(whorl::Transform{});
    // The result holds one entity per record at the record's own index, which is why es[2] below
    // can be matched with record 2. The tree is inspected only after the buffer has been applied
    // to the world.
    const auto es = props_view_dress(cmd, w().resource_mut<whorl::AssetServer>(), spikes, parent,
                                     whorl::Transform::from_translation({0, 1, 0}));
    buffer.apply(w());
    ASSERT_EQ(es.size(), 84u);
    // An extra entity sits between the parent and record 0 and carries the transform passed in.
    // The records keep their own local transforms beneath it, so the chain is parent, class root,
    // es[0], es[1], es[2].
    const auto class_root = children(parent);
    ASSERT_EQ(class_root.size(), 1u);
    EXPECT_EQ(tf(class_root[0]).translation, glm::vec3(0, 1, 0));
    EXPECT_EQ(children(es[2]).size(), 80u);  // every spike under "Spikes"
    EXPECT_EQ(w().get<whorl::Parent>(es[2])->entity, es[1]);
    EXPECT_EQ(w().get<whorl::Parent>(es[1])->entity, es[0]);
    EXPECT_EQ(w().get<whorl::Parent>(es[0])->entity, class_root[0]);
    EXPECT_FALSE(w().has<whorl::gfx::SceneInstance>(es[1]));
    EXPECT_TRUE(w().has<whorl::gfx::SceneInstance>(es[2]));
    EXPECT_NEAR(tf(es[1]).translation.y, -0.1f, 1e-6f);
}

TEST_F(Props, ChestsAndItemsAreDressedOnce) {
    gs_client::testing::LogLines logs;
    // A goblin chest whose models exist, and the fallback class.
    auto goblin = list_of({part("ObjectNode", {}), part("Chest", 0, "models/c.glb"), part("Lid", 0, "models/l.glb")});
    // The second "Lid" makes this list one record longer than the goblin's, so counting the
    // children under the root record tells which class was used. It also checks that only one of
    // two lids gets marked.
    auto fallback = list_of({part("ObjectNode", {}), part("Chest", 0, "models/c.glb"), part("Lid", 0, "models/l.glb"),
                             part("Lid", 0, "models/l.glb")});
    // "BP_Listed" names a model that is never created below, so its lookup fails and the chest
    // that asks for it ends up with the fallback class.
    w().insert_resource(BlueprintParts{{{std::string(kGoblinThiefChest), goblin},
                                        {std::string(kFallbackChest), fallback},
                                        {"BP_Listed", list_of({part("root", {}), part("Lid", 0, "models/gone.glb")})}}});
    touch("models/c.glb");
    touch("models/l.glb");
    touch(std::string(kRitualScrollModel));
    // Builds an undressed body: a mesh and material of its own plus one child box. Dressing treats
    // the two differently, so both must be there at the start.
    auto body = [&](std::uint64_t id) {
        auto e = w().spawn(LootBody{gs_sim::SimId{id}}, whorl::Transform{},
                           whorl::gfx::Mesh3d{}, whorl::gfx::MeshMaterial3d{});
        const auto box = w().spawn(whorl::Transform{});
        w().set_parent(box, e);
        return e;
    };
    // The number is the simulation id that ties a body to its actor. Id 6 gets no actor until the
    // end of the test, which leaves its body unmatched during the first passes.
    const auto b0 = body(1), b9 = body(2), b5 = body(3), scroll = body(4), plain = body(5), waiting = body(6);
    sim(1, gs_sim::Container{0, false});
    sim(2, gs_sim::Container{9, false});  // listed, but its lid model is missing
    sim(3, gs_sim::Container{5, false});  // unlisted
    gs_sim::GroundItem s;
    s.item.item.item_id = kRitualScroll;
    sim(4, s, whorl::physics::Position{{120.4f, -3.0f, 7.6f}});
    gs_sim::GroundItem p;
    p.item.item.item_id = 55;
    sim(5, p);

    props_view_dress_actors(w());  // no game data yet: nothing
    EXPECT_TRUE(with<Dressed>().empty());
    // The loot source map names source 9's class.
    auto config = std::make_shared<gs_sim::ConfigTables>();
    // The map's class name carries "_C" while the parts table says "BP_Listed", so the name goes
    // through the suffix rules of the lookup before its model is found missing.
    config->excel_loot_source_map = {{"BP_Listed_C", 9}};
    auto tables = std::make_shared<gs_sim::GameTables>();
    tables->config = config;
    w().insert_resource(gs_sim::GameData{tables});
    props_view_dress_actors(w());
    // Three chests and two items. The plain item counts although it has no model, because the mark
    // says that a body has been handled, not that it got a new look.
    EXPECT_EQ(with<Dressed>().size(), 5u);
    EXPECT_FALSE(w().has<Dressed>(waiting));  // not indexed yet

    // Counts the marked lids that have the given body somewhere above them. It climbs from each
    // lid through the parents until an entity has none, so the depth of the tree does not matter.
    auto lid_parent_class = [&](whorl::Entity b) {
        std::set<whorl::Entity> lids;
        for (auto e : with<ChestLid>()) {
            for (const auto* up = w().get<whorl::Parent>(e); up; up = w().get<whorl::Parent>(up->entity))
                if (up->entity == b) lids.insert(e);
        }
        return lids.size();
    };
    for (auto b : {b0, b9, b5}) {
        const auto kids = children(b);
        ASSERT_EQ(kids.size(), 1u);  // the class root only: the box is gone
        EXPECT_EQ(lid_parent_class(b), 1u);
    }
    // Steps from the body to its class root, then to record 0, and counts that record's children.
    // The goblin class gives 2 (chest, lid) and the fallback 3 (chest and two lids).
    auto records_under_root = [&](whorl::Entity b) { return children(children(children(b)[0])[0]).size(); };
    EXPECT_EQ(records_under_root(b0), 2u);  // the goblin class: chest and lid
    EXPECT_EQ(records_under_root(b9), 3u);  // the fallback
    EXPECT_EQ(records_under_root(b5), 3u);
    EXPECT_EQ(tf(children(b0)[0]).translation, glm::vec3(0, -0.3f, 0));

    // An item with a model loses the mesh on the body itself but keeps its child box, where a
    // chest has the box removed.
    EXPECT_FALSE(w().has<whorl::gfx::Mesh3d>(scroll));
    EXPECT_EQ(children(scroll).size(), 2u);  // the old box and the model
    EXPECT_TRUE(w().has<whorl::gfx::Mesh3d>(plain));  // no model: keeps its box
    // The logged position is rounded to whole numbers: 120.4 becomes 120 and 7.6 becomes 8.
    EXPECT_EQ(logs.matching("ritual scroll SimId(4) at [120, -3, 8]").size(), 1u);

    // The late actor lets the second pass dress the waiting body. The scroll goes through that
    // pass too, and its log line must still be there only once.
    sim(6, gs_sim::Container{0, false});
    props_view_dress_actors(w());
    EXPECT_TRUE(w().has<Dressed>(waiting));
    EXPECT_EQ(logs.matching("ritual scroll").size(), 1u);  // each body once
}

TEST(DemoRoot, ThePartsFileAndThePieceFilesRead) {
    namespace fs = std::filesystem;
    // The data is read from the build directory, so the demo files have to be in place there
    // before this test runs.
    const fs::path demo = fs::path(GS_BINARY_DIR) / "demo_data";
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that cannot be opened yields an
        // empty string here, not an error.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto classes = props_view_read_class_parts(slurp(demo / "recovered/class_parts.json"));
    ASSERT_TRUE(classes) << classes.error().message();
    const auto table = props_view_merge_classes(props_view_builtin_classes(), *classes);
    whorl::AssetServer server;
    server.add_source("", demo / "assets");
    const AssetExists exists = props_view_exists(server);
    for (const char* n : {"BP_TreasureChest_Wood_02", "BP_GoblinThief_TreasureChest_Wood_02", "BP_Trap_FloorSpikes",
                          "BP_Trap_SwingBlade", "BP_Trap_FireStatue_02", "BP_Altar_Heal", "BP_FantasyDungeon_Door_07",
                          "BP_EscapeMechanism_Door_01", "BP_Handle_02", "BP_DemoDoubleDoor_C"})
        EXPECT_NE(props_view_find_class(table, exists, n), nullptr) << n;
    EXPECT_EQ(props_view_find_class(table, exists, "BP_Metal_Door_04"), nullptr);  // its model is missing
    // Compares pointers after the merge: the altars must still share one list once the file's
    // classes have been added.
    EXPECT_EQ(props_view_find_exact(table, "BP_Altar_Speed"), props_view_find_exact(table, "BP_Altar_Attack"));
}

TEST_F(Props, ModelPathsThatWouldLeaveTheAssetRootReadAsMissing) {
    touch("models/ok.glb");
    const AssetExists exists = props_view_exists(w().resource<whorl::AssetServer>());
    EXPECT_TRUE(exists("models/ok.glb"));
    // "models/../models/ok.glb" leads back to the file just created and must still read as
    // missing. The form of the path decides, not where it ends up, and an absolute path, a drive
    // letter and an empty path are refused as well.
    for (const char* p : {"../assets/models/ok.glb", "models/../models/ok.glb", "/etc/passwd", "C:/x.glb", ""})
        EXPECT_FALSE(exists(p)) << p;
    // Lookup puts each mesh path through the same check, so one refused path hides the class just
    // as a missing file would.
    BlueprintParts t{{{"BP_Sneaky", list_of({part("root", {}), part("Door", 0, "models/../models/ok.glb")})}}};
    EXPECT_EQ(props_view_find_class(t, exists, "BP_Sneaky"), nullptr);
}

TEST(BlueprintTable, ARecordReadsItsFieldsOrLeavesItsClassOut) {
    // The class's second record, after a plain root.
    auto read = [](const std::string& record) {
        return props_view_read_class_parts(
            R"({"classes": [{"name": "BP_A", "parts": [{"node": "root", "rotation": [0,0,0,1], "translation": [0,0,0],
                "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]},)" + record + "]}]}");
    };
    // Valid values for the remaining fields, so that a case using them can fail only through its
    // own node, mesh or parent. The rotation has unit length (0.36 + 0.64 = 1).
    const std::string rest = R"("rotation": [0,0.6,0,0.8], "translation": [1,2,3], "scale": [4,5,6],
                                "bounds": [[-1,-2,-3],[1,2,3]])";
    // A null mesh is accepted like an absent one, but a mesh of another type is not. A parent must
    // be a whole number that is not negative, and vectors and bounds must have their exact number
    // of entries.
    const struct {
        std::string record;
        bool kept;
    } cases[] = {
        {R"({"node": "a", "mesh": "m.glb", "parent": 0, )" + rest + "}", true},
        {R"({"node": "a", "mesh": null, "parent": 0, )" + rest + "}", true},
        {R"({"node": "a", "mesh": 5, "parent": 0, )" + rest + "}", false},
        {R"({"node": 3, "parent": 0, )" + rest + "}", false},
        {R"({"node": "a", )" + rest + "}", false},  // only the first record may lack a parent
        {R"({"node": "a", "parent": 0.5, )" + rest + "}", false},
        {R"({"node": "a", "parent": -1, )" + rest + "}", false},
        {R"({"node": "a", "parent": 0, "rotation": [0,0,0,1], "translation": [1,2,3,4], "scale": [1,1,1],
             "bounds": [[0,0,0],[0,0,0]]})",
         false},
        {R"({"node": "a", "parent": 0, "rotation": [0,0,0,1], "translation": [1,2,3], "scale": [1,1,1],
             "bounds": [[0,0,0],[0,0,0],[0,0,0]]})",
         false},
        {R"({"node": "a", "parent": 0, "translation": [1,2,3], "scale": [1,1,1], "bounds": [[0,0,0],[0,0,0]]})", false},
        {R"(["node"])", false},
    };
    for (const auto& c : cases) {
        const auto got = read(c.record);
        // A bad record does not make the read fail. It succeeds with an empty list of classes, and
        // the size check after this tells kept from dropped.
        ASSERT_TRUE(got) << c.record;
        EXPECT_EQ(got->size(), c.kept ? 1u : 0u) << c.record;
    }
    const auto got = read(R"({"node": "a", "mesh": "m.glb", "parent": 0, )" + rest + "}");
    ASSERT_TRUE(got && got->size() == 1u);
    const BlueprintPart& p = (*got->front().parts)[1];
    // The file puts w last and glm::quat takes it first, so [0, 0.6, 0, 0.8] becomes (0.8, 0, 0.6,
    // 0). Passing the numbers through in file order would give a different turn.
    EXPECT_EQ(p.rotation, glm::quat(0.8f, 0.0f, 0.6f, 0.0f)) << "written (x, y, z, w)";
    EXPECT_EQ(p.translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(p.scale, glm::vec3(4, 5, 6));
    EXPECT_EQ(p.bounds_min, glm::vec3(-1, -2, -3));
    EXPECT_EQ(p.bounds_max, glm::vec3(1, 2, 3));
}

TEST(BlueprintTable, ChildrenTurnAndScaleInTheirParentsFrame) {
    // Sine and cosine of 45 degrees, the half-angle of a quarter turn.
    const float h = 0.70710678f;
    BlueprintPartList chain = {part("root", {}), part("a", 0), part("b", 1)};
    chain[1].rotation = glm::quat(h, 0, h, 0);  // a quarter about Y
    chain[1].scale = {1, 2, 3};
    chain[1].translation = {5, 0, 0};
    chain[2].rotation = glm::quat(h, h, 0, 0);  // a quarter about X
    chain[2].translation = {1, 1, 1};
    chain[2].scale = {2, 2, 2};
    const auto b = props_view_node_world_transform(chain, 2);
    // In a glm product the right-hand rotation acts first, so the child turns before its parent
    // does. The two quarter turns are about different axes, so the opposite order would not pass
    // the check.
    const glm::quat want = chain[1].rotation * chain[2].rotation;
    EXPECT_NEAR(std::fabs(glm::dot(b.rotation, want)), 1.0f, 1e-5f) << "the parent's turn after the child's";
    // (1, 1, 1) scaled to (1, 2, 3), turned to (3, 2, -1), then moved by 5 along X.
    EXPECT_NEAR(b.translation.x, 8.0f, 1e-5f);
    EXPECT_NEAR(b.translation.y, 2.0f, 1e-5f);
    EXPECT_NEAR(b.translation.z, -1.0f, 1e-5f);
    // Scales multiply axis by axis: (1, 2, 3) times (2, 2, 2). The child's turn about X does not
    // swap the Y and Z factors, and the child's own scale has no effect on its position.
    EXPECT_EQ(b.scale, glm::vec3(2, 4, 6));

    // A unit box turned 45 degrees about Z reaches sqrt(2) along X and Y.
    BlueprintPartList one = {part("root", {})};
    // 0.3926991 is half of 45 degrees in radians. All the box's corners matter here: the largest X
    // comes from (1, -1), while the turned minimum and maximum corners both land at X = 0 and
    // alone would give a box with no width.
    one[0].rotation = glm::quat(std::cos(0.3926991f), 0, 0, std::sin(0.3926991f));
    one[0].bounds_min = glm::vec3(-1.0f);
    one[0].bounds_max = glm::vec3(1.0f);
    const auto box = props_view_node_aabb(one, 0);
    EXPECT_NEAR(box.max.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(box.min.y, -std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(box.max.z, 1.0f, 1e-5f);
}

TEST_F(Props, DressedRecordsKeepTheirScaleAndAUnitTurn) {
    BlueprintPartList l = {part("root", {}), part("a", 0, "models/a.glb")};
    // Dressing must bring this to unit length, so (2, 0, 0, 0) becomes (1, 0, 0, 0). The uneven
    // scale next to it has to come through unchanged.
    l[1].rotation = glm::quat(2, 0, 0, 0);  // not of unit length
    l[1].scale = {1, 2, 3};
    whorl::CommandBuffer buffer(w());
    whorl::Commands cmd(buffer);
    const auto parent = w().spawn(whorl::Transform{});
    const auto es = props_view_dress(cmd, w().resource_mut<whorl::AssetServer>(), l, parent, whorl::Transform{});
    buffer.apply(w());
    EXPECT_EQ(tf(es[1]).rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(tf(es[1]).scale, glm::vec3(1, 2, 3));
}

TEST_F(Props, AnItemModelLiesTurnedAQuarterJustBelowItsBody) {
    touch(std::string(kRitualScrollModel));
    const auto body = w().spawn(LootBody{gs_sim::SimId{1}}, whorl::Transform{}, whorl::gfx::Mesh3d{},
                                whorl::gfx::MeshMaterial3d{});
    gs_sim::GroundItem s;
    s.item.item.item_id = kRitualScroll;
    sim(1, s);
    // An empty GameData is enough for an item: the pass waits for the resource to exist, but
    // finding the scroll's model needs none of its tables.
    w().insert_resource(gs_sim::GameData{});
    props_view_dress_actors(w());
    EXPECT_FALSE(w().has<whorl::gfx::Mesh3d>(body));
    EXPECT_FALSE(w().has<whorl::gfx::MeshMaterial3d>(body)) << "the box's material goes with it";
    const auto kids = children(body);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(w().has<whorl::gfx::SceneInstance>(kids[0]));
    const auto& t = tf(kids[0]);
    // For a turn about Y, w and y are the cosine and sine of half the angle, so atan2 recovers
    // that half and doubling it gives the full quarter turn, about 1.5708.
    EXPECT_NEAR(2.0f * std::atan2(t.rotation.y, t.rotation.w), 1.5707964f, 1e-5f);
    EXPECT_NEAR(t.translation.y, -0.04f, 1e-6f);
}
