#include "gs_sim/readers/targeting.hpp"

#include <cmath>

#include "gs_sim/core/components.hpp"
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

bool weapons_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c) {
    if (c.first == self) return false;
    if (!live_combatant(world, c.second)) return false;
    return !is_kind(world, c.second, Kind::Player);
}

bool affixes_live_enemy_filter(SimId self, const whorl::World& world, const Candidate& c) {
    return weapons_live_enemy_filter(self, world, c);
}

std::vector<Candidate> projectiles_live_hits(const std::vector<Candidate>& snapshot, SimId owner,
                                             SimId projectile, const whorl::World& world,
                                             const SimIndex& index, const ProjectileArea& area) {
    bool owner_is_monster = false;
    if (auto oe = index.get(owner); oe && world.is_alive(*oe))
        owner_is_monster = is_kind(world, *oe, Kind::Monster);
    std::vector<Candidate> out;
    for (const auto& c : snapshot) {
        if (c.first == owner || c.first == projectile) continue;
        if (!live_combatant(world, c.second)) continue;
        if (owner_is_monster && is_kind(world, c.second, Kind::Monster)) continue;
        const auto* pos = world.get<whorl::physics::Position>(c.second);
        if (pos == nullptr) continue;
        const glm::vec3 d = pos->value - area.impact;
        bool inside;
        if (area.upright_cylinder) {
            inside = std::sqrt(d.x * d.x + d.y * d.y) <= area.radius + 35.0f &&
                     std::fabs(d.z) <= area.radius + 90.0f;
        } else {
            inside = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= area.radius + 35.0f;
        }
        if (inside) out.push_back(c);
    }
    return out;
}

std::vector<PositionedCandidate> class_skills_filter_query_hits(const SimIndex& index,
                                                                const whorl::World& world,
                                                                SimId self) {
    std::vector<PositionedCandidate> out;
    for (const auto& [id, e] : index) {
        if (SimId{id} == self || !live_combatant(world, e)) continue;
        const auto* pos = world.get<whorl::physics::Position>(e);
        if (pos == nullptr) continue;
        out.push_back({e, SimId{id}, pos->value});
    }
    return out;
}

std::vector<ConeHit> class_skills_collect_in_cone(const std::vector<PositionedCandidate>& list,
                                                  glm::vec2 caster, float aim_yaw) {
    std::vector<ConeHit> out;
    const glm::vec2 aim{std::cos(aim_yaw), std::sin(aim_yaw)};
    for (const auto& c : list) {
        const glm::vec2 d = glm::vec2(c.pos.x, c.pos.y) - caster;
        const float h = std::sqrt(d.x * d.x + d.y * d.y);
        if (!(h <= 2000.0f)) continue;
        const float inv = 1.0f / h;
        const glm::vec2 u = (std::isfinite(inv) && inv > 0.0f) ? d * inv : glm::vec2(0.0f);
        if (u.x * aim.x + u.y * aim.y >= 0.70710677f) out.push_back({c.id, c.pos});
    }
    return out;
}

}  // namespace gs_sim
