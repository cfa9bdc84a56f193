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

namespace gs_demo {

inline constexpr std::int32_t kDemoSwordItem = 1810401;     // the demo sword kind
inline constexpr std::int32_t kDemoFrostCrossbow = 1810202; // its own crossbow spec
inline constexpr std::uint32_t kDemoFrostMagazine = 5;      // the base crossbow holds 3
inline constexpr std::int32_t kDemoFrostSword = 1810402;    // the sword kind's frost variant
inline constexpr std::uint32_t kDemoFrostEnchantCost = 40;  // relic energy per enchanted charge

// Writes the exports, appends the weapon imports lines and adds the item
// and equipment rows to the configuration cache; false on a failure.
bool write_demo_weapon_items(const std::filesystem::path& root);

// The demo sword kind (two combo steps, a guard, a charged area strike),
// the battle values and the weapon-set switch times, as the weapon table
// build reads them.
bool write_demo_sword_files(const std::filesystem::path& root);
// A fire staff with a beam, a thunder staff with its strike and recharge,
// and a heavy crossbow with bolts and a relic; their equipment and item rows
// join the configuration cache.
bool write_demo_staffs_and_crossbow(const std::filesystem::path& root);
// The demo weapons again under the ids the first-person weapon-model table
// knows, each with an equipment row of its own.
bool write_demo_table_weapon_items(const std::filesystem::path& root);

}  // namespace gs_demo
