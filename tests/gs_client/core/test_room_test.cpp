/*
 * Checks what the developer's test room and arena consist of, by reading the commands that
 * setup_test_room queues instead of running the simulation. Tests set resources such as Arena,
 * TestDoor or StartLook, build, then compare the variant index of each queued command or take the
 * command out by position. Others cover the class kit that follows the hero's spawn, the door
 * groups taken from a map file, and the hiding of what hangs under the camera. The numbers in the
 * index lists follow the order of the alternatives in SimCommand, so reordering that variant
 * changes them.
 */
#include "gs_client/core/test_room.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../client_fixture.hpp"
#include "data_root/data_root.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/transform.hpp"

using namespace gs_client;
using gs_client::testing::Client;
namespace fs = std::filesystem;

namespace {

// A client with the stores the level boxes need, on the data root of the tests.
class Room : public ::testing::Test {
protected:
    // The frame runs first so that startup is over. Then an empty ClientCombatData replaces
    // whatever loading left, and the queue is cleared last, so that pushed(0) is the first command
    // of the room itself.
    void SetUp() override {
        // The UI layer brings the asset server; the stores come with the renderer.
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(c.app);
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
            c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        c.frames(1);
        c.world().insert_resource(ClientCombatData{});
        c.res<gs_sim::CommandQueue>().commands.clear();
    }
    // Builds the room and returns the variant index of each command in the queue. The queue is not
    // cleared here, so a test that builds twice clears it in between or it would count the first
    // room again.
    std::vector<std::size_t> built() {
        setup_test_room(c.world());
        std::vector<std::size_t> out;
        for (const auto& cmd : c.res<gs_sim::CommandQueue>().commands) out.push_back(cmd.index());
        return out;
    }
    std::size_t count(const std::vector<std::size_t>& v, std::size_t variant) {
        return static_cast<std::size_t>(std::count(v.begin(), v.end(), variant));
    }
    // Returns a reference into the queue, good until the queue is next changed. An index past the
    // end throws, which fails the test.
    const gs_sim::SimCommand& pushed(std::size_t i) { return c.res<gs_sim::CommandQueue>().commands.at(i); }
    Client c;
};

using V = std::vector<std::size_t>;

TEST_F(Room, WithoutGameDataNothingIsBuilt) {
    c.world().remove_resource<ClientCombatData>();
    EXPECT_EQ(built(), V{});
}

TEST_F(Room, PlainRoom) {
    // Round brackets matter: this is thirteen elements of value 5, where braces would give the two
    // elements 13 and 5. The boxes come first, so the hero is command 13 and the chest, index 27,
    // is command 16.
    V want(13, 5);
    want.insert(want.end(), {0, 0, 0, 27});
    EXPECT_EQ(built(), want);
    const auto& player = std::get<gs_sim::cmd::SpawnActor>(pushed(13));
    EXPECT_EQ(player.position, glm::vec3(-650, -400, 92));
    EXPECT_EQ(player.move_speed, kDefaultMoveSpeed);
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnActor>(pushed(14)).kind, gs_sim::Kind::Dummy);
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnActor>(pushed(15)).position, glm::vec3(350, -150, 90));
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnChest>(pushed(16)).loot_source, 174u);
    const auto& spawns = c.res<MonsterSpawns>().entries;
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0].name, "GoblinAxe");
    EXPECT_EQ(spawns[0].id, 207u);
    EXPECT_EQ(spawns[0].facing, 3.1415927f);
    std::size_t torches = 0, boxes = 0;
    // No tick has run since the build, so what is counted here was spawned straight into the world
    // and not through the queue. There is one level entity for each of the 13 box commands.
    whorl::query<const Torch&>(c.world()).for_each([&](const Torch&) { ++torches; });
    whorl::query<const LevelScoped&>(c.world()).for_each([&](const LevelScoped&) { ++boxes; });
    EXPECT_EQ(torches, 4u);
    EXPECT_EQ(boxes, 13u);
}

TEST_F(Room, FeaturesAnUnknownMonsterAndAStartLook) {
    c.res<TestFeatures>().on = true;
    c.res<TestMonster>().row = "NoSuchMonster";
    // Given in degrees and stored in radians: 90 becomes 1.5707964 and -10 becomes -0.17453292.
    c.res<StartLook>().angles = std::pair{90.0f, std::optional<float>(-10.0f)};
    const V got = built();
    EXPECT_EQ(count(got, 41), 5u);
    EXPECT_EQ(count(got, 36), 3u);
    EXPECT_EQ(got.back(), 31u);
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnActor>(pushed(13)).position, glm::vec3(-700, 0, 92));
    EXPECT_NEAR(c.res<LookAngles>().yaw, 1.5707964f, 1e-6f);
    EXPECT_NEAR(c.res<LookAngles>().pitch, -0.17453292f, 1e-6f);
    // A row that is not known falls back to the monster of the plain room instead of leaving the
    // place empty.
    EXPECT_EQ(c.res<MonsterSpawns>().entries.at(0).name, "GoblinAxe");
}

// The developer's start point is the arena's: the room keeps its own start,
// and what stands in front of the hero stands in front of that start.
TEST_F(Room, TheStartPointLeavesTheRoomsHeroWhereItIs) {
    c.res<DevStartAt>().pose = StartPose{650.0f, 150.0f, 300.0f, 1.0f};
    c.res<LookAngles>().yaw = 0.0f;
    c.res<TestProp>().name = "BP_Barrel";
    built();
    const auto& commands = c.res<gs_sim::CommandQueue>().commands;
    const auto& player = std::get<gs_sim::cmd::SpawnActor>(pushed(13));
    EXPECT_EQ(player.position, glm::vec3(-650, -400, 92));
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnActor>(pushed(14)).position, glm::vec3(-492, -303, 90));
    // Looked up by type, so the test does not depend on where in the queue the prop comes.
    const auto prop = std::find_if(commands.begin(), commands.end(), [](const gs_sim::SimCommand& cmd) {
        return std::holds_alternative<gs_sim::cmd::SpawnBreakable>(cmd);
    });
    ASSERT_NE(prop, commands.end());
    // With yaw 0 ahead is +X, so the prop stands 150 cm from the room's start: -650 + 150 = -500.
    // Measured from the start point above it would be at 800.
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnBreakable>(*prop).position, glm::vec3(-500, -400, 0));
    EXPECT_EQ(c.res<LookAngles>().yaw, 0.0f);
}

TEST_F(Room, TheArenaHeroStartsAtTheStartPoint) {
    c.res<Arena>().on = true;
    c.res<DevStartAt>().pose = StartPose{650.0f, 150.0f, 300.0f, 1.0f};
    built();
    // The arena queues eight boxes before the hero, so the hero is command 8 here and not 13. The
    // height of the start point is taken as given.
    EXPECT_EQ(std::get<gs_sim::cmd::SpawnActor>(pushed(8)).position, glm::vec3(650, 150, 300));
}

TEST_F(Room, ADoorThatMatchesNoMechanismIsASwingDoorAhead) {
    c.res<LookAngles>().yaw = 0.0f;
    c.res<TestDoor>().name = "BP_NoSuchDoor";
    c.res<TestProp>().name = "BP_Barrel";
    const V got = built();
    // These counts also keep the loop below from passing without having met a door.
    EXPECT_EQ(count(got, 32), 1u);
    EXPECT_EQ(count(got, 37), 1u);
    for (const auto& cmd : c.res<gs_sim::CommandQueue>().commands) {
        if (const auto* door = std::get_if<gs_sim::cmd::SpawnSwingDoor>(&cmd)) {
            EXPECT_EQ(door->package, "BP_NoSuchDoor");
            EXPECT_EQ(door->scale, glm::vec3(1.0f));
            // 300 cm ahead of the start at yaw 0: -650 + 300 = -350.
            EXPECT_EQ(door->position, glm::vec3(-350, -400, 0));
            EXPECT_EQ(door->yaw, 0.0f);
        }
    }
    // Looking along +Y: the door stands 300 cm that way, turned 90 degrees.
    c.res<gs_sim::CommandQueue>().commands.clear();
    // The pitch is left out, which the optional allows. Yaw 90 turns ahead to +Y, so the door's y
    // is -400 + 300 = -100. The cosine of 90 degrees is not exactly zero in floats, hence the
    // tolerances. The door's yaw is in degrees, while LookAngles holds radians.
    c.res<StartLook>().angles = {{90.0f, std::nullopt}};
    built();
    std::size_t doors = 0;
    for (const auto& cmd : c.res<gs_sim::CommandQueue>().commands) {
        if (const auto* door = std::get_if<gs_sim::cmd::SpawnSwingDoor>(&cmd)) {
            ++doors;
            EXPECT_NEAR(door->position.x, -650.0f, 1e-3f);
            EXPECT_NEAR(door->position.y, -100.0f, 1e-3f);
            EXPECT_NEAR(door->yaw, 90.0f, 1e-4f);
        }
    }
    EXPECT_EQ(doors, 1u);
}

// A plain name that matches nothing still gives a swing door, as the test above shows; a name with
// path parts gives no command at all, for the door and for the prop.
TEST_F(Room, TestNamesThatAreNotPlainReadAsMissing) {
    c.res<TestDoor>().name = "../../x";
    c.res<TestProp>().name = "a/b";
    const V got = built();
    EXPECT_EQ(count(got, 32), 0u);
    EXPECT_EQ(count(got, 37), 0u);
    const std::pair<std::string_view, bool> names[] = {
        {"BP_Gate", true}, {"../../x", false}, {"a/b", false}, {"a\\b", false}, {"", false},
        {"C:gate", false}, {"..", false}};
    for (auto [name, plain] : names) EXPECT_EQ(is_plain_test_name(name), plain) << name;
}

// 31 and 8 make the 39 entries. ShadowDragon is left out, and of the names that begin with Mimic0
// just Mimic01 may appear. The hero stands at y -2400 looking along +Y, and the monsters face the
// opposite way, at minus a quarter turn.
TEST_F(Room, TheArenaHolds31RegularMonstersAnd8Big) {
    c.res<Arena>().on = true;
    const V got = built();
    EXPECT_EQ(count(got, 5), 8u);
    EXPECT_EQ(count(got, 27), 7u);
    EXPECT_EQ(count(got, 41), 5u);
    const auto& spawns = c.res<MonsterSpawns>().entries;
    ASSERT_EQ(spawns.size(), 39u);
    for (const auto& s : spawns) {
        EXPECT_NE(s.name, "ShadowDragon");
        EXPECT_TRUE(!s.name.starts_with("Mimic0") || s.name == "Mimic01") << s.name;
        EXPECT_EQ(s.facing, -1.5707964f);
    }
    EXPECT_EQ(c.res<LookAngles>().yaw, 1.5707964f);
    const auto& player = std::get<gs_sim::cmd::SpawnActor>(pushed(8));
    EXPECT_EQ(player.position, glm::vec3(0, -2400, 92));
}

// The arena's hero appears: a monster's spawn, then the player's.
void hero_spawns(Client& c, std::uint64_t id) {
    // Writes the frame's events by hand, so no tick is needed. The monster comes first to catch
    // code that takes the first spawn for the hero. Clearing the queue leaves just what
    // class_kit_on_spawn adds.
    c.res<FrameEvents>().events = {
        gs_sim::SimEvent::spawned(static_cast<std::uint8_t>(gs_sim::Kind::Monster), {7}),
        gs_sim::SimEvent::spawned(static_cast<std::uint8_t>(gs_sim::Kind::Player), {id})};
    c.res<gs_sim::CommandQueue>().commands.clear();
    class_kit_on_spawn(c.world());
}

TEST_F(Room, TheArenaHeroGetsItsClassKitOnceItAppears) {
    c.res<Arena>().on = true;
    c.res<TestClass>().career = 5;  // Wizard
    c.res<ClientCombatData>().class_skills = {gs_sim::class_params::Rogue{},
                                              gs_sim::class_params::Wizard{}};
    built();
    hero_spawns(c, 42);
    ASSERT_EQ(c.res<gs_sim::CommandQueue>().commands.size(), 1u);
    const auto& kit = std::get<gs_sim::cmd::SetClassKit>(pushed(0));
    EXPECT_EQ(kit.actor, gs_sim::SimId{42});
    ASSERT_TRUE(kit.spec);
    // The Wizard is the second entry of class_skills, at position 1, yet the kit holds alternative
    // 2: the spec is found by its type, not by its place in the list.
    EXPECT_EQ(kit.spec->index(), 2u);
    // The kit is given once per build, so a later player spawn gets none.
    hero_spawns(c, 43);
    EXPECT_TRUE(c.res<gs_sim::CommandQueue>().commands.empty()) << "only the arena's hero";
}

TEST_F(Room, AClassWhoseSkillsFailedGetsAnEmptyKitAndTheFighterNone) {
    c.res<Arena>().on = true;
    c.res<TestClass>().career = 8;  // DruidPanther, not loaded
    built();
    hero_spawns(c, 42);
    ASSERT_EQ(c.res<gs_sim::CommandQueue>().commands.size(), 1u);
    // The command is still sent when the class has no loaded skills, with an empty spec. The
    // Fighter below differs: for it no command is sent.
    EXPECT_FALSE(std::get<gs_sim::cmd::SetClassKit>(pushed(0)).spec);

    c.res<TestClass>().career.reset();  // the Fighter
    c.res<gs_sim::CommandQueue>().commands.clear();
    // Needed before the next spawn: the first build's kit has been used up, so without a new build
    // the empty queue would say nothing about the Fighter.
    built();
    hero_spawns(c, 44);
    EXPECT_TRUE(c.res<gs_sim::CommandQueue>().commands.empty());
    EXPECT_EQ(class_kit_variant(2), std::nullopt);
    // Zero is a real variant, so a caller has to test for nullopt and not for zero.
    EXPECT_EQ(class_kit_variant(1), 0u);
    EXPECT_EQ(class_kit_variant(8), 6u);
}

TEST(TestDoorGroup, BoundMechanismsFirstMovedInFrontOfTheStart) {
    const fs::path root = fs::temp_directory_path() / ("gs_test_door_" + std::to_string(::getpid()));
    fs::create_directories(root / "recovered/maps");
    // The first floor's gate has a string where its parts should be a list, so the search goes on
    // to the second floor. There the lever's mechanism 1 is the gate, and the gate binds entry 0,
    // the bars. Entry 7 does not exist and is dropped, which leaves a group of two.
    std::ofstream(root / "recovered/maps/crypt-run.json") << R"({"floors": [
        {"mechanisms": [{"class": "BP_Gate", "parts": "bad"}]},
        {"levers": [{"mechanism": 1, "class": "BP_Lever", "pos": [1000, 0, 50]}],
         "mechanisms": [{"class": "BP_Bars", "parts": [], "pos": [900, 100, 0]},
                        {"class": "BP_Gate", "parts": [], "pos": [1100, 0, 30], "bound": [0, 7]}]}]})";
    data_root::FolderIndex index;
    auto group = test_door_group(gs_sim::AssetRoot{root, &index}, "BP_Gate", {-650, -400}, 0.0f);
    fs::remove_all(root);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->size(), 2u);
    EXPECT_EQ((*group)[0].cls, "BP_Bars");
    EXPECT_EQ((*group)[1].cls, "BP_Gate");
    // The lever lands 150 cm ahead of the start; the gate at height 20.
    EXPECT_EQ((*group)[1].levers.at(0).pos, glm::vec3(-500, -400, 40));
    EXPECT_EQ((*group)[1].pos, glm::vec3(-400, -400, 20));
    // The folder is gone by now, so there is no map to read and no group. The group above keeps
    // its own data and was not affected.
    EXPECT_FALSE(test_door_group(gs_sim::AssetRoot{root, &index}, "BP_Gate", {0, 0}, 0.0f));
}

TEST(TestDoorGroup, TheDemoCryptsGateComesWithItsLever) {
    data_root::FolderIndex index;
    const gs_sim::AssetRoot demo{fs::path(GS_BINARY_DIR) / "demo_data", &index};
    auto group = test_door_group(demo, "DemoGate", {-650, -400}, 0.0f);
    ASSERT_TRUE(group) << "the demo crypt has a gate a test door can name";
    ASSERT_FALSE(group->empty());
    EXPECT_EQ(group->back().cls, "DemoGate") << "what it binds first, the gate last";
    ASSERT_EQ(group->back().levers.size(), 1u);
    EXPECT_EQ(group->back().levers[0].cls, "DemoLever");
    // No group is the result that makes the room put up a swing door instead.
    EXPECT_FALSE(test_door_group(demo, "DemoNoSuchGate", {-650, -400}, 0.0f));
}

}  // namespace

namespace {

TEST(Observe, EverythingUnderTheCameraIsHiddenAlsoWhatIsAttachedLater) {
    whorl::World w;
    auto cam = w.spawn(PlayerCamera{});
    auto held = w.spawn(whorl::Visibility::Visible);
    w.set_parent(held, cam);
    hide_camera_children_when_observing(w);
    EXPECT_EQ(*w.get<whorl::Visibility>(held), whorl::Visibility::Hidden);
    auto later = w.spawn(whorl::Visibility::Inherited);
    // Attached to the held entity and not to the camera, so the pass has to go down the whole
    // tree. It was not there in the first pass, which is why the function must run again.
    w.set_parent(later, held);
    hide_camera_children_when_observing(w);
    EXPECT_EQ(*w.get<whorl::Visibility>(later), whorl::Visibility::Hidden);
    EXPECT_EQ(w.get<whorl::Visibility>(cam), nullptr) << "the camera itself stays";
}

}  // namespace
