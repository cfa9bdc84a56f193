#include "gs_sim/skills/class_skills.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

TEST(ClassSkillPower, SpendAndGainStayInRange) {
    Sim sim;
    whorl::Entity e = sim.entity(sim.spawn(Kind::Dummy, {}));
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    class_skills_gain_power(sim.world(), e);  // no power: nothing
    EXPECT_FALSE(sim.world().has<Power>(e));

    sim.world().insert(e, Power{30.0, 100.0, 0.0, 0});
    class_skills_spend_power(sim.world(), e, 50.0);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    class_skills_spend_power(sim.world(), e, -5.0);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 0.0);
    for (double expected : {20.0, 40.0, 60.0, 80.0, 100.0, 100.0}) {
        class_skills_gain_power(sim.world(), e);
        EXPECT_EQ(class_skills_power_of(sim.world(), e), expected);
    }
    sim.world().insert(e, Power{95.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 1});
    class_skills_gain_power(sim.world(), e);
    EXPECT_EQ(class_skills_power_of(sim.world(), e), 115.0);
}

TEST(ClassSkillPower, SlotsOfTheKinds) {
    struct Case {
        SkillKind kind;
        std::uint8_t slot;
    };
    for (const Case& c : {Case{5, 0}, Case{6, 1}, Case{7, 0}, Case{11, 1}, Case{12, 0},
                          Case{27, 1}, Case{28, 1}, Case{24, 0}, Case{31, 1}, Case{2, 0}}) {
        EXPECT_EQ(class_skill_slot(c.kind), c.slot) << int(c.kind);
    }
}

}  // namespace
}  // namespace gs_sim
