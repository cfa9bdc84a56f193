#pragma once
// The synthetic item data of the demo data root: the throwables' blueprint
// exports (abilities, spawned actors, effects, the wall piece, the throw and
// drink montages) and the table rows that name them. Nothing in them comes
// from any game; the demo data tool, the tests and the benchmarks share them.
//
//   write_demo_throwables(root);            // the export files under root
//   add_demo_throwable_rows(config);        // item, asset-source and equipment rows
//   auto load = throwables_load_specs(config, asset_root);  // four specs
//
// Four throwables: a burst flask that slows, a fire flask leaving a
// wounding area, an earth flask raising a wall, and the torch, whose ability
// lies one folder above its model.
#include <cstdint>
#include <filesystem>

namespace gs_sim {
struct ConfigTables;
}

namespace gs_demo {

// Ids of the item names the client knows, so that each reads by its name
// ("Thunderclap Flask", "Incendiary Flask", "Stoneshaping Flask", "Torch").
inline constexpr std::int32_t kDemoBurstFlask = 100048;
inline constexpr std::int32_t kDemoFireFlask = 100047;
inline constexpr std::int32_t kDemoEarthFlask = 100049;
inline constexpr std::int32_t kDemoTorch = 100010;

// Writes the export files; false on a write failure.
bool write_demo_throwables(const std::filesystem::path& root);
// Appends the rows of the four throwables (replacing none).
void add_demo_throwable_rows(gs_sim::ConfigTables& tables);

inline constexpr std::int32_t kDemoSword = 2001;       // 1 x 3, right hand, epic
inline constexpr std::int32_t kDemoShield = 2002;      // 2 x 2, left hand
inline constexpr std::int32_t kDemoGreatsword = 2003;  // 2 x 4, both hands
inline constexpr std::int32_t kDemoArmour = 2004;      // 2 x 3, upper armour
inline constexpr std::int32_t kDemoScroll = 100021;
// The class kits' own weapons, each by a name the client knows: the
// wizard's fire staff, the lich's thunder staff, the rogue's crossbow and
// its bolts (the crossbow's ammunition item).
inline constexpr std::int32_t kDemoKitFireStaff = 181055001;    // Endo's Fire Staff
inline constexpr std::int32_t kDemoKitThunderRod = 181055003;   // Thunder Rod
inline constexpr std::int32_t kDemoKitCrossbow = 181045000;     // Goose Feather Crossbow
inline constexpr std::int32_t kDemoBolts = 100045;           // Arrows
inline constexpr std::uint32_t kDemoTableChest = 1;     // loot by the tables
inline constexpr std::uint32_t kDemoFallbackChest = 2;  // loot by the chest fallback
inline constexpr std::uint32_t kDemoMonsterLoot = 3;

// Replaces the item, gear, affix, loot, role, level, map-experience and
// market rows with one coherent set: four gear pieces with affix templates,
// pools and ranges, the three potions, gold, a scroll, the four throwables,
// two chest sources and a monster source, a role per class with its
// starting kit, five levels, and the merchant.
void demo_item_tables(gs_sim::ConfigTables& tables);

// The item side of the demo root as the tool writes it: the cache's rows
// replaced by `demo_item_tables` and the throwables' exports.
bool write_demo_items(const std::filesystem::path& root);
// A burning flask under the family name the flask keys look for: the fire
// flask's throw in a folder of its own and an item of its own (100055) in
// every class's starting bag.
bool write_demo_burning_potion(const std::filesystem::path& root);
// The arena armory's weapons and "_0101" flasks; written before the item
// icons, so that every new row gets its icon.
bool write_demo_armory_stock(const std::filesystem::path& root);

}  // namespace gs_demo
