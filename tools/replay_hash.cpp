// Plays one fixed scripted fight of 10,000 ticks without a window and prints
// the world hash after it, so two builds of the program (optimised and
// sanitised, say) can be checked to simulate exactly the same game:
//
//     replay_hash            -> "world hash after 10000 ticks: 0x1234abcd5678ef90"
//     replay_hash --ticks 300 --every 100
//     replay_hash --run build/demo_data   -> "run hash after 3000 ticks: 0x..."
//
// The script walks fighters in circles round an arena, has them swing and
// shoot on fixed beats and puts loot on the floor; every number in it comes
// from the tick count, so nothing but the simulation decides the outcome.
//
// `--run` plays a Fighter's crypt run on a data root instead, through the
// paths the program takes: the data root's simulation data, the rolled plan
// turned into commands by `crypt_plan_commands`, and each planned monster set
// up from its spawn record once it appears (`monster_setup_commands`); the
// hero fights, opens chests and picks up loot by goals, and the run's end is
// accounted to the profile as the result screen does it.
//
// On stderr it names any component store the world uses that the hash
// leaves out, since a hash blind to some state checks nothing of it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/items/profile_store.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/dungeon.hpp"
#include "gs_sim/tick/plugin.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "gs_sim/tick/world_hash.hpp"
#include "whorl/app.hpp"
#include "whorl/physics/physics.hpp"

namespace {

using namespace gs_sim;
namespace phys = whorl::physics;

constexpr std::uint64_t kSeed = 20261231;
constexpr int kFighters = 24;

struct Script {
    whorl::App app;
    std::vector<SimId> fighters;

    Script() {
        app.add_plugins(SimPlugin(kSeed));
        auto& q = app.world().resource_mut<CommandQueue>();
        q.push(cmd::SpawnLevelBox{{0, 0, -50}, {2600, 2600, 50}});
        q.push(cmd::SpawnLevelBox{{2550, 0, 200}, {50, 2600, 200}});
        q.push(cmd::SpawnLevelBox{{-2550, 0, 200}, {50, 2600, 200}});
        q.push(cmd::SpawnLevelBox{{0, 2550, 200}, {2600, 50, 200}});
        q.push(cmd::SpawnLevelBox{{0, -2550, 200}, {2600, 50, 200}});
        q.push(cmd::SpawnLevelBox{{400, -300, 150}, {120, 120, 150}});  // a pillar to hide behind
        whorl::run_schedule(app.world(), SimTick);
        whorl::World& w = app.world();
        for (int k = 0; k < kFighters; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / kFighters;
            const float r = 300.0f + 40.0f * static_cast<float>(k % 5);
            const Kind kind = k % 3 == 0 ? Kind::Monster : Kind::Player;
            const SimId id = spawn_actor(w, kind, {r * std::cos(a), r * std::sin(a), 100.0f}, 320.0f);
            Combatant c;
            c.attack[12] = 20.0 + k;
            c.attack[16] = 20.0;
            c.attack[19] = 1.0;
            c.defence[0] = 0.05;
            w.resource_mut<CommandQueue>().push(cmd::MakeCombatant{c, id, 4000.0 + 50.0 * k});
            fighters.push_back(id);
        }
        world_items_spawn_chest(w, {-600, 600, 0}, 0);
    }

    void step(std::uint32_t t) {
        whorl::World& w = app.world();
        auto& q = w.resource_mut<CommandQueue>();
        const auto& index = w.resource<SimIndex>();
        for (std::size_t k = 0; k < fighters.size(); ++k) {
            const SimId id = fighters[k];
            const auto e = index.get(id);
            if (!e || !w.is_alive(*e)) continue;
            const phys::Position* p = w.get<phys::Position>(*e);
            if (p == nullptr) continue;
            // Round the centre, drifting in and out, each at its own pace.
            const glm::vec2 at(p->value.x, p->value.y);
            const float len = std::max(1.0f, std::sqrt(at.x * at.x + at.y * at.y));
            const float ring = 500.0f + 300.0f * std::sin(static_cast<float>(t + 37 * k) * 0.01f);
            glm::vec2 dir = glm::vec2(-at.y, at.x) / len + 0.5f * (ring - len) / ring * at / len;
            if (k % 2 == 1) dir = -dir;
            q.push(cmd::Move{id, dir.x, dir.y});
            q.push(cmd::SetAim{id, std::atan2(-at.y, -at.x), 0.0f});
            if ((t + 7 * k) % 45 == 0) q.push(cmd::Attack{id, static_cast<std::uint8_t>((t / 45 + k) % 2)});
            if ((t + 11 * k) % 90 == 0) {
                ProjectileSpec s;
                s.speed_keys = {{0.0f, 700.0f}, {0.5f, 1100.0f}};
                s.lifetime_secs = 2.0f;
                s.radius = 8.0f;
                s.attacker_stats[12] = 15.0;
                s.attacker_stats[16] = 20.0;
                s.pierce = static_cast<std::uint8_t>(k % 3);
                s.chains = static_cast<std::uint8_t>(k % 2);
                s.chain_range = 400.0f;
                s.explode_radius = k % 4 == 0 ? 120.0f : 0.0f;
                const float yaw = std::atan2(-at.y, -at.x);
                projectile_spawn(w, id, std::move(s), p->value + glm::vec3(0, 0, 40),
                                 {std::cos(yaw), std::sin(yaw), 0.0f}, std::nullopt, {}, std::nullopt);
            }
        }
        whorl::run_schedule(w, SimTick);
        // The events are the client's to take; a headless run drops them.
        w.resource_mut<SimEvents>().take_events();
    }
};

// A hash that leaves out a store the world uses does not check that state:
// name each such store, so a new component is added to the hash.
void warn_unhashed(const whorl::World& world) {
    for (const std::string& name : world_hash_unhashed_stores(world))
        fmt::print(stderr, "the hash leaves out {}\n", name);
}

std::uint32_t parse(std::string_view s, std::uint32_t fallback) {
    std::uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return s.empty() ? fallback : v;
}

// The crypt run on `root`; 1 when the root cannot play one.
int play_run(const std::filesystem::path& root, std::uint32_t ticks, std::uint32_t every) {
    data_root::FolderIndex index;
    const AssetRoot assets{root, &index};
    auto data = std::make_shared<const SimData>(sim_data_load(assets));
    auto map = load_crypt_map_complete(assets, *dungeon_def_lookup("crypt"));
    if (!map) {
        fmt::print(stderr, "no crypt on {}: {}\n", root.string(), map.error().chain());
        return 1;
    }
    Scenario s(data, std::make_shared<const CryptMap>(std::move(*map)), kSeed);
    Profile profile = profile_new();
    profile.career = EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    if (auto started = s.start_run(profile, 600); !started) {
        fmt::print(stderr, "the run does not start: {}\n", started.error().chain());
        return 1;
    }
    const Goal goals[] = {Goal::Fight, Goal::OpenChest, Goal::PickUp, Goal::Extract};
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        for (Goal g : goals)
            if (s.steer(g)) break;
        s.tick();
        if (every != 0 && t % every == 0 && t != ticks)
            fmt::print("run hash after {} ticks: {:#018x}\n", t, world_hash(s.world()));
    }
    fmt::print("run hash after {} ticks: {:#018x}\n", ticks, world_hash(s.world()));
    fmt::print(stderr, "{} of {} planned monsters living, outcome {}\n", s.living_monsters().size(),
               s.monsters.size(), run_outcome_name(s.outcome()));
    // The run's end as the result screen accounts it to the profile.
    const RunSummary kept = profile_end_run(profile, data->game.tables.get(), s.run_end());
    fmt::print(stderr, "the profile keeps {} items, {} gold, {} experience\n", kept.items_kept,
               kept.gold_gained, kept.exp);
    warn_unhashed(s.world());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t ticks = 10000, every = 0;
    std::optional<std::filesystem::path> run_root;
    bool ticks_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--ticks" && i + 1 < argc) {
            ticks = parse(argv[++i], ticks);
            ticks_given = true;
        } else if (a == "--every" && i + 1 < argc) {
            every = parse(argv[++i], 0);
        } else if (a == "--run" && i + 1 < argc) {
            run_root = argv[++i];
        } else {
            std::fprintf(stderr, "usage: replay_hash [--ticks N] [--every N] [--run DATA_ROOT]\n");
            return 2;
        }
    }
    if (run_root) return play_run(*run_root, ticks_given ? ticks : 3000, every);
    Script script;
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        script.step(t);
        if (every != 0 && t % every == 0 && t != ticks)
            fmt::print("world hash after {} ticks: {:#018x}\n", t, world_hash(script.app.world()));
    }
    fmt::print("world hash after {} ticks: {:#018x}\n", ticks, world_hash(script.app.world()));
    warn_unhashed(script.app.world());
    // What the fight came to, so a script that stopped fighting shows.
    const whorl::World& w = script.app.world();
    std::uint32_t standing = 0;
    double health = 0.0;
    for (SimId id : script.fighters) {
        const auto e = w.resource<SimIndex>().get(id);
        const Health* h = e ? w.get<Health>(*e) : nullptr;
        if (h == nullptr || !(h->current > 0.0)) continue;
        ++standing;
        health += h->current;
    }
    fmt::print(stderr, "{} of {} fighters standing, {:.1f} health left\n", standing,
               script.fighters.size(), health);
    return 0;
}
