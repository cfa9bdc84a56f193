#pragma once
// The systems, handlers and services that the core and the lower folders
// call in the gameplay folders above them.
//
// Each system keeps its name and its place in the tick, so the order of the
// tick is fixed here, and the handlers are the operations the command
// executor hands payloads to. A gameplay module defines what it owns under
// the declared name (the folder is noted beside the landed ones); what no
// module owns yet has a stand-in in pending.cpp that takes the payload and
// does nothing, the predicates answering "no". The simulation's tests link
// every object, so a stand-in left beside its module fails the link.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <glm/vec3.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/damage.hpp"
#include "whorl/world.hpp"

namespace whorl::physics {
struct QueryFilter;
}

namespace gs_sim {

// ---- systems of the tick
// Every `Wander::interval` ticks a wanderer draws a new heading (monsters/wander).
void wander_system(whorl::World& world);
// The monster AI tick: targets, trees and modes (monsters/ai_system).
void monster_ai_system(whorl::World& world);
void thief_system(whorl::World& world);
void staffs_system(whorl::World& world);
void weapon_slots_system(whorl::World& world);
void weapons_system(whorl::World& world);
void crossbow_system(whorl::World& world);
void melee_system(whorl::World& world);
void skills_system(whorl::World& world);
void class_skills_system(whorl::World& world);
void projectiles_system(whorl::World& world);
void buffs_system(whorl::World& world);
void summon_upkeep_system(whorl::World& world);
void features_system(whorl::World& world);
void swing_doors_system(whorl::World& world);
void mechanisms_system(whorl::World& world);
void world_items_system(whorl::World& world);
void destroyables_system(whorl::World& world);
void floor_collapse_system(whorl::World& world);
void shadow_dragon_system(whorl::World& world);  // monsters/shadow_dragon
void throne_system(whorl::World& world);
void respawn_system(whorl::World& world);
void gear_triggers_system(whorl::World& world);
void affixes_system(whorl::World& world);
void throwables_system(whorl::World& world);

// The aura areas' upkeep, which the staffs system runs as its last step.
void aura_areas_tick(whorl::World& world);

// ---- predicates the executor asks
bool world_items_is_drinking(whorl::World& world, SimId actor);
bool throwables_throw_torch(whorl::World& world, SimId actor);
bool throwables_set_torch_raised(whorl::World& world, SimId actor, std::uint8_t held);
bool affixes_use_active(whorl::World& world, SimId actor);
bool swing_door_is_door(whorl::World& world, SimId target);
bool mechanisms_is_lever(whorl::World& world, SimId target);
bool features_is_door_or_altar(whorl::World& world, SimId target);

// ---- lookups of other subsystems
// A timed use's seconds after the actor's interact-speed affix.
float gear_interact_time(const whorl::World& world, whorl::Entity actor, float base_secs);  // skills/
// Takes the bag entry whose item has the uid out of the bag.
// The ground items of one item id (count 1, fresh uid); empty when none can be made.
// Deals damage (shields first; protected or dead targets take none) and
// returns the target's health afterwards (0 without `Health`).
double world_items_apply_damage(whorl::World& world, SimId target, whorl::Entity entity,
                                double amount);  // items/world_items
SimId world_items_spawn_ground_item(whorl::World& world, glm::vec3 position, ItemInstance item);

// ---- handlers whose modules have landed: defined in their folders, declared
// here for the executor until the tick's wiring moves above the gameplay folders
void map_spawn_pieces(whorl::World& world, std::shared_ptr<const CollisionCache> cache);  // maps/
SimId run_spawn_portal(whorl::World& world, glm::vec3 position, std::uint8_t kind,
                       std::optional<glm::vec3> destination, float delay);  // maps/run
void run_start_clock(whorl::World& world, std::uint32_t seconds);           // maps/run
void run_set_floor(whorl::World& world, std::uint32_t floor);               // maps/run
void run_teardown(whorl::World& world);                                     // maps/run
void run_abandon(whorl::World& world, SimId actor);                         // maps/run
void run_system(whorl::World& world);                                       // maps/run
void death_zone_start(whorl::World& world, std::uint32_t floor, ZonePlanBox plan);  // maps/
void death_zone_system(whorl::World& world);                                // maps/death_zone
void run_use_portal(whorl::World& world, SimId user, whorl::Entity user_entity, bool may_start,
                    SimId portal, Portal record);                           // maps/run

// ---- handlers the executor hands payloads to
void switch_weapon_set(whorl::World& world, SimId actor, whorl::Entity entity);
// Rebuilds the character sheet from the worn items.
void inventory_rebuild_sheet(whorl::World& world, whorl::Entity entity);
void skills_use(whorl::World& world, SimId actor, SkillKind skill);
void class_skills_release(whorl::World& world, SimId actor, SkillKind skill);
void class_skills_cancel(whorl::World& world, SimId actor, SkillKind skill);
// The projectiles module's spawn: the new projectile's id, none when refused.
std::optional<SimId> projectile_spawn(whorl::World& world, SimId owner, ProjectileSpec spec,
                                      glm::vec3 position, glm::vec3 direction,
                                      std::optional<SimId> target,
                                      std::vector<std::pair<float, float>> falloff_keys,
                                      std::optional<StackGrant> stack_grant);
void skills_set_loadout(whorl::World& world, SimId actor, SkillKind first, SkillKind second);
// Writes a spawned monster's start settings (monsters/ai).
void apply_monster_spawn_options(MonsterAi& ai, const MonsterKit& kit,
                                 const MonsterSpawnOptions& options);
void respawn_schedule(whorl::World& world, SimId actor, float delay, MonsterSpawnOptions options,
                      std::uint64_t value);
void inventory_command(whorl::World& world, InventoryEdit e);
SimId world_items_spawn_chest(whorl::World& world, glm::vec3 position, std::uint32_t loot_source);
std::vector<SimId> world_items_spawn_ground_items(whorl::World& world, std::vector<ItemInstance> items,
                                                  glm::vec3 position);
std::optional<SimId> world_items_spawn_item_by_id(whorl::World& world, glm::vec3 position,
                                                  std::int32_t item);
// The value under `key` of the actor's character sheet: nothing without a
// sheet, 0 for a key the sheet lacks (items/inventory).
std::optional<double> character_sheet_attribute(const whorl::World& world, whorl::Entity entity,
                                                std::string_view key);
// Adds `count` of an item to the actor's backpack; refusals are notices and
// what finds no room drops at the actor's feet (items/inventory).
void inventory_add_item(whorl::World& world, SimId actor, std::uint32_t item, std::uint16_t count);
// Adds ammo to the relic weapon held now, up to its maximum.
void relic_energy_recover_ammo(whorl::World& world, whorl::Entity entity, std::uint32_t count);
// ---- level features (features/)
void features_spawn_door(whorl::World& world, glm::vec3 position, std::uint8_t axis);
void swing_door_spawn(whorl::World& world, std::string_view package, glm::vec3 position,
                      float yaw_degrees, glm::vec3 scale);
void swing_doors_cancel_interaction(whorl::World& world, SimId actor);
void mechanism_spawn(whorl::World& world, std::shared_ptr<const MechanismDef> def);
// Switches mechanism `mechanism` (its definition's index): mode 0 off, 1 on,
// anything else toggles; links are followed while depth < 4.
void mechanism_trigger(whorl::World& world, std::uint32_t mechanism, std::uint8_t mode,
                       std::uint32_t depth);
void features_spawn_trap(whorl::World& world, glm::vec3 position, float yaw, float phase_secs,
                         std::uint8_t trap_type);
void destroyable_spawn_by_name(whorl::World& world, std::string_view name, glm::vec3 position,
                               float yaw_degrees, glm::vec3 scale);
void floor_collapse_spawn(whorl::World& world, std::shared_ptr<const CollapseDef> config,
                          std::uint32_t id, glm::vec3 offset);
void floor_collapse_start_by_id(whorl::World& world, std::uint32_t id);
void features_spawn_altar(whorl::World& world, glm::vec3 position, std::uint8_t altar_type);
void swing_door_use(whorl::World& world, SimId actor, SimId target);
void lever_pull(whorl::World& world, SimId actor, SimId target);
void features_interact(whorl::World& world, SimId actor, SimId target);
void world_items_interact(whorl::World& world, SimId actor, SimId target);
void world_items_use_item(whorl::World& world, SimId actor, std::uint32_t uid);
void throwables_throw(whorl::World& world, SimId actor, std::uint32_t uid);
void throwables_draw_torch(whorl::World& world, SimId actor);
// ---- gear services that damage paths ask
// The attack record with the attacker's conditional gear stats added.
AttackBlock gear_conditional_hit_stats(const whorl::World& world, whorl::Entity attacker,
                                       const AttackBlock& base);
// The worn life-leech rate.
double gear_life_leech_rate(const whorl::World& world, whorl::Entity attacker);
// The worn heal-on-hit and resource gains of a landed hit.
void gear_on_hit_gains(whorl::World& world, SimId attacker, whorl::Entity entity);
// ---- weapon, staff, skill and affix hooks of a melee blow
std::optional<MeleeAttack> staffs_begin_basic_attack(whorl::World& world, whorl::Entity actor);
std::optional<MeleeAttack> weapons_begin_combo_attack(whorl::World& world, whorl::Entity actor);
// The weapon table's guard-break bound; 0 without a weapon table.
float weapons_hurt_interrupt_bound(const whorl::World& world);
// Whether the defender's guard was perfect (its weapon decides).
bool weapons_guard_block(whorl::World& world, whorl::Entity defender);
// The delay, in ticks, after which a landed combo step ends its swing.
std::optional<std::uint32_t> weapons_combo_hit_landed(whorl::World& world, whorl::Entity attacker);
void weapons_enchant_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                         SimId target, whorl::Entity target_entity, std::uint8_t source,
                         std::uint8_t variant);
void affixes_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target, bool primary);
void affixes_steal_shield_on_hit(whorl::World& world, whorl::Entity attacker, whorl::Entity target);
void affixes_on_guard_success(whorl::World& world, SimId defender, whorl::Entity defender_entity,
                              SimId attacker, whorl::Entity attacker_entity);
void gear_extra_damage_on_hit(whorl::World& world, std::pair<SimId, whorl::Entity> attacker,
                              std::pair<SimId, whorl::Entity> target);
void class_skills_gain_power(whorl::World& world, whorl::Entity attacker);
// Whether a landed melee hit refills the attacker's class power (skills/).
bool class_skills_gains_power_from_hits(const whorl::World& world, whorl::Entity attacker);
// The magnitude of the attacker's armed petrifying poison, which the hit
// uses up (the blade's end is reported); none while no poison is armed.
std::optional<double> class_skills_take_armed_poison(whorl::World& world, SimId attacker,
                                                     whorl::Entity entity);
void skills_on_melee_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                         SimId target, whorl::Entity target_entity, double damage);
// The curve row a monster's blueprint names, if any (monsters/monster_table).
std::optional<std::string> monster_curve_row_name(std::string_view monster_name);
// A monster's size scale by name: 1 for ordinary monsters, up to 2 (monsters/monster_table).
float monster_reach_scale(std::string_view monster_name);
// The monster table's own name for a kind, none for a name outside it
// (monsters/monster_table; the maps read spawn entries through it).
std::optional<std::string_view> monster_table_name(std::string_view name);
// The blueprint record of a kind among `records`, through its table row.
struct MonsterBp;
const MonsterBp* monster_bp_for_name(const std::map<std::string, MonsterBp, std::less<>>& records,
                                     std::string_view name);
// Reacts to the boss's floor-collapse event; other names do nothing.
void floor_collapse_on_gameplay_event(whorl::World& world, SimId actor, whorl::Entity entity,
                                      std::string_view event_name);
// Something alive that `query` matches, on layers 0 or 2, lies on the segment
// from `from` to `to` (monsters/ai).
bool sight_ray_blocked(whorl::World& world, const whorl::physics::QueryFilter& query,
                       glm::vec3 from, glm::vec3 to);

// Rolls a loot source into ground items at `position`; their ids.
std::vector<SimId> world_items_roll_loot_source(whorl::World& world, std::uint32_t loot,
                                                glm::vec3 position);

// Whether a monster is inside the invulnerable interval of its timed phase (monsters/ai).
bool monsters_in_invulnerable_phase(const whorl::World& world, whorl::Entity monster);

// ---- services of weapons, class skills, affixes, gear, throwables and
// monsters that projectiles and skills call
// The extra effect of a frost projectile on a surviving target.
void class_skills_projectile_hit(whorl::World& world, SimId owner_id, whorl::Entity owner,
                                 whorl::Entity target);
// Starts a class skill; every use request of an actor with a class kit goes here.
void class_skills_begin(whorl::World& world, SimId actor, whorl::Entity entity, SkillKind kind);
// The skill-cooldown factor of the actor's gear.
float gear_skill_cooldown_scale(const whorl::World& world, whorl::Entity actor);
// The cast-shield effect after a skill was used.
void gear_add_shield_on_cast(whorl::World& world, whorl::Entity actor);
// Applies a landed flask or torch; called after its projectile was despawned.
void throwables_land_projectile(whorl::World& world, SimId owner, std::uint32_t item,
                                glm::vec3 point, std::uint32_t ticks_flown);
// The head height (cm) of a monster's model; none: it cannot be headshot.
std::optional<float> monster_head_height(const MonsterKit& kit);

void staffs_handle_input(whorl::World& world, SimId actor, std::uint8_t first, std::uint8_t second);

// ---- staff areas and hits that combat, the kit loader and the dragon call (weapons/staffs)
struct AssetRoot;
struct DestroyableDef;
// One staff-style hit: a damage roll from the snapshot when given, else from
// the attacker's effective stats; nothing unless the target is a combatant.
void staffs_apply_hit(whorl::World& world, SimId attacker, whorl::Entity attacker_entity,
                      SimId target, whorl::Entity target_entity, std::uint8_t element,
                      double damage_rate, glm::vec3 origin, std::uint8_t source,
                      std::uint8_t variant, const AttackBlock* snapshot);
// A monster's thunder area at `point` from a blueprint's values.
void staffs_area_hit(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                     glm::vec3 point, const ThunderAreaBp& area, std::uint8_t variant);
// Starts a monster's area run at a hit window: the first strike at once.
void staffs_start_aoe_run(whorl::World& world, SimId monster, whorl::Entity entity,
                          std::uint32_t window, const AoeRunSpec& spec);
// One monster thunder area at the caster's feet (90 cm below its position).
void staffs_area_hit_at_feet(whorl::World& world, SimId caster, whorl::Entity caster_entity,
                             std::uint8_t variant, const ThunderAreaBp& area);
// The lower ballistic launch vector from `from` to `to` at speed `v` under
// gravity `g`; none out of reach (monsters/kit_readers).
std::optional<glm::vec3> monster_aim_ballistic(glm::vec3 from, glm::vec3 to, float v, float g);
// A thunder-area blueprint's values; none when the class chain is not one.
std::optional<ThunderAreaBp> staffs_read_thunder_area_bp(const AssetRoot& root,
                                                         std::string_view path);
// The movement factor of the staff action running now, 1 when none scales
// it; the worn staff's store size, 0 without a spec (weapons/staffs).
float staffs_move_scale(const StaffState& state);
std::uint32_t staffs_max_ammo(const StaffState& state);
// Applies a kit attack's area buffs around the actor (weapons/weapon_slots).
void weapon_slots_apply_area_buffs(whorl::World& world, whorl::Entity entity,
                                   std::uint8_t kit_attack);
// Spawns one breakable prop and returns its entity (features/destroyables); the
// throwables' walls add `Expires` to it.
whorl::Entity destroyable_spawn(whorl::World& world, std::shared_ptr<const DestroyableDef> def,
                                glm::vec3 position, float yaw_degrees, glm::vec3 scale);

// ---- services of neighbours that the item code calls
// The kill-growth shares of the actor's layers (max-health percent, attack
// boost rate, critical rate): layers times each layer's worth, all 0 without
// `KillGrowth` or the tuning (skills/gear_triggers).
std::array<double, 3> gear_kill_growth_shares(const whorl::World& world, whorl::Entity actor);
bool throwables_is_throwing(whorl::World& world, whorl::Entity actor);
// Adds a buff entry, replacing one of the same kind and source (combat/buffs).
void add_buff(whorl::World& world, whorl::Entity entity, BuffEntry entry);
// A fixed hit from `source` to `target`, buffs applied, with its events (skills/affixes).
void affixes_deal_damage(whorl::World& world, whorl::Entity source, whorl::Entity target,
                         double amount);
// A projectile that carries a thrown item id to its landing (combat/projectiles).
std::optional<SimId> projectile_spawn_thrown(whorl::World& world, SimId owner, ProjectileSpec spec,
                                             glm::vec3 position, glm::vec3 direction,
                                             std::uint32_t item);
// The sheet's attributes with every worn affix added ("affix_" + attribute),
// the second weapon set left out; the largest guarded-damage rate apart.
std::pair<AttributeMap, double> gear_worn_attributes(const CharacterSheet& sheet,
                                                     const Inventory& inventory);  // skills/
// A mimic's answer to being used: none when the monster is no mimic, true
// while it lies dormant (it now targets the actor), false once awake.
std::optional<bool> monsters_wake_mimic(whorl::World& world, whorl::Entity monster, SimId actor);
void gear_on_open_container(whorl::World& world, SimId actor, whorl::Entity actor_entity);
// The map id of a dungeon by its map key: "castle" 10201, "crypt" 1.
std::optional<std::uint32_t> dungeon_def_map_id(std::string_view key);
// The run's experience with the worn portal-exit bonus ("recover_exp_boost_rate_out_of_portal"
// affixes, a negative sum as 0), unchanged after a death.
std::uint32_t affixes_portal_exp(std::uint32_t amount, bool died, const WornItems& worn);  // skills/

}  // namespace gs_sim
