#pragma once
// Class skills: starting, releasing and cancelling them, their effects on
// other actors, and the per-tick upkeep of held, cast, channelled and ground
// skills (`class_skills_system`, after the skills system).
//
// Every operation on a hero's `ClassKit` works on a copy (clone, change,
// then `class_skills_store_kit`); one that gives up drops its copy, so a
// refusal changes nothing but the event list.
//
// When changing it: walk actors in `SimIndex` order and draw every random
// number from `SimRng` in that order; keep `Power` between 0 and its maximum
// (a NaN maximum lets a gain through) and mark it changed on every change.
//
// The folder skills/ (may include the three base folders, `combat/` for buffs and projectiles,
// `items/` for the damage entry and the inventory, `weapons/` for the relic's energy a guard affix
// refills): class skills, legendary affixes and worn gear: the worn attribute map, gear hooks and
// triggers system (`gear_triggers`), gear tuning loader (`gear_tuning`), legendary affix passives,
// their combat hooks and the shield throw (`affixes`), the passive table loader (`affix_passives`),
// the class skills' activation, release, hits and volleys (`class_skills`) and their per-tick
// upkeep (`class_skills_upkeep.cpp`, same header), the class-skill tables loader
// (`class_skill_tables`); the kit records are `core/class_kit.hpp`, since the entity-setup command
// carries them.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/readers/targeting.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

namespace skill {
inline constexpr SkillKind kFlyingSwords = 5, kBladeWaltz = 6, kPetrifyingPoison = 7,
                           kFadeIntoVoid = 8, kFlyingBlades = 9, kSwiftConcealment = 10,
                           kShadowVeil = 11, kPyroblast = 12, kFlameShock = 13, kBlizzard = 14,
                           kIceBarrier = 15, kFrostTorment = 16, kIceArmor = 17, kOracle = 18,
                           kDivineProtection = 19, kHealSingle = 20, kGuardian = 21,
                           kWraithRing = 22, kSoulChain = 23, kSoulStorm = 24,
                           kWildAwakening = 25, kForceOfNature = 26, kShadowPounce = 27,
                           kRejuvenation = 28;
}  // namespace skill

// What one landed hit gives back to a class that gains power from hits.
inline constexpr double kPowerPerHit = 20.0;
// A held skill reaches its first and second stage after these many ticks.
inline constexpr std::uint32_t kStageOneTicks = 15, kStageTwoTicks = 45;

// ---- state
// 0 without `Power`.
double class_skills_power_of(const whorl::World& world, whorl::Entity actor);
// Lowers power by a positive amount, not below 0.
void class_skills_spend_power(whorl::World& world, whorl::Entity actor, double amount);
// Adds `kPowerPerHit`, up to the maximum.
void class_skills_gain_power(whorl::World& world, whorl::Entity attacker);
// The equipment slot (0 or 1) of a skill kind; a kind is usable only while it
// is the one equipped in its slot.
std::uint8_t class_skill_slot(SkillKind kind);
// Uses one charge (not below 0) and starts the class's recharge when idle.
void class_kit_use_charge(ClassKit& kit, SkillKind kind);
// Replaces the actor's kit; dropped when the actor has none any more.
void class_skills_store_kit(whorl::World& world, whorl::Entity actor, ClassKit kit);
// The fixed cost of a kind (the wizard's Pyroblast costs its `q_magic_cost`).
double class_skills_cost(const ClassKit& kit, SkillKind kind);
// The power a press takes before anything starts: the fixed cost, none for the
// kinds that pay as they go (Frost Torment, Heal, Soul Storm), the druid's own
// for Wild Awakening. A press with less power is refused; the HUD says so.
double class_skills_press_cost(const ClassKit& kit, SkillKind kind);

struct Recharge {
    SkillKind kind;
    bool recharges = false;
    std::uint8_t cap = 0;
    float secs = 0;
};
// For each key of `charges`, in key order.
std::vector<Recharge> class_kit_recharge_list(const ClassKit& kit);

// ---- activation, release and cancel
void class_skills_begin(whorl::World& world, SimId actor, whorl::Entity entity, SkillKind kind);
void class_skills_release(whorl::World& world, SimId actor, SkillKind kind);
void class_skills_cancel(whorl::World& world, SimId actor, SkillKind kind);
// A `SkillRefused` event for the kind.
void class_skills_refuse(whorl::World& world, SimId actor, SkillKind kind);
// min(cap, floor(ticks / 30 / 0.7 + 0.0001) + 1) with cap 1 for 0 and at most 4.
std::uint8_t class_skills_charge_level(std::uint32_t held_ticks, std::uint8_t max_level);
// The nearest candidate within `range` and the aim cone; 0 for none.
SimId class_skills_pick_target(const whorl::World& world, SimId actor, whorl::Entity entity,
                               float range, float half_angle_deg);
// One heal of `healed` from the healer's effective attributes; may be critical.
void class_skills_heal_target(whorl::World& world, SimId healed, whorl::Entity healer,
                              double base, double flat, double factor);
// The point on the ground `reach` ahead of the actor's aim.
glm::vec3 class_skills_ground_point(const whorl::World& world, whorl::Entity actor, float reach);
glm::vec3 class_skills_ground_target(glm::vec3 start, float yaw, float pitch, float reach);

// ---- hits and volleys
// Live combatants other than the actor with a position, ascending `SimId`.
std::vector<PositionedCandidate> class_skills_actors_near(const whorl::World& world, SimId actor);
// Whether the candidate is neither `excluded` nor a player and stands within
// `reach` of the point horizontally (its body radius, 35, counted in).
bool class_skills_candidate_in_reach(const whorl::World& world, SimId excluded, glm::vec3 point,
                                     float reach, const PositionedCandidate& candidate);
// One class-skill hit (roll, guard, buffs, health, events, leech with
// `on_hit`); the target's health left, 0 when no hit is made.
double class_skills_deal_damage(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                                whorl::Entity target, SimId target_id, std::uint8_t roll_kind,
                                std::uint8_t element, double coefficient, SkillKind source,
                                bool on_hit);
// The projectile of a class skill: speed p1 (one key), turn rate p2, lifetime
// p3 and radius p4; none without the caster's `Combatant`.
std::optional<ProjectileSpec> class_skills_projectile_payload(const whorl::World& world,
                                                              whorl::Entity caster, SkillKind kind,
                                                              double coefficient, float p1,
                                                              float p2, float p3, float p4);
// Launches the shots whose delay is 0; the others, in order.
std::vector<PendingShot> class_skills_launch_due_shots(whorl::World& world, SimId caster,
                                                       whorl::Entity entity,
                                                       std::vector<PendingShot> shots);
void class_skills_projectile_hit(whorl::World& world, SimId caster, whorl::Entity entity,
                                 whorl::Entity target);
void class_skills_blizzard_pulse(whorl::World& world, SimId caster, whorl::Entity entity,
                                 glm::vec3 centre, float radius, double coefficient, double slow,
                                 bool on_hit);
void class_skills_end_wild_form(whorl::World& world, whorl::Entity actor, ClassKit& kit);
void class_skills_stop_blizzard(whorl::World& world, whorl::Entity actor, BlizzardArea& area);

// ---- the melee hit's questions
bool class_skills_gains_power_from_hits(const whorl::World& world, whorl::Entity attacker);
std::optional<double> class_skills_take_armed_poison(whorl::World& world, SimId attacker,
                                                     whorl::Entity entity);

// ---- upkeep
void class_skills_system(whorl::World& world);
// Counts the torments down; the ids whose hold ran out, in list order.
std::vector<SimId> class_kit_expire_torments(ClassKit& kit);
void treant_despawn(whorl::World& world, SimId id, whorl::Entity entity);

}  // namespace gs_sim
