#pragma once
// Feature doors, altars and traps: the level's simple usable things.
//
// A feature door is a slab that an interact toggles at once (it will not shut
// on a living character); an altar blesses its first user and is spent; a
// trap is a non-solid box that rises and falls on a fixed cycle and hurts the
// living characters inside while it is up. All three are placed by commands
// and announced with a spawned event; the features system advances the traps
// once per tick, in `SimId` order, so a character killed by one trap is no
// longer alive for the next.
//
//   features_spawn_trap(world, {0, 0, 0}, 0.0f, 0.0f, 0);   // floor spikes, rising now
//   features_interact(world, player, door);                  // opens or shuts it
//
// Also here: the definitions the features read through the process's tables,
// which a world may override with `FeatureDefs` (test rooms and tests use
// their own data roots).
//
// The folder features/ (may include the three base folders, `combat/` for buffs, `items/` for the
// damage entry, `maps/` for the navigation refresh, `skills/` for the interact time of timed uses):
// level features and mechanisms: feature doors, altars and traps with the features system and the
// definitions' `FeatureDefs` override (`features`), breakable props and `Expires` (`destroyables`),
// the test rooms' boxes (`level_boxes`), the boss floor collapse and its fall traps
// (`floor_collapse`), the throne (`throne`), mechanisms, levers, links, death triggers and the
// navigation blockers of doors, mechanisms and props (`mechanisms`), swing doors with their holds,
// swing and push-out (`swing_doors`); the records that lower folders read (`Lever`, `Mechanism`,
// `Interacting`, `Destroyable`, `Expires`, `FloorCollapse`, `FallTrap`, `DoorLeaf`) stay in
// `core/components.hpp`.
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/command.hpp"
#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/core/lib.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/swing_door_def.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// A feature door: a slab, shut or open; axis 0: its long side runs along Y.
struct Door {
    bool open = false;
    std::uint8_t axis = 0;
};
enum class AltarType : std::uint8_t { Attack = 0, Defend = 1, Heal = 2, Clarity = 3, Speed = 4 };
struct Altar {
    bool spent = false;
    std::uint8_t altar_type = 0;  // AltarType
};
enum class TrapType : std::uint8_t { FloorSpikes = 0, SwingBlade = 1, FireStatue = 2 };
// A trap's cycle: up while `counter` < `up_ticks`, then down; its box is
// axis-aligned about the trap's position.
struct Trap {
    std::vector<SimId> struck{};  // hit during this rise (re-hit interval 0 only)
    double damage = 0.0;
    float yaw = 0.0f;  // radians; the box is never turned
    float half_x = 0.0f, half_y = 0.0f, half_z = 0.0f;
    std::uint32_t rehit_ticks = 0;
    std::uint32_t up_ticks = 1, down_ticks = 1;
    std::uint32_t counter = 0;
    std::uint8_t trap_type = 0;  // TrapType
};

// Where the features find swing-door and breakable-prop definitions when the
// world does not use the process's tables.
struct FeatureDefs {
    std::function<std::shared_ptr<const SwingDoorDef>(std::string_view package)> swing_doors;
    std::shared_ptr<const DestroyableTable> props;
};
// The definitions of the world's `FeatureDefs`, else the process's tables.
std::shared_ptr<const SwingDoorDef> feature_swing_door_def(const whorl::World& world,
                                                           std::string_view package);
const DestroyableTable& feature_prop_table(const whorl::World& world);
// Both from one data root (the tables read it on first use).
FeatureDefs feature_defs_for_root(const AssetRoot& root);

// The fixed notices of the features.
namespace notice {
inline constexpr std::string_view kOutOfReach = "out of reach";
inline constexpr std::string_view kDoorway = "something is in the doorway";
inline constexpr std::string_view kAltarSpent = "the altar is spent";
}  // namespace notice

// round(secs / (1/30)) in 32-bit floats with halves away from zero; negative
// and NaN give 0; saturated to u64.
std::uint64_t feature_ticks(float secs);

// Small shared steps of the feature modules.
inline constexpr float kFeatureDegToRad = 0.017453292f;
// The live entity of an indexed id, or none.
std::optional<whorl::Entity> feature_live(const whorl::World& world, SimId id);
// An entity's position, the origin without one.
glm::vec3 feature_position_or_origin(const whorl::World& world, whorl::Entity e);
// `v` turned about Z by `a` radians.
glm::vec3 feature_rot_z(float a, glm::vec3 v);
// The rotation about Z by `a` radians.
glm::quat feature_yaw_rotation(float a);
float feature_distance(glm::vec3 a, glm::vec3 b);

// The two sides of a timed use (a swing door, a lever): both must be
// indexed ("unknown id") and the actor a live player (`not_player`
// otherwise). None after a refusal, and when the actor already holds this
// target, so the hold in progress goes on.
struct UseParties {
    whorl::Entity actor;
    whorl::Entity target;
};
std::optional<UseParties> feature_player_use(whorl::World& world, SimId actor, SimId target,
                                             std::string_view not_player);

// The kinds the doorway, trap and fall tests count as living characters.
bool is_character_kind(Kind kind);
// A living character for the doorway and the traps: a character kind with
// `Health` above 0 (no `Health`, no character).
bool features_living_character(const whorl::World& world, whorl::Entity e);

// The feature doors' slab and the altars' block, half extents in cm.
inline constexpr glm::vec3 kDoorHalfAlongY{8.0f, 150.0f, 130.0f};
inline constexpr glm::vec3 kDoorHalfAlongX{150.0f, 8.0f, 130.0f};
inline constexpr glm::vec3 kAltarHalf{40.0f, 40.0f, 50.0f};
inline constexpr float kFeatureReach = 200.0f;

void features_spawn_door(whorl::World& world, glm::vec3 position, std::uint8_t axis);
void features_spawn_altar(whorl::World& world, glm::vec3 position, std::uint8_t altar_type);
void features_spawn_trap(whorl::World& world, glm::vec3 position, float yaw, float phase_secs,
                         std::uint8_t trap_type);
// Indexes a new feature and announces it.
void features_register_spawn(whorl::World& world, whorl::Entity e, SimId id, Kind kind);

bool features_is_door_or_altar(whorl::World& world, SimId target);
void features_interact(whorl::World& world, SimId actor, SimId target);
void features_altar_blessing(whorl::World& world, whorl::Entity actor, std::uint8_t altar_type);

// Living characters whose positions lie in the box widened by the capsule
// (35 cm across, 90 cm up and down), ascending by `SimId`.
std::vector<std::pair<SimId, whorl::Entity>> features_bodies_in_box(whorl::World& world,
                                                                    glm::vec3 centre,
                                                                    glm::vec3 half);
// Whether a point lies in a box so widened.
bool features_point_in_box(glm::vec3 p, glm::vec3 centre, glm::vec3 half);
// Every live trap, ascending by `SimId`.
std::vector<std::pair<SimId, whorl::Entity>> features_trap_list(whorl::World& world);

// The trap types' fixed table.
struct TrapSpec {
    float half_a = 0, half_b = 0, half_z = 0;
    double damage = 0;
    float rehit_secs = 0;
    float up_secs = 0;
};
TrapSpec trap_spec(std::uint8_t trap_type);

void features_system(whorl::World& world);

}  // namespace gs_sim
