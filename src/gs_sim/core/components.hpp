#pragma once
// Components and resources that the simulation core reads or writes but whose
// modules (combat, weapons, skills, monsters, items, runs, level features) own
// them. Each holds what the core uses of it today; the owning module extends
// it when it is written.
#include <array>
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "whorl/entity.hpp"

namespace gs_sim {

// ---------------------------------------------------------------- combat

// Hit points; alive while `current` is above 0.
struct Health {
    double current = 0.0;
    double max = 0.0;
};
inline bool is_alive(const Health& h) { return h.current > 0.0; }

// The attack part of a character sheet, one total per slot:
//   0-5   element boost (none, fire, ice, thunder, light, dark)
//   6-11  penetration of the defender's resistance, same order
//   12    right-weapon attack       13  attack bonus
//   14    attack boost rate         15  defence ignored
//   16    right gear level          17  extra gear level
//   18    critical rate             19  critical multiplier
//   20    skill damage              21-23  strength, intelligence, will
//   24-25 heal and shield boosts
using AttackBlock = std::array<double, 26>;
// Resistances in element order, then the body and head defence levels.
using DefenceBlock = std::array<double, 8>;

// The attack numbers combat reads, rebuilt from class and worn gear.
// Elements everywhere in the order None, Fire, Ice, Thunder, Light, Dark.
struct AttackStats {
    std::array<double, 6> element_boost{};
    std::array<double, 6> penetration{};
    double right_weapon_attack = 0.0;
    double attack_bonus = 0.0;
    double attack_boost_rate = 0.0;
    double def_ignore_base = 0.0;
    double right_att_gear_level = 0.0;
    double extra_att_gear_level = 0.0;
    double critical_rate = 0.0;
    double crit_damage_rate = 0.0;
    double skill_damage = 0.0;
    double first_level_strength = 0.0;
    double first_level_intelligence = 0.0;
    double first_level_will = 0.0;
    double heal_boost_rate = 0.0;
    double shield_boost_rate = 0.0;
    bool operator==(const AttackStats&) const = default;
};
struct DefendStats {
    std::array<double, 6> element_resistance{};
    double chest_def_gear_level = 0.0;
    double helmet_def_gear_level = 0.0;
    bool operator==(const DefendStats&) const = default;
};

// The sheet's named stats in the slot order of the blocks above.
inline AttackBlock attack_block_of(const AttackStats& a) {
    AttackBlock out{};
    for (std::size_t i = 0; i < 6; ++i) {
        out[i] = a.element_boost[i];
        out[6 + i] = a.penetration[i];
    }
    out[12] = a.right_weapon_attack;
    out[13] = a.attack_bonus;
    out[14] = a.attack_boost_rate;
    out[15] = a.def_ignore_base;
    out[16] = a.right_att_gear_level;
    out[17] = a.extra_att_gear_level;
    out[18] = a.critical_rate;
    out[19] = a.crit_damage_rate;
    out[20] = a.skill_damage;
    out[21] = a.first_level_strength;
    out[22] = a.first_level_intelligence;
    out[23] = a.first_level_will;
    out[24] = a.heal_boost_rate;
    out[25] = a.shield_boost_rate;
    return out;
}
inline DefenceBlock defence_block_of(const DefendStats& d) {
    DefenceBlock out{};
    for (std::size_t i = 0; i < 6; ++i) out[i] = d.element_resistance[i];
    out[6] = d.chest_def_gear_level;
    out[7] = d.helmet_def_gear_level;
    return out;
}


// The combat record of everything that takes part in combat: players,
// monsters, summons and breakable props. Combat works on copies of it; it
// never changes in a fight.
struct Combatant {
    DefenceBlock defence{};
    AttackBlock attack{};
    double guard_reduction = 0.0;  // the share of a hit a raised guard absorbs, used clamped to [0, 1]
};

// Timed gameplay tags of a monster attack: the hashes of the tag and of each
// of its parents, active for the ticks start <= t < end.
struct TagWindow {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::vector<std::uint32_t> tag_hashes;
};

// Who dealt a blow, with its variant (see the hit event).
enum class AttackSource : std::uint8_t {
    Weapon = 0,   // variant 0 combo step, light default, staff basic; 1 charge release, heavy default
    Skill = 1,    // variant: the skill kind
    Monster = 2,  // variant: the kit attack index
    Buff = 3,
    Staff = 5,
    Crossbow = 6,
};

// The attack an actor performs, counted in ticks from its start. A window
// covers the ticks t with start <= t < end.
struct MeleeAttack {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> windows;
    std::vector<SimId> struck;  // struck in the current window
    std::vector<std::array<std::uint32_t, 2>> pairs;  // a monster attack's pairs, carried as they are
    std::vector<TagWindow> tag_windows;
    std::vector<double> window_factors;  // damage factor per window index; may be short
    glm::vec2 facing{1.0f, 0.0f};        // (cos, sin) of the aim's yaw
    double damage_factor = 1.0;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> guard_window;  // the attacker guards
    std::uint32_t total_ticks = 1;
    std::uint32_t tick = 0;
    float weapon_value = 0.0f;
    std::uint8_t source = 0;  // AttackSource
    std::uint8_t variant = 0;
    bool heavy = false;
    bool charged = false;
    // Root motion: per-tick planar displacements (a forward, b sideways, in
    // cm) and the 1-based index of the current tick's key (0: none).
    std::vector<glm::vec2> root_motion;
    std::uint32_t root_key = 0;
};

inline constexpr std::uint8_t kNoAttackRequest = 2;

// An actor's fighting state: the attack in progress and the combat inputs the
// command executor leaves for the tick's systems.
struct Melee {
    std::optional<MeleeAttack> attack;
    std::optional<std::pair<float, float>> guard_arc;  // left and right, degrees
    bool monster_request = false;
    std::uint8_t monster_request_index = 0;
    std::uint8_t guard_up = 0;        // 1 while the guard is up
    std::uint8_t secondary_held = 0;  // the secondary input
    std::uint8_t extra_pressed = 0;   // the one-shot press
    std::uint8_t attack_request = kNoAttackRequest;  // 0 light, 1 heavy, 2 none
};

// Whether a defender's guard stands: raised while it is idle, or inside the
// guard window of its own running attack.
inline bool melee_guard_stands(const Melee& m) {
    if (!m.attack) return m.guard_up != 0;
    const auto& w = m.attack->guard_window;
    return w && w->first <= m.attack->tick && m.attack->tick < w->second;
}

// Yaw and pitch.
struct Aim {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// `SkillKind` values: the index of a kind in the skill table.
using SkillKind = std::uint8_t;
inline constexpr SkillKind kNoSkill = 255;
inline constexpr SkillKind kSkillPetrifyingPoison = 7;
// The three sources of buffs that are not skills.
inline constexpr SkillKind kSkillBlessing = 29;
inline constexpr SkillKind kSkillMonsterAbility = 30;
inline constexpr SkillKind kSkillItem = 31;

// Timed effects. Every effect on an actor is one `BuffEntry` in its `Buffs`,
// oldest first; the payload's alternative is the kind, so a kind and its data
// can never disagree. `remaining` counts down once per tick of the buffs
// system and the entry goes after the tick it reached 0; kEndless never runs
// out by itself. Periodic effects fire when `elapsed` is a multiple of their
// interval (0 counts as 1).
namespace buff {
struct StatBonus {  // 0
    double attack_boost = 0;  // added to the attack-boost rate
    double resistance = 0;    // added to the resistance to element none
    double life_leech = 0;
};
struct SpeedChange {  // 1
    float speed = 0;  // cm/s added to the base speed; above 0 shows as a speed-up
};
struct Bleed {  // 2
    std::uint32_t interval = 1;
    glm::vec3 last_position{0.0f};
    SimId attacker;
    double damage_per_metre = 0;
};
struct HealReceiveDown {  // 3
    double rate = 0;  // healing received x (1 - the strongest rate)
};
struct Knockback {  // 4
    glm::vec2 velocity{0.0f};  // cm/s, horizontal; the first entry drives the bearer
};
struct Stealth {  // 5
    double crit_damage = 0;  // added to the critical-damage rate until the next landed hit
};
struct Petrified {  // 6
    double damage_reduction = 0;
};
struct Slow {  // 7
    double rate = 0;  // the largest rate counts
};
struct DefenceUp {  // 8
    double damage_reduction = 0;  // the largest rate counts
};
struct FrostCurse {  // 9
    std::uint32_t interval = 1;
    SimId attacker;
    double damage = 0;  // per pulse
    double heal = 0;    // per pulse, to the attacker
};
struct Frozen {  // 10
    double heal_per_second = 0;
};
struct IceArmorCounter {  // 11
    float range = 0;  // cm
    float slow_secs = 0;
    double slow_rate = 0;
};
struct CastLock {};    // 12
struct Invincible {};  // 13
struct HealOverTime {  // 14
    double heal_per_second = 0;
};
struct Burning {  // 15
    std::uint32_t stacks = 0;  // each pulse uses one up
    std::uint32_t interval = 1;
    SimId attacker;
    double damage = 0;  // per pulse, whatever the stacks
};
struct DamageOverTime {  // 16
    std::uint32_t interval = 1;
    SimId attacker;
    double damage = 0;
};
struct GrantedTag {  // 17
    std::uint32_t tag = 0;  // the tag's hash
};
struct WeaponEnchant {  // 18
    float speed_secs = 0;
    double speed_factor = 0;
    double ice_damage_rate = 0;
};
struct AffixStack {  // 19
    std::uint8_t stacks = 0;
    std::uint32_t id = 0;     // the owning passive's id, or the hash of an effect name
    float flat_speed = 0;     // the producer's 32-bit value: cm/s added to the base speed
    double speed_rate = 0;    // summed by the movement step; below 0 the entry is harmful
    double life_leech = 0;    // per stack
};
}  // namespace buff

enum class BuffKind : std::uint8_t {
    StatBonus, SpeedChange, Bleed, HealReceiveDown, Knockback, Stealth, Petrified, Slow,
    DefenceUp, FrostCurse, Frozen, IceArmorCounter, CastLock, Invincible, HealOverTime, Burning,
    DamageOverTime, GrantedTag, WeaponEnchant, AffixStack,
};

// In kind order: the alternative's index is the kind's number.
using BuffPayload =
    std::variant<buff::StatBonus, buff::SpeedChange, buff::Bleed, buff::HealReceiveDown,
                 buff::Knockback, buff::Stealth, buff::Petrified, buff::Slow, buff::DefenceUp,
                 buff::FrostCurse, buff::Frozen, buff::IceArmorCounter, buff::CastLock,
                 buff::Invincible, buff::HealOverTime, buff::Burning, buff::DamageOverTime,
                 buff::GrantedTag, buff::WeaponEnchant, buff::AffixStack>;

struct BuffEntry {
    static constexpr std::uint32_t kEndless = 4294967295u;

    BuffPayload payload;
    std::uint32_t remaining = 0;  // ticks
    std::uint32_t elapsed = 0;    // ticks since added
    SkillKind source = kNoSkill;  // what granted it

    BuffKind kind() const { return static_cast<BuffKind>(payload.index()); }
    template <class P>
    P* as() {
        return std::get_if<P>(&payload);
    }
    template <class P>
    const P* as() const {
        return std::get_if<P>(&payload);
    }
};

// The buff list of an actor; a missing component is an empty list.
struct Buffs {
    std::vector<BuffEntry> list;

    bool has(BuffKind k) const {
        for (const auto& b : list)
            if (b.kind() == k) return true;
        return false;
    }
};

// What a burning hit grants: the damage of each pulse, the seconds between
// pulses and the stacks to add (`buffs_add_stacks`).
struct StackGrant {
    double magnitude = 0;
    float secs = 0;
    std::uint32_t stacks = 0;
};

// The skill record that the actor views hand over; the kit keeps it and adds
// its per-use state.
struct SkillKitRecord {
    std::vector<std::pair<float, float>> speed_curve{};  // (seconds, cm/s), ascending time
};
struct Dash {
    bool active = false;
    float distance = 0.0f;     // L, cm
    float duration = 0.0f;     // D, s
    float start_speed = 0.0f;  // V0, cm/s
    std::uint32_t ticks = 0;   // n
    glm::vec2 direction{1.0f, 0.0f};
};

// The fighter's skill parameters, read once from the hero assets.
struct FighterSkillData {
    std::vector<std::pair<float, float>> whirl_curve{};  // (s, cm/s); last time: the length
    double whirl_damage_rate = 0;
    double war_cry_attack_boost = 0;
    double war_cry_resistance = 0;
    double war_cry_leech = 0;
    float war_cry_secs = 0;
    double rend_damage_factor = 0;
    float charge_distance = 0;
    float charge_secs = 0;
    float charge_start_slope = 0;
    float charge_recharge_secs = 0;
    float inspire_speed = 0;
    float inspire_secs = 0;
    float inspire_recharge_secs = 0;
    float rend_interval_secs = 0;
    std::uint8_t charge_max = 1;
    std::uint8_t inspire_max = 1;
};

// A character's two skill slots and the fighter skills' running state. The
// movement step reads `curve_ticks` with `record` (the Whirlwind's speed) and
// `dash` (the Charge); the skills module keeps them in step with `whirling`
// and `charging`.
struct SkillKit {
    SkillKitRecord record{};
    std::optional<std::uint32_t> curve_ticks{};  // present while the speed curve runs
    Dash dash{};

    FighterSkillData params{};
    bool whirling = false;
    std::uint32_t whirl_ticks = 0;
    bool charging = false;
    std::uint32_t charge_ticks = 0;
    glm::vec2 charge_dir{1.0f, 0.0f};
    bool rend_armed = false;
    std::uint32_t rend_ticks_left = 0;
    std::uint32_t whirl_cooldown = 0;
    std::uint32_t war_cry_cooldown = 0;
    std::uint32_t rend_cooldown = 0;
    std::uint32_t charge_recharge = 0;
    std::uint32_t inspire_recharge = 0;
    std::array<SkillKind, 2> slots{0, 1};  // Q, E: Whirlwind and Charge
    std::uint8_t charge_charges = 0;
    std::uint8_t inspire_charges = 0;
};

// A fresh kit with the given parameters, both stores full.
inline SkillKit skill_kit_from(FighterSkillData data) {
    SkillKit kit;
    kit.record.speed_curve = data.whirl_curve;
    kit.charge_charges = data.charge_max;
    kit.inspire_charges = data.inspire_max;
    kit.params = std::move(data);
    return kit;
}

// Everything a spawner fixes about one missile. Built once and shared,
// never changed after the spawn.
struct ProjectileSpec {
    std::vector<std::pair<float, float>> speed_keys{};  // (s, cm/s) by flight time; none: 0
    std::optional<BuffPayload> buff{};                  // given to struck survivors; none: no buff
    float buff_secs = 0;
    AttackBlock attacker_stats{};  // the shooter's effective stats at the shot
    double damage_factor = 1.0;
    std::optional<std::pair<float, float>> knockback{};  // (cm, s) given to blast victims
    float lifetime_secs = 0;
    float radius = 0;             // a target is struck within radius + 35 of its axis
    float turn_rate = 0;          // homing, degrees per second; 0 disables it
    float gravity = 0;            // cm/s^2 downward
    float chain_range = 0;        // cm
    float pull_distance = 0;      // cm towards the owner; 0 disables it
    float explode_radius = 0;     // > 0: a blast instead of single strikes
    std::uint8_t source = 0;      // AttackSource
    std::uint8_t variant = 0;     // for skills the skill kind
    bool explode_at_end = false;  // blast as an upright cylinder, at the end of the flight
    bool unblockable = false;
    std::uint8_t damage_element = 0;
    std::uint8_t pierce = 0;  // targets passed through before it stops
    std::uint8_t chains = 0;  // jumps to a new target
    bool disc = false;        // it flies flat; the views draw it as a floor disc
};

// A missile in flight. Its entity holds only `SimId`, `Kind` 7, its position
// and this; the projectiles system moves it by hand (no physics body).
struct Projectile {
    std::optional<SimId> target{};  // homing and chain target
    SimId owner{};
    std::optional<StackGrant> stack_grant{};
    std::vector<SimId> hit_ids{};                         // struck so far, never struck again
    std::vector<std::pair<float, float>> falloff_keys{};  // (cm flown, damage bonus)
    std::optional<std::uint32_t> thrown_item{};
    std::shared_ptr<const ProjectileSpec> spec{};
    glm::vec3 direction{1.0f, 0.0f, 0.0f};  // unit length
    float fall_speed = 0;                   // cm/s, grows with gravity
    std::uint32_t age_ticks = 0;
    glm::vec3 start{0.0f};  // the spawn point, for the falloff
    std::uint8_t pierced = 0;
    std::uint8_t chained = 0;
    glm::vec3 velocity{0.0f};  // cm/s of the last move, for the views
};

// ---------------------------------------------------------------- weapons

// A window of an animation in which movement is scaled.
struct MoveScaleWindow {
    float start = 0.0f;
    float end = 0.0f;
    float scale = 1.0f;
};
// The staffs' state (weapons/staffs runs it; movement and the weapon-set
// switch read it). The spec is the weapons folder's record, shared read-only.
struct StaffSpec;
struct StaffLastAttack {
    bool follow_up = false;  // the second basic attack
    std::uint64_t tick = 0;  // when it started
};
namespace staff {
struct Beam {
    std::optional<SimId> target{};
    bool ending = false;  // playing its cancel part since `end_start`
    std::uint32_t end_start = 0;
    std::uint32_t ticks = 0;
    std::uint32_t pulses = 0;
    glm::vec3 end_point{0.0f};
    bool stop_requested = false;
};
struct ThunderAim {
    std::optional<glm::vec3> target{};  // the ground point; none without ground
    std::uint32_t ticks = 0;
};
struct ThunderRelease {
    std::uint32_t ticks = 0;
    glm::vec3 target{0.0f};
};
struct ThunderFail {
    std::uint32_t ticks = 0;
};
struct Recharge {
    bool releasing = false;
    std::uint32_t release_tick = 0;
    std::uint32_t ticks = 0;
};
}  // namespace staff
using StaffAction = std::variant<staff::Beam, staff::ThunderAim, staff::ThunderRelease,
                                 staff::ThunderFail, staff::Recharge>;
struct StaffState {
    std::optional<StaffLastAttack> last_attack;
    std::optional<StaffAction> action;            // none: idle
    std::map<std::uint32_t, std::uint32_t> ammo;  // staff item uid -> ammo left
    std::uint32_t weapon_uid = 0;                 // the staff last synchronised with
    std::shared_ptr<const StaffSpec> spec;
    std::uint32_t recover_countdown = 0;
    bool primary_held = false;
    bool primary_pressed = false;  // a press not consumed yet
    bool secondary_held = false;

    // The action as one byte: beam 0, beam ending 1, thunder aim 2, thunder
    // release 3, thunder fail 4, recharge 5; none while idle.
    std::optional<std::uint8_t> phase() const {
        if (!action) return std::nullopt;
        if (const auto* b = std::get_if<staff::Beam>(&*action)) return b->ending ? 1 : 0;
        return static_cast<std::uint8_t>(action->index() + 1);
    }
    // Ticks the running action has run (0 while idle).
    std::uint32_t phase_ticks() const {
        if (!action) return 0;
        return std::visit([](const auto& a) { return a.ticks; }, *action);
    }
};

struct CrossbowSpec {
    float aim_move_rate = 1.0f;
    std::optional<MoveScaleWindow> window;  // the reload's move-scale window
    float fallback_scale = 1.0f;
    // The cycle (seconds) and the magazine.
    float hip_fire_secs = 0, aim_fire_secs = 0;
    float reload_secs = 0, reload_refill_secs = 0;
    float shot_cooldown_secs = 0, draw_block_secs = 0;
    float max_scatter_deg = 0;
    std::uint32_t max_ammo = 0, ammo_item_id = 0, ammo_per_shot = 1;
    // The bolt (its stats are the shooter's at the shot), the freezing it
    // gives as `bolt.buff`, its burning, and its damage rate by distance.
    ProjectileSpec bolt;
    std::optional<StackGrant> burn;
    std::vector<std::pair<float, float>> damage_rate_keys;
    float aim_fov = 0, aim_fov_blend_secs = 0;
};
// Phases: 0 firing, 1 reloading, 2 idle.
// A crossbow's phases: a shot's animation, a reload, idle (aim and shoot).
inline constexpr std::uint8_t kCrossbowFiring = 0, kCrossbowReloading = 1, kCrossbowIdle = 2;
struct CrossbowState {
    std::uint8_t phase = kCrossbowIdle;
    bool aiming = false;
    std::uint32_t phase_ticks = 0;
    bool fallback = false;
    bool request = false;  // a reload asked for by the crossbow command
    std::shared_ptr<const CrossbowSpec> spec;
    bool aimed = false;  // the running shot was aimed
    std::uint32_t item_uid = 0;
    std::map<std::uint32_t, std::uint32_t> loaded;  // crossbow item uid -> bolts
    std::uint64_t next_shot_tick = 0;
};

// ---------------------------------------------------------------- class skills

// A flat movement-speed bonus in cm/s from gear triggers.
struct GearSpeed {
    float value = 0.0f;
};

// The tree a druid's Force of Nature summons (its entity: `SimId`, `Kind` 8,
// `Position` and this): the enemy it fights with the ticks to its next blow,
// a target handed to it, its druid, its ticks left and its seek countdown.
struct Treant {
    std::optional<std::pair<SimId, std::uint32_t>> target;
    std::optional<SimId> ordered;
    SimId owner;
    std::uint32_t life = 0;
    std::uint32_t timer = 0;
};
// A dead combatant whose death has been turned into soul energy already.
struct SoulReleased {};

// The resource class skills cost: kind 0 magic power, 1 soul energy, 2
// natural energy. Kept between 0 and `max`; a NaN `max` lets a gain through.
// The kit records are in core/class_kit.hpp.
struct Power {
    double current = 0.0;
    double max = 0.0;
    double regen = 0.0;  // per second
    std::uint8_t kind = 0;
};

// ---------------------------------------------------------------- monsters

// A monster's AI state: its target and alert mode, the counters the AI tick
// keeps between ticks and the start settings its spawn writes. Times are ticks.
//
// Other subsystems name some fields differently:
//   hand-over slot, provoker   -> hit_by         (read and cleared by every AI tick)
//   home                       -> spawn_location
//   damage immunity            -> shielded
//   attack cooldowns           -> ability_ready_at (per kit ability index)
//   AI state shown to the view -> mode           (`AiMode`)
//   the three AI values        -> sight_range, hearing_range, turn_rate
// The behaviour-tree instance lives in its own component (monsters/bt).
// A spawn entry's patrol route: its points, the seconds a patroller waits
// at each (`waits[i]` beside `points[i]`; none past the list's end), and how
// it goes on past an end: 1 loops to the first point, 2 turns back, any
// other value stops at the last point for good.
struct PatrolRoute {
    bool enabled = false;
    std::vector<glm::vec3> points;
    std::vector<float> waits;
    std::uint8_t mode = 1;
};
// What a thief's behaviour tree asks of it: open its escape portal at a
// point, close it, or escape through it.
struct ThiefOpenPortal {
    glm::vec3 point{0.0f};
};
struct ThiefClosePortal {};
struct ThiefEscape {};
using ThiefAction = std::variant<ThiefOpenPortal, ThiefClosePortal, ThiefEscape>;

struct MonsterAi {
    std::optional<SimId> target;
    std::optional<SimId> hit_by;
    bool engaged = false;
    std::uint32_t engaged_at = 0;
    bool escape_triggered = false;
    std::uint32_t escape_triggered_at = 0;
    bool shielded = false;  // nothing hurts it while set
    std::vector<std::pair<std::uint32_t, glm::vec3>> escape_requests;  // (kind, point)
    std::int32_t escape_phase = -1;  // kit ability index; -1: none
    std::uint32_t escape_phase_at = 0;
    std::uint8_t escape_phase_state = 2;  // 0 running, 1 first action done, 2 none
    bool escape_ended = false;
    std::optional<float> totem_timer;  // seconds
    std::uint8_t dormant_transition = 2;  // 0 waking, 1 falling dormant, 2 none
    std::uint32_t dormant_transition_until = 0;
    double last_health = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<const PatrolRoute> patrol_route;
    glm::vec3 spawn_location{0.0f};
    bool spawn_written = false;
    float sight_range = 1500.0f;
    float hearing_range = 500.0f;
    float fly_height = 0.0f;
    float turn_rate = 360.0f;  // degrees per second
    float turn_factor = 1.0f;
    std::uint32_t mode_ticks = 0;
    std::uint32_t lost_ticks = 0;
    std::uint32_t lost_ticks_far = 0;
    std::uint32_t turn_countdown = 0;
    bool ignore_busy = false;
    std::uint8_t chance_flag = 0;  // 1 the chance rule, 2 a flee service; busy when non-zero
    std::vector<std::uint32_t> ability_ready_at;
    glm::vec3 last_seen{0.0f};
    float dormant_sight_radius = 600.0f;
    float wander_radius = 500.0f;
    bool disguised = false;
    bool invisible = false;          // the dormant record's third flag
    bool patrol_reversed = false;    // the patrol-direction flag
    bool active = false;
    bool dormant_at_spawn = false;
    bool dormant = false;
    std::uint8_t mode = 0;  // AiMode
    // The thief's flight: actions queued since the last tick, its open escape
    // portal, the tick it started to flee, and its move speed as first seen.
    std::vector<ThiefAction> thief_actions;
    std::optional<SimId> portal;
    std::optional<std::uint32_t> flight_start;
    std::optional<float> base_speed;
    // Written by the spawn and the respawn snapshot only.
    std::uint64_t spawn_value = 0;
    std::uint32_t spawn_u32 = 0;
    // The behaviour-tree tasks' own state (monsters/ai_tasks).
    std::uint32_t task_now = 0;  // the tick of the last task call
    std::vector<std::pair<std::uint64_t, std::uint32_t>> phase_cooldowns;  // (thief ability, until)
    std::vector<glm::vec3> flank_points;
    std::vector<glm::vec3> flee_points;
    std::vector<std::pair<std::string, std::string>> text_keys;  // (key, text)
    bool chase_timer_running = false;
    std::uint32_t chase_timer_start = 0;
    std::uint32_t phase2_until = 0;
    std::uint32_t attack5_ready_at = 0;
    std::uint32_t attack7_ready_at = 0;
    std::uint32_t attack9_ready_at = 0;
    std::uint32_t move_ready_at = 0;
    bool next_ability_pending = false;
    std::uint8_t next_ability = 0;
    bool focus_target = false;  // a moving monster faces its target
    bool wanderable = false;
    // The behaviour-task montage playing: its index in the kit's task
    // montages and the tick it started.
    std::optional<std::pair<std::uint8_t, std::uint32_t>> task_montage;
};
// The mode shown to the presentation.
enum class AiMode : std::uint8_t {
    Idle = 0,
    Alert = 1,
    Chase = 2,
    Ability = 3,
    Wait = 4,
    Flank = 5,
    Retreat = 6,
    Return = 7,
    Dormant = 8,
    Waking = 9,
    Dead = 10,
};
// Per-spawn settings of a monster (a spawn command, a summon).
struct MonsterSpawnOptions {
    std::optional<float> radius;         // the dormant sight radius
    std::optional<float> second_radius;  // the wander radius
    std::shared_ptr<const PatrolRoute> patrol_route;
    std::uint8_t dormant = 2;  // 0 no, 1 yes, 2 the monster's default
    std::uint8_t flags = 0;    // bit 0: patrol in reverse
    std::optional<std::uint32_t> death_trigger;
    std::optional<float> sight_range;
    std::optional<float> hearing_range;
    std::optional<float> turn_rate;
    // The spawn's own say, from a layout entry: the death trigger's mode
    // (none: the command's), and whether it wanders (none: the kind's).
    std::optional<std::uint8_t> trigger_mode;
    std::optional<bool> wander;
};
// A monster linked to a mechanism, which its death triggers.
struct DeathTrigger {
    std::uint32_t mechanism = 0;
    std::uint8_t mode = 0;
};

// ---------------------------------------------------------------- items and runs

// The item records (ItemInstance, Item, Affix) and Inventory: gs_sim/core/inventory.hpp.

// An actor's attribute totals by key ("affix_" followed by the attribute
// name): the class and level values of its sheet with the worn affixes added.
struct WornAttributes {
    std::map<std::string, double, std::less<>> values;
};
struct LootSource {
    std::uint32_t source = 0;
    std::uint8_t state = 0;
};
// The mechanisms a portal opens when it is used.
struct OpensMechanisms {
    std::vector<std::uint32_t> ids;
};

// The item uid allocator: the last uid given to a ground item.
struct ItemUids {
    std::uint32_t last = 0;
};
// The run's clock in ticks: both absent while no run clock runs.
struct RunClock {
    std::optional<std::uint32_t> remaining;
    std::optional<std::uint32_t> limit;
};
inline constexpr std::uint8_t kInRun = 255;
inline constexpr std::uint8_t kOutcomeExtracted = 0;
inline constexpr std::uint8_t kOutcomeDied = 1;
inline constexpr std::uint8_t kOutcomeTimedOut = 2;
// A player's floor and how its run ended (`kInRun` while it goes on).
struct RunStatus {
    std::uint32_t floor = 0;
    std::uint8_t outcome = kInRun;
};
// A standing capsule of lightning on the ground that strikes whoever is
// inside at a fixed interval until its lifetime ends (weapons/staffs).
struct ThunderArea {
    AttackBlock stats{};  // the caster's effective attributes when it was made
    SimId caster;
    std::uint64_t start_tick = 0;
    ThunderAreaBp area;
    glm::vec3 point{0.0f};  // on the ground
    std::uint32_t strikes = 0;
    std::uint8_t source = 0;  // AttackSource: 5 staff, 2 monster
    std::uint8_t variant = 0;
};
struct ThunderAreas {
    std::vector<ThunderArea> list;  // oldest first
};
// A monster's area run: thunder areas placed one after another.
struct AoeRun {
    std::vector<SimId> targets;
    AoeRunSpec spec;
    SimId caster;
    std::uint64_t next_strike_tick = 0;
    std::uint32_t strikes = 0;
    std::uint32_t window = 0;
};
struct AoeRuns {
    std::vector<AoeRun> list;  // oldest first
};
// The shadow dragon's fire patches and the targets burning in them, in
// placement and creation order (monsters/shadow_dragon runs them).
struct DragonFire {
    AttackBlock stats{};  // the dragon's effective attributes when placed
    SimId owner;
    std::uint64_t end_tick = 0;
    DamageArea area;
    glm::vec3 position{0.0f};
};
struct FireBurn {
    AttackBlock stats{};
    SimId target;
    SimId owner;
    std::uint64_t until_tick = 0;
    std::uint64_t next_tick = 0;
    DamageArea area;
    glm::vec3 position{0.0f};
};
struct DragonFires {
    std::vector<DragonFire> fires;
    std::vector<FireBurn> burns;
};

// The item side of the game data (items/inventory.hpp), built once and never
// changed: handlers copy the handle and keep reading it while they write the
// world. The core only tests its presence.
struct GameTables;
struct GameData {
    std::shared_ptr<const GameTables> tables;
};

// A floor's navigation graph (maps/nav.hpp).
struct NavGraph;
// One map's blocked nodes: a mask byte per node (1 blocked) and the component
// labels computed with it (-1 for blocked nodes); both empty when nothing is
// blocked.
struct NavBlock {
    std::vector<std::uint8_t> mask;
    std::vector<std::int32_t> component;
};
// The navigation graphs of the map being played, one per floor in floor
// order with the floor's offset; `blocked` is aligned with `maps` after the
// first refresh, and `key` is the refresh key of the last rebuild.
struct NavMaps {
    std::vector<std::pair<std::shared_ptr<const NavGraph>, glm::vec3>> maps;
    std::vector<NavBlock> blocked;
    std::uint64_t key = 0;
};

// ---------------------------------------------------------------- level features, runs, bosses

struct MechanismDef;   // the mechanism reader's record (readers/mechanism_def)
struct SwingDoorDef;   // readers/swing_door_def
struct DestroyableDef;  // readers/destroyable_def
struct CollapseDef;    // the floor-collapse configuration (readers/map_data)

// A lever of a mechanism: the lever definition's fields, the mechanism it
// works, and its state. A completed pull flips `on` and sets `pending` and
// `ready_at` to the tick its effect comes due; the lever is busy until then.
struct Lever {
    std::optional<std::uint64_t> pending{};
    std::string cls{};
    std::vector<std::pair<std::string, std::string>> sounds{};
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;  // degrees
    glm::vec3 scale{1.0f};
    float hold_on = 1.0f, hold_off = 1.0f;  // seconds
    float reach = 250.0f;                   // cm from the actor to the handle
    float interval = 1.0f;                  // seconds from a completed pull to its effect
    glm::vec3 handle{0.0f};                 // in the lever's frame, before scale and yaw
    SimId mechanism{};
    std::uint64_t ready_at = 0;
    bool on = false;
};
// A mechanism: its shared definition, its part bodies (none when baked), the
// motion fraction (0 rest pose, 1 full pose), the state it moves to, and the
// tick of the next reversal (looping mechanisms only).
struct Mechanism {
    std::optional<std::uint64_t> next_flip{};
    std::vector<whorl::Entity> parts{};
    std::shared_ptr<const MechanismDef> def{};
    float progress = 0.0f;
    bool on = false;
};
// A timed hold in progress (a swing door, a lever or a portal): its target
// and the ticks it started and ends at.
struct Interacting {
    SimId target;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
// A running weapon-set switch ends at `switch_end_tick`.
// The last weapon-set switch of a hero (the weapon-slots module writes it).
struct WeaponSlots {
    std::uint64_t switch_end_tick = 0;  // a switch runs while the tick is below it
    std::uint64_t switch_start_tick = 0;
    std::uint64_t cooldown_end_tick = 0;
    bool second_set_active = false;
};
// A floor's collapse (no SimId): when it started, its shared configuration,
// the id the start command and the events name, and its floor's offset.
struct FloorCollapse {
    std::optional<std::uint64_t> started{};
    std::shared_ptr<const CollapseDef> config{};
    std::uint32_t id = 0;
    glm::vec3 offset{0.0f};
};
// The kill box under a collapsing floor, world coordinates.
struct FallTrap {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
};
// A portal: where a down portal leads, the ticks until it opens (open at 0),
// the seconds a use takes (0: at once) and its kind (0 down, else extraction).
struct Portal {
    std::optional<glm::vec3> destination;
    std::uint32_t open_in = 0;
    float use_secs = 0;
    std::uint8_t kind = 1;
};
// The leaf body of a swing door: level geometry that the run teardown removes.
struct DoorLeaf {
    whorl::Entity door{};
};
struct CircleAttacks;  // the circle-section reader's record (monster_readers.hpp)
// The dragon boss (monsters/shadow_dragon): what it is doing, its shared
// circle-section data, and where it is. Its phase cycles Spawn -> Circle ->
// Fly -> Attack -> Circle ...
struct DragonSpawn {
    std::uint32_t tick = 0;  // ticks played
};
struct DragonCircle {
    std::uint32_t section = 1;  // 1-based section whose start is the loop's zero
    std::uint32_t tick = 0;     // ticks since entering the loop
};
struct DragonFly {
    glm::vec3 target{0.0f};
    float target_yaw = 0.0f;
};
struct DragonAttack {
    std::uint32_t tick = 0;
    std::uint32_t attack = 0;  // index into the spray attacks
};
using DragonPhase = std::variant<DragonSpawn, DragonCircle, DragonFly, DragonAttack>;
struct ShadowDragon {
    DragonPhase phase{DragonSpawn{}};
    std::shared_ptr<const CircleAttacks> attacks;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    glm::vec3 origin{0.0f};       // the arena centre; locations are relative to it
    std::uint32_t location = 1;   // 1-based attack location
    float last_attack = 0.0f;     // seconds of simulation time at the last attack's end
    float speed = 0.0f;           // cm/s
};
// Everything needed to spawn one monster of a kind.
struct MonsterTemplate {
    MonsterKit kit;
    Combatant combatant;
    double health = 0.0;
    float move_speed = 0.0f;
    std::uint64_t ai_value = 0;  // the template values its AI keeps
    std::uint32_t ai_u32 = 0;
    std::shared_ptr<const CircleAttacks> dragon;  // present for the shadow dragon
};
// A breakable prop: when it broke, its class, its collision body (taken when
// it breaks) and its placement. Its loot drops at `position`.
struct Destroyable {
    std::optional<std::uint64_t> broken_at{};
    std::shared_ptr<const DestroyableDef> def{};
    std::optional<whorl::Entity> body{};
    glm::vec3 position{0.0f};
    float yaw = 0.0f;  // radians
    glm::vec3 scale{1.0f};
};
// From tick `at` on, the prop breaks by itself.
struct Expires {
    std::uint64_t at = 0;
};
// A map piece that belongs to the boss floor collapse: the floor's offset and
// the stages at which it falls and at which it becomes solid (0: from the start).
struct CollapsePiece {
    glm::vec3 offset{0.0f};
    std::uint8_t fall_stage = 0;
    std::uint8_t solid_stage = 0;
};
// A map piece of a throne, with its floor's offset.
struct ThronePiece {
    glm::vec3 offset{0.0f};
};

}  // namespace gs_sim
