#pragma once
// The demo crypt's first floor's navigation graph as the program reads it:
// the demo maps written into a folder of their own, the graph loaded back
// from its file. Free of the test framework, so benchmarks use it too.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_root/data_root.hpp"
#include "demo_data/maps.hpp"
#include "gs_sim/maps/nav.hpp"
#include "gs_sim/readers/blueprint.hpp"

namespace support {

inline gs_sim::NavGraph demo_crypt_first_nav() {
    static std::atomic<int> counter{0};
    const auto dir = std::filesystem::temp_directory_path() /
                     ("gs_demo_crypt_nav_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    if (!gs_demo::write_demo_maps(dir)) std::abort();
    data_root::FolderIndex index;
    auto graph = gs_sim::load_nav_graph(gs_sim::AssetRoot{dir, &index}, "L_Dungeon_Official_01");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!graph) std::abort();
    return std::move(*graph);
}

}  // namespace support
