#pragma once
// Worn gear as numbers: the attribute map built from an actor's sheet and
// worn items, the hooks that combat, skills and interactions call at fixed
// moments, and the per-tick gear triggers system.
//
// Nothing here looks at items except `gear_worn_attributes`; every other
// reader takes named totals out of `WornAttributes` ("affix_" + attribute
// name), an absent key or component reading as 0. A hook whose keys are
// absent or not positive does nothing, so actors without gear pass through.
//
//   auto [worn, guard] = gear_worn_attributes(sheet_attributes, inventory);
//   double rate = gear_life_leech_rate(world, attacker);
//
// The system runs in the last chained group of the tick, after respawns: it
// takes the second hit list and the kill list of `SimEvents` whole, keeps
// `Engagement`, `GearSpeed` and `KillGrowth` current and, every sixth tick,
// regenerates health and power from gear.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/query.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

using AttributeMap = std::map<std::string, double, std::less<>>;

// The actor's current fight, for the hit-running condition.
struct Engagement {
    std::uint32_t engaged = 0;  // 1 engaged; any other value reads as not engaged
    std::uint64_t last_hit = 0;  // tick of the latest hit given or taken
    std::uint64_t since = 0;     // tick at which the engagement began
};

// Kill layers of max-health percent, attack boost rate and critical rate.
struct KillGrowth {
    std::array<std::uint8_t, 3> layers{};
};

// The tick of the actor's last cast shield.
struct CastShield {
    std::uint64_t last_tick = 0;
};

// What one kill layer is worth, and the floor of the skill cooldown factor.
struct GearTuning {
    double max_health_percent_per_layer = 0;
    double attack_boost_rate_per_layer = 0;
    double critical_rate_per_layer = 0;
    double skill_cooldown_scale_rate_min = 0;
};

// The kill-growth stats in layer order: the most-layers key and curve row.
struct KillGrowthStat {
    std::string_view max_layer_key;
    std::string_view curve_row;
};
inline constexpr std::array<KillGrowthStat, 3> kKillGrowthStats{{
    {"affix_buff_arg_killing_max_layer_max_health_percent", "GE_PlayerAttr_AddMaxHealthPercent"},
    {"affix_buff_arg_killing_max_layer_attack_boost_rate", "GE_PlayerAttr_AddAttackBoostRate"},
    {"affix_buff_arg_killing_max_layer_critical_rate", "GE_PlayerAttr_AddCriticalRate"},
}};

// The gold item handed out by the open-container trigger.
inline constexpr std::uint32_t kGoldItemId = 100069;

struct WornBuild {
    WornAttributes attributes;
    double guarded_damage_reduction = 0;
};
// The sheet's attribute map with every worn affix added, slot order then
// affix order; weapon pair 2 gives nothing. "defend_guarded_damage_reduce_rate"
// never enters the map: its largest value (not below 0) is returned apart.
WornBuild gear_worn_attributes(const AttributeMap& sheet_attributes, const Inventory& inventory);
// The same for a whole sheet, as the item code's sheet rebuild takes it: the
// attribute map and the guarded-damage rate apart.
std::pair<AttributeMap, double> gear_worn_attributes(const CharacterSheet& sheet,
                                                     const Inventory& inventory);
// The kill-growth shares of the actor's layers (max-health percent, attack
// boost rate, critical rate): layers times each layer's worth, all 0 without
// `KillGrowth` or the tuning.
std::array<double, 3> gear_kill_growth_shares(const whorl::World& world, whorl::Entity actor);

// The value under `key`: 0 without `WornAttributes` or the key (`gear_attr`
// of the readers for a map at hand).
double worn_attribute_value(const whorl::World& world, whorl::Entity entity, std::string_view key);

// Out of combat, or in the first 60 ticks of an engagement.
bool gear_hit_running(const whorl::World& world, whorl::Entity entity);

// Adds the value of the key that matches the actor's `Power` kind (magic,
// soul, natural) to its power, up to its maximum.
void gear_gain_power(whorl::World& world, whorl::Entity entity, const WornAttributes& worn,
                     std::string_view magic_key, std::string_view soul_key,
                     std::string_view natural_key);

// ---- hooks
double gear_life_leech_rate(const whorl::World& world, whorl::Entity attacker);
void gear_on_hit_gains(whorl::World& world, SimId attacker, whorl::Entity entity);
void gear_extra_damage_on_hit(whorl::World& world, std::pair<SimId, whorl::Entity> attacker,
                              std::pair<SimId, whorl::Entity> target);
AttackBlock gear_conditional_hit_stats(const whorl::World& world, whorl::Entity attacker,
                                       const AttackBlock& base);
void gear_on_defend_success(whorl::World& world, std::pair<SimId, whorl::Entity> defender,
                            std::pair<SimId, whorl::Entity> attacker);
// Gear damage: buff-adjusted, shield first, with its hit (skill `Item`) and
// death events.
void gear_deal_damage(whorl::World& world, std::pair<SimId, whorl::Entity> source,
                      std::pair<SimId, whorl::Entity> target, double amount);
// At most one grant per 301 ticks.
void gear_add_shield_on_cast(whorl::World& world, whorl::Entity caster);
float gear_skill_cooldown_scale(const whorl::World& world, whorl::Entity actor);
float gear_interact_time(const whorl::World& world, whorl::Entity actor, float base_seconds);
void gear_on_open_container(whorl::World& world, SimId opener, whorl::Entity entity);
// base × (1 + percent + p) + extra.
double gear_max_health(const AttributeMap& attributes, double p);

void gear_triggers_system(whorl::World& world);

}  // namespace gs_sim
