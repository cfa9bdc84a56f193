/*
 * Assembles the simulation in one build call: the tick schedule with physics in it, the starting
 * resources, the hook records and the ordered systems. The systems share their state through the
 * world's resources, and calls from lower folders to higher ones go through the function pointers
 * stored here. In each tick the gameplay systems run first, then the physics step, then the tick
 * counter.
 */
#include "gs_sim/tick/plugin.hpp"

#include "gs_sim/combat/aura_areas.hpp"
#include "gs_sim/combat/buffs.hpp"
#include "gs_sim/combat/hooks.hpp"
#include "gs_sim/combat/melee.hpp"
#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/skills.hpp"
#include "gs_sim/combat/summon.hpp"
#include "gs_sim/combat/thief.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/core/rng.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/floor_collapse.hpp"
#include "gs_sim/features/mechanisms.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/features/throne.hpp"
#include "gs_sim/items/hooks.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/hooks.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/monsters/ai.hpp"
#include "gs_sim/monsters/ai_system.hpp"
#include "gs_sim/monsters/shadow_dragon.hpp"
#include "gs_sim/monsters/wander.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/skills/gear_triggers.hpp"
#include "gs_sim/tick/executor.hpp"
#include "gs_sim/weapons/crossbow.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_slots.hpp"
#include "gs_sim/weapons/weapons.hpp"
#include "whorl/physics/physics.hpp"
#include "whorl/transform.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::sys;

void SimPlugin::build(whorl::App& app) {
    app.schedule(SimTick);
    app.init_resource<whorl::Time>();
    // The app may already have the transform plugin, for instance when something besides the
    // simulation needs it, so it is added only when absent.
    if (!app.is_plugin_added<whorl::TransformPlugin>()) app.add_plugins(whorl::TransformPlugin{});
    // Physics is given the same schedule as the gameplay systems, which is what lets the ordering
    // against PhysicsFirst and PhysicsLast below take effect.
    app.add_plugins(phys::PhysicsPlugin(SimTick, 100.0f));

    // Down is negative z, so heights in the simulation grow along z.
    app.insert_resource(phys::Gravity{glm::vec3(0.0f, 0.0f, -980.0f)});
    app.insert_resource(phys::BroadPhaseSettings{true, 0.15f, 0.45f, false, false});
    app.insert_resource(phys::SyncSettings{false, false, true, false});

    app.init_resource<TickCount>();
    app.init_resource<CommandQueue>();
    app.init_resource<SimEvents>();
    app.init_resource<SimIdAllocator>();
    app.init_resource<SimIndex>();
    app.init_resource<ItemUids>();
    app.init_resource<RunClock>();
    app.init_resource<ThunderAreas>();
    app.init_resource<AoeRuns>();
    app.init_resource<AuraAreas>();
    app.init_resource<FlaskAreas>();
    app.init_resource<DragonFires>();
    // The random stream is made from the plugin's seed instead of a default, so worlds built with
    // the same seed start from the same stream.
    app.insert_resource(sim_rng_new(seed));

    app.insert_resource(CommandExecutor{&sim_command_run});
    app.insert_resource(MovementHooks{&staffs_move_scale});
    // Designated initialisers must follow the order in which the record declares its members, and
    // a hook left out here would silently get its default instead of a function. A new hook
    // therefore needs both a member in the record and a line here. A function whose signature no
    // longer matches its member fails to compile at this spot.
    app.insert_resource(CombatHooks{
        .staffs_begin_basic_attack = &staffs_begin_basic_attack,
        .weapons_begin_combo_attack = &weapons_begin_combo_attack,
        .weapons_hurt_interrupt_bound = &weapons_hurt_interrupt_bound,
        .weapons_guard_block = &weapons_guard_block,
        .weapons_combo_hit_landed = &weapons_combo_hit_landed,
        .weapons_enchant_hit = &weapons_enchant_hit,
        .staffs_start_aoe_run = &staffs_start_aoe_run,
        .staffs_area_hit_at_feet = &staffs_area_hit_at_feet,
        .weapon_slots_apply_area_buffs = &weapon_slots_apply_area_buffs,
        .affixes_on_hit = &affixes_on_hit,
        .affixes_steal_shield_on_hit = &affixes_steal_shield_on_hit,
        .affixes_on_guard_success = &affixes_on_guard_success,
        .gear_extra_damage_on_hit = &gear_extra_damage_on_hit,
        .class_skills_gain_power = &class_skills_gain_power,
        .class_skills_gains_power_from_hits = &class_skills_gains_power_from_hits,
        .class_skills_take_armed_poison = &class_skills_take_armed_poison,
        .class_skills_projectile_hit = &class_skills_projectile_hit,
        .class_skills_begin = &class_skills_begin,
        .gear_skill_cooldown_scale = &gear_skill_cooldown_scale,
        .gear_add_shield_on_cast = &gear_add_shield_on_cast,
        .gear_conditional_hit_stats = &gear_conditional_hit_stats,
        .gear_life_leech_rate = &gear_life_leech_rate,
        .gear_on_hit_gains = &gear_on_hit_gains,
        .sight_ray_blocked = &sight_ray_blocked,
        .apply_monster_spawn_options = &apply_monster_spawn_options,
        .floor_collapse_on_gameplay_event = &floor_collapse_on_gameplay_event,
        .run_spawn_portal = &run_spawn_portal,
    });
    app.insert_resource(ItemHooks{
        .gear_worn_attributes = &gear_worn_attributes,
        .gear_kill_growth_shares = &gear_kill_growth_shares,
        .gear_on_open_container = &gear_on_open_container,
        .affixes_deal_damage = &affixes_deal_damage,
        .add_buff = &add_buff,
        .projectile_spawn_thrown = &projectile_spawn_thrown,
        .monsters_in_invulnerable_phase = &monsters_in_invulnerable_phase,
        .monsters_wake_mimic = &monsters_wake_mimic,
        .run_use_portal = &run_use_portal,
        .destroyable_spawn = &destroyable_spawn,
    });
    app.insert_resource(MapHooks{
        .gear_interact_time = &gear_interact_time,
        .mechanism_trigger = &mechanism_trigger,
    });

    // The chain fixes one sequence for all the systems, and the inner chains only group neighbours
    // without loosening it. Order is part of the game's behaviour, since a system sees what the
    // earlier ones left in the world. The command queue comes second, so the monsters' and
    // weapons' systems act on a world where this tick's commands have been applied. Monster AI is
    // fourth and movement twelfth, so a monster's decision can take effect in the same tick. The
    // whole chain ends before physics begins.
    app.add_systems(
        SimTick,
        whorl::chain(
            sys<&sim_clock_system>(), sys<&command_queue_system>(), sys<&wander_system>(),
            sys<&monster_ai_system>(), sys<&thief_system>(), sys<&staffs_system>(),
            sys<&weapon_slots_system>(), sys<&weapons_system>(), sys<&crossbow_system>(),
            sys<&melee_system>(), sys<&alive_layers_system>(), sys<&movement_system>(),
            sys<&skills_system>(), sys<&class_skills_system>(), sys<&projectiles_system>(),
            sys<&buffs_system>(), sys<&summon_upkeep_system>(),
            whorl::chain(sys<&features_system>(), sys<&swing_doors_system>(),
                         sys<&mechanisms_system>()),
            whorl::chain(sys<&world_items_system>(), sys<&destroyables_system>()),
            whorl::chain(sys<&death_zone_system>(), sys<&floor_collapse_system>(),
                         sys<&shadow_dragon_system>(), sys<&throne_system>(), sys<&run_system>(),
                         sys<&respawn_system>(), sys<&gear_triggers_system>(),
                         sys<&affixes_system>(), sys<&throwables_system>()))
            .before(phys::PhysicsFirst));
    // The counter runs after the last physics stage, so gameplay and physics within one tick read
    // the same tick number. Moved into the chain above, it would split a tick between two numbers.
    app.add_systems(SimTick, sys<&tick_count_system>().after(phys::PhysicsLast));
}

}  // namespace gs_sim
