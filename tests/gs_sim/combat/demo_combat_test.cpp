// A fight on the demo data root, as the build writes it: a fighter with its
// loaded skills against a volley thrower, a summoner and a monster that comes
// back after it dies, 600 ticks in a walled arena.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

#include "gs_sim/asset_fixture.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/skills.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/monsters/monster_kit_build.hpp"
#include "gs_sim/readers/monster_table.hpp"
#include "gs_sim/monsters/summon_readers.hpp"
#include "gs_sim/readers/monster_bp.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "gs_sim/sim_fixture.hpp"

namespace gs_sim {
namespace {

using testing::Sim;

std::filesystem::path demo_root_path() { return std::filesystem::path(GS_BINARY_DIR) / "demo_data"; }

// One demo kind as the game data builds it: its kit and its curve row's numbers.
struct DemoKind {
    MonsterKit kit;
    CurveStats stats;
};

DemoKind demo_kind(KitBuild& ctx, std::string_view name) {
    DemoKind out;
    auto kit = monster_kit_build(ctx, *monster_table_lookup(name));
    EXPECT_TRUE(kit) << name << ": " << kit.error().message();
    if (!kit) return out;
    out.kit = std::move(*kit);
    const MonsterCurveTable* curve = ctx.curve_table();
    EXPECT_NE(curve, nullptr);
    if (curve == nullptr) return out;
    const auto* row = monster_curve_row_find(*curve, name, out.kit.bp.get());
    EXPECT_NE(row, nullptr) << name;
    if (row != nullptr) out.stats = monster_curve_stats(*row);
    return out;
}

float yaw_towards(Sim& sim, SimId from, SimId to) {
    const glm::vec3 d = sim.pos(to) - sim.pos(from);
    return std::atan2(d.y, d.x);
}

using Trace = std::vector<std::tuple<int, std::uint64_t, std::uint64_t, double, int>>;

struct Fight {
    Trace trace;
    std::map<SimEventKind, int> counts;
    int monster_shots = 0;    // projectiles of monster kit attacks
    std::vector<int> wizard_volleys;  // the wizard's shots, by the tick they flew out on
    std::map<SimId, int> started;     // monster abilities started, by monster
    int summoned = 0;
    int respawned = 0;
    int fighter_hits = 0;
    std::vector<SimId> rats;  // the first rat and each one that came back
    SimId wizard, shaman;
};

Fight fight(std::uint64_t seed) {
    Fight out;
    testing::FixtureRoot demo(demo_root_path());
    const MonsterBpTable bps = load_monster_bp(demo.root);
    const RootMotionTable motion = load_root_motion(demo.root);
    KitBuild ctx = KitBuild::at(demo.root, bps, motion);
    auto fighter_data = fighter_skills_load(demo.root);
    EXPECT_TRUE(fighter_data) << fighter_data.error().chain();
    if (!fighter_data) return out;

    Sim sim(seed);
    // A 20 m arena: the floor's top at 0 and four walls.
    sim.floor();
    sim.box({-1000, -1010, 0}, {1000, -1000, 400});
    sim.box({-1000, 1000, 0}, {1000, 1010, 400});
    sim.box({-1010, -1000, 0}, {-1000, 1000, 400});
    sim.box({1000, -1000, 0}, {1010, 1000, 400});
    sim.tick();

    const SimId hero = sim.spawn(Kind::Player, {0, 0, 90});
    Combatant c;
    c.attack[12] = 60.0;  // weapon attack
    c.attack[16] = 20.0;  // gear level
    c.attack[18] = 0.2;   // critical rate
    c.attack[19] = 1.5;   // critical damage
    sim.push(cmd::MakeCombatant{c, hero, 3000.0});
    sim.push(cmd::SetSkillKit{std::make_unique<FighterSkillData>(*fighter_data), hero});
    sim.push(cmd::SetSkillLoadout{hero, kWhirlwind, kCharge});

    auto monster = [&](std::string_view name, glm::vec3 at) {
        DemoKind k = demo_kind(ctx, name);
        const SimId id = sim.spawn(Kind::Monster, at, k.stats.move_speed);
        sim.push(cmd::MakeCombatant{k.stats.combatant, id, k.stats.max_health});
        sim.push(cmd::SetMonsterKit{std::make_unique<MonsterKit>(std::move(k.kit)), id});
        MonsterSpawnOptions o;
        o.dormant = 0;
        sim.push(cmd::MonsterSpawnOptionsCmd{o, 0, id});
        return id;
    };
    const SimId wizard = monster("SkeletonWizard", {700, 0, 90});
    const SimId shaman = monster("GoblinShaman", {-600, 300, 90});
    const SimId rat = monster("Rat", {140, 0, 90});
    MonsterSpawnOptions awake;
    awake.dormant = 0;
    sim.push(cmd::ScheduleRespawn{awake, 0, rat, 5.0f});
    sim.tick();

    SimId rat_now = rat;  // the rat standing now
    bool rat_alive = true;
    int volley_tick = -1;
    std::vector<SimId> rats{rat};
    for (int t = 0; t < 600; ++t) {
        // The fighter swings at the rat while one stands beside it, whirls
        // every 200 ticks and charges once.
        if (rat_alive) sim.push(cmd::SetAim{hero, yaw_towards(sim, hero, rat_now), 0.0f});
        const bool before_skill = (t % 200 >= 60 && t % 200 < 110) || (t >= 410 && t < 460);
        if (t % 20 == 0 && !before_skill) sim.push(cmd::Attack{hero, 0});
        if (t % 200 == 100) sim.push(cmd::UseSkill{hero, kWhirlwind});
        if (t == 450) sim.push(cmd::UseSkill{hero, kCharge});
        // The monsters face the fighter and attack on their own beats.
        for (auto [id, beat] : {std::pair{wizard, 75}, std::pair{shaman, 150}}) {
            if (t % beat == beat / 3) {
                sim.push(cmd::SetAim{id, yaw_towards(sim, id, hero), 0.0f});
                sim.push(cmd::MonsterAttack{id, 0});
            }
        }
        if (rat_alive && t % 40 == 10) {
            sim.push(cmd::SetAim{rat_now, yaw_towards(sim, rat_now, hero), 0.0f});
            sim.push(cmd::MonsterAttack{rat_now, 0});
        }
        sim.tick();
        for (const SimEvent& e : sim.world().resource_mut<SimEvents>().take_events()) {
            out.trace.emplace_back(int(e.kind), e.ids[0].value, e.ids[1].value, e.f64s[0],
                                   e.bytes[0] + 256 * e.bytes[2]);
            out.counts[e.kind] += 1;
            if (e.kind == SimEventKind::MonsterAbilityStarted) out.started[e.ids[0]] += 1;
            if (e.kind == SimEventKind::Death && rat_alive && e.ids[0] == rat_now) rat_alive = false;
            if (e.kind == SimEventKind::Hit && e.hit_attacker() == hero) out.fighter_hits += 1;
            if (e.kind != SimEventKind::Spawned) continue;
            const auto found = sim.world().resource<SimIndex>().get(e.ids[0]);
            if (!found) continue;  // spawned and gone within the tick
            const whorl::Entity se = *found;
            if (const Projectile* p = sim.world().get<Projectile>(se);
                p != nullptr && p->spec->source == static_cast<std::uint8_t>(AttackSource::Monster)) {
                out.monster_shots += 1;
                if (p->owner == wizard) {
                    if (out.wizard_volleys.empty() || volley_tick != t) out.wizard_volleys.push_back(0);
                    out.wizard_volleys.back() += 1;
                    volley_tick = t;
                }
            }
            if (sim.world().has<Summoned>(se)) out.summoned += 1;
            if (sim.world().has<Respawn>(se) && e.ids[0] != rat) {
                out.respawned += 1;
                rat_now = e.ids[0];
                rats.push_back(rat_now);
                rat_alive = true;
            }
        }
    }
    out.rats = rats;
    out.wizard = wizard;
    out.shaman = shaman;
    return out;
}

int out_count(const Fight& f, SimEventKind kind) {
    auto it = f.counts.find(kind);
    return it == f.counts.end() ? 0 : it->second;
}

// What the script must give, worked out from it and the demo data:
// - each rat dies to the fighter's first blow, and comes back 5 s (150 ticks)
//   later: dead at about 12, 185 and 336, the fourth rat standing at the end
//   out of reach of the fighter, whose charge at 450 took him away;
// - the whirl at 100 starts, the ones at 300 and 500 fall in its 20 s
//   cooldown; the charge at 450 starts;
// - the wizard attacks every 75 ticks from 25 (8 times), the shaman every
//   150 from 50 (4), each rat every 40 from 10 while it stands (5: the first
//   at 10, the second at 170, the fourth at 490, 530 and 570);
// - a wizard volley is three to five shots; the six before the charge fly
//   out, the two after it strike the fighter, now beside the wizard, on the
//   tick they are loosed;
// - the shaman's first three casts summon one each; the fourth finds its
//   three summons still standing, its limit.
TEST(DemoCombat, AFighterAgainstAVolleyASummonerAndARespawningRat) {
    const Fight first = fight(5);
    EXPECT_EQ(out_count(first, SimEventKind::Death), 3);
    EXPECT_EQ(first.respawned, 3);
    ASSERT_EQ(first.rats.size(), 4u);
    EXPECT_EQ(first.fighter_hits, 3);
    EXPECT_EQ(out_count(first, SimEventKind::SkillUsed), 2);
    EXPECT_EQ(out_count(first, SimEventKind::SkillRefused), 2);
    EXPECT_EQ(first.started.at(first.wizard), 8);
    EXPECT_EQ(first.started.at(first.shaman), 4);
    int rat_attacks = 0;
    for (SimId r : first.rats) rat_attacks += first.started.contains(r) ? first.started.at(r) : 0;
    EXPECT_EQ(rat_attacks, 5);
    EXPECT_EQ(out_count(first, SimEventKind::MonsterAbilityStarted), 17);
    ASSERT_EQ(first.wizard_volleys.size(), 6u);
    for (int n : first.wizard_volleys) {
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 5);
    }
    EXPECT_EQ(first.monster_shots, std::accumulate(first.wizard_volleys.begin(), first.wizard_volleys.end(), 0))
        << "only the wizard shoots";
    EXPECT_EQ(first.summoned, 3);
    const Fight again = fight(5);
    EXPECT_EQ(first.trace, again.trace);
}

// The volley's size is a fresh draw of MinCount to MaxCount (3 to 5 in the
// wizard's data) each time it flies: over a few seeds every size in the range
// comes up, and none outside it.
TEST(DemoCombat, TheWizardsVolleysDrawEverySizeOfTheirRange) {
    std::set<int> sizes;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        for (int n : fight(seed).wizard_volleys) sizes.insert(n);
    }
    EXPECT_EQ(sizes, (std::set<int>{3, 4, 5}));
}

}  // namespace
}  // namespace gs_sim
