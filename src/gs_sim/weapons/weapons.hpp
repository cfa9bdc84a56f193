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
#include "gs_sim/weapons/weapon_table.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct PendingThunder {
    std::uint64_t due = 0;
    ThunderChain chain;
    bool operator==(const PendingThunder&) const = default;
};

// The charged attack in progress; the charge upkeep fills it in.
struct ChargeState {
    std::uint64_t start = 0;
    bool released = false;
    bool operator==(const ChargeState&) const = default;
};

inline constexpr std::uint8_t kChargeReleaseStep = 255;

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

// ---- hooks (declared for the tick's wiring in core/pending.hpp)
std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World& world, whorl::Entity actor);
float weapons_hurt_interrupt_bound(const whorl::World& world);
bool weapons_guard_block(whorl::World& world, whorl::Entity defender);
std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World& world, whorl::Entity attacker);
bool weapons_switch_window_open(const whorl::World& world, whorl::Entity entity);
void weapons_system(whorl::World& world);

}  // namespace gs_sim
