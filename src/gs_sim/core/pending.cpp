#include "gs_sim/core/pending.hpp"

#include <cmath>

namespace gs_sim {

void behaviour_tree_system(whorl::World&) {}
void thief_system(whorl::World&) {}
void staffs_system(whorl::World&) {}
void weapon_slots_system(whorl::World&) {}
void weapons_system(whorl::World&) {}
void crossbow_system(whorl::World&) {}
void melee_system(whorl::World&) {}
void skills_system(whorl::World&) {}
void class_skills_system(whorl::World&) {}
void projectiles_system(whorl::World&) {}
void buffs_system(whorl::World&) {}
void summon_system(whorl::World&) {}
void features_system(whorl::World&) {}
void swing_doors_system(whorl::World&) {}
void mechanisms_system(whorl::World&) {}
void destroyables_system(whorl::World&) {}
void death_zone_system(whorl::World&) {}
void floor_collapse_system(whorl::World&) {}
void shadow_dragon_system(whorl::World&) {}
void throne_system(whorl::World&) {}
void run_system(whorl::World&) {}
void respawn_system(whorl::World&) {}
void gear_triggers_system(whorl::World&) {}
void affixes_system(whorl::World&) {}
void throwables_system(whorl::World&) {}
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
void apply_monster_spawn_options(MonsterAi&, MonsterKit, const MonsterSpawnOptions&,
                                 std::uint64_t) {}
void respawn_schedule(whorl::World&, SimId, float, SpawnPayload, std::uint64_t) {}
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
void throwables_throw(whorl::World&, SimId, std::uint32_t) {}
void throwables_draw_torch(whorl::World&, SimId) {}
void staffs_handle_input(whorl::World&, SimId, std::uint8_t, std::uint8_t) {}

bool throwables_is_throwing(whorl::World&, whorl::Entity) { return false; }
std::optional<bool> monsters_wake_mimic(whorl::World&, whorl::Entity, SimId) { return std::nullopt; }
void run_use_portal(whorl::World&, SimId, whorl::Entity, bool, SimId) {}
void gear_on_open_container(whorl::World&, SimId, whorl::Entity) {}

std::pair<AttributeMap, double> gear_worn_attributes(const CharacterSheet& sheet,
                                                     const Inventory& inventory) {
    using P = EnItemWearingPart;
    AttributeMap totals = sheet.attributes;
    double guard = 0.0;
    for (const auto& [slot, item] : inventory.worn) {
        if (slot == P::EN_ITEM_WEARING_PART_TYPE_PAIR2RIGHTWEAPON ||
            slot == P::EN_ITEM_WEARING_PART_TYPE_PAIR2LEFTWEAPON) {
            continue;
        }
        for (const Affix& a : item.item.affixes) {
            if (a.attribute == "defend_guarded_damage_reduce_rate") {
                if (a.value > guard) guard = a.value;
            } else {
                totals["affix_" + a.attribute] += a.value;
            }
        }
    }
    return {std::move(totals), guard};
}

std::optional<std::uint32_t> dungeon_def_map_id(std::string_view key) {
    if (key == "castle") return 10201;
    if (key == "crypt") return 1;
    return std::nullopt;
}

std::uint32_t affixes_portal_exp(std::uint32_t amount, bool died, const Inventory& character) {
    if (died) return amount;
    double bonus = 0.0;
    for (const auto& [slot, item] : character.worn) {
        for (const Affix& a : item.item.affixes) {
            if (a.attribute == "recover_exp_boost_rate_out_of_portal") bonus += a.value;
        }
    }
    if (!(bonus > 0.0)) bonus = 0.0;
    const double v = std::round(static_cast<double>(amount) * (1.0 + bonus));
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

}  // namespace gs_sim
