#include "gs_sim/monsters/wander.hpp"

#include <gtest/gtest.h>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

// Runs wander_system alone on a world whose clock stands at `tick`.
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

    SimRng expect = w.resource<SimRng>();
    for (std::uint64_t tick : {7u, 8u}) {
        w.resource_mut<TickCount>().value = tick;
        wander_system(w);
        for (SimId id : {one, zero}) {  // ascending ids draw in turn
            float a = static_cast<float>(expect.next_u32() >> 8) * 0x1.0p-24f * 2.0f *
                      3.14159265358979f;
            EXPECT_FLOAT_EQ(sim.input(id).dir.x, std::cos(a)) << tick;
            EXPECT_FLOAT_EQ(sim.input(id).dir.y, std::sin(a)) << tick;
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
