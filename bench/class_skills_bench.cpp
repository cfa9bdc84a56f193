// The class skills' upkeep for one tick: four heroes running Blizzard, Oracle,
// Wraith Ring and Blade Waltz among 200 combatants (the target is under
// 100 us a tick on average). The running skills are restarted when they end,
// so every tick does the same kind of work.
#include <benchmark/benchmark.h>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace {

using namespace gs_sim;

struct Scene {
    whorl::App app;
    std::vector<whorl::Entity> heroes;

    Scene() {
        app.add_plugins(SimPlugin(1));
        whorl::World& w = app.world();
        for (int i = 0; i < 196; ++i) {
            const SimId id = spawn_actor(w, Kind::Monster,
                                         {static_cast<float>(i % 14) * 120.0f - 800.0f,
                                          static_cast<float>(i / 14) * 120.0f - 800.0f, 0.0f},
                                         300.0f);
            const whorl::Entity e = *w.resource<SimIndex>().get(id);
            w.insert(e, Health{1e12, 1e12});
            w.insert(e, Combatant{});
        }
        const ClassParams params[] = {
            class_params::Lich{.snow_storm_radius = 400.0f,
                               .snow_storm_move_speed_factor = 100.0f,
                               .snow_storm_duration = 5.0f,
                               .q_ice_damage_rate = 1.0},
            class_params::Priest{.q_aoe_damage_rate = 1.0},
            class_params::Deathknight{.q_damage_rate = 1.0, .q_radius = 400.0f,
                                      .q_damage_interval = 0.2f},
            class_params::Swordmaster{.e_damage_rate = 1.0},
        };
        for (int i = 0; i < 4; ++i) {
            const SimId id = spawn_actor(w, Kind::Player, {i * 200.0f - 300.0f, 0.0f, 0.0f}, 300.0f);
            const whorl::Entity e = *w.resource<SimIndex>().get(id);
            w.insert(e, Health{1e12, 1e12});
            Combatant c;
            c.attack[12] = 50.0;
            w.insert(e, c);
            w.insert(e, class_kit_new(params[i]));
            w.insert(e, Power{100.0, 100.0, 5.0, 0});
            heroes.push_back(e);
        }
    }
    // Keeps the four skills running.
    void restart() {
        whorl::World& w = app.world();
        ClassKit* lich = w.get_mut<ClassKit>(heroes[0]);
        if (!lich->blizzard) lich->blizzard = BlizzardArea{{0, 0, -90}, 0, 150, 0};
        ClassKit* priest = w.get_mut<ClassKit>(heroes[1]);
        if (!priest->oracle) priest->oracle = OracleMark{{100, 0, -90}, 30};
        ClassKit* knight = w.get_mut<ClassKit>(heroes[2]);
        if (knight->channel.kind == kNoSkill) knight->channel = {skill::kWraithRing, 240, 0};
        ClassKit* sword = w.get_mut<ClassKit>(heroes[3]);
        if (sword->blade_waltz.on == 0) sword->blade_waltz = {1, 180, 0};
    }
};

void BM_ClassSkillUpkeep(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.restart();
        class_skills_system(scene.app.world());
        // The events would pile up over the run; the client takes them each frame.
        scene.app.world().resource_mut<SimEvents>().take_events();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClassSkillUpkeep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
