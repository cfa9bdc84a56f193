// Writes a small synthetic data root: the folder layout that the program
// expects of the data a user extracts. Nothing in it comes from any game; it
// grows as the program learns to read more of the data.
//
// Usage: make_demo_data <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "gs_sim/config/config_cache_gen.hpp"
#include "gs_sim/config/config_load.hpp"
#include "whorl/files.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_data <folder>\n");
        return 1;
    }
    const fs::path root = argv[1];
    const char* folders[] = {
        "assets",      "audio/ogg",  "cache/config", "collision",
        "json/assets", "json/loose", "recovered",    "save",
    };
    for (const char* folder : folders) {
        std::error_code ec;
        fs::create_directories(root / folder, ec);
        if (ec) {
            std::fprintf(stderr, "make_demo_data: cannot create %s: %s\n",
                         (root / folder).string().c_str(), ec.message().c_str());
            return 1;
        }
    }
    // A small configuration cache: every table with a couple of synthetic rows.
    gs_sim::ConfigCacheShape shape;
    shape.rows_per_table = 2;
    const std::string tables = gs_sim::generate_config_cache(shape);
    const fs::path cache = root / gs_sim::kConfigCacheFile;
    if (auto written = whorl::write_file_atomic(cache, tables); !written) {
        std::fprintf(stderr, "make_demo_data: %s\n", written.error().chain().c_str());
        return 1;
    }
    return 0;
}
