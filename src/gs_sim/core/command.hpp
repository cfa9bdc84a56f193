#pragma once
// Commands to the simulation, their queue and the executor; object kinds, the
// level-geometry marker and actor spawning.
//
// Everything that the presentation, the developer tools and the bot want the
// simulation to do is pushed as a `SimCommand` onto `CommandQueue`. Once per
// tick the command system takes the whole queue and runs each command in push
// order through `execute_command`. A command naming an object that does not
// exist, or that the actor cannot do now, is refused with a notice event that
// carries a fixed text; the simulation logs nothing.
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gs_sim/core/class_kit.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/core/id.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

enum class Kind : std::uint8_t {
    Player = 0,
    Wanderer = 1,
    Dummy = 2,
    Monster = 3,
    Chest = 4,
    Item = 5,
    Portal = 6,
    Projectile = 7,
    Summon = 8,
    Door = 9,
    Trap = 10,
    Altar = 11,
    Mechanism = 12,
    Lever = 13,
    Destroyable = 14,
};

// A static body of level geometry, with its half extents (cm). It has no SimId.
struct LevelBox {
    glm::vec3 half_extents{0.0f};
};

// The fixed texts of the core's refusals.
namespace notice {
inline constexpr std::string_view kUnknownId = "unknown id";
inline constexpr std::string_view kUnknownIdOrComponent = "unknown id or component";
inline constexpr std::string_view kBusy = "busy";
inline constexpr std::string_view kNoGameData = "no game data loaded";
}  // namespace notice

// ---------------------------------------------------------------- payloads owned by other modules

struct CollisionCache;  // one floor's static geometry (maps/map.hpp)
struct ZonePlan;  // a floor's rolled death zone (maps/death_zone.hpp)
struct ZonePlanDelete {
    void operator()(ZonePlan* plan) const noexcept;  // defined beside the record
};
using ZonePlanBox = std::unique_ptr<ZonePlan, ZonePlanDelete>;

// ---------------------------------------------------------------- commands

namespace cmd {
struct SpawnActor {
    glm::vec3 position{0.0f};
    float move_speed = 0.0f;
    Kind kind = Kind::Player;
};
struct Move {
    SimId actor;
    float x = 0.0f;
    float y = 0.0f;
};
struct MoveModes {
    SimId actor;
    std::uint8_t sprint = 0;
    std::uint8_t crouch = 0;
};
struct Jump {
    SimId actor;
};
struct Despawn {
    SimId id;
};
struct SpawnLevelBox {
    glm::vec3 position{0.0f};
    glm::vec3 half_extents{0.0f};
};
struct LoadMap {
    std::shared_ptr<const CollisionCache> cache;
};
struct AddNavMap {
    std::shared_ptr<const NavGraph> graph;
    glm::vec3 offset{0.0f};
};
struct MakeCombatant {
    Combatant combatant;
    SimId actor;
    double hit_points = 0.0;
};
struct SetAim {
    SimId actor;
    float yaw = 0.0f;
    float pitch = 0.0f;
};
struct Attack {
    SimId actor;
    std::uint8_t input = kNoAttackRequest;
};
struct Secondary {
    SimId actor;
    std::uint8_t held = 0;
};
struct MeleeOneShot {
    SimId actor;
};
struct CrossbowInput {
    SimId actor;
};
struct SwitchWeaponSet {
    SimId actor;
};
struct SetSkillKit {
    std::unique_ptr<FighterSkillData> kit;  // none: a kit without parameters
    SimId actor;
};
struct UseSkill {
    SimId actor;
    SkillKind skill = 0;
};
struct ReleaseClassSkill {
    SimId actor;
    SkillKind skill = 0;
};
struct CancelClassSkill {
    SimId actor;
    SkillKind skill = 0;
};
struct SpawnProjectile {
    std::unique_ptr<ProjectileSpec> spec;  // none: nothing is spawned
    SimId firer;
    glm::vec3 start{0.0f};
    glm::vec3 direction{0.0f};
    std::optional<SimId> target;
};
struct SetClassKit {
    std::unique_ptr<ClassParams> spec;
    SimId actor;
};
struct SetSkillLoadout {
    SimId actor;
    SkillKind first = 0;
    SkillKind second = 0;
};
struct SetMonsterKit {
    std::unique_ptr<MonsterKit> kit;
    SimId actor;
    std::uint64_t value = 0;
    std::uint32_t u32 = 0;
};
struct MonsterSpawnOptionsCmd {
    gs_sim::MonsterSpawnOptions options;
    std::uint64_t value = 0;
    SimId actor;
};
struct ScheduleRespawn {
    MonsterSpawnOptions options;
    std::uint64_t value = 0;
    SimId actor;
    float delay = 0.0f;
};
struct MonsterAttack {
    SimId actor;
    std::uint8_t index = 0;
};
struct InventoryEdit {
    gs_sim::InventoryEdit edit;
};
struct SpawnChest {
    glm::vec3 position{0.0f};
    std::uint32_t loot_source = 0;
};
struct SpawnGroundItems {
    std::vector<ItemInstance> items;
    glm::vec3 position{0.0f};
};
struct SpawnItem {
    glm::vec3 position{0.0f};
    std::uint32_t item = 0;
};
struct SpawnPortal {
    std::vector<std::uint32_t> mechanisms;
    std::optional<glm::vec3> destination;
    glm::vec3 position{0.0f};
    float delay = 0.0f;
    std::uint8_t kind = 0;
};
struct SpawnDoor {
    glm::vec3 position{0.0f};
    std::uint8_t axis = 0;
};
struct SpawnSwingDoor {
    std::string package;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;  // degrees
    glm::vec3 scale{1.0f};
};
struct CancelInteraction {
    SimId actor;
};
struct SpawnMechanism {
    std::shared_ptr<const MechanismDef> def;  // none: nothing is spawned
};
struct TriggerMechanism {
    std::uint32_t mechanism = 0;
    std::uint8_t mode = 0;
};
struct SpawnTrap {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;    // radians
    float phase = 0.0f;  // seconds into the cycle
    std::uint8_t trap_type = 0;
};
struct SpawnBreakable {
    std::string name;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;  // degrees
    glm::vec3 scale{1.0f};
};
struct StartDeathZone {
    ZonePlanBox plan;
    std::uint32_t floor = 0;
};
struct SpawnFloorCollapse {
    std::shared_ptr<const CollapseDef> config;  // none: nothing is spawned
    std::uint32_t id = 0;
    glm::vec3 offset{0.0f};
};
struct StartFloorCollapse {
    std::uint32_t id = 0;
};
struct SpawnAltar {
    glm::vec3 position{0.0f};
    std::uint8_t altar_type = 0;
};
struct StartRunClock {
    std::uint32_t seconds = 0;
};
struct SetRunFloor {
    std::uint32_t floor = 0;
};
struct TeardownRun {};
struct AbandonRun {
    SimId actor;
};
struct SetLootSource {
    SimId actor;
    std::uint32_t source = 0;
};
struct Interact {
    SimId actor;
    SimId target;
};
struct UseItem {
    SimId actor;
    std::uint32_t uid = 0;
};
struct ThrowItem {
    SimId actor;
    std::uint32_t uid = 0;
};
struct DrawTorch {
    SimId actor;
};
struct StaffFirstInput {
    SimId actor;
    std::uint8_t state = 2;
};
struct StaffSecondInput {
    SimId actor;
    std::uint8_t state = 2;
};
}  // namespace cmd

// One command; the variant's index is its number (0 to 52). A command is an
// owned value: running it consumes it, and a refused command drops its payload.
using SimCommand = std::variant<
    cmd::SpawnActor, cmd::Move, cmd::MoveModes, cmd::Jump, cmd::Despawn, cmd::SpawnLevelBox,
    cmd::LoadMap, cmd::AddNavMap, cmd::MakeCombatant, cmd::SetAim, cmd::Attack, cmd::Secondary,
    cmd::MeleeOneShot, cmd::CrossbowInput, cmd::SwitchWeaponSet, cmd::SetSkillKit, cmd::UseSkill,
    cmd::ReleaseClassSkill, cmd::CancelClassSkill, cmd::SpawnProjectile, cmd::SetClassKit,
    cmd::SetSkillLoadout, cmd::SetMonsterKit, cmd::MonsterSpawnOptionsCmd, cmd::ScheduleRespawn,
    cmd::MonsterAttack, cmd::InventoryEdit, cmd::SpawnChest, cmd::SpawnGroundItems, cmd::SpawnItem,
    cmd::SpawnPortal, cmd::SpawnDoor, cmd::SpawnSwingDoor, cmd::CancelInteraction,
    cmd::SpawnMechanism, cmd::TriggerMechanism, cmd::SpawnTrap, cmd::SpawnBreakable,
    cmd::StartDeathZone, cmd::SpawnFloorCollapse, cmd::StartFloorCollapse, cmd::SpawnAltar,
    cmd::StartRunClock, cmd::SetRunFloor, cmd::TeardownRun, cmd::AbandonRun, cmd::SetLootSource,
    cmd::Interact, cmd::UseItem, cmd::ThrowItem, cmd::DrawTorch, cmd::StaffFirstInput,
    cmd::StaffSecondInput>;
static_assert(std::variant_size_v<SimCommand> == 53);

struct CommandQueue {
    std::vector<SimCommand> commands;
    void push(SimCommand c) { commands.push_back(std::move(c)); }
};
inline void command_queue_push(CommandQueue& q, SimCommand c) { q.push(std::move(c)); }

// What carries a command out. The core queues and walks the commands and
// names a refusal's actor; the payloads go to handlers in every gameplay
// folder, which the core does not include, so the visitor that hands them over
// lives with the tick's wiring (`tick/executor`), which inserts this record.
struct CommandExecutor {
    void (*run)(whorl::World& world, SimCommand& command) = nullptr;
};

// Runs one command to its end.
void execute_command(whorl::World& world, SimCommand command);
// The tick's command step: takes the whole queue and runs it in order. A
// command pushed meanwhile waits for the next tick.
void command_queue_system(whorl::World& world);

// ---------------------------------------------------------------- spawning

// The character capsule: radius 35 around a segment from z -55 to +55, so a
// character is 180 cm tall with its position at its middle.
inline constexpr float kCharacterRadius = 35.0f;
inline constexpr float kCharacterHalfSegment = 55.0f;
inline constexpr float kCharacterHalfHeight = 90.0f;
inline constexpr std::uint32_t kWanderPeriod = 45;

SimId spawn_actor(whorl::World& world, Kind kind, glm::vec3 position, float move_speed);

// Pushes a notice with a fixed text.
void push_notice(whorl::World& world, std::string_view text);

// ---------------------------------------------------------------- setters

void set_move_direction(whorl::World& world, SimId id, float x, float y);
void set_move_modes(whorl::World& world, SimId id, std::uint8_t sprint, std::uint8_t crouch);
void set_jump(whorl::World& world, SimId id);
void set_aim(whorl::World& world, SimId id, float yaw, float pitch);
void set_attack_request(whorl::World& world, SimId id, std::uint8_t input);
void set_guard(whorl::World& world, SimId id, std::uint8_t held);
void set_melee_one_shot(whorl::World& world, SimId id);
void set_monster_attack(whorl::World& world, SimId id, std::uint8_t index);

SimIndex& sim_index_mut(whorl::World& world);
SimEvents& sim_events_mut(whorl::World& world);
NavMaps& nav_maps_mut(whorl::World& world);

}  // namespace gs_sim
