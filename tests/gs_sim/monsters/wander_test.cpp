#include "gs_sim/monsters/wander.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// Runs wander_system alone on a world whose clock stands at `tick`. The
// stream of seed 0 starts with the words a79a3b6c, b585f767, bad8c037,
// 7746a55f; a heading is the top 24 bits of a word as a fraction of a turn:
// 0.654697, 0.709075, 0.729870 and 0.465922 of a turn, whose cosines and
// sines are below.
TEST(Wander, IntervalZeroAndOneDrawEveryTickOutsideTheIndexNothingMoves) {
    Sim sim;
    auto& w = sim.world();
    SimId one = sim.spawn(Kind::Wanderer, {0, 0, 1000});
    SimId zero = sim.spawn(Kind::Wanderer, {500, 0, 1000});
    w.get_mut<Wander>(sim.entity(one))->interval = 1;
    w.get_mut<Wander>(sim.entity(zero))->interval = 0;
    whorl::Entity stray = w.spawn();  // never entered in SimIndex
    w.insert(stray, Wander{1});
    w.insert(stray, MoveInput{});
    ASSERT_EQ(w.resource<SimRng>(), SimRng(0)) << "nothing drew before the wander system";

    struct Case {
        std::uint64_t tick;
        SimId id;
        glm::vec2 dir;
    };
    // Ascending ids draw in turn, every tick for an interval of 1 and of 0.
    const Case cases[] = {
        {7, one, {-0.563656f, -0.826009f}},
        {7, zero, {-0.254313f, -0.967122f}},
        {8, one, {-0.126145f, -0.992012f}},
        {8, zero, {-0.977164f, 0.212488f}},
    };
    for (std::uint64_t tick : {7u, 8u}) {
        w.resource_mut<TickCount>().value = tick;
        wander_system(w);
        for (const Case& c : cases) {
            if (c.tick != tick) continue;
            EXPECT_NEAR(sim.input(c.id).dir.x, c.dir.x, 1e-5f) << tick;
            EXPECT_NEAR(sim.input(c.id).dir.y, c.dir.y, 1e-5f) << tick;
        }
    }
    EXPECT_EQ(w.get<MoveInput>(stray)->dir, glm::vec2(0.0f));
}

TEST(Wander, OffTicksKeepTheHeading) {
    Sim sim;
    auto& w = sim.world();
    SimId a = sim.spawn(Kind::Wanderer, {0, 0, 1000});
    w.get_mut<Wander>(sim.entity(a))->interval = 3;
    w.resource_mut<TickCount>().value = 3;
    wander_system(w);
    const glm::vec2 drawn = sim.input(a).dir;
    const SimRng before = w.resource<SimRng>();
    for (std::uint64_t t : {4u, 5u}) {
        w.resource_mut<TickCount>().value = t;
        wander_system(w);
        EXPECT_EQ(sim.input(a).dir, drawn);
    }
    SimRng after = w.resource<SimRng>();
    SimRng b2 = before;
    EXPECT_EQ(after.next_u32(), b2.next_u32());  // no word drawn off the interval
}

}  // namespace
}  // namespace gs_sim
