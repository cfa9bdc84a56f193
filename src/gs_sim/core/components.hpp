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
#include <vector>

#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/entity.hpp"

namespace gs_sim {

// ---------------------------------------------------------------- combat

// Hit points; alive while `current` is above 0.
struct Health {
    double current = 0.0;
    double max = 0.0;
};
inline bool is_alive(const Health& h) { return h.current > 0.0; }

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

// Marks everything that takes part in combat, with the numbers the stat
// rebuild gives a character (zero for everything else).
struct Combatant {
    AttackStats attack;
    DefendStats defend;
    double guarded_damage_reduce_rate = 0.0;
};

// An actor's attack profile, as the actor views hand it over.
struct MeleeProfile {
    std::string name;
};

// The attack under way: its root-motion keys (per-tick planar displacements,
// a forward and b sideways, in cm), the 1-based index of the current tick's
// key (0: none), and the facing as a unit vector.
struct MeleeAttack {
    std::vector<glm::vec2> root_motion;
    std::uint32_t root_key = 0;
    glm::vec2 facing{1.0f, 0.0f};
};

inline constexpr std::uint8_t kNoAttackRequest = 2;

struct Melee {
    std::shared_ptr<const MeleeProfile> profile;
    bool guard_held = false;
    std::array<std::uint8_t, 2> guard{};
    std::uint8_t ability_request = 0;
    std::uint8_t ability_index = 0;
    std::uint8_t one_shot = 0;
    std::uint8_t attack_request = kNoAttackRequest;  // 0 and 1: the two client states
    std::optional<MeleeAttack> attack;
};

// Yaw and pitch.
struct Aim {
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// A timed effect. Which fields a kind uses:
//   0   `magnitude` added to the first defence slot
//   1   `flat_speed`, a movement-speed bonus in cm/s
//   4   `push`, a forced horizontal velocity in cm/s
//   6, 10  root the actor
//   7   `magnitude`, a slow fraction (the strongest counts)
//   12  stops walking
//   19  the stacking affix record: `stacks`, `id`, `flat_speed`, `speed_rate`
struct Buff {
    std::uint8_t kind = 0;
    std::uint32_t stacks = 0;
    std::uint32_t id = 0;
    float flat_speed = 0.0f;
    glm::vec2 push{0.0f};
    double magnitude = 0.0;
    double speed_rate = 0.0;
    std::uint64_t until_tick = 0;
};
struct Buffs {
    std::vector<Buff> list;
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

// `SkillKind` values.
using SkillKind = std::uint8_t;
inline constexpr SkillKind kNoSkill = 255;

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
};
struct Power {
    double current = 0.0;
    std::array<double, 2> params{};
    std::uint8_t kind = 0;
};

// ---------------------------------------------------------------- monsters

struct MonsterKit {
    std::string name;
    bool flying = false;
};
// A monster's behaviour state: its home and the values its spawn passes on.
struct MonsterAi {
    glm::vec3 home{0.0f};
    glm::vec3 anchor{0.0f};
    float home_z = 0.0f;
    std::uint64_t spawn_value = 0;
    std::uint32_t spawn_u32 = 0;
    float speed_scale = 1.0f;
    float sight_radius = 600.0f;
    float wander_radius = 500.0f;
    double last_health = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t state = 2;
    std::uint8_t action = 2;
    std::int32_t target_slot = -1;
};
// Per-spawn settings of a monster.
struct MonsterSpawnOptions {
    std::optional<bool> dormant;
    std::optional<float> radius;
    std::optional<bool> wander;
    std::shared_ptr<const void> shared;
    std::optional<std::uint32_t> death_trigger;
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
struct RunClock {
    std::uint64_t remaining = 0;
    std::uint64_t limit = 0;
};
struct ThunderAreas {};
struct AoeRuns {};
struct AuraAreas {};
struct FlaskAreas {};
struct DragonFires {};

// The item side of the game data (items/inventory.hpp), built once and never
// changed: handlers copy the handle and keep reading it while they write the
// world. The core only tests its presence.
struct GameTables;
struct GameData {
    std::shared_ptr<const GameTables> tables;
};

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
};
// A breakable prop; its loot drops at `loot_point` (world space, cm).
struct Destroyable {
    glm::vec3 loot_point{0.0f};
};
struct ThronePiece {
    std::uint64_t value = 0;
    std::uint32_t index = 0;
};

}  // namespace gs_sim
