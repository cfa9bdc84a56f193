/*
 * Drives the respawn system by hand: a monster is built through commands, marked to return and
 * killed by setting its health, and then respawn_system is called directly. A dead marked monster
 * moves into the PendingRespawns list with the tick it is due, and once that tick has come the
 * system spawns a new one from the snapshot. Results are read from the components and from the
 * Spawned events, whose order is the order of return.
 */
#include "gs_sim/combat/respawn.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/events.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// A monster placed as the presentation places one, marked to come back.
SimId monster(Sim& sim, glm::vec3 at, float delay, bool with_loot = false) {
    SimId id = sim.spawn(Kind::Monster, at, 250.0f);
    Combatant c;
    c.defence[6] = 9.0;
    execute_command(sim.world(), cmd::MakeCombatant{c, id, 80.0});
    execute_command(sim.world(), cmd::SetAim{id, 1.5f, 0.0f});
    auto kit = std::make_unique<MonsterKit>();
    kit->name = "Ghoul";
    execute_command(sim.world(), cmd::SetMonsterKit{std::move(kit), id, 11, 22});
    if (with_loot) execute_command(sim.world(), cmd::SetLootSource{id, 300});
    // The mark comes last, because ScheduleRespawn ignores a monster that still lacks its parts.
    execute_command(sim.world(), cmd::ScheduleRespawn{MonsterSpawnOptions{}, 0, id, delay});
    return id;
}

void kill(Sim& sim, SimId id) { sim.world().get_mut<Health>(sim.entity(id))->current = 0.0; }

// Lists monsters in spawn order, originals included, so the return of a single monster is at index
// 1.
std::vector<SimId> spawned_monsters(Sim& sim) {
    std::vector<SimId> out;
    for (const auto& e : sim.world().resource<SimEvents>().events()) {
        if (e.kind == SimEventKind::Spawned && e.bytes[0] == static_cast<std::uint8_t>(Kind::Monster))
            out.push_back(e.ids[0]);
    }
    return out;
}

TEST(Respawn, FiveSecondsLaterUnderANewIdAndMarkedAgain) {
    Sim sim;
    SimId m = monster(sim, {100, 0, 0}, 5.0f, true);
    kill(sim, m);
    const std::uint64_t n = sim.world().resource<TickCount>().value;
    respawn_system(sim.world());
    ASSERT_EQ(sim.world().resource<PendingRespawns>().list.size(), 1u);
    // At 30 ticks a second, 5 s are 5 * 30 = 150 ticks.
    EXPECT_EQ(sim.world().resource<PendingRespawns>().list[0].first, n + 150);
    EXPECT_FALSE(sim.world().has<Respawn>(sim.entity(m)));  // not collected twice
    respawn_system(sim.world());
    EXPECT_EQ(sim.world().resource<PendingRespawns>().list.size(), 1u);

    // Moving the counter to the due tick saves running 150 ticks; the system judges by this
    // counter.
    sim.world().resource_mut<TickCount>().value = n + 150;
    respawn_system(sim.world());
    auto spawned = spawned_monsters(sim);
    ASSERT_EQ(spawned.size(), 2u);
    const SimId back = spawned[1];
    EXPECT_NE(back, m);
    whorl::Entity e = sim.entity(back);
    const whorl::World& w = sim.world();
    EXPECT_EQ(w.get<Health>(e)->current, 80.0);
    EXPECT_EQ(w.get<Combatant>(e)->defence[6], 9.0);
    EXPECT_EQ(w.get<Aim>(e)->yaw, 1.5f);
    EXPECT_EQ(w.get<MonsterKit>(e)->name, "Ghoul");
    EXPECT_EQ(w.get<MonsterAi>(e)->spawn_value, 11u);
    EXPECT_EQ(w.get<MonsterAi>(e)->spawn_location, glm::vec3(100, 0, 0));
    EXPECT_EQ(w.get<LootSource>(e)->source, 300u);
    EXPECT_TRUE(w.has<Respawn>(e));
    EXPECT_TRUE(w.resource<PendingRespawns>().list.empty());
    EXPECT_TRUE(w.is_alive(sim.entity(m)));  // the old body stays
}

TEST(Respawn, ZeroDelaySameTickAndOrderBySimId) {
    Sim sim;
    SimId a = monster(sim, {0, 0, 0}, 0.0f);
    SimId b = monster(sim, {500, 0, 0}, -3.0f);  // negative counts as 0
    // The later monster dies first, so the order checked below cannot come from the order of
    // death.
    kill(sim, b);
    kill(sim, a);
    // One call both collects and respawns, since a due tick equal to the current one counts as
    // due.
    respawn_system(sim.world());
    auto spawned = spawned_monsters(sim);
    ASSERT_EQ(spawned.size(), 4u);
    EXPECT_EQ(sim.world().get<MonsterAi>(sim.entity(spawned[2]))->spawn_location, glm::vec3(0, 0, 0));
    EXPECT_EQ(sim.world().get<MonsterAi>(sim.entity(spawned[3]))->spawn_location, glm::vec3(500, 0, 0));
    EXPECT_FALSE(sim.world().has<LootSource>(sim.entity(spawned[2])));
}

TEST(Respawn, TheSecondMarkWinsAndIncompleteMonstersAreIgnored) {
    Sim sim;
    SimId m = monster(sim, {0, 0, 0}, 5.0f);
    execute_command(sim.world(), cmd::ScheduleRespawn{MonsterSpawnOptions{}, 0, m, 1.0f});
    EXPECT_EQ(sim.world().get<Respawn>(sim.entity(m))->snapshot->delay, 1.0f);
    // A monster without a combatant record and kit cannot be marked, nor can an id that names
    // nothing; both requests are dropped without a notice.
    SimId bare = sim.spawn(Kind::Monster, {0, 0, 0});
    execute_command(sim.world(), cmd::ScheduleRespawn{MonsterSpawnOptions{}, 0, bare, 1.0f});
    execute_command(sim.world(), cmd::ScheduleRespawn{MonsterSpawnOptions{}, 0, SimId{999}, 1.0f});
    EXPECT_FALSE(sim.world().has<Respawn>(sim.entity(bare)));
    EXPECT_TRUE(sim.notices().empty());
}

TEST(Respawn, SplitKeepsOrder) {
    // The limit 4 parts 5, 1, 9, 3 into 1, 3 and 5, 9, each in incoming order.
    PendingList list;
    for (std::uint64_t due : {5u, 1u, 9u, 3u}) list.emplace_back(due, nullptr);
    auto [due, waiting] = respawn_split_due(std::move(list), 4);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].first, 1u);
    EXPECT_EQ(due[1].first, 3u);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].first, 5u);
}

}  // namespace
}  // namespace gs_sim
