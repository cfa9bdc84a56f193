#include "gs_sim/core/pending.hpp"

#include <algorithm>
#include <cmath>

#include "whorl/physics/physics.hpp"

namespace gs_sim {
void staffs_system(whorl::World& world) { aura_areas_tick(world); }
std::optional<MeleeAttack> staffs_begin_basic_attack(whorl::World&, whorl::Entity) {
    return std::nullopt;
}
bool monsters_in_invulnerable_phase(const whorl::World&, whorl::Entity) { return false; }
void staffs_handle_input(whorl::World&, SimId, std::uint8_t, std::uint8_t) {}
void staffs_apply_hit(whorl::World&, SimId, whorl::Entity, SimId, whorl::Entity, std::uint8_t,
                      double, glm::vec3, std::uint8_t, std::uint8_t, const AttackBlock*) {}
void staffs_area_hit(whorl::World&, SimId, whorl::Entity, glm::vec3, const ThunderAreaBp&,
                     std::uint8_t) {}
void staffs_start_aoe_run(whorl::World&, SimId, whorl::Entity, std::uint32_t, const AoeRunSpec&) {}
std::optional<ThunderAreaBp> staffs_read_thunder_area_bp(const AssetRoot&, std::string_view) {
    return std::nullopt;
}
void weapon_slots_apply_area_buffs(whorl::World&, whorl::Entity, std::uint8_t) {}

std::optional<std::uint32_t> dungeon_def_map_id(std::string_view key) {
    if (key == "castle") return 10201;
    if (key == "crypt") return 1;
    return std::nullopt;
}
void relic_energy_recover_ammo(whorl::World&, whorl::Entity, std::uint32_t) {}
}  // namespace gs_sim
