/*
 * Checks that the demo item set is playable from end to end: its tables build into game data,
 * classes start with the expected gear, loot and merchants yield goods, and a thrown flask hurts
 * its target. Two of the tests take the tables in memory from a small generated cache with the
 * demo items written over it. The last one runs the tool that writes a demo data root to disk,
 * then loads that root the way a real one is loaded.
 */
#include "demo_data/items.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_tables.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/items/class_tables.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/merchant.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::ScratchRoot;
using testing::Sim;

// The demo root's tables: the generated cache with the demo item set.
ConfigTables demo_tables() {
    // Two rows a table keep the generated part small. The demo items are added after parsing, on
    // the finished tables.
    ConfigCacheShape shape;
    shape.rows_per_table = 2;
    auto t = parse_config_tables(generate_config_cache(shape));
    // A function that returns a value cannot use ASSERT_TRUE, so a failed parse is recorded and
    // the caller goes on with empty tables instead of reading an error as a value.
    EXPECT_TRUE(t);
    ConfigTables out = t ? std::move(*t) : ConfigTables{};
    gs_demo::demo_item_tables(out);
    return out;
}

// The worn lists are compared in order, so the kit's sequence matters as well as its contents.
// Rolled stats are checked against lower bounds, since their exact value depends on the roll.
TEST(DemoItems, EveryClassStartsWithItsKit) {
    const ConfigTables t = demo_tables();
    auto g = game_data_build(t);
    ASSERT_TRUE(g) << g.error().chain();
    using C = EnRoleCareerType;
    using namespace gs_demo;
    struct Case {
        C career;
        std::vector<std::int32_t> worn;
        std::size_t bag;
        double weapon_attack_at_least;  // the weapon's rolled attack
    };
    // The fighting classes hold the sword and shield; the wizard and the lich
    // their staffs; the rogue its crossbow, with two stacks of bolts in the bag.
    const Case cases[] = {
        {C::EN_ROLE_CAREER_FIGHTER, {kDemoSword, kDemoShield, kDemoArmour}, 3, 20.0},
        {C::EN_ROLE_CAREER_DRUID_PANTHER, {kDemoSword, kDemoShield, kDemoArmour}, 3, 20.0},
        {C::EN_ROLE_CAREER_WIZARD, {kDemoKitFireStaff, kDemoArmour}, 3, 9.0},
        {C::EN_ROLE_CAREER_LICH, {kDemoKitThunderRod, kDemoArmour}, 3, 9.0},
        {C::EN_ROLE_CAREER_ROGUE, {kDemoKitCrossbow, kDemoArmour}, 5, 22.0},
    };
    for (const Case& c : cases) {
        auto role = class_tables_playable_role(t, c.career);
        ASSERT_TRUE(role) << role.error().chain();
        auto sheet = class_tables_starting_sheet(t, *role, 1, *(*g)->rolls);
        ASSERT_TRUE(sheet) << sheet.error().chain();
        // The career number is printed on failure, because the loop runs the same checks for five
        // classes.
        EXPECT_EQ(sheet->worn, c.worn) << c.career.number();
        EXPECT_GT(attr_map_get(sheet->attributes, "affix_defend_max_health_base"), 110.0);
        EXPECT_GE(attr_map_get(sheet->attributes, "affix_attack_right_weapon_attack"), c.weapon_attack_at_least)
            << c.career.number();
        auto bag = class_tables_default_bag_items(t, *role);
        ASSERT_TRUE(bag);
        EXPECT_EQ(bag->size(), c.bag) << c.career.number();
    }
    // A fixed seed makes the rolls below the same in each run.
    SimRng rng = sim_rng_new(7);
    std::size_t dropped = 0;
    for (int i = 0; i < 20; ++i) {
        for (const std::uint32_t source : {gs_demo::kDemoTableChest, gs_demo::kDemoFallbackChest, gs_demo::kDemoMonsterLoot}) {
            auto drops = roll_loot_source((*g)->loot, static_cast<std::int32_t>(source), rng);
            // A roll may give nothing but must not fail. With 60 rolls over three sources, more
            // than 20 drops are asked for in all, not one from each.
            ASSERT_TRUE(drops) << drops.error().chain();
            dropped += drops->size();
        }
    }
    EXPECT_GT(dropped, 20u);
    EXPECT_GE(merchant_roll_goods(t, 1).size(), 5u);
}

// Takes one flask the whole way: blueprint files on disk, throwable specs, a bag entry, the throw
// command and the damage on landing.
TEST(DemoItems, AFlaskThrownAtADummyHurtsIt) {
    ScratchRoot scratch{"demo_items"};
    // The specs are read from blueprint files as well as tables, so the files must be written
    // before the load.
    ASSERT_TRUE(gs_demo::write_demo_throwables(scratch.path));
    ConfigTables t = demo_tables();
    ThrowableSpecsLoad load = throwables_load_specs(t, scratch.root());
    ASSERT_EQ(load.specs.size(), 4u) << throwables_load_summary(load);
    // The tables are moved away here, so this has to come after the spec load, which still needs
    // them.
    auto g = game_data_build(std::move(t));
    ASSERT_TRUE(g);

    Sim sim;
    sim.world().insert_resource(GameData{*g});
    sim.world().insert_resource(ThrowableSpecs{std::move(load.specs)});
    sim.floor();
    const SimId player = sim.spawn(Kind::Player, {0, 0, 90});
    const SimId dummy = sim.spawn(Kind::Dummy, {450, 0, 90});
    sim.push(cmd::MakeCombatant{Combatant{}, dummy, 200.0});
    const CharacterSheet sheet{EnRoleCareerType::EN_ROLE_CAREER_FIGHTER,
                               {{"affix_defend_max_health_base", 100.0}}};
    // Pushed commands take effect on the next tick. The tick must run before the flasks are added,
    // because that call works on the player's inventory directly.
    sim.push(cmd::InventoryEdit{edit::SetInventory{sheet, Inventory{10, 5, {}, {}}, player}});
    sim.tick();
    inventory_add_item(sim.world(), player, gs_demo::kDemoBurstFlask, 2);
    const Inventory& inv = *sim.world().get<Inventory>(sim.entity(player));
    // Two flasks share one stack and so one uid, which the throw command names.
    ASSERT_EQ(inv.bag.size(), 1u);
    sim.push(cmd::ThrowItem{player, inv.bag[0].item.uid});
    bool landed = false;
    // Waits at most 120 ticks, or 4 s, and stops on the landing tick, so the health below is read
    // straight after the burst.
    for (int i = 0; i < 120 && !landed; ++i) {
        sim.tick();
        for (const auto& e : sim.world().resource<SimEvents>().events())
            landed = landed || e.kind == SimEventKind::ThrowLanded;
    }
    ASSERT_TRUE(landed);
    // The dummy began with 200 and the burst takes 40.
    EXPECT_EQ(sim.world().get<Health>(sim.entity(dummy))->current, 160.0);
    // Fetched again from the world, not through the reference taken before the ticks. One of the
    // two flasks is spent.
    EXPECT_EQ(sim.world().get<Inventory>(sim.entity(player))->bag[0].item.count, 1);
}

// Skipped, not failed, when the tool has not been built, as it is a separate program found by its
// path in the build directory.
TEST(DemoItems, TheDemoDataRootHasThem) {
    const auto tool = std::filesystem::path(GS_BINARY_DIR) / "make_demo_data";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "make_demo_data is not built";
    ScratchRoot s("demo_items_root");
    // The root's path is quoted for the shell. Only standard output is dropped, so the tool's
    // error messages still reach the test log.
    ASSERT_EQ(std::system((tool.string() + " '" + s.path.string() + "' >/dev/null").c_str()), 0);
    auto tables = load_config_tables(s.path);
    ASSERT_TRUE(tables);
    // Passed without a move, because the spec load below reads the same tables again.
    EXPECT_TRUE(game_data_build(*tables));
    const ThrowableSpecsLoad load = throwables_load_specs(*tables, s.root());
    // The demo's four, the burning flask the first flask key throws, and the
    // arena armory's two "_0101" flasks.
    EXPECT_EQ(load.specs.size(), 7u) << throwables_load_summary(load);
}

}  // namespace
}  // namespace gs_sim
