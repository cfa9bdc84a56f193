#pragma once
// A hero's class-skill state: the class's skill parameters (`ClassParams`,
// read once from the hero assets), the kit that holds them with the two
// equipped skills, their cooldowns and charges and whatever is being held,
// cast, channelled or left on the ground.
//
// The records sit in the core because the entity-setup command carries the
// parameters; the operations on them are the class skills'
// (skills/class_skills). Durations are ticks, lengths centimetres; a skill
// kind of 255 means none.
//
//   ClassKit kit = class_kit_new(params);   // default slots and charges
//   if (auto power = class_power_new(params)) world.insert(hero, *power);
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/curve_key.hpp"

namespace gs_sim {

struct HealRows {
    double base = 0;
    double additive = 0;
    double factor = 0.6;
    bool operator==(const HealRows&) const = default;
};

namespace class_params {
struct Swordmaster {
    std::vector<CurveKey> q_damage_rate_curve{};  // (distance, bonus)
    double q_sub_damage_rate = 0;
    double e_damage_rate = 0;
    float e_time = 0;
    std::uint8_t q_sword_count = 0;
    std::uint8_t e_sword_count = 0;
    bool operator==(const Swordmaster&) const = default;
};
struct Rogue {
    double q_damage_res = 0;
    double starsilver_q_damage_rate = 0;
    double wound_move_speed_percent = 0;
    float e_time = 0, e2_time = 0, e3_time = 0;
    float starsilver_q_time = 0;
    float stealth_min_distance_2d = 0;
    float stealth_max_z_distance = 0;
    std::uint8_t starsilver_q_count = 0;
    bool operator==(const Rogue&) const = default;
};
struct Wizard {
    std::vector<CurveKey> q_speed_curve{};
    std::vector<CurveKey> q_damage_rate_curve{};
    std::optional<double> power_max{}, power_regen{};
    double q2_damage_rate = 0, q3_damage_rate = 0, e3_add_damage = 0;
    double q_magic_cost = 0, q1_magic_cost = 0, q2_magic_cost = 0;
    float q_cooldown = 0, q_cooldown_2 = 0;
    float q_max_charge_time = 0;
    double q_return_energy_rate = 0;
    float q_max_distance = 0, q_max_unselect_angle = 0;
    std::vector<std::string> q_restrict_weapons{};
    float e3_cooldown = 0;
    float e3_radius = 0, e3_hit_back_distance = 0, e3_knock_back_duration = 0;
    double e3_slow_factor = 0;
    float e3_slow_duration = 0;
    std::vector<float> q_spawn_delays{};
    float q2_box_extent_x = 0, q2_explode_radius = 0;
    float q3_initial_speed = 0, q3_max_speed = 0, q3_acc_mag = 0;
    float q3_box_extent_x = 0, q3_explode_radius = 0, q3_hitback_distance = 0;
    double floating_slow_magnitude = 0;
    float floating_slow_duration = 0;
    float fixed_rate = 0.15f;
    bool operator==(const Wizard&) const = default;
};
struct Lich {
    std::optional<double> power_max{};
    float snow_storm_radius = 0, snow_storm_move_speed_factor = 0, snow_storm_duration = 0;
    double q_ice_damage_rate = 0, q_ice_stage2_damage_rate = 0;
    float fridge_heal_magnitude = 0;  // the ice barrier's seconds
    double fridge_heal_max_hp_rate = 0;
    float q_ice_dot_duration = 0;  // the torment hold and the frost curse, seconds
    double q_dot_damage_rate = 0;
    float q_dot_damage_interval = 0;
    float q_dot_heal_base = 0;
    double q_dot_heal_factor = 0;
    double q_dot_explode_damage_rate = 0;  // the torment's coefficient
    float q_dot_explode_radius = 0, q_dot_explode_delay = 0;
    double ice_armor_shield_factor = 0;
    float ice_armor_duration = 0, ice_armor_counter_range = 0;
    bool operator==(const Lich&) const = default;
};
struct Priest {
    std::optional<double> power_max{}, power_regen{};
    double q_aoe_heal_base = 0, q_aoe_heal_additive = 0;
    float q_aoe_attack_boost_rate = 0;
    double q_aoe_damage_rate = 0;
    HealRows q_single_heal{}, q1_single_heal{};
    float invincible_magnitude = 0;
    std::uint8_t invincible_charges = 0;
    float invincible_recharge = 0;
    double shield_factor = 0;
    float shield_duration = 0;
    std::uint8_t shield_charges = 0;
    float shield_recharge = 0;
    bool operator==(const Priest&) const = default;
};
struct Deathknight {
    std::optional<double> power_max{};
    double q_damage_rate = 0, q_damage_rate_2 = 0;
    float q_radius = 0, q_damage_interval = 0, q_time = 0;
    double e_damage_rate = 0;
    bool operator==(const Deathknight&) const = default;
};
struct DruidPanther {
    std::optional<double> power_max{};
    double active_q_energy_cost = 0, panther_energy_reduce = 0;
    float transform_move_speed = 0;
    double e_panther_damage_rate = 0, e_human_damage_rate = 0;
    float e_time = 0;
    double e_heal_rate = 0;
    float double_seeds_recharge = 0, double_heal_recharge = 0;
    float treant_sight_distance = 0;
    std::uint32_t treant_attack_hit_tick = 1;  // ticks from the pick to the blow, at least 1
    float treant_attack_value = 0;             // seconds between picks
    bool operator==(const DruidPanther&) const = default;
};
}  // namespace class_params

// One variant per class, in this order: the systems switch on the index.
using ClassParams =
    std::variant<class_params::Swordmaster, class_params::Rogue, class_params::Wizard,
                 class_params::Lich, class_params::Priest, class_params::Deathknight,
                 class_params::DruidPanther>;

struct SkillCharges {
    std::uint8_t count = 0;
    std::uint32_t recharge = 0;  // ticks to the next charge; 0 idle
    bool operator==(const SkillCharges&) const = default;
};
struct BlizzardArea {
    glm::vec3 centre{0.0f};
    std::uint32_t pulses = 0;
    std::uint32_t ticks_left = 0;
    std::uint32_t linger = 0;  // 120 once stopped early
};
struct OracleMark {
    glm::vec3 centre{0.0f};
    std::uint32_t ticks_left = 30;
};
// A projectile queued by a release, launched when `delay` reaches 0.
struct PendingShot {
    ProjectileSpec spec;
    std::uint32_t delay = 0;
    glm::vec3 direction{1.0f, 0.0f, 0.0f};
    std::optional<SimId> target{};
};
// A held, cast or channelled skill; kind 255 is none.
struct SkillTimer {
    SkillKind kind = kNoSkill;
    std::uint32_t ticks = 0;
    bool active() const { return kind != kNoSkill; }
};
// An on flag with its ticks left (and for the waltz its elapsed ticks).
struct SkillClock {
    std::uint32_t on = 0;
    std::uint32_t ticks_left = 0;
    std::uint32_t elapsed = 0;
};
struct Channel {
    SkillKind kind = kNoSkill;
    std::uint32_t ticks_left = 0;
    std::uint32_t elapsed = 0;
};

struct ClassKit {
    ClassParams params{};
    std::array<SkillKind, 2> slots{kNoSkill, kNoSkill};
    std::map<SkillKind, std::uint32_t> cooldowns{};
    std::map<SkillKind, SkillCharges> charges{};
    SkillTimer cast{};      // ticks left
    SkillTimer charging{};  // held ticks
    SkillClock poison_blade{};
    SkillClock pounce{};
    SkillClock blade_waltz{};
    std::optional<BlizzardArea> blizzard{};
    std::optional<OracleMark> oracle{};
    Channel channel{};
    bool wild_form = false;
    bool overcharged = false;
    std::vector<std::pair<SimId, std::uint32_t>> torments{};
    std::vector<PendingShot> shots{};
    bool usable = true;  // false for a class the skill tables had no entry for
};

// The kit of a new hero: the class's default slots and its starting charges
// (the priest's charge counts, two seeds and two heals for the druid).
ClassKit class_kit_new(const ClassParams& params);
// The class's resource: magic power (wizard, priest; full, with its regen),
// soul energy (lich, death knight; at most 50 to start) or natural energy
// (druid, full); none for the swordmaster and the rogue.
std::optional<Power> class_power_new(const ClassParams& params);

}  // namespace gs_sim
