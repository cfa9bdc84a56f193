#pragma once
// The shadow dragon: a summoned boss that takes no orders from a tree. It
// plays its spawn animation, circles the arena on a looping animation, breaks
// off at the numbered notifies of the circle's sections to fly to an attack
// location, and sprays fire there. Every spray ray that meets level geometry
// leaves a fire patch (`DragonFires`, event `DragonFire`); patches burn every
// living combatant that is no monster, once at once and then per period.
//
// One system, once per tick after the floor collapse: dragons are walked in
// `SimIndex` order (the attack draw takes words from `SimRng` in that order),
// then the fires. All motion is the animations' root motion except the
// straight flight. A dead dragon is frozen; its fires and burns go on.
//
//     shadow_dragon_system(world);  // in the tick's chain
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/events.hpp"
#include "gs_sim/readers/monster_readers.hpp"
#include "gs_sim/readers/root_motion.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// A dragon's pose while root motion moves it.
struct DragonPose {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
};
// Moves the pose by what the segments play between play times `from` and
// `to`: within one segment, or the end of the first and the start of the
// second (segments between are skipped). No segments: nothing moves.
void dragon_root_motion_advance(DragonPose& pose, const std::vector<AnimSegment>& segments,
                                float from, float to, const RootMotionTable& table);
void dragon_root_motion_segment(DragonPose& pose, const AnimSegment& segment, float from, float to,
                                const RootMotionTable& table);

// One burn hit: the staffs' hit with the fire's numbers (hit source 8).
using DragonHit = std::function<void(whorl::World&, SimId attacker, whorl::Entity attacker_entity,
                                     SimId target, whorl::Entity target_entity, std::uint8_t element,
                                     double rate, glm::vec3 origin, const AttackBlock& stats)>;
inline constexpr std::uint8_t kDragonHitSource = 8;

// The tick with the process's root-motion table and the staffs' hit.
void shadow_dragon_system(whorl::World& world);
// The same tick with a table and a hit of the caller's.
void shadow_dragon_step(whorl::World& world, const RootMotionTable& table, const DragonHit& hit);

// The `DragonFire` event: the fire's point, the dragon, and its damage area in the slots
// f64s[0] rate; f32s radius, half height, lifetime, decal radius;
// vectors[1] colour; vectors[2] (fade delay, burn duration, period);
// bytes[0] element.
SimEvent dragon_fire_event(glm::vec3 point, SimId dragon, const DamageArea& area);

// One spray ray: where it meets level geometry (layers of mask 5, `LevelBox`
// bodies only) a fire patch of `area` is placed with the dragon's effective
// stats and a `DragonFire` event is pushed. Nothing without a hit, a usable direction
// or a `Combatant` on the dragon; the point placed otherwise.
std::optional<glm::vec3> dragon_fire_place(whorl::World& world, SimId dragon, whorl::Entity entity,
                                           glm::vec3 origin, glm::vec3 direction, float length,
                                           const DamageArea& area);

// The burns that hit in tick `now`.
std::vector<FireBurn> dragon_burns_due(const std::vector<FireBurn>& burns, std::uint64_t now);
// Drops finished burns and those of dead or vanished targets, order kept.
void dragon_burns_retain(std::vector<FireBurn>& burns, std::uint64_t now, const whorl::World& world);

}  // namespace gs_sim
