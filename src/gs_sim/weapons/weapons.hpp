#pragma once
// The weapons system: combo steps chained from the weapon table, the guard
// and its counter window, and the hooks the hit routines and the weapon-set
// switch ask. Runs as one system of the tick, after the weapon slots and
// before the crossbow and melee systems; actors are visited in `SimId` order.
//
// An actor's weapon is found from its worn right-hand (and left-hand) item
// through `WeaponItems`, the id index of the item and equipment rows, and
// the `WeaponTable`. Without a table only the relic phase would run and the
// melee system swings its built-in default attacks.
//
//   if (auto attack = weapons_begin_combo_attack(world, entity)) melee.attack = attack;
//
// The folder weapons/ (may include the three base folders, `combat/`, `items/`): the weapon table's
// records (`weapon_table`), its build from the imports file and the blueprints (`weapons_load`),
// the relic specs and the shared effect readers (`relic_specs`), the weapons system with combos,
// guards, the hit hooks and the relics' energy (`weapons`, whose `WeaponItems` is the id index of
// the item and equipment rows), the weapon-set switch and a kit attack's area buffs
// (`weapon_slots`), the crossbow's cycle (`crossbow`) and its spec loader (`crossbow_load`), the
// staffs' state machine, hits, beams, thunder areas, area runs and the held staff's ammo (`staffs`;
// `StaffState`, `ThunderAreas` and `AoeRuns` are in `core/components.hpp`, which movement and the
// tick read) and the staff specs loader with the thunder-area reader (`staffs_load`).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "gs_sim/config/excel_ue_source.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/weapons/relic_specs.hpp"
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct PendingThunder {
    std::uint64_t due = 0;
    ThunderChain chain;
    bool operator==(const PendingThunder&) const = default;
};

// The charged attack in progress: charging until `released_at` is set, then
// the release attack, whose effects (enchant, area strike) fire once.
struct ChargeState {
    std::optional<std::uint64_t> released_at;
    std::string weapon;
    std::uint64_t started_at = 0;
    bool release_requested = false;
    bool effects_done = false;
    bool operator==(const ChargeState&) const = default;
};

inline constexpr std::uint8_t kChargeReleaseStep = 255;

// The thunder chain's bolt: its attack variant (a skill hit of the item
// kind), life and homing turn rate.
inline constexpr std::uint8_t kThunderChainVariant = kSkillItem;
inline constexpr float kThunderChainSecs = 2.0f;
inline constexpr float kThunderChainTurnRate = 3600.0f;

// What the weapon logic carries from tick to tick for one actor.
struct ComboState {
    std::optional<std::uint64_t> guard_since;
    std::optional<std::uint64_t> hit_at;
    std::optional<ChargeState> charge;
    std::optional<std::string> weapon;
    std::uint8_t step = 0;
    std::uint64_t step_start = 0;
    std::uint64_t counter_until = 0;
    std::optional<CounterKind> counter;
    std::optional<PendingThunder> thunder;
    bool operator==(const ComboState&) const = default;
};

// Relic energy per relic item (by uid), refilled once a second while held.
struct CurrentRelic {
    std::uint32_t uid = 0;
    std::uint32_t max_ammo = 0;
    std::uint32_t ammo_auto_recover = 0;
    std::uint8_t ammo_display_count = 1;
    bool operator==(const CurrentRelic&) const = default;
};
struct RelicEnergy {
    std::map<std::uint32_t, std::uint32_t> energy;
    std::uint32_t recharge_in = 0;
    std::optional<CurrentRelic> current;
    bool operator==(const RelicEnergy&) const = default;
};
struct RelicReading {
    std::uint32_t energy = 0, max_ammo = 0;
    std::uint8_t display_count = 1;
};
// The held relic's energy for the energy bar; nothing while none is held.
std::optional<RelicReading> relic_energy_current(const RelicEnergy& relic);
// (uid, energy) of the held relic.
std::optional<std::pair<std::uint32_t, std::uint32_t>> relic_energy_of(const whorl::World& world,
                                                                       whorl::Entity entity);
// Adds `count` to the held relic's stored energy, never above its maximum (a
// relic without a stored entry counts from 0); nothing while none is held.
// The guard affix that recovers ammo calls it.
void relic_energy_recover_ammo(whorl::World& world, whorl::Entity entity, std::uint32_t count);

// The id index of the rows an actor's weapon is found through: item id ->
// its kind word ("Sword", "Shield", "HeavyCrossbow") and blueprint name.
struct WeaponItem {
    std::string kind;
    std::string blueprint;
    std::int32_t equip_id = 0;
};
struct WeaponItems {
    std::map<std::int32_t, WeaponItem> by_item;
    const WeaponItem* find(std::int32_t item) const {
        auto it = by_item.find(item);
        return it == by_item.end() ? nullptr : &it->second;
    }
};
// The index of every item row whose equipment row exists (first rows win).
WeaponItems weapon_items_index(std::span<const UESourceItemType> items,
                               std::span<const UeSourceEquipment> equipment);

// ---- weapon lookups
std::optional<std::string> weapons_item_kind_name(const whorl::World& world, std::int32_t item);
std::optional<std::pair<std::string, ComboList>> weapons_actor_weapon(const whorl::World& world,
                                                                      whorl::Entity entity);
struct LastStep {
    std::string weapon;
    std::uint8_t step = 0;
    std::uint64_t step_start = 0;
};
// Whether the last attack's quick-side windows allow a follow-up now, and which.
std::optional<std::size_t> weapons_next_combo_step(const whorl::World& world,
                                                   std::string_view weapon,
                                                   const std::vector<ComboStep>& steps,
                                                   const std::optional<LastStep>& last,
                                                   std::optional<std::uint64_t> hit_at,
                                                   std::uint64_t now);
// The attack a combo step runs as.
MeleeAttack weapons_combo_attack(const ComboStep& step);

// ---- charged attack
// Tick windows (start, max(end, start + 1)) and, for two or more, their factors.
std::pair<std::vector<std::pair<std::uint32_t, std::uint32_t>>, std::vector<double>>
weapons_windows_to_ticks(const std::vector<HitWindow>& windows);
MeleeAttack weapons_charging_attack(const ChargeSpec& spec);
MeleeAttack weapons_release_attack(const ChargeSpec& spec);
void weapons_cast_enchant(whorl::World& world, SimId actor, whorl::Entity entity,
                          const EnchantSpec& enchant);
void weapons_area_strike(whorl::World& world, SimId actor, whorl::Entity entity,
                         const ChargeAoe& aoe, float weapon_value);
// Removes the affix-stack entries with this id, keeping the others' order.
void buffs_remove_kind19_by_id(Buffs& buffs, std::uint32_t id);
// Whether two effect lists of equal length hold the same records pairwise:
// equal start, equal end and equal hash lists. Lists of unequal length differ.
bool same_effect_lists(std::span<const TagWindow> a, std::span<const TagWindow> b);

// ---- what the combat core calls through `CombatHooks` (combat/hooks.hpp)
std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World& world, whorl::Entity actor);
float weapons_hurt_interrupt_bound(const whorl::World& world);
bool weapons_guard_block(whorl::World& world, whorl::Entity defender);
std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World& world, whorl::Entity attacker);
bool weapons_switch_window_open(const whorl::World& world, whorl::Entity entity);
void weapons_enchant_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                         SimId target, whorl::Entity target_entity, std::uint8_t source,
                         std::uint8_t variant);
void weapons_system(whorl::World& world);

}  // namespace gs_sim
