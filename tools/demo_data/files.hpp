#pragma once
// The file writers every demo-data unit shares: whole files through the
// atomic writer (which makes their folders), and the configuration cache
// read back and written again. Each writer after the cache's generator adds
// its rows the same way: read the cache, change its tables, write it again.
// Every failure is printed to stderr and returned as false.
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
