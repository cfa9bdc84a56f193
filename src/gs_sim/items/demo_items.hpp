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

inline constexpr std::int32_t kDemoBurstFlask = 100030;
inline constexpr std::int32_t kDemoFireFlask = 100031;
inline constexpr std::int32_t kDemoEarthFlask = 100032;
inline constexpr std::int32_t kDemoTorch = 100033;

// Writes the export files; false on a write failure.
bool write_demo_throwables(const std::filesystem::path& root);
// Appends the rows of the four throwables (replacing none).
void add_demo_throwable_rows(ConfigTables& tables);

}  // namespace gs_sim
