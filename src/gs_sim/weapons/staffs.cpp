/*
 * Runs the staffs' charged attacks, energy stores and recharging, and the timed areas that staffs
 * and monsters leave behind. Inputs set held and pressed flags on StaffState; staffs_system later
 * turns them into an action, advances it by one tick and reports changes as SimEvents. Actors go
 * first, then repeated area runs, then standing thunder areas, so an area created earlier in a
 * tick enters the list at age zero. Beam, blast and area damage all ends in deal_hit, which draws
 * from the shared SimRng, so the order of hits affects the results.
 */
#include "gs_sim/weapons/staffs.hpp"

#include <algorithm>
#include <cmath>

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/readers/bp_values.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;
using Listing = std::vector<std::pair<SimId, Entity>>;

namespace {

constexpr float kEyeHeight = 80.773f;
// The store refills once per this many ticks, and changing the staff restarts the wait.
constexpr std::uint32_t kRefillTicks = 30;
// Slack at the opening edge of the follow-up window, where rounding to whole ticks could make a
// timely press look early.
constexpr float kFollowUpTolerance = 1.0f / 60.0f;
constexpr float kGroundSearch = 1800.0f;
constexpr float kBodyRadius = 35.0f;
// A body is a vertical capsule: its axis reaches 55 above and below the position and its radius is
// 35. The lowest point is thus 55 + 35 = 90 below the position, which is kFeetBelow; change the
// three together.
constexpr float kBodyHalfHeight = 55.0f;
constexpr float kFeetBelow = 90.0f;
constexpr std::uint8_t kStaffSource = 5;
constexpr std::uint8_t kMonsterSource = 2;
constexpr std::uint32_t kLevelAndActors = 5;  // layers 0 and 2
constexpr std::uint32_t kLevelAndProps = 3;   // layers 0 and 1

std::optional<glm::vec3> pos_of(const World& world, Entity e) {
    if (!world.is_alive(e)) return std::nullopt;
    const phys::Position* p = world.get<phys::Position>(e);
    if (p == nullptr) return std::nullopt;
    return p->value;
}

// Health is required here: an entity with Combatant but no Health cannot be picked as a target.
// The comparison also rejects a NaN health.
bool alive_combatant(const World& world, Entity e) {
    if (!world.is_alive(e) || world.get<Combatant>(e) == nullptr) return false;
    const Health* h = world.get<Health>(e);
    return h != nullptr && h->current > 0.0;
}

std::uint64_t now_of(const World& world) { return world.resource<TickCount>().value; }

// Stops at the largest value, because wrapping to zero would start an action's timing over.
std::uint32_t plus_one(std::uint32_t v) { return v == UINT32_MAX ? v : v + 1; }

void push(World& world, SimEvent ev) { world.resource_mut<SimEvents>().push(std::move(ev)); }

void push_id(World& world, SimEventKind kind, SimId id) { push(world, SimEvent::of(kind, id)); }

void push_byte(World& world, SimEventKind kind, std::uint8_t byte, SimId id) {
    SimEvent ev = SimEvent::of(kind, id);
    ev.bytes[0] = byte;
    push(world, std::move(ev));
}

void push_store(World& world, std::uint32_t ammo, std::uint32_t max, SimId id) {
    SimEvent ev = SimEvent::of(SimEventKind::StaffAmmoChanged, id);
    ev.u32s[0] = ammo;
    ev.u32s[1] = max;
    push(world, std::move(ev));
}

void push_area(World& world, glm::vec3 point, float radius, float life, SimId caster) {
    SimEvent ev = SimEvent::of(SimEventKind::StaffThunderReleased, caster);
    ev.vectors[0] = point;
    ev.f32s[0] = radius;
    ev.f32s[1] = life;
    push(world, std::move(ev));
}

// Gives a unit vector from yaw and pitch in radians. An entity without Aim looks level along +x,
// since yaw 0 and pitch 0 give (1, 0, 0).
glm::vec3 aim_direction(const World& world, Entity e) {
    const Aim* aim = world.get<Aim>(e);
    const float yaw = aim ? aim->yaw : 0.0f, pitch = aim ? aim->pitch : 0.0f;
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

// Entities without a LevelBox do not stop the ray, even on a layer in the mask. The predicate
// holds a reference to the world, so the filter must not outlive it.
phys::QueryFilter level_only(const World& world, std::uint32_t mask) {
    phys::QueryFilter f = phys::QueryFilter::from_mask(mask);
    f.predicate = [&world](Entity b) { return world.has<LevelBox>(b); };
    return f;
}

std::uint32_t ammo_of(const StaffState& s) {
    auto it = s.ammo.find(s.weapon_uid);
    return it == s.ammo.end() ? 0u : it->second;
}

// Unlike alive_combatant, a missing Health does not count against the actor here; a health that is
// zero, negative or NaN does.
bool incapacitated(const World& world, Entity e) {
    if (const Health* h = world.get<Health>(e); h != nullptr && !(h->current > 0.0)) return true;
    const Buffs* b = world.get<Buffs>(e);
    return b != nullptr && (b->has(BuffKind::Petrified) || b->has(BuffKind::Frozen) ||
                            b->has(BuffKind::CastLock));
}

// The one damage path of staff hits and areas. `attacker_entity` is the
// attacker when it still exists; a thunder area whose caster is gone deals
// its damage from the snapshot with no attacker-side effects. The target's
// guard counts in both cases.
void deal_hit(World& world, SimId attacker, SimId target, Entity te, std::uint8_t element,
              double rate, glm::vec3 origin, std::uint8_t source, std::uint8_t variant,
              const AttackBlock& stats) {
    const Combatant* tc = world.is_alive(te) ? world.get<Combatant>(te) : nullptr;
    const auto tp = pos_of(world, te);
    if (tc == nullptr || !tp) return;
    const Combatant defender = *tc;
    const DefenceBlock defence = defence_with_buffs(world, te, defender.defence);
    // The element is capped at 5 before it is used as an index. The roll advances the shared
    // random state, so an added or skipped hit changes the rolls after it.
    const DamageRoll roll = roll_damage(stats, defence, std::min<std::size_t>(element, 5), 0, 0,
                                        world.resource_mut<SimRng>());
    // The order matters: the rate scales the roll, a standing guard scales that according to where
    // the hit came from, and the buffs adjust what is left.
    double damage = roll.damage * rate;
    bool blocked = false;
    if (const Melee* m = world.get<Melee>(te); m != nullptr && melee_guard_stands(*m)) {
        blocked = true;
        const Aim* aim = world.get<Aim>(te);
        damage = melee_guard_scale_damage(damage, defender, aim ? aim->yaw : 0.0f, m->guard_arc,
                                          *tp, origin);
    }
    // The index may still name an entity that has died, so both checks are needed before it is
    // used as the attacker.
    std::optional<Entity> found = world.resource<SimIndex>().get(attacker);
    if (found && !world.is_alive(*found)) found.reset();
    damage = buffs_adjust_damage(world, te, damage, found);
    const double remaining = world_items_apply_damage(world, target, te, damage);
    // The hit event carries the remaining health and goes out before the death event, so a reader
    // of the queue sees the cause first.
    push(world, SimEvent::hit(roll.critical, blocked, source, variant, attacker, target, damage,
                              remaining));
    if (remaining <= 0.0) push(world, SimEvent::death(target));
    if (found) buffs_life_leech_on_hit(world, attacker, *found, damage, blocked ? 1 : 0);
}

// Without a living Combatant the stats are all default, so the caller can still build an area.
AttackBlock effective_stats_or_zero(const World& world, Entity e) {
    const Combatant* c = world.is_alive(e) ? world.get<Combatant>(e) : nullptr;
    return c ? buffs_effective_stats(world, e, c->attack) : AttackBlock{};
}

// ---- advancing the running action; each arm answers the action that
// follows it (none: the action ended)

std::optional<StaffAction> advance_beam(World& world, SimId a, Entity e, const StaffSpec& spec,
                                        staff::Beam b) {
    if (!spec.laser) return std::nullopt;
    const StaffLaser& l = *spec.laser;
    // t is the number of the tick being worked out. The stored count is updated only when the beam
    // continues, and the first tick of an action is 1.
    const std::uint32_t t = plus_one(b.ticks);
    if (b.ending) {
        b.ticks = t;
        // The sum is made in 64 bits so it cannot wrap. With end_start 40 and a cancel length of
        // 10 ticks, the beam is kept through tick 49 and ends on tick 50.
        const std::uint64_t end = std::uint64_t{b.end_start} + ticks_div(l.cancel_length);
        if (t >= end) return std::nullopt;
        return b;
    }
    const std::uint32_t cast = ticks_div(l.cast_time);
    // At least one tick, since this is the divisor of the pulse test below.
    const std::uint32_t interval = std::max<std::uint32_t>(1, ticks_div(l.interval_secs));
    const std::uint32_t end_time = ticks_div(l.end_time);
    bool stop = false;
    // With a cast of 10 ticks and an interval of 5, pulses fall on ticks 10, 15, 20 and so on.
    // max_time is compared with the pulse count, so here it limits the number of pulses and not a
    // duration.
    const bool pulse_tick = t >= cast && (t - cast) % interval == 0 && b.pulses < l.max_time;
    if (pulse_tick) {
        // A button released before the first pulse still pays out that one pulse, because the stop
        // request is honoured on a pulse tick with pulses already made. The beam then enters its
        // ending on the second pulse tick.
        if (b.pulses > 0 && b.stop_requested) {
            push_byte(world, SimEventKind::StaffCharge, 1, a);
            stop = true;
        } else {
            b.pulses += 1;
            // The count is raised first, so pulses are numbered from 1 and the one equal to
            // max_time is the stronger last pulse.
            const BeamPulse p = staffs_beam_pulse(world, a, e, l, spec.extra_explode, b.pulses);
            b.end_point = p.end;
            b.target = p.struck ? std::optional<SimId>(p.target) : std::nullopt;
        }
    }
    // Between pulses the end point and target still follow the aim, but no damage is dealt.
    if (t >= cast && !pulse_tick && t < end_time) {
        if (const auto pos = pos_of(world, e); pos && world.get<Aim>(e) != nullptr) {
            const glm::vec3 eye = *pos + glm::vec3(0.0f, 0.0f, kEyeHeight);
            const glm::vec3 d = aim_direction(world, e);
            const BeamHit hit = staffs_beam_first_hit(world, eye, d, l.max_distance, e);
            b.end_point = eye + d * hit.distance;
            b.target = hit.struck ? std::optional<SimId>(hit.struck->first) : std::nullopt;
        }
    }
    // StaffCharge carries 0 for a beam that made all its pulses and 1 for one that was cut short.
    if (t == end_time && b.pulses >= l.max_time) push_byte(world, SimEventKind::StaffCharge, 0, a);
    b.ticks = t;
    if (stop) {
        b.ending = true;
        b.end_start = t;
        if (ticks_div(l.cancel_length) == 0) return std::nullopt;
        return b;
    }
    // Whichever of the two times comes first ends the beam, even if the button is still held.
    if (t >= std::min(ticks_div(l.charge_window_start), ticks_div(l.charge_cancel_start)))
        return std::nullopt;
    return b;
}

std::optional<StaffAction> advance_aim(World& world, Entity e, const StaffSpec& spec,
                                       staff::ThunderAim aim) {
    if (!spec.thunder) return std::nullopt;
    const StaffThunder& th = *spec.thunder;
    aim.ticks = plus_one(aim.ticks);
    // The old target is dropped each tick, so a release can use only a point found by the latest
    // aim. No ground below means no target, and the release then fails.
    aim.target.reset();
    if (const auto pos = pos_of(world, e)) {
        const glm::vec3 eye = *pos + glm::vec3(0.0f, 0.0f, kEyeHeight);
        const glm::vec3 d = aim_direction(world, e);
        const BeamHit hit = staffs_beam_first_hit(world, eye, d, th.max_distance, e);
        glm::vec3 p = eye + d * hit.distance;
        if (hit.struck) {
            // A struck body gives its own height, so the search for ground starts near its middle
            // and not where the beam touched it.
            if (const auto tp = pos_of(world, hit.struck->second)) p.z = tp->z;
        }
        // The ray starts a little towards the caster and a little higher, so that it does not
        // begin inside the surface that was hit. Aiming along +x at (100, 0, 50) starts it at (98,
        // 0, 55).
        const glm::vec3 s0 = p - 2.0f * d + glm::vec3(0.0f, 0.0f, 5.0f);
        if (auto g = phys::cast_ray(world, s0, {0.0f, 0.0f, -1.0f}, kGroundSearch, true,
                                    level_only(world, kLevelAndProps)))
            aim.target = s0 - glm::vec3(0.0f, 0.0f, g->distance);
    }
    return aim;
}

std::optional<StaffAction> advance_release(World& world, SimId a, Entity e, const StaffSpec& spec,
                                           staff::ThunderRelease r, std::uint64_t now) {
    if (!spec.thunder) return std::nullopt;
    const StaffThunder& th = *spec.thunder;
    const std::uint32_t t = plus_one(r.ticks);
    // Equality makes the area appear once per release. The lower bound of 1 is needed because t
    // starts at 1 and would miss a cast time of zero ticks. The caster's stats are captured now,
    // not when the button was released.
    if (t == std::max<std::uint32_t>(1, ticks_div(th.cast_charge_time))) {
        ThunderArea area{effective_stats_or_zero(world, e), a, now, th.area(), r.target, 0,
                         kStaffSource, 2};
        world.resource_mut<ThunderAreas>().list.push_back(area);
        push_area(world, r.target, th.capsule_radius, th.max_exist_secs, a);
    }
    // Tested after the area is made, so a release whose cast and end fall on the same tick still
    // leaves its area.
    if (t >= ticks_div(th.release_charge_start)) return std::nullopt;
    r.ticks = t;
    return r;
}

std::optional<StaffAction> advance_fail(const StaffSpec& spec, staff::ThunderFail f) {
    if (!spec.thunder) return std::nullopt;
    const std::uint32_t t = plus_one(f.ticks);
    if (t >= ticks_div(spec.thunder->fail_charge_start)) return std::nullopt;
    f.ticks = t;
    return f;
}

std::optional<StaffAction> advance_recharge(World& world, SimId a, const StaffState& s,
                                            const StaffSpec& spec, staff::Recharge r) {
    if (!spec.recharge) return std::nullopt;
    const std::uint32_t t = plus_one(r.ticks);
    std::uint32_t release = r.release_tick;
    bool end = false;
    // While the button is held, the recharge lasts until the primary is pressed.
    if (s.secondary_held && !r.releasing) {
        end = s.primary_pressed;
    } else {
        if (!r.releasing) release = t;
        // The tail is the part of the montage after end_start. If the button is let go at tick 20
        // and the tail is 15 ticks, the recharge ends at tick 35.
        const std::uint64_t tail =
            ticks_div(spec.recharge->montage_length - spec.recharge->end_start);
        end = s.primary_pressed || t >= release + tail;
        // Once set, this stays set: pressing the secondary again during the tail does not return
        // to the held phase.
        r.releasing = true;
    }
    if (end) {
        push_id(world, SimEventKind::StaffStop, a);
        return std::nullopt;
    }
    r.release_tick = release;
    r.ticks = t;
    return r;
}

void advance(World& world, SimId a, Entity e, StaffState& s, std::uint64_t now) {
    if (!s.action || !s.spec) return;
    // The extra reference keeps the spec alive for the whole call, whatever happens to the state's
    // own pointer.
    const std::shared_ptr<const StaffSpec> keep = s.spec;
    const StaffSpec& spec = *keep;
    std::optional<StaffAction> next;
    if (auto* b = std::get_if<staff::Beam>(&*s.action)) {
        next = advance_beam(world, a, e, spec, *b);
    } else if (auto* aim = std::get_if<staff::ThunderAim>(&*s.action)) {
        next = advance_aim(world, e, spec, *aim);
    } else if (auto* r = std::get_if<staff::ThunderRelease>(&*s.action)) {
        next = advance_release(world, a, e, spec, *r, now);
    } else if (auto* f = std::get_if<staff::ThunderFail>(&*s.action)) {
        next = advance_fail(spec, *f);
    } else if (auto* rc = std::get_if<staff::Recharge>(&*s.action)) {
        next = advance_recharge(world, a, s, spec, *rc);
    }
    // An empty answer clears the action. An arm also answers empty when the spec lacks the part
    // its action needs, so such an action ends without an event of its own.
    s.action = std::move(next);
}

// The caller must make sure there is a spec. A follow-up cannot lead to another follow-up, so the
// attack after it is a first step again.
bool in_follow_up_window(const StaffState& s, std::uint64_t now) {
    const auto& w = s.spec->combo_steps[0].next_window;
    if (!s.last_attack || s.last_attack->follow_up || !w) return false;
    const float age = static_cast<float>(now - s.last_attack->tick) * kTickSecs;
    // The tolerance widens the opening edge and not the closing one: a window of 0.5 to 0.9
    // seconds accepts ages from about 0.483 to 0.9.
    return w->first - kFollowUpTolerance <= age && age <= w->second;
}

void actor_tick(World& world, SimId a, Entity e, std::uint64_t now) {
    // A worn weapon that is no staff gives the same empty pair as no weapon, and both count as
    // having no staff below.
    auto [uid, spec] = staffs_actor_spec(world, e);
    if (!world.has<StaffState>(e)) {
        if (!spec) return;
        world.insert(e, StaffState{});
    }
    // The turn works on a copy and stores it before and after the action advances. A change
    // another function makes to the stored state in between is overwritten by the second store, so
    // such calls belong after it.
    StaffState s = *world.get<StaffState>(e);

    // A new staff (or none): the running action ends and the refill timer
    // restarts; each staff item keeps its own store.
    const bool unchanged = (s.spec && spec && s.weapon_uid == uid) || (!s.spec && !spec);
    if (!unchanged) {
        // The cancel comes before the spec is replaced, so the events for the old staff's action
        // go out first.
        staffs_cancel_action(world, a, s);
        s.recover_countdown = kRefillTicks;
        // A staff starts full the first time this actor holds it. Taking it up again finds the
        // amount it had, since an existing entry is left alone.
        if (spec && !s.ammo.contains(uid)) s.ammo[uid] = spec->max_ammo;
        s.weapon_uid = uid;
        s.spec = spec;
    }
    if (!s.spec) {
        *world.get_mut<StaffState>(e) = std::move(s);
        return;
    }
    const std::shared_ptr<const StaffSpec> keep = s.spec;
    const StaffSpec& sp = *keep;

    // Being incapacitated ends the action and discards a waiting press, but the refill below goes
    // on. The held flags also stay, so a secondary still held can start a recharge afterwards.
    const bool may_act = !incapacitated(world, e);
    if (!may_act) {
        staffs_cancel_action(world, a, s);
        s.primary_pressed = false;
    }

    const std::uint32_t k = s.recover_countdown;
    s.recover_countdown = k > 0 ? k - 1 : 0;
    // Counting down from 30, the refill comes on the turn that finds 1, which is the thirtieth,
    // and the count starts over.
    if (k <= 1) {
        s.recover_countdown = kRefillTicks;
        std::uint32_t bonus = 0;
        // Recharging adds a rounded-up bonus to the normal refill. With a recovery of 3 and a rate
        // of 0.5 the bonus is 2, so the store gains 5 in place of 3.
        if (s.action && std::holds_alternative<staff::Recharge>(*s.action) && sp.recharge)
            bonus = saturate_cast<std::uint32_t>(
                std::ceil(static_cast<double>(sp.ammo_auto_recover) * sp.recharge->recover_rate));
        const std::uint32_t current = ammo_of(s);
        // The 64-bit sum cannot wrap before it is capped. A store of 18 that gains 5 under a
        // maximum of 20 ends at 20.
        const std::uint64_t sum = std::uint64_t{bonus} + current + sp.ammo_auto_recover;
        const auto fresh = static_cast<std::uint32_t>(std::min<std::uint64_t>(sp.max_ammo, sum));
        // A full store stays unchanged and sends no event.
        if (fresh != current) {
            s.ammo[s.weapon_uid] = fresh;
            push_store(world, fresh, sp.max_ammo, a);
        }
    }

    const Melee* melee = world.get<Melee>(e);
    // A running melee attack or staff action blocks a new start. The press is not cleared by that
    // for a staff with a charged attack, so it can still start one later while held.
    const bool can_start = may_act && (melee == nullptr || !melee->attack) && !s.action;
    const bool charged = sp.laser || sp.thunder;
    if (can_start && s.primary_pressed && s.primary_held && charged) {
        // The press is used up even if the start is refused, so holding the button does not repeat
        // the refusal each tick.
        s.primary_pressed = false;
        const std::uint32_t ammo = ammo_of(s);
        const auto element = static_cast<std::uint8_t>(sp.element);
        if (sp.laser) {
            // The beam needs both a share of the full store and its cost. With a maximum of 100, a
            // share of 0.3 and a cost of 10, a store of 25 is refused and 30 starts, leaving 20.
            if (static_cast<double>(ammo) >=
                    static_cast<double>(sp.max_ammo) * sp.laser->min_ammo_fraction &&
                ammo >= sp.ammo_cost) {
                // A beam is paid for when it starts. A thunder aim below only checks the cost;
                // staffs_release_primary checks again and pays.
                s.ammo[s.weapon_uid] = ammo - sp.ammo_cost;
                staff::Beam b;
                b.end_point = pos_of(world, e).value_or(glm::vec3(0.0f));
                s.action = b;
                push_store(world, ammo - sp.ammo_cost, sp.max_ammo, a);
                push_byte(world, SimEventKind::StaffPhase, element, a);
            } else {
                push_id(world, SimEventKind::StaffStartRefused, a);
            }
        } else if (ammo >= sp.ammo_cost) {
            s.action = staff::ThunderAim{};
            push_byte(world, SimEventKind::StaffPhase, element, a);
        } else {
            push_id(world, SimEventKind::StaffStartRefused, a);
        }
    } else if (!charged) {
        // The press is the melee system's basic attack.
        s.primary_pressed = false;
    }
    // The action is tested again because the charged branch above may have just started one.
    if (can_start && !s.action && s.secondary_held && !s.primary_pressed && sp.recharge) {
        s.action = staff::Recharge{};
        push_id(world, SimEventKind::StaffStart, a);
    }
    *world.get_mut<StaffState>(e) = s;

    // This also runs for an action started a moment ago, so it gets its first tick in the same
    // turn.
    advance(world, a, e, s, now);
    *world.get_mut<StaffState>(e) = s;

    if (const Melee* m = world.get<Melee>(e)) {
        // A melee request made during a staff action is discarded; otherwise it would strike when
        // the action ends. The guard is lowered whenever a staff is held, with or without an
        // action.
        const bool drop = s.action && !m->attack && m->attack_request != kNoAttackRequest;
        if (drop || m->guard_up != 0) {
            Melee* mm = world.get_mut<Melee>(e);
            if (drop) mm->attack_request = kNoAttackRequest;
            mm->guard_up = 0;
        }
    }

    const Melee* m = world.get<Melee>(e);
    // A waiting basic attack replaces the running one as soon as the follow-up window opens,
    // without waiting for the first to finish.
    if (m != nullptr && m->attack && m->attack->source == 0 && m->attack->variant == 0 &&
        m->attack_request != kNoAttackRequest && in_follow_up_window(s, now)) {
        // This call writes last_attack to the stored state, so it has to come after the copy has
        // been stored for the last time.
        if (auto attack = staffs_begin_basic_attack(world, e)) {
            Melee* mm = world.get_mut<Melee>(e);
            const std::uint8_t r = mm->attack_request;
            mm->attack_request = kNoAttackRequest;
            mm->attack = std::move(*attack);
            push_byte(world, SimEventKind::CombatAction, r, a);
        }
    }
}

}  // namespace

// The values are matched by position, so their order must follow the members of ThunderAreaBp.
ThunderAreaBp StaffThunder::area() const {
    return {min_split_num,       min_dph_rate,       damage_rate,
            capsule_radius,      capsule_half_height, height_offset,
            trigger_delta_secs,  max_exist_secs,     element,
            trigger_immediately};
}

// ------------------------------------------------------------------ the actor's staff

std::shared_ptr<const StaffSpec> staffs_spec_for_item(const World& world, std::int32_t item) {
    const WeaponItems* items = world.get_resource<WeaponItems>();
    const StaffSpecs* specs = world.get_resource<StaffSpecs>();
    if (items == nullptr || specs == nullptr) return nullptr;
    const WeaponItem* w = items->find(item);
    // A negative equipment id is rejected before the cast, which would turn it into a large
    // unsigned key.
    if (w == nullptr || w->equip_id < 0) return nullptr;
    auto it = specs->by_equip_id.find(static_cast<std::uint32_t>(w->equip_id));
    return it == specs->by_equip_id.end() ? nullptr : it->second;
}

std::pair<std::uint32_t, std::shared_ptr<const StaffSpec>> staffs_actor_spec(const World& world,
                                                                             Entity entity) {
    const Inventory* inv = world.is_alive(entity) ? world.get<Inventory>(entity) : nullptr;
    if (inv == nullptr) return {0, nullptr};
    auto it = inv->worn.find(
        EnItemWearingPart{EnItemWearingPart::EN_ITEM_WEARING_PART_TYPE_PAIR1RIGHTWEAPON});
    if (it == inv->worn.end()) return {0, nullptr};
    auto spec = staffs_spec_for_item(world, it->second.item.item_id);
    if (!spec) return {0, nullptr};
    return {it->second.uid, std::move(spec)};
}

float staffs_move_scale(const StaffState& state) {
    if (!state.spec) return 1.0f;
    const StaffSpec& spec = *state.spec;
    const auto phase = state.phase();
    if (phase == 5) return spec.recharge ? spec.recharge->move_scale : 1.0f;
    if (phase == 2) return spec.thunder ? spec.thunder->move_scale : 1.0f;
    if ((phase == 0 || phase == 1) && spec.laser) {
        // Ticks become seconds at 30 per second, so tick 45 is 1.5. The slow-down includes
        // move_start and excludes move_end.
        const float t = static_cast<float>(state.phase_ticks()) / 30.0f;
        if (t >= spec.laser->move_start && t < spec.laser->move_end) return spec.laser->move_scale;
    }
    return 1.0f;
}

std::uint32_t staffs_max_ammo(const StaffState& state) {
    return state.spec ? state.spec->max_ammo : 0;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> staff_current_entry_lookup(
    const StaffState& s) {
    // No staff gives no answer at all, whereas a staff without a store entry answers zero with its
    // maximum.
    if (!s.spec) return std::nullopt;
    auto it = s.ammo.find(s.weapon_uid);
    return std::pair{it == s.ammo.end() ? 0u : it->second, staffs_max_ammo(s)};
}

// ------------------------------------------------------------------ the system

void staffs_system(World& world) {
    const std::uint64_t now = now_of(world);
    // An actor's staff turn needs a staff state or an inventory to find a
    // staff in.
    if (any_holds<StaffState>(world) || any_holds<Inventory>(world)) {
        // The turns insert components and apply damage, so they run over a snapshot, and each
        // entity is checked again just before its turn.
        for (const auto& [id, e] : world.resource<SimIndex>().snapshot()) {
            if (world.is_alive(e)) actor_tick(world, id, e, now);
        }
    }

    aoe_runs_retain(world, now);
    thunder_areas_retain(world, now);
    aura_areas_tick(world);
}

void aoe_runs_retain(World& world, std::uint64_t now) {
    // The list is moved out because a strike needs the whole world. Runs started meanwhile land in
    // the now empty list and are kept, since the survivors are appended to it and do not replace
    // it.
    auto runs = std::exchange(world.resource_mut<AoeRuns>().list, {});
    std::vector<AoeRun> kept;
    for (AoeRun& run : runs)
        if (aoe_run_step(now, world, run)) kept.push_back(std::move(run));
    auto& list = world.resource_mut<AoeRuns>().list;
    for (AoeRun& run : kept) list.push_back(std::move(run));
}

void thunder_areas_retain(World& world, std::uint64_t now) {
    // Moved out so that the strikes can change the world while the areas are being walked.
    auto areas = std::exchange(world.resource_mut<ThunderAreas>().list, {});
    // With no area standing there is nobody to strike: no listing.
    const Listing listing = areas.empty() ? Listing{} : world.resource<SimIndex>().snapshot();
    auto kept = thunder_areas_advance(std::move(areas), now, world, listing);
    world.resource_mut<ThunderAreas>().list = std::move(kept);
}

std::optional<MeleeAttack> staffs_begin_basic_attack(World& world, Entity actor) {
    StaffState* s = world.is_alive(actor) ? world.get_mut<StaffState>(actor) : nullptr;
    if (s == nullptr || !s->spec) return std::nullopt;
    const std::uint64_t now = now_of(world);
    // The window must be judged before last_attack is overwritten; afterwards the age would be
    // zero.
    const bool follow = in_follow_up_window(*s, now);
    s->last_attack = StaffLastAttack{follow, now};
    const ComboStep& step = s->spec->combo_steps[follow ? 1 : 0];
    const std::uint32_t start = ticks_div(step.first_window.window.first);
    // The hit window is at least one tick long, and total_ticks below is never shorter than its
    // end, so the attack cannot finish before it could strike.
    const std::uint32_t end = std::max(ticks_div(step.first_window.window.second), plus_one(start));
    MeleeAttack attack;
    attack.windows = {{start, end}};
    attack.facing = {1.0f, 0.0f};
    attack.damage_factor = step.first_window.damage_rate;
    attack.total_ticks = std::max(ticks_div(step.chain_time), end);
    attack.source = 0;
    attack.variant = 0;
    return attack;
}

// Each action has its own closing event. A beam already ending has reported its stop and stays
// silent, as do a thunder release and a failed aim. Areas already placed keep standing.
void staffs_cancel_action(World& world, SimId actor, StaffState& state) {
    if (!state.action) return;
    const StaffAction was = std::move(*state.action);
    state.action.reset();
    if (const auto* b = std::get_if<staff::Beam>(&was)) {
        if (!b->ending) push_byte(world, SimEventKind::StaffCharge, 1, actor);
    } else if (std::holds_alternative<staff::ThunderAim>(was)) {
        push_id(world, SimEventKind::StaffEmpty, actor);
    } else if (std::holds_alternative<staff::Recharge>(was)) {
        push_id(world, SimEventKind::StaffStop, actor);
    }
}

void staffs_stop_action(World& world, SimId actor, Entity entity) {
    if (StaffState* s = world.is_alive(entity) ? world.get_mut<StaffState>(entity) : nullptr)
        s->action = staff::ThunderFail{};
    push_id(world, SimEventKind::StaffEmpty, actor);
}

// ------------------------------------------------------------------ the inputs

void staffs_handle_input(World& world, SimId actor, std::uint8_t primary, std::uint8_t secondary) {
    const auto found = world.resource<SimIndex>().get(actor);
    if (!found || !world.is_alive(*found)) {
        push(world, SimEvent::notice("unknown id"));
        return;
    }
    const Entity e = *found;
    if (!world.has<StaffState>(e)) world.insert(e, StaffState{});
    bool released = false;
    {
        StaffState* s = world.get_mut<StaffState>(e);
        // 1 means down and 0 means up; other values leave the button as it was. A press counts on
        // the change from up to down, so repeated reports of a held button do nothing.
        if (primary == 1) {
            if (!s->primary_held) s->primary_pressed = true;
            s->primary_held = true;
        } else if (primary == 0) {
            if (s->primary_held) {
                // A tap that goes down and up between two turns starts nothing, because the
                // release takes the press back.
                s->primary_pressed = false;
                released = true;
            }
            s->primary_held = false;
        }
        if (secondary == 0) s->secondary_held = false;
    }
    // Handled before the primary's release. If both arrive together during an aim, the aim has
    // already failed and the release finds nothing to fire.
    if (secondary == 1 && !world.get<StaffState>(e)->secondary_held) {
        StaffState* s = world.get_mut<StaffState>(e);
        s->secondary_held = true;
        if (s->action && std::holds_alternative<staff::ThunderAim>(*s->action))
            staffs_stop_action(world, actor, e);
    }
    if (released) staffs_release_primary(world, actor, e);
}

void staffs_release_primary(World& world, SimId actor, Entity entity) {
    const StaffState* cur = world.is_alive(entity) ? world.get<StaffState>(entity) : nullptr;
    if (cur == nullptr || !cur->spec || !cur->action) return;
    StaffState s = *cur;
    const StaffSpec& spec = *s.spec;
    if (auto* b = std::get_if<staff::Beam>(&*s.action)) {
        if (b->ending) return;
        // After at least one pulse and before the last, the release ends the beam at once. With no
        // pulse yet it leaves just the request, and after the last pulse the beam plays out.
        const bool early = b->pulses > 0 && spec.laser && b->pulses < spec.laser->max_time;
        b->stop_requested = true;
        if (early) {
            b->ending = true;
            b->end_start = b->ticks;
        }
        *world.get_mut<StaffState>(entity) = s;
        if (early) push_byte(world, SimEventKind::StaffCharge, 1, actor);
        return;
    }
    auto* aim = std::get_if<staff::ThunderAim>(&*s.action);
    if (aim == nullptr) return;
    if (!spec.thunder) {
        // The state lost its thunder part on the way (an edit between the
        // press and the release): the aim ends like a cancelled one.
        staffs_cancel_action(world, actor, s);
        *world.get_mut<StaffState>(entity) = s;
        return;
    }
    const std::uint32_t ammo = ammo_of(s);
    const float held = static_cast<float>(aim->ticks) * kTickSecondsF32;
    // Firing needs a ground point from the latest aim, enough time held and enough energy. The
    // energy is checked anew because nothing was reserved when the aim began.
    if (aim->target && held >= spec.thunder->loop_start && ammo >= spec.ammo_cost) {
        const glm::vec3 target = *aim->target;
        s.ammo[s.weapon_uid] = ammo - spec.ammo_cost;
        // The point is fixed here, so turning during the release does not move the area.
        s.action = staff::ThunderRelease{0, target};
        *world.get_mut<StaffState>(entity) = s;
        push_store(world, ammo - spec.ammo_cost, spec.max_ammo, actor);
        SimEvent ev = SimEvent::of(SimEventKind::StaffArea, actor);
        ev.vectors[0] = target;
        ev.f32s = {target.x, target.y, target.z, 0.0f};
        push(world, std::move(ev));
        return;
    }
    staffs_stop_action(world, actor, entity);
}

// ------------------------------------------------------------------ beams

BeamHit staffs_beam_first_hit(World& world, glm::vec3 origin, glm::vec3 direction, float max_distance,
                        Entity caster) {
    float distance = max_distance;
    glm::vec3 d(0.0f);
    const float len = std::sqrt(glm::dot(direction, direction));
    // A zero or non-finite direction casts no ray and leaves d at zero. The beam shrinks to its
    // origin, where only a body touching that point can be struck.
    if (len > 0.0f && std::isfinite(len)) {
        d = direction / len;
        // The level is tested first and shortens the beam, so a body behind a wall is out of reach
        // in the walk below.
        if (auto hit = phys::cast_ray(world, origin, d, max_distance, true,
                                      level_only(world, kLevelAndActors)))
            distance = hit->distance;
    }
    BeamHit out{distance, std::nullopt};
    float best = 0.0f;
    const glm::vec3 end = origin + d * distance;
    // Nothing changes the index during the walk, so it is walked in place.
    for (const auto& [raw, e] : world.resource<SimIndex>()) {
        const SimId id{raw};
        if (e == caster || !alive_combatant(world, e)) continue;
        const auto p = pos_of(world, e);
        if (!p) continue;
        // The beam is compared with the vertical axis of each body, and a gap of up to 35 counts
        // as a hit. s is the fraction along the beam: 0.25 of a beam 800 long is 200.
        const auto [dist, s] =
            segment_segment_distance(origin, end, *p - glm::vec3(0.0f, 0.0f, kBodyHalfHeight),
                                     *p + glm::vec3(0.0f, 0.0f, kBodyHalfHeight));
        if (!(dist <= kBodyRadius)) continue;
        const float along = s * distance;
        // The nearest body along the beam wins, and on a tie the one met first in the index stays.
        if (!out.struck || along < best) {
            out.struck = std::pair{id, e};
            best = along;
        }
    }
    if (out.struck) out.distance = best;
    return out;
}

// Linear between keys and flat beyond them; the keys must be sorted by distance. The result lies
// between -1 and 0 and callers add 1: with keys (0, 0) and (1000, -0.5), a distance of 500 gives
// -0.25 and a factor of 0.75. No keys means no loss.
double staffs_curve_eval(const std::vector<std::pair<float, float>>& keys, float x) {
    if (keys.empty()) return 0.0;
    double v = keys.back().second;
    if (x <= keys.front().first) {
        v = keys.front().second;
    } else if (x >= keys.back().first) {
        v = keys.back().second;
    } else {
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            const auto [t0, v0] = keys[i];
            const auto [t1, v1] = keys[i + 1];
            if (t0 <= x && x <= t1) {
                // The lower bound on the divisor covers two keys at the same distance.
                v = v0 + (x - t0) * (v1 - v0) / std::max(t1 - t0, 0.000001f);
                break;
            }
        }
    }
    return std::clamp(v, -1.0, 0.0);
}

BeamPulse staffs_beam_pulse(World& world, SimId caster, Entity entity, const StaffLaser& laser,
                            const std::optional<StaffExtraExplode>& extra_explode,
                            std::uint32_t pulse) {
    const auto pos = pos_of(world, entity);
    if (!pos) return {};
    const glm::vec3 eye = *pos + glm::vec3(0.0f, 0.0f, kEyeHeight);
    const glm::vec3 d = aim_direction(world, entity);
    const BeamHit hit = staffs_beam_first_hit(world, eye, d, laser.max_distance, entity);
    const bool extra = pulse >= laser.max_time;
    // With an explosion, the last pulse deals no direct hit; a struck body is damaged by the
    // blast, so it is not hit twice.
    const bool explode = extra && extra_explode.has_value();
    BeamPulse out;
    if (hit.struck) out.target = hit.struck->first;
    // The caster's own bodies still stop the beam and are named as its target, but they are not
    // reported as struck and take no damage.
    if (hit.struck && !aura_is_self_or_owned(world, caster, hit.struck->first, hit.struck->second)) {
        out.struck = true;
        if (!explode) {
            const double rate = (1.0 + staffs_curve_eval(laser.damage_curve, hit.distance)) *
                                (extra ? laser.extra_damage_rate : laser.damage_rate);
            staffs_apply_hit(world, caster, entity, hit.struck->first, hit.struck->second,
                             laser.element, rate, eye, kStaffSource, extra ? 1 : 0, nullptr);
        }
    }
    out.end = eye + d * hit.distance;
    SimEvent ev = SimEvent::of(SimEventKind::StaffBeam, caster);
    ev.bytes[0] = extra ? 1 : 0;
    ev.bytes[1] = out.struck ? 1 : 0;
    ev.vectors[0] = eye;
    ev.vectors[1] = out.end;
    ev.ids[1] = out.target;
    push(world, std::move(ev));

    if (explode) {
        const StaffExtraExplode& x = *extra_explode;
        const glm::vec3 end = out.end;
        const glm::vec3 reference = *pos;
        // Victims are collected before anyone is hit, so the blast event can carry their number
        // ahead of the hit events and no hit changes who is included.
        Listing inside;
        for (const auto& [raw, e] : world.resource<SimIndex>()) {
            const SimId id{raw};
            if (!alive_combatant(world, e) || aura_is_self_or_owned(world, caster, id, e)) continue;
            const auto p = pos_of(world, e);
            if (!p) continue;
            // This is the height gap to the body's axis. A body at 100 spans 45 to 155, so a blast
            // at 180 leaves a gap of 25, and one at 120 leaves none.
            const float dz = end.z - std::clamp(end.z, p->z - kBodyHalfHeight, p->z + kBodyHalfHeight);
            const float dx = end.x - p->x, dy = end.y - p->y;
            if (std::sqrt(dz * dz + dx * dx + dy * dy) <= x.radius + kBodyRadius)
                inside.emplace_back(id, e);
        }
        SimEvent blast = SimEvent::of(SimEventKind::StaffBeamExploded, caster);
        blast.vectors[0] = end;
        blast.f32s[0] = x.radius;
        blast.u32s[0] = static_cast<std::uint32_t>(inside.size());
        push(world, std::move(blast));
        for (const auto& [id, e] : inside) {
            const auto p = pos_of(world, e);
            if (!p) continue;
            // The falloff depends on the distance from the caster's position, not from the centre
            // of the blast. The blast point is the origin of the hit, so a guard is judged against
            // that.
            const double rate =
                (1.0 + staffs_curve_eval(laser.damage_curve, glm::distance(reference, *p))) *
                laser.extra_damage_rate;
            staffs_apply_hit(world, caster, entity, id, e, laser.element, rate, end, kStaffSource,
                             3, nullptr);
            // Only a victim that survived the hit gets the burn.
            if (const Health* h = world.is_alive(e) ? world.get<Health>(e) : nullptr;
                h != nullptr && h->current > 0.0)
                buffs_add_stacks(world, e, caster, x.burn);
        }
    }
    return out;
}

// ------------------------------------------------------------------ hits and areas

void staffs_apply_hit(World& world, SimId attacker, Entity attacker_entity, SimId target,
                      Entity target_entity, std::uint8_t element, double damage_rate,
                      glm::vec3 origin, std::uint8_t source, std::uint8_t variant,
                      const AttackBlock* snapshot) {
    if (!world.is_alive(target_entity) || world.get<Combatant>(target_entity) == nullptr ||
        !pos_of(world, target_entity))
        return;
    AttackBlock stats{};
    // With a snapshot the hit uses the stats from the time of casting. Without one the attacker
    // must still have a Combatant, or nothing happens.
    if (snapshot != nullptr) {
        stats = *snapshot;
    } else {
        const Combatant* c =
            world.is_alive(attacker_entity) ? world.get<Combatant>(attacker_entity) : nullptr;
        if (c == nullptr) return;
        stats = buffs_effective_stats(world, attacker_entity, c->attack);
    }
    deal_hit(world, attacker, target, target_entity, element, damage_rate, origin, source, variant,
             stats);
}

void staffs_spawn_thunder_area(World& world, SimId caster, Entity caster_entity, glm::vec3 point,
                     const ThunderAreaBp& area, std::uint8_t variant) {
    const Combatant* c = world.is_alive(caster_entity) ? world.get<Combatant>(caster_entity) : nullptr;
    if (c == nullptr) return;
    // The stats are captured at the spawn, so later buffs on the caster do not change the area's
    // strikes.
    const AttackBlock stats = buffs_effective_stats(world, caster_entity, c->attack);
    push_area(world, point, area.capsule_radius, area.max_exist_secs, caster);
    world.resource_mut<ThunderAreas>().list.push_back(
        ThunderArea{stats, caster, now_of(world), area, point, 0, kMonsterSource, variant});
}

void staffs_area_hit_at_feet(World& world, SimId caster, Entity caster_entity,
                             std::uint8_t variant, const ThunderAreaBp& area) {
    const auto p = pos_of(world, caster_entity);
    if (!p) return;
    staffs_spawn_thunder_area(world, caster, caster_entity, *p - glm::vec3(0.0f, 0.0f, kFeetBelow), area,
                    variant);
}

void aoe_run_strike(World& world, Entity caster, AoeRun& run) {
    if (run.strikes >= run.spec.max_targets) return;
    const std::size_t k = run.strikes;
    // Counted before a place is looked for, so a strike that finds none is still used up. The loop
    // in staffs_start_aoe_run relies on this to end.
    run.strikes += 1;
    const SimIndex& index = world.resource<SimIndex>();
    auto target_pos = [&](std::size_t i) -> std::optional<glm::vec3> {
        const auto e = index.get(run.targets[i]);
        return e ? pos_of(world, *e) : std::nullopt;
    };
    std::optional<glm::vec3> centre;
    // Strikes first go to the listed targets in order. Beyond them, overflow 1 goes round the list
    // again: with two targets, strikes 0 to 4 use 0, 1, 0, 1, 0. Other values pick a random point
    // near the caster.
    if (k < run.targets.size()) {
        centre = target_pos(k);
    } else if (run.spec.overflow == 1) {
        if (!run.targets.empty()) centre = target_pos(k % run.targets.size());
    } else if (const auto c = pos_of(world, caster)) {
        SimRng& rng = world.resource_mut<SimRng>();
        // Two draws in a fixed order, distance first; swapping them would change the outcome for
        // the same random state. A distance of radius times u1 makes points denser near the
        // caster.
        const float u1 = sim_rng_f32(rng);
        const float u2 = sim_rng_f32(rng);
        const float r = run.spec.radius * u1;
        const float angle = u2 * 360.0f * 3.14159265358979f / 180.0f;
        centre = *c + glm::vec3(r * std::cos(angle), r * std::sin(angle), 0.0f);
    }
    if (!centre) return;
    // Without ground within the search depth, the centre is taken as a body's position and lowered
    // to its feet.
    float drop = kFeetBelow;
    if (auto g = phys::cast_ray(world, *centre, {0.0f, 0.0f, -1.0f}, run.spec.ground_check_depth,
                                true, level_only(world, kLevelAndProps)))
        drop = g->distance;
    staffs_spawn_thunder_area(world, run.caster, caster, *centre - glm::vec3(0.0f, 0.0f, drop),
                    run.spec.area, static_cast<std::uint8_t>(std::min<std::uint32_t>(run.window, 255)));
}

void staffs_start_aoe_run(World& world, SimId monster, Entity entity, std::uint32_t window,
                          const AoeRunSpec& spec) {
    AoeRun run;
    if (const MonsterAi* ai = world.is_alive(entity) ? world.get<MonsterAi>(entity) : nullptr;
        ai != nullptr && ai->target)
        run.targets.push_back(*ai->target);
    run.spec = spec;
    run.caster = monster;
    // At least one tick ahead, so the first repeat cannot fall on the tick of the opening strike.
    run.next_strike_tick = now_of(world) + std::max<std::uint32_t>(1, ticks_div(spec.interval));
    run.window = window;
    aoe_run_strike(world, entity, run);
    // An interval of practically zero makes all strikes now, and the run is not stored.
    if (std::fabs(spec.interval) <= 0.000001f) {
        while (run.strikes < spec.max_targets) aoe_run_strike(world, entity, run);
        return;
    }
    if (run.strikes < spec.max_targets) world.resource_mut<AoeRuns>().list.push_back(std::move(run));
}

bool aoe_run_step(std::uint64_t now, World& world, AoeRun& run) {
    const auto e = world.resource<SimIndex>().get(run.caster);
    // A run ends with its caster, while areas it has already placed stay on their own timers.
    if (!e || !world.is_alive(*e)) return false;
    const Health* h = world.get<Health>(*e);
    if (h == nullptr || !(h->current > 0.0)) return false;
    if (now >= run.next_strike_tick) {
        aoe_run_strike(world, *e, run);
        run.next_strike_tick = now + std::max<std::uint32_t>(1, ticks_div(run.spec.interval));
    }
    return run.strikes < run.spec.max_targets;
}

std::vector<ThunderArea> thunder_areas_advance(std::vector<ThunderArea> areas, std::uint64_t now,
                                                World& world, const Listing& listing) {
    std::vector<ThunderArea> kept;
    kept.reserve(areas.size());
    for (ThunderArea& a : areas) {
        const auto c = static_cast<std::uint32_t>(now - a.start_tick);
        const std::uint32_t j = std::max<std::uint32_t>(1, ticks_div(a.area.trigger_delta_secs));
        const std::uint32_t d = ticks_div(a.area.max_exist_secs);
        const std::uint64_t first = a.area.trigger_immediately ? 1 : std::uint64_t{j} + 1;
        // With strikes 10 ticks apart and a life of 30, an immediate area strikes at ages 1, 11
        // and 21, and a delayed one at 11 and 21. Age 31 is past its life.
        if (c >= first && (c - 1) % j == 0 && c < d) {
            a.strikes += 1;
            thunder_area_strike(world, listing, a);
        }
        // Checked after the strike, so an area can still strike at its last age. With a life of 30
        // it is dropped at age 29; with a life of zero it goes at once.
        if (std::uint64_t{c} + 1 < d) kept.push_back(std::move(a));
    }
    return kept;
}

void thunder_area_strike(World& world, const Listing& listing, const ThunderArea& area) {
    const ThunderAreaBp& bp = area.area;
    // The point lies on the ground, so the centre is raised by the half height, less the offset.
    const glm::vec3 centre =
        area.point + glm::vec3(0.0f, 0.0f, bp.capsule_half_height - bp.height_offset);
    Listing inside;
    for (const auto& [id, e] : listing) {
        if (!alive_combatant(world, e) || aura_is_self_or_owned(world, area.caster, id, e)) continue;
        const auto p = pos_of(world, e);
        if (!p) continue;
        // The limits grow by the size of a body, 90 in height and 35 sideways, so a body that
        // reaches in with its edge counts.
        if (within_height_and_distance({centre.x, centre.y, centre.z},
                                       bp.capsule_half_height + kFeetBelow,
                                       bp.capsule_radius + kBodyRadius, {p->x, p->y, p->z}))
            inside.emplace_back(id, e);
    }
    SimEvent ev = SimEvent::of(SimEventKind::StaffAreaStrike, area.caster);
    ev.vectors[0] = area.point;
    ev.f32s[0] = bp.capsule_radius;
    ev.u32s[0] = static_cast<std::uint32_t>(inside.size());
    push(world, std::move(ev));

    const double n = static_cast<double>(inside.size());
    double factor = 1.0;
    // Above min_split_num targets the damage is shared. A split number of 2 with 5 targets gives
    // 0.4 each, but a floor of 0.5 raises that to 0.5. A NaN floor counts as none.
    if (n > bp.min_split_num) {
        factor = std::isnan(bp.min_dph_rate) ? bp.min_split_num / n
                                             : std::max(bp.min_split_num / n, bp.min_dph_rate);
    }
    const double rate = factor * bp.damage_rate;
    // Looked up once for all victims. Both branches below use the stats stored in the area, so the
    // damage basis is the same whether or not the caster still exists.
    std::optional<Entity> caster = world.resource<SimIndex>().get(area.caster);
    if (caster && !world.is_alive(*caster)) caster.reset();
    for (const auto& [id, e] : inside) {
        if (caster)
            staffs_apply_hit(world, area.caster, *caster, id, e, bp.element, rate, centre,
                             area.source, area.variant, &area.stats);
        else
            deal_hit(world, area.caster, id, e, bp.element, rate, centre, area.source, area.variant,
                     area.stats);
    }
}

}  // namespace gs_sim
