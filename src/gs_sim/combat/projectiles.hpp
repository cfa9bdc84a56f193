#pragma once
// Missiles: spawning, per-tick flight and what one strike does.
//
// Every missile of the game (monster shots, thunder chains, bolts, class
// skills, thrown flasks, the projectile command) is an entity of kind 7 with a
// `Projectile` (core/components.hpp) and no physics body: the projectiles
// system integrates its flight by hand, finds walls with one ray on level
// geometry and targets with a segment test against every indexed object, all
// in ascending `SimId` order. Its shared, immutable `ProjectileSpec` carries
// the shooter's stats as they were at the shot.
//
//   ProjectileSpec spec{.speed_keys = {{0.0f, 1500.0f}}, .lifetime_secs = 2.0f, .radius = 10.0f};
//   std::optional<SimId> id = projectile_spawn(world, owner, std::move(spec), from, aim,
//                                              std::nullopt, {}, std::nullopt);
//
// A spawn without a usable direction is refused with a notice and uses no id.
#include <cstdint>
#include <glm/vec3.hpp>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "whorl/error.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

struct AssetRoot;

inline constexpr std::string_view kNoDirectionNotice = "projectile without a direction";
inline constexpr std::string_view kWizardQSpeedCurveFile =
    "json/assets/Gloomspindle/Content/ZHQ/Character/Hero/Wizard/GameAbility/WizardQSpeedCurve.json";

// Spawns one projectile and returns its id; none (with the notice) when the
// direction has no length or is not finite.
std::optional<SimId> projectile_spawn(whorl::World& world, SimId owner, ProjectileSpec spec,
                                      glm::vec3 position, glm::vec3 direction,
                                      std::optional<SimId> target,
                                      std::vector<std::pair<float, float>> falloff_keys,
                                      std::optional<StackGrant> stack_grant);

// The newest projectile of `owner` (id and entity): walks the index in
// ascending id order and keeps, among entities whose `Projectile` names
// `owner`, each one whose id is at least the kept one's. Ids only grow, so
// right after a spawn for `owner` that succeeded it is the one just spawned.
std::optional<std::pair<SimId, whorl::Entity>> projectiles_fold_indexed(const whorl::World& world,
                                                                        SimId owner);

// A thrown item in flight: a spawn without target, falloff or stacks; the
// projectile `projectiles_fold_indexed` finds after it carries the item id,
// which its landing hands on. A refused spawn stores the item nowhere.
std::optional<SimId> projectile_spawn_thrown(whorl::World& world, SimId owner, ProjectileSpec spec,
                                             glm::vec3 position, glm::vec3 direction,
                                             std::uint32_t item);

// The lower ballistic arc from `from` to `to` at speed v under gravity g
// (straight at v when g <= 0); when v falls short, 1.5v, 2v, ... up to 6v are
// tried. None when the target is straight above or below, or out of reach.
std::optional<glm::vec3> monster_aim_ballistic(glm::vec3 from, glm::vec3 to, float v, float g);

// Whom the projectile `r` (of id `self`) may strike or jump to: not its
// owner, not itself, none it already hit, and a combatant with health above 0.
bool projectiles_hit_filter(const whorl::World& world, const Projectile& r, SimId self,
                            const std::pair<SimId, whorl::Entity>& candidate);

// Removes the projectile from the index and the world and reports it.
void projectile_despawn(whorl::World& world, SimId id, whorl::Entity entity);

// The closest distance between the segments p1-q1 and p2-q2, and the
// parameter on the first segment (0 at p1, 1 at q1) where it is reached.
std::pair<float, float> segment_segment_distance(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2,
                                                 glm::vec3 q2);


// One strike of the projectile `r` at point `hit` on a target: headshot, the
// roll with the frozen stats, falloff, guard, the buffs' rules, the damage
// entry and the events, then the owner's on-hit effects while it is indexed.
void projectile_apply_hit(whorl::World& world, const Projectile& r, glm::vec3 hit, SimId target,
                          whorl::Entity target_entity);

// The tick's system: exclusive world access.
void projectiles_system(whorl::World& world);

// The wizard's Q speed keys (time s, cm/s) from their curve file.
whorl::Result<std::vector<std::pair<float, float>>> wizard_q_speed_curve_load(
    const AssetRoot& root);
whorl::Result<std::vector<std::pair<float, float>>> wizard_q_speed_curve_load();

}  // namespace gs_sim
