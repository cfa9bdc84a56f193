#include "gs_sim/tick/world_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/state_hash.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/sim_fixture.hpp"
#include "support/world_hash_diff.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

template <class T>
std::uint64_t hash_one(const T& v) {
    StateHasher h;
    hash_value(h, v);
    return h.value();
}

struct Sample {
    std::optional<float> a;
    std::variant<int, float> b;
    std::vector<glm::vec3> c;
};

TEST(StateHash, FieldsCountByTheirBitsAndShapes) {
    // Equal numbers with other bits differ; so do which optional or variant
    // alternative is held, with equal payload bits.
    EXPECT_NE(hash_one(0.0f), hash_one(-0.0f));
    EXPECT_NE(hash_one(std::nanf("1")), hash_one(std::nanf("2")));
    EXPECT_EQ(hash_one(Sample{1.0f, 2, {{1, 2, 3}}}), hash_one(Sample{1.0f, 2, {{1, 2, 3}}}));
    EXPECT_NE(hash_one(Sample{1.0f, 2, {}}), hash_one(Sample{std::nullopt, 2, {}}));
    EXPECT_NE(hash_one(Sample{{}, 0, {}}), hash_one(Sample{{}, 0.0f, {}}));
    EXPECT_NE(hash_one(Sample{{}, 0, {{0, 0, 0}}}), hash_one(Sample{{}, 0, {}}));
    // An unordered container hashes the same whatever order it holds.
    std::unordered_map<int, int> x, y;
    for (int i = 0; i < 50; ++i) x[i] = i * 3;
    for (int i = 49; i >= 0; --i) y[i] = i * 3;
    y.rehash(512);
    EXPECT_EQ(hash_one(x), hash_one(y));
    y[7] = 0;
    EXPECT_NE(hash_one(x), hash_one(y));
}

// A small fight: two fighters, a monster, a projectile, loot on the floor.
void stage(Sim& sim) {
    sim.floor();
    sim.tick();
    for (int k = 0; k < 3; ++k) {
        const SimId id = sim.spawn(k == 2 ? Kind::Monster : Kind::Player, {k * 120.0f, 0, 90});
        Combatant c;
        c.attack[12] = 30.0;
        c.attack[19] = 1.0;
        sim.push(cmd::MakeCombatant{c, id, 500.0});
    }
    sim.tick();
    const auto snapshot = sim.world().resource<SimIndex>().snapshot();
    for (const auto& [id, e] : snapshot) {
        if (sim.world().has<Melee>(e)) sim.world().get_mut<Melee>(e)->attack_request = 0;
    }
    ProjectileSpec s;
    s.speed_keys = {{0.0f, 600.0f}};
    s.lifetime_secs = 1.0f;
    s.radius = 5.0f;
    s.attacker_stats[12] = 10.0;
    projectile_spawn(sim.world(), snapshot.front().first, s, {0, -300, 90}, {0, 1, 0}, std::nullopt,
                     {}, std::nullopt);
    world_items_spawn_chest(sim.world(), {300, 300, 0}, 0);
}

TEST(WorldHash, TwoRunsOfOneScriptAgreeEveryTick) {
    Sim a(3), b(3);
    stage(a);
    stage(b);
    for (int t = 0; t < 60; ++t) {
        a.tick();
        b.tick();
        const auto pa = world_hash_parts(a.world()), pb = world_hash_parts(b.world());
        ASSERT_EQ(support::world_hash_first_difference(pa, pb), std::nullopt) << "tick " << t;
        ASSERT_EQ(world_hash(a.world()), world_hash(b.world()));
    }
}

TEST(WorldHash, NamesThePieceWhereTwoRunsPart) {
    Sim a(3), b(3);
    stage(a);
    stage(b);
    a.tick(5);
    b.tick(5);
    const auto [id, e] = b.world().resource<SimIndex>().snapshot().front();
    Health& h = *b.world().get_mut<Health>(e);
    h.current = std::nextafter(h.current, 0.0);
    EXPECT_NE(world_hash(a.world()), world_hash(b.world()));
    EXPECT_EQ(support::world_hash_first_difference(world_hash_parts(a.world()), world_hash_parts(b.world())),
              "SimId " + std::to_string(id.value) + " gs_sim::Health");
    // A marker counts by its presence: a death already turned into soul
    // energy is not the same world as one still to be.
    Sim m(3);
    stage(m);
    m.tick(5);
    const auto [marked_id, marked] = m.world().resource<SimIndex>().snapshot().front();
    m.world().insert(marked, SoulReleased{});
    EXPECT_EQ(support::world_hash_first_difference(world_hash_parts(a.world()), world_hash_parts(m.world())),
              "SimId " + std::to_string(marked_id.value) + " gs_sim::SoulReleased");
    // A different seed is a different stream, even before it is drawn from.
    Sim c(4);
    stage(c);
    c.tick(5);
    EXPECT_EQ(support::world_hash_first_difference(world_hash_parts(a.world()), world_hash_parts(c.world())),
              "gs_sim::SimRng");
}

// Every simulation component that the tick leaves on an entity is hashed; a
// new component shows up here until it joins the hash.
TEST(WorldHash, CoversEveryComponentInUse) {
    Sim sim;
    stage(sim);
    sim.tick(20);
    EXPECT_EQ(world_hash_unhashed_stores(sim.world()), std::vector<std::string>{});
}

}  // namespace
}  // namespace gs_sim
