#pragma once
// The synthetic weapon items of the demo data root that the weapon files of
// the demo tool do not carry: a sword item of the demo sword kind, and a
// specific heavy crossbow ("WID_HeavyCrossbow_Frost") with a magazine of its
// own, so an item finds its crossbow through its equipment row; and a frost
// variant of the sword kind ("WID_Sword_Frost") whose three combo steps
// chain, whose first step releases a thunder chain and whose charged attack
// strikes an area and enchants the blade, paid for with the held relic's
// energy. Every value is made up; the demo data tool and the tests share
// these writers.
//
//   write_demo_weapon_items(root);   // exports, imports lines, item rows
#include <cstdint>
#include <filesystem>

namespace gs_sim {

inline constexpr std::int32_t kDemoSwordItem = 1810401;     // the demo sword kind
inline constexpr std::int32_t kDemoFrostCrossbow = 1810202; // its own crossbow spec
inline constexpr std::uint32_t kDemoFrostMagazine = 5;      // the base crossbow holds 3
inline constexpr std::int32_t kDemoFrostSword = 1810402;    // the sword kind's frost variant
inline constexpr std::uint32_t kDemoFrostEnchantCost = 40;  // relic energy per enchanted charge

// Writes the exports, appends the weapon imports lines and adds the item
// and equipment rows to the configuration cache; false on a failure.
bool write_demo_weapon_items(const std::filesystem::path& root);

}  // namespace gs_sim
