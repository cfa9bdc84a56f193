/*
 * Decides which entities an attack may hit, with separate rules for weapons, projectiles and cone
 * skills. They share one test for a living combatant, which reads the world at the time of the
 * call, so a candidate from an older snapshot is dropped once it has died. Projectile hits come
 * from walking a snapshot with a position the caller keeps; cone skills first gather positioned
 * candidates from the index, then narrow that list by distance and angle.
 */
#include "gs_sim/readers/targeting.hpp"

#include <cmath>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/filters.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace {

bool live_combatant(const whorl::World& world, whorl::Entity e) {
    if (!world.is_alive(e) || !world.has<Combatant>(e)) return false;
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

bool is_kind(const whorl::World& world, whorl::Entity e, Kind k) {
    const Kind* kind = world.get<Kind>(e);
    return kind != nullptr && *kind == k;
}

}  // namespace

std::vector<Candidate> sim_index_snapshot(const SimIndex& index) { return index.snapshot(); }

// An entity without a `Kind` is not a player and so passes.
bool weapons_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c) {
    if (c.first == self) return false;
    if (!live_combatant(world, c.second)) return false;
    return !is_kind(world, c.second, Kind::Player);
}

bool affixes_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c) {
    return weapons_live_enemy_filter(self, world, c);
}

// Holds only while the shooter is still in the index and alive. Once it is gone the answer is
// false, and its projectile can hit monsters.
bool projectiles_monster_vs_monster(const whorl::World& world, const SimIndex& index,
                                    SimId shooter, whorl::Entity candidate) {
    if (!world.is_alive(candidate) || !is_kind(world, candidate, Kind::Monster)) return false;
    const auto se = index.get(shooter);
    return se && world.is_alive(*se) && is_kind(world, *se, Kind::Monster);
}

std::optional<Candidate> projectiles_next_live_hit(const std::vector<Candidate>& snapshot,
                                                   std::size_t& pos, SimId owner,
                                                   SimId projectile, const whorl::World& world,
                                                   const SimIndex& index,
                                                   const ProjectileArea& area) {
    while (pos < snapshot.size()) {
        // `pos` moves on before the tests, so a later call resumes after the returned candidate
        // and never revisits a rejected one.
        const Candidate& c = snapshot[pos++];
        if (c.first == owner || c.first == projectile) continue;
        if (!live_combatant(world, c.second)) continue;
        if (projectiles_monster_vs_monster(world, index, owner, c.second)) continue;
        if (!within_reach(world, QueryHit{c.second, 0}, area.impact, area.radius,
                          area.upright_cylinder))
            continue;
        return c;
    }
    return std::nullopt;
}

std::vector<Candidate> projectiles_live_hits(const std::vector<Candidate>& snapshot, SimId owner,
                                             SimId projectile, const whorl::World& world,
                                             const SimIndex& index, const ProjectileArea& area) {
    std::vector<Candidate> out;
    std::size_t pos = 0;
    while (auto c = projectiles_next_live_hit(snapshot, pos, owner, projectile, world, index, area))
        out.push_back(*c);
    return out;
}

// Unlike the weapon filter this keeps players, and it drops entities for which no position is
// found.
std::vector<PositionedCandidate> class_skills_filter_query_hits(const SimIndex& index,
                                                                const whorl::World& world,
                                                                SimId self) {
    std::vector<PositionedCandidate> out;
    for (const auto& [id, e] : index) {
        if (SimId{id} == self || !live_combatant(world, e)) continue;
        const auto hit = with_position(world, QueryHit{e, 0});
        if (!hit) continue;
        out.push_back({e, SimId{id}, std::get<2>(*hit)});
    }
    return out;
}

// Distance and angle are measured in the XY plane, so height plays no part. With yaw 0, an offset
// of (300, 200) scores about 0.83 and is kept, while (200, 300) scores about 0.55 and is dropped.
std::vector<ConeHit> class_skills_collect_in_cone(const std::vector<PositionedCandidate>& list,
                                                  glm::vec2 caster, float aim_yaw) {
    std::vector<ConeHit> out;
    const glm::vec2 aim{std::cos(aim_yaw), std::sin(aim_yaw)};
    for (const auto& c : list) {
        const glm::vec2 d = glm::vec2(c.pos.x, c.pos.y) - caster;
        const float h = std::sqrt(d.x * d.x + d.y * d.y);
        // Written as a negation so that a NaN distance is rejected as well.
        if (!(h <= 2000.0f)) continue;
        const float inv = 1.0f / h;
        // At distance 0 the inverse is infinite and the direction becomes zero, so a target
        // exactly at the caster scores 0 and is left out.
        const glm::vec2 u = (std::isfinite(inv) && inv > 0.0f) ? d * inv : glm::vec2(0.0f);
        // The dot product of two unit vectors is the cosine between them, and this bound is the
        // cosine of 45 degrees to either side of the aim.
        if (u.x * aim.x + u.y * aim.y >= 0.70710677f) out.push_back({c.id, c.pos});
    }
    return out;
}

}  // namespace gs_sim
