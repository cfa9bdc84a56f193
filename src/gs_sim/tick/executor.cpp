/*
 * Carries out one simulation command: `sim_command_run` visits the variant, and the matching
 * `Executor` overload either changes the world itself or passes the command's fields to the module
 * concerned. Actors are named by `SimId` and, where an overload needs the entity, looked up
 * through `SimIndex`. Nothing is returned; refusals made here are either silent or pushed as
 * notices. Several overloads move kits, options or item lists out of the command, so a command is
 * to be run once.
 */
#include "gs_sim/tick/executor.hpp"

#include <optional>
#include <utility>

#include "gs_sim/combat/projectiles.hpp"
#include "gs_sim/combat/respawn.hpp"
#include "gs_sim/combat/skills.hpp"
#include "gs_sim/core/colliders.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/core/movement.hpp"
#include "gs_sim/features/destroyables.hpp"
#include "gs_sim/features/features.hpp"
#include "gs_sim/features/floor_collapse.hpp"
#include "gs_sim/features/mechanisms.hpp"
#include "gs_sim/features/swing_doors.hpp"
#include "gs_sim/items/inventory.hpp"
#include "gs_sim/items/throwables.hpp"
#include "gs_sim/items/world_items.hpp"
#include "gs_sim/maps/death_zone.hpp"
#include "gs_sim/maps/map.hpp"
#include "gs_sim/maps/run.hpp"
#include "gs_sim/monsters/ai.hpp"
#include "gs_sim/skills/affixes.hpp"
#include "gs_sim/skills/class_skills.hpp"
#include "gs_sim/weapons/crossbow.hpp"
#include "gs_sim/weapons/staffs.hpp"
#include "gs_sim/weapons/weapon_slots.hpp"
#include "whorl/physics/physics.hpp"

namespace gs_sim {

namespace phys = whorl::physics;
using whorl::Entity;
using whorl::World;

namespace {

// The live entity of an id, or none.
std::optional<Entity> find(World& world, SimId id) {
    // The index can still hold an id whose entity is already gone, hence the second test.
    auto e = world.resource<SimIndex>().get(id);
    if (!e || !world.is_alive(*e)) return std::nullopt;
    return e;
}

// Runs `f(entity)` for a known actor, else gives the "unknown id" notice.
template <class F>
void with_actor(World& world, SimId id, F&& f) {
    if (auto e = find(world, id)) {
        f(*e);
    } else {
        push_notice(world, notice::kUnknownId);
    }
}

// Holds no state but the world reference and is built anew for each command. `std::visit` needs a
// callable overload for each alternative of `SimCommand`, so a new command type without one does
// not compile.
struct Executor {
    World& world;

    void operator()(cmd::SpawnActor& c) { spawn_actor(world, c.kind, c.position, c.move_speed); }
    void operator()(cmd::Move& c) { set_move_direction(world, c.actor, c.x, c.y); }
    void operator()(cmd::MoveModes& c) { set_move_modes(world, c.actor, c.sprint, c.crouch); }
    void operator()(cmd::Jump& c) { set_jump(world, c.actor); }
    void operator()(cmd::Despawn& c) {
        // The id leaves the index first. If the entity has already died, the despawn is skipped
        // but the event is still sent, so listeners hear of the id's end. Repeating the command
        // finds no id and gives the notice instead of a second event.
        auto e = sim_index_mut(world).remove(c.id);
        if (!e) {
            push_notice(world, notice::kUnknownId);
            return;
        }
        if (world.is_alive(*e)) world.despawn(*e);
        sim_events_mut(world).push(SimEvent::despawned(c.id));
    }
    void operator()(cmd::SpawnLevelBox& c) {
        // The command gives the box's centre, so the shape sits on the body.
        const OffsetCollider box = box_collider_with_offset(c.half_extents, glm::vec3(0.0f));
        world.spawn(phys::RigidBody::Static, box.collider, phys::Position{c.position + box.offset},
                    LevelBox{c.half_extents});
    }
    void operator()(cmd::LoadMap& c) { map_spawn_pieces(world, std::move(c.cache)); }
    // Graphs are added to the list, each with its own offset; earlier ones stay.
    void operator()(cmd::AddNavMap& c) {
        nav_maps_mut(world).maps.emplace_back(std::move(c.graph), c.offset);
    }
    void operator()(cmd::MakeCombatant& c) {
        with_actor(world, c.actor, [&](Entity e) {
            world.insert(e, std::move(c.combatant));
            // Both values take the command's hit points: 80 gives `Health{80, 80}`.
            world.insert(e, Health{c.hit_points, c.hit_points});
            world.insert(e, Melee{});
        });
    }
    void operator()(cmd::SetAim& c) { set_aim(world, c.actor, c.yaw, c.pitch); }
    void operator()(cmd::Attack& c) {
        // The order decides who gets the press: drinking swallows it without a notice, then a
        // torch throw may take it, then, for input 0 only, an active affix. What none of them
        // takes becomes an ordinary attack request.
        if (world_items_is_drinking(world, c.actor)) return;
        if (throwables_throw_torch(world, c.actor)) return;
        if (c.input == 0 && affixes_use_active(world, c.actor)) return;
        set_attack_request(world, c.actor, c.input);
    }
    void operator()(cmd::Secondary& c) {
        // The torch is offered the held state first, and the guard changes only when the torch
        // call declines. Press and release both take this route.
        if (!throwables_set_torch_raised(world, c.actor, c.held)) set_guard(world, c.actor, c.held);
    }
    void operator()(cmd::MeleeOneShot& c) { set_melee_one_shot(world, c.actor); }
    void operator()(cmd::CrossbowInput& c) {
        with_actor(world, c.actor, [&](Entity e) { crossbow_get_state(world, e); });
    }
    void operator()(cmd::SwitchWeaponSet& c) {
        with_actor(world, c.actor, [&](Entity e) { switch_weapon_set(world, c.actor, e); });
    }
    void operator()(cmd::SetSkillKit& c) {
        with_actor(world, c.actor, [&](Entity e) {
            // A command without a kit still installs one, built from default `FighterSkillData`.
            world.insert(e, skill_kit_from(c.kit ? std::move(*c.kit) : FighterSkillData{}));
        });
    }
    void operator()(cmd::UseSkill& c) {
        // Unlike an attack, a skill refused while drinking is answered with the busy notice.
        if (world_items_is_drinking(world, c.actor)) {
            push_notice(world, notice::kBusy);
            return;
        }
        skills_use(world, c.actor, c.skill);
    }
    void operator()(cmd::ReleaseClassSkill& c) { class_skills_release(world, c.actor, c.skill); }
    void operator()(cmd::CancelClassSkill& c) { class_skills_cancel(world, c.actor, c.skill); }
    void operator()(cmd::SpawnProjectile& c) {
        // A missing spec ends the command quietly; past this point it is dereferenced and moved
        // from.
        if (!c.spec) return;
        projectile_spawn(world, c.firer, std::move(*c.spec), c.start, c.direction, c.target, {},
                         std::nullopt);
    }
    void operator()(cmd::SetClassKit& c) {
        with_actor(world, c.actor, [&](Entity e) {
            ClassParams spec = c.spec ? *c.spec : ClassParams{};
            // The old `SkillKit` and `Power` go first. `class_power_new` may give nothing, and
            // without the removal such an actor would keep the power of its former class.
            world.remove<SkillKit>(e);
            world.remove<Power>(e);
            ClassKit kit = class_kit_new(spec);
            // A class the skill tables had no entry for: its skills refuse.
            kit.usable = c.spec != nullptr;
            world.insert(e, std::move(kit));
            if (auto power = class_power_new(spec)) world.insert(e, *power);
        });
    }
    void operator()(cmd::SetSkillLoadout& c) {
        skills_set_loadout(world, c.actor, c.first, c.second);
    }
    void operator()(cmd::SetMonsterKit& c) {
        with_actor(world, c.actor, [&](Entity e) {
            // Home is where the actor stands when the command runs, so it must be placed
            // beforehand. At (4, 5, 6) the fly height becomes 6; without a `Position` home is the
            // origin and the height 0.
            const phys::Position* p = world.get<phys::Position>(e);
            glm::vec3 home = p ? p->value : glm::vec3(0.0f);
            MonsterAi ai;
            ai.spawn_location = home;
            ai.fly_height = home.z;
            ai.spawn_value = c.value;
            ai.spawn_u32 = c.u32;
            world.insert(e, c.kit ? std::move(*c.kit) : MonsterKit{});
            world.insert(e, std::move(ai));
        });
    }
    void operator()(cmd::MonsterSpawnOptionsCmd& c) {
        auto e = find(world, c.actor);
        // An unknown id is ignored here without the notice that `with_actor` would give.
        if (!e) return;
        const MonsterKit* kit = world.get<MonsterKit>(*e);
        MonsterAi* ai = world.get_mut<MonsterAi>(*e);
        // Needs the components that `SetMonsterKit` inserts, so that command has to run earlier.
        // Without them these options are passed over, though a death trigger below is still
        // attached.
        if (kit != nullptr && ai != nullptr) apply_monster_spawn_options(*ai, *kit, c.options);
        if (c.options.death_trigger) {
            // An explicit trigger mode wins; otherwise the low byte of the command's value serves,
            // so 258 (0x0102) gives mode 2.
            world.insert(*e, DeathTrigger{*c.options.death_trigger,
                                          c.options.trigger_mode.value_or(
                                              static_cast<std::uint8_t>(c.value & 0xFF))});
        }
    }
    void operator()(cmd::ScheduleRespawn& c) {
        respawn_schedule(world, c.actor, c.delay, std::move(c.options), c.value);
    }
    void operator()(cmd::MonsterAttack& c) { set_monster_attack(world, c.actor, c.index); }
    void operator()(cmd::InventoryEdit& c) {
        // Tested before the edit is moved out: without `GameData` the edit is dropped with a
        // notice and the inventory code is not entered.
        if (!world.has_resource<GameData>()) {
            push_notice(world, notice::kNoGameData);
            return;
        }
        inventory_command(world, std::move(c.edit));
    }
    void operator()(cmd::SpawnChest& c) {
        world_items_spawn_chest(world, c.position, c.loot_source);
    }
    void operator()(cmd::SpawnGroundItems& c) {
        ItemUids& uids = world.resource_mut<ItemUids>();
        // Any uid that came with the item is overwritten. `last` is the latest number given out,
        // so with 41 stored two items get 42 and 43 and 43 remains.
        for (ItemInstance& item : c.items) item.uid = ++uids.last;
        world_items_spawn_ground_items(world, std::move(c.items), c.position);
    }
    void operator()(cmd::SpawnItem& c) { world_items_spawn_item_by_id(world, c.position, c.item); }
    void operator()(cmd::SpawnPortal& c) {
        const SimId id = run_spawn_portal(world, c.position, c.kind, c.destination, c.delay);
        if (c.mechanisms.empty()) return;
        // The portal exists by now, so its mechanisms are attached through the id just returned. A
        // portal with an empty list gets no `OpensMechanisms` at all.
        if (auto e = find(world, id)) world.insert(*e, OpensMechanisms{std::move(c.mechanisms)});
    }
    void operator()(cmd::SpawnDoor& c) { features_spawn_door(world, c.position, c.axis); }
    void operator()(cmd::SpawnSwingDoor& c) {
        swing_door_spawn(world, c.package, c.position, c.yaw, c.scale);
    }
    void operator()(cmd::CancelInteraction& c) { swing_doors_cancel_interaction(world, c.actor); }
    void operator()(cmd::SpawnMechanism& c) {
        // A command without a definition does nothing and gives no notice.
        if (c.def) mechanism_spawn(world, std::move(c.def));
    }
    void operator()(cmd::TriggerMechanism& c) { mechanism_trigger(world, c.mechanism, c.mode, 0); }
    void operator()(cmd::SpawnTrap& c) {
        features_spawn_trap(world, c.position, c.yaw, c.phase, c.trap_type);
    }
    void operator()(cmd::SpawnBreakable& c) {
        destroyable_spawn_by_name(world, c.name, c.position, c.yaw, c.scale);
    }
    void operator()(cmd::StartDeathZone& c) { death_zone_start(world, c.floor, std::move(c.plan)); }
    void operator()(cmd::SpawnFloorCollapse& c) {
        // Spawned under the id the command brings, and `StartFloorCollapse` also works by id, so
        // the two must agree. Without a config nothing is spawned.
        if (c.config) floor_collapse_spawn(world, std::move(c.config), c.id, c.offset);
    }
    void operator()(cmd::StartFloorCollapse& c) { floor_collapse_start_by_id(world, c.id); }
    void operator()(cmd::SpawnAltar& c) { features_spawn_altar(world, c.position, c.altar_type); }
    void operator()(cmd::StartRunClock& c) { run_start_clock(world, c.seconds); }
    void operator()(cmd::SetRunFloor& c) { run_set_floor(world, c.floor); }
    void operator()(cmd::TeardownRun&) { run_teardown(world); }
    void operator()(cmd::AbandonRun& c) { run_abandon(world, c.actor); }
    void operator()(cmd::SetLootSource& c) {
        with_actor(world, c.actor, [&](Entity e) { world.insert(e, LootSource{c.source, 0}); });
    }
    void operator()(cmd::Interact& c) {
        // The target's kind picks the handler, and the first match wins. The item handler comes
        // last because it takes whatever the three tests did not claim, ids of no known kind
        // included.
        if (swing_door_is_door(world, c.target)) {
            swing_door_use(world, c.actor, c.target);
        } else if (mechanisms_is_lever(world, c.target)) {
            lever_pull(world, c.actor, c.target);
        } else if (features_is_door_or_altar(world, c.target)) {
            features_interact(world, c.actor, c.target);
        } else {
            // Without game data only portals still answer; the item handler
            // says "no game data loaded" for everything else.
            world_items_interact(world, c.actor, c.target);
        }
    }
    void operator()(cmd::UseItem& c) { world_items_use_item(world, c.actor, c.uid); }
    void operator()(cmd::ThrowItem& c) {
        // Throwing is refused with a notice while the actor drinks, and drawing a torch below
        // follows the same rule.
        if (world_items_is_drinking(world, c.actor)) {
            push_notice(world, notice::kBusy);
            return;
        }
        throwables_throw(world, c.actor, c.uid);
    }
    void operator()(cmd::DrawTorch& c) {
        if (world_items_is_drinking(world, c.actor)) {
            push_notice(world, notice::kBusy);
            return;
        }
        throwables_draw_torch(world, c.actor);
    }
    // Each staff command carries the state of one input and passes the constant 2 for the other:
    // state 1 is sent as (1, 2) here and as (2, 1) by `StaffSecondInput`.
    void operator()(cmd::StaffFirstInput& c) { staffs_handle_input(world, c.actor, c.state, 2); }
    void operator()(cmd::StaffSecondInput& c) { staffs_handle_input(world, c.actor, 2, c.state); }
};

}  // namespace

// Takes the command by mutable reference because the overloads move out of it; afterwards its
// payload may be empty.
void sim_command_run(World& world, SimCommand& command) { std::visit(Executor{world}, command); }

}  // namespace gs_sim
