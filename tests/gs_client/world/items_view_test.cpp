/*
 * Tests item names, icon paths, the bodies shown for chests and ground items, and the prompt with
 * its keys, each on a small world built by hand. The name and icon tests read one shared set of
 * tables; the Loot fixture holds an App with asset collections, the Prompt fixture a bare World.
 * View code finds a simulated object through its id in SimIndex, so the fixtures register what
 * they spawn and unregister it to make it vanish. In the Prompt tests target() runs the prompt
 * system and has to come before line(), which only reads the text left by it.
 */
#include "gs_client/world/items_view.hpp"
#include "gs_client/screens/inventory_ui.hpp"

#include <filesystem>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/screens/settings.hpp"
#include "whorl/state.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/world_items.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

#include <gtest/gtest.h>

using namespace gs_client;
namespace fs = std::filesystem;

namespace {

// Dereferences the lookup without a check, so the name has to be an existing constant of E.
template <class E>
E en(std::string_view name) {
    return *E::from_name(name);
}

// Without an icon brush_data stays unset, which is a different case from a row whose icon path is
// unusable; the icon test needs both.
gs_sim::UESourceItemType item_row(std::int32_t id, std::int32_t equip, std::string_view rarity,
                                  std::optional<std::string> icon = std::nullopt) {
    gs_sim::UESourceItemType r{};
    r.type_id = id;
    r.ue_source_equipment_equip_id = equip;
    r.rarity = en<gs_sim::EnItemRarity>(rarity);
    if (icon) {
        gs_sim::DUeSourceBrushData b{};
        b.resource_name = *icon;
        r.brush_data = b;
    }
    return r;
}

// Both the name tests and the icon test read these rows, so a changed row can move results in
// either. Equipment ids 1 to 3 exist and 99 deliberately does not, which forces the naming on to
// the minor type.
gs_sim::GameTables tables_for_names() {
    auto config = std::make_shared<gs_sim::ConfigTables>();
    auto equip = [&](std::int32_t id, std::string_view sub) {
        gs_sim::UeSourceEquipment e{};
        e.equip_id = id;
        e.equip_subtype = en<gs_sim::EnGearEquipSubType>(sub);
        config->ue_source_equipment.push_back(e);
    };
    auto excel = [&](std::int32_t id, gs_sim::EnItemMinorType minor) {
        gs_sim::ExcelItemType x{};
        x.type_id = id;
        x.item_minor_type = minor;
        config->excel_item_type.push_back(x);
    };
    equip(1, "EN_GEAR_EQUIP_SUBTYPE_LONG_SWORD");
    equip(2, "EN_GEAR_EQUIP_SUBTYPE_RING");
    equip(3, "EN_GEAR_EQUIP_SUBTYPE_NONE");
    // Id 500 appears twice: its first row gives an epic long sword with an icon, its second a
    // normal ring without one. The icon strings vary around the six characters of "/Game/": a full
    // path, the bare prefix, a shorter string, one that starts differently, and one with two dots.
    config->uesource_item_type = {
        item_row(100012, 1, "EN_ITEM_RARITY_EPIC"),
        item_row(500, 1, "EN_ITEM_RARITY_EPIC", "/Game/ZHQ/UI/Icons/T_Sword.T_Sword"),
        item_row(500, 2, "EN_ITEM_RARITY_NORMAL"),  // the first row wins
        item_row(501, 2, "EN_ITEM_RARITY_NONE", "/Game/"),
        item_row(502, 3, "EN_ITEM_RARITY_EPIC", "/Gam"),
        item_row(503, 99, "EN_ITEM_RARITY_UNCOMMON", "Texture'/Game/X.Y'"),
        item_row(504, 99, "EN_ITEM_RARITY_UNCOMMON", "/Game/A/B.C.D"),
    };
    excel(503, en<gs_sim::EnItemMinorType>("EN_ITEM_MINOR_TYPE_GEM_2_ATTACK"));
    excel(600, en<gs_sim::EnItemMinorType>("EN_ITEM_MINOR_TYPE_CURRENCY"));
    excel(601, en<gs_sim::EnItemMinorType>("EN_ITEM_MINOR_TYPE_CONSUMABLES_POTION"));
    // Built from a number instead of a constant's name, so there are no title words to make and
    // the name falls back to the item id.
    excel(602, gs_sim::EnItemMinorType::from_number(12345));
    gs_sim::GameTables t;
    t.config = std::move(config);
    return t;
}

// The sources are tried in a fixed order: the fixed list, the gear row, the minor type, and last
// the bare id. Item 500 takes "Epic" from its row's rarity and "Long Sword" from equipment 1; item
// 503 finds no equipment 99 and joins its rarity to the minor type instead.
TEST(ItemNames, FixedNamesThenGearThenMinorTypes) {
    const auto tables = tables_for_names();
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {100012, "Torch"},            // the fixed list wins over rows
        {100013, "Healing Potion"},   // and needs none
        {181126001, "Beast King Hammer"},
        {500, "Epic Long Sword"},
        {501, "Ring"},                // no rarity word, no leading blank
        {502, "Epic Item"},           // subtype none
        {503, "Uncommon Attack Gem"},  // no equipment row: minor type, rarity kept
        {600, "Currency"},            // only the item table: no rarity
        {601, "Consumables Potion"},
        {602, "Item 602"},            // a raw minor type
        {123, "Item 123"},
        {100069, "Item 100069"},      // gold has no fixed name
    };
    for (const auto& [id, name] : cases) EXPECT_EQ(item_display_info(tables, id).name, name) << id;
    // With default data the fixed list still answers, and an id outside it falls back to its
    // number.
    EXPECT_EQ(item_display_info(gs_sim::GameData{}, 100017).name, "Protection Potion");
    EXPECT_EQ(item_display_info(gs_sim::GameData{}, 7).name, "Item 7");
}

// The prefix is stripped for as long as the rest still starts with it: AB_AB_X_Y becomes AB_X_Y,
// then X_Y, then "X Y". A name that is nothing but its prefix gives an empty title.
TEST(ItemNames, TitleWordsDropEveryLeadingPrefix) {
    EXPECT_EQ(constant_title_words("EN_GEAR_EQUIP_SUBTYPE_CROSSBOWBOW_AMMO", "EN_GEAR_EQUIP_SUBTYPE_"),
              "Crossbowbow Ammo");
    EXPECT_EQ(constant_title_words("AB_AB_X_Y", "AB_"), "X Y");
    EXPECT_EQ(constant_title_words("EN_X_", "EN_X_"), "");
}

TEST(ItemIcons, PackagePathsUnderTheIconFolder) {
    const auto tables = tables_for_names();
    EXPECT_EQ(item_icon_path(tables, 500), "textures_256/Gloomspindle/Content/ZHQ/UI/Icons/T_Sword.png");
    EXPECT_EQ(item_icon_path(tables, 501), "textures_256/Gloomspindle/Content/.png");
    EXPECT_EQ(item_icon_path(tables, 502), std::nullopt);  // shorter than "/Game/"
    EXPECT_EQ(item_icon_path(tables, 503), std::nullopt);  // not starting with it
    EXPECT_EQ(item_icon_path(tables, 504), "textures_256/Gloomspindle/Content/A/B.png");
    EXPECT_EQ(item_icon_path(tables, 600), std::nullopt);  // no source row
    EXPECT_EQ(item_icon_path(tables, 100012), std::nullopt);  // no brush data
    EXPECT_EQ(item_icon_path(gs_sim::GameData{}, 500), std::nullopt);
}

// ---------------------------------------------------------------- bodies and lids

class Loot : public ::testing::Test {
protected:
    // body() takes references to the mesh and material collections and to the asset server, so all
    // of them are set up here before a test spawns anything.
    void SetUp() override {
        whorl::AssetServerPlugin assets;
        assets.root = fs::path(GS_BINARY_DIR) / "demo_data" / "assets";
        app.add_plugins(assets);
        whorl::gfx::init_meshes(app);
        whorl::init_images(app);
        app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        app.world().init_resource<gs_sim::SimIndex>();
    }
    // Spawns the view's side of an object. It carries only the id of the simulated one, which
    // sim_object() creates as a separate entity.
    whorl::Entity body(gs_sim::SimId id, gs_sim::Kind kind, std::optional<LootLabel> label = std::nullopt) {
        auto& w = app.world();
        whorl::CommandBuffer buffer(w);
        whorl::Commands cmd(buffer);
        auto e = items_view_spawn_loot_body(cmd, id, kind, std::move(label),
                                            w.resource_mut<whorl::Assets<whorl::gfx::Mesh>>(),
                                            w.resource_mut<whorl::Assets<whorl::gfx::StandardMaterial>>(),
                                            w.resource_mut<whorl::AssetServer>());
        // The spawn is only recorded until this point; without applying it the returned entity
        // would have no components for the test to read.
        buffer.apply(w);
        return e;
    }
    // Creates the simulation's side: a position and an entry in SimIndex, with no Container, so a
    // chest made this way counts as closed until a test inserts one.
    whorl::Entity sim_object(gs_sim::SimId id, glm::vec3 at) {
        auto& w = app.world();
        auto e = w.spawn(whorl::physics::Position{at});
        w.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    // Keeps the last lid the query visits, so it is meant for worlds with a single chest; with no
    // lid it returns nullopt.
    std::optional<whorl::Entity> hinge() {
        std::optional<whorl::Entity> out;
        whorl::query<whorl::Entity, const ChestLid&>(app.world()).for_each(
            [&](whorl::Entity e, const ChestLid&) { out = e; });
        return out;
    }
    whorl::App app;
};

TEST_F(Loot, AChestFollowsItsObjectAndItsLidOpensWithIt) {
    auto& w = app.world();
    const gs_sim::SimId id{7};
    auto chest = sim_object(id, {100, 200, 50});
    const auto root = body(id, gs_sim::Kind::Chest);
    const auto h = hinge();
    ASSERT_TRUE(h);
    EXPECT_EQ(w.get<ChestLid>(*h)->id, id);
    EXPECT_NEAR(w.get<whorl::Transform>(*h)->translation.y, 0.15f, 1e-6f);
    EXPECT_NEAR(w.get<whorl::Transform>(*h)->translation.z, -0.3f, 1e-6f);

    items_view_chest_lids(w);  // no Container: closed
    // The simulation's (100, 200, 50) is in centimetres with z up, the view's transform in metres
    // with y up: each value is divided by 100 and the last two change places, giving (1.0, 0.5,
    // 2.0).
    auto t = *w.get<whorl::Transform>(root);
    EXPECT_NEAR(t.translation.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.translation.y, 0.5f, 1e-6f);
    EXPECT_NEAR(t.translation.z, 2.0f, 1e-6f);
    // glm::quat takes w first, so this is the identity: a closed lid has no turn at all and can be
    // compared exactly.
    EXPECT_EQ(w.get<whorl::Transform>(*h)->rotation, glm::quat(1, 0, 0, 0));

    w.insert(chest, gs_sim::Container{3, true});
    items_view_chest_lids(w);
    const glm::quat r = w.get<whorl::Transform>(*h)->rotation;
    // A turn by angle a about x has x = sin(a / 2) and w = cos(a / 2). The half angle of -0.95
    // therefore means a lid turned by -1.9 radians, about 109 degrees.
    EXPECT_NEAR(r.x, std::sin(-0.95f), 1e-6f);
    EXPECT_NEAR(r.w, std::cos(-0.95f), 1e-6f);

    // Only the index entry goes; the simulated entity itself stays alive. Losing the id is enough
    // for the next pass to remove the body.
    w.resource_mut<gs_sim::SimIndex>().remove(id);
    items_view_chest_lids(w);
    EXPECT_FALSE(w.is_alive(root));
    EXPECT_FALSE(w.is_alive(*h));  // children go too
}

TEST_F(Loot, AGroundItemWithoutALabelIsAWhiteItem) {
    auto& w = app.world();
    const auto root = body(gs_sim::SimId{3}, gs_sim::Kind::Item);
    EXPECT_TRUE(w.has<whorl::gfx::Mesh3d>(root));
    // The label is found by query, apart from the body. Collecting the texts also proves that
    // there is exactly one label: with none, the checks inside the lambda would never run, but the
    // comparison below would still fail.
    std::vector<std::string> texts;
    whorl::query<const whorl::ui::Text&, const WorldLabel&>(w).for_each(
        [&](const whorl::ui::Text& t, const WorldLabel& at) {
            texts.push_back(t.value);
            EXPECT_EQ(at.follow, gs_sim::SimId{3});
            EXPECT_EQ(at.offset, glm::vec3(0.0f, 0.0f, 25.0f));
            EXPECT_EQ(at.size, 16.0f);
            EXPECT_EQ(at.max_distance, 400.0f);
        });
    EXPECT_EQ(texts, std::vector<std::string>{"Item"});
    const auto& mats = w.resource<whorl::Assets<whorl::gfx::StandardMaterial>>();
    const auto* m = mats.get(w.get<whorl::gfx::MeshMaterial3d>(root)->handle);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->base_color, glm::vec4(1.0f));
    EXPECT_NEAR(m->emissive.x, 0.4f, 1e-6f);
}

// ---------------------------------------------------------------- prompt and keys

class Prompt : public ::testing::Test {
protected:
    void SetUp() override {
        world.init_resource<gs_sim::SimIndex>();
        world.init_resource<gs_sim::TickCount>();
        world.init_resource<gs_sim::CommandQueue>();
        world.init_resource<LocalPlayer>();
        world.init_resource<InteractTarget>();
        world.init_resource<Keys>();
        // With yaw 0 the player looks along positive x, so in the tests below (150, 0, 90) is
        // straight ahead.
        world.insert_resource(LookAngles{0.0f, 0.0f});
        world.init_resource<whorl::gfx::ButtonInput<whorl::gfx::KeyCode>>();
        // Keys reach the game only on a play screen.
        world.insert_resource(whorl::State<Screen>{Screen::Run});
        items_view_setup(world);
        // The first object added takes id 1, the id given to LocalPlayer on the next line, so
        // nothing may be added before the player. The first object of a test then has id 2. At
        // height 90 the player's position is well above the ground at z 0.
        player = add(gs_sim::Kind::Player, {0, 0, 90});
        world.resource_mut<LocalPlayer>().id = gs_sim::SimId{1};
    }
    // Ids count up from 1 and are not reused; last holds the newest, which the loops below use to
    // unregister what they just added.
    whorl::Entity add(gs_sim::Kind kind, glm::vec3 at) {
        const gs_sim::SimId id{++last};
        auto e = world.spawn(kind, whorl::physics::Position{at});
        world.resource_mut<gs_sim::SimIndex>().insert(id, e);
        return e;
    }
    whorl::Entity chest(glm::vec3 at) {
        auto e = add(gs_sim::Kind::Chest, at);
        world.insert(e, gs_sim::Container{1, false});
        return e;
    }
    // Reads the prompt as it stands, without refreshing it.
    std::string line() {
        std::string out;
        whorl::query<const whorl::ui::Text&, whorl::With<InteractPrompt>>(world).for_each(
            [&](const whorl::ui::Text& t) { out = t.value; });
        return out;
    }
    // Runs the prompt system once and returns the id it chose as a plain number, or nullopt when
    // nothing is offered.
    std::optional<std::uint64_t> target() {
        items_view_interact_prompt(world);
        auto t = world.resource<InteractTarget>().id;
        return t ? std::optional(t->value) : std::nullopt;
    }
    whorl::World world;
    whorl::Entity player;
    std::uint64_t last = 0;
};

TEST_F(Prompt, ReachAndFacingDecideTheTarget) {
    struct Case {
        glm::vec3 at;
        bool offered;
    };
    // Facing is the cosine between the look direction and the horizontal direction to the object.
    // For (90, 120) that is 90 / 150 = 0.6, so it is refused although 150 cm is within reach.
    // Objects under the feet skip the facing test, which is why (-50, 20, 10) passes from behind.
    const Case cases[] = {
        {{199, 0, 90}, true},
        {{201, 0, 90}, false},
        {{-150, 0, 90}, false},   // behind
        {{0, 0, 190}, false},     // straight above: no horizontal direction
        {{0, 0, 0}, true},        // underfoot: the ring the player stands in
        {{-50, 20, 10}, true},    // underfoot, just past its centre
        {{-80, 0, 0}, false},     // behind, beyond the feet
        {{0, 40, 140}, false},    // above the head, within the feet's radius
        {{100, 100, 90}, true},   // 45 degrees aside: 0.707 >= 0.64
        {{60, 140, 90}, false},   // 67 degrees aside
        {{90, 120, 90}, false},   // 53 degrees aside: 0.6 < 0.64
    };
    for (const auto& c : cases) {
        auto e = chest(c.at);
        EXPECT_EQ(target().has_value(), c.offered) << c.at.x << "," << c.at.y << "," << c.at.z;
        EXPECT_EQ(line(), c.offered ? "[F] Open chest" : "");
        // Each chest leaves both the index and the world before the next case, or an offered one
        // would still be a candidate there.
        world.resource_mut<gs_sim::SimIndex>().remove(gs_sim::SimId{last});
        world.despawn(e);
    }
}

TEST_F(Prompt, TheSquarerObjectWinsWhateverItsId) {
    // Both chests are 150 cm away, so distance cannot decide. The cosines are 0.87 and 1.0, and
    // the better one belongs to the later id, so taking the first match or the lowest id would
    // fail here.
    chest({150.0f * std::cos(0.5236f), 150.0f * std::sin(0.5236f), 90});  // id 2, 30 degrees aside
    chest({150, 0, 90});                                               // id 3, straight ahead
    EXPECT_EQ(target(), 3u);
    auto opened = chest({100, 0, 90});  // id 4: opened chests offer nothing
    world.get_mut<gs_sim::Container>(opened)->opened = true;
    EXPECT_EQ(target(), 3u);
}

TEST_F(Prompt, TheRingUnderfootOffersItsExtractionUnlessAnObjectIsFaced) {
    auto ring = add(gs_sim::Kind::Portal, {-30, 10, 0});  // id 2, the player a step past its centre
    world.insert(ring, gs_sim::Portal{std::nullopt, 0, 0.0f, 1});
    // Seen from the player the ring lies behind, with a cosine of -30 / 31.6 = -0.95, so it is
    // offered only because the player stands in it.
    EXPECT_EQ(target(), 2u);
    EXPECT_EQ(line(), "[F] Extract");
    chest({150, 0, 90});  // id 3, straight ahead
    EXPECT_EQ(target(), 3u);
    // After a quarter turn the chest's cosine is 0, below the limit of 0.64, and the ring
    // underfoot is the only offer left.
    world.resource_mut<LookAngles>().yaw = 1.5707964f;  // the chest at the side, the ring behind
    EXPECT_EQ(target(), 2u);
    world.resource_mut<LookAngles>().yaw = 3.1415927f;  // the chest behind
    EXPECT_EQ(target(), 2u);
    // Looked at, the ring keeps its own facing: it wins over an object aside.
    chest({-100, -100, 90});  // id 4, 45 degrees aside
    // Looking along negative x, the ring's cosine is 30 / 31.6 = 0.95 against 0.71 for the new
    // chest. Both pass the limit, and the larger value wins.
    EXPECT_EQ(target(), 2u);
}

// A swing door is aimed at through its nearer leaf: one leaf within the
// door's reach straight ahead, the other and the door's own point beyond it,
// the leaves in either order.
TEST_F(Prompt, ASwingDoorIsAimedAtThroughItsNearerLeaf) {
    // A hinge is an offset from the door's position: (150, -150) plus (0, 210) gives (150, 60),
    // whose cosine of 150 / 162 = 0.93 also passes the facing test.
    gs_sim::LeafDef near_leaf, far_leaf;
    near_leaf.hinge = {0, 210, 0};   // (150, 60): 162 cm away
    far_leaf.hinge = {100, 150, 0};  // (250, 0): past the 200 cm reach, as the door's point (150, -150) is
    // Measuring to the first leaf alone, or to the last alone, would pass one of the two rounds
    // and fail the other.
    for (const bool near_first : {true, false}) {
        auto def = std::make_shared<gs_sim::SwingDoorDef>();
        def->base_interact_distance = 200.0f;
        def->leaves = near_first ? std::vector{near_leaf, far_leaf} : std::vector{far_leaf, near_leaf};
        auto door = add(gs_sim::Kind::Door, {150, -150, 90});
        gs_sim::SwingDoor d;
        d.def = def;
        world.insert(door, d);
        EXPECT_EQ(target(), last) << "the nearer leaf " << (near_first ? "first" : "last");
        EXPECT_EQ(line(), "[F] Open door");
        world.resource_mut<gs_sim::SimIndex>().remove(gs_sim::SimId{last});
        world.despawn(door);
    }
}

// interact_offer_text is asked directly, so reach, facing and the chosen target play no part. Null
// tables are allowed: the item is then described by its bare id. A count of 1 adds no suffix.
TEST_F(Prompt, TextsByKindAndAStackCount) {
    const auto tables = tables_for_names();
    auto item = add(gs_sim::Kind::Item, {100, 0, 90});
    gs_sim::GroundItem g;
    g.item.item.item_id = 100010;
    g.item.count = 3;
    world.insert(item, g);
    EXPECT_EQ(interact_offer_text(world, item, &tables), "Pick up Torch x3");
    world.get_mut<gs_sim::GroundItem>(item)->item.count = 1;
    EXPECT_EQ(interact_offer_text(world, item, nullptr), "Pick up item 100010");
    // A portal entity without its Portal component still offers the plain extraction text.
    auto portal = add(gs_sim::Kind::Portal, {100, 0, 90});
    EXPECT_EQ(interact_offer_text(world, portal, nullptr), "Extract");
    // In these cases a third value above zero gives the device text; at zero the fourth value
    // decides, 1 for extraction and 0 for the way down.
    world.insert(portal, gs_sim::Portal{std::nullopt, 0, 2.0f, 1});
    EXPECT_EQ(interact_offer_text(world, portal, nullptr), "Use extraction device");
    world.insert(portal, gs_sim::Portal{std::nullopt, 0, 0.0f, 0});
    EXPECT_EQ(interact_offer_text(world, portal, nullptr), "Go down to floor 2");
    auto altar = add(gs_sim::Kind::Altar, {100, 0, 90});
    world.insert(altar, gs_sim::Altar{false, 3});
    EXPECT_EQ(interact_offer_text(world, altar, nullptr), "Pray: Energy blessing");
    world.insert(altar, gs_sim::Altar{true, 3});
    EXPECT_EQ(interact_offer_text(world, altar, nullptr), std::nullopt);
    auto door = add(gs_sim::Kind::Door, {100, 0, 90});
    world.insert(door, gs_sim::Door{true, 0});
    EXPECT_EQ(interact_offer_text(world, door, nullptr), "Close door");
    // Without its AI component a monster offers nothing. Disguised and dormant, it gives the same
    // words as a real chest.
    auto monster = add(gs_sim::Kind::Monster, {100, 0, 90});
    EXPECT_EQ(interact_offer_text(world, monster, nullptr), std::nullopt);
    gs_sim::MonsterAi ai;
    ai.disguised = ai.dormant = true;
    world.insert(monster, std::move(ai));
    EXPECT_EQ(interact_offer_text(world, monster, nullptr), "Open chest");
    EXPECT_EQ(interact_offer_text(world, add(gs_sim::Kind::Trap, {0, 0, 0}), nullptr), std::nullopt);
}

TEST_F(Prompt, TheBarShowsTheInteractionsProgressAndTheBoundKey) {
    chest({150, 0, 90});
    // Start and end tick are equal, an interaction of zero length. The bar has to read full here,
    // with no division by that length. Id 2 is the chest above.
    world.insert(player, gs_sim::Interacting{gs_sim::SimId{2}, 10, 10});
    world.resource_mut<gs_sim::TickCount>().value = 11;
    target();
    EXPECT_EQ(line(), "[F] Open chest  ##########");
    world.insert(player, gs_sim::Interacting{gs_sim::SimId{2}, 10, 30});
    world.resource_mut<gs_sim::TickCount>().value = 15;
    world.resource_mut<Keys>().keys[static_cast<std::size_t>(KeyAction::Interact)] = whorl::gfx::KeyCode::KeyE;
    target();
    EXPECT_EQ(line(), "[E] Open chest  ###-------");  // 5 of 20 ticks: round(2.5) = 3
    // KeyF and KeyE are shown as F and E, while these two keep their whole names.
    EXPECT_EQ(key_label(whorl::gfx::KeyCode::Digit1), "Digit1");
    EXPECT_EQ(key_label(whorl::gfx::KeyCode::Space), "Space");
}

TEST_F(Prompt, KeysPushInteractCancelAndPotionCommands) {
    using whorl::gfx::KeyCode;
    auto& keys = world.resource_mut<whorl::gfx::ButtonInput<KeyCode>>();
    // The bag holds the potions in the opposite order to their keys, so the commands come out
    // right only if the item id is matched and not the bag slot.
    gs_sim::Inventory inv;
    gs_sim::BagEntry a, b;
    a.item.uid = 5;
    a.item.item.item_id = 100017;
    b.item.uid = 6;
    b.item.item.item_id = 100013;
    inv.bag = {a, b};
    world.insert(player, std::move(inv));
    keys.press(KeyCode::KeyF);  // no target: nothing
    keys.press(KeyCode::Digit1);
    keys.press(KeyCode::Digit2);
    items_view_interact_key(world);
    // Drops the just-pressed marks, as the end of a frame would. Otherwise the next call would use
    // both potions again.
    keys.clear_just();
    keys.release(KeyCode::KeyF);
    items_view_interact_key(world);
    keys.clear_just();
    // Id 9 is not in SimIndex: the key handler passes the target on as it stands.
    world.resource_mut<InteractTarget>().id = gs_sim::SimId{9};
    keys.press(KeyCode::KeyF);
    items_view_interact_key(world);
    auto& q = world.resource<gs_sim::CommandQueue>().commands;
    // The queue has gathered the commands of all three calls. A wrong size has to stop the test,
    // since the lines below index into it.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(std::get<gs_sim::cmd::UseItem>(q[0]).uid, 6u);  // healing potion
    EXPECT_EQ(std::get<gs_sim::cmd::UseItem>(q[1]).uid, 5u);  // protection potion
    EXPECT_TRUE(std::holds_alternative<gs_sim::cmd::CancelInteraction>(q[2]));
    EXPECT_EQ(std::get<gs_sim::cmd::Interact>(q[3]).target, gs_sim::SimId{9});
}

}  // namespace
