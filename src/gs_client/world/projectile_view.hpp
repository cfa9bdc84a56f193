#pragma once
// Weapons in flight and in hand that are neither first-person body parts nor
// plain projectile spheres: the sword master's hovering swords while the
// skill charges, and the models and trails of thrown items, flying swords,
// flying blades and the thrown "Dark Elf Shield".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "whorl/world.hpp"

namespace gs_client {

struct HeldSword {
    std::uint8_t slot = 0;
};
// Set on a projectile's view once its model has been attached.
struct ThrownWeapon {};

inline constexpr std::string_view kSwordModel =
    "models/Gloomspindle/Content/ZHQ/Equipment/Weapon/Sword/WP_Sword_5002/Mesh/SM_WP_Sword_5002_.glb";
inline constexpr std::int32_t kDarkElfShield = 181036001;

// The held sword's place before the camera.
glm::vec3 projectile_view_slot(std::uint8_t slot);
// The trail effect of a thrown item's kind word, or none.
std::optional<std::string_view> projectile_view_trail(std::string_view kind_word);
// The rotation of a flight direction (cm/s, simulation frame): +X turned onto it.
glm::quat projectile_view_flight_rotation(glm::vec3 velocity);

void projectile_view_update(whorl::World& world);
void projectile_view_trails(whorl::World& world);

}  // namespace gs_client
