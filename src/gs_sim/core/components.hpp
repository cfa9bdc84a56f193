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

// The skill record that the actor views hand over; the kit keeps it and adds
// its per-use state.
struct SkillKitRecord {
    std::vector<std::pair<float, float>> speed_curve;  // (seconds, cm/s), ascending time
};
struct Dash {
    bool active = false;
    float distance = 0.0f;     // L, cm
    float duration = 0.0f;     // D, s
    float start_speed = 0.0f;  // V0, cm/s
    std::uint32_t ticks = 0;   // n
    glm::vec2 direction{1.0f, 0.0f};
};
struct SkillKit {
    bool whirling = false;  // no attack starts while set
    SkillKitRecord record;
    std::optional<std::uint32_t> curve_ticks;  // present while the speed curve runs
    Dash dash;
};

struct Projectile {
    SimId owner;
    float radius = 0.0f;
    bool upright_cylinder = false;
};

// ---------------------------------------------------------------- weapons

// A window of an animation in which movement is scaled.
struct MoveScaleWindow {
    float start = 0.0f;
    float end = 0.0f;
    float scale = 1.0f;
};
struct StaffSpec {
    std::uint32_t max_ammo = 0;
    std::optional<float> phase5_move_scale;
    std::optional<float> laser_move_scale;
    std::optional<MoveScaleWindow> window;
};
struct StaffState {
    std::optional<std::uint8_t> phase;  // 0 to 5; none while idle
    std::uint32_t phase_ticks = 0;
    bool window_off = false;
    std::map<std::uint32_t, std::uint32_t> ammo;  // staff uid -> ammo left
    std::uint32_t held_uid = 0;
    std::shared_ptr<const StaffSpec> spec;
    std::array<std::uint8_t, 2> input{2, 2};  // 2: no change
};

struct CrossbowSpec {
    float aim_move_rate = 1.0f;
    std::optional<MoveScaleWindow> window;
    float fallback_scale = 1.0f;
};
struct CrossbowState {
    std::uint8_t phase = 0;
    bool aiming = false;
    std::uint32_t phase_ticks = 0;
    bool fallback = false;
    bool request = false;
    std::shared_ptr<const CrossbowSpec> spec;
};

// ---------------------------------------------------------------- class skills

// A flat movement-speed bonus in cm/s from gear triggers.
struct GearSpeed {
    float value = 0.0f;
};

struct Treant {
    SimId summoner;
};

// What a class kit is made from: which of the seven class variants, and the
// values the variants carry (the power pair of variants 2 and 4, the power
// value of 3, 5 and 6, and the two mode bytes of variant 4).
struct ClassKitSpec {
    std::uint8_t variant = 0;
    std::array<double, 2> power_pair{};
    double power = 0.0;
    std::array<std::uint8_t, 2> modes{};
};
struct ClassKit {
    ClassKitSpec spec;
    SkillKind first = kNoSkill;
    SkillKind second = kNoSkill;
    SkillKind held = kNoSkill;
    SkillKind cast = kNoSkill;
    SkillKind pending = kNoSkill;
    std::map<SkillKind, std::uint8_t> skill_modes;
    std::vector<SimId> summons;
    std::uint32_t counter = 0;
    bool gains_power_from_hits = false;
    std::uint32_t poison_armed = 0;  // a petrifying poison waits for the next blow while above 0
    double poison_magnitude = 0.0;
};
struct Power {
    double current = 0.0;
    std::array<double, 2> params{};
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
// A spawn entry's patrol points.
struct PatrolRoute {
    bool enabled = false;
    std::vector<glm::vec3> points;
};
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
    // Written by the spawn and the respawn snapshot only.
    std::uint64_t spawn_value = 0;
    std::uint32_t spawn_u32 = 0;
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

// Item effects on an actor; the item shield absorbs damage before health.
struct ItemShield {
    double amount = 0;
    std::uint32_t value = 0;  // the granting item's value, kept as it is
};
struct Effects {
    std::optional<ItemShield> shield;
};

// The item uid allocator: the last uid given to a ground item.
struct ItemUids {
    std::uint32_t last = 0;
};
struct RunClock {
    std::uint64_t remaining = 0;
    std::uint64_t limit = 0;
};
struct ThunderAreas {};
struct AoeRuns {};
struct FlaskAreas {};
struct DragonFires {};

// All game data loaded for the simulation; the core only tests its presence.
struct GameData {};

// A floor's navigation graph; the navigation module owns its contents.
struct NavGraph {};
struct NavMaps {
    std::vector<std::pair<std::shared_ptr<const NavGraph>, glm::vec3>> maps;
};

// ---------------------------------------------------------------- level features, runs, bosses

struct MechanismDef;  // the mechanism reader's record

// A lever: `state` 1 while a pull runs, until `end_tick`.
struct Lever {
    std::uint32_t state = 0;
    std::uint64_t end_tick = 0;
    std::uint64_t value = 0;
};
// A mechanism: its definition, its moving parts, the motion fraction (0 off
// pose, 1 on pose), whether it is on, and `state` 1 while a motion runs.
struct Mechanism {
    std::shared_ptr<const MechanismDef> def{};
    std::vector<whorl::Entity> parts{};
    float fraction = 0.0f;
    bool on = false;
    std::uint32_t state = 0;
    std::uint64_t end_tick = 0;
};
// An interaction in progress with a swing door or a lever.
struct Interacting {
    SimId target;
    std::uint32_t kind = 0;
    std::uint64_t end_tick = 0;
    std::uint64_t value = 0;
};
// A running weapon-set switch ends at `switch_end_tick`.
struct WeaponSlots {
    std::uint64_t switch_end_tick = 0;
};
struct FloorCollapse {
    bool started = false;
    glm::vec3 position{0.0f};
    std::shared_ptr<const void> def{};
    std::uint32_t id = 0;
};
// A portal; `open_delay` counts down in ticks and is 0 once it is open.
struct Portal {
    std::uint32_t open_delay = 0;
};
struct ShieldThrow {
    SimId thrower;
    glm::vec3 direction{0.0f};
};
struct ShieldThrowing {
    std::uint64_t due_tick = 0;
    ShieldThrow record;
};
struct HeldTorch {
    std::uint32_t uid = 0;
    bool raised = false;
};
struct CircleAttacks;  // the circle-section reader's record (monster_readers.hpp)
// The dragon boss: its animation variant (0 spawn, 1 circling, 2 nothing,
// 3 attack), a tick count, a second counter (circling ticks or attack index)
// and the data read from its controller blueprint, shared by every dragon.
struct ShadowDragon {
    std::uint8_t variant = 0;
    std::uint32_t ticks = 0;
    std::uint32_t counter = 0;
    std::shared_ptr<const CircleAttacks> data;
    glm::vec3 spawn{0.0f};
    glm::vec3 caster_home{0.0f};
    float move_speed = 0.0f;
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
struct Destroyable {};
struct ThronePiece {
    std::uint64_t value = 0;
    std::uint32_t index = 0;
};

}  // namespace gs_sim
