#pragma once
// A second synthetic legendary item of the demo data root: a throwing shield
// whose legendary rule grants two passives through an ability set, the
// shield projectile (thrown while guarding, bouncing to a second enemy,
// slowing) and a life steal that stacks with each blow. Every value is
// made up; the demo data tool and the tests share these writers.
//
//   write_demo_affix_items(root);   // exports, imports lines, table rows
#include <cstdint>
#include <filesystem>

namespace gs_sim {

inline constexpr std::int32_t kDemoThrowingShield = 990610;

// Writes the exports, appends the weapon imports lines and adds the item,
// equipment, template, legendary-rule and ability-set rows to the
// configuration cache; false on a failure.
bool write_demo_affix_items(const std::filesystem::path& root);

}  // namespace gs_sim
