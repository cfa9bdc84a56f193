#pragma once
// The records of a monster kind's kit: everything the simulation knows about a
// kind of monster, gathered once while the game data is prepared and copied
// whole onto each spawned monster (its `MonsterKit` component).
//
// Records only: the kit build and its readers fill them, the AI, the melee
// system and the respawn snapshot read them. They sit in the core because both
// combat and monsters read them. Large optional parts that only a few kinds
// have are boxed behind shared pointers to immutable records, so copying a kit
// stays cheap and copies never disagree.
//
//     if (auto i = monster_kit_ability_index(kit, "GA_Bite_C"))  // monsters/
//         reach = kit.abilities[*i].range.value_or(150.0f);
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs_sim {

// Records owned by the readers and combat, held here behind pointers.
struct SummonSpec;     // the summon data of an ability (combat/summon.hpp)
struct MonsterBp;      // the blueprint record (readers/monster_bp.hpp)
struct ThiefData;      // the goblin thief's escape data (readers/monster_readers.hpp)
struct NpcBehaviors;   // event triggers and npc behaviours (readers/monster_readers.hpp)
struct CircleAttacks;  // the dragon's circle-section attacks (readers/monster_readers.hpp)
struct MonsterAura;    // a spawned actor's gameplay auras (readers/monster_readers.hpp)

// A monster's follow-up rule: after `time` s, with `chance` percent, one of
// the weighted kit attacks follows.
struct KitFollowUp {
    std::vector<std::pair<std::uint8_t, double>> choices;  // (kit ability index, weight)
    double chance = 0.0;
    float time = 0.0f;
};
// An attack that strikes everything around the monster that it can see.
struct KitAreaHit {
    double damage_factor = 1.0;
    float radius = 0.0f;
    float height = 0.0f;
};
// A timed gameplay tag of a kit ability, in seconds.
struct KitTag {
    float start = 0.0f;
    float end = 0.0f;
    std::string tag;
};

// One condition of an ability's AI rule: a comparison of one of the monster's
// readings (`kind`) against `value`, the kind deciding the reading and the
// comparison; `arguments` holds the rule's remaining numbers as they stand.
// `kind` is the filter's type, 1 to 8, or 0 for any other; `value` is its
// first datum (types 1 and 2 as fractions of their percentages, type 8 its
// flag as 0 or 1) and `arguments` all its data in order; `tags` holds type
// 8's tag hashes.
struct AbilityCondition {
    std::uint8_t kind = 0;
    std::uint8_t op = 0;
    double value = 0.0;
    std::vector<double> arguments;
    bool negate = false;
    std::vector<std::uint32_t> tags;
};

// The projectile an ability throws, straight or lobbed. Combat's
// `ProjectileSpec` is the live projectile; this is the kit's description.
struct KitProjectileSpec {
    std::string blueprint;     // the projectile's class name
    float speed = 0.0f;        // cm/s
    float gravity = 0.0f;      // 0: straight
    float range = 0.0f;        // cm; 0: the ability's range
    float radius = 0.0f;       // hit radius, cm
    double damage_rate = 1.0;
    bool lobbed = false;       // aimed on a ballistic arc
    std::optional<float> spawn_time;  // play seconds of the launch
    // The rest of the projectile class's description.
    std::optional<std::pair<double, double>> slow;  // (speed factor, seconds)
    std::optional<float> life_time;                 // s; the straight form's flight time
    std::optional<float> aim_degree;
    float lob_speed = 0.0f;  // launch speed of a lobbed projectile, cm/s
    std::optional<std::pair<float, float>> spawn_offset;  // (forward, up), cm
    float fixed_limit = 0.0f;     // 1e6 straight, 0 lobbed
    float explode_radius = 0.0f;  // 0: no explosion on impact
    float acceleration = 0.0f;    // cm/s^2 along the flight
    float max_speed = 0.0f;
    float launch_delay = 0.0f;  // s between spawn and launch
    bool ignore_guard = false;
    // The class's movement is held to a plane: it flies flat, and its views
    // draw it as a disc on the floor.
    bool disc = false;
};

// The values of a thunder-area blueprint: a standing capsule that strikes
// whoever is inside at a fixed interval. Staffs leave them and monster attacks
// place them (weapons/staffs reads and runs them; the kit stores them whole).
struct ThunderAreaBp {
    double min_split_num = 0.0;  // +inf: the damage is never split
    double min_dph_rate = 1.0;
    double damage_rate = 1.0;
    float capsule_radius = 0.0f;
    float capsule_half_height = 0.0f;
    float height_offset = 0.0f;
    float trigger_delta_secs = 0.0f;
    float max_exist_secs = 0.0f;
    std::uint8_t element = 0;
    bool trigger_immediately = false;
};
using ThunderAreaSpec = ThunderAreaBp;

// An area run: thunder areas placed one after another on the monster's
// targets (or around it), `max_targets` strikes `interval` s apart.
struct AoeRunSpec {
    ThunderAreaBp area;
    std::uint32_t max_targets = 0;
    float radius = 0.0f;              // cm
    float interval = 0.0f;            // s; 0: every strike at once
    float ground_check_depth = 0.0f;  // cm
    std::uint8_t overflow = 2;        // 0 random point, 1 strike again, 2 other
};
using AoeConfig = AoeRunSpec;

// ---- what an ability does, beyond its montage (filled by the kit loader)
// Actors spawned in a ring around the monster.
struct SpawnActorsSpec {
    double damage_rate = 1.0;
    std::uint32_t count = 0;
    std::uint32_t radius_min = 0;  // cm
    std::uint32_t radius_max = 0;
    float collision_delay = 0.0f;  // s
    float fixed_value = 50.0f;
};
// One projectile of a volley, with its start offset.
struct ProjectileSpawn {
    KitProjectileSpec projectile;  // lobbed form
    float forward = 0.0f, up = 0.0f, right = 0.0f;  // cm
    float pitch = 0.0f, yaw = 0.0f;                 // degrees
};
// A scattered volley of thrown objects.
struct SpawnConfig {
    float spawn_time = 0.0f;
    KitProjectileSpec projectile;
    std::uint32_t min_count = 0;
    std::uint32_t max_count = 0;
    std::pair<float, float> vertical{};    // degrees
    std::pair<float, float> horizontal{};  // degrees
    std::pair<float, float> velocity{};    // cm/s
    std::array<float, 3> center_offset{};  // forward, right, up (cm)
};
// Who a gameplay effect of an area ability reaches.
struct EffectTarget {
    enum class Kind : std::uint8_t { SelfOnly, AroundCaster, Area };
    Kind kind = Kind::SelfOnly;
    float radius = 0.0f;
    std::vector<std::uint32_t> required_tags;  // Area only
    std::vector<std::uint32_t> blocked_tags;
    bool hostile = false;
};
struct AreaEffectSpec {
    std::optional<double> slow_factor;
    std::vector<std::uint32_t> granted_tags;  // with parents, ascending, no repeats
    EffectTarget target;
    float duration = 0.0f;
    float move_speed_change = 0.0f;  // additive cm/s
};
// Guard or charge timing in play seconds.
struct DefenceTiming {
    float window_start = 0.0f;
    float window_end = 0.0f;
    float loop_start = 0.0f;
    float release_start = 0.0f;
    float hold_end = 0.0f;
    bool operator==(const DefenceTiming&) const = default;
};

// The fire patch that the shadow dragon's sprays leave (its circle-section
// data holds it; the fires and the fire event carry copies).
struct DamageArea {
    double damage_rate = 0;
    float radius = 0;
    float half_height = 0;
    float lifetime = 0;
    float decal_radius = 0;
    float fade_delay = 0;
    std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
    float burn_duration = 0;
    float period = 0;
    std::uint8_t element = 0;  // 0 to 5
    bool operator==(const DamageArea&) const = default;
};

// Buffs a kit attack gives those around the actor at its first hit window
// (weapons/weapon_slots applies them): the actor alone, the nearest within
// `range`, or every one within `range` whose tags pass the filter.
struct KitAreaBuffs {
    enum class Rule : std::uint8_t { Self, Nearest, Filter };
    Rule rule = Rule::Self;
    float range = 0.0f;  // cm
    std::vector<std::uint32_t> required_tags{};  // tag hashes, all needed
    std::vector<std::uint32_t> excluded_tags{};  // tag hashes, none allowed
    float duration = 0.0f;   // s
    float magnitude = 0.0f;  // a speed change in cm/s; 0: none
    std::vector<std::uint32_t> granted_tags{};  // one granted tag each
    std::optional<double> slow{};               // a slow of this rate
};

// The loop of a charged ability's montage, in seconds.
struct KitChargeLoop {
    float loop_start = 0.0f;
    float loop_end = 0.0f;
    float release = 0.0f;
};

// One ability of a monster's kit, with its times in seconds. Addressed by its
// index in `MonsterKit::abilities` (below 256).
struct KitAbility {
    // identity and timing
    std::string ability;  // the source ability's class name; the AI asks by it
    std::string name;     // its montage's name
    std::vector<std::pair<float, float>> windows;  // hit windows
    float duration = 0.0f;
    std::vector<std::pair<float, std::string>> audio_cues;  // (time, audio event)
    std::vector<std::pair<float, float>> root_motion;       // per tick (forward, sideways)
    std::optional<std::pair<float, float>> guard_time;
    std::vector<KitTag> tags;
    std::vector<std::array<std::uint32_t, 2>> pairs;
    double damage_factor = 1.0;
    std::optional<KitFollowUp> follow_up;
    std::vector<std::pair<float, std::string>> gameplay_events;  // (time, name)
    // AI choice
    double weight = 0.0;
    float cooldown = 0.0f;  // 0: none
    std::optional<float> range;  // activation range, cm
    std::optional<float> angle;  // activation angle range, degrees
    std::vector<AbilityCondition> conditions;
    bool conditions_any = false;  // one condition suffices
    bool target_type_zero = false;  // self-cast
    std::optional<std::pair<float, float>> target_range;  // (max, min)
    bool target_filter_3 = false;  // aimed at allies in range
    // what it does
    std::optional<KitAreaHit> area_hit;
    std::optional<KitProjectileSpec> projectile;
    bool summons = false;                      // the ability summons
    std::shared_ptr<const SummonSpec> summon;  // its own summon data, else the kit's
    // What the kit loader's payload readers found (explosions are `area_hit`,
    // quick-side follow-ups `follow_up`).
    std::optional<SpawnActorsSpec> spawn_actors;
    std::optional<SpawnConfig> spawn_config;
    std::vector<ProjectileSpawn> projectile_spawns;
    std::vector<AoeConfig> aoe_configs;
    std::optional<ThunderAreaSpec> thunder_area;
    std::shared_ptr<const MonsterAura> aura;
    std::shared_ptr<const AreaEffectSpec> area_effect;
    std::optional<DefenceTiming> defence;
    std::optional<KitAreaBuffs> area_buffs;
    // A charge's montage loop on the ability's timeline: between `loop_start`
    // and `release` the montage repeats [loop_start, loop_end); from
    // `release` on it plays its release section, which begins at `loop_end`.
    std::optional<KitChargeLoop> charge_loop;
};
// An ability without a projectile is a melee one for the AI: it reaches its
// target by the monster's own reach.
inline bool kit_ability_is_melee(const KitAbility& a) { return !a.projectile; }
// An ability that casts something besides its own blows: a shot, a summon,
// spawned actors or shots, a thunder or other area, an aura. The casters'
// cast effect shows for these and leaves the plain blows out.
inline bool kit_ability_casts(const KitAbility& a) {
    return a.projectile || a.summons || a.summon || a.spawn_actors || a.spawn_config ||
           !a.projectile_spawns.empty() || !a.aoe_configs.empty() || a.thunder_area || a.aura ||
           a.area_effect;
}

// The Shadow King's attack cool-downs per phase and the health fractions at
// which the phases begin. `cooldowns`: Attack5CDP1..P4, Attack7CDP2, P4,
// Attack9CDP3, P4, Phase2CD, MoveCD; `thresholds`: Phase1HP%, Phase3HP%.
struct BossPhaseTimings {
    std::vector<float> cooldowns;   // seconds, one per phase
    std::vector<double> thresholds;  // health fractions, descending (read as 64-bit)
};

// The montage a dormant or waking monster plays.
struct MontageRef {
    std::string anim;
    float duration = 0.0f;
};

// A behaviour-tree task of the monster's own that plays a montage: the task's
// class name, the montage's name and its length in seconds.
struct KitTaskMontage {
    std::string task;
    std::string montage;
    float duration = 0.0f;
};

// An alternative group of the blueprint resolved against the ability list:
// while the monster carries every tag, the AI draws its abilities by these
// weights instead of their own.
struct AlternativeWeights {
    std::vector<std::uint32_t> tags;  // hashes of its texts
    std::vector<double> weights;      // one per kit ability, by index; 0 leaves it out
};

struct MonsterKit {
    std::string name;  // the monster table row's name
    std::vector<KitAbility> abilities;
    std::string behavior_tree;  // empty: the default tree
    std::shared_ptr<const MonsterBp> bp;  // none: every member at its default
    std::optional<MontageRef> dormant_montage;
    std::optional<MontageRef> wake_montage;
    std::optional<std::pair<float, float>> wake_no_damage;
    std::shared_ptr<const ThiefData> thief;
    std::optional<BossPhaseTimings> boss_phases;
    std::optional<float> totem_time;
    std::shared_ptr<const NpcBehaviors> npc_behaviors;
    std::shared_ptr<const CircleAttacks> circle_attacks;
    std::shared_ptr<const SummonSpec> summon;
    std::vector<std::uint32_t> granted_tags;  // ascending, no repeats
    std::vector<AlternativeWeights> alternatives;
    std::vector<std::optional<std::uint8_t>> retreat_abilities;
    std::vector<std::pair<std::string, std::string>> aliases;  // (alias, montage name)
    bool flyable = false;
    // The montages its behaviour-tree tasks play (`MonsterAi::task_montage`
    // holds an index into this list, below 256).
    std::vector<KitTaskMontage> task_montages;
};

}  // namespace gs_sim
