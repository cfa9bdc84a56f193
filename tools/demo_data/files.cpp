#include "demo_data/files.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "gs_sim/config/config_load.hpp"
#include "gs_sim/config/config_record.hpp"
#include "gs_sim/readers/blueprint.hpp"
#include "whorl/files.hpp"
#include "whorl/json_writer.hpp"

namespace gs_demo {

namespace fs = std::filesystem;
using namespace gs_sim;

bool write_bytes(const fs::path& path, const void* data, std::size_t size) {
    auto written =
        whorl::write_file_atomic(path, std::string_view(static_cast<const char*>(data), size));
    if (!written) std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
    return written.has_value();
}

// Writes a text file whole (through the atomic writer, which makes its folder).
bool write_text(const fs::path& file, std::string_view text) {
    if (auto written = whorl::write_file_atomic(file, text); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return false;
    }
    return true;
}

// Every writer after the generator adds its rows to the configuration cache
// the same way: read the cache back, change its tables, write it again.
std::optional<gs_sim::ConfigTables> read_demo_config(const fs::path& root) {
    if (auto bytes = gs_sim::read_file_bytes(root / gs_sim::kConfigCacheFile)) {
        if (auto tables = gs_sim::parse_config_tables(*bytes)) return std::move(*tables);
    }
    std::fprintf(stderr, "make_demo_data: the generated cache does not read back\n");
    return std::nullopt;
}

bool write_demo_config(const fs::path& root, const gs_sim::ConfigTables& tables) {
    whorl::json::Writer w{whorl::json::Writer::Style::Pretty};
    gs_sim::config::write<gs_sim::ConfigTables>(w, tables);
    if (auto written = whorl::write_file_atomic(root / gs_sim::kConfigCacheFile, std::move(w).take()); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return false;
    }
    return true;
}

// Writes binary bytes whole (through the atomic writer, which makes its folder).
bool write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    return write_bytes(p, bytes.data(), bytes.size());
}

}  // namespace gs_demo
