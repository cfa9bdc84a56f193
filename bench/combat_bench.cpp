// The combat systems of one tick in a walled arena: objects standing about
// (some of them dead), a fifth of them swinging with a hit window open every
// tick, a steady stock of projectiles that pierce, chain or explode, three to
// five buffs on every actor and five auras. Each system is timed on its own
// by marker systems placed around it in the tick; the target is the combat
// systems under 1 ms mean and 2 ms p99 per tick on one core at 250 objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/combat/thief.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/weapons/crossbow.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_slots.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/schedule.hpp"

namespace {

namespace phys = whorl::physics;
using namespace gs_sim;
using Clock = std::chrono::steady_clock;

// The systems timed, in tick order, and the marks taken around them.
constexpr std::array<const char*, 6> kSystems = {"auras",  "melee",        "projectiles",
                                                 "buffs", "summon_upkeep", "respawn"};
struct Marks {
    std::array<Clock::time_point, kSystems.size() * 2> at{};
};
template <std::size_t I>
void mark(whorl::World& world) {
    world.resource_mut<Marks>().at[I] = Clock::now();
}

// Marker I runs right before the system, marker I + 1 right after it, each
// pinned between the system and its neighbour in the tick's chain.
template <std::size_t I, auto Before, auto System, auto After>
void time_system(whorl::App& app) {
    using whorl::system_set;
    app.add_systems(SimTick, whorl::SystemConfigs("mark", &mark<I>)
                                 .after(system_set<Before>())
                                 .before(system_set<System>()));
    app.add_systems(SimTick, whorl::SystemConfigs("mark", &mark<I + 1>)
                                 .after(system_set<System>())
                                 .before(system_set<After>()));
}

struct Arena {
    whorl::App app;
    std::vector<SimId> actors;
    std::vector<SimId> attackers;
    std::size_t projectile_stock = 0;
    std::uint32_t shots = 0;

    explicit Arena(int objects) {
        app.add_plugins(SimPlugin(7));
        app.init_resource<Marks>();
        time_system<0, &thief_system, &staffs_system, &weapon_slots_system>(app);
        time_system<2, &crossbow_system, &melee_system, &alive_layers_system>(app);
        time_system<4, &class_skills_system, &projectiles_system, &buffs_system>(app);
        time_system<6, &projectiles_system, &buffs_system, &summon_upkeep_system>(app);
        time_system<8, &buffs_system, &summon_upkeep_system, &features_system>(app);
        time_system<10, &run_system, &respawn_system, &gear_triggers_system>(app);
        whorl::World& world = app.world();
        auto& queue = world.resource_mut<CommandQueue>();
        // A floor and four walls: 60 m across.
        queue.push(cmd::SpawnLevelBox{{0, 0, -50}, {3100, 3100, 50}});
        queue.push(cmd::SpawnLevelBox{{3050, 0, 200}, {50, 3100, 200}});
        queue.push(cmd::SpawnLevelBox{{-3050, 0, 200}, {50, 3100, 200}});
        queue.push(cmd::SpawnLevelBox{{0, 3050, 200}, {3100, 50, 200}});
        queue.push(cmd::SpawnLevelBox{{0, -3050, 200}, {3100, 50, 200}});
        whorl::run_schedule(world, SimTick);

        // Objects on a grid 150 cm apart, so swings and blasts find neighbours.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(objects))));
        for (int k = 0; k < objects; ++k) {
            const float x = -0.5f * 150.0f * static_cast<float>(side) + 150.0f * static_cast<float>(k % side);
            const float y = -0.5f * 150.0f * static_cast<float>(side) + 150.0f * static_cast<float>(k / side);
            const Kind kind = k % 2 == 0 ? Kind::Monster : Kind::Dummy;
            const SimId id = spawn_actor(world, kind, {x, y, 90.0f}, 300.0f);
            const whorl::Entity e = *world.resource<SimIndex>().get(id);
            Combatant c;
            c.attack[12] = 10.0;
            c.attack[19] = 1.0;
            world.insert(e, c);
            // Eight in a hundred are dead; the living ones never die here.
            const bool dead = k % 25 < 2;
            world.insert(e, Health{dead ? 0.0 : 1e12, 1e12});
            world.insert(e, Melee{});
            world.get_mut<Aim>(e)->yaw = static_cast<float>(k % 8) * 0.785f;
            if (!dead) give_buffs(world, e, k);
            actors.push_back(id);
            if (k % 5 == 0 && !dead) attackers.push_back(id);
        }
        projectile_stock = static_cast<std::size_t>(objects) * 2 / 5;
        for (int a = 0; a < 5; ++a) {
            AuraSpec spec;
            spec.radius_keys = {{0.0f, 300.0f}};
            spec.slow_factor = 0.5;
            spec.slow_secs = 1.0f;
            spec.half_height = 100.0f;
            spec.max_exist = 1e6f;
            const SimId owner = actors[static_cast<std::size_t>(a * 37) % actors.size()];
            aura_areas_spawn(world, owner, *world.resource<SimIndex>().get(owner), spec);
        }
        for (int i = 0; i < 5; ++i) whorl::run_schedule(world, SimTick);  // settle
    }

    static void give_buffs(whorl::World& world, whorl::Entity e, int k) {
        BuffEntry speed{buff::SpeedChange{-20.0f}, BuffEntry::kEndless, 0, kNoSkill};
        BuffEntry slow{buff::Slow{0.1}, BuffEntry::kEndless, 0, kNoSkill};
        BuffEntry guard{buff::DefenceUp{0.2}, BuffEntry::kEndless, 0, kNoSkill};
        add_buff(world, e, speed);
        add_buff(world, e, slow);
        add_buff(world, e, guard);
        if (k % 3 != 0) add_buff(world, e, {buff::HealOverTime{5.0}, BuffEntry::kEndless, 0, kNoSkill});
        if (k % 3 == 2) {
            add_buff(world, e, {buff::Burning{1u << 30, 10, SimId{}, 1.0}, BuffEntry::kEndless, 0, kNoSkill});
        }
    }

    // Keeps every attacker inside an open hit window and the projectile
    // stock full, as the inputs of a busy fight would.
    void feed() {
        whorl::World& world = app.world();
        const auto& index = world.resource<SimIndex>();
        for (SimId id : attackers) {
            auto* m = world.get_mut<Melee>(*index.get(id));
            if (m->attack && m->attack->tick + 1 < m->attack->total_ticks) continue;
            MeleeAttack a;
            a.windows = {{0, 90}};
            a.total_ticks = 90;
            a.window_factors = {1.0};
            m->attack = a;
        }
        std::size_t live = world.store<Projectile>().live_count();
        while (live < projectile_stock) {
            const SimId owner = actors[(shots * 7u) % actors.size()];
            const whorl::Entity oe = *index.get(owner);
            const glm::vec3 from = world.get<phys::Position>(oe)->value + glm::vec3(0, 0, 40);
            const float yaw = static_cast<float>(shots % 16) * 0.3927f;
            ProjectileSpec s;
            s.speed_keys = {{0.0f, 900.0f}};
            s.lifetime_secs = 2.0f;
            s.radius = 10.0f;
            s.attacker_stats[12] = 5.0;
            s.attacker_stats[16] = 20.0;
            switch (shots % 3) {
                case 0: s.pierce = 3; break;
                case 1: s.chains = 2; s.chain_range = 500.0f; break;
                default: s.explode_radius = 150.0f; break;
            }
            projectile_spawn(world, owner, std::move(s), from, {std::cos(yaw), std::sin(yaw), 0.0f},
                             std::nullopt, {}, std::nullopt);
            ++shots;
            ++live;
        }
    }
};

void BM_CombatTick(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    whorl::World& world = arena.app.world();
    constexpr int kTicks = 3000;
    std::vector<double> combat_us;
    std::array<double, kSystems.size()> per_system{};
    combat_us.reserve(kTicks);
    for (auto _ : state) {
        for (int t = 0; t < kTicks; ++t) {
            arena.feed();
            world.resource_mut<SimEvents>().take_events();
            whorl::run_schedule(world, SimTick);
            const auto& at = world.resource<Marks>().at;
            double sum = 0.0;
            for (std::size_t s = 0; s < kSystems.size(); ++s) {
                const double us =
                    std::chrono::duration<double, std::micro>(at[2 * s + 1] - at[2 * s]).count();
                per_system[s] += us;
                sum += us;
            }
            combat_us.push_back(sum);
        }
    }
    std::vector<double> sorted = combat_us;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(combat_us.size());
    double mean = 0.0;
    for (double v : combat_us) mean += v;
    mean /= std::max(1.0, n);
    const std::size_t p99 = std::min(sorted.size() - 1, static_cast<std::size_t>(0.99 * n));
    // Milliseconds, so the counter printer keeps them readable.
    state.counters["combat_ms_mean"] = mean / 1000.0;
    state.counters["combat_ms_p99"] = sorted.empty() ? 0.0 : sorted[p99] / 1000.0;
    for (std::size_t s = 0; s < kSystems.size(); ++s)
        state.counters[std::string(kSystems[s]) + "_ms"] = per_system[s] / std::max(1.0, n) / 1000.0;
    const std::size_t live = world.store<Projectile>().live_count();
    state.counters["projectiles"] = static_cast<double>(live);
}
BENCHMARK(BM_CombatTick)->Arg(100)->Arg(250)->Arg(400)->Arg(1600)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
