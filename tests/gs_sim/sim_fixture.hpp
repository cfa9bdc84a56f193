#pragma once
// A simulation world for tests: the plugin with seed 0 and helpers to queue
// commands, run ticks and look at actors.
#include <gtest/gtest.h>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim::testing {

class Sim {
public:
    explicit Sim(std::uint64_t seed = 0) { app.add_plugins(SimPlugin(seed)); }
    whorl::World& world() { return app.world(); }
    void push(SimCommand c) { world().resource_mut<CommandQueue>().push(std::move(c)); }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(whorl::run_schedule(world(), SimTick));
    }
    SimId spawn(Kind kind, glm::vec3 at, float speed = 300.0f) {
        return spawn_actor(world(), kind, at, speed);
    }
    whorl::Entity entity(SimId id) { return *world().resource<SimIndex>().get(id); }
    glm::vec3 pos(SimId id) { return world().get<whorl::physics::Position>(entity(id))->value; }
    CharacterState& state(SimId id) { return *world().get_mut<CharacterState>(entity(id)); }
    MoveInput& input(SimId id) { return *world().get_mut<MoveInput>(entity(id)); }
    // A static box given by its lower and upper corners.
    void box(glm::vec3 lo, glm::vec3 hi) {
        push(cmd::SpawnLevelBox{(lo + hi) * 0.5f, (hi - lo) * 0.5f});
    }
    // A floor whose top is at z = 0.
    void floor() { box({-10000, -10000, -100}, {10000, 10000, 0}); }
    std::vector<SimEvent> notices() {
        std::vector<SimEvent> out;
        for (const auto& e : world().resource<SimEvents>().events()) {
            if (e.kind == SimEventKind::Notice) out.push_back(e);
        }
        return out;
    }

    whorl::App app;
};

}  // namespace gs_sim::testing
