/*
 * A spawn casts a ray down to find the ground and appends an area stamped with the current tick;
 * from then on each tick recomputes the area's age and radius from that stamp. The tick moves the
 * list out of the `AuraAreas` resource and assigns it back at the end, so an area appended by
 * anything called in between would be overwritten.
 */
#include "gs_sim/combat/aura_areas.hpp"

#include <cmath>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/ticks.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

constexpr float kProbeDepth = 500.0f;
constexpr float kNoGroundDrop = 90.0f;
constexpr std::uint32_t kGroundMask = 0b11;
constexpr float kBodyRadius = 35.0f;
constexpr float kBodyHalfReach = 90.0f;
constexpr SkillKind kSkillCharge = 1;

float age_of(std::uint64_t now, std::uint64_t start) {
    // Thirty ticks make a second: 45 ticks give 1.5. `start` must not lie after `now`, or the
    // unsigned subtraction wraps.
    return static_cast<float>(now - start) * (1.0f / 30.0f);
}

}  // namespace

void aura_areas_spawn(whorl::World& world, SimId owner, whorl::Entity owner_entity, AuraSpec spec) {
    const phys::Position* pos = world.get<phys::Position>(owner_entity);
    if (pos == nullptr) return;
    glm::vec3 probe = pos->value;
    if (const MonsterAi* ai = world.get<MonsterAi>(owner_entity); ai != nullptr && ai->target) {
        if (auto te = world.resource<SimIndex>().get(*ai->target); te && world.is_alive(*te)) {
            if (const phys::Position* tp = world.get<phys::Position>(*te)) probe = tp->value;
        }
    }
    // With no ground within reach the centre drops a fixed 90 units: a probe at height 200 puts it
    // at 110.
    const auto hit = phys::cast_ray(world, probe, {0, 0, -1}, kProbeDepth, true,
                                    phys::QueryFilter::from_mask(kGroundMask));
    const float drop = hit ? hit->distance : kNoGroundDrop;
    world.resource_mut<AuraAreas>().list.push_back(
        AuraArea{std::move(spec), owner, world.resource<TickCount>().value,
                 {probe.x, probe.y, probe.z - drop}});
}

void aura_areas_tick(whorl::World& world) {
    const std::uint64_t now = world.resource<TickCount>().value;
    std::vector<AuraArea> areas = std::move(world.resource_mut<AuraAreas>().list);
    // The negated test drops an area at exactly its lifetime: a `max_exist` of 2 ends at tick 60.
    std::erase_if(areas, [&](const AuraArea& a) {
        return !(a.spec.max_exist > age_of(now, a.start_tick));
    });
    if (!areas.empty()) {
        const auto objects = world.resource<SimIndex>().snapshot();
        for (const AuraArea& a : areas) {
            const float radius = aura_radius_curve_eval(a.spec.radius_keys, age_of(now, a.start_tick));
            for (const auto& [id, e] : objects) {
                if (!world.is_alive(e)) continue;
                const Health* h = world.get<Health>(e);
                if (h == nullptr || !(h->current > 0.0)) continue;
                if (a.spec.hostile_only && aura_is_self_or_owned(world, a.owner, id, e)) continue;
                const phys::Position* p = world.get<phys::Position>(e);
                if (p == nullptr) continue;
                const float dx = p->value.x - a.centre.x;
                const float dy = p->value.y - a.centre.y;
                // The body's width widens the disc, so a radius of 200 reaches objects 235 away;
                // height is tested separately.
                if (std::sqrt(dx * dx + dy * dy) > radius + kBodyRadius) continue;
                if (std::fabs(p->value.z - a.centre.z) > a.spec.half_height + kBodyHalfReach) continue;
                // Where areas overlap, the later one in the list replaces the earlier slow, even
                // with a weaker rate, because kind and source match.
                add_buff(world, e,
                         BuffEntry{.payload = buff::Slow{.rate = a.spec.slow_factor},
                                   .remaining = saturate_cast<std::uint32_t>(
                                       static_cast<double>(ticks_div(a.spec.slow_secs)) + 1.0),
                                   .elapsed = 0,
                                   .source = kSkillCharge});
            }
        }
    }
    world.resource_mut<AuraAreas>().list = std::move(areas);
}

}  // namespace gs_sim
