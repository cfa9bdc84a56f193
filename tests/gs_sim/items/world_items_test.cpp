/*
 * Tests how items behave in the world: opening chests, picking up and dropping, monster loot,
 * inventory commands, potions, and damage going through shields to health. The WorldItems tests
 * build a world with one player and made-up tables, send it commands or run the item system, then
 * read back components and the event queue. That queue is shared state: reading it through the
 * fixture empties it, so each step must clear leftover events before the step it wants to check.
 * Potions adds a stocked backpack and a tick loop to the same fixture. The DamageEntry tests use a
 * bare Sim each and call the damage function directly.
 */
#include "gs_sim/items/world_items.hpp"

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "item_fixture.hpp"

namespace gs_sim {
namespace {

using namespace item_test;
namespace phys = whorl::physics;

constexpr std::uint32_t kTableChest = 5;  // 25 potions by the tables
constexpr std::uint32_t kMonsterSource = 6;

// Links each loot source to its items by ids through four tables: source 5 leads to loot 70, then
// random group 800, then 25 potions; source 6 leads to loot 71, then 801, then 3 coins. Each step
// has a single candidate, so the tests can expect exact counts. An id changed in one table must be
// changed in the next one too.
ConfigTables world_tables() {
    ConfigTables c = standard_tables();
    // The Potions tests fill their backpack with these two item types.
    c.uesource_item_type.push_back(item_row(kHealingPotion, 1, 1, 10));
    c.uesource_item_type.push_back(item_row(kShieldPotion, 1, 1, 10));
    ExcelLootSourceMap chest;
    chest.id = kTableChest;
    chest.name = "BP_Chest_Table_C";
    ExcelLootSourceMap monster;
    monster.id = kMonsterSource;
    monster.name = "BP_Monster_Table_C";
    c.excel_loot_source_map = {chest, monster};
    ExcelLootUeSourceChooseGroup g1;
    g1.ue_loot_source_id = kTableChest;
    g1.loot_ids = {70};
    ExcelLootUeSourceChooseGroup g2;
    g2.ue_loot_source_id = kMonsterSource;
    g2.loot_ids = {71};
    c.excel_loot_ue_source_choose_group = {g1, g2};
    auto rate = [](std::int64_t loot, std::int64_t random) {
        ExcelLootChooseGroupRate r;
        r.loot_id = loot;
        r.random_ids = {random};
        r.pr = {1};
        r.default_rate = 10000;
        return r;
    };
    c.excel_loot_choose_group_rate = {rate(70, 800), rate(71, 801)};
    ExcelItemDropItem potions;
    potions.random_id = 800;
    potions.item_id = kPotion;
    potions.cnt = 25;
    potions.rate = 1;
    ExcelItemDropItem coins = potions;
    coins.random_id = 801;
    coins.item_id = kCoins;
    coins.cnt = 3;
    // The potions row must stay first: the test on where a chest's loot lands changes its count
    // through index 0.
    c.excel_item_drop_item = {potions, coins};
    return c;
}

// Holds a world with game data loaded and one player at the origin with an empty 10 by 5 backpack.
// GoogleTest builds a new fixture for each test, so nothing carries over between them.
class WorldItems : public ::testing::Test {
protected:
    WorldItems() {
        // Game data goes in before the inventory is given, since inventory commands without it can
        // be refused with "no game data loaded".
        sim.world().insert_resource(GameData{build(world_tables())});
        player = sim.spawn(Kind::Player, {0, 0, 0});
        give_inventory(Inventory{10, 5, {}, {}});
        // Drops the events of the setup itself, so a test's first take() shows only what the test
        // did.
        sim.world().resource_mut<SimEvents>().take_events();
    }
    whorl::World& world() { return sim.world(); }
    void run(SimCommand c) { execute_command(world(), std::move(c)); }
    // Goes through the SetInventory command rather than inserting the component, so the items get
    // new uids and the player's maximum health is worked out from the sheet. A test must therefore
    // read uids back from the bag and not rely on those it passed in.
    void give_inventory(Inventory inv) {
        const CharacterSheet sheet{EnRoleCareerType::EN_ROLE_CAREER_FIGHTER,
                                   {{"affix_defend_max_health_base", 100.0}}};
        run(cmd::InventoryEdit{edit::SetInventory{sheet, std::move(inv), player}});
    }
    Inventory& inventory() { return *world().get_mut<Inventory>(sim.entity(player)); }
    // Empties the queue as it reads it, so a second call returns only what happened since the
    // first.
    std::vector<SimEvent> take() { return world().resource_mut<SimEvents>().take_events(); }
    // Returns the notice texts in order, but drains events of every other kind as well. A test
    // that needs both must call take() and filter by itself.
    std::vector<std::string_view> notices() {
        std::vector<std::string_view> out;
        for (const SimEvent& e : take())
            if (e.kind == SimEventKind::Notice) out.push_back(e.text);
        return out;
    }
    glm::vec3 pos(SimId id) { return world().get<phys::Position>(sim.entity(id))->value; }
    // Discards the spawn events, and whatever else was still queued, so that the next take()
    // starts with the opening of the chest.
    SimId chest_at(glm::vec3 p, std::uint32_t source) {
        SimId id = world_items_spawn_chest(world(), p, source);
        take();
        return id;
    }

    testing::Sim sim;
    SimId player;
};

TEST_F(WorldItems, ChestReachAndOpening) {
    // The two chests differ by 1 cm across the limit of reach: x = 201 is refused and x = 200 is
    // accepted. The height of -30 is the same for both, so only the flat distance decides between
    // them.
    const SimId far = chest_at({201, 0, -30}, kTableChest);
    run(cmd::Interact{player, far});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"out of reach"});
    const SimId chest = chest_at({200, 0, -30}, kTableChest);
    run(cmd::Interact{player, chest});
    auto events = take();
    ASSERT_FALSE(events.empty());
    // ChestOpened has to be the last event, and its id_list names the stacks that came out.
    const SimEvent& opened = events.back();
    ASSERT_EQ(opened.kind, SimEventKind::ChestOpened) << events.back().text;
    ASSERT_EQ(opened.id_list.size(), 3u);  // 25 potions in stacks of 10, 10, 5
    // Dropped 95 cm from the chest towards the player, on an arc centred on him.
    const glm::vec3 middle = pos(opened.id_list[1]);
    // 200 - 95 = 105 along x. The second of three stacks lies on the straight line to the player,
    // so y stays 0, and it rests 5 above the chest's own height.
    EXPECT_NEAR(middle.x, 105.0f, 1e-3);
    EXPECT_NEAR(middle.y, 0.0f, 1e-3);
    EXPECT_NEAR(middle.z, -30.0f + 5.0f, 1e-3);
    const auto* g2 = world().get<GroundItem>(sim.entity(opened.id_list[2]));
    EXPECT_EQ(g2->item.count, 5);
    // A second try is answered with a notice only; the chest stays opened for good after its loot
    // has come out.
    run(cmd::Interact{player, chest});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"already open"});

    // Straight above a chest of no loot: nothing drawn, an empty list.
    const SimId empty = chest_at({0, 0, -100}, 0);
    run(cmd::Interact{player, empty});
    auto e2 = take();
    // Opening still reports one event, so a listener hears of the opening even when there is
    // nothing to list.
    ASSERT_EQ(e2.size(), 1u);
    EXPECT_TRUE(e2[0].id_list.empty());
}

// However near the opener stands, the loot lands before him, where he looks
// while he opens: nearer the chest than he stands, clear of the chest's
// body, within his reach and a hand apart.
TEST_F(WorldItems, AChestsLootLandsBetweenTheChestAndItsOpener) {
    // 25 potions come out in three stacks, 15 in two.
    for (const auto& [count, stacks] : {std::pair{25, 3u}, std::pair{15, 2u}}) {
        ConfigTables tables = world_tables();
        // Stacks hold 10, so 25 splits into 10, 10 and 5, and 15 into 10 and 5. An odd and an even
        // number of stacks spread differently about the middle line, hence both are tried.
        tables.excel_item_drop_item[0].cnt = count;
        world().insert_resource(GameData{build(std::move(tables))});
        // Chests and loot of earlier rounds stay in the world. That does no harm here, because
        // only the ids listed by the current opening are compared.
        for (const float d : {200.0f, 120.0f, 70.0f}) {
            const glm::vec3 at{0.0f, d, -30.0f};  // the opener at the origin
            const SimId chest = chest_at(at, kTableChest);
            run(cmd::Interact{player, chest});
            auto events = take();
            ASSERT_FALSE(events.empty());
            const SimEvent& opened = events.back();
            ASSERT_EQ(opened.kind, SimEventKind::ChestOpened);
            ASSERT_EQ(opened.id_list.size(), stacks);
            std::vector<glm::vec2> flat;
            for (const SimId id : opened.id_list) {
                const glm::vec3 p = pos(id);
                const glm::vec2 from_chest(p.x - at.x, p.y - at.y);
                // The chest lies along +y from the opener. At d = 70 a stack must therefore be at
                // least 54.9 but less than 70 from the chest, and still have a y above 0, which
                // leaves a narrow strip between the two.
                EXPECT_LT(glm::length(from_chest), d) << "behind the opener " << d;
                EXPECT_GE(glm::length(from_chest), 54.9f) << "inside the chest " << d;
                EXPECT_GT(p.y, 0.0f) << "not before the opener " << d;
                EXPECT_LE(glm::length(p), kInteractReach) << d;
                // Compares each stack with those placed before it, so three stacks are checked as
                // three pairs.
                for (const glm::vec2& q : flat) EXPECT_GE(glm::distance(q, glm::vec2(p)), 30.0f) << d;
                flat.emplace_back(p);
            }
        }
    }
}

TEST_F(WorldItems, PickUp) {
    const SimId item = world_items_spawn_ground_item(world(), {10, 0, 0}, inst(90, kBox));
    // The 2 by 2 backpack is empty, so the refusal comes from the box not fitting the grid and not
    // from occupied places.
    Inventory full{2, 2, {}, {}};
    give_inventory(full);
    take();
    run(cmd::Interact{player, item});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no room in the backpack"});
    // A refused pickup must leave the item on the ground, or it would be lost.
    EXPECT_TRUE(world().resource<SimIndex>().contains(item));

    give_inventory(Inventory{10, 5, {}, {}});
    take();
    run(cmd::Interact{player, item});
    auto events = take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, SimEventKind::ItemPickedUp);
    // A ground item keeps the uid it was spawned with, here 90, and the pickup event reports it.
    // The order of the three events is fixed too: picked up, despawned, then inventory changed.
    EXPECT_EQ(events[0].u32s[0], 90u);
    EXPECT_EQ(events[1].kind, SimEventKind::Despawned);
    EXPECT_EQ(events[2].kind, SimEventKind::InventoryChanged);
    EXPECT_FALSE(world().resource<SimIndex>().contains(item));
    EXPECT_EQ(inventory().bag.size(), 1u);

    run(cmd::Interact{player, SimId{999}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"unknown id"});
    // This id does exist, but a dummy is neither a chest nor an item, so the answer differs from
    // that for an unknown id.
    const SimId other = sim.spawn(Kind::Dummy, {20, 0, 0});
    take();
    run(cmd::Interact{player, other});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"nothing to interact with"});
}

TEST_F(WorldItems, DeadMonsterDropsOnce) {
    const SimId monster = sim.spawn(Kind::Monster, {0, 0, 100});
    const whorl::Entity e = sim.entity(monster);
    world().insert(e, LootSource{kMonsterSource, 0});
    world().insert(e, Health{5, 5});
    take();
    // With health left the system must do nothing, even though the monster already carries its
    // loot source.
    world_items_system(world());
    EXPECT_TRUE(take().empty());
    world().get_mut<Health>(e)->current = 0;
    world_items_system(world());
    auto events = take();
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().kind, SimEventKind::ItemsDropped);
    ASSERT_EQ(events.back().id_list.size(), 1u);
    // 100 - 90 + 5 = 15: the loot lands 90 below the monster's position, raised by 5. All 3 coins
    // come as one stack, hence the single id.
    EXPECT_NEAR(pos(events.back().id_list[0]).z, 100.0f - 90.0f + 5.0f, 1e-3);
    // The dead monster is still in the world with health 0, so the system has to remember that it
    // has dropped its loot, or coins would appear on each tick.
    world_items_system(world());
    EXPECT_TRUE(take().empty());
}

// An item given with no count is given once.
TEST_F(WorldItems, AGiftOfNoCountGivesOne) {
    run(cmd::InventoryEdit{edit::GiveItem{player, kPotion, 0}});
    ASSERT_EQ(inventory().bag.size(), 1u);
    EXPECT_EQ(inventory().bag[0].item.count, 1);
}

TEST_F(WorldItems, SpawnItemById) {
    run(cmd::SpawnItem{{0, 0, 0}, static_cast<std::uint32_t>(kSword)});
    auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SimEventKind::Spawned);
    run(cmd::SpawnItem{{0, 0, 0}, 4242});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"unknown item"});
}

TEST_F(WorldItems, NoGameData) {
    world().remove_resource<GameData>();
    const SimId chest = chest_at({0, 0, 0}, kTableChest);
    run(cmd::Interact{player, chest});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no game data loaded"});
    run(cmd::InventoryEdit{edit::Destroy{player, 1}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no game data loaded"});
    // A portal still answers for itself.
    const SimId portal = run_spawn_portal(world(), {50, 0, 0}, 1, std::nullopt, 0.0f);
    run(cmd::Interact{player, portal});
    const auto answers = notices();
    // Only the absence of this one notice is asserted; the portal is free to answer with something
    // else.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "no game data loaded"), 0);
}

// ---------------------------------------------------------------- inventory command

TEST_F(WorldItems, DropAndTake) {
    give_inventory(Inventory{10, 5, {{inst(0, kPotion, 5), 0, 0}}, {}});
    // The uid 0 passed above was replaced when the inventory was set, so the real one is read
    // back.
    const std::uint32_t uid = inventory().bag[0].item.uid;
    world().get_mut<phys::Position>(sim.entity(player))->value = {100, 200, 300};
    world().get_mut<Aim>(sim.entity(player))->yaw = std::numbers::pi_v<float> / 2;
    take();
    run(cmd::InventoryEdit{edit::Drop{player, uid, 1}});
    auto events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, SimEventKind::Spawned);
    EXPECT_EQ(events[1].kind, SimEventKind::InventoryChanged);
    const glm::vec3 at = pos(events[0].ids[0]);
    // The offset from (100, 200) is +50 in x and +60 in y after a quarter turn. The two differ on
    // purpose of the check: swapped axes or an ignored yaw would show. The height is 300 - 90 + 5
    // = 215, by the same sum as for a dead monster's loot.
    EXPECT_NEAR(at.x, 150.0f, 1e-3);
    EXPECT_NEAR(at.y, 260.0f, 1e-3);
    EXPECT_NEAR(at.z, 215.0f, 1e-3);
    EXPECT_EQ(inventory().bag[0].item.count, 4);
    const auto* dropped = world().get<GroundItem>(sim.entity(events[0].ids[0]));
    // Splitting a stack leaves the old uid with the 4 that stay and gives the dropped one a new
    // uid, so no two items share one.
    EXPECT_NE(dropped->item.uid, uid);
    EXPECT_EQ(dropped->item.count, 1);

    // Asking for 7 of the 4 left is not refused; the whole stack goes and its entry disappears.
    run(cmd::InventoryEdit{edit::Drop{player, uid, 7}});
    take();
    EXPECT_TRUE(inventory().bag.empty());

    // Put straight into the component, so the uid stays 77. A drop searches the backpack only, so
    // a worn item is not found even though its uid exists.
    inventory().worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_CONSUMABLE1, inst(77, kPotion, 2));
    run(cmd::InventoryEdit{edit::Drop{player, 77, 1}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no such item in the backpack"});
    inventory().bag.push_back({inst(78, kHeirloom), 0, 0});
    // Destroying an heirloom is refused as well, with the same text as dropping it.
    run(cmd::InventoryEdit{edit::Destroy{player, 78}});
    run(cmd::InventoryEdit{edit::Drop{player, 78, std::nullopt}});
    EXPECT_EQ(notices(), (std::vector<std::string_view>{"heirlooms can't be dropped",
                                                         "heirlooms can't be dropped"}));
    run(cmd::InventoryEdit{edit::Drop{SimId{4444}, 78, std::nullopt}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"unknown id"});
}

TEST_F(WorldItems, GiveAndSheet) {
    const std::uint32_t before = world().resource<ItemUids>().last;
    Inventory three{10, 5, {{inst(1, kPotion), 0, 0}, {inst(2, kPotion), 1, 0}}, {}};
    three.worn.emplace(P::EN_ITEM_WEARING_PART_TYPE_HELMET, inst(3, kHelmet));
    // A known starting point for the counter. Worn items are numbered before the bag: the helmet
    // gets 41 and the potions 42 and 43, whatever uids they came with, and the counter ends at the
    // last one given.
    world().resource_mut<ItemUids>().last = 40;
    CharacterSheet sheet{EnRoleCareerType::EN_ROLE_CAREER_FIGHTER, {{"affix_defend_max_health_base", 100.0}}};
    run(cmd::InventoryEdit{edit::SetInventory{sheet, three, player}});
    EXPECT_EQ(inventory().worn.begin()->second.uid, 41u);
    EXPECT_EQ(inventory().bag[1].item.uid, 43u);
    EXPECT_EQ(world().resource<ItemUids>().last, 43u);
    (void)before;
    const Health* h = world().get<Health>(sim.entity(player));
    EXPECT_EQ(h->max, 100.0);
    EXPECT_EQ(h->current, 100.0);

    // Full backpack with one free stack place: the stack gains what fits.
    Inventory full{1, 1, {{inst(0, kPotion, 9), 0, 0}}, {}};
    run(cmd::InventoryEdit{edit::SetInventory{sheet, full, player}});
    take();
    run(cmd::InventoryEdit{edit::GiveItem{player, kPotion, 3}});
    EXPECT_EQ(notices(), std::vector<std::string_view>{"no room in the backpack"});
    // Of the 3 given, one fits (9 + 1 = 10) and is kept; the notice stands for the other two.
    EXPECT_EQ(inventory().bag[0].item.count, 10);
    // None of these commands knows item 4242. Giving it by count answers with the same text as the
    // starting items, while a rolled gift has its own.
    run(cmd::InventoryEdit{edit::GiveItem{player, 4242, 1}});
    run(cmd::InventoryEdit{edit::GiveRolled{player, 4242}});
    run(cmd::InventoryEdit{edit::StartingItems{{{P::EN_ITEM_WEARING_PART_TYPE_HELMET, 4242}}, sheet, player}});
    EXPECT_EQ(notices(), (std::vector<std::string_view>{"unknown starting item", "item can't be rolled",
                                                         "unknown starting item"}));
    // Wearing gear of +50 health raises the maximum but not the current.
    ItemInstance helm = inst(0, kHelmet);
    // Item affixes are named without the "affix_" prefix that the sheet and WornAttributes use.
    // Both must end up under the same key to be added: 100 from the sheet + 50 from the helmet =
    // 150.
    helm.item.affixes.push_back({"defend_max_health_base", EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC,
                                 50.0, AffixSource::fixed()});
    helm.item.affixes.push_back({"defend_guarded_damage_reduce_rate", EnBattleAffixType::EN_BATTLE_AFFIX_TYPE_BASIC,
                                 0.3, AffixSource::fixed()});
    run(cmd::InventoryEdit{edit::SetInventory{sheet, Inventory{10, 5, {{helm, 0, 0}}, {}}, player}});
    // Setting the inventory renumbered the helmet, and Wear finds it by uid.
    const std::uint32_t helm_uid = inventory().bag[0].item.uid;
    run(cmd::InventoryEdit{edit::Wear{P::EN_ITEM_WEARING_PART_TYPE_HELMET, player, helm_uid}});
    EXPECT_EQ(world().get<Health>(sim.entity(player))->max, 150.0);
    EXPECT_EQ(world().get<Health>(sim.entity(player))->current, 100.0);
    EXPECT_EQ(world().get<WornAttributes>(sim.entity(player))->values.at("affix_defend_max_health_base"), 150.0);
    EXPECT_EQ(world().get<Combatant>(sim.entity(player))->guard_reduction, 0.3);
    // Taking it off must undo both affixes, which shows that the values are worked out anew from
    // what is worn.
    run(cmd::InventoryEdit{edit::TakeOff{P::EN_ITEM_WEARING_PART_TYPE_HELMET, player}});
    EXPECT_EQ(world().get<Health>(sim.entity(player))->max, 100.0);
    EXPECT_EQ(world().get<Combatant>(sim.entity(player))->guard_reduction, 0.0);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

// Starts each test with 3 healing potions, 2 shield potions and a sword, at bag positions 0, 1 and
// 2. The tests refer to them by position, and these shift once a stack is used up.
class Potions : public WorldItems {
protected:
    Potions() {
        // With the default timing a potion takes effect within the call that uses it; TimedDrink
        // replaces this resource to get a drinking phase.
        world().insert_resource(PotionTiming{});
        give_inventory(Inventory{10, 5,
                                 {{inst(0, kHealingPotion, 3), 0, 0},
                                  {inst(0, kShieldPotion, 2), 1, 0},
                                  {inst(0, kSword), 2, 0}},
                                 {}});
        take();
    }
    std::uint32_t uid(std::size_t i) { return inventory().bag[i].item.uid; }
    // Lists the healed amounts since the queue was last emptied, and like take() it empties the
    // queue.
    std::vector<double> heals() {
        std::vector<double> out;
        for (const SimEvent& e : take())
            if (e.kind == SimEventKind::Healed) out.push_back(e.f64s[0]);
        return out;
    }
    // Runs the system at the current tick and only then advances the counter. Starting at tick
    // 100, ticks(30) therefore handles 100 to 129, and tick 130 needs one more call.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            world_items_system(world());
            ++world().resource_mut<TickCount>().value;
        }
    }
    const Effects& fx() { return *world().get<Effects>(sim.entity(player)); }
};

TEST_F(Potions, HealPulses) {
    world().get_mut<Health>(sim.entity(player))->current = 10;
    world_items_use_item(world(), player, uid(0));
    auto events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, SimEventKind::ItemUsed);
    EXPECT_EQ(events[1].kind, SimEventKind::InventoryChanged);
    EXPECT_EQ(inventory().bag[0].item.count, 2);
    ticks(29);
    EXPECT_TRUE(heals().empty());
    // The first pulse comes on the 30th tick and not at the moment of drinking.
    ticks(1);
    EXPECT_EQ(heals(), std::vector<double>{10.0});
    auto health = [&] { return world().get<Health>(sim.entity(player))->current; };
    EXPECT_EQ(health(), 20.0);
    world().insert(sim.entity(player), Buffs{{BuffEntry{.payload = buff::HealReceiveDown{0.4}, .remaining = BuffEntry::kEndless}}});
    ticks(30);
    // The buff cuts a pulse of 10 by 0.4, leaving 6. It was added while the heal was running, so
    // the reduction is applied at each pulse and not fixed when the potion is drunk.
    EXPECT_EQ(heals(), std::vector<double>{6.0});
    EXPECT_EQ(health(), 26.0);
    // Twelve more pulses of 6 reach 98; the next stops at the maximum, 100,
    // and so do the rest.
    ticks(30 * 12);
    EXPECT_EQ(health(), 98.0);
    ticks(30);
    EXPECT_EQ(health(), 100.0);
    ticks(30 * 40);
    // Two pulses were already taken from the queue by the earlier heals() calls. The remaining 28
    // are 12 full ones, the one that stops at 100, and 15 at full health, which still report an
    // event.
    EXPECT_EQ(heals().size(), 28u);  // 30 pulses in all
    EXPECT_EQ(health(), 100.0);
    EXPECT_FALSE(fx().heal);
    // The last two of the stack: the entry goes with the last, none of count 0 stays.
    const std::uint32_t stack = uid(0);
    world_items_use_item(world(), player, stack);
    world_items_use_item(world(), player, stack);
    EXPECT_EQ(inventory().bag.size(), 2u);
    EXPECT_TRUE(std::none_of(inventory().bag.begin(), inventory().bag.end(),
                             [&](const BagEntry& b) { return b.item.uid == stack; }));
}

TEST_F(Potions, ShieldCooldownAndRefusals) {
    world_items_use_item(world(), player, uid(1));
    EXPECT_EQ(fx().shield->amount, 250.0);
    EXPECT_EQ(fx().potion_cooldown, 600u);
    take();
    world_items_use_item(world(), player, uid(1));
    EXPECT_EQ(notices(), std::vector<std::string_view>{"potion on cooldown"});
    // The refused potion is not spent: 2 - 1 = 1 is still the count after the second try.
    EXPECT_EQ(inventory().bag[1].item.count, 1);
    world_items_use_item(world(), player, uid(0));  // a heal during the cooldown works
    EXPECT_TRUE(fx().heal);
    take();
    world_items_use_item(world(), player, uid(2));
    world_items_use_item(world(), player, 9999);
    world().get_mut<Health>(sim.entity(player))->current = 0;
    world_items_use_item(world(), player, uid(0));
    EXPECT_EQ(notices(), (std::vector<std::string_view>{"can't be used", "no such item in the backpack", "dead"}));
    ticks(1);
    EXPECT_FALSE(fx().heal);  // the dead heal no more
    EXPECT_FALSE(fx().shield);
    // The cooldown runs on after death, one per tick: 600 - 1 = 599. That sum also shows that the
    // healing potion drunk in between did not change it.
    EXPECT_EQ(fx().potion_cooldown, 599u);
}

TEST_F(Potions, TimedDrink) {
    world().insert_resource(PotionTiming{std::pair{1.0f, 2.0f}});
    // A start other than 0 shows that the drink counts from the tick it began at. The times of 1.0
    // and 2.0 come to 30 and 60 ticks, so the effect falls on tick 130 and the drink is over by
    // 160.
    world().resource_mut<TickCount>().value = 100;
    const std::uint32_t potion = uid(0);
    world_items_use_item(world(), player, potion);
    auto events = take();
    // Only the start is reported; the potion is not spent until it takes effect.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SimEventKind::DrinkStarted);
    EXPECT_TRUE(world_items_is_drinking(world(), player));
    EXPECT_FALSE(world_items_is_drinking(world(), SimId{777}));
    world_items_use_item(world(), player, potion);
    EXPECT_EQ(notices(), std::vector<std::string_view>{"busy"});
    // Nor while a throw is under way.
    const Drinking drink = *world().get<Drinking>(sim.entity(player));
    world().remove<Drinking>(sim.entity(player));
    world().insert(sim.entity(player), Throwing{200, 300, 1, 1});
    world_items_use_item(world(), player, potion);
    EXPECT_EQ(notices(), std::vector<std::string_view>{"busy"});
    world().remove<Throwing>(sim.entity(player));
    world().insert(sim.entity(player), drink);
    // An attack click while drinking is dropped: no request reaches the melee.
    world().insert(sim.entity(player), Melee{});
    auto request = [&] { return world().get<Melee>(sim.entity(player))->attack_request; };
    run(cmd::Attack{player, 0});
    // Compared with kNoAttackRequest and not with 0, because 0 is a real request, as the last line
    // of this test shows.
    EXPECT_EQ(request(), kNoAttackRequest);
    ticks(30);
    EXPECT_EQ(inventory().bag[0].item.count, 3);
    ticks(1);  // tick 130: the potion takes effect
    EXPECT_EQ(inventory().bag[0].item.count, 2);
    ticks(30);
    EXPECT_FALSE(world_items_is_drinking(world(), player));
    // One drink takes one potion: the ticks after it took effect take no more.
    EXPECT_EQ(inventory().bag[0].item.uid, potion);
    EXPECT_EQ(inventory().bag[0].item.count, 2);
    run(cmd::Attack{player, 0});  // done drinking: the click counts
    EXPECT_EQ(request(), 0);
}

}  // namespace
}  // namespace gs_sim

namespace gs_sim {
namespace {

using testing::Sim;

// Runs each case in its own Sim, so the event queue holds the events of that case alone. In the
// second case a shield of 50 takes 50 of the 80 damage and health pays the other 30, going from
// 100 to 70.
TEST(DamageEntry, ShieldThenHealth) {
    struct Case {
        double health, shield, damage;
        double result;
        std::optional<double> shield_left;  // none: gone
        // What the ShieldAbsorbed event reports; looked at only in cases that start with a shield.
        double absorbed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {100, 50, 30, 100, 20, 30},
        {100, 50, 80, 70, std::nullopt, 50},
        {100, 0, 150, 0, std::nullopt, 0},  // no shield: never below 0
        {100, 10, 0, 100, 10, 0},           // 0 damage still reports the shield
        {100, 50, nan, 100, std::nullopt, 50},  // NaN takes the shield, health stays
        {100, 0, nan, 100, std::nullopt, 0},
        // A negative damage (a resistance above 100 %) neither heals nor
        // feeds the shield: it counts as none.
        {60, 0, -40, 60, std::nullopt, 0},
        {60, 20, -40, 60, 20, 0},
    };
    for (const auto& c : cases) {
        Sim sim;
        SimId id = sim.spawn(Kind::Dummy, {});
        whorl::Entity e = sim.entity(id);
        sim.world().insert(e, Health{c.health, 100});
        if (c.shield > 0) {
            Effects fx;
            fx.shield = Shield{c.shield, 7};
            sim.world().insert(e, fx);
        }
        // The function returns the health that is left, not the damage dealt, and must agree with
        // the stored component.
        EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, c.damage), c.result);
        EXPECT_DOUBLE_EQ(sim.world().get<Health>(e)->current, c.result);
        std::vector<SimEvent> shields;
        for (const auto& ev : sim.world().resource<SimEvents>().events())
            if (ev.kind == SimEventKind::ShieldAbsorbed) shields.push_back(ev);
        if (c.shield > 0) {
            // A shielded target reports exactly one event, even if 0 was absorbed; a target with
            // no shield reports none.
            ASSERT_EQ(shields.size(), 1u);
            EXPECT_DOUBLE_EQ(shields[0].f64s[0], c.absorbed);
            // A used-up shield is cleared inside Effects, while the component itself stays on the
            // entity.
            const auto& fx = *sim.world().get<Effects>(e);
            EXPECT_EQ(fx.shield.has_value(), c.shield_left.has_value());
            if (c.shield_left) {
                EXPECT_DOUBLE_EQ(fx.shield->amount, *c.shield_left);
                EXPECT_EQ(fx.shield->ticks_left, 7u);  // kept as it is
            }
        } else {
            EXPECT_TRUE(shields.empty());
        }
    }
}

TEST(DamageEntry, ProtectedTargetsKeepHealthAndShield) {
    Sim sim;
    SimId id = sim.spawn(Kind::Monster, {});
    whorl::Entity e = sim.entity(id);
    sim.world().insert(e, Health{60, 100});
    Effects fx;
    fx.shield = Shield{50, 0};
    sim.world().insert(e, fx);
    MonsterAi ai;
    // This flag protects the monster altogether and is separate from the shield in Effects, which
    // would have absorbed the 30 damage.
    ai.shielded = true;
    sim.world().insert(e, ai);
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 30), 60.0);
    EXPECT_DOUBLE_EQ(sim.world().get<Effects>(e)->shield->amount, 50.0);

    // An attack whose tag window holds the protected tag at its current tick.
    sim.world().get_mut<MonsterAi>(e)->shielded = false;
    Melee melee;
    melee.attack = MeleeAttack{};
    // The window covers ticks 5 to 9: the start counts and the end does not. The protected tag
    // works from any place in the list, here the second.
    melee.attack->tag_windows = {TagWindow{5, 10, {123u, kProtectedTagHash}}};
    melee.attack->tick = 5;
    sim.world().insert(e, melee);
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 30), 60.0);
    sim.world().get_mut<Melee>(e)->attack->tick = 10;  // the window has closed
    // 80 - 50 = 30 reaches health, and 60 - 30 = 30. This also proves that the protected hit
    // before it left the shield whole: with only 20 left, health would have dropped to 0.
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, e, 80), 30.0);
}

// A target without a Health component gives 0, the same value as one that has just died, so the
// result alone can't tell the two apart.
TEST(DamageEntry, NoHealthGivesZero) {
    Sim sim;
    SimId id = sim.spawn(Kind::Dummy, {});
    EXPECT_DOUBLE_EQ(world_items_apply_damage(sim.world(), id, sim.entity(id), 10), 0.0);
}

}  // namespace
}  // namespace gs_sim
