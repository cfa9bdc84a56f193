/*
 * Checks planned monsters from their plan entry to the spawned entity. The first test only
 * converts an entry into spawn options. The second sends such options through a Sim as commands
 * and reads the resulting components back. The third writes demo data to a scratch folder, rolls a
 * crypt from it, builds one template per kind and compares the spawned monsters with the plan,
 * relying on ids coming back in plan order.
 */
#include "gs_sim/monsters/monster_spawns.hpp"

#include <gtest/gtest.h>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/maps/demo_maps.hpp"
#include "gs_sim/monsters/demo_monsters.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/monsters/summon_readers.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

TEST(MonsterSpawns, PlanOptions) {
    PlannedMonster m;
    EXPECT_EQ(monster_plan_options(m).dormant, 2);  // the kind's own default
    EXPECT_FALSE(monster_plan_options(m).trigger_mode);  // no mechanism: no mode
    EXPECT_FALSE(monster_plan_options(m).wander);
    // An explicit false differs from unset: the unset entry converted to 2 above, this one
    // converts to 0.
    m.dormant = false;
    m.dormant_sight = 700.0f;
    m.wander_radius = 250.0f;
    m.mechanism = 1003;
    auto patrol = std::make_shared<Patrol>();
    patrol->points = {Float4{1, 2, 3, 0}, Float4{4, 5, 6, 0}};
    patrol->mode = 1;
    m.patrol = patrol;
    // A snapshot: the trigger and wander set further down do not reach it, so those checks convert
    // the entry again.
    const MonsterSpawnOptions o = monster_plan_options(m);
    EXPECT_EQ(o.dormant, 0);
    EXPECT_EQ(o.radius, 700.0f);
    EXPECT_EQ(o.second_radius, 250.0f);
    EXPECT_EQ(o.death_trigger, 1003u);
    ASSERT_TRUE(o.patrol_route);
    EXPECT_EQ(o.patrol_route->points, (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(o.flags, 1);
    EXPECT_EQ(o.trigger_mode, 1);  // the entry's default mode
    m.trigger = 3;
    m.wander = false;
    EXPECT_EQ(monster_plan_options(m).trigger_mode, 3);
    // The option is an optional, so EXPECT_FALSE would pass on an empty one; comparing with false
    // demands a held value.
    EXPECT_EQ(monster_plan_options(m).wander, false);
}

// The trigger mode and the wander flag reach the spawned monster: its death
// trigger takes the entry's mode over the command's, and a wander flag
// overrides its kind's (a kind without a record may wander).
TEST(MonsterSpawns, TriggerModeAndWanderReachTheMonster) {
    struct Case {
        std::optional<std::uint8_t> mode;
        std::optional<bool> wander;
        std::uint8_t want_mode;
        bool want_wander;
    };
    // With nothing set, the mode falls back to the 2 in the command below. The last case shows
    // that 0 counts as a set mode: it stays 0 and does not fall back to 2.
    for (const Case& c : {Case{std::nullopt, std::nullopt, 2, true}, Case{4, false, 4, false},
                          Case{0, true, 0, true}}) {
        testing::Sim sim;
        const SimId id = sim.spawn(Kind::Monster, {0, 0, 90});
        sim.push(cmd::MakeCombatant{Combatant{}, id, 10.0});
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(), id});
        MonsterSpawnOptions o;
        o.death_trigger = 7;
        o.trigger_mode = c.mode;
        o.wander = c.wander;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 2, id});
        sim.tick();
        const whorl::Entity e = sim.entity(id);
        ASSERT_NE(sim.world().get<DeathTrigger>(e), nullptr);
        EXPECT_EQ(sim.world().get<DeathTrigger>(e)->mode, c.want_mode);
        ASSERT_NE(sim.world().get<MonsterAi>(e), nullptr);
        EXPECT_EQ(sim.world().get<MonsterAi>(e)->wanderable, c.want_wander);
    }
}

// The demo crypt rolled with seed 1: every planned monster whose kind the
// demo builds stands where the plan puts it, with its kit and curve health.
TEST(MonsterSpawns, TheDemoCryptPlansMonstersFromBuiltKits) {
    testing::ScratchRoot dir("monster_spawns_demo");
    ASSERT_TRUE(write_demo_maps(dir.path));
    ASSERT_TRUE(write_demo_monsters(dir.path));
    auto map = load_crypt_map_complete(dir.root(), *dungeon_def_lookup("crypt"));
    ASSERT_TRUE(map) << map.error().chain();
    const RunPlan plan = crypt_roll_floors(*map, 1, monster_flies_by_table(dir.root()));
    ASSERT_FALSE(plan.floors.empty());

    const MonsterBpTable bps = load_monster_bp(dir.root());
    const RootMotionTable motion = load_root_motion(dir.root());
    KitBuild ctx = KitBuild::at(dir.root(), bps, motion);
    MonsterKinds kinds;
    // Counts monsters, not kinds: two of one kind add 2, though their template is built once.
    std::size_t expected = 0;
    for (const PlannedMonster& m : plan.floors[0].monsters) {
        if (!kinds.contains(m.name)) {
            const auto row = monster_table_lookup(m.name);
            auto kit = row ? monster_kit_build(ctx, *row) : whorl::Result<MonsterKit>();
            const auto* curve = ctx.curve_table();
            const auto* stats = kit && curve ? monster_curve_row_find(*curve, m.name, kit->bp.get()) : nullptr;
            // Skipped before the count, and no template is stored, so a later monster of this kind
            // tries the build again.
            if (!kit || stats == nullptr) continue;
            const CurveStats s = monster_curve_stats(*stats);
            // Moves the kit away, so the row lookup that reads its bp has to come first.
            kinds[m.name] = MonsterTemplate{std::move(*kit), s.combatant, s.max_health, s.move_speed, 0, 0, nullptr};
        }
        expected += 1;
    }
    // With nothing expected, the size check and the loop below would pass without testing a
    // monster.
    ASSERT_GT(expected, 0u) << "the demo plan places kinds the demo builds";

    testing::Sim sim(1);
    const std::vector<SimId> ids = monsters_spawn_planned(sim.world(), plan.floors[0], kinds);
    // Must stop the test on a mismatch, since the loop indexes ids by this count.
    ASSERT_EQ(ids.size(), expected);
    std::size_t i = 0;
    for (const PlannedMonster& m : plan.floors[0].monsters) {
        // A skipped monster has no id, so i must not advance. For a plan A, B, A with B unbuilt,
        // ids[0] and ids[1] belong to the first and third entries.
        if (!kinds.contains(m.name)) continue;
        const whorl::Entity e = sim.entity(ids[i++]);
        const MonsterKit* kit = sim.world().get<MonsterKit>(e);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->name, m.name);
        EXPECT_EQ(sim.world().get<Health>(e)->max, kinds[m.name].health);
        // i has already moved on to the next monster, hence the step back.
        EXPECT_EQ(sim.pos(ids[i - 1]), m.pos);
        EXPECT_TRUE(sim.world().has<MonsterAi>(e));
    }
}

}  // namespace
}  // namespace gs_sim
