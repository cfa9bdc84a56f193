#include "gs_sim/core/pending.hpp"

namespace gs_sim {

void behaviour_tree_system(whorl::World&) {}
void thief_system(whorl::World&) {}
void staffs_system(whorl::World& world) { aura_areas_tick(world); }
void weapon_slots_system(whorl::World&) {}
void weapons_system(whorl::World&) {}
void crossbow_system(whorl::World&) {}
void skills_system(whorl::World&) {}
void class_skills_system(whorl::World&) {}
void projectiles_system(whorl::World&) {}
void features_system(whorl::World&) {}
void swing_doors_system(whorl::World&) {}
void mechanisms_system(whorl::World&) {}
void world_items_system(whorl::World&) {}
void destroyables_system(whorl::World&) {}
void death_zone_system(whorl::World&) {}
void floor_collapse_system(whorl::World&) {}
void shadow_dragon_system(whorl::World&) {}
void throne_system(whorl::World&) {}
void run_system(whorl::World&) {}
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
void skills_on_melee_hit(whorl::World&, SimId, whorl::Entity, SimId, whorl::Entity, double) {}
void floor_collapse_on_gameplay_event(whorl::World&, SimId, whorl::Entity, std::string_view) {}
bool monsters_in_invulnerable_phase(const whorl::World&, whorl::Entity) { return false; }
bool world_items_is_drinking(whorl::World&, SimId) { return false; }
bool throwables_throw_torch(whorl::World&, SimId) { return false; }
bool throwables_set_torch_raised(whorl::World&, SimId, std::uint8_t) { return false; }
bool affixes_use_active(whorl::World&, SimId) { return false; }
bool swing_door_is_door(whorl::World&, SimId) { return false; }
bool mechanisms_is_lever(whorl::World&, SimId) { return false; }
bool features_is_door_or_altar(whorl::World&, SimId) { return false; }
void map_spawn_pieces(whorl::World&, std::shared_ptr<const MapLayout>) {}
void switch_weapon_set(whorl::World&, SimId, whorl::Entity) {}
void skills_use(whorl::World&, SimId, SkillKind) {}
void class_skills_release(whorl::World&, SimId, SkillKind) {}
void class_skills_cancel(whorl::World&, SimId, SkillKind) {}
void projectile_spawn(whorl::World&, SimId, std::unique_ptr<ProjectileRecord>, glm::vec3, glm::vec3,
                      std::pair<std::uint64_t, std::uint64_t>, std::vector<SimId>,
                      std::optional<SimId>) {}
void skills_set_loadout(whorl::World&, SimId, SkillKind, SkillKind) {}
void inventory_command(whorl::World&, InventoryOp) {}
void world_items_spawn_chest(whorl::World&, glm::vec3, std::uint32_t) {}
void world_items_spawn_ground_items(whorl::World&, std::vector<ItemInstance>, glm::vec3) {}
void world_items_spawn_item_by_id(whorl::World&, glm::vec3, std::uint32_t) {}
std::optional<SimId> run_spawn_portal(whorl::World&, glm::vec3, std::uint8_t, PortalDestination,
                                      float) {
    return std::nullopt;
}
void features_spawn_door(whorl::World&, glm::vec3, std::uint8_t) {}
void swing_door_spawn(whorl::World&, std::string, glm::vec3, std::uint32_t, PlacementRecord) {}
void swing_doors_cancel_interaction(whorl::World&, SimId) {}
void mechanism_spawn(whorl::World&, std::unique_ptr<MechanismDefinition>) {}
void mechanism_trigger(whorl::World&, std::uint32_t, std::uint8_t, int) {}
void features_spawn_trap(whorl::World&, glm::vec3, std::uint8_t, float, std::uint32_t) {}
void destroyable_spawn_by_name(whorl::World&, std::string, glm::vec3, std::uint32_t,
                               PlacementRecord) {}
void death_zone_start(whorl::World&, std::uint32_t, std::unique_ptr<ZoneConfig>) {}
void floor_collapse_spawn(whorl::World&, std::uint32_t, std::uint64_t, glm::vec3) {}
void floor_collapse_start_by_id(whorl::World&, std::uint32_t) {}
void features_spawn_altar(whorl::World&, glm::vec3, std::uint8_t) {}
void run_start_clock(whorl::World&, std::uint32_t) {}
void run_set_floor(whorl::World&, std::uint32_t) {}
void run_teardown(whorl::World&) {}
void run_abandon(whorl::World&, SimId) {}
void swing_door_use(whorl::World&, SimId, SimId) {}
void lever_pull(whorl::World&, SimId, SimId) {}
void features_interact(whorl::World&, SimId, SimId) {}
void world_items_interact(whorl::World&, SimId, SimId) {}
void world_items_use_item(whorl::World&, SimId, std::uint32_t) {}
void throwables_throw(whorl::World&, SimId, std::uint32_t) {}
void throwables_draw_torch(whorl::World&, SimId) {}
void staffs_handle_input(whorl::World&, SimId, std::uint8_t, std::uint8_t) {}

}  // namespace gs_sim
