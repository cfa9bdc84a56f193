/*
 * Tests the test room's death screen, respawn, class switch and class panel, then runs the whole
 * arena for 600 frames. The fixture puts a client on the test-room screen with a local character,
 * and its tests call the view functions by hand, so time and key edges change only when a test
 * changes them. Those functions do not spawn or remove characters themselves: they queue
 * simulation commands, and the tests check the kind and order of what was queued. The last test
 * goes through the client's own frames instead, with game data supplied by a stub loader.
 */
#include "../client_fixture.hpp"
#include "../../gs_sim/items/item_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/flow.hpp"
#include "gs_client/screens/inventory_ui.hpp"
#include "gs_client/views/combat_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/query.hpp"
#include "whorl/state.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/text.hpp"

using namespace gs_client;
using gs_client::testing::Client;
using whorl::gfx::KeyCode;
namespace cmd = gs_sim::cmd;

namespace {

TEST(ArenaTables, NamesPanelAndSpawnPoints) {
    EXPECT_EQ(career_name(1), "Swordmaster");
    EXPECT_EQ(career_name(8), "Druid");
    EXPECT_EQ(career_name(0), "?");
    EXPECT_EQ(career_name(12), "?");
    // The function keys do not follow the career numbers: F1 is Fighter, career 2, F2 is
    // Swordmaster, career 1, and F3 is Priest, career 4. The marker replaces the two leading
    // spaces, which keeps the names aligned.
    EXPECT_EQ(class_panel_text(2),
              "Class: Fighter\n> F1 Fighter\n  F2 Swordmaster\n  F3 Priest\n  F4 Rogue\n  F5 Wizard\n"
              "  F6 Death Knight\n  F7 Lich\n  F8 Druid");
    EXPECT_EQ(class_panel_text(4).substr(0, 39), "Class: Priest\n  F1 Fighter\n  F2 Swordma");
    EXPECT_NE(class_panel_text(4).find("> F3 Priest"), std::string::npos);
    EXPECT_EQ(arena_spawn_point(false).at, glm::vec3(-650.0f, -400.0f, 92.0f));
    EXPECT_EQ(arena_spawn_point(true).yaw, 1.5707964f);
    // The speed falls back in steps: the class's own entry first, then the fighter's speed, and
    // 330 when there is no combat data at all.
    EXPECT_EQ(arena_class_speed(nullptr, 4), 330.0f);
    ClientCombatData data;
    data.fighter_speed = 345.0f;
    data.class_speeds.push_back({gs_sim::EnRoleCareerType::from_number(4), 310.0f});
    EXPECT_EQ(arena_class_speed(&data, 4), 310.0f);
    EXPECT_EQ(arena_class_speed(&data, 5), 345.0f);
}

// A client on the test-room screen with a local character of health `hp`.
class TestRoomArena : public ::testing::Test {
protected:
    void SetUp() override {
        whorl::gfx::init_meshes(c.app);
        c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        c.frames(1);
        // The screen is written straight into the state, whereas the arena run below requests it
        // through NextState and lets the frames apply it.
        c.res<whorl::State<Screen>>().current = Screen::TestRoom;
        // Anything the first frame queued is dropped, so the tests can compare the whole queue
        // with what their own calls add.
        c.res<gs_sim::CommandQueue>().commands.clear();
        // The local character has to be known in three places that agree on id 5: the entity, the
        // index and LocalPlayer.
        hero = c.world().spawn(gs_sim::SimId{5}, gs_sim::Health{40.0, 40.0});
        c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{5}, hero);
        c.res<LocalPlayer>().id = gs_sim::SimId{5};
    }
    // Finds the single entity carrying the marker M. A wrong count is reported but does not stop
    // the test, so an empty result returns a default entity instead of reading the front of an
    // empty vector.
    template <class M>
    whorl::Entity one() {
        std::vector<whorl::Entity> found;
        whorl::query<whorl::Entity, whorl::With<M>>(c.world()).for_each([&](whorl::Entity e) { found.push_back(e); });
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? whorl::Entity{} : found.front();
    }
    // Looks only at the entity's own Visibility, which must be present; Inherited counts as shown,
    // whatever a parent says.
    bool shown(whorl::Entity e) { return *c.world().get<whorl::Visibility>(e) != whorl::Visibility::Hidden; }
    // The key is released first so that pressing it counts as a new press even if it was already
    // held. The edge then stays until clear_keys, because no frame runs in between to clear it.
    void press(KeyCode k) {
        auto& keys = c.res<whorl::gfx::ButtonInput<KeyCode>>();
        keys.clear_just();
        keys.release(k);
        keys.press(k);
    }
    void clear_keys() { c.res<whorl::gfx::ButtonInput<KeyCode>>().clear_just(); }
    // Reduces the queue to the variant index of each command, which is enough to check kinds and
    // order.
    std::vector<std::size_t> commands() {
        std::vector<std::size_t> out;
        for (const auto& command : c.res<gs_sim::CommandQueue>().commands) out.push_back(command.index());
        return out;
    }
    void kill() { c.world().get_mut<gs_sim::Health>(hero)->current = 0.0; }
    float dt() { return c.world().resource<whorl::Time>().delta_secs(); }
    Client c;
    whorl::Entity hero;
};

using V = std::vector<std::size_t>;
// These are the positions of SpawnActor and the despawn command in the command variant, so they
// must change if its alternatives are reordered.
constexpr std::size_t kSpawn = 0, kDespawn = 4;

TEST_F(TestRoomArena, DeathScreenTimerAndSword) {
    const auto screen = one<DeathScreen>();
    const auto sword = one<ViewSword>();
    monster_view_death_timer(c.world());
    EXPECT_FALSE(shown(screen));
    EXPECT_TRUE(shown(sword));
    EXPECT_EQ(c.res<DeadFor>().seconds, 0.0f);
    kill();
    monster_view_death_timer(c.world());
    // No frame passes between the two calls, so each adds the same delta and the total is exactly
    // two of them.
    monster_view_death_timer(c.world());
    EXPECT_TRUE(shown(screen));
    EXPECT_FALSE(shown(sword));
    EXPECT_FLOAT_EQ(c.res<DeadFor>().seconds, 2.0f * dt());
    EXPECT_EQ(c.world().get<whorl::ui::Text>(screen)->value, "You died\nPress R to respawn");
    // In a run the death leads elsewhere: the screen stays hidden.
    c.res<whorl::State<Screen>>().current = Screen::Run;
    monster_view_death_timer(c.world());
    EXPECT_FALSE(shown(screen));
    // Coming back to life resets the counter, so a later death starts again from zero.
    c.world().get_mut<gs_sim::Health>(hero)->current = 10.0;
    monster_view_death_timer(c.world());
    EXPECT_EQ(c.res<DeadFor>().seconds, 0.0f);
    c.res<LocalPlayer>().id.reset();
    monster_view_death_timer(c.world());
    EXPECT_FALSE(shown(sword));
}

TEST_F(TestRoomArena, RespawnOnRAndAfterFourSecondsOfAutoFight) {
    press(KeyCode::KeyR);
    monster_view_respawn(c.world());
    EXPECT_TRUE(commands().empty());  // alive: R does nothing
    // The R press must be gone before the character dies, or the key would cause the respawn that
    // the timer is meant to cause.
    clear_keys();
    kill();
    // The time is set directly and the death timer is not run, so the limit can be tested on both
    // sides: 3.9 s is too early and 4.0 s is enough.
    c.res<DeadFor>().seconds = 3.9f;
    c.res<AutoFight>().on = true;
    monster_view_respawn(c.world());
    EXPECT_TRUE(commands().empty());
    c.res<DeadFor>().seconds = 4.0f;
    monster_view_respawn(c.world());
    // The old character leaves before the new one enters, so the order in the queue matters.
    ASSERT_EQ(commands(), (V{kDespawn, kSpawn}));
    const auto& spawn = std::get<cmd::SpawnActor>(c.res<gs_sim::CommandQueue>().commands[1]);
    EXPECT_EQ(spawn.position, glm::vec3(-650.0f, -400.0f, 92.0f));
    EXPECT_EQ(spawn.kind, gs_sim::Kind::Player);
    // The id is given up at once, although the queued commands have not run yet. This is what
    // keeps the next call from queuing a second respawn.
    EXPECT_FALSE(c.res<LocalPlayer>().id);
    EXPECT_EQ(c.res<LookAngles>().yaw, 0.55f);
    // With no local character nothing more happens.
    monster_view_respawn(c.world());
    EXPECT_EQ(commands().size(), 2u);
}

TEST_F(TestRoomArena, ClassSwitchByKeyAndFrameAndPanel) {
    const auto panel = one<ClassPanel>();
    monster_view_class_panel(c.world());
    EXPECT_TRUE(shown(panel));
    EXPECT_EQ(c.world().get<whorl::ui::Text>(panel)->value.substr(0, 18), "Class: Fighter\n> F");
    c.res<InventoryOpen>().on = true;
    press(KeyCode::F3);
    monster_view_class_switch(c.world());
    // An open inventory blocks the class keys but does not use up the press: the same F3 works
    // once the inventory is closed.
    EXPECT_TRUE(commands().empty());
    c.res<InventoryOpen>().on = false;
    monster_view_class_switch(c.world());
    EXPECT_EQ(c.res<TestClass>().career, std::optional<CareerTypeValue>(4));
    EXPECT_EQ(commands(), (V{kDespawn, kSpawn}));
    monster_view_class_panel(c.world());
    EXPECT_NE(c.world().get<whorl::ui::Text>(panel)->value.find("> F3 Priest"), std::string::npos);
    clear_keys();
    // The developer option acts in its frame exactly.
    c.res<LocalPlayer>().id = gs_sim::SimId{5};
    c.res<gs_sim::CommandQueue>().commands.clear();
    const std::uint32_t frame = c.res<whorl::FrameCount>().value;
    c.res<DevClassAt>().at = std::pair<std::uint32_t, CareerTypeValue>{frame + 1, 7};
    monster_view_class_switch(c.world());
    EXPECT_TRUE(commands().empty());
    c.res<whorl::FrameCount>().value = frame + 1;
    monster_view_class_switch(c.world());
    EXPECT_EQ(c.res<TestClass>().career, std::optional<CareerTypeValue>(7));
    // Off the test room the panel hides.
    c.res<whorl::State<Screen>>().current = Screen::Run;
    monster_view_class_panel(c.world());
    EXPECT_FALSE(shown(panel));
}

TEST_F(TestRoomArena, AClassSwitchCarriesTheBagOverAndDropsWhatNoLongerFits) {
    namespace it = gs_sim::item_test;
    using P = gs_sim::EnItemWearingPart;
    using C = gs_sim::EnRoleCareerType;
    // The priest's row starts it with a sword in hand and three potions in the bag.
    gs_sim::ConfigTables tables = it::standard_tables();
    auto& role = tables.excel_role_type.emplace_back();
    role.type_id = 40;
    role.meta = gs_sim::DRoleMetaIndex{};
    role.meta->career = C::EN_ROLE_CAREER_PRIEST;
    role.environment = gs_sim::EnEnvironmentType::EN_ENVIRONMENT_TYPE_ALL_AVAILABLE;
    // These are the config_id values of the two equipment rows below; they link the role to its
    // starting items.
    role.create_default_item_config_ids = {1, 2};
    auto& sword = tables.excel_role_default_equipment.emplace_back();
    sword.config_id = 1;
    sword.item_id = it::kSword;
    sword.wear_part = P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON;
    sword.count = 1;
    auto& potions = tables.excel_role_default_equipment.emplace_back();
    potions.config_id = 2;
    potions.item_id = it::kPotion;
    potions.wear_part = P::EN_ITEM_WEARING_PART_TYPE_INVALID;
    potions.count = 3;
    c.world().insert_resource(gs_sim::GameData{it::build(std::move(tables))});
    ClientCombatData data;
    // Its start kit names both, the potions in no slot.
    data.classes.push_back(ClassEntry{C::EN_ROLE_CAREER_PRIEST,
                                      {},
                                      {{P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON, it::kSword, 1},
                                       {P::EN_ITEM_WEARING_PART_TYPE_INVALID, it::kPotion, 3}}});
    c.world().insert_resource(std::move(data));
    // A one-cell bag already holding an heirloom; an epic helmet only
    // fighters wear, and a plain one of the same kind in the second pair.
    gs_sim::Inventory bag{1, 1, {{it::inst(4, it::kHeirloom), 0, 0}}, {}};
    auto helmet = it::inst(2, it::kHelmet, 1, gs_sim::EnItemRarity::EN_ITEM_RARITY_EPIC);
    helmet.item.affixes.push_back({"attack_attack_bonus", gs_sim::EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_MINOR, 2.0,
                                   gs_sim::AffixSource::from_pool(3)});
    bag.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, helmet);
    bag.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON, it::inst(3, it::kGreatsword));
    c.world().insert(hero, std::move(bag));
    press(KeyCode::F3);
    monster_view_class_switch(c.world());
    const auto& queue = c.res<gs_sim::CommandQueue>().commands;
    ASSERT_EQ(queue.size(), 3u);
    // The drop is queued ahead of the despawn and the spawn.
    const auto* dropped = std::get_if<cmd::SpawnGroundItems>(&queue[0]);
    ASSERT_NE(dropped, nullptr);
    // The epic helmet and the potions find no room and fall at the spawn
    // point; the plain greatsword is only its roll and is let go.
    ASSERT_EQ(dropped->items.size(), 2u);
    // The whole item is compared, so the helmet has to fall with its rarity and its affix intact.
    EXPECT_EQ(dropped->items[0], helmet);
    EXPECT_EQ(dropped->items[1].item.item_id, it::kPotion);
    EXPECT_EQ(dropped->items[1].count, 3);
    // The items land 90 below the character's spawn height of 92, so at 2.
    EXPECT_EQ(dropped->position, glm::vec3(-650.0f, -400.0f, 2.0f));
    EXPECT_EQ(queue[1].index(), kDespawn);
    EXPECT_EQ(queue[2].index(), kSpawn);
    // The new character waits here rather than in the spawn command. It has the priest's role from
    // the table, the starting sword in hand and the old bag with the heirloom, but neither of the
    // old worn items.
    const auto& next = c.res<PendingCharacter>().character;
    ASSERT_TRUE(next);
    EXPECT_EQ(next->role, 40);
    EXPECT_EQ(next->inventory.worn.at(P::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON).item.item_id, it::kSword);
    EXPECT_FALSE(next->inventory.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_HELMET));
    EXPECT_FALSE(next->inventory.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON));
    EXPECT_FALSE(next->inventory.worn.contains(P::EN_ITEM_WEARING_PART_TYPE_INVALID));
    ASSERT_EQ(next->inventory.bag.size(), 1u);
    EXPECT_EQ(next->inventory.bag[0].item.item.item_id, it::kHeirloom);
}

}  // namespace

namespace {

// The arena, headless, for 600 frames: the goblin (the only monster given
// numbers here) is struck at frame 100 and killed at frame 200; its death
// brings it back five seconds later with its log line, and the hit shows a
// number over it while its health label follows it.
TEST(ArenaRun, SixHundredFramesWithADeathAndAReturn) {
    gs_client::testing::LogLines log;
    Client c;
    whorl::gfx::init_meshes(c.app);
    c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
    ClientBuild build;
    gs_sim::MonsterEntry goblin;
    goblin.kit.name = "GoblinAxe";
    goblin.max_health = 120.0;
    build.combat.monsters["GoblinAxe"] = goblin;
    GameDataLoaders loaders = gs_client::testing::quiet_loaders();
    // The loader returns its own copy of the build made above, so the goblin's numbers come from
    // this test and not from game files.
    loaders.client_build = [build] { return build; };
    c.app.insert_resource(std::move(loaders));
    c.app.insert_resource(gs_client::Arena{true});
    c.frames(2);
    c.res<whorl::NextState<Screen>>().set(Screen::TestRoom);
    std::optional<gs_sim::SimId> first;
    bool numbered = false, labelled = false;
    for (int frame = 0; frame < 600; ++frame) {
        c.frames(1);
        auto& w = c.world();
        // Looked up afresh each frame, because the goblin that returns need not be the same entity
        // as the one that died.
        std::optional<whorl::Entity> living;
        whorl::query<whorl::Entity, const gs_sim::SimId&, const gs_sim::Kind&, const gs_sim::Health&>(w).for_each(
            [&](whorl::Entity e, const gs_sim::SimId& id, const gs_sim::Kind& k, const gs_sim::Health& h) {
                if (k != gs_sim::Kind::Monster || h.current <= 0.0) return;
                living = e;
                if (!first) first = id;
            });
        if (living && frame == 100) {
            const auto id = *w.get<gs_sim::SimId>(*living);
            // The event is written by hand and only reports a hit: 30 damage leaving 90 of 120.
            // The goblin's real health is untouched. The view is called straight afterwards, so
            // the number can be seen within the same frame.
            c.res<FrameEvents>().events.push_back(gs_sim::SimEvent::hit(false, false, 0, 0, gs_sim::SimId{1}, id, 30.0, 90.0));
            combat_view_spawn_actor_views(w);
            // Only labels with a lifetime count, which tells a passing damage number from a label
            // that stays.
            whorl::query<const WorldLabel&>(w).for_each([&](const WorldLabel& l) { numbered |= l.lifetime.has_value(); });
        }
        // Setting the health to zero stands in for a kill. The five-second wait and the return
        // then have to fit into the 399 frames that are left.
        if (living && frame == 200) w.get_mut<gs_sim::Health>(*living)->current = 0.0;
        // The label shows the kit's name split into words, "Goblin Axe" for "GoblinAxe". One frame
        // with it is enough, since the flag is never cleared.
        whorl::query<const HealthLabel&>(w).for_each([&](const HealthLabel& h) { labelled |= h.name == "Goblin Axe"; });
    }
    // If no living monster had appeared by frame 100, the hit would be skipped without a word;
    // this check and the next would bring that to light.
    ASSERT_TRUE(first);
    EXPECT_TRUE(numbered);
    EXPECT_TRUE(labelled);
    EXPECT_FALSE(log.matching("arena: GoblinAxe back (id").empty());
}

}  // namespace
