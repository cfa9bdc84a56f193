#pragma once
// The file writers every demo-data unit shares: whole files through the
// atomic writer (which makes their folders), and the configuration cache
// read back and written again. Each writer after the cache's generator adds
// its rows the same way: read the cache, change its tables, write it again.
// Every failure is printed to stderr and returned as false.
//
// The folder tools/demo_data/: the demo data root's content is not product code and lives outside
// `src/` (namespace `gs_demo`), one unit per subsystem: the library `gs_demo_data` holds what needs
// the simulation only (`maps`: collision caches, navigation files and run layouts; `features`;
// `weapons` and `staffs`; `skills` and `affixes`; `monsters`; `items`; `files`, the shared
// writers), so the simulation's tests that write demo files for themselves stay headless;
// `gs_demo_art` in `art/` adds the glTF, PNG and Ogg writers (`models`, `scenes`, `screens`,
// `effects`, `audio`, `pictures`). `make_demo_data` is the driver that runs the writers in their
// order (later ones read back and extend what earlier ones wrote); the build runs it into
// `build/demo_data`, which the program (through `scripts/run`), the process tests and the
// benchmarks use. Nothing under `src/` includes `tools/` (the layout test checks it).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "gs_sim/config/config_tables.hpp"

namespace gs_demo {

// A text file of the demo root, its path relative to a folder the writer names.
struct DemoFile {
    const char* path;
    const char* text;
};

bool write_bytes(const std::filesystem::path& path, const void* data, std::size_t size);
bool write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
bool write_text(const std::filesystem::path& file, std::string_view text);

// The configuration cache under `root`, or nothing when it does not read back.
std::optional<gs_sim::ConfigTables> read_demo_config(const std::filesystem::path& root);
bool write_demo_config(const std::filesystem::path& root, const gs_sim::ConfigTables& tables);

}  // namespace gs_demo
