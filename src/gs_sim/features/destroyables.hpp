#pragma once
// Breakable props: combatants with hit points that block movement until they
// break. A prop is two entities, the indexed prop (health, its class and
// placement) and a static collision body; at zero health the body goes at
// once and the prop itself 135 ticks later, once the views have broken it
// apart. Tall props (more than 45 cm) also block navigation.
//
//   whorl::Entity wall = destroyable_spawn(world, def, at, 90.0f, glm::vec3(1.0f));
//   world.insert(wall, Expires{now + 300});  // breaks by itself then
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/core/components.hpp"
#include "gs_sim/core/id.hpp"
#include "gs_sim/readers/destroyable_def.hpp"
#include "gs_sim/readers/mechanism_def.hpp"
#include "whorl/world.hpp"

namespace gs_sim {

// The name other subsystems give the prop class.
using BreakablePropDef = DestroyableDef;

inline constexpr std::string_view kNotABreakableProp = "not a breakable prop";
// Ticks a broken prop stays indexed.
inline constexpr std::uint64_t kBrokenPropTicks = 135;
// Props this tall or lower (cm, scaled) never block navigation.
inline constexpr float kPropBlockHeight = 45.0f;

whorl::Entity destroyable_spawn(whorl::World& world, std::shared_ptr<const DestroyableDef> def,
                                glm::vec3 position, float yaw_degrees, glm::vec3 scale);
void destroyable_spawn_by_name(whorl::World& world, std::string_view name, glm::vec3 position,
                               float yaw_degrees, glm::vec3 scale);
void destroyables_system(whorl::World& world);

// The obstacle boxes of the unbroken tall props, and their ids, ascending.
struct PropBlockers {
    std::vector<MechBox> boxes;
    std::vector<SimId> ids;
};
PropBlockers destroyable_blockers(whorl::World& world);
// Only the ids of `destroyable_blockers`, for the navigation key.
std::vector<SimId> destroyable_blocker_ids(whorl::World& world);

// What is left of a prop's life in seconds (0 or less once it ran out).
double expires_remaining_secs(const Expires& expires, std::uint64_t now);

}  // namespace gs_sim
