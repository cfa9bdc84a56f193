// The class skills' per-tick upkeep: power regeneration, soul energy from
// fresh deaths, the treants, then every hero's kit (held, cast, channelled
// and ground skills). Every phase walks one snapshot of `SimIndex` taken at
// the start of the tick, so every per-actor rule runs in ascending `SimId`
// order; an entity despawned earlier in the tick fails its lookups.
#include <algorithm>
#include <span>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/filters.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/core/search.hpp"
#include "gs_sim/core/ticks.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/skills/class_skills_common.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

using whorl::Entity;
using whorl::World;
using namespace skill;
namespace cs = class_skills_detail;

namespace {

using Snapshot = std::vector<std::pair<SimId, Entity>>;

// One tick in seconds as the 32-bit constant, widened where it meets f64.
constexpr double kDt = static_cast<double>(kTickSecs);
// The largest 32-bit count plays two parts: a channel whose `ticks_left` holds it is never counted
// down, and a held skill's tick count stops there instead of wrapping to 0.
constexpr std::uint32_t kUntilStopped = 4294967295u;
// Soul Storm drains 10 power a second.
constexpr double kSoulStormDrain = 0.3333333507180214;

// What one `kit_tick` gathers while its phases change a local copy of the kit. Events and the
// automatic release wait here until that copy is stored: a release run earlier would work on the
// old stored kit, and the store would then overwrite its changes.
struct KitTick {
    SimId id;
    Entity e;
    // Read once at the start of the hero's turn, so all phases agree on it even if health changes
    // while they run.
    bool alive = false;
    SkillKind auto_release = kNoSkill;
    std::vector<SkillKind> ended;
    // One slot is enough: the three phases that set it belong to the Lich, the Priest and the
    // DruidPanther, and `kit.params` holds one class at a time.
    SkillKind finished = kNoSkill;
    std::uint8_t finished_level = 2;
};

// The leech rate of a buff list: stat bonuses and affix stacks. Starts at
// -0.0, so an empty list is not above 0.
double buffs_leech_rate(const Buffs& buffs) {
    double rate = -0.0;
    for (const BuffEntry& b : buffs.list) {
        if (const auto* s = b.as<buff::StatBonus>()) rate += s->life_leech;
        if (const auto* s = b.as<buff::AffixStack>()) rate += s->stacks * s->life_leech;
    }
    return rate;
}

// The candidates of an area around `centre`: within `reach` + 35 horizontally
// and `band` in height.
bool in_area(glm::vec3 p, glm::vec3 centre, float reach, float band) {
    // The 35 is the body radius, so a reach of 300 takes in a centre up to 335 away. The height
    // band gets no such allowance.
    return cs::flat_distance(p, centre) - 35.0f <= reach && std::fabs(p.z - centre.z) <= band;
}

// A blow the upkeep deals itself (Blade Waltz, a treant): a roll of kind 0 x
// factor, the target's guard (flagged whenever it guards, reducing only
// inside its arc), the buffs, health and the hit and death events. The
// damage dealt.
double upkeep_blow(World& world, SimId attacker, Entity stats_of, glm::vec3 from, SimId target,
                   Entity te, double factor, SkillKind source, std::optional<Entity> buff_attacker) {
    const Combatant* ac = world.get<Combatant>(stats_of);
    const Combatant* tc = world.get<Combatant>(te);
    // Leaves before the roll, so a blow that can't be made draws nothing from `SimRng`.
    if (!ac || !tc) return 0.0;
    // The clamp keeps the factor `1 - guard_rate` between 0 and 1: a guard can cancel a blow but
    // not enlarge it or turn it negative.
    const double guard_rate = std::clamp(tc->guard_reduction, 0.0, 1.0);
    const AttackBlock stats = buffs_effective_stats(world, stats_of, ac->attack);
    const DefenceBlock defence = defence_with_buffs(world, te, tc->defence);
    const DamageRoll roll = roll_damage(stats, defence, 0, 0, 0, world.resource_mut<SimRng>());
    double damage = roll.damage * factor;
    bool guarded = false;
    if (const Melee* m = world.get<Melee>(te); m && melee_guard_stands(*m)) {
        guarded = true;
        // The arc is tested against `from`, not against the owner of the stats: a treant strikes
        // with its druid's attributes but from where the tree stands. A roll of 100 with factor
        // 1.5 against a guard of 0.4 inside the arc gives 90 before the buffs.
        if (melee_in_guard_arc(cs::aim(world, te).yaw, m->guard_arc, cs::pos(world, te), from))
            damage *= 1.0 - guard_rate;
    }
    damage = buffs_adjust_damage(world, te, damage, buff_attacker);
    const double left = world_items_apply_damage(world, target, te, damage);
    SimEvents& events = sim_events_mut(world);
    events.push(SimEvent::hit(roll.critical, guarded, kHitSourceSkill, source, attacker, target,
                              damage, left));
    // Pushed after the hit event, so a reader of the list meets the blow before the death it
    // caused.
    if (left <= 0.0) events.push(SimEvent::death(target));
    return damage;
}

// ---------------------------------------------------------------- power and soul energy

std::vector<std::pair<Entity, glm::vec3>> regenerate(World& world, const Snapshot& snapshot) {
    // Soul energy takers are listed with the position they have now; `release_souls` measures its
    // distances from these. A dead actor neither regenerates nor gets listed.
    std::vector<std::pair<Entity, glm::vec3>> takers;
    for (const auto& [id, e] : snapshot) {
        if (!world.is_alive(e) || !world.has<Power>(e) || !cs::alive(world, e)) continue;
        const Power seen = *world.get<Power>(e);
        double rate = seen.regen;
        if (seen.kind == 0)
            rate *= 1.0 + worn_attribute_value(world, e, "affix_magic_magic_generate_rate");
        // Tests the base rate, not the one raised by gear. With a `regen` of 5 and a worn bonus of
        // 0.2 a kind 0 actor gains 6 a second, about 0.2 a tick.
        if (seen.regen > 0.0) {
            // The sum must stay the first argument of `std::min`: when the comparison fails on a
            // NaN maximum, the first argument is returned and the gain goes through.
            Power* p = world.get_mut<Power>(e);
            p->current = std::min(p->current + rate * kDt, p->max);
        }
        // Stands outside the regeneration test, so an actor of kind 1 with no `regen` still
        // collects souls.
        if (seen.kind == 1) takers.emplace_back(e, cs::pos(world, e));
    }
    return takers;
}

// Pays each body out once. Every taker in range gets the full amount; it is not shared between
// them.
void release_souls(World& world, const Snapshot& snapshot,
                   const std::vector<std::pair<Entity, glm::vec3>>& takers) {
    for (const auto& [id, e] : snapshot) {
        if (!world.is_alive(e) || world.has<SoulReleased>(e) || !world.has<Combatant>(e)) continue;
        const Health* h = world.get<Health>(e);
        if (!h || h->current > 0.0) continue;
        // The mark is set before any taker is looked at, so a death with nobody near is used up
        // too and pays nothing to one who walks up later.
        world.insert(e, SoulReleased{});
        const glm::vec3 at = cs::pos(world, e);
        for (const auto& [taker, where] : takers) {
            if (taker == e || !world.is_alive(taker) || !world.has<Power>(taker)) continue;
            const double bonus =
                worn_attribute_value(world, taker, "affix_soul_energy_soul_energy_generate_rate");
            // A full 3D distance, height included, unlike the flat reach tests of the skills. In
            // range, a bonus of 0.5 turns the 20 into 30.
            if (!(glm::distance(at, where) <= 2000.0f)) continue;
            Power* p = world.get_mut<Power>(taker);
            p->current = std::min(p->current + 20.0 * (1.0 + bonus), p->max);
        }
    }
}

// ---------------------------------------------------------------- treants

std::optional<Entity> treant_target_in_reach(glm::vec3 from, float reach, const World& world,
                                             SimId candidate) {
    const auto e = cs::live(world, candidate);
    if (!e || !cs::alive(world, *e) || !world.has<whorl::physics::Position>(*e))
        return std::nullopt;
    // Written as a negated `<=` so that a NaN distance counts as out of reach.
    if (!(cs::flat_distance(cs::pos(world, *e), from) - 35.0f <= reach)) return std::nullopt;
    return e;
}

// The position of the first candidate the tree may take.
std::optional<std::size_t> treant_first_target(const World& world,
                                               std::span<const PositionedCandidate> candidates,
                                               SimId owner, glm::vec3 from, float reach) {
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (class_skills_candidate_in_reach(world, owner, from, reach, candidates[i])) return i;
    return std::nullopt;
}

// From the first one it may take on, the nearest, ties to the lower id.
std::optional<SimId> treant_nearest_target(const World& world,
                                           std::span<const PositionedCandidate> candidates,
                                           SimId owner, glm::vec3 from, float reach) {
    const auto first = treant_first_target(world, candidates, owner, from, reach);
    if (!first) return std::nullopt;
    SimId best = candidates[*first].id;
    float best_d = glm::distance(candidates[*first].pos, from);
    // Reach is judged horizontally but nearness in 3D: a candidate 300 away and 400 higher counts
    // as 500 and loses to one 450 away on the level. The strict `<` keeps the earlier candidate on
    // a tie, which is the lower id because the list ascends.
    for (std::size_t i = *first + 1; i < candidates.size(); ++i) {
        const PositionedCandidate& c = candidates[i];
        if (!class_skills_candidate_in_reach(world, owner, from, reach, c)) continue;
        const float d = glm::distance(c.pos, from);
        if (d < best_d) {
            best = c.id;
            best_d = d;
        }
    }
    return best;
}

// One tick of a tree: pick a target, wind up, strike, count life down. It works on a copy of
// `Treant` that is written back at the end, so an early return leaves the stored record as it was.
void treant_tick(World& world, SimId id, Entity e) {
    Treant t = *world.get<Treant>(e);
    const auto owner = world.resource<SimIndex>().get(t.owner);
    const ClassKit* kit = owner && world.is_alive(*owner) ? world.get<ClassKit>(*owner) : nullptr;
    const auto* druid = kit ? std::get_if<class_params::DruidPanther>(&kit->params) : nullptr;
    // The tree goes when its owner is gone or no longer carries a DruidPanther kit, whatever life
    // is left. Otherwise a life of 3 gives two acting ticks and the despawn on the third. The
    // owner's health isn't asked for.
    if (!druid || t.life < 2) return treant_despawn(world, id, e);
    // Copied because the pointer leads into the owner's kit component, while the code below
    // changes the world.
    const class_params::DruidPanther d = *druid;
    const glm::vec3 at = cs::pos(world, e);
    const float reach = d.treant_sight_distance;
    // Runs down during the wind-up as well, so the attack interval counts from the choice of a
    // target, not from the blow.
    std::uint32_t timer = t.timer > 0 ? t.timer - 1 : 0;
    if (!t.target) {
        if (t.timer < 2) {
            std::optional<SimId> chosen;
            // An ordered target comes before the nearest one and stays set after being chosen, so
            // the next swing goes to it again while it is in reach.
            if (t.ordered && treant_target_in_reach(at, reach, world, *t.ordered)) {
                chosen = t.ordered;
            } else if (auto nearest = treant_nearest_target(
                           world, class_skills_actors_near(world, t.owner), t.owner, at, reach)) {
                chosen = nearest;
                // The order is forgotten only once another target has been found. With nobody else
                // near it stands, and the tree takes it up if the target comes back into reach.
                t.ordered.reset();
            }
            if (chosen) {
                // A hit tick of 10 lands the blow 10 ticks from now: nine ticks bring the count to
                // 1 and the tenth strikes. The minimum of 1 puts the blow on a later tick than the
                // choice.
                t.target = std::pair{*chosen, std::max<std::uint32_t>(d.treant_attack_hit_tick, 1)};
                timer = std::max<std::uint32_t>(ticks_div(d.treant_attack_value), 1);
            }
        }
    } else if (t.target->second >= 2) {
        --t.target->second;
    } else {
        const SimId target = t.target->first;
        // Checked again when the blow lands: a target that died or left the reach during the
        // wind-up takes nothing, yet the swing is spent and the timer runs on.
        const auto te = treant_target_in_reach(at, reach, world, target);
        if (te && world.has<Combatant>(*owner) && world.has<Combatant>(*te)) {
            const double dealt = upkeep_blow(world, t.owner, *owner, at, target, *te,
                                             d.e_human_damage_rate, kForceOfNature, std::nullopt);
            // A fifth of the damage is added to what the owner's shield still holds: 50 dealt on a
            // shield of 30 makes 40.
            const Effects* fx = world.get<Effects>(*owner);
            const double kept = fx && fx->shield ? fx->shield->amount : 0.0;
            world_items_set_shield(world, *owner, 0.2 * dealt + kept, 10.0f);
        }
        t.target.reset();
    }
    t.life -= 1;
    t.timer = timer;
    // Replaces the whole component, so anything else that changed this tree's `Treant` during the
    // call would be lost here.
    if (world.is_alive(e)) world.insert(e, t);
}

// ---------------------------------------------------------------- the heroes' kits

void held_skill(World& world, ClassKit& kit, KitTick& k) {
    if (!kit.charging.active()) return;
    // Stops at the ceiling; a wrap to 0 would run through the stages a second time.
    if (kit.charging.ticks < kUntilStopped) ++kit.charging.ticks;
    const std::uint32_t h = kit.charging.ticks;
    const SkillKind kind = kit.charging.kind;
    const auto* sword = std::get_if<class_params::Swordmaster>(&kit.params);
    const auto* wizard = std::get_if<class_params::Wizard>(&kit.params);
    if (kind != kFlyingSwords) {
        // Compared for equality, so each stage is announced once per hold and not on every later
        // tick.
        if (h == kStageOneTicks) cs::push_level(world, SimEventKind::ClassSkillState, 1, kind, k.id);
        if (h == kStageTwoTicks) {
            cs::push_level(world, SimEventKind::ClassSkillState, 2, kind, k.id);
            if (kind == kPyroblast && wizard) {
                kit.overcharged = true;
                if (world.has<CharacterState>(k.e)) world.get_mut<CharacterState>(k.e)->floating = 1;
            }
        }
    } else if (sword) {
        // Comparing the level of the previous tick with this one announces only a rise. With a cap
        // of 4 the level goes to 2 at tick 21 (21 / 30 / 0.7 = 1), to 3 at 42 and to 4 at 63. `h`
        // is at least 1 here, so `h - 1` can't wrap.
        const std::uint8_t before = class_skills_charge_level(h - 1, sword->q_sword_count);
        const std::uint8_t now = class_skills_charge_level(h, sword->q_sword_count);
        if (before < now) cs::push_level(world, SimEventKind::ClassSkillState, now, kind, k.id);
    }
    // The default limit of 4.5 seconds is about 135 ticks. A Swordmaster or DruidPanther gets the
    // largest float instead, and a wizard's Pyroblast its own charge time.
    float limit_secs = 4.5f;
    if (sword || std::holds_alternative<class_params::DruidPanther>(kit.params)) {
        limit_secs = std::numeric_limits<float>::max();
    } else if (kind == kPyroblast && wizard) {
        limit_secs = wizard->q_max_charge_time;
    }
    // Death lets go of the skill too. The release is only noted here, as `kit_tick` makes it after
    // the kit is stored.
    if (!k.alive || h >= ticks_div(limit_secs)) k.auto_release = kind;
}

// Ends the overcharged state in one of two ways. If the floating has stopped, or there is no
// `CharacterState`, the wizard is slowed; if the Pyroblast is no longer held while he still
// floats, the floating is ended without a slow.
void overcharge(World& world, ClassKit& kit, const KitTick& k) {
    if (!kit.overcharged) return;
    const CharacterState* state = world.get<CharacterState>(k.e);
    if (!state || state->floating == 0) {
        kit.overcharged = false;
        if (const auto* w = std::get_if<class_params::Wizard>(&kit.params)) {
            cs::buff(world, k.e, buff::Slow{w->floating_slow_magnitude},
                     ticks_div(w->floating_slow_duration) + 1, kPyroblast);
        }
    } else if (kit.charging.kind != kPyroblast) {
        kit.overcharged = false;
        world.get_mut<CharacterState>(k.e)->floating = 0;
    }
}

// The area lives in two phases: while `ticks_left` runs it follows the caster's aim, then while
// `linger` runs it lies still and pulses with other numbers. A dead caster ends both.
void blizzard(World& world, ClassKit& kit, KitTick& k, const class_params::Lich& l) {
    if (!kit.blizzard) return;
    BlizzardArea a = *kit.blizzard;
    // Not reset between the phases, so the lingering pulses keep the beat of one in 15 ticks.
    const std::uint32_t p = ++a.pulses;
    if (k.alive) {
        if (a.ticks_left != 0) {
            const glm::vec3 goal = class_skills_ground_point(world, k.e, 2500.0f);
            const float step = l.snow_storm_move_speed_factor * kTickSecs;
            const glm::vec2 d{goal.x - a.centre.x, goal.y - a.centre.y};
            // Moves a full step only when the goal is farther than that, so the centre can't
            // overshoot. With a step of 10 and a goal 25 away it moves 10, 10, then lands on the
            // goal. A zero distance takes the other branch, which avoids dividing by a length of
            // 0.
            if (glm::dot(d, d) > step * step) {
                const glm::vec2 moved = d / glm::length(d) * step;
                a.centre.x += moved.x;
                a.centre.y += moved.y;
            } else {
                a.centre.x = goal.x;
                a.centre.y = goal.y;
            }
            a.centre.z = goal.z;
            if (p % 15 == 0)
                class_skills_blizzard_pulse(world, k.id, k.e, a.centre, l.snow_storm_radius,
                                            l.q_ice_damage_rate, 0.4, false);
            if (--a.ticks_left == 0) {
                k.finished = kBlizzard;
                k.finished_level = 2;
                class_skills_stop_blizzard(world, k.e, a);
            }
        } else if (a.linger != 0) {
            if (p % 15 == 0)
                class_skills_blizzard_pulse(world, k.id, k.e, a.centre, 400.0f,
                                            l.q_ice_stage2_damage_rate, 0.8, true);
            --a.linger;
        }
    } else {
        class_skills_stop_blizzard(world, k.e, a);
        // Cleared after the stop, which gets the area by reference and may change it; done last,
        // this makes sure no lingering ground is left behind.
        a.linger = 0;
    }
    if (a.ticks_left > 0 || a.linger > 0) {
        kit.blizzard = a;
    } else {
        kit.blizzard.reset();
        k.ended.push_back(kBlizzard);
    }
}

void torment_bursts(World& world, ClassKit& kit, const KitTick& k, const class_params::Lich& l) {
    if (kit.torments.empty()) return;
    for (SimId held : class_kit_expire_torments(kit)) {
        const auto he = cs::live(world, held);
        if (!he || !world.has<whorl::physics::Position>(*he)) continue;
        const glm::vec3 at = cs::pos(world, *he);
        for (const PositionedCandidate& c : class_skills_actors_near(world, k.id)) {
            // Measured from centre to centre, without the body radius other areas count in. The
            // held target is left out of its own burst.
            if (c.id == held || !(cs::flat_distance(c.pos, at) <= l.q_dot_explode_radius)) continue;
            class_skills_projectile_hit(world, k.id, k.e, c.entity);
        }
    }
}

void cast_end(World& world, ClassKit& kit, const KitTick& k) {
    if (!kit.cast.active()) return;
    // A cast of 12 ticks ends on its twelfth upkeep. The kind is saved before the clock is
    // cleared, because it decides which effect follows.
    if (kit.cast.ticks >= 2) {
        --kit.cast.ticks;
        return;
    }
    const SkillKind kind = kit.cast.kind;
    kit.cast = {};
    if (const auto* d = std::get_if<class_params::DruidPanther>(&kit.params);
        d && kind == kWildAwakening) {
        kit.wild_form = true;
        // The buff has no length of its own; `pounce_and_form` decides each tick whether the form
        // goes on. It runs later in the same `kit_tick`, so the first drain falls on the tick the
        // form begins.
        cs::buff(world, k.e, buff::SpeedChange{d->transform_move_speed}, BuffEntry::kEndless,
                 kWildAwakening);
    } else if (const auto* r = std::get_if<class_params::Rogue>(&kit.params);
               r && (kind == kFadeIntoVoid || kind == kShadowVeil)) {
        cs::buff(world, k.e, buff::Stealth{0.5}, ticks_div(kind == kShadowVeil ? r->e3_time : r->e_time),
                 kind);
    }
}

void blade_waltz(World& world, ClassKit& kit, KitTick& k, const class_params::Swordmaster& s) {
    SkillClock& w = kit.blade_waltz;
    if (w.on == 0) return;
    // Strikes once every 30 ticks, first when 15 have passed: a waltz of 90 ticks hits at 15, 45
    // and 75.
    if (w.elapsed % 30 == 15 && world.has<whorl::physics::Position>(k.e) &&
        world.has<Combatant>(k.e)) {
        const glm::vec3 me = cs::pos(world, k.e);
        for (const PositionedCandidate& c : class_skills_actors_near(world, k.id)) {
            if (!(cs::flat_distance(c.pos, me) - 35.0f <= 200.0f)) continue;
            if (!(std::fabs(c.pos.z - me.z) <= 150.0f)) continue;
            const double dealt =
                upkeep_blow(world, k.id, k.e, me, c.id, c.entity, s.e_damage_rate, kBladeWaltz, k.e);
            // Buffs are read again after each blow, and the healing follows each target's own
            // damage. With a rate of 0.1, blows of 40 and 60 heal 4 and then 6.
            if (const Buffs* b = world.get<Buffs>(k.e)) {
                const double rate = buffs_leech_rate(*b);
                if (rate > 0.0) buffs_heal_actor(world, k.id, k.e, rate * dealt);
            }
        }
    }
    if (w.ticks_left >= 2) {
        --w.ticks_left;
        ++w.elapsed;
    } else {
        w = {};
        k.ended.push_back(kBladeWaltz);
    }
}

void poison(ClassKit& kit, KitTick& k) {
    SkillClock& p = kit.poison_blade;
    if (p.on == 0) return;
    // Decided from the count before it is lowered, so the blade stays armed while at least one
    // tick remains; a count of 5 ends on the fifth upkeep.
    p.on = p.ticks_left >= 2 ? 1 : 0;
    if (p.ticks_left > 0) --p.ticks_left;
    if (p.on == 0) k.ended.push_back(kPetrifyingPoison);
}

void recharge(ClassKit& kit) {
    for (const Recharge& r : class_kit_recharge_list(kit)) {
        if (!r.recharges) continue;
        SkillCharges& c = kit.charges[r.kind];
        // A `recharge` of 0 means idle and is tested before the decrement, which would otherwise
        // wrap.
        if (c.recharge == 0 || --c.recharge != 0) continue;
        // Widened before adding, since a full byte count of 255 would wrap to 0. With a cap of 3,
        // a count of 1 becomes 2 and the clock starts again; a count of 2 becomes 3 and the clock
        // stays idle.
        const std::uint32_t raised = std::uint32_t{c.count} + 1;
        c.count = static_cast<std::uint8_t>(std::min<std::uint32_t>(raised, r.cap));
        if (raised < r.cap) c.recharge = std::max<std::uint32_t>(ticks_div(r.secs), 1);
    }
}

void oracle(World& world, ClassKit& kit, KitTick& k, const class_params::Priest& p) {
    if (!kit.oracle) return;
    if (kit.oracle->ticks_left >= 2 && k.alive) {
        --kit.oracle->ticks_left;
        return;
    }
    // Copied out because the reset on the next step destroys the record that holds it.
    const glm::vec3 centre = kit.oracle->centre;
    kit.oracle.reset();
    if (world.has<Buffs>(k.e)) {
        // Lifts only the cast lock that Oracle itself set; locks from other skills stay. This
        // comes before the check for death, so a caster who died is unlocked too.
        std::erase_if(world.get_mut<Buffs>(k.e)->list, [](const BuffEntry& b) {
            return b.kind() == BuffKind::CastLock && b.source == kOracle;
        });
    }
    if (!k.alive) return;
    // The heal comes before the hits, and both can draw random numbers, so swapping them would
    // change every roll that follows.
    if (in_area(cs::pos(world, k.e), centre, 300.0f, 200.0f)) {
        class_skills_heal_target(world, k.id, k.e, p.q_aoe_heal_base, p.q_aoe_heal_additive,
                                 p.q_aoe_attack_boost_rate);
    }
    for (const PositionedCandidate& c : class_skills_actors_near(world, k.id)) {
        if (!in_area(c.pos, centre, 300.0f, 200.0f)) continue;
        class_skills_deal_damage(world, k.id, k.e, c.entity, c.id, 4, 0, p.q_aoe_damage_rate,
                                 kOracle, true);
    }
    k.finished = kOracle;
    k.finished_level = 1;
}

void pounce_and_form(World& world, ClassKit& kit, KitTick& k, const class_params::DruidPanther& d) {
    if (kit.pounce.on != 0) {
        if (kit.pounce.ticks_left >= 2) {
            --kit.pounce.ticks_left;
        } else {
            kit.pounce = {};
            if (k.alive) {
                std::optional<SimId> first;
                if (world.has<whorl::physics::Position>(k.e)) {
                    const glm::vec3 me = cs::pos(world, k.e);
                    for (const PositionedCandidate& c : class_skills_actors_near(world, k.id)) {
                        // Skips every treant, whoever owns it.
                        if (world.has<Treant>(c.entity) || !in_area(c.pos, me, 250.0f, 200.0f))
                            continue;
                        class_skills_deal_damage(world, k.id, k.e, c.entity, c.id, 5, 0,
                                                 d.e_panther_damage_rate, kShadowPounce, true);
                        // Candidates come in ascending id, so the trees are sent at the lowest id
                        // struck, not at the nearest.
                        if (!first) first = c.id;
                    }
                }
                if (first) {
                    // Paid once per pounce however many were struck. It comes before the drain of
                    // the wild form below, so a pounce that lands can keep the form alive.
                    class_skills_gain_power(world, k.e);
                    // Clearing the timer and the target drops a swing in progress and lets each
                    // tree choose afresh. The treants have already had their turn in this tick, so
                    // they obey in the next one.
                    for (const auto& [tid, te] : world.resource<SimIndex>().snapshot()) {
                        if (!is_treant_of(world, te, k.id)) continue;
                        Treant next = *world.get<Treant>(te);
                        next.ordered = first;
                        next.timer = 0;
                        next.target.reset();
                        world.insert(te, next);
                    }
                }
                k.finished = kShadowPounce;
                k.finished_level = 1;
            }
        }
    }
    if (kit.wild_form) {
        // Kept unclamped for the test below: with 0.1 power and a drain of 0.2 a tick, `left` is
        // -0.1, the stored power becomes 0 and the form ends. Without `Power` the reading is 0,
        // which a drain above 0 turns into an end as well.
        const double left = class_skills_power_of(world, k.e) - d.panther_energy_reduce * kDt;
        if (world.has<Power>(k.e)) world.get_mut<Power>(k.e)->current = std::max(left, 0.0);
        if (!(k.alive && left > 0.0)) {
            class_skills_end_wild_form(world, k.e, kit);
            k.ended.push_back(kWildAwakening);
        }
    }
}

void channel(World& world, ClassKit& kit, KitTick& k, const class_params::Deathknight& d) {
    Channel& c = kit.channel;
    if (c.kind == kNoSkill) return;
    bool keep = false;
    if (k.alive) {
        const double factor = c.kind == kSoulStorm ? d.q_damage_rate_2 : d.q_damage_rate;
        // At least 1, because it divides in the modulo below. `elapsed` is tested before it is
        // raised, so a channel starting at 0 with an interval of 15 hits at 0, 15 and 30.
        const std::uint32_t interval = std::max<std::uint32_t>(ticks_div(d.q_damage_interval), 1);
        if (c.elapsed % interval == 0 && world.has<whorl::physics::Position>(k.e)) {
            const glm::vec3 me = cs::pos(world, k.e);
            for (const PositionedCandidate& cand : class_skills_actors_near(world, k.id)) {
                if (!in_area(cand.pos, me, d.q_radius, 200.0f)) continue;
                class_skills_deal_damage(world, k.id, k.e, cand.entity, cand.id, 5, 1, factor,
                                         c.kind, false);
            }
        }
        keep = c.ticks_left >= 2;
    }
    if (c.kind == kSoulStorm && world.has<Power>(k.e)) {
        Power* p = world.get_mut<Power>(k.e);
        p->current = std::max(p->current - kSoulStormDrain, 0.0);
        // Replaces the answer of the clock: Soul Storm lasts as long as the power does, while
        // other channels last as long as their ticks.
        keep = p->current > 0.0 && k.alive;
    }
    ++c.elapsed;
    if (c.ticks_left != kUntilStopped && c.ticks_left > 0) --c.ticks_left;
    if (!keep) {
        k.ended.push_back(c.kind);
        c.kind = kNoSkill;
    }
}

// Runs one hero's phases on a copy of the kit. The order matters: stages before the overcharge
// check, the end of a cast before the form's drain, and the store before events and release.
void kit_tick(World& world, SimId id, Entity e) {
    ClassKit kit = *world.get<ClassKit>(e);
    KitTick k{.id = id, .e = e, .alive = cs::alive(world, e), .ended = {}};
    held_skill(world, kit, k);
    // Lowered before the launch, so a shot with a delay of 1 leaves in this tick. A dead hero's
    // waiting shots are dropped.
    for (PendingShot& s : kit.shots) s.delay = s.delay > 0 ? s.delay - 1 : 0;
    if (k.alive) {
        kit.shots = class_skills_launch_due_shots(world, id, e, std::move(kit.shots));
    } else {
        kit.shots.clear();
    }
    overcharge(world, kit, k);
    if (const auto* l = std::get_if<class_params::Lich>(&kit.params)) {
        // The class record is copied since the phase also gets `kit` by reference and may change
        // it.
        const class_params::Lich lich = *l;
        blizzard(world, kit, k, lich);
        torment_bursts(world, kit, k, lich);
    }
    for (auto& [kind, left] : kit.cooldowns) left = left > 0 ? left - 1 : 0;
    // A cooldown that reaches 0 is removed, so the map holds only skills still waiting.
    std::erase_if(kit.cooldowns, [](const auto& c) { return c.second == 0; });
    cast_end(world, kit, k);
    if (const auto* s = std::get_if<class_params::Swordmaster>(&kit.params)) {
        const class_params::Swordmaster sword = *s;
        blade_waltz(world, kit, k, sword);
    }
    poison(kit, k);
    recharge(kit);
    if (const auto* p = std::get_if<class_params::Priest>(&kit.params)) {
        const class_params::Priest priest = *p;
        oracle(world, kit, k, priest);
    }
    if (const auto* d = std::get_if<class_params::DruidPanther>(&kit.params)) {
        const class_params::DruidPanther druid = *d;
        pounce_and_form(world, kit, k, druid);
    }
    if (const auto* d = std::get_if<class_params::Deathknight>(&kit.params)) {
        const class_params::Deathknight knight = *d;
        channel(world, kit, k, knight);
    }
    class_skills_store_kit(world, e, std::move(kit));
    if (k.finished != kNoSkill)
        cs::push_level(world, SimEventKind::ClassSkillCast, k.finished_level, k.finished, id);
    for (SkillKind kind : k.ended) cs::push_skill(world, SimEventKind::SkillState, kind, id);
    // Must stay last: `kit` has been moved from, and the release works on the stored one.
    if (k.auto_release != kNoSkill) class_skills_release(world, id, k.auto_release);
}

}  // namespace

std::vector<SimId> class_kit_expire_torments(ClassKit& kit) {
    std::vector<SimId> out;
    std::vector<std::pair<SimId, std::uint32_t>> kept;
    for (auto [id, left] : kit.torments) {
        // A count of 1 or 0 expires now, so a hold of 5 ends on the fifth call. Survivors keep
        // their order.
        if (left < 2) {
            out.push_back(id);
        } else {
            kept.emplace_back(id, left - 1);
        }
    }
    kit.torments = std::move(kept);
    return out;
}

void treant_despawn(World& world, SimId id, Entity entity) {
    // Takes the id out of the index first, so lookups by id fail from here on. The event is pushed
    // even when the entity was already gone.
    sim_index_mut(world).remove(id);
    if (world.is_alive(entity)) world.despawn(entity);
    sim_events_mut(world).push(SimEvent::despawned(id));
}

void class_skills_system(World& world) {
    // Each walk acts only on holders of one component; a walk with none
    // at its start has nothing to do.
    if (!any_holds<Power>(world) && !any_holds<Combatant>(world) && !any_holds<Treant>(world) &&
        !any_holds<ClassKit>(world))
        return;
    // The order of the walks decides when effects show: souls are released before treants and
    // heroes strike, so a kill made by either below pays its soul energy in the next tick.
    const Snapshot snapshot = world.resource<SimIndex>().snapshot();
    const auto takers = any_holds<Power>(world) ? regenerate(world, snapshot)
                                                : std::vector<std::pair<Entity, glm::vec3>>{};
    if (any_holds<Combatant>(world)) release_souls(world, snapshot, takers);
    if (any_holds<Treant>(world)) {
        for (const auto& [id, e] : snapshot) {
            // Liveness is asked again at each turn, because an earlier turn in this walk may have
            // removed an entity the snapshot still lists.
            if (world.is_alive(e) && world.has<Treant>(e)) treant_tick(world, id, e);
        }
    }
    if (any_holds<ClassKit>(world)) {
        for (const auto& [id, e] : snapshot) {
            if (world.is_alive(e) && world.has<ClassKit>(e)) kit_tick(world, id, e);
        }
    }
}

}  // namespace gs_sim
