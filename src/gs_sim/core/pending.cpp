#include "gs_sim/core/pending.hpp"

#include <algorithm>
#include <cmath>

#include "whorl/physics/physics.hpp"

namespace gs_sim {

void behaviour_tree_system(whorl::World&) {}
void class_skills_system(whorl::World&) {}
void features_system(whorl::World&) {}
void swing_doors_system(whorl::World&) {}
void mechanisms_system(whorl::World&) {}
void destroyables_system(whorl::World&) {}
void floor_collapse_system(whorl::World&) {}
void shadow_dragon_system(whorl::World&) {}
void throne_system(whorl::World&) {}
void throwables_system(whorl::World&) {}
void floor_collapse_on_gameplay_event(whorl::World&, SimId, whorl::Entity, std::string_view) {}
bool monsters_in_invulnerable_phase(const whorl::World&, whorl::Entity) { return false; }
bool throwables_throw_torch(whorl::World&, SimId) { return false; }
bool throwables_set_torch_raised(whorl::World&, SimId, std::uint8_t) { return false; }
bool swing_door_is_door(whorl::World&, SimId) { return false; }
bool mechanisms_is_lever(whorl::World&, SimId) { return false; }
bool features_is_door_or_altar(whorl::World&, SimId) { return false; }
void class_skills_release(whorl::World&, SimId, SkillKind) {}
void class_skills_cancel(whorl::World&, SimId, SkillKind) {}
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
void features_spawn_altar(whorl::World&, glm::vec3, std::uint8_t) {}
void swing_door_use(whorl::World&, SimId, SimId) {}
void lever_pull(whorl::World&, SimId, SimId) {}
void features_interact(whorl::World&, SimId, SimId) {}
void throwables_throw(whorl::World&, SimId, std::uint32_t) {}
void throwables_draw_torch(whorl::World&, SimId) {}
whorl::Entity destroyable_spawn(whorl::World&, std::shared_ptr<const DestroyableDef>, glm::vec3,
                                float, glm::vec3) {
    return whorl::Entity::null();
}
void class_skills_projectile_hit(whorl::World&, SimId, whorl::Entity, whorl::Entity) {}
void class_skills_begin(whorl::World&, SimId, whorl::Entity, SkillKind) {}
void throwables_land_projectile(whorl::World&, SimId, std::uint32_t, glm::vec3, std::uint32_t) {}

bool throwables_is_throwing(whorl::World&, whorl::Entity) { return false; }
std::optional<bool> monsters_wake_mimic(whorl::World&, whorl::Entity, SimId) { return std::nullopt; }

std::optional<std::uint32_t> dungeon_def_map_id(std::string_view key) {
    if (key == "castle") return 10201;
    if (key == "crypt") return 1;
    return std::nullopt;
}
std::optional<double> character_sheet_attribute(const whorl::World&, whorl::Entity,
                                                std::string_view) {
    return std::nullopt;
}
void relic_energy_recover_ammo(whorl::World&, whorl::Entity, std::uint32_t) {}
void inventory_add_item(whorl::World&, SimId, std::uint32_t, std::uint16_t) {}
}  // namespace gs_sim
