// The demo crypt's monsters and level features, played in a whole headless
// run on the demo data root as the build writes it: the rolled plan, its
// spawn commands and set-ups, and a hero who clears the first floor, opens
// its doors, pulls its lever and goes down to fight on the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "../asset_fixture.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "gs_sim/monsters/bt_runner.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "gs_sim/tick/scenario.hpp"
#include "support/demo_run_data.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/query.hpp"

namespace gs_sim {
namespace {

namespace fs = std::filesystem;

using Demo = support::DemoRunData;

float flat_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// What one patroller did while nobody disturbed it: the route points it
// went for, in order (repeats in a row dropped), and for each stay at a
// point how many ticks it stood there.
struct PatrolWatch {
    PatrolWatch() = default;
    PatrolWatch(SimId who, std::shared_ptr<const PatrolRoute> walked) : id(who), route(std::move(walked)) {}
    SimId id;
    std::shared_ptr<const PatrolRoute> route;
    std::vector<std::int64_t> targets;
    std::vector<std::pair<std::size_t, int>> stays;  // (point, ticks)
    std::optional<std::size_t> at;
    int standing = 0;
    bool completed = false;

    void see(const whorl::World& w, whorl::Entity e) {
        const BtRunner* runner = w.get<BtRunner>(e);
        const glm::vec3 p = w.get<whorl::physics::Position>(e)->value;
        if (runner != nullptr) {
            if (auto v = blackboard_get(runner->blackboard, "PatrolPointIndex")) {
                const std::int64_t i = std::get<std::int64_t>(*v);
                if (targets.empty() || targets.back() != i) targets.push_back(i);
            }
            completed = completed || blackboard_bool(runner->blackboard, "PatrolCompleted");
        }
        std::optional<std::size_t> near;
        for (std::size_t i = 0; i < route->points.size(); ++i)
            if (flat_distance(p, route->points[i]) <= 8.0f) near = i;
        if (near && near == at) {
            ++standing;
        } else {
            if (at) stays.emplace_back(*at, standing);
            at = near;
            standing = near ? 1 : 0;
        }
    }
};

const std::vector<Goal> kClearAndLeave = {Goal::ThrowFlask, Goal::Fight,     Goal::OpenChest,
                                          Goal::PickUp,     Goal::Wear,      Goal::DrinkPotion,
                                          Goal::PullLever,  Goal::Descend,   Goal::Extract};

// On the first floor the hero opens the corridor's doors, the lever it
// pulls raises its gate and the platform in the first room moves up and
// down. On the second the hero keeps still: the boars walk their routes by
// their modes (a loop starts over, a ping-pong route turns round, a
// once-route stops at its end for good) and wait at each point as long as
// the point says; the dagger goblin, whose route is of mode 0, never walks
// it, comes for the hero and walks its flank path round it; the goblin
// shaman casts its bolt at range.
TEST(DemoCryptPlay, PatrolsFlanksACasterAndTheLevelFeaturesPlay) {
    const Demo& d = support::demo_run_data();
    ASSERT_TRUE(d.map);
    Scenario s(d.data, d.map, 12);
    Profile profile = profile_new();
    profile.career = EnRoleCareerType(EnRoleCareerType::EN_ROLE_CAREER_FIGHTER);
    ASSERT_TRUE(s.start_run(profile, 600));
    whorl::World& w = s.world();

    std::map<std::uint8_t, PatrolWatch> patrols;  // by route mode
    std::optional<SimId> dagger, shaman;
    for (std::size_t i = 0; i < s.monsters.size(); ++i) {
        if (s.monster_names[i] == "GoblinDagger") dagger = s.monsters[i];
        if (s.monster_names[i] == "GoblinShaman") shaman = s.monsters[i];
    }
    ASSERT_TRUE(dagger && shaman);
    const auto entity = [&](SimId id) { return sim_index_get(w.resource<SimIndex>(), id).value(); };
    s.tick();  // the set-ups land
    for (SimId id : s.monsters) {
        const MonsterAi* ai = w.get<MonsterAi>(entity(id));
        if (ai != nullptr && ai->patrol_route) patrols[ai->patrol_route->mode] = PatrolWatch{id, ai->patrol_route};
    }
    ASSERT_EQ(patrols.size(), 3u);  // the loop, the ping-pong and the once-route; mode 0 is not taken up
    ASSERT_TRUE(patrols.contains(1) && patrols.contains(2) && patrols.contains(3));
    EXPECT_EQ(w.get<MonsterAi>(entity(*dagger))->patrol_route, nullptr);

    bool dagger_patrolled = false;
    bool flanked_to_a_point = false, shaman_cast = false, shaman_shot = false;
    std::optional<std::uint64_t> shaman_cast_at;
    bool door_opened = false;
    std::optional<SimId> pulled;
    std::map<std::uint64_t, std::pair<float, float>> platform;  // entity bits: (lowest, highest) progress
    float gate_progress = 0.0f;
    // Each tick's record: the events, the patrollers, the flanker, the
    // mechanisms.
    const auto watch = [&](std::size_t seen, std::uint64_t t, bool lower) {
        for (std::size_t k = seen; k < s.log.size(); ++k) {
            const SimEvent& e = s.log[k];
            if (e.kind == SimEventKind::SwingDoorMoved && e.ids[0] == s.hero && e.bytes[0] == 1) door_opened = true;
            if (e.kind == SimEventKind::MechanismEvent && e.ids[0] == s.hero && e.bytes[0] == 1) pulled = e.ids[1];
            if (e.kind == SimEventKind::MonsterAbilityStarted && e.ids[0] == *shaman) {
                const MonsterKit* kit = w.get<MonsterKit>(entity(*shaman));
                shaman_cast = shaman_cast || (e.bytes[0] < kit->abilities.size() &&
                                              !kit_ability_is_melee(kit->abilities[e.bytes[0]]));
                shaman_cast_at = t;
            }
            if (e.kind == SimEventKind::Spawned && e.bytes[0] == static_cast<std::uint8_t>(Kind::Projectile) &&
                shaman_cast_at && t - *shaman_cast_at < 60)
                shaman_shot = true;
        }
        if (lower) {
            for (auto& [mode, pw] : patrols)
                if (s.alive(pw.id)) pw.see(w, entity(pw.id));
        }
        if (s.alive(*dagger)) {
            const whorl::Entity de = entity(*dagger);
            const BtRunner* runner = w.get<BtRunner>(de);
            dagger_patrolled = dagger_patrolled || (runner && blackboard_get(runner->blackboard, "PatrolPointIndex"));
            const MonsterAi* ai = w.get<MonsterAi>(de);
            const glm::vec3 p = w.get<whorl::physics::Position>(de)->value;
            if (ai->mode == static_cast<std::uint8_t>(AiMode::Flank))
                for (const glm::vec3& f : ai->flank_points) flanked_to_a_point |= flat_distance(p, f) <= 50.0f;
        }
        whorl::query<whorl::Entity, const Mechanism&>(w).for_each([&](whorl::Entity m, const Mechanism& mech) {
            if (mech.def && mech.def->cls == "DemoPlatform") {
                auto [it, fresh] = platform.try_emplace(m.to_bits(), mech.progress, mech.progress);
                it->second.first = std::min(it->second.first, mech.progress);
                it->second.second = std::max(it->second.second, mech.progress);
            }
        });
        if (pulled) {
            if (const Lever* lever = w.get<Lever>(entity(*pulled)))
                if (const Mechanism* gate = w.get<Mechanism>(entity(lever->mechanism)))
                    gate_progress = std::max(gate_progress, gate->progress);
        }
    };
    // The first floor: cleared, its doors opened and its lever pulled, then
    // the way down.
    std::uint64_t t = 0;
    for (; t < 6000 && s.outcome() == kInRun; ++t) {
        const auto hero = s.position(s.hero);
        ASSERT_TRUE(hero);
        if (s.floor_at(*hero) == 1) break;
        for (Goal g : kClearAndLeave) {
            if (s.steer(g)) break;
        }
        const std::size_t seen = s.log.size();
        s.tick();
        watch(seen, t, false);
    }
    ASSERT_EQ(s.outcome(), kInRun);
    // The second floor: the hero keeps still for 45 seconds. The boars do
    // not notice it; the others come for it.
    const std::uint64_t arrived = t;
    for (; t < arrived + 45 * 30; ++t) {
        const std::size_t seen = s.log.size();
        s.tick();
        watch(seen, t, true);
    }
    const auto starts_with = [](const std::vector<std::int64_t>& seq, const std::vector<std::int64_t>& head) {
        return seq.size() >= head.size() && std::equal(head.begin(), head.end(), seq.begin());
    };
    EXPECT_TRUE(starts_with(patrols[1].targets, {0, 1, 2, 3, 0, 1})) << ::testing::PrintToString(patrols[1].targets);
    EXPECT_TRUE(starts_with(patrols[2].targets, {0, 1, 2, 1, 0, 1})) << ::testing::PrintToString(patrols[2].targets);
    // The once-route's first point has no wait: its boar is on its way to
    // the second in the tick it begins.
    EXPECT_EQ(patrols[3].targets, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(patrols[3].completed);
    EXPECT_FALSE(patrols[1].completed || patrols[2].completed);
    // Each stay lasts its point's wait (30 ticks a second) and a point
    // without a wait is passed.
    for (const auto& [mode, pw] : patrols) {
        ASSERT_GE(pw.stays.size(), mode == 3 ? 1u : 4u) << int(mode);
        for (const auto& [point, ticks] : pw.stays) {
            const float wait = pw.route->waits.at(point);
            SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " point " << point << " wait " << wait);
            if (wait > 0.0f) {
                EXPECT_GE(ticks, static_cast<int>(30.0f * wait));
                EXPECT_LE(ticks, static_cast<int>(30.0f * wait) + 8);
            } else {
                EXPECT_LE(ticks, 5);
            }
        }
    }
    // The once-route's patroller stays at its last point for good.
    EXPECT_EQ(patrols[3].at, std::optional<std::size_t>(2));
    EXPECT_GT(patrols[3].standing, 30 * 20);
    // Mode 0: the dagger goblin never walks its route.
    EXPECT_FALSE(dagger_patrolled);

    EXPECT_TRUE(flanked_to_a_point);
    EXPECT_TRUE(shaman_cast);
    EXPECT_TRUE(shaman_shot);

    EXPECT_TRUE(door_opened);
    ASSERT_TRUE(pulled);
    EXPECT_EQ(gate_progress, 1.0f);
    ASSERT_EQ(platform.size(), 1u);
    EXPECT_EQ(platform.begin()->second.first, 0.0f);
    EXPECT_EQ(platform.begin()->second.second, 1.0f);
}

}  // namespace
}  // namespace gs_sim
