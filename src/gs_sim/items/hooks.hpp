#pragma once
// What the item code asks of the folders above it.
//
// Items are the lowest gameplay folder: combat, the maps, the gear and the
// monsters all include it. Where an item step needs one of them (the sheet
// rebuild asks the gear for the worn attributes, a thrown flask lands through
// a projectile and deals its damage through the affixes, using a portal or a
// mimic hands over to the run or the monster), it calls through this record.
// The tick's wiring (`tick/plugin.cpp`) inserts it as a resource with every
// entry filled, each pointing at the function of the same name in its folder:
//
//     item_hooks(world).gear_on_open_container(world, actor, entity);
//
// A world built by `SimPlugin` always has it; an item step run in a world
// without the plugin stops with the resource's name.
//
// The folder items/ (may include the three base folders): items, loot, inventory and the profile:
// the game data and item roll tables (`items`, `inventory`), affix and loot rolls (`loot`), the
// grid inventory, its edits and the stat rebuild (`inventory`), the class tables (`class_tables`),
// chests, ground items, the loot of the dead and the damage entry, the one way damage reaches
// `Health` (`world_items`), the merchant's goods (`merchant`), the profile's file form
// (`profile_format`) and its store and operations with the run-end accounting and its portal
// experience (`profile_store`), the throwable specs read from the tables and blueprints
// (`throwable_specs`), throws, landings, flask areas and the held torch (`throwables`); what the
// item code asks of the gear, combat, the monsters and the level goes through `ItemHooks`
// (`hooks`).
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <utility>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/inventory.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct DestroyableDef;

struct ItemHooks {
    using World = whorl::World;
    using Entity = whorl::Entity;

    // ---- worn gear and affixes (skills/gear_triggers, skills/affixes)
    std::pair<AttributeMap, double> (*gear_worn_attributes)(const CharacterSheet&,
                                                            const Inventory&) = nullptr;
    std::array<double, 3> (*gear_kill_growth_shares)(const World&, Entity actor) = nullptr;
    void (*gear_on_open_container)(World&, SimId actor, Entity actor_entity) = nullptr;
    void (*affixes_deal_damage)(World&, Entity source, Entity target, double amount) = nullptr;

    // ---- combat (combat/buffs, combat/projectiles)
    void (*add_buff)(World&, Entity, BuffEntry) = nullptr;
    std::optional<SimId> (*projectile_spawn_thrown)(World&, SimId owner, ProjectileSpec,
                                                    glm::vec3 position, glm::vec3 direction,
                                                    std::uint32_t item) = nullptr;

    // ---- the monsters (monsters/ai, monsters/ai_system)
    bool (*monsters_in_invulnerable_phase)(const World&, Entity monster) = nullptr;
    std::optional<bool> (*monsters_wake_mimic)(World&, Entity monster, SimId actor) = nullptr;

    // ---- the level (maps/run, features/destroyables)
    void (*run_use_portal)(World&, SimId user, Entity user_entity, bool may_start, SimId portal,
                           Portal record) = nullptr;
    Entity (*destroyable_spawn)(World&, std::shared_ptr<const DestroyableDef>, glm::vec3 position,
                                float yaw_degrees, glm::vec3 scale) = nullptr;
};

inline const ItemHooks& item_hooks(const whorl::World& world) {
    return world.resource<ItemHooks>();
}

}  // namespace gs_sim
