#pragma once
// Items in the world: chests, ground items, the loot that dead monsters and
// broken props drop, and picking items up into the backpack.
//
// Everything runs inside the tick on the whole world. A refusal is a notice
// with a fixed text and changes nothing. Loot rolls draw from `SimRng`; every
// new item instance takes its uid from `ItemUids`, every new object its id
// from `SimIdAllocator`, announced with `Spawned`.
//
//   world_items_spawn_chest(world, {0, 0, 0}, 17);   // a closed chest of source 17
//   world_items_interact(world, player, chest);      // opens it: a ring of loot
//   world_items_system(world);                       // drops the loot of the dead
#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "gs_sim/items/loot.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct GameTables;

// An item lying on the floor.
struct GroundItem {
    ItemInstance item;
};
// A chest holding one loot roll; `opened` is set once and never cleared.
struct Container {
    std::uint32_t loot_source = 0;
    bool opened = false;
};

inline constexpr float kInteractReach = 200.0f;
inline constexpr float kRingRadius = 50.0f;

SimId world_items_spawn_chest(whorl::World& world, glm::vec3 position, std::uint32_t loot_source);
SimId world_items_spawn_ground_item(whorl::World& world, glm::vec3 position, ItemInstance item);
// A ring of 50 cm around the point, 5 cm above it, starting on +X.
std::vector<SimId> world_items_spawn_ground_items(whorl::World& world, std::vector<ItemInstance> items,
                                                  glm::vec3 position);
std::optional<SimId> world_items_spawn_item_by_id(whorl::World& world, glm::vec3 position,
                                                  std::int32_t item);
// One instance of the id with count 1 and a fresh uid; empty for an id
// without a configured rarity or without game data.
std::vector<ItemInstance> world_items_new_item(whorl::World& world, std::int32_t item);
// Drops as stacks no larger than each item's stack limit, with fresh uids.
std::vector<ItemInstance> world_items_instantiate_loot(whorl::World& world, const GameTables& g,
                                                       const std::vector<LootDrop>& drops);
// Rolls a loot source and drops the result as a ring at the point.
std::vector<SimId> world_items_roll_loot_source(whorl::World& world, std::uint32_t source,
                                                glm::vec3 point);
void world_items_interact(whorl::World& world, SimId actor, SimId target);
whorl::Result<void> world_items_pick_up(whorl::World& world, whorl::Entity actor,
                                        const ItemInstance& item);
void world_items_system(whorl::World& world);

}  // namespace gs_sim

namespace gs_sim {

inline constexpr std::int32_t kHealingPotion = 100013;
inline constexpr std::int32_t kShieldPotion = 100017;
inline constexpr std::int32_t kManaPotion = 100018;

// A drink in progress: the potion takes effect at `use_at`, the drink ends at
// `end_at` (ticks).
struct Drinking {
    std::uint64_t started = 0;
    std::uint64_t use_at = 0;
    std::uint64_t end_at = 0;
    std::uint32_t item_uid = 0;
    std::int32_t item_id = 0;
};
struct Pulses {
    double amount = 0.0;
    std::uint32_t pulses_left = 0;
    std::uint32_t countdown = 0;
};
struct Shield {
    double amount = 0.0;
    std::uint32_t ticks_left = 0;
};
// The timed effects of potions and the shield of potions and skills.
struct Effects {
    std::optional<Pulses> heal;
    std::optional<Shield> shield;
    std::optional<Pulses> power;
    std::uint32_t potion_cooldown = 0;
};
// The drink's timing in seconds; when the world holds this resource it is
// used instead of the drink montage of the data root (tests, tools).
struct PotionTiming {
    std::optional<std::pair<float, float>> use_and_end;
};

// The tag hash of a monster attack's protected moments.
inline constexpr std::uint32_t kProtectedTagHash = 1666972522u;

// The one door through which damage reaches health, after the roll, the
// path's own factors and the buff rules: a protected target takes nothing
// (its current health comes back), an item shield absorbs first (and reports
// itself), then `Health` falls, never below 0. 0 for a target without
// `Health`. The callers push the hit and death events.
double world_items_apply_damage(whorl::World& world, SimId target, whorl::Entity entity,
                                double damage);

void world_items_use_item(whorl::World& world, SimId actor, std::uint32_t uid);
void world_items_apply_potion(whorl::World& world, SimId actor, whorl::Entity entity,
                              std::uint32_t uid, std::int32_t item_id);
bool world_items_is_drinking(whorl::World& world, SimId actor);
void world_items_set_shield(whorl::World& world, whorl::Entity entity, double amount, float seconds);
// Round(seconds * 30), saturated.
std::uint32_t seconds_to_ticks(float seconds);

}  // namespace gs_sim
