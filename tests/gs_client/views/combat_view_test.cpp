/*
 * Checks how simulation events become visible actors, set-up commands and text labels over the
 * world. Tests on the Views fixture put events into FrameEvents, call
 * combat_view_spawn_actor_views by hand and look at two results: the commands left in the queue
 * and the entities that were spawned. Tests on Labels add a known camera and window, and check
 * where combat_view_health_labels puts each label, hides it or removes it. The simulation counts
 * in centimetres with z up, the view in metres with y up. Events and commands stay in their lists
 * until a test clears them.
 */
#include "gs_client/views/combat_view.hpp"
#include "gs_client/world/ground_aim.hpp"

#include <cmath>
#include <map>

#include "../client_fixture.hpp"
#include "gs_client/core/camera.hpp"
#include "gs_client/core/input.hpp"
#include "gs_client/core/level_boxes.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_client/core/tick.hpp"
#include "gs_client/screens/hud.hpp"
#include "gs_client/world/dungeon_view.hpp"
#include "gs_client/views/monster_view.hpp"
#include "gs_sim/core/command.hpp"
#include "whorl/assets.hpp"
#include "whorl/gfx/material.hpp"
#include "whorl/gfx/mesh.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"
#include "whorl/time.hpp"
#include "whorl/transform.hpp"
#include "whorl/ui/node.hpp"
#include "whorl/ui/text.hpp"
#include "whorl/gfx/camera.hpp"
#include "whorl/gfx/window.hpp"

using namespace gs_client;
using gs_client::testing::Client;
namespace cmd = gs_sim::cmd;

namespace {

TEST(CombatViewTables, ClassHotkeyLabels) {
    // The key does not follow the class number: 1 is on F2 and 2 on F1. Numbers outside 1 to 8
    // give a question mark.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "?"}, {1, "Swordmaster (F2)"}, {2, "Fighter (F1)"}, {6, "Death Knight (F6)"},
        {8, "Druid (F8)"}, {9, "?"}};
    for (auto [career, want] : cases) EXPECT_EQ(class_hotkey_label(career), want) << career;
}

TEST(CombatViewTables, LoadoutsTheClassAllows) {
    struct Case {
        std::uint32_t career;
        gs_sim::SkillKind q, e;
        bool allowed;
    };
    // A pair is refused when one skill belongs to another class, as 6 does for class 2, when a
    // slot holds 0xFF, or when the class number is unknown. The skills need not be in ascending
    // order: 16 with 15 is fine for class 7.
    const Case cases[] = {{2, 0, 1, true},   {2, 0, 6, false},  {2, 0xFF, 1, false},
                          {1, 5, 6, true},   {3, 9, 11, true},  {8, 25, 27, false},
                          {0, 0, 1, false},  {9, 0, 1, false},  {7, 16, 15, true}};
    // The plus in front of the skill turns a small integer into an int, so the message prints a
    // number and not a character.
    for (const Case& c : cases)
        EXPECT_EQ(class_loadout_allowed(c.career, c.q, c.e), c.allowed) << c.career << " " << +c.q;
}

TEST(CombatViewTables, DamageNumbers) {
    struct Case {
        double amount;
        bool critical, blocked;
        const char* text;
        float size;
        whorl::ui::Color colour;
    };
    const auto gold = whorl::ui::Color::srgb(1.0f, 0.82f, 0.2f);
    const auto blue = whorl::ui::Color::srgb(0.6f, 0.7f, 0.9f);
    const auto white = whorl::ui::Color::linear_rgba(1, 1, 1, 1);
    // Amounts are rounded to the nearest whole number. A block decides size and colour even for a
    // critical hit, which keeps only its exclamation mark; a blocked hit of 0 still shows "0".
    const Case cases[] = {{12.6, true, false, "13!", 40.0f, gold},
                          {12.6, true, true, "13!", 26.0f, blue},
                          {12.4, false, false, "12", 32.0f, white},
                          {0.0, false, true, "0", 26.0f, blue}};
    for (const Case& c : cases) {
        const DamageNumber n = damage_number(c.amount, c.critical, c.blocked);
        EXPECT_EQ(n.text, c.text);
        EXPECT_EQ(n.size, c.size);
        EXPECT_EQ(n.colour, c.colour);
    }
    // The sideways shift is worked out from the amount, not drawn at random, so equal hits land in
    // the same place and tests can rely on it: 5 gives -10 and 0 gives -15.
    EXPECT_FLOAT_EQ(damage_number(5.0, false, false).jitter, -10.0f);
    EXPECT_FLOAT_EQ(damage_number(0.0, false, false).jitter, -15.0f);
}

TEST(CombatViewTables, LootLabels) {
    // The count appears from two pieces up.
    EXPECT_EQ(loot_label_text("Axe", 3), "Axe x3");
    EXPECT_EQ(loot_label_text("Axe", 1), "Axe");
}

gs_sim::BuffEntry buff_of(gs_sim::BuffPayload p) {
    gs_sim::BuffEntry b;
    b.payload = std::move(p);
    return b;
}

TEST(CombatViewTables, HealthTexts) {
    // In `both` the curse comes first in the list, and the text must still say petrified: the
    // order of importance decides, not the order of arrival.
    gs_sim::Buffs petrified, cursed, both;
    petrified.list.push_back(buff_of(gs_sim::buff::Petrified{}));
    cursed.list.push_back(buff_of(gs_sim::buff::FrostCurse{}));
    both.list = {cursed.list[0], petrified.list[0]};
    gs_sim::Buffs frozen;
    frozen.list.push_back(buff_of(gs_sim::buff::Frozen{}));
    const gs_sim::Health h{12.3, 40.0};
    // Health is rounded up, so 12.3 reads 13 and a living actor is not shown with 0. At 0 the word
    // "dead" replaces the numbers and the status word.
    EXPECT_EQ(health_label_text("Goblin", h, nullptr), "Goblin  13 / 40");
    EXPECT_EQ(health_label_text("Goblin", h, &petrified), "Goblin  13 / 40  petrified");
    EXPECT_EQ(health_label_text("Goblin", h, &frozen), "Goblin  13 / 40  petrified");
    EXPECT_EQ(health_label_text("Goblin", h, &cursed), "Goblin  13 / 40  cursed");
    EXPECT_EQ(health_label_text("Goblin", h, &both), "Goblin  13 / 40  petrified");
    EXPECT_EQ(health_label_text("Goblin", {0.0, 40.0}, &cursed), "Goblin  dead");
    EXPECT_TRUE(buffs_any_petrified(frozen));
    EXPECT_FALSE(buffs_any_petrified(cursed));
}

// A client with the stores the views spawn into; the systems are run by hand.
class Views : public ::testing::Test {
protected:
    void SetUp() override {
        // The stores are added only where the client has none yet; replacing an existing one would
        // invalidate the handles already given out from it.
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::Mesh>>()) whorl::gfx::init_meshes(c.app);
        if (!c.world().has_resource<whorl::Assets<whorl::gfx::StandardMaterial>>())
            c.app.insert_resource(whorl::Assets<whorl::gfx::StandardMaterial>{});
        // Start-up spawns the camera and other fixed things in this frame. What it leaves in the
        // two lists is dropped, so that a test sees just its own events and commands.
        c.frames(1);
        c.res<gs_sim::CommandQueue>().commands.clear();
        c.res<FrameEvents>().events.clear();
    }
    // An indexed simulation object at `at` (cm).
    whorl::Entity object(std::uint64_t id, glm::vec3 at) {
        const auto e = c.world().spawn(gs_sim::SimId{id}, whorl::physics::Position{at});
        // Views and labels look actors up by id through this index, and treat an id that is not in
        // it as gone.
        c.res<gs_sim::SimIndex>().insert(gs_sim::SimId{id}, e);
        return e;
    }
    void event(gs_sim::SimEvent e) { c.res<FrameEvents>().events.push_back(std::move(e)); }
    // Runs the spawning system once and returns the type index of each queued command in order. It
    // empties neither list: a second call without clearing reports the old commands again.
    std::vector<std::size_t> run() {
        combat_view_spawn_actor_views(c.world());
        std::vector<std::size_t> out;
        for (const auto& command : c.res<gs_sim::CommandQueue>().commands) out.push_back(command.index());
        return out;
    }
    // at() throws on a bad index, so a command that was not sent fails the test instead of reading
    // outside the list.
    const gs_sim::SimCommand& pushed(std::size_t i) { return c.res<gs_sim::CommandQueue>().commands.at(i); }
    template <class T>
    std::size_t count() {
        std::size_t n = 0;
        whorl::query<const T&>(c.world()).for_each([&](const T&) { ++n; });
        return n;
    }
    std::vector<std::string> label_texts() {
        std::vector<std::string> out;
        whorl::query<const whorl::ui::Text&, whorl::With<WorldLabel>>(c.world())
            .for_each([&](const whorl::ui::Text& t) { out.push_back(t.value); });
        return out;
    }
    Client c;
};

using V = std::vector<std::size_t>;

TEST_F(Views, ArenaGoblinGetsItsSheetAimKitOptionsLootAndRespawn) {
    ClientCombatData data;
    // The sheet is found by the monster's kind name; its 80 health arrives in the command below.
    data.monsters["GoblinAxe"].max_health = 80.0;
    c.world().insert_resource(std::move(data));
    c.res<Arena>().on = true;
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{7}));
    // The numbers are positions of command types in the SimCommand variant, so they shift if that
    // list is reordered: 8 is MakeCombatant, 9 SetAim, 23 MonsterSpawnOptionsCmd, 46 SetLootSource
    // and 24 ScheduleRespawn. No spawn record waits here, so the arena's own defaults supply the
    // goblin, its aim of half a turn and the respawn.
    EXPECT_EQ(run(), (V{8, 9, 22, 23, 46, 24}));
    EXPECT_EQ(std::get<cmd::MakeCombatant>(pushed(0)).hit_points, 80.0);
    EXPECT_FLOAT_EQ(std::get<cmd::SetAim>(pushed(1)).yaw, 3.1415927f);
    EXPECT_EQ(std::get<cmd::SetLootSource>(pushed(4)).source, 207u);
    EXPECT_EQ(std::get<cmd::ScheduleRespawn>(pushed(5)).delay, 5.0f);
    // No model files here: a placeholder figure and a health label.
    EXPECT_EQ(count<MonsterBody>(), 1u);
    std::size_t labels = 0;
    whorl::query<const HealthLabel&>(c.world()).for_each([&](const HealthLabel& h) {
        EXPECT_EQ(h.name, "Goblin Axe");
        EXPECT_EQ(h.target, gs_sim::SimId{7});
        ++labels;
    });
    EXPECT_EQ(labels, 1u);
}

// A placed monster's record reaches the simulation as it is stored: its
// patrol, death trigger, trigger mode, wander and dormancy, with the kind's
// senses added, and its loot source.
TEST_F(Views, APlacedMonstersSpawnOptionsGoAsStored) {
    ClientCombatData data;
    data.monsters["GoblinAxe"].max_health = 80.0;
    // Sight belongs to the kind, not to the placed record, and must turn up among the options next
    // to the record's own values.
    data.monsters["GoblinAxe"].sight = 1200.0f;
    c.world().insert_resource(std::move(data));
    MonsterSpawn record;
    record.name = "GoblinAxe";
    record.facing = 0.5f;
    record.id = 31;
    auto route = std::make_shared<gs_sim::PatrolRoute>();
    route->enabled = true;
    route->points = {{0, 0, 0}, {100, 0, 0}};
    record.options.patrol_route = route;
    record.options.flags = 1;
    record.options.dormant = 1;
    record.options.death_trigger = 1004;
    record.options.trigger_mode = 3;
    record.options.wander = false;
    record.options.second_radius = 250.0f;
    c.res<MonsterSpawns>().entries.push_back(record);
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{7}));
    // The same list as in the arena but without the 24 at the end: a placed monster gets no
    // respawn.
    EXPECT_EQ(run(), (V{8, 9, 22, 23, 46}));
    EXPECT_FLOAT_EQ(std::get<cmd::SetAim>(pushed(1)).yaw, 0.5f);
    const auto& o = std::get<cmd::MonsterSpawnOptionsCmd>(pushed(3)).options;
    // Shared pointers compare by address, so this asks for the very same route object and not an
    // equal copy.
    EXPECT_EQ(o.patrol_route, route);
    EXPECT_EQ(o.flags, 1);
    EXPECT_EQ(o.dormant, 1);
    EXPECT_EQ(o.death_trigger, 1004u);
    EXPECT_EQ(o.trigger_mode, 3);
    EXPECT_EQ(o.wander, false);
    EXPECT_EQ(o.second_radius, 250.0f);
    EXPECT_EQ(o.sight_range, 1200.0f);
    EXPECT_EQ(std::get<cmd::SetLootSource>(pushed(4)).source, 31u);
    // The record is used up by its monster. If it stayed, the next monster to spawn would take it
    // as well.
    EXPECT_TRUE(c.res<MonsterSpawns>().entries.empty());
}

// A "spawned" seen again for an id with a view, in the same batch or a
// later one, adds no second body or label and sends no set-up again.
TEST_F(Views, ASpawnedEventSeenAgainForAnIdWithAViewAddsNothing) {
    ClientCombatData data;
    data.monsters["GoblinAxe"].max_health = 80.0;
    c.world().insert_resource(std::move(data));
    c.res<Arena>().on = true;
    const auto projectile = static_cast<std::uint8_t>(gs_sim::Kind::Projectile);
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{7}));
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{7}));
    event(gs_sim::SimEvent::spawned(projectile, gs_sim::SimId{9}));
    event(gs_sim::SimEvent::spawned(projectile, gs_sim::SimId{9}));
    // Exactly the list a single goblin gives. The projectiles send no commands, so their repeats
    // show up only in the view counts below.
    EXPECT_EQ(run(), (V{8, 9, 22, 23, 46, 24}));
    // Emptied here so that the later run can be compared with an empty list.
    c.res<gs_sim::CommandQueue>().commands.clear();
    EXPECT_EQ(count<MonsterBody>(), 1u);
    EXPECT_EQ(count<HealthLabel>(), 1u);
    EXPECT_EQ(count<ActorView>(), 1u);  // the projectile's
    // A later batch: the views stand, nothing more.
    c.res<FrameEvents>().events.clear();
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{7}));
    event(gs_sim::SimEvent::spawned(projectile, gs_sim::SimId{9}));
    EXPECT_EQ(run(), V{});
    EXPECT_EQ(count<MonsterBody>(), 1u);
    EXPECT_EQ(count<HealthLabel>(), 1u);
    EXPECT_EQ(count<ActorView>(), 1u);
    // A new id still gets its view.
    event(gs_sim::SimEvent::spawned(projectile, gs_sim::SimId{10}));
    // The events for 7 and 9 are still in the batch next to the new one, so the count of views
    // must rise by one and not by three.
    run();
    EXPECT_EQ(count<ActorView>(), 2u);
}

TEST_F(Views, MonsterSpawnsArePoppedInOrderAndUnknownKindsSendOnlyLoot) {
    c.world().insert_resource(ClientCombatData{});
    auto& spawns = c.res<MonsterSpawns>().entries;
    MonsterSpawn rat;
    rat.name = "Rat";
    rat.id = 0;
    MonsterSpawn boar;
    boar.name = "Boar";
    boar.id = 12;
    // Records carry no actor id; they are matched to monster events purely by order. The rat goes
    // to actor 4 and the boar to actor 5.
    spawns = {rat, boar};
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{4}));
    event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{5}));
    // There are no sheets for either kind, so neither is made a combatant. The rat's record id of
    // 0 means no loot source, which leaves a single command for the boar. Both still get a body.
    EXPECT_EQ(run(), (V{46}));
    EXPECT_EQ(std::get<cmd::SetLootSource>(pushed(0)).actor, gs_sim::SimId{5});
    EXPECT_TRUE(c.res<MonsterSpawns>().entries.empty());
    EXPECT_EQ(count<MonsterBody>(), 2u);
}

// Views of one look share their meshes and materials: a second batch of the
// same kinds adds no asset, and two figures of a kind hold the same handles
// part for part while a figure of another look has materials of its own.
TEST_F(Views, ViewsOfALookShareOneMeshAndOneMaterialPerPart) {
    c.world().insert_resource(ClientCombatData{});
    auto& meshes = c.res<whorl::Assets<whorl::gfx::Mesh>>();
    auto& materials = c.res<whorl::Assets<whorl::gfx::StandardMaterial>>();
    // A figure's parts as (mesh, material) asset ids, in spawn order.
    const auto parts = [&](whorl::Entity root) {
        std::vector<std::pair<whorl::AssetId<whorl::gfx::Mesh>, whorl::AssetId<whorl::gfx::StandardMaterial>>> out;
        std::vector<whorl::Entity> stack{root};
        // Walks the figure depth first with its own stack. Entities without both a mesh and a
        // material are passed over, but their children are still visited.
        while (!stack.empty()) {
            const auto e = stack.back();
            stack.pop_back();
            const auto* mesh = c.world().get<whorl::gfx::Mesh3d>(e);
            const auto* material = c.world().get<whorl::gfx::MeshMaterial3d>(e);
            if (mesh != nullptr && material != nullptr) out.emplace_back(mesh->handle.id(), material->handle.id());
            // Pushed in reverse, so that the first child is popped first and two figures can be
            // compared part by part.
            if (const auto* ch = c.world().get<whorl::Children>(e))
                for (auto k = ch->entities.rbegin(); k != ch->entities.rend(); ++k) stack.push_back(*k);
        }
        return out;
    };
    // Maps each simulation id to the root of its view. The type appears only as a template
    // parameter of the lambda, so callers have to name it through operator().
    const auto roots = [&]<class Root>() {
        std::map<std::uint64_t, whorl::Entity> out;
        whorl::query<whorl::Entity, const Root&>(c.world()).for_each([&](whorl::Entity e, const Root& r) {
            out[r.id.value] = e;
        });
        return out;
    };
    // Uses seven ids from `first`: rats at +0 and +1, a boar at +2, the dummy at +3, the wanderer
    // at +4 and projectiles at +5 and +6. The checks below rely on this layout.
    const auto batch = [&](std::uint64_t first) {
        auto& spawns = c.res<MonsterSpawns>().entries;
        for (const char* name : {"Rat", "Rat", "Boar"}) {
            MonsterSpawn s;
            s.name = name;
            spawns.push_back(s);
        }
        for (std::uint64_t k = 0; k < 3; ++k) event(gs_sim::SimEvent::spawned(3, gs_sim::SimId{first + k}));
        event(gs_sim::SimEvent::spawned(2, gs_sim::SimId{first + 3}));  // the dummy's body and bar
        event(gs_sim::SimEvent::spawned(1, gs_sim::SimId{first + 4}));  // a wanderer's body
        event(gs_sim::SimEvent::spawned(7, gs_sim::SimId{first + 5}));  // a projectile
        event(gs_sim::SimEvent::spawned(7, gs_sim::SimId{first + 6}));
        run();
        c.res<FrameEvents>().events.clear();
    };
    batch(10);
    // Taken after the first batch, which is allowed to create what is shared. From here on the
    // stores must not grow.
    const std::size_t mesh_count = meshes.size(), material_count = materials.size();
    batch(20);
    EXPECT_EQ(meshes.size(), mesh_count) << "a second batch made meshes";
    EXPECT_EQ(materials.size(), material_count) << "a second batch made materials";

    const auto figures = roots.template operator()<MonsterBody>();
    // Three monsters in each of two batches; the at() calls below need the ids to be there.
    ASSERT_EQ(figures.size(), 6u);
    const auto rat = parts(figures.at(10));
    // Two empty lists would compare as equal, so the figure must have parts for the next checks to
    // mean something.
    ASSERT_FALSE(rat.empty());
    // 11 is the other rat of the same batch and 21 a rat of the second one, so sharing is checked
    // within a batch and across batches.
    EXPECT_EQ(parts(figures.at(11)), rat);
    EXPECT_EQ(parts(figures.at(21)), rat);
    const auto boar = parts(figures.at(12));
    EXPECT_NE(boar.front().second, rat.front().second) << "the boar's body has the rat's colour";
    const auto views = roots.template operator()<ActorView>();
    EXPECT_EQ(parts(views.at(13)), parts(views.at(23)));  // dummies
    // The wanderer and the dummy have the same first part, both mesh and material, although they
    // are different kinds of actor.
    EXPECT_EQ(parts(views.at(14)).front(), parts(views.at(13)).front());  // one capsule, one wood
    EXPECT_EQ(parts(views.at(15)), parts(views.at(26)));  // projectiles
}

TEST_F(Views, TwoPlayersInOneFrame) {
    ClientCombatData data;
    data.fighter = CombatSheet{};
    data.fighter->max_health = 150.0;
    data.fighter_skills = gs_sim::FighterSkillData{};
    c.world().insert_resource(std::move(data));
    // Belongs to the local player alone: the list below holds one loadout command for two spawned
    // players.
    c.res<SkillLoadout>().skills = std::pair<gs_sim::SkillKind, gs_sim::SkillKind>{0, 1};
    event(gs_sim::SimEvent::spawned(0, gs_sim::SimId{1}));
    event(gs_sim::SimEvent::spawned(0, gs_sim::SimId{2}));
    // The first: Fighter skills and the loadout; the second: a body and the Fighter sheet.
    EXPECT_EQ(run(), (V{15, 21, 8}));
    // The first player to spawn becomes the local one. It is seen from inside and gets no
    // ActorView, which is why the count at the end is 1 for two players.
    EXPECT_EQ(c.res<LocalPlayer>().id, gs_sim::SimId{1});
    const auto& loadout = std::get<cmd::SetSkillLoadout>(pushed(1));
    EXPECT_EQ(loadout.first, 0);
    EXPECT_EQ(loadout.second, 1);
    EXPECT_EQ(std::get<cmd::MakeCombatant>(pushed(2)).actor, gs_sim::SimId{2});
    EXPECT_EQ(count<ActorView>(), 1u);
}

TEST_F(Views, ThePreparedCharacterIsTakenByTheLocalPlayerOnly) {
    ClientCombatData data;
    data.fighter_skills = gs_sim::FighterSkillData{};
    c.world().insert_resource(std::move(data));
    RunCharacter prepared{gs_sim::EnRoleCareerType::from_number(2), 0, {}, {}, {}};
    prepared.inventory.cols = 4;
    prepared.inventory.rows = 2;
    gs_sim::BagEntry potion;
    potion.item.item.item_id = 31;
    prepared.inventory.bag.push_back(potion);
    // The character waits here until a local player appears. Taking it must empty the slot, or the
    // second player in the same batch would receive it too.
    c.res<PendingCharacter>().character = prepared;
    event(gs_sim::SimEvent::spawned(0, gs_sim::SimId{1}));
    event(gs_sim::SimEvent::spawned(0, gs_sim::SimId{2}));
    run();
    EXPECT_FALSE(c.res<PendingCharacter>().character);
    const auto& commands = c.res<gs_sim::CommandQueue>().commands;
    ASSERT_FALSE(commands.empty());
    // The inventory command has to come first in the queue. It is a variant inside a variant, so
    // it is unpacked in two steps, and each pointer is checked before use.
    const auto* edit = std::get_if<cmd::InventoryEdit>(&commands.front());
    ASSERT_NE(edit, nullptr);
    const auto* set = std::get_if<gs_sim::edit::SetInventory>(&edit->edit);
    ASSERT_NE(set, nullptr);
    // Names the first player, not the second.
    EXPECT_EQ(set->actor, gs_sim::SimId{1});
    EXPECT_EQ(set->inventory.bag.size(), 1u);
    EXPECT_EQ(c.res<LocalPlayer>().id, gs_sim::SimId{1});
}

TEST_F(Views, LoadoutsTheClassRefusesAndMissingKitsSendNothing) {
    struct Case {
        std::optional<std::uint8_t> career;
        std::optional<std::pair<gs_sim::SkillKind, gs_sim::SkillKind>> loadout;
        V want;
    };
    // Without a class the player is a Fighter and gets its skills, command 15, but the loadout is
    // withheld because 6 and 0xFF are not allowed. The last row's pair does suit class 1; there
    // the kit data is missing, so nothing is sent at all.
    const Case cases[] = {{std::nullopt, std::pair<gs_sim::SkillKind, gs_sim::SkillKind>{0, 6}, V{15}},
                          {std::nullopt, std::pair<gs_sim::SkillKind, gs_sim::SkillKind>{0xFF, 1}, V{15}},
                          {1, std::pair<gs_sim::SkillKind, gs_sim::SkillKind>{5, 6}, V{}}};
    for (const Case& k : cases) {
        ClientCombatData data;
        data.fighter_skills = gs_sim::FighterSkillData{};
        c.world().insert_resource(std::move(data));
        // All rows share one world. With the player of the previous row still recorded, the next
        // spawn would not count as the local one.
        c.res<LocalPlayer>().id.reset();
        c.res<TestClass>().career = k.career;
        c.res<SkillLoadout>().skills = k.loadout;
        c.res<gs_sim::CommandQueue>().commands.clear();
        c.res<FrameEvents>().events.clear();
        event(gs_sim::SimEvent::spawned(0, gs_sim::SimId{1}));
        EXPECT_EQ(run(), k.want);
    }
}

TEST_F(Views, DummyGetsABarSheetAndANamedHealthLabel) {
    ClientCombatData data;
    data.dummy = MonsterCurveRow{};
    data.dummy->max_health = 500.0;
    c.world().insert_resource(std::move(data));
    event(gs_sim::SimEvent::spawned(2, gs_sim::SimId{3}));
    // The view sword's placeholder is built at start-up already.
    std::size_t before = 0;
    // Counted before the run, so that just the growth is judged. The aim rings are left out of
    // both counts.
    whorl::query<const whorl::gfx::Mesh3d&, whorl::Without<AimRing>>(c.world()).for_each(
        [&](const whorl::gfx::Mesh3d&) { ++before; });
    EXPECT_EQ(run(), (V{8}));
    // The ground-aim rings are there from the first frame on, whatever is spawned.
    std::size_t parts = 0;
    whorl::query<const whorl::gfx::Mesh3d&, whorl::Without<AimRing>>(c.world()).for_each(
        [&](const whorl::gfx::Mesh3d&) { ++parts; });
    // The dummy's figure is made of two meshes, its body and its bar.
    EXPECT_EQ(parts - before, 2u);
    std::size_t labels = 0;
    whorl::query<const HealthLabel&, const WorldLabel&>(c.world())
        .for_each([&](const HealthLabel& h, const WorldLabel& w) {
            EXPECT_EQ(h.name, "Training Dummy");
            // The label follows the dummy and hangs 115 cm above its position.
            EXPECT_EQ(w.offset, glm::vec3(0, 0, 115));
            EXPECT_EQ(w.follow, gs_sim::SimId{3});
            ++labels;
        });
    EXPECT_EQ(labels, 1u);
}

TEST_F(Views, HitsShowNumbersOverTheirTargets) {
    object(9, {100.0f, 200.0f, 90.0f});
    event(gs_sim::SimEvent::hit(false, false, 0, 0, gs_sim::SimId{1}, gs_sim::SimId{9}, 5.0, 10.0));
    event(gs_sim::SimEvent::hit(false, false, 0, 0, gs_sim::SimId{1}, gs_sim::SimId{9}, 5.0, 5.0));
    // No object has id 99, so this hit has no place to show a number and must be skipped.
    event(gs_sim::SimEvent::hit(true, false, 0, 0, gs_sim::SimId{1}, gs_sim::SimId{99}, 5.0, 5.0));
    EXPECT_EQ(run(), V{});
    std::vector<glm::vec3> at;
    whorl::query<const WorldLabel&>(c.world()).for_each([&](const WorldLabel& w) {
        EXPECT_EQ(w.lifetime, 1.4f);
        EXPECT_EQ(w.rise, 60.0f);
        // A number does not follow its target; it stays where the hit took place and rises from
        // there.
        EXPECT_FALSE(w.follow);
        at.push_back(w.offset);
    });
    ASSERT_EQ(at.size(), 2u);
    // The target at (100, 200, 90) is shifted by the -10 that an amount of 5 gives, and raised by
    // 70. The second hit has the same amount and therefore the same place.
    EXPECT_EQ(at[0], glm::vec3(90.0f, 200.0f, 160.0f));
    EXPECT_EQ(at[1], at[0]);
    EXPECT_EQ(label_texts(), (std::vector<std::string>{"5", "5"}));
}

TEST_F(Views, ActorFollowBlendsBetweenTicksAndDropsTheGone) {
    auto& fixed = c.res<whorl::FixedTime>();
    // Half a fixed step has passed since the last tick, so a moving view should stand midway
    // between its previous and its current position.
    fixed.overstep = whorl::Duration::from_nanos(fixed.timestep.as_nanos() / 2);
    const auto a = object(1, {100, 0, 90});
    c.world().insert(a, PrevPosition{{0, 0, 90}});
    const auto b = object(2, {400, 0, 90});
    // 400 cm in one tick is treated as a jump, not as movement: the view goes straight to 4 m,
    // since blending would show the actor at places it never was.
    c.world().insert(b, PrevPosition{{0, 0, 90}});
    // Has no previous position, so the view takes the current one: (50, 60, 70) in centimetres
    // with z up becomes (0.5, 0.7, 0.6).
    object(3, {50, 60, 70});
    const auto va = c.world().spawn(ActorView{gs_sim::SimId{1}}, whorl::Transform{});
    const auto vb = c.world().spawn(ActorView{gs_sim::SimId{2}}, whorl::Transform{});
    const auto vc = c.world().spawn(ActorView{gs_sim::SimId{3}}, whorl::Transform{});
    // Its id is not in the index, so the follow system must despawn this view.
    const auto gone = c.world().spawn(ActorView{gs_sim::SimId{44}}, whorl::Transform{});
    combat_view_actor_follow(c.world());
    EXPECT_NEAR(c.world().get<whorl::Transform>(va)->translation.x, 0.5f, 1e-5f);
    EXPECT_EQ(c.world().get<whorl::Transform>(vb)->translation, glm::vec3(4.0f, 0.9f, 0.0f));
    const glm::vec3 vct = c.world().get<whorl::Transform>(vc)->translation;
    EXPECT_NEAR(glm::distance(vct, glm::vec3(0.5f, 0.7f, 0.6f)), 0.0f, 1e-6f);
    EXPECT_FALSE(c.world().is_alive(gone));
    // Two whole steps would put the blend at 2. It is held at 1, so the view stops at the current
    // position and does not run ahead of the simulation.
    fixed.overstep = fixed.timestep + fixed.timestep;
    combat_view_actor_follow(c.world());
    EXPECT_NEAR(c.world().get<whorl::Transform>(va)->translation.x, 1.0f, 1e-5f);
}

// A camera at the view origin looking down -Z in an 800 x 600 window, UI scale 2.
class Labels : public Views {
protected:
    void SetUp() override {
        // Must come first: the camera looked up below exists only after the client's first frame.
        Views::SetUp();
        whorl::gfx::PrimaryWindow window;
        window.settings.resolution.width = 800;
        window.settings.resolution.height = 600;
        c.world().insert_resource(window);
        c.world().insert_resource(whorl::ui::UiScale{2.0f});
        whorl::query<whorl::Entity, whorl::With<PlayerCamera>>(c.world()).for_each([&](whorl::Entity e) {
            camera = e;
        });
        // With an identity transform the simulation's -y is straight ahead, so an offset of (0,
        // -500, 0) lies 5 m in front and in the middle of the screen.
        c.world().insert(camera, whorl::GlobalTransform{});
        c.world().insert(camera, whorl::gfx::Projection{whorl::gfx::Perspective{1.0f, 0.05f, 1000.0f}});
    }
    whorl::Entity label(std::string text, WorldLabel w) {
        // The label is spawned through a command buffer, so it has no components to read until the
        // buffer is applied.
        whorl::CommandBuffer buffer(c.world());
        whorl::Commands cmd(buffer);
        const auto e = combat_view_spawn_world_label(cmd, std::move(text), whorl::ui::Color{}, w);
        buffer.apply(c.world());
        return e;
    }
    bool shown(whorl::Entity e) { return *c.world().get<whorl::Visibility>(e) == whorl::Visibility::Inherited; }
    // The label system adds the frame's time to the age before it judges it. Tests subtract it
    // beforehand to hit an exact age.
    float dt() { return c.world().resource<whorl::Time>().delta_secs(); }
    whorl::Entity camera;
};

// A label that would sit under the shown interaction prompt's plate is not
// drawn; with the plate hidden, or away from it, it is.
TEST_F(Labels, HiddenUnderTheShownPromptPlate) {
    WorldLabel w;
    w.offset = {0.0f, -500.0f, 0.0f};
    w.size = 16.0f;
    const auto e = label("GoblinAxe  dead", w);
    whorl::ui::ComputedNode plate;
    // Minimum corner and size in UI pixels: it spans 150 to 250 across and 140 to 160 down.
    plate.box = {{150.0f, 140.0f}, {100.0f, 20.0f}};  // over the centre (200, 150)
    const auto back = c.world().spawn(plate, PromptBack{}, whorl::Visibility::Inherited);
    combat_view_health_labels(c.world());
    EXPECT_FALSE(shown(e));
    c.world().insert(back, whorl::Visibility::Hidden);
    combat_view_health_labels(c.world());
    EXPECT_TRUE(shown(e));
    c.world().insert(back, whorl::Visibility::Inherited);
    // Moves the plate down to 220 to 240, clear of the label around 150.
    c.world().get_mut<whorl::ui::ComputedNode>(back)->box.min.y = 220.0f;
    combat_view_health_labels(c.world());
    EXPECT_TRUE(shown(e));
}

TEST_F(Labels, CentredInUiPixels) {
    WorldLabel w;
    w.offset = {0.0f, -500.0f, 0.0f};
    w.size = 16.0f;
    const auto e = label("0123456789", w);
    // A fresh label is hidden until the system has placed it, so it does not flash in the wrong
    // spot for a frame.
    EXPECT_FALSE(shown(e));
    combat_view_health_labels(c.world());
    ASSERT_TRUE(shown(e));
    const auto& node = *c.world().get<whorl::ui::Node>(e);
    // The window centre (400, 300) is (200, 150) in UI pixels at scale 2.
    EXPECT_NEAR(node.left.value, 200.0f - 44.0f, 1e-3f);
    EXPECT_NEAR(node.top.value, 150.0f - 8.0f, 1e-3f);
}

TEST_F(Labels, HiddenBehindFarAndGone) {
    WorldLabel behind;
    behind.offset = {0.0f, 500.0f, 0.0f};
    WorldLabel far;
    // 26 m ahead, which is beyond the range of the normal view. The top-down view below shows the
    // same label.
    far.offset = {0.0f, -2600.0f, 0.0f};
    WorldLabel follows;
    follows.follow = gs_sim::SimId{77};
    const auto b = label("x", behind), f = label("x", far), g = label("x", follows);
    combat_view_health_labels(c.world());
    EXPECT_FALSE(shown(b));
    EXPECT_FALSE(shown(f));
    // A label whose target is gone is removed for good, whereas the ones behind the eye or too far
    // away are just hidden and can return.
    EXPECT_FALSE(c.world().is_alive(g));
    c.res<TopDown>().floor = 1;
    combat_view_health_labels(c.world());
    EXPECT_TRUE(shown(f));
}

TEST_F(Labels, FadeRiseAndEnd) {
    WorldLabel w;
    w.offset = {0.0f, -500.0f, 0.0f};
    w.lifetime = 2.0f;
    w.rise = 50.0f;
    // After this frame's time is added the age is exactly 1 of 2 seconds. The opacity there is
    // 0.75, not the 0.5 of a straight fade.
    w.age = 1.0f - dt();
    const auto e = label("5", w);
    combat_view_health_labels(c.world());
    EXPECT_NEAR(c.world().get<whorl::ui::TextColor>(e)->color.linear.a, 0.75f, 1e-4f);
    // Now the age reaches the lifetime exactly, and the label must already be removed at that
    // point.
    c.world().get_mut<WorldLabel>(e)->age = 2.0f - dt();
    combat_view_health_labels(c.world());
    EXPECT_FALSE(c.world().is_alive(e));
}

// A damage number starts 70 cm above the struck body's centre, inside a
// capsule that reaches higher: that body does not hide its own number, while
// another body between the camera and a number still does.
TEST_F(Labels, TheStruckBodyNeverHidesItsOwnNumber) {
    auto& w = c.world();
    const auto struck = gs_sim::spawn_actor(w, gs_sim::Kind::Dummy, {0.0f, -500.0f, -70.0f}, 0.0f);
    const auto other = gs_sim::spawn_actor(w, gs_sim::Kind::Dummy, {300.0f, -500.0f, -70.0f}, 0.0f);
    // One frame lets the new actors settle into the client. Their own spawn events are then
    // dropped, so the calls below handle only the hit.
    c.frames(1);
    c.res<FrameEvents>().events.clear();
    // Sends a hit through the real spawning system and finds the resulting number by the target
    // stored in its `over` field, so the test does not build the label itself.
    const auto number_over = [&](gs_sim::SimId target) {
        event(gs_sim::SimEvent::hit(false, false, 0, 0, gs_sim::SimId{1}, target, 30.0, 90.0));
        combat_view_spawn_actor_views(w);
        c.res<FrameEvents>().events.clear();
        std::optional<whorl::Entity> found;
        whorl::query<whorl::Entity, const WorldLabel&>(w).for_each([&](whorl::Entity e, const WorldLabel& l) {
            if (l.over == target) found = e;
        });
        return found;
    };
    const auto own = number_over(struck);
    ASSERT_TRUE(own);
    combat_view_health_labels(w);
    EXPECT_TRUE(shown(*own)) << "the struck dummy's body hides its number";
    // The same number hung over another actor: the first dummy's body is in the way.
    w.get_mut<WorldLabel>(*own)->over = other;
    // The number has not moved; only the body it ignores has changed. So it is the sight line that
    // hides it now, not its place on the screen.
    combat_view_health_labels(w);
    EXPECT_FALSE(shown(*own));
}

TEST_F(Labels, HealthTextFromTheTarget) {
    const auto goblin = object(4, {0.0f, -500.0f, 0.0f});
    c.world().insert(goblin, gs_sim::Health{12.3, 40.0});
    WorldLabel w;
    w.follow = gs_sim::SimId{4};
    // The text starts empty because it is made anew from the target's health on each run. This
    // target has no monster AI, so its label stays and reads "dead" at 0.
    const auto e = label("", w);
    c.world().insert(e, HealthLabel{"Goblin", gs_sim::SimId{4}});
    combat_view_health_labels(c.world());
    EXPECT_EQ(c.world().get<whorl::ui::Text>(e)->value, "Goblin  13 / 40");
    c.world().get_mut<gs_sim::Health>(goblin)->current = 0.0;
    combat_view_health_labels(c.world());
    EXPECT_EQ(c.world().get<whorl::ui::Text>(e)->value, "Goblin  dead");
}

// Names that would be drawn over one another are moved apart: the one
// nearest the eye keeps its place, a farther one stands just above it (a
// monster behind another, a portal's name behind a monster's), and one that
// finds no free place is not drawn. Damage numbers rise where they are.
TEST_F(Labels, NamesThatWouldOverlapStackNearestFirst) {
    auto& w = c.world();
    // Three names on the view's axis, 3, 6 and 9 m ahead: the same point on the screen.
    WorldLabel near_label, mid_label, far_label;
    near_label.offset = {0.0f, -300.0f, 0.0f};
    mid_label.offset = {0.0f, -600.0f, 0.0f};
    far_label.offset = {0.0f, -900.0f, 0.0f};
    // Spawned in the order middle, far, near, so that a stack built in spawn order would fail the
    // checks.
    const auto mid = label("Goblin Shaman  90 / 90", mid_label);
    const auto far = label("Extraction", far_label);
    const auto near = label("Boar  60 / 60", near_label);
    WorldLabel number;
    number.offset = {0.0f, -400.0f, 0.0f};
    // A lifetime marks this as a passing number and not a name, which keeps it out of the
    // stacking.
    number.lifetime = 1.0f;
    const auto hit = label("15", number);
    combat_view_health_labels(w);
    const auto box = [&](whorl::Entity e) {
        const auto* n = w.get<whorl::ui::Node>(e);
        const auto* t = w.get<whorl::ui::Text>(e);
        // Repeats the system's width estimate, 0.55 of the text size of 20 per character, to
        // rebuild the box around each label.
        const float half_w = static_cast<float>(t->value.size()) * 20.0f * 0.55f * 0.5f;
        return whorl::ui::UiBox{{n->left.value, n->top.value}, {2.0f * half_w, 20.0f}};
    };
    // Boxes that merely touch do not count as overlapping, because the comparisons are strict.
    const auto meet = [](const whorl::ui::UiBox& a, const whorl::ui::UiBox& b) {
        return a.min.x < b.max().x && b.min.x < a.max().x && a.min.y < b.max().y && b.min.y < a.max().y;
    };
    ASSERT_TRUE(shown(near) && shown(mid) && shown(far));
    // The nearest is centred on its point (200, 150 in UI pixels).
    EXPECT_NEAR(box(near).min.y + 10.0f, 150.0f, 0.01f);
    // Screen y grows downwards, so above means that the farther box ends before the nearer one
    // begins.
    EXPECT_LT(box(mid).max().y, box(near).min.y + 0.01f) << "the farther name goes above the nearer";
    EXPECT_LT(box(far).max().y, box(mid).min.y + 0.01f);
    EXPECT_FALSE(meet(box(near), box(mid)) || meet(box(mid), box(far)) || meet(box(near), box(far)));
    EXPECT_TRUE(shown(hit));
    EXPECT_NEAR(w.get<whorl::ui::Node>(hit)->top.value + 10.0f, 150.0f, 0.01f) << "a damage number is not moved";
}

// Where no free place is left above (the screen's top edge), the farther
// name is not drawn rather than drawn over the nearer.
TEST(LabelsApart, NoFreePlaceHidesTheFartherOne) {
    using L = PlacedLabel;
    struct Case {
        const char* what;
        std::vector<L> in;
        std::vector<std::optional<float>> want_y;  // per input, in input order
    };
    const whorl::Entity e0{0, 0}, e1{1, 0}, e2{2, 0};
    // An entry holds a centre, half extents and the distance from the eye. A moved label goes up
    // by both half heights plus 2 pixels: from 104 to 82, or from 100 to 78 and on to 56 for a
    // third. From 12 the next place would be -10, off the screen, so that label gets no position.
    const Case cases[] = {
        {"apart already: both stay", {L{e0, glm::vec2{100, 100}, {40, 10}, 300}, L{e1, glm::vec2{300, 100}, {40, 10}, 600}},
         {100.0f, 100.0f}},
        {"the nearer listed last keeps its place", {L{e0, glm::vec2{100, 100}, {40, 10}, 600}, L{e1, glm::vec2{110, 104}, {40, 10}, 300}},
         {82.0f, 104.0f}},
        {"at the top edge: the farther is hidden", {L{e0, glm::vec2{100, 12}, {40, 10}, 300}, L{e1, glm::vec2{100, 12}, {40, 10}, 600}},
         {12.0f, std::nullopt}},
        {"a third stacks over the second", {L{e0, glm::vec2{100, 100}, {40, 10}, 300}, L{e1, glm::vec2{100, 100}, {40, 10}, 600},
                                             L{e2, glm::vec2{100, 100}, {40, 10}, 900}},
         {100.0f, 78.0f, 56.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const auto out = labels_apart(k.in);
        ASSERT_EQ(out.size(), k.in.size());
        for (std::size_t i = 0; i < k.in.size(); ++i) {
            // Matched by entity, since the result need not come in the order of the input.
            const auto it = std::find_if(out.begin(), out.end(), [&](const L& l) { return l.entity == k.in[i].entity; });
            ASSERT_NE(it, out.end());
            // Whether there is a place at all is compared first; the height is then read only
            // where both sides have one.
            EXPECT_EQ(it->at.has_value(), k.want_y[i].has_value()) << i;
            if (it->at && k.want_y[i]) {
                EXPECT_NEAR(it->at->y, *k.want_y[i], 1e-3f) << i;
            }
        }
    }
}

// A dead monster's body falls and no body stands where its name hung: the
// label goes. A training dummy (no monster) at 0 keeps its "dead".
TEST_F(Labels, ADeadMonstersLabelGoes) {
    auto& w = c.world();
    const auto goblin = object(5, {0.0f, -500.0f, 0.0f});
    w.insert(goblin, gs_sim::Health{40.0, 40.0});
    // This component is what makes the target a monster. Without it the label would stay at 0
    // health, as in the health text test.
    w.insert(goblin, gs_sim::MonsterAi{});
    WorldLabel l;
    l.follow = gs_sim::SimId{5};
    const auto e = label("", l);
    w.insert(e, HealthLabel{"Goblin", gs_sim::SimId{5}});
    combat_view_health_labels(w);
    // Checked while the goblin lives, so that the removal below can be put down to its death and
    // not to a missing target.
    ASSERT_TRUE(w.is_alive(e));
    EXPECT_EQ(w.get<whorl::ui::Text>(e)->value, "Goblin  40 / 40");
    w.get_mut<gs_sim::Health>(goblin)->current = 0.0;
    combat_view_health_labels(w);
    EXPECT_FALSE(w.is_alive(e));
}

}  // namespace
