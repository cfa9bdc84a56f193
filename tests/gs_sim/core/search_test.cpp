/*
 * Exercises the searches that scan a world and report what matches, either as a list or as a yes
 * or no. The tests build a bare world by hand, with no app or schedule, so a search can find only
 * what was spawned or inserted there. Entities that just miss a condition stand beside ones that
 * meet it, so a search that dropped its condition would return too much.
 */
#include "gs_sim/core/search.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/inventory.hpp"

using namespace gs_sim;

TEST(Search, TickComparisonsIncludeTheCurrentTick) {
    whorl::World w;
    // At tick 10, pending 10 is due and 11 is not. The pair holds the lever's entity and the id of
    // its mechanism; the lever has no SimId of its own here.
    whorl::Entity due = w.spawn(Lever{.pending = 10, .mechanism = SimId{77}});
    w.spawn(Lever{.pending = 11});
    w.spawn(Lever{});  // nothing pending
    auto levers = lever_timed_out(w, 10);
    ASSERT_EQ(levers.size(), 1u);
    EXPECT_EQ(levers[0], (std::pair{due, SimId{77}}));
    whorl::Entity m = w.spawn(SimId{4}, Mechanism{.next_flip = 10});
    w.spawn(SimId{5}, Mechanism{});
    EXPECT_EQ(mechanism_phase_done(w, 10),
              (std::vector<std::pair<whorl::Entity, SimId>>{{m, SimId{4}}}));
    EXPECT_TRUE(mechanism_phase_done(w, 9).empty());
    // A switch ending now is no longer running.
    whorl::Entity running = w.spawn(WeaponSlots{11});
    w.spawn(WeaponSlots{10});
    EXPECT_EQ(weapon_switching_actors(w, 10), (std::vector<whorl::Entity>{running}));
}

TEST(Search, DeadCarriersAndOpenPortals) {
    whorl::World w;
    whorl::Entity dead = w.spawn(DeathTrigger{3, 1}, Health{0.0, 10});
    // Health just above zero still counts as alive, so this carrier must not be listed.
    w.spawn(DeathTrigger{4, 1}, Health{0.5, 10});
    auto carriers = death_trigger_dead_carriers(w);
    ASSERT_EQ(carriers.size(), 1u);
    EXPECT_EQ(carriers[0].entity, dead);
    EXPECT_EQ(carriers[0].mechanism, 3u);
    whorl::Entity open = w.spawn(Portal{std::nullopt, 0}, OpensMechanisms{{5, 6}});
    w.spawn(Portal{std::nullopt, 1}, OpensMechanisms{{7}});
    // Has the same 0 as the listed portal but no OpensMechanisms, so there is nothing to report
    // for it.
    w.spawn(Portal{std::nullopt, 0});
    auto portals = open_portal_mechanisms(w);
    ASSERT_EQ(portals.size(), 1u);
    EXPECT_EQ(portals[0].first, open);
    EXPECT_EQ(portals[0].second, (std::vector<std::uint32_t>{5, 6}));
}

TEST(Search, GatheredListsAreCopiesInQueryOrder) {
    whorl::World w;
    whorl::Entity a = w.spawn(SimId{9}, Mechanism{.next_flip = 1});
    whorl::Entity b = w.spawn(SimId{2}, Mechanism{.next_flip = 1});
    w.spawn(SimId{3}, Mechanism{});
    auto list = mechanism_phase_done(w, 1);
    // The order in which the entities received their SimId, not id order.
    EXPECT_EQ(list, (std::vector<std::pair<whorl::Entity, SimId>>{{a, SimId{9}}, {b, SimId{2}}}));
    // Despawning changes the stores the search read, yet the list keeps both entries, so a caller
    // may alter the world while walking it.
    for (auto& [e, id] : list) w.despawn(e);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(mechanism_phase_done(w, 1).empty());
    EXPECT_TRUE(floor_collapse_with_id(w, 1).empty());
    whorl::Entity fc = w.spawn(FloorCollapse{.id = 1});
    w.spawn(FloorCollapse{.id = 2});
    EXPECT_EQ(floor_collapse_with_id(w, 1), (std::vector<whorl::Entity>{fc}));
}

TEST(Search, AnyHoldsSeesOnlyLiveHolders) {
    whorl::World w;
    EXPECT_FALSE(any_holds<Lever>(w));  // no store yet
    whorl::Entity a = w.spawn(Lever{});
    whorl::Entity b = w.spawn(Lever{}, DeathTrigger{3, 1});
    EXPECT_TRUE(any_holds<Lever>(w));
    EXPECT_TRUE(any_holds<DeathTrigger>(w));
    w.remove<Lever>(a);
    // The answer stays true because b still holds a Lever.
    EXPECT_TRUE(any_holds<Lever>(w));
    w.despawn(b);
    // The stores keep holes where the components were: holes hold nothing.
    EXPECT_FALSE(any_holds<Lever>(w));
    EXPECT_FALSE(any_holds<DeathTrigger>(w));
    w.maintain();
    EXPECT_FALSE(any_holds<Lever>(w));
    w.insert(a, Lever{});
    EXPECT_TRUE(any_holds<Lever>(w));
}

// Inventory holders come in id order whatever order their inventories came
// in, the order the weapons system walks the index in.
TEST(Search, InventoryHoldersInIdOrder) {
    whorl::World w;
    const whorl::Entity newer = w.spawn(SimId{8}, Melee{});
    const whorl::Entity older = w.spawn(SimId{3});
    w.spawn(SimId{5});  // no inventory
    w.insert(newer, Inventory{});
    w.insert(older, Inventory{});
    using List = std::vector<std::pair<SimId, whorl::Entity>>;
    EXPECT_EQ(inventory_holder_ids<Inventory>(w, false), (List{{SimId{3}, older}, {SimId{8}, newer}}));
    // With the flag set, holders without Melee drop out: id 3 has an inventory but no Melee.
    EXPECT_EQ(inventory_holder_ids<Inventory>(w, true), (List{{SimId{8}, newer}}));
}
