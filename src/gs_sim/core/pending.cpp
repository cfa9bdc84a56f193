#include "gs_sim/core/pending.hpp"

#include <algorithm>
#include <cmath>

#include "whorl/physics/physics.hpp"

namespace gs_sim {

void behaviour_tree_system(whorl::World&) {}
void staffs_system(whorl::World& world) { aura_areas_tick(world); }
void weapon_slots_system(whorl::World&) {}
void weapons_system(whorl::World&) {}
void crossbow_system(whorl::World&) {}
void class_skills_system(whorl::World&) {}
void features_system(whorl::World&) {}
void swing_doors_system(whorl::World&) {}
void mechanisms_system(whorl::World&) {}
void world_items_system(whorl::World&) {}
void destroyables_system(whorl::World&) {}
void floor_collapse_system(whorl::World&) {}
void shadow_dragon_system(whorl::World&) {}
void throne_system(whorl::World&) {}
void gear_triggers_system(whorl::World&) {}
void affixes_system(whorl::World&) {}
void throwables_system(whorl::World&) {}
AttackBlock gear_conditional_hit_stats(const whorl::World&, whorl::Entity,
                                       const AttackBlock& base) {
    return base;
}
double gear_life_leech_rate(const whorl::World&, whorl::Entity) { return 0.0; }
void gear_on_hit_gains(whorl::World&, SimId, whorl::Entity) {}
std::optional<MeleeAttack> staffs_begin_basic_attack(whorl::World&, whorl::Entity) {
    return std::nullopt;
}
std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World&, whorl::Entity) {
    return std::nullopt;
}
float weapons_hurt_interrupt_bound(const whorl::World&) { return 0.0f; }
bool weapons_guard_block(whorl::World&, whorl::Entity) { return false; }
std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World&, whorl::Entity) {
    return std::nullopt;
}
void weapons_enchant_hit(whorl::World&, SimId, whorl::Entity, SimId, whorl::Entity, std::uint8_t,
                         std::uint8_t) {}
void affixes_on_hit(whorl::World&, whorl::Entity, whorl::Entity, bool) {}
void affixes_steal_shield_on_hit(whorl::World&, whorl::Entity, whorl::Entity) {}
void affixes_on_guard_success(whorl::World&, SimId, whorl::Entity, SimId, whorl::Entity) {}
void gear_extra_damage_on_hit(whorl::World&, std::pair<SimId, whorl::Entity>,
                              std::pair<SimId, whorl::Entity>) {}
void class_skills_gain_power(whorl::World&, whorl::Entity) {}
float monster_reach_scale(std::string_view) { return 1.0f; }
void floor_collapse_on_gameplay_event(whorl::World&, SimId, whorl::Entity, std::string_view) {}
bool sight_ray_blocked(const whorl::World&, glm::vec3, glm::vec3) { return false; }
std::vector<SimId> world_items_roll_loot_source(whorl::World&, std::uint32_t, glm::vec3) {
    return {};
}
bool monsters_in_invulnerable_phase(const whorl::World&, whorl::Entity) { return false; }
bool world_items_is_drinking(whorl::World&, SimId) { return false; }
bool throwables_throw_torch(whorl::World&, SimId) { return false; }
bool throwables_set_torch_raised(whorl::World&, SimId, std::uint8_t) { return false; }
bool affixes_use_active(whorl::World&, SimId) { return false; }
bool swing_door_is_door(whorl::World&, SimId) { return false; }
bool mechanisms_is_lever(whorl::World&, SimId) { return false; }
bool features_is_door_or_altar(whorl::World&, SimId) { return false; }
void switch_weapon_set(whorl::World&, SimId, whorl::Entity) {}
void class_skills_release(whorl::World&, SimId, SkillKind) {}
void class_skills_cancel(whorl::World&, SimId, SkillKind) {}
void apply_monster_spawn_options(MonsterAi&, MonsterKit, const MonsterSpawnOptions&,
                                 std::uint64_t) {}
void inventory_command(whorl::World&, InventoryOp) {}
void world_items_spawn_chest(whorl::World&, glm::vec3, std::uint32_t) {}
std::vector<SimId> world_items_spawn_ground_items(whorl::World& world,
                                                  std::vector<ItemInstance> items, glm::vec3 at) {
    std::vector<SimId> ids;
    for (ItemInstance& item : items) ids.push_back(world_items_spawn_ground_item(world, at, std::move(item)));
    return ids;
}
SimId world_items_spawn_ground_item(whorl::World& world, glm::vec3 position, ItemInstance) {
    const SimId id = world.resource_mut<SimIdAllocator>().next();
    const whorl::Entity e = world.spawn(id, Kind::Item, whorl::physics::Position{position});
    sim_index_mut(world).insert(id, e);
    sim_events_mut(world).push(SimEvent::spawned(static_cast<std::uint8_t>(Kind::Item), id));
    return id;
}
std::vector<ItemInstance> world_items_new_item(whorl::World& world, std::uint32_t item) {
    if (!world.has_resource<GameData>()) return {};
    ItemInstance made;
    made.item.item_id = static_cast<std::int32_t>(item);
    made.uid = ++world.resource_mut<ItemUids>().last;
    return {made};
}
float gear_interact_time(whorl::World& world, whorl::Entity actor, float base_secs) {
    double rate = 0.0;
    if (const auto* worn = world.get<WornAttributes>(actor)) {
        auto it = worn->values.find("affix_speed_level_interact_speed_rate");
        if (it != worn->values.end()) rate = std::clamp(it->second, 0.0, 0.5);
    }
    return base_secs / (1.0f + static_cast<float>(rate));
}
std::optional<BagEntry> inventory_remove_by_uid(Inventory& inventory, std::uint32_t uid) {
    for (auto it = inventory.bag.begin(); it != inventory.bag.end(); ++it) {
        if (it->item.uid == uid) {
            BagEntry out = std::move(*it);
            inventory.bag.erase(it);
            return out;
        }
    }
    return std::nullopt;
}
void world_items_spawn_item_by_id(whorl::World&, glm::vec3, std::uint32_t) {}
void features_spawn_door(whorl::World&, glm::vec3, std::uint8_t) {}
void swing_door_spawn(whorl::World&, std::string, glm::vec3, std::uint32_t, PlacementRecord) {}
void swing_doors_cancel_interaction(whorl::World&, SimId) {}
void mechanism_spawn(whorl::World&, std::unique_ptr<MechanismDefinition>) {}
void mechanism_trigger(whorl::World&, std::uint32_t, std::uint8_t, int) {}
void features_spawn_trap(whorl::World&, glm::vec3, std::uint8_t, float, std::uint32_t) {}
void destroyable_spawn_by_name(whorl::World&, std::string, glm::vec3, std::uint32_t,
                               PlacementRecord) {}
void floor_collapse_spawn(whorl::World&, std::uint32_t, std::uint64_t, glm::vec3) {}
void floor_collapse_start_by_id(whorl::World&, std::uint32_t) {}

std::optional<std::string_view> monster_table_lookup(std::string_view name) {
    // The names the run layouts and the random dungeon place.
    static constexpr std::string_view kNames[] = {
        "GoblinAxe",     "GoblinDagger", "SkeletonSword", "SkeletonHammerShield",
        "SkeletonPolearm", "ArmorHammer", "ArmorSword",   "InsectGround",
        "GoblinCrossBow", "GoblinShaman", "SkeletonBow",  "SkeletonWizard",
        "Rat",           "Boar",         "Zombie",        "Khazra",
        "Reaper",        "Executioner",  "Werewolf",      "Cyclop",
        "Wendigo",       "ShadowKing",   "CuresdKing",    "InsectFly",
        "Ghost",         "Bat",          "Mimic"};
    for (std::string_view n : kNames) {
        if (n == name) return n;
    }
    return std::nullopt;
}
void features_spawn_altar(whorl::World&, glm::vec3, std::uint8_t) {}
void swing_door_use(whorl::World&, SimId, SimId) {}
void lever_pull(whorl::World&, SimId, SimId) {}
void features_interact(whorl::World&, SimId, SimId) {}
void world_items_interact(whorl::World& world, SimId actor, SimId target) {
    // Only the reach check and the portal hand-off, which the runs need.
    const auto& index = world.resource<SimIndex>();
    auto a = index.get(actor);
    auto t = index.get(target);
    if (!a || !t || !world.is_alive(*a) || !world.is_alive(*t)) return;
    const auto* health = world.get<Health>(*a);
    const auto* pa = world.get<whorl::physics::Position>(*a);
    const auto* pt = world.get<whorl::physics::Position>(*t);
    const glm::vec3 d = (pa ? pa->value : glm::vec3(0)) - (pt ? pt->value : glm::vec3(0));
    if ((health && !(health->current > 0.0)) || std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 200.0f) {
        push_notice(world, "out of reach");
        return;
    }
    if (const auto* portal = world.get<Portal>(*t)) run_use_portal(world, actor, *a, true, target, *portal);
}
void world_items_use_item(whorl::World&, SimId, std::uint32_t) {}
void throwables_throw(whorl::World&, SimId, std::uint32_t) {}
void throwables_draw_torch(whorl::World&, SimId) {}
void staffs_handle_input(whorl::World&, SimId, std::uint8_t, std::uint8_t) {}
void class_skills_projectile_hit(whorl::World&, SimId, whorl::Entity, whorl::Entity) {}
void class_skills_begin(whorl::World&, SimId, whorl::Entity, SkillKind) {}
float gear_skill_cooldown_scale(const whorl::World&, whorl::Entity) { return 1.0f; }
void gear_add_shield_on_cast(whorl::World&, whorl::Entity) {}
void throwables_land_projectile(whorl::World&, SimId, std::uint32_t, glm::vec3, std::uint32_t) {}
std::optional<float> monster_head_height(const MonsterKit&) { return std::nullopt; }

}  // namespace gs_sim
