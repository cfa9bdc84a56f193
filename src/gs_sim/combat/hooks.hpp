#pragma once
// What the combat core asks of the folders above it.
//
// A blow, a projectile hit or a skill use runs through the combat core, but
// the weapon, the worn gear, the class skill or the monster decides part of
// it. Those folders include the combat core, so the combat core cannot
// include them; it calls them through this record instead. The tick's wiring
// (`tick/plugin.cpp`) inserts it as a resource with every entry filled, each
// pointing at the function of the same name in its own folder:
//
//     const CombatHooks& hooks = world.resource<CombatHooks>();
//     if (hooks.weapons_guard_block(world, defender)) ...
//
// An entry is never empty in a world built by `SimPlugin`; a world without
// the plugin has no record, and a combat step run in it stops with the
// resource's name.
//
// The folder combat/ (may include the three base folders and `items/`, for the damage entry): the
// combat core: buffs (records in `core/components.hpp`, which movement reads; operations, damage
// rules and the buffs system here); projectiles (the `Projectile` and `ProjectileSpec` records in
// `core/components.hpp`, which the commands and the target filters carry; spawn, flight, hits and
// the wizard speed-curve reader here); skills (the `SkillKit` and `FighterSkillData` records in
// `core/components.hpp`, which movement reads and command 15 carries; loadouts, skill use, the
// skills system, the Rend trigger and the fighter data loader here); the ground-cell buckets that
// keep swings and sweeps to their neighbourhood (`ground_cells`); the ballistic aim of a lobbed
// shot (`projectiles`); what a blow or a hit asks of the weapons, the gear and class skills, the
// monsters and the level goes through `CombatHooks` (`hooks`).
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/damage.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/monster_kit.hpp"
#include "whorl/world.hpp"

namespace whorl::physics {
struct QueryFilter;
}

namespace gs_sim {

struct CombatHooks {
    using World = whorl::World;
    using Entity = whorl::Entity;

    // ---- the weapons (weapons/weapons, weapons/staffs, weapons/weapon_slots)
    std::optional<MeleeAttack> (*staffs_begin_basic_attack)(World&, Entity) = nullptr;
    std::optional<MeleeAttack> (*weapons_begin_combo_attack)(World&, Entity) = nullptr;
    float (*weapons_hurt_interrupt_bound)(const World&) = nullptr;
    bool (*weapons_guard_block)(World&, Entity defender) = nullptr;
    std::optional<std::uint32_t> (*weapons_combo_hit_landed)(World&, Entity attacker) = nullptr;
    void (*weapons_enchant_hit)(World&, SimId attacker, Entity attacker_entity, SimId target,
                                Entity target_entity, std::uint8_t source,
                                std::uint8_t variant) = nullptr;
    void (*staffs_start_aoe_run)(World&, SimId monster, Entity, std::uint32_t window,
                                 const AoeRunSpec&) = nullptr;
    void (*staffs_area_hit_at_feet)(World&, SimId caster, Entity, std::uint8_t variant,
                                    const ThunderAreaBp&) = nullptr;
    void (*weapon_slots_apply_area_buffs)(World&, Entity, std::uint8_t kit_attack) = nullptr;

    // ---- affixes, class skills and worn gear (skills/)
    void (*affixes_on_hit)(World&, Entity attacker, Entity target, bool primary) = nullptr;
    void (*affixes_steal_shield_on_hit)(World&, Entity attacker, Entity target) = nullptr;
    void (*affixes_on_guard_success)(World&, SimId defender, Entity defender_entity, SimId attacker,
                                     Entity attacker_entity) = nullptr;
    void (*gear_extra_damage_on_hit)(World&, std::pair<SimId, Entity> attacker,
                                     std::pair<SimId, Entity> target) = nullptr;
    void (*class_skills_gain_power)(World&, Entity attacker) = nullptr;
    bool (*class_skills_gains_power_from_hits)(const World&, Entity attacker) = nullptr;
    std::optional<double> (*class_skills_take_armed_poison)(World&, SimId attacker,
                                                            Entity) = nullptr;
    void (*class_skills_projectile_hit)(World&, SimId owner_id, Entity owner,
                                        Entity target) = nullptr;
    void (*class_skills_begin)(World&, SimId actor, Entity, SkillKind) = nullptr;
    float (*gear_skill_cooldown_scale)(const World&, Entity actor) = nullptr;
    void (*gear_add_shield_on_cast)(World&, Entity actor) = nullptr;
    AttackBlock (*gear_conditional_hit_stats)(const World&, Entity attacker,
                                              const AttackBlock& base) = nullptr;
    double (*gear_life_leech_rate)(const World&, Entity attacker) = nullptr;
    void (*gear_on_hit_gains)(World&, SimId attacker, Entity) = nullptr;

    // ---- the monsters (monsters/ai)
    bool (*sight_ray_blocked)(World&, const whorl::physics::QueryFilter&, glm::vec3 from,
                              glm::vec3 to) = nullptr;
    void (*apply_monster_spawn_options)(MonsterAi&, const MonsterKit&,
                                        const MonsterSpawnOptions&) = nullptr;

    // ---- the level (features/floor_collapse, maps/run)
    void (*floor_collapse_on_gameplay_event)(World&, SimId actor, Entity,
                                             std::string_view event_name) = nullptr;
    SimId (*run_spawn_portal)(World&, glm::vec3 position, std::uint8_t kind,
                              std::optional<glm::vec3> destination, float delay) = nullptr;
};

inline const CombatHooks& combat_hooks(const whorl::World& world) {
    return world.resource<CombatHooks>();
}

}  // namespace gs_sim
