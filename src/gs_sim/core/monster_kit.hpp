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
struct AbilityCondition {
    std::uint8_t kind = 0;
    std::uint8_t op = 0;
    double value = 0.0;
    std::vector<double> arguments;
    bool negate = false;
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
    std::optional<KitAreaBuffs> area_buffs;
};

// The Shadow King's attack cool-downs per phase and the health fractions at
// which the phases begin.
struct BossPhaseTimings {
    std::vector<float> cooldowns;   // seconds, one per phase
    std::vector<float> thresholds;  // health fractions, descending
};

// The montage a dormant or waking monster plays.
struct MontageRef {
    std::string anim;
    float duration = 0.0f;
};

// An alternative group of the blueprint resolved against the ability list.
struct AlternativeWeights {
    std::vector<std::uint32_t> tags;  // hashes of its texts
    std::vector<std::pair<std::uint8_t, double>> abilities;  // (index, weight)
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
};

}  // namespace gs_sim
