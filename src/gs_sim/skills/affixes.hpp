#pragma once
// Legendary affixes: the passives of worn weapons as plain records, and what
// they do in combat. A passive acts when its wearer lands a melee hit, guards
// a hit, or (the one active affix) throws its shield from a raised guard.
//
// An actor's passives are those listed in `LegendaryPassives` for the items
// in the two hands of weapon pair 1, right hand first; nothing else counts.
// Every buff made here has source 31 (affix) and is keyed by the passive id,
// so a passive refreshes its own buff and leaves the others alone.
//
//   affixes_on_hit(world, attacker, target, true);        // a landed direct hit
//   affixes_on_guard_success(world, d, de, a, ae);         // a guarded hit
//
// The affixes system launches the shield throws whose release tick has come.
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

inline constexpr SkillKind kAffixBuffSource = 31;

namespace passive {
struct ShieldProjectile {
    double slow_factor = 0;
    float slow_secs = 0;
    double damage_rate = 0;
    float max_distance = 0;
    float unselect_angle = 0;  // degrees
    float release_secs = 0;
    float initial_speed = 0;
    float half_width = 15;
    float max_exist_secs = 0;
    float query_radius = 0;
    float cooldown_secs = 0;
    std::uint8_t max_hit_count = 0;
    std::uint8_t element = 0;  // 0-5; also the record's tag
    bool operator==(const ShieldProjectile&) const = default;
};
struct SpeedStep {
    float speed = 0;
    float secs = 0;
    bool operator==(const SpeedStep&) const = default;
};
struct SpeedUpOnHit {
    std::vector<SpeedStep> steps;  // longest first
    float cooldown_secs = 0;
    bool operator==(const SpeedUpOnHit&) const = default;
};
struct LifeStealWhileHit {
    double leech_rate = 0;
    float secs = 0;
    std::uint8_t stack_limit = 1;
    bool operator==(const LifeStealWhileHit&) const = default;
};
struct BattleKing {
    double target_speed = 0;
    float target_secs = 0;
    double self_speed = 0;
    float self_secs = 0;
    bool operator==(const BattleKing&) const = default;
};
struct MoveSpeedBurstWhenGuardSucceed {
    double speed = 0;
    float secs = 0;
    bool operator==(const MoveSpeedBurstWhenGuardSucceed&) const = default;
};
struct BounceSpeedDown {
    double slow_factor = 0;
    float slow_secs = 0;
    double damage = 0;
    bool operator==(const BounceSpeedDown&) const = default;
};
struct SucceedGuardRecoverAmmo {
    std::uint32_t ammo = 0;
    bool operator==(const SucceedGuardRecoverAmmo&) const = default;
};
struct AddShield {
    float secs = 0;
    bool operator==(const AddShield&) const = default;
};
struct ManaBreak {
    double damage = 0;
    double power_drain = 0;
    bool operator==(const ManaBreak&) const = default;
};
}  // namespace passive

// One decoded passive.
using AffixPassive =
    std::variant<passive::ShieldProjectile, passive::SpeedUpOnHit, passive::LifeStealWhileHit,
                 passive::BattleKing, passive::MoveSpeedBurstWhenGuardSucceed,
                 passive::BounceSpeedDown, passive::SucceedGuardRecoverAmmo, passive::AddShield,
                 passive::ManaBreak>;

struct PassiveEntry {
    std::uint32_t id = 0;  // the hash of the passive's asset name
    AffixPassive passive;
    bool operator==(const PassiveEntry&) const = default;
};
// Item id -> its passives, in table order.
struct LegendaryPassives {
    std::map<std::int32_t, std::vector<PassiveEntry>> items;
};

// Passive id -> the tick from which it may act again.
struct AffixCooldowns {
    std::map<std::uint32_t, std::uint64_t> ready;
};
// A shield throw waiting for its release tick.
struct AffixShieldThrowing {
    std::uint64_t release_tick = 0;
    passive::ShieldProjectile passive;
};

// The passives of the weapons in pair 1, right hand then left.
std::vector<PassiveEntry> affixes_worn_passives(const whorl::World& world, whorl::Entity actor);
// The active one among them: the first shield throw; none without.
std::optional<PassiveEntry> affixes_worn_active(const whorl::World& world, whorl::Entity actor);

// Only a direct hit (`direct`; its indirect flag 0) acts.
void affixes_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target,
                    bool direct);
void affixes_steal_shield_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target);
void affixes_on_guard_success(whorl::World& world, SimId defender, whorl::Entity defender_entity,
                              SimId attacker, whorl::Entity attacker_entity);
// A fixed affix hit: buffs may change it, no defence and no roll.
void affixes_deal_damage(whorl::World& world, whorl::Entity source, whorl::Entity target,
                         double amount);

// The attack command's shield throw: true when the command was taken.
bool affixes_use_active(whorl::World& world, SimId actor);
void affixes_system(whorl::World& world);

}  // namespace gs_sim
