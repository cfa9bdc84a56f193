/*
 * Checks which simulated entities count as targets for the two live-enemy filters, for projectile
 * hits and for a skill cone. A Scene fills a world and its index, a snapshot or query turns the
 * index into candidates, and the ids that come out are compared with a literal list. Entities left
 * out of that list are there to be rejected.
 */
#include "gs_sim/readers/targeting.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "gs_sim/core/components.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {
namespace {

using whorl::physics::Position;

// Ids count up from 1 in the order of the add calls. The expected lists below are written in that
// same order, so moving an add call can reorder a result.
struct Scene {
    whorl::World world;
    SimIndex index;
    std::uint64_t next = 1;

    // An empty optional leaves the component off the entity, which is a different case from a zero
    // value: health 0 is a Health component at zero, nullopt is no Health at all.
    SimId add(std::optional<Kind> kind, std::optional<double> health, bool combatant = true,
              std::optional<glm::vec3> pos = glm::vec3(0)) {
        whorl::Entity e = world.spawn();
        if (kind) world.insert(e, *kind);
        if (health) world.insert(e, Health{*health, 100.0});
        if (combatant) world.insert(e, Combatant{});
        if (pos) world.insert(e, Position{*pos});
        SimId id{next++};
        index.insert(id, e);
        return id;
    }
};

TEST(LiveEnemyFilter, TestsInOrder) {
    Scene s;
    const SimId self = s.add(Kind::Player, 50.0);
    const SimId monster = s.add(Kind::Monster, 10.0);
    const SimId kindless = s.add(std::nullopt, 1.0);
    const SimId player = s.add(Kind::Player, 100.0);
    const SimId dead = s.add(Kind::Monster, 0.0);
    const SimId below = s.add(Kind::Monster, -5.0);
    const SimId prop = s.add(Kind::Destroyable, 5.0, false);
    const SimId nohealth = s.add(Kind::Monster, std::nullopt);
    const SimId gone = s.add(Kind::Monster, 10.0);
    // Taken before the despawn, so the snapshot still lists gone while its entity no longer exists
    // in the world. The filters have to cope with such stale candidates.
    const auto snap = sim_index_snapshot(s.index);
    s.world.despawn(s.index.get(gone).value());

    std::vector<SimId> passed;
    for (const auto& c : snap) {
        const bool a = weapons_live_enemy_filter(self, s.world, c);
        EXPECT_EQ(a, affixes_live_enemy_filter(self, s.world, c));
        if (a) passed.push_back(c.first);
    }
    // An entity without a Kind passes, since only the Player kind is turned away here. Health must
    // be above zero: 0 and -5 both fail.
    EXPECT_EQ(passed, (std::vector<SimId>{monster, kindless}));
    (void)player, (void)dead, (void)below, (void)prop, (void)nohealth;
}

TEST(ProjectileHits, NeverOwnerOrSelfAndMonstersPassThroughMonsters) {
    Scene s;
    const SimId monster_owner = s.add(Kind::Monster, 10.0);
    const SimId other_monster = s.add(Kind::Monster, 10.0, true, glm::vec3(10, 0, 0));
    const SimId player = s.add(Kind::Player, 10.0, true, glm::vec3(0, 30, 0));
    const SimId prop = s.add(Kind::Destroyable, 10.0, true, glm::vec3(-20, 0, 0));
    const SimId far = s.add(Kind::Player, 10.0, true, glm::vec3(500, 0, 0));
    const SimId projectile = s.add(Kind::Projectile, 1.0);
    const SimId unplaced = s.add(Kind::Player, 10.0, true, std::nullopt);
    const SimId dead = s.add(Kind::Player, 0.0, true, glm::vec3(5, 0, 0));
    const SimId inert = s.add(Kind::Player, 10.0, false, glm::vec3(0, 5, 0));
    const auto snap = sim_index_snapshot(s.index);
    // The radius is 10, yet the player 30 away and the prop 20 away are hit, so the reach is wider
    // than the radius alone. The one at 500 stays out.
    const ProjectileArea area{glm::vec3(0), 10.0f, false};

    auto ids = [](const std::vector<Candidate>& v) {
        std::vector<SimId> out;
        for (const auto& c : v) out.push_back(c.first);
        return out;
    };
    EXPECT_EQ(ids(projectiles_live_hits(snap, monster_owner, projectile, s.world, s.index, area)),
              (std::vector<SimId>{player, prop}));
    EXPECT_EQ(ids(projectiles_live_hits(snap, player, projectile, s.world, s.index, area)),
              (std::vector<SimId>{monster_owner, other_monster, prop}));
    // An owner that is gone causes no skip.
    s.world.despawn(s.index.get(monster_owner).value());
    // With the owner despawned its kind cannot be read from the world, so other_monster is no
    // longer spared as a fellow monster.
    EXPECT_EQ(ids(projectiles_live_hits(snap, monster_owner, projectile, s.world, s.index, area)),
              (std::vector<SimId>{other_monster, player, prop}));
    // The upright cylinder reaches 90 further in height.
    const ProjectileArea tall{glm::vec3(10, 0, 95), 10.0f, true};
    // Height limit is 10 + 90 = 100, and both targets lie 95 below the centre. The prop is also 30
    // away sideways.
    EXPECT_EQ(ids(projectiles_live_hits(snap, player, projectile, s.world, s.index, tall)),
              (std::vector<SimId>{other_monster, prop}));
    // At 101 the same targets are just past the limit of 100.
    const ProjectileArea too_high{glm::vec3(10, 0, 101), 10.0f, true};
    EXPECT_TRUE(
        projectiles_live_hits(snap, player, projectile, s.world, s.index, too_high).empty());
    (void)far, (void)unplaced, (void)dead, (void)inert;
}

TEST(SkillCone, DistanceAndAngleBounds) {
    Scene s;
    const SimId self = s.add(Kind::Player, 10.0, true, glm::vec3(0));
    auto at_angle = [](float degrees, float dist) {
        const float a = degrees * 0.017453292f;
        return glm::vec3(std::cos(a) * dist, std::sin(a) * dist, 0);
    };
    // Range is measured in the ground plane. With the height of 50 counted, the distance would be
    // about 2000.6 and fall outside the 2000 limit.
    const SimId edge = s.add(Kind::Monster, 1.0, true, glm::vec3(2000, 0, 50));
    const SimId beyond = s.add(Kind::Monster, 1.0, true, glm::vec3(2000.01f, 0, 0));
    // Directly over the caster there is no horizontal direction to compare with the aim, and the
    // cone leaves it out.
    const SimId above = s.add(Kind::Monster, 1.0, true, glm::vec3(0, 0, 300));
    const SimId in44 = s.add(Kind::Monster, 1.0, true, at_angle(44, 500));
    const SimId out46 = s.add(Kind::Monster, 1.0, true, at_angle(46, 500));
    const SimId dead = s.add(Kind::Monster, 0.0, true, glm::vec3(100, 0, 0));
    const SimId north = s.add(Kind::Monster, 1.0, true, glm::vec3(0, 500, 0));
    // Its unit direction's x is exactly the bound's cosine of 45 degrees.
    const SimId on45 = s.add(Kind::Monster, 1.0, true, glm::vec3(300, 300, 0));
    const auto list = class_skills_filter_query_hits(s.index, s.world, self);
    EXPECT_EQ(list.size(), 7u);  // the caster and the dead are not candidates
    std::vector<SimId> hits;
    for (const auto& h : class_skills_collect_in_cone(list, glm::vec2(0), 0.0f))
        hits.push_back(h.id);
    EXPECT_EQ(hits, (std::vector<SimId>{edge, in44, on45}));
    // Aimed along +Y, the cone turns with the aim: 46 degrees off X is 44 off the aim.
    hits.clear();
    // The float aim is a hair over 90 degrees, which turns it away from on45 and puts that target
    // just outside the bound.
    for (const auto& h : class_skills_collect_in_cone(list, glm::vec2(0), 1.5707964f))
        hits.push_back(h.id);
    EXPECT_EQ(hits, (std::vector<SimId>{out46, north}));
    (void)beyond, (void)above, (void)dead;
}

}  // namespace
}  // namespace gs_sim
