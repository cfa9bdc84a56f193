/*
 * Writes the demo maps to a scratch directory, loads them back and checks them in two ways. One
 * test inspects the loaded crypt: its navigation graph, its exits and whether rolling is
 * repeatable. The other rolls a plan from seed 1, turns it into commands for a simulation and
 * takes one player from the first floor's start, through a down portal, to extraction on the
 * second floor. Map data thus passes from files to map, plan, commands and finally world state.
 */
#include "demo_data/maps.hpp"

#include <gtest/gtest.h>

#include "support/plan_equal.hpp"

#include "../asset_fixture.hpp"
#include "../sim_fixture.hpp"
#include "gs_sim/maps/run.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

namespace phys = whorl::physics;

TEST(DemoMaps, CryptFirstFloorHasItsShape) {
    testing::ScratchRoot dir("demo_maps");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    const NavGraph& g = *map->nav[0];
    // The alcove is a component of its own; the rest is one.
    const auto sizes = nav_component_sizes(g);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 12u);
    // Both player starts snap, in different components.
    const auto a = nav_nearest_node(g, {300, 500, 0}, 150, 150);
    const auto b = nav_nearest_node(g, {3100, 150, 0}, 150, 150);
    ASSERT_TRUE(a && b);
    EXPECT_NE(g.component[*a], g.component[*b]);
    // The loader added down exits to the escape points.
    std::size_t downs = 0;
    for (const auto& e : map->floors[0].entries) {
        for (const auto& c : e.choices) {
            // Picks of another kind make get_if return null, so the short circuit skips them, and
            // exits that do not lead down are not counted either.
            if (const auto* x = std::get_if<ExitPick>(&c.pick); x && x->down) ++downs;
        }
    }
    EXPECT_EQ(downs, 3u);
    EXPECT_TRUE(map->floors[1].zone);
    EXPECT_TRUE(load_crypt_map_complete(dir.root(), *dungeon_def_lookup("castle")));
    // One seed, one plan.
    const MonsterFlies flies = monster_flies_by_table(dir.root());
    // Both rolls share the map, the seed and the flies table, so a difference could only come from
    // the roll itself.
    EXPECT_EQ(crypt_roll_floors(*map, 7, flies), crypt_roll_floors(*map, 7, flies));
}

// Walks the player to a point by placing it there and interacting until the
// portal takes it.
TEST(DemoMaps, SeedOneDescendsAndExtracts) {
    testing::ScratchRoot dir("demo_run");
    ASSERT_TRUE(gs_demo::write_demo_maps(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    const RunPlan plan = crypt_roll_floors(*map, 1, monster_flies_by_table(dir.root()));
    ASSERT_EQ(plan.floors.size(), 2u);

    testing::Sim sim(1);
    sim.world().insert_resource(GameData{});
    const SimId player = sim.spawn(Kind::Player, plan.floors[0].start);
    sim.world().insert(sim.entity(player), Health{100, 100});
    for (SimCommand& c : crypt_plan_commands(&*map, plan.floors, {}).commands) sim.push(std::move(c));
    sim.push(cmd::StartRunClock{600});
    sim.tick();
    ASSERT_TRUE(sim.world().has<RunStatus>(sim.entity(player)));
    EXPECT_GT(whorl::query<const MapPiece&>(sim.world()).count(), 0u);

    auto portal_of = [&](std::uint8_t kind, std::uint32_t floor) -> std::optional<SimId> {
        std::optional<SimId> found;
        // Floors are told apart by x alone: floor 0 is searched strictly between -60000 and
        // -40000, floor 1 between 90000 and 110000.
        const float x0 = floor == 0 ? -60000.0f : 90000.0f;
        for (const auto& [id, e] : sim.world().resource<SimIndex>().snapshot()) {
            const Portal* p = sim.world().get<Portal>(e);
            const auto* pos = sim.world().get<phys::Position>(e);
            // A portal of kind 0 counts only if it has a destination; the first match in snapshot
            // order is kept.
            if (p && p->kind == kind && pos && pos->value.x > x0 && pos->value.x < x0 + 20000 &&
                (kind != 0 || p->destination) && !found)
                found = id;
        }
        return found;
    };
    // Returns the ticks completed before the floor change was seen, or before the player was found
    // gone; a result equal to the budget means neither was seen in time.
    auto walk_and_use = [&](SimId portal, int budget) {
        for (int t = 0; t < budget; ++t) {
            if (!sim.world().resource<SimIndex>().contains(player)) return t;
            // The position is set again before every tick, so movement during a tick cannot carry
            // the player away from the portal.
            const glm::vec3 target = sim.pos(portal) + glm::vec3(0, 0, 2);
            sim.world().get_mut<phys::Position>(sim.entity(player))->value = target;
            sim.push(cmd::Interact{player, portal});
            const std::uint32_t before = sim.world().get<RunStatus>(sim.entity(player))->floor;
            sim.tick();
            // The tick may have removed the player, so the index is checked before RunStatus is
            // read.
            if (sim.world().resource<SimIndex>().contains(player) &&
                sim.world().get<RunStatus>(sim.entity(player))->floor != before)
                return t;
        }
        return budget;
    };
    const auto down = portal_of(0, 0);
    ASSERT_TRUE(down) << "seed 1 rolls no down portal";
    const int descend = walk_and_use(*down, 300);
    ASSERT_LT(descend, 300);
    EXPECT_EQ(sim.world().get<RunStatus>(sim.entity(player))->floor, 1u);
    const auto out = portal_of(1, 1);
    ASSERT_TRUE(out);
    const int extract = walk_and_use(*out, 300);
    EXPECT_LT(descend + extract, 600);
    EXPECT_FALSE(sim.world().resource<SimIndex>().contains(player));
    bool extracted = false;
    for (const auto& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == SimEventKind::RunEnded && e.ids[0] == player && e.bytes[0] == kOutcomeExtracted)
            extracted = true;
    }
    EXPECT_TRUE(extracted);
}

}  // namespace
}  // namespace gs_sim
