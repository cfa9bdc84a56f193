/*
 * Drives dragons through a cycle of phases: a spawn montage, circling, a straight flight to an
 * attack location, a spray attack, then circling again. Spray rays that meet the level leave
 * fires, fires put burns on living combatants that have no monster kit, and burns deal their
 * damage through a hit callback. A tick steps the dragons first, in id order because they share
 * one random stream, and then the fires once, so a fire placed in a tick can already burn in it.
 * Fires and burns live together in the `DragonFires` resource.
 */
#include "gs_sim/monsters/shadow_dragon.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "whorl/panic.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;

namespace {

// Seconds in one tick. The flight step divides its speed by 30 for the same rate, so the two must
// change together.
constexpr float kThirtieth = 0.033333335f;
constexpr float kDegrees = 57.29578f;
constexpr std::uint32_t kRayMask = 5;

float seconds_of(std::uint32_t tick) { return static_cast<float>(tick) * kThirtieth; }

// Time the segment takes in the montage: two seconds of animation at rate 2 last one second. The
// lower bound on the rate keeps zero or a negative rate from giving an infinite or negative
// length.
float segment_length(const AnimSegment& s) {
    return (s.anim_end - s.anim_start) / std::max(s.rate, 0.001f);
}

// The last segment starting at or before t, else the first; none without segments.
const AnimSegment* segment_at(const std::vector<AnimSegment>& segments, float t) {
    if (segments.empty()) return nullptr;
    const AnimSegment* found = nullptr;
    // "Last" is by list order, so this is the latest start only while the segments are sorted by
    // `start_pos`.
    for (const auto& s : segments)
        if (s.start_pos <= t) found = &s;
    return found != nullptr ? found : &segments.front();
}

// The attack location n (1-based, clamped); none when there is no location.
std::optional<AttackPoint> loc(const CircleAttacks& a, std::uint32_t n) {
    if (a.points.empty()) return std::nullopt;
    const std::size_t i = std::clamp<std::size_t>(n, 1, a.points.size()) - 1;
    return a.points[i];
}

// Sections count from 1 like locations. With four sections, location 6 resumes in section 4; with
// no sections the answer is 1, which the circling phase treats as a start of 0.
std::uint32_t resume_section(const CircleAttacks& a, std::uint32_t location) {
    const auto n = static_cast<std::uint32_t>(std::max<std::size_t>(a.circle_hits.size(), 1));
    return std::clamp<std::uint32_t>(location, 1, n);
}

// `fmod` keeps the sign of x, so a negative remainder is lifted by one length: -1 in a loop of 4
// becomes 3.
float wrap(float x, float l) {
    float r = std::fmod(x, l);
    if (r < 0.0f) r += std::fabs(l);
    return r;
}

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f};
    float length = 0.0f;
};

// One phase step on the copy; spray rays of this tick are appended.
void phase_step(ShadowDragon& d, float now_s, SimRng& rng, const RootMotionTable& table,
                std::vector<Ray>& rays) {
    // Must not be null: `shadow_dragon_step` passes over dragons without attacks before it calls
    // this.
    const CircleAttacks& a = *d.attacks;
    DragonPose pose{d.position, d.yaw};
    auto commit = [&] {
        d.position = pose.position;
        d.yaw = pose.yaw;
    };
    if (auto* p = std::get_if<DragonSpawn>(&d.phase)) {
        const float T = a.spawn.length;
        // A step covers the time from `tick` to `tick + 1`. A spawn of one second therefore ends
        // in the step that begins at tick 29.
        const float next = seconds_of(p->tick + 1);
        // The motion stops at the montage's end. `std::min` would hand on a NaN length as the end
        // time, so that case uses `next` as it is.
        dragon_root_motion_advance(pose, a.spawn.segments, seconds_of(p->tick),
                                   std::isnan(T) ? next : std::min(T, next), table);
        commit();
        if (next >= T) {
            // Without locations the dragon keeps its yaw.
            if (auto l = loc(a, d.location)) d.yaw = l->yaw;
            d.phase = DragonCircle{resume_section(a, d.location), 0};
        } else {
            p->tick += 1;
        }
        return;
    }
    if (auto* p = std::get_if<DragonCircle>(&d.phase)) {
        const float L = a.circle.length;
        // A loop of no length (or NaN) neither moves nor crosses a notify.
        if (!(L > 0.0f)) {
            p->tick += 1;
            return;
        }
        // The phase's tick starts at 0 whenever circling resumes, so the section's start is added
        // to enter the loop at the right place.
        const float s0 = p->section >= 1 && p->section - 1 < a.circle_hits.size()
                             ? a.circle_hits[p->section - 1].start
                             : 0.0f;
        // Loop positions at the start and end of this tick. The end is smaller when the loop's end
        // was passed: in a loop of 2 s, 1.98 is followed by about 0.01. Motion is then played in
        // two pieces, up to the end and on from 0.
        const float ta = wrap(seconds_of(p->tick) + s0, L);
        const float tb = wrap(seconds_of(p->tick + 1) + s0, L);
        const bool wrapped = ta > tb;
        if (wrapped) {
            dragon_root_motion_advance(pose, a.circle.segments, ta, L, table);
            dragon_root_motion_advance(pose, a.circle.segments, 0.0f, tb, table);
        } else {
            dragon_root_motion_advance(pose, a.circle.segments, ta, tb, table);
        }
        commit();
        const CircleSection* crossed = nullptr;
        // The span leaves out its start and includes its end, so a notify exactly on a tick
        // boundary counts in one tick, not in both. If several are crossed, the first in the list
        // wins.
        for (const auto& s : a.circle_hits) {
            const float n = s.start + s.notify_offset;
            if (wrapped ? (n > ta || n <= tb) : (ta < n && n <= tb)) {
                crossed = &s;
                break;
            }
        }
        // Without locations there is nowhere to fly: the dragon keeps circling.
        if (crossed == nullptr || !(now_s - d.last_attack > a.interval) || a.points.empty()) {
            // A notify crossed before the interval has run out is let go; circling continues until
            // a later one passes the test.
            p->tick += 1;
            return;
        }
        d.location = crossed->location;
        auto l = *loc(a, d.location);
        // Locations are stored relative to the dragon's origin; their yaw is used unchanged.
        glm::vec3 target = glm::vec3{l.x, l.y, l.z} + d.origin;
        // The flat facing dotted with the way to the target, over its length, is the cosine of the
        // angle between them. Beyond 90 degrees the target lies behind, and the next location is
        // taken without a second test, going from the last back to 1. At zero distance the angle
        // is NaN, the comparison fails and the location stays.
        const glm::vec3 v = target - d.position;
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float cosang = (std::cos(d.yaw) * v.x + std::sin(d.yaw) * v.y) / len;
        const float angle = std::acos(cosang) * kDegrees;
        if (angle > 90.0f) {
            d.location += 1;
            if (d.location > a.points.size()) d.location = 1;
            l = *loc(a, d.location);
            target = glm::vec3{l.x, l.y, l.z} + d.origin;
        }
        d.phase = DragonFly{target, l.yaw};
        return;
    }
    if (auto* p = std::get_if<DragonFly>(&d.phase)) {
        const glm::vec3 v = p->target - d.position;
        const float dist = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // Arrival is tested before moving. The dragon takes the location's yaw but is not moved
        // onto the exact point.
        if (a.arrive_radius >= dist) {
            d.yaw = p->target_yaw;
            const auto n = static_cast<std::uint32_t>(a.sprays.size());
            // Without sprays no random number is drawn and the index is 0; the attack phase finds
            // it out of range and goes straight back to circling.
            const std::uint32_t k = n > 0 ? sim_rng_range_u32(rng, 0, n).value_or(0) : 0;
            d.phase = DragonAttack{0, k};
            return;
        }
        // Speed is per second: 600 gives 20 units a tick. Capping the step at the remaining
        // distance keeps the dragon from flying past the target.
        const float step = std::isnan(dist) ? d.speed / 30.0f : std::min(d.speed / 30.0f, dist);
        const float inv = 1.0f / dist;
        // At zero distance the inverse is infinite, and the check keeps NaN out of the position.
        if (std::isfinite(inv) && inv > 0.0f) d.position += v * inv * step;
        // With one unit or less of horizontal distance left, the direction says little about
        // facing, so the old yaw is kept.
        if (v.x * v.x + v.y * v.y > 1.0f) d.yaw = std::atan2(v.y, v.x);
        return;
    }
    if (auto* p = std::get_if<DragonAttack>(&d.phase)) {
        // This way out leaves `last_attack` alone, so the wait between attacks does not start
        // over.
        if (p->attack >= a.sprays.size()) {
            d.phase = DragonCircle{resume_section(a, d.location), 0};
            return;
        }
        const SprayAttack& s = a.sprays[p->attack];
        const float T = s.montage.length;
        const float next = seconds_of(p->tick + 1);
        dragon_root_motion_advance(pose, s.montage.segments, seconds_of(p->tick), std::min(T, next),
                                   table);
        commit();
        // Shot i is due at `start + i * interval`: with 1.0 and 0.5, shot 2 comes at 2.0 s. The
        // whole list is tested in each step because close shots can share a tick. Rays leave from
        // the position after this tick's motion.
        for (std::uint32_t i = 0; i < s.count; ++i) {
            const float at = static_cast<float>(i) * s.interval + s.start;
            if (ticks_div(at) != p->tick + 1) continue;
            const float cp = std::cos(s.pitch);
            rays.push_back({d.position,
                            {std::cos(d.yaw) * cp, std::sin(d.yaw) * cp, std::sin(s.pitch)},
                            s.trace_distance});
        }
        if (next >= T) {
            // The interval counts from the end of the spray montage, not from its first shot.
            d.last_attack = now_s;
            if (auto l = loc(a, d.location)) d.yaw = l->yaw;
            d.phase = DragonCircle{resume_section(a, d.location), 0};
        } else {
            p->tick += 1;
        }
    }
}

// Where the ray first meets an entity with a `LevelBox`; other entities are filtered out. The
// direction is normalised so that `length` is a true distance, and a zero or non-finite direction
// gives nothing.
std::optional<glm::vec3> floor_point(whorl::World& world, const Ray& r) {
    const float len = std::sqrt(r.direction.x * r.direction.x + r.direction.y * r.direction.y +
                                r.direction.z * r.direction.z);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    const glm::vec3 dir = r.direction / len;
    auto filter = phys::QueryFilter::from_mask(kRayMask);
    filter.predicate = [&world](whorl::Entity e) { return world.has<LevelBox>(e); };
    auto hit = phys::cast_ray(world, r.origin, dir, r.length, true, filter);
    if (!hit) return std::nullopt;
    return r.origin + dir * hit->distance;
}

void fire_step(whorl::World& world, std::uint64_t now, const DragonHit& hit) {
    // The resource is moved out so the lists can be edited while the world is read. It must be
    // back before the hits run, since the callback gets the whole world.
    DragonFires taken = std::move(world.resource_mut<DragonFires>());
    world.resource_mut<DragonFires>() = DragonFires{};
    std::erase_if(taken.fires, [now](const DragonFire& f) { return !(now < f.end_tick); });
    // Burns outlast the fire that lit them, so both lists must be empty to stop here.
    if (taken.fires.empty() && taken.burns.empty()) {
        world.resource_mut<DragonFires>() = std::move(taken);
        return;
    }
    for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
        if (!world.is_alive(e) || !world.has<Combatant>(e) || world.has<MonsterKit>(e)) continue;
        const Health* h = world.get<Health>(e);
        const phys::Position* pos = world.get<phys::Position>(e);
        if (h == nullptr || !(h->current > 0.0) || pos == nullptr) continue;
        const glm::vec3 t = pos->value;
        // A fire reaches as an upright cylinder, with fixed margins added to the radius and half
        // height: radius 100 catches targets up to 135 away.
        for (const DragonFire& f : taken.fires) {
            const float dx = t.x - f.position.x, dy = t.y - f.position.y;
            if (std::sqrt(dx * dx + dy * dy) > f.area.radius + 35.0f) continue;
            if (std::fabs(t.z - f.position.z) > f.area.half_height + 90.0f) continue;
            const std::uint64_t until = now + ticks_div(f.area.burn_duration);
            // One burn per target and dragon: overlapping fires of the same dragon lengthen it
            // instead of stacking. A renewed burn keeps its first stats, area, position and next
            // damage tick, and its end never moves earlier.
            auto burn = std::ranges::find_if(taken.burns, [&](const FireBurn& b) {
                return b.target == id && b.owner == f.owner;
            });
            if (burn != taken.burns.end()) {
                burn->until_tick = std::max(burn->until_tick, until);
            } else {
                // The next damage tick is `now`, so a new burn can hurt in the tick it is lit.
                taken.burns.push_back({f.stats, id, f.owner, until, now, f.area, f.position});
            }
        }
    }
    // Copied before the loop below moves `next_tick` on, because being due means equality with
    // `now`.
    const std::vector<FireBurn> due = dragon_burns_due(taken.burns, now);
    // At least one tick is added: a burn left at `now` would never match a later tick again.
    for (FireBurn& b : taken.burns)
        if (b.next_tick == now) b.next_tick = now + std::max<std::uint32_t>(1, ticks_div(b.area.period));
    dragon_burns_retain(taken.burns, now, world);
    world.resource_mut<DragonFires>() = std::move(taken);
    // The index is asked again for each burn, as an earlier hit may have removed the target.
    for (const FireBurn& b : due) {
        const auto& index = world.resource<SimIndex>();
        auto target = index.get(b.target);
        if (!target) continue;
        // Once the dragon has left the index its burns go on in the target's name.
        const whorl::Entity attacker = index.get(b.owner).value_or(*target);
        hit(world, b.owner, attacker, b.target, *target, b.area.element, b.area.damage_rate,
            b.position, b.stats);
    }
}

}  // namespace

// Samples the track at both times and turns the difference from the animation's facing into the
// pose's. With pose yaw at 90 degrees and sampled yaw 0, 10 units along the animation's x become
// 10 along world y. A segment without a track moves nothing.
void dragon_root_motion_segment(DragonPose& pose, const AnimSegment& s, float from, float to,
                                const RootMotionTable& table) {
    const RootTrack* track = root_motion_track(table, s.anim);
    if (track == nullptr) return;
    const float len = segment_length(s);
    // Montage time to animation time: with start 1, rate 2 and animation start 0.5, time 1.5 maps
    // to 1.5. The clamp keeps the sample inside this segment.
    auto anim_time = [&](float t) {
        // An empty or NaN range clamps to its start.
        const float into = std::isnan(len) || len < 0.0f ? 0.0f : std::clamp(t - s.start_pos, 0.0f, len);
        return into * s.rate + s.anim_start;
    };
    const auto p1 = root_motion_sample_full(*track, anim_time(from));
    const auto p2 = root_motion_sample_full(*track, anim_time(to));
    const float dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    const float turn = pose.yaw - p1[3];
    pose.position.x += dx * std::cos(turn) - dy * std::sin(turn);
    pose.position.y += dx * std::sin(turn) + dy * std::cos(turn);
    pose.position.z += p2[2] - p1[2];
    pose.yaw += p2[3] - p1[3];
}

// Expects `from` not after `to`; the circling phase splits its wrapped tick for this reason.
// Across a boundary it finishes the first segment and begins the second from the pose already
// turned. A segment lying wholly between the two adds no motion.
void dragon_root_motion_advance(DragonPose& pose, const std::vector<AnimSegment>& segments,
                                float from, float to, const RootMotionTable& table) {
    const AnimSegment* a = segment_at(segments, from);
    const AnimSegment* b = segment_at(segments, to);
    if (a == nullptr || b == nullptr) return;
    if (a == b) {
        dragon_root_motion_segment(pose, *a, from, to, table);
        return;
    }
    dragon_root_motion_segment(pose, *a, from, a->start_pos + segment_length(*a), table);
    dragon_root_motion_segment(pose, *b, b->start_pos, to, table);
}

// Packs the area into the event's general slots. A reader has to unpack them in this same order,
// so the layout must change on both sides together.
SimEvent dragon_fire_event(glm::vec3 point, SimId dragon, const DamageArea& area) {
    SimEvent e = SimEvent::of(SimEventKind::DragonFire, dragon);
    e.vectors[0] = point;
    e.f64s[0] = area.damage_rate;
    e.f32s = {area.radius, area.half_height, area.lifetime, area.decal_radius};
    e.vectors[1] = {area.colour[0], area.colour[1], area.colour[2]};
    e.vectors[2] = {area.fade_delay, area.burn_duration, area.period};
    e.bytes[0] = area.element;
    return e;
}

// The end tick is excluded: a burn lit at tick 100, ending at 160 with a period of 15 ticks, is
// due at 100, 115, 130 and 145.
std::vector<FireBurn> dragon_burns_due(const std::vector<FireBurn>& burns, std::uint64_t now) {
    std::vector<FireBurn> out;
    for (const auto& b : burns)
        if (b.next_tick == now && now < b.until_tick) out.push_back(b);
    return out;
}

// Drops burns that have run out and those whose target has left the index, is no longer alive in
// the world or has no health left.
void dragon_burns_retain(std::vector<FireBurn>& burns, std::uint64_t now, const whorl::World& world) {
    std::erase_if(burns, [&](const FireBurn& b) {
        if (!(now < b.until_tick)) return true;
        auto e = world.resource<SimIndex>().get(b.target);
        if (!e || !world.is_alive(*e)) return true;
        const Health* h = world.get<Health>(*e);
        return h == nullptr || !(h->current > 0.0);
    });
}

// The dragon's effective stats are taken now and stored in the fire, so later buffs do not change
// its damage. With no level hit, or no `Combatant` on the dragon, neither event nor fire is made.
std::optional<glm::vec3> dragon_fire_place(whorl::World& world, SimId dragon, whorl::Entity entity,
                                           glm::vec3 origin, glm::vec3 direction, float length,
                                           const DamageArea& area) {
    auto point = floor_point(world, Ray{origin, direction, length});
    if (!point) return std::nullopt;
    const Combatant* c = world.get<Combatant>(entity);
    if (c == nullptr) return std::nullopt;
    const AttackBlock stats = buffs_effective_stats(world, entity, c->attack);
    const std::uint64_t now = world.resource<TickCount>().value;
    world.resource_mut<SimEvents>().push(dragon_fire_event(*point, dragon, area));
    world.resource_mut<DragonFires>().fires.push_back(
        {stats, dragon, now + ticks_div(area.lifetime), area, *point});
    return point;
}

void shadow_dragon_step(whorl::World& world, const RootMotionTable& table, const DragonHit& hit) {
    const std::uint64_t now = world.resource<TickCount>().value;
    const float now_s = static_cast<float>(now) * kThirtieth;
    // The dragons draw from the random stream: they step in id order.
    std::vector<std::pair<whorl::Entity, SimId>> dragons = dragon_ids(world);
    std::sort(dragons.begin(), dragons.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [e, id] : dragons) {
        // A dragon without a `Health` component is still stepped; only one whose health has run
        // out is passed over.
        if (const Health* h = world.get<Health>(e); h != nullptr && !(h->current > 0.0)) continue;
        const ShadowDragon* seen = world.get<ShadowDragon>(e);
        if (seen == nullptr) whorl::panic("dragon");
        // The phase step works on a copy, which is written back after the position, aim and fires
        // have been updated.
        ShadowDragon d = *seen;
        if (d.attacks == nullptr) continue;
        std::vector<Ray> rays;
        phase_step(d, now_s, world.resource_mut<SimRng>(), table, rays);
        if (auto* p = world.get_mut<phys::Position>(e)) p->value = d.position;
        if (auto* aim = world.get_mut<Aim>(e)) *aim = Aim{d.yaw, 0.0f};
        for (const Ray& r : rays)
            dragon_fire_place(world, id, e, r.origin, r.direction, r.length, d.attacks->area);
        *world.get_mut<ShadowDragon>(e) = std::move(d);
    }
    fire_step(world, now, hit);
}

// Runs the step with the loaded root motion table and sends burn damage through the staffs' hit
// code, with the stats stored when the fire was placed.
void shadow_dragon_system(whorl::World& world) {
    shadow_dragon_step(world, root_motion_table(),
                       [](whorl::World& w, SimId a, whorl::Entity ae, SimId t, whorl::Entity te,
                          std::uint8_t element, double rate, glm::vec3 origin, const AttackBlock& stats) {
                           staffs_apply_hit(w, a, ae, t, te, element, rate, origin, kDragonHitSource,
                                            0, &stats);
                       });
}

}  // namespace gs_sim
